#include "automation/builtin/pdf_text_maps.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace tavrelle::host {

namespace {

constexpr qsizetype MAX_INFLATED = qsizetype{64} << 20;
constexpr int BFCHAR_BLOCK = 100;  // the most entries one block may have
// The most characters a run is looked up by in the texts.
constexpr std::size_t MAX_ANCHOR = 8;
// How many characters a run's mapped codes must line up with before a code the map misses may be
// given a character of the plane: the writer on Windows leaves some of those (digits) unmapped.
constexpr std::size_t PLANE_ANCHOR = 3;

const QByteArray CODESPACE_END = QByteArrayLiteral("endcodespacerange\n");
const QByteArray CMAP_END = QByteArrayLiteral("endcmap");

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The whitespace-separated tokens of `text`; a <…> string is one token.
std::vector<QByteArray> tokens(const QByteArray& text) {
    std::vector<QByteArray> result;
    qsizetype at = 0;
    while (at < text.size()) {
        if (is_space(text[at])) {
            ++at;
            continue;
        }
        qsizetype end = at;
        if (text[at] == '<') {
            end = text.indexOf('>', at);
            // A string that is never closed ends the scan; the tokens before it are still
            // returned.
            if (end < 0) break;
            ++end;
        } else if (text[at] == '[' || text[at] == ']') {
            end = at + 1;
        } else {
            // The first character is no space, bracket or '<' here, so this moves on by at least
            // one and the outer loop cannot stall.
            while (end < text.size() && !is_space(text[end]) && text[end] != '<' &&
                   text[end] != '[' && text[end] != ']')
                ++end;
        }
        result.push_back(text.mid(at, end - at));
        at = end;
    }
    return result;
}

// The 16-bit units of a <…> token.
std::optional<std::vector<quint16>> hex_units(const QByteArray& token) {
    if (token.size() < 2 || token.front() != '<' || token.back() != '>') return std::nullopt;
    const QByteArray digits = token.mid(1, token.size() - 2);
    // Four digits make one unit, so <D842DFB7> gives the two units D842 and DFB7, the surrogate
    // pair of U+20BB7. An empty string is refused, which lets callers use front() and back()
    // freely.
    if (digits.isEmpty() || digits.size() % 4 != 0) return std::nullopt;
    std::vector<quint16> units;
    for (qsizetype i = 0; i < digits.size(); i += 4) {
        bool ok = false;
        const uint unit = digits.mid(i, 4).toUInt(&ok, 16);
        if (!ok) return std::nullopt;
        units.push_back(static_cast<quint16>(unit));
    }
    return units;
}

std::optional<quint16> hex_code(const QByteArray& token) {
    const auto units = hex_units(token);
    // Glyph codes are two bytes wide here; a longer string can be a target but not a code.
    if (!units || units->size() != 1) return std::nullopt;
    return units->front();
}

// Writes UTF-16 units, so a character beyond the plane comes out as eight digits, the form
// hex_units reads back.
QByteArray hex_of(const QString& text) {
    QByteArray hex = "<";
    for (const QChar unit : text)
        hex += QByteArray::number(unit.unicode(), 16).toUpper().rightJustified(4, '0');
    return hex + ">";
}

QByteArray hex_of(quint16 code) {
    return "<" + QByteArray::number(code, 16).toUpper().rightJustified(4, '0') + ">";
}

// A character a font draws with the glyph of what it stands for: a Kangxi radical, a radical of
// the supplement that decomposes, a compatibility ideograph, a Latin ligature (ﬁ, ﬃ, …), which
// the shaper also draws for the letters it joins.
bool shares_its_glyph(char32_t c) {
    const bool in_blocks = (c >= 0x2E80 && c <= 0x2EFF) || (c >= 0x2F00 && c <= 0x2FDF) ||
                           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F) ||
                           (c >= 0xFB00 && c <= 0xFB06);
    if (!in_blocks) return false;
    const QString text = QString::fromUcs4(&c, 1);
    return text.normalized(QString::NormalizationForm_KC) != text;
}

// A parsed map. Head and foot are kept byte for byte and only the entries between them are
// rebuilt; the entries are sorted by code, and a later entry for the same code replaces an earlier
// one.
struct Cmap {
    QByteArray head;  // up to the end of the code space
    QByteArray foot;  // from endcmap on
    std::map<quint16, QString> targets;
};

