#include "textimport/src/story_export.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "doc/style/resolve_cache.hpp"

namespace velmora_textimport::export_ {

namespace {

using velmora_doc::attrs::Align;
using velmora_doc::attrs::ChangeMark;
using velmora_doc::attrs::Position;
using velmora_doc::story::ParaFormat;
using velmora_doc::story::Story;

// Markers U+E000 to U+E0FF are EE 80 80 to EE 83 BF in UTF-8.
bool is_marker_at(std::string_view text, std::size_t i) {
    return i + 2 < text.size() && text[i] == '\xEE' && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[i + 1]) <= 0x83;
}

char32_t marker_at(std::string_view text, std::size_t i) {
    return 0xE000 + ((static_cast<char32_t>(static_cast<unsigned char>(text[i + 1])) - 0x80) << 6) +
           (static_cast<unsigned char>(text[i + 2]) - 0x80);
}

bool is_page_number_marker(char32_t c) {
    namespace marks = velmora_doc::story::marks;
    return c == marks::kPageNumber || c == marks::kNextPageNumber || c == marks::kPreviousPageNumber;
}

// The table a paragraph's table mark stands for, or null.
const velmora_doc::table::Table* paragraph_table(const Story& story, std::size_t paragraph) {
    if (paragraph >= story.paras.size()) return nullptr;
    const std::optional<std::uint64_t> id = story.paras[paragraph]->table;
    if (!id) return nullptr;
    const auto* found = story.tables.find(*id);
    return found == nullptr ? nullptr : &**found;
}

// A length in points as a whole number of `per_point` units, halves away
// from zero; 0 for a value that is not a number.
std::int64_t rounded_units(double points, double per_point) {
    const double v = std::round(points * per_point);
    if (!std::isfinite(v)) return 0;
    constexpr double kLimit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(v, -kLimit, kLimit));
}

// --- RTF ---

// Text escaping of RTF: "\", "{" and "}" after a backslash, tab and line
// break as control words, other ASCII as itself, everything else as "\u"
// escapes of its UTF-16 code units read as signed 16-bit numbers.
void put_rtf_text(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t plain_end = i;
        while (plain_end < text.size()) {
            const auto b = static_cast<unsigned char>(text[plain_end]);
            if (b >= 0x80 || b == '\\' || b == '{' || b == '}' || b == '\t') break;
            ++plain_end;
        }
        out.append(text.substr(i, plain_end - i));
        i = plain_end;
        if (i >= text.size()) break;
        const char b = text[i];
        if (b == '\\' || b == '{' || b == '}') {
            out.push_back('\\');
            out.push_back(b);
            ++i;
            continue;
        }
        if (b == '\t') {
            out += "\\tab ";
            ++i;
            continue;
        }
        const char32_t c = base::utf8::decode(text, i);
        if (c == 0x2028) {
            out += "\\line ";
            continue;
        }
        const auto put_unit = [&out](std::uint32_t unit) {
            fmt::format_to(std::back_inserter(out), "\\u{}?", static_cast<std::int16_t>(static_cast<std::uint16_t>(unit)));
        };
        if (c > 0xFFFF) {
            const std::uint32_t v = static_cast<std::uint32_t>(c) - 0x10000;
            put_unit(0xD800 + (v >> 10));
            put_unit(0xDC00 + (v & 0x3FF));
        } else {
            put_unit(static_cast<std::uint32_t>(c));
        }
    }
}

std::string_view align_word(Align align) {
    switch (align) {
        case Align::Left: return "\\ql";
        case Align::Center: return "\\qc";
        case Align::Right: return "\\qr";
        default: return "\\qj";
    }
}

// What a run's group carries.
struct RtfRun {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t font = 0;
    double size = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    Position position = Position::Normal;
};

struct RtfParagraph {
    std::size_t index = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    Align align = Align::Left;
    double left = 0, right = 0, first = 0, before = 0, after = 0;
    std::size_t font = 0;  // the paragraph's own font and size, for a paragraph without runs
    double size = 0;
    std::vector<RtfRun> runs;
};

bool style_word_in(std::string_view lowered, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return lowered.find(w) != std::string_view::npos; });
}

// A resolved run format, as its RTF group carries it.
struct RtfRunCache {
    velmora_doc::story::CharFormat format;
    RtfRun run;
    bool left_out = false;  // hidden conditional text or a tracked deletion
};
constexpr std::size_t kRtfRunCacheSize = 8;

