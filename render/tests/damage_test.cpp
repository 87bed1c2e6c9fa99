#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "doc/document/document.hpp"
#include "render/damage.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render::damage {

// Read by GoogleTest through argument-dependent lookup.
void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.spread.debug() << " (" << d.rect.x0 << ", " << d.rect.y0 << ", " << d.rect.x1 << ", " << d.rect.y1 << ")";
}

namespace {

using velmora_doc::Document;
using velmora_doc::edit::SpreadRef;
using velmora_geom::Rect;

// Spread 0: box A (100, 100)-(200, 150) behind box B (300, 300)-(350, 400)
// and a text frame T (50, 500)-(250, 600) whose story runs on into frame U
// (50, 100)-(250, 300) on spread 1; a text frame P on the parent spread.
struct DamageScene {
    Document doc = testing::facing_document();
    velmora_doc::ids::ItemId a = testing::add_box(doc, SpreadRef::doc(0), {100, 100, 200, 150}, "Red");
    velmora_doc::ids::ItemId b = testing::add_box(doc, SpreadRef::doc(0), {300, 300, 350, 400}, "Blue");
    velmora_doc::ids::ItemId t = 0;
    velmora_doc::ids::ItemId u = 0;
    velmora_doc::ids::ItemId p = 0;
    velmora_doc::ids::StoryId story = 0;
    velmora_doc::ids::StoryId parent_story = 0;

