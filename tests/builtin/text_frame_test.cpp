// Captions in the built-in document: the text frames the connector adds, the caption script run in
// the JavaScript engine, the text drawn on the page and written into the PDF as text.

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "automation/builtin/builtin_application.h"
#include "automation/builtin/builtin_text_frame.h"
#include "automation/builtin/page_renderer.h"
#include "automation/builtin/pdf_export.h"
#include "automation/indesign_connector.h"
#include "core/caption.h"
#include "core/constants.h"
#include "fonts.h"
#include "near.h"
#include "test_images.h"

namespace tavrelle::host {
namespace {

constexpr double POINTS_PER_MM = POINTS_PER_INCH / MM_PER_INCH;

// The four edges are checked without stopping at the first failure, so a wrong rectangle is
// reported in full.
void expect_rect(const RectMm& actual, const RectMm& expected) {
    EXPECT_TRUE(testing::is_near(actual.left, expected.left, testing::ROUNDING));
    EXPECT_TRUE(testing::is_near(actual.top, expected.top, testing::ROUNDING));
    EXPECT_TRUE(testing::is_near(actual.right, expected.right, testing::ROUNDING));
    EXPECT_TRUE(testing::is_near(actual.bottom, expected.bottom, testing::ROUNDING));
}

// Two slots of 60 × 50 mm on an A4 page.
const std::vector<RectDefinition> SLOTS = {{20, 30, 60, 50, 0, 0}, {100, 30, 60, 50, 0, 1}};

// Everything but the caption keeps its default.
PlacementOptions caption(CaptionMode mode, double height_mm, double size_pt) {
    PlacementOptions options;
    options.caption = {mode, height_mm, size_pt};
    return options;
}

class CaptionTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A small picture under `name` in the test's folder; its full path.
    std::string picture(const char* name) {
        // The names hold Japanese characters and arrive as UTF-8, so they are decoded as such;
        // toStdString gives UTF-8 back to the connector.
        const QString path = folder.filePath(QString::fromUtf8(name));
        EXPECT_TRUE(test::write_solid_image(path, 120, 100));
        return path.toStdString();
    }

    // Counts from 0 and refers into the application's current document. A reference must not be
    // kept across new_document, which the first test calls for each case.
    const BuiltinPage& page(int index) const { return *app.document()->pages()[index]; }