// The map as the writer writes it: its code space, then bfrange and bfchar blocks only.
std::optional<Cmap> parse_cmap(const QByteArray& text) {
    const qsizetype head_end = text.indexOf(CODESPACE_END);
    if (head_end < 0) return std::nullopt;
    const qsizetype body_start = head_end + CODESPACE_END.size();
    const qsizetype foot_start = text.indexOf(CMAP_END, body_start);
    if (foot_start < 0) return std::nullopt;
    Cmap cmap{text.left(body_start), text.mid(foot_start), {}};
    const std::vector<QByteArray> body = tokens(text.mid(body_start, foot_start - body_start));
    std::size_t at = 0;
    // Gives nothing once the tokens run out, so a cut-off block fails the checks below instead of
    // reading past the end.
    const auto next = [&]() -> std::optional<QByteArray> {
        if (at >= body.size()) return std::nullopt;
        return body[at++];
    };
    while (at < body.size()) {
        bool ok = false;
        // Each block opens with its entry count, as in "2 beginbfchar"; the count decides how many
        // tokens are taken, and the closing keyword must follow exactly there.
        const int count = body[at++].toInt(&ok);
        const auto kind = next();
        if (!ok || count < 0 || !kind) return std::nullopt;
        if (*kind == "beginbfchar") {
            for (int i = 0; i < count; ++i) {
                const auto code_token = next();
                const auto target_token = next();
                if (!code_token || !target_token) return std::nullopt;
                const auto code = hex_code(*code_token);
                const auto target = hex_units(*target_token);
                if (!code || !target) return std::nullopt;
                cmap.targets[*code] = QString(reinterpret_cast<const QChar*>(target->data()),
                                              static_cast<qsizetype>(target->size()));
            }
            if (next() != "endbfchar") return std::nullopt;
        } else if (*kind == "beginbfrange") {
            for (int i = 0; i < count; ++i) {
                const auto low_token = next();
                const auto high_token = next();
                const auto target_token = next();
                if (!low_token || !high_token || !target_token) return std::nullopt;
                const auto low = hex_code(*low_token);
                const auto high = hex_code(*high_token);
                if (!low || !high || *high < *low) return std::nullopt;
                if (*target_token == "[") {
                    // The counter is wider than a code on purpose: with a high end of FFFF, a
                    // 16-bit counter would wrap to 0 and the loop would not end.
                    for (uint code = *low; code <= *high; ++code) {
                        const auto token = next();
                        if (!token) return std::nullopt;
                        const auto target = hex_units(*token);
                        if (!target) return std::nullopt;
                        cmap.targets[static_cast<quint16>(code)] =
                            QString(reinterpret_cast<const QChar*>(target->data()),
                                    static_cast<qsizetype>(target->size()));
                    }
                    if (next() != "]") return std::nullopt;
                } else {
                    auto target = hex_units(*target_token);
                    if (!target) return std::nullopt;
                    // The last unit counts up along the range.
                    if (target->back() + (*high - *low) > 0xFFFF) return std::nullopt;
                    // For <0003> <0005> <0041>, codes 3, 4 and 5 get A, B and C. The increment
                    // after the last code may wrap, but that value is not used.
                    for (uint code = *low; code <= *high; ++code) {
                        cmap.targets[static_cast<quint16>(code)] =
                            QString(reinterpret_cast<const QChar*>(target->data()),
                                    static_cast<qsizetype>(target->size()));
                        ++target->back();
                    }
                }
            }
            if (next() != "endbfrange") return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return cmap;
}

// Writes every entry singly, ranges included, in blocks within the limit: 250 entries become
// blocks of 100, 100 and 50. An empty map gets no block at all.
QByteArray write_cmap(const Cmap& cmap) {
    QByteArray text = cmap.head;
    auto entry = cmap.targets.begin();
    while (entry != cmap.targets.end()) {
        const auto left = static_cast<int>(std::distance(entry, cmap.targets.end()));
        const int count = std::min(left, BFCHAR_BLOCK);
        text += QByteArray::number(count) + " beginbfchar\n";
        for (int i = 0; i < count; ++i, ++entry)
            text += hex_of(entry->first) + " " + hex_of(entry->second) + "\n";
        text += "endbfchar\n";
    }
    return text + cmap.foot;
}

// The standard form (NFKC) of a character, under which a glyph's target and what it was drawn
// for agree; letters, kana and ideographs are their own.
QString folded(const QString& text) {
    const QList<uint> ucs4 = text.toUcs4();
    if (ucs4.size() == 1) {
        const uint c = ucs4.front();
        if ((c >= 0x20 && c < 0x7F) || (c >= 0x3041 && c <= 0x3096) ||
            (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x3400 && c <= 0x4DBF) ||
            (c >= 0x4E00 && c <= 0x9FFF))
            return text;
    }
    return text.normalized(QString::NormalizationForm_KC);
}

QString folded(char32_t c) { return folded(QString::fromUcs4(&c, 1)); }

// Whether a glyph mapped to `target` can have been drawn for `c`.
bool agrees(const QString& target, char32_t c) {
    if (target.size() == 1 && target.front().unicode() == 0) return true;  // the missing glyph
    const QString drawn = QString::fromUcs4(&c, 1);
    return target == drawn || folded(target) == folded(drawn);
}

// A radical of the supplement that does not decompose (⻑, which 長 shares a glyph with): the
// writer names the ideograph's glyph by it, and only the texts where it stands tell which.
std::optional<char32_t> bare_radical(const QString& target) {
    const QList<uint> ucs4 = target.toUcs4();
    if (ucs4.size() != 1 || ucs4.front() < 0x2E80 || ucs4.front() > 0x2EFF) return std::nullopt;
    if (target.normalized(QString::NormalizationForm_KC) != target) return std::nullopt;
    return ucs4.front();
}

bool is_ideograph(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Whether `targets` (what each code of a run reads as, a null string where unknown) line up
// with `shown` from `at` on; moves `at` past them.
bool lines_up_at(const QStringList& targets, const std::u32string& shown, std::size_t& at) {
    for (const QString& target : targets) {
        const QList<uint> ucs4 = target.toUcs4();
        if (const auto radical = bare_radical(target)) {
            if (at >= shown.size() || !(shown[at] == *radical || is_ideograph(shown[at])))
                return false;
            ++at;
        } else if (ucs4.size() <= 1) {
            if (at >= shown.size() || (!ucs4.isEmpty() && !agrees(target, shown[at]))) return false;
            ++at;
        } else {
            if (at + static_cast<std::size_t>(ucs4.size()) > shown.size() ||
                !std::equal(ucs4.begin(), ucs4.end(), shown.begin() + at))
                return false;
            at += static_cast<std::size_t>(ucs4.size());
        }
    }
    return true;
}

// How many characters `targets` stand for.
std::size_t span_of(const QStringList& targets) {
    std::size_t span = 0;
    for (const QString& target : targets)
        span += std::max<std::size_t>(1, static_cast<std::size_t>(target.toUcs4().size()));
    return span;
}

}  // namespace

std::optional<std::map<quint16, QString>> pdf_to_unicode_targets(const QByteArray& cmap) {
    auto parsed = parse_cmap(cmap);
    if (!parsed) return std::nullopt;
    return std::move(parsed->targets);
}

// Only a stream that reaches its proper end gives data. Cut-off input leaves inflate unable to
// make progress, which it reports as an error, and the partial output is dropped. A stream that
// holds nothing also gives an empty result, so callers cannot tell the two apart.
QByteArray inflate_pdf_stream(const QByteArray& data) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return {};
    QByteArray out;
    char buffer[16384];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    while (status == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        status = inflate(&zs, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - zs.avail_out));
        // Overwriting the status ends the loop and also makes the final check fail, even if the
        // stream ended in this very step.
        if (out.size() > MAX_INFLATED) status = Z_MEM_ERROR;
    }
    inflateEnd(&zs);
    return status == Z_STREAM_END ? out : QByteArray();
}

