// Helpers shared by the document tests.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document/document.hpp"
#include "geom/shapes.hpp"

namespace velmora_doc::testing {

// A new document from parameters; the test fails when it is refused.
inline Document new_document(const build::NewDocument& params) {
    auto doc = Document::make(params);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().text());
    return doc ? std::move(*doc) : Document{};
}

// A new Letter document with `pages` pages.
inline Document letter(std::uint64_t pages = 1, bool facing = true) {
    build::NewDocument params = build::NewDocument::from_preset("Letter").value();
    params.pages = pages;
    params.facing_pages = facing;
    return new_document(params);
}

// A rectangle item on layer 1.
inline item::Item rect_item(ids::ItemId id, const velmora_geom::Rect& r) {
    return item::Item::make(id, 1, item::Shape::Rectangle, velmora_geom::shapes::rectangle(r)).value();
}

// A group item of these members.
inline item::Item group_item(ids::ItemId id, std::vector<item::Item> members) {
    item::Item group = item::Item::make(id, 1, item::Shape::Group, {}).value();
    std::vector<base::Shared<item::Item>> shared;
    for (item::Item& m : members) shared.emplace_back(std::move(m));
    EXPECT_TRUE(group.set_group(std::move(shared)).has_value());
    return group;
}

// The ids of every page, in page order.
inline std::vector<ids::PageId> page_ids(const Document& doc) {
    std::vector<ids::PageId> out;
    for (const auto& spread : doc.spreads) {
        for (const page::Page& p : spread->pages) out.push_back(p.id);
    }
    return out;
}

// The pages per spread, as their page numbers: {{1}, {2, 3}}.
inline std::vector<std::vector<std::uint32_t>> spread_layout(const Document& doc) {
    std::vector<std::vector<std::uint32_t>> out;
    std::uint64_t index = 0;
    for (const auto& spread : doc.spreads) {
        auto& row = out.emplace_back();
        for (std::size_t k = 0; k < spread->pages.size(); ++k) row.push_back(doc.page_number(index++));
    }
    return out;
}

// Puts a rectangle item of width 10 whose left edge lies `dx` right of the
// page's left edge on the page at `index`.
inline void put_on_page(Document& doc, std::uint64_t index, ids::ItemId id, double dx) {
    const auto [spread, in_spread] = *doc.locate_page(index);
    const double x = doc.spreads[spread]->pages[in_spread].x + dx;
    doc.next_id = std::max(doc.next_id, id);
    ASSERT_TRUE(doc.insert_item(edit::SpreadRef::doc(spread), rect_item(id, {x, 10, x + 10, 20}), {}));
}

// The page the item is on and its left edge relative to that page.
inline std::pair<ids::PageId, double> where_is(const Document& doc, ids::ItemId id) {
    const auto loc = doc.find(id).value();
    const page::Spread& s = *doc.spread(loc.spread);
    const item::Item& it = *doc.item(id);
    const page::Page& p = s.pages[s.page_at_x(page::centre_x(it)).value()];
    return {p.id, it.bounds().x0 - p.x};
}

// A consistent document: one page, a text frame (item 10, story 11), a
// rectangle (item 12), next_id 12.
inline Document consistent_document() {
    Document doc = testing::letter(1);
    doc.next_id = 9;
    EXPECT_TRUE(doc.add_text_frame(edit::SpreadRef::doc(0), {0, 0, 50, 50}, 1, "text", {}).has_value());
    EXPECT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), testing::rect_item(doc.take_id(), {}), {}));
    EXPECT_EQ(doc.next_id, 12u);
    return doc;
}

// The check's verdict: "(passes)" or its error text.
inline std::string check_text(const Document& doc) {
    const auto checked = doc.check();
    return checked ? std::string("(passes)") : checked.error().text();
}

}  // namespace velmora_doc::testing