    QTemporaryDir folder;
    BuiltinApplication app;
};

TEST_F(CaptionTest, ConnectorAddsCentredCaptionsUnderThePictures) {
    const std::vector<std::string> paths = {picture("花火_01.png"), picture("𠮷野家.jpg"),
                                            picture("a.b.png")};
    const struct {
        const char* name;
        PlacementOptions options;
        std::vector<std::string> contents;
    } cases[] = {
        {"file name, 5 mm, 8 pt",
         caption(CaptionMode::file_name, 5.0, 8.0),
         {"花火_01.png", "𠮷野家.jpg", "a.b.png"}},
        {"without suffix, 12 mm, 10.5 pt",
         caption(CaptionMode::base_name_only, 12.0, 10.5),
         {"花火_01", "𠮷野家", "a.b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, so that frames and captions of the case before are not
        // counted.
        app.new_document(210, 297);
        place_images_on_grid(&app, paths, SLOTS, "fill", nullptr, c.options);

        // Three pictures on two slots fill one page and start a second.
        ASSERT_EQ(app.document()->pages().size(), 2u);
        const double height = c.options.caption.height_mm;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE("image " + std::to_string(i + 1));
            // The third picture, i = 2, is on page 2 / 2 = 1 in slot 2 % 2 = 0.
            const BuiltinPage& on = page(static_cast<int>(i / SLOTS.size()));
            const std::size_t k = i % SLOTS.size();
            ASSERT_GT(on.frames().size(), k);
            ASSERT_GT(on.text_frames().size(), k);
            const RectDefinition& slot = SLOTS[k];
            // The caption takes its height from the bottom of the slot. With 5 mm, the slot from
            // 30 to 80 mm gives the picture 30 to 75 and the text 75 to 80, so the two meet
            // without a gap or overlap.
            expect_rect(on.frames()[k]->bounds_mm(),
                        {slot.x, slot.y, slot.x + slot.w, slot.y + slot.h - height});
            const BuiltinTextFrame& text = *on.text_frames()[k];
            expect_rect(text.bounds_mm(),
                        {slot.x, slot.y + slot.h - height, slot.x + slot.w, slot.y + slot.h});
            EXPECT_EQ(text.contents(), c.contents[i]);
            EXPECT_EQ(text.point_size(), c.options.caption.size_pt);
            EXPECT_EQ(text.justification(), TextJustification::center);
            EXPECT_EQ(text.vertical_justification(), VerticalJustification::center);
        }
    }
}

TEST_F(CaptionTest, CaptionScriptMembersRefuseWhatTheHostRefuses) {
    app.active_document()->page(1)->add_text_frame();
    const std::shared_ptr<Object> text = app.document()->pages()[0]->text_frames()[0];
    const struct {
        const char* script;
        const char* message;  // part of the HostError's text
    } cases[] = {
        {"arguments[0].texts[0].pointSize = 0;", "pointSize"},
        {"arguments[0].texts[0].pointSize = 1297;", "pointSize"},
        {"arguments[0].texts[0].pointSize = '8 apples';", "pointSize"},
        {"arguments[0].texts[0].pointSize = '1300pt';", "pointSize"},
        {"arguments[0].texts[0].pointSize = true;", "pointSize"},
        {"arguments[0].texts[0].justification = 1;", "Justification"},
        {"arguments[0].texts[0].justification = VerticalJustification.CENTER_ALIGN;",
         "Justification"},
        {"arguments[0].textFramePreferences.verticalJustification = Justification.CENTER_ALIGN;",
         "VerticalJustification"},
        {"arguments[0].fit(FitOptions.CENTER_CONTENT);", "fit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        try {
            app.do_script(c.script, ID_JAVASCRIPT, {text});
            ADD_FAILURE() << "no error";
        } catch (const HostError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    const BuiltinTextFrame& frame = *app.document()->pages()[0]->text_frames()[0];
    EXPECT_EQ(frame.point_size(), BuiltinTextFrame::DEFAULT_POINT_SIZE);
    EXPECT_EQ(frame.justification(), TextJustification::left);
    EXPECT_EQ(frame.vertical_justification(), VerticalJustification::top);

    app.do_script(
        "var t = arguments[0].texts[0]; t.pointSize = 7.5; "
        "t.justification = Justification.RIGHT_ALIGN; "
        "arguments[0].textFramePreferences.verticalJustification = "
        "VerticalJustification.BOTTOM_ALIGN; if (t.pointSize !== 7.5) throw 'size';",
        ID_JAVASCRIPT, {text});
    EXPECT_EQ(frame.point_size(), 7.5);
    EXPECT_EQ(frame.justification(), TextJustification::right);
    EXPECT_EQ(frame.vertical_justification(), VerticalJustification::bottom);

    // A measurement string is read in the unit it names.
    const struct {
        const char* size;
        double points;
    } measurements[] = {{"'8pt'", 8},
                        {"\"10.5 pt\"", 10.5},
                        {"'32Q'", 32 * 0.25 * 72 / 25.4},
                        {"'3mm'", 3 * 72 / 25.4}};
    for (const auto& m : measurements) {
        SCOPED_TRACE(m.size);
        app.do_script(std::string("arguments[0].texts[0].pointSize = ") + m.size + ";",
                      ID_JAVASCRIPT, {text});
        EXPECT_NEAR(frame.point_size(), m.points, 1e-9);
    }
}

// The box around the ink (nearly black pixels) inside `area` of image, in pixels.
std::optional<QRect> ink_box(const QImage& image, const QRect& area) {
    std::optional<QRect> box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // Ink has to be dark in all three channels. White paper and the grey that the canvases
            // are filled with, about 160 per channel, stay out, and so do the lighter pixels at
            // smoothed edges.
            if (colour.red() > 100 || colour.green() > 100 || colour.blue() > 100) continue;
            box = box ? box->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
        }
    }
    return box;
}

// A 100 mm square page with one text frame from (10, 40) to (90, 60) mm, drawn at 4 px per mm.
TEST(TextFrameDrawing, TextSitsWhereItsJustificationsPutIt) {
    constexpr int PX_PER_MM = 4;
    const RectMm bounds = {10, 40, 90, 60};
    const struct {
        const char* name;
        TextJustification across;
        VerticalJustification down;
    } cases[] = {
        {"left, top", TextJustification::left, VerticalJustification::top},
        {"centre, centre", TextJustification::center, VerticalJustification::center},
        {"right, bottom", TextJustification::right, VerticalJustification::bottom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = BuiltinDocument::create(100, 100, nullptr);
        document->pages()[0]->add_text_frame();
        BuiltinTextFrame& text = *document->pages()[0]->text_frames()[0];
        // Geometric bounds go top, left, bottom, right, so the rectangle's members are reordered
        // here.
        text.set_geometric_bounds({bounds.top, bounds.left, bounds.bottom, bounds.right});
        text.set_contents("𠮷野家_01");
        text.set_point_size(24);  // 8.47 mm
        text.set_justification(c.across);
        text.set_vertical_justification(c.down);

        QImage canvas(100 * PX_PER_MM, 100 * PX_PER_MM, QImage::Format_RGB32);
        // Filled with a grey that ink_box does not count, so whatever the renderer leaves
        // unpainted cannot pass for text.
        canvas.fill(Qt::gray);
        {
            // The painter must be gone before the pixels are read, hence the block.
            QPainter painter(&canvas);
            PageRenderer().render(painter, *document, *document->pages()[0], QRectF(canvas.rect()));
        }
        const auto ink = ink_box(canvas, canvas.rect());
        ASSERT_TRUE(ink);
        // The last inked pixel is included, so its far edge is one further on: a text ending in
        // pixel 359 reaches to 360 / 4 = 90 mm.
        const double left = ink->left() / double{PX_PER_MM}, right = (ink->right() + 1) / 4.0;
        const double top = ink->top() / double{PX_PER_MM}, bottom = (ink->bottom() + 1) / 4.0;
        // All of it inside the frame, and as tall as 24 pt text is, give or take the font's
        // bearings.
        EXPECT_GE(left, bounds.left);
        EXPECT_LE(right, bounds.right);
        EXPECT_GE(top, bounds.top);
        EXPECT_LE(bottom, bounds.bottom);
        EXPECT_NEAR(bottom - top, 8.47, 2.5);
        // The frame's own middle is at 50 mm both ways, halfway from 10 to 90 across and from 40
        // to 60 down. Against an edge there is more slack downwards than sideways, 2.5 mm to 1.5,
        // because a line of text keeps room above and below its glyphs.
        switch (c.across) {
            case TextJustification::left:
                EXPECT_NEAR(left, bounds.left, 1.5);
                break;
            case TextJustification::center:
                EXPECT_NEAR((left + right) / 2, 50.0, 1.0);
                break;
            case TextJustification::right:
                EXPECT_NEAR(right, bounds.right, 1.5);
                break;
        }
        switch (c.down) {
            case VerticalJustification::top:
                EXPECT_NEAR(top, bounds.top, 2.5);
                break;
            case VerticalJustification::center:
                EXPECT_NEAR((top + bottom) / 2, 50.0, 1.5);
                break;
            case VerticalJustification::bottom:
                EXPECT_NEAR(bottom, bounds.bottom, 2.5);
                break;
        }
    }
}

// A text that wraps to more lines than its frame holds: the lines that fit are drawn whole, none
// in part, inside the frame; a frame lower than one line shows nothing.
TEST(TextFrameDrawing, TextLongerThanItsFrameShowsTheLinesThatFitWhole) {
    constexpr int PX_PER_MM = 10;
    constexpr double SIZE_PT = 8;
    const double line_px = CAPTION_LEADING * SIZE_PT * MM_PER_POINT * PX_PER_MM;
    const struct {
        double height_mm;
        int lines;
    } cases[] = {{3.0, 0}, {3.4, 1}, {5.0, 1}, {6.8, 2}, {10.2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.height_mm) + " mm");
        auto document = BuiltinDocument::create(100, 100, nullptr);
        document->pages()[0]->add_text_frame();
        BuiltinTextFrame& text = *document->pages()[0]->text_frames()[0];
        const RectMm bounds = {30, 40, 70, 40 + c.height_mm};
        text.set_geometric_bounds({bounds.top, bounds.left, bounds.bottom, bounds.right});
        text.set_contents(
            "とても長いファイル名のキャプション_𠮷野家_0123456789_abcdefghijklmnopqrstuvwxyz.jpg");
        text.set_point_size(SIZE_PT);
        text.set_justification(TextJustification::center);
        text.set_vertical_justification(VerticalJustification::center);
        EXPECT_EQ(caption_lines_fitting(c.height_mm, SIZE_PT), c.lines);

        QImage canvas(100 * PX_PER_MM, 100 * PX_PER_MM, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            // Without the frame's edges, which are drawn in ink-dark blue at its bounds.
            draw_text_frame(painter, text.look(),
                            QRectF(bounds.left * PX_PER_MM, bounds.top * PX_PER_MM,
                                   bounds.width() * PX_PER_MM, bounds.height() * PX_PER_MM),
                            PX_PER_MM);
        }
        const auto ink = ink_box(canvas, canvas.rect());
        if (c.lines == 0) {
            EXPECT_FALSE(ink);
            continue;
        }
        ASSERT_TRUE(ink);
        EXPECT_TRUE(QRect(30 * PX_PER_MM, static_cast<int>(bounds.top * PX_PER_MM), 40 * PX_PER_MM,
                          static_cast<int>(c.height_mm * PX_PER_MM) + 1)
                        .contains(*ink))
            << ink->x() << "," << ink->y() << " " << ink->width() << "×" << ink->height();
        // As many lines as fit: taller than one line less, no taller than them all.
        EXPECT_GT(ink->height(), (c.lines - 1) * line_px + 0.5 * line_px);
        EXPECT_LE(ink->height(), c.lines * line_px);
    }
}

// The words pdftotext finds on the first page, with their boxes in millimetres.
struct PdfWord {
    QString text;
    RectMm box;
};

// Has pdftotext write its list of words with boxes to standard output, which the final "-" stands
// for. A tool that does not start or finish in 30 seconds gives an empty list, which the caller's
// check of the count turns into a failure.
std::vector<PdfWord> pdf_words(const QString& pdf) {
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                               QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!reader.waitForFinished(30000)) return {};
    const QString html = QString::fromUtf8(reader.readAllStandardOutput());
    // Groups 1 to 4 are left, top, right and bottom in points, the order in which RectMm takes
    // them, and group 5 is the word. The expression is static so that it is compiled once.
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<PdfWord> words;
    for (auto match = word.globalMatch(html); match.hasNext();) {
        const auto found = match.next();
        const auto mm = [&](int group) { return found.captured(group).toDouble() / POINTS_PER_MM; };
        words.push_back({found.captured(5), {mm(1), mm(2), mm(3), mm(4)}});
    }
    return words;
}

// The captions read back as words in the bands under their slots, 𠮷 drawn like every glyph.
TEST_F(CaptionTest, ExportedPdfHoldsTheCaptionsAsTextInTheirBands) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const std::vector<std::string> paths = {picture("写真_01.png"), picture("𠮷野家.jpg")};
    place_images_on_grid(&app, paths, SLOTS, "center", nullptr,
                         caption(CaptionMode::file_name, 8.0, 10.0));
    const QString pdf = folder.filePath(QStringLiteral("captions.pdf"));
    ASSERT_TRUE(export_pdf(*app.document(), pdf));

