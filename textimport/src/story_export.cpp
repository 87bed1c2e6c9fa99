#include "textimport/src/story_export.hpp"

#include <algorithm>
#include <bit>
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora_textimport::export_ {

namespace {

using velmora_doc::attrs::Align;
using velmora_doc::attrs::ChangeMark;
using velmora_doc::attrs::Position;
using velmora_doc::story::ParaFormat;
using velmora_doc::story::Story;

// Markers U+E000 to U+E0FF are EE 80 80 to EE 83 BF in UTF-8. A malformed
// sequence is no marker (and keeps the bytes after it).
bool is_marker_at(std::string_view text, std::size_t i) {
    return i + 2 < text.size() && text[i] == '\xEE' && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[i + 1]) <= 0x83 && (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80;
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

// --- Output and scanning ---

// A writer's output. The string is held at its whole capacity while writing
// (the bytes past the cursor are not written yet) and cut to what was written
// at the end, so a stretch of text checks for room once and the scanners may
// store whole 16-byte blocks.
class ExportOutput {
public:
    explicit ExportOutput(std::size_t capacity) { grow_to(capacity); }

    // The cursor, with room for n more bytes behind it.
    char* room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - at_) < n) grow_to(std::max(text_.size() * 2, used() + n));
        return at_;
    }
    void advance(std::size_t n) { at_ += n; }
    void put(char c) { *room(1) = c; ++at_; }
    // A literal: its length is known here, so the copy is a few moves.
    template <std::size_t N>
    void put(const char (&s)[N]) {
        std::memcpy(room(N - 1), s, N - 1);
        at_ += N - 1;
    }
    void put(std::string_view s) {
        if (s.empty()) return;
        std::memcpy(room(s.size()), s.data(), s.size());
        at_ += s.size();
    }
    void put_number(std::int64_t v) {
        room(24);
        at_ = std::to_chars(at_, end_, v).ptr;
    }
    [[nodiscard]] std::string finish() && {
        text_.resize(used());
        return std::move(text_);
    }

private:
    [[nodiscard]] std::size_t used() const { return static_cast<std::size_t>(at_ - text_.data()); }
    void grow_to(std::size_t capacity) {
        const std::size_t kept = at_ == nullptr ? 0 : used();
        text_.resize_and_overwrite(capacity, [](char*, std::size_t n) { return n; });
        at_ = text_.data() + kept;
        end_ = text_.data() + text_.size();
    }

    std::string text_;
    char* at_ = nullptr;
    char* end_ = nullptr;
};

// The story text read front to back in its chunks, without copying it.
class StoryTextCursor {
public:
    explicit StoryTextCursor(const velmora_doc::story::ChunkedText& text) : size_(text.size()) {
        pieces_.reserve(text.chunk_count());
        text.for_each_piece(0, size_, [this](std::string_view piece) { pieces_.push_back(piece); });
    }

    // Calls fn(part, readable) for the parts of [a, b) in the chunks, where
    // `readable` bytes may be read from the part's start (up to its chunk's
    // end), so a scanner may read whole blocks past b. A range never starts
    // before the start of the range asked for before it (see `rewind`).
    template <class Fn>
    void each(std::size_t a, std::size_t b, Fn&& fn) {
        seek(a);
        std::size_t start = start_;
        if (current_ < pieces_.size() && b <= start + pieces_[current_].size()) {
            // Within one chunk, as most ranges are.
            if (a < b) fn(pieces_[current_].substr(a - start, b - a), pieces_[current_].size() - (a - start));
            return;
        }
        for (std::size_t c = current_; c < pieces_.size() && start < b; ++c) {
            const std::string_view piece = pieces_[c];
            const std::size_t lo = a > start ? a - start : 0;
            const std::size_t hi = std::min(b - start, piece.size());
            if (lo < hi) fn(piece.substr(lo, hi - lo), piece.size() - lo);
            start += piece.size();
        }
    }

