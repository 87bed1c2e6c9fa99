#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "render/tests/helpers.hpp"
#include "render/text.hpp"

namespace velmora_render::text {
namespace {

using testing::fill_style;
using testing::one_frame_story;
using testing::sans_face;
using testing::shaped_line;
using velmora_fonts::fontdb::FontDb;

TEST(GlyphCache, HitsMissesAndFrames) {
    auto story = one_frame_story({shaped_line(sans_face(), "Hello", 12, 0, 20)}, {fill_style()}, 7);
    GlyphCache cache;
    cache.tick = 1;
    const auto first = cache.get(story, story->frames[0]);
    // The same frame drawn twice in one render is built once.
    EXPECT_EQ(cache.get(story, story->frames[0]), first);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.total, first->cost);
    EXPECT_GT(first->cost, 20u);
    EXPECT_EQ(first->lines.size(), 1u);
    EXPECT_EQ(first->lines[0].glyph_count, 5u);

    // The same story in a second frame is a second entry.
    auto two = std::make_shared<ComposedStory>(*story);
    two->frames.push_back(two->frames[0]);
    two->frames[1].item = 8;
    const std::shared_ptr<const ComposedStory> shared_two = two;
    (void)cache.get(shared_two, shared_two->frames[0]);
    (void)cache.get(shared_two, shared_two->frames[1]);
    EXPECT_EQ(cache.size(), 3u);

    // Recomposing (a new record of equal content) misses and builds anew; the
    // old entry keeps the old record alive.
    std::weak_ptr<const ComposedStory> old = story;
    auto again = std::make_shared<const ComposedStory>(*story);
    story.reset();
    EXPECT_FALSE(old.expired());
    const auto rebuilt = cache.get(again, again->frames[0]);
    EXPECT_NE(rebuilt, first);
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_TRUE(cache.contains(old.lock().get(), 7));

    // A frame without lines: no lines, cost 0.
    auto empty = one_frame_story({}, {fill_style()}, 9);
    const auto none = cache.get(empty, empty->frames[0]);
    EXPECT_TRUE(none->lines.empty());
    EXPECT_EQ(none->cost, 0u);
}

// Entries whose story only the cache still holds (every frame of it) go;
// those of a story someone else holds stay, with their cost.
TEST(GlyphCache, DropsEntriesOfStoriesNoOneElseHolds) {
    auto kept = one_frame_story({shaped_line(sans_face(), "Kept", 12, 0, 20)}, {fill_style()}, 7);
    auto two = std::make_shared<ComposedStory>(*kept);
    two->frames.push_back(two->frames[0]);
    two->frames[1].item = 8;
    std::shared_ptr<const ComposedStory> gone = std::move(two);
    GlyphCache cache;
    const auto kept_glyphs = cache.get(kept, kept->frames[0]);
    (void)cache.get(gone, gone->frames[0]);
    (void)cache.get(gone, gone->frames[1]);
    cache.drop_unheld();
    EXPECT_EQ(cache.size(), 3u) << "every story is still held outside the cache";

    std::weak_ptr<const ComposedStory> watch = gone;
    gone.reset();
    cache.drop_unheld();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.contains(kept.get(), 7));
    EXPECT_EQ(cache.total, kept_glyphs->cost);
}

