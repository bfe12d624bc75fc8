/*
 * Reads glyph codes out of inflated PDF content, parses a font's map from glyphs to characters,
 * corrects entries in it and writes it out again. Content is split into tokens and gathered into
 * runs by font; a map's text, the runs and the drawn texts then go into the mending step, which
 * first swaps look-alike characters for ideographs and then infers missing entries by laying the
 * runs over the texts. Parsing is strict: one unfamiliar token gives up the whole map, so a
 * half-read map is not written back. No state is kept between calls.
 */
#include "automation/builtin/pdf_text_maps.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <set>

namespace tavrelle::host {

namespace {

// 64 MiB; a stream that inflates to more than this is treated as unreadable.
constexpr qsizetype MAX_INFLATED = qsizetype{64} << 20;
constexpr int BFCHAR_BLOCK = 100;  // the most entries one block may have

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

// A character that shares its glyph with an ideograph and stands for it: a Kangxi radical, a
// radical of the supplement that decomposes, a compatibility ideograph.
bool stands_for_ideograph(char32_t c) {
    const bool in_blocks = (c >= 0x2E80 && c <= 0x2EFF) || (c >= 0x2F00 && c <= 0x2FDF) ||
                           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
    if (!in_blocks) return false;
    const QString text = QString::fromUcs4(&c, 1);
    // Being in one of the blocks is not enough: U+2F55 normalizes to U+706B and counts, while a
    // character that normalization leaves alone has no other ideograph to be replaced by.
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

// Whether a glyph mapped to `target` can have been drawn for `c`.
bool agrees(const QString& target, char32_t c) {
    if (target.size() == 1 && target.front().unicode() == 0) return true;  // the missing glyph
    const QString drawn = QString::fromUcs4(&c, 1);
    // Both sides are normalized so that a glyph still mapped to U+2F55 and one already changed to
    // U+706B both agree with either character in the text.
    return target == drawn || target.normalized(QString::NormalizationForm_KC) ==
                                  drawn.normalized(QString::NormalizationForm_KC);
}

}  // namespace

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

// Walks the tokens as a small state machine: operands pile up until an operator uses them, BT, ET
// and a change of font close the current run, and Tj adds codes to it. Several Tj with the same
// font inside one text block therefore form one run, even when the position changes between them.
std::vector<PdfTextRun> pdf_text_runs(const QByteArray& content) {
    std::vector<PdfTextRun> runs;
    PdfTextRun run;
    bool in_text = false;
    std::vector<QByteArray> operands;
    const auto close = [&] {
        if (!run.codes.empty()) runs.push_back(std::move(run));
        run = PdfTextRun{};
    };
    for (const QByteArray& token : tokens(content)) {
        if (token == "BT") {
            close();
            in_text = true;
        } else if (token == "ET") {
            close();
            in_text = false;
        } else if (token == "Tf" && in_text && operands.size() >= 2) {
            // For "/F7 12 Tf" the operands are the name and the size, so the name is the last but
            // one. A name that is not /F and a number gives font 0.
            const QByteArray& name = operands[operands.size() - 2];
            bool ok = false;
            const int font = name.startsWith("/F") ? name.mid(2).toInt(&ok) : 0;
            if (run.font_object != font) close();
            run.font_object = ok ? font : 0;
        } else if (token == "Tj" && in_text && !operands.empty()) {
            // An operand that is not made of whole four-digit units is passed over without closing
            // the run.
            if (const auto codes = hex_units(operands.back()))
                run.codes.insert(run.codes.end(), codes->begin(), codes->end());
        }
        const bool is_operand =
            token.startsWith('<') || token.startsWith('/') || token.startsWith('[') ||
            token.startsWith(']') ||
            (!token.isEmpty() && (std::isdigit(static_cast<unsigned char>(token.front())) ||
                                  token.front() == '-' || token.front() == '.'));
        // Any operator empties the list, so operands of one cannot be taken for those of the next.
        if (is_operand)
            operands.push_back(token);
        else
            operands.clear();
    }
    close();
    // Font 0 marks glyphs shown before a usable Tf in their block; they belong to no known map.
    runs.erase(std::remove_if(runs.begin(), runs.end(),
                              [](const PdfTextRun& r) { return r.font_object <= 0; }),
               runs.end());
    return runs;
}

std::optional<QByteArray> mend_to_unicode(const QByteArray& text,
                                          const std::vector<std::vector<quint16>>& runs,
                                          const QStringList& texts) {
    auto cmap = parse_cmap(text);
    if (!cmap) return std::nullopt;
    std::set<char32_t> used;
    std::vector<std::u32string> beyond_plane;  // the texts with a character beyond the plane
    for (const QString& shown : texts) {
        const QList<uint> ucs4 = shown.toUcs4();
        // Collects every character drawn, since a radical that the texts really contain must keep
        // its mapping.
        used.insert(ucs4.begin(), ucs4.end());
        if (std::any_of(ucs4.begin(), ucs4.end(), [](uint c) { return c > 0xFFFF; }))
            beyond_plane.emplace_back(ucs4.begin(), ucs4.end());
    }
    bool changed = false;

    for (auto& [code, target] : cmap->targets) {
        const QList<uint> ucs4 = target.toUcs4();
        // Targets of several characters are left alone. If the texts hold U+2F55 itself, its glyph
        // could stand for either character, so that entry stays too.
        if (ucs4.size() != 1 || !stands_for_ideograph(ucs4.front()) || used.count(ucs4.front()))
            continue;
        target = target.normalized(QString::NormalizationForm_KC);
        changed = true;
    }

    // A code without a mapping was drawn for a character the writer's map does not reach (one
    // beyond the plane). Each run that lines up with the texts somewhere, glyph for character
    // with each mapped glyph agreeing, tells which characters each of its codes can be; a code
    // is given the one character all such runs leave it.
    std::map<quint16, std::set<char32_t>> drawn_with;
    std::set<std::vector<quint16>> seen;
    for (const auto& codes : runs) {
        // A repeated run would give the same candidates again and intersecting them changes
        // nothing, so it is tried once.
        if (codes.empty() || !seen.insert(codes).second) continue;
        if (std::all_of(codes.begin(), codes.end(),
                        [&](quint16 c) { return cmap->targets.count(c) > 0; }))
            continue;
        // Within one run the candidates add up over all the places where it fits; across runs they
        // are intersected below. A run that fits nowhere leaves this empty and has no say.
        std::map<quint16, std::set<char32_t>> could_be;
        for (const std::u32string& shown : beyond_plane) {
            // Written as a sum because the sizes are unsigned: subtracting a long run from a
            // shorter text would wrap to a huge limit.
            for (std::size_t from = 0; from + codes.size() <= shown.size(); ++from) {
                bool lines_up = true;
                for (std::size_t i = 0; i < codes.size() && lines_up; ++i) {
                    const auto found = cmap->targets.find(codes[i]);
                    const char32_t c = shown[from + i];
                    // An unmapped code fits only a character beyond the plane. This keeps a run
                    // from sliding onto ordinary text that its mapped glyphs happen to allow.
                    lines_up = found == cmap->targets.end() ? c > 0xFFFF : agrees(found->second, c);
                }
                if (!lines_up) continue;
                for (std::size_t i = 0; i < codes.size(); ++i)
                    if (!cmap->targets.count(codes[i])) could_be[codes[i]].insert(shown[from + i]);
            }
        }
        for (auto& [code, characters] : could_be) {
            // The first run to mention a code sets its candidates and later ones can only narrow
            // them: {U+20BB7, U+29E3D} followed by {U+20BB7} leaves U+20BB7. Runs that contradict
            // each other leave an empty set, which stays empty.
            const auto [known, first] = drawn_with.try_emplace(code, characters);
            if (first) continue;
            std::set<char32_t> both;
            std::set_intersection(known->second.begin(), known->second.end(), characters.begin(),
                                  characters.end(), std::inserter(both, both.begin()));
            known->second = std::move(both);
        }
    }
    // New mappings are entered only after all runs are compared. Entered earlier, they would
    // change which codes count as unmapped, and the result would depend on the order of the runs.
    for (const auto& [code, characters] : drawn_with) {
        if (characters.size() != 1) continue;
        const char32_t c = *characters.begin();
        cmap->targets[code] = QString::fromUcs4(&c, 1);
        changed = true;
    }
    if (!changed) return std::nullopt;
    return write_cmap(*cmap);
}

}  // namespace tavrelle::host