// The end of a stream's data is where its length object says, never the first "endstream" after
// its start: compressed data may hold those bytes too.
std::vector<QByteArray> pdf_page_contents(const QByteArray& chunk) {
    static const QByteArray CONTENT_START =
        QByteArrayLiteral("\n/Filter /FlateDecode\n>>\nstream\n");
    static const QByteArray LENGTH_KEY = QByteArrayLiteral("<<\n/Length ");
    static const QByteArray STREAM_END = QByteArrayLiteral("\nendstream\nendobj\n");
    static const QByteArray OBJECT_END = QByteArrayLiteral("\nendobj\n");
    std::vector<QByteArray> contents;
    for (qsizetype at = chunk.indexOf(CONTENT_START); at >= 0;
         at = chunk.indexOf(CONTENT_START, at + 1)) {
        const qsizetype dictionary = chunk.lastIndexOf(LENGTH_KEY, at);
        if (dictionary < 0) continue;
        const qsizetype key_end = dictionary + LENGTH_KEY.size();
        const QByteArray length = chunk.mid(key_end, at - key_end);
        if (!length.endsWith(" 0 R") || length.contains('/')) continue;  // not a page's content
        bool ok = false;
        const qint64 length_object = length.chopped(4).toLongLong(&ok);
        if (!ok) continue;
        const qsizetype data_start = at + CONTENT_START.size();
        const QByteArray length_header =
            STREAM_END + QByteArray::number(length_object) + " 0 obj\n";
        for (qsizetype end = chunk.indexOf(length_header, data_start); end >= 0;
             end = chunk.indexOf(length_header, end + 1)) {
            const qsizetype digits = end + length_header.size();
            qsizetype digits_end = digits;
            while (digits_end < chunk.size() && std::isdigit(static_cast<unsigned char>(
                                                    chunk[digits_end])))
                ++digits_end;
            if (digits_end == digits || chunk.mid(digits_end, OBJECT_END.size()) != OBJECT_END ||
                chunk.mid(digits, digits_end - digits).toLongLong() != end - data_start)
                continue;
            contents.push_back(inflate_pdf_stream(chunk.mid(data_start, end - data_start)));
            at = digits_end;
            break;
        }
    }
    return contents;
}

