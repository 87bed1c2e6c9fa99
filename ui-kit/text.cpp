/*
 * Turns a layout request into positioned rows of text and draws them into a Dear ImGui draw list.
 * A request is cut into atoms, one per character or one per shaped right-to-left section; the
 * atoms are broken into rows, cut short with an overflow character when there are too many rows,
 * then merged into runs with coordinates. `layout` puts a per-context memory in front of that
 * work, keyed by a hash of the request and emptied when the font generation changes. Results are
 * immutable and shared, so a caller may keep one after the memory has dropped it.
 */
#include "ui-kit/text.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/utf8.hpp"
#include "ui-kit/context.hpp"

namespace velmora_ui::kit {
namespace {

// One unit of row breaking: a character, or a whole shaped run.
struct LayoutAtom {
    // Index into the job's `sections`. Atoms hold an index and byte offsets instead of pointers,
    // so they can move between rows freely.
    std::size_t section = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    float width = 0;
    float lead = 0;  // the section's leading space, before its first atom
    bool space = false;
    // A line feed that ends its row. It stays in the list with zero width, so the byte position
    // after it is known when an empty row follows.
    bool newline = false;
    std::optional<ShapedRun> shaped;
    std::string overflow;  // the overflow character, outside the text
};

// A result with the last frame that asked for it, which decides when `layout` drops it.
struct CachedLayout {
    GalleyPtr galley;
    int last_frame = 0;
};

// State `layout` keeps per context. `generation` is the font generation the entries were laid out
// with; `frame` is the frame of the last sweep, so the sweep runs once a frame however many texts
// are laid out.
struct FontSystemMemory {
    std::unordered_map<std::uint64_t, CachedLayout> entries;
    std::uint64_t generation = 0;
    int frame = -1;
};

// A 64-bit FNV-1a hash: XOR in a byte, then multiply. The result depends on the order of the
// calls.
class TextHasher {
public:
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            state_ ^= p[i];
            state_ *= 0x100000001B3ULL;
        }
    }
    // Hashes the object's raw bytes, so it suits types without padding or pointers, such as
    // numbers, enums and the four-byte `Color32`. Strings go through `text`, and an optional is
    // split into its presence and its value.
    template <class T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
    // The length goes first so that neighbouring strings cannot run together: "ab" then "c" has
    // the same bytes as "a" then "bc", but other lengths.
    void text(std::string_view s) {
        value(s.size());
        bytes(s.data(), s.size());
    }
    [[nodiscard]] std::uint64_t result() const { return state_; }

private:
    std::uint64_t state_ = 0xCBF29CE484222325ULL;
};

// Accepts letters of the Unicode bidi classes R and AL. Arabic-Indic digits have class AN, so a
// text of those digits alone does not count as right-to-left.
bool strong_rtl_char(char32_t c) {
    const auto direction = u_charDirection(static_cast<UChar32>(c));
    return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

// The letter found becomes the probe that `layout_uncached` hands to the shaper. The loop ends
// because `decode` moves `at` forward.
std::optional<char32_t> first_rtl_char(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t c = base::utf8::decode(text, at);
        if (strong_rtl_char(c)) return c;
    }
    return std::nullopt;
}

// Scales the advance from the font's built size to the requested one: with a FontSize of 26 and a
// size of 13, an advance of 14 becomes 7, and the spacing is added unscaled. Code points above
// U+FFFF are measured as U+FFFD. Without a font the width is 0, spacing included.
float char_advance(ImFont* font, float size, char32_t c, float spacing) {
    if (font == nullptr) return 0;
    const ImWchar code = c <= 0xFFFF ? static_cast<ImWchar>(c) : static_cast<ImWchar>(0xFFFD);
    return font->GetCharAdvance(code) * (size / font->FontSize) + spacing;
}

float format_height(ImGuiContext* context, const TextFormat& format) {
    if (format.line_height) return *format.line_height;
    return row_height(context, format.font);
}

TextFormat default_format() { return TextFormat{}; }