    // The offset of the first line feed at or after `from`, or the text's size.
    std::size_t next_line_feed(std::size_t from) {
        seek(from);
        std::size_t start = start_;
        for (std::size_t c = current_; c < pieces_.size(); ++c) {
            const std::string_view piece = pieces_[c];
            const std::size_t lo = from > start ? from - start : 0;
            if (lo < piece.size()) {
                const void* at = std::memchr(piece.data() + lo, '\n', piece.size() - lo);
                if (at != nullptr) return start + static_cast<std::size_t>(static_cast<const char*>(at) - piece.data());
            }
            start += piece.size();
        }
        return size_;
    }

    void rewind() { current_ = start_ = 0; }

private:
    void seek(std::size_t a) {
        while (current_ < pieces_.size() && start_ + pieces_[current_].size() <= a) start_ += pieces_[current_++].size();
    }

    std::vector<std::string_view> pieces_;
    std::size_t size_ = 0;
    std::size_t current_ = 0;  // the piece the last range started in
    std::size_t start_ = 0;    // its offset in the text
};

// The bytes a writer handles one by one, as a test of one byte and, with
// SSE2, of a block of 16 (one bit per byte). Plain text: line feeds and the
// lead bytes of U+2028 (E2) and of markers (EE).
struct PlainTextStops {
    static bool byte(unsigned char b) { return b == '\n' || b == 0xE2 || b == 0xEE; }
#if defined(__SSE2__)
    static unsigned block(__m128i v) {
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\xE2')),
                                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('\xEE'))));
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
    }
#endif
};

// RTF: the escaped ASCII characters and every byte from 80 (the byte's own
// top bit is its mark).
struct RtfTextStops {
    static bool byte(unsigned char b) { return b >= 0x80 || b == '\\' || b == '{' || b == '}' || b == '\t'; }
#if defined(__SSE2__)
    static unsigned block(__m128i v) {
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(v, _mm_set1_epi8('{'))),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('}')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(hits, v)));
    }
#endif
};

// Copies `text` to `to` up to its first byte that `Stops` picks and returns
// how many bytes that is. `readable` bytes may be read from text.data() (at
// least text.size()); `to` has room for text.size() + 16 bytes.
template <class Stops>
std::size_t copy_to_stop(std::string_view text, std::size_t readable, char* to) {
    const char* from = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Whole blocks while one starts inside the text and ends inside what may be read.
    const std::size_t blocks_end = readable < 16 ? 0 : std::min(n, readable - 15);
    for (; i < blocks_end; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
        if (const unsigned found = Stops::block(v); found != 0) {
            return std::min(n, i + static_cast<std::size_t>(std::countr_zero(found)));
        }
    }
    if (i >= n) return n;
#endif
    for (; i < n; ++i) {
        if (Stops::byte(static_cast<unsigned char>(from[i]))) return i;
        to[i] = from[i];
    }
    return n;
}

// Asks for the parts of run records a writer reads a few runs before it
// gets there: the records are large and lie apart, so reading them one
// after the other would wait on memory at every run.
class RunPrefetch {
public:
    static constexpr std::size_t kAhead = 8;
    using Iterator = velmora_doc::story::RunList::const_iterator;

    RunPrefetch(Iterator at, Iterator end) : at_(at), end_(end) {}

    // Asks for `fields` of the runs up to the one kAhead after the run
    // `index` (counted from the first run given).
    template <class Fields>
    void reach(std::size_t index, Fields&& fields) {
        for (; next_ <= index + kAhead && at_ != end_; ++at_, ++next_) fields(**at_);
    }

private:
    Iterator at_;
    Iterator end_;
    std::size_t next_ = 0;  // the index of the run at `at_`
};

// --- RTF ---

// What a story's marker characters become in RTF run text: page numbers
// "#", the table mark its paragraph's table, the rest nothing.
struct RtfMarkers {
    const Story& story;
    std::size_t paragraph = 0;
};

