/*
 * Turns a folder of pictures into a PDF proof sheet from the command line, without a window. The
 * words after "sheet" are parsed into one settings object, the pictures are listed and ordered,
 * the slots are computed and checked, the pictures are placed into a built-in document, and that
 * document is exported. Errors travel as exceptions up to the entry point, which alone turns them
 * into a message and an exit code: 2 for a command line it cannot use, 1 for refused input or a
 * failure, 0 when done. Progress and messages go to standard error; only the --help text goes to
 * standard output.
 */
#include "sheet_command.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "automation/builtin/builtin_application.h"
#include "automation/builtin/export_message.h"
#include "automation/builtin/pdf_export.h"
#include "automation/indesign_connector.h"
#include "core/caption.h"
#include "core/image_list.h"
#include "core/layout_calculator.h"
#include "core/list_orders.h"
#include "core/placement_plan.h"
#include "gui/folder_intake.h"
#include "gui/number_variable.h"
#include "gui/preset_file.h"
#include "gui/shown_messages.h"
#include "imaging/taken_time.h"

namespace tavrelle {

namespace {

struct PageName {
    const char* name;
    double width_mm, height_mm;
};
// ISO A and JIS B sizes, portrait.
constexpr PageName PAGE_NAMES[] = {
    {"A4", 210, 297}, {"A3", 297, 420}, {"B4", 257, 364}, {"B5", 182, 257}};

// Pairs what the user types with the code that the settings carry. The two often differ: "fit"
// becomes "center" and "stem" becomes "base_name_only". The typed words also appear in the error
// text of code_of, so a new entry is offered there without further work.
struct Word {
    const char* word;
    const char* code;
};
constexpr Word FIT_WORDS[] = {
    {"fill", "fill"}, {"fit", "center"}, {"actual", "actual_size"}, {"auto", "content_aware"}};
constexpr Word HEIGHT_WORDS[] = {{"auto", "auto"}, {"uniform", "uniform"}, {"manual", "manual"}};
constexpr Word CAPTION_WORDS[] = {{"none", "none"},
                                  {"name", "file_name"},
                                  {"stem", "base_name_only"},
                                  {"date", "taken_time"},
                                  {"name+date", "file_name_and_taken_time"}};
constexpr Word ORDER_WORDS[] = {{"name", "name"}, {"natural", "natural"}, {"taken", "taken"}};

// A usage error: the command line is not one the command takes.
struct UsageError {
    // Shown first and followed by the whole option list; the exit code is then 2.
    QString text;
};

// Input the window's rules refuse; text is the window's message.
struct Refused {
    // Shown alone, without the option list, since the command line itself was fine; the exit code
    // is then 1.
    QString text;
};

// Writes one line as UTF-8 and flushes it, so that progress is seen while the work goes on, also
// where the stream is buffered.
void say(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// The settings of one sheet: the window's defaults, then a preset and the options in the order
// they are given.
struct SheetSettings {
    // Empty means not given; parse lets neither through empty, so make_sheet can rely on both.
    QString folder, output;
    // The part a preset replaces as a whole. The members below are outside it and keep their
    // values whatever preset is read.
    Preset layout;
    QString order = QStringLiteral("name");
    bool subfolders = false;
    // 0 stands for no --threads option, since parse refuses numbers below 1; it is handed to the
    // export as it is.
    int threads = 0;
};

Preset window_defaults() {
    Preset preset;
    preset.page_w_mm = 210, preset.page_h_mm = 297;
    preset.margin_top = preset.margin_bottom = preset.margin_left = preset.margin_right = 15;
    preset.padding_mm = 3;
    preset.row_config_str = QStringLiteral("5, 2");
    preset.height_mode = QStringLiteral("auto");
    preset.manual_ratio_str = QStringLiteral("1, 2");
    preset.fit_mode = QStringLiteral("fill");
    preset.caption_mode = QString::fromUtf8(caption_mode_code(CaptionMode::none));
    preset.caption_height_mm = DEFAULT_CAPTION_HEIGHT_MM;
    preset.caption_size_pt = DEFAULT_CAPTION_SIZE_PT;
    return preset;
}

// The length of the table is deduced from the array, so each table can have its own. The
// comparison is exact, so "Fill" is refused where "fill" is taken, unlike the page names, which
// ignore case.
template <std::size_t N>
QString code_of(const QString& option, const QString& value, const Word (&words)[N]) {
    QStringList known;
    for (const Word& word : words) {
        if (value == QLatin1String(word.word)) return QString::fromLatin1(word.code);
        known << QString::fromLatin1(word.word);
    }
    // The three texts go into a single arg call, so a value that itself contains "%1" is shown as
    // typed and not filled in again.
    throw UsageError{QStringLiteral("%1 には %2 のどれかを指定してください（%3）。")
                         .arg(option, known.join(u'|'), value)};
}

// Only checks that the text is a number. Whether its size makes sense shows later, when the slots
// are computed: top and bottom margins of 200 each on A4 leave 297 - 400 = -103 mm, and so no
// slots.
double number_of(const QString& option, const QString& value) {
    try {
        return parse_number(value);
    } catch (const NotANumber&) {
        throw UsageError{
            QStringLiteral("%1 には数値を指定してください（%2）。").arg(option, value)};
    }
}

// "210x297", or a named size with an optional "-landscape".
std::pair<double, double> page_of(const QString& value) {
    QString name = value;
    bool landscape = false;
    if (name.endsWith(u"-landscape", Qt::CaseInsensitive)) {
        // "-landscape" is 10 characters long, so "A4-landscape" leaves "A4", found in the table as
        // 210 x 297 and returned as 297 x 210.
        name.chop(10);
        landscape = true;
    }
    for (const PageName& page : PAGE_NAMES) {
        if (name.compare(QLatin1String(page.name), Qt::CaseInsensitive) == 0) {
            return landscape ? std::pair{page.height_mm, page.width_mm}
                             : std::pair{page.width_mm, page.height_mm};
        }
    }
    // Splits the value as typed, not the shortened name. The suffix belongs to named sizes only:
    // "210x297-landscape" is refused, and a landscape page in numbers is written "297x210".
    const QStringList sides = value.split(u'x', Qt::KeepEmptyParts, Qt::CaseInsensitive);
    if (sides.size() == 2 && !landscape) {
        try {
            const double w = parse_number(sides[0]), h = parse_number(sides[1]);
            // A zero or negative side, or NaN, fails this test and ends in the same usage error as
            // text that is no number, which the empty handler below lets fall through.
            if (w > 0 && h > 0) return {w, h};
        } catch (const NotANumber&) {
        }
    }
    throw UsageError{QStringLiteral("--page には 210x297 のような幅x高さ (mm) か A4, A3, B4, B5 "
                                    "（横向きは A4-landscape など）を指定してください（%1）。")
                         .arg(value)};
}

void apply_preset_file(SheetSettings& settings, const QString& path) {
    try {
        // Replaces the whole layout, so options given before the preset are lost and those after
        // it win: "--rows 4 --preset F" takes the rows of F. When reading throws, the assignment
        // does not happen and the layout stays as it was.
        settings.layout = read_preset_file(path);
    } catch (const PresetError& error) {
        throw Refused{QString::fromUtf8(error.what())};
    }
}

SheetSettings parse(const QStringList& args) {
    SheetSettings settings;
    settings.layout = window_defaults();
    // Presets are read where they stand, so that the options after one override it; the
    // refusal of a preset waits until the whole command line is known to be usable.
    std::optional<Refused> refused;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Takes the next word whatever it looks like, so a negative number can be a value, and
        // moves i past it. Call it once per value: a second call would swallow the following word.
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size()) throw UsageError{arg + QStringLiteral(" の値がありません。")};
            return args[++i];
        };
        Preset& p = settings.layout;
        if (arg == u"-o" || arg == u"--output") {
            settings.output = value();
        } else if (arg == u"--preset") {
            const QString path = value();
            try {
                apply_preset_file(settings, path);
            } catch (const Refused& failure) {
                // The first refused preset is the one reported. Parsing goes on, so a missing -o
                // later in the line still gives the usage error and exit code 2.
                if (!refused) refused = failure;
            }
        } else if (arg == u"--rows") {
            p.row_config_str = value();
        } else if (arg == u"--heights") {
            p.height_mode = code_of(arg, value(), HEIGHT_WORDS);
        } else if (arg == u"--ratios") {
            p.manual_ratio_str = value();
        } else if (arg == u"--margins") {
            const QString text = value();
            const QStringList parts = text.split(u',');
            // Empty parts count, so "10,20,5," has four parts and its last one goes to number_of
            // as empty text. The order is top, bottom, left, right: "10,20,5,5" puts 10 mm above
            // and 20 mm below.
            if (parts.size() != 4)
                throw UsageError{
                    QStringLiteral(
                        "--margins には 上,下,左,右 の4つの数値 (mm) を指定してください（%1）。")
                        .arg(text)};
            p.margin_top = number_of(arg, parts[0]);
            p.margin_bottom = number_of(arg, parts[1]);
            p.margin_left = number_of(arg, parts[2]);
            p.margin_right = number_of(arg, parts[3]);
        } else if (arg == u"--gap") {
            p.padding_mm = number_of(arg, value());
        } else if (arg == u"--page") {
            std::tie(p.page_w_mm, p.page_h_mm) = page_of(value());
        } else if (arg == u"--fit") {
            p.fit_mode = code_of(arg, value(), FIT_WORDS);
        } else if (arg == u"--rotate") {
            // No option switches this off again, so a preset that turns pictures keeps doing so.
            p.turn_to_frame = true;
        } else if (arg == u"--caption") {
            p.caption_mode = code_of(arg, value(), CAPTION_WORDS);
        } else if (arg == u"--caption-height") {
            p.caption_height_mm = number_of(arg, value());
        } else if (arg == u"--caption-size") {
            p.caption_size_pt = number_of(arg, value());
        } else if (arg == u"--order") {
            settings.order = code_of(arg, value(), ORDER_WORDS);
        } else if (arg == u"--subfolders") {
            settings.subfolders = true;
        } else if (arg == u"--threads") {
            const QString text = value();
            bool ok = false;
            settings.threads = text.toInt(&ok);
            if (!ok || settings.threads < 1)
                throw UsageError{
                    QStringLiteral("--threads には 1 以上の整数を指定してください（%1）。")
                        .arg(text)};
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            // A lone "-" does not come here: it is one character long and is taken as the folder.
            throw UsageError{QStringLiteral("知らないオプションです: %1").arg(arg)};
        } else if (settings.folder.isEmpty()) {
            settings.folder = arg;
        } else {
            throw UsageError{QStringLiteral("フォルダは1つだけ指定してください: %1").arg(arg)};
        }
    }
    if (settings.folder.isEmpty()) throw UsageError{QStringLiteral("フォルダを指定してください。")};
    if (settings.output.isEmpty())
        throw UsageError{QStringLiteral("書き出す PDF を -o で指定してください。")};
    if (refused) throw *refused;
    return settings;
}

