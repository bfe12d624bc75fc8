/*
 * Opens a PDF through Poppler for its first page alone, and either measures that page or renders
 * it at a wanted size. Both functions get the page from one helper, and a file that cannot be
 * read, is locked or has no pages gives an empty result, not an error.
 */
#include "automation/builtin/pdf_reader.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include <poppler-qt6.h>

namespace tavrelle::host {

namespace {

std::unique_ptr<Poppler::Page> first_page(const QString& path,
                                          std::unique_ptr<Poppler::Document>& document) {
    // Poppler reports every oddity of a damaged file on stderr; a file it cannot read simply
    // becomes a placeholder, so keep it quiet.
    static std::once_flag quiet;
    std::call_once(
        quiet, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, {}); });
    document = Poppler::Document::load(path);
    if (!document || document->isLocked() || document->numPages() < 1) return nullptr;
    return document->page(0);
}

}  // namespace

std::optional<QSizeF> pdf_first_page_size(const QString& path) {
    // Declared before the page so that it is destroyed after it: a Poppler page needs its document
    // alive.
    std::unique_ptr<Poppler::Document> document;
    const auto page = first_page(path, document);
    if (!page) return std::nullopt;
    const QSizeF size = page->pageSizeF();
    if (!(size.width() > 0 && size.height() > 0)) return std::nullopt;
    return size;
}

QImage render_pdf_first_page(const QString& path, int max_side) {
    std::unique_ptr<Poppler::Document> document;
    const auto page = first_page(path, document);
    if (!page || max_side < 1) return {};
    const QSizeF size = page->pageSizeF();
    const double longer = std::max(size.width(), size.height());
    if (!(longer > 0)) return {};
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    // A point is 1/72 inch, so a page 842 points long with a max_side of 421 gets 36 dpi and comes
    // out about 421 pixels long.
    const double dpi = 72.0 * max_side / longer;
    return page->renderToImage(dpi, dpi);
}

}  // namespace tavrelle::host
