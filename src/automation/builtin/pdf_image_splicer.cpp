/*
 * Sits between the PDF writer and the output device: it passes the writer's bytes on, but holds
 * back those of a picture, a page break or the end of the file so they can be read or changed
 * first. The writer's own count of bytes (writer_pos_) and the count sent onward (out_pos_) drift
 * apart with the first replaced picture, and shifts_ and moved_objects_ record by how much. finish
 * uses them to correct the cross-reference table, which the writer fills with its own offsets. A
 * picture is drawn between begin_picture and end_picture; begin_tail must come before the painter
 * ends and finish after it.
 */
#include "automation/builtin/pdf_image_splicer.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <utility>

#include "imaging/jpeg_reader.h"

namespace tavrelle::host {

namespace {

// These markers are matched byte for byte, spaces and line breaks included, so a writer that lays
// out its objects differently ends in fail rather than in a wrong splice.
const QByteArray STREAM_START = QByteArrayLiteral(">>\nstream\n");
const QByteArray STREAM_END = QByteArrayLiteral("\nendstream\nendobj\n");
const QByteArray XREF = QByteArrayLiteral("xref\n");
const QByteArray START_XREF = QByteArrayLiteral("startxref\n");
// Ten digits of offset, a space, five of generation, a space, the letter n or f at index 17, and a
// two-byte line end.
constexpr qsizetype XREF_ENTRY_SIZE = 20;

[[noreturn]] void fail(const char* what) {
    throw PdfSpliceError(std::string("PDF writer output not understood: ") + what);
}

// Reads the pixels as 32-bit QRgb values, so the image must already be in a 32-bit format;
// encode_pdf_jpeg converts before it calls this.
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
    // From 0 in "12 0 R" this gives 12 and the position 2. A position with no digit, the end of
    // the text included, throws instead of yielding 0.
    qsizetype end = from;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == from) fail("a number is missing");
    return {text.mid(from, end - from).toLongLong(), end};
}

// Replaces the number after `key` in `text` (a dictionary) by `value`; its old value.
qint64 replace_number(QByteArray& text, const QByteArray& key, qint64 value) {
    // The first match counts, and `key` carries its trailing space: with "/Width " and 640,
    // "/Width 1" becomes "/Width 640" and 1 is returned. The text may change length, so positions
    // taken in it earlier no longer hold after the key.
    const qsizetype at = text.indexOf(key);
    if (at < 0) fail("a key of the image is missing");
    const qsizetype from = at + key.size();
    const auto [old, end] = number_at(text, from);
    text.replace(from, end - from, QByteArray::number(value));
    return old;
}

}  // namespace

QByteArray encode_pdf_jpeg(const QImage& picture, int quality, bool full_chroma) {
    static const bool has_jpeg = QImageWriter::supportedImageFormats().contains("jpeg");
    // An empty result stands for no JPEG, whether the picture is null, has transparency or cannot
    // be encoded, so a caller has to test for it.
    if (picture.isNull()) return {};
    // The writer's own conversion, so that the data is what it would have made of the picture.
    QImage image = picture;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    // Transparency needs a mask object beside the image: that picture is left to the writer.
    if (image.format() == QImage::Format_ARGB32 && !all_opaque(image)) return {};
    if (QByteArray jpeg = imaging::encode_jpeg(image, quality, full_chroma); !jpeg.isEmpty())
        return jpeg;
    // Reached when the project's own encoder gave nothing. Qt's plugin is the fallback and takes
    // the quality but not full_chroma.
    if (!has_jpeg) return {};
    QByteArray data;
    QBuffer buffer(&data);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) return {};
    return data;
}

PdfImageSplicer::PdfImageSplicer(QIODevice& out) : out_(out) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