// Text escaping of RTF: "\", "{" and "}" after a backslash, tab and line
// break as control words, other ASCII as itself, everything else as "\u"
// escapes of its UTF-16 code units read as signed 16-bit numbers. With
// `markers`, marker characters are mapped instead. `readable` as for
// copy_to_stop.
void put_rtf_text(ExportOutput& out, std::string_view text, std::size_t readable,
                  const RtfMarkers* markers = nullptr) {
    const auto put_unit = [&out](std::uint32_t unit) {
        out.put("\\u");
        out.put_number(static_cast<std::int16_t>(static_cast<std::uint16_t>(unit)));
        out.put('?');
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t plain = copy_to_stop<RtfTextStops>(text.substr(i), readable - i, out.room(text.size() - i + 16));
        out.advance(plain);
        i += plain;
        if (i >= text.size()) break;
        const char b = text[i];
        if (b == '\\' || b == '{' || b == '}') {
            out.put('\\');
            out.put(b);
            ++i;
            continue;
        }
        if (b == '\t') {
            out.put("\\tab ");
            ++i;
            continue;
        }
        if (markers != nullptr && is_marker_at(text, i)) {
            const char32_t c = marker_at(text, i);
            if (is_page_number_marker(c)) {
                out.put('#');
            } else if (c == velmora_doc::story::marks::kTable) {
                if (const auto* table = paragraph_table(markers->story, markers->paragraph)) {
                    const std::string flat = table_text(*table, "\u2028");
                    put_rtf_text(out, flat, flat.size());
                }
            }
            i += 3;
            continue;
        }
        const char32_t c = base::utf8::decode(text, i);
        if (c == 0x2028) {
            out.put("\\line ");
        } else if (c > 0xFFFF) {
            const std::uint32_t v = static_cast<std::uint32_t>(c) - 0x10000;
            put_unit(0xD800 + (v >> 10));
            put_unit(0xDC00 + (v & 0x3FF));
        } else {
            put_unit(static_cast<std::uint32_t>(c));
        }
    }
}

void put_rtf_text(ExportOutput& out, std::string_view text) { put_rtf_text(out, text, text.size()); }

std::string_view align_word(Align align) {
    switch (align) {
        case Align::Left: return "\\ql";
        case Align::Center: return "\\qc";
        case Align::Right: return "\\qr";
        default: return "\\qj";
    }
}

bool style_word_in(std::string_view lowered, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return lowered.find(w) != std::string_view::npos; });
}

// Resolution lays each attribute over the others on its own, so two formats
// that agree in the attributes an RTF group reads (and in their style) give
// the same group over the same paragraph.
// Names here are short: compared in overlapping 8- or 4-byte words, which
// costs less than a library call or a byte loop.
bool same_name(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    const auto word = [](const char* p, auto zero) {
        decltype(zero) w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            if (word(x + i, std::uint64_t{}) != word(y + i, std::uint64_t{})) return false;
        }
        return word(x + n - 8, std::uint64_t{}) == word(y + n - 8, std::uint64_t{});
    }
    if (n >= 4) {
        return word(x, std::uint32_t{}) == word(y, std::uint32_t{}) &&
               word(x + n - 4, std::uint32_t{}) == word(y + n - 4, std::uint32_t{});
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i] != y[i]) return false;
    }
    return true;
}

bool same_rtf_chars(const velmora_doc::attrs::CharAttrs& a, const velmora_doc::attrs::CharAttrs& b) {
    // The set-or-not flags and small values first: formats differ there most.
    return a.font_style.has_value() == b.font_style.has_value() &&
           a.font_family.has_value() == b.font_family.has_value() &&
           a.conditions.has_value() == b.conditions.has_value() && a.size == b.size && a.underline == b.underline &&
           a.strikethrough == b.strikethrough && a.position == b.position && a.change == b.change &&
           (!a.font_style || same_name(*a.font_style, *b.font_style)) &&
           (!a.font_family || same_name(*a.font_family, *b.font_family)) && (!a.conditions || *a.conditions == *b.conditions);
}

