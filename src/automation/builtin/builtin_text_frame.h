#pragma once

// A text frame of the built-in document (TextFrames.Add): a box on the page with one run of text,
// drawn in the document's default font at its point size, aligned across and down the box. Text
// that does not fit the box is cut off at its edges, as overset text does not show in the host.

#include <memory>
#include <string>

#include "automation/builtin/builtin_document.h"

namespace tavrelle::host {

// The paragraph alignment across the frame (Justification in scripts).
enum class TextJustification { left, center, right };
// Where the lines sit down the frame (VerticalJustification in scripts).
enum class VerticalJustification { top, center, bottom };

// What a text frame draws, as a value that any thread may read.
struct TextLook {
    std::string contents;  // UTF-8
    double point_size = 12.0;
    TextJustification justification = TextJustification::left;
    VerticalJustification vertical_justification = VerticalJustification::top;
};

// Like BuiltinFrame, it holds its document weakly and every member throws HostError ("the
// document is closed") once that document is gone.
class BuiltinTextFrame : public TextFrame {
  public:
    // The host's limits for a point size, and its default.
    static constexpr double MIN_POINT_SIZE = 0.1;
    static constexpr double MAX_POINT_SIZE = 1296.0;
    static constexpr double DEFAULT_POINT_SIZE = 12.0;

    explicit BuiltinTextFrame(std::weak_ptr<BuiltinDocument> document);

    // Read access for the window and the PDF export.
    const RectMm& bounds_mm() const { return bounds_mm_; }
    const std::string& contents() const { return contents_; }  // UTF-8
    double point_size() const { return point_size_; }
    TextJustification justification() const { return justification_; }
    VerticalJustification vertical_justification() const { return vertical_justification_; }
    TextLook look() const {
        return {contents_, point_size_, justification_, vertical_justification_};
    }

    // Host members: bounds as BuiltinFrame takes them; the contents replace the frame's text.
    void set_geometric_bounds(const Bounds& bounds) override;
    void set_contents(const std::string& text) override;

    // Script members (also usable directly). A point size outside the host's limits, or not a
    // number, throws HostError and changes nothing.
    void set_point_size(double point_size);
    void set_justification(TextJustification justification);
    void set_vertical_justification(VerticalJustification justification);

  private:
    std::weak_ptr<BuiltinDocument> document_;
    RectMm bounds_mm_;  // a new frame is empty at the page's top-left, as the host makes it
    std::string contents_;
    double point_size_ = DEFAULT_POINT_SIZE;
    TextJustification justification_ = TextJustification::left;
    VerticalJustification vertical_justification_ = VerticalJustification::top;
};

}  // namespace tavrelle::host
