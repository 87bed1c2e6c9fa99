// Named styles, item strokes, text-frame options and page-item appearance of
// imported packages.
#include <gtest/gtest.h>

#include <cmath>

#include "doc/style/chain.hpp"
#include "doc/style/styles.hpp"
#include "idml/export/corners.hpp"
#include "idml/import/importer.hpp"

namespace {

namespace import = velmora_idml::import;
namespace item = velmora_doc::item;
namespace mstyles = velmora_doc::styles;
using velmora_idml::xml::El;

// Text that does not parse is recorded as a test failure and gives an empty element, so the caller
// carries on without touching a missing root.
El styles_el(std::string_view text) {
    auto root = velmora_idml::xml::parse(text);
    EXPECT_TRUE(root) << (root ? "" : root.error());
    return root ? std::move(*root) : El();
}

import::Importer styles_run(std::string_view children, bool japanese = false) {
    const El root = styles_el("<Document>" + std::string(children) + "</Document>");
    import::Importer im = import::Importer::make(nullptr);
    // The flag must be set before run, which reads the styles and decides there whether to keep
    // the leading model.
    im.japanese_composer = japanese;
    // root ends with this function while the importer is returned and still used, for example for
    // its object style elements, so run gets clones.
    im.run(root.cloned_elements());
    return im;
}

// The first page item of the first spread of a run over `items`.
item::Item styles_first_item(std::string_view resources, std::string_view items) {
    import::Importer im = styles_run(std::string(resources) + "<Spread Self=\"s1\"><Page Self=\"p1\" "
                                     "GeometricBounds=\"0 0 792 612\"/>" + std::string(items) + "</Spread>");
    EXPECT_FALSE(im.spreads.empty() || im.spreads[0].items.empty());
    // An ASSERT cannot be used in a function that returns a value. The failure is already recorded
    // above, and returning a plain rectangle avoids indexing an empty list.
    if (im.spreads.empty() || im.spreads[0].items.empty()) return *item::Item::make(1, 0, item::Shape::Rectangle, {});
    return *im.spreads[0].items[0];
}

// The result points into the list, so the importer that owns the list must stay alive while it is
// used. Tests that rely on a name being present check it against null first.
template <typename List>
auto styles_find(const List& list, std::string_view name) {
    return velmora_doc::styles::first_named(list, name);
}

TEST(IdmlStyles, NamesReferencesAndReplacement) {
    import::Importer im = styles_run(
        "<RootParagraphStyleGroup>"
        "<ParagraphStyle Self=\"ParagraphStyle/$ID/NormalParagraphStyle\" Name=\"$ID/NormalParagraphStyle\" "
        "PointSize=\"11\"/>"
        "<ParagraphStyleGroup Self=\"g\" Name=\"Heads\"><ParagraphStyle Self=\"ParagraphStyle/Heads%3aTitle\" "
        "Name=\"Heads:Title\" NextStyle=\"ParagraphStyle/Heads%3aTitle\">"
        "<Properties><BasedOn type=\"object\">ParagraphStyle/Heads%3aTitle</BasedOn></Properties>"
        "</ParagraphStyle></ParagraphStyleGroup>"
        "<ParagraphStyle Self=\"ParagraphStyle/Body\" Name=\"Body\" NextStyle=\"ParagraphStyle/Missing\"/>"
        "</RootParagraphStyleGroup>"
        "<RootCharacterStyleGroup><CharacterStyle Self=\"CharacterStyle/Em\" Name=\"Em\">"
        "<Properties><BasedOn>CharacterStyle/$ID/[No character style]</BasedOn></Properties></CharacterStyle>"
        "</RootCharacterStyleGroup>"
        "<RootCellStyleGroup><CellStyle Self=\"CellStyle/$ID/[None]\" Name=\"$ID/[None]\"/>"
        "<CellStyle Self=\"CellStyle/Head\" Name=\"Head\" TopInset=\"-2\"/></RootCellStyleGroup>"
        "<RootTableStyleGroup><TableStyle Self=\"TableStyle/Grid\" Name=\"Grid\" HeaderRegionCellStyle=\"n\" "
        "BodyRegionCellStyle=\"CellStyle/Head\"/></RootTableStyleGroup>"
        "<RootObjectStyleGroup><ObjectStyle Self=\"ObjectStyle/Off\" Name=\"Off\" EnableFill=\"false\" "
        "FillColor=\"Color/Black\"/><ObjectStyle Self=\"ObjectStyle/On\" Name=\"On\" FillColor=\"Color/Black\">"
        "<TextFramePreference TextColumnCount=\"2\"/></ObjectStyle></RootObjectStyleGroup>"
        "<Condition Self=\"c1\" Name=\"Red\" IndicatorColor=\"255 0 0\"/>"
        "<Condition Self=\"c2\" Name=\"Named\" IndicatorColor=\"GridBlue\" Visible=\"False\"/>"
        "<Condition Self=\"c3\" Name=\"Odd\" IndicatorColor=\"300 -4 12.9\"/><Condition Name=\"NoSelf\"/>"
        "<NumberingList Self=\"l1\" Name=\"Steps\" ContinueNumbersAcrossStories=\"true\"/>"
        "<NumberingList Self=\"l2\" Name=\"Steps\"/><NumberingList Self=\"l3\" Name=\"$ID/Default\"/>");

    // The default "[Basic Paragraph]" is replaced where it stood.
    ASSERT_GE(im.styles.paragraph.size(), 2u);
    // The package calls this style $ID/NormalParagraphStyle; it takes over the entry of the
    // default instead of being added as a second style.
    EXPECT_EQ(im.styles.paragraph[1].name, "[Basic Paragraph]");
    EXPECT_EQ(im.styles.paragraph[1].chars.size, 11.0);
    EXPECT_TRUE(im.styles.paragraph[1].shortcut.empty());

    const auto* title = styles_find(im.styles.paragraph, "Heads/Title");
    ASSERT_NE(title, nullptr);
    // In the reference, %3a is decoded to a colon and the colon becomes a slash, the same form the
    // style's own name takes. Names and references must go through the same steps or they would
    // not meet.
    EXPECT_EQ(im.para_style_ref("ParagraphStyle/Heads%3aTitle"), "Heads/Title");
    EXPECT_FALSE(title->next_style);                  // names itself
    EXPECT_EQ(title->based_on, "Heads/Title");        // kept: the chain resolver stops cycles
    // A reference to a style the package does not define is kept by name instead of being dropped.
    EXPECT_EQ(styles_find(im.styles.paragraph, "Body")->next_style, "Missing");
    EXPECT_EQ(im.para_style_ref("ParagraphStyle/$ID/NormalParagraphStyle"), "[Basic Paragraph]");
    // Being based on "[No character style]" means having no parent at all.
    EXPECT_FALSE(styles_find(im.styles.character, "Em")->based_on);

    EXPECT_FALSE(styles_find(im.styles.cell, "[None]")->based_on);
    const auto* head = styles_find(im.styles.cell, "Head");
    // Head names no parent and falls back on "[None]", which itself has none, so the chain ends
    // there.
    EXPECT_EQ(head->based_on, "[None]");
    // Only TopInset is given, so there is no full set of insets, just an override for the top. Its
    // -2 is raised to 0, and the three empty entries are left to the parent style.
    EXPECT_FALSE(head->insets);
    EXPECT_EQ(head->inset_overrides, (std::array<std::optional<double>, 4>{0.0, {}, {}, {}}));
    const auto* grid = styles_find(im.styles.table, "Grid");
    EXPECT_EQ(grid->based_on, "[No table style]");
    // The value "n" stands for no cell style and becomes "[None]", while a real reference loses
    // its CellStyle/ prefix.
    EXPECT_EQ(grid->header, "[None]");
    EXPECT_EQ(grid->body, "Head");

    // EnableFill="false" wins over the FillColor given beside it. Without that attribute the fill
    // counts, and with no FillTint its tint is full.
    EXPECT_FALSE(styles_find(im.styles.object, "Off")->fill);
    const auto* on = styles_find(im.styles.object, "On");
    ASSERT_TRUE(on->fill);
    EXPECT_EQ(on->fill->swatch, "[Black]");
    EXPECT_EQ(on->fill->tint, 1.0f);
    EXPECT_FALSE(on->text_frame);  // without EnableTextFrameGeneralOptions

    // Four conditions are in the source; the one without a Self is left out, as nothing could
    // refer to it.
    ASSERT_EQ(im.conditions.size(), 3u);
    EXPECT_EQ(im.conditions[0].color, (velmora_doc::Rgb{255, 0, 0}));
    EXPECT_EQ(im.conditions[1].color, (velmora_doc::Rgb{79, 153, 255}));
    // Visible="False" has a capital letter and is not read as false, so the condition keeps the
    // default and stays visible.
    EXPECT_TRUE(im.conditions[1].visible);
    // Each channel is brought into 0 to 255 and loses its fraction: 300 becomes 255, -4 becomes 0
    // and 12.9 becomes 12.
    EXPECT_EQ(im.conditions[2].color, (velmora_doc::Rgb{255, 0, 12}));
    EXPECT_EQ(im.condition_map.at("c3"), "Odd");
    // The second list called Steps joins the first and $ID/Default adds no list, which leaves one.
    // Its setting is that of l1; the later l2, which lacks the attribute, does not reset it.
    ASSERT_EQ(im.lists.size(), 1u);
    EXPECT_TRUE(im.lists[0].continue_across_stories);
}

TEST(IdmlStyles, UniformEdgesAndTheJapaneseLeadingModel) {
    import::Importer im = styles_run(
        "<RootCellStyleGroup>"
        "<CellStyle Self=\"CellStyle/U\" Name=\"U\" TopEdgeStrokeWeight=\"1\" LeftEdgeStrokeWeight=\"1\" "
        "BottomEdgeStrokeWeight=\"1\" RightEdgeStrokeWeight=\"1\" TopEdgeStrokeColor=\"Color/Black\" "
        "LeftEdgeStrokeColor=\"Color/Black\" BottomEdgeStrokeColor=\"Color/Black\" RightEdgeStrokeColor=\"Color/Black\" "
        "TopEdgeStrokeTint=\"100\" LeftEdgeStrokeTint=\"100\" BottomEdgeStrokeTint=\"100\" RightEdgeStrokeTint=\"100\" "
        "TopEdgeStrokeType=\"StrokeStyle/$ID/Solid\" LeftEdgeStrokeType=\"StrokeStyle/$ID/Solid\" "
        "BottomEdgeStrokeType=\"StrokeStyle/$ID/Solid\" RightEdgeStrokeType=\"StrokeStyle/$ID/Solid\"/>"
        "<CellStyle Self=\"CellStyle/L\" Name=\"L\" LeftEdgeStrokeWeight=\"2\"/>"
        "</RootCellStyleGroup>"
        "<RootParagraphStyleGroup><ParagraphStyle Self=\"ParagraphStyle/$ID/[No paragraph style]\" "
        "Name=\"$ID/[No paragraph style]\" LeadingModel=\"LeadingModelAkiBelow\"/></RootParagraphStyleGroup>");
    const auto* uniform = styles_find(im.styles.cell, "U");
    // Four edges with equal weight, colour, tint and type fold into one stroke, and the separate
    // edge entries are left empty so that nothing is stated twice.
    ASSERT_TRUE(uniform->stroke);
    EXPECT_EQ(uniform->stroke->weight, 1.0);
    EXPECT_EQ(uniform->stroke->color, "[Black]");
    EXPECT_TRUE(mstyles::no_edge_attrs(uniform->strokes));
    const auto* left = styles_find(im.styles.cell, "L");
    // One edge alone cannot fold. The entries start with top, then left, so the weight of 2
    // appears at index 1 and index 0 stays empty.
    EXPECT_FALSE(left->stroke);
    EXPECT_TRUE(left->strokes[0].is_empty());
    EXPECT_EQ(left->strokes[1].weight, 2.0);

    // The leading model counts only when the Japanese composer is in use; the same style is read
    // again below with the flag on. The name also changes from "[No paragraph style]" to "[No
    // Paragraph Style]".
    EXPECT_FALSE(styles_find(im.styles.paragraph, "[No Paragraph Style]")->chars.leading_model);
    const import::Importer japanese = styles_run(
        "<RootParagraphStyleGroup><ParagraphStyle Self=\"ParagraphStyle/$ID/[No paragraph style]\" "
        "Name=\"$ID/[No paragraph style]\" LeadingModel=\"LeadingModelAkiBelow\"/></RootParagraphStyleGroup>",
        true);
    EXPECT_EQ(styles_find(japanese.styles.paragraph, "[No Paragraph Style]")->chars.leading_model,
              velmora_doc::cjk::LeadingModel::AkiBelow);
}

TEST(IdmlStyles, ObjectStyleChainsEndOnceAroundACycle) {
    import::Importer im = styles_run(
        "<RootObjectStyleGroup>"
        "<ObjectStyle Self=\"ObjectStyle/$ID/[None]\" Name=\"$ID/[None]\" GapColor=\"Color/Paper\"/>"
        "<ObjectStyle Self=\"ObjectStyle/A\" Name=\"A\" StrokeColor=\"Color/Black\" EndJoin=\"BevelEndJoin\">"
        "<Properties><BasedOn>ObjectStyle/B</BasedOn></Properties></ObjectStyle>"
        "<ObjectStyle Self=\"ObjectStyle/B\" Name=\"B\" EndCap=\"RoundEndCap\">"
        "<Properties><BasedOn>A</BasedOn></Properties></ObjectStyle>"
        "</RootObjectStyleGroup>");
    const El with_style = styles_el("<Rectangle AppliedObjectStyle=\"ObjectStyle/A\" StrokeWeight=\"3\"/>");
    const auto chain = im.object_style_chain(with_style);
    // A leads to B, and B leads back to A, which has been visited, so the walk stops and "[None]"
    // closes the chain. B names its parent as plain "A", without the ObjectStyle/ prefix, and is
    // still followed.
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0]->get("Name"), "A");
    EXPECT_EQ(chain[1]->get("Name"), "B");
    EXPECT_EQ(chain[2]->get("Name"), "$ID/[None]");

    // With true, each property comes from the first place that states it: the weight from the
    // rectangle, colour and join from A, the cap from B and the gap colour from "[None]".
    const item::Stroke stroke = im.stroke_from(with_style, true);
    EXPECT_EQ(stroke.weight, 3.0);
    EXPECT_EQ(stroke.swatch, "[Black]");
    EXPECT_EQ(stroke.join, item::Join::Bevel);
    EXPECT_EQ(stroke.cap, item::Cap::Round);
    EXPECT_EQ(stroke.gap_swatch, "[Paper]");
    // Object styles themselves read their own attributes only.
    EXPECT_EQ(im.stroke_from(with_style, false).swatch, "[None]");
    // An item without a style still falls back on "[None]".
    EXPECT_EQ(im.attr_or_style(styles_el("<Oval/>"), "GapColor"), "Color/Paper");
}