template <class FontNumber>
RtfRunCache rtf_run_of(const velmora_doc::attrs::CharProps& props, std::span<const velmora_doc::Condition> conditions,
                       FontNumber& font_number) {
    RtfRunCache out;
    if (hidden_by_conditions(conditions, props.conditions) || props.change == ChangeMark::Deleted) {
        out.left_out = true;
        return out;
    }
    std::string lowered = props.font_style;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    out.run = RtfRun{
        .font = font_number(props.font_family),
        .size = props.size,
        .bold = style_word_in(lowered, {"bold", "black", "heavy", "semibold"}),
        .italic = style_word_in(lowered, {"italic", "oblique"}),
        .underline = props.underline,
        .strike = props.strikethrough,
        .position = props.position,
    };
    return out;
}

// The run text of one RTF group: markers mapped, the rest escaped.
void put_rtf_run_text(std::string& out, const Story& story, const RtfParagraph& para, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t next = text.find('\xEE', i);
        while (next != std::string_view::npos && !is_marker_at(text, next)) next = text.find('\xEE', next + 1);
        if (next == std::string_view::npos) next = text.size();
        put_rtf_text(out, text.substr(i, next - i));
        if (next >= text.size()) break;
        const char32_t c = marker_at(text, next);
        if (is_page_number_marker(c)) {
            out.push_back('#');
        } else if (c == velmora_doc::story::marks::kTable) {
            if (const auto* table = paragraph_table(story, para.index)) put_rtf_text(out, table_text(*table, "\u2028"));
        }
        i = next + 3;
    }
}

}  // namespace

bool hidden_by_conditions(std::span<const velmora_doc::Condition> conditions, std::span<const std::string> names) {
    if (names.empty()) return false;
    return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
        return std::any_of(conditions.begin(), conditions.end(),
                           [&](const velmora_doc::Condition& c) { return c.name == name && !c.visible; });
    });
}

std::string table_text(const velmora_doc::table::Table& table, std::string_view row_separator) {
    // The table's own flattening joins rows with line feeds, and no other line
    // feed is left in it.
    const std::string lines = table.plain_text();
    std::string out;
    out.reserve(lines.size() + table.row_count() * row_separator.size());
    for (const char c : lines) {
        if (c == '\n') out += row_separator;
        else out.push_back(c);
    }
    return out;
}

std::string rtf(const velmora_doc::Document& doc, const Story& story) {
    const velmora_doc::styles::ResolveCache styles(doc.styles);
    const std::vector<velmora_doc::Condition>& conditions = *doc.conditions;
    std::vector<std::string> fonts;
    std::unordered_map<std::string, std::size_t> font_numbers;
    const auto font_number = [&](const std::string& family) {
        const auto [at, added] = font_numbers.try_emplace(family, fonts.size());
        if (added) fonts.push_back(family);
        return at->second;
    };

    // Collecting: each paragraph with its resolved properties and kept runs.
    const std::vector<Story::RunSpan> runs = story.runs();
    const std::vector<velmora_doc::story::ByteRange> ranges = story.para_ranges();
    std::vector<RtfParagraph> paragraphs;
    paragraphs.reserve(ranges.size());
    const ParaFormat default_format;
    std::size_t first_run = 0;
    const ParaFormat* last_format = nullptr;
    velmora_doc::styles::ParaResolution resolved;
    // Runs of equal format under one paragraph resolution resolve alike.
    std::vector<RtfRunCache> run_cache;
    for (std::size_t p = 0; p < ranges.size(); ++p) {
        const auto [from, to] = ranges[p];
        const ParaFormat& format = p < story.paras.size() ? *story.paras[p] : default_format;
        if (last_format == nullptr || (&format != last_format && !(format == *last_format))) {
            resolved = styles.resolve_para(format);
            run_cache.clear();
        }
        last_format = &format;
        const auto& [props, chars] = resolved;
        RtfParagraph para{.index = p, .start = from, .end = to, .align = props.align, .left = props.left_indent,
                          .right = props.right_indent, .first = props.first_line_indent,
                          .before = props.space_before, .after = props.space_after, .size = chars.size};
        while (first_run < runs.size() && runs[first_run].start + runs[first_run].run->len <= from) ++first_run;
        for (std::size_t k = first_run; k < runs.size() && runs[k].start < to; ++k) {
            const std::size_t a = std::max<std::size_t>(runs[k].start, from);
            const std::size_t b = std::min<std::size_t>(runs[k].start + runs[k].run->len, to);
            if (a >= b) continue;
            const velmora_doc::story::CharFormat& run_format = runs[k].run->format();
            auto cached = std::find_if(run_cache.begin(), run_cache.end(),
                                       [&](const RtfRunCache& c) { return c.format == run_format; });
            if (cached == run_cache.end()) {
                if (run_cache.size() >= kRtfRunCacheSize) run_cache.erase(run_cache.begin());
                run_cache.push_back(rtf_run_of(styles.resolve_char(chars, run_format), conditions, font_number));
                run_cache.back().format = run_format;
                cached = run_cache.end() - 1;
            }
            if (cached->left_out) continue;
            RtfRun run = cached->run;
            run.start = a;
            run.end = b;
            para.runs.push_back(run);
        }
        if (para.runs.empty()) para.font = font_number(chars.font_family);
        paragraphs.push_back(std::move(para));
    }

    // Writing.
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
    out.reserve(story.text.size() + story.text.size() / 4 + 256);
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        fmt::format_to(std::back_inserter(out), "{{\\f{}\\fnil ", f);
        put_rtf_text(out, fonts[f]);
        out += ";}";
    }
    out += "}\n";
    const std::string all = story.text.str();
    for (const RtfParagraph& para : paragraphs) {
        fmt::format_to(std::back_inserter(out), "\\pard{}\\li{}\\ri{}\\fi{}\\sb{}\\sa{}", align_word(para.align),
                       rounded_units(para.left, 20), rounded_units(para.right, 20), rounded_units(para.first, 20),
                       rounded_units(para.before, 20), rounded_units(para.after, 20));
        if (para.runs.empty()) {
            fmt::format_to(std::back_inserter(out), "\\plain\\f{}\\fs{} ", para.font, rounded_units(para.size, 2));
        }
        for (const RtfRun& run : para.runs) {
            fmt::format_to(std::back_inserter(out), "{{\\plain\\f{}\\fs{}", run.font, rounded_units(run.size, 2));
            if (run.bold) out += "\\b";
            if (run.italic) out += "\\i";
            if (run.underline) out += "\\ul";
            if (run.strike) out += "\\strike";
            if (run.position == Position::Superscript || run.position == Position::OtSuperscript) out += "\\super";
            if (run.position == Position::Subscript || run.position == Position::OtSubscript) out += "\\sub";
            out.push_back(' ');
            put_rtf_run_text(out, story, para, std::string_view(all).substr(run.start, run.end - run.start));
            out.push_back('}');
        }
        out += "\\par\n";
    }
    out.push_back('}');
    return out;
}

