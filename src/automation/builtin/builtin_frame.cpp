/*
 * Implements a picture frame of the built-in document: its box, label and at most one placed
 * graphic, both kept in millimetres. Calls on a frame first pass through live_document(), which
 * refuses them once the document or the frame is gone. Setters check their input before they store
 * it, then report through the document's changed(). The document's view units matter only where
 * script bounds enter or leave. place() must come before scaling, rotating or reading the
 * graphic's bounds, which throw on an empty frame, while fit() does nothing there.
 */
#include "automation/builtin/builtin_document.h"

#include <algorithm>
#include <cmath>

#include "automation/builtin/host_text.h"
#include "imaging/file_detail.h"
#include "imaging/picture_fit.h"

namespace tavrelle::host {

BuiltinFrame::BuiltinFrame(std::weak_ptr<BuiltinDocument> document)
    : document_(std::move(document)) {}

// The returned shared pointer keeps the document alive for the rest of the calling method, so
// callers hold it in a local. The document is checked before the removed flag, so a closed
// document is what gets reported when both apply.
std::shared_ptr<BuiltinDocument> BuiltinFrame::live_document() const {
    auto document = BuiltinDocument::lock(document_);
    if (removed_) throw host_error(QStringLiteral("このフレームは削除されています。"));
    return document;
}

std::string BuiltinFrame::label() {
    // Called only for its checks; the label itself needs nothing from the document.
    live_document();
    return label_;
}

void BuiltinFrame::set_label(const std::string& text) {
    const auto document = live_document();
    label_ = text;
    document->changed();
}

void BuiltinFrame::remove() {
    const auto document = live_document();
    // Set before the pages let go of the frame, because afterwards this object may no longer
    // exist. Scripts that still hold the frame get the error from live_document().
    removed_ = true;
    // The page may hold the last reference to this frame: nothing of it is touched after this.
    for (const auto& page : document->pages()) {
        if (page->remove_frame(this)) break;
    }
    // Goes through the local pointer, not document_, which may have been destroyed with the frame.
    document->changed();
}

// Turns script order [y1, x1, y2, x2] into left, top, right, bottom in millimetres. With both
// units at 1 mm, {10, 20, 110, 220} becomes left 20, top 10, right 220, bottom 110.
RectMm rect_mm_of(const Bounds& bounds, const BuiltinViewPreferences& units) {
    // NaN has to be caught here, since its comparisons in the order check below are all false and
    // would let it through.
    for (const double value : bounds)
        if (!std::isfinite(value))
            throw host_error(QStringLiteral("GeometricBounds: 座標に数値でない値があります。"));
    // Equal edges pass, so a frame may have no width or height; fit() allows for that.
    if (bounds[2] < bounds[0] || bounds[3] < bounds[1])
        throw host_error(
            QStringLiteral("GeometricBounds: 下端が上端より上か、右端が左端より左にあります（[y1, "
                           "x1, y2, x2] の順）。"));
    const double mm_x = units.horizontal_mm_per_unit(), mm_y = units.vertical_mm_per_unit();
    return {bounds[1] * mm_x, bounds[0] * mm_y, bounds[3] * mm_x, bounds[2] * mm_y};
}

void BuiltinFrame::set_geometric_bounds(const Bounds& bounds) {
    const auto document = live_document();
    // A throw from the conversion leaves the old bounds in place. The graphic keeps its own
    // position and scale until fit() is called.
    bounds_mm_ = rect_mm_of(bounds, document->units());
    document->changed();
}

void BuiltinFrame::set_bounds_mm(const RectMm& bounds) {
    const auto document = live_document();
    bounds_mm_ = bounds;
    document->changed();
}

void BuiltinFrame::place(const std::string& path) {
    const auto document = live_document();
    // The probe runs before any member changes, so a file that fails here leaves the previous
    // graphic as it was.
    imaging::ImageProbe probe;
    try {
        probe = imaging::probe_image(path);
    } catch (const imaging::ImageError& error) {
        throw HostError(error.what());
    }
    Graphic graphic;
    graphic.path = path;
    graphic.kind = probe.kind;
    graphic.stamp = probe.stamp;
    if (probe.kind == GraphicKind::unreadable) {
        // As the host shows a file it has no preview for: a box of the frame's size.
        graphic.natural_width_pt = bounds_mm_.width() / MM_PER_POINT;
        graphic.natural_height_pt = bounds_mm_.height() / MM_PER_POINT;
    } else {
        graphic.natural_width_pt = probe.width_pt;
        graphic.natural_height_pt = probe.height_pt;
    }
    graphic.left_mm = bounds_mm_.left;
    graphic.top_mm = bounds_mm_.top;
    graphic_ = std::move(graphic);
    // The cached centre belongs to the previous picture; kept, it would steer the next
    // content-aware crop by the wrong image.
    detail_centre_.reset();
    document->changed();
}

void BuiltinFrame::fit(FitOption option) {
    const auto document = live_document();
    if (!graphic_) return;
    Graphic& g = *graphic_;
    const RectMm& frame = bounds_mm_;
    // A turned graphic is fitted by the box it turned into.
    const double natural_w =
        (g.sideways() ? g.natural_height_pt : g.natural_width_pt) * MM_PER_POINT;
    const double natural_h =
        (g.sideways() ? g.natural_width_pt : g.natural_height_pt) * MM_PER_POINT;

    // Centring keeps the scale and divides by nothing, so it also works for content without an
    // area and comes before that check.
    if (option == FitOption::center_content) {
        g.left_mm = (frame.left + frame.right) / 2 - g.width_mm() / 2;
        g.top_mm = (frame.top + frame.bottom) / 2 - g.height_mm() / 2;
        document->changed();
        return;
    }
    // Scaling needs a frame and a graphic with an area; the host leaves such content as it is.
    if (!(natural_w > 0 && natural_h > 0 && frame.width() > 0 && frame.height() > 0)) return;
    // For a 100 x 50 mm frame and a 200 x 200 mm graphic, across is 0.5 and down 0.25.
    // Proportional fitting takes 0.25, giving 50 x 50 mm inside the frame; the other options take
    // 0.5, giving 100 x 100 mm that covers it.
    const double across = frame.width() / natural_w, down = frame.height() / natural_h;
    const double scale =
        option == FitOption::proportionally ? std::min(across, down) : std::max(across, down);
    g.horizontal_scale = g.vertical_scale = scale * 100.0;
    g.left_mm = frame.left;
    g.top_mm = frame.top;

    if (option == FitOption::content_aware_fit) {
        // The host analyses the picture to choose the crop; the built-in document stands in for
        // that with the centroid of gradient energy on a small copy (imaging/image_detail.h), which
        // keeps the busiest part of the picture in view. It is worked out once per placed graphic,
        // and once per file version across graphics (imaging/file_detail.h).
        if (!detail_centre_) detail_centre_ = imaging::file_detail_centre(g.path, g.kind);
        // The centre is cached for the unturned picture and turned at each use, so a new rotation
        // angle does not make it stale.
        const auto centre = imaging::turned_point(*detail_centre_, g.clockwise_quarters());
        g.left_mm = imaging::covering_offset(frame.left, frame.right, g.width_mm(), centre.first);
        g.top_mm = imaging::covering_offset(frame.top, frame.bottom, g.height_mm(), centre.second);
    }
    document->changed();
}

void BuiltinFrame::set_horizontal_scale(double percent) {
    set_scale(&Graphic::horizontal_scale, "horizontalScale", percent);
}

void BuiltinFrame::set_vertical_scale(double percent) {
    set_scale(&Graphic::vertical_scale, "verticalScale", percent);
}

void BuiltinFrame::set_rotation_angle(double degrees) {
    const auto document = live_document();
    const QString name = QStringLiteral("absoluteRotationAngle");
    if (!graphic_) throw host_error(QStringLiteral("%1: フレームに画像がありません。").arg(name));
    const double quarters = degrees / 90.0;
    // The finite test is needed beside the rounding test, because infinity equals its own rounded
    // value.
    if (!(std::isfinite(degrees) && quarters == std::round(quarters)))
        throw host_error(
            QStringLiteral("%1: 内蔵ドキュメントは 90 度単位の角度だけに対応しています（%2）。")
                .arg(name, number_text(degrees)));
    Graphic& g = *graphic_;
    // The centre is taken before the angle changes, since a quarter turn swaps width and height. A
    // 40 x 20 mm graphic at (0, 0) has its centre at (20, 10); turned by 90 degrees it is 20 x 40
    // mm and moves to (10, -10).
    const double centre_x = g.left_mm + g.width_mm() / 2, centre_y = g.top_mm + g.height_mm() / 2;
    // fmod keeps the sign, so one correction is enough to reach the range above -180 up to 180:
    // 270 becomes -90, and -180 becomes 180.
    double angle = std::fmod(degrees, 360.0);
    if (angle <= -180) angle += 360;
    if (angle > 180) angle -= 360;
    g.rotation_angle = angle == 0 ? 0.0 : angle;  // no -0 to read back
    g.left_mm = centre_x - g.width_mm() / 2;
    g.top_mm = centre_y - g.height_mm() / 2;
    document->changed();
}

// Undoes rect_mm_of() with the units in force now, so the same frame reads back in other numbers
// after the units change.
Bounds BuiltinFrame::geometric_bounds() const {
    const auto document = live_document();
    const BuiltinViewPreferences& units = document->units();
    const double x = units.horizontal_mm_per_unit(), y = units.vertical_mm_per_unit();
    return {bounds_mm_.top / y, bounds_mm_.left / x, bounds_mm_.bottom / y, bounds_mm_.right / x};
}

Bounds BuiltinFrame::graphic_bounds() const {
    const auto document = live_document();
    if (!graphic_)
        throw host_error(QStringLiteral("geometricBounds: フレームに画像がありません。"));
    const BuiltinViewPreferences& units = document->units();
    const double x = units.horizontal_mm_per_unit(), y = units.vertical_mm_per_unit();
    // The graphic's whole box, not clipped to the frame, so it can reach past the frame's edges.
    const RectMm box = graphic_->rect_mm();
    return {box.top / y, box.left / x, box.bottom / y, box.right / x};
}

// The member pointer picks the axis and the name is used only in error messages. The graphic's
// left and top stay as they are.
void BuiltinFrame::set_scale(double Graphic::*scale, const char* member, double percent) {
    const auto document = live_document();
    const QString name = QString::fromLatin1(member);
    if (!graphic_) throw host_error(QStringLiteral("%1: フレームに画像がありません。").arg(name));
    if (!(std::isfinite(percent) && percent > 0))
        throw host_error(QStringLiteral("%1: 0 より大きい数値を指定してください（%2）。")
                             .arg(name, number_text(percent)));
    (*graphic_).*scale = percent;
    document->changed();
}

}  // namespace tavrelle::host
