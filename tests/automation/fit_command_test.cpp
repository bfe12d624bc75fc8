/*
 * Pins the script text that get_fit_command returns for a mode string, and its length once
 * FIT_SCRIPT_PREFIX stands in front. A table pairs modes with the expected bodies below, and a
 * second test looks at the seam and the tail of the actual-size script. No host takes part; only
 * strings are compared.
 */
#include <gtest/gtest.h>

#include <string>

#include "automation/indesign_connector.h"

namespace tavrelle {
namespace {

const std::string CONTENT_AWARE_BODY = "f.fit(FitOptions.CONTENT_AWARE_FIT);";
const std::string FILL_BODY =
    "f.fit(FitOptions.FILL_PROPORTIONALLY); f.fit(FitOptions.CENTER_CONTENT);";
// The line breaks and indentation are part of the expected text and count towards its 245
// characters.
const std::string ACTUAL_SIZE_BODY =
    "\n            if (f.allGraphics.length > 0) {\n"
    "                f.allGraphics[0].horizontalScale = 100;\n"
    "                f.allGraphics[0].verticalScale = 100;\n"
    "            }\n            f.fit(FitOptions.CENTER_CONTENT);\n        ";
const std::string DEFAULT_BODY =
    "f.fit(FitOptions.PROPORTIONALLY); f.fit(FitOptions.CENTER_CONTENT);";

struct FitCase {
    const char* mode;
    const std::string& body;
    // For content_aware the prefix has 22 characters and the body 36, which gives 58.
    std::size_t script_length;  // prefix and body, as sent to the host
};

TEST(FitCommand, EachModeGivesItsBodyAndTheScriptsHaveTheirLengths) {
    const FitCase cases[] = {
        {"content_aware", CONTENT_AWARE_BODY, 58},
        {"fill", FILL_BODY, 94},
        {"actual_size", ACTUAL_SIZE_BODY, 245},
        {"center", DEFAULT_BODY, 89},
        // Compared as whole, case-sensitive texts: near misses fall to the default body.
        {"", DEFAULT_BODY, 89},
        {"Fill", DEFAULT_BODY, 89},
        {" fill", DEFAULT_BODY, 89},
        {"fill ", DEFAULT_BODY, 89},
        {"CONTENT_AWARE", DEFAULT_BODY, 89},
        {"actual size", DEFAULT_BODY, 89},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(std::string("fit mode \"") + c.mode + "\"");
        const std::string body = get_fit_command(c.mode);
        EXPECT_EQ(body, c.body);
        EXPECT_EQ(FIT_SCRIPT_PREFIX.size() + body.size(), c.script_length);
    }
}

TEST(FitCommand, ActualSizeScriptJoinsThePrefixSpaceToTheLeadingLineBreak) {
    const std::string script = std::string(FIT_SCRIPT_PREFIX) + get_fit_command("actual_size");
    EXPECT_EQ(FIT_SCRIPT_PREFIX, "var f = arguments[0]; ");
    // Positions 20 and 21 are the last two characters of the 22-character prefix; position 22 is
    // the first of the body.
    EXPECT_EQ(script.substr(20, 3), "; \n");
    EXPECT_EQ(script.substr(script.size() - 9), "\n        ");
}

}  // namespace
}  // namespace tavrelle