    DamageScene() {
        const auto layer = doc.layers->front().id;
        const auto made = doc.add_text_frame(SpreadRef::doc(0), {50, 500, 250, 600}, layer, "Hello", {});
        const auto next = doc.add_text_frame(SpreadRef::doc(1), {50, 100, 250, 300}, layer, "", {});
        const auto on_parent = doc.add_text_frame(SpreadRef::parent(0), {40, 40, 140, 80}, layer, "Folio", {});
        EXPECT_TRUE(made && next && on_parent);
        t = made->first;
        story = made->second;
        u = next->first;
        p = on_parent->first;
        parent_story = on_parent->second;
        EXPECT_TRUE(doc.thread(t, u).has_value());
    }
};

// The padded area of an unstroked item: its outline grown by 2 and by the
// weight (1) that its "[None]" stroke keeps.
Damage box(const Rect& r, double pad = 3.0) { return {SpreadRef::doc(0), r.inflate(pad)}; }
// The padded area of a text frame from its composition.
Damage frame(std::size_t spread, const Rect& r) {
    const double gx = 24 + 0.1 * std::max(r.width(), r.height());
    return {SpreadRef::doc(spread), {r.x0 - gx, r.y0 - 24, r.x1 + gx, r.y1 + 24}};
}

void move_item(Document& doc, velmora_doc::ids::ItemId id, double dx) {
    velmora_doc::item::Item* it = doc.item_mut(id);
    ASSERT_NE(it, nullptr);
    ASSERT_TRUE(it->set_xf(velmora_geom::Affine::translate({dx, 0}) * it->xf).has_value());
}

TEST(DamageWith, EditsAndTheirRectangles) {
    const DamageScene scene;
    const Rect a{100, 100, 200, 150};
    const Rect b{300, 300, 350, 400};
    const Rect t{50, 500, 250, 600};
    const Rect u{50, 100, 250, 300};
    struct Case {
        const char* what;
        std::function<void(Document&)> edit;
        std::optional<std::vector<Damage>> want;
    };
    const Case cases[] = {
        {"renaming a swatch", [](Document& d) { d.swatches.make_mut().back().name = "Navy"; }, std::nullopt},
        {"a layer's colour", [](Document& d) { d.layers.make_mut().front().color = {1, 2, 3}; }, std::nullopt},
        {"a document setting", [](Document& d) { d.settings.make_mut().facing_pages = !d.settings->facing_pages; }, std::nullopt},
        {"moving an item", [&](Document& d) { move_item(d, scene.a, 10); },
         std::vector{box(a), box({110, 100, 210, 150})}},
        {"adding an item",
         [](Document& d) { testing::add_box(d, SpreadRef::doc(1), {10, 10, 20, 20}, "Red"); },
         std::vector{Damage{SpreadRef::doc(1), Rect{7, 7, 23, 23}}}},
        {"removing an item", [&](Document& d) { ASSERT_TRUE(d.remove_item(scene.a).has_value()); },
         std::vector{box(a)}},
        {"an item removed and another added: as many items, not the same ones",
         [&](Document& d) {
             testing::add_box(d, SpreadRef::doc(0), {10, 10, 20, 20}, "Red");
             ASSERT_TRUE(d.remove_item(scene.a).has_value());
         },
         std::vector{box({10, 10, 20, 20}), box(a)}},
        {"moving two of three items in place", [&](Document& d) { move_item(d, scene.a, 10); move_item(d, scene.b, -5); },
         std::vector{box(a), box({110, 100, 210, 150}), box(b), box({295, 300, 345, 400})}},
        {"bringing an item to the front: every top-level item",
         [&](Document& d) {
             auto& items = d.spread_mut(SpreadRef::doc(0))->items;
             const auto back = items[0];
             items.erase(0);
             items.push_back(back);
         },
         std::vector{box(b), box(t, 27), box(a)}},
        {"a stroke with an arrowhead",
         [&](Document& d) {
             velmora_doc::item::Item* it = d.item_mut(scene.a);
             it->stroke = testing::stroke_of("Red", 1.0);
             it->stroke.make_mut().end = velmora_doc::item::Arrowhead::Triangle;
         },
         std::vector{box(a), box(a, 7.5)}},
        {"an item with a drop shadow",
         [&](Document& d) { d.item_mut(scene.a)->effects.make_mut().drop_shadow.on = true; }, std::nullopt},
        {"an item with a text wrap",
         [&](Document& d) { d.item_mut(scene.b)->wrap.mode = velmora_doc::item::WrapMode::BoundingBox; }, std::nullopt},
        {"typing without a composition cache: every frame of the thread",
         [&](Document& d) { ASSERT_TRUE(d.set_story_text(scene.story, "Hello world").has_value()); },
         std::vector{frame(0, t), frame(1, u), frame(0, t), frame(1, u)}},
        {"moving a text frame also damages its thread",
         [&](Document& d) { move_item(d, scene.t, 5); },
         std::vector{box(t, 27), box({55, 500, 255, 600}, 27), frame(0, t), frame(1, u), frame(0, {55, 500, 255, 600}),
                     frame(1, u)}},
        {"a footnote added",
         [&](Document& d) { d.story_mut(scene.story)->notes.push_back(velmora_doc::notes::Footnote{1, {}}); },
         std::nullopt},
        {"a changed frame on a parent spread",
         [&](Document& d) { ASSERT_TRUE(d.set_story_text(scene.parent_story, "Folio 2").has_value()); }, std::nullopt},
    };
    const base::Shared<Document> old_doc(scene.doc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document changed = *old_doc;
        c.edit(changed);
        const auto got = damage_with(old_doc, base::Shared<Document>(changed), nullptr);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.want);
        }
    }
}

