/*
 * Tests what the importer makes of IDML input, at three depths. Some tests zip a whole package and
 * import it to a finished document, others parse a few designmap children and read the importer's
 * own fields after the run, and the rest call single steps on hand-built data. Most inputs mix a
 * good value with malformed, missing or out-of-range ones, so the expected numbers record the
 * fallback and clamping rules. Ids are plain counters, so many expectations depend on the order in
 * which layers, stories, parent spreads and spreads are numbered.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "doc/document/document.hpp"
#include "idml/import/importer.hpp"
#include "idml/import/package.hpp"
#include "idml/tests/helpers.hpp"

namespace {

namespace import = velmora_idml::import;
namespace page = velmora_doc::page;
using velmora_idml::xml::El;
using velmora_idml_test::designmap;
using velmora_idml_test::minimal_parts;
using velmora_idml_test::Parts;
using velmora_idml_test::spread_part;
using velmora_idml_test::zip_of;

// The importer after a run over the children of `designmap_children`.
import::Importer run_over(std::string_view children) {
    // The children are wrapped in one root because an XML document has a single root element,
    // while the tests pass several siblings.
    auto root = velmora_idml::xml::parse("<Document>" + std::string(children) + "</Document>");
    // EXPECT is used since the ASSERT macros return without a value and so can't stand in a
    // function that returns an importer.
    EXPECT_TRUE(root) << (root ? "" : root.error());
    import::Importer im = import::Importer::make(nullptr);
    // After a parse failure the run goes over an empty list, so the caller still gets an importer
    // and the failure above is what reports the cause.
    const std::vector<El> list = root ? root->cloned_elements() : std::vector<El>{};
    im.run(list);
    return im;
}

// Takes the parts through the zip and the full package import. On failure it records the error
// text and hands back a default document, so later expectations in the caller may fail as well.
velmora_doc::Document imported(const Parts& parts) {
    // The bytes are held in a named local so that they outlive the import call below.
    const std::vector<std::uint8_t> bytes = zip_of(parts);
    auto result = import::import_idml_report(bytes, nullptr);
    // The error is read only on the failing branch, because a successful result holds none.
    EXPECT_TRUE(result) << (result ? "" : result.error().text());
    return result ? std::move(result->document) : velmora_doc::Document();
}

TEST(IdmlImporter, FinishTitlesAndBuildsACheckedDocument) {
    // The suffix is taken off repeatedly and by exact case: "Report.indd.indd" ends as "Report",
    // but "Report.INDD" is kept whole. A name with nothing left, such as ".indd", becomes
    // "Untitled".
    const std::pair<const char*, const char*> titles[] = {
        {"Report.indd", "Report"}, {"Report.indd.indd", "Report"}, {"Report.INDD", "Report.INDD"},
        {".indd", "Untitled"},     {"", "Untitled"},
    };
    for (const auto& [name, title] : titles) {
        Parts parts = minimal_parts();
        // Index 1 is the designmap in the order that minimal_parts lists its parts; reordering
        // them there would overwrite another part here.
        parts[1].second = designmap({"Spreads/Spread_s1.xml"}, "", name);
        EXPECT_EQ(imported(parts).title, title) << name;
    }
    const velmora_doc::Document doc = imported(minimal_parts());
    // ASSERT stops the test before the indexing below if the list has another size.
    ASSERT_EQ(doc.swatches->size(), 4u);
    EXPECT_EQ((*doc.swatches)[0].name, "[None]");
    EXPECT_EQ((*doc.swatches)[3].name, "[Black]");
    EXPECT_FALSE(doc.index);
    EXPECT_TRUE(doc.hyperlinks->empty());
    EXPECT_FALSE(doc.styles->para("[Basic Paragraph]")->based_on);
    EXPECT_EQ(doc.xref_formats->size(), 11u);
    EXPECT_GT(doc.created, 0);
    EXPECT_TRUE(doc.check());
}

TEST(IdmlImporter, IdsFollowTheReadingOrder) {
    // One layer, one story, no parent spread and one spread of one page.
    Parts with_story = minimal_parts("<Layer Self=\"ua\" Name=\"L\"/><idPkg:Story src=\"Stories/Story_u1.xml\"/>");
    // The path must equal the src listed in the designmap above, since that listing is what ties
    // the part to the package.
    with_story.emplace_back("Stories/Story_u1.xml", "<idPkg:Story><Story Self=\"u1\"/></idPkg:Story>");
    const velmora_doc::Document storied = imported(with_story);
    EXPECT_NE(storied.story(2), nullptr);
    // The layer takes id 1 and the story id 2, so the spread gets 3 and its page 4.
    EXPECT_EQ(storied.spreads[0]->id, 3u);
    EXPECT_EQ(storied.spreads[0]->pages[0].id, 4u);
    // The counter holds the last id given out, here the page's 4, and not the first free one.
    EXPECT_EQ(storied.next_id, 4u);
}

TEST(IdmlImporter, Preferences) {
    // Several elements occur twice to show how repeats combine, and the odd spellings and numbers
    // are there to be refused or rounded.
    const import::Importer im = run_over(
        "<DocumentPreference PageWidth=\"500\" PageHeight=\"700\" FacingPages=\"false\" DocumentBleedTopOffset=\"9\""
        " Intent=\"WebIntent\" OverprintBlack=\"False\" PageBinding=\"RightToLeft\"/>"
        "<DocumentPreference PageHeight=\"800\" Intent=\"Print\" DocumentBleedBottomOffset=\"NaN\"/>"
        "<GridPreference BaselineViewThreshold=\"75\" HorizontalGridSubdivision=\"7.9\""
        " BaselineGridRelativeOption=\"TopOfMargin\" BaselineStart=\"Infinity\" GridsInBack=\"false\"/>"
        "<ViewPreference RulerOrigin=\"PageOrigin\" HorizontalMeasurementUnits=\"Millimeters\"/>"
        "<ViewPreference VerticalMeasurementUnits=\"Inches\"/>"
        "<PasteboardPreference PasteboardMargins=\"72 48\"/>"
        "<TransparencyPreference BlendingSpace=\"RGB\"/>"
        "<TextPreference><Properties><SuperscriptSize>60</SuperscriptSize></Properties></TextPreference>");
    const velmora_doc::DocSettings& s = im.settings;
    // The second DocumentPreference has no PageWidth, so 500 from the first one stays, while the
    // height goes from 700 to 800.
    EXPECT_EQ(s.page_width, 500.0);
    EXPECT_EQ(s.page_height, 800.0);
    EXPECT_FALSE(s.facing_pages);
    // The top offset comes first in the array. The NaN given for the bottom is ignored and leaves
    // 0.
    EXPECT_EQ(s.bleed, (std::array<double, 4>{9, 0, 0, 0}));
    EXPECT_EQ(s.intent, velmora_doc::Intent::Print);
    // "False" with a capital isn't read as false, so the setting stays true; FacingPages with
    // "false" in lower case does switch off.
    EXPECT_TRUE(s.overprint_black);
    EXPECT_TRUE(s.right_to_left_binding);
    // The threshold is a percentage in the file and a fraction in the settings: 75 becomes 0.75.
    EXPECT_EQ(s.baseline_grid.view_threshold, 0.75);
    EXPECT_EQ(s.baseline_grid.start, 36.0);  // an infinity is no number
    EXPECT_EQ(s.baseline_grid.relative_to, velmora_doc::GridRelative::TopMargin);
    // Fractions are cut off and not rounded, so 7.9 gives 7.
    EXPECT_EQ(s.grid.subdivisions, 7u);
    EXPECT_FALSE(s.grid.in_back);
    // The second ViewPreference has no RulerOrigin and puts the origin back to the spread,
    // although the first one said PageOrigin. The horizontal units from the first element do
    // survive.
    EXPECT_EQ(im.ruler_origin, import::RulerOrigin::Spread);
    EXPECT_EQ(s.horizontal_units, velmora_geom::units::Unit::millimeters);
    EXPECT_EQ(s.vertical_units, velmora_geom::units::Unit::inches);
    EXPECT_EQ(s.pasteboard, (std::array<double, 2>{72, 48}));
    EXPECT_EQ(s.blend_space, velmora_doc::BlendSpace::Rgb);
    // This value comes from a child element under Properties and not from an attribute.
    EXPECT_EQ(s.advanced_type.superscript_size, 60.0);
    EXPECT_FALSE(s.glyph_fallback);

    // The pair is taken whole or not at all: it needs exactly two finite numbers, neither
    // negative. In "-1 48" the usable 48 is dropped too, and both sides stay at 72.
    for (const char* margins : {"72", "72 48 1", "-1 48", "inf 48"}) {
        const import::Importer p =
            run_over(std::string("<PasteboardPreference PasteboardMargins=\"") + margins + "\"/>");
        EXPECT_EQ(p.settings.pasteboard, (std::array<double, 2>{72, 72})) << margins;
    }
    // A count below one is raised to 1.
    EXPECT_EQ(run_over("<GridPreference HorizontalGridSubdivision=\"-3\"/>").settings.grid.subdivisions, 1u);
}

TEST(IdmlImporter, Layers) {
    // A document without layers still gets one, but no Self name leads to it, so the map stays
    // empty.
    const import::Importer none = run_over("");
    ASSERT_EQ(none.layers.size(), 1u);
    EXPECT_EQ(none.layers[0].name, "Layer 1");
    EXPECT_EQ(none.layers[0].color, (velmora_doc::Rgb{43, 155, 255}));
    EXPECT_TRUE(none.layer_map.empty());

    const import::Importer three = run_over(
        "<Layer Self=\"a\" Name=\"A\"/><Layer Self=\"b\" Name=\"B\" Visible=\"false\" Locked=\"true\"/>"
        "<Layer Self=\"c\" Name=\"C\" Printable=\"False\" IgnoreWrap=\"true\"/>");
    ASSERT_EQ(three.layers.size(), 3u);
    // The list runs opposite to the file: the layer written last, C, comes first.
    EXPECT_EQ(three.layers[0].name, "C");
    EXPECT_EQ(three.layers[2].name, "A");
    // Layers without a colour take one by their turn in the file, not by their place in the list:
    // A is first, B second and C third.
    EXPECT_EQ(three.layers[2].color, (velmora_doc::Rgb{43, 155, 255}));
    EXPECT_EQ(three.layers[1].color, (velmora_doc::Rgb{255, 0, 0}));
    EXPECT_EQ(three.layers[0].color, (velmora_doc::Rgb{79, 255, 79}));
    EXPECT_FALSE(three.layers[1].visible);
    EXPECT_TRUE(three.layers[1].locked);
    // Here too "False" with a capital has no effect, so the layer stays printable.
    EXPECT_TRUE(three.layers[0].printable);
    EXPECT_TRUE(three.layers[0].suppress_wrap_when_hidden);
    // The map gives ids, which start at 1, and not positions: "b" sits at index 1 and has id 2.
    EXPECT_EQ(three.layer_map.at("b"), 2u);

    const import::Importer colours = run_over(
        "<Layer><Properties><LayerColor type=\"list\"><ListItem type=\"double\">300</ListItem>"
        "<ListItem type=\"double\">-5</ListItem><ListItem type=\"double\">12.7</ListItem></LayerColor></Properties></Layer>"
        "<Layer><Properties><LayerColor type=\"list\"><ListItem>1</ListItem><ListItem>2</ListItem>"
        "<ListItem>3</ListItem><ListItem>4</ListItem></LayerColor></Properties></Layer>"
        "<Layer><Properties><LayerColor type=\"enumeration\"> DarkGreen </LayerColor></Properties></Layer>"
        "<Layer><Properties><LayerColor type=\"enumeration\">Mauve</LayerColor></Properties></Layer>");
    // Components are clamped to 0 to 255 and lose their fraction, so 300, -5 and 12.7 become 255,
    // 0 and 12. This is the first layer in the file, hence index 3.
    EXPECT_EQ(colours.layers[3].color, (velmora_doc::Rgb{255, 0, 12}));
    // A list of four numbers is no colour. The layer gets the fixed light blue and not the red
    // that its second turn would give.
    EXPECT_EQ(colours.layers[2].color, (velmora_doc::Rgb{43, 155, 255}));
    // The spaces around the colour name are trimmed before the lookup.
    EXPECT_EQ(colours.layers[1].color, (velmora_doc::Rgb{0, 84, 0}));
    EXPECT_EQ(colours.layers[0].color, (velmora_doc::Rgb{0, 0, 255}));  // fourth in turn: Blue
    EXPECT_EQ(colours.layers[0].name, "Layer");
}

TEST(IdmlImporter, Sections) {
    // The pages count on across spreads, so p0 to p5 have the document indexes 0 to 5, and p3
    // opens the third spread.
    const std::string pages =
        "<Spread><Page Self=\"p0\"/></Spread><Spread><Page Self=\"p1\"/><Page Self=\"p2\"/></Spread>"
        "<Spread><Page Self=\"p3\"/><Page Self=\"p4\"/><Page Self=\"p5\"/></Spread>";
    const import::Importer three = run_over(
        pages + "<Section PageStart=\"p5\" Name=\"first\" Marker=\"M\"/><Section PageStart=\"p0\"/>"
                "<Section PageStart=\"p5\" Marker=\"N\"/><Section PageStart=\"nowhere\"/><Section/>");
    // Five sections go in and two remain: the second one for p5 is a duplicate, "nowhere" names no
    // page and the last has no PageStart.
    ASSERT_EQ(three.sections.size(), 2u);
    // Sections are sorted by start page, although p5 was written before p0.
    EXPECT_EQ(three.sections[0].start, 0u);
    EXPECT_EQ(three.sections[1].start, 5u);
    // For two sections on the same page the first one wins, so the marker is "M" and not "N".
    EXPECT_EQ(three.sections[1].marker, "M");
    // No number means that the count continues from the section before.
    EXPECT_EQ(three.sections[1].start_number, std::nullopt);
    EXPECT_EQ(three.sections[0].start_number, 1u);

    const import::Importer late = run_over(
        pages + "<Section PageStart=\"p3\" ContinueNumbering=\"false\" PageNumberStart=\"7.8\" SectionPrefix=\"B\""
                " IncludeSectionPrefix=\"true\"><Properties><PageNumberStyle> LowerRoman </PageNumberStyle>"
                "</Properties></Section>");
    ASSERT_EQ(late.sections.size(), 2u);
    // The file starts its only section at p3, so a plain section numbered from 1 is put in front
    // to cover the pages from 0.
    EXPECT_EQ(late.sections[0], (page::Section{.start = 0, .start_number = 1}));
    EXPECT_EQ(late.sections[1], (page::Section{.start = 3,
                                                .start_number = 7,
                                                .style = velmora_doc::attrs::NumberStyle::LowerRoman,
                                                .prefix = "B",
                                                .include_prefix = true}));
    const import::Importer at_zero = run_over(pages + "<Section PageStart=\"p0\" ContinueNumbering=\"true\"/>");
    // The first page has nothing to continue from, so its section starts at 1 even when told to
    // continue.
    EXPECT_EQ(at_zero.sections[0].start_number, 1u);
}

TEST(IdmlImporter, FacingPagesAndSpreadCoordinates) {
    const import::Importer im = run_over(
        "<Spread Self=\"s\"><Page Self=\"l\" GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 -612 -396\"/>"
        "<Page Self=\"r\" GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 0 -396\"/></Spread>"
        "<Spread><Page GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 0 -396\"/></Spread>");
    ASSERT_EQ(im.spreads.size(), 2u);
    const page::Spread& spread = im.spreads[0];
    ASSERT_EQ(spread.pages.size(), 2u);
    // Positions are measured from the left edge of the spread: the file's -612 and 0 both move by
    // 612 and become 0 and 612.
    EXPECT_EQ(spread.pages[0].x, 0.0);
    EXPECT_EQ(spread.pages[1].x, 612.0);
    EXPECT_EQ(spread.pages[0].side, page::PageSide::Left);
    EXPECT_EQ(spread.pages[1].side, page::PageSide::Right);
    EXPECT_EQ(spread.pages[0].width, 612.0);
    EXPECT_EQ(spread.pages[0].height, 792.0);
    EXPECT_EQ(spread.pages[0].margins, page::Margins::all(36.0));
    auto root = velmora_idml::xml::parse(
        "<Spread><Page GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 -612 -396\"/>"
        "<Page GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 0 -396\"/></Spread>");
    // The geometry is worked out from the XML element together with the importer's settings, which
    // is why the same element gives another spine further down.
    const import::SpreadGeometry geometry = im.spread_geometry(*root);
    EXPECT_EQ(geometry.spine, 612.0);
    // Page items are moved by (612, 396) into the model's spread coordinates.
    EXPECT_EQ(geometry.to_model(), velmora_geom::Affine::from_coeffs(1, 0, 0, 1, 612, 396));
    // A single right page sits at 0 with no spine offset.
    EXPECT_EQ(im.spreads[1].pages[0].x, 0.0);
    // Its left edge lies on the spine at 0, so it counts as a right page even though it stands
    // alone.
    EXPECT_EQ(im.spreads[1].pages[0].side, page::PageSide::Right);
    // The map holds the page's index in the document, from 0.
    EXPECT_EQ(im.page_index_map.at("r"), 1u);

    const import::Importer single = run_over(
        "<DocumentPreference FacingPages=\"false\"/><Spread><Page ItemTransform=\"1 0 0 1 -612 -396\"/>"
        "<Page ItemTransform=\"1 0 0 1 0 -396\" GeometricBounds=\"0 0 792 612 1\"/></Spread>");
    EXPECT_EQ(single.spreads[0].pages[0].side, page::PageSide::Single);
    EXPECT_EQ(single.spreads[0].pages[1].x, 612.0);
    // Without facing pages there is no spine, so the element that gave 612 above now gives 0.
    EXPECT_EQ(single.spread_geometry(*root).spine, 0.0);

    // Bounds: four numbers and a stray token count; three do not; a NaN is no number.
    const import::Importer bounds = run_over(
        "<Spread><Page GeometricBounds=\"0 0 100 50 x\"/><Page GeometricBounds=\"0 0 100 x\"/>"
        "<Page GeometricBounds=\"0 0 NaN 50\"/><Page ItemTransform=\"1e308 0 0 1e308 0 0\"/></Spread>");
    const auto& p = bounds.spreads[0].pages;
    // The bounds read top, left, bottom, right, so the width is 50 - 0. The stray "x" is skipped
    // and four numbers are left.
    EXPECT_EQ(p[0].width, 50.0);
    EXPECT_EQ(p[1].width, 612.0);
    // Dropping the NaN leaves three numbers, so the whole set is refused and the default height
    // stands, not just the bad value.
    EXPECT_EQ(p[2].height, 792.0);
    // Scaling 612 by 1e308 overflows a double, and the page keeps its default width.
    EXPECT_EQ(p[3].width, 612.0);
    for (const page::Page& one : p) EXPECT_TRUE(std::isfinite(one.x) && std::isfinite(one.width)) << one.id;

    // A comma doesn't separate numbers, so "1,2" is one unreadable token and is dropped whole,
    // leaving 3.
    EXPECT_EQ(import::number_list("1,2 3"), (std::vector<double>{3}));
    EXPECT_EQ(import::number_list(" \t "), (std::vector<double>{}));
    // The em space U+2003 separates tokens just as a plain space does.
    EXPECT_EQ(import::number_list("1\u20032 .5"), (std::vector<double>{1, 2, 0.5}));
}

TEST(IdmlImporter, MarginsColumnsAndGuides) {
    auto margins = [](std::string_view attrs) {
        auto el = velmora_idml::xml::parse("<MarginPreference " + std::string(attrs) + "/>");
        return import::margins_of(*el);
    };
    // The column count is cut to a whole number and kept within 1 to 216, so 0 becomes 1, 500
    // becomes 216 and 2.9 becomes 2.
    EXPECT_EQ(margins("ColumnCount=\"0\"").columns.count, 1u);
    EXPECT_EQ(margins("ColumnCount=\"500\"").columns.count, 216u);
    EXPECT_EQ(margins("ColumnCount=\"2.9\"").columns.count, 2u);
    // The order in the struct is top, bottom, left, right. The NaN top and the absent bottom each
    // fall back to 36 without touching the others.
    EXPECT_EQ(margins("Top=\"NaN\" Left=\"10\" Right=\"20\" ColumnGutter=\"6\"").margins,
              (page::Margins{36, 36, 10, 20}));
    EXPECT_EQ(margins("ColumnGutter=\"6\"").columns.gutter, 6.0);

    const import::Importer im = run_over(
        "<MarginPreference Top=\"10\" ColumnCount=\"3\"/><ViewPreference RulerOrigin=\"PageOrigin\"/>"
        "<Layer Self=\"ua\"/>"
        "<Spread><Page GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 -612 -376\"/>"
        "<Page GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 0 -396\">"
        "<MarginPreference Top=\"5\"/>"
        "<Guide Orientation=\"Horizontal\" Location=\"10\" ItemLayer=\"ua\" Locked=\"true\" FitToPage=\"false\"/>"
        "<Guide Orientation=\"horizontal\" Location=\"10\"/><Guide Location=\"10000000\"/>"
        "<Guide Location=\"-9999999\"/><Guide Location=\"NaN\"/><Guide/></Page></Spread>");
    const auto& pages = im.spreads[0].pages;
    // The first page has no MarginPreference of its own and takes the document's.
    EXPECT_EQ(pages[0].margins.top, 10.0);
    EXPECT_EQ(pages[0].columns.count, 3u);
    EXPECT_EQ(pages[1].margins.top, 5.0);
    // A page's own MarginPreference replaces the document's as a whole: the count falls back to 1
    // and isn't filled in from the 3 above.
    EXPECT_EQ(pages[1].columns.count, 1u);
    const auto& guides = pages[1].guides;
    // Of six guides three remain. The NaN, the missing location and 10000000 are dropped, while
    // -9999999 is just inside the limit.
    ASSERT_EQ(guides.size(), 3u);
    // The second page's top edge lies 20 below the spread origin; its left edge at 612.
    EXPECT_EQ(guides[0].orientation, page::Orientation::Horizontal);
    // The second page has the higher top edge, -396 against -376, so its offset is 0 and the
    // location stays at 10.
    EXPECT_EQ(guides[0].position, 10.0);
    EXPECT_EQ(guides[0].layer, 1u);
    EXPECT_TRUE(guides[0].locked);
    // FitToPage set to false makes the guide run across the spread.
    EXPECT_TRUE(guides[0].spread);
    // Orientation is matched by exact case, so "horizontal" falls back to vertical and the page's
    // left edge is added: 10 + 612 = 622.
    EXPECT_EQ(guides[1].orientation, page::Orientation::Vertical);
    EXPECT_EQ(guides[1].position, 622.0);
    EXPECT_EQ(guides[2].position, -9999999.0 + 612.0);

    const import::Importer top = run_over(
        "<ViewPreference RulerOrigin=\"PageOrigin\"/><Spread>"
        "<Page GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 -612 -396\"/>"
        "<Page GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 0 -376\">"
        "<Guide Orientation=\"Horizontal\" Location=\"10\"/></Page></Spread>");
    // Now the second page starts 20 lower than the first, -376 against -396, so 10 becomes 30.
    EXPECT_EQ(top.spreads[0].pages[1].guides[0].position, 30.0);
    const import::Importer spine = run_over(
        "<ViewPreference RulerOrigin=\"SpineOrigin\"/><Spread>"
        "<Page GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 -612 -396\"><Guide Location=\"10\"/>"
        "<Guide Orientation=\"Horizontal\" Location=\"10\"/></Page></Spread>");
    EXPECT_EQ(spine.spreads[0].pages[0].guides[0].position, 10.0);  // no spine on a single page
}

TEST(IdmlImporter, ParentSpreads) {
    const import::Importer im = run_over(
        "<MasterSpread Self=\"m1\" Name=\"B-Cover\"><Page AppliedMaster=\"m2\"/></MasterSpread>"
        "<MasterSpread Self=\"m2\" Name=\"Cover\" ShowMasterItems=\"False\" AllowPageShuffle=\"0\">"
        "<Page AppliedMaster=\"m2\"/></MasterSpread>"
        "<MasterSpread NamePrefix=\"X\" BaseName=\"Y\" AllowPageShuffle=\"false\"><Page/></MasterSpread>"
        "<MasterSpread/>"
        "<Spread ShowMasterItems=\"false\"><Page Self=\"d\" AppliedMaster=\"m1\" LayoutRule=\"Recenter\"/>"
        "<Page AppliedMaster=\"n\"/></Spread>");
    ASSERT_EQ(im.parents.size(), 4u);
    EXPECT_EQ(im.parents[0].id, 1u + 1u);  // after the default layer
    // "B-Cover" splits at the hyphen into prefix and name. It refers to m2, which comes later in
    // the file, so the ids of the parent spreads have to be given out before these links are
    // resolved.
    EXPECT_EQ(*im.parents[0].parent, (page::ParentInfo{"B", "Cover", im.parents[1].id}));
    // Without a hyphen the name serves as both prefix and name. The spread names itself as its
    // parent, and that link is dropped.
    EXPECT_EQ(*im.parents[1].parent, (page::ParentInfo{"Cover", "Cover", std::nullopt}));
    EXPECT_EQ(*im.parents[2].parent, (page::ParentInfo{"X", "Y", std::nullopt}));
    // An element without attributes gets the default prefix and name.
    EXPECT_EQ(*im.parents[3].parent, (page::ParentInfo{"A", "Parent", std::nullopt}));
    // For a parent spread the link is kept in its ParentInfo and not on its pages.
    EXPECT_FALSE(im.parents[0].pages[0].parent);
    EXPECT_TRUE(im.parents[1].pages[0].show_parent_items);
    // "0" isn't read as false, so shuffling stays allowed; only the next spread's "false" turns it
    // off.
    EXPECT_TRUE(im.parents[1].allow_shuffle);
    EXPECT_FALSE(im.parents[2].allow_shuffle);
    EXPECT_TRUE(im.page_index_map.contains("d"));
    // Pages without a Self name get no entry in the map.
    EXPECT_EQ(im.page_index_map.size(), 1u);
    const page::Spread& doc_spread = im.spreads[0];
    EXPECT_EQ(doc_spread.pages[0].parent, im.parents[0].id);
    // The value "n" stands for no parent.
    EXPECT_FALSE(doc_spread.pages[1].parent);
    // The flag is set on the spread in the file and is carried down to its pages.
    EXPECT_FALSE(doc_spread.pages[0].show_parent_items);
    EXPECT_EQ(doc_spread.pages[0].liquid, page::LiquidRule::ReCenter);
    EXPECT_EQ(doc_spread.pages[1].liquid, page::LiquidRule::Off);
    // Ids: the default layer, the four parent spreads, then each parent's pages, then the spread.
    EXPECT_EQ(im.parents[3].id, 5u);
    // The layer has id 1 and the parent spreads 2 to 5. Their three pages take 6 to 8, since the
    // last one has no page.
    EXPECT_EQ(im.parents[0].pages[0].id, 6u);
    EXPECT_EQ(doc_spread.id, 9u);
    // The spread has 9 and its two pages 10 and 11, the last id given out.
    EXPECT_EQ(im.id_counter, 11u);
}

TEST(IdmlImporter, ThreadsFollowNextTextFrame) {
    import::Importer im = import::Importer::make(nullptr);
    velmora_doc::page::Spread spread;
    auto frame = [&](velmora_doc::ids::ItemId id, velmora_doc::ids::StoryId story) {
        auto made = velmora_doc::item::Item::make(id, 1, velmora_doc::item::Shape::Rectangle, {});
        // This ASSERT leaves only the lambda, so after a failure the test goes on without that
        // frame.
        ASSERT_TRUE(made);
        made->content = velmora_doc::item::TextFrame{.story = story};
        spread.items.push_back(base::Shared<velmora_doc::item::Item>(std::move(*made)));
    };
    // Story 1: A → B → C recorded as C, A, B. Story 2: X → Y → X recorded as Y, X.
    frame(10, 1);
    frame(11, 1);
    frame(12, 1);
    frame(20, 2);
    frame(21, 2);
    frame(30, 3);
    // The spread is copied here, so the frames must be added before this line.
    im.spreads.push_back(spread);
    im.stories.insert_or_assign(1, velmora_doc::story::Story(1));
    im.stories.insert_or_assign(2, velmora_doc::story::Story(2));
    im.stories.insert_or_assign(3, velmora_doc::story::Story(3));
    // The links name their neighbours by Self, and this map turns those names into item ids.
    im.item_map = {{"A", 10}, {"B", 11}, {"C", 12}, {"X", 20}, {"Y", 21}, {"Z", 30}};
    // Each link holds the frame's id, its story name, the previous frame and the next one, with
    // "n" for none. Frame 99 is in no spread and mustn't disturb the others.
    im.frame_links = {{12, "s1", "B", "n"}, {10, "s1", "n", "B"}, {11, "s1", "A", "C"},
                      {21, "s2", "X", "X"}, {20, "s2", "Y", "Y"}, {30, "s3", "n", "A"},
                      {99, "s9", "n", "n"}};
    im.link_threads();
    // The chain starts at the frame without a previous one, A, and follows the next links,
    // whatever the order of recording.
    EXPECT_EQ(im.stories.at(1).frames, (std::vector<velmora_doc::ids::ItemId>{10, 11, 12}));
    // A ring has no first frame, so the one recorded first, Y, starts it, and the walk ends on
    // coming back to it.
    EXPECT_EQ(im.stories.at(2).frames, (std::vector<velmora_doc::ids::ItemId>{21, 20}));
    // Z names A as its next frame, but A belongs to story 1, so the thread stops at Z.
    EXPECT_EQ(im.stories.at(3).frames, (std::vector<velmora_doc::ids::ItemId>{30}));
}

TEST(IdmlImporter, DropCapStylesAreNotInherited) {
    namespace styles = velmora_doc::styles;
    // Builds a style A and a style B with the given base, runs the clearing step and returns what
    // B then says about its drop cap style. B has its own nested style list, set but empty, in
    // each case.
    auto set_with = [](std::optional<std::string> a_drop, std::optional<std::string> b_based_on) {
        styles::Styles set = styles::Styles::make_default();
        styles::ParagraphStyle a;
        a.name = "A";
        a.para.drop_cap_style = std::move(a_drop);
        styles::ParagraphStyle b;
        b.name = "B";
        b.based_on = std::move(b_based_on);
        b.para.nested_styles = std::vector<velmora_doc::attrs::NestedStyle>{};
        set.paragraph.push_back(a);
        set.paragraph.push_back(b);
        import::clear_inherited_drop_cap_styles(set);
        return set.para("B")->para.drop_cap_style;
    };
    // B would inherit "Initial" from A, so an explicit "[None]" is written to block it.
    EXPECT_EQ(set_with("Initial", "A"), "[None]");
    // There is nothing to block when A itself has "[None]", so B is left unset.
    EXPECT_EQ(set_with("[None]", "A"), std::nullopt);
    EXPECT_EQ(set_with(std::nullopt, "A"), std::nullopt);
    // A style based on itself must not loop, and it never reaches A's drop cap style.
    EXPECT_EQ(set_with("Initial", "B"), std::nullopt);

    styles::Styles set = styles::Styles::make_default();
    styles::ParagraphStyle a;
    a.name = "A";
    a.para.drop_cap_style = "Initial";
    set.paragraph.push_back(a);
    velmora_doc::story::ParaFormat format;
    format.style = "A";
    // This time the paragraph itself carries the nested style list, over a style that sets a drop
    // cap style.
    format.para.nested_styles = std::vector<velmora_doc::attrs::NestedStyle>{};
    auto story = velmora_doc::story::Story::with_text(1, "x", format);
    ASSERT_TRUE(story);
    import::clear_story_drop_cap_styles(set, *story, 0);
    // The block is written on the paragraph, so style A keeps "Initial" for its other uses.
    EXPECT_EQ(story->paras[0]->para.drop_cap_style, "[None]");
}

}  // namespace
