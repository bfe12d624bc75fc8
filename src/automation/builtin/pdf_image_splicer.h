#pragma once

// Lets the PDF export encode its pictures on worker threads although Qt's PDF writer encodes every
// image it is given on the painting thread. The writer draws a one-pixel stand-in where a picture
// goes; this device, placed between the writer and the file, replaces the stand-in's image object
// by the picture's JPEG data (encoded as the writer would encode it) and mends the
// cross-reference table at the end. An image in a PDF is drawn into the unit square mapped onto
// its place, so the stand-in's size does not change where the picture lands.
//
// Told the texts the export draws, as it draws them, it also mends the writer's maps from glyphs
// back to characters (pdf_text_maps.h) at the end: it reads the text runs of every page's content
// as the page is finished, and rewrites the maps in the held tail. A map it cannot mend stays as
// the writer made it.

#include <QByteArray>
#include <QFileDevice>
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

// The device beneath failed a write; the splicer writes nothing more.
struct PdfWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the device beneath said when a write failed (error is NoError for a device that is not a
// file).
struct DeviceFailure {
    QFileDevice::FileError error = QFileDevice::NoError;
    QString text;
};

// The JPEG quality and chroma subsampling of the export's pictures: at least the PSNR of Qt's
// own encoding (94, 4:2:0) in 0.60 of its bytes on photos of fine colour detail and 0.92 on
// photographs, shrunk to their frames, from the curves in the README (4:2:0 needs its full 94 to
// reach that PSNR). A picture drawn at about its own pixels keeps its grain, which 4:2:0 at 94
// holds in fewer bytes than full colour at the same PSNR.
inline constexpr int PDF_JPEG_QUALITY = 89;
inline constexpr bool PDF_JPEG_FULL_CHROMA = true;
inline constexpr int PDF_JPEG_QUALITY_OWN_PIXELS = 94;

// JPEG data for an opaque picture, at `quality`, with full (4:4:4) or halved (4:2:0) colour, by
// libjpeg (imaging::encode_jpeg; Qt's writer, 4:2:0, where that is missing); empty when the
// picture has transparency (or no JPEG writer is there) and must be left to the writer. Any
// thread.
QByteArray encode_pdf_jpeg(const QImage& picture, int quality = PDF_JPEG_QUALITY,
                           bool full_chroma = PDF_JPEG_FULL_CHROMA);

class PdfImageSplicer : public QIODevice {
  public:
    // Writes to `out`, which must be open (unbuffered is best: the splicer writes in large
    // pieces); opens itself for writing.
    explicit PdfImageSplicer(QIODevice& out);

    // A new one-pixel stand-in for the writer to draw (each draw must get its own).
    static QImage stand_in();

    // The writer is about to draw a stand-in: the image object it writes gets `jpeg` of `pixels`.
    void begin_picture(QByteArray jpeg, QSize pixels);
    // The stand-in was drawn; PdfSpliceError when no image object came out of it.
    void end_picture();

    // A text the export has drawn (a caption, the name on a placeholder, as shown): finish()
    // mends the fonts' maps back to the characters of the texts drawn. Without any, the maps stay
    // the writer's.
    void add_drawn_text(const QString& text);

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

    // The first failed write of the device beneath, if any.
    const std::optional<DeviceFailure>& write_failure() const { return write_failure_; }
    // From now on nothing reaches the device beneath (a cancelled export lets the writer finish
    // into nothing).
    void discard() { mode_ = Mode::discard; }
    // For tests: the splice of picture `index` (from 0) fails.
    void fail_picture(int index) { failing_picture_ = index; }

  protected:
    qint64 writeData(const char* data, qint64 size) override;
    qint64 readData(char*, qint64) override { return -1; }
    bool isSequential() const override { return true; }

  private:
    enum class Mode { pass, picture, page_break, tail, discard };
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

    // Writes through the buffer; PdfWriteError once the device has failed.
    void put(const char* data, qsizetype size);
    void put(const QByteArray& bytes) { put(bytes.constData(), bytes.size()); }
    void flush_buffer();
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
    QStringList texts_;
    QByteArray buffer_;  // bytes counted in out_pos_, not yet written to out_
    std::optional<DeviceFailure> write_failure_;
    int pictures_ = 0;
    int failing_picture_ = -1;
    std::vector<PdfTextRun> text_runs_;
};

}  // namespace tavrelle::host
