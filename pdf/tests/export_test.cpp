/*
 * Builds small documents in memory, exports them to PDF and checks the bytes, the warnings and the
 * page boxes. Many tests search the file as plain text for operators such as "1 0 0 rg", which
 * works as long as the streams are written uncompressed and colours and numbers keep their exact
 * spelling. Others ask the exporter for its sheets, colours, gradients or tags before anything
 * reaches a file, or let command-line tools read the PDF back, with those checks left out where a
 * tool is missing. The last test goes through a session, where the export command has to be
 * installed before it answers. Page numbers are zero-based in PdfOptions but one-based in
 * messages, sheet names and the command's arguments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "base/json/text.hpp"
#include "compose/view/cache.hpp"
#include "doc/item/stroke_type.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "pdf/command.hpp"
#include "pdf/tests/helpers.hpp"

namespace {

using namespace velmora_pdf;
using namespace velmora_pdf::testing;
using velmora_color::Color;
using velmora_geom::Rect;

// --- the export entry ----------------------------------------------------------------

TEST(ExportEntry, StandardsVersionsAndSyntax) {
    velmora_doc::Document doc = facing_pages(3);
    // Red is an RGB swatch, and the loop below relies on that: its PDF/A pass expects no warnings,
    // so a CMYK item must not be placed before the loop has run.
    place(doc, 0, rect_item(doc, {100, 100, 300, 300}, "Red"));
    struct Case {
        Standard standard;
        std::string_view header;
    };
    // The same document goes through each standard, so the header differs by the standard alone:
    // PDF/X-4 is based on PDF 1.6, while PDF/A-2b and the plain export are written as 1.7.
    for (const Case c : {Case{Standard::None, "%PDF-1.7\n"}, Case{Standard::PdfX4, "%PDF-1.6\n"},
                         Case{Standard::PdfA2b, "%PDF-1.7\n"}}) {
        PdfOptions options = plain_options();
        options.standard = c.standard;
        const ExportReport report = exported(doc, options);
        const std::string text = text_of(report.bytes);
        EXPECT_TRUE(text.starts_with(c.header)) << text.substr(0, 10);
        EXPECT_EQ(report.pages, 3u);
        if (c.standard == Standard::PdfA2b) {
            // Red is RGB: nothing was converted, and nothing is said about it.
            EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
            EXPECT_NE(text.find("<pdfaid:part>2</pdfaid:part>"), std::string::npos);
        }
        // Syntax the later steps rely on.
        EXPECT_NE(text.find("/Kids["), std::string::npos);
        // The line feeds on both sides pin the object to the start of a line. Without them "1 0
        // obj" would also match the tail of "11 0 obj".
        EXPECT_NE(text.find("\n1 0 obj\n"), std::string::npos);
        EXPECT_NE(text.find("\nxref\n"), std::string::npos);
        EXPECT_NE(text.find("trailer\n<<"), std::string::npos);
        // Objects packed into an object stream are not listed one by one in a classic xref table,
        // and a text search would miss them, so none may be written.
        EXPECT_EQ(text.find("/ObjStm"), std::string::npos);
        expect_valid(report.bytes);
    }
    // A CMYK colour under PDF/A is written as RGB, and the export says so.
    doc.swatches.make_mut().push_back(colour_swatch("Cyan", velmora_color::Color::cmyk(1, 0, 0, 0)));
    place(doc, 0, rect_item(doc, {300, 300, 400, 400}, "Cyan"));
    PdfOptions a2b = plain_options();
    a2b.standard = Standard::PdfA2b;
    const ExportReport converted = exported(doc, a2b);
    // The whole list is compared, so this also shows that the red rectangle from before adds no
    // warning of its own.
    EXPECT_EQ(converted.warnings, std::vector<std::string>{
                                      "PDF/A: CMYK colours were converted to RGB (no CMYK output intent profile is "
                                      "available yet)"});
    // "k" is the PDF operator that sets a CMYK fill. With a space before it and a line end after
    // it, the search finds the operator and not a letter inside a name.
    EXPECT_EQ(text_of(converted.bytes).find(" k\n"), std::string::npos);
}

// Overprint is not exported: whatever the screen overprints (an item's own
// overprint, [Black] at full tint while the document overprints black) is
// written knocked out, and the export says so.
TEST(ExportEntry, KnockedOutOverprintIsWarnedAbout) {
    // The [Black] warning is longer than the one for an item's own overprint, and whole strings
    // are compared, so the two causes cannot be mistaken for one another.
    const std::string black =
        "overprint is not exported yet: [Black], which the document overprints (overprintBlack), was written knocked out";
    struct Case {
        std::string_view name;
        std::string_view swatch;
        float tint;
        bool own;
        bool document_black;
        std::vector<std::string> expected;
    };
    // Each row changes one thing about the upper item or the document. Black warns at tint 1.0
    // with the document setting on, but not at tint 0.5 and not with the setting off; cyan warns
    // when the item itself asks for overprint.
    const Case cases[] = {
        {"black over cyan", "[Black]", 1.0F, false, true, {black}},
        {"black, not overprinted by the document", "[Black]", 1.0F, false, false, {}},
        {"a black tint", "[Black]", 0.5F, false, true, {}},
        {"an item's own overprint", "Cyan", 1.0F, true, false, {"overprint is not exported yet"}},
        {"cyan alone", "Cyan", 1.0F, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each row keeps the items and settings of one case from adding
        // warnings to the next.
        velmora_doc::Document doc = facing_pages(1);
        doc.settings.make_mut().overprint_black = c.document_black;
        doc.swatches.make_mut().push_back(colour_swatch("Cyan", velmora_color::Color::cmyk(1, 0, 0, 0)));
        // The lower cyan square encloses the upper one, 150 to 250 inside 100 to 300, so there is
        // ink underneath that a knockout really removes.
        place(doc, 0, rect_item(doc, {100, 100, 300, 300}, "Cyan"));
        velmora_doc::item::Item top = rect_item(doc, {150, 150, 250, 250}, std::string(c.swatch));
        top.fill.make_mut().tint = c.tint;
        top.fill.make_mut().overprint = c.own;
        place(doc, 0, std::move(top));
        const ExportReport report = exported(doc);
        EXPECT_EQ(report.warnings, c.expected);
    }
}

TEST(ExportEntry, ReproducibleWithATimestamp) {
    velmora_doc::Document doc = facing_pages(2);
    place(doc, 0, rect_item(doc, {10, 10, 50, 50}, "Blue"));
    // Two separate exports are compared byte for byte, so a clock reading, a random file
    // identifier or a walk in unstable order would show here.
    EXPECT_EQ(exported(doc).bytes, exported(doc).bytes);
}

TEST(ExportEntry, TitleFromOptionElseDocument) {
    velmora_doc::Document doc = facing_pages(1);
    if (!base::testing::have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
    // This has to come before the title is set. A document with an empty title must leave the
    // entry out, not write an empty one.
    EXPECT_EQ(pdfinfo_of(exported(doc).bytes).find("Title:"), std::string::npos) << "empty title, no entry";
    doc.title = "Ångström";
    // The run of spaces is pdfinfo's own padding, which starts each value in column 18. The
    // non-ASCII letters check that the title's text encoding survives the trip.
    EXPECT_NE(pdfinfo_of(exported(doc).bytes).find("Title:           Ångström"), std::string::npos);
    PdfOptions options = plain_options();
    // The document still has its own title here, so finding "Given" shows that the option wins
    // over it.
    options.title = "Given";
    options.author = "Zoë";
    const std::string info = pdfinfo_of(exported(doc, options).bytes);
    EXPECT_NE(info.find("Title:           Given"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          Zoë"), std::string::npos) << info;
    EXPECT_NE(info.find("Producer:        Ambrel Zavedu"), std::string::npos) << info;
}

TEST(ExportEntry, SelectionErrors) {
    velmora_doc::Document doc = facing_pages(2);
    velmora_compose::cache::Cache cache;
    PdfOptions options = plain_options();
    // An empty list and no list differ: an empty list selects nothing and is an error, while an
    // unset one, as after the reset below, leaves the selection to the whole document.
    options.pages = std::vector<std::uint64_t>{};
    EXPECT_EQ(export_::export_pdf_with_report(doc, cache, options).error(), PdfError::nothing_to_export());
    // Indices count from zero but the message counts from one: index 4 in this two-page document
    // is reported as page 5.
    options.pages = std::vector<std::uint64_t>{0, 4};
    EXPECT_EQ(export_::export_pdf_with_report(doc, cache, options).error().text(), "page 5 does not exist");
    // With the same bad selection, sheet_spreads has no error to return and answers with an empty
    // list, so a caller cannot learn the reason from it.
    EXPECT_TRUE(export_::sheet_spreads(doc, options).empty());
    // A mark offset too large to write is named, not taken for an empty selection.
    options.pages.reset();
    // The selection was reset first, so the mark offset is the one thing left that can make the
    // export fail.
    options.marks.crop = true;
    // 1e308 is still a finite double, so a plain test for infinity would let it through. Added on
    // both sides of a page it passes the largest double, about 1.8e308.
    options.marks.offset = 1e308;
    const auto huge = export_::export_pdf_with_report(doc, cache, options);
    ASSERT_FALSE(huge);
    EXPECT_NE(huge.error().text().find("offset of 1e+308 pt"), std::string::npos) << huge.error().text();
}

TEST(ExportEntry, UtcDates) {
    const auto epoch = export_::utc_date(0);
    EXPECT_EQ(epoch, (tovel_pdf::PdfDateTime{1970, 1, 1, 0, 0, 0, 0, 0}));
    // 951,782,400 seconds are 11,016 whole days: 10,957 up to 2000-01-01 and 59 more to 29
    // February. The 3661 added is one hour, one minute and one second. 2000 is a leap year because
    // it divides by 400.
    const auto leap = export_::utc_date(951'782'400 + 3661);  // 2000-02-29 01:01:01
    EXPECT_EQ(leap, (tovel_pdf::PdfDateTime{2000, 2, 29, 1, 1, 1, 0, 0}));
    // One day before the epoch is 31 December 1969, so negative timestamps must count backwards
    // and not be clamped to zero.
    EXPECT_EQ(export_::utc_date(-86400).year, 1969);
}

// --- sheets -----------------------------------------------------------------------------

TEST(Sheets, BleedFollowsPageSides) {
    // The zero among the bleeds is the one at the spine. The checks below find no bleed on the
    // left of a right page or on the right of a left page.
    velmora_doc::Document doc = facing_pages(3, {9, 9, 0, 9});
    if (!base::testing::have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
    PdfOptions options = plain_options();
    options.bleed = true;
    const std::string pages = pdfinfo_of(exported(doc, options).bytes, "-box -f 1 -l 3");
    // Page 1 is a right page, page 2 a left one.
    const auto right_trim = box_of(pages, 1, "TrimBox");
    const auto right_bleed = box_of(pages, 1, "BleedBox");
    EXPECT_DOUBLE_EQ(right_trim[0] - right_bleed[0], 0.0);
    EXPECT_DOUBLE_EQ(right_bleed[2] - right_trim[2], 9.0);
    const auto left_trim = box_of(pages, 2, "TrimBox");
    const auto left_bleed = box_of(pages, 2, "BleedBox");
    EXPECT_DOUBLE_EQ(left_trim[0] - left_bleed[0], 9.0);
    EXPECT_DOUBLE_EQ(left_bleed[2] - left_trim[2], 0.0);
    EXPECT_DOUBLE_EQ(left_bleed[3] - left_trim[3], 9.0);

    options.spreads = true;
    // Zero-based and in reverse order: pages 3 and 2. They still make one sheet, named in the
    // spread's own order, "2–3", and not in the order asked for.
    options.pages = std::vector<std::uint64_t>{2, 1};
    const ExportReport spread = exported(doc, options);
    EXPECT_EQ(spread.pages, 1u) << "pages 3 and 2 share one spread";
    const std::string info = pdfinfo_of(spread.bytes, "-box -f 1 -l 1");
    const auto trim = box_of(info, 1, "TrimBox");
    const auto bleed = box_of(info, 1, "BleedBox");
    // On a whole spread both outer edges bleed by 9, and the spine lies inside the sheet, so the
    // trim box is two full pages wide, 1224 points.
    EXPECT_DOUBLE_EQ(trim[0] - bleed[0], 9.0);
    EXPECT_DOUBLE_EQ(bleed[2] - trim[2], 9.0);
    EXPECT_DOUBLE_EQ(trim[2] - trim[0], 2 * 612.0);
    const auto sheets = export_::sheets(doc, options);
    ASSERT_TRUE(sheets);
    EXPECT_EQ(sheets->front().name, "2\u20133");
    // Page 1 is alone on spread 0, so pages 2 and 3 are spread 1. The spread is listed once
    // although two of its pages were chosen.
    EXPECT_EQ(export_::sheet_spreads(doc, options), std::vector<std::size_t>{1});
}

TEST(Sheets, MarksGrowTheMedia) {
    velmora_doc::Document doc = facing_pages(1);
    PdfOptions options = plain_options();
    options.marks.crop = true;
    // In PDF a line width of 0 means the thinnest line the device can draw, which changes with the
    // device, so a small real width is expected in its place.
    options.marks.weight = 0.0;
    const ExportReport report = exported(doc, options);
    const std::string text = text_of(report.bytes);
    EXPECT_NE(text.find("0.05 w"), std::string::npos) << "weight 0 strokes 0.05 pt";
    // The marks add 30 points on each side of a 612 by 792 page: 612 + 60 = 672 and 792 + 60 =
    // 852. The trim box then starts at 30, 30.
    EXPECT_NE(text.find("/MediaBox[0 0 672 852]"), std::string::npos);
    EXPECT_NE(text.find("/TrimBox[30 30 642 822]"), std::string::npos);
    // A crop mark from 6 to 24 points left of the top-left corner.
    const auto sheet = export_::sheets(doc, options)->front();
    // The sheet keeps the page's own coordinates, with the page corner at 0, 0, so its media
    // begins at -30. In the file the same box is shifted to begin at 0, which is why the numbers
    // differ from the MediaBox above.
    EXPECT_EQ(sheet.media, (Rect{-30, -30, 642, 822}));
    expect_valid(report.bytes);

    options.marks.offset = 3.0;
    options.marks.bleed = true;
    options.bleed = true;
    doc.settings.make_mut().bleed = {9, 9, 9, 9};
    const auto with_bleed = export_::sheets(doc, options)->front();
    // With a 9-point bleed and the smaller mark offset the margin becomes 33: 612 + 33 = 645 and
    // 792 + 33 = 825.
    EXPECT_EQ(with_bleed.media, (Rect{-33, -33, 645, 825}));
    expect_valid(exported(doc, options).bytes);
}

// --- items --------------------------------------------------------------------------------

// An item's opacity: none at 0.9995, else on its one fill's graphics state,
// with no group around a single mark.
TEST(Items, OpacityGroupsAndHiddenLayers) {
    // The two opacities lie on either side of the point where an item counts as opaque: 0.9995
    // must leave no graphics state behind, 0.998 must be written.
    for (const auto& [opacity, written] : {std::pair{0.9995f, false}, std::pair{0.998f, true}}) {
        velmora_doc::Document doc = facing_pages(1);
        velmora_doc::item::Item item = rect_item(doc, {100, 100, 200, 200}, "Red");
        item.opacity = opacity;
        place(doc, 0, std::move(item));
        const std::string text = text_of(exported(doc).bytes);
        EXPECT_EQ(count_of(text, "/Subtype/Form"), 0U) << opacity;
        // The entry holds "ca", the fill's alpha, and no "CA", the stroke's, because this item has
        // just a fill. Matching the whole dictionary would catch an extra key.
        EXPECT_EQ(count_of(text, "<</Type/ExtGState/ca 0.998>>"), written ? 1U : 0U) << opacity;
        EXPECT_EQ(text.find("/ca 0.9995"), std::string::npos);
    }
    velmora_doc::Document doc = facing_pages(1);
    velmora_doc::Layer hidden;
    hidden.id = doc.take_id();
    hidden.name = "Hidden";
    hidden.visible = false;
    doc.layers.make_mut().push_back(hidden);
    velmora_doc::item::Item item = rect_item(doc, {100, 100, 200, 200}, "Red");
    // Two ways of hiding are tested together: the red item sits on an invisible layer, the blue
    // one is hidden itself on a visible layer. With a colour for each, the two searches below tell
    // which one failed.
    item.layer = hidden.id;
    place(doc, 0, std::move(item));
    velmora_doc::item::Item shown = rect_item(doc, {300, 100, 400, 200}, "Blue");
    shown.hidden = true;
    place(doc, 0, std::move(shown));
    const std::string text = text_of(exported(doc).bytes);
    EXPECT_EQ(text.find("1 0 0 rg"), std::string::npos);
    EXPECT_EQ(text.find("0 0 1 rg"), std::string::npos);
}

// An opaque Multiply fill blends through its own graphics state; an opaque
// Multiply group is one isolated group that blends.
TEST(Items, MultiplyGroupsAndOpenPaths) {
    for (const bool grouped : {false, true}) {
        velmora_doc::Document doc = facing_pages(1);
        velmora_doc::item::Item a = rect_item(doc, {100, 100, 200, 200}, "Red");
        if (grouped) {
            velmora_doc::item::Item group =
                velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id, velmora_doc::item::Shape::Group, {})
                    .value();
            // The rectangle is moved into the group and `a` then takes the group, so the blend
            // mode set below lands on the group when there is one and on the rectangle when there
            // is not.
            ASSERT_TRUE(group.set_group({base::Shared<velmora_doc::item::Item>(std::move(a))}).has_value());
            a = std::move(group);
        }
        a.blend = velmora_color::blend::BlendMode::Multiply;
        place(doc, 0, std::move(a));
        velmora_doc::item::Item open = rect_item(doc, {300, 100, 400, 200}, "Blue");
        // Opening the path is enough to drop its fill. The blue swatch is still set, so the search
        // for "0 0 1 rg" would find it if the exporter filled open paths.
        open.path.subpaths.front().closed = false;
        place(doc, 0, std::move(open));
        const std::string text = text_of(exported(doc).bytes);
        // One Multiply state is expected in both rounds. A second one in the grouped round would
        // mean that the blend was applied to the group and again to its member.
        EXPECT_EQ(count_of(text, "<</Type/ExtGState/BM/Multiply>>"), 1U) << grouped;
        EXPECT_EQ(count_of(text, "/Subtype/Form"), grouped ? 1U : 0U);
        EXPECT_EQ(count_of(text, "/Transparency/I true"), grouped ? 1U : 0U) << "the group is isolated";
        EXPECT_EQ(text.find("0 0 1 rg"), std::string::npos) << "an open path is not filled";
    }
}

// The documents' blend modes reach the writer through one conversion: each
// names its own PDF mode.
TEST(Items, EveryBlendModeIsWrittenUnderItsName) {
    using velmora_color::blend::BlendMode;
    // The loop runs up to kCount, so a mode added to the enumeration is tested without a change
    // here. Value 0 is left out, since the test requires a "/BM/" entry in each file.
    for (std::size_t m = 1; m < BlendMode::kCount; ++m) {
        const BlendMode mode(static_cast<BlendMode::Value>(m));
        velmora_doc::Document doc = facing_pages(1);
        velmora_doc::item::Item a = rect_item(doc, {100, 100, 200, 200}, "Red");
        a.blend = mode;
        place(doc, 0, std::move(a));
        const std::string text = text_of(exported(doc).bytes);
        // The name starts four characters on, after "/BM/". In "/BM/Multiply>>" it runs up to the
        // first ">", which gives the eight letters of "Multiply".
        const std::size_t at = text.find("/BM/");
        ASSERT_NE(at, std::string::npos) << mode.json_name();
        // The name ends at the next delimiter ("Color" is not "ColorBurn").
        const std::size_t end = text.find_first_of("/>[]() \n", at + 4);
        EXPECT_EQ(text.substr(at + 4, end - at - 4), mode.json_name());
    }
}

// A 50 % multiply item with a fill and a stroke is one group, bounded by the
// item (its box and the stroke's margin), not by the page, that composites
// as before: red multiplied over blue at half strength is half-dark blue.
TEST(Items, TransparencyGroupsAreBoundedByTheirItem) {
    velmora_doc::Document doc = facing_pages(1);
    place(doc, 0, rect_item(doc, {100, 100, 300, 300}, "Blue"));
    velmora_doc::item::Item a = rect_item(doc, {150, 150, 250, 250}, "Red");
    a.blend = velmora_color::blend::BlendMode::Multiply;
    a.opacity = 0.5F;
    // The stroke matters: with two marks that overlap, fading each by itself would show one
    // through the other, so the item needs a group, unlike the single fill in the opacity test.
    a.stroke.make_mut().swatch = "Red";
    a.stroke.make_mut().weight = 1.0;
    place(doc, 0, std::move(a));
    const ExportReport report = exported(doc);
    expect_valid(report.bytes);
    const std::string text = text_of(report.bytes);
    std::size_t groups = 0;
    for (std::size_t at = text.find("/Subtype/Form/BBox["); at != std::string::npos;
         at = text.find("/Subtype/Form/BBox[", at + 1)) {
        // "/Subtype/Form/BBox[" is 19 characters long, so the text starts at the first number of
        // the box. Reading four numbers stops before the closing bracket.
        std::istringstream in(text.substr(at + 19, 80));
        std::array<double, 4> box{};
        in >> box[0] >> box[1] >> box[2] >> box[3];
        // The item is 100 points wide and its 1-point stroke adds a little, so 110 leaves room for
        // a margin but rejects a box as large as the 612-point page. The absolute value allows for
        // corners written in either order.
        EXPECT_LT(std::abs(box[2] - box[0]), 110.0) << text.substr(at, 80);
        EXPECT_LT(std::abs(box[3] - box[1]), 110.0) << text.substr(at, 80);
        ++groups;
    }
    EXPECT_EQ(groups, 1U);
    EXPECT_EQ(count_of(text, "<</Type/ExtGState/BM/Multiply/CA 0.5/ca 0.5>>"), 1U) << "blend and opacity together";
    // A plain return, not a skip: the checks on the file's text have already run and should count
    // as a passed test.
    if (!base::testing::have_tool("pdftoppm")) return;
    base::testing::ScratchFile file(".pdf");
    file.write(report.bytes);
    // At 72 dots an inch one pixel is one point, so this reads the single pixel at 200, 200, the
    // middle of both squares. The output is a binary PPM whose last three bytes are red, green and
    // blue.
    const std::string colour = base::testing::run_tool("pdftoppm -r 72 -x 200 -y 200 -W 1 -H 1 " + file.quoted()).value_or("");
    ASSERT_GE(colour.size(), 3u);
    // Red times blue is black. Half of it over blue gives red 0 and blue 255 / 2, about 128. The
    // wide tolerances allow for the renderer's colour handling.
    EXPECT_LT(static_cast<unsigned char>(colour[colour.size() - 3]), 40);
    EXPECT_NEAR(static_cast<unsigned char>(colour[colour.size() - 1]), 128, 30);
}

TEST(Items, ParentItemsFollowTheirPage) {
    velmora_doc::Document doc = facing_pages(3);
    ASSERT_FALSE(doc.parents.empty());
    ASSERT_EQ(doc.parents[0]->pages.size(), 2u);
    const double right_x = doc.parents[0]->pages[1].x;
    velmora_doc::item::Item left = rect_item(doc, {100, 100, 200, 200}, "Red");
    // Parent items are placed in spread coordinates, so the right page's item is shifted by that
    // page's x. The same 100-point inset then holds on both pages.
    velmora_doc::item::Item right = rect_item(doc, {right_x + 100, 100, right_x + 200, 200}, "Blue");
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::parent(0), std::move(left), std::nullopt));
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::parent(0), std::move(right), std::nullopt));
    PdfOptions options = plain_options();
    // Each export takes a single page, so a colour from the other half of the parent spread can
    // only come from an item that was given to the wrong page.
    options.pages = std::vector<std::uint64_t>{1};  // a left page
    const std::string on_left = text_of(exported(doc, options).bytes);
    EXPECT_NE(on_left.find("1 0 0 rg"), std::string::npos);
    EXPECT_EQ(on_left.find("0 0 1 rg"), std::string::npos);
    options.pages = std::vector<std::uint64_t>{0};  // a right page
    const std::string on_right = text_of(exported(doc, options).bytes);
    EXPECT_EQ(on_right.find("1 0 0 rg"), std::string::npos);
    EXPECT_NE(on_right.find("0 0 1 rg"), std::string::npos);
}

TEST(Items, TaggingMarksArtifactsAndFigures) {
    velmora_doc::Document doc = facing_pages(1);
    place(doc, 0, rect_item(doc, {100, 100, 200, 200}, "Red"));
    velmora_doc::item::Item figure = rect_item(doc, {300, 100, 400, 200}, "Blue");
    figure.alt_text = "A blue square";
    place(doc, 0, std::move(figure));
    velmora_doc::item::Item decoration = rect_item(doc, {100, 300, 200, 400}, "Blue");
    decoration.alt_text = "ignored";
    // This item has alt text as well, which shows that the artifact flag outranks it: it must
    // yield no figure entry.
    decoration.export_options.artifact = true;
    place(doc, 0, std::move(decoration));
    velmora_compose::cache::Cache cache;
    PdfOptions options = plain_options();
    options.tagged = true;
    // The exporter is driven by hand here because its list of tags has to be read before it is
    // turned into the file's structure.
    export_::Exporter exporter(doc, cache, options, false, true, tovel_pdf::PdfVersion::V17);
    tovel_pdf::write::WriterSettings settings;
    // The marked-content operators counted below sit inside the content stream and could not be
    // found as text if it were compressed.
    settings.compress_content_streams = false;
    tovel_pdf::write::Writer writer = tovel_pdf::write::Writer::new_with_language(settings, {}, std::nullopt);
    tovel_pdf::Page page = writer.document().start_page({612, 792, std::nullopt, std::nullopt});
    // The sheet's box is set before spread() draws, and it matches the size of the page started
    // above.
    exporter.sheet_box = {0, 0, 612, 792};
    exporter.spread(page.surface(), 0);
    page.finish();
    // Three items, one tag: the red square has no alt text and the last is a declared artifact, so
    // both are written as artifacts and leave no entry.
    ASSERT_EQ(exporter.tags.size(), 1u);
    const auto& entry = std::get<export_::FigureEntry>(exporter.tags[0]);
    EXPECT_EQ(entry.alt, "A blue square");
    ASSERT_EQ(entry.content.size(), 1u);
    EXPECT_EQ(entry.content[0].mcid, 0u);
    // Finishing consumes the writer, so it comes last, after the page has been finished and the
    // tags have been read.
    const auto bytes = std::move(writer).finish();
    ASSERT_TRUE(bytes);
    const std::string text = text_of(*bytes);
    EXPECT_EQ(count_of(text, "/Artifact BMC"), 2u);
    EXPECT_EQ(count_of(text, "/P<</MCID 0>>BDC"), 1u);
    // Each opened sequence needs its own EMC: two artifacts and one tagged figure make three. A
    // different count would mean unbalanced marking.
    EXPECT_EQ(count_of(text, "EMC"), 3u);

    const std::string whole = text_of(exported(doc, options).bytes);
    EXPECT_EQ(count_of(whole, "/Artifact<</Type/Page>>BDC"), 1u) << "the marks step is a page artifact";
    EXPECT_EQ(count_of(whole, "/Lang(en-US)"), 1u) << "the catalog names the document's language";
}

TEST(Items, TypeOnAPathAsGlyphOutlines) {
    velmora_doc::Document doc = facing_pages(1);
    const auto frame = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {100, 300, 400, 400},
                                          doc.layers->front().id, "HH", {});
    ASSERT_TRUE(frame);
    // The frame is made as an ordinary one and gets its path setting afterwards, before the first
    // export, so the text is set along the frame's outline.
    std::get<velmora_doc::item::TextFrame>(doc.item_mut(frame->first)->content).options.path =
        velmora_doc::item::PathType{};
    const ExportReport report = exported(doc);
    const std::string text = text_of(report.bytes);
    EXPECT_NE(text.find("0 0 0 1 k\n"), std::string::npos) << "the glyphs in the run's black";
    const auto black = text.find("0 0 0 1 k\n");
    ASSERT_NE(black, std::string::npos);
    // The slice runs from the colour operator to the next restore of the graphics state, so it
    // holds what was drawn in that black and nothing after it.
    const std::string glyphs = text.substr(black, text.find("\nQ\n", black) - black);
    // A plain H has twelve corners, so one start point and eleven segments, or 22 for two letters.
    // The bound of 16 is below that but well above what a single H would give.
    EXPECT_GE(count_of(glyphs, " l\n") + count_of(glyphs, " c\n"), 16u) << "two H outlines: " << glyphs;
    // Ending in the fill operator shows that the letters were painted as shapes and not shown as
    // text in a font.
    EXPECT_TRUE(glyphs.ends_with("\nf")) << glyphs;
    expect_valid(report.bytes);
}

// --- paints ---------------------------------------------------------------------------------

struct PaintFixture : ::testing::Test {
    velmora_doc::Document doc = facing_pages(1);
    velmora_compose::cache::Cache cache;
    PdfOptions options = plain_options();

    // One argument sets two switches that oppose each other: converting CMYK to RGB turns the next
    // one off. The exporter works on the fixture's document, cache and options, so these have to
    // outlive it.
    export_::Exporter exporter(bool cmyk_to_rgb = false) {
        return export_::Exporter(doc, cache, options, cmyk_to_rgb, !cmyk_to_rgb, tovel_pdf::PdfVersion::V17);
    }
    void add(velmora_color::swatch::Swatch s) { doc.swatches.make_mut().push_back(std::move(s)); }
};

TEST_F(PaintFixture, TintChainsOfSpots) {
    add(colour_swatch("S", Color::cmyk(0, 0.5f, 1, 0), velmora_color::swatch::ColorType::Spot));
    add(tint_swatch("T60", "S", 0.6f));
    // T50 is a tint of T60, itself a tint of the spot S, so the chain has to be followed to its
    // end: 0.5 × 0.6 = 0.3 of S.
    add(tint_swatch("T50", "T60", 0.5f));
    export_::Exporter ex = exporter();
    const auto colour = ex.swatch_color("T50", 1.0f);
    ASSERT_TRUE(colour);
    const auto& sep = std::get<tovel_pdf::SeparationColor>(*colour);
    EXPECT_EQ(std::get<std::string>(sep.colorant), "S");
    // 0.3 × 255 = 76.5, rounded up to 77. The fallback below describes the ink at full strength,
    // so its magenta is 0.5 × 255, rounded to 128, and the tint is not counted twice.
    EXPECT_EQ(sep.tint, 77);
    EXPECT_EQ(sep.fallback, (tovel_pdf::DeviceColor{tovel_pdf::Cmyk{0, 128, 255, 0}}));

    doc.inks.all_to_process = true;
    // A second exporter is made after the ink setting has changed. With all inks sent to process
    // the same swatch gives a plain device colour and no separation.
    export_::Exporter process = exporter();
    const auto device = process.swatch_color("T50", 1.0f);
    ASSERT_TRUE(device);
    EXPECT_TRUE(std::holds_alternative<tovel_pdf::DeviceColor>(*device));
    // An unknown swatch name and [None] both give an empty result, so a caller has to check before
    // it uses the colour.
    EXPECT_FALSE(process.swatch_color("Nothing", 1.0f));
    EXPECT_FALSE(process.swatch_color("[None]", 1.0f));
}

TEST_F(PaintFixture, RegistrationAndPaper) {
    export_::Exporter ex = exporter();
    const auto reg = std::get<tovel_pdf::SeparationColor>(*ex.swatch_color("[Registration]", 1.0f));
    EXPECT_TRUE(std::holds_alternative<tovel_pdf::AllSeparations>(reg.colorant));
    // Registration has to print on all plates, so its fallback is full ink in all four process
    // colours. When CMYK is converted for PDF/A the fallback must be RGB too.
    EXPECT_EQ(reg.fallback, (tovel_pdf::DeviceColor{tovel_pdf::Cmyk{255, 255, 255, 255}}));
    EXPECT_EQ(reg.tint, 255);
    export_::Exporter a2b = exporter(true);
    const auto reg_rgb = std::get<tovel_pdf::SeparationColor>(*a2b.swatch_color("[Registration]", 1.0f));
    EXPECT_TRUE(std::holds_alternative<tovel_pdf::Rgb>(reg_rgb.fallback));
    // Paper stays free of ink at any tint; 0.3 is given here to show that it does not count.
    EXPECT_EQ(std::get<tovel_pdf::DeviceColor>(*ex.swatch_color("[Paper]", 0.3f)),
              (tovel_pdf::DeviceColor{tovel_pdf::Cmyk{0, 0, 0, 0}}));
}

TEST_F(PaintFixture, GradientStopsAndGeometry) {
    velmora_color::gradient::Gradient mixed;
    // The offsets are wrong on purpose. The second, 0.1, lies before the first and is raised to
    // 0.2; the third, 1.4, is cut to 1. PDF needs stops in rising order between 0 and 1.
    mixed.stops = {{0.2f, Color::rgb(1, 0, 0)}, {0.1f, Color::gray(0.5f)}, {1.4f, Color::rgb(0, 0, 1)}};
    add(gradient_swatch("Mixed", mixed));
    export_::Exporter ex = exporter();
    const auto paint = ex.fill_paint_in({"Mixed"}, Rect{0, 0, 100, 50}, velmora_geom::Affine::identity());
    ASSERT_TRUE(paint);
    const auto& linear = std::get<tovel_pdf::LinearGradient>(*paint);
    ASSERT_EQ(linear.stops.size(), 3u);
    EXPECT_FLOAT_EQ(linear.stops[0].offset, 0.2f);
    EXPECT_FLOAT_EQ(linear.stops[1].offset, 0.2f);
    EXPECT_FLOAT_EQ(linear.stops[2].offset, 1.0f);
    // The gray stop between two RGB ones must become RGB, as the stops of a PDF gradient share one
    // colour space.
    EXPECT_TRUE(std::holds_alternative<tovel_pdf::Rgb>(linear.stops[1].color));
    // At no angle the line crosses the 100 by 50 box at half its height, from 0, 25 to 100, 25.
    EXPECT_EQ(linear.start, (tovel_pdf::Point{0, 25}));
    EXPECT_EQ(linear.end, (tovel_pdf::Point{100, 25}));
    ASSERT_EQ(ex.warnings.size(), 1u);
    EXPECT_EQ(ex.warnings[0],
              "gradient 'Mixed': mixed color spaces converted to RGB (colour appearance and separations may change)");

    const auto turned = ex.fill_paint_in({"Mixed", 1.0f, 90.0}, Rect{0, 0, 100, 50}, velmora_geom::Affine::identity());
    const auto& up = std::get<tovel_pdf::LinearGradient>(*turned);
    // At 90 degrees the line runs from the bottom middle, 50, 50, to the top, y = 0, since y grows
    // downwards. Its length follows the box's height, not its width.
    EXPECT_NEAR(up.start.x, 50, 1e-4);
    EXPECT_NEAR(up.start.y, 50, 1e-4);
    EXPECT_NEAR(up.end.y, 0, 1e-4);
    EXPECT_EQ(ex.warnings.size(), 1u) << "each warning once";

    velmora_color::gradient::Gradient cmyk;
    // Gray counts ink here, not light: gray 1.0 is expected as full black, K = 255.
    cmyk.stops = {{0.0f, Color::cmyk(1, 0, 0, 0)}, {1.0f, Color::gray(1.0f)}};
    // The swatch is added after `ex` was made and is still found, so the exporter looks names up
    // in the live document and holds no early copy of the list.
    add(gradient_swatch("Ink", cmyk));
    const auto ink = ex.fill_paint_in({"Ink"}, Rect{0, 0, 10, 10}, velmora_geom::Affine::identity());
    EXPECT_EQ(std::get<tovel_pdf::LinearGradient>(*ink).stops[1].color,
              (tovel_pdf::DeviceColor{tovel_pdf::Cmyk{0, 0, 0, 255}}));
    EXPECT_EQ(ex.warnings.size(), 1u) << "CMYK and gray stay CMYK without a warning";

    velmora_color::gradient::Gradient radial;
    radial.kind = velmora_color::gradient::GradientKind::Radial;
    radial.stops = {{0.0f, Color::rgb(1, 1, 1)}, {1.0f, Color::rgb(0, 0, 0)}};
    add(gradient_swatch("Round", radial));
    const auto round = ex.fill_paint_in({"Round"}, Rect{0, 0, 100, 50}, velmora_geom::Affine::identity());
    const auto& r = std::get<tovel_pdf::RadialGradient>(*round);
    EXPECT_EQ(r.centre, (tovel_pdf::Point{50, 25}));
    // The radius is half the box's width, 50, and the transform scales y by 50 / 100 = 0.5. The
    // circle becomes an ellipse that reaches 25 up and down, the box's half height.
    EXPECT_FLOAT_EQ(r.radius, 50.0f);
    EXPECT_FLOAT_EQ(r.transform.m[3], 0.5f);
}

TEST_F(PaintFixture, SpotPlatesInGhostscript) {
    if (!base::testing::have_tool("gs")) GTEST_SKIP() << "gs missing";
    add(colour_swatch("S", Color::cmyk(0, 0.5f, 1, 0), velmora_color::swatch::ColorType::Spot));
    add(tint_swatch("T60", "S", 0.6f));
    add(tint_swatch("T50", "T60", 0.5f));
    place(doc, 0, rect_item(doc, {100, 100, 200, 200}, "T50"));
    place(doc, 0, rect_item(doc, {300, 100, 400, 200}, "[Registration]"));
    const ExportReport report = exported(doc);
    // 77 / 255 is 0.302, so the value in the file goes through the rounded byte and not straight
    // from 0.3.
    EXPECT_NE(text_of(report.bytes).find("0.302 scn"), std::string::npos) << "tint byte 77";
    // The process id in the folder's name keeps test runs at the same time from mixing their
    // plates, which would upset the count below.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / fmt::format("pdfsep-{}", ::getpid());
    std::filesystem::create_directories(folder);
    base::testing::ScratchFile file(".pdf");
    file.write(report.bytes);
    // At 20 pixels an inch a pixel is 3.6 points. The spot square covers pixels 28 to 55 across,
    // the registration square 84 to 111, and both 28 to 55 down.
    ASSERT_TRUE(base::testing::run_tool(fmt::format("cd '{}' && gs -q -dNOPAUSE -dBATCH -r20 -o p%d.tif -sDEVICE=tiffsep {}",
                                                    folder.string(), file.quoted())));
    // The mean level of a 20-pixel square of a plate (20 pixels an inch).
    auto mean_at = [](const std::filesystem::path& plate, int x, int y) {
        const auto text = base::testing::run_tool(
            fmt::format("convert '{}' -crop 20x20+{}+{} -format '%[fx:mean]' info:", plate.string(), x, y));
        // A failed conversion gives -1. If it fails for both the square and the blank area their
        // difference is 0, and the 0.3 check below reports it.
        return text ? std::atof(text->c_str()) : -1.0;
    };
    bool plate = false;
    std::size_t plates = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Ghostscript's tiffsep device writes a composite image as well as one file for each ink
        // with the ink's name in brackets. The composite is passed over.
        if (name.find('(') == std::string::npos) continue;
        ++plates;
        plate = plate || name.find("(S)") != std::string::npos;
        if (!base::testing::have_tool("convert")) continue;
        // Pixels 90 to 110 across and 150 to 170 down are bare paper. Measuring against them makes
        // the checks work whether a plate stores ink as dark or as light.
        const double blank = mean_at(entry.path(), 90, 150);
        // "[Registration]" prints on every plate; the spot square only on S.
        EXPECT_GT(std::abs(mean_at(entry.path(), 90, 35) - blank), 0.3) << name;
        // The spot prints at about 0.3, well over the 0.1 asked for, so the square must show on
        // the plate S and leave the four process plates blank.
        const bool spot = std::abs(mean_at(entry.path(), 34, 35) - blank) > 0.1;
        EXPECT_EQ(spot, name.find("(S)") != std::string::npos) << name;
    }
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(plate) << "a plate named S";
    EXPECT_EQ(plates, 5u) << "four process plates and S";
}

// --- strokes ---------------------------------------------------------------------------------

TEST(Strokes, DashesDotsAndMiterLimits) {
    velmora_doc::Document doc = facing_pages(1);
    auto stroked = [&](velmora_doc::item::StrokeType type, double weight, double miter) {
        velmora_doc::item::Item item = rect_item(doc, {100, 100, 200, 200});
        item.stroke.make_mut().swatch = "[Black]";
        item.stroke.make_mut().weight = weight;
        item.stroke.make_mut().type = std::move(type);
        item.stroke.make_mut().miter_limit = miter;
        return item;
    };
    // Three lengths are an odd count, so dashes and gaps swap roles on each repeat. Writing the
    // list twice, [6 3 2 6 3 2], spells out the full cycle.
    place(doc, 0, stroked(velmora_doc::item::StrokeType::dashed({6, 3, 2}), 1, 4));
    // A dot is a dash of length 0 whose round caps draw a circle as wide as the stroke. At weight
    // 2 the dots are 4 points apart, twice the weight, hence [0 4].
    place(doc, 0, stroked(velmora_doc::item::StrokeType::Dotted{}, 2, 4));
    // PDF does not allow a dash list made up of zeros, nor a miter limit under 1. The limit is
    // checked below by its text, the dashes by the validity check.
    place(doc, 0, stroked(velmora_doc::item::StrokeType::dashed({0, 0}), 1, 0.5));
    velmora_doc::item::Item inside = stroked({}, 4, 4);
    // A stroke straddles its path, so a 4-point stroke that lies wholly inside is drawn 8 points
    // wide and shows its inner half.
    inside.stroke.make_mut().align = velmora_doc::item::StrokeAlign::Inside;
    place(doc, 0, std::move(inside));
    velmora_doc::item::Item outside = stroked(velmora_doc::item::StrokeType::ThickThin{}, 6, 4);
    place(doc, 0, std::move(outside));
    const ExportReport report = exported(doc);
    const std::string text = text_of(report.bytes);
    EXPECT_NE(text.find("[6 3 2 6 3 2] 0 d"), std::string::npos);
    EXPECT_NE(text.find("[0 4] 0 d"), std::string::npos);
    EXPECT_NE(text.find("1 J\n0 j\n4 M\n[0 4]"), std::string::npos) << "dots have round caps";
    EXPECT_NE(text.find("1 M\n"), std::string::npos) << "a miter limit of 0.5 is 1";
    EXPECT_NE(text.find("8 w\n"), std::string::npos) << "inside: doubled";
    expect_valid(report.bytes);
}

TEST(Strokes, ArrowheadsOnOpenLines) {
    velmora_doc::Document doc = facing_pages(1);
    // A rectangle without height, then opened, serves as a line from x = 100 to 300. An open path
    // takes no fill, so a fill operator in the file comes from the arrowhead.
    velmora_doc::item::Item line = rect_item(doc, {100, 100, 300, 100});
    line.path.subpaths.front().closed = false;
    line.stroke.make_mut().swatch = "[Black]";
    line.stroke.make_mut().weight = 2;
    line.stroke.make_mut().end = velmora_doc::item::Arrowhead::TriangleWide;
    place(doc, 0, std::move(line));
    const ExportReport report = exported(doc);
    const std::string text = text_of(report.bytes);
    EXPECT_GE(count_of(text, "\nf\n"), 1u) << "the head is filled";
    expect_valid(report.bytes);
}

// --- the command ---------------------------------------------------------------------------

TEST(Command, ExportsTheSample) {
    velmora_engine::Session session = velmora_engine::new_session();
    // This first call is made with no document open and the command not installed, and it has to
    // fail with an error rather than give an empty file.
    ASSERT_FALSE(session.execute("file.exportPdf", base::json::Value(base::json::Object{})));
    ASSERT_TRUE(session.execute("file.newSample", base::json::Value(base::json::Object{})));
    // A document is open now, so this failure is about the command itself: until install() runs,
    // the session knows its name but answers that it is not available.
    const auto unavailable = session.execute("file.exportPdf", base::json::Value(base::json::Object{}));
    ASSERT_FALSE(unavailable);
    EXPECT_NE(unavailable.error().text().find("not available yet"), std::string::npos);
    command::install(session);
    const std::size_t pages = session.active_doc()->doc->page_count();
    const auto answer = session.execute("file.exportPdf", *base::json::parse(R"({"standard": "x4"})"));
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(answer->find("pages")->as_u64(), pages);
    // Its stories fit their frames: the export names none as overset.
    const base::json::Value* said = answer->find("warnings");
    ASSERT_NE(said, nullptr);
    for (const base::json::Value& warning : said->as_array())
        EXPECT_EQ(warning.as_string().find("overset"), std::string::npos) << warning.as_string();
    const auto bytes = velmora_engine::cmd::file::base64_decode(answer->find("base64")->as_string());
    // The reported size is that of the decoded file, not of the longer base64 text.
    EXPECT_EQ(answer->find("bytes")->as_u64(), bytes.size());
    expect_valid(bytes);
    if (base::testing::have_tool("pdfinfo")) {
        EXPECT_NE(pdfinfo_of(bytes).find(fmt::format("Pages:           {}", pages)), std::string::npos);
    }
    // PDF/A-2b leaves no device CMYK behind (the writer would refuse the file).
    const auto a2b = session.execute("file.exportPdf", *base::json::parse(R"({"standard": "a2b", "pages": "1-2"})"));
    ASSERT_TRUE(a2b) << a2b.error().text();
    EXPECT_EQ(a2b->find("pages")->as_u64(), 2u);
    const base::json::Array& warnings = a2b->find("warnings")->as_array();
    // The list is searched, not compared whole, because the sample may bring other warnings along
    // with this one.
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const base::json::Value& w) {
        return w.as_string() ==
               "PDF/A: CMYK colours were converted to RGB (no CMYK output intent profile is available yet)";
    }));
    // Everything at once: spreads with bleed, every mark, tagging.
    const auto all = session.execute(
        "file.exportPdf", *base::json::parse(R"({"spreads": true, "bleed": true, "marks": true, "tagged": true})"));
    ASSERT_TRUE(all) << all.error().text();
    expect_valid(velmora_engine::cmd::file::base64_decode(all->find("base64")->as_string()));
    const auto bad = session.execute("file.exportPdf", *base::json::parse(R"({"pages": "0"})"));
    ASSERT_FALSE(bad);
    // Page 0 does not exist when counting from one, so the range is refused and quoted back in the
    // message.
    EXPECT_NE(bad.error().text().find("bad page range `0`"), std::string::npos);
}

}  // namespace
