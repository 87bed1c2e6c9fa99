// What the three line breakers share: a paragraph's justification and
// hyphenation settings reduced to the numbers they need, the box, glue and
// penalty items of the total-fit breaker, the elasticity of a glyph, hanging
// punctuation, the CJK pair rule and the two built-in kinsoku sets. The
// breakers agree on where a line may end because they all decide it here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/glyph.hpp"

namespace velmora_doc::attrs {
struct ParaProps;
}

namespace velmora_compose::breaker {

// Elasticity by source, in this order: word spacing, letter spacing, glyph scaling.
using Elastic = std::array<double, 3>;
inline constexpr std::size_t kWordSource = 0;
inline constexpr std::size_t kLetterSource = 1;
inline constexpr std::size_t kGlyphSource = 2;

// A minimum, desired and maximum setting.
struct SpacingRange {
    double min = 0.0;
    double desired = 0.0;
    double max = 0.0;
};

struct Spacing {
    SpacingRange word_space{0.8, 1.0, 1.33};  // fractions of the space width
    SpacingRange letter_space{0.0, 0.0, 0.0};  // fractions of the space width
    SpacingRange glyph_scale{1.0, 1.0, 1.0};   // 1 = 100 %
    double hyphen_penalty = 275.0;
    double ragged_stretch = 24.0;  // points
    double zone = 0.0;             // points; above 0 only for the single-line composer in ragged text
    std::uint32_t hyph_limit = 3;  // most consecutive hyphenated lines; 0 = no limit
    // Consecutive hyphenated lines just before the first line broken: those a
    // paragraph ended its earlier column or frame with, counted against the limit.
    std::uint32_t hyphens_before = 0;
    bool justify = false;
    bool hanging = false;  // hanging punctuation
    bool korean_breaks = false;

    // A paragraph's settings, from its resolved properties and its character size (points).
    [[nodiscard]] static Spacing from_props(const velmora_doc::attrs::ParaProps& props, double char_size);

    // How far one glyph may stretch and shrink, by source (all 0 in ragged text
    // and for fixed-width glyphs).
    struct BoxElastic {
        Elastic stretch{};
        Elastic shrink{};
    };
    [[nodiscard]] BoxElastic box_elastic(const shape::Glyph& glyph) const;
};

enum class ItemKind : std::uint8_t { Box, Glue, Penalty };

inline constexpr double kForbidBreak = 10000.0;
inline constexpr double kForceBreak = -10000.0;

struct Item {
    double width = 0.0;  // natural width; on a penalty the width added when a line ends there
    Elastic stretch{};
    Elastic shrink{};
    double penalty = 0.0;  // 10000 forbids a break, −10000 forces one
    double hang = 0.0;     // box: left hang at a line start; glue, penalty: right reach at a line end
    std::int64_t last_space = -1;  // hyphen penalty: break item of the nearest earlier word space
    ItemKind kind = ItemKind::Box;
    bool flagged = false;      // a line ending here ends with a hyphen
    bool adds_hyphen = false;  // a hyphen glyph is added at the line end
    bool emergency = false;    // an emergency break inside an over-long word

    friend bool operator==(const Item&, const Item&) = default;
};

// The items of a paragraph and, per item, the glyph index a line that ends there ends at.
struct ItemList {
    std::vector<Item> items;
    std::vector<std::size_t> glyph_index;
};

// Builds the items of a non-empty paragraph. Entries past the end of either
// flag list count as false.
[[nodiscard]] ItemList items(std::span<const shape::Glyph> glyphs, const std::vector<bool>& hyphenate_after,
                             const std::vector<bool>& emergency_after, const Spacing& spacing);
// The same into a list of the caller's (emptied first, its room kept).
void items_into(ItemList& list, std::span<const shape::Glyph> glyphs, const std::vector<bool>& hyphenate_after,
                const std::vector<bool>& emergency_after, const Spacing& spacing);

// Appends an in-word break: the penalty alone in justified text; in ragged
// text a forbidding penalty, the ragged stretch, the penalty and the stretch
// taken back. Every appended item maps to `glyph_index`.
void push_inword(ItemList& list, const Item& penalty, std::size_t glyph_index, bool justified, double ragged_stretch);

// How far a glyph may hang past the right edge at a line end.
[[nodiscard]] double right_hang(const shape::Glyph& glyph, bool hanging);

// How far a character of the given advance may hang past the left edge at a line start.
[[nodiscard]] double hang_left(char32_t c, double advance);

// Whether the CJK rules admit a break between two glyphs (kinsoku aside).
[[nodiscard]] bool cjk_pair(const shape::Glyph& glyph, const shape::Glyph& next, bool korean_breaks);

// The built-in kinsoku sets.
inline constexpr std::string_view kNotAtLineStart =
    "\u3001\u3002\uff0c\uff0e\u30fb\uff1a\uff1b\uff1f\uff01\u30fc\uff09\u300d\u300f\u3011\u3015\u3009\u300b\uff5d"
    "\uff3d\u3019\u3017\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308e\u30a1\u30a3\u30a5\u30a7\u30a9"
    "\u30c3\u30e3\u30e5\u30e7\u30ee\u30f5\u30f6\u3005\u303b\u309d\u309e\u30fd\u30fe!),.:;?]}";
inline constexpr std::string_view kNotAtLineEnd = "\uff08\u300c\u300e\u3010\u3014\u3008\u300a\uff5b\uff3b\u3018\u3016([{";

[[nodiscard]] bool not_at_line_start(char32_t c);
[[nodiscard]] bool not_at_line_end(char32_t c);

// U+0020, U+2002 to U+200A, and U+3000 when the glyph counts it as a word space.
[[nodiscard]] bool is_space_like(const shape::Glyph& glyph);

// Column, frame, page, odd-page and even-page breaks, and the line separator.
[[nodiscard]] constexpr bool is_forced_break(char32_t c) {
    return c == 0xE002 || c == 0xE003 || c == 0xE004 || c == 0xE011 || c == 0xE012 || c == 0x2028;
}

// A line may end after this glyph as far as the glyph itself is concerned.
[[nodiscard]] inline bool may_break_after(const shape::Glyph& glyph) { return !glyph.no_break && glyph.may_break != 0; }

// The break mark of a glyph that ends a word of text written without spaces between its
// words (Thai, Lao, Khmer, Burmese), where a line may end with no hyphen.
inline constexpr std::uint8_t kWordBreak = 3;
[[nodiscard]] inline bool word_break_after(const shape::Glyph& glyph) {
    return may_break_after(glyph) && glyph.may_break == kWordBreak;
}

// Marks the breaks the text itself rules on: never after a glyph whose next cluster
// continues a character cluster (a base and its marks, an Indic conjunct), and a word
// break after each word of Thai, Lao, Khmer and Burmese as a dictionary finds them.
// `text` is the story text the glyphs' clusters index.
void mark_text_breaks(std::string_view text, std::span<shape::Glyph> glyphs);

// The width of a hyphen added after a glyph, in its face (0.33 × its size
// without a face), through a per-face cache that lives for one paragraph.
class HyphenWidths {
public:
    [[nodiscard]] double of(const shape::Glyph& glyph);

private:
    std::vector<std::pair<std::uint32_t, double>> advances_;  // face identity → font units
};

}  // namespace velmora_compose::breaker
