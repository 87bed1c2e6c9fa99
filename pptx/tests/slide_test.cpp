// The slide exporter: geometry and boxes, DrawingML numbers and colours,
// fills, lines and effects, slides, shapes and groups, and pictures.
#include "pptx/tests/helpers.hpp"

#include "base/testing/pdf_files.hpp"
#include "geom/shapes.hpp"

namespace {

using namespace velmora_pptx;
using namespace velmora_pptx::testing;
using velmora_geom::Affine;
using velmora_geom::Rect;

// Makes a filled test item, then swaps in the wanted kind and path; the unit rectangle is just a
// starting value. A refused path fails the test without stopping it, so the item still comes back
// with whatever path it had.
Item shape_of(velmora_doc::Document& doc, velmora_doc::item::Shape shape, velmora_geom::path::PathData path) {
    Item item = rect_item(doc, {0, 0, 1, 1}, "Red");
    item.shape = shape;
    EXPECT_TRUE(item.set_path(std::move(path)));
    return item;
}

// Checks which paths come out as a preset shape and which as custom points, and how the transform
// is split into rotation, flip and size. Lengths are in EMU, 12700 to the point, so the 100 by 50
// pt rectangle is 1270000 by 635000.
TEST(PptxGeometry, PresetsCustomPathsAndBoxes) {
    velmora_doc::Document doc = single_pages(1);
    using velmora_doc::item::Shape;
    const Item rect = shape_of(doc, Shape::Rectangle, velmora_geom::shapes::rectangle({0, 0, 100, 50}));

    // 57.29577951308232 is degrees per radian. DrawingML counts angles in 60000ths of a degree, so
    // 30 degrees is 1800000, and the extent stays that of the unturned rectangle because the
    // rotation is applied to the box afterwards.
    const auto turned = slide::geometry(rect, Affine::rotate(30.0 / 57.29577951308232));
    EXPECT_EQ(turned.xml, "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>");
    EXPECT_TRUE(has(turned.box.xml(), "rot=\"1800000\""));
    EXPECT_TRUE(has(turned.box.xml(), "<a:ext cx=\"1270000\" cy=\"635000\"/>")) << turned.box.xml();

    // One rounded corner out of four is enough to leave the plain rectangle preset: the outline is
    // then written point by point, with a curve for the corner.
    Item rounded = rect;
    rounded.corners.corners[0] = {velmora_geom::corners::CornerShape::rounded, 5.0};
    const auto corner = slide::geometry(rounded, Affine::identity());
    EXPECT_TRUE(has(corner.xml, "<a:custGeom>") && has(corner.xml, "<a:cubicBezTo>")) << corner.xml;

    // A path marked open whose fifth point ends 1e-7 pt from its first. The gap is far below one
    // EMU, so it has to count as closed and be recognised as a rectangle in spite of the extra
    // point.
    velmora_geom::path::PathData five;
    five.subpaths.push_back({{velmora_geom::path::Anchor::corner({0, 0}), velmora_geom::path::Anchor::corner({10, 0}),
                              velmora_geom::path::Anchor::corner({10, 10}), velmora_geom::path::Anchor::corner({0, 10}),
                              velmora_geom::path::Anchor::corner({0, 1e-7})},
                             false});
    EXPECT_TRUE(has(slide::geometry(shape_of(doc, Shape::Polygon, five), Affine::identity()).xml, "prst=\"rect\""));

    // A mirror in x equals a vertical flip followed by a half turn: (x, y) becomes (x, -y), then
    // (-x, y). That is why the box carries 180 × 60000 = 10800000 together with flipV, and the
    // preset survives.
    const auto mirrored = slide::geometry(rect, Affine::scale(-1.0, 1.0));
    EXPECT_TRUE(has(mirrored.box.xml(), "<a:xfrm rot=\"10800000\" flipV=\"1\">")) << mirrored.box.xml();
    EXPECT_EQ(mirrored.xml, "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>");

    // A skew can't be expressed by a box with rotation and flips, so it goes into the points and
    // the box becomes their bounds. With x' = x + 0.5y the width is 100 + 0.5 × 50 = 125 pt, or
    // 1587500.
    const auto skewed = slide::geometry(rect, Affine::from_coeffs(1, 0, 0.5, 1, 0, 0));
    EXPECT_TRUE(has(skewed.xml, "<a:custGeom>"));
    EXPECT_FALSE(has(skewed.box.xml(), "rot="));
    EXPECT_TRUE(has(skewed.box.xml(), "<a:ext cx=\"1587500\" cy=\"635000\"/>")) << skewed.box.xml();

    // The line has no width, yet the path's own coordinate space must not be zero wide, so w is
    // held at 1. The height is 40 × 12700 = 508000.
    const Item vertical = shape_of(doc, Shape::GraphicLine, velmora_geom::shapes::line({5, 0}, {5, 40}));
    const auto line = slide::geometry(vertical, Affine::identity());
    EXPECT_TRUE(has(line.xml, "<a:path w=\"1\" h=\"508000\" fill=\"none\">")) << line.xml;

    // DrawingML output here uses cubic segments, so the quadratic is raised by a degree. Each new
    // control point lies two thirds of the way from an end to the old one: from (0, 0) that gives
    // (2, 2), from (6, 0) it gives (4, 2), which is 25400 and 50800 in x.
    velmora_geom::BezierPath quad;
    quad.move_to({0, 0});
    quad.quad_to({3, 3}, {6, 0});
    EXPECT_TRUE(has(slide::custom_geometry(quad, false, 6, 3),
                    "<a:cubicBezTo><a:pt x=\"25400\" y=\"25400\"/><a:pt x=\"50800\" y=\"25400\"/>"
                    "<a:pt x=\"76200\" y=\"0\"/></a:cubicBezTo>"));

    // All five corners lie on the circle of radius 5 about (5, 5); (2, 1), for instance, is 3 and
    // 4 away from the centre. An item of kind Oval becomes the ellipse preset even though its path
    // has straight sides.
    velmora_geom::path::PathData polygon;
    polygon.subpaths.push_back({{velmora_geom::path::Anchor::corner({5, 0}), velmora_geom::path::Anchor::corner({10, 5}),
                                 velmora_geom::path::Anchor::corner({5, 10}), velmora_geom::path::Anchor::corner({0, 5}),
                                 velmora_geom::path::Anchor::corner({2, 1})},
                                true});
    EXPECT_TRUE(has(slide::geometry(shape_of(doc, Shape::Oval, polygon), Affine::identity()).xml, "prst=\"ellipse\""));
}

// Covers the number helpers at their limits, since the XML can hold neither NaN nor values outside
// the integer range, and then the pixel helpers used for pictures.
TEST(PptxNumbers, AnglesPercentagesAndColours) {
    // Angles wrap into the range from 0 up to but not including 360, so a full turn is 0 and -90
    // becomes 270. NaN falls back to 0 rather than reaching an integer conversion.
    EXPECT_EQ(slide::angle(360), 0);
    EXPECT_EQ(slide::angle(-90), 270 * 60000);
    EXPECT_EQ(slide::angle(std::numeric_limits<double>::quiet_NaN()), 0);
    // The result is held to a ceiling, so a huge input can't overflow the integer.
    EXPECT_EQ(slide::pct(1e9), 100'000'000);
    // Channels are rounded: 0.5 × 255 = 127.5 gives 80 in hex. An opacity of 0.9995 counts as
    // opaque and gets no alpha element, while 0.5 is written as 50000, in thousandths of a
    // percent.
    EXPECT_EQ(slide::srgb({1, 0.5f, 0}, 0.9995), "<a:srgbClr val=\"FF8000\"/>");
    EXPECT_EQ(slide::srgb({0, 0, 0}, 0.5), "<a:srgbClr val=\"000000\"><a:alpha val=\"50000\"/></a:srgbClr>");
    // Three RGBA pixels and one stray byte. With alpha 128, 100 becomes 100 × 255 / 128 = 199 and
    // 50 becomes 100. The pixel with alpha 0 is left alone, as there is nothing to divide by, the
    // opaque one doesn't change, and the trailing 9 is no whole pixel and is not touched.
    std::vector<std::uint8_t> px = {100, 50, 0, 128, 10, 20, 30, 0, 1, 2, 3, 255, 9};
    slide::unpremultiply(px);
    EXPECT_EQ(px, (std::vector<std::uint8_t>{199, 100, 0, 128, 10, 20, 30, 0, 1, 2, 3, 255, 9}));
    // Two by two RGBA pixels need 16 bytes and px has 13.
    EXPECT_EQ(slide::encode_png(px, 2, 2), std::nullopt) << "too few bytes";
    // Width × height × 4 is more than 64 bits can hold here, so a size check that let the product
    // wrap could accept these dimensions.
    EXPECT_EQ(slide::encode_png(px, 0xFFFFFFFF, 0xFFFFFFFF), std::nullopt);
}

// Holds what an exporter is made from, so that document, cache and options stay alive as long as
// the exporter in the test.
struct Paint {
    velmora_doc::Document doc = single_pages(1);
    velmora_compose::cache::Cache cache;
    PptxOptions options;
};

// Calls the exporter's fill, line and effects directly and compares the XML fragments. One
// exporter serves the whole test, so its warnings add up from step to step and the counts below
// depend on the order of the calls.
TEST(PptxPaint, FillsLinesAndEffects) {
    Paint p;
    velmora_color::gradient::Gradient g;
    g.stops = {{0, velmora_color::Color::rgb(1, 0, 0), 1, 0.5f}, {1, velmora_color::Color::rgb(0, 0, 1), 1, 0.5f}};
    p.doc.swatches.make_mut().push_back(gradient_swatch("Ramp", g));
    slide::Exporter ex(p.doc, p.cache, p.options);

    velmora_doc::item::Fill fill = velmora_doc::item::Fill::from_swatch("Red");
    EXPECT_EQ(ex.fill(fill, false, 1), "<a:noFill/>") << "open paths are not filled";
    EXPECT_EQ(ex.fill(fill, true, 1), "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>");
    // Half a tint mixes the colour half way to white, so red's green and blue rise from 0 to
    // 127.5, rounded to 80 in hex.
    fill.tint = 0.5f;
    EXPECT_EQ(ex.fill(fill, true, 1), "<a:solidFill><a:srgbClr val=\"FF8080\"/></a:solidFill>");
    fill = velmora_doc::item::Fill::from_swatch("Ramp");
    // The document's angle turns the other way from DrawingML's clockwise one: 90 becomes -90,
    // which wraps to 270, and 270 × 60000 = 16200000.
    fill.gradient_angle = 90;
    const std::string ramp = ex.fill(fill, true, 1);
    EXPECT_TRUE(has(ramp, "<a:lin ang=\"16200000\" scaled=\"0\"/>")) << ramp;
    EXPECT_TRUE(has(ramp, "<a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs>")) << ramp;
    fill.tint = 0.5f;
    EXPECT_EQ(ex.fill(fill, true, 1), ramp) << "tints do not touch gradients";
    // An explicit vector takes precedence over the angle of 90 still set on the fill. It runs from
    // (0, 0) to (0, 10), straight down the page, which is 90 degrees clockwise or 5400000.
    fill.gradient_vector = std::array<double, 4>{0, 0, 0, 10};
    EXPECT_TRUE(has(ex.fill(fill, true, 1), "ang=\"5400000\""));
    // The gradient has been filled three times by now, twice with a tint, and still there is a
    // single warning.
    EXPECT_EQ(ex.warnings.size(), 1U);

    velmora_doc::item::Stroke stroke;
    stroke.weight = 2;
    // A dash list of odd length is run through twice to make pairs: 6 3, 1 6, 3 1. The lengths are
    // given relative to the line's weight of 2 pt, so 6 becomes 300 percent, written as 300000,
    // and 1 becomes 50000.
    stroke.type = velmora_doc::item::StrokeType::dashed({6, 3, 1});
    stroke.start = velmora_doc::item::Arrowhead::Square;
    stroke.end = velmora_doc::item::Arrowhead::Bar;
    const std::string dashed = ex.line(stroke, 1);
    EXPECT_TRUE(has(dashed, "<a:custDash><a:ds d=\"300000\" sp=\"150000\"/><a:ds d=\"50000\" sp=\"300000\"/>"
                            "<a:ds d=\"150000\" sp=\"50000\"/></a:custDash>"))
        << dashed;
    // The start of the stroke is the head end. A square arrowhead is written as a diamond, whereas
    // the bar at the other end has no counterpart and so leaves no tailEnd at all.
    EXPECT_TRUE(has(dashed, "<a:headEnd type=\"diamond\" w=\"lg\" len=\"lg\"/>"));
    EXPECT_FALSE(has(dashed, "tailEnd"));
    EXPECT_TRUE(has(dashed, "<a:miter lim=\"400000\"/>"));
    (void)ex.line(stroke, 1);
    // The same stroke was exported twice, so a count of one shows that a repeated warning is not
    // listed again.
    EXPECT_EQ(std::count(ex.warnings.begin(), ex.warnings.end(),
                         "bar arrowheads have no PowerPoint equivalent and are left out"),
              1);
    velmora_doc::item::Stroke heavy;
    // 2000 pt would be 25400000 EMU; the cap of 20116800 is 1584 pt.
    heavy.weight = 2000;
    EXPECT_TRUE(has(ex.line(heavy, 1), "<a:ln w=\"20116800\" ")) << "held to the widest line DrawingML allows";
    // The [None] swatch wins over the weight: the line is written as explicitly empty, without a
    // width.
    heavy.swatch = "[None]";
    EXPECT_EQ(ex.line(heavy, 1), "<a:ln><a:noFill/></a:ln>");

    Item item = rect_item(p.doc, {0, 0, 10, 10});
    item.effects.make_mut().drop_shadow.on = true;
    item.effects.make_mut().drop_shadow.color = "Red";
    item.effects.make_mut().drop_shadow.angle = 120;
    // DrawingML's dist can't be negative, so -2 pt is written as 25400, with a dir of 60 degrees,
    // or 3600000. Blur and opacity are not set here and come from the item's defaults.
    item.effects.make_mut().drop_shadow.distance = -2;
    item.effects.make_mut().feather = 3;
    const std::string fx = ex.effects(item, 1);
    EXPECT_TRUE(has(fx, "<a:outerShdw blurRad=\"63500\" dist=\"25400\" dir=\"3600000\" algn=\"ctr\" "
                        "rotWithShape=\"0\"><a:srgbClr val=\"FF0000\"><a:alpha val=\"75000\"/></a:srgbClr>"))
        << fx;
    EXPECT_TRUE(has(fx, "<a:softEdge rad=\"38100\"/></a:effectLst>"));
    // Without effects the result is an empty string, not an empty effect list.
    EXPECT_EQ(ex.effects(rect_item(p.doc, {0, 0, 1, 1}), 1), "");
}

// Page numbers in the options count from 0 while messages count from 1, hence page 6 for index 5.
// An empty list is a selection of no pages and is refused.
TEST(PptxSlides, SelectionSizesAndIds) {
    velmora_doc::Document doc = single_pages(3);
    PptxOptions options;
    options.pages = std::vector<std::uint64_t>{5};
    EXPECT_EQ(export_of(doc, options).error().text(), "page 6 does not exist");
    options.pages = std::vector<std::uint64_t>{};
    EXPECT_EQ(export_of(doc, options).error().text(), "the document has no pages to export");

    // The same page may be chosen twice and gives two separate slides with ids of their own. Slide
    // ids start at 256, the lowest value the format permits.
    options.pages = std::vector<std::uint64_t>{0, 0};
    const auto twice = export_of(doc, options);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->slides, 2U);
    EXPECT_FALSE(part(twice->bytes, "ppt/slides/slide2.xml").empty());
    EXPECT_TRUE(has(part(twice->bytes, "ppt/presentation.xml"),
                    "<p:sldId id=\"256\" r:id=\"rId2\"/><p:sldId id=\"257\" r:id=\"rId3\"/>"));

