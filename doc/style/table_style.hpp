// Table styles: named, sparse descriptions of a table's outer border, its
// alternating row and column fills and strokes, the space around it and the
// cell styles of its regions (header and footer rows, body, left and right
// columns), based on one another like the other styles.
//
// A style is resolved by name (resolve_table_style flattens its chain; the
// result never has `based_on`, `border` or `alt_rows` set, their values
// carried by `borders` and `row_fills`) and applied to a table
// (TableStyle::apply_to), whose region cells get their cell styles resolved
// from the document's list of cell styles. An unresolved style may be applied
// too: its own `border` and `alt_rows` then act directly.
//
// JSON: objects with the keys in field order, "name" always and every other
// key only when it carries something; every key may be missing, null reads as
// not set for the optional fields; counts are u32. Also the arrays of the
// values (20, 8 and 6 of them).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json/record_form.hpp"
#include "doc/story/table.hpp"
#include "doc/style/cell_style.hpp"

namespace velmora_doc::styles {

// Sparse alternating fills of rows (or columns); mirrors table::AltFills
// attribute for attribute.
struct AltFillsAttrs {
    std::optional<std::uint32_t> first;
    std::optional<std::string> first_color;
    std::optional<float> first_tint;
    std::optional<std::uint32_t> next;
    std::optional<std::string> next_color;
    std::optional<float> next_tint;
    std::optional<std::uint32_t> skip_first;
    std::optional<std::uint32_t> skip_last;

    // Every field set in `other` replaces this one's.
    void merge(const AltFillsAttrs& other);
    // Writes the set fields into a table's fills: nothing happens when the
    // record is empty; otherwise the fills (a table without any starts from
    // the default AltFills) take every set field, and a resulting `first` of
    // 0 switches them off.
    void apply_to(std::optional<table::AltFills>& fills) const;
    [[nodiscard]] bool is_empty() const;

    friend bool operator==(const AltFillsAttrs&, const AltFillsAttrs&) = default;
};

BASE_JSON_DECLARE_CODEC(AltFillsAttrs);

// Sparse alternating strokes of rows (or columns); mirrors table::AltStrokes.
struct AltStrokesAttrs {
    std::optional<std::uint32_t> first;
    std::optional<std::uint32_t> next;
    CellStrokeAttrs first_stroke;
    CellStrokeAttrs next_stroke;
    std::optional<std::uint32_t> skip_first;
    std::optional<std::uint32_t> skip_last;

    // Counts set in `other` replace this one's; strokes merge attribute by attribute.
    void merge(const AltStrokesAttrs& other);
    // Writes the set fields into a table's strokes: nothing happens when the
    // record is empty; otherwise the strokes (a table without any starts from
    // the default AltStrokes) take every set field. A count of 0 leaves them on.
    void apply_to(std::optional<table::AltStrokes>& strokes) const;
    [[nodiscard]] bool is_empty() const;

    friend bool operator==(const AltStrokesAttrs&, const AltStrokesAttrs&) = default;
};

constexpr auto json_form(base::json::Tag<AltStrokesAttrs>) {
    using namespace base::json;
    using A = AltStrokesAttrs;
    constexpr auto empty_stroke = [](const CellStrokeAttrs& s) { return s.is_empty(); };
    return record<A>(
        "AltStrokesAttrs", field("first", &A::first).skip_if_none(), field("next", &A::next).skip_if_none(),
        field("firstStroke", &A::first_stroke).or_default().skip_if(empty_stroke),
        field("nextStroke", &A::next_stroke).or_default().skip_if(empty_stroke),
        field("skipFirst", &A::skip_first).skip_if_none(), field("skipLast", &A::skip_last).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(AltStrokesAttrs);

struct TableStyle {
    std::string name;
    std::optional<std::string> based_on;
    // True: that region takes the `body` cell style instead of its own;
    // false and unset both mean its own.
    std::optional<bool> header_same_as_body;
    std::optional<bool> footer_same_as_body;
    std::optional<bool> left_column_same_as_body;
    std::optional<bool> right_column_same_as_body;
    // Cell-style names of the regions; "[None]" is no cell style.
    std::optional<std::string> header;
    std::optional<std::string> body;  // laid on every cell first
    std::optional<std::string> footer;
    std::optional<std::string> left_column;
    std::optional<std::string> right_column;
    std::optional<table::CellStroke> border;  // all four sides of the outer border
    EdgeAttrs borders{};                      // per side
    std::optional<table::AltFills> alt_rows;  // complete row fills
    AltFillsAttrs row_fills;
    AltFillsAttrs column_fills;
    AltStrokesAttrs row_strokes;
    AltStrokesAttrs column_strokes;
    std::optional<double> space_before;  // points
    std::optional<double> space_after;

    // Applies the style to a table: border, sides, alternating fills and
    // strokes, spaces, then the region cell styles (resolved from
    // `cell_styles`) cell by cell, body first, then the column region, then
    // the row region; the table finally names the style ("[Basic Table]" as
    // none). Never fails.
    void apply_to(table::Table& table, std::span<const CellStyle> cell_styles) const;

    friend bool operator==(const TableStyle&, const TableStyle&) = default;
};

// The style `name` of the list flattened along its chain, farthest ancestor
// first; a name that no style has gives a style with only that name.
[[nodiscard]] TableStyle resolve_table_style(std::span<const TableStyle> styles, std::string_view name);

constexpr auto json_form(base::json::Tag<TableStyle>) {
    using namespace base::json;
    using S = TableStyle;
    return record<S>(
        "TableStyle", field("name", &S::name).or_default(), field("basedOn", &S::based_on).skip_if_none(),
        field("headerSameAsBody", &S::header_same_as_body).skip_if_none(),
        field("footerSameAsBody", &S::footer_same_as_body).skip_if_none(),
        field("leftColumnSameAsBody", &S::left_column_same_as_body).skip_if_none(),
        field("rightColumnSameAsBody", &S::right_column_same_as_body).skip_if_none(),
        field("header", &S::header).skip_if_none(), field("body", &S::body).skip_if_none(),
        field("footer", &S::footer).skip_if_none(), field("leftColumn", &S::left_column).skip_if_none(),
        field("rightColumn", &S::right_column).skip_if_none(), field("border", &S::border).skip_if_none(),
        field("borders", &S::borders).or_default().skip_if(&no_edge_attrs),
        field("altRows", &S::alt_rows).skip_if_none(),
        field("rowFills", &S::row_fills).or_default().skip_if([](const AltFillsAttrs& a) { return a.is_empty(); }),
        field("columnFills", &S::column_fills).or_default().skip_if([](const AltFillsAttrs& a) {
            return a.is_empty();
        }),
        field("rowStrokes", &S::row_strokes).or_default().skip_if([](const AltStrokesAttrs& a) {
            return a.is_empty();
        }),
        field("columnStrokes", &S::column_strokes).or_default().skip_if([](const AltStrokesAttrs& a) {
            return a.is_empty();
        }),
        field("spaceBefore", &S::space_before).skip_if_none(), field("spaceAfter", &S::space_after).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(TableStyle);

}  // namespace velmora_doc::styles