TEST(IdmlStyles, StrokeAttributes) {
    import::Importer im = import::Importer::make(nullptr);
    // With no attributes and no styles loaded, the result is exactly the empty stroke.
    EXPECT_EQ(im.stroke_from(styles_el("<Rectangle/>"), true), item::Stroke::none());
    // Expected values for usable and unusable input. A tint of 250 is capped at 1.0, but -1 gives
    // the default 1.0, not 0. A weight with a leading space is not read and stays 1, and
    // "roundEndCap" and "True" fail because case matters.
    const struct {
        const char* attrs;
        float tint;
        double weight;
        item::Cap cap;
        item::Arrowhead start;
        bool overprint;
    } cases[] = {
        {"StrokeTint=\"250\"", 1.0f, 1.0, item::Cap::Butt, item::Arrowhead::None, false},
        {"StrokeTint=\"50\" StrokeWeight=\"0.5\"", 0.5f, 0.5, item::Cap::Butt, item::Arrowhead::None, false},
        {"StrokeTint=\"-1\" StrokeWeight=\" 2\" EndCap=\"roundEndCap\"", 1.0f, 1.0, item::Cap::Butt,
         item::Arrowhead::None, false},
        {"EndCap=\"ProjectingEndCap\" LeftLineEnd=\"TriangleArrowHead\" OverprintStroke=\"True\"", 1.0f, 1.0,
         item::Cap::Projecting, item::Arrowhead::Triangle, false},
        {"OverprintStroke=\"true\"", 1.0f, 1.0, item::Cap::Butt, item::Arrowhead::None, true},
    };
    for (const auto& c : cases) {
        const item::Stroke s = im.stroke_from(styles_el(std::string("<Rectangle ") + c.attrs + "/>"), true);
        EXPECT_EQ(s.tint, c.tint) << c.attrs;
        EXPECT_EQ(s.weight, c.weight) << c.attrs;
        EXPECT_EQ(s.cap, c.cap) << c.attrs;
        EXPECT_EQ(s.start, c.start) << c.attrs;
        // LeftLineEnd sets the start of the line only, so the end has no arrowhead in any of these
        // cases.
        EXPECT_EQ(s.end, item::Arrowhead::None) << c.attrs;
        EXPECT_EQ(s.overprint, c.overprint) << c.attrs;
    }
}

