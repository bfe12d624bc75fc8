#pragma once

// Draws one page of the built-in document: the paper, every frame in the order it was added and the
// part of its graphic that lies inside it, then the text frames. Pictures come from a cache of
// downscaled copies sized to what the screen needs, so a repaint never decodes the full file again.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include "automation/builtin/builtin_document.h"

class QPainter;

namespace tavrelle::host {

// Decoded copies of placed files, at a few power-of-two sizes, least recently used dropped first
// once their pixels pass the byte budget. A file that cannot be read is remembered as a null image.
class PreviewCache {
  public:
    static constexpr std::size_t DEFAULT_BUDGET_BYTES = std::size_t{256} << 20;
    static constexpr int MIN_SIDE = 32;
    static constexpr int MAX_SIDE = 4096;

    explicit PreviewCache(std::size_t budget_bytes = DEFAULT_BUDGET_BYTES);

    // The file's picture with its longer side at most the power of two at or above `needed_side`
    // pixels (between MIN_SIDE and MAX_SIDE), decoded on the first request.
    const QImage& image(const Graphic& graphic, double needed_side);

    void clear();
    std::size_t bytes() const { return bytes_; }

  private:
    struct Entry {
        std::string key;
        QImage image;
    };

    std::size_t budget_bytes_;
    std::size_t bytes_ = 0;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

// Draws a placeholder for a graphic without a picture: a grey box with a cross and the file's name.
void draw_placeholder(QPainter& painter, const QRectF& area, const QString& file_name);

// The file name part of a graphic's path, for placeholders.
QString graphic_file_name(const Graphic& graphic);

class BuiltinTextFrame;

// Draws a text frame's contents into `area` (device coordinates, `units_per_mm` of them to a
// millimetre): the document's default font at the frame's point size, wrapped at the frame's
// width, aligned as the frame says and cut off at its edges.
void draw_text_frame(QPainter& painter, const BuiltinTextFrame& frame, const QRectF& area,
                     double units_per_mm);

class PageRenderer {
  public:
    explicit PageRenderer(std::size_t cache_budget_bytes = PreviewCache::DEFAULT_BUDGET_BYTES);

    // Draws `page` of `document` scaled into `target` (device coordinates of the painter): white
    // paper, each frame's graphic clipped to the frame, the frame edges, and each text frame's
    // text with its edges. device_pixel_ratio
    // lets a high-density screen get sharper copies.
    void render(QPainter& painter, const BuiltinDocument& document, const BuiltinPage& page,
                const QRectF& target, double device_pixel_ratio = 1.0);

    // Forgets every decoded copy (a new document).
    void clear_cache() { cache_.clear(); }
    const PreviewCache& cache() const { return cache_; }

  private:
    PreviewCache cache_;
};

}  // namespace tavrelle::host
