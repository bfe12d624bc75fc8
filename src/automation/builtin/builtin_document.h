#pragma once

// The built-in document's model: what an in-process stand-in for the host keeps in memory. It
// implements the host object model (automation/host.h) for the connector, and offers read access
// for the document window, which draws pages, frames and graphics from it.
//
// Geometry conventions of the model (independent of the measurement units in force):
//  - lengths on the page are millimetres, measured from the page's top-left corner, y downwards;
//  - a graphic's natural size is in points (1/72 inch), taken from the file;
//  - a graphic's scales are percentages of its natural size.
// The host-facing members (bounds(), set_geometric_bounds()) convert to and from the units the
// view preferences hold. Everything runs on one thread; nothing is locked.
//
// The application (one document, one window, DoScript) is in builtin_application.h, with the
// process-wide accessor builtin_application().

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "automation/builtin/change_hub.h"
#include "automation/host.h"
#include "core/constants.h"
#include "imaging/image_probe.h"

namespace tavrelle::host {

class BuiltinDocument;
class BuiltinTextFrame;

// How the file behind a graphic is read (and so how the window should draw it): an unreadable file
// is drawn as a grey box with the file name.
using GraphicKind = imaging::ImageKind;

// A rectangle on the page in millimetres, page top-left origin.
struct RectMm {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool is_finite() const {
        return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) &&
               std::isfinite(bottom);
    }
    // Finite, with a width and a height above 0.
    bool has_area() const { return is_finite() && width() > 0 && height() > 0; }
    // The part that lies inside other as well; no area where the two do not meet.
    RectMm intersected(const RectMm& other) const {
        return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
    }
};

// The content of a frame. The frame clips it: only the part inside the frame's bounds shows.
struct Graphic {
    std::string path;  // full path as given to Place, UTF-8
    GraphicKind kind = GraphicKind::unreadable;
    imaging::FileStamp stamp;                            // the file's version when it was placed
    double natural_width_pt = 0, natural_height_pt = 0;  // size at 100 %, in points
    double horizontal_scale = 100.0, vertical_scale = 100.0;  // percent of the natural size
    double left_mm = 0, top_mm = 0;  // the top-left of the graphic's box on the page
    // The host's absolute rotation angle: degrees anticlockwise, a multiple of 90 in (-180, 180].
    double rotation_angle = 0;

    // Quarter turns clockwise (0 to 3), as the window and the export draw the picture.
    int clockwise_quarters() const {
        return (static_cast<int>(std::lround(-rotation_angle / 90.0)) % 4 + 4) % 4;
    }
    // Whether the turn lays the picture on its side, so that its box's width is its height.
    bool sideways() const { return clockwise_quarters() % 2 == 1; }
    // The size of the graphic's box on the page: the scales go along the picture's own sides.
    double width_mm() const {
        return sideways() ? natural_height_pt * MM_PER_POINT * vertical_scale / 100.0
                          : natural_width_pt * MM_PER_POINT * horizontal_scale / 100.0;
    }
    double height_mm() const {
        return sideways() ? natural_width_pt * MM_PER_POINT * horizontal_scale / 100.0
                          : natural_height_pt * MM_PER_POINT * vertical_scale / 100.0;
    }
    // Where the whole (unclipped) graphic's box lies on the page.
    RectMm rect_mm() const { return {left_mm, top_mm, left_mm + width_mm(), top_mm + height_mm()}; }
};

// The frame-fitting operations of the script object model (FitOptions in scripts).
enum class FitOption {
    fill_proportionally,  // uniform scale until the graphic covers the frame; top-left aligned
    proportionally,       // uniform scale until the graphic fits inside the frame; top-left aligned
    center_content,       // move the graphic's centre onto the frame's centre; no scaling
    content_aware_fit,    // fill, with the crop placed on the image's most detailed area
};

// A rectangle frame on a page (Rectangles.Add); its page owns it. It holds its document weakly:
// once new_document has replaced that document and nobody holds it any more, every member throws
// HostError ("the document is closed"), as the host does for objects of a closed document.
// The graphic, when there is one, shows clipped to the frame's bounds.
class BuiltinFrame : public Rectangle {
  public:
    explicit BuiltinFrame(std::weak_ptr<BuiltinDocument> document);

    // Read access for the window.
    const RectMm& bounds_mm() const { return bounds_mm_; }
    const Graphic* graphic() const { return graphic_ ? &*graphic_ : nullptr; }