QImage PdfImageSplicer::stand_in() {
    // Built anew on each call so that it has its own cache key: Qt's PDF engine writes images that
    // share a key as one object, and end_picture would find no image in the held bytes the second
    // time. RGB32 has no alpha, so no mask object is written beside it.
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

void PdfImageSplicer::begin_picture(QByteArray jpeg, QSize pixels) {
    // From here the writer's output gathers in held_. held_from_ is the writer's offset of its
    // first byte, so index i in held_ is offset held_from_ + i to the writer.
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
    // The count rises for each picture, so it follows drawing order; the default of -1 in
    // ExportOptions matches none.
    if (pictures_++ == failing_picture_) fail("a picture that was made to fail");
    // A reference, not a copy: held_ must stay unchanged until chunk.size() has been used for the
    // last time below.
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
    // 8 is the length of "/Length ". In "/Length 7 0 R" the number read is an object's number, in
    // "/Length 631" it is the length itself.
    const auto [length_value, length_end] = number_at(head, length_at + 8);
    const bool by_reference = head.mid(length_end, 4) == " 0 R";
    QByteArray rest;  // what follows the image object
    qsizetype data_end = 0;
    if (by_reference) {
        const QByteArray header = QByteArray::number(length_value) + " 0 obj\n";
        // Searched from the back, because compressed image data can hold any bytes, these
        // included.
        const qsizetype at = chunk.lastIndexOf(STREAM_END + header);
        if (at < data_start) fail("no length object");
        data_end = at;
        const auto [written, end] = number_at(chunk, at + STREAM_END.size() + header.size());
        // The length the writer stated must equal the one measured, and nothing may follow the
        // length object. Together these show that the held bytes are the image and its length and
        // no other object, which would otherwise be dropped.
        if (written != data_end - data_start || chunk.mid(end) != "\nendobj\n")
            fail("a length that does not match");
        rest = header + QByteArray::number(jpeg_.size()) + "\nendobj\n";
    } else {
        data_end = data_start + length_value;
        if (chunk.mid(data_end, STREAM_END.size()) != STREAM_END) fail("a stream without its end");
        if (data_end + STREAM_END.size() != chunk.size()) fail("more than one object");
        replace_number(head, "/Length ", jpeg_.size());
    }

    // Noted before put, which advances out_pos_.
    moved_objects_[held_from_] = out_pos_;
    put(head);
    put(jpeg_);
    put(STREAM_END);
    // The length object starts inside the held range, ahead of where the shift below begins to
    // apply, so its new place is recorded by itself.
    if (by_reference) moved_objects_[held_from_ + (data_end + STREAM_END.size())] = out_pos_;
    put(rest);
    const qint64 writer_end = held_from_ + chunk.size();
    // The shift is the total so far, not the step. If the writer's 900 bytes from offset 1000
    // become 5000 bytes at the same place, the pair is (1900, 4100), and what the writer puts at
    // 2000 really lies at 6100. The writer's position never falls, so the list stays sorted for
    // moved.
    shifts_.emplace_back(writer_end, out_pos_ - writer_end);
    held_.clear();
    jpeg_.clear();
}

void PdfImageSplicer::begin_tail() {
    // Ending the painter writes the last page, the fonts and the cross-reference table. All of it
    // is held, since the table can be corrected only once the changes before it are known.
    mode_ = Mode::tail;
    held_.clear();
    held_from_ = writer_pos_;
}

void PdfImageSplicer::add_drawn_text(const QString& text) {
    // These texts are what mend_to_unicode gets to compare the font maps with; while the list is
    // empty, finish leaves the maps alone.
    if (!text.isEmpty()) texts_.append(text);
}

void PdfImageSplicer::begin_page_break() {
    mode_ = Mode::page_break;
    held_.clear();
    held_from_ = writer_pos_;
}

void PdfImageSplicer::end_page_break() {
    mode_ = Mode::pass;
    // The bytes are held just to read the finished page's text runs, then go out unchanged, so no
    // shift is recorded.
    const QByteArray chunk = std::exchange(held_, {});
    collect_text_runs(chunk);
    put(chunk);
}

void PdfImageSplicer::collect_text_runs(const QByteArray& chunk) {
    // Runs are kept in the order they are read, across pages, because mended_text_maps takes the
    // entries before and after a run as its neighbours.
    for (const QByteArray& content : pdf_page_contents(chunk))
        for (PdfTextRun& run : pdf_text_runs(content)) text_runs_.push_back(std::move(run));
}

// Each font "N 0 obj\n<< /Type /Font … /ToUnicode M 0 R>>" of the tail and its map
// "M 0 obj\n<< /Length L >>\nstream\n…\nendstream\nendobj\n", mended where that changes it.
std::vector<PdfImageSplicer::Replacement> PdfImageSplicer::mended_text_maps(
    const QByteArray& tail) const {
    static const QByteArray TO_UNICODE = QByteArrayLiteral("/ToUnicode ");
    static const QByteArray OBJ = QByteArrayLiteral(" 0 obj\n");
    static const QByteArray MAP_START = QByteArrayLiteral("<< /Length ");
    static const QByteArray MAP_DICTIONARY_END = QByteArrayLiteral(" >>\nstream\n");
    // Each font's map, found first: the runs of the others tell where a run lines up.
    struct FoundMap {
        int font = 0;
        qsizetype from = 0;
        qsizetype data_start = 0;
        qsizetype data_end = 0;
    };
    std::vector<FoundMap> found;
    std::map<int, std::map<quint16, QString>> targets;
    for (qsizetype at = tail.indexOf(TO_UNICODE); at >= 0; at = tail.indexOf(TO_UNICODE, at + 1)) {
        const qsizetype obj = tail.lastIndexOf(OBJ, at);
        if (obj < 0) continue;
        // Where no line break comes before, lastIndexOf gives -1 and the line starts at 0.
        const qsizetype line = tail.lastIndexOf('\n', obj) + 1;
        bool ok = false;
        const int font = tail.mid(line, obj - line).toInt(&ok);
        // Skipping leaves this one font's map as the writer made it, whereas a throw from
        // number_at makes finish give up the mending of all maps.
        if (!ok) continue;
        const auto [map_object, map_end] = number_at(tail, at + TO_UNICODE.size());
        if (tail.mid(map_end, 4) != " 0 R") continue;
        // The leading line break keeps object 2 from matching inside "12 0 obj".
        const QByteArray header = "\n" + QByteArray::number(map_object) + OBJ;
        const qsizetype map_at = tail.indexOf(header);
        if (map_at < 0) continue;
        const qsizetype from = map_at + header.size();
        if (tail.mid(from, MAP_START.size()) != MAP_START) continue;  // compressed or by reference
        const auto [length, length_end] = number_at(tail, from + MAP_START.size());
        if (tail.mid(length_end, MAP_DICTIONARY_END.size()) != MAP_DICTIONARY_END) continue;
        const qsizetype data_start = length_end + MAP_DICTIONARY_END.size();
        const qsizetype data_end = data_start + length;
        if (data_end > tail.size() || tail.mid(data_end, STREAM_END.size()) != STREAM_END) continue;

        const QByteArray map = tail.mid(data_start, length);
        // A map that cannot be read still joins `found`, but its font then has no targets, and
        // read_as gives empty strings for its codes.
        if (auto read = pdf_to_unicode_targets(map)) targets[font] = std::move(*read);
        found.push_back({font, from, data_start, data_end});
    }
    // What a run of another font reads as, through that font's map.
    const auto read_as = [&](const PdfTextRun& run) {
        QStringList read;
        const auto map = targets.find(run.font_object);
        for (const quint16 code : run.codes) {
            QString target;
            if (map != targets.end()) {
                const auto entry = map->second.find(code);
                if (entry != map->second.end()) target = entry->second;
            }
            // An unknown code adds an empty string instead of being left out, so the list keeps
            // one entry per code.
            read.push_back(target);
        }
        return read;
    };
    std::vector<Replacement> replacements;
    for (const FoundMap& map : found) {
        std::vector<PdfRunInContext> runs;
        for (std::size_t i = 0; i < text_runs_.size(); ++i) {
            const PdfTextRun& run = text_runs_[i];
            if (run.font_object != map.font) continue;
            PdfRunInContext in_context{run.codes, {}, {}};
            // Only a neighbour on the same stretch of text and in another font serves as context.
            if (run.continues && i > 0 && text_runs_[i - 1].font_object != map.font)
                in_context.before = read_as(text_runs_[i - 1]);
            if (i + 1 < text_runs_.size() && text_runs_[i + 1].continues &&
                text_runs_[i + 1].font_object != map.font)
                in_context.after = read_as(text_runs_[i + 1]);
            runs.push_back(std::move(in_context));
        }
        const auto mended = mend_to_unicode(
            tail.mid(map.data_start, map.data_end - map.data_start), runs, texts_);
        if (!mended) continue;
        // The range starts after the "M 0 obj" line and stops before the end of the stream, so the
        // object keeps its number and its starting offset while its length is rewritten.
        replacements.push_back(
            {map.from, map.data_end,
             MAP_START + QByteArray::number(mended->size()) + MAP_DICTIONARY_END + *mended});
    }
    // Maps were found in the order of their fonts, which need not be their order in the file;
    // mended_tail copies from front to back and shifts_ must ascend.
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.from < b.from; });
    // Two fonts that name the same map object would give the same range twice, which is refused
    // here.
    for (std::size_t i = 1; i < replacements.size(); ++i)
        if (replacements[i].from < replacements[i - 1].to) fail("overlapping maps");
    return replacements;
}

