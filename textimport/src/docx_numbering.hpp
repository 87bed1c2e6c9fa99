// Word list definitions ("word/numbering.xml"): abstract definitions of up to
// nine levels and the numbering instances paragraphs point to, turned
// paragraph by paragraph, in reading order, into list attributes and numbers.
// The running counters live here, so numbering continues across paragraphs,
// tables and the instances that share a definition, as the calls arrive.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "doc/attrs/para_attrs.hpp"
#include "textimport/src/package.hpp"

namespace velmora_textimport::docx_numbering {

inline constexpr std::size_t kLevels = 9;
// Most abstract definitions and most instances taken from one part.
inline constexpr std::size_t kMaxDefinitions = 10'000;
// Level texts are cut to this many characters.
inline constexpr std::size_t kMaxLevelText = 64;

struct LevelFormat {
    enum class Kind : std::uint8_t { Number, Bullet, Blank };
    Kind kind = Kind::Number;
    velmora_doc::attrs::NumberStyle style = velmora_doc::attrs::NumberStyle::Arabic;  // of a number level
    friend bool operator==(const LevelFormat&, const LevelFormat&) = default;
};

enum class Suffix : std::uint8_t { Tab, Space, Nothing };

// One level of a list; indents in points.
struct Level {
    LevelFormat format;
    std::uint32_t start = 1;
    std::optional<std::uint32_t> restart;
    std::string text;
    Suffix suffix = Suffix::Tab;
    bool legal = false;
    bool picture_bullet = false;
    std::optional<std::string> font;
    std::optional<double> left;
    std::optional<double> first_line;
};

using Levels = std::array<std::optional<Level>, kLevels>;

// A numbering instance.
struct Num {
    std::string abstract_id;
    std::array<std::optional<std::uint32_t>, kLevels> start_overrides;
    Levels level_overrides;
};

struct Numbering {
    std::unordered_map<std::string, Levels> abstracts;
    std::unordered_map<std::string, Num> nums;
    // Running numbers by counter key; empty after parsing.
    std::unordered_map<std::string, std::array<std::optional<std::uint32_t>, kLevels>> counters;

    // The definitions of the part's document element; what cannot be read is skipped.
    [[nodiscard]] static Numbering parse(const docx::El& root);

    // The list attributes and number of a paragraph of instance `num_id` at
    // level `ilvl`, advancing the counters; none when the file defines no such
    // list level.
    [[nodiscard]] std::optional<std::pair<velmora_doc::attrs::ParaAttrs, std::uint32_t>> next(std::string_view num_id,
                                                                                             std::uint32_t ilvl);
};

[[nodiscard]] Level parse_level(const docx::El& lvl);

// Trimmed, a signed decimal integer clamped to 0 .. 4294967295; none when absent or unreadable.
[[nodiscard]] std::optional<std::uint32_t> parse_u32(std::optional<std::string_view> text);

// The bullet text of a bullet level's text in its font (symbol fonts' private
// characters mapped to their Unicode look-alikes).
[[nodiscard]] std::string bullet_char(std::string_view text, const std::optional<std::string>& font);

}  // namespace velmora_textimport::docx_numbering
