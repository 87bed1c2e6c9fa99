// The settings of one text frame: columns, the insets of its text area,
// vertical justification, the first-baseline rule, wrap, auto-size, column
// rules, a baseline grid of its own and type on a path.
//
// Plain data with no checks of its own: composition reads 0 columns as 1 and
// lays out at most 216; the commands that set type on a path keep its brackets
// in order. Lengths are in points.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/json/record_form.hpp"

namespace velmora_doc::item {

// FixedNumber: `columns` equal columns. FixedWidth: every column `column_width`
// wide (laid out as FixedNumber while that is not above 0). FlexibleWidth:
// kept and exchanged; laid out as FixedNumber.
enum class ColumnsKind : std::uint8_t { FixedNumber, FixedWidth, FlexibleWidth };
// Vertical placement of the lines in the text area; also that of table cells.
enum class VerticalJustification : std::uint8_t { Top, Center, Bottom, Justify };
// Which measure of the first line places its baseline; Fixed uses the minimum
// itself. Also the rule of the document's footnotes.
enum class FirstBaseline : std::uint8_t { Ascent, CapHeight, Leading, XHeight, Fixed, EmboxHeight };
enum class AutoSize : std::uint8_t { Off, HeightOnly, WidthOnly, HeightAndWidth, HeightAndWidthProportionally };
// Which line of the text lies on the path.
enum class PathAlign : std::uint8_t { Baseline, Ascender, Descender, Center };

// Type on a path: the frame's story set along the item's own outline.
struct PathType {
    // Distances along the path, in points, of the start and end brackets; no
    // end means the path's end.
    double start = 0.0;
    std::optional<double> end;
    // The text lies on the other side of the path.
    bool flip = false;
    PathAlign align = PathAlign::Baseline;

    friend bool operator==(const PathType&, const PathType&) = default;
};

struct TextFrameOptions {
    std::uint32_t columns = 1;
    ColumnsKind columns_kind = ColumnsKind::FixedNumber;
    double gutter = 12.0;
    // Width of every column under FixedWidth; 0 means none set.
    double column_width = 0.0;
    // Kept and exchanged with IDML; composition does not act on it.
    bool balance_columns = false;
    // From the frame's edges inwards to the text area: top, left, bottom, right.
    std::array<double, 4> inset{};
    VerticalJustification vertical_justification = VerticalJustification::Top;
    // Kept and exchanged with IDML; composition does not act on it.
    double vj_paragraph_spacing_limit = 0.0;
    FirstBaseline first_baseline = FirstBaseline::Ascent;
    // Least distance from the top of the text area to the first baseline
    // (under Fixed, the distance itself).
    double first_baseline_min = 0.0;
    // The frame's text ignores the text wrap of every other item.
    bool ignore_wrap = false;
    AutoSize auto_size = AutoSize::Off;
    // Reference point of auto-sizing, row by row from the top left (0 to 8);
    // a larger value is kept as it is.
    std::uint8_t auto_size_ref = 4;
    // Rules in the gutters: drawn when on, with two or more columns and a
    // weight above 0 (at most 1000).
    bool column_rule = false;
    double column_rule_weight = 1.0;
    std::string column_rule_color = "[Black]";
    float column_rule_tint = 1.0f;
    // Sideways shift of the rule from the middle of its gutter, to the right.
    double column_rule_offset = 0.0;
    double column_rule_top_inset = 0.0;
    double column_rule_bottom_inset = 0.0;
    // The frame's own baseline grid: start offset and increment.
    std::optional<std::pair<double, double>> baseline_grid;
    std::optional<PathType> path;

    friend bool operator==(const TextFrameOptions&, const TextFrameOptions&) = default;
};

constexpr auto json_form(base::json::Tag<ColumnsKind>) {
    using base::json::value;
    using K = ColumnsKind;
    return base::json::enumeration<K>("ColumnsKind", value("fixedNumber", K::FixedNumber),
                                      value("fixedWidth", K::FixedWidth), value("flexibleWidth", K::FlexibleWidth));
}

constexpr auto json_form(base::json::Tag<VerticalJustification>) {
    using base::json::value;
    using V = VerticalJustification;
    return base::json::enumeration<V>("VerticalJustification", value("top", V::Top), value("center", V::Center),
                                      value("bottom", V::Bottom), value("justify", V::Justify));
}

constexpr auto json_form(base::json::Tag<FirstBaseline>) {
    using base::json::value;
    using F = FirstBaseline;
    return base::json::enumeration<F>("FirstBaseline", value("ascent", F::Ascent), value("capHeight", F::CapHeight),
                                      value("leading", F::Leading), value("xHeight", F::XHeight),
                                      value("fixed", F::Fixed), value("emboxHeight", F::EmboxHeight));
}

constexpr auto json_form(base::json::Tag<AutoSize>) {
    using base::json::value;
    using A = AutoSize;
    return base::json::enumeration<A>("AutoSize", value("off", A::Off), value("heightOnly", A::HeightOnly),
                                      value("widthOnly", A::WidthOnly), value("heightAndWidth", A::HeightAndWidth),
                                      value("heightAndWidthProportionally", A::HeightAndWidthProportionally));
}

constexpr auto json_form(base::json::Tag<PathAlign>) {
    using base::json::value;
    using A = PathAlign;
    return base::json::enumeration<A>("PathAlign", value("baseline", A::Baseline), value("ascender", A::Ascender),
                                      value("descender", A::Descender), value("center", A::Center));
}

constexpr auto json_form(base::json::Tag<PathType>) {
    using base::json::field;
    using T = PathType;
    return base::json::record<T>("PathType", field("start", &T::start).or_default(),
                                 field("end", &T::end).skip_if_none(), field("flip", &T::flip).or_default(),
                                 field("align", &T::align).or_default());
}

// Every key may be missing; every key is written except an absent baseline
// grid or path.
constexpr auto json_form(base::json::Tag<TextFrameOptions>) {
    using base::json::field;
    using T = TextFrameOptions;
    return base::json::record<T>(
        "TextFrameOptions", field("columns", &T::columns).or_default(),
        field("columnsKind", &T::columns_kind).or_default(), field("gutter", &T::gutter).or_default(),
        field("columnWidth", &T::column_width).or_default(), field("balanceColumns", &T::balance_columns).or_default(),
        field("inset", &T::inset).or_default(), field("verticalJustification", &T::vertical_justification).or_default(),
        field("vjParagraphSpacingLimit", &T::vj_paragraph_spacing_limit).or_default(),
        field("firstBaseline", &T::first_baseline).or_default(),
        field("firstBaselineMin", &T::first_baseline_min).or_default(),
        field("ignoreWrap", &T::ignore_wrap).or_default(), field("autoSize", &T::auto_size).or_default(),
        field("autoSizeRef", &T::auto_size_ref).or_default(), field("columnRule", &T::column_rule).or_default(),
        field("columnRuleWeight", &T::column_rule_weight).or_default(),
        field("columnRuleColor", &T::column_rule_color).or_default(),
        field("columnRuleTint", &T::column_rule_tint).or_default(),
        field("columnRuleOffset", &T::column_rule_offset).or_default(),
        field("columnRuleTopInset", &T::column_rule_top_inset).or_default(),
        field("columnRuleBottomInset", &T::column_rule_bottom_inset).or_default(),
        field("baselineGrid", &T::baseline_grid).skip_if_none(), field("path", &T::path).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(TextFrameOptions);

}  // namespace velmora_doc::item