// The tail with `replacements` made (all before its cross-reference table) and the table mended
// for them and for the pictures replaced before.
QByteArray PdfImageSplicer::mended_tail(const QByteArray& tail,
                                        const std::vector<Replacement>& replacements) const {
    const qsizetype start_xref = tail.lastIndexOf(START_XREF);
    if (start_xref < 0) fail("no startxref");
    const auto [xref_offset, xref_offset_end] = number_at(tail, start_xref + START_XREF.size());
    // The writer states the table's place as an offset in its whole output: with held_from_ at
    // 50000, 62000 becomes index 12000 of the tail. A negative index means that the table is not
    // in the held bytes.
    const qsizetype xref = xref_offset - held_from_;
    if (xref < 0 || xref > start_xref || tail.mid(xref, XREF.size()) != XREF)
        fail("no cross-reference table");
    QByteArray result;
    qsizetype copied = 0;
    for (const Replacement& replacement : replacements) {
        if (replacement.from < copied || replacement.to > xref) fail("a map out of place");
        result += tail.mid(copied, replacement.from - copied);
        result += replacement.bytes;
        copied = replacement.to;
    }
    result += tail.mid(copied, xref - copied);

    QByteArray table = XREF;
    qsizetype at = xref + XREF.size();
    // Each subsection is a line such as "0 25" followed by that many entries. Anything that is
    // neither a number nor the trailer throws in number_at, so the loop cannot run on.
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
            // Only entries in use hold an offset; the digits of a free one name the next free
            // object and must stay. A moved offset is padded back to ten digits, 6100 to
            // 0000006100, to keep the entry's width.
            if (entry[17] == 'n')
                table +=
                    QByteArray::number(moved(entry.left(10).toLongLong())).rightJustified(10, '0') +
                    entry.mid(10);
            else
                table += entry;
        }
    }
    table += tail.mid(at, start_xref + START_XREF.size() - at);
    // The table itself lies behind the replaced parts, so its own offset moves too.
    table += QByteArray::number(moved(xref_offset));
    table += tail.mid(xref_offset_end);
    return result + table;
}