TEST(IdmlStyles, TextFrameOptions) {
    const item::TextFrameOptions defaults = import::text_frame_options({});
    EXPECT_EQ(defaults, item::TextFrameOptions{});
    // text_frame_options takes pointers in order of precedence, the item before its styles. This
    // wraps a single element in such a list; the options come back by value, so the element may
    // end here.
    const auto one = [](std::string_view pref) {
        const El el = styles_el(pref);
        const El* list[] = {&el};
        return import::text_frame_options(list);
    };
    // Column counts are held between 1 and 216 and lose their fraction: 500 becomes 216, 0 becomes
    // 1 and 3.9 becomes 3.
    EXPECT_EQ(one("<TextFramePreference TextColumnCount=\"500\"/>").columns, 216u);
    EXPECT_EQ(one("<TextFramePreference TextColumnCount=\"0\"/>").columns, 1u);
    EXPECT_EQ(one("<TextFramePreference TextColumnCount=\"3.9\"/>").columns, 3u);
    // The reference point is kept as a number, 8 for bottom right. A name that is not known gives
    // 1, the default.
    EXPECT_EQ(one("<TextFramePreference AutoSizingReferencePoint=\"BottomRightPoint\"/>").auto_size_ref, 8);
    EXPECT_EQ(one("<TextFramePreference AutoSizingReferencePoint=\"BottomRite\"/>").auto_size_ref, 1);
    // Spaces around this value are ignored, unlike those in a stroke weight.
    EXPECT_EQ(one("<TextFramePreference VerticalJustification=\" CenterAlign \"/>").vertical_justification,
              item::VerticalJustification::Center);
    // A single inset applies to all four sides, while a list gives each side its own value in the
    // order written.
    EXPECT_EQ(one("<TextFramePreference InsetSpacing=\"6\"/>").inset, (std::array<double, 4>{6, 6, 6, 6}));
    EXPECT_EQ(one("<TextFramePreference><Properties><InsetSpacing type=\"list\"><ListItem type=\"unit\">1</ListItem>"
                  "<ListItem type=\"unit\">2</ListItem><ListItem type=\"unit\">3</ListItem>"
                  "<ListItem type=\"unit\">4</ListItem></InsetSpacing></Properties></TextFramePreference>")
                  .inset,
              (std::array<double, 4>{1, 2, 3, 4}));
    // A list of three cannot fill four sides, so the whole list is dropped and the insets stay
    // zero.
    EXPECT_EQ(one("<TextFramePreference><Properties><InsetSpacing type=\"list\"><ListItem>1</ListItem>"
                  "<ListItem>2</ListItem><ListItem>3</ListItem></InsetSpacing></Properties></TextFramePreference>")
                  .inset,
              (std::array<double, 4>{}));
    const item::TextFrameOptions rule = one(
        "<TextFramePreference ColumnRuleStrokeWidth=\"2000\" ColumnRuleOffset=\"-2000\" ColumnRuleStrokeTint=\"40\"/>");
    // The rule weight stops at 1000 and the offset at -1440, while the tint goes from per cent to
    // a fraction.
    EXPECT_EQ(rule.column_rule_weight, 1000.0);
    EXPECT_EQ(rule.column_rule_offset, -1440.0);
    EXPECT_FLOAT_EQ(rule.column_rule_tint, 0.4f);

    // The first element holding a property decides it, even when unusable.
    const El frame = styles_el("<TextFramePreference TextColumnCount=\"x\" UseFixedColumnWidth=\"false\"/>");
    const El style = styles_el("<TextFramePreference TextColumnCount=\"3\" UseFlexibleColumnWidth=\"true\" "
                               "TextColumnFixedWidth=\"80\"/>");
    const El* both[] = {&frame, &style};
    const item::TextFrameOptions fell = import::text_frame_options(both);
    // The frame's "x" is no number, yet it hides the style's 3, so the count is the default 1.
    EXPECT_EQ(fell.columns, 1u);
    // A false UseFixedColumnWidth on the frame does not settle the kind by itself; the style's
    // flexible setting still applies, and its width of 80 fills in what the frame leaves out.
    EXPECT_EQ(fell.columns_kind, item::ColumnsKind::FlexibleWidth);
    EXPECT_EQ(fell.column_width, 80.0);
}