bool same_rtf_run(const velmora_doc::story::CharFormat& a, const velmora_doc::story::CharFormat& b) {
    return same_rtf_chars(a.over, b.over) && same_name(a.style, b.style);
}

bool same_rtf_paragraph(const ParaFormat& a, const ParaFormat& b) {
    return a.para.align == b.para.align && a.para.left_indent == b.para.left_indent &&
           a.para.right_indent == b.para.right_indent && a.para.first_line_indent == b.para.first_line_indent &&
           a.para.space_before == b.para.space_before && a.para.space_after == b.para.space_after &&
           same_rtf_chars(a.chars, b.chars) && same_name(a.style, b.style);
}

// The opening of a run's group, "{\plain\f0\fs24\b ", up to its text.
template <class FontNumber>
std::string rtf_group_opening(const velmora_doc::attrs::CharProps& props, FontNumber& font_number) {
    std::string lowered = props.font_style;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    std::string out = fmt::format("{{\\plain\\f{}\\fs{}", font_number(props.font_family), rounded_units(props.size, 2));
    if (style_word_in(lowered, {"bold", "black", "heavy", "semibold"})) out += "\\b";
    if (style_word_in(lowered, {"italic", "oblique"})) out += "\\i";
    if (props.underline) out += "\\ul";
    if (props.strikethrough) out += "\\strike";
    if (props.position == Position::Superscript || props.position == Position::OtSuperscript) out += "\\super";
    if (props.position == Position::Subscript || props.position == Position::OtSubscript) out += "\\sub";
    out.push_back(' ');
    return out;
}

// A kept run's part of a paragraph and the opening of its group.
struct RtfRun {
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint32_t opening = 0;  // in RtfLayout::openings
};

// A paragraph: where its runs end in RtfLayout::runs, and its control words.
struct RtfParagraph {
    std::size_t runs_end = 0;
    std::uint32_t pard = 0;   // "\pard..." in RtfLayout::pards
    std::uint32_t plain = 0;  // "\plain\f0\fs24 " in RtfLayout::openings, for a paragraph without runs
};

// Everything the writing pass needs besides the text.
struct RtfLayout {
    std::vector<std::string> fonts;
    std::vector<std::string> pards;
    std::vector<std::string> openings;
    std::vector<RtfParagraph> paragraphs;
    std::vector<RtfRun> runs;
    std::size_t control_bytes = 0;  // what the control words and groups add to the text
};

// A run format met under the current paragraph resolution and the opening
// of its group; none when its runs are left out.
struct RtfRunSeen {
    const velmora_doc::story::CharFormat* format = nullptr;
    std::optional<std::uint32_t> opening;
    std::size_t opening_size = 0;
};
constexpr std::size_t kRtfRunsSeen = 8;

