/*
 * Checks the marks drawn over composed text, such as highlights, tag brackets, note pins and
 * condition lines. A document supplies the tags, conditions and notes, and a hand-made
 * `ComposedStory` supplies the line, so no font or composer is involved. Each test edits that
 * story, switches on an option, calls `draw_markers` directly and reads the result at 4 pixels a
 * unit. As the glyphs have no outlines, whatever shows on the empty canvas is a mark.
 */
#include <gtest/gtest.h>

#include <functional>

#include "render/tests/helpers.hpp"
#include "render/text.hpp"

namespace velmora_render::text {
namespace {

using testing::Bitmap;
using testing::Px;

// A document whose story holds an editorial note at its start, with the XML
// tag "Title" and the condition "Draft".
struct MarkerScene {
    velmora_doc::Document doc = testing::facing_document();
    velmora_doc::ids::StoryId story = 0;
    // A failed frame is reported with EXPECT because the fatal ASSERT macros of GoogleTest cannot
    // be used in a constructor.
    MarkerScene() {
        const auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {0, 0, 200, 100},
                                             doc.layers->front().id, "abcdef", {});
        EXPECT_TRUE(made.has_value());
        story = made ? made->second : 0;
        velmora_doc::story::Story* s = doc.story_mut(story);
        // The note marker takes three bytes, so "b" starts at byte 3. The literal is split because
        // a hex escape runs on through following hex digits and would swallow "bcdef".
        s->text.assign("\xEE\x80\x90" "bcdef");
        s->editorial.push_back(velmora_doc::endnotes::EditorialNote{1, "Ed", "Check"});
        doc.xml.make_mut().tags.push_back({"Title", {10, 200, 30}});
        doc.conditions.make_mut().push_back({"Draft", {200, 20, 20}, true});
    }
};

// One line from x 10 of five glyphs 20 wide without outlines (the marks
// alone show): baseline 50, ascent 20, descent 10, measure 10 to 190, content
// end 110. Glyph i stands for byte 3i (the first for the note marker).
std::shared_ptr<ComposedStory> marked_story(velmora_doc::ids::StoryId id) {
    velmora_compose::Line line;
    line.baseline = 50;
    line.ascent = 20;
    line.descent = 10;
    line.x0 = 10;
    line.x1 = 190;
    line.text_end_x = 110;
    for (std::uint32_t i = 0; i < 5; ++i) {
        velmora_compose::PlacedGlyph g;
        g.x = 10 + 20.0 * i;
        g.advance = 20;
        // The marker covers bytes 0 to 2, and the glyphs after it take one byte each: glyph 1
        // stands for byte 3, glyph 4 for byte 6.
        g.cluster = i == 0 ? 0 : 2 + i;
        g.cluster_len = i == 0 ? 3 : 1;
        line.glyphs.push_back(g);
    }
    auto story = std::make_shared<ComposedStory>();
    story->story = id;
    // Glyphs start out in style 0; the second style is there for tests that move some of them to
    // index 1.
    story->styles = {testing::fill_style(), testing::fill_style()};
    story->frames.push_back({});
    story->frames[0].item = 1;
    story->frames[0].lines.push_back(line);
    return story;
}

// Premultiplied pixel of an interface colour.
Px shown(std::array<std::uint8_t, 3> rgb, int alpha = 255) {
    // Added text has {120, 190, 255} at alpha 110, which becomes {52, 82, 110, 110}.
    const auto pre = [&](int c) { return static_cast<int>(std::lround(c * alpha / 255.0)); };
    return {pre(rgb[0]), pre(rgb[1]), pre(rgb[2]), alpha};
}

TEST(TextMarkers, EachOptionShowsItsMark) {
    using Story = ComposedStory;
    struct Case {
        const char* what;
        bool RenderOptions::*option;
        std::function<void(Story&)> mark;
        std::uint32_t x, y;  // device pixels at 4 a unit
        Px want;
    };
    // Dividing a probe by 4 gives its place on the line, whose box runs from y 30 to 60. The keeps
    // case probes x 175, past the content end at 110, as that highlight fills the whole measure;
    // the first two H&J cases probe x 100, within the content. The condition case probes y 56.25,
    // below the baseline.
    const Case cases[] = {
        {"substituted font", &RenderOptions::highlight_substituted_fonts,
         [](Story& s) { s.styles[0].missing_font = true; }, 60, 160, shown({255, 166, 214})},
        {"keeps", &RenderOptions::highlight_keeps, [](Story& s) { s.frames[0].lines[0].keep_violation = true; }, 700,
         160, shown({255, 236, 120})},
        {"H&J level 7 in the level-3 colour", &RenderOptions::highlight_hj,
         [](Story& s) { s.frames[0].lines[0].hj_level = 7; }, 400, 160, shown({255, 216, 48})},
        {"H&J level 1", &RenderOptions::highlight_hj, [](Story& s) { s.frames[0].lines[0].hj_level = 1; }, 400, 160,
         shown({255, 246, 176})},
        {"H&J: content ending left of the measure still one unit wide", &RenderOptions::highlight_hj,
         [](Story& s) {
             s.frames[0].lines[0].hj_level = 2;
             // The content now ends left of the line's start at 10. The least width of one unit
             // leaves a strip from 10 to 11, pixels 40 to 44, and the probe at 42 falls inside it.
             s.frames[0].lines[0].text_end_x = 0;
         },
         42, 160, shown({255, 234, 112})},
        {"custom tracking", &RenderOptions::highlight_custom_tracking,
         [](Story& s) { s.styles[0].custom_tracking = true; }, 60, 160, shown({176, 236, 176})},
        {"an undefined tag", &RenderOptions::tag_markers, [](Story& s) { s.styles[0].xml_tag = "Note"; }, 41, 120,
         shown({100, 100, 220})},
        // Brackets probed at their serifs (2.5 pixels long, 0.3 units high).
        {"a defined tag, closing bracket", &RenderOptions::tag_markers, [](Story& s) { s.styles[0].xml_tag = "Title"; },
         438, 120, shown({10, 200, 30})},
        {"added text", &RenderOptions::show_added_text, [](Story& s) { s.styles[0].inserted = true; }, 60, 160,
         shown({120, 190, 255}, 110)},
        // Ascent 2 gives a = 4: the pin's head spans 46 to 47.8 above x = 10.
        {"a note anchor", &RenderOptions::show_note_anchors, [](Story& s) { s.frames[0].lines[0].ascent = 2; }, 40,
         186, shown({232, 160, 32})},
        {"a condition", &RenderOptions::condition_indicators, [](Story& s) { s.styles[0].condition = "Draft"; }, 60,
         225, shown({200, 20, 20})},
    };
    const MarkerScene scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The document is shared by the cases, but `mark` edits the story, so each case needs a
        // new one.
        auto story = marked_story(scene.story);
        c.mark(*story);
        // The pass with the option off must leave the probe transparent, which shows that the mark
        // hangs on this option and not on the story alone.
        for (const bool on : {false, true}) {
            testing::ItemScene items;
            items.options.*c.option = on;
            DrawPass pass = items.pass(800, 400, 4.0);
            pass.document = &scene.doc;
            pass.doc = doc_view(scene.doc);
            raster::RenderContext ctx(800, 400, 0);
            draw_markers(ctx, pass, *story, story->frames[0], pass.xf);
            // The recording has to be flushed before it is rasterised.
            ctx.flush();
            const Bitmap out = testing::rasterise(ctx, items.resources);
            const Px got = out.at(c.x, c.y);
            EXPECT_TRUE(testing::near(got, on ? c.want : Px{}, 2)) << (on ? "on: " : "off: ") << got;
        }
    }
}

