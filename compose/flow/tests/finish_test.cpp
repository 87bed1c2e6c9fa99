/*
 * Checks what composition adds once lines are set: shading and borders, rules above and below
 * paragraphs, rules between columns, vertical justification, and the placing and wrapping of
 * anchored objects. The early tests feed hand-made lines straight to the geometry functions and
 * compare whole rectangles. The later ones build a small document through a fixture struct, run it
 * through `compose_checked`, and read the lines, decos and objects of the resulting frames.
 * Several compose twice, so that a plain run supplies the positions a second run is measured
 * against. Coordinates are page points with y growing downwards, so a line's box runs from
 * baseline minus ascent to baseline plus descent.
 */
#include <gtest/gtest.h>

#include "compose/flow/compose.hpp"
#include "compose/flow/para_decos.hpp"
#include "compose/flow/tests/helpers.hpp"
#include "doc/story/anchored.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;
using velmora_doc::item::FirstBaseline;
using velmora_doc::item::VerticalJustification;
using velmora_geom::Rect;

// Sets just the geometry, paragraph and column of a line; text offsets and glyphs stay at their
// defaults, so the result suits functions that read boxes, not text. Baseline 60, ascent 10 and
// descent 4 give a box from y 50 to 64.
Line synthetic_line(std::size_t para, std::uint32_t column, double x0, double x1, double baseline, double ascent,
                    double descent) {
    Line line;
    line.para = para;
    line.column = column;
    line.x0 = x0;
    line.x1 = x1;
    line.baseline = baseline;
    line.ascent = ascent;
    line.descent = descent;
    return line;
}