// Breaks the atoms into rows of at most `max_width`, at line feeds and, unless
// breaking anywhere, after spaces.
std::vector<std::vector<LayoutAtom>> break_rows(std::vector<LayoutAtom> atoms, const LayoutJob& job) {
    // Starting with one row means that a text without atoms still yields a row, which later gets a
    // height.
    std::vector<std::vector<LayoutAtom>> rows(1);
    float x = 0;
    const float limit = std::isnan(job.wrap.max_width) ? std::numeric_limits<float>::infinity() : job.wrap.max_width;
    for (LayoutAtom& atom : atoms) {
        if (atom.newline) {
            rows.back().push_back(std::move(atom));
            rows.emplace_back();
            x = 0;
            continue;
        }
        std::vector<LayoutAtom>& row = rows.back();
        const float w = atom.lead + atom.width;
        // The first atom of a row is placed even when it is wider than the limit, since a fresh
        // row would not help it. Spaces may hang past the limit, so the space at a break stays on
        // the upper row.
        if (x + w > limit && !row.empty() && !atom.space) {
            std::size_t cut = row.size();
            // Cuts after the last space, or in front of the new atom when the row has none. With a
            // limit of 50 and atoms 10 wide, "ab cdef" reaches 50 at "d"; "e" would make 60, so
            // the cut is 3, "cd" moves down, x restarts at 20, and the rows become "ab " and
            // "cdef".
            if (!job.wrap.break_anywhere) {
                for (std::size_t i = row.size(); i-- > 0;) {
                    if (row[i].space) {
                        cut = i + 1;
                        break;
                    }
                }
            }
            std::vector<LayoutAtom> next(std::make_move_iterator(row.begin() + static_cast<std::ptrdiff_t>(cut)),
                                         std::make_move_iterator(row.end()));
            row.erase(row.begin() + static_cast<std::ptrdiff_t>(cut), row.end());
            x = 0;
            for (const LayoutAtom& moved : next) x += moved.lead + moved.width;
            // This may reallocate `rows` and leave the reference `row` dangling, so the atom is
            // added through `rows.back()` below.
            rows.push_back(std::move(next));
        }
        x += w;
        rows.back().push_back(std::move(atom));
    }
    return rows;
}

float atoms_width(const std::vector<LayoutAtom>& atoms) {
    float w = 0;
    for (const LayoutAtom& atom : atoms)
        if (!atom.newline) w += atom.lead + atom.width;
    return w;
}

}  // namespace

// Divides the alpha back out, rounding to nearest: red 64 at alpha 128 gives (16320 + 64) / 128 =
// 128. The cap at 255 covers channels larger than their alpha, and the early return avoids
// dividing by zero.
std::uint32_t to_imgui(Color32 color) {
    if (color.a == 0) return 0;
    const auto straight = [&](std::uint8_t c) {
        return static_cast<std::uint32_t>(std::min(255, (c * 255 + color.a / 2) / color.a));
    };
    return IM_COL32(straight(color.r), straight(color.g), straight(color.b), color.a);
}

LayoutJob LayoutJob::single(std::string text, TextFormat format, float max_width) {
    LayoutJob job;
    // The size is read before the text is moved into the job; in the other order the section could
    // end up empty.
    job.sections.push_back({0, 0, text.size(), std::move(format)});
    job.text = std::move(text);
    job.wrap.max_width = max_width;
    // Line feeds start no rows in such a job; they are measured as spaces, so new rows come from
    // the width limit alone.
    job.break_on_newline = false;
    return job;
}

// Sections store byte offsets, so the earlier ones stay valid when `text` reallocates.
void LayoutJob::append(std::string_view more, float leading_space, TextFormat format) {
    const std::size_t begin = text.size();
    text.append(more);
    sections.push_back({leading_space, begin, text.size(), std::move(format)});
}

