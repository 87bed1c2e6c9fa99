// OpenType feature lists: the "otfFeatures" character attribute. An element
// that is a feature tag ("dlig", "ss01") turns that feature on; "-" and a tag
// ("-liga") turns off a feature that is on by default. These functions read
// and edit the list only; they know nothing of fonts and do not check tags.
// They keep the order of the elements they leave and append new ones at the end.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora_doc::otf {

using FeatureList = std::vector<std::string>;

// A figure style: its name (used by the functions and commands), its label in
// the user interface, the feature tags that select it and its IDML name.
struct FigureStyle {
    std::string_view name;
    std::string_view label;
    std::span<const std::string_view> tags;
    std::string_view idml;
};

namespace detail {
inline constexpr std::array<std::string_view, 2> kTabularLining{"tnum", "lnum"};
inline constexpr std::array<std::string_view, 2> kProportionalOldstyle{"pnum", "onum"};
inline constexpr std::array<std::string_view, 2> kProportionalLining{"pnum", "lnum"};
inline constexpr std::array<std::string_view, 2> kTabularOldstyle{"tnum", "onum"};
}  // namespace detail

inline constexpr std::array<FigureStyle, 5> FIGURE_STYLES{{
    {"tabularLining", "Tabular Lining", detail::kTabularLining, "TabularLining"},
    {"proportionalOldstyle", "Proportional Oldstyle", detail::kProportionalOldstyle, "ProportionalOldstyle"},
    {"proportionalLining", "Proportional Lining", detail::kProportionalLining, "ProportionalLining"},
    {"tabularOldstyle", "Tabular Oldstyle", detail::kTabularOldstyle, "TabularOldstyle"},
    {"default", "Default Figure Style", {}, "Default"},
}};

// Whether the feature is on: "calt", "liga", "locl" and "mark" unless the list
// holds "-" and the tag; any other tag when the list holds it exactly.
[[nodiscard]] bool is_on(std::span<const std::string> list, std::string_view tag);

// Switches one feature on or off; afterwards the list holds at most one element
// for the tag and `is_on` gives `on`.
void set(FeatureList& list, std::string_view tag, bool on);

// The name of the figure style the list selects: the first of the four styles
// whose two tags are both in the list, else "default".
[[nodiscard]] std::string_view figures(std::span<const std::string> list);

// Replaces the figure tags ("tnum", "pnum", "lnum", "onum") with the named
// style's. False, and the list unchanged, for a name that is no style's (labels
// and IDML names are not names).
bool set_figures(FeatureList& list, std::string_view name);

// The stylistic sets that are on, bit n - 1 for set n (1 to 20): elements "ss"
// followed by a decimal number ("ss01", "ss1", "ss+3").
[[nodiscard]] std::uint32_t stylistic_sets(std::span<const std::string> list);

// Removes the elements "ss00" to "ss99" and "ss+0" to "ss+9", then appends
// "ss01" ... "ss20" for the sets in the mask (bits 20 to 31 are ignored).
void set_stylistic_sets(FeatureList& list, std::uint32_t mask);

}  // namespace velmora_doc::otf