RtfLayout rtf_layout(const velmora_doc::Document& doc, const Story& story, StoryTextCursor& cursor) {
    const velmora_doc::styles::ResolveCache styles(doc.styles);
    const std::vector<velmora_doc::Condition>& conditions = *doc.conditions;
    RtfLayout layout;
    std::unordered_map<std::string, std::size_t> font_numbers;
    const auto font_number = [&](const std::string& family) {
        const auto [at, added] = font_numbers.try_emplace(family, layout.fonts.size());
        if (added) layout.fonts.push_back(family);
        return at->second;
    };
    const auto add_opening = [&](std::string opening) {
        layout.openings.push_back(std::move(opening));
        return static_cast<std::uint32_t>(layout.openings.size() - 1);
    };

    const ParaFormat default_format;
    auto format_at = story.paras.begin();
    const auto formats_end = story.paras.end();
    auto run = story.chars.begin();
    const auto runs_end = story.chars.end();
    std::size_t run_start = 0;
    std::size_t run_index = 0;
    RunPrefetch prefetch(run, runs_end);
    const auto fields = [](const velmora_doc::story::CharRun& r) {
        __builtin_prefetch(&r.format().style);
        __builtin_prefetch(&r.format().over.font_style);
        __builtin_prefetch(&r.format().over.position);
        __builtin_prefetch(&r.format().over.conditions);
        __builtin_prefetch(&r.len);
    };
    const ParaFormat* last_format = nullptr;
    velmora_doc::styles::ParaResolution resolved;
    std::optional<std::uint32_t> plain_opening;  // of the current resolution
    std::vector<RtfRunSeen> seen;
    layout.runs.reserve(story.chars.size());
    const std::size_t size = story.text.size();
    for (std::size_t from = 0;;) {
        const std::size_t to = cursor.next_line_feed(from);
        const ParaFormat& format = format_at != formats_end ? **format_at : default_format;
        if (format_at != formats_end) ++format_at;
        if (last_format == nullptr || (&format != last_format && !same_rtf_paragraph(format, *last_format))) {
            resolved = styles.resolve_para(format);
            const velmora_doc::attrs::ParaProps& props = resolved.first;
            layout.pards.push_back(fmt::format("\\pard{}\\li{}\\ri{}\\fi{}\\sb{}\\sa{}", align_word(props.align),
                                               rounded_units(props.left_indent, 20),
                                               rounded_units(props.right_indent, 20),
                                               rounded_units(props.first_line_indent, 20),
                                               rounded_units(props.space_before, 20),
                                               rounded_units(props.space_after, 20)));
            seen.clear();
            plain_opening.reset();
        }
        last_format = &format;
        const velmora_doc::attrs::CharProps& chars = resolved.second;
        const std::size_t runs_before = layout.runs.size();
        // Runs overlapping the paragraph; one running on past it stays for the next.
        for (; run != runs_end && run_start < to; ++run, ++run_index) {
            prefetch.reach(run_index, fields);
            const velmora_doc::story::CharRun& r = **run;
            const std::size_t run_end = run_start + r.len;
            const std::size_t a = std::max(run_start, from);
            const std::size_t b = std::min(run_end, to);
            if (a < b) {
                const velmora_doc::story::CharFormat& run_format = r.format();
                auto met = std::find_if(seen.begin(), seen.end(),
                                        [&](const RtfRunSeen& s) { return same_rtf_run(*s.format, run_format); });
                if (met == seen.end()) {
                    if (seen.size() >= kRtfRunsSeen) seen.erase(seen.begin());
                    RtfRunSeen added{.format = &run_format};
                    const velmora_doc::attrs::CharProps props = styles.resolve_char(chars, run_format);
                    if (!hidden_by_conditions(conditions, props.conditions) && props.change != ChangeMark::Deleted) {
                        added.opening = add_opening(rtf_group_opening(props, font_number));
                        added.opening_size = layout.openings.back().size();
                    }
                    seen.push_back(added);
                    met = seen.end() - 1;
                }
                if (met->opening) {
                    layout.runs.push_back(RtfRun{.start = a, .end = b, .opening = *met->opening});
                    layout.control_bytes += met->opening_size + 1;
                }
            }
            if (run_end > to) break;
            run_start = run_end;
        }
        RtfParagraph para{.runs_end = layout.runs.size(), .pard = static_cast<std::uint32_t>(layout.pards.size() - 1)};
        if (layout.runs.size() == runs_before) {
            if (!plain_opening) {
                plain_opening = add_opening(fmt::format("\\plain\\f{}\\fs{} ", font_number(chars.font_family),
                                                        rounded_units(chars.size, 2)));
            }
            para.plain = *plain_opening;
            layout.control_bytes += layout.openings[para.plain].size();
        }
        layout.control_bytes += layout.pards.back().size() + 5;
        layout.paragraphs.push_back(para);
        if (to >= size) break;
        from = to + 1;
    }
    return layout;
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
    StoryTextCursor cursor(story.text);
    const RtfLayout layout = rtf_layout(doc, story, cursor);
    cursor.rewind();

    constexpr std::string_view kHeader = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
    // Room for the text as it is, a quarter more for escapes, and the
    // control words; the output grows when escapes need more.
    ExportOutput out(kHeader.size() + story.text.size() + story.text.size() / 4 + layout.control_bytes + 256);
    out.put(kHeader);
    for (std::size_t f = 0; f < layout.fonts.size(); ++f) {
        out.put("{\\f");
        out.put_number(static_cast<std::int64_t>(f));
        out.put("\\fnil ");
        put_rtf_text(out, layout.fonts[f]);
        out.put(";}");
    }
    out.put("}\n");
    RtfMarkers markers{.story = story};
    std::size_t run = 0;
    for (const RtfParagraph& para : layout.paragraphs) {
        out.put(layout.pards[para.pard]);
        if (run == para.runs_end) out.put(layout.openings[para.plain]);
        for (; run < para.runs_end; ++run) {
            const RtfRun& r = layout.runs[run];
            out.put(layout.openings[r.opening]);
            cursor.each(r.start, r.end, [&](std::string_view part, std::size_t readable) {
                put_rtf_text(out, part, readable, &markers);
            });
            out.put('}');
        }
        out.put("\\par\n");
        ++markers.paragraph;
    }
    out.put('}');
    return std::move(out).finish();
}

