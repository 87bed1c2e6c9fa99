// Shared pieces of the tools' tests: small documents built in code, and
// contexts over them.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "base/json/text.hpp"
#include "doc/document/document.hpp"
#include "geom/shapes.hpp"
#include "tools/snap.hpp"
#include "tools/tool.hpp"

namespace tools_test {

using base::json::Value;
using velmora_doc::Document;
using velmora_doc::edit::SpreadRef;
using velmora_doc::item::Item;
using velmora_doc::page::Page;
using velmora_doc::page::PageSide;
using velmora_doc::page::Spread;
using velmora_geom::Affine;
using velmora_geom::Point;
using velmora_geom::Rect;

inline Value json(std::string_view text) {
    auto v = base::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : Value();
}

inline Page page_at(double x, PageSide side, double width = 612, double height = 792) {
    Page page;
    page.width = width;
    page.height = height;
    page.x = x;
    page.side = side;
    page.show_parent_items = false;
    return page;
}

inline Spread spread_of(std::vector<Page> pages) {
    Spread spread;
    spread.pages = std::move(pages);
    return spread;
}

// A document of these spreads and no parents, with one layer (1).
inline Document document_of(std::vector<Spread> spreads) {
    Document doc;
    doc.layers = velmora_doc::SharedVec<velmora_doc::Layer>(
        std::vector<velmora_doc::Layer>{velmora_doc::Layer{.id = 1, .name = "Layer 1"}});
    std::vector<base::Shared<Spread>> list;
    for (Spread& s : spreads) list.emplace_back(std::move(s));
    doc.spreads = velmora_doc::SpreadList(list);
    doc.parents = velmora_doc::SpreadList();
    return doc;
}

// A rectangle without stroke on layer 1.
inline Item rect_item(velmora_doc::ids::ItemId id, const Rect& r) {
    return Item::make(id, 1, velmora_doc::item::Shape::Rectangle, velmora_geom::shapes::rectangle(r)).value();
}

inline void add_item(Document& doc, std::size_t spread, Item item) {
    doc.spreads.update(spread, [&](base::Shared<Spread>& s) { s.make_mut().items.emplace_back(std::move(item)); });
}

// A context over a document at a zoom, with the default snapping settings
// except that guides, margins and columns are off unless asked for.
inline velmora_tools::ToolContext context_of(const Document& doc, double zoom = 1.0, bool guides = false) {
    velmora_engine::tooling::ToolContext base;
    base.doc = base::Shared<Document>(doc);
    base.zoom = zoom;
    base.snap_to_guides = guides;
    return velmora_tools::ToolContext::of(base);
}

}  // namespace tools_test
