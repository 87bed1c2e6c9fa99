// Cell styles: named, sparse sets of table-cell attributes (fill and tint,
// insets, vertical justification, edge strokes, the paragraph style of the
// cell text), based on one another like the other styles.
//
// Four-element arrays are indexed by edge: 0 top, 1 left, 2 bottom, 3 right,
// the order of a cell's own arrays (doc/story/table.hpp), so element i of a
// style always acts on element i of a cell.
//
// A style is resolved once (resolve_cell_style flattens its chain; in the
// result `based_on`, `insets` and `stroke` are unset, their values carried
// by the per-side fields) and the result applied to every target cell.
//
// JSON: an object with the keys in field order, "name" always and every other
// key only when it carries something ("insetOverrides" when a side is set,
// unset sides as null; "strokes" unless every edge is empty, empty edges as
// {}); every key may be missing and null reads as not set where a field is
// optional. Also the array of the ten values. `CellStrokeAttrs` is {} when
// empty, or the array [weight, color, tint, kind].
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json/record_form.hpp"
#include "doc/item/frame_options.hpp"
#include "doc/item/stroke_type.hpp"
#include "doc/story/table.hpp"

namespace velmora_doc::styles {

// The sparse stroke of one edge; it mirrors table::CellStroke attribute for
// attribute.
struct CellStrokeAttrs {
    std::optional<double> weight;  // points
    std::optional<std::string> color;
    std::optional<float> tint;  // 1 is full strength
    std::optional<item::StrokeType> kind;

    // Every attribute set to the stroke's.
    [[nodiscard]] static CellStrokeAttrs from_stroke(const table::CellStroke& stroke);
    // Every attribute set in `other` replaces this one's.
    void merge(const CellStrokeAttrs& other);
    // Every set attribute overwrites the stroke's; the stroke keeps the rest.
    void apply_to(table::CellStroke& stroke) const;
    [[nodiscard]] bool is_empty() const;

    friend bool operator==(const CellStrokeAttrs&, const CellStrokeAttrs&) = default;
};

BASE_JSON_DECLARE_CODEC(CellStrokeAttrs);

// Sparse strokes of the four edges (or of the four table borders).
using EdgeAttrs = std::array<CellStrokeAttrs, 4>;

// True when no edge sets anything.
[[nodiscard]] bool no_edge_attrs(const EdgeAttrs& edges);

struct CellStyle {
    std::string name;
    std::optional<std::string> based_on;
    std::optional<std::string> fill;  // swatch name
    std::optional<float> fill_tint;
    std::optional<std::array<double, 4>> insets;             // all four at once, points
    std::array<std::optional<double>, 4> inset_overrides{};  // single sides, points
    std::optional<item::VerticalJustification> vj;
    std::optional<table::CellStroke> stroke;  // one stroke for all four edges
    EdgeAttrs strokes{};                      // per edge
    std::optional<std::string> paragraph_style;

    // Writes the style into a cell: what the style sets replaces the cell's
    // value (the per-side values after the all-sides ones), what it leaves
    // unset stays; a set edge also marks that side as overridden and defined
    // (no flag is ever cleared); a set paragraph style goes to every paragraph
    // of the cell text, whose revision then rises by one; the cell finally
    // names the style ("[None]" as no style).
    void apply_to(table::Cell& cell) const;

    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// The style `name` of the list flattened along its chain, farthest ancestor
// first; a name that no style has gives a style with only that name.
[[nodiscard]] CellStyle resolve_cell_style(std::span<const CellStyle> styles, std::string_view name);

constexpr auto json_form(base::json::Tag<CellStyle>) {
    using namespace base::json;
    using S = CellStyle;
    return record<S>("CellStyle", field("name", &S::name).or_default(), field("basedOn", &S::based_on).skip_if_none(),
                     field("fill", &S::fill).skip_if_none(), field("fillTint", &S::fill_tint).skip_if_none(),
                     field("insets", &S::insets).skip_if_none(),
                     field("insetOverrides", &S::inset_overrides).or_default().skip_if_default(),
                     field("vj", &S::vj).skip_if_none(), field("stroke", &S::stroke).skip_if_none(),
                     field("strokes", &S::strokes).or_default().skip_if(&no_edge_attrs),
                     field("paragraphStyle", &S::paragraph_style).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(CellStyle);

}  // namespace velmora_doc::styles