std::vector<PdfTextRun> pdf_text_runs(const QByteArray& content) {
    // Between the runs of one line the writer changes only the graphics state.
    static const std::set<QByteArray> STATE_ONLY = {"q",  "Q",  "cs", "CS", "sc", "SC", "scn",
                                                    "SCN", "gs", "g",  "G",  "rg", "RG"};
    std::vector<PdfTextRun> runs;
    PdfTextRun run;
    bool in_text = false;
    bool drawn_between = true;  // since the last run's end
    std::optional<double> baseline;  // of the text object, where it was moved to first
    std::optional<double> last_baseline;
    std::vector<QByteArray> operands;
    const auto close = [&] {
        if (run.codes.empty()) return;  // a run that shows nothing yet goes on
        run.continues = run.continues && baseline && last_baseline &&
                        std::abs(*baseline - *last_baseline) < 0.01;
        last_baseline = baseline;
        runs.push_back(std::move(run));
        drawn_between = false;
        run = PdfTextRun{};
    };
    for (const QByteArray& token : tokens(content)) {
        const bool is_operand =
            token.startsWith('<') || token.startsWith('/') || token.startsWith('[') ||
            token.startsWith(']') ||
            (!token.isEmpty() && (std::isdigit(static_cast<unsigned char>(token.front())) ||
                                  token.front() == '-' || token.front() == '.'));
        if (token == "BT") {
            close();
            in_text = true;
            baseline.reset();
            run.continues = !drawn_between;
        } else if (token == "ET") {
            close();
            in_text = false;
        } else if (token == "Td" && in_text && !baseline && operands.size() >= 2) {
            bool ok = false;
            const double y = operands.back().toDouble(&ok);
            if (ok) baseline = y;
        } else if (!in_text && !is_operand && !STATE_ONLY.contains(token)) {
            drawn_between = true;
        } else if (token == "Tf" && in_text && operands.size() >= 2) {
            const QByteArray& name = operands[operands.size() - 2];
            bool ok = false;
            const int font = name.startsWith("/F") ? name.mid(2).toInt(&ok) : 0;
            if (run.font_object != font) close();
            run.font_object = ok ? font : 0;
        } else if (token == "Tj" && in_text && !operands.empty()) {
            if (const auto codes = hex_units(operands.back()))
                run.codes.insert(run.codes.end(), codes->begin(), codes->end());
        }
        if (is_operand)
            operands.push_back(token);
        else
            operands.clear();
    }
    close();
    runs.erase(std::remove_if(runs.begin(), runs.end(),
                              [](const PdfTextRun& r) { return r.font_object <= 0; }),
               runs.end());
    return runs;
}

std::optional<QByteArray> mend_to_unicode(const QByteArray& text,
                                          const std::vector<std::vector<quint16>>& runs,
                                          const QStringList& texts) {
    std::vector<PdfRunInContext> alone;
    alone.reserve(runs.size());
    for (const auto& codes : runs) alone.push_back({codes, {}, {}});
    return mend_to_unicode(text, alone, texts);
}

