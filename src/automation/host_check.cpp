/*
 * Probes a host step by step and turns what each step meets into a report item. check_host first
 * gives all six items a not-tried text and overwrites them as it gets further, so an early return
 * leaves the unreached ones marked as such. The two rectangle probes run inside the switched view,
 * share on_test_rectangle for making and deleting their frame, and get the script's answer back
 * through the frame's label. A HostError ends up as a failed item that quotes the host's text;
 * other exceptions pass through the cleanup to the caller. report_text only reads the finished
 * report.
 */
#include "automation/host_check.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <system_error>

#include "automation/host_access.h"
#include "automation/host_texts.h"
#include "automation/indesign_connector.h"
#include "automation/switched_view.h"
#include "core/constants.h"

namespace tavrelle {

namespace {

// A landscape PNG of 2 × 1 red pixels: the rotation check's picture.
constexpr unsigned char TEST_PICTURE[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
    0x00, 0x7b, 0x40, 0xe8, 0xdd, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0x38, 0x21, 0xa7, 0x01, 0x44, 0x00, 0x08, 0xa9, 0x02, 0x1d, 0x3c, 0x56,
    0x67, 0x9b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Stays in the report for each item the check did not reach: with no host, for instance, the five
// items after the connection still carry it.
constexpr std::string_view NOT_TRIED_TEXT = "確認していません（前の項目で止まりました）。";

// One row of a lookup table for name_of. The code is 64 bits wide to match the integer alternative
// of host::Value that it is compared with.
struct UnitName {
    std::int64_t code;
    std::string_view name;
};
// The host's names of the units a document may be set to, as its preferences show them.
constexpr std::array<UnitName, 13> UNIT_NAMES = {{
    {host::UNIT_POINTS, "ポイント"},
    {2054187363, "パイカ"},
    {host::UNIT_INCHES, "インチ"},
    {2053729892, "インチ（10進）"},
    {host::UNIT_MILLIMETERS, "ミリメートル"},
    {host::UNIT_CENTIMETERS, "センチメートル"},
    {2053335395, "シセロ"},
    {2051106676, "アゲート"},
    {2054187384, "ピクセル"},
    {host::UNIT_Q, "級（Q）"},
    {host::UNIT_HA, "歯（H）"},
    {host::UNIT_AMERICAN_POINTS, "アメリカンポイント"},
    {1131639917, "カスタム"},
}};
// Ruler origins use the same row type as units, so that name_of serves both tables. The array size
// is written out: a row added without raising it does not compile, and a size too large leaves a
// row with code 0 and an empty name.
constexpr std::array<UnitName, 3> ORIGIN_NAMES = {{
    {host::ORIGIN_SPREAD, "スプレッド"},
    {host::ORIGIN_PAGE, "ページ"},
    {1380143984, "ノド"},
}};

// Gives a text for whatever the host answered, so an odd setting never fails the check. A known
// code gives its name, an unknown one such as 123 gives "コード 123", a string is shown in brackets,
// and the remaining alternatives count as unreadable.
template <std::size_t N>
std::string name_of(const host::Value& value, const std::array<UnitName, N>& names) {
    if (const auto* code = std::get_if<std::int64_t>(&value)) {
        for (const UnitName& known : names) {
            if (known.code == *code) return std::string(known.name);
        }
        return "コード " + std::to_string(*code);
    }
    if (const auto* text = std::get_if<std::string>(&value)) return "「" + *text + "」";
    return "読めない値";
}

// Rounds to one decimal for the report: 209.97 becomes "210.0". std::to_chars ignores the locale,
// so the decimal mark is a point on every system, and it writes no terminating zero, which is why
// the string ends at written.ptr.
std::string one_decimal(double value) {
    char buffer[32];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, written.ptr);
}

// Made to stand in the middle of a sentence: it adds the brackets but no full stop, which the
// callers put after it.
std::string reason(const std::exception& error) {
    return std::string("（InDesign: ") + error.what() + "）";
}

HostCheckItem item(std::string_view topic, CheckStatus status, std::string detail) {
    return {std::string(topic), status, std::move(detail)};
}

// A check made on a rectangle of its own: look(rectangle, status, detail) says what it found, a
// HostError of its own caught there. The rectangle is deleted on every way out (a stop, say, goes
// on to the caller after it); one that cannot be deleted fails the check.
template <typename Look>
HostCheckItem on_test_rectangle(std::string_view topic, host::Page& page, Look look) {
    std::shared_ptr<host::Rectangle> rectangle;
    try {
        // require turns a missing object into a HostError, so a page that hands back nothing ends
        // in the same failed item as one that refuses. There is no rectangle to delete yet on this
        // way out.
        rectangle = require(page.add_rectangle(), "Rectangles.Add");
    } catch (const host::HostError& error) {
        return item(topic, CheckStatus::failed,
                    "確認用の長方形を作れませんでした" + reason(error) + "。");
    }
    // look starts from passed and only has to change the status when something is wrong. The
    // sentence about the deletion is appended to the detail it leaves.
    CheckStatus status = CheckStatus::passed;
    std::string detail;
    try {
        look(rectangle, status, detail);
    } catch (...) {
        // What arrives here is not a HostError of the look, which handles its own, but something
        // like host::Stopped. A failure of the deletion is swallowed, so that the throw below
        // passes on the first exception and not the second.
        try {
            rectangle->remove();
        } catch (...) {
        }
        throw;
    }
    // The deletion has a say in the result: a look that passed still turns into a failed item when
    // its rectangle stays in the document. The look's own finding is kept in front of that
    // message.
    try {
        rectangle->remove();
        detail += "確認用の長方形は削除しました。";
    } catch (const host::HostError& error) {
        status = CheckStatus::failed;
        detail += "確認用の長方形を削除できませんでした" + reason(error) +
                  "。InDesignの「編集」→「取り消し」で消せます。";
    }
    return item(topic, status, std::move(detail));
}

// The rectangle's road through DoScript and back.
HostCheckItem check_script_arguments(host::Application& app, host::Page& page) {
    constexpr std::string_view TOPIC = "DoScriptの引数";
    return on_test_rectangle(
        TOPIC, page,
        [&](const std::shared_ptr<host::Rectangle>& rectangle, CheckStatus& status,
            std::string& detail) {
            // Tells the two host calls in the try block apart. If it is still false in the
            // handler, DoScript failed; if true, the script ran and reading the label failed.
            bool script_ran = false;
            try {
                // The command speaks of a frame f that it does not define itself, so the prefix
                // has to come first. The rectangle is the only argument and thus the script's
                // arguments[0].
                app.do_script(std::string(FIT_SCRIPT_PREFIX) + get_label_command(HOST_CHECK_LABEL),
                              ID_JAVASCRIPT, {rectangle});
                script_ran = true;
                // A script that ends without an error does not yet prove that it worked on this
                // frame. Reading the label through the object model does, since the script wrote
                // to f and the read goes to the rectangle made here.
                const std::string label = rectangle->label();
                if (label == HOST_CHECK_LABEL) {
                    detail =
                        "DoScriptに渡したフレームがスクリプトに届きました（書き込んだラベルを読み返"
                        "せました"
                        "）。";
                } else {
                    status = CheckStatus::failed;
                    detail =
                        "スクリプトは動きましたが、渡したフレームには届いていません（ラベルが「" +
                        label + "」のままです）。このままでは画像のフィットが効きません。";
                }
            } catch (const host::HostError& error) {
                status = CheckStatus::failed;
                detail = script_ran ? "スクリプトは動きましたが、ラベルを読み返せませんでした" +
                                          reason(error) + "。"
                                    : "DoScriptに渡したフレームをスクリプトが受け取れませんでした" +
                                          reason(error) +
                                          "。このままでは最初の画像のフィットで配置が止まります。";
            }
        });
}

// Going through std::u8string makes the path take the bytes as UTF-8. A plain char string would be
// read in the platform's narrow encoding, which on Windows can garble a folder name with Japanese
// characters.
std::filesystem::path file_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The stream is closed before its state is read, because buffered bytes may only reach the disk
// then and a failure there would otherwise go unseen. A file that could not be opened also gives
// false. Binary mode keeps newline translation away from the picture's bytes.
bool write_test_picture(const std::string& path) {
    std::ofstream out(file_path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(TEST_PICTURE), sizeof TEST_PICTURE);
    out.close();
    return static_cast<bool>(out);
}

// A picture placed, turned by the fit script's member and its angle read back; the rectangle is
// deleted and the picture's file removed on every way out.
HostCheckItem check_rotation(host::Application& app, host::Page& page) {
    constexpr std::string_view TOPIC = "画像の回転";
    const std::string path = host_check_picture_path();
    if (!write_test_picture(path)) {
        return item(TOPIC, CheckStatus::failed,
                    "確認用の画像を一時フォルダに書けませんでした（" + path + "）。");
    }
    // Set up only after the picture was written, and destroyed after on_test_rectangle is done, so
    // the file exists for as long as the host works with it. path is declared earlier and outlives
    // the reference. The error_code overload keeps a failed removal from throwing out of the
    // destructor.
    struct RemoveFile {
        const std::string& path;
        ~RemoveFile() {
            std::error_code ignored;
            std::filesystem::remove(file_path(path), ignored);
        }
    } remove_file{path};
    return on_test_rectangle(
        TOPIC, page,
        [&](const std::shared_ptr<host::Rectangle>& rectangle, CheckStatus& status,
            std::string& detail) {
            try {
                // The picture has to be in the frame before the script runs, because the command
                // turns f.allGraphics[0].
                rectangle->place(path);
                app.do_script(std::string(FIT_SCRIPT_PREFIX) + get_rotation_check_command(),
                              ID_JAVASCRIPT, {rectangle});
                const std::string angle = rectangle->label();
                double degrees = 0;
                // from_chars reads the number without regard to the locale. The test below also
                // wants the whole label used up: "-90" passes, while an empty label or "-90x"
                // counts as no angle.
                const auto read =
                    std::from_chars(angle.data(), angle.data() + angle.size(), degrees);
                // The same quarter turn can be reported as -90 or as 270, so both are accepted,
                // with a small tolerance for rounding: -89.9999999 is off by 1e-7 and passes. A
                // label of "90" is 180 away from either and fails.
                const bool quarter_clockwise =
                    read.ec == std::errc() && read.ptr == angle.data() + angle.size() &&
                    (std::abs(degrees + 90) < 1e-6 || std::abs(degrees - 270) < 1e-6);
                if (quarter_clockwise) {
                    detail = "確認用の画像を回転し、角度（" + angle +
                             " 度）を読み返せました。「向きを合わせて回転」が使えます。";
                } else {
                    status = CheckStatus::failed;
                    detail = "確認用の画像を回転しましたが、読み返した角度が「" + angle +
                             "」です。「向きを合わせて回転」は正しく回転しません。";
                }
            } catch (const host::HostError& error) {
                status = CheckStatus::failed;
                detail = "確認用の画像を回転できませんでした" + reason(error) +
                         "。「向きを合わせて回転」を使うと配置が止まります。";
            }
        });
}

// Passes with whatever unit is set and fails only when the setting cannot be read, because caption
// sizes carry their own unit. It reads and changes nothing.
HostCheckItem text_size_unit_item(host::ViewPreferences& prefs) {
    constexpr std::string_view TOPIC = "文字サイズの単位";
    try {
        const host::Value unit = prefs.text_size_measurement_units();
        return item(TOPIC, CheckStatus::passed,
                    name_of(unit, UNIT_NAMES) +
                        "。キャプションの文字サイズは「8pt」のように単位を付けて送るので、この設定"
                        "には左右されません。");
    } catch (const host::HostError& error) {
        return item(TOPIC, CheckStatus::failed,
                    "文字サイズの単位を読めませんでした" + reason(error) + "。");
    }
}

}  // namespace

// An item not tried counts as not passed, so a check that ended early never reads as a success.
// The items are listed by hand here and in report_text; a new one has to be added to both and
// given its first text in check_host.
bool HostCheckReport::all_passed() const {
    for (const HostCheckItem* each :
         {&connection, &document, &units, &script_arguments, &text_size_unit, &rotation}) {
        if (each->status != CheckStatus::passed) return false;
    }
    return true;
}

// The angle travels in the label because do_script returns nothing. It is read from the graphic
// again after the turn, so the label shows what the host made of the value and not just what was
// sent.
std::string get_rotation_check_command() {
    return "f.allGraphics[0].absoluteRotationAngle = -90; "
           "f.label = String(f.allGraphics[0].absoluteRotationAngle);";
}

std::string host_check_picture_path() {
    // A name of this process's own: checks run side by side (two programs, parallel tests) would
    // otherwise write and remove each other's picture, and a fixed name in a shared temporary
    // folder is one that another user can take first.
    static const std::string name = [] {
        // Two draws fill 64 bits, one moved to the upper half and the other XORed into the lower:
        // 0x1 above and 0x2 below give "0000000100000002". The buffer holds those 16 digits and
        // the terminating zero.
        std::random_device random;
        const std::uint64_t token = (std::uint64_t{random()} << 32) ^ random();
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(token));
        return "tavrelle-host-check-" + std::string(hex) + ".png";
    }();
    std::error_code error;
    // The folder is asked for on each call, while the name is made once. If the system names no
    // temporary folder, the current directory is used.
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) folder = std::filesystem::path(".");
    const auto text = (folder / name).u8string();
    return std::string(text.begin(), text.end());
}

