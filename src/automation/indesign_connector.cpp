#include "automation/indesign_connector.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "automation/host_access.h"
#include "automation/host_texts.h"
#include "automation/switched_view.h"
#include "core/constants.h"
#include "core/placement_plan.h"

namespace tavrelle {

namespace {

constexpr std::string_view NO_DOCUMENT_TEXT = "InDesignドキュメントが見つかりません。";
constexpr std::string_view NO_SLOTS_TEXT =
    "配置枠がありません。レイアウトの設定を確認してください。";
constexpr std::string_view NO_ROOM_FOR_PICTURE_TEXT =
    "キャプションの設定では画像の枠が作れません。キャプションの高さと文字サイズを確認してください"
    "。";

constexpr std::string_view FIT_CONTENT_AWARE = "f.fit(FitOptions.CONTENT_AWARE_FIT);";
constexpr std::string_view FIT_FILL =
    "f.fit(FitOptions.FILL_PROPORTIONALLY); f.fit(FitOptions.CENTER_CONTENT);";
constexpr std::string_view FIT_ACTUAL_SIZE =
    "\n"
    "            if (f.allGraphics.length > 0) {\n"
    "                f.allGraphics[0].horizontalScale = 100;\n"
    "                f.allGraphics[0].verticalScale = 100;\n"
    "            }\n"
    "            f.fit(FitOptions.CENTER_CONTENT);\n"
    "        ";
// The orientation of bounds [y1, x1, y2, x2]: 1 landscape, -1 portrait, 0 square within a
// millionth (imaging/picture_fit.cpp applies the same rule to the preview). The host rotates a
// graphic anticlockwise for a positive angle, so a quarter turn clockwise is -90.
constexpr std::string_view TURN_TO_FRAME =
    "if (f.allGraphics.length > 0) { var g = f.allGraphics[0]; "
    "var o = function (b) { var w = b[3] - b[1], h = b[2] - b[0]; "
    "return w > h * 1.000001 ? 1 : h > w * 1.000001 ? -1 : 0; }; "
    "if (o(g.geometricBounds) * o(f.geometricBounds) < 0) g.absoluteRotationAngle = -90; } ";
constexpr std::string_view FIT_CENTER =
    "f.fit(FitOptions.PROPORTIONALLY); f.fit(FitOptions.CENTER_CONTENT);";

// Showing the page is not worth the run: a window that cannot show it (a story editor in front
// has no pages) leaves the run to go on unseen. Reading the window still fails the run.
void show_in_window(host::Application& app, const std::shared_ptr<host::Page>& page) {
    const auto window = app.active_window();
    if (!window) return;
    try {
        window->set_active_page(page);
    } catch (const host::HostError&) {
    }
}

bool all_finite(const host::Bounds& bounds) {
    for (const double value : bounds) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

// The scripts of one run, each composed once.
struct RunScripts {
    std::string fit;
    std::string caption;  // empty without a caption
};

// The top-left corner of a page in millimetres. Every length crosses the host in inches (see
// switch_view_to_inches); the slots are in mm.
struct PageOrigin {
    double top, left;
};

PageOrigin page_origin(host::Page& page) {
    const host::Bounds bounds = page.bounds();
    return {bounds[0] * MM_PER_INCH, bounds[1] * MM_PER_INCH};
}

// The host bounds of a slot-like rectangle (mm from the page's top-left) on a page whose top-left
// lies at origin.
host::Bounds host_bounds(const PageOrigin& origin, const RectDefinition& rect) {
    const double left = origin.left + rect.x;
    const double top = origin.top + rect.y;
    const double right = left + rect.w;
    const double bottom = top + rect.h;
    return {top / MM_PER_INCH, left / MM_PER_INCH, bottom / MM_PER_INCH, right / MM_PER_INCH};
}

// One image in a new frame at the slot, fitted, and its caption below it when there is one.
void place_in_slot(host::Application& app, host::Page& page, const PageOrigin& origin,
                   const RectDefinition& slot, const std::string& image,
                   const PlacementOptions& options, const RunScripts& scripts) {
    const SlotFrames frames = split_slot(slot, options.caption);
    const auto rectangle = require(page.add_rectangle(), "Rectangles.Add");
    rectangle->set_geometric_bounds(host_bounds(origin, frames.picture));
    rectangle->place(image);
    app.do_script(scripts.fit, ID_JAVASCRIPT, {rectangle});
    if (frames.caption) {
        const auto text_frame = require(page.add_text_frame(), "TextFrames.Add");
        text_frame->set_geometric_bounds(host_bounds(origin, *frames.caption));
        std::optional<TakenTime> taken;
        if (shows_taken_time(options.caption.mode) && options.taken_time) {
            taken = options.taken_time(image);
        }
        text_frame->set_contents(caption_text(image, options.caption.mode, taken));
        app.do_script(scripts.caption, ID_JAVASCRIPT, {text_frame});
    }
}

// The page shown in the front window, or null when there is no window, the window shows no page or
// either cannot be read.
std::shared_ptr<host::Page> shown_page(host::Application& app) {
    try {
        if (const auto window = app.active_window()) return window->active_page();
    } catch (const host::HostError&) {
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<host::Page> shown_page_or_first(host::Application& app, host::Document& document) {
    if (auto page = shown_page(app)) return page;
    return require(document.page(1), "Pages.Item(1)");
}

std::optional<PageSize> get_active_document_page_size(host::Application* app) {
    if (app == nullptr || app->document_count() == 0) return std::nullopt;
    try {
        const auto document = require(app->active_document(), "ActiveDocument");
        const auto prefs = require(document->view_preferences(), "ViewPreferences");
        const SavedView saved = save_view(*prefs);
        PageSize size{};
        with_switched_view(*prefs, saved, [&] {
            const host::Bounds bounds = shown_page_or_first(*app, *document)->bounds();
            if (!all_finite(bounds))
                throw host::HostError(std::string(host::BOUNDS_NOT_FOUR_NUMBERS_TEXT));
            // The switch made the host report inches, whatever the size of the page.
            size.width = (bounds[3] - bounds[1]) * MM_PER_INCH;
            size.height = (bounds[2] - bounds[0]) * MM_PER_INCH;
            size.is_inch_mode = true;
        });
        return size;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void place_images_on_grid(host::Application* app, const std::vector<std::string>& image_files,
                          const std::vector<RectDefinition>& rect_definitions,
                          std::string_view fit_mode, std::shared_ptr<host::Page> start_page,
                          const PlacementOptions& options) {
    // Refused before the host is asked anything: without usable slots, or without room for the
    // pictures beside their captions, no image could ever be placed as asked, or only as frames
    // that nobody can see. Nothing to place needs no slot.
    if (!is_usable_layout(rect_definitions) && !(rect_definitions.empty() && image_files.empty())) {
        throw PlacementError(std::string(NO_SLOTS_TEXT));
    }
    if (!image_files.empty() && !is_usable_with_caption(rect_definitions, options.caption)) {
        throw PlacementError(std::string(NO_ROOM_FOR_PICTURE_TEXT));
    }
    if (app == nullptr || app->document_count() == 0) {
        throw PlacementError(std::string(NO_DOCUMENT_TEXT));
    }
    const auto document = require(app->active_document(), "ActiveDocument");
    const auto prefs = require(document->view_preferences(), "ViewPreferences");
    const SavedView saved = save_view(*prefs);
    with_switched_view(*prefs, saved, [&] {
        std::shared_ptr<host::Page> page =
            start_page ? std::move(start_page) : shown_page_or_first(*app, *document);
        show_in_window(*app, page);
        // Every reading is in inches now, so this one decides nothing; it is still taken so that
        // a page that cannot be measured fails the run before the first frame is made.
        page->bounds();
        RunScripts scripts;
        scripts.fit = std::string(FIT_SCRIPT_PREFIX) +
                      (options.turn_to_frame ? get_turn_to_frame_command() : std::string()) +
                      get_fit_command(fit_mode);
        if (options.caption.mode != CaptionMode::none) {
            scripts.caption =
                std::string(FIT_SCRIPT_PREFIX) + get_caption_command(options.caption.size_pt);
        }
        PageOrigin origin{};
        for (std::size_t img_index = 0; img_index < image_files.size(); ++img_index) {
            const SlotPlace place = slot_of(img_index, rect_definitions.size());
            if (place.slot == 0) {
                // Pages after the first are always new ones, never those that follow it.
                if (place.page > 1) {
                    page = require(document->add_page(), "Pages.Add");
                    show_in_window(*app, page);
                }
                origin = page_origin(*page);
            }
            place_in_slot(*app, *page, origin, rect_definitions[place.slot], image_files[img_index],
                          options, scripts);
            // A stop is asked for after an image, so no page is ever added for one not placed.
            if (options.progress && !options.progress(img_index + 1, image_files.size())) break;
        }
    });
}

std::string get_caption_command(double size_pt) {
    // The shortest form that reads back as the same double, independent of the C locale. A
    // measurement string is read as written; a bare number could be read in the document's text
    // size unit (Q in many Japanese set-ups) or in the script's measurement unit.
    char number[32];
    const auto written = std::to_chars(number, number + sizeof number, size_pt);
    const std::string size(number, written.ptr);
    return "f.texts[0].pointSize = \"" + size + "pt\";" +
           " f.texts[0].justification = Justification.CENTER_ALIGN;"
           " f.textFramePreferences.verticalJustification = VerticalJustification.CENTER_ALIGN;";
}

std::string get_turn_to_frame_command() {
    return std::string(TURN_TO_FRAME);
}

std::string get_fit_command(std::string_view fit_mode) {
    if (fit_mode == "content_aware") return std::string(FIT_CONTENT_AWARE);
    if (fit_mode == "fill") return std::string(FIT_FILL);
    if (fit_mode == "actual_size") return std::string(FIT_ACTUAL_SIZE);
    return std::string(FIT_CENTER);
}

}  // namespace tavrelle