// Frees kept back: the dropped entries leave the cache at once, their story record (every frame of it) lives
// on until the frees are asked for, and a story still held elsewhere is never dropped.
TEST(GlyphCache, KeepsWhatItDropsUntilAskedToFreeIt) {
    auto kept = one_frame_story({shaped_line(sans_face(), "Kept", 12, 0, 20)}, {fill_style()}, 7);
    auto two = std::make_shared<ComposedStory>(*kept);
    two->frames.push_back(two->frames[0]);
    two->frames[1].item = 8;
    std::shared_ptr<const ComposedStory> gone = std::move(two);
    GlyphCache cache;
    cache.defer_frees = true;
    const auto kept_glyphs = cache.get(kept, kept->frames[0]);
    std::weak_ptr<const FrameGlyphs> gone_glyphs = cache.get(gone, gone->frames[1]);
    (void)cache.get(gone, gone->frames[0]);
    std::weak_ptr<const ComposedStory> watch = gone;
    gone.reset();
    cache.drop_unheld();
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.contains(kept.get(), 7));
    EXPECT_EQ(cache.total, kept_glyphs->cost);
    EXPECT_FALSE(watch.expired()) << "kept back for a later free";
    EXPECT_FALSE(gone_glyphs.expired());
    // A second drop keeps them back still, and keeps the held story.
    cache.drop_unheld();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(cache.size(), 1u);
    cache.free_dropped();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(gone_glyphs.expired());
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.contains(kept.get(), 7));
    // Renders that come faster than frames fall idle keep back only the last render's drops.
    std::vector<std::weak_ptr<const ComposedStory>> replaced;
    for (int i = 0; i < 3; ++i) {
        std::shared_ptr<const ComposedStory> story =
            one_frame_story({shaped_line(sans_face(), "Gone", 12, 0, 20)}, {fill_style()}, 9);
        (void)cache.get(story, story->frames[0]);
        replaced.push_back(story);
        story.reset();
        cache.drop_unheld();
    }
    EXPECT_TRUE(replaced[0].expired()) << "three renders ago";
    EXPECT_TRUE(replaced[1].expired()) << "two renders ago";
    EXPECT_FALSE(replaced[2].expired()) << "the last render's";
    // Let go of on a thread of their own: freed soon after, the entries in use kept.
    cache.release_dropped();
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !replaced[2].expired() && std::chrono::steady_clock::now() < until;)
        std::this_thread::yield();
    EXPECT_TRUE(replaced[2].expired());
    EXPECT_TRUE(cache.contains(kept.get(), 7));
}

// Two renderers' caches that drew the same story keep it while someone else holds it; once only their
// entries do (it was recomposed), each lets go of its own at its next call, rather than both keeping it for
// the other. What one kept back is freed when it releases all (on the releaser's thread).
TEST(GlyphCache, CachesThatDrewTheSameStoryLetItGoOnceOnlyTheyHoldIt) {
    std::shared_ptr<const ComposedStory> story =
        one_frame_story({shaped_line(sans_face(), "Both", 12, 0, 20)}, {fill_style()}, 7);
    std::shared_ptr<const ComposedStory> earlier =
        one_frame_story({shaped_line(sans_face(), "Kept back", 12, 0, 20)}, {fill_style()}, 8);
    GlyphCache one;
    GlyphCache other;
    one.defer_frees = true;
    (void)one.get(story, story->frames[0]);
    (void)one.get(earlier, earlier->frames[0]);
    (void)other.get(story, story->frames[0]);
    EXPECT_EQ(GlyphCache::holds_of(story.get()), 2u);
    one.drop_unheld();
    other.drop_unheld();
    EXPECT_EQ(one.size(), 2u) << "both stories are held outside the caches";
    EXPECT_EQ(other.size(), 1u);

    const std::weak_ptr<const ComposedStory> watch = story;
    const std::weak_ptr<const ComposedStory> watch_earlier = earlier;
    story.reset();
    earlier.reset();
    one.drop_unheld();
    EXPECT_EQ(one.size(), 0u) << "only glyph caches hold them";
    EXPECT_EQ(one.total, 0u);
    EXPECT_FALSE(watch_earlier.expired()) << "kept back for a later free";
    other.drop_unheld();
    EXPECT_EQ(other.size(), 0u);
    EXPECT_FALSE(watch.expired()) << "the first cache kept its entry back";

    one.release_all();
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !(watch.expired() && watch_earlier.expired()) && std::chrono::steady_clock::now() < until;)
        std::this_thread::yield();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(watch_earlier.expired());
}