    const std::vector<PdfWord> words = pdf_words(pdf);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, QStringLiteral("写真_01.png"));
    EXPECT_TRUE(words[1].text.endsWith(QStringLiteral("野家.jpg"))) << words[1].text.toStdString();
    for (std::size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE("caption " + std::to_string(i + 1));
        // In the band from 72 to 80 mm under its slot.
        const RectMm& box = words[i].box;
        EXPECT_GE(box.top, 72.0 - 0.5);
        EXPECT_LE(box.bottom, 80.0 + 0.5);
        EXPECT_GE(box.left, SLOTS[i].x);
        EXPECT_LE(box.right, SLOTS[i].x + SLOTS[i].w);
    }
    EXPECT_NEAR((words[0].box.left + words[0].box.right) / 2, SLOTS[0].x + SLOTS[0].w / 2, 1.0);

    // Every glyph is drawn, 𠮷 included: the ink of each band is centred under its slot.
    const auto read_back = Poppler::Document::load(pdf);
    ASSERT_TRUE(read_back);
    constexpr double DPI = 288;
    const double px_per_mm = DPI / MM_PER_INCH;
    const QImage rendered = read_back->page(0)->renderToImage(DPI, DPI);
    for (const RectDefinition& slot : SLOTS) {
        SCOPED_TRACE("slot at " + std::to_string(slot.x));
        const QRect band(static_cast<int>(slot.x * px_per_mm), static_cast<int>(72 * px_per_mm),
                         static_cast<int>(slot.w * px_per_mm), static_cast<int>(8 * px_per_mm));
        const auto ink = ink_box(rendered, band);
        ASSERT_TRUE(ink);
        EXPECT_NEAR((ink->left() + ink->right() + 1) / 2.0 / px_per_mm, slot.x + slot.w / 2, 0.5);
    }
}

