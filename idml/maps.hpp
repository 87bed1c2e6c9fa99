// The enumeration words of IDML mapped onto the model's values. A total map
// gives a value for every word (its default for an unknown one); a partial map
// gives none for a word it does not know, and the caller leaves the model
// field unset. Words compare exactly, case included, unless a map says it
// trims them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "doc/attrs/char_enums.hpp"
#include "doc/attrs/cjk.hpp"
#include "doc/attrs/nested.hpp"
#include "doc/attrs/para_enums.hpp"
#include "doc/item/content.hpp"
#include "doc/item/fill.hpp"
#include "doc/item/frame_options.hpp"
#include "doc/item/stroke.hpp"
#include "doc/item/stroke_type.hpp"
#include "doc/story/anchored.hpp"
#include "geom/corners.hpp"
#include "geom/units.hpp"

namespace velmora_idml::names {

namespace attrs = velmora_doc::attrs;
namespace item = velmora_doc::item;

[[nodiscard]] std::optional<attrs::Position> position_in(std::string_view word);
[[nodiscard]] item::AutoSize auto_size_in(std::string_view word);
[[nodiscard]] item::WrapSide wrap_side_in(std::string_view word);
[[nodiscard]] attrs::NumberStyle note_style_in(std::string_view word);
[[nodiscard]] std::optional<attrs::StartParagraph> start_para_in(std::string_view word);
[[nodiscard]] item::StrokeType stroke_type_in(std::string_view value);
// The delimiter of a nested style from its type and text.
[[nodiscard]] attrs::NestedUntil nested_until_in(std::string_view type, std::string_view text);
// The (type, text) pair of a delimiter as IDML writes it.
[[nodiscard]] std::pair<std::string, std::string> nested_until_out(const attrs::NestedUntil& until);
// A table-of-contents separator with "^t", "^y" and "^^" turned into text.
[[nodiscard]] std::string toc_separator_in(std::string_view text);
[[nodiscard]] item::FirstBaseline first_baseline_in(std::string_view word);
// "CenterAlign", "BottomAlign", "JustifyAlign"; any other word is top.
[[nodiscard]] item::VerticalJustification vertical_justification_in(std::string_view word);
[[nodiscard]] std::optional<attrs::NumberStyle> numbering_format_in(std::string_view text);
[[nodiscard]] velmora_geom::units::Unit unit_in(std::string_view word);
[[nodiscard]] std::optional<attrs::Align> align_in(std::string_view word);
[[nodiscard]] item::Arrowhead arrow_in(std::string_view word);
// A reference point 0 to 8, row by row; 4 is the centre.
[[nodiscard]] std::uint8_t anchor_in(std::string_view word);
[[nodiscard]] velmora_geom::corners::CornerShape corner_in(std::string_view word);
[[nodiscard]] std::optional<attrs::Digits> digits_in(std::string_view word);
// Absent: fill proportionally.
[[nodiscard]] item::Fitting fitting_in(std::optional<std::string_view> word);
[[nodiscard]] velmora_doc::anchored::AnchorRelative anchor_rel_in(std::string_view word);

}  // namespace velmora_idml::names

namespace velmora_idml::cjk {
// The emphasis mark of a kenten kind: one character, or empty for "None".
[[nodiscard]] std::optional<std::string> kenten_character(std::string_view word);
[[nodiscard]] std::optional<velmora_doc::cjk::WarichuAlignment> warichu_align_in(std::string_view word);
}  // namespace velmora_idml::cjk

namespace velmora_idml::arabic {
// Trimmed first.
[[nodiscard]] std::optional<velmora_doc::arabic::DiacriticPosition> diacritic_in(std::string_view word);
}  // namespace velmora_idml::arabic
