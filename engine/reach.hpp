// What every document the session holds must satisfy so that it can be drawn,
// saved and opened again: the page sizes the native file's reader accepts, and
// lengths and coordinates that stay finite and within reach of drawing (the
// canvas draws in single precision, and far out a double no longer tells a
// frame's edges apart: at 1e20 a 100 pt frame has no width left).
//
// The session checks what a command changed right after it ran; a command
// whose result fails the check is refused and the document stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/fwd.hpp"
#include "engine/document.hpp"

namespace velmora_engine::reach {

// The farthest, in points, a coordinate, a length or an offset may lie from
// the origin of its spread: ten times the bound within which step and repeat
// keeps its offsets (so that its copies, with their own extent, fit), far
// inside the single-precision range, and where a double still resolves a
// millionth of a point.
inline constexpr double kLargestCoordinate = 1e10;
inline constexpr std::string_view kCoordinateOutOfRange =
    "coordinate out of range (at most 10000000000 pt from the spread's origin)";

// Whether a coordinate or length lies within reach: finite and at most
// kLargestCoordinate from 0.
[[nodiscard]] constexpr bool within(double v) { return v >= -kLargestCoordinate && v <= kLargestCoordinate; }

// The range of a number that drawing and export use as it stands; a value
// outside it (not finite included) is refused, the refusal naming `what`.
struct Range {
    std::string_view what;
    double low;
    double high;
    std::string_view unit;
};
inline constexpr Range kStrokeWeight{"stroke weight", 0, 1000, "pt"};
inline constexpr Range kMiterLimit{"miter limit", 1, 500, "times the weight"};
inline constexpr Range kCornerSize{"corner size", 0, 10000, "pt"};
// A text frame's gutter, column width and insets.
inline constexpr Range kFrameSpacing{"text frame gutter or inset", -kLargestCoordinate, kLargestCoordinate, "pt"};
// Blur sizes of shadows, glows, bevels, satin and feathers.
inline constexpr Range kEffectSize{"effect size", 0, kLargestCoordinate, "pt"};

// Character attributes.
inline constexpr Range kTracking{"tracking", -1000, 10000, "thousandths of an em"};
inline constexpr Range kTextScale{"text scale", 0.01, 10, "times"};
inline constexpr Range kBaselineShift{"baseline shift", -5000, 5000, "pt"};
inline constexpr Range kSkew{"skew", -85, 85, "degrees"};
inline constexpr Range kTextSize{"text size", 0.1, 1296, "pt"};
inline constexpr Range kLeading{"leading", 0, 5000, "pt"};
// Dash and gap lengths of a dashed stroke.
inline constexpr Range kDashLength{"dash length", 0, 10000, "pt"};
// Tab stops, from the edge the indents are measured from: at most the
// largest page side either way.
inline constexpr Range kTabPosition{"tab position", -15552, 15552, "pt"};
// Table cells' insets on each side.
inline constexpr Range kCellInset{"cell inset", 0, 10000, "pt"};
// The space before and after a table: at most the largest page side either way.
inline constexpr Range kTableSpace{"table space before or after", -15552, 15552, "pt"};
// The document's footnote spaces (before the first note, between notes, the
// least first baseline) and the separator rule's length, offset and indent:
// at most the largest page side either way.
inline constexpr Range kNoteSpace{"footnote space", -15552, 15552, "pt"};
// A text wrap's offsets from the item on each side: at most the largest page side either way.
inline constexpr Range kWrapOffset{"text wrap offset", -15552, 15552, "pt"};
// A form field's text size (0: the viewer sizes the text to the field).
inline constexpr Range kFieldTextSize{"form field text size", 0, 1296, "pt"};
// Row heights and column widths of a table.
inline constexpr Range kRowHeight{"row height", 0, 10000, "pt"};
inline constexpr Range kColumnWidth{"column width", 3, 10000, "pt"};
// Paragraph attributes. Lengths along the line or the column (indents,
// spaces, gutters, rule and border offsets): at most the largest page side
// either way.
inline constexpr Range kLeftIndent{"left indent", -15552, 15552, "pt"};
inline constexpr Range kRightIndent{"right indent", -15552, 15552, "pt"};
inline constexpr Range kFirstLineIndent{"first-line indent", -15552, 15552, "pt"};
inline constexpr Range kLastLineIndent{"last-line indent", -15552, 15552, "pt"};
inline constexpr Range kSpaceBefore{"space before", -15552, 15552, "pt"};
inline constexpr Range kSpaceAfter{"space after", -15552, 15552, "pt"};
inline constexpr Range kHyphenationZone{"hyphenation zone", 0, 15552, "pt"};
inline constexpr Range kHyphenationWeight{"hyphenation weight", 0, 1, ""};
inline constexpr Range kWordSpacing{"word spacing", 0, 10, "times the font's space"};
inline constexpr Range kLetterSpacing{"letter spacing", -1, 5, "times the font's space"};
inline constexpr Range kGlyphScaling{"glyph scaling", 0.01, 10, "times"};
inline constexpr Range kAutoLeading{"automatic leading", 0, 5, "times the text size"};
inline constexpr Range kKashidaWidth{"kashida width", 0, 15552, "pt"};
inline constexpr Range kSplitGutter{"split column gutter", 0, 15552, "pt"};
inline constexpr Range kDropCapLines{"drop cap lines", 0, 25, "lines"};
inline constexpr Range kDropCapCharacters{"drop cap characters", 0, 150, "characters"};
inline constexpr Range kSpanColumns{"span or split columns", 0, 40, "columns"};
inline constexpr Range kRuleWeight{"paragraph rule weight", 0, 1000, "pt"};
inline constexpr Range kRuleOffset{"paragraph rule offset or indent", -15552, 15552, "pt"};
inline constexpr Range kTint{"tint", 0, 1, ""};
inline constexpr Range kBorderWeight{"paragraph border weight", 0, 1000, "pt"};
inline constexpr Range kShadingOffset{"paragraph shading or border offset", -15552, 15552, "pt"};
// Character attributes besides those above: manual kerning as tracking, the
// lines' weights as a stroke's, their offsets as a baseline shift.
inline constexpr Range kKerning{"kerning", -1000, 10000, "thousandths of an em"};
inline constexpr Range kTsume{"tsume", 0, 1, ""};
inline constexpr Range kAki{"aki", 0, 100, "em"};
inline constexpr Range kJidori{"jidori", 0, 100, "em boxes"};
inline constexpr Range kLineWeight{"underline or strikethrough weight", 0, 1000, "pt"};
inline constexpr Range kLineOffset{"underline or strikethrough offset", -5000, 5000, "pt"};
inline constexpr Range kTateChuYokoOffset{"tate-chu-yoko offset", -5000, 5000, "pt"};
inline constexpr Range kWarichuLines{"warichu lines", 1, 16, "lines"};
inline constexpr Range kWarichuSize{"warichu size", 1, 1000, "% of the text size"};
inline constexpr Range kWarichuLineSpacing{"warichu line spacing", -10000, 10000, "pt"};
inline constexpr Range kWarichuCharacters{"warichu characters before or after a break", 0, 100, "characters"};
inline constexpr Range kDiacriticOffset{"diacritic offset", -10000, 10000, "thousandths of an em"};
// The fields of a new document besides its page size (build.hpp's): its
// pages, its page columns, and its gutter, margins and bleed, at most the
// largest page side.
inline constexpr Range kNewPages{"pages", 1, 9999, ""};
inline constexpr Range kPageColumns{"columns", 1, 216, ""};
inline constexpr Range kPageGutter{"column gutter", 0, 15552, "pt"};
inline constexpr Range kPageMargin{"margin", 0, 15552, "pt"};
inline constexpr Range kPageBleed{"bleed", 0, 15552, "pt"};
// Most stops a gradient may hold.
inline constexpr std::size_t kMostGradientStops = 1024;
// Texts an attribute carries (ruby readings, kenten marks): bytes of UTF-8.
inline constexpr std::size_t kLongestAttributeText = 1024;

// Whether a number lies in its range, else the refusal "{what} out of range ({low} to {high} {unit})"
// ("({low} to {high})" for a range without a unit).
[[nodiscard]] std::expected<void, std::string> in_range(double value, const Range& range);

// The number a command's parameter `key` gives: none when it is absent or
// null; refused, "{what} must be a number ({range})" or the refusal of
// `in_range`, when it is anything else or lies outside `range`.
[[nodiscard]] std::expected<std::optional<double>, std::string> number_param(const base::json::Value& params,
                                                                            std::string_view key, const Range& range);

// The same for a whole number: "{what} must be a whole number ({range})" for
// a fraction, a negative number or anything else that is not one.
[[nodiscard]] std::expected<std::optional<std::uint64_t>, std::string> count_param(const base::json::Value& params,
                                                                                  std::string_view key,
                                                                                  const Range& range);

// The first number among a command's parameters (at any depth) that is not
// finite, as "`key` is not a finite number" with the key that holds it
// (the parameters themselves when they are one); none when every number is
// finite. No JSON text holds one, but a caller in the process may pass one.
[[nodiscard]] std::optional<std::string> not_finite(const base::json::Value& params);

// Whether every number of character attributes (size, leading, tracking,
// kerning, scales, shift, skew, tints, weights, offsets, CJK spacing) lies in
// its range, and their texts within kLongestAttributeText; else the first
// refusal. For every road that sets them: text, styles, find and change.
[[nodiscard]] std::expected<void, std::string> char_attrs_fit(const velmora_doc::attrs::CharAttrs& attrs);
// Whether every length of a dash pattern lies in kDashLength.
[[nodiscard]] std::expected<void, std::string> dashes_fit(const std::vector<double>& pattern);
// The same for every number of paragraph attributes: indents, spaces,
// hyphenation and justification, drop caps, column spans, rules, shading,
// borders and the tab stops' positions.
[[nodiscard]] std::expected<void, std::string> para_attrs_fit(const velmora_doc::attrs::ParaAttrs& attrs);

// A document as the native file's reader gave it, its numbers that the checks
// above refuse brought to the nearest end of their ranges: those of the
// paragraph and character attributes of its stories (notes and table cells
// included) and styles, and its tables' column widths and row heights. An
// older program stored them as given, and one such number made every PDF
// export fail. One warning for each kind of number moved, naming it, its
// range and where the first one stood; none when nothing was out of range.
[[nodiscard]] std::vector<std::string> bring_within_ranges(Document& doc);

// Checks `after` where it differs from `before`: the settings always, the
// spreads and the top-level items that are not shared with `before` (all of
// them without a `before`), and when the page items changed, the reader's
// consistency check of the whole document (unless `before` failed it too). The refusal names the first fault:
// the reader's page-size message, kCoordinateOutOfRange, a number out of its range, or the check's text.
[[nodiscard]] std::expected<void, std::string> check_changes(const Document* before, const Document& after);

// The first top-level page item, in spread order, whose numbers fail the
// checks above, as "item {id} on page {n}: {fault}" (the page under the
// item's middle, counted from 1); nothing when every item fits. For an
// export that met a number it cannot write, to name where it lies.
[[nodiscard]] std::optional<std::string> first_unfit_item(const Document& doc);

}  // namespace velmora_engine::reach