// Frames of both kinds stack in the order they were made: a text under a later picture is
// hidden by it, a later text over that picture shows, in the window and in the PDF alike.
TEST_F(CaptionTest, FramesStackInTheOrderTheyWereMade) {
    auto document = BuiltinDocument::create(100, 100, nullptr);
    BuiltinPage& page = *document->pages()[0];
    const auto text = [&](const RectMm& bounds, const char* contents, double size) {
        page.add_text_frame();
        BuiltinTextFrame& added = *page.text_frames().back();
        added.set_geometric_bounds({bounds.top, bounds.left, bounds.bottom, bounds.right});
        added.set_contents(contents);
        added.set_point_size(size);
    };
    const RectMm later_text = {10, 40, 90, 54};
    text({10, 10, 90, 38}, "WWWW", 40);
    auto cover = page.add_frame();
    cover->set_bounds_mm({5, 5, 95, 56});
    cover->place(picture("cover.png"));
    cover->fit(FitOption::fill_proportionally);
    text(later_text, "WWWW", 24);

    constexpr int PX_PER_MM = 4;
    QImage window(100 * PX_PER_MM, 100 * PX_PER_MM, QImage::Format_RGB32);
    {
        QPainter painter(&window);
        PageRenderer().render(painter, *document, page, QRectF(window.rect()));
    }
    const QString pdf = folder.filePath(QStringLiteral("stacked.pdf"));
    ASSERT_TRUE(export_pdf(*document, pdf));
    const auto read_back = Poppler::Document::load(pdf);
    ASSERT_TRUE(read_back);
    const QImage exported =
        read_back->page(0)->renderToImage(PX_PER_MM * MM_PER_INCH, PX_PER_MM * MM_PER_INCH);
    for (const QImage* drawn : {static_cast<const QImage*>(&window), &exported}) {
        SCOPED_TRACE(drawn == &window ? "window" : "PDF");
        const auto ink = ink_box(*drawn, drawn->rect());
        ASSERT_TRUE(ink);
        EXPECT_GE(ink->top(), later_text.top * PX_PER_MM - 1);
        EXPECT_LE(ink->bottom(), later_text.bottom * PX_PER_MM + 1);
    }
}