TEST(IdmlStyles, CornerNames) {
    using velmora_geom::Point;
    // Each anchor has both handles on the point itself, so the sides are straight and only the
    // order and place of the corners matter.
    const auto path_of = [](std::initializer_list<Point> points) {
        velmora_geom::path::SubPath sub;
        sub.closed = true;
        for (const Point& p : points) sub.anchors.push_back(velmora_geom::path::Anchor::with_handles(p, p, p));
        velmora_geom::path::PathData out;
        out.subpaths.push_back(std::move(sub));
        return out;
    };
    using Names = std::array<std::string_view, 4>;
    // Clockwise from the top left. This order is also the answer whenever a path does not have
    // four anchors on the corners of its box.
    const Names kDefault{"TopLeft", "TopRight", "BottomRight", "BottomLeft"};
    EXPECT_EQ(velmora_idml::export_::corner_names({}), kDefault);
    // y grows downwards, so (0, 10) is the bottom left. This path runs the other way round, and
    // the names follow its anchors.
    EXPECT_EQ(velmora_idml::export_::corner_names(path_of({{0, 0}, {0, 10}, {10, 10}, {10, 0}})),
              (Names{"TopLeft", "BottomLeft", "BottomRight", "TopRight"}));
    // The anchor at (1, 0) is on the top edge but not on a corner, and the path after it has only
    // three anchors. Neither can be given four names.
    EXPECT_EQ(velmora_idml::export_::corner_names(path_of({{0, 0}, {1, 0}, {10, 10}, {10, 0}})), kDefault);
    EXPECT_EQ(velmora_idml::export_::corner_names(path_of({{0, 0}, {10, 0}, {10, 10}})), kDefault);
}

