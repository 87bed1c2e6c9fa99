/*
 * Tests how a spread's transparency is blended in CMYK: the choice of pipeline, the colour table,
 * the drawing itself and the separation and proof views. Most tests start from BlendScene, change
 * one thing and compare the pipeline's answer, the recorded paints or the rendered pixels. The
 * answers are 0 for ordinary drawing, 1 for blending in CMYK, and 2 where an item prevents that
 * and the pixels are sent through CMYK afterwards. A second, plain walk over the items serves as
 * the reference for the pipeline's own counting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "doc/document/document.hpp"
#include "doc/story/anchored.hpp"
#include "render/blendspace.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render {
namespace {

using testing::Px;
using velmora_doc::Document;
using velmora_doc::edit::SpreadRef;
using velmora_doc::item::Item;
using velmora_geom::Affine;

// The item of that id on document spread 0, to change.
Item& blend_scene_item(Document& doc, velmora_doc::ids::ItemId id) {
    // Ids are read through a const view, so that only the matching item goes through make_mut.
    auto& items = doc.spreads.mut(0).make_mut().items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (std::as_const(items)[i]->id == id) return items[i].make_mut();
    }
    // ADD_FAILURE records the failure without leaving the function, so the first item is returned
    // to keep the reference valid. The spread must therefore hold at least one item.
    ADD_FAILURE() << "no item " << id;
    return items.front().make_mut();
}

// A one-page CMYK-blending document with an opaque and a half-opaque box.
struct BlendScene {
    // The order of the members matters: the initialisers of both boxes add to `doc`, which has to
    // be built before them.
    Document doc = testing::facing_document(1);
    velmora_doc::ids::ItemId opaque = testing::add_box(doc, SpreadRef::doc(0), {300, 300, 400, 400}, "Blue");
    velmora_doc::ids::ItemId half = testing::add_box(doc, SpreadRef::doc(0), {100, 100, 200, 200}, "Red");
    RenderOptions options = [] {
        RenderOptions o;
        o.blend_space_preview = true;
        o.quality = DisplayQuality::High;
        return o;
    }();
    BlendScene() { blend_scene_item(doc, half).opacity = 0.5f; }
};

// Nests `item` `levels` groups deep below a new group.
Item nested_in_groups(Item item, std::size_t levels) {
    // Works from the inside out: with two levels, group 1001 holds group 1000, which holds the
    // item. The group takes the item's layer before the item is moved away, and zero levels return
    // the item unchanged.
    for (std::size_t i = 0; i < levels; ++i) {
        Item group = velmora_doc::item::Item::make(1000 + i, item.layer, velmora_doc::item::Shape::Group, {}).value();
        group.content = velmora_doc::item::Group{std::vector<base::Shared<Item>>{base::Shared<Item>(std::move(item))}};
        item = std::move(group);
    }
    return item;
}

TEST(BlendSpacePipeline, Cases) {
    struct Case {
        const char* what;
        void (*change)(BlendScene&);
        std::uint8_t answer;
    };
    const Case cases[] = {
        {"a 50 % item in a CMYK-blending document", [](BlendScene&) {}, 1},
        {"blending in RGB", [](BlendScene& s) { s.doc.settings.make_mut().blend_space = velmora_doc::BlendSpace::Rgb; }, 0},
        {"the separation view", [](BlendScene& s) { s.options.separations = true; }, 0},
        {"the preview off", [](BlendScene& s) { s.options.blend_space_preview = false; }, 0},
        {"nothing transparent", [](BlendScene& s) { blend_scene_item(s.doc, s.half).opacity = 1.0f; }, 0},
        {"Luminosity cannot blend in CMYK",
         [](BlendScene& s) { blend_scene_item(s.doc, s.opaque).blend = velmora_color::blend::BlendMode::Luminosity; }, 2},
        {"an item 64 groups down",
         [](BlendScene& s) {
             // The nested box is itself opaque with a Normal blend, so the answer 2 comes from the
             // depth alone. One group fewer is the deepest nesting still looked into, as the next
             // case shows.
             Item deep = nested_in_groups(testing::box_item(77, {0, 0, 5, 5}, "Red"), 64);
             deep.layer = s.doc.layers->front().id;
             ASSERT_TRUE(s.doc.insert_item(SpreadRef::doc(0), std::move(deep), std::nullopt).has_value());
         },
         2},
        {"63 groups down is still looked into",
         [](BlendScene& s) {
             // The scene's own half-opaque box is made opaque, which leaves the box under 63
             // groups as the only possible source of the answer 1.
             blend_scene_item(s.doc, s.half).opacity = 1.0f;
             Item deep = testing::box_item(77, {0, 0, 5, 5}, "Red");
             deep.opacity = 0.5f;
             deep = nested_in_groups(std::move(deep), 63);
             deep.layer = s.doc.layers->front().id;
             ASSERT_TRUE(s.doc.insert_item(SpreadRef::doc(0), std::move(deep), std::nullopt).has_value());
         },
         1},
        {"a hidden layer is ignored", [](BlendScene& s) { s.doc.layers.make_mut().front().visible = false; }, 0},
        {"a non-printing layer on screen",
         [](BlendScene& s) { s.doc.layers.make_mut().front().printable = false; }, 1},
        {"a non-printing layer in the printing view",
         [](BlendScene& s) {
             // Paired with the case before it: the same layer counts on screen and drops out once
             // the printing option is set.
             s.doc.layers.make_mut().front().printable = false;
             s.options.printing = true;
         },
         0},
        {"a drop shadow",
         [](BlendScene& s) {
             // The shadow is the only transparency left, because both boxes are now at full
             // opacity with Normal blends.
             blend_scene_item(s.doc, s.half).opacity = 1.0f;
             blend_scene_item(s.doc, s.opaque).effects.make_mut().drop_shadow.on = true;
         },
         1},
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps one change from leaking into the next.
        BlendScene scene;
        c.change(scene);
        EXPECT_EQ(blendspace::pipeline(scene.doc, SpreadRef::doc(0), scene.options), c.answer) << c.what;
    }
    BlendScene scene;
    EXPECT_EQ(blendspace::pipeline(scene.doc, SpreadRef::doc(5), scene.options), 0) << "no such spread";
}

// The answer of the pipeline from every item of the spread, inspected
// afresh (a spread without parent items shown on it).
std::uint8_t pipeline_by_walk(const Document& doc, const RenderOptions& options) {
    // The options and the blend space come first, so even an item that cannot blend in CMYK yields
    // 0 when the preview is off.
    if (!options.blend_space_preview || options.separations ||
        doc.settings->blend_space == velmora_doc::BlendSpace::Rgb) {
        return 0;
    }
    bool transparent = false;
    for (const auto& item : doc.spreads[0]->items) {
        const auto layer = std::ranges::find(*doc.layers, item->layer, &velmora_doc::Layer::id);
        // An item whose layer id is not in the document's list is passed over, like one on a
        // hidden layer.
        if (layer == doc.layers->end() || !layer->visible || (options.printing && !layer->printable)) continue;
        // One failing item settles the answer at 2, whatever came before it. Otherwise
        // `transparent` gathers over the items, and the loop has to reach the end before 1 or 0 is
        // known.
        if (!blendspace::inspect_item(doc, *item, options, 0, transparent)) return 2;
    }
    return transparent ? 1 : 0;
}

// A spread of many items, where the pipeline counts again only the items an
// edit changed: through random edits, on the edited document and on the
// snapshots it asks about in turn (as a repaint asks about the document
// before and after an edit), it answers as the walk through every item does.
TEST(BlendSpacePipeline, ManyItemsThroughRandomEditsAsTheWalk) {
    BlendScene scene;
    Document& doc = scene.doc;
    // Starts without a transparent item, so that later answers come from the edits below.
    blend_scene_item(doc, scene.half).opacity = 1.0f;
    doc.layers.make_mut().push_back(velmora_doc::Layer{.id = doc.take_id(), .name = "Second"});
    const auto first_layer = doc.layers->front().id;
    const auto second_layer = doc.layers->back().id;
    // The fixed seed makes a failing step come up again on a rerun with the same standard library.
    std::mt19937 random{159};
    // Gives 0 to n - 1, so n must not be 0. The item list cannot run empty: it starts with over
    // 700 items and each of the 400 steps erases at most one.
    const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // An opaque box on one of the layers.
    const auto new_box = [&] {
        Item box = testing::box_item(doc.take_id(), {0, 0, 4, 4}, "Blue");
        box.layer = below(2) == 0 ? first_layer : second_layer;
        return box;
    };
    std::vector<Item> boxes;
    for (int i = 0; i < 700; ++i) boxes.push_back(new_box());
    ASSERT_TRUE(doc.insert_items(SpreadRef::doc(0), std::move(boxes), std::nullopt).has_value());
    // A text frame whose inline object, transparent or not, decides the answer with it.
    const auto frame = doc.add_text_frame(SpreadRef::doc(0), {0, 0, 50, 50}, first_layer, "x", {});
    ASSERT_TRUE(frame.has_value());
    // The inline object is held by the frame's story and not by the spread's item list, so an edit
    // to it can change the answer without touching that list.
    velmora_doc::anchored::AnchoredObject anchored = velmora_doc::anchored::AnchoredObject::make_default();
    anchored.item = testing::box_item(0, {0, 0, 10, 10}, "Blue");
    doc.story_mut(frame->second)->objects.push_back(base::Shared(anchored));

    std::vector<Document> asked;
    std::array<int, 3> answers{};
    for (int step = 0; step < 400; ++step) {
        // The snapshot has to be taken before the edit, since both states are asked about at the
        // end of the step.
        Document before = doc;
        auto& items = doc.spreads.mut(0).make_mut().items;
        const std::size_t at = below(items.size());
        // The items that decide the answer (transparent or failing), few at a time.
        std::vector<velmora_doc::ids::ItemId> deciding;
        // Looks only at the spread's own top items; the inline object in the story is not listed
        // here.
        for (const auto& item : items) {
            if (item->opacity < 1.0f || item->blend != velmora_color::blend::BlendMode::Normal) deciding.push_back(item->id);
        }
        // Eleven draws: 0 to 8 and 10 have their own cases, and 9 falls to the default, which
        // reorders the list.
        switch (below(11)) {
            case 10:
                // Makes the deciding items plain again. Without this, transparent and failing
                // items would pile up over the steps and the answer 0 would become rare.
                items.mut_where([&](const auto& item) { return std::ranges::find(deciding, item->id) != deciding.end(); },
                                [](auto& item) {
                                    item.make_mut().opacity = 1.0f;
                                    item.make_mut().blend = velmora_color::blend::BlendMode::Normal;
                                });
                break;
            case 0: items[at].make_mut().opacity = below(2) == 0 ? 0.5f : 1.0f; break;
            case 1:
                // One time in three the item gets a blend that CMYK cannot do, which is what
                // brings up the answer 2; otherwise the blend is set back to Normal.
                items[at].make_mut().blend = below(3) == 0 ? velmora_color::blend::BlendMode::Luminosity
                                                           : velmora_color::blend::BlendMode::Normal;
                break;
            case 2: items.erase(items.begin() + static_cast<std::ptrdiff_t>(at)); break;
            case 3: items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), base::Shared<Item>(new_box())); break;
            // Moving an item to the other layer can change the answer when one of the two layers
            // is hidden or does not print.
            case 4: items[at].make_mut().layer = items[at]->layer == first_layer ? second_layer : first_layer; break;
            case 5: {
                auto& layer = doc.layers.make_mut()[below(2)];
                if (below(2) == 0) {
                    layer.visible = !layer.visible;
                } else {
                    // This changes the answer only while the printing option is on, which another
                    // case toggles.
                    layer.printable = !layer.printable;
                }
                break;
            }
            // The option stays as set for later steps, and within a step both documents are asked
            // with the same options.
            case 6: scene.options.printing = !scene.options.printing; break;
            case 7:
                scene.options.skip_items.clear();
                // Two times in three one item is listed to be skipped, by preference one that
                // decides the answer, because skipping an opaque box would rarely show a wrong
                // count.
                if (below(3) > 0) scene.options.skip_items.push_back(deciding.empty() ? items[at]->id : deciding[below(deciding.size())]);
                break;
            case 8: {
                auto& object = doc.story_mut(frame->second)->objects.mut(0).make_mut();
                object.item.opacity = object.item.opacity < 1.0f ? 1.0f : 0.5f;
                break;
            }
            default: {
                std::vector<base::Shared<Item>> order = items.to_vector();
                // Keeps the same items in a new order: with `at` 2, a b c d becomes c d a b, and
                // with `at` 0 nothing moves.
                std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(at), order.end());
                items = velmora_doc::page::ItemList(std::move(order));
            }
        }
        // The documents before and after the edit, in turn.
        for (const Document* d : {&before, &doc}) {
            const std::uint8_t walked = pipeline_by_walk(*d, scene.options);
            ASSERT_EQ(blendspace::pipeline(*d, SpreadRef::doc(0), scene.options), walked)
                << "step " << step << (d == &doc ? " after" : " before") << " the edit";
            // Two answers a step make 800 in all, shared among 0, 1 and 2; the check at the end
            // wants more than 60 of each.
            ++answers[walked];
        }
        // Keeps the states before steps 0, 50 and so on to 350, eight documents, to be asked about
        // again after all the edits and with the final options.
        if (step % 50 == 0) asked.push_back(before);
    }
    for (const Document& d : asked) {
        EXPECT_EQ(blendspace::pipeline(d, SpreadRef::doc(0), scene.options), pipeline_by_walk(d, scene.options));
    }
    // Every answer came up often enough for a count gone wrong to show.
    for (const int n : answers) EXPECT_GT(n, 60);
}

TEST(BlendSpacePipeline, ParentItemsShownOnThePage) {
    BlendScene scene;
    // With the page's own boxes opaque, only the parent item can make the answer 1.
    blend_scene_item(scene.doc, scene.half).opacity = 1.0f;
    const auto parent_id = testing::add_box(scene.doc, SpreadRef::parent(0), {650, 100, 700, 150}, "Red");
    auto& parent_items = scene.doc.parents.mut(0).make_mut().items;
    parent_items.mut_where([&](const auto& item) { return item->id == parent_id; },
                           [](auto& item) { item.make_mut().opacity = 0.5f; });
    EXPECT_EQ(blendspace::pipeline(scene.doc, SpreadRef::doc(0), scene.options), 1)
        << "a transparent parent item on the parent page the right page uses";
    EXPECT_EQ(blendspace::pipeline(scene.doc, SpreadRef::parent(0), scene.options), 1);
    // An override hides the parent item on this page, as draw_spread does when it looks for the
    // item's id in the same list.
    scene.doc.spreads.mut(0).make_mut().pages[0].overridden.push_back(parent_id);
    EXPECT_EQ(blendspace::pipeline(scene.doc, SpreadRef::doc(0), scene.options), 0) << "overridden on the page";
}

TEST(BlendSpaceTable, CornersAreExactEntries) {
    const auto table = blendspace::srgb_table();
    // Nine steps for each of four inks: 9 * 9 * 9 * 9 = 6561.
    ASSERT_EQ(table->entries.size(), 6561u);
    EXPECT_EQ(blendspace::srgb_in(*table, {0, 0, 0, 0}), table->entries.front());
    EXPECT_EQ(blendspace::srgb_in(*table, {1, 1, 1, 1}), table->entries.back());
    // Each ink is scaled by 8 to a step: 0.5 is step 4, 0.25 step 2, 0 step 0 and 1 step 8. The
    // first ink varies slowest, so the entry is 2916 + 162 + 0 + 8 = 3086. All four fall exactly
    // on a step, so no blending between entries may show.
    EXPECT_EQ(blendspace::srgb_in(*table, {0.5f, 0.25f, 0.0f, 1.0f}), table->entries[4 * 729 + 2 * 81 + 0 * 9 + 8]);
    EXPECT_EQ(blendspace::srgb_table(), table) << "shared while the settings stay";
    const auto white = blendspace::srgb_in(*table, {0, 0, 0, 0});
    EXPECT_GT(white[0], 0.95f);
}

TEST(BlendSpaceView, SecondRenderIsAnsweredFromTheViewUntilAnyEdit) {
    BlendScene scene;
    Renderer renderer;
    NoCompositions none;
    const Placed placed{SpreadRef::doc(0), Affine::identity()};
    const auto render = [&](const Document& doc) {
        return renderer.render(doc, none, std::span(&placed, 1), 500, 500, Affine::identity(), scene.options);
    };
    const Rendered first = render(scene.doc);
    ASSERT_TRUE(renderer.blend_space_used);
    ASSERT_TRUE(renderer.blend_view);
    const auto kept = renderer.blend_view;
    const std::uint64_t items = renderer.items_drawn;
    EXPECT_EQ(items, 3u) << "both items outside the region, and the one inside it once for its two plates";
    const Rendered second = render(scene.doc);
    EXPECT_EQ(second.pixels, first.pixels);
    EXPECT_EQ(renderer.items_drawn, items);
    EXPECT_EQ(renderer.blend_view, kept) << "answered from the view, nothing rendered";

    // The rename is made on a copy, so scene.doc stays as it was for the last render below.
    Document renamed = scene.doc;
    renamed.swatches.make_mut().back().name = "Azure";
    const Rendered third = render(renamed);
    EXPECT_NE(renderer.blend_view, kept) << "a swatch rename renders again";

    RenderOptions other = scene.options;
    // The document is the same, so it is the option alone that must drop the view.
    other.blend_space_preview = false;
    (void)renderer.render(scene.doc, none, std::span(&placed, 1), 500, 500, Affine::identity(), other);
    EXPECT_FALSE(renderer.blend_view) << "a render without the blend space drops the view";
}

TEST(BlendSpaceDrawing, TheRegionIsTheTransparentAreaGrownByOnePixel) {
    struct Case {
        const char* what;
        void (*change)(BlendScene&);
        std::uint16_t width;
        std::uint16_t height;
    };
    const Case cases[] = {
        // (100, 100)-(200, 200) grown by the stroke allowance (1) and 2 points, then a pixel.
        {"a 50 % rectangle", [](BlendScene&) {}, 108, 108},
        {"an opaque item overlapping it is included",
         [](BlendScene& s) {
             // The box covers 150 to 250 each way, so the union with the half-opaque one is 100 to
             // 250. Grown by 3 and then a pixel it runs from 96 to 254, which is 158.
             Item& opaque = blend_scene_item(s.doc, s.opaque);
             (void)opaque.set_xf(Affine::translate({-150, -150}));  // now (150, 150)-(250, 250)
         },
         158, 158},
        {"touching only along an edge is not",
         [](BlendScene& s) {
             // The box now starts at x 206, and its grown edge at 203 is exactly where the grown
             // 100 to 200 rectangle ends. Their heights overlap, so only the shared edge decides:
             // a test that counted touching would widen the region.
             Item& opaque = blend_scene_item(s.doc, s.opaque);
             (void)opaque.set_xf(Affine::translate({-94, -300}));  // grown edge meets the grown rectangle
         },
         108, 108},
        {"a transparent parent item: the whole bitmap",
         [](BlendScene& s) {
             // The parent item is small, yet the region takes the full 500 by 400 bitmap and not
             // the item's bounds.
             const auto id = testing::add_box(s.doc, SpreadRef::parent(0), {650, 10, 660, 20}, "Red");
             s.doc.parents.mut(0).make_mut().items.mut_where([&](const auto& item) { return item->id == id; },
                                                             [](auto& item) { item.make_mut().opacity = 0.5f; });
         },
         500, 400},
    };
    for (const Case& c : cases) {
        BlendScene scene;
        c.change(scene);
        Renderer renderer;
        NoCompositions none;
        raster::RenderContext ctx(500, 400, 0);
        // Filled in by hand because draw_spread is called directly. The pass points at the scene's
        // document and options, so the scene has to live as long as the pass does.
        DrawPass pass;
        pass.document = &scene.doc;
        pass.doc = doc_view(scene.doc);
        pass.cache = &none;
        pass.options = &scene.options;
        pass.xf = Affine::identity();
        pass.clip = {0, 0, 500, 400};
        renderer.draw_spread(ctx, pass, SpreadRef::doc(0));
        // Nothing is rasterised here: the region is recognised in the recorded paints as an image,
        // and the last image in the list is the one measured.
        const auto& paints = ctx.display_list().paints;
        const raster::ImagePaint* region = nullptr;
        for (const raster::Paint& paint : paints) {
            if (const auto* image = std::get_if<raster::ImagePaint>(&paint)) region = image;
        }
        // Has to be an ASSERT, since the lines after it read through the pointer.
        ASSERT_NE(region, nullptr) << c.what;
        EXPECT_EQ(region->pixmap->width, c.width) << c.what;
        EXPECT_EQ(region->pixmap->height, c.height) << c.what;
        EXPECT_TRUE(renderer.blend_space_used) << c.what;
    }
}

TEST(BlendSpaceDrawing, RichBlackInsideTheRegion) {
    for (const bool rich : {false, true}) {
        BlendScene scene;
        scene.options.rich_black = rich;
        scene.options.fill_background = true;
        scene.options.background = {255, 255, 255, 255};
        Item& half = blend_scene_item(scene.doc, scene.half);
        half.fill.make_mut().swatch = "[Black]";
        // Any opacity below 1 is enough for the CMYK path, while the lost 0.001 amounts to about a
        // quarter of one 255th, well inside the tolerance of 1 used below.
        half.opacity = 0.999f;  // transparent, yet all but opaque
        Renderer renderer;
        NoCompositions none;
        const Placed placed{SpreadRef::doc(0), Affine::identity()};
        const Rendered out =
            renderer.render(scene.doc, none, std::span(&placed, 1), 300, 300, Affine::identity(), scene.options);
        const testing::Bitmap bitmap{out.width, out.height, out.pixels};
        // Full black ink alone, looked up in the table the blending uses; without rich black the
        // pixel must match this colour and not pure black.
        const auto black = blendspace::srgb_in(*blendspace::srgb_table(), {0, 0, 0, 1});
        const Px expected = rich ? Px{0, 0, 0, 255}
                                 : Px{int(std::lround(black[0] * 255)), int(std::lround(black[1] * 255)),
                                      int(std::lround(black[2] * 255)), 255};
        EXPECT_TRUE(testing::near(bitmap.at(150, 150), expected, 1)) << rich << " " << bitmap.at(150, 150);
    }
}

TEST(BlendSpaceViews, SeparationViewPixels) {
    struct Case {
        const char* what;
        std::array<std::uint8_t, 4> in;
        bool show_plate;
        std::uint8_t plate;
        bool mark;
        float limit;
        std::array<std::uint8_t, 4> out;
    };
    // A plate is shown as ink on white: 0 is full ink and 255 none. The limit is strict, so black
    // with a total of 1.0 is marked over 0.9 but not at 1.0, and an empty pixel with a total of 0
    // is not marked at 0. Half-covered grey is laid over white first: 64 + (255 - 128) = 191.
    const Case cases[] = {
        {"pure red, black plate: no black ink", {255, 0, 0, 255}, true, 3, false, 0.0f, {255, 255, 255, 255}},
        {"pure red, magenta plate: full", {255, 0, 0, 255}, true, 1, false, 0.0f, {0, 0, 0, 255}},
        {"transparent turns white, unmarked at 0", {0, 0, 0, 0}, false, 0, true, 0.0f, {255, 255, 255, 255}},
        {"black over 0.9 is marked", {0, 0, 0, 255}, false, 0, true, 0.9f, {230, 40, 40, 255}},
        {"black at 1.0 is not", {0, 0, 0, 255}, false, 0, true, 1.0f, {0, 0, 0, 255}},
        {"half-covered grey over white", {64, 64, 64, 128}, false, 0, false, 0.0f, {191, 191, 191, 255}},
        {"a plate above 3 counts as black", {0, 0, 0, 255}, true, 9, false, 0.0f, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bitmap(c.in.begin(), c.in.end());
        // The view works on whole groups of four bytes, so the fifth byte must come back
        // untouched.
        bitmap.push_back(7);  // a trailing byte that makes no pixel
        blendspace::separation_view(bitmap, c.show_plate, c.plate, c.mark, c.limit);
        EXPECT_EQ((std::array<std::uint8_t, 4>{bitmap[0], bitmap[1], bitmap[2], bitmap[3]}), c.out) << c.what;
        EXPECT_EQ(bitmap[4], 7) << c.what;
    }
}

TEST(BlendSpaceViews, ProofViewKeepsAlphaAndLeavesTransparentPixels) {
    // Three premultiplied pixels, one empty, one opaque and one about half covered, then a single
    // byte that belongs to no pixel.
    std::vector<std::uint8_t> bitmap{0, 0, 0, 0, 200, 30, 30, 255, 100, 15, 15, 128, 9};
    blendspace::proof_view(bitmap, {});
    EXPECT_EQ((std::vector<std::uint8_t>{bitmap[0], bitmap[1], bitmap[2], bitmap[3]}),
              (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(bitmap[7], 255);
    EXPECT_EQ(bitmap[11], 128);
    EXPECT_EQ(bitmap[12], 9);
    EXPECT_LE(bitmap[8], 128) << "premultiplied: no channel above alpha";
    const auto lut = velmora_color::cms::active()->proof_lut({});
    // At alpha 0 the colour bytes come back as they are, even when they are not zero.
    EXPECT_EQ(blendspace::proof_pixel(*lut, {10, 20, 30, 0}), (std::array<std::uint8_t, 4>{10, 20, 30, 0}));
}


// A spread with an item that cannot blend in CMYK has its pixels sent through
// the CMYK space and back. Drawn through a window (a canvas patch), among
// spreads placed beside it that reach no pixel of the window, the patch holds
// the very pixels of the whole bitmap there: on that spread and on another.
TEST(BlendSpaceDrawing, APatchHoldsTheWholeBitmapsPixelsOfItsSpreads) {
    Document doc = testing::facing_document(5);
    const velmora_doc::ids::ItemId failing = testing::add_box(doc, SpreadRef::doc(1), {100, 100, 400, 300}, "Red");
    (void)testing::add_box(doc, SpreadRef::doc(0), {100, 100, 400, 300}, "Red");
    // The blend is set on spread 1 only, so the two spreads take different paths in one render;
    // the two asserts below make sure of it before any pixels are compared.
    auto& items = doc.spreads.mut(1).make_mut().items;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (std::as_const(items)[i]->id == failing) items[i].make_mut().blend = velmora_color::blend::BlendMode::Luminosity;
    RenderOptions options;
    options.blend_space_preview = true;
    ASSERT_EQ(blendspace::pipeline(doc, SpreadRef::doc(1), options), 2);
    ASSERT_EQ(blendspace::pipeline(doc, SpreadRef::doc(0), options), 0);
    // The spreads one under another, a quarter of their size.
    std::vector<Placed> placed;
    // At a quarter of the size, 850 becomes 212.5 pixels a spread. The window rows 230 to 290 are
    // then 70 to 310 on spread 1, and columns 20 to 110 are 80 to 440, so the window surrounds the
    // box at (100, 100)-(400, 300).
    for (std::size_t i = 0; i < doc.spreads.size(); ++i)
        placed.push_back({SpreadRef::doc(i), Affine::translate({0, 850.0 * static_cast<double>(i)})});
    const Affine view = Affine::scale(0.25);
    const std::uint32_t width = 320;
    const std::uint32_t height = 480;
    NoCompositions none;
    Renderer renderer;
    // The same renderer draws the whole bitmap and later both windows, so whatever it keeps
    // between renders must not alter the patches.
    const Rendered whole = renderer.render(doc, none, std::span(placed), width, height, view, options);
    ASSERT_EQ(whole.pixels.size(), std::size_t{4} * width * height);
    RenderOptions plain = options;
    plain.blend_space_preview = false;
    // Rendered with the preview off by a renderer of its own, this shows what the pixels are
    // without the trip through CMYK.
    const Rendered unconverted = Renderer().render(doc, none, std::span(placed), width, height, view, plain);
    const struct {
        const char* what;
        velmora_geom::PixelRect window;
        bool converted;
    } cases[] = {
        {"on the spread sent through CMYK", {20, 230, 110, 290}, true},
        {"on the spread drawn as it is", {20, 20, 110, 80}, false},
    };
    for (const auto& c : cases) {
        const Rendered part = renderer.render_window(doc, none, std::span(placed), width, height, view, options, c.window);
        ASSERT_EQ(part.width, static_cast<std::uint32_t>(c.window.width())) << c.what;
        const auto crop = [&](const Rendered& from) {
            std::vector<std::uint8_t> out;
            for (int y = c.window.y0; y < c.window.y1; ++y) {
                // Four bytes a pixel, rows as wide as the whole bitmap: row 230 and column 20
                // start at (230 * 320 + 20) * 4 = 294480, and 90 pixels make 360 bytes.
                const auto row = from.pixels.begin() + (static_cast<std::ptrdiff_t>(y) * width + c.window.x0) * 4;
                out.insert(out.end(), row, row + static_cast<std::ptrdiff_t>(c.window.width()) * 4);
            }
            return out;
        };
        EXPECT_EQ(part.pixels, crop(whole)) << c.what;
        // Guards the comparison above, which would also hold if nothing had been converted: the
        // pixels must differ from the plain render on the failing spread and equal it on the
        // other.
        EXPECT_EQ(crop(whole) != crop(unconverted), c.converted) << c.what;
    }
}

}  // namespace
}  // namespace velmora_render