// Mixes in list sizes ahead of their items, for the same reason as string lengths. A field left
// out here could not return a wrong result, because `layout` also compares the jobs, but requests
// differing just in that field would keep replacing each other in the memory.
std::uint64_t hash_job(const LayoutJob& job) {
    TextHasher h;
    h.text(job.text);
    h.value(job.sections.size());
    for (const Section& s : job.sections) {
        h.value(s.leading_space);
        h.value(s.begin);
        h.value(s.end);
        const TextFormat& f = s.format;
        h.value(f.font.size);
        h.value(f.font.family.kind);
        h.text(f.font.family.name);
        h.value(f.extra_letter_spacing);
        // Presence is hashed apart from the value, because an unset height and an explicit 0 both
        // give 0 on the next line.
        h.value(f.line_height.has_value());
        h.value(f.line_height.value_or(0));
        h.value(f.color);
        h.value(f.background);
        h.value(f.italics);
        h.value(f.valign);
        h.value(f.variations.size());
        for (const Variation& v : f.variations) {
            h.text(v.tag);
            h.value(v.value);
        }
    }
    h.value(job.wrap.max_width);
    h.value(job.wrap.max_rows);
    h.value(job.wrap.break_anywhere);
    h.value(job.wrap.overflow_character.has_value());
    h.value(job.wrap.overflow_character.value_or(0));
    h.value(job.first_row_min_height);
    h.value(job.break_on_newline);
    h.value(job.halign);
    h.value(job.justify);
    h.value(job.round_output_to_pixels);
    return h.result();
}

// `find_font` fills in the size returned here. Without a font the height is estimated, 14 for a
// size of 10, so rows do not collapse.
float row_height(ImGuiContext* context, const FontId& font) {
    float size = 0;
    if (find_font(context, font, &size) == nullptr) return font.size * 1.4F;
    return size;
}