// A 100 by 100 square whose anchors run top left, bottom left, bottom right, top right, the
// reverse of the default corner order.
constexpr std::string_view kStylesBox =
    "<Properties><PathGeometry><GeometryPathType PathOpen=\"false\"><PathPointArray>"
    "<PathPointType Anchor=\"0 0\"/><PathPointType Anchor=\"0 100\"/><PathPointType Anchor=\"100 100\"/>"
    "<PathPointType Anchor=\"100 0\"/></PathPointArray></GeometryPathType></PathGeometry></Properties>";

TEST(IdmlStyles, StrokeNumbersPastWhatDrawingTakesAreBroughtIntoRangeWithAWord) {
    import::Importer im = styles_run(
        "<Spread Self=\"s1\"><Page Self=\"p1\" GeometricBounds=\"0 0 792 612\"/>"
        "<Rectangle Self=\"r\" StrokeWeight=\"1e39\" MiterLimit=\"1e300\" StrokeColor=\"Color/Black\"/>"
        "<Rectangle Self=\"q\" StrokeWeight=\"2\" StrokeColor=\"Color/Black\"/></Spread>");
    ASSERT_EQ(im.spreads.size(), 1u);
    ASSERT_EQ(im.spreads[0].items.size(), 2u);
    EXPECT_EQ(im.spreads[0].items[0]->stroke->weight, 1000.0);
    EXPECT_EQ(im.spreads[0].items[0]->stroke->miter_limit, 500.0);
    EXPECT_EQ(im.spreads[0].items[1]->stroke->weight, 2.0);
    // One warning for each number that was changed, in the order they were met, quoting the old
    // and the new value. The second rectangle is in range and adds none.
    EXPECT_EQ(im.warnings, (std::vector<std::string>{"a stroke weight of 1e+39 was set to 1000",
                                                     "a miter limit of 1e+300 was set to 500"}));
}

