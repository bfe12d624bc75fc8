// The fit script of each mode, read as the host would run it: which fits it makes, in order, and
// for actual size the scales it sets first. Texts outside the four modes fall to the default.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "automation/indesign_connector.h"

namespace tavrelle {
namespace {

// The FitOptions of the body's f.fit calls, in order.
std::vector<std::string> fits_of(const std::string& body) {
    static const std::regex fit(R"(f\.fit\(FitOptions\.([A-Z_]+)\);)");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), fit);
         it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

TEST(FitCommand, EachModeMakesItsFitsAndNearMissesFallToTheDefault) {
    using Fits = std::vector<std::string>;
    const Fits proportional = {"PROPORTIONALLY", "CENTER_CONTENT"};
    const struct {
        const char* mode;
        Fits fits;
    } cases[] = {
        {"content_aware", {"CONTENT_AWARE_FIT"}},
        {"fill", {"FILL_PROPORTIONALLY", "CENTER_CONTENT"}},
        {"actual_size", {"CENTER_CONTENT"}},
        {"center", proportional},
        // Compared as whole, case-sensitive texts.
        {"", proportional},
        {"Fill", proportional},
        {" fill", proportional},
        {"fill ", proportional},
        {"CONTENT_AWARE", proportional},
        {"actual size", proportional},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("fit mode \"") + c.mode + "\"");
        const std::string body = get_fit_command(c.mode);
        EXPECT_EQ(fits_of(body), c.fits);
        // Only actual size touches the graphic's scales.
        EXPECT_EQ(body.find("Scale") != std::string::npos, c.mode == std::string("actual_size"));
    }
}

TEST(FitCommand, ActualSizeSetsBothScalesOfAPlacedGraphicBeforeCentring) {
    const std::string body = get_fit_command("actual_size");
    static const std::regex shape(R"(\s*if \(f\.allGraphics\.length > 0\) \{\s*)"
                                  R"(f\.allGraphics\[0\]\.horizontalScale = 100;\s*)"
                                  R"(f\.allGraphics\[0\]\.verticalScale = 100;\s*)"
                                  R"(\}\s*f\.fit\(FitOptions\.CENTER_CONTENT\);\s*)");
    EXPECT_TRUE(std::regex_match(body, shape)) << body;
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