TEST(DamageWith, SnapshotsAndStories) {
    const DamageScene scene;
    const base::Shared<Document> old_doc(scene.doc);
    EXPECT_EQ(damage_with(old_doc, old_doc, nullptr), std::vector<Damage>{});
    // An equal copy that is not the same snapshot: nothing differs by reference.
    EXPECT_EQ(damage_with(old_doc, base::Shared<Document>(*old_doc), nullptr), std::vector<Damage>{});

    // A new story with its frame: its area, its thread's frame.
    Document added = *old_doc;
    const auto made = added.add_text_frame(SpreadRef::doc(1), {300, 300, 400, 320}, added.layers->front().id, "x", {});
    ASSERT_TRUE(made.has_value());
    const auto plain = damage_with(old_doc, base::Shared<Document>(added), nullptr);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, (std::vector{Damage{SpreadRef::doc(1), Rect{300, 300, 400, 320}.inflate(27)},
                                   frame(1, {300, 300, 400, 320})}));
    // ... but not while a story cross-refers or shows a text variable.
    Document with_xref = added;
    with_xref.story_mut(scene.story)->xrefs.push_back(velmora_doc::xref::CrossRef{1, "Page Number"});
    Document old_with_xref = *old_doc;
    old_with_xref.story_mut(scene.story)->xrefs.push_back(velmora_doc::xref::CrossRef{1, "Page Number"});
    const base::Shared<Document> old_x(old_with_xref);
    Document added_x = *old_x;
    ASSERT_TRUE(added_x.add_text_frame(SpreadRef::doc(1), {300, 300, 400, 320}, added_x.layers->front().id, "x", {}));
    EXPECT_EQ(damage_with(old_x, base::Shared<Document>(added_x), nullptr), std::nullopt);
    Document old_var = *old_doc;
    ASSERT_TRUE(old_var.set_story_text(scene.story, "Page \xEE\x84\x80").has_value());
    const base::Shared<Document> old_v(old_var);
    Document added_v = *old_v;
    ASSERT_TRUE(added_v.add_text_frame(SpreadRef::doc(1), {300, 300, 400, 320}, added_v.layers->front().id, "x", {}));
    EXPECT_EQ(damage_with(old_v, base::Shared<Document>(added_v), nullptr), std::nullopt);
}

// A composition cache holding a composition of the old document only, and
// answering which frames changed with a fixed list.
class KnownCompositions final : public Compositions {
public:
    const Document* old_doc = nullptr;
    std::vector<velmora_doc::ids::ItemId> changed;
    int composed = 0;
    std::shared_ptr<const ComposedStory> held = std::make_shared<ComposedStory>();

    std::shared_ptr<const ComposedStory> get(const Document&, velmora_doc::ids::StoryId,
                                             std::optional<std::uint64_t>) override {
        ++composed;
        return std::make_shared<ComposedStory>();
    }
    std::shared_ptr<const ComposedStory> composed_for(const Document& d, velmora_doc::ids::StoryId) override {
        return &d == old_doc ? held : nullptr;
    }
    std::vector<velmora_doc::ids::ItemId> changed_frames(const ComposedStory&, const ComposedStory&) override {
        return changed;
    }
};

// The scene before and after its story's text changed, and a cache that holds the old composition.
struct TypedScene {
    DamageScene scene;
    base::Shared<Document> old_doc{scene.doc};
    base::Shared<Document> new_doc{typed(scene)};
    KnownCompositions cache;

    TypedScene() { cache.old_doc = &*old_doc; }
    static Document typed(const DamageScene& scene) {
        Document doc = scene.doc;
        EXPECT_TRUE(doc.set_story_text(scene.story, "Hello world").has_value());
        return doc;
    }
};

TEST(DamageWith, NarrowedByTheCompositionCache) {
    TypedScene t;
    // Only the second frame's composed text changed: its area in both versions.
    t.cache.changed = {t.scene.u};
    EXPECT_EQ(damage_with(t.old_doc, t.new_doc, &t.cache),
              (std::vector{frame(1, {50, 100, 250, 300}), frame(1, {50, 100, 250, 300})}));
    EXPECT_EQ(t.cache.composed, 1);
    // A changed frame that no longer exists damages only where it was.
    Document removed = *t.new_doc;
    ASSERT_TRUE(removed.remove_item(t.scene.u).has_value());
    t.cache.changed = {t.scene.u};
    EXPECT_EQ(damage_with(t.old_doc, base::Shared<Document>(removed), &t.cache),
              (std::vector{Damage{SpreadRef::doc(1), Rect{50, 100, 250, 300}.inflate(27)}, frame(1, {50, 100, 250, 300})}));
    // No old composition held: every frame of the thread.
    t.cache.old_doc = nullptr;
    EXPECT_EQ(damage_with(t.old_doc, t.new_doc, &t.cache)->size(), 4u);
}