TEST(TextMarkers, GroupsAndGaps) {
    const MarkerScene scene;
    struct Case {
        const char* what;
        std::function<void(ComposedStory&)> mark;
        bool bracket_at_70;  // a bracket between glyphs 2 and 3 (x = 70)
    };
    // Brackets enclose runs of glyphs with the same tag name, whatever their style index. Changing
    // glyph 3 puts a possible break at x 70, where glyph 2 ends; in the last case the group closes
    // there and glyph 4 opens another.
    const Case cases[] = {
        {"two styles with one tag name form one group",
         [](ComposedStory& s) {
             s.styles[0].xml_tag = s.styles[1].xml_tag = "Title";
             for (std::size_t i = 3; i < 5; ++i) s.frames[0].lines[0].glyphs.edit()[i].style = 1;
         },
         false},
        {"a glyph without text neither opens nor breaks a group",
         [](ComposedStory& s) {
             s.styles[0].xml_tag = "Title";
             s.frames[0].lines[0].glyphs.edit()[3].style = 1;
             // Without this line the glyph would count as untagged text and split the group, as in
             // the next case.
             s.frames[0].lines[0].glyphs.edit()[3].cluster_len = 0;
         },
         false},
        {"an untagged glyph splits the group",
         [](ComposedStory& s) {
             s.styles[0].xml_tag = "Title";
             s.frames[0].lines[0].glyphs.edit()[3].style = 1;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto story = marked_story(scene.story);
        c.mark(*story);
        testing::ItemScene items;
        items.options.tag_markers = true;
        DrawPass pass = items.pass(800, 400, 4.0);
        pass.document = &scene.doc;
        pass.doc = doc_view(scene.doc);
        raster::RenderContext ctx(800, 400, 0);
        draw_markers(ctx, pass, *story, story->frames[0], pass.xf);
        ctx.flush();
        const Bitmap out = testing::rasterise(ctx, items.resources);
        // The boundary at 70 falls on pixel 280, and a closing bracket lies just left of it.
        // Height 160 is y 40, between the serifs, so the probe meets the upright stroke.
        EXPECT_EQ(out.at(279, 160).a > 0, c.bracket_at_70) << out.at(279, 160);
        EXPECT_GT(out.at(40, 160).a, 0);  // the opening bracket
    }
    // No pins without editorial notes, even over the marker character.
    MarkerScene bare;
    // Only the notes are removed; the marker character stays in the text, so a pin drawn for the
    // character alone would show up.
    bare.doc.story_mut(bare.story)->editorial = {};
    auto story = marked_story(bare.story);
    // The same ascent as in the note anchor case, where a pin does appear.
    story->frames[0].lines[0].ascent = 2;
    testing::ItemScene items;
    items.options.show_note_anchors = true;
    DrawPass pass = items.pass(800, 400, 4.0);
    pass.document = &bare.doc;
    pass.doc = doc_view(bare.doc);
    raster::RenderContext ctx(800, 400, 0);
    draw_markers(ctx, pass, *story, story->frames[0], pass.xf);
    // An empty list of operations rules out a pin anywhere on the line, which a single probe pixel
    // could not.
    EXPECT_TRUE(ctx.display_list().ops.empty());
}

}  // namespace
}  // namespace velmora_render::text
