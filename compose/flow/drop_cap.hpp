// Drop caps and list labels: glyphs put in front of a paragraph's own text.
// A drop cap takes the paragraph's first characters out of the line flow and
// enlarges them to span several lines; a list label (bullet or number) is text
// the paragraph does not contain, shaped apart and put in front of its glyphs.
// Numbered lists with a name continue across paragraphs and stories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/glyph.hpp"
#include "compose/shaping.hpp"
#include "compose/style_table.hpp"
#include "doc/attrs/char_props.hpp"
#include "doc/attrs/tabs.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_doc {
struct Document;
}
namespace velmora_doc::story {
struct Story;
}
namespace velmora_doc::attrs {
struct ParaProps;
}

namespace velmora_compose {

// The most lines a drop cap spans and the most characters it takes.
inline constexpr std::uint32_t kMaxDropCapLines = 25;
inline constexpr std::uint32_t kMaxDropCapChars = 150;

struct DropCap {
    std::vector<shape::Glyph> glyphs;  // scaled, then the word spaces that followed them
    std::size_t end = 0;               // end of the text taken (characters and spaces)
    std::uint32_t lines = 1;
    double width = 0.0;       // advances of the drop-cap glyphs, spaces excluded, tabs resolved
    double left_shift = 0.0;  // the first glyph's left side bearing, when aligning left
    double depth = 0.0;       // the drop cap's baseline below the first line's

    friend bool operator==(const DropCap&, const DropCap&) = default;
};

// The drop-cap settings of a paragraph.
struct DropCapParams {
    std::size_t end = 0;  // where the drop-cap characters end
    std::uint32_t lines = 0;
    bool snap_to_grid = false;
    double leading = 0.0;     // the paragraph's line advance
    double cap_height = 0.0;  // of the paragraph's default face at its size
    double grid_increment = 0.0;
    bool align_left = false;
    std::span<const velmora_doc::attrs::TabStop> tabs;
    double start_indent = 0.0;
};

// Cuts the drop-cap glyphs (those whose cluster starts before `params.end`)
// off the front of `glyphs`, with the word spaces right after them, and scales
// them; none when no glyph qualifies (the glyphs stay as they are).
[[nodiscard]] std::optional<DropCap> split_drop_cap(velmora_fonts::fontdb::FontDb& db,
                                                    std::vector<shape::Glyph>& glyphs, const DropCapParams& params);

// Where the drop-cap characters of a paragraph end: its first
// min(chars, 150) characters (trailing line feeds left out), extended to the
// end of the grapheme cluster the last one belongs to. `text` is the
// paragraph's text; the answer counts bytes from its start.
[[nodiscard]] std::size_t drop_cap_extent(std::string_view text, std::uint32_t chars);

// Shapes `label` on its own with the label's character properties and puts
// its glyphs in front of `glyphs`, each standing for no text (cluster the
// paragraph's start, length 0); `mark` marks them as label glyphs. Answers
// the number of glyphs put in front.
std::size_t prepend_label(const velmora_fonts::fontdb::ScopedFonts& fonts, std::vector<shape::Glyph>& glyphs,
                          std::string_view label, std::size_t para_start, const velmora_doc::attrs::CharProps& props,
                          const shape::ShapeOptions& options, shape::StyleTable& table, bool mark);

// The number of a paragraph in a named list.
struct ListNumber {
    bool numbered = false;
    std::uint32_t number = 0;

    friend bool operator==(const ListNumber&, const ListNumber&) = default;
};

// Numbers of the paragraphs of named numbered lists, one entry per paragraph:
// a list seen first in this story counts on from where it stood at the end
// of the stories before (when it continues across stories).
[[nodiscard]] std::vector<ListNumber> named_list_numbers(
    const velmora_doc::Document& doc, const velmora_doc::story::Story& story,
    std::span<const std::pair<std::size_t, std::size_t>> ranges,
    std::span<const velmora_doc::attrs::ParaProps* const> props);

// The next number of a list counter: `start_at` (0 counting as 1) when set,
// else the counter plus one, saturating.
[[nodiscard]] std::uint32_t next_list_number(std::uint32_t counter, std::optional<std::uint32_t> start_at);

// The list label paragraph `p` shows (`has_text`: whether it holds any text;
// an empty one shows none), with `named` the numbers of named lists by
// paragraph. `counter` is the number of the unnamed numbered list running
// before it: a numbered paragraph with text moves it on, a paragraph outside
// any list sets it back to 0.
[[nodiscard]] std::optional<std::string> list_label(const velmora_doc::attrs::ParaProps& props, std::size_t p,
                                                    bool has_text, std::span<const ListNumber> named,
                                                    std::uint32_t& counter);

}  // namespace velmora_compose