TEST(DamageWith, LeavesOutChangedFramesThatDoNotShow) {
    TypedScene t;
    t.cache.changed = {t.scene.t, t.scene.u};
    const auto on = [](std::size_t spread) {
        return [spread](const Damage& d) { return d.spread == SpreadRef::doc(spread); };
    };
    const std::vector both_u{frame(1, {50, 100, 250, 300}), frame(1, {50, 100, 250, 300})};
    const std::vector both_t{frame(0, {50, 500, 250, 600}), frame(0, {50, 500, 250, 600})};
    // Every changed frame, shown or not, without the question.
    const auto all = damage_with(t.old_doc, t.new_doc, &t.cache);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->size(), 4u);
    const struct {
        Shown shown;
        std::vector<Damage> want;
    } cases[] = {
        {on(1), both_u},
        {on(0), both_t},
        {[](const Damage&) { return false; }, {}},
        {[](const Damage&) { return true; }, *all},
    };
    for (const auto& c : cases) EXPECT_EQ(damage_with(t.old_doc, t.new_doc, &t.cache, c.shown), c.want);
    // A frame placed on a parent spread is never left out: its damage still asks for a whole redraw.
    t.cache.changed = {t.scene.u, t.scene.p};
    EXPECT_EQ(damage_with(t.old_doc, t.new_doc, &t.cache, on(0)), std::nullopt);
}

// Whether a changed frame can show is asked of its area in each version: once
// where both versions hold it on the same spread (an edit of text), and of
// both areas where the frame moved, so a frame moved into view is drawn.
TEST(DamageWith, AsksOfAMovedFrameBothItsAreas) {
    TypedScene t;
    t.cache.changed = {t.scene.t, t.scene.u};
    int asked = 0;
    const Shown none = [&](const Damage&) {
        ++asked;
        return false;
    };
    EXPECT_EQ(damage_with(t.old_doc, t.new_doc, &t.cache, none), std::vector<Damage>{});
    EXPECT_EQ(asked, 2) << "one area for each frame on its shared spread";

    // Frame U moved along its spread: only its new area shows.
    Document moved = *t.new_doc;
    move_item(moved, t.scene.u, 500);
    const Damage now_at = frame(1, {550, 100, 750, 300});
    const Shown where_now = [&](const Damage& d) { return d == now_at; };
    const auto damaged = damage_with(t.old_doc, base::Shared<Document>(moved), &t.cache, where_now);
    ASSERT_TRUE(damaged.has_value());
    EXPECT_EQ(*damaged, (std::vector{Damage{SpreadRef::doc(1), Rect{50, 100, 250, 300}.inflate(27)},
                                     Damage{SpreadRef::doc(1), Rect{550, 100, 750, 300}.inflate(27)},
                                     frame(1, {50, 100, 250, 300}), now_at}))
        << "the item moved, then its frame's text where it was and where it is";
}

// Compositions that answer two fixed stories: the old one for the old
// document, the new one for any other, and the frames named as changed.
struct FixedCompositions final : Compositions {
    std::shared_ptr<const ComposedStory> old_one, new_one;
    const Document* old_doc = nullptr;
    std::vector<velmora_doc::ids::ItemId> changed;
    std::shared_ptr<const ComposedStory> get(const Document&, velmora_doc::ids::StoryId,
                                             std::optional<std::uint64_t>) override {
        return new_one;
    }
    std::shared_ptr<const ComposedStory> composed_for(const Document& d, velmora_doc::ids::StoryId) override {
        return &d == old_doc ? old_one : nullptr;
    }
    std::vector<velmora_doc::ids::ItemId> changed_frames(const ComposedStory&, const ComposedStory&) override {
        return changed;
    }
};