std::string plain_text(const Story& story) {
    const std::size_t size = story.text.size();
    // The text, and a carriage return before each line feed.
    ExportOutput out(size + story.paragraph_count() + 16);
    StoryTextCursor cursor(story.text);
    std::size_t paragraph = 0;
    const auto put_kept = [&](std::string_view part, std::size_t readable) {
        std::size_t i = 0;
        while (i < part.size()) {
            const std::size_t plain =
                copy_to_stop<PlainTextStops>(part.substr(i), readable - i, out.room(part.size() - i + 16));
            out.advance(plain);
            i += plain;
            if (i >= part.size()) break;
            const char b = part[i];
            if (b == '\n') {
                out.put("\r\n");
                ++paragraph;
                ++i;
            } else if (b == '\xE2') {
                if (i + 2 < part.size() && part[i + 1] == '\x80' && part[i + 2] == '\xA8') {
                    out.put('\n');
                    i += 3;
                } else {
                    out.put(b);
                    ++i;
                }
            } else if (!is_marker_at(part, i)) {
                out.put(b);
                ++i;
            } else {
                const char32_t c = marker_at(part, i);
                if (is_page_number_marker(c)) {
                    out.put('#');
                } else if (c == velmora_doc::story::marks::kTable) {
                    if (const auto* table = paragraph_table(story, paragraph)) out.put(table_text(*table, "\r\n"));
                }
                i += 3;
            }
        }
    };
    // Text left out still ends its paragraphs.
    const auto put_line_ends = [&](std::string_view part, std::size_t) {
        const char* at = part.data();
        const char* const end = at + part.size();
        while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
            out.put("\r\n");
            ++paragraph;
            ++at;
        }
    };
    // Stretches of runs that are all kept or all tracked deletions; text
    // past the last run is not written.
    const auto deleted = [](const velmora_doc::story::CharRun& run) {
        return run.format().over.change == ChangeMark::Deleted;
    };
    auto run = story.chars.begin();
    const auto runs_end = story.chars.end();
    for (std::size_t pos = 0; pos < size;) {
        std::size_t stretch_end = size;
        bool keep = false;
        if (run != runs_end) {
            keep = !deleted(**run);
            std::size_t end = pos;
            for (; run != runs_end && deleted(**run) != keep; ++run) end += (*run)->len;
            stretch_end = std::min(end, size);
        }
        if (keep) cursor.each(pos, stretch_end, put_kept);
        else cursor.each(pos, stretch_end, put_line_ends);
        pos = stretch_end;
    }
    return std::move(out).finish();
}

}  // namespace velmora_textimport::export_