// Puts the label between the quotes unescaped: abc gives f.label = "abc";.
std::string get_label_command(std::string_view label) {
    return "f.label = \"" + std::string(label) + "\";";
}

HostCheckReport check_host(host::Application* app) {
    HostCheckReport report;
    const std::string not_tried(NOT_TRIED_TEXT);
    // The branches below that set only status and detail rely on the topic given here. The wording
    // matches the topics of the single checks, so an item keeps its name whether or not its check
    // was reached.
    report.connection = item("接続", CheckStatus::not_tried, not_tried);
    report.document = item("ドキュメント", CheckStatus::not_tried, not_tried);
    report.units = item("単位", CheckStatus::not_tried, not_tried);
    report.script_arguments = item("DoScriptの引数", CheckStatus::not_tried, not_tried);
    report.text_size_unit = item("文字サイズの単位", CheckStatus::not_tried, not_tried);
    report.rotation = item("画像の回転", CheckStatus::not_tried, not_tried);

    if (app == nullptr) {
        report.connection.status = CheckStatus::failed;
        report.connection.detail =
            "InDesignに接続できません。InDesignが起動しているかを確かめてください。";
        return report;
    }
    int documents = 0;
    try {
        // The first call that really reaches the host, and so the test of the connection. An
        // answer of zero still passes the connection; it is the document item that fails then.
        documents = app->document_count();
    } catch (const host::HostError& error) {
        report.connection.status = CheckStatus::failed;
        report.connection.detail =
            "InDesignに接続しましたが、ドキュメントの数を読めません" + reason(error) + "。";
        return report;
    }
    report.connection = item("接続", CheckStatus::passed, "InDesignに接続しました。");
    if (documents == 0) {
        report.document.status = CheckStatus::failed;
        report.document.detail =
            "ドキュメントが開かれていません。ドキュメントを開いてから、もう一度確認してください。";
        return report;
    }

    std::shared_ptr<host::Document> document;
    std::shared_ptr<host::ViewPreferences> prefs;
    SavedView saved;
    try {
        document = require(app->active_document(), "ActiveDocument");
        prefs = require(document->view_preferences(), "ViewPreferences");
        // Saved before anything is switched: these are the values put back later, and a failure up
        // to here leaves the document's settings as they were.
        saved = save_view(*prefs);
    } catch (const host::HostError& error) {
        report.document.status = CheckStatus::failed;
        report.document.detail = "前面のドキュメントを読めません" + reason(error) + "。";
        return report;
    }
    report.document.status = CheckStatus::passed;
    report.document.detail = "開いているドキュメントは " + std::to_string(documents) +
                             " 件です。前面のドキュメントで確認します。";
    report.text_size_unit = text_size_unit_item(*prefs);

    // The settings as the user had them, put at the head of the units item in every outcome, so
    // that they can be set by hand if the put-back fails.
    const std::string found = "横 " + name_of(saved.horizontal_units, UNIT_NAMES) + "、縦 " +
                              name_of(saved.vertical_units, UNIT_NAMES) + "、定規の原点 " +
                              name_of(saved.ruler_origin, ORIGIN_NAMES) + "。";
    // The work's own failure is kept apart, so that what escapes the put-back-once below is the
    // switch's failure (before the work) or the put-back's (after it).
    bool entered = false;
    // Holds text and not the exception, because it is used after the inner handler has ended.
    // Empty means that the page was measured.
    std::optional<std::string> page_failure;
    std::string measured;
    try {
        with_switched_view(*prefs, saved, [&] {
            entered = true;
            // Caught inside the work, so that no HostError of the page passes through
            // with_switched_view. The put-back still follows, and a failure of it can be reported
            // next to this one.
            try {
                const std::shared_ptr<host::Page> page = shown_page_or_first(*app, *document);
                // The order is top, left, bottom, right. In inches, {0, 0, 11, 8.5} gives 8.5 ×
                // 25.4 = 215.9 for the width and 279.4 for the height.
                const host::Bounds bounds = page->bounds();
                // An infinite or NaN bound would slip through the arithmetic and into the report
                // as a size. Thrown as a HostError, it takes the road of an unreadable page,
                // before a rectangle is added.
                for (const double value : bounds) {
                    if (!std::isfinite(value))
                        throw host::HostError(std::string(host::BOUNDS_NOT_FOUR_NUMBERS_TEXT));
                }
                // The switch made the host report inches.
                measured = "ページの大きさ（" + one_decimal((bounds[3] - bounds[1]) * MM_PER_INCH) +
                           " × " + one_decimal((bounds[2] - bounds[0]) * MM_PER_INCH) + " mm）";
                report.script_arguments = check_script_arguments(*app, *page);
                // Without frames reaching the script, the turn cannot reach them either.
                if (report.script_arguments.status == CheckStatus::passed)
                    report.rotation = check_rotation(*app, *page);
            } catch (const host::HostError& error) {
                page_failure = reason(error);
            }
        });
        // Reached only when with_switched_view came back without an exception, so both texts can
        // say that the settings were put back.
        if (page_failure) {
            report.units = item("単位", CheckStatus::failed,
                                found + "単位を切り替えてもページの大きさを読めませんでした" +
                                    *page_failure + "。元の設定に戻しました。");
        } else {
            report.units = item("単位", CheckStatus::passed,
                                found + "作業中だけ単位をインチに切り替えて" + measured +
                                    "を読み、元の設定に戻しました。");
        }
    } catch (const host::HostError& error) {
        std::string detail = found;
        // If the work was never entered, the switch failed, and the script and rotation items stay
        // not tried. Otherwise the put-back failed, and the text names the page's failure too if
        // there was one, or else the size that was measured.
        if (!entered) {
            detail += "単位を切り替えられませんでした" + reason(error) + "。";
        } else {
            detail += (page_failure ? "ページの大きさを読めず" + *page_failure + "、"
                                    : measured + "は読めましたが、") +
                      "元の設定に戻せませんでした" + reason(error) + "。";
        }
        // Added in both cases, since a switch or put-back that failed halfway may leave a unit
        // changed.
        detail += "InDesignの「環境設定」→「単位と増減値」で単位を確かめてください。";
        report.units = item("単位", CheckStatus::failed, std::move(detail));
    }
    return report;
}

// The first line ends in a line break and each item starts with one, which leaves an empty line
// under the heading and none between the items. The text ends with a line break.
std::string report_text(const HostCheckReport& report) {
    std::string text = report.all_passed()
                           ? "InDesignとの接続を確認しました。問題はありません。\n"
                           : "InDesignとの接続を確認しました。問題が見つかりました。\n";
    for (const HostCheckItem* each :
         {&report.connection, &report.document, &report.units, &report.script_arguments,
          &report.text_size_unit, &report.rotation}) {
        const std::string_view mark = each->status == CheckStatus::passed   ? "○"
                                      : each->status == CheckStatus::failed ? "×"
                                                                            : "－";
        text += '\n';
        text += mark;
        text += ' ';
        text += each->topic;
        text += ": ";
        text += each->detail;
    }
    return text + "\n";
}

}  // namespace tavrelle
