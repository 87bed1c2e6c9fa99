// The shaping driver: text in one face becomes positioned glyphs, cut first
// into runs of one direction and one script. Lengths are unscaled font units, y up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/face.hpp"

namespace velmora_fonts {

struct ShapedGlyph {
    std::uint64_t cluster = 0;
    std::uint32_t glyph_id = 0;
    std::int32_t x_advance = 0;
    std::int32_t y_advance = 0;
    std::int32_t x_offset = 0;
    std::int32_t y_offset = 0;
    bool safe_to_insert_tatweel = false;
    bool rtl = false;
    friend bool operator==(const ShapedGlyph&, const ShapedGlyph&) = default;
};

// What surrounds the text given to the driver.
struct ShapeContext {
    std::string before;
    std::string after;
    std::optional<std::string> language;  // absent or empty: none
};

// One OpenType feature setting: tag, value (1 on, 0 off) and the cluster range it covers.
struct FeatureSetting {
    sfnt::Tag tag = 0;
    std::uint32_t value = 1;
    std::uint32_t start = 0;
    std::uint32_t end = 0xFFFFFFFF;
};

// Maps each character before it reaches the shaper (clusters keep the original offsets).
using CharMap = char32_t (*)(char32_t);
[[nodiscard]] char32_t identity_map(char32_t c);
// The first character of the full upper-case mapping ("ß" → "S").
[[nodiscard]] char32_t all_caps_map(char32_t c);

// A Unicode script (the ICU script code, which fits a byte).
enum class Script : std::uint8_t {};
// The ISO 15924 code of a script ("Latn", "Zyyy").
[[nodiscard]] std::string_view script_tag(Script s);

struct DirectionRun {
    std::size_t start = 0;
    std::size_t end = 0;
    bool rtl = false;
    Script script{};
    friend bool operator==(const DirectionRun&, const DirectionRun&) = default;
};

// Runs of one embedding-level parity and one script, covering the text.
[[nodiscard]] std::vector<DirectionRun> direction_runs(std::string_view text);
// The same into a list of the caller's (emptied first, its room kept).
void direction_runs_into(std::vector<DirectionRun>& runs, std::string_view text);

namespace detail {
// Whether this thread's shaping asks the faces' glyph caches (on unless turned off): off, the
// shaper reads the faces' own fonts, the reference the tests hold the caches to.
void use_glyph_caches(bool on);
// The same, with every paragraph resolved by ICU's bidi algorithm, never by the implicit-rules
// path that serves plain paragraphs (the reference the tests hold that path to).
[[nodiscard]] std::vector<DirectionRun> direction_runs_with_icu(std::string_view text);
}  // namespace detail

[[nodiscard]] std::vector<ShapedGlyph> shape_with_context(const fontdb::FontFace& face, std::string_view text,
                                                          const std::vector<FeatureSetting>& features, CharMap char_map,
                                                          const ShapeContext& context);
// The same, appended to `out` (clusters still count from the text's start).
void shape_with_context_into(std::vector<ShapedGlyph>& out, const fontdb::FontFace& face, std::string_view text,
                             const std::vector<FeatureSetting>& features, CharMap char_map,
                             const ShapeContext& context);

// Top-to-bottom shaping of an upright segment with the face's vertical metrics.
[[nodiscard]] std::vector<ShapedGlyph> shape_vertical(const fontdb::FontFace& face, std::string_view text,
                                                      const std::vector<FeatureSetting>& features, CharMap char_map,
                                                      const ShapeContext& context);

}  // namespace velmora_fonts
