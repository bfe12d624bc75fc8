#include "automation/builtin/pdf_image_splicer.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <utility>

namespace tavrelle::host {

namespace {

// The quality Qt's PDF writer gives the JPEG data of its images.
constexpr int WRITER_JPEG_QUALITY = 94;

const QByteArray STREAM_START = QByteArrayLiteral(">>\nstream\n");
const QByteArray STREAM_END = QByteArrayLiteral("\nendstream\nendobj\n");
const QByteArray XREF = QByteArrayLiteral("xref\n");
const QByteArray START_XREF = QByteArrayLiteral("startxref\n");
constexpr qsizetype XREF_ENTRY_SIZE = 20;

[[noreturn]] void fail(const char* what) {
    throw PdfSpliceError(std::string("PDF writer output not understood: ") + what);
}

bool all_opaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255) return false;
    }
    return true;
}

// The digits at `from`, and where they end.
std::pair<qint64, qsizetype> number_at(const QByteArray& text, qsizetype from) {
    qsizetype end = from;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == from) fail("a number is missing");
    return {text.mid(from, end - from).toLongLong(), end};
}

// Replaces the number after `key` in `text` (a dictionary) by `value`; its old value.
qint64 replace_number(QByteArray& text, const QByteArray& key, qint64 value) {
    const qsizetype at = text.indexOf(key);
    if (at < 0) fail("a key of the image is missing");
    const qsizetype from = at + key.size();
    const auto [old, end] = number_at(text, from);
    text.replace(from, end - from, QByteArray::number(value));
    return old;
}

}  // namespace

QByteArray encode_pdf_jpeg(const QImage& picture) {
    static const bool has_jpeg = QImageWriter::supportedImageFormats().contains("jpeg");
    if (!has_jpeg || picture.isNull()) return {};
    // The writer's own conversion, so that the data is what it would have made of the picture.
    QImage image = picture;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    // Transparency needs a mask object beside the image: that picture is left to the writer.
    if (image.format() == QImage::Format_ARGB32 && !all_opaque(image)) return {};
    QByteArray data;
    QBuffer buffer(&data);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(WRITER_JPEG_QUALITY);
    if (!writer.write(image)) return {};
    return data;
}

PdfImageSplicer::PdfImageSplicer(QIODevice& out) : out_(out) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