std::string plain_text(const Story& story) {
    std::string out;
    out.reserve(story.text.size() + 16);
    const std::vector<Story::RunSpan> runs = story.runs();
    const std::vector<velmora_doc::story::ByteRange> ranges = story.para_ranges();
    const std::string all = story.text.str();
    std::size_t first_run = 0;
    for (std::size_t p = 0; p < ranges.size(); ++p) {
        const auto [from, to] = ranges[p];
        if (p > 0) out += "\r\n";
        while (first_run < runs.size() && runs[first_run].start + runs[first_run].run->len <= from) ++first_run;
        for (std::size_t k = first_run; k < runs.size() && runs[k].start < to; ++k) {
            const std::size_t a = std::max<std::size_t>(runs[k].start, from);
            const std::size_t b = std::min<std::size_t>(runs[k].start + runs[k].run->len, to);
            if (a >= b || runs[k].run->over.change == ChangeMark::Deleted) continue;
            const std::string_view text = std::string_view(all).substr(a, b - a);
            // Copied in stretches up to the next byte that may begin a marker
            // (EE) or a forced line break (E2 80 A8); each is searched for
            // again only once passed, so the scan stays linear.
            const auto find_byte = [&text](char byte, std::size_t from) {
                const void* at = std::memchr(text.data() + from, byte, text.size() - from);
                return at == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
            };
            std::size_t next_ee = find_byte('\xEE', 0);
            std::size_t next_e2 = find_byte('\xE2', 0);
            std::size_t i = 0;
            while (i < text.size()) {
                if (next_ee < i) next_ee = find_byte('\xEE', i);
                if (next_e2 < i) next_e2 = find_byte('\xE2', i);
                const std::size_t next = std::min(next_ee, next_e2);
                out.append(text.substr(i, next - i));
                if (next >= text.size()) break;
                if (text[next] == '\xE2') {
                    if (next + 2 < text.size() && text[next + 1] == '\x80' && text[next + 2] == '\xA8') {
                        out.push_back('\n');
                        i = next + 3;
                    } else {
                        out.push_back(text[next]);
                        i = next + 1;
                    }
                    continue;
                }
                if (!is_marker_at(text, next)) {
                    out.push_back(text[next]);
                    i = next + 1;
                    continue;
                }
                const char32_t c = marker_at(text, next);
                if (is_page_number_marker(c)) {
                    out.push_back('#');
                } else if (c == velmora_doc::story::marks::kTable) {
                    if (const auto* table = paragraph_table(story, p)) out += table_text(*table, "\r\n");
                }
                i = next + 3;
            }
        }
    }
    return out;
}

}  // namespace velmora_textimport::export_