    // Host members. set_geometric_bounds takes [y1, x1, y2, x2] in the units in force; it moves
    // the frame only, the graphic stays where it is on the page. place throws HostError naming
    // the file when it is missing or cannot be opened; a file no reader understands becomes a
    // placeholder graphic whose natural size is the frame's size.
    void set_geometric_bounds(const Bounds& bounds) override;
    void place(const std::string& path) override;
    // Label (also a script member) and Delete: remove takes the frame off its page, after which
    // every member throws HostError, as the host does for a deleted object.
    std::string label() override;
    void set_label(const std::string& text) override;
    void remove() override;

    // Script members (also usable directly). Scales are percentages, finite and above zero, else
    // HostError; the graphic's top-left stays where it is. Without a graphic, fit does nothing and
    // the scale setters throw HostError. Scaling fits leave an empty frame, or a graphic without
    // an area, as they are. The frame itself never moves.
    void fit(FitOption option);
    void set_horizontal_scale(double percent);
    void set_vertical_scale(double percent);
    // The graphic's absolute rotation angle (degrees anticlockwise), turned about the centre of
    // its box. The built-in document turns by quarter turns only: any other angle, an angle that
    // is not finite or a frame without a graphic throws HostError.
    void set_rotation_angle(double degrees);
    // GeometricBounds get of the frame and of its graphic's box, [y1, x1, y2, x2] in the units in
    // force; the graphic's throws HostError without one.
    Bounds geometric_bounds() const;
    Bounds graphic_bounds() const;

    // Model-side setter in millimetres, for tools and tests; notifies like the host member.
    void set_bounds_mm(const RectMm& bounds);

    // The document's count of frame changes that this frame's adding made (see frame_changes).
    std::uint64_t added_at() const { return added_at_; }
    void set_added_at(std::uint64_t changes) { added_at_ = changes; }

  private:
    void set_scale(double Graphic::*scale, const char* member, double percent);
    // The document, while the frame is on one of its pages; HostError once it is gone or the frame
    // was deleted.
    std::shared_ptr<BuiltinDocument> live_document() const;

    std::weak_ptr<BuiltinDocument> document_;
    std::uint64_t added_at_ = 0;
    bool removed_ = false;
    std::string label_;
    RectMm bounds_mm_;  // a new frame is empty at the page's top-left, as the host makes it
    std::optional<Graphic> graphic_;
    // Normalised (0..1) centre of the image's detail, worked out on the first content-aware fit.
    std::optional<std::pair<double, double>> detail_centre_;
};

// One page. All pages of a document have the document's size.
class BuiltinPage : public Page {
  public:
    explicit BuiltinPage(std::weak_ptr<BuiltinDocument> document);

    // Read access for the window: the frames in the order they were added, and the text frames
    // in theirs (builtin_text_frame.h).
    const std::vector<std::shared_ptr<BuiltinFrame>>& frames() const { return frames_; }
    const std::vector<std::shared_ptr<BuiltinTextFrame>>& text_frames() const {
        return text_frames_;
    }
    // Calls on_frame for each frame and on_text for each text frame in the order they were
    // added, of both kinds together: the drawing order, a later one above an earlier, as the host
    // stacks them.
    template <class OnFrame, class OnText>
    void for_each_in_stacking_order(OnFrame&& on_frame, OnText&& on_text) const {
        std::size_t frame = 0, text = 0;
        for (const bool is_text : stacked_texts_) {
            if (is_text)
                on_text(*text_frames_[text++]);
            else
                on_frame(*frames_[frame++]);
        }
    }

    // Host members: the page's [y1, x1, y2, x2] in the units in force (the page and spread
    // origins coincide on a single page, so y1 = x1 = 0), a new empty frame and a new empty text
    // frame on this page.
    Bounds bounds() override;
    std::shared_ptr<Rectangle> add_rectangle() override;
    std::shared_ptr<TextFrame> add_text_frame() override;

    // The same as add_rectangle, typed, for tools and tests.
    std::shared_ptr<BuiltinFrame> add_frame();
    // Takes frame off this page; false when it is not on it.
    bool remove_frame(const BuiltinFrame* frame);

  private:
    std::weak_ptr<BuiltinDocument> document_;
    std::vector<std::shared_ptr<BuiltinFrame>> frames_;
    std::vector<std::shared_ptr<BuiltinTextFrame>> text_frames_;
    // One entry for every frame and text frame in the order they were added: whether it is a
    // text frame. The n-th false is frames_[n], the n-th true text_frames_[n].
    std::vector<bool> stacked_texts_;
};

