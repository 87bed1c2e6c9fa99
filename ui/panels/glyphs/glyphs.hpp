// The Glyphs panel: every character one font face maps, as a grid of
// 30-point cells rendered once into a texture, searchable by character or
// code point; a click inserts the character at the text cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::glyphs {

inline constexpr float kCell = 30;
inline constexpr std::size_t kMostGlyphs = 1200;
inline constexpr std::size_t kMostRecent = 12;

// The panel's state in UI memory ("glyphs_panel").
struct State {
    std::string family;
    std::string style;
    std::string search;
    // Recently inserted characters, newest first.
    std::vector<char32_t> recent;
};

// The mapped characters without the control characters, ascending, each once.
[[nodiscard]] std::vector<char32_t> usable_chars(std::vector<char32_t> chars);
// The characters a search keeps: the one of a "U+…" code point, those the
// text contains, and those whose four-digit hexadecimal code contains it.
[[nodiscard]] std::vector<char32_t> search_chars(std::span<const char32_t> chars, std::string_view search);
// "U+00E9": the code point in upper-case hexadecimal with at least four digits.
[[nodiscard]] std::string code_label(char32_t c);
// `recent` after inserting `c`: first, without repeats, at most 12.
void remember(std::vector<char32_t>& recent, char32_t c);
// Columns of the grid for an available width (at least 1).
[[nodiscard]] std::uint32_t columns_for(float available);

// The panel body.
void show(PanelsApp& app);

// How many grids the panel has rendered since start, and the bytes of the
// textures it keeps.
[[nodiscard]] std::uint64_t grid_renders();
[[nodiscard]] std::uint64_t grid_texture_bytes();

}  // namespace velmora_ui::panels::glyphs
