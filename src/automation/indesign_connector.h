#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "automation/host.h"
#include "core/caption.h"
#include "core/layout_calculator.h"

namespace tavrelle {

// A page size in millimetres; is_inch_mode tells that the host's reading was in inches.
struct PageSize {
    double width, height;
    bool is_inch_mode;
};

// A placement that could not be done; what() is the text shown to the user.
struct PlacementError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The size of the active document's shown page (or page 1), in millimetres; null when there is no
// application, no document, or the reading failed. The document's view settings are put back on
// every way out. Only a failure of Documents.Count reaches the caller.
std::optional<PageSize> get_active_document_page_size(host::Application* app);

// The script body that fits a frame's content for fit_mode ("fill", "center", "actual_size",
// "content_aware"; any other text counts as "center").
std::string get_fit_command(std::string_view fit_mode);

// The script statement that turns the picture of frame f a quarter clockwise (its absolute
// rotation angle -90) when one of the two is landscape and the other portrait, as the host
// measures them; a square picture or frame stays. Put before the fit command by
// "向きを合わせて回転".
std::string get_turn_to_frame_command();

// Binds the frame handed to DoScript to the script's variable f.
inline constexpr std::string_view FIT_SCRIPT_PREFIX = "var f = arguments[0]; ";

// Called after each placed image with the number placed so far and the number of images; returning
// false stops the run before the next image (no page is added for it).
using PlacementProgress = std::function<bool(std::size_t placed, std::size_t total)>;

// The script body that sets a caption's text frame f to size_pt points, centred across and down
// the frame, in the document's default font. The size goes as a measurement string ("8pt", the
// number in the shortest form that reads back as the same number), which no unit setting of the
// document or the script changes. size_pt is expected within the host's range
// (is_usable_with_caption).
std::string get_caption_command(double size_pt);

// What a placement run does beyond placing the pictures. The defaults ask the host exactly what a
// run without options asks, call for call.
struct PlacementOptions {
    // With a caption, each slot's picture frame is the slot less the caption height, and a text
    // frame below it holds the caption (added after the picture is placed and fitted, and set by
    // the script of get_caption_command). The caption text goes to the host as the text frame's
    // Contents, never inside a script.
    CaptionSetting caption;
    // When each photo was taken, asked once per image only by a caption that shows it (none:
    // such captions go without the time).
    TakenTimeOf taken_time;
    // Called after each placed image (and its caption); returning false stops the run there.
    PlacementProgress progress;
    // "向きを合わせて回転": the fit script turns a picture whose orientation differs from its
    // frame's before it fits it (get_turn_to_frame_command), in the same one DoScript call.
    bool turn_to_frame = false;
};

// Places each image into a new frame at the next slot, page after page, starting on start_page (or
// the window's active page, or page 1) and adding pages while images remain. Throws PlacementError
// (no document; images but no slot, slots that is_usable_layout refuses, or a caption that leaves a
// slot no room for its picture (is_usable_with_caption): all before the host is asked anything) or
// the host's HostError; what was placed before a failure stays. The document's view settings are
// put back on every way out, and a failing put-back's error is the one that comes out. A stop asked
// for by progress is a normal way out: what was placed stays and nothing is thrown.
void place_images_on_grid(host::Application* app, const std::vector<std::string>& image_files,
                          const std::vector<RectDefinition>& rect_definitions,
                          std::string_view fit_mode,
                          std::shared_ptr<host::Page> start_page = nullptr,
                          const PlacementOptions& options = {});

}  // namespace tavrelle