// The maps are mended only where all of it works out; otherwise the tail is the writer's, with
// the table mended for the pictures alone (or untouched when no picture was replaced).
void PdfImageSplicer::finish() {
    mode_ = Mode::pass;
    const QByteArray tail = std::exchange(held_, {});
    // Remembered so that the shifts added for the maps can be taken back if the mending fails.
    const std::size_t picture_shifts = shifts_.size();
    if (!texts_.isEmpty()) {
        QByteArray mended;
        try {
            collect_text_runs(tail);  // the last page's content
            const std::vector<Replacement> replacements = mended_text_maps(tail);
            if (!replacements.empty()) {
                // Map shifts continue from the last picture's total: after 4100, a map that grows
                // from 400 to 460 bytes gives 4160.
                qint64 shift = shifts_.empty() ? 0 : shifts_.back().second;
                for (const Replacement& replacement : replacements) {
                    shift += replacement.bytes.size() - (replacement.to - replacement.from);
                    shifts_.emplace_back(held_from_ + replacement.to, shift);
                }
                // Must follow the loop above, because the table's offsets are worked out from
                // shifts_.
                mended = mended_tail(tail, replacements);
            }
        } catch (const PdfSpliceError&) {
            // Nothing has been sent on yet, so the tail can still be written in its plain form
            // below.
            mended.clear();
        }
        if (!mended.isEmpty()) {
            put(mended);
            flush_buffer();
            return;
        }
        // Without this the table would be corrected for map changes that are not in the output.
        shifts_.resize(picture_shifts);
    }
    // With nothing moved, the tail goes out without being parsed, so an unfamiliar layout cannot
    // fail an export that replaced no picture.
    if (shifts_.empty() && moved_objects_.empty())
        put(tail);
    else
        put(mended_tail(tail, {}));
    flush_buffer();
}

