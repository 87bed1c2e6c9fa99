// The facts kept by chunk of a spread's item list: over random edits they
// stay those of a walk over the items, and they are worked out again only
// for the chunks an edit changed.
#include <gtest/gtest.h>

#include <random>

#include "doc/document/page.hpp"
#include "render/item_chunks.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render {
namespace {

using testing::box_item;
using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Rect;

// Whether `outer` holds `inner`.
bool holds(const Rect& outer, const Rect& inner) {
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

// The facts of one chunk checked against each of its items: the blend
// found by walking them, and every item the renderer may draw inside the
// reach (effects on or off) unless the chunk says it is not bounded.
void expect_facts_of_walk(const ChunkFacts& facts, std::span<const base::Shared<Item>> items, int step) {
    bool blends = false;
    bool group = false;
    for (const auto& top : items) {
        top->walk([&](const Item& item) { blends = blends || item.blend != velmora_color::blend::BlendMode::Normal; });
        if (top->hidden) continue;
        if (top->group() != nullptr && !top->group()->items.empty()) {
            group = true;
            continue;
        }
        if (!facts.bounded) continue;
        for (const bool fx : {false, true}) {
            EXPECT_TRUE(holds(facts.reach, item_reach(*top, top->xf, fx && effects_on(*top->effects))))
                << "step " << step << ", item " << top->id;
        }
    }
    EXPECT_EQ(facts.blends, blends) << "step " << step;
    EXPECT_EQ(facts.bounded, !group) << "step " << step;
}

TEST(ChunkFacts, KeptFactsFollowTheItemsThroughRandomEdits) {
    velmora_doc::page::ItemList list;
    std::vector<base::Shared<Item>> start;
    for (std::uint64_t id = 1; id <= 400; ++id) {
        const double x = static_cast<double>(id % 40) * 10;
        const double y = static_cast<double>(id / 40) * 10;
        start.emplace_back(box_item(id, {x, y, x + 8, y + 8}, "Red"));
    }
    list = std::move(start);
    ChunkFactsKeeper keeper;
    std::mt19937 rng(159);
    auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    std::uint64_t next_id = 1000;
    const auto render = [&](int step) {
        keeper.next_render();
        std::size_t seen = 0;
        keeper.each(list, [&](std::size_t first, std::span<const base::Shared<Item>> items, const ChunkFacts& facts) {
            EXPECT_EQ(first, seen) << "step " << step;
            seen += items.size();
            EXPECT_EQ(facts, chunk_facts(items)) << "step " << step << ", chunk from " << first;
            expect_facts_of_walk(facts, items, step);
        });
        EXPECT_EQ(seen, list.size()) << "step " << step;
    };
    render(-1);
    for (int step = 0; step < 300; ++step) {
        const std::size_t at = pick(list.size());
        const std::size_t before = keeper.worked_out();
        switch (pick(7)) {
        case 0: {  // moved far, so its chunk's reach must follow
            Item& item = list[at].make_mut();
            ASSERT_TRUE(item.set_xf(Affine::translate({double(pick(3000)) - 1500, double(pick(3000)) - 1500})));
            break;
        }
        case 1:
            list[at].make_mut().blend =
                pick(2) == 0 ? velmora_color::blend::BlendMode::Multiply : velmora_color::blend::BlendMode::Normal;
            break;
        case 2: list[at].make_mut().hidden = !list[at]->hidden; break;
        case 3: list[at].make_mut().effects.make_mut().drop_shadow.on = true; break;
        case 4: {
            Item member = box_item(next_id++, {0, 0, 5, 5}, "Blue");
            if (pick(2) == 0) member.blend = velmora_color::blend::BlendMode::Screen;
            list.insert(at, base::Shared<Item>(testing::group_item(next_id++, {std::move(member)})));
            break;
        }
        case 5: list.erase(at); break;
        default: list.insert(at, base::Shared<Item>(box_item(next_id++, {-50, -50, -40, -40}, "Green"))); break;
        }
        render(step);
        // One item changed: its chunk (or the two a split makes) is worked out again, not the list.
        EXPECT_LE(keeper.worked_out() - before, 3u) << "step " << step;
    }
}

TEST(ChunkFacts, AChunkOutsideTheClipIsOneWhoseItemsAreEachCulled) {
    struct Case {
        const char* what;
        Rect clip;
        bool reached;
    };
    // Two boxes, 0–10 and 100–110 wide, no stroke: each reaches 2 pt past its edge.
    const Case cases[] = {
        {"between them", {20, 0, 90, 10}, true},
        {"left of both, 1 pt short of the reach", {-20, 0, -3, 10}, false},
        {"left of both, at the reach", {-20, 0, -2, 10}, false},
        {"left of both, inside the reach", {-20, 0, -1.5, 10}, true},
        {"right of both", {113, 0, 200, 10}, false},
        {"below both", {0, 20, 200, 40}, false},
    };
    const auto bare = [](std::uint64_t id, Rect r) {
        Item item = box_item(id, r);
        item.stroke.make_mut().weight = 0;
        return base::Shared<Item>(std::move(item));
    };
    const std::vector<base::Shared<Item>> items{bare(1, {0, 0, 10, 10}), bare(2, {100, 0, 110, 10})};
    const ChunkFacts facts = chunk_facts(items);
    for (const Case& c : cases) {
        bool any = false;
        for (const auto& item : items) any = any || reaches(item_reach(*item, item->xf, false), c.clip);
        EXPECT_EQ(facts.may_reach(c.clip), c.reached) << c.what;
        // The chunk is passed over only where every one of its items would be culled.
        if (any) {
            EXPECT_TRUE(facts.may_reach(c.clip)) << c.what;
        }
    }
    const std::vector<base::Shared<Item>> hidden{base::Shared<Item>([] {
        Item item = box_item(3, {0, 0, 10, 10});
        item.hidden = true;
        return item;
    }())};
    EXPECT_FALSE(chunk_facts(hidden).may_reach({0, 0, 10, 10}));
}

}  // namespace
}  // namespace velmora_render

