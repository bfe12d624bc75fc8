/*
 * Sets a text frame's properties by one pattern: each setter locks the document, checks or
 * converts the value where needed, stores it and then calls changed(), so a call that throws at
 * the lock or the check leaves the frame as it was and announces nothing.
 */
#include "automation/builtin/builtin_text_frame.h"

#include <cmath>
#include <utility>

#include "automation/builtin/host_text.h"

namespace tavrelle::host {

BuiltinTextFrame::BuiltinTextFrame(std::weak_ptr<BuiltinDocument> document)
    : document_(std::move(document)) {}

void BuiltinTextFrame::set_geometric_bounds(const Bounds& bounds) {
    const auto document = BuiltinDocument::lock(document_);
    // The units are read at this call and only millimetres are kept: {10, 20, 50, 100} becomes
    // left 20, top 10, right 100, bottom 50, each times its axis's factor.
    bounds_mm_ = rect_mm_of(bounds, document->units());
    document->changed();
}

void BuiltinTextFrame::set_contents(const std::string& text) {
    const auto document = BuiltinDocument::lock(document_);
    contents_ = text;
    document->changed();
}

void BuiltinTextFrame::set_point_size(double point_size) {
    const auto document = BuiltinDocument::lock(document_);
    // Both limits are allowed: 0.1 and 1296 pass, 1296.5 throws.
    if (!(std::isfinite(point_size) && point_size >= MIN_POINT_SIZE &&
          point_size <= MAX_POINT_SIZE))
        throw host_error(QStringLiteral("pointSize: %1〜%2 の数値を指定してください（%3）。")
                             .arg(number_text(MIN_POINT_SIZE), number_text(MAX_POINT_SIZE),
                                  number_text(point_size)));
    point_size_ = point_size;
    document->changed();
}

void BuiltinTextFrame::set_justification(TextJustification justification) {
    const auto document = BuiltinDocument::lock(document_);
    justification_ = justification;
    document->changed();
}

void BuiltinTextFrame::set_vertical_justification(VerticalJustification justification) {
    const auto document = BuiltinDocument::lock(document_);
    vertical_justification_ = justification;
    document->changed();
}

}  // namespace tavrelle::host