bool PdfImageSplicer::works() {
    // Tried once per process, on a small PDF in memory that goes through the same calls as an
    // export; later calls return the stored answer.
    static const bool works = [] {
        QBuffer buffer;
        if (!buffer.open(QIODevice::WriteOnly)) return false;
        QImage probe(2, 2, QImage::Format_RGB32);
        probe.fill(Qt::red);
        const QByteArray jpeg = encode_pdf_jpeg(probe);
        if (jpeg.isEmpty()) return false;
        try {
            // Declared before the writer and the painter, so it is destroyed after them and can
            // still take what they write while they close.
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
// export asks write_failure() between pages.
qint64 PdfImageSplicer::writeData(const char* data, qint64 size) {
    // Counted in every mode, even for discarded bytes, since the writer's own offsets count them
    // too.
    writer_pos_ += size;
    if (mode_ == Mode::discard) return size;
    if (mode_ != Mode::pass) {
        held_.append(data, static_cast<qsizetype>(size));
        return size;
    }
    try {
        put(data, static_cast<qsizetype>(size));
    } catch (const PdfWriteError&) {
        return -1;
    }
    return size;
}

namespace {
// 262144 bytes gathered before a write to the device.
constexpr qsizetype WRITE_PIECE = qsizetype{256} << 10;
}  // namespace

void PdfImageSplicer::put(const char* data, qsizetype size) {
    // After a failed write each further put throws the same reason, and the device is not written
    // to again.
    if (write_failure_) throw PdfWriteError(write_failure_->text.toStdString());
    if (size <= 0) return;
    buffer_.append(data, size);
    // Bytes still in buffer_ count as well, so this is the offset a byte will have in the output,
    // not how much has been written.
    out_pos_ += size;
    if (buffer_.size() >= WRITE_PIECE) flush_buffer();
}

// A write that takes only part of the piece is given the rest: a file system that fills up takes
// what still fits without a word, and names the reason only when nothing more goes.
void PdfImageSplicer::flush_buffer() {
    if (buffer_.isEmpty() || write_failure_) return;
    qsizetype done = 0;
    while (done < buffer_.size()) {
        const qint64 written = out_.write(buffer_.constData() + done, buffer_.size() - done);
        if (written <= 0) break;
        done += static_cast<qsizetype>(written);
    }
    if (done == buffer_.size()) {
        buffer_.clear();
        return;
    }
    const auto* file = qobject_cast<const QFileDevice*>(&out_);
    // The error is copied at once, while the device still reports it. A device that is not a file
    // has no such code and is given the general write error.
    write_failure_ = DeviceFailure{file ? file->error() : QFileDevice::WriteError,
                                   out_.errorString()};
    // What could not be written is dropped; write_failure_ stays set and stops later flushes.
    buffer_.clear();
    throw PdfWriteError(write_failure_->text.toStdString());
}

qint64 PdfImageSplicer::moved(qint64 writer_offset) const {
    if (const auto found = moved_objects_.find(writer_offset); found != moved_objects_.end())
        return found->second;
    // Finds the last shift that starts at or before the offset. With the single pair (1900, 4100),
    // 1900 becomes 6000, while 500 lies before it and stays 500.
    const auto after = std::upper_bound(
        shifts_.begin(), shifts_.end(), writer_offset,
        [](qint64 offset, const std::pair<qint64, qint64>& shift) { return offset < shift.first; });
    return after == shifts_.begin() ? writer_offset : writer_offset + std::prev(after)->second;
}

}  // namespace tavrelle::host
