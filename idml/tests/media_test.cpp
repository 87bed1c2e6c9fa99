// A placed video or sound through a package and back: its bytes keep their
// own type and its frame stays a clip, never a picture that draws nothing.
#include <gtest/gtest.h>

#include "doc/document/assets.hpp"
#include "doc/document/document.hpp"
#include "geom/shapes.hpp"
#include "idml/export/exporter.hpp"
#include "idml/import/package.hpp"

namespace {

using velmora_doc::Document;

TEST(IdmlMedia, ClipsComeBackAsClipsOfTheirOwnType) {
    struct Case {
        const char* name;
        const char* mime;
    };
    // One video and one sound go through the same steps, each in a new document, so nothing
    // carries over from the first to the second.
    for (const Case c : {Case{"clip.mp4", "video/mp4"}, Case{"song.mp3", "audio/mpeg"}}) {
        SCOPED_TRACE(c.name);
        Document doc = Document::make({}).value();
        const auto layer = doc.layers->front().id;
        velmora_doc::Asset asset;
        asset.id = doc.take_id();
        asset.name = c.name;
        asset.mime = c.mime;
        // Three arbitrary bytes carry no media signature, so the type that comes back cannot have
        // been worked out from the content.
        asset.bytes = velmora_doc::Bytes(std::vector<std::uint8_t>{1, 2, 3});
        const auto asset_id = velmora_doc::assets::insert_asset(doc.assets, asset).value();
        // The frame is 320 by 180 (36 to 356 and 36 to 216), the same as the graphic's own size
        // below.
        auto item = velmora_doc::item::Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                                  velmora_geom::shapes::rectangle({36, 36, 356, 216}))
                        .value();
        velmora_doc::item::Graphic graphic;
        graphic.asset = asset_id;
        graphic.size = {320, 180};
        item.content = graphic;
        // This field is what marks the item as a clip, and the count at the end looks for it. Just
        // its presence is checked there, not the options in it.
        item.media = velmora_doc::item::MediaOptions{.controls = true};
        (void)doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(item), std::nullopt).value();

        const auto bytes = velmora_idml::export_::export_idml_with(doc, {});
        ASSERT_TRUE(bytes.has_value()) << bytes.error();
        // The callback supplies no files, so the clip's bytes can come from nowhere but the
        // package.
        auto imported = velmora_idml::import::import_idml_report(
            *bytes, [](std::string_view) -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; });
        ASSERT_TRUE(imported.has_value()) << imported.error().text();
        const Document& back = imported->document;
        std::size_t clips = 0;
        // This has to stop the test on failure, as the next line dereferences the first asset.
        ASSERT_EQ(back.assets.size(), 1U);
        const velmora_doc::Asset& held = *back.assets.begin()->value;
        EXPECT_EQ(held.mime, c.mime) << held.name;
        EXPECT_EQ(*held.bytes, (std::vector<std::uint8_t>{1, 2, 3}));
        for (const auto id : back.all_items()) {
            if (back.item(id)->media) ++clips;
        }
        // Exactly one: the clip is neither lost nor doubled by an extra item.
        EXPECT_EQ(clips, 1U);
    }
}

}  // namespace