// Takes the job by value because it clamps the sections and finally moves the job into the result.
// Views into `job.text` must not be used after that move.
GalleyPtr layout_uncached(ImGuiContext* context, LayoutJob job) {
    // Sections inside the text, in order.
    for (Section& s : job.sections) {
        // The end is clamped first and the begin against it, so `substr` below cannot throw: in a
        // text of 5 bytes, a section 7 to 9 becomes 5 to 5, which is empty.
        s.end = std::min(s.end, job.text.size());
        s.begin = std::min(s.begin, s.end);
    }
    std::vector<LayoutAtom> atoms;
    for (std::size_t si = 0; si < job.sections.size(); ++si) {
        const Section& section = job.sections[si];
        const std::string_view text = std::string_view(job.text).substr(section.begin, section.end - section.begin);
        note_text(context, text);
        float size = 0;
        ImFont* font = find_font(context, section.format.font, &size);
        float lead = section.leading_space;
        // A right-to-left run of one row is shaped as a whole.
        if (const auto probe = first_rtl_char(text);
            probe && text.find('\n') == std::string_view::npos && text.find('\r') == std::string_view::npos) {
            // A shaped section is a single atom, so wrapping can move it to another row but not
            // split it. If the shaper returns nothing, the section falls through to the
            // per-character path.
            if (auto run = shape_rtl(context, section.format.font, text, *probe)) {
                LayoutAtom atom{si, section.begin, section.end, run->width, lead};
                atom.shaped = std::move(run);
                atoms.push_back(std::move(atom));
                continue;
            }
        }
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t begin = at;
            char32_t c = base::utf8::decode(text, at);
            LayoutAtom atom{si, section.begin + begin, section.begin + at, 0, lead};
            // The leading space belongs to the section's first character; clearing it keeps it
            // from being repeated.
            lead = 0;
            if (c == '\n' || c == '\r') {
                if (job.break_on_newline && c == '\n') {
                    atom.newline = true;
                    atoms.push_back(std::move(atom));
                    continue;
                }
                if (job.break_on_newline) continue;  // the carriage return of a line break
                // Measured as a space, the character also becomes a place to wrap.
                c = ' ';
            }
            atom.space = base::utf8::is_white_space(c);
            atom.width = char_advance(font, size, c, section.format.extra_letter_spacing);
            atoms.push_back(std::move(atom));
        }
    }

    std::vector<std::vector<LayoutAtom>> rows = break_rows(std::move(atoms), job);
    Galley galley;
    if (rows.size() > job.wrap.max_rows) {
        // With `max_rows` at 0 no row is left, so the result is marked elided and carries no
        // overflow character.
        rows.resize(job.wrap.max_rows);
        galley.elided = true;
        if (!rows.empty() && job.wrap.overflow_character) {
            std::vector<LayoutAtom>& last = rows.back();
            while (!last.empty() && last.back().newline) last.pop_back();
            const TextFormat format = !last.empty()                ? job.sections[last.back().section].format
                                      : !job.sections.empty()       ? job.sections.front().format
                                                                    : default_format();
            float size = 0;
            ImFont* font = find_font(context, format.font, &size);
            LayoutAtom overflow{last.empty() ? 0 : last.back().section, 0, 0,
                                char_advance(font, size, *job.wrap.overflow_character, 0)};
            base::utf8::append(overflow.overflow, *job.wrap.overflow_character);
            note_text(context, overflow.overflow);
            // Atoms go from the end until the overflow character fits: with a limit of 50, a row
            // of five atoms 10 wide and an overflow width of 10, one atom is dropped, since 40 +
            // 10 is not above 50. A shaped atom goes as a whole.
            const float limit = std::isnan(job.wrap.max_width) ? 0 : job.wrap.max_width;
            while (!last.empty() && atoms_width(last) + overflow.width > limit) last.pop_back();
            // The loop below looks up the section of this atom, so it can be placed only if the
            // job has one.
            if (!job.sections.empty()) last.push_back(std::move(overflow));
        }
    }

    float y = 0;
    float widest = 0;
    std::size_t text_at = 0;
    for (std::size_t ri = 0; ri < rows.size(); ++ri) {
        std::vector<LayoutAtom>& atoms_of_row = rows[ri];
        Row row;
        // An empty row starts where the atoms before it ended: for "a\n" the second row begins at
        // byte 2, after the line feed.
        row.begin = atoms_of_row.empty() ? text_at : atoms_of_row.front().begin;
        float height = 0;
        float x = 0;
        for (LayoutAtom& atom : atoms_of_row) {
            if (atom.newline) continue;
            const Section& section = job.sections[atom.section];
            height = std::max(height, format_height(context, section.format));
            x += atom.lead;
            // Extends the previous run only when font, colour and byte position carry on without a
            // gap. Shaped runs, the overflow character and atoms with leading space need a run of
            // their own, because a run has one x position.
            const bool joins = !row.runs.empty() && !atom.shaped && !row.runs.back().shaped && atom.overflow.empty() &&
                               atom.lead == 0 && row.runs.back().font == section.format.font &&
                               row.runs.back().color == section.format.color && row.end == atom.begin;
            if (joins) {
                row.runs.back().text.append(job.text, atom.begin, atom.end - atom.begin);
                row.runs.back().width += atom.width;
            } else {
                Run run{section.format.font, section.format.color, x, atom.width};
                if (atom.shaped) {
                    run.glyphs = std::move(atom.shaped->glyphs);
                    run.shaped = true;
                } else if (!atom.overflow.empty()) {
                    run.text = atom.overflow;
                } else {
                    run.text.assign(job.text, atom.begin, atom.end - atom.begin);
                    if (!job.break_on_newline)
                        std::replace_if(run.text.begin(), run.text.end(), [](char c) { return c == '\n' || c == '\r'; },
                                        ' ');
                }
                row.runs.push_back(std::move(run));
            }
            // The overflow character is not in the job's text, so it must not change the byte
            // range.
            if (atom.overflow.empty()) row.end = atom.end;
            x += atom.width;
        }
        if (row.end < row.begin) row.end = row.begin;
        text_at = atoms_of_row.empty() ? text_at : atoms_of_row.back().end;
        if (height == 0) {
            // An empty row takes the height of the section holding its place.
            const Section* holder = nullptr;
            // The loop does not stop at the first match, so where two sections touch, the later
            // one sets the height.
            for (const Section& s : job.sections)
                if (s.begin <= row.begin && row.begin <= s.end) holder = &s;
            height = format_height(context, holder != nullptr ? holder->format
                                            : job.sections.empty() ? default_format()
                                                                   : job.sections.back().format);
        }
        if (ri == 0) height = std::max(height, job.first_row_min_height);
        row.height = height;
        row.rect = {0, y, x, y + height};
        widest = std::max(widest, x);
        y += height;
        galley.rows.push_back(std::move(row));
    }
    // Alignment needs the widest row, known only after the loop above. Centring a row of 60 in a
    // width of 100 shifts it by 20.
    for (Row& row : galley.rows) {
        const float shift = job.halign == Align::Min      ? 0
                            : job.halign == Align::Center ? (widest - row.rect.width()) / 2
                                                          : widest - row.rect.width();
        row.rect.min_x += shift;
        row.rect.max_x += shift;
    }
    galley.rect = {0, 0, widest, y};
    galley.mesh_bounds = galley.rect;
    galley.job = std::move(job);
    return std::make_shared<const Galley>(std::move(galley));
}