    const std::string size_warning =
        "pages of different sizes: PowerPoint has one slide size, so every slide uses the first page's";
    // The tolerance for page sizes lies between 0.4 and 0.6 pt. Pages 2 and 3 both differ from
    // page 1, yet the warning is expected once.
    for (const double extra : {0.4, 0.6}) {
        velmora_doc::Document sized = single_pages(3);
        for (std::uint64_t p : {1, 2}) {
            const auto at = sized.locate_page(p);
            // Pages are stored inside spreads, so the page index is first turned into a spread and
            // a position within it.
            sized.spread_mut(velmora_doc::edit::SpreadRef::doc(at->first))->pages[at->second].width += extra;
        }
        const auto made = export_of(sized);
        ASSERT_TRUE(made);
        EXPECT_EQ(std::count(made->warnings.begin(), made->warnings.end(), size_warning), extra > 0.5 ? 1 : 0);
    }
}

// Ids are handed out in drawing order from 2, so the expected names depend on the order of the
// place calls: 2 for red, 3 for near, 4 for shadowed, 5 for the empty group, 6 and 7 for the last
// group and its member. Adding an item in between shifts those after it.
TEST(PptxSlides, ShapesReachGroupsAndNames) {
    velmora_doc::Document doc = single_pages(1);
    place(doc, 0, rect_item(doc, {10, 10, 50, 50}));  // no fill, no stroke: nothing, no id
    Item red = rect_item(doc, {10, 10, 50, 50}, "Red");
    red.alt_text = "a <b> \"c\"";
    place(doc, 0, red);
    Item near = rect_item(doc, {-30, 10, -1.5, 20}, "Red");  // 1.5 pt beyond the left edge: written
    // With a stroke weight of 0 the distance to the page edge is that of the rectangle itself,
    // which the limit between 1.5 and 2.5 pt needs.
    near.stroke.make_mut().weight = 0;
    place(doc, 0, near);
    Item far = rect_item(doc, {-30, 30, -2.5, 40}, "Red");  // 2.5 pt beyond it: not
    far.stroke.make_mut().weight = 0;
    place(doc, 0, far);
    Item shadowed = rect_item(doc, {-30, 50, -10, 60}, "Red");
    shadowed.effects.make_mut().drop_shadow.on = true;  // distance 7 + size 5 reach over the 10 pt gap
    place(doc, 0, shadowed);

    Item hidden_child = rect_item(doc, {0, 0, 5, 5}, "Red");
    hidden_child.hidden = true;
    // A group whose sole member is hidden has nothing to draw. It still uses up an id, because the
    // id is taken before the members are looked at.
    Item empty_group = rect_item(doc, {0, 0, 5, 5});
    empty_group.shape = velmora_doc::item::Shape::Group;
    ASSERT_TRUE(empty_group.set_group({base::Shared<Item>(hidden_child)}));
    place(doc, 0, empty_group);

    Item member = rect_item(doc, {100, 100, 120, 130}, "Red");
    // The group's own rectangle is deliberately unlike its member's: the exported box must come
    // from the member, 20 by 30 pt at (100, 100).
    Item group = rect_item(doc, {0, 0, 1, 1});
    group.shape = velmora_doc::item::Shape::Group;
    group.opacity = 0.5f;
    ASSERT_TRUE(group.set_group({base::Shared<Item>(member)}));
    place(doc, 0, group);

    const auto made = export_of(doc);
    ASSERT_TRUE(made);
    const std::string tree = shapes_of(made->bytes);
    EXPECT_TRUE(has(tree, "<p:cNvPr id=\"2\" name=\"Rectangle 2\" descr=\"a &lt;b&gt; &quot;c&quot;\"/>")) << tree;
    EXPECT_TRUE(has(tree, "<a:off x=\"-381000\" y=\"127000\"/>")) << "1.5 pt beyond the edge";
    // The text up to the next tag matters: the last group is 30 pt high, so its cy also ends in
    // y="381000", but a chOff follows it there instead of an ext.
    EXPECT_FALSE(has(tree, "y=\"381000\"/><a:ext")) << "2.5 pt beyond the edge";
    EXPECT_TRUE(has(tree, "<a:off x=\"-381000\" y=\"635000\"/>")) << "reached by its shadow";
    EXPECT_FALSE(has(tree, "id=\"5\"")) << "the empty group used id 5";
    EXPECT_TRUE(has(tree, "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"6\" name=\"Group 6\"/>")) << tree;
    // Child offset and extent repeat the group's own, so members keep slide coordinates and are
    // neither moved nor scaled.
    EXPECT_TRUE(has(tree, "<a:off x=\"1270000\" y=\"1270000\"/><a:ext cx=\"254000\" cy=\"381000\"/><a:chOff "
                          "x=\"1270000\" y=\"1270000\"/><a:chExt cx=\"254000\" cy=\"381000\"/>"));
    EXPECT_TRUE(has(tree, "id=\"7\" name=\"Rectangle 7\""));
    EXPECT_TRUE(has(tree, "<a:srgbClr val=\"FF0000\"><a:alpha val=\"50000\"/>")) << "group opacity reaches members";
    EXPECT_EQ(judged("check", made->bytes), "");
}