TEST(GlyphCache, SpacesBarsAndBounds) {
    FontDb& db = FontDb::global();
    auto under = fill_style();
    under.underline = true;
    // A space: an underline bar, no run, not counted.
    const auto space = one_frame_story({shaped_line(sans_face(), " ", 12, 10, 20)}, {under});
    const LineGlyphs spaced = build_line(db, *space, space->frames[0].lines[0], false);
    EXPECT_TRUE(spaced.runs.empty());
    EXPECT_EQ(spaced.glyph_count, 0u);
    ASSERT_EQ(spaced.underlines.size(), 1u);
    EXPECT_EQ(spaced.bounds, spaced.underlines[0].rect);

    // Bars of neighbouring glyphs: one glyph of 5 units at x = 0 and a second
    // whose x, tint or offset varies.
    struct Case {
        const char* what;
        double second_x;
        float tint;
        double offset;
        std::vector<velmora_geom::Rect> bars;
    };
    const double w = 12.0 / 14.0;
    const double y = 20 + 0.12 * 12;
    const Case cases[] = {
        {"adjacent: one bar", 5.0, 1.0f, 0.12 * 12, {{0, y - w / 2, 10, y + w / 2}}},
        {"a gap under 0.5 still merges", 5.4, 1.0f, 0.12 * 12, {{0, y - w / 2, 10.4, y + w / 2}}},
        {"a 0.5 gap splits", 5.5, 1.0f, 0.12 * 12, {{0, y - w / 2, 5, y + w / 2}, {5.5, y - w / 2, 10.5, y + w / 2}}},
        {"another tint splits", 5.0, 0.5f, 0.12 * 12, {{0, y - w / 2, 5, y + w / 2}, {5, y - w / 2, 10, y + w / 2}}},
        {"another offset splits", 5.0, 1.0f, 2.0, {{0, y - w / 2, 5, y + w / 2}, {5, 22 - w / 2, 10, 22 + w / 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto second = under;
        second.underline_tint = c.tint;
        second.underline_offset = c.offset;
        velmora_compose::Line line = shaped_line(sans_face(), "  ", 12, 0, 20);
        line.glyphs.edit()[0].x = 0;
        line.glyphs.edit()[0].advance = 5;
        line.glyphs.edit()[1].x = c.second_x;
        line.glyphs.edit()[1].advance = 5;
        line.glyphs.edit()[1].style = 1;
        const auto story = one_frame_story({line}, {under, second});
        const LineGlyphs got = build_line(db, *story, story->frames[0].lines[0], false);
        ASSERT_EQ(got.underlines.size(), c.bars.size());
        for (std::size_t i = 0; i < c.bars.size(); ++i) {
            EXPECT_NEAR(got.underlines[i].rect.x0, c.bars[i].x0, 1e-9);
            EXPECT_NEAR(got.underlines[i].rect.x1, c.bars[i].x1, 1e-9);
            EXPECT_NEAR(got.underlines[i].rect.y0, c.bars[i].y0, 1e-9);
            EXPECT_NEAR(got.underlines[i].rect.y1, c.bars[i].y1, 1e-9);
        }
    }

    // Bounds: the outline's box under "[None]", grown by the stroke weight otherwise.
    auto stroked = fill_style();
    stroked.stroke = "Red";
    stroked.stroke_weight = 2.0;
    const auto story = one_frame_story({shaped_line(sans_face(), "H", 40, 0, 50, 0)}, {fill_style(), stroked});
    const LineGlyphs plain = build_line(db, *story, story->frames[0].lines[0], false);
    auto restyled = std::make_shared<ComposedStory>(*story);
    restyled->frames[0].lines[0].glyphs.edit()[0].style = 1;
    const LineGlyphs outlined = build_line(db, *restyled, restyled->frames[0].lines[0], false);
    ASSERT_TRUE(plain.bounds && outlined.bounds);
    const auto near_rect = [](const velmora_geom::Rect& a, const velmora_geom::Rect& b) {
        return std::abs(a.x0 - b.x0) < 1e-9 && std::abs(a.y0 - b.y0) < 1e-9 && std::abs(a.x1 - b.x1) < 1e-9 &&
               std::abs(a.y1 - b.y1) < 1e-9;
    };
    EXPECT_TRUE(near_rect(*plain.bounds, plain.runs[0].path().bounding_box()));
    EXPECT_TRUE(near_rect(*outlined.bounds, plain.runs[0].path().bounding_box().inflate(2.0)));
}

TEST(GlyphCache, SkewRunsAndHiddenGlyphs) {
    FontDb& db = FontDb::global();
    auto skewed = fill_style();
    skewed.skew = 12.0;
    auto line = shaped_line(sans_face(), "HxH", 30, 5, 40);
    line.glyphs.edit()[2].style = 1;
    const auto story = one_frame_story({line}, {fill_style(), skewed});
    const LineGlyphs got = build_line(db, *story, story->frames[0].lines[0], false);
    // Runs in the order their styles first occur; each glyph of a style in one path.
    ASSERT_EQ(got.runs.size(), 2u);
    EXPECT_EQ(got.runs[0].style, 0u);
    EXPECT_EQ(got.runs[1].style, 1u);
    const auto h = *db.outline(*sans_face(), line.glyphs[0].glyph);
    const auto x = *db.outline(*sans_face(), line.glyphs[1].glyph);
    ASSERT_EQ(got.runs[0].path().size(), h.size() + x.size());
    ASSERT_EQ(got.runs[1].path().size(), h.size());
    // Skew 0: a plain scale and move; skew 12: sheared by tan 12° around the baseline.
    const double s = line.glyphs[0].x_scale;
    const double t = std::tan(12.0 * std::numbers::pi / 180.0);
    for (std::size_t i = 0; i < h.size(); ++i) {
        if (h[i].kind == velmora_geom::PathEl::Kind::ClosePath) continue;
        const auto& u = h[i].p[0];
        EXPECT_NEAR(got.runs[0].path()[i].p[0].x, s * u.x + line.glyphs[0].x, 1e-9);
        EXPECT_NEAR(got.runs[0].path()[i].p[0].y, s * u.y + 40, 1e-9);
        EXPECT_NEAR(got.runs[1].path()[i].p[0].x, s * u.x - t * s * u.y + line.glyphs[2].x, 1e-9);
        EXPECT_NEAR(got.runs[1].path()[i].p[0].y, s * u.y + 40, 1e-9);
    }
    // The bounds hold the sheared outline too.
    const auto box = got.runs[1].path().bounding_box();
    EXPECT_LE(got.bounds->x1, std::max(box.x1, got.runs[0].path().bounding_box().x1) + 1e-9);
    EXPECT_GE(got.bounds->x1, box.x1 - 1e-9);
    // A glyph that is not drawn leaves neither outline nor bar.
    auto hidden = std::make_shared<ComposedStory>(*story);
    for (auto& g : hidden->frames[0].lines[0].glyphs.edit()) g.visible = false;
    hidden->styles[0].underline = true;
    const LineGlyphs none = build_line(db, *hidden, hidden->frames[0].lines[0], false);
    EXPECT_TRUE(none.runs.empty() && none.underlines.empty());
    EXPECT_FALSE(none.bounds.has_value());
}

TEST(GlyphCache, EvictionKeepsTheCurrentRender) {
    // Limits scaled down: frames of one "H" cost the same each.
    const auto one = one_frame_story({shaped_line(sans_face(), "H", 12, 0, 20)}, {fill_style()});
    const std::uint64_t cost = build(FontDb::global(), *one, one->frames[0]).cost;
    ASSERT_GT(cost, 0u);
    GlyphCache cache(10 * cost, 5 * cost);
    std::vector<std::shared_ptr<const ComposedStory>> stories;
    const auto add = [&] {
        stories.push_back(std::make_shared<const ComposedStory>(*one));
        (void)cache.get(stories.back(), stories.back()->frames[0]);
    };
    // Renders 1 to 8 each draw one frame; render 9 draws four more, passing the limit.
    for (int render = 1; render <= 8; ++render) {
        cache.tick = render;
        add();
    }
    EXPECT_EQ(cache.size(), 8u);
    cache.tick = 9;
    for (int i = 0; i < 3; ++i) add();
    // Past 10 × cost: the oldest dropped until 5 × cost remain.
    EXPECT_EQ(cache.total, 5 * cost);
    EXPECT_EQ(cache.size(), 5u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_FALSE(cache.contains(stories[i].get(), 1)) << i;
    for (std::size_t i = 6; i < 11; ++i) EXPECT_TRUE(cache.contains(stories[i].get(), 1)) << i;

    // A render that touches very much text keeps all of it above the limit.
    cache.tick = 10;
    for (int i = 0; i < 7; ++i) add();
    EXPECT_EQ(cache.size(), 7u);
    EXPECT_EQ(cache.total, 7 * cost);
    for (std::size_t i = 11; i < 18; ++i) EXPECT_TRUE(cache.contains(stories[i].get(), 1)) << i;
}

}  // namespace
}  // namespace velmora_render::text
