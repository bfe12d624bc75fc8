#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "automation/host.h"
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

// The host application, or null on any failure. Defined by the backend the program links: a new
// COM application object on Windows, the process-wide built-in document elsewhere.
std::shared_ptr<host::Application> get_indesign_app();

// The size of the active document's shown page (or page 1), in millimetres; null when there is no
// application, no document, or the reading failed. The document's view settings are put back on
// every way out. Only a failure of Documents.Count reaches the caller.
std::optional<PageSize> get_active_document_page_size(host::Application* app);

// The script body that fits a frame's content for fit_mode ("fill", "center", "actual_size",
// "content_aware"; any other text counts as "center").
std::string get_fit_command(std::string_view fit_mode);

// Binds the frame handed to DoScript to the script's variable f.
inline constexpr std::string_view FIT_SCRIPT_PREFIX = "var f = arguments[0]; ";

// Places each image into a new frame at the next slot, page after page, starting on start_page (or
// the window's active page, or page 1) and adding pages while images remain. Throws PlacementError
// (no document; images but no slot, or slots that is_usable_layout refuses: both before the host is
// asked anything) or the host's HostError; what was placed before a failure stays. The document's
// view settings are put back on every way out, and a failing put-back's error is the one that
// comes out.
void place_images_on_grid(host::Application* app, const std::vector<std::string>& image_files,
                          const std::vector<RectDefinition>& rect_definitions,
                          std::string_view fit_mode,
                          std::shared_ptr<host::Page> start_page = nullptr);

}  // namespace tavrelle