// Every object of the cross-reference table where the table says it is; the objects found wrong.
std::vector<int> misplaced_objects(const QByteArray& bytes) {
    const qsizetype start_xref = bytes.lastIndexOf("startxref\n");
    if (start_xref < 0) return {-1};
    const qsizetype xref = bytes.mid(start_xref + 10).split('\n').value(0).trimmed().toLongLong();
    if (bytes.mid(xref, 5) != "xref\n") return {-1};
    const QList<QByteArray> section = bytes.mid(xref + 5).split('\n');
    const int count = section.value(0).split(' ').value(1).toInt();
    if (count < 10) return {-1};
    std::vector<int> wrong;
    for (int object = 1; object < count; ++object) {
        // The first line of the section is its header and the second the entry of object 0, so
        // object n is found at n + 1. The offset is the first ten digits of the entry.
        const qsizetype offset = section.value(object + 1).left(10).toLongLong();
        if (!bytes.mid(offset).startsWith(QByteArray::number(object) + " 0 obj"))
            wrong.push_back(object);
    }
    return wrong;
}

// The lines of text pdftotext reads from the whole file, without the empty ones.
QStringList pdf_lines(const QString& pdf) {
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"),
                 {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!reader.waitForFinished(30000)) return {};
    QStringList lines = QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'));
    // pdftotext ends each page with a form feed, which would otherwise stay as a line of its own
    // or at the start of the next page's first line. Trimming counts it as white space and removes
    // it.
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    for (QString& line : lines) line = line.trimmed();
    return lines;
}

