// Mending the maps from glyphs back to characters that Qt's PDF writer gives its fonts.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

#include "automation/builtin/pdf_image_splicer.h"
#include "automation/builtin/pdf_text_maps.h"

namespace tavrelle::host {
namespace {

// Every code is two bytes wide, as the codespace range says. The expected maps start with these
// exact bytes and are compared whole, so a change here has to match what mending puts out.
const QByteArray HEAD =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
const QByteArray FOOT = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

// A map as the writer writes it: 1 野, 2 家, 3 unmapped (𠮷), 4 ⽕ (for 火), 5 ⽖ (for 爪; the
// range counts up from ⽕), 6 unmapped, 7 と, 8 ⻑ (for 長, a radical that does not decompose).
const QByteArray WRITTEN = HEAD +
                           "3 beginbfrange\n<0000> <0000> <0000>\n"
                           "<0001> <0002> [<91CE> <5BB6> ]\n"
                           "<0004> <0005> <2F55>\nendbfrange\n"
                           "2 beginbfchar\n<0007> <3068>\n<0008> <2ED1>\nendbfchar\n" +
                           FOOT;

// Builds a map in the form mending gives back: one bfchar section whose count is taken from the
// entries, with one line for each code. Ranges do not survive this, so `<0004> <0005> <2F55>` in
// WRITTEN is expected as 0004 to 2F55 and 0005 to 2F56. Entries go out in the order given, and
// since the tests compare bytes they must be listed by ascending code.
QByteArray map_of(const std::vector<std::pair<const char*, const char*>>& entries) {
    QByteArray map = HEAD + QByteArray::number(entries.size()) + " beginbfchar\n";
    for (const auto& [code, target] : entries) map += QByteArray(code) + " " + target + "\n";
    return map + "endbfchar\n" + FOOT;
}

// Each case hands WRITTEN to the mender with the codes drawn and the texts they came from. In the
// first, codes 1 and 2 already read 野家, so the run 3, 1, 2 fits only at the start of 𠮷野家.jpg and
// code 3 must be 𠮷. That is U+20BB7, beyond four hex digits, so its target is the surrogate pair
// D842 DFB7. In the case where two places disagree, the run 3, 7 fits both 𠮷と and 𩸽と, so code 3
// stays unmapped.
TEST(PdfTextMaps, MendsRadicalsAndFillsCodesOnlyWhereTheTextsSaySo) {
    const struct {
        const char* name;
        // Glyph codes in drawing order, one inner list for each run. The second case leaves this
        // empty: a radical whose ideograph is found in the texts is mended without any run.
        std::vector<std::vector<quint16>> runs;
        QStringList texts;
        // Holds no value where nothing is to change. Otherwise it is the whole rewritten map,
        // untouched entries included.
        std::optional<QByteArray> mended;
    } cases[] = {
        {"a radical becomes the ideograph the texts show (⽖ stays: no 爪 drawn); 𠮷 fills code 3",
         {{3, 1, 2}},
         {QStringLiteral("𠮷野家.jpg"), QStringLiteral("火山")},
         map_of({{"<0000>", "<0000>"},
                 {"<0001>", "<91CE>"},
                 {"<0002>", "<5BB6>"},
                 {"<0003>", "<D842DFB7>"},
                 {"<0004>", "<706B>"},
                 {"<0005>", "<2F56>"},
                 {"<0007>", "<3068>"},
                 {"<0008>", "<2ED1>"}})},
        {"a radical drawn beside its ideograph reads back as the ideograph",
         {},
         {QStringLiteral("⽕.jpg"), QStringLiteral("火")},
         map_of({{"<0000>", "<0000>"},
                 {"<0001>", "<91CE>"},
                 {"<0002>", "<5BB6>"},
                 {"<0004>", "<706B>"},
                 {"<0005>", "<2F56>"},
                 {"<0007>", "<3068>"},
                 {"<0008>", "<2ED1>"}})},
        {"a radical the texts use stays; a run that does not line up fills nothing",
         {{3, 2, 1}},
         {QStringLiteral("𠮷野家"), QStringLiteral("⽕"), QStringLiteral("⽖")},
         std::nullopt},
        {"two places that disagree on a code leave it",
         {{3, 7}, {6}},
         {QStringLiteral("𠮷と⽕⽖"), QStringLiteral("𩸽と")},
         std::nullopt},
        {"a character of the plane is not given to an unmapped code on one mapped neighbour",
         {{6, 7}},
         {QStringLiteral("あと𠮷⽕⽖")},
         std::nullopt},
        {"a digit the map misses is given where three mapped codes line its run up",
         {{6, 7, 1, 2}, {1, 2, 6}},
         {QStringLiteral("3と野家.jpg"), QStringLiteral("野家3")},
         map_of({{"<0000>", "<0000>"},
                 {"<0001>", "<91CE>"},
                 {"<0002>", "<5BB6>"},
                 {"<0004>", "<2F55>"},
                 {"<0005>", "<2F56>"},
                 {"<0006>", "<0033>"},
                 {"<0007>", "<3068>"},
                 {"<0008>", "<2ED1>"}})},
        {"a bare radical becomes the ideograph drawn where its run lines up",
         {{8, 1}, {8}},
         {QStringLiteral("長野.jpg"), QStringLiteral("長")},
         map_of({{"<0000>", "<0000>"},
                 {"<0001>", "<91CE>"},
                 {"<0002>", "<5BB6>"},
                 {"<0004>", "<2F55>"},
                 {"<0005>", "<2F56>"},
                 {"<0007>", "<3068>"},
                 {"<0008>", "<9577>"}})},
        {"a bare radical drawn as itself and as an ideograph stays",
         {{8, 1}, {8, 7}},
         {QStringLiteral("長野"), QStringLiteral("⻑と")},
         std::nullopt},
        {"a code by what all its runs leave it",
         {{3, 7, 6}, {6}},
         {QStringLiteral("𠮷と𩸽"), QStringLiteral("⽕⽖")},
         map_of({{"<0000>", "<0000>"},
                 {"<0001>", "<91CE>"},
                 {"<0002>", "<5BB6>"},
                 {"<0003>", "<D842DFB7>"},
                 {"<0004>", "<2F55>"},
                 {"<0005>", "<2F56>"},
                 {"<0006>", "<D867DE3D>"},
                 {"<0007>", "<3068>"},
                 {"<0008>", "<2ED1>"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mended = mend_to_unicode(WRITTEN, c.runs, c.texts);
        // An ASSERT leaves the test at once, so line up both optionals before either is read: past
        // this point `mended` having a value means `c.mended` has one too. The streamed text shows
        // the map that came back when none was expected.
        ASSERT_EQ(mended.has_value(), c.mended.has_value()) << mended.value_or("").toStdString();
        if (mended) {
            EXPECT_EQ(mended->toStdString(), c.mended->toStdString());
        }
    }
}

// A face of its own draws 🎉 for "😀emoji🎉.jpg" and "🎉.png": its one code could be either emoji
// alone; the runs of the caption's face around it tell which.
TEST(PdfTextMaps, ARunLinesUpWhereItsNeighboursDo) {
    // Code 1 has no entry, so only the texts and the neighbouring runs can tell what it draws.
    const QByteArray written = map_of({{"<0000>", "<0000>"}});
    const QStringList texts = {QStringLiteral("😀emoji🎉.jpg"), QStringLiteral("🎉.png")};
    // One entry for each of the six glyphs of 😀emoji. The first, where 😀 stands, has no text, yet
    // the run must still line up with the caption.
    const QStringList emoji = {QString(), QStringLiteral("e"), QStringLiteral("m"),
                               QStringLiteral("o"), QStringLiteral("j"), QStringLiteral("i")};
    const QStringList jpg = {QStringLiteral("."), QStringLiteral("j"), QStringLiteral("p"),
                             QStringLiteral("g")};
    const QStringList png = {QStringLiteral("."), QStringLiteral("p"), QStringLiteral("n"),
                             QStringLiteral("g")};
    const struct {
        const char* name;
        // Each run gives its codes, then the texts of the glyphs before it, then those after it.
        // With `emoji` before and `jpg` after, code 1 can only be the 🎉 of the first caption,
        // U+1F389, written D83C DF89. With both sides empty it fits 😀 as well as 🎉, and is left
        // alone.
        std::vector<PdfRunInContext> runs;
        std::optional<QByteArray> mended;
    } cases[] = {
        {"with both neighbours", {{{1}, emoji, jpg}}, map_of({{"<0000>", "<0000>"},
                                                              {"<0001>", "<D83CDF89>"}})},
        {"with one, in each caption", {{{1}, {}, jpg}, {{1}, {}, png}},
         map_of({{"<0000>", "<0000>"}, {"<0001>", "<D83CDF89>"}})},
        {"alone", {{{1}, {}, {}}}, std::nullopt},
        {"with neighbours that line up nowhere", {{{1}, png, emoji}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mended = mend_to_unicode(written, c.runs, texts);
        ASSERT_EQ(mended.has_value(), c.mended.has_value()) << mended.value_or("").toStdString();
        if (mended) {
            EXPECT_EQ(mended->toStdString(), c.mended->toStdString());
        }
    }
}

// The shaper draws one glyph for "ffi", which the writer names ﬃ.
TEST(PdfTextMaps, LigaturesReadBackAsTheirLetters) {
    // FB03 is ﬃ and FB02 is ﬂ. When the texts hold the plain letters, one code gets several
    // characters as its target: ﬃ becomes 0066 0066 0069. Each ligature is judged by itself, so in
    // "office ﬂ" the first is spelled out while the second keeps FB02.
    const QByteArray written = map_of({{"<0001>", "<FB03>"}, {"<0002>", "<FB02>"},
                                       {"<0003>", "<006F>"}});
    const struct {
        const char* name;
        QStringList texts;
        std::optional<QByteArray> mended;
    } cases[] = {
        {"letters drawn", {QStringLiteral("office.jpg"), QStringLiteral("flower.jpg")},
         map_of({{"<0001>", "<006600660069>"}, {"<0002>", "<0066006C>"}, {"<0003>", "<006F>"}})},
        {"the ligature characters themselves drawn", {QStringLiteral("oﬃce ﬂ")}, std::nullopt},
        {"only one of them drawn as letters", {QStringLiteral("office ﬂ")},
         map_of({{"<0001>", "<006600660069>"}, {"<0002>", "<FB02>"}, {"<0003>", "<006F>"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The element type is spelled out because the function is also called with plain lists of
        // codes, and a bare `{}` would not say which is meant.
        const auto mended = mend_to_unicode(written, std::vector<PdfRunInContext>{}, c.texts);
        ASSERT_EQ(mended.has_value(), c.mended.has_value()) << mended.value_or("").toStdString();
        if (mended) {
            EXPECT_EQ(mended->toStdString(), c.mended->toStdString());
        }
    }
}

// The input has to be understood in full before anything is changed. The maps are refused in turn
// for having no structure, a bfchar section that never ends, a cidrange section, and a target of
// three hex digits, which is no whole number of UTF-16 units. The second would otherwise have a
// radical to mend, as 火 is in the texts, so getting nothing back there means the map was refused.
TEST(PdfTextMaps, LeavesAMapItDoesNotKnow) {
    const QStringList texts = {QStringLiteral("火")};
    for (const QByteArray& map :
         {QByteArray("not a map"), HEAD + "1 beginbfchar\n<0001> <2F55>\n" + FOOT,
          HEAD + "1 begincidrange\n<0001> <0002> 3\nendcidrange\n" + FOOT,
          HEAD + "1 beginbfchar\n<0001> <2F5>\nendbfchar\n" + FOOT}) {
        SCOPED_TRACE(map.toStdString());
        EXPECT_FALSE(mend_to_unicode(map, std::vector<PdfRunInContext>{}, texts));
    }
}

// Compressed data may hold the bytes that end a stream: a page's content ends where its length
// object says, not at the first "endstream" inside it.
TEST(PdfTextMaps, PageContentEndsWhereItsLengthSays) {
    // The bait is a complete false ending: `endstream`, `endobj`, and even an object 9 that claims
    // a length of 3. A reader that stops at the first `endstream`, or believes the first object 9
    // it meets, returns the wrong content.
    const QByteArray content =
        "BT\n/F7 100 Tf <0001> Tj ET\n% \nendstream\nendobj\n9 0 obj\n3\nendobj\n\n";
    // Stored, not packed: the content's bytes stand in the data as they are.
    QByteArray data(static_cast<qsizetype>(compressBound(static_cast<uLong>(content.size()))), '\0');
    // Goes in as the room available and comes back as the bytes used, which is why the buffer is
    // cut to it afterwards. Both the stream and its length object below are built from the cut
    // data.
    uLongf size = static_cast<uLongf>(data.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(data.data()), &size,
                        reinterpret_cast<const Bytef*>(content.constData()),
                        static_cast<uLong>(content.size()), 0),
              Z_OK);
    data.truncate(static_cast<qsizetype>(size));
    // Guards the premise of the test: had the bytes been packed, the false ending would not appear
    // in the stream and the checks below would prove nothing.
    ASSERT_TRUE(data.contains("\nendstream\nendobj\n9 0 obj\n"));
    // The length is a reference to object 9, which comes after the stream, so it is not known when
    // the stream begins.
    const QByteArray chunk = "8 0 obj\n<<\n/Length 9 0 R\n/Filter /FlateDecode\n>>\nstream\n" +
                             data + "\nendstream\nendobj\n9 0 obj\n" +
                             QByteArray::number(data.size()) + "\nendobj\n";
    const std::vector<QByteArray> contents = pdf_page_contents(chunk);
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0], content);
    const std::vector<PdfTextRun> runs = pdf_text_runs(contents[0]);
    ASSERT_EQ(runs.size(), 1u);
    // The words left after `ET` must add no codes and no further run.
    EXPECT_EQ(runs[0].codes, std::vector<quint16>{1});
}

// A run goes on from the one before where only the graphics state changes between them and its
// baseline is the same.
TEST(PdfTextMaps, TextRunsOfAContentStream) {
    // The first block moves by `99.9 0`, staying on its baseline, so codes 1 and 2 form one run.
    // The next block sits at -3.5 instead of -343.5 and starts afresh, and the empty `BT ET`
    // yields no run. Code 3 shares that -3.5 with only colour and state operators between, so it
    // continues despite another font and a 1.15 stretch. Code 5 is on the same baseline too, but
    // the stroked line before it breaks the chain.
    const QByteArray content =
        "q\nBT\n/F7 100 Tf 1 0 0 -1 0 0 Tm\n1800.3 -343.5 Td <0001> Tj\n99.9 0 Td <0002> Tj\nET\n"
        "Q q\nBT\n/F8 100 Tf 1 0 0 -1 0 0 Tm\n20.3 -3.5 Td <0004> Tj\nET\nBT\nET\n"
        "Q q\n/CSp cs 0 0 0 scn\n/GSa gs\n"
        "BT\n/F7 100 Tf 1.15 0 0 -1 0 0 Tm\n60.5 -3.5 Td <0003> Tj\nET\n"
        "0 0 m 10 10 l S\n"
        "BT\n/F8 100 Tf 1 0 0 -1 0 0 Tm\n90.5 -3.5 Td <0005> Tj\nET\n";
    const std::vector<PdfTextRun> runs = pdf_text_runs(content);
    ASSERT_EQ(runs.size(), 4u);
    const struct {
        int font;
        std::vector<quint16> codes;
        bool continues;
    } expected[] = {{7, {1, 2}, false}, {8, {4}, false}, {7, {3}, true}, {8, {5}, false}};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        EXPECT_EQ(runs[i].font_object, expected[i].font);
        EXPECT_EQ(runs[i].codes, expected[i].codes);
        EXPECT_EQ(runs[i].continues, expected[i].continues);
    }
}

// Two pages of `text` written by the writer, through a splicer that knows the text or straight;
// without the creation date, which differs from one second to the next.
QByteArray written(const QString& text, bool through_splicer) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // Declared before the writer and the painter so that it outlives both, since they may
        // write to it until they are destroyed. The text is made known before anything is drawn.
        PdfImageSplicer splicer(buffer);
        splicer.add_drawn_text(text);
        QPdfWriter writer(through_splicer ? static_cast<QIODevice*>(&splicer) : &buffer);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), text);
        // The splicer is told of each stage around the call that makes the writer produce it: the
        // page break before and after `newPage()`, the tail before `painter.end()`, which writes
        // out the rest of the document, and `finish()` once that is done. The order has to be kept
        // when this sequence is changed.
        if (through_splicer) splicer.begin_page_break();
        writer.newPage();
        if (through_splicer) splicer.end_page_break();
        painter.drawText(QPointF(100, 100), text);
        if (through_splicer) splicer.begin_tail();
        painter.end();
        if (through_splicer) splicer.finish();
    }
    static const QRegularExpression date(QStringLiteral(R"(/CreationDate \(D:\d+Z\))"));
    // Latin-1 maps each byte to one character and back, so binary stream data comes through the
    // removal unchanged. UTF-8 would alter bytes that do not form valid sequences.
    return QString::fromLatin1(buffer.data()).remove(date).toLatin1();
}

// Where nothing needs mending, the file is the writer's to the byte; where something does, all
// before the first map is still the writer's.
TEST(PdfTextMaps, SplicerChangesNothingButTheMapsThatNeedIt) {
    EXPECT_EQ(written(QStringLiteral("plain text 01.png"), true),
              written(QStringLiteral("plain text 01.png"), false));
    // Brings both kinds of mending into one file: 𠮷 needs its code filled in, and 火 must read back
    // as 706B, not as the radical 2F55.
    const QByteArray mended = written(QStringLiteral("𠮷と火"), true);
    const QByteArray plain = written(QStringLiteral("𠮷と火"), false);
    EXPECT_NE(mended, plain);
    EXPECT_TRUE(mended.contains("<D842DFB7>"));
    EXPECT_TRUE(mended.contains("<706B>"));
    // The same objects up to the first map.
    const qsizetype first_map = plain.lastIndexOf("<< /Length", plain.indexOf("/CIDInit"));
    // A failed search gives -1, which stops the test here instead of letting it compare prefixes
    // that mean nothing.
    ASSERT_GT(first_map, 0);
    EXPECT_EQ(mended.left(first_map), plain.left(first_map));
}

}  // namespace
}  // namespace tavrelle::host