std::optional<QByteArray> mend_to_unicode(const QByteArray& text,
                                          const std::vector<PdfRunInContext>& runs,
                                          const QStringList& texts) {
    auto cmap = parse_cmap(text);
    if (!cmap) return std::nullopt;
    const bool has_bare_radicals =
        std::any_of(cmap->targets.begin(), cmap->targets.end(),
                    [](const auto& entry) { return bare_radical(entry.second).has_value(); });
    // The texts with a character beyond the plane, or an ideograph or radical where a glyph is
    // named by a radical that does not decompose.
    const bool misses_a_code = std::any_of(runs.begin(), runs.end(), [&](const PdfRunInContext& r) {
        return std::any_of(r.codes.begin(), r.codes.end(),
                           [&](quint16 code) { return !cmap->targets.contains(code); });
    });
    std::vector<std::u32string> to_line_up;
    for (const QString& shown : texts) {
        const QList<uint> ucs4 = shown.toUcs4();
        if (misses_a_code || std::any_of(ucs4.begin(), ucs4.end(), [&](uint c) {
                return c > 0xFFFF ||
                       (has_bare_radicals && (is_ideograph(c) || (c >= 0x2E80 && c <= 0x2EFF)));
            }))
            to_line_up.emplace_back(ucs4.begin(), ucs4.end());
    }
    bool changed = false;

    // The writer names a glyph by the lowest character the font draws with it, so the glyph of
    // 火 comes out as ⽕ and that of "ffi" as ﬃ. Where the texts show what the character stands
    // for, the glyph was drawn for that; where they show the character too, one glyph was drawn
    // for both and its standard form is the one to read back.
    for (auto& [code, target] : cmap->targets) {
        const QList<uint> ucs4 = target.toUcs4();
        if (ucs4.size() != 1 || !shares_its_glyph(ucs4.front())) continue;
        const QString standard = target.normalized(QString::NormalizationForm_KC);
        if (!std::any_of(texts.begin(), texts.end(),
                         [&](const QString& shown) { return shown.contains(standard); }))
            continue;
        target = standard;
        changed = true;
    }

    // Where each stretch of so many characters (in their standard forms) stands in the texts:
    // text, position. Made for a length when a run first needs it.
    using Places = std::unordered_map<QString, std::vector<std::pair<std::size_t, std::size_t>>>;
    std::vector<std::vector<QString>> folded_texts;
    for (const std::u32string& shown : to_line_up) {
        std::vector<QString>& characters = folded_texts.emplace_back();
        for (const char32_t c : shown) characters.push_back(folded(c));
    }
    std::map<std::size_t, Places> places_by_length;
    const auto places_of = [&](std::size_t length) -> const Places& {
        const auto [places, made] = places_by_length.try_emplace(length);
        if (!made) return places->second;
        for (std::size_t text = 0; text < folded_texts.size(); ++text) {
            const std::vector<QString>& characters = folded_texts[text];
            for (std::size_t at = 0; at + length <= characters.size(); ++at) {
                QString key;
                for (std::size_t i = at; i < at + length; ++i) key += characters[i];
                places->second[key].emplace_back(text, at);
            }
        }
        return places->second;
    };
    // A code without a mapping was drawn for a character the writer's map does not reach (one
    // beyond the plane, or on Windows one of the plane such as a digit, taken only where enough
    // mapped codes of its run line it up), a code named by a bare radical for an ideograph or the radical. Each
    // run that lines up with the texts somewhere, glyph for character with each mapped glyph
    // agreeing, tells which characters each of its codes can be; a code is given the one
    // character all such runs leave it.
    const auto unknown = [&](quint16 code) {
        const auto found = cmap->targets.find(code);
        return found == cmap->targets.end() || bare_radical(found->second).has_value();
    };
    std::map<quint16, std::set<char32_t>> drawn_with;
    std::set<std::tuple<std::vector<quint16>, QStringList, QStringList>> seen;
    for (const PdfRunInContext& run : runs) {
        const std::vector<quint16>& codes = run.codes;
        if (codes.empty() || !seen.insert({codes, run.before, run.after}).second) continue;
        if (std::none_of(codes.begin(), codes.end(), unknown)) continue;
        std::map<quint16, std::set<char32_t>> could_be;
        const std::size_t before = span_of(run.before);
        // Where the run can start: where the texts show the longest stretch of characters that
        // the run and its neighbours read as for certain, as far on as that stretch begins;
        // everywhere when there is none.
        QStringList read = run.before;
        for (const quint16 code : codes) {
            const auto found = cmap->targets.find(code);
            read.push_back(found == cmap->targets.end() || bare_radical(found->second)
                               ? QString()
                               : found->second);
        }
        read += run.after;
        std::size_t stretch_start = 0, stretch_length = 0, stretch_offset = 0;
        for (std::size_t i = 0, offset = 0, length = 0; i < static_cast<std::size_t>(read.size());
             ++i) {
            const QList<uint> ucs4 = read[static_cast<qsizetype>(i)].toUcs4();
            const bool certain = ucs4.size() == 1 && ucs4.front() != 0;
            length = certain ? std::min(length + 1, MAX_ANCHOR) : 0;
            if (length > stretch_length) {
                stretch_length = length;
                stretch_start = i + 1 - length;
                stretch_offset = offset + 1 - length;
            }
            offset += std::max<std::size_t>(1, static_cast<std::size_t>(ucs4.size()));
        }
        std::vector<std::pair<std::size_t, std::size_t>> starts;
        if (stretch_length > 0) {
            QString key;
            for (std::size_t i = stretch_start; i < stretch_start + stretch_length; ++i)
                key += folded(read[static_cast<qsizetype>(i)]);
            const auto& places = places_of(stretch_length);
            if (const auto found = places.find(key); found != places.end())
                for (const auto& [text, position] : found->second)
                    if (position >= stretch_offset)
                        starts.emplace_back(text, position - stretch_offset + before);
        } else {
            for (std::size_t text = 0; text < to_line_up.size(); ++text)
                for (std::size_t from = before; from < to_line_up[text].size(); ++from)
                    starts.emplace_back(text, from);
        }
        for (const auto& [text, from] : starts) {
            const std::u32string& shown = to_line_up[text];
            if (from < before) continue;
            std::size_t context = from - before;
            if (!lines_up_at(run.before, shown, context)) continue;
            // A glyph mapped to several characters (a ligature) stands for all of them.
            std::vector<std::pair<quint16, char32_t>> unmapped;
            std::size_t at = from;
            bool lines_up = true;
            for (std::size_t i = 0; i < codes.size() && lines_up; ++i) {
                const auto found = cmap->targets.find(codes[i]);
                if (found == cmap->targets.end()) {
                    lines_up = at < shown.size() &&
                               (shown[at] > 0xFFFF || stretch_length >= PLANE_ANCHOR);
                    if (lines_up) unmapped.emplace_back(codes[i], shown[at++]);
                    continue;
                }
                if (const auto radical = bare_radical(found->second)) {
                    lines_up = at < shown.size() &&
                               (shown[at] == *radical || is_ideograph(shown[at]));
                    if (lines_up) unmapped.emplace_back(codes[i], shown[at++]);
                    continue;
                }
                const QList<uint> target = found->second.toUcs4();
                if (target.size() == 1) {
                    lines_up = at < shown.size() && agrees(found->second, shown[at]);
                    ++at;
                } else {
                    lines_up = at + static_cast<std::size_t>(target.size()) <= shown.size() &&
                               std::equal(target.begin(), target.end(), shown.begin() + at);
                    at += static_cast<std::size_t>(target.size());
                }
            }
            if (!lines_up || !lines_up_at(run.after, shown, at)) continue;
            for (const auto& [code, c] : unmapped) could_be[code].insert(c);
        }
        for (auto& [code, characters] : could_be) {
            const auto [known, first] = drawn_with.try_emplace(code, characters);
            if (first) continue;
            std::set<char32_t> both;
            std::set_intersection(known->second.begin(), known->second.end(), characters.begin(),
                                  characters.end(), std::inserter(both, both.begin()));
            known->second = std::move(both);
        }
    }
    for (const auto& [code, characters] : drawn_with) {
        if (characters.size() != 1) continue;
        const char32_t c = *characters.begin();
        QString& target = cmap->targets[code];
        const QString drawn = QString::fromUcs4(&c, 1);
        if (target == drawn) continue;
        target = drawn;
        changed = true;
    }
    if (!changed) return std::nullopt;
    return write_cmap(*cmap);
}

}  // namespace tavrelle::host
