#include "imaging/pdf_reader.h"

#include <QVariant>
#include <algorithm>
#include <memory>
#include <mutex>

#include <poppler-qt6.h>

#include "imaging/library_messages.h"

namespace tavrelle::imaging {

namespace {

std::unique_ptr<Poppler::Page> first_page(const QString& path,
                                          std::unique_ptr<Poppler::Document>& document) {
    // Poppler reports every oddity of a damaged file on stderr; a file it cannot read simply
    // becomes a placeholder, so its remarks go where every library's do.
    static std::once_flag set_up;
    std::call_once(set_up, [] {
        Poppler::setDebugErrorFunction(
            [](const QString& message, const QVariant&) {
                note_library_message("Poppler", message);
            },
            {});
        // Poppler sets up its global state (font lists and the like, about 2 ms) whenever the
        // first document opens and drops it with the last one. One empty document that is never
        // closed (not even at exit) keeps it, so each placed PDF costs only its own parsing.
        static Poppler::Document* const keep_alive =
            Poppler::Document::loadFromData(
                QByteArray("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                           "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n"
                           "%%EOF\n"))
                .release();
        (void)keep_alive;
    });
    document = Poppler::Document::load(path);
    if (!document || document->isLocked() || document->numPages() < 1) return nullptr;
    return document->page(0);
}

}  // namespace

std::optional<QSizeF> pdf_first_page_size(const QString& path) {
    std::unique_ptr<Poppler::Document> document;
    const auto page = first_page(path, document);
    if (!page) return std::nullopt;
    const QSizeF size = page->pageSizeF();
    if (!(size.width() > 0 && size.height() > 0)) return std::nullopt;
    return size;
}

QImage render_pdf_first_page(const QString& path, int max_side, std::stop_token stop) {
    std::unique_ptr<Poppler::Document> document;
    const auto page = first_page(path, document);
    if (!page || max_side < 1) return {};
    const QSizeF size = page->pageSizeF();
    const double longer = std::max(size.width(), size.height());
    if (!(longer > 0)) return {};
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const double dpi = 72.0 * max_side / longer;
    // Poppler asks between drawing operations whether to go on.
    const auto stopped = [](const QVariant& token) {
        return static_cast<const std::stop_token*>(token.value<void*>())->stop_requested();
    };
    QImage image = page->renderToImage(dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr,
                                       nullptr, stopped, QVariant::fromValue<void*>(&stop));
    if (stop.stop_requested()) return {};
    return image;
}

}  // namespace tavrelle::imaging