TEST(ParaDecos, ShadingSitsBeneathAndBordersCloseOnlyTheEnds) {
    velmora_doc::attrs::ParaProps props;
    props.shading_on = true;
    props.shading_color = "Blue";
    // The first and third offsets widen the box vertically, the second and fourth horizontally.
    // The line's box (10, 50, 200, 64) therefore grows to (7, 48, 203, 66).
    props.shading_offsets = {2, 3, 2, 3};
    std::vector<FrameText> frames(1);
    // An entry already in the list makes the insertion point visible: with an empty list,
    // appending the shading would pass as well as putting it first.
    frames[0].decos.push_back(Deco{"Rule", Rect{0, 0, 1, 1}, 1});
    frames[0].lines.push_back(synthetic_line(0, 0, 10, 200, 60, 10, 4));
    para_box_decos(frames, 0, props);
    ASSERT_EQ(frames[0].decos.size(), 2u);
    EXPECT_EQ(frames[0].decos[0].rect, (Rect{7, 48, 203, 66})) << "in front of the rule already there";
    EXPECT_EQ(frames[0].decos[0].color, "Blue");

    // Borders of a paragraph over two columns: top on the first piece, bottom on the last, sides on both.
    props.shading_on = false;
    props.border_on = true;
    // The order is top, left, bottom, right. Four different weights make a swapped side show up in
    // the expected rectangles.
    props.border_weights = {1, 2, 3, 4};
    std::vector<FrameText> split(1);
    // The two lines in column 0 form one piece from y 10 to 34 (baseline 32 plus descent 2), and
    // the line in column 1 forms a second from y 10 to 22. The pieces are told apart by column,
    // since all three lines belong to paragraph 0.
    split[0].lines = {synthetic_line(0, 0, 0, 100, 20, 10, 2), synthetic_line(0, 0, 0, 100, 32, 10, 2),
                      synthetic_line(0, 1, 120, 220, 20, 10, 2)};
    para_box_decos(split, 0, props);
    // Borders lie outside the text box, and the top and bottom ones reach across the corners. The
    // top runs from 0 - 2 to 100 + 4 and from 10 - 1 to 10; the bottom runs from 120 - 2 to 220 +
    // 4 and from 22 to 22 + 3. The comparison below goes by index, so the order matters too: piece
    // by piece, with the horizontal border before the left and right ones.
    const std::vector<Rect> expected = {
        {-2, 9, 104, 10},    // top of the first piece, over both side weights
        {-2, 10, 0, 34},     // left of the first piece
        {100, 10, 104, 34},  // right of the first piece
        {118, 22, 224, 25},  // bottom of the last piece
        {118, 10, 120, 22},  // left of the last piece
        {220, 10, 224, 22},  // right of the last piece
    };
    ASSERT_EQ(split[0].decos.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(split[0].decos[i].rect, expected[i]) << i;

    // Weights (1, 0, 1, 0): top and bottom only, no side weights in their length.
    props.border_weights = {1, 0, 1, 0};
    std::vector<FrameText> one(1);
    one[0].lines = {synthetic_line(0, 0, 0, 100, 20, 10, 2)};
    para_box_decos(one, 0, props);
    // A side of weight 0 adds no deco at all, not an empty rectangle, hence two entries and not
    // four.
    ASSERT_EQ(one[0].decos.size(), 2u);
    EXPECT_EQ(one[0].decos[0].rect, (Rect{0, 9, 100, 10}));
    EXPECT_EQ(one[0].decos[1].rect, (Rect{0, 22, 100, 23}));
}

TEST(ColumnRules, BetweenColumnsInterruptedByLinesAcrossTheGutter) {
    velmora_doc::item::TextFrameOptions options;
    options.column_rule_weight = 0.5;
    options.column_rule_top_inset = 5;
    options.column_rule_bottom_inset = 10;
    const std::vector<Rect> two = {{0, 0, 100, 200}, {120, 0, 220, 200}};
    // The rule is centred in the gutter: between 100 and 120 the middle is 110, and half of 0.5 on
    // either side gives 109.75 to 110.25. The insets shorten it from 0 to 200 down to 5 to 190.
    EXPECT_EQ(column_rule_rects(two, {}, options), (std::vector<Rect>{{109.75, 5, 110.25, 190}}));
    EXPECT_TRUE(column_rule_rects(std::vector<Rect>{{0, 0, 100, 200}}, {}, options).empty());
    // Columns may come in right-to-left order; the gutter has to be found from their positions,
    // not from their order in the list.
    const std::vector<Rect> reversed = {two[1], two[0]};
    EXPECT_EQ(column_rule_rects(reversed, {}, options), column_rule_rects(two, {}, options));

    // A spanning head of two lines interrupts the rule; the column lines do not.
    const std::vector<Line> lines = {synthetic_line(0, 0, 0, 220, 20, 10, 3), synthetic_line(0, 0, 0, 220, 34, 10, 3),
                                     synthetic_line(1, 0, 0, 100, 50, 10, 3)};
    // The head lines cover y 10 to 23 and 24 to 37 and cross x 110, so the rule stops at 10 and
    // resumes at 37. The 1 pt between them gets no piece of its own. The third line ends at x 100,
    // short of the rule, and leaves it whole.
    EXPECT_EQ(column_rule_rects(two, lines, options), (std::vector<Rect>{{109.75, 5, 110.25, 10}, {109.75, 37, 110.25, 190}}));

    // An absurd weight is held to 1000 pt rather than dropped, while a weight of 0 below gives no
    // rule.
    options.column_rule_weight = 5000;
    options.column_rule_top_inset = options.column_rule_bottom_inset = 0;
    const auto wide = column_rule_rects(two, {}, options);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_DOUBLE_EQ(wide[0].width(), 1000);
    options.column_rule_weight = 0;
    EXPECT_TRUE(column_rule_rects(two, {}, options).empty());

    EXPECT_EQ(rule_tint(1.5), 1.0f);
    EXPECT_EQ(rule_tint(-0.2), 0.0f);
    // NaN needs its own case: comparisons with it are false, so a clamp made of comparisons would
    // let it through. It counts as full tint here.
    EXPECT_EQ(rule_tint(std::nan("")), 1.0f);
}

// A one-column frame 200 pt tall of 12 pt lines, the first baseline at the top.
struct JustifiedFrame {
    Document doc = blank_document(1);
    velmora_doc::ids::ItemId frame = 0;
    velmora_doc::ids::StoryId story = 0;
    // The frame is 400 pt wide and starts at y 36, so a height of 100 puts its bottom at 136. A
    // fixed first baseline with a minimum of 0 sets the first line's baseline on the top edge, and
    // the 12 pt leading puts line i at 36 + 12 × i. The tests count on these round numbers. The
    // frame must be added first, because the option and paragraph changes need its ids.
    JustifiedFrame(const std::string& text, double height, VerticalJustification vj, std::uint32_t columns = 1) {
        std::tie(frame, story) = add_frame(doc, {36, 36, 436, 36 + height}, text);
        auto& options = frame_options(doc, frame);
        options.columns = columns;
        options.first_baseline = FirstBaseline::Fixed;
        options.first_baseline_min = 0;
        options.vertical_justification = vj;
        change_paras(doc, story, [](auto& f) { f.chars.leading = velmora_doc::attrs::Leading::points(12); });
    }
};

TEST(FrameFinishing, VerticalJustificationMovesLinesAndWhatRidesOnThem) {
    // Five lines from baseline 36 to 84; with descents the column ends at 84 + d.
    const std::string text = "a\nb\nc\nd\ne";
    JustifiedFrame top(text, 100, VerticalJustification::Top);
    const ComposedStory plain = compose_checked(top.doc, top.story);
    const Line& last = plain.frames[0].lines.back();
    // The space left under the last line: 136 is the frame's bottom, 36 + 100. With the last
    // baseline at 84 this is 52 less the descent.
    const double free = 136 - (last.baseline + last.descent);
    // How far each of the five lines should move from its place under top alignment. Centre and
    // bottom shift the lines as a block; justify shares the space among the four gaps, so the
    // first line stays and the last moves by all of it.
    const struct {
        VerticalJustification vj;
        std::vector<double> moves;
    } cases[] = {
        {VerticalJustification::Center, {free / 2, free / 2, free / 2, free / 2, free / 2}},
        {VerticalJustification::Bottom, {free, free, free, free, free}},
        {VerticalJustification::Justify, {0, free / 4, free / 2, 3 * free / 4, free}},
    };
    for (const auto& c : cases) {
        // A new document for each case, now with decorations. The baselines are still compared
        // with the undecorated run, so this also shows that rules and shading take no vertical
        // room.
        JustifiedFrame t(text, 100, c.vj);
        // A rule above and below each paragraph, and shading: they follow their lines.
        change_paras(t.doc, t.story, [](auto& f) {
            velmora_doc::attrs::Rule rule;
            rule.on = true;
            rule.color = "Red";
            f.para.rule_above = rule;
            f.para.rule_below = rule;
            f.para.shading_on = true;
        });
        const ComposedStory composed = compose_checked(t.doc, t.story);
        const auto& lines = composed.frames[0].lines;
        ASSERT_EQ(lines.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            const Line& moved = lines[i];
            const Line& before = plain.frames[0].lines[i];
            EXPECT_NEAR(moved.baseline - before.baseline, c.moves[i], 1e-9) << i;
        }
        // Shading first (latest first), then rule above / rule below per paragraph.
        const auto& decos = composed.frames[0].decos;
        // Five shadings plus two rules for each of the five paragraphs. The count is asserted
        // because the loop below indexes up to 14.
        ASSERT_EQ(decos.size(), 15u);
        // Each shading goes in at the front, so they end up reversed at 0 to 4, while the rules
        // follow in paragraph order from 5. For the third paragraph (i = 2) that means shading at
        // 2, rule above at 9 and rule below at 10.
        for (std::size_t i = 0; i < 5; ++i) {
            const Line& line = lines[i];
            EXPECT_NEAR(decos[4 - i].rect.y0, line.baseline - line.ascent, 1e-9) << "shading of line " << i;
            // A rule above rests its lower edge on the top of the line, whereas a rule below
            // starts at the baseline itself, not under the descent.
            EXPECT_NEAR(decos[5 + 2 * i].rect.y1, line.baseline - line.ascent, 1e-9) << "rule above " << i;
            EXPECT_NEAR(decos[6 + 2 * i].rect.y0, line.baseline, 1e-9) << "rule below " << i;
        }
    }
}

TEST(FrameFinishing, DropCapBoxesFollowTheirLine) {
    JustifiedFrame top("Drop caps sit beside the first lines of a paragraph that is long enough to need three lines "
                       "of text in this frame",
                       200, VerticalJustification::Top);
    change_paras(top.doc, top.story, [](auto& f) {
        f.para.drop_cap_lines = 2;
        f.para.drop_cap_chars = 1;
    });
    const ComposedStory plain = compose_checked(top.doc, top.story);
    // The same document is composed again with just this option changed, so any difference between
    // the two results comes from the vertical move.
    frame_options(top.doc, top.frame).vertical_justification = VerticalJustification::Bottom;
    const ComposedStory moved = compose_checked(top.doc, top.story);
    const Line& a = plain.frames[0].lines[0];
    const Line& b = moved.frames[0].lines[0];
    ASSERT_TRUE(a.drop_cap && b.drop_cap);
    const double d = b.baseline - a.baseline;
    // Without a real shift the two comparisons below would hold even for a drop cap left behind by
    // its line.
    EXPECT_GT(d, 0);
    EXPECT_DOUBLE_EQ(b.drop_cap->rect.y0 - a.drop_cap->rect.y0, d);
    EXPECT_DOUBLE_EQ(b.drop_cap->baseline - a.drop_cap->baseline, d);
}

TEST(FrameFinishing, JustifyLeavesMixedFramesAndEmptyFramesTakeTheirNeighboursRange) {
    // Two columns with a heading that spans them make the frame mixed: spanning and column text
    // share it, and there justification must not stretch the lines.
    JustifiedFrame t("Head\na\nb\nc", 100, VerticalJustification::Justify, 2);
    change_para(t.doc, t.story, 0, [](auto& f) { f.para.span_columns = velmora_doc::attrs::span_columns::Span{0}; });
    thread_frames(t.doc, t.story, {36, 36, 436, 136}, 0, 1);
    const ComposedStory mixed = compose_checked(t.doc, t.story);
    // The baselines stay at 36 and 48, the plain 12 pt leading, although the frame asks for
    // justify and has room to spare.
    EXPECT_DOUBLE_EQ(mixed.frames[0].lines[0].baseline, 36.0);
    EXPECT_DOUBLE_EQ(mixed.frames[0].lines[1].baseline, 48.0);
    ASSERT_EQ(mixed.frames.size(), 2u);
    EXPECT_FALSE(mixed.overset_at);
    // The text ends in the first frame. The second holds none, but still gets a valid empty range,
    // starting and ending where the first one ended.
    EXPECT_EQ(mixed.frames[1].start, mixed.frames[0].end);
    EXPECT_EQ(mixed.frames[1].end, mixed.frames[0].end);
}

TEST(FrameFinishing, RulesFollowTheirLineAndColumnWidth) {
    JustifiedFrame t("Some words", 100, VerticalJustification::Top);
    change_paras(t.doc, t.story, [](auto& f) {
        velmora_doc::attrs::Rule rule;
        rule.on = true;
        rule.weight = 1;
        rule.color = "Red";
        // With this off the rule follows the text: it starts at the line's left edge plus the
        // indent and stops where the text ends, not at the column's edge.
        rule.column_width = false;
        rule.left_indent = 2;
        f.para.rule_above = rule;
    });
    const ComposedStory c = compose_checked(t.doc, t.story);
    const Line& line = c.frames[0].lines[0];
    ASSERT_EQ(c.frames[0].decos.size(), 1u);
    const Deco& d = c.frames[0].decos[0];
    EXPECT_DOUBLE_EQ(d.rect.y1, line.baseline - line.ascent);
    EXPECT_DOUBLE_EQ(d.rect.y0, line.baseline - line.ascent - 1);
    EXPECT_DOUBLE_EQ(d.rect.x0, line.x0 + 2);
    EXPECT_DOUBLE_EQ(d.rect.x1, line.text_end_x);
    // The column reaches to 436, so an end below 300 proves that the rule did not take the
    // column's width.
    EXPECT_LT(d.rect.x1, 300.0);
    EXPECT_EQ(d.color, "Red");
}

// The text is far too long for a frame 20 pt high, so the paragraph begins in the frame but never
// finishes. Both rules are dropped, even the one above a first line that is present, and the
// shading covers the lines that did fit.
TEST(FrameFinishing, AParagraphCutOffByOversetKeepsItsShadingButNoRules) {
    JustifiedFrame t("one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
                     "sixteen seventeen eighteen nineteen twenty twentyone twentytwo twentythree twentyfour",
                     20, VerticalJustification::Top);
    change_paras(t.doc, t.story, [](auto& f) {
        velmora_doc::attrs::Rule rule;
        rule.on = true;
        f.para.rule_above = rule;
        f.para.rule_below = rule;
        f.para.shading_on = true;
    });
    const ComposedStory c = compose_checked(t.doc, t.story);
    ASSERT_TRUE(c.overset_at);
    ASSERT_FALSE(c.frames[0].lines.empty());
    // A paragraph set in full would have three decos here. The colour and tint checked below are
    // the shading defaults, since the test sets neither.
    ASSERT_EQ(c.frames[0].decos.size(), 1u);
    EXPECT_EQ(c.frames[0].decos[0].color, "[Black]");
    EXPECT_FLOAT_EQ(c.frames[0].decos[0].tint, 0.2f);
}

TEST(FrameFinishing, ColumnRuleDecosWithHeldTint) {
    JustifiedFrame t("a\nb", 100, VerticalJustification::Top, 2);
    auto& options = frame_options(t.doc, t.frame);
    options.column_rule = true;
    options.column_rule_weight = 0.5;
    options.column_rule_tint = 1.5f;
    options.column_rule_color = "Green";
    const ComposedStory c = compose_checked(t.doc, t.story);
    // Two columns have one gutter, and the paragraphs carry no decorations, so the column rule is
    // the sole deco.
    ASSERT_EQ(c.frames[0].decos.size(), 1u);
    EXPECT_EQ(c.frames[0].decos[0].tint, 1.0f);
    EXPECT_EQ(c.frames[0].decos[0].color, "Green");
}

}  // namespace
}  // namespace velmora_compose