TEST(IdmlStyles, TextSizesAndLeadingPastWhatDrawingTakesAreBroughtIntoRangeWithAWord) {
    import::Importer im = styles_run(
        "<RootParagraphStyleGroup><ParagraphStyle Self=\"ParagraphStyle/Huge\" Name=\"Huge\" PointSize=\"1e39\" "
        "Leading=\"-3\"/><ParagraphStyle Self=\"ParagraphStyle/Fine\" Name=\"Fine\" PointSize=\"1296\" "
        "Leading=\"5000\"/></RootParagraphStyleGroup>");
    const auto* huge = styles_find(im.styles.paragraph, "Huge");
    const auto* fine = styles_find(im.styles.paragraph, "Fine");
    ASSERT_TRUE(huge && fine);
    // The largest text size is 1296. The style called Fine uses exactly that and passes without a
    // warning, so the limit itself is allowed.
    EXPECT_EQ(huge->chars.size, 1296.0);
    // A negative leading is raised to 0 points, not turned into automatic leading. A leading of
    // 5000 is kept, so the limit for text sizes does not apply to it.
    EXPECT_EQ(huge->chars.leading, velmora_doc::attrs::Leading::points(0));
    EXPECT_EQ(fine->chars.size, 1296.0);
    EXPECT_EQ(fine->chars.leading, velmora_doc::attrs::Leading::points(5000));
    EXPECT_EQ(im.warnings, (std::vector<std::string>{"a text size of 1e+39 was set to 1296", "a leading of -3 was set to 0"}));
}

