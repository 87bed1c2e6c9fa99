// Page items in the native file: written compact in files of the current
// version (only what differs from the defaults), read back into the same
// document; files of every earlier version open as they always did.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/zip/reader.hpp"
#include "format/tests/helpers.hpp"

namespace velmora_format {
namespace {

using namespace testing;

std::string document_entry(std::span<const std::uint8_t> file) {
    auto archive = base::zip::Archive::open(file);
    EXPECT_TRUE(archive.has_value());
    if (!archive) return {};
    auto entry = archive->read("document.json", MAX_JSON_BYTES);
    EXPECT_TRUE(entry.has_value());
    return entry ? text_of(*entry) : std::string();
}

// A one-page document with `count` empty rectangle frames, as frame tools and
// step and repeat make them.
velmora_doc::Document empty_frames(std::size_t count) {
    using namespace velmora_doc;
    Document doc = one_page();
    const ids::LayerId layer = doc.layers->front().id;
    std::vector<item::Item> items;
    for (std::size_t i = 0; i < count; ++i) {
        item::Item it = item::Item::make(doc.take_id(), layer, item::Shape::Rectangle,
                                         velmora_geom::shapes::rectangle({0, 0, 40, 30}))
                            .value();
        it.xf = velmora_geom::Affine::translate({10.0 + static_cast<double>(i % 50) * 11, 10.0 + static_cast<double>(i / 50)});
        items.push_back(std::move(it));
    }
    EXPECT_TRUE(doc.insert_items(edit::SpreadRef::doc(0), std::move(items), std::nullopt).has_value());
    return doc;
}

TEST(FormatItems, EmptyFramesTakeLittleAndComeBackEqual) {
    const velmora_doc::Document none = empty_frames(0);
    const velmora_doc::Document many = empty_frames(2000);
    const auto bytes = saved(many);
    const std::string text = document_entry(bytes);
    const std::size_t per_frame = (text.size() - document_entry(saved(none)).size()) / 2000;
    EXPECT_LE(per_frame, 600u);
    // An item keeps what differs from the defaults and its required keys, no more.
    EXPECT_NE(text.find("\"xf\""), std::string::npos);
    EXPECT_EQ(text.find("\"opacity\""), std::string::npos);
    EXPECT_EQ(text.find("\"effects\""), std::string::npos);
    const velmora_doc::Document back = loaded(bytes);
    EXPECT_TRUE(back == many);
    EXPECT_EQ(saved(back), bytes);
    // Every other writer keeps the full form.
    EXPECT_NE(document_text(many).find("\"opacity\""), std::string::npos);
    EXPECT_GT(document_text(many).size(), text.size() * 3);
}

TEST(FormatItems, ItemsThatDifferFromTheDefaultsKeepWhatDiffers) {
    // The fixtures hold items of every content kind with fills, strokes,
    // effects, wrap, corners and frame options set; each opens in a file of
    // every earlier version and comes back equal from the compact form.
    for (const char* name : {"minimal_document.json", "full_document.json"}) {
        SCOPED_TRACE(name);
        const std::string full = data_file(name);
        velmora_doc::Document reference = loaded(raw_archive(head_entries(full, R"({"version":3})")));
        reference.compact_assets();
        for (const char* meta : {R"({"version":2})", R"({"version":3})"}) {
            SCOPED_TRACE(meta);
            velmora_doc::Document doc = loaded(raw_archive(head_entries(full, meta)));
            doc.compact_assets();
            EXPECT_TRUE(doc == reference);
        }
        const auto bytes = saved(reference);
        if (std::string_view(name) == "full_document.json") {
            EXPECT_LT(document_entry(bytes).size(), document_text(reference).size() * 3 / 4);
        }
        const velmora_doc::Document back = loaded(bytes);
        EXPECT_TRUE(back == reference);
        EXPECT_EQ(document_text(back), document_text(reference));
        EXPECT_EQ(saved(back), bytes);
    }
}

TEST(FormatItems, AChangedMemberIsWrittenEvenDeepInsideAnItem) {
    // One member off its default at a time, at the item's top and inside the
    // records it holds: each survives the compact form.
    using velmora_doc::item::Item;
    const std::vector<std::pair<const char*, void (*)(Item&)>> changes = {
        {"opacity", [](Item& it) { it.opacity = 0.5; }},
        {"locked", [](Item& it) { it.locked = true; }},
        {"drop shadow", [](Item& it) { it.effects.make_mut().drop_shadow.on = true; }},
        {"shadow size", [](Item& it) { it.effects.make_mut().drop_shadow.size = 0; }},
        {"wrap", [](Item& it) { it.wrap.offsets[2] = 7; }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        velmora_doc::Document doc = empty_frames(1);
        Item changed = *doc.spreads[0]->items[0];
        change(changed);
        ASSERT_FALSE(changed == *doc.spreads[0]->items[0]);
        doc.spreads.mut(0).make_mut().items[0] = base::Shared<Item>(std::move(changed));
        const velmora_doc::Document back = loaded(saved(doc));
        EXPECT_TRUE(back == doc);
    }
}

}  // namespace
}  // namespace velmora_format
