// The host check against the fake host: what it asks, what it reports, and that the document is
// left as it was on every way out, also when any one of its host calls fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "automation/host_check.h"
#include "automation/indesign_connector.h"
#include "host_checks.h"

namespace tavrelle::host {
namespace {

// Runs check_host against a fake host and judges both the report it returns and the state it
// leaves the document in. The first test pins the order of calls on a host where everything works,
// the second pairs altered hosts with the statuses they must give, and the third fails the calls
// of a clean run one after another. On a full run the check makes two rectangles, one for a label
// written by script and one for a turned picture, and deletes both. The reports are long texts, so
// the tests search them for the part that matters.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The script writes a known text onto the frame it was given, and the check reads the label back
// from its own rectangle. That tells a script that reached the frame from one that ran on a copy.
const std::string LABEL_SCRIPT =
    std::string(FIT_SCRIPT_PREFIX) + "f.label = \"" + std::string(HOST_CHECK_LABEL) + "\";";
// The angle is read back from the graphic after it is set, so the label carries the value the host
// kept, not the one that was sent.
const std::string ROTATION_SCRIPT = std::string(FIT_SCRIPT_PREFIX) +
                                    "f.allGraphics[0].absoluteRotationAngle = -90; "
                                    "f.label = String(f.allGraphics[0].absoluteRotationAngle);";

TEST(HostCheck, AllPassOnAHostThatDoesWhatTheToolReliesOn) {
    FakeHostSetup setup;
    setup.pages_mm = {{0, 0, 297, 210}, {0, 0, 210, 148}};
    setup.shown_page = 2;
    FakeHost host(setup);

    const HostCheckReport report = check_host(&host);

    EXPECT_TRUE(report.all_passed()) << report_text(report);
    std::vector<std::string> expected = save_lines();
    // The text size unit is read but not switched. The first rectangle is deleted before the
    // second is made, so the two do not exist side by side.
    for (const std::string& line : std::vector<std::string>{
             "ViewPreferences.TextSizeMeasurementUnits",
             "ViewPreferences.HorizontalMeasurementUnits=2053729891",
             "ViewPreferences.VerticalMeasurementUnits=2053729891",
             "ViewPreferences.RulerOrigin=1380143215", "ActiveWindow", "Window.ActivePage",
             "Page[2].Bounds", "Page[2].Rectangles.Add",
             "DoScript(<" + std::to_string(LABEL_SCRIPT.size()) +
                 " bytes>,1246973031,[Rectangle[1]])",
             "Rectangle[1].Label", "Rectangle[1].Delete", "Page[2].Rectangles.Add",
             "Rectangle[2].Place(" + host_check_picture_path() + ")",
             "DoScript(<" + std::to_string(ROTATION_SCRIPT.size()) +
                 " bytes>,1246973031,[Rectangle[2]])",
             "Rectangle[2].Label", "Rectangle[2].Delete"}) {
        expected.push_back(line);
    }
    // These lines are built from the view after the check, so they show just that the puts match
    // where the view ended up. The comparison with the setup further down shows that this is the
    // original view.
    const std::vector<std::string> put_backs = put_lines(host.view());
    expected.insert(expected.end(), put_backs.begin(), put_backs.end());
    EXPECT_EQ(host.trace(), expected);
    EXPECT_EQ(host.scripts(), (std::vector<std::string>{LABEL_SCRIPT, ROTATION_SCRIPT}));

    // Nothing else of the document changed: the two rectangles are gone again, no page was
    // added, the window shows the page it showed, the view settings are as they were, and the
    // test picture's file is removed.
    ASSERT_EQ(host.rectangles().size(), 2u);
    // The fake keeps deleted rectangles in its list and marks them removed, so their page, angle
    // and label can still be examined.
    for (const RectangleRecord& rectangle : host.rectangles()) {
        EXPECT_TRUE(rectangle.removed);
        EXPECT_EQ(rectangle.page, 2);
    }
    EXPECT_EQ(host.rectangles()[1].rotation, -90.0);
    EXPECT_EQ(host.rectangles()[1].label, "-90");
    EXPECT_FALSE(std::filesystem::exists(host_check_picture_path()));
    EXPECT_TRUE(contains(report.rotation.detail, "-90 度"));
    EXPECT_EQ(host.page_count(), 2);
    EXPECT_EQ(host.shown_page(), 2);
    EXPECT_TRUE(host.text_frames().empty());
    expect_view_eq(host.view(),
                   ViewState{setup.horizontal_units, setup.vertical_units, setup.ruler_origin});

    // The origin is reported as the spread although the check works under the page origin: the
    // text names the settings saved before the switch.
    EXPECT_TRUE(
        contains(report.units.detail, "横 ミリメートル、縦 ミリメートル、定規の原点 スプレッド"));
    // Page 2 has the bounds {0, 0, 210, 148}, so it is 148 mm wide and 210 mm high. Page 1 would
    // have read 210.0 × 297.0.
    EXPECT_TRUE(contains(report.units.detail, "148.0 × 210.0 mm")) << report.units.detail;
    EXPECT_TRUE(contains(report.text_size_unit.detail, "ポイント"));
    const std::string text = report_text(report);
    EXPECT_EQ(text.rfind("InDesignとの接続を確認しました。問題はありません。\n", 0), 0u) << text;
    EXPECT_TRUE(contains(text, "\n○ DoScriptの引数: "));
}

// A missing host or document ends the check, and the parts after it are not_tried. A failed script
// argument does not: the text size unit is still reported as passed.
TEST(HostCheck, ReportsWhatIsWrongAndStopsWhereNothingMoreCanBeAsked) {
    const auto with = [](auto change) {
        FakeHostSetup setup;
        change(setup);
        return setup;
    };
    const struct {
        const char* name;
        FakeHostSetup setup;
        bool has_host;
        std::vector<CheckStatus> statuses;  // connection, document, units, arguments, text size
        std::string expected_part;          // in the report's text
    } cases[] = {
        {"no host",
         {},
         false,
         {CheckStatus::failed, CheckStatus::not_tried, CheckStatus::not_tried,
          CheckStatus::not_tried, CheckStatus::not_tried},
         "× 接続: InDesignに接続できません。"},
        {"no document",
         with([](FakeHostSetup& s) { s.document_count = 0; }),
         true,
         {CheckStatus::passed, CheckStatus::failed, CheckStatus::not_tried, CheckStatus::not_tried,
          CheckStatus::not_tried},
         "× ドキュメント: ドキュメントが開かれていません。"},
        {"objects dropped from DoScript's arguments",
         with([](FakeHostSetup& s) { s.script_arguments = ScriptArguments::dropped; }),
         true,
         {CheckStatus::passed, CheckStatus::passed, CheckStatus::passed, CheckStatus::failed,
          CheckStatus::passed},
         "× DoScriptの引数: DoScriptに渡したフレームをスクリプトが受け取れませんでした（InDesign: "
         "JavaScript エラー: TypeError: arguments[0] is undefined）。"},
        {"a copy of the object reaches the script",
         with([](FakeHostSetup& s) { s.script_arguments = ScriptArguments::detached; }),
         true,
         {CheckStatus::passed, CheckStatus::passed, CheckStatus::passed, CheckStatus::failed,
          CheckStatus::passed},
         "スクリプトは動きましたが、渡したフレームには届いていません（ラベルが「」のままです）"},
        {"text sizes in Q, lengths in points, page origin",
         with([](FakeHostSetup& s) {
             s.text_size_units = UNIT_Q;
             s.horizontal_units = UNIT_POINTS;
             s.vertical_units = UNIT_POINTS;
             s.ruler_origin = ORIGIN_PAGE;
         }),
         true,
         {CheckStatus::passed, CheckStatus::passed, CheckStatus::passed, CheckStatus::passed,
          CheckStatus::passed},
         "○ 文字サイズの単位: 級（Q）。"},
        {"a story editor in front: page 1",
         with([](FakeHostSetup& s) {
             // The window gives no page, so the check falls back to page 1, which is 215.9 mm wide
             // and 279.4 mm high. Page 2 would have read 148.0 × 210.0.
             s.pages_mm = {{0, 0, 279.4, 215.9}, {0, 0, 210, 148}};
             s.shown_page = 2;
             s.active_page_answer = ActivePageAnswer::no_pages;
         }),
         true,
         {CheckStatus::passed, CheckStatus::passed, CheckStatus::passed, CheckStatus::passed,
          CheckStatus::passed},
         "ページの大きさ（215.9 × 279.4 mm）"},
        {"a unit code the check does not know",
         with([](FakeHostSetup& s) { s.text_size_units = std::int64_t{12345}; }),
         true,
         {CheckStatus::passed, CheckStatus::passed, CheckStatus::passed, CheckStatus::passed,
          CheckStatus::passed},
         "○ 文字サイズの単位: コード 12345。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host(c.setup);
        const ViewState before = host.view();
        const HostCheckReport report = check_host(c.has_host ? &host : nullptr);
        const std::vector<CheckStatus> statuses = {
            report.connection.status, report.document.status, report.units.status,
            report.script_arguments.status, report.text_size_unit.status};
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(report.all_passed(),
                  std::all_of(c.statuses.begin(), c.statuses.end(),
                              [](CheckStatus s) { return s == CheckStatus::passed; }));
        const std::string text = report_text(report);
        EXPECT_TRUE(contains(text, c.expected_part)) << text;
        // all_of is true for an empty list, so cases that made no rectangle pass here too.
        EXPECT_TRUE(std::all_of(host.rectangles().begin(), host.rectangles().end(),
                                [](const RectangleRecord& r) { return r.removed; }));
        expect_view_eq(host.view(), before);
    }
}

// Every host call of the check fails in turn: the check still answers with a report that names
// the host's text, deletes what it made, and puts the view settings back as far as the host
// lets it.
TEST(HostCheck, EachFailingCallIsReportedAndTheDocumentIsLeftAsItWas) {
    FakeHost clean;
    ASSERT_TRUE(check_host(&clean).all_passed());
    const std::vector<std::string> clean_trace = clean.trace();
    const ViewState initial = clean.view();
    // The last three calls put the view back. In a trace of 25 calls, as the first test lists
    // them, they sit at positions 22, 23 and 24.
    const std::size_t first_put_back = clean_trace.size() - 3;
    for (std::size_t k = 1; k <= clean_trace.size(); ++k) {
        const std::size_t i = k - 1;
        SCOPED_TRACE("call " + std::to_string(k) + " fails: " + clean_trace[i]);
        FakeHost host;
        const std::string text = "host failure at call " + std::to_string(k);
        host.fail_call(static_cast<int>(k), text);

        HostCheckReport report;
        EXPECT_NO_THROW(report = check_host(&host));

        // These two reads choose the page. Their failure is answered with page 1, so the report
        // passes and does not carry the host's text; another failure must spoil the result and be
        // named.
        const bool absorbed = clean_trace[i] == "ActiveWindow" ||
                              clean_trace[i] == "Window.ActivePage";  // page 1 it is
        EXPECT_EQ(report.all_passed(), absorbed) << report_text(report);
        EXPECT_EQ(contains(report_text(report), text), !absorbed) << report_text(report);
        // Rectangle 1 carries the label, rectangle 2 the turned picture.
        for (const RectangleRecord& rectangle : host.rectangles()) {
            // A rectangle may stay behind when its own Delete is the failing call. After a failing
            // script, label read or picture placing, the Delete must still be made.
            const bool delete_failed =
                clean_trace[i] == "Rectangle[" + std::to_string(rectangle.number) + "].Delete";
            EXPECT_EQ(rectangle.removed, !delete_failed);
        }
        if (clean_trace[i] == "Rectangle[1].Delete") {
            EXPECT_TRUE(contains(report.script_arguments.detail, "削除できませんでした"));
        }
        if (clean_trace[i] == "Rectangle[2].Delete") {
            EXPECT_TRUE(contains(report.rotation.detail, "削除できませんでした"));
        }
        // The script's failure and the label's are told apart.
        if (clean_trace[i].rfind("DoScript(", 0) == 0) {
            // The argument tells the two DoScript calls apart: rectangle 2 belongs to the rotation
            // part of the report, rectangle 1 to the script argument part.
            const bool turning = clean_trace[i].ends_with("[Rectangle[2]])");
            EXPECT_TRUE(contains(turning ? report.rotation.detail : report.script_arguments.detail,
                                 turning ? "回転できませんでした" : "受け取れませんでした"));
        }
        if (clean_trace[i] == "Rectangle[1].Label") {
            EXPECT_TRUE(contains(report.script_arguments.detail, "ラベルを読み返せませんでした"));
        }
        if (i >= first_put_back) {
            // The putting back ends at the failing put; it and the settings after it stay
            // switched.
            ViewState view = switched_view();
            // With the puts at 22 to 24, a failure at 22 leaves all three settings switched, at 23
            // the horizontal units are back, and at 24 the vertical ones too, so just the ruler
            // origin stays switched.
            if (i > first_put_back) view.horizontal_units = initial.horizontal_units;
            if (i > first_put_back + 1) view.vertical_units = initial.vertical_units;
            expect_view_eq(host.view(), view);
            EXPECT_TRUE(contains(report.units.detail, "元の設定に戻せませんでした"));
        } else {
            // This includes a failure inside the switch, when some settings are already changed
            // and others are not.
            expect_view_eq(host.view(), initial);
        }
        EXPECT_EQ(host.page_count(), 1);
    }
}

}  // namespace
}  // namespace tavrelle::host
