// The IDML name tables that import and export share: numbers as IDML writes
// them, the escapes of "Self" identifiers, the built-in style names in both
// directions, and the layer colour names (this file); the enumeration words
// (maps.hpp).
//
// All are pure functions: none keeps state or fails; unknown input passes
// through the replacement rules or gives none.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace velmora_idml::names {

// One row of a style-name table: the model's built-in name and IDML's.
struct StyleNamePair {
    std::string_view model;
    std::string_view idml;
};
using StyleTable = std::span<const StyleNamePair>;

// The tables of the five style kinds.
[[nodiscard]] StyleTable paragraph_styles();
[[nodiscard]] StyleTable character_styles();
[[nodiscard]] StyleTable object_styles();
[[nodiscard]] StyleTable table_styles();
[[nodiscard]] StyleTable cell_styles();

using Rgb8 = std::array<std::uint8_t, 3>;

// The sixteen layer colours in table order: name (with its spaces) and value.
struct LayerColor {
    std::string_view name;
    Rgb8 rgb;
};
[[nodiscard]] std::span<const LayerColor> layer_colors();

// x kept to 9 decimals, written without exponent; whole values below 10^15 as
// integers; non-finite values "0".
[[nodiscard]] std::string num(double x);
// "{num(x)} {num(y)}".
[[nodiscard]] std::string pt(double x, double y);
// A name made fit for a "Self" identifier: "%" to "%25", then ":" to "%3a".
[[nodiscard]] std::string escape_id(std::string_view name);
// "%3a" and "%3A" to ":", then "%25" to "%".
[[nodiscard]] std::string unescape_id(std::string_view id);
// "{kind}/" and the escaped IDML name of a model style name.
[[nodiscard]] std::string style_self(std::string_view kind, StyleTable table, std::string_view model_name);
// The IDML name of a model style name: its row, else "/" replaced by ":".
[[nodiscard]] std::string style_name_out(StyleTable table, std::string_view model_name);
// The model name of an IDML style name: its row, else without one leading
// "$ID/" and with ":" replaced by "/".
[[nodiscard]] std::string style_name_in(StyleTable table, std::string_view idml_name);
// The value of a layer colour name without spaces ("LightBlue"), exactly.
[[nodiscard]] std::optional<Rgb8> layer_color_in(std::string_view name);
// The name without spaces of a layer colour's value.
[[nodiscard]] std::optional<std::string> layer_color_out(const Rgb8& rgb);

}  // namespace velmora_idml::names
