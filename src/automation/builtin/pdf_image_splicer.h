#pragma once

// Lets the PDF export encode its pictures on worker threads although Qt's PDF writer encodes every
// image it is given on the painting thread. The writer draws a one-pixel stand-in where a picture
// goes; this device, placed between the writer and the file, replaces the stand-in's image object
// by the picture's JPEG data (encoded as the writer would encode it) and mends the
// cross-reference table at the end. An image in a PDF is drawn into the unit square mapped onto
// its place, so the stand-in's size does not change where the picture lands.
//
// Given the texts the export draws, it also mends the writer's maps from glyphs back to
// characters (pdf_text_maps.h) at the end: it reads the text runs of every page's content as the
// page is finished, and rewrites the maps in the held tail. A map it cannot mend stays as the
// writer made it.

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QStringList>

#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "automation/builtin/pdf_text_maps.h"

namespace tavrelle::host {

// The writer's output was not what the splicer knows; the export cannot go on.
struct PdfSpliceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// JPEG data as Qt's PDF writer makes it for an opaque picture, or empty when the picture has
// transparency (or no JPEG writer is there) and must be left to the writer. Any thread.
QByteArray encode_pdf_jpeg(const QImage& picture);

class PdfImageSplicer : public QIODevice {
  public:
    // Writes to `out`, which must be open; opens itself for writing.
    explicit PdfImageSplicer(QIODevice& out);

    // A new one-pixel stand-in for the writer to draw (each draw must get its own).
    static QImage stand_in();

    // The writer is about to draw a stand-in: the image object it writes gets `jpeg` of `pixels`.
    void begin_picture(QByteArray jpeg, QSize pixels);
    // The stand-in was drawn; PdfSpliceError when no image object came out of it.
    void end_picture();

    // The texts the export draws (captions, the names on placeholders): with them, finish() mends
    // the fonts' maps back to characters.
    void set_texts(QStringList texts);

    // Around QPdfWriter::newPage, where the writer writes the finished page's content.
    void begin_page_break();
    void end_page_break();

    // The writer is about to finish the file (QPainter::end): what it writes from now on is held
    // until finish().
    void begin_tail();
    // Writes the held tail with the fonts' maps mended where that works out and its
    // cross-reference table mended. PdfSpliceError when pictures were replaced and the table is
    // not as expected; with none replaced, a tail not understood is written as it is.
    void finish();

    // Whether this build's PDF writer works with the splicer (it is tried once per process).
    static bool works();

  protected:
    qint64 writeData(const char* data, qint64 size) override;
    qint64 readData(char*, qint64) override { return -1; }
    bool isSequential() const override { return true; }

  private:
    enum class Mode { pass, picture, page_break, tail };
    // Bytes [from, to) of the tail replaced by `bytes`.
    struct Replacement {
        qsizetype from = 0;
        qsizetype to = 0;
        QByteArray bytes;
    };

    void collect_text_runs(const QByteArray& chunk);
    std::vector<Replacement> mended_text_maps(const QByteArray& tail) const;
    QByteArray mended_tail(const QByteArray& tail,
                           const std::vector<Replacement>& replacements) const;

    void put(const QByteArray& bytes);
    qint64 moved(qint64 writer_offset) const;

    QIODevice& out_;
    Mode mode_ = Mode::pass;
    QByteArray held_;
    QByteArray jpeg_;
    QSize pixels_;
    qint64 writer_pos_ = 0;  // bytes the writer has written
    qint64 out_pos_ = 0;     // bytes written to out
    qint64 held_from_ = 0;   // writer offset of held_'s first byte
    // Where the objects of replaced stretches now start, by their offset in the writer's output.
    std::map<qint64, qint64> moved_objects_;
    // Writer offsets at which a replaced stretch ends, with the shift of everything after it.
    std::vector<std::pair<qint64, qint64>> shifts_;
    std::optional<QStringList> texts_;
    std::vector<PdfTextRun> text_runs_;
};

}  // namespace tavrelle::host