// At the default 5 mm and 8 pt a name and its date need more than the band: the PDF shows the
// lines that fit whole, and its text holds every caption whole, a long name that wraps too.
TEST_F(CaptionTest, PdfTextHoldsWholeCaptionsThatDoNotFitTheirBand) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const std::vector<std::string> paths = {
        picture("花火_01.png"), picture("とても大きな名前の写真ファイル_二〇二三年夏.jpg")};
    PlacementOptions options = caption(CaptionMode::file_name_and_taken_time,
                                       DEFAULT_CAPTION_HEIGHT_MM, DEFAULT_CAPTION_SIZE_PT);
    options.taken_time = [](const std::string&) {
        return std::optional<TakenTime>(TakenTime{2023, 8, 15, 19, 30, 0});
    };
    place_images_on_grid(&app, paths, {{20, 30, 30, 50, 0, 0}, {100, 30, 30, 50, 0, 1}}, "center",
                         nullptr, options);
    const QString pdf = folder.filePath(QStringLiteral("default.pdf"));
    ASSERT_TRUE(export_pdf(*app.document(), pdf));
    const QString text = pdf_lines(pdf).join(QString());
    EXPECT_EQ(text.count(QStringLiteral("2023/08/1519:30")) +
                  text.count(QStringLiteral("2023/08/15 19:30")),
              2)
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("花火_01.png"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("とても大きな名前の写真ファイル")) &&
                text.contains(QStringLiteral("二〇二三年夏.jpg")))
        << text.toStdString();

    // What is drawn stays inside the bands, 75 to 80 mm down: no line is cut at their edges.
    const auto read_back = Poppler::Document::load(pdf);
    ASSERT_TRUE(read_back);
    constexpr double DPI = 288;
    const double px_per_mm = DPI / MM_PER_INCH;
    const QImage rendered = read_back->page(0)->renderToImage(DPI, DPI);
    const auto ink = ink_box(rendered, QRect(0, static_cast<int>(60 * px_per_mm), rendered.width(),
                                             static_cast<int>(40 * px_per_mm)));
    ASSERT_TRUE(ink);
    EXPECT_GE(ink->top() / px_per_mm, 75.0);
    EXPECT_LE((ink->bottom() + 1) / px_per_mm, 80.0);
}

// Characters that the caption's face has no glyph for, colour emoji among them, read back from
// the PDF's text as themselves, on both export paths: 😀 from the caption's face, 🎉 from the
// outline face of symbols, each alone in its font's run, and 🥰, which only the colour face has.
// The PDF draws 🎉 in outline and 🥰 in colour.
TEST_F(CaptionTest, PdfTextKeepsEveryCharacterOfACaption) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const std::vector<std::string> paths = {picture("😀emoji🎉.jpg"), picture("🎉.png"),
                                            picture("a🥰b.jpg")};
    place_images_on_grid(&app, paths, SLOTS, "center", nullptr,
                         caption(CaptionMode::file_name, 8.0, 10.0));
    for (const int threads : {1, 4}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const QString pdf = folder.filePath(QStringLiteral("emoji-%1.pdf").arg(threads));
        ASSERT_TRUE(export_pdf(*app.document(), pdf, {}, {.threads = threads}));
        QStringList lines = pdf_lines(pdf);
        // The colour face's glyph has no width in the file, which pdftotext reads as a space.
        if (lines.size() == 3) lines[2].remove(u' ');
        EXPECT_EQ(lines, (QStringList{QStringLiteral("😀emoji🎉.jpg"), QStringLiteral("🎉.png"),
                                      QStringLiteral("a🥰b.jpg")}));
    }
    const auto read_back = Poppler::Document::load(folder.filePath(QStringLiteral("emoji-1.pdf")));
    ASSERT_TRUE(read_back);
    ASSERT_EQ(read_back->numPages(), 2);
    constexpr double DPI = 144;
    const double px_per_mm = DPI / MM_PER_INCH;
    // The band of a caption, 72 to 80 mm down under its picture, but for its top edge.
    const auto band = [&](double left_mm) {
        return QRect(static_cast<int>(left_mm * px_per_mm), static_cast<int>(73 * px_per_mm),
                     static_cast<int>(60 * px_per_mm), static_cast<int>(7 * px_per_mm));
    };
    // 🥰 on the second page, the one colour in its caption.
    const QImage second = read_back->page(1)->renderToImage(DPI, DPI);
    int coloured = 0;
    const QRect third = band(20);
    for (int y = third.top(); y <= third.bottom(); ++y)
        for (int x = third.left(); x <= third.right(); ++x)
            if (second.pixelColor(x, y).hsvSaturation() > 128) ++coloured;
    EXPECT_GT(coloured, 100);
    if (!QFontDatabase::hasFamily(QStringLiteral("Symbola")))
        return;  // no outline face of symbols here (fonts-symbola)
    const auto ink = ink_box(read_back->page(0)->renderToImage(DPI, DPI), band(100));
    ASSERT_TRUE(ink);
    // The name's ".png" is some 7 mm wide at 10 pt; the 🎉 before it adds about 4.
    EXPECT_GT(ink->width() / px_per_mm, 9.5);
}