// Measurement units and ruler origin, starting at millimetres and the spread origin; text sizes
// are always in points. A put of a
// code other than UNIT_INCHES, UNIT_MILLIMETERS, UNIT_POINTS, ORIGIN_PAGE and ORIGIN_SPREAD
// (automation/host.h), or of a Value that is not an integer, throws
// HostError and changes nothing. What is read puts back exactly.
class BuiltinViewPreferences : public ViewPreferences {
  public:
    Value horizontal_measurement_units() override { return horizontal_; }
    void set_horizontal_measurement_units(const Value& value) override;
    Value vertical_measurement_units() override { return vertical_; }
    void set_vertical_measurement_units(const Value& value) override;
    Value ruler_origin() override { return origin_; }
    void set_ruler_origin(const Value& value) override;
    Value text_size_measurement_units() override { return UNIT_POINTS; }

    // Millimetres per unit of the horizontal and the vertical unit in force.
    double horizontal_mm_per_unit() const { return horizontal_mm_; }
    double vertical_mm_per_unit() const { return vertical_mm_; }

  private:
    std::int64_t horizontal_ = UNIT_MILLIMETERS, vertical_ = UNIT_MILLIMETERS;
    std::int64_t origin_ = ORIGIN_SPREAD;
    double horizontal_mm_ = 1.0, vertical_mm_ = 1.0;
};

// Bounds [y1, x1, y2, x2] in the units of `units` as a rectangle in millimetres, for the
// GeometricBounds of every kind of frame. Throws HostError for a value that is not finite, and for
// a bottom above the top or a right edge left of the left one.
RectMm rect_mm_of(const Bounds& bounds, const BuiltinViewPreferences& units);

// A document of single pages (no spreads). Create with BuiltinDocument::create; the application
// holds the current one and replaces it on new_document.
class BuiltinDocument : public Document, public std::enable_shared_from_this<BuiltinDocument> {
  public:
    // Page sizes the host accepts, in millimetres (one point to 216 inches).
    static constexpr double MIN_SIDE_MM = MM_PER_POINT;
    static constexpr double MAX_SIDE_MM = 5486.4;
    static constexpr int MAX_PAGES = 9999;

    // One page of width_mm × height_mm; throws HostError for a size outside the limits above.
    // changes: where every change of this document is announced (may be null).
    static std::shared_ptr<BuiltinDocument> create(double width_mm, double height_mm,
                                                   std::shared_ptr<ChangeHub> changes);

    // Read access for the window.
    double width_mm() const { return width_mm_; }
    double height_mm() const { return height_mm_; }
    const std::vector<std::shared_ptr<BuiltinPage>>& pages() const { return pages_; }
    int active_page_index() const { return active_page_index_; }  // from 0

    // Shows page `index` (from 0) in the window; throws HostError out of range. Notifies.
    void set_active_page_index(int index);

    // Host members. page(n) counts from 1 and throws HostError out of range; add_page appends a
    // page of the document's size (HostError past MAX_PAGES).
    std::shared_ptr<ViewPreferences> view_preferences() override { return view_preferences_; }
    std::shared_ptr<Page> page(int number) override;
    std::shared_ptr<Page> add_page() override;

    // Typed access for the application and tests.
    const BuiltinViewPreferences& units() const { return *view_preferences_; }
    int page_index_of(const Page* page) const;  // -1 when it is not a page of this document

    // Whether the document holds a frame added since the last complete export (or since the
    // document was made). Every added frame counts one more change; an export marks the changes it
    // took in, so that a frame added while the export runs stays unexported. A frame added and
    // deleted again since (the host check's rectangle) leaves nothing unexported.
    bool has_unexported_frames() const;
    std::uint64_t frame_changes() const { return frame_changes_; }
    void mark_unexported() { ++frame_changes_; }
    void mark_exported(std::uint64_t changes) { exported_changes_ = changes; }
    void mark_exported() { mark_exported(frame_changes_); }

    // Tells the window the document changed; model objects call it after every change.
    void changed() const;

    // The document an object of it lives in; HostError when that document is gone.
    static std::shared_ptr<BuiltinDocument> lock(const std::weak_ptr<BuiltinDocument>& document);

  private:
    BuiltinDocument(double width_mm, double height_mm, std::shared_ptr<ChangeHub> changes);

    double width_mm_, height_mm_;
    std::shared_ptr<ChangeHub> changes_;
    std::shared_ptr<BuiltinViewPreferences> view_preferences_;
    std::vector<std::shared_ptr<BuiltinPage>> pages_;
    int active_page_index_ = 0;
    std::uint64_t frame_changes_ = 0, exported_changes_ = 0;
};

}  // namespace tavrelle::host
