// Large generated documents for the benchmarks of the native file: pages of
// text frames, graphic frames, rectangles and groups, long stories and
// embedded images of incompressible bytes.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "doc/document/document.hpp"
#include "geom/shapes.hpp"

namespace velmora_format::bench {

// items is the budget for the whole document: story frames count against it first, and a group
// counts as four, itself and its three members.
struct GeneratedShape {
    std::uint64_t pages = 1'000;
    std::uint64_t items = 100'000;
    std::uint64_t stories = 1'000;
    std::uint64_t story_bytes = 5'000;
    std::uint64_t images = 200;
    std::uint64_t image_bytes = 1'000'000;
    // Media type of the images: JPEG is stored as it is, other types are deflated.
    std::string image_mime = "image/jpeg";
};

// Each rectangle has the same 40 by 30 outline at the origin; only the transform places it.
inline velmora_doc::item::Item generated_rect(velmora_doc::ids::ItemId id, velmora_doc::ids::LayerId layer, double x,
                                              double y) {
    using namespace velmora_doc;
    item::Item it = item::Item::make(id, layer, item::Shape::Rectangle,
                                     velmora_geom::shapes::rectangle({0, 0, 40, 30}))
                        .value();
    it.xf = velmora_geom::Affine::translate({x, y});
    return it;
}

// Assets come first, because graphic frames need their ids, then one text frame a story, then
// other items until the budget is used up.
inline velmora_doc::Document generate_document(const GeneratedShape& shape) {
    using namespace velmora_doc;
    build::NewDocument params;
    params.pages = shape.pages;
    params.facing_pages = false;
    Document doc = Document::make(params).value();
    const ids::LayerId layer = doc.layers->front().id;
    const std::size_t spreads = doc.spreads.size();

    // The fixed seed gives the same bytes on every run, so timings compare like with like.
    std::mt19937_64 random(42);
    std::vector<ids::AssetId> images;
    for (std::uint64_t i = 0; i < shape.images; ++i) {
        std::vector<std::uint8_t> bytes(shape.image_bytes);
        // Only whole 8-byte words are filled; a size that is no multiple of 8 ends in up to 7 zero
        // bytes.
        for (std::size_t k = 0; k + 8 <= bytes.size(); k += 8) {
            const std::uint64_t r = random();
            std::memcpy(bytes.data() + k, &r, 8);
        }
        Asset asset;
        asset.id = doc.take_id();
        asset.name = "image" + std::to_string(i) + ".jpg";
        asset.mime = shape.image_mime;
        asset.pixels = std::pair<std::uint32_t, std::uint32_t>{1920, 1080};
        asset.bytes = Bytes(std::move(bytes));
        images.push_back(asset.id);
        doc.assets.insert_or_assign(asset.id, std::move(asset));
    }

    std::string text;
    const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
    while (text.size() < shape.story_bytes) {
        text += sentence;
        // Breaks a paragraph about every 500 bytes: the sentence has 45, so twelve make 540, and
        // 540 % 500 = 40 is below 45.
        if (text.size() % 500 < sentence.size()) text += "\n";
    }
    // Cuts off what the last sentence ran over; the text is ASCII, so no character is split.
    text.resize(shape.story_bytes);

    std::uint64_t made = 0;
    for (std::uint64_t s = 0; s < shape.stories && made < shape.items; ++s, ++made) {
        const double x = static_cast<double>(s % 10) * 50.0;
        (void)doc.add_text_frame(edit::SpreadRef::doc(s % spreads), {x, 0, x + 40, 30}, layer, text, {});
    }
    std::uint64_t image = 0;
    // kind counts apart from made, which jumps by 4 at a group, so the four kinds keep
    // alternating. A last group may pass the budget by up to 3.
    for (std::uint64_t kind = 0; made < shape.items; ++kind) {
        const std::size_t spread = made % spreads;
        // Items go round the spreads, then along a grid of 15 columns and 25 rows. With 1,000
        // spreads, item 16,000 is the 16th round: column 1, row 1, so x = 40 and y = 30.
        const double x = static_cast<double>(made / spreads % 15) * 40.0;
        const double y = static_cast<double>(made / spreads / 15 % 25) * 30.0;
        item::Item it = generated_rect(doc.take_id(), layer, x, y);
        switch (kind % 4) {
            case 0: it.fill = item::Fill::from_swatch("C=0 M=100 Y=0 K=0"); ++made; break;
            case 1:
                // Without images the rectangle stays plain but still counts. Otherwise images are
                // used in turn, and 0.02 makes 1920 by 1080 into 38.4 by 21.6, inside the frame.
                if (!images.empty()) {
                    it.content = item::Graphic{.asset = images[image++ % images.size()],
                                               .size = {1920, 1080},
                                               .xf = velmora_geom::Affine::scale(0.02)};
                }
                ++made;
                break;
            case 2: it.stroke.make_mut().swatch = "[Black]"; ++made; break;
            default: {
                std::vector<base::Shared<item::Item>> members;
                for (int k = 0; k < 3; ++k) members.emplace_back(generated_rect(doc.take_id(), layer, k * 5.0, 0));
                it.shape = item::Shape::Group;
                (void)it.set_group(std::move(members));
                made += 4;
            }
        }
        // Appended directly: every id is fresh from take_id(), so the check of insert_item
        // (a walk of the whole document per item) would only make generating quadratic.
        doc.spread_mut(edit::SpreadRef::doc(spread))->items.emplace_back(std::move(it));
    }
    return doc;
}

}  // namespace velmora_format::bench