// The fonts' maps back to characters are mended: a kanji whose glyph a radical shares (火, 山,
// 見, and 長, whose radical ⻑ does not decompose) reads back as itself, though a picture named with the radical (⽕.jpg) is in the
// document, undrawn; a ligature (ffi, fl, fi) as its letters; and 𠮷, beyond the Basic
// Multilingual Plane, reads back at all. Captions and the name on a placeholder alike, on both
// export paths, in a file whose objects are where its table says, and drawn alike.
TEST_F(CaptionTest, ExportedPdfCaptionsReadBackExactly) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // Without a glyph for it the writer draws the empty box, which reads back as nothing: the
    // test would see the missing font, not the map.
    if (!test::draws_every_character(QFont(), QStringLiteral("𠮷火山見長")))
        GTEST_SKIP() << "no font on this machine draws 𠮷 (U+20BB7) and the kanji of the captions "
                        "(fonts-noto-cjk has them)";
    const std::vector<std::string> paths = {
        picture("写真_01.png"), picture("𠮷野家.jpg"), picture("火山と見晴らし.jpg"),
        picture("花火_01.png"), picture("office.jpg"), picture("flower.jpg"),
        picture("final.jpg"),   picture("長野.jpg")};
    place_images_on_grid(&app, paths, SLOTS, "center", nullptr,
                         caption(CaptionMode::file_name, 8.0, 10.0));
    // A page of its own with a text whose character beyond the plane comes twice, a picture
    // without a caption and one whose file is gone.
    app.document()->add_page();
    BuiltinPage& last = *app.document()->pages().back();
    last.add_text_frame();
    BuiltinTextFrame& extra = *last.text_frames().back();
    extra.set_geometric_bounds({30, 20, 40, 190});
    extra.set_contents("𠮷と𠮷");
    const auto frame = [&](double top, const std::string& path) {
        auto added = last.add_frame();
        added->set_bounds_mm({20, top, 120, top + 60});
        added->place(path);
        added->fit(FitOption::fill_proportionally);
    };
    frame(60, picture("⽕.jpg"));
    const std::string gone = picture("office 火.png");
    frame(140, gone);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(gone)));
    const QStringList expected = {
        QStringLiteral("写真_01.png"), QStringLiteral("𠮷野家.jpg"),
        QStringLiteral("火山と見晴らし.jpg"), QStringLiteral("花火_01.png"),
        QStringLiteral("office.jpg"), QStringLiteral("flower.jpg"), QStringLiteral("final.jpg"),
        QStringLiteral("長野.jpg"), QStringLiteral("𠮷と𠮷"), QStringLiteral("office 火.png")};
    const int page_count = static_cast<int>(app.document()->pages().size());

    std::vector<QImage> pages[2];
    for (const int threads : {1, 4}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const QString pdf = folder.filePath(QStringLiteral("captions-%1.pdf").arg(threads));
        ASSERT_TRUE(export_pdf(*app.document(), pdf, {}, {.threads = threads}));
        EXPECT_EQ(pdf_lines(pdf), expected);
        QFile written(pdf);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(misplaced_objects(written.readAll()), std::vector<int>{});
        const auto read_back = Poppler::Document::load(pdf);
        ASSERT_TRUE(read_back);
        ASSERT_EQ(read_back->numPages(), page_count);
        for (int index = 0; index < page_count; ++index)
            pages[threads == 1 ? 0 : 1].push_back(read_back->page(index)->renderToImage(72, 72));
    }
    ASSERT_EQ(pages[0].size(), pages[1].size());
    for (std::size_t index = 0; index < pages[0].size(); ++index)
        EXPECT_TRUE(pages[0][index] == pages[1][index]) << "page " << index;
}

}  // namespace
}  // namespace tavrelle::host
