// The support log: where it lives, how its files rotate, that a failing write is only a false, and
// what a session's record says of a run whose host call fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "../core/temp_folder.h"
#include "automation/host_gate.h"
#include "automation/indesign_connector.h"
#include "automation/support_log.h"
#include "fake_host.h"

namespace tavrelle::support_log {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SupportLogFolder, FromThePlatformsVariables) {
    const struct {
        const char* name;
        bool windows;
        std::map<std::string, std::string> environment;
        fs::path folder;
    } cases[] = {
        {"windows",
         true,
         {{"LOCALAPPDATA", "C:/Users/a/AppData/Local"}, {"HOME", "/h"}},
         fs::path("C:/Users/a/AppData/Local") / "Tavrelle" / "logs"},
        {"windows_without_local", true, {{"HOME", "/h"}}, {}},
        {"state_home",
         false,
         {{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}},
         fs::path("/s/tavrelle/logs")},
        {"relative_state_home_ignored",
         false,
         {{"XDG_STATE_HOME", "s"}, {"HOME", "/h"}},
         fs::path("/h/.local/state/tavrelle/logs")},
        {"home_only", false, {{"HOME", "/h"}}, fs::path("/h/.local/state/tavrelle/logs")},
        {"nothing", false, {}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto environment = [&](const char* name) {
            const auto found = row.environment.find(name);
            return found == row.environment.end() ? std::string() : found->second;
        };
        EXPECT_EQ(default_folder(row.windows, environment), row.folder);
    }
}

TEST(SupportLogFiles, RotateKeepingTheNewestWithinTheLimits) {
    const testing::TempFolder temp;
    const fs::path folder = temp.path() / "state" / "logs";  // made on the first write
    Log log(folder, {3, 100});
    for (int i = 10; i < 22; ++i) {
        ASSERT_TRUE(log.append("record " + std::to_string(i) + " ......................\n"));
    }
    // 33 bytes each: three to a file, the newest in log.txt, the last nine in the three files.
    EXPECT_EQ(read(folder / "log.txt").substr(0, 9), "record 19");
    EXPECT_EQ(read(folder / "log.1.txt").substr(0, 9), "record 16");
    EXPECT_EQ(read(folder / "log.2.txt").substr(0, 9), "record 13");
    EXPECT_FALSE(fs::exists(folder / "log.3.txt"));
    for (const char* name : {"log.txt", "log.1.txt", "log.2.txt"}) {
        EXPECT_LE(fs::file_size(folder / name), 100u) << name;
    }
    EXPECT_EQ(read(folder / "log.2.txt").find("record 12"), std::string::npos);

    // A record larger than a file fills a file of its own and says it was cut.
    ASSERT_TRUE(log.append(std::string(500, 'x')));
    const std::string cut = read(folder / "log.txt");
    EXPECT_EQ(cut.size(), 100u);
    EXPECT_NE(cut.find("(the record was cut"), std::string::npos);
}

TEST(SupportLogFiles, AWriteThatCannotBeDoneIsOnlyFalse) {
    const testing::TempFolder temp;
    std::ofstream(temp.path() / "file") << "in the way";
    EXPECT_FALSE(Log(temp.path() / "file" / "logs").append("record\n"));
    EXPECT_FALSE(Log({}).append("record\n"));
    // Nor does a journal that cannot write: its record is simply not kept.
    Journal journal(std::make_shared<Log>(temp.path() / "file" / "logs"), "p", "b");
    journal.begin("run")->outcome("shown");
    journal.flush();
}

// A run whose Place fails: the record lists the calls up to it, names it with the host's text,
// and shows the view settings put back to what the document had.
TEST(SupportLogRecord, ARunsFailingCallAndWhatWasPutBack) {
    auto fake = std::make_shared<host::FakeHost>();
    {
        const auto app = host::gated(fake, std::make_shared<host::Gate>());
        place_images_on_grid(app.get(), {"/a/1.jpg"}, {{0, 0, 10, 10, 0, 0}}, "fill");
    }
    int place = 0;
    while (fake->trace()[static_cast<std::size_t>(place)].find(".Place(") == std::string::npos) {
        ++place;
    }
    fake = std::make_shared<host::FakeHost>();
    fake->fail_call(place + 1, "the file cannot be placed");
    const auto record = std::make_shared<Record>("run", "InDesign Tavrelle 2.1", "fake");
    record->setting("folder", "/a");
    const auto gate = std::make_shared<host::Gate>();
    gate->record_calls(record);
    EXPECT_THROW(place_images_on_grid(host::gated(fake, gate).get(), {"/a/1.jpg"},
                                      {{0, 0, 10, 10, 0, 0}}, "fill"),
                 host::HostError);
    record->outcome("error|エラー|処理中にエラーが発生しました:\nthe file cannot be placed");
    const std::string text = record->text();
    SCOPED_TRACE(text);
    EXPECT_EQ(text.rfind("==== ", 0), 0u);
    EXPECT_NE(text.find("| InDesign Tavrelle 2.1 | run | backend: fake\n"), std::string::npos);
    EXPECT_NE(text.find("settings:\n  folder: /a\n"), std::string::npos);
    EXPECT_NE(text.find("host calls: " + std::to_string(fake->call_count()) + ", "),
              std::string::npos);
    EXPECT_NE(text.find("\n  Rectangle.Place "), std::string::npos);
    EXPECT_NE(text.find(" FAILED: the file cannot be placed\n"), std::string::npos);
    EXPECT_NE(text.find("first failing call: Rectangle.Place after "), std::string::npos);
    EXPECT_NE(text.find("put back:\n"
                        "  ViewPreferences.HorizontalMeasurementUnits=2053991795\n"
                        "  ViewPreferences.VerticalMeasurementUnits=2053991795\n"
                        "  ViewPreferences.RulerOrigin=1380143983\n"
                        "outcome:\n"
                        "  error|エラー|処理中にエラーが発生しました:\n"
                        "  the file cannot be placed\n\n"),
              std::string::npos);
    EXPECT_EQ(text.find("1.jpg"), std::string::npos);  // a picture's path only as chosen

    // A backend's status code goes with the host's text.
    Record coded("run", "p", "COM");
    const std::string gone = "Rectangles.Add: the server is gone";
    coded.call("Page.Rectangles.Add", 3ms, &gone, 0x800706BA);
    EXPECT_NE(coded.text().find(
                  "first failing call: Page.Rectangles.Add after 3.0 ms, HRESULT 0x800706BA: "
                  "Rectangles.Add: the server is gone\n"),
              std::string::npos)
        << coded.text();
}

}  // namespace
}  // namespace tavrelle::support_log
