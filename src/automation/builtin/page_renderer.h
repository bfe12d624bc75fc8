#pragma once

// Draws one page of the built-in document: the paper, then every frame and text frame in the order
// it was added, a frame with the part of its graphic that lies inside it. Pictures come from a
// cache of downscaled copies sized to what the screen needs (imaging/scaled_image_cache.h), so a
// repaint never decodes the full file again. A renderer for a window leaves decoding to the decode
// service instead: the page shows the copies that are ready and placeholders for the rest, and is
// drawn again as they arrive.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "automation/builtin/builtin_document.h"
#include "imaging/decode_queue.h"
#include "imaging/scaled_image_cache.h"

class QPainter;

namespace tavrelle::host {

// Draws a placeholder for a graphic without a picture: a grey box with a cross and the file's
// name. Returns the name as drawn (shortened in the middle where the box is too narrow).
QString draw_placeholder(QPainter& painter, const QRectF& area, const QString& file_name);

// The file name part of a graphic's path, for placeholders.
QString graphic_file_name(const Graphic& graphic);

struct TextLook;

// Draws a text frame's contents into `area` (device coordinates, `units_per_mm` of them to a
// millimetre): the document's default font at the frame's point size, wrapped at the frame's
// width (inside a word wider than it), lines CAPTION_LEADING em apart, aligned as the frame says.
// Only the lines that fit the frame whole are drawn (caption_lines_fitting); on a PDF the rest
// are written in no ink, so that the file's text holds the whole contents, and the glyphs of a
// face of colour bitmaps, which a PDF cannot embed, go in as pictures over their text.
void draw_text_frame(QPainter& painter, const TextLook& frame, const QRectF& area,
                     double units_per_mm);

class PageRenderer {
  public:
    // Decodes as it draws, into a cache of its own.
    explicit PageRenderer(
        std::size_t cache_budget_bytes = imaging::ScaledImageCache::DEFAULT_BUDGET_BYTES);
    ~PageRenderer();

    // From now on render never decodes: a copy that is not ready is asked of `service` (its
    // workers, into its cache) and meanwhile drawn from another size of the same picture or as a
    // placeholder; `arrived` runs on this thread, from its event loop, when copies have arrived.
    void decode_in_background(std::function<void()> arrived,
                              imaging::DecodeService& service = imaging::decode_service());
    // The requests of background decoding, or null when render decodes itself.
    imaging::DecodeQueue* decodes() { return decodes_.get(); }

    // Draws `page` of `document` scaled into `target` (device coordinates of the painter): white
    // paper, then in the order they were added each frame's graphic clipped to the frame with
    // its edges, and each text frame's text with its edges. device_pixel_ratio
    // lets a high-density screen get sharper copies.
    void render(QPainter& painter, const BuiltinDocument& document, const BuiltinPage& page,
                const QRectF& target, double device_pixel_ratio = 1.0);

    // Forgets every decoded copy and stops the decodes asked for (a new document); forgets the
    // files set_unreadable named too.
    void clear_cache();
    // From now on the graphics of these files are drawn as placeholders, whatever copies of them
    // are cached: the export found them gone or unreadable. Replaces the earlier list.
    void set_unreadable(std::vector<std::string> paths);
    const imaging::ScaledImageCache& cache() const { return *cache_; }

  private:
    // The copy to draw for `graphic` at `needed_side` pixels, null for a placeholder.
    QImage picture_for(const Graphic& graphic, double needed_side);

    std::shared_ptr<imaging::ScaledImageCache> cache_;
    std::unique_ptr<imaging::DecodeQueue> decodes_;
    std::unordered_set<std::string> unreadable_;
};

}  // namespace tavrelle::host