namespace velmora_compose {
namespace {

// An anchored object of 20 × 10 at the start of a two-column frame's text.
struct ObjectStory {
    Document doc = blank_document(1);
    velmora_doc::ids::ItemId frame = 0;
    velmora_doc::ids::StoryId story = 0;
    explicit ObjectStory(velmora_doc::anchored::AnchorPosition position, double height = 100) {
        std::tie(frame, story) = add_frame(doc, {36, 36, 436, 36 + height}, "Text with an object");
        auto& options = frame_options(doc, frame);
        options.columns = 2;
        options.first_baseline = velmora_doc::item::FirstBaseline::Fixed;
        options.first_baseline_min = 0;
        auto object = velmora_doc::anchored::AnchoredObject::make_default();
        object.item = velmora_doc::item::Item::make(0, first_layer(doc), velmora_doc::item::Shape::Rectangle,
                                                    velmora_geom::shapes::rectangle({0, 0, 20, 10}))
                          .value();
        object.position = position;
        // Byte 5 lies just after "Text ", so the object follows the first word and an inline one
        // cannot stand at the line's left edge.
        doc.story_mut(story)->insert_object(5, object);
    }
};

TEST(AnchoredObjects, PositionedByTheirAnchorSettings) {
    using namespace velmora_doc::anchored;
    {
        ObjectStory t(Inline{2});
        const ComposedStory c = compose_checked(t.doc, t.story);
        ASSERT_EQ(c.frames[0].objects.size(), 1u);
        const PlacedObject& o = c.frames[0].objects[0];
        const Line& line = c.frames[0].lines[o.line];
        EXPECT_EQ(o.size, (ObjectSize{20, 10}));
        // The offset lifts the object off the baseline: its bottom is 2 pt above it and its top
        // another 10 pt up. On a baseline at 100 the top would be at 88.
        EXPECT_DOUBLE_EQ(o.pos.y, line.baseline - 2 - 10);
        EXPECT_DOUBLE_EQ(o.pos.x, o.x);
        EXPECT_GT(o.x, line.x0) << "after the first word";
    }
    {
        // Bottom-right of the column edge, object point top-left, no offsets.
        Custom custom;
        custom.x_relative = custom.y_relative = AnchorRelative::ColumnEdge;
        custom.ref_point = 8;
        custom.object_point = 0;
        ObjectStory t(custom);
        const ComposedStory c = compose_checked(t.doc, t.story);
        ASSERT_EQ(c.frames[0].objects.size(), 1u);
        const Rect column = c.frames[0].columns[0];
        // The object's top-left corner meets the column's bottom-right one, so it lies wholly
        // outside the column. Nothing pulls it back unless it is kept within the column.
        EXPECT_EQ(c.frames[0].objects[0].pos, (velmora_geom::Point{column.x1, column.y1}));
    }
    {
        // Kept within a column it is taller than: at the column's top.
        Custom custom;
        custom.x_relative = custom.y_relative = AnchorRelative::ColumnEdge;
        custom.ref_point = 8;
        custom.keep_within_column = true;
        // The frame is 5 pt high and the object 10 pt, so it cannot fit at both ends; the top edge
        // wins.
        ObjectStory t(custom, 5);
        const ComposedStory c = compose_checked(t.doc, t.story);
        ASSERT_EQ(c.frames[0].objects.size(), 1u);
        EXPECT_DOUBLE_EQ(c.frames[0].objects[0].pos.y, c.frames[0].columns[0].y0);
    }
}


// A 60 × 40 object at the top-left of a one-column frame, anchored at `at` in
// a text of many lines, with a bounding-box wrap reaching 8 pt to its right
// and 6 pt below it.
struct WrappedObjectStory {
    Document doc = blank_document(1);
    velmora_doc::ids::ItemId frame = 0;
    velmora_doc::ids::StoryId story = 0;
    std::string text;
    WrappedObjectStory(velmora_doc::anchored::AnchorPosition position, std::size_t at,
                       velmora_doc::item::WrapMode mode = velmora_doc::item::WrapMode::BoundingBox) {
        for (int i = 0; i < 80; ++i) text += "word ";
        std::tie(frame, story) = add_frame(doc, {36, 36, 336, 336}, text);
        auto object = velmora_doc::anchored::AnchoredObject::make_default();
        object.item = velmora_doc::item::Item::make(0, first_layer(doc), velmora_doc::item::Shape::Rectangle,
                                                    velmora_geom::shapes::rectangle({0, 0, 60, 40}))
                          .value();
        object.item.wrap.mode = mode;
        // The order is top, left, bottom, right: 6 pt below and 8 pt to the right. With the 60 ×
        // 40 object this reserves 68 pt across and 46 pt down from the column's top-left corner.
        object.item.wrap.offsets = {0, 0, 6, 8};
        object.position = position;
        doc.story_mut(story)->insert_object(at, object);
    }
};

TEST(AnchoredObjects, CustomObjectsPushTheTextAfterTheirAnchorAside) {
    using namespace velmora_doc::anchored;
    using velmora_doc::item::WrapMode;
    Custom corner;
    corner.x_relative = corner.y_relative = AnchorRelative::ColumnEdge;
    struct Case {
        const char* name;
        AnchorPosition position;
        std::size_t at;
        WrapMode mode;
        bool wraps;
    };
    const Case cases[] = {
        {"custom, anchored first", corner, 0, WrapMode::BoundingBox, true},
        {"custom, anchored in the third line", corner, 0, WrapMode::BoundingBox, true},
        {"custom without wrap", corner, 0, WrapMode::None, false},
        // An inline object stands in its own line; the lines below flow around what its area reaches.
        {"inline with a wrap", Inline{0}, 0, WrapMode::BoundingBox, true},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        Case c = cases[n];
        SCOPED_TRACE(c.name);
        // A run without wrap, used to find where the lines start when nothing pushes them aside.
        WrappedObjectStory probe(c.position, 0, WrapMode::None);
        const ComposedStory plain = compose_checked(probe.doc, probe.story);
        ASSERT_GT(plain.frames[0].lines.size(), 5u);
        // The second case anchors the object in the third line as the text sets without wrap.
        if (n == 1) c.at = plain.frames[0].lines[2].start + 2;
        WrappedObjectStory t(c.position, c.at, c.mode);
        const ComposedStory composed = compose_checked(t.doc, t.story);
        const FrameText& frame = composed.frames[0];
        ASSERT_EQ(frame.objects.size(), 1u);
        const Rect column = frame.columns[0];
        const double wrap_bottom = column.y0 + 40 + 6;
        std::size_t beside = 0, below = 0;
        for (std::size_t i = 0; i < frame.lines.size(); ++i) {
            const Line& line = frame.lines[i];
            // Lines that end at or before the anchor keep the full width even if they stand beside
            // the object; the wrap acts from the anchor's own line on.
            const bool after_anchor = line.end > c.at;
            const bool holds_inline = std::holds_alternative<Inline>(c.position) && i == frame.objects[0].line;
            // A line counts as beside the object when its top is above the wrap's bottom edge.
            // With the column's top at 36 that edge is 82: a line whose top is at 81 must move
            // aside, one at 82 need not.
            if (c.wraps && after_anchor && !holds_inline && line.baseline - line.ascent < wrap_bottom) {
                EXPECT_GE(line.x0, column.x0 + 60 + 8) << "line " << i;
                // The glyphs are checked as well as the line's box, since a line could report a
                // shifted edge while its text stayed put.
                EXPECT_GE(line.glyphs.front().x, column.x0 + 68) << "line " << i;
                ++beside;
            } else {
                EXPECT_DOUBLE_EQ(line.x0, column.x0) << "line " << i;
                if (line.baseline - line.ascent >= wrap_bottom) ++below;
            }
        }
        // These counts keep the loop from passing emptily: some lines must return to the full
        // width below the object, and in the wrapping cases some must have been pushed aside.
        EXPECT_GT(below, 0u);
        if (c.wraps) {
            EXPECT_GT(beside, 0u);
            // This holds for the inline case too: with an offset of 0 the object's bottom is on
            // the baseline, so the first baseline drops to 40 pt below the column's top.
            EXPECT_EQ(frame.objects[0].pos, (velmora_geom::Point{column.x0, column.y0}));
        }
    }
}

}  // namespace
}  // namespace velmora_compose
