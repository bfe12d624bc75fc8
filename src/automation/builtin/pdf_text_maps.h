#pragma once

// Mends the maps from glyphs back to characters (the ToUnicode CMaps) that Qt's PDF writer gives
// its fonts. The writer maps each glyph to the lowest code point of the Basic Multilingual Plane
// that the font draws with it: a kanji whose glyph a Kangxi radical or a compatibility ideograph
// shares reads back as that character (火 as ⽕), the ligature the shaper draws for "ffi" as ﬃ,
// and a glyph drawn for a character beyond the plane (𠮷) gets no mapping at all. What the export
// drew is known, so all of them can be put right.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace tavrelle::host {

// One run of text in a page's content: the object number of its font (the writer names its
// font resources /F<object>) and the glyph codes it shows, in order.
struct PdfTextRun {
    int font_object = 0;
    std::vector<quint16> codes;
    // Whether it goes on from the run before it on the same line, nothing drawn between them (a
    // character the face before had no glyph for, set in another).
    bool continues = false;
};

// A run of one font's codes, with what the runs of other fonts right before and after it on its
// line read as: for each of their codes the characters its font's map gives, a null string where
// the map gives none.
struct PdfRunInContext {
    std::vector<quint16> codes;
    QStringList before;
    QStringList after;
};

// What a map from glyphs back to characters (of the kind the writer writes) gives each code.
std::optional<std::map<quint16, QString>> pdf_to_unicode_targets(const QByteArray& cmap);

// The data of a Flate-compressed stream, or empty when it cannot be inflated.
QByteArray inflate_pdf_stream(const QByteArray& data);

// The inflated content streams of the pages in `chunk` (a stretch of the writer's output): each
// "<<\n/Length M 0 R\n/Filter /FlateDecode\n>>\nstream\n…" whose data is as long as its length
// object M says. What does not read as one is passed over.
std::vector<QByteArray> pdf_page_contents(const QByteArray& chunk);

// The text runs of a content stream as the writer writes them (BT, /F<n> size Tf, <hex> Tj, ET).
std::vector<PdfTextRun> pdf_text_runs(const QByteArray& content);

// `cmap` with each glyph mapped to a radical, a compatibility ideograph or a ligature mapped to
// what that stands for (its NFKC form) where the drawn `texts` show that form, and the codes
// without a mapping given the character beyond the plane that the texts show with them (one of
// the plane too where enough mapped characters of the run line it up), and
// those mapped to a radical without such a form (⻑) the ideograph they show (長), where every
// run of the font (`runs`) that lines up with the texts says the same. Nothing when nothing
// changes or the map is not the kind the writer writes. `texts` must be what was drawn, nothing
// more: a name that is not drawn would decide a glyph it never used.
std::optional<QByteArray> mend_to_unicode(const QByteArray& cmap,
                                          const std::vector<std::vector<quint16>>& runs,
                                          const QStringList& texts);
// The same, each run lining up with the texts only where its neighbours do too: a run of one
// code set in a face of its own lines up with one place rather than with every character the
// writer's maps do not reach.
std::optional<QByteArray> mend_to_unicode(const QByteArray& cmap,
                                          const std::vector<PdfRunInContext>& runs,
                                          const QStringList& texts);

}  // namespace tavrelle::host
