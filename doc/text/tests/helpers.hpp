// Helpers shared by the tests of document-wide text operations.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "doc/document/document.hpp"
#include "geom/shapes.hpp"

namespace velmora_doc::testing {

// The UTF-8 of one character.
inline std::string utf8_char(char32_t c) {
    std::string out;
    base::utf8::append(out, c);
    return out;
}

// A Letter document of single pages, one spread each, so that page i is
// spread i.
inline Document single_pages(std::uint64_t pages) {
    build::NewDocument params = build::NewDocument::from_preset("Letter").value();
    params.pages = pages;
    params.facing_pages = false;
    auto doc = Document::make(params);
    EXPECT_TRUE(doc.has_value());
    return doc ? std::move(*doc) : Document{};
}

// A new story holding `text`: with a frame on the page when one is given
// (page i of a document made by single_pages), without frames otherwise.
inline ids::StoryId add_story(Document& doc, std::optional<std::size_t> page, std::string_view text,
                              const story::ParaFormat& format = {}) {
    if (page) {
        auto made = doc.add_text_frame(edit::SpreadRef::doc(*page), {100, 100, 300, 300}, doc.layers->front().id,
                                       text, format);
        EXPECT_TRUE(made.has_value());
        return made ? made->second : 0;
    }
    const ids::StoryId id = doc.take_id();
    auto made = story::Story::with_text(id, text, format);
    EXPECT_TRUE(made.has_value());
    doc.stories.insert_or_assign(id, base::Shared<story::Story>(made ? std::move(*made) : story::Story(id)));
    return id;
}

// A paragraph format that numbers a list.
inline story::ParaFormat list_item(std::string_view list, std::optional<std::uint32_t> start_at = std::nullopt) {
    story::ParaFormat format;
    format.para.list_type = attrs::ListType::Numbers;
    format.para.list_name = std::string(list);
    if (start_at) format.para.start_at = base::json::Nullable<std::uint32_t>::set(start_at);
    return format;
}

// A rectangle item on layer 1.
inline item::Item rect_item(ids::ItemId id, const velmora_geom::Rect& r) {
    return item::Item::make(id, 1, item::Shape::Rectangle, velmora_geom::shapes::rectangle(r)).value();
}

}  // namespace velmora_doc::testing