// Lines of a paragraph an edit left alone share their glyphs with the lines
// before, read with their offsets moved: such a line paints as before where
// the glyphs moved with the line's start, and is damaged where they did not.
TEST(DamageWith, LinesSharingTheirGlyphsWithOffsetsMoved) {
    TypedScene t;
    const auto face = testing::sans_face();
    ASSERT_TRUE(face);
    // Before: "Hi" and "Ho" (bytes 2 to 4) in frame T; after, "Hix" and the second line's glyphs shared.
    velmora_compose::Line second = testing::shaped_line(face, "Ho", 12, 10, 40);
    second.glyphs = second.glyphs.shifted(2);
    second.start = 2;
    second.end = 4;
    const auto story_of = [&](const std::vector<velmora_compose::Line>& lines) {
        auto story = std::make_shared<ComposedStory>();
        story->story = t.scene.story;
        story->frames.resize(1);
        story->frames[0].item = t.scene.t;
        for (const auto& line : lines) story->frames[0].lines.push_back(line);
        return story;
    };
    const auto before = story_of({testing::shaped_line(face, "Hi", 12, 10, 20), second});
    struct Case {
        const char* what;
        std::int64_t glyphs_moved;
        std::size_t start;
        std::size_t damaged;  // areas: the first line before and after, and the second's where it changed
    };
    const Case cases[] = {
        {"the glyphs moved with the line", 1, 3, 2},
        {"the glyphs moved, the line's start not", 1, 2, 4},
    };
    for (const Case& c : cases) {
        velmora_compose::Line moved = second;
        moved.glyphs = second.glyphs.shifted(c.glyphs_moved);
        moved.start = c.start;
        moved.end = c.start + 2;
        const auto after = story_of({testing::shaped_line(face, "Hix", 12, 10, 20), moved});
        ASSERT_TRUE(moved.glyphs.shares(second.glyphs)) << c.what;
        FixedCompositions cache;
        cache.old_one = before;
        cache.new_one = after;
        cache.old_doc = &*t.old_doc;
        cache.changed = {t.scene.t};
        const auto damaged = damage_with(t.old_doc, t.new_doc, &cache);
        ASSERT_TRUE(damaged.has_value()) << c.what;
        EXPECT_EQ(damaged->size(), c.damaged) << c.what;
    }
}

// A keystroke early in a thread moves the offsets of every later frame's
// lines: such a frame paints as before, and where it stands is not asked;
// one whose decorations changed as well is asked and damaged.
TEST(DamageWith, FramesWhoseLinesOnlyMovedAreNotLookedFor) {
    TypedScene t;
    const auto face = testing::sans_face();
    ASSERT_TRUE(face);
    velmora_compose::ComposedStory before;
    before.story = t.scene.story;
    before.frames.resize(2);
    before.frames[0].item = t.scene.t;
    before.frames[0].lines.push_back(testing::shaped_line(face, "Hi", 12, 10, 20));
    before.frames[1].item = t.scene.u;
    before.frames[1].lines.push_back(testing::shaped_line(face, "Ho", 12, 10, 20));
    before.frames[1].decos.push_back({"Black", {0, 0, 10, 10}, 1.0f});
    for (const bool deco_changed : {false, true}) {
        velmora_compose::ComposedStory after = before;
        after.frames[0].lines = {};
        after.frames[0].lines.push_back(testing::shaped_line(face, "Hix", 12, 10, 20));
        after.frames[1].lines = {};
        ASSERT_TRUE(after.frames[1].lines.take_moved(before.frames[1].lines, 1, 1));
        if (deco_changed) after.frames[1].decos[0].tint = 0.5f;
        FixedCompositions cache;
        cache.old_one = std::make_shared<const ComposedStory>(before);
        cache.new_one = std::make_shared<const ComposedStory>(after);
        cache.old_doc = &*t.old_doc;
        cache.changed = {t.scene.t, t.scene.u};
        int asked = 0;
        const Shown all = [&](const Damage&) {
            ++asked;
            return true;
        };
        const auto damaged = damage_with(t.old_doc, t.new_doc, &cache, all);
        ASSERT_TRUE(damaged.has_value());
        // The first frame's line before and after; the decoration before and after.
        EXPECT_EQ(damaged->size(), deco_changed ? 4u : 2u) << "decoration changed: " << deco_changed;
        EXPECT_EQ(asked, deco_changed ? 2 : 1) << "decoration changed: " << deco_changed;
    }
}

}  // namespace
}  // namespace velmora_render::damage
