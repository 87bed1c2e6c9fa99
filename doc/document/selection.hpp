// The selection of an open document, kept by the editing session beside the
// document: page items (or their content), path anchors, a text selection or
// caret, a range of table cells, the key object and the page selected with
// the Page tool. Written into JSON values only (document inspection, the
// caret command's cell address).
//
// JSON: "items" and "content" always; "anchors" when not empty; "text",
// "cells", "key" and "page" when set. A text selection writes "frame" and
// "cell" only when set; a table selection and a cell address write every key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/json/record_form.hpp"
#include "doc/item/ids.hpp"
#include "doc/story/table.hpp"

namespace velmora_doc::selection {

// A cell of a table by the table's id within its story, row and column (0-based).
struct CellAddr {
    std::uint64_t table = 0;
    std::uint64_t row = 0;
    std::uint64_t col = 0;

    friend bool operator==(const CellAddr&, const CellAddr&) = default;
};

struct TextSel {
    ids::StoryId story = 0;
    // Byte offsets: where the selection started, and the moving end (the caret).
    std::uint64_t anchor = 0;
    std::uint64_t focus = 0;
    // The text frame that shows the caret.
    std::optional<ids::ItemId> frame;
    // The table cell whose text is selected.
    std::optional<CellAddr> cell;

    friend bool operator==(const TextSel&, const TextSel&) = default;
};

struct TableSel {
    ids::StoryId story = 0;
    std::uint64_t table = 0;
    table::CellRange range;

    friend bool operator==(const TableSel&, const TableSel&) = default;
};

struct Selection {
    std::vector<ids::ItemId> items;
    // The items' content (the graphic inside a frame) rather than the items.
    bool content = false;
    // Path points: item id, sub-path index, anchor index.
    std::vector<std::array<std::uint64_t, 3>> anchors;
    std::optional<TextSel> text;
    std::optional<TableSel> cells;
    // The key object, which aligning keeps in place.
    std::optional<ids::ItemId> key;
    // The page selected with the Page tool, 0-based among all pages.
    std::optional<std::uint64_t> page;

    friend bool operator==(const Selection&, const Selection&) = default;
};

constexpr auto json_form(base::json::Tag<CellAddr>) {
    using base::json::field;
    return base::json::record<CellAddr>("CellAddr", field("table", &CellAddr::table), field("row", &CellAddr::row),
                                        field("col", &CellAddr::col));
}

constexpr auto json_form(base::json::Tag<TextSel>) {
    using base::json::field;
    using T = TextSel;
    return base::json::record<T>("TextSel", field("story", &T::story), field("anchor", &T::anchor),
                                 field("focus", &T::focus), field("frame", &T::frame).skip_if_none(),
                                 field("cell", &T::cell).skip_if_none());
}

constexpr auto json_form(base::json::Tag<TableSel>) {
    using base::json::field;
    using T = TableSel;
    return base::json::record<T>("TableSel", field("story", &T::story), field("table", &T::table),
                                 field("range", &T::range));
}

constexpr auto json_form(base::json::Tag<Selection>) {
    using base::json::field;
    using T = Selection;
    return base::json::record<T>("Selection", field("items", &T::items).or_default(),
                                 field("content", &T::content).or_default(),
                                 field("anchors", &T::anchors).or_default().skip_if_empty(),
                                 field("text", &T::text).skip_if_none(), field("cells", &T::cells).skip_if_none(),
                                 field("key", &T::key).skip_if_none(), field("page", &T::page).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(Selection);

}  // namespace velmora_doc::selection