TEST(IdmlStyles, PageItemAppearance) {
    const item::Item weightless = styles_first_item("", "<Rectangle Self=\"r\" StrokeWeight=\"0\" "
                                                        "StrokeColor=\"Color/Black\" FillTint=\"40\"/>");
    // A weight of 0 means no stroke: the colour is dropped and the weight goes back to 1. The fill
    // tint is read even though no FillColor is given.
    EXPECT_EQ(weightless.stroke->swatch, "[None]");
    EXPECT_EQ(weightless.stroke->weight, 1.0);
    EXPECT_FLOAT_EQ(weightless.fill->tint, 0.4f);

    // A corner shape without a radius gets the default of 12 on all four corners. An explicit
    // radius of 0 instead leaves plain corners, as if no shape had been named.
    const item::Item rounded = styles_first_item("", "<Rectangle Self=\"r\" CornerOption=\"RoundedCorner\"/>");
    for (const auto& corner : rounded.corners.corners) {
        EXPECT_EQ(corner.shape, velmora_geom::corners::CornerShape::rounded);
        EXPECT_EQ(corner.size, 12.0);
    }
    const item::Item flat =
        styles_first_item("", "<Rectangle Self=\"r\" CornerOption=\"RoundedCorner\" CornerRadius=\"0\"/>");
    EXPECT_EQ(flat.corners, velmora_geom::corners::CornerOptions{});
    // Anchors run top-left, bottom-left, bottom-right, top-right.
    const item::Item turned = styles_first_item(
        "", "<Rectangle Self=\"r\" TopLeftCornerOption=\"BevelCorner\" BottomLeftCornerOption=\"BevelCorner\" "
            "TopLeftCornerRadius=\"3\" BottomLeftCornerRadius=\"5\">" +
                std::string(kStylesBox) + "</Rectangle>");
    // Corners are stored in the order of the anchors, not of the attribute names. The bottom left
    // is the second anchor here, so its radius of 5 is found at index 1.
    EXPECT_EQ(turned.corners.corners[0].size, 3.0);
    EXPECT_EQ(turned.corners.corners[1].size, 5.0);
    EXPECT_EQ(turned.corners.corners[1].shape, velmora_geom::corners::CornerShape::bevel);
    EXPECT_EQ(turned.corners.corners[2].shape, velmora_geom::corners::CornerShape::none);

    const item::Item shadowed = styles_first_item(
        "", "<Rectangle Self=\"r\"><TransparencySetting><BlendingSetting BlendMode=\"multiply\" Opacity=\"120\"/>"
            "<DropShadowSetting Mode=\"Drop\" Opacity=\"120\"/><FeatherSetting Mode=\"Standard\"/>"
            "</TransparencySetting><TextWrapPreference TextWrapMode=\"Contour\"/></Rectangle>");
    // Blend names are matched by case, so "multiply" falls back on Normal. The item's opacity of
    // 120 is capped at 1.
    EXPECT_EQ(shadowed.blend, velmora_color::blend::BlendMode::Normal);
    EXPECT_EQ(shadowed.opacity, 1.0f);
    const item::DropShadow& shadow = shadowed.effects->drop_shadow;
    EXPECT_TRUE(shadow.on);
    // No offsets are given, so angle and distance come from the defaults. The shadow's opacity,
    // unlike the item's, is not capped: 120 gives 1.2.
    EXPECT_EQ(shadow.angle, 135.0);
    EXPECT_NEAR(shadow.distance, 7.0, 0.01);
    EXPECT_FLOAT_EQ(shadow.opacity, 1.2f);
    // A feather that is switched on without a width gets 9, and a text wrap without offsets gets
    // four zeros.
    EXPECT_EQ(shadowed.effects->feather, 9.0);
    EXPECT_EQ(shadowed.wrap.mode, item::WrapMode::Contour);
    EXPECT_EQ(shadowed.wrap.offsets, (std::array<double, 4>{}));

    const auto angle_of = [](std::string_view x, std::string_view y) {
        const item::Item it = styles_first_item(
            "", "<Rectangle Self=\"r\"><TransparencySetting><DropShadowSetting Mode=\"Drop\"><Properties><XOffset>" +
                    std::string(x) + "</XOffset><YOffset>" + std::string(y) +
                    "</YOffset></Properties></DropShadowSetting></TransparencySetting></Rectangle>");
        return it.effects->drop_shadow.angle;
    };
    // The angle points away from the shadow. An offset of 7 to the right gives 180, and one to the
    // left gives 0, not 360.
    EXPECT_NEAR(angle_of("7", "0"), 180.0, 1e-9);
    EXPECT_NEAR(angle_of("-7", "0"), 0.0, 1e-9);

    const item::Item gradient = styles_first_item(
        "", "<Rectangle Self=\"r\" GradientFillStart=\"10 20\" GradientFillLength=\"50\" GradientFillAngle=\"0\"/>");
    EXPECT_FALSE(gradient.fill->gradient_angle);
    // Start and length together give a vector in place of an angle: from (10, 20), 50 long at 0
    // degrees, it ends at (60, 20).
    EXPECT_EQ(gradient.fill->gradient_vector, (std::array<double, 4>{10, 20, 60, 20}));

    // Groups keep no fill and no stroke but read their transparency.
    const item::Item group = styles_first_item(
        "", "<Group Self=\"g\" FillColor=\"Color/Black\" StrokeWeight=\"2\" StrokeColor=\"Color/Black\">"
            "<TransparencySetting><BlendingSetting Opacity=\"50\"/></TransparencySetting></Group>");
    EXPECT_EQ(group.fill->swatch, "[None]");
    EXPECT_EQ(group.stroke, item::Stroke::none());
    EXPECT_EQ(group.opacity, 0.5f);
}