// The folder's pictures in the asked order; Refused with the window's message when the folder
// cannot be read.
std::vector<std::string> pictures_of(const SheetSettings& settings, const QString& folder) {
    std::vector<std::string> files;
    try {
        const std::filesystem::path path = folder_path_of(folder);
        if (settings.subfolders) {
            std::atomic<std::size_t> seen = 0;
            // The default stop token can never ask for a stop. If no list comes back, value_or
            // gives the still empty one, which make_sheet refuses as a folder without pictures.
            files = list_images_in_tree(path, std::stop_token(), seen).value_or(files);
        } else {
            files = list_images(path);
        }
    } catch (const std::filesystem::filesystem_error& error) {
        throw Refused{
            shown::folder_unreadable(folder, folder_failure_reason(folder, error.code()))};
    }
    try {
        // For "name" neither sort runs and the order of the listing stands.
        if (settings.order == u"natural") sort_natural(files);
        if (settings.order == u"taken") sort_by_taken_time(files, imaging::read_taken_time);
    } catch (const OrderError& error) {
        throw Refused{QString::fromUtf8(error.what())};
    }
    return files;
}

// Each check that can refuse the input comes before the document is made, so a refusal leaves an
// existing output file untouched.
int make_sheet(const SheetSettings& settings) {
    const QString folder = folder_intake(settings.folder);
    const std::vector<std::string> files = pictures_of(settings, folder);
    if (files.empty()) throw Refused{shown::no_pictures()};

    const Preset& p = settings.layout;
    LayoutSettings layout;
    layout.page_w = p.page_w_mm;
    layout.page_h = p.page_h_mm;
    layout.margins = {p.margin_top, p.margin_bottom, p.margin_left, p.margin_right};
    layout.padding = p.padding_mm;
    layout.row_config_str = p.row_config_str.toStdString();
    layout.height_mode = p.height_mode.toStdString();
    layout.manual_ratio_str = p.manual_ratio_str.toStdString();
    const std::vector<RectDefinition> slot_list = calculate_grid_layout(layout);
    CaptionSetting caption;
    caption.mode = caption_mode_from_code(p.caption_mode.toStdString());
    // Without a caption its height and size are not taken over, so odd values for them in a preset
    // or option do no harm.
    if (caption.mode != CaptionMode::none) {
        caption.height_mm = p.caption_height_mm;
        caption.size_pt = p.caption_size_pt;
    }
    // As the window counts a caption that leaves no room: no slot.
    if (!is_usable_layout(slot_list) || caption_faults(slot_list, caption).any()) {
        throw Refused{shown::no_layout_area()};
    }

    host::BuiltinApplication app;
    app.new_document(p.page_w_mm, p.page_h_mm);
    PlacementOptions options;
    options.caption = caption;
    options.taken_time = imaging::read_taken_time;
    options.turn_to_frame = p.turn_to_frame;
    options.progress = [](std::size_t done, std::size_t total) {
        say(QStringLiteral("%1/%2").arg(done).arg(total));
        return true;
    };
    place_images_on_grid(&app, files, slot_list, p.fit_mode.toStdString(), nullptr, options);

    // A relative path is resolved against the working directory, and the closing message names the
    // full path.
    const QString output = QFileInfo(settings.output).absoluteFilePath();
    std::vector<std::string> placeholders;
    host::ExportOptions export_options;
    export_options.threads = settings.threads;
    // The export fills this local list through the pointer, so the list has to outlive the call;
    // it is read only after the export has returned.
    export_options.placeholders = &placeholders;
    const host::ExportDocument document = host::ExportDocument::of(*app.document());
    // The export takes the time (placing reads only the files' headers): each page as it starts.
    int last_page = -1;
    host::export_pdf(
        document, output,
        [&last_page](int page, int page_count) {
            // The callback may come several times for one page, so a line is written only when the
            // page changes. Pages count from 0, which is why last_page starts at -1: the first of
            // three pages then prints as 1/3.
            if (page != last_page)
                say(QStringLiteral("ページ %1/%2").arg(page + 1).arg(page_count));
            last_page = page;
            return true;
        },
        export_options);
    const std::string listed = folder_path_of(folder).string();
    // As the window's message after an export names them, but each on a line of its own.
    for (const std::string& path : placeholders) {
        say(QStringLiteral("読み込めなかったため、代わりの枠で書き出しました: %1")
                .arg(QString::fromStdString(std::string(name_below(path, listed)))));
    }
    say(host::export_done_text(static_cast<int>(document.pages.size()),
                               QDir::toNativeSeparators(output), {}));
    return 0;
}

