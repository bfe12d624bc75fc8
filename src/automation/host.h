#pragma once

// The host's scripting object model, as far as the tool uses it. The connector talks only to these
// interfaces; a backend (the COM bridge, the built-in document, a test fake) implements them.
// Every member may throw HostError carrying the host's own text.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tavrelle::host {

struct HostError : std::runtime_error {
    using std::runtime_error::runtime_error;
    HostError(const std::string& text, std::uint32_t status)
        : std::runtime_error(text), code(status) {}
    // The status the call ended with, where the backend has one (an HRESULT over COM).
    std::optional<std::uint32_t> code;
};

// A setting's value as the host reports it; opaque to the tool and put back exactly as read.
using Value = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// y1, x1, y2, x2 (top, left, bottom, right) in the unit and ruler origin in force.
using Bounds = std::array<double, 4>;

// The host's codes for measurement units and ruler origins, as its view preferences hold them.
// The one the tool calls ID_MILLIMETERS is the host's inches.
inline constexpr std::int64_t UNIT_INCHES = 2053729891;       // "zinc"
inline constexpr std::int64_t UNIT_MILLIMETERS = 2053991795;  // "zmms"
inline constexpr std::int64_t UNIT_CENTIMETERS = 2053336435;  // "zcms"
inline constexpr std::int64_t UNIT_POINTS = 2054188905;       // "zpoi"
// Text size units of Japanese set-ups: Q (0.25 mm) and Ha (the same 0.25 mm, for leading and
// tracking); text size may also be in American points.
inline constexpr std::int64_t UNIT_Q = 2054255973;                // "zque"
inline constexpr std::int64_t UNIT_HA = 1516790048;               // "Zha "
inline constexpr std::int64_t UNIT_AMERICAN_POINTS = 1514238068;  // "ZApt"
inline constexpr std::int64_t ORIGIN_PAGE = 1380143215;    // "RCPo" (the tool's ID_PAGE_ORIGIN)
inline constexpr std::int64_t ORIGIN_SPREAD = 1380143983;  // "RCSo"

// What can travel in DoScript's argument list.
struct Object {
    virtual ~Object() = default;
};

struct Rectangle : Object {
    virtual void set_geometric_bounds(const Bounds& bounds) = 0;  // GeometricBounds put
    virtual void place(const std::string& path) = 0;              // Place(full path), UTF-8
    // Label get and put (UTF-8), and Delete(); after Delete every member fails. Only the host
    // check asks for them; a backend without them fails here, as a host without the member would.
    virtual std::string label() {
        throw HostError("Label: このホストはラベルに対応していません。");
    }
    virtual void set_label(const std::string& text) {
        static_cast<void>(text);
        throw HostError("Label: このホストはラベルに対応していません。");
    }
    virtual void remove() { throw HostError("Delete: このホストは削除に対応していません。"); }
};

// A text frame. Its text's point size and alignment are not members here: they are set by a
// script run with the frame as arguments[0] (see get_caption_command), as the host's own text
// formatting is reached.
struct TextFrame : Object {
    virtual void set_geometric_bounds(const Bounds& bounds) = 0;  // GeometricBounds put
    virtual void set_contents(const std::string& text) = 0;       // Contents put, UTF-8
};

struct Page : Object {
    virtual Bounds bounds() = 0;                             // Bounds get
    virtual std::shared_ptr<Rectangle> add_rectangle() = 0;  // Rectangles.Add()
    // TextFrames.Add(). A backend without text frames fails here, as a host without the member
    // would; only a run with captions asks for one.
    virtual std::shared_ptr<TextFrame> add_text_frame() {
        throw HostError("TextFrames.Add: このホストはテキストフレームに対応していません。");
    }
};

struct ViewPreferences {
    virtual ~ViewPreferences() = default;
    virtual Value horizontal_measurement_units() = 0;
    virtual void set_horizontal_measurement_units(const Value& value) = 0;
    virtual Value vertical_measurement_units() = 0;
    virtual void set_vertical_measurement_units(const Value& value) = 0;
    virtual Value ruler_origin() = 0;
    virtual void set_ruler_origin(const Value& value) = 0;
    // TextSizeMeasurementUnits get: the unit a bare number for a text size may be read in. Only
    // read (by the host check); a backend without it fails here.
    virtual Value text_size_measurement_units() {
        throw HostError(
            "TextSizeMeasurementUnits: このホストは文字サイズの単位に対応していません。");
    }
};

struct Document {
    virtual ~Document() = default;
    virtual std::shared_ptr<ViewPreferences> view_preferences() = 0;
    virtual std::shared_ptr<Page> page(int number) = 0;  // Pages.Item(n), n from 1
    virtual std::shared_ptr<Page> add_page() = 0;        // Pages.Add()
};

struct Window {
    virtual ~Window() = default;
    virtual std::shared_ptr<Page> active_page() = 0;  // ActivePage get
    virtual void set_active_page(const std::shared_ptr<Page>& page) = 0;
};

struct Application {
    virtual ~Application() = default;
    virtual int document_count() = 0;  // Documents.Count
    virtual std::shared_ptr<Document> active_document() = 0;
    virtual std::shared_ptr<Window> active_window() = 0;  // null when there is none
    // Runs the script before returning; arguments[0] in the script is the list's first element.
    virtual void do_script(const std::string& script, std::int64_t language,
                           const std::vector<std::shared_ptr<Object>>& arguments) = 0;
};

}  // namespace tavrelle::host