QImage PdfImageSplicer::stand_in() {
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

void PdfImageSplicer::begin_picture(QByteArray jpeg, QSize pixels) {
    mode_ = Mode::picture;
    held_.clear();
    held_from_ = writer_pos_;
    jpeg_ = std::move(jpeg);
    pixels_ = pixels;
}

// What the writer wrote for the stand-in: the image object, "N 0 obj <<…>> stream DATA endstream
// endobj", and, when its length is given by reference, the object "M 0 obj LENGTH endobj".
void PdfImageSplicer::end_picture() {
    mode_ = Mode::pass;
    const QByteArray& chunk = held_;
    const qsizetype dictionary_end = chunk.indexOf(STREAM_START);
    if (dictionary_end < 0) fail("no image stream");
    const qsizetype data_start = dictionary_end + STREAM_START.size();
    QByteArray head = chunk.left(data_start);
    if (!head.contains("/Subtype /Image") || !head.contains("/DCTDecode")) fail("no JPEG image");
    replace_number(head, "/Width ", pixels_.width());
    replace_number(head, "/Height ", pixels_.height());

    const qsizetype length_at = head.indexOf("/Length ");
    if (length_at < 0) fail("no length");
    const auto [length_value, length_end] = number_at(head, length_at + 8);
    const bool by_reference = head.mid(length_end, 4) == " 0 R";
    QByteArray rest;  // what follows the image object
    qsizetype data_end = 0;
    if (by_reference) {
        const QByteArray header = QByteArray::number(length_value) + " 0 obj\n";
        const qsizetype at = chunk.lastIndexOf(STREAM_END + header);
        if (at < data_start) fail("no length object");
        data_end = at;
        const auto [written, end] = number_at(chunk, at + STREAM_END.size() + header.size());
        if (written != data_end - data_start || chunk.mid(end) != "\nendobj\n")
            fail("a length that does not match");
        rest = header + QByteArray::number(jpeg_.size()) + "\nendobj\n";
    } else {
        data_end = data_start + length_value;
        if (chunk.mid(data_end, STREAM_END.size()) != STREAM_END) fail("a stream without its end");
        if (data_end + STREAM_END.size() != chunk.size()) fail("more than one object");
        replace_number(head, "/Length ", jpeg_.size());
    }

    moved_objects_[held_from_] = out_pos_;
    put(head);
    put(jpeg_);
    put(STREAM_END);
    if (by_reference) moved_objects_[held_from_ + (data_end + STREAM_END.size())] = out_pos_;
    put(rest);
    const qint64 writer_end = held_from_ + chunk.size();
    shifts_.emplace_back(writer_end, out_pos_ - writer_end);
    held_.clear();
    jpeg_.clear();
}

void PdfImageSplicer::begin_tail() {
    mode_ = Mode::tail;
    held_.clear();
    held_from_ = writer_pos_;
}

void PdfImageSplicer::finish() {
    mode_ = Mode::pass;
    const QByteArray tail = std::exchange(held_, {});
    const qsizetype start_xref = tail.lastIndexOf(START_XREF);
    if (start_xref < 0) fail("no startxref");
    const auto [xref_offset, xref_offset_end] = number_at(tail, start_xref + START_XREF.size());
    const qsizetype xref = xref_offset - held_from_;
    if (xref < 0 || xref > start_xref || tail.mid(xref, XREF.size()) != XREF)
        fail("no cross-reference table");
    put(tail.left(xref));

    QByteArray table = XREF;
    qsizetype at = xref + XREF.size();
    while (!tail.mid(at).startsWith("trailer")) {
        const qsizetype first_end = number_at(tail, at).second;
        if (tail[first_end] != ' ') fail("a bad subsection");
        const auto [count, count_end] = number_at(tail, first_end + 1);
        const qsizetype line_end = tail.indexOf('\n', count_end);
        if (line_end < 0) fail("a bad subsection");
        table += tail.mid(at, line_end + 1 - at);
        at = line_end + 1;
        for (qint64 i = 0; i < count; ++i, at += XREF_ENTRY_SIZE) {
            const QByteArray entry = tail.mid(at, XREF_ENTRY_SIZE);
            if (entry.size() != XREF_ENTRY_SIZE) fail("a short cross-reference table");
            if (entry[17] == 'n')
                table +=
                    QByteArray::number(moved(entry.left(10).toLongLong())).rightJustified(10, '0') +
                    entry.mid(10);
            else
                table += entry;
        }
    }
    table += tail.mid(at, start_xref + START_XREF.size() - at);
    table += QByteArray::number(moved(xref_offset));
    table += tail.mid(xref_offset_end);
    put(table);
}

bool PdfImageSplicer::works() {
    static const bool works = [] {
        QBuffer buffer;
        if (!buffer.open(QIODevice::WriteOnly)) return false;
        QImage probe(2, 2, QImage::Format_RGB32);
        probe.fill(Qt::red);
        const QByteArray jpeg = encode_pdf_jpeg(probe);
        if (jpeg.isEmpty()) return false;
        try {
            PdfImageSplicer splicer(buffer);
            QPdfWriter writer(&splicer);
            QPainter painter;
            if (!painter.begin(&writer)) return false;
            splicer.begin_picture(jpeg, probe.size());
            painter.drawImage(QRectF(10, 10, 100, 100), stand_in());
            splicer.end_picture();
            splicer.begin_tail();
            if (!painter.end()) return false;
            splicer.finish();
        } catch (const PdfSpliceError&) {
            return false;
        }
        return buffer.data().contains(jpeg) && buffer.data().contains("/Width 2\n");
    }();
    return works;
}

// Called from inside the writer, so a failure is a return value here, never an exception; the
// file that failed a write says so when it is committed.
qint64 PdfImageSplicer::writeData(const char* data, qint64 size) {
    writer_pos_ += size;
    if (mode_ != Mode::pass) {
        held_.append(data, static_cast<qsizetype>(size));
        return size;
    }
    const qint64 written = out_.write(data, size);
    if (written > 0) out_pos_ += written;
    return written == size ? size : -1;
}

void PdfImageSplicer::put(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    if (out_.write(bytes) != bytes.size()) throw PdfSpliceError(out_.errorString().toStdString());
    out_pos_ += bytes.size();
}

qint64 PdfImageSplicer::moved(qint64 writer_offset) const {
    if (const auto found = moved_objects_.find(writer_offset); found != moved_objects_.end())
        return found->second;
    const auto after = std::upper_bound(
        shifts_.begin(), shifts_.end(), writer_offset,
        [](qint64 offset, const std::pair<qint64, qint64>& shift) { return offset < shift.first; });
    return after == shifts_.begin() ? writer_offset : writer_offset + std::prev(after)->second;
}

}  // namespace tavrelle::host