// A parent spread's coordinates span both its pages, so an item has to be matched to the page it
// lies on and shifted by that page's position.
TEST(PptxSlides, ParentItemsShowOnTheirPages) {
    velmora_doc::Document doc = facing_pages(3);
    // Parent spread "A" of two pages: one item on each of its pages.
    const auto& parent = *doc.parents[0];
    ASSERT_EQ(parent.pages.size(), 2U);
    // Adding the second page's x puts the right item 10 pt inside its page, the same place as the
    // left one. Both must therefore land at 127000 on their slides; a larger x would mean the
    // page's offset was left in.
    const double right_x = parent.pages[1].x;
    Item left = rect_item(doc, {10, 10, 20, 20}, "Red");
    left.name = "left";
    Item right = rect_item(doc, {right_x + 10, 10, right_x + 20, 20}, "Red");
    right.name = "right";
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::parent(0), left, std::nullopt));
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::parent(0), right, std::nullopt));
    const auto made = export_of(doc);
    ASSERT_TRUE(made);
    for (int slide = 1; slide <= 3; ++slide) {
        const std::string tree = shapes_of(made->bytes, slide);
        // The expected side is read from the document, so the test doesn't assume which side the
        // first page is on.
        const bool is_right = doc.page_at(static_cast<std::uint64_t>(slide - 1))->side == velmora_doc::page::PageSide::Right;
        EXPECT_EQ(has(tree, "name=\"right\""), is_right) << slide;
        EXPECT_EQ(has(tree, "name=\"left\""), !is_right) << slide;
        EXPECT_TRUE(has(tree, "<a:off x=\"127000\" y=\"127000\"/>")) << "placed on the page itself";
    }
}