GalleyPtr layout(ImGuiContext* context, const LayoutJob& job) {
    FontSystemMemory& memory = context_value<FontSystemMemory>(context, "velmora.kit.font-system");
    const std::uint64_t generation = font_generation(context);
    const int frame = context != nullptr ? context->FrameCount : 0;
    // Kept results hold positions measured with the old fonts, so a new generation empties the
    // memory before the lookup.
    if (generation != memory.generation) {
        memory.entries.clear();
        memory.generation = generation;
    }
    // In frame 10, entries last used in frame 9 or 10 stay and those from frame 8 go.
    if (frame != memory.frame) {
        // Results nobody asked for in the previous frame go.
        std::erase_if(memory.entries, [&](const auto& entry) { return entry.second.last_frame < frame - 1; });
        memory.frame = frame;
    }
    const std::uint64_t key = hash_job(job);
    auto found = memory.entries.find(key);
    // Different requests can share a hash, so the full comparison decides whether this is a hit.
    if (found != memory.entries.end() && found->second.galley->job == job) {
        found->second.last_frame = frame;
        return found->second.galley;
    }
    GalleyPtr made = layout_uncached(context, job);
    // Replaces an entry with the same key; holders of the earlier result still own it through
    // their shared pointer.
    memory.entries[key] = CachedLayout{made, frame};
    return made;
}

// The parts must not be null. Rows keep their x positions and their byte ranges, which still count
// from each part's own text.
Galley stack_rows(const std::vector<GalleyPtr>& rows, LayoutJob job, float pixels_per_point) {
    Galley out;
    out.pixels_per_point = pixels_per_point;
    float y = 0;
    float widest = 0;
    for (const GalleyPtr& part : rows) {
        for (const Row& row : part->rows) {
            Row moved = row;
            // Rows are placed relative to their part's top edge: a row 5 below the top of a part
            // that starts at y = 40 lands at 45.
            moved.rect.min_y = y + (row.rect.min_y - part->rect.min_y);
            moved.rect.max_y = moved.rect.min_y + row.rect.height();
            widest = std::max(widest, moved.rect.max_x);
            out.rows.push_back(std::move(moved));
        }
        y += part->rect.height();
        out.elided = out.elided || part->elided;
    }
    out.rect = {0, 0, widest, y};
    out.mesh_bounds = out.rect;
    out.job = std::move(job);
    return out;
}

void paint(ImGuiContext* context, ImDrawList& draw, const Galley& galley, float x, float y,
           std::optional<Color32> color, float alpha) {
    for (const Row& row : galley.rows) {
        for (const Run& run : row.runs) {
            float size = 0;
            ImFont* font = find_font(context, run.font, &size);
            if (font == nullptr) continue;
            Color32 c = color.value_or(run.color);
            const auto scaled = [&](std::uint8_t v) {
                return static_cast<std::uint8_t>(std::clamp(std::lround(v * alpha), 0L, 255L));
            };
            // The colours are premultiplied, so alpha scales the four channels alike; scaling
            // `c.a` alone would brighten the straight colour computed by `to_imgui`.
            c = {scaled(c.r), scaled(c.g), scaled(c.b), scaled(c.a)};
            const ImU32 col = to_imgui(c);
            const float left = x + row.rect.min_x + run.x;
            // Puts text at the bottom of its row: in a row 20 high, a size of 13 starts 7 below
            // the top, so runs of different sizes share a lower edge.
            const float top = y + row.rect.min_y + (row.height - size);
            if (run.shaped) {
                for (const ShapedGlyph& glyph : run.glyphs)
                    font->RenderChar(&draw, size, ImVec2(left + glyph.x, top + glyph.y), col,
                                     static_cast<ImWchar>(glyph.code));
            } else if (!run.text.empty()) {
                draw.AddText(font, size, ImVec2(left, top), col, run.text.data(), run.text.data() + run.text.size());
            }
        }
    }
}

}  // namespace velmora_ui::kit