// The options, for --help and after a usage error.
const char* sheet_usage() {
    return "使い方: tavrelle sheet フォルダ -o 書き出し.pdf [オプション]\n"
           "  --preset ファイル        設定ファイル（後のオプションが優先）\n"
           "  --rows \"5, 2\"            各行の枠の数\n"
           "  --heights auto|uniform|manual   行の高さ\n"
           "  --ratios \"1, 2\"          手動の高さの比\n"
           "  --margins 上,下,左,右     余白 (mm)\n"
           "  --gap MM                 枠の間隔 (mm)\n"
           "  --page 210x297|A4|A3|B4|B5[-landscape]   ページの大きさ\n"
           "  --fit fill|fit|actual|auto   フィット\n"
           "  --rotate                 向きを合わせて回転\n"
           "  --caption none|name|stem|date|name+date   キャプション\n"
           "  --caption-height MM      キャプションの高さ\n"
           "  --caption-size PT        キャプションの文字サイズ\n"
           "  --order name|natural|taken   並び順\n"
           "  --subfolders             サブフォルダを含める\n"
           "  --threads N              書き出しのスレッド数\n";
}

}  // namespace

int run_sheet_command(int argc, char** argv) {
    // No window: the pages are drawn and their text measured off screen, with or without a
    // display. Windows needs no display for that, and its own platform is the one that knows the
    // system's fonts (the offscreen one would look for them in Qt's folder).
#ifndef _WIN32
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // Picks its platform when it is constructed, so the variable above has to be set before this
    // line. It has to exist before make_sheet measures and draws text.
    const QGuiApplication application(argc, argv);
    QStringList args;
    // After "sheet"; on Windows as the command line was typed (in UTF-16), not in the code page.
    const QStringList arguments = QCoreApplication::arguments();
    // Skips the program name and "sheet": "tavrelle sheet photos -o out.pdf" leaves "photos", "-o"
    // and "out.pdf".
    for (qsizetype i = 2; i < arguments.size(); ++i) args << arguments[i];
    // Looked for before parsing, so help is given even when the rest of the line is unusable.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(sheet_usage(), stdout);
        return 0;
    }
    try {
        // The whole line is parsed before the picture folder is looked at. UsageError and Refused
        // are plain structs outside std::exception, so each needs its own handler below.
        return make_sheet(parse(args));
    } catch (const UsageError& error) {
        say(error.text);
        std::fputs(sheet_usage(), stderr);
        return 2;
    } catch (const Refused& refused) {
        say(refused.text);
        return 1;
    } catch (const std::exception& error) {
        say(QString::fromUtf8(error.what()));
        return 1;
    }
}

}  // namespace tavrelle