// Follows pictures from asset to package: one media file however often an asset is placed,
// relationship ids per slide, crops worked out from frame and image, and one warning per cause.
TEST(PptxPictures, MediaOncePerAssetCropsAndWarnings) {
    velmora_doc::Document doc = single_pages(3);
    const auto jpeg = add_asset(doc, "photo.jpg", "image/jpeg", jpeg_bytes());
    const auto svg = add_asset(doc, "logo.svg", "image/svg+xml", svg_bytes());
    const auto png = add_asset(doc, "dot.png", "image/png", png_bytes());
    const auto pdf = add_asset(doc, "flyer.pdf", "application/pdf", {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'});
    // An asset without bytes plays the part of a linked file that is gone.
    const auto gone = add_asset(doc, "gone.png", "image/png", {});
    // Page 1: the SVG first, then the JPEG larger than its frame, at half opacity.
    place(doc, 0, picture_item(doc, {0, 0, 20, 10}, svg, {20, 10}, Affine::identity()));
    // The image covers x 50 to 250 and y 75 to 175, the frame x 100 to 200 and y 100 to 150. A
    // quarter is cut from every side, for instance (100 - 50) / 200 on the left, which gives 25000
    // in srcRect.
    Item big = picture_item(doc, {100, 100, 200, 150}, jpeg, {200, 100}, Affine::translate({50, 75}));
    big.opacity = 0.5f;
    place(doc, 0, big);
    // Here the frame is larger than the image, which covers 310 to 360, so the crops turn
    // negative: (300 - 310) / 50 = -20 percent at the left and top, (360 - 400) / 50 = -80 percent
    // at the right and bottom.
    place(doc, 0, picture_item(doc, {300, 300, 400, 400}, png, {50, 50}, Affine::translate({310, 310})));
    // Page 2: the JPEG again, rotated 10° in its frame; the PDF twice; a missing file.
    place(doc, 1, picture_item(doc, {100, 100, 200, 200}, jpeg, {100, 100},
                               Affine::translate({150, 150}) * Affine::rotate(10.0 / 57.29577951308232) *
                                   Affine::translate({-50, -50})));
    place(doc, 1, picture_item(doc, {0, 0, 50, 50}, pdf, {50, 50}, Affine::identity()));
    place(doc, 1, picture_item(doc, {60, 0, 110, 50}, pdf, {50, 50}, Affine::identity()));
    place(doc, 1, picture_item(doc, {120, 0, 170, 50}, gone, {50, 50}, Affine::identity()));
    // Page 3: the JPEG.
    place(doc, 2, picture_item(doc, {0, 0, 100, 100}, jpeg, {100, 100}, Affine::identity()));

    const auto made = export_of(doc);
    ASSERT_TRUE(made);
    std::vector<std::string> media;
    for (const auto& [name, data] : entries_of(made->bytes)) {
        // The prefix is 10 characters long, so the bare file name is left.
        if (name.starts_with("ppt/media/")) media.push_back(name.substr(10));
    }
    // Numbers follow first use. The SVG takes two files, a PNG to fall back on and the SVG itself,
    // and the JPEG takes one for its three placements.
    EXPECT_EQ(media, (std::vector<std::string>{"image1.png", "image2.svg", "image3.jpeg", "image4.png"}));

    const std::string one = shapes_of(made->bytes, 1);
    // The PNG is the ordinary image of the blip and the SVG hangs in an extension, so a reader
    // that doesn't know the extension still shows the picture.
    EXPECT_TRUE(has(one, "<a:blip r:embed=\"rId2\"><a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\">"
                         "<asvg:svgBlip xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" "
                         "r:embed=\"rId3\"/></a:ext></a:extLst></a:blip>"))
        << one;
    EXPECT_TRUE(has(one, "<a:blip r:embed=\"rId4\"><a:alphaModFix amt=\"50000\"/></a:blip>"
                         "<a:srcRect l=\"25000\" t=\"25000\" r=\"25000\" b=\"25000\"/>"))
        << one;
    EXPECT_TRUE(has(one, "<a:srcRect l=\"-20000\" t=\"-20000\" r=\"-80000\" b=\"-80000\"/>")) << one;
    EXPECT_TRUE(has(one, "name=\"Picture 2\""));

    const std::string two = shapes_of(made->bytes, 2);
    // Relationship ids are local to a slide: the JPEG is rId4 on the first slide, behind the two
    // SVG files, and rId2 on the others.
    EXPECT_TRUE(has(two, "<a:blip r:embed=\"rId2\">")) << "the first image of a slide is rId2 again";
    EXPECT_TRUE(has(two, "rot=\"600000\"")) << two;
    EXPECT_EQ(count_of(two, "<p:pic>"), 1U) << "the PDF and the missing file are left out";
    EXPECT_TRUE(has(shapes_of(made->bytes, 3), "<a:blip r:embed=\"rId2\">"));
    EXPECT_EQ(count_of(part(made->bytes, "ppt/slides/_rels/slide3.xml.rels"), "../media/image3.jpeg"), 1U);

    // The list is compared whole, so order and repetition count: the PDF is placed twice but named
    // once.
    const std::vector<std::string> expected = {
        "images rotated, skewed or flipped inside their frames are not cropped to the frame",
        "some effects (inner glow, bevel and emboss, satin, gradient and directional feather), type on a path and "
        "placed PDF/EPS graphics can't be exported as PowerPoint objects; rasterise them (Object Export Options) or "
        "they are approximated",
        "`flyer.pdf` (PDF, EPS or an unknown format) can't be placed in PowerPoint; rasterise it (Object Export "
        "Options) to include it",
        "`gone.png` is missing (linked file not found); left out"};
    EXPECT_EQ(made->warnings, expected);
    EXPECT_EQ(judged("check", made->bytes), "");
}

}  // namespace