namespace velmora_render {
namespace {

// No text on these pages: no composition is asked for.
class NoCompositions final : public Compositions {
public:
    std::shared_ptr<const ComposedStory> get(const velmora_doc::Document&, velmora_doc::ids::StoryId,
                                             std::optional<std::uint64_t>) override {
        return nullptr;
    }
};

// A window over a page of many items, some far from it whose shadows reach
// into it, draws the pixels the whole render has there: the chunks passed
// over hold only items the window would cull.
TEST(ChunkFacts, AWindowOverManyItemsDrawsWhatTheWholeRenderDrawsThere) {
    velmora_doc::Document doc = testing::facing_document(1);
    const auto layer = doc.layers->front().id;
    for (int i = 0; i < 640; ++i) {
        const double x = 5 + (i % 32) * 9.0;
        const double y = 5 + (i / 32) * 11.0;
        Item item = box_item(doc.take_id(), {x, y, x + 6, y + 6}, i % 3 == 0 ? "Red" : "Blue");
        item.layer = layer;
        // Item 267 stands in a chunk of rows above the window; its shadow
        // falls into it.
        if (i % 97 == 0 || i == 267) {
            auto& shadow = item.effects.make_mut().drop_shadow;
            shadow.on = true;
            shadow.distance = i == 267 ? 50 : 40;
            shadow.size = 4;
        }
        if (i == 300) item.blend = velmora_color::blend::BlendMode::Multiply;
        ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(item), std::nullopt));
    }
    NoCompositions cache;
    const Placed placed{velmora_doc::edit::SpreadRef::doc(0), Affine::identity()};
    const velmora_geom::PixelRect window{100, 120, 180, 170};
    RenderOptions options;
    options.quality = DisplayQuality::High;  // effects drawn
    for (const std::uint16_t threads : {0, 3}) {
        Renderer renderer;
        renderer.threads = threads;
        const Rendered whole =
            renderer.render(doc, cache, std::span(&placed, 1), 320, 240, Affine::identity(), options);
        const Rendered part =
            renderer.render_window(doc, cache, std::span(&placed, 1), 320, 240, Affine::identity(), options, window);
        ASSERT_EQ(part.width, 80u);
        ASSERT_EQ(part.height, 50u);
        std::size_t differing = 0;
        for (std::uint32_t y = 0; y < part.height; ++y) {
            for (std::uint32_t x = 0; x < part.width; ++x) {
                for (std::size_t c = 0; c < 4; ++c) {
                    const std::size_t at = (std::size_t{y} * part.width + x) * 4 + c;
                    const std::size_t there = ((std::size_t{y} + 120) * 320 + x + 100) * 4 + c;
                    differing += part.pixels[at] != whole.pixels[there] ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(differing, 0u) << threads << " workers";
        EXPECT_LT(renderer.items_drawn, 640u) << threads << " workers";
    }
}

}  // namespace
}  // namespace velmora_render