TEST(IdmlStyles, TextFramesFallBackOnTheirObjectStyles) {
    // The story is declared as well because the frame refers to it through ParentStory. The object
    // style supplies the stroke colour, column count and rule colour, and the frame only the rest.
    const item::Item frame = styles_first_item(
        "<Story Self=\"st\"/><RootObjectStyleGroup><ObjectStyle Self=\"ObjectStyle/F\" Name=\"F\" "
        "StrokeColor=\"Color/Black\"><TextFramePreference TextColumnCount=\"3\" ColumnRuleStrokeColor=\"Color/Paper\"/>"
        "</ObjectStyle></RootObjectStyleGroup>",
        "<TextFrame Self=\"t\" ParentStory=\"st\" AppliedObjectStyle=\"ObjectStyle/F\" StrokeWeight=\"4\">"
        "<TextFramePreference TextColumnGutter=\"6\"/><BaselineFrameGridOption UseCustomBaselineFrameGrid=\"true\">"
        "<Properties><BaselineFrameGridIncrement>14</BaselineFrameGridIncrement></Properties>"
        "</BaselineFrameGridOption></TextFrame>");
    EXPECT_EQ(frame.object_style, "F");
    EXPECT_EQ(frame.stroke->swatch, "[Black]");
    EXPECT_EQ(frame.stroke->weight, 4.0);
    // get_if gives null when the item's content is of another kind, so the check below must stop
    // the test before the options are read.
    const auto* text = std::get_if<item::TextFrame>(&frame.content);
    ASSERT_NE(text, nullptr);
    // Frame and style each have a TextFramePreference, and they are merged attribute by attribute:
    // the gutter of 6 comes from the frame and does not hide the style's 3 columns.
    EXPECT_EQ(text->options.columns, 3u);
    EXPECT_EQ(text->options.gutter, 6.0);
    EXPECT_EQ(text->options.column_rule_color, "[Paper]");
    // The pair holds the start and the increment of the grid. Only the increment of 14 is given,
    // so the start is 0.
    EXPECT_EQ(text->options.baseline_grid, (std::pair<double, double>{0.0, 14.0}));
}

}  // namespace
