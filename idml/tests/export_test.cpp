/*
 * Builds small documents by hand, exports them and pins the resulting package and XML down to
 * exact attribute strings. Package tests go through the whole export and read the zip back, both
 * in process and with command-line tools. The other tests mostly construct an `ex::Ex` over a
 * document and call one stage of it, or call a free helper directly. That state object carries the
 * swatch ids, frame links, used fonts and the id counter. So ids must be assigned before colours
 * are looked up, and frames linked before text frames are written.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/zip/reader.hpp"
#include "doc/document/document.hpp"
#include "idml/export/exporter.hpp"
#include "idml/names.hpp"
#include "geom/shapes.hpp"
#include "idml/xml.hpp"

namespace {

using velmora_color::Color;
using velmora_color::swatch::ColorType;
using velmora_color::swatch::Swatch;
using velmora_color::swatch::SwatchValue;
using velmora_doc::Document;
using velmora_idml::xml::El;
namespace ex = velmora_idml::export_;

// Process is the default because the type matters just to the tests about inks: passing
// `ColorType::Spot` is what makes the graphic part write an `Ink` element for the swatch.
Swatch colour_swatch(std::string name, Color color, ColorType type = ColorType::Process) {
    return Swatch{.name = std::move(name), .value = {SwatchValue::Color{color, type}}};
}

// A failed export is recorded with `EXPECT_TRUE`, since the fatal `ASSERT_` macros cannot be used
// in a function that returns a value. The caller then gets an empty vector, and its own check on
// opening the archive stops the test.
std::vector<std::uint8_t> export_bytes_of(const Document& doc) {
    const ex::IdmlExportOptions options;
    auto bytes = ex::export_idml_with(doc, options);
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error());
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// A failed read and an empty entry both come back as an empty string, so a missing entry shows up
// as a text or size mismatch in the caller. The second argument of `read`, 64u << 20, is 67108864.
std::string entry_text(const base::zip::Archive& archive, std::string_view name) {
    auto bytes = archive.read(name, 64u << 20);
    if (!bytes) return {};
    return std::string(bytes->begin(), bytes->end());
}

// Runs a shell command on the package written to a temporary file; its exit status.
int with_package_file(const std::vector<std::uint8_t>& bytes, const std::string& command_before_path) {
    // The process id keeps test processes that run at the same time from writing to one file.
    // Calls within a process reuse the same name, which works because each call removes the file
    // before it returns.
    const auto path = std::filesystem::temp_directory_path() / ("velmora_export_test_" + std::to_string(::getpid()) + ".idml");
    {
        // The inner block ends the life of the stream, which flushes and closes the file. Without
        // it the command below could see a truncated package.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The path is appended in single quotes as the last argument, so the command prefix must be
    // one that takes its file at the end. The value is the raw result of `std::system`; callers
    // compare it with 0 and do not interpret other values.
    const int status = std::system((command_before_path + " '" + path.string() + "' >/dev/null 2>&1").c_str());
    std::filesystem::remove(path);
    return status;
}

TEST(IdmlExportPackage, EmptyDocumentGivesSevenEntriesInOrder) {
    const Document doc;
    const std::vector<std::uint8_t> bytes = export_bytes_of(doc);
    auto archive = base::zip::Archive::open(bytes);
    ASSERT_TRUE(archive.has_value());
    // Order matters here as well as content: the names are collected in archive order and compared
    // as a whole vector, so moving `mimetype` away from the front fails the test.
    const std::vector<std::string> want{"mimetype",
                                        "META-INF/container.xml",
                                        "designmap.xml",
                                        "Resources/Graphic.xml",
                                        "Resources/Fonts.xml",
                                        "Resources/Styles.xml",
                                        "Resources/Preferences.xml"};
    std::vector<std::string> names;
    for (const auto& entry : archive->entries()) {
        names.push_back(entry.name);
        // Zip method 0 is stored and 8 is deflate. The `mimetype` entry has to stay uncompressed
        // so its text can be read at a fixed place near the start of the file.
        EXPECT_EQ(entry.method, entry.name == "mimetype" ? 0 : 8) << entry.name;
        // Local header: modification time then date, 1980-01-01 00:00:00.
        ASSERT_LT(entry.header_offset + 14, bytes.size());
        // Signature (4 bytes), version (2), flags (2) and method (2) come before the time field,
        // hence 10. The four bytes read from here end at offset 13, which the assertion above has
        // already shown to be in range.
        const std::size_t at = entry.header_offset + 10;
        EXPECT_EQ(bytes[at] | bytes[at + 1] << 8, 0) << entry.name;
        // A DOS date packs the day in bits 0 to 4, the month in bits 5 to 8 and the years since
        // 1980 above them. Day 1 plus month 1 << 5 gives 33, or 0x21.
        EXPECT_EQ(bytes[at + 2] | bytes[at + 3] << 8, 0x21) << entry.name;
    }
    EXPECT_EQ(names, want);
    EXPECT_EQ(entry_text(*archive, "mimetype"), "application/vnd.adobe.indesign-idml-package");
    // Just the length of the container part is pinned, so any edit to its text that changes the
    // byte count has to update this number.
    EXPECT_EQ(entry_text(*archive, "META-INF/container.xml").size(), 240u);
    EXPECT_EQ(entry_text(*archive, "Resources/Fonts.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<idPkg:Fonts "
              "xmlns:idPkg=\"http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging\" DOMVersion=\"16.0\"/>\n");
    // Exporting the same document twice must give identical bytes. The fixed timestamps checked
    // above are part of that; a clock value or an id counter kept between exports would break it.
    EXPECT_EQ(export_bytes_of(doc), bytes);
    // `unzip -t` reads each entry and checks its CRC, independently of the project's own zip
    // reader. The tool has to be installed, as a missing command also gives a non-zero status.
    EXPECT_EQ(with_package_file(bytes, "unzip -t"), 0);
}

TEST(IdmlExportPackage, EveryPartIsWellFormedXml) {
    Document doc;
    // A spot colour and an extra layer make the parts carry more than the fixed content of an
    // empty document, so the well-formedness check covers generated elements too.
    doc.swatches.make_mut() = {colour_swatch("Spot A", Color::rgb(1, 0, 0), ColorType::Spot)};
    doc.layers.make_mut().push_back({.id = 9, .name = "Art", .color = {1, 2, 3}});
    const std::vector<std::uint8_t> bytes = export_bytes_of(doc);
    auto archive = base::zip::Archive::open(bytes);
    ASSERT_TRUE(archive.has_value());
    for (const auto& entry : archive->entries()) {
        // This entry is a bare media type string, not XML, and would fail to parse.
        if (entry.name == "mimetype") continue;
        EXPECT_TRUE(velmora_idml::xml::parse(entry_text(*archive, entry.name)).has_value()) << entry.name;
    }
    // The text is wrapped in single quotes below, so it must not contain one itself. The package
    // path follows the script and therefore arrives as `$0`. The exit status is saved in `r`
    // before the temporary directory is deleted; otherwise the status of `rm` would hide a failure
    // from `unzip` or `xmllint`.
    const std::string probe = "d=\"$(mktemp -d)\" && unzip -q \"$0\" -d \"$d\" && xmllint --noout $(find \"$d\" -name \"*.xml\"); r=$?; rm -rf \"$d\"; exit $r";
    EXPECT_EQ(with_package_file(bytes, "sh -c '" + probe + "'"), 0);
}

TEST(IdmlExportPackage, RefusedEntryIsAnErrorNotAShortPackage) {
    // Two parts with the same name make the second one fail to be added. `write_package` has to
    // report that, because returning what was written so far would give a package that opens but
    // lacks a part.
    const ex::PartList parts{{"designmap.xml", "<a/>"}, {"designmap.xml", "<b/>"}};
    const auto written = ex::write_package(parts);
    ASSERT_FALSE(written.has_value());
    // Only the prefix is fixed; whatever follows it may change without touching this test.
    EXPECT_TRUE(written.error().starts_with("cannot write the IDML package: ")) << written.error();
}

TEST(IdmlExportState, SwatchIds) {
    Document doc;
    doc.swatches.make_mut() = {
        colour_swatch("Black", Color::cmyk(0, 0, 0, 1)),
        colour_swatch("Black", Color::cmyk(0, 0, 0, 0.5f)),  // same name: the first decides
        {.name = "[Black]", .value = {SwatchValue::Tint{"Blue", 0.5f}}},
        {.name = "50%: Blue", .value = {SwatchValue::Tint{"Blue", 0.5f}}},
        {.name = "Sky", .value = {SwatchValue::Gradient{}}},
        {.name = "Nothing", .value = {SwatchValue::None{}}},
        {.name = "Color/Black", .value = {SwatchValue::Registration{}}},
    };
    const ex::IdmlExportOptions options;
    ex::Ex state(doc, options);
    // Lookups through `sw` depend on this call, which walks the swatches in document order and
    // settles name clashes.
    state.assign_swatch_ids();
    // "Color/Black" belongs to the built-in "[Black]", so a user swatch called "Black" moves on to
    // "Color/Black 2". Bracketed names map to the fixed ids whatever value the document gives
    // them, as the tint named "[Black]" shows. In names, `%` becomes `%25` and `:` becomes `%3a`,
    // so "50%: Blue" turns into "50%25%3a Blue". The prefix follows the kind of swatch, and an
    // unknown name falls back to "Swatch/None".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Black", "Color/Black 2"},     {"[Black]", "Color/Black"},        {"[None]", "Swatch/None"},
        {"[Paper]", "Color/Paper"},     {"[Registration]", "Color/Registration"},
        {"50%: Blue", "Tint/50%25%3a Blue"}, {"Sky", "Gradient/Sky"}, {"Nothing", "Swatch/Nothing"},
        {"Color/Black", "Color/Color/Black"}, {"missing", "Swatch/None"},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(state.sw(name), id) << name;

    Document third;
    // The colour "Black" is pushed to "Color/Black 2". The tint named "Black 2" does not collide
    // with it, since its id starts with "Tint/". The last colour shares its name with the tint,
    // and the lookup by name keeps the earlier swatch.
    third.swatches.make_mut() = {colour_swatch("Black", Color::gray(1)),
                                 {.name = "Black 2", .value = {SwatchValue::Tint{"Black", 1}}},
                                 colour_swatch("Black 2", Color::gray(1))};
    ex::Ex other(third, options);
    other.assign_swatch_ids();
    EXPECT_EQ(other.sw("Black"), "Color/Black 2");
    EXPECT_EQ(other.sw("Black 2"), "Tint/Black 2");
}

TEST(IdmlExportState, FrameLinksAndGeneratedIds) {
    Document doc;
    velmora_doc::story::Story a;
    a.frames = {10, 11, 12};
    velmora_doc::story::Story b;
    b.frames = {20};
    doc.stories.insert_or_assign(3, a);
    doc.stories.insert_or_assign(4, b);
    // Generated ids start 257 above this value: 5 + 257 = 262, which is 106 in hexadecimal. The
    // gap keeps them clear of ids the document itself has handed out.
    doc.next_id = 5;
    const ex::IdmlExportOptions options;
    ex::Ex state(doc, options);
    state.link_frames();
    using L = ex::FrameLink;
    // Each link is a pair of previous and next frame, taken from neighbours in the story's frame
    // list. The ends of a chain leave one side empty, and a story with a single frame leaves both
    // empty.
    EXPECT_EQ(state.frame_links.at(10), (L{std::nullopt, 11}));
    EXPECT_EQ(state.frame_links.at(11), (L{10, 12}));
    EXPECT_EQ(state.frame_links.at(12), (L{11, std::nullopt}));
    EXPECT_EQ(state.frame_links.at(20), (L{}));
    EXPECT_EQ(state.mint(), "u106");
    // The prefix is put in front of the id, and the counter is shared: a minted colour id uses up
    // a number just as a plain one does.
    EXPECT_EQ(state.mint("Color/"), "Color/u107");
    EXPECT_EQ(ex::self_id(31), "u1f");

    // Adding the gap to a value this close to the top would wrap round to small numbers and
    // collide with real ids. The counter is expected to stop at the largest 64-bit value instead.
    doc.next_id = ~std::uint64_t{0} - 3;
    ex::Ex top(doc, options);
    EXPECT_EQ(top.next_id, ~std::uint64_t{0});
}

TEST(IdmlExportState, WithPropsGoesFirst) {
    El el("Rectangle");
    el.push(El("PathGeometry"));
    std::vector<El> props;
    props.push_back(El("Label"));
    // `with_props` must place "Properties" ahead of children that were pushed earlier, so the
    // element can be built first and its properties attached at the end.
    const El out = ex::with_props(std::move(el), std::move(props));
    ASSERT_EQ(out.children.size(), 2u);
    EXPECT_EQ(out.children[0].el()->name, "Properties");
    EXPECT_EQ(out.children[0].el()->children[0].el()->name, "Label");
    // With no properties the element comes back unchanged, without an empty "Properties" wrapper.
    EXPECT_EQ(ex::with_props(El("A"), {}), El("A"));
}

// The root of Resources/Graphic.xml, which holds the colours directly.
El export_graphic_of(const Document& doc) {
    const ex::IdmlExportOptions options;
    ex::Ex state(doc, options);
    // Needed before `graphic_part`, because tints, gradients and colour groups refer to swatches
    // by the ids assigned here.
    state.assign_swatch_ids();
    auto root = velmora_idml::xml::parse(state.graphic_part());
    EXPECT_TRUE(root.has_value());
    // The failure is already recorded, so an empty element lets the caller run on to its own
    // checks.
    if (!root) return El();
    EXPECT_EQ(root->child("Graphic"), nullptr);
    return *root;
}

// Returns a pointer into the tree passed in, so that tree must outlive it, or nullptr when no
// element matches. The first match wins, which means a duplicated id goes unnoticed here and has
// to be counted separately.
const El* by_self(const El& graphic, std::string_view self) {
    for (const El& el : graphic.elements()) {
        if (el.get("Self") == self) return &el;
    }
    return nullptr;
}

TEST(IdmlExportGraphic, FixedElementsWithoutSwatches) {
    const El graphic = export_graphic_of(Document{});
    std::vector<std::string> selves;
    // An element without the attribute is kept as "?", so it still counts towards the total
    // instead of silently shortening the list.
    for (const El& el : graphic.elements()) selves.emplace_back(el.get("Self").value_or("?"));
    // Three colours, four process inks, one empty swatch and eighteen stroke styles make 26. The
    // first eight are compared by name below, which puts the first stroke style at index 8.
    ASSERT_EQ(selves.size(), 3u + 4u + 1u + 18u);
    EXPECT_EQ(std::vector<std::string>(selves.begin(), selves.begin() + 8),
              (std::vector<std::string>{"Color/Black", "Color/Paper", "Color/Registration", "Ink/$ID/Process Cyan",
                                        "Ink/$ID/Process Magenta", "Ink/$ID/Process Yellow", "Ink/$ID/Process Black",
                                        "Swatch/None"}));
    EXPECT_EQ(selves[8], "StrokeStyle/$ID/Triple_Stroke");
    EXPECT_EQ(selves.back(), "StrokeStyle/$ID/Solid");
    EXPECT_EQ(by_self(graphic, "Color/Paper")->get("ColorValue"), "0 0 0 0");
    // Components are held as fractions from 0 to 1 and written as percentages for CMYK, so full
    // black is "0 0 0 100".
    EXPECT_EQ(by_self(graphic, "Color/Black")->get("ColorValue"), "0 0 0 100");
    EXPECT_EQ(by_self(graphic, "Ink/$ID/Process Black")->get("NeutralDensity"), "1.7");
}

TEST(IdmlExportGraphic, ColoursInksTintsGradientsGroupsStrokes) {
    Document doc;
    velmora_color::gradient::Gradient gradient;
    // The last two stops share one colour that matches no swatch, while the first matches the
    // swatch "Red". Together they cover both reuse of an existing id and creation of a single new
    // one.
    gradient.stops = {{.offset = 0, .color = Color::rgb(1, 0, 0), .midpoint = 0.25f},
                      {.offset = 1, .color = Color::cmyk(0, 1, 0, 0)},
                      {.offset = 1, .color = Color::cmyk(0, 1, 0, 0)}};
    doc.swatches.make_mut() = {
        {.name = "[Paper]", .value = {SwatchValue::Paper{Color::rgb(1, 1, 0.5f)}}},
        colour_swatch("Grey", Color::gray(0.25f)),
        colour_swatch("Red", Color::rgb(1, 0, 0)),
        colour_swatch("Spot A", Color::cmyk(0.1f, 0.3f, 0, 0), ColorType::Spot),
        colour_swatch("Spot B", Color::cmyk(0, 0, 1, 0), ColorType::Spot),
        colour_swatch("[Black]", Color::rgb(0, 0, 0)),
        {.name = "Half", .value = {SwatchValue::Tint{"Red", 0.5f}}},
        {.name = "Sky Blend", .value = {SwatchValue::Gradient{gradient}}},
    };
    // Inks are addressed by spot swatch name in both settings: "Spot B" is converted to process,
    // and "Spot A" is an alias of "Spot B".
    doc.inks.to_process = {"Spot B"};
    doc.inks.aliases = {{"Spot A", "Spot B"}};
    // "gone" names no swatch. It sits in the middle on purpose, to show what a dropped member does
    // to the numbering of those after it.
    doc.color_groups.make_mut() = {{.name = "G", .swatches = {"Red", "gone", "Half"}}};
    doc.stroke_styles.make_mut() = {
        {.name = "Bands", .kind = velmora_doc::item::StrokeType::stripes({{0, 0.3}, {0.7, 0.3}})},
        {.name = "Dash", .kind = velmora_doc::item::StrokeType::dashed({4, 2})},
        {.name = "Dots", .kind = velmora_doc::item::StrokeType::Dotted{}},
        {.name = "Wave", .kind = velmora_doc::item::StrokeType::Wavy{}},
    };
    const El g = export_graphic_of(doc);

    EXPECT_EQ(by_self(g, "Color/Paper")->get("Space"), "RGB");
    // A paper swatch in the document changes the fixed element rather than adding another. RGB
    // components are scaled by 255, so 0.5 gives 127.5 and is not rounded to a whole number.
    EXPECT_EQ(by_self(g, "Color/Paper")->get("ColorValue"), "255 255 127.5");
    EXPECT_EQ(by_self(g, "Color/Grey")->get("Space"), "CMYK");
    // Grey has no space of its own in the output: it becomes CMYK with the value in the black
    // channel, 0.25 giving 25.
    EXPECT_EQ(by_self(g, "Color/Grey")->get("ColorValue"), "0 0 0 25");
    // The components are 32-bit floats. Widening 0.1f to double gives 0.10000000149, and the extra
    // digits survive scaling by 100. Rounding earlier in the export would change these strings.
    EXPECT_EQ(by_self(g, "Color/Spot A")->get("ColorValue"), "10.000000149 30.000001192 0 0");
    EXPECT_EQ(by_self(g, "Color/Spot A")->get("Model"), "Spot");
    const El* ink_a = by_self(g, "Ink/Spot A");
    const El* ink_b = by_self(g, "Ink/Spot B");
    ASSERT_TRUE(ink_a && ink_b);
    EXPECT_EQ(ink_a->attrs.front().first, "AliasInkName");
    EXPECT_EQ(ink_a->get("AliasInkName"), "Spot B");
    // Numbering continues after the four process inks, in the order of the spot swatches.
    EXPECT_EQ(ink_a->get("TrapOrder"), "5");
    EXPECT_EQ(ink_b->get("TrapOrder"), "6");
    // Being an alias does not pass the setting on: "Spot A" stays unconverted although the ink it
    // points to is converted.
    EXPECT_EQ(ink_a->get("ConvertToProcess"), "false");
    EXPECT_EQ(ink_b->get("ConvertToProcess"), "true");
    EXPECT_EQ(by_self(g, "Tint/Half")->get("TintValue"), "50");
    EXPECT_EQ(by_self(g, "Tint/Half")->get("BaseColor"), "Color/Red");

    // No element for the "[Black]" swatch beyond the fixed one.
    int blacks = 0;
    // Adds one for each match, since the comparison converts to 0 or 1. `by_self` could not show a
    // second element with this id.
    for (const El& el : g.elements()) blacks += el.get("Self") == "Color/Black";
    EXPECT_EQ(blacks, 1);

    const El* sky = by_self(g, "Gradient/Sky Blend");
    ASSERT_NE(sky, nullptr);
    const auto stops = sky->find_all("GradientStop");
    ASSERT_EQ(stops.size(), 3u);
    // The stop id is built from the gradient id with the slash and the space replaced by
    // underscores, followed by the index of the stop.
    EXPECT_EQ(stops[0]->get("Self"), "Gradient_Sky_BlendGradientStop0");
    EXPECT_EQ(stops[0]->get("StopColor"), "Color/Red");
    // The document keeps a midpoint on the stop where the interval starts, while the output puts
    // it on the stop where it ends. So 0.25 on stop 0 appears as 25 on stop 1, and the first stop
    // has none.
    EXPECT_FALSE(stops[0]->get("Midpoint").has_value());
    EXPECT_EQ(stops[1]->get("Midpoint"), "25");
    EXPECT_EQ(stops[1]->get("Location"), "100");
    // One generated colour for the stop colour used twice, drawn from the counter.
    EXPECT_EQ(stops[1]->get("StopColor"), stops[2]->get("StopColor"));
    // This relies on the generated colour being the first id minted by a fresh state. Minting
    // anything earlier in `graphic_part` would shift the number.
    const std::string generated = "Color/" + ex::self_id(doc.next_id + 257);
    EXPECT_EQ(stops[1]->get("StopColor"), generated);
    ASSERT_NE(by_self(g, generated), nullptr);
    // The extra colour exists for the gradient's sake alone, so it is hidden and given no readable
    // name.
    EXPECT_EQ(by_self(g, generated)->get("Visible"), "false");
    EXPECT_EQ(by_self(g, generated)->get("Name"), "$ID/");

    const El* group = by_self(g, "ColorGroup/G");
    ASSERT_NE(group, nullptr);
    const auto members = group->find_all("ColorGroupSwatch");
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]->get("Self"), "u0ColorGroupSwatch0");
    // The unknown member is skipped but still uses up its index, so the ids go from 0 to 2. Each
    // id reflects the position in the document's list, not in the output.
    EXPECT_EQ(members[1]->get("Self"), "u0ColorGroupSwatch2");
    EXPECT_EQ(members[1]->get("SwatchItemRef"), "Tint/Half");

    // Stripes are given as start and width but written as start and end, in percent: 0 with 0.3
    // gives 0 30, and 0.7 with 0.3 gives 70 100.
    EXPECT_EQ(by_self(g, "CustomStrokeStyle/Bands")->get("StripeArray"), "0 30 70 100");
    EXPECT_EQ(by_self(g, "CustomStrokeStyle/Bands")->attrs.front().first, "StripeArray");
    EXPECT_EQ(by_self(g, "CustomStrokeStyle/Dash")->get("DashArray"), "4 2");
    EXPECT_EQ(by_self(g, "CustomStrokeStyle/Dots")->get("DotArray"), "0 200");
    // Wavy has no custom style element, so the entry is left out instead of being written as
    // another kind.
    EXPECT_EQ(by_self(g, "CustomStrokeStyle/Wave"), nullptr);
}

}  // namespace

namespace {

namespace page = velmora_doc::page;

// The width is fixed at 612 and the default height is 792, so the expected offsets below come from
// 306, 396 and 612. `x` is the left edge of the page within its spread.
page::Page sized_page(std::uint64_t id, double x, page::PageSide side, double height = 792) {
    page::Page p;
    p.id = id;
    p.width = 612;
    p.height = height;
    p.x = x;
    p.side = side;
    return p;
}

// Each call works on a new state, so the ids minted for one spread do not affect the next.
// `parent` selects the naming attributes of a parent spread.
El spread_of(Document& doc, const page::Spread& spread, bool parent = false) {
    const ex::IdmlExportOptions options;
    ex::Ex state(doc, options);
    return state.spread_common(spread, parent, 0);
}

TEST(IdmlExportSpread, SpineAndHalfHeight) {
    Document doc;
    doc.settings.make_mut().facing_pages = true;
    page::Spread facing;
    facing.id = 0x30;
    // The right page is shorter than the left one, to show that both are still placed by the same
    // vertical offset.
    facing.pages = {sized_page(0x31, 0, page::PageSide::Left), sized_page(0x32, 612, page::PageSide::Right, 600)};
    El el = spread_of(doc, facing);
    // Counts the pages to the left of the spine: one here, none when the spread holds a lone right
    // page.
    EXPECT_EQ(el.get("BindingLocation"), "1");
    EXPECT_EQ(el.get("PageCount"), "2");
    EXPECT_EQ(el.get("ShowMasterItems"), "true");
    const auto pages = el.find_all("Page");
    ASSERT_EQ(pages.size(), 2u);
    // The origin of the spread is on the spine, halfway down. The spine is at x = 612, so the left
    // page moves to 0 - 612 and the right page to 612 - 612. Half of 792 gives -396 for both, not
    // -300 for the page 600 high, which keeps their top edges level.
    EXPECT_EQ(pages[0]->get("ItemTransform"), "1 0 0 1 -612 -396");
    EXPECT_EQ(pages[1]->get("ItemTransform"), "1 0 0 1 0 -396");
    // The order is top, left, bottom, right, so the height comes before the width.
    EXPECT_EQ(pages[1]->get("GeometricBounds"), "0 0 600 612");
    // "n" stands for no reference. An empty override list, by contrast, is written as an empty
    // attribute.
    EXPECT_EQ(pages[0]->get("AppliedMaster"), "n");
    EXPECT_EQ(pages[0]->get("OverrideList"), "");
    EXPECT_EQ(pages[0]->get("LayoutRule"), "Off");

    page::Spread first;
    first.pages = {sized_page(1, 0, page::PageSide::Right)};
    EXPECT_EQ(spread_of(doc, first).get("BindingLocation"), "0");
    // A lone right page starts at the spine, so its horizontal offset is 0 even though the spread
    // has no left page.
    EXPECT_EQ(spread_of(doc, first).child("Page")->get("ItemTransform"), "1 0 0 1 0 -396");

    doc.settings.make_mut().facing_pages = false;
    page::Spread single;
    single.pages = {sized_page(1, 0, page::PageSide::Single)};
    // Without facing pages there is no spine to align with and the page is centred: half of 612 is
    // 306.
    EXPECT_EQ(spread_of(doc, single).child("Page")->get("ItemTransform"), "1 0 0 1 -306 -396");

    // A spread with no pages has no first page to take a height or a side from, and must still
    // give an element with its default attributes.
    const El empty = spread_of(doc, page::Spread{});
    EXPECT_EQ(empty.get("PageCount"), "0");
    EXPECT_EQ(empty.get("ShowMasterItems"), "true");
    EXPECT_EQ(empty.child("Page"), nullptr);
}

TEST(IdmlExportSpread, ParentNamesGuidesAndMargins) {
    Document doc;
    page::Spread parent;
    parent.id = 2;
    parent.parent = page::ParentInfo{.prefix = "A", .name = "Parent"};
    // The page starts at x = 100 rather than 0, so that a guide position measured from the spread
    // differs from one measured from the page.
    page::Page p = sized_page(0x1f, 100, page::PageSide::Single);
    p.guides = {{.orientation = page::Orientation::Vertical, .position = 700},
                {.orientation = page::Orientation::Horizontal, .position = 100, .spread = true, .layer = 0xa}};
    p.overridden = {0x10, 0x11};
    p.liquid = page::LiquidRule::ControlledByParent;
    parent.pages = {p};
    const El el = spread_of(doc, parent, true);
    EXPECT_EQ(el.get("Name"), "A-Parent");
    EXPECT_EQ(el.get("NamePrefix"), "A");
    EXPECT_EQ(el.get("BaseName"), "Parent");
    // A parent spread leaves this attribute out, unlike the ordinary spreads tested above.
    EXPECT_FALSE(el.get("BindingLocation").has_value());
    const El* page_el = el.child("Page");
    ASSERT_NE(page_el, nullptr);
    EXPECT_EQ(page_el->get("Name"), "A");
    EXPECT_EQ(page_el->get("AppliedMaster"), "n");
    EXPECT_EQ(page_el->get("OverrideList"), "u10 u11");
    EXPECT_EQ(page_el->get("LayoutRule"), "UseMaster");
    const auto guides = page_el->find_all("Guide");
    ASSERT_EQ(guides.size(), 2u);
    // Guide ids are made of the page id and a counter from 1, so they stay unique across pages
    // without drawing on the shared id counter.
    EXPECT_EQ(guides[0]->get("Self"), "u1fg1");
    EXPECT_EQ(guides[1]->get("Self"), "u1fg2");
    // Vertical guides are written relative to the page: 700 - 100 = 600. The horizontal guide
    // keeps its 100, as the page has no vertical offset.
    EXPECT_EQ(guides[0]->get("Location"), "600");
    EXPECT_EQ(guides[1]->get("Location"), "100");
    EXPECT_EQ(guides[0]->get("FitToPage"), "true");
    // A guide that runs across the spread is the one that does not fit to the page, so the flag is
    // the inverse of `spread`.
    EXPECT_EQ(guides[1]->get("FitToPage"), "false");
    EXPECT_EQ(guides[1]->get("ItemLayer"), "ua");
    EXPECT_FALSE(guides[0]->get("ItemLayer").has_value());

    struct Case {
        std::uint32_t count;
        double inside, outside, gutter;
        std::string_view count_text, positions;
    };
    // Positions are start and end pairs measured from the left margin. The usable width is 612 -
    // 72 - 72 = 468, and two columns with a gutter of 12 get (468 - 12) / 2 = 228 each. A count of
    // 0 is treated as 1. Margins of 400 on both sides exceed the page, so the columns shrink to
    // zero width and just the gutter separates them, never giving negative numbers.
    const Case cases[] = {
        {1, 72, 72, 12, "1", "0 468"},
        {0, 72, 72, 12, "1", "0 468"},
        {2, 72, 72, 12, "2", "0 228 240 468"},
        {2, 400, 400, 12, "2", "0 0 12 12"},
    };
    for (const Case& c : cases) {
        page::Page m = sized_page(1, 0, page::PageSide::Single);
        m.columns.count = c.count;
        m.columns.gutter = c.gutter;
        m.margins = {.top = 36, .bottom = 36, .inside = c.inside, .outside = c.outside};
        const El margin = ex::margin_el(m);
        EXPECT_EQ(margin.get("ColumnCount"), c.count_text) << c.count;
        EXPECT_EQ(margin.get("ColumnsPositions"), c.positions) << c.count << " " << c.inside;
        EXPECT_EQ(margin.get("Left"), velmora_idml::names::num(c.inside));
    }
}

}  // namespace

namespace {

namespace item = velmora_doc::item;

// The layer is 2 and the outline 100 by 50, which later checks rely on: "u2" as the layer, and an
// outline length of 300. If the item cannot be made, a default one is returned and the attribute
// checks fail.
item::Item rect_item(std::uint64_t id) {
    auto made = item::Item::make(id, 2, item::Shape::Rectangle, velmora_geom::shapes::rectangle({0, 0, 100, 50}));
    return made ? std::move(*made) : item::Item{};
}

struct ItemFixture {
    Document doc;
    ex::IdmlExportOptions options;
    // Declared after `doc` and `options` because members are initialised in that order and this
    // one is built from both. It reads the document through the fixture, so stories and assets
    // that a test adds later are seen.
    ex::Ex state{doc, options};
    // Without this step, looking up a stroke or fill colour in `item_el` would have no ids to
    // find.
    ItemFixture() { state.assign_swatch_ids(); }
    // Passes the item's own transform, as is right for an item that is written by itself.
    El write(const item::Item& it) { return state.item_el(it, it.xf); }
};

TEST(IdmlExportItem, AttributesStrokeCornersAndTransparency) {
    ItemFixture f;
    item::Item it = rect_item(0x1f);
    El el = f.write(it);
    EXPECT_EQ(el.name, "Rectangle");
    EXPECT_EQ(el.get("Name"), "$ID/");
    EXPECT_EQ(el.get("ItemLayer"), "u2");
    EXPECT_EQ(el.get("ContentType"), "Unassigned");
    EXPECT_EQ(el.get("AppliedObjectStyle"), "ObjectStyle/$ID/[None]");
    EXPECT_EQ(el.get("ItemTransform"), "1 0 0 1 0 0");
    EXPECT_EQ(el.get("StrokeWeight"), "0");  // "[None]" stroke
    // Settings left at their defaults add nothing: there is no transparency element at full
    // opacity and no corner attributes when all corners are plain.
    EXPECT_EQ(el.child("TransparencySetting"), nullptr);
    EXPECT_FALSE(el.get("TopLeftCornerOption").has_value());
    ASSERT_NE(el.prop_el("PathGeometry"), nullptr);
    EXPECT_EQ(el.children[0].el()->name, "Properties");
    EXPECT_NE(el.child("TextWrapPreference"), nullptr);

    it.stroke = item::Stroke{};
    // A negative weight is written as 0. The stroke now has a colour, so this zero comes from
    // clamping and not from the "[None]" case above.
    it.stroke.make_mut().weight = -2;
    EXPECT_EQ(f.write(it).get("StrokeWeight"), "0");
    it.stroke.make_mut().weight = 2;
    it.stroke.make_mut().type = item::StrokeType::style("Mine");
    el = f.write(it);
    EXPECT_EQ(el.get("StrokeWeight"), "2");
    EXPECT_EQ(el.get("StrokeType"), "CustomStrokeStyle/Mine");
    EXPECT_EQ(el.get("StrokeColor"), "Color/Black");

    // Index 1 is the top right corner. Once one corner is shaped, all four are written with two
    // attributes each, which makes the eight counted below, and the plain ones say "None"
    // explicitly.
    it.corners.corners[1] = {velmora_geom::corners::CornerShape::rounded, 6};
    el = f.write(it);
    std::vector<std::string> corner_attrs;
    for (const auto& [k, v] : el.attrs) {
        if (k.find("Corner") != std::string::npos) corner_attrs.push_back(k + "=" + v);
    }
    EXPECT_EQ(corner_attrs.size(), 8u);
    EXPECT_NE(std::ranges::find(corner_attrs, "TopRightCornerOption=RoundedCorner"), corner_attrs.end());
    EXPECT_NE(std::ranges::find(corner_attrs, "TopLeftCornerOption=None"), corner_attrs.end());

    it.opacity = 0.5f;
    it.effects.make_mut().feather = 3;
    el = f.write(it);
    const El* tr = el.child("TransparencySetting");
    ASSERT_NE(tr, nullptr);
    // Opacity is a fraction in the document and a percentage in the output.
    EXPECT_EQ(tr->child("BlendingSetting")->get("Opacity"), "50");
    EXPECT_EQ(tr->child("FeatherSetting")->get("Width"), "3");

    // The array holds the start point and then the end point. This vector runs down the page,
    // where y grows downwards, while the written angle turns the other way, hence -90.
    it.fill.make_mut().gradient_vector = std::array<double, 4>{0, 0, 0, 100};
    EXPECT_EQ(f.write(it).get("GradientFillAngle"), "-90");
    it.fill.make_mut().gradient_vector = std::array<double, 4>{0, 0, 100, 0};
    el = f.write(it);
    EXPECT_EQ(el.get("GradientFillStart"), "0 0");
    EXPECT_EQ(el.get("GradientFillLength"), "100");
    // A horizontal vector must give "0"; flipping the sign of a zero angle could otherwise print
    // "-0".
    EXPECT_EQ(el.get("GradientFillAngle"), "0");
}

TEST(IdmlExportItem, TextFramesThreadsAndGroups) {
    ItemFixture f;
    velmora_doc::story::Story story;
    story.frames = {5, 6, 7};
    f.doc.stories.insert_or_assign(0x30, story);
    // Links are computed from the stories present at this moment, so the story has to be inserted
    // first.
    f.state.link_frames();
    item::Item frame = rect_item(6);
    frame.content = item::TextFrame{.story = 0x30};
    El el = f.write(frame);
    EXPECT_EQ(el.name, "TextFrame");
    EXPECT_EQ(el.get("ParentStory"), "u30");
    EXPECT_EQ(el.get("PreviousTextFrame"), "u5");
    EXPECT_EQ(el.get("NextTextFrame"), "u7");
    EXPECT_EQ(el.get("ContentType"), "TextType");
    ASSERT_NE(el.child("TextFramePreference"), nullptr);

    item::Item lone = rect_item(9);
    // Story 0x31 is not in the document, so the frame has no links. Both attributes are still
    // written, with "n" for none.
    lone.content = item::TextFrame{.story = 0x31};
    lone.shape = item::Shape::Oval;
    EXPECT_EQ(f.write(lone).get("PreviousTextFrame"), "n");
    EXPECT_EQ(f.write(lone).get("NextTextFrame"), "n");

    // Setting a path option turns the item into text on its outline. The element is then named
    // after the shape, and the text goes into a child "TextPath" rather than the frame's own
    // attributes.
    item::TextFrame on_path{.story = 0x31};
    on_path.options.path = item::PathType{.start = 10, .end = 1000};
    lone.content = on_path;
    el = f.write(lone);
    EXPECT_EQ(el.name, "Oval");
    EXPECT_FALSE(el.get("ParentStory").has_value());
    ASSERT_NE(el.child("TextPath"), nullptr);
    EXPECT_EQ(el.child("TextPath")->get("Self"), "u9tp");
    // The requested end of 1000 lies beyond the outline, so it is limited to its length, 2 * (100
    // + 50) = 300.
    EXPECT_EQ(el.child("TextPath")->get("EndBracket"), "300");  // the rectangle's outline
    EXPECT_NE(el.child("TextFramePreference"), nullptr);

    item::Item inner = rect_item(0x41);
    // The transform is set before `inner` is put in the group, since the braces below copy the
    // item and later changes would not reach the copy. The same holds for `middle` and its parent.
    inner.xf = velmora_geom::Affine::from_coeffs(1, 0, 0, 1, 5, 6);
    item::Item middle = rect_item(0x42);
    middle.shape = item::Shape::Group;
    ASSERT_TRUE(middle.set_group({inner}));
    middle.xf = velmora_geom::Affine::from_coeffs(1, 0, 0, 1, 7, 8);
    item::Item outer = rect_item(0x43);
    outer.shape = item::Shape::Group;
    ASSERT_TRUE(outer.set_group({middle}));
    el = f.write(outer);
    EXPECT_EQ(el.name, "Group");
    EXPECT_FALSE(el.get("ContentType").has_value());
    EXPECT_EQ(el.prop_el("PathGeometry"), nullptr);
    const El* mid = el.child("Group");
    ASSERT_NE(mid, nullptr);
    // Each transform is relative to the direct parent. The rectangle keeps 5 6 and is not given
    // the combined 12 14, which would move it twice when the groups are applied.
    EXPECT_EQ(mid->get("ItemTransform"), "1 0 0 1 7 8");
    ASSERT_NE(mid->child("Rectangle"), nullptr);
    EXPECT_EQ(mid->child("Rectangle")->get("ItemTransform"), "1 0 0 1 5 6");
}

TEST(IdmlExportItem, TextFramePreference) {
    item::TextFrameOptions o;
    // A frame needs at least one column, so 0 is written as 1.
    o.columns = 0;
    o.auto_size_ref = 9;
    El el = ex::text_frame_pref(o, "Color/Black");
    EXPECT_EQ(el.get("TextColumnCount"), "1");
    EXPECT_EQ(el.get("AutoSizingReferencePoint"), "BottomRightPoint");
    EXPECT_FALSE(el.get("ColumnRuleOverride").has_value());
    EXPECT_FALSE(el.get("TextColumnFixedWidth").has_value());
    ASSERT_NE(el.prop_el("InsetSpacing"), nullptr);
    EXPECT_EQ(el.prop_el("InsetSpacing")->find_all("ListItem").size(), 4u);

    o.column_rule_color = "Red";
    o.column_rule_top_inset = 2;
    o.column_rule_bottom_inset = 2;
    // The second argument is a swatch id that has already been resolved and is written as it
    // stands; the function does no lookup itself.
    el = ex::text_frame_pref(o, "Color/Red");
    EXPECT_EQ(el.get("ColumnRuleStrokeColor"), "Color/Red");
    // The chain flag is derived by comparing the two insets: 2 and 2 are linked, 2 and 3 are not.
    EXPECT_EQ(el.get("ColumnRuleInsetChainOverride"), "true");
    o.column_rule_bottom_inset = 3;
    EXPECT_EQ(ex::text_frame_pref(o, "x").get("ColumnRuleInsetChainOverride"), "false");
}

TEST(IdmlExportItem, ImagesAndLinks) {
    ItemFixture f;
    velmora_doc::Asset png;
    png.id = 0x50;
    png.name = "a.webp";
    png.mime = "image/webp";
    png.pixels = std::pair<std::uint32_t, std::uint32_t>{600, 300};
    png.bytes = std::vector<std::uint8_t>{1, 2, 3};
    item::Graphic g;
    g.asset = 0x50;
    g.size = {144, 72};
    El el = f.state.image_el(png, g);
    EXPECT_EQ(el.name, "Image");
    // 600 pixels across 144 points, or 2 inches, is 300 per inch. Vertically, 300 pixels over 72
    // points gives the same.
    EXPECT_EQ(el.get("ActualPpi"), "300 300");
    ASSERT_NE(el.prop_el("Contents"), nullptr);
    const El* link = el.child("Link");
    ASSERT_NE(link, nullptr);
    // A WebP asset is labelled as PNG in the link, so the format name does not simply follow the
    // MIME type.
    EXPECT_EQ(link->get("LinkResourceFormat"), "$ID/Portable Network Graphics (PNG)");
    // With no link path set, the address is made from the asset's name.
    EXPECT_EQ(link->get("LinkResourceURI"), "file:a.webp");
    EXPECT_EQ(link->get("StoredState"), "Embedded");
    // Each call mints a new id, so an image placed twice does not give two elements with the same
    // one.
    EXPECT_NE(el.get("Self"), f.state.image_el(png, g).get("Self"));

    // Backslashes become slashes and the drive letter keeps its colon. A path that already has a
    // scheme is passed through. Spaces, `#` and `%` are escaped in plain paths; an unescaped `#`
    // would start a fragment and cut off the file name.
    const std::pair<std::string_view, std::string_view> uris[] = {
        {"/Users/a/My Pics/#1.png", "file:/Users/a/My%20Pics/%231.png"},
        {"C:\\img\\a.png", "file:C:/img/a.png"},
        {"smb://host/a.png", "smb://host/a.png"},
        {"50%.png", "file:50%25.png"},
    };
    for (const auto& [path, uri] : uris) {
        png.link = std::string(path);
        EXPECT_EQ(ex::link_uri(png), uri) << path;
    }

    // Without embedding, the bytes are left out and the stored state changes with them, so the
    // link is the one way to the image.
    ex::IdmlExportOptions linked{.embed_images = false};
    ex::Ex state(f.doc, linked);
    el = state.image_el(png, g);
    EXPECT_EQ(el.prop_el("Contents"), nullptr);
    EXPECT_EQ(el.child("Link")->get("StoredState"), "Normal");

    velmora_doc::Asset pdf;
    pdf.mime = "application/pdf";
    EXPECT_EQ(state.image_el(pdf, item::Graphic{}).child("PDFAttribute"), nullptr);
    // Pages count from 0 in the document and from 1 in the output, so 2 is written as "3". When no
    // page is set, the element is omitted.
    pdf.page = 2;
    el = state.image_el(pdf, item::Graphic{});
    EXPECT_EQ(el.name, "PDF");
    EXPECT_FALSE(el.get("ActualPpi").has_value());
    EXPECT_EQ(el.child("PDFAttribute")->get("PageNumber"), "3");

    // A frame shows its image; a missing asset leaves the frame empty.
    f.doc.assets.insert_or_assign(0x50, png);
    item::Item frame = rect_item(3);
    frame.content = g;
    EXPECT_NE(f.write(frame).child("Image"), nullptr);
    // Default fitting writes nothing; setting `fit_align` below is what brings the element in,
    // even with no image to fit.
    EXPECT_EQ(f.write(frame).child("FrameFittingOption"), nullptr);
    g.asset = 0x99;
    g.fit_align = 0;
    frame.content = g;
    el = f.write(frame);
    EXPECT_EQ(el.child("Image"), nullptr);
    ASSERT_NE(el.child("FrameFittingOption"), nullptr);
    EXPECT_EQ(el.child("FrameFittingOption")->get("FittingAlignment"), "TopLeftAnchor");
    EXPECT_EQ(el.child("FrameFittingOption")->get("TopCrop"), "0");
}

}  // namespace

namespace {

namespace attrs = velmora_doc::attrs;

TEST(IdmlExportChars, SetKeysOnly) {
    ItemFixture f;
    El el("CharacterStyleRange");
    std::vector<El> props;
    // `char_attrs` adds simple values to the element, collects typed values in `props`, and
    // records fonts in `fonts_used`. An unset key must leave all three untouched, because writing
    // a default would override what the range inherits from its style.
    f.state.char_attrs(el, props, attrs::CharAttrs{});
    EXPECT_TRUE(el.attrs.empty());
    EXPECT_TRUE(props.empty());
    EXPECT_TRUE(f.state.fonts_used.empty());

    attrs::CharAttrs a;
    a.font_family = "Source Serif 4";
    // Set but left at its default, leading means automatic. It is written as an enumeration,
    // whereas a number of points is written as a unit in the second half of the test.
    a.leading = attrs::Leading{};
    a.kerning = attrs::Kerning::manual(25);
    a.h_scale = 0.9;
    a.tsume = 0.25;
    // Automatic has no single marker: it is -1 for the aki and -9999 for the underline weight.
    a.leading_aki = attrs::AutoNumber::automatic();
    a.underline_weight = attrs::AutoNumber::automatic();
    // An empty colour name means the colour of the text, while a name that matches no swatch falls
    // back to "Swatch/None".
    a.underline_color = "";
    a.strikethrough_color = "nothing";
    // An empty list is different from an unset one: it states that no features are chosen, so the
    // full set of 17 attributes is written with their default values.
    a.otf_features = std::vector<std::string>{};
    // Each name is escaped before the ids are joined with spaces.
    a.conditions = std::vector<std::string>{"Print", "A:B%"};
    // An empty ruby text switches the flag off but is still written, so it replaces an inherited
    // text.
    a.ruby = "";
    a.kenten = true;
    a.kenten_character = "x";
    a.language = "German: 2006 Reform";
    f.state.char_attrs(el, props, a);
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].name, "AppliedFont");
    EXPECT_EQ(props[0].get("type"), "string");
    EXPECT_EQ(props[0].text_content(), "Source Serif 4");
    EXPECT_EQ(props[1].get("type"), "enumeration");
    EXPECT_EQ(props[1].text_content(), "Auto");
    // With a family but no style, the font is recorded under "Regular" for the list of used fonts,
    // yet no `FontStyle` is written to the range.
    EXPECT_EQ(f.state.fonts_used.at("Source Serif 4"), std::set<std::string>{"Regular"});
    EXPECT_FALSE(el.get("FontStyle").has_value());
    EXPECT_EQ(el.get("KerningValue"), "25");
    EXPECT_FALSE(el.get("KerningMethod").has_value());
    EXPECT_EQ(el.get("HorizontalScale"), "90");
    EXPECT_EQ(el.get("Tsume"), "25");
    EXPECT_EQ(el.get("LeadingAki"), "-1");
    EXPECT_EQ(el.get("UnderlineWeight"), "-9999");
    EXPECT_EQ(el.get("UnderlineColor"), "Text Color");
    EXPECT_EQ(el.get("StrikeThruColor"), "Swatch/None");
    EXPECT_EQ(el.get("AppliedConditions"), "Condition/Print Condition/A%3aB%25");
    EXPECT_EQ(el.get("RubyFlag"), "false");
    EXPECT_EQ(el.get("RubyString"), "");
    EXPECT_EQ(el.get("AppliedLanguage"), "$ID/German: 2006 Reform");
    EXPECT_EQ(el.get("KentenKind"), "Custom");
    EXPECT_EQ(el.get("KentenCustomCharacter"), "x");
    std::size_t otf = 0;
    for (const auto& [k, v] : el.attrs) otf += k.starts_with("OTF");
    EXPECT_EQ(otf, 17u);
    EXPECT_EQ(el.get("OTFContextualAlternate"), "true");
    EXPECT_EQ(el.get("OTFLocale"), "true");
    EXPECT_EQ(el.get("OTFFraction"), "false");
    EXPECT_EQ(el.get("OTFFigureStyle"), "Default");
    EXPECT_EQ(el.get("OTFStylisticSets"), "0");

    // A new element and a new list are used because the function appends and would mix these
    // values with the earlier ones.
    El second("CharacterStyleRange");
    attrs::CharAttrs b;
    b.leading = attrs::Leading::points(14.4);
    b.kerning = attrs::Kerning::None{};
    // A leading minus switches a feature off. Stylistic sets form a bit mask in which ss01 is 1
    // and ss03 is 4, so together they give 5. Number width and number style are separate features
    // but share one attribute, whichever comes first in the list.
    b.otf_features = std::vector<std::string>{"-calt", "ss01", "ss03", "tnum", "onum"};
    std::vector<El> more;
    f.state.char_attrs(second, more, b);
    EXPECT_EQ(more.at(0).get("type"), "unit");
    EXPECT_EQ(more.at(0).text_content(), "14.4");
    EXPECT_EQ(second.get("KerningMethod"), "None");
    EXPECT_EQ(second.get("OTFContextualAlternate"), "false");
    EXPECT_EQ(second.get("OTFStylisticSets"), "5");
    EXPECT_EQ(second.get("OTFFigureStyle"), "TabularOldstyle");
}

}  // namespace

namespace {

// Gives the first property with that name or nullptr. The pointer refers to an element of the
// vector, so it must not be used after more properties are appended.
const El* prop_named(const std::vector<El>& props, std::string_view name) {
    for (const El& p : props) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

TEST(IdmlExportParas, SetKeysNumberingHyphenationAndLists) {
    ItemFixture f;
    El el("ParagraphStyleRange");
    std::vector<El> props;
    f.state.para_attrs(el, props, attrs::ParaAttrs{}, std::nullopt);
    EXPECT_TRUE(el.attrs.empty());
    EXPECT_TRUE(props.empty());

    attrs::ParaAttrs a;
    // Numbering has three states: unset writes nothing, a number restarts there, and an explicit
    // none continues the previous list. The last one is checked at the end of this test.
    a.start_at = base::json::Nullable<std::uint32_t>::set(3u);
    a.list_name = "";
    a.grid_align = attrs::GridAlign::None;
    a.hyph_weight = 0.45;
    a.word_space_desired = 1.0;
    // A list that is set but empty still gives an element without children, which replaces
    // inherited nested styles; leaving it out would keep them.
    a.nested_styles = std::vector<attrs::NestedStyle>{};
    // No alignment character is given, so a full stop is written for it.
    a.tabs = std::vector<attrs::TabStop>{{.position = 36, .align = attrs::TabAlign::Char}};
    // A count of 0 stands for all columns and is written as the word "All" with an enumeration
    // type instead of a number.
    a.span_columns = attrs::span_columns::Split{0};
    a.bullet_char = "\u2022";
    // This style is written with the ordinary decimal format text.
    a.number_style = attrs::NumberStyle::Symbols;
    // A rule that is off still writes its settings, so it can switch off a rule inherited from the
    // style.
    a.rule_above = attrs::Rule{};
    a.rule_below = attrs::Rule{.on = true, .color = "Nowhere"};
    // Unlike `start_at`, an explicit none for this key and for the kashida width writes nothing at
    // all.
    a.kinsoku = base::json::Nullable<velmora_doc::cjk::Kinsoku>::none();
    a.paragraph_kashida_width = base::json::Nullable<double>::none();
    // The tab character is written as the two characters `^t`, while the existing `^#` is kept as
    // it is.
    a.number_expression = "^#.\t";
    f.state.para_attrs(el, props, a, std::nullopt);
    EXPECT_EQ(el.get("NumberingContinue"), "false");
    EXPECT_EQ(el.get("NumberingStartAt"), "3");
    EXPECT_EQ(el.get("AppliedNumberingList"), "NumberingList/$ID/[Default]");
    EXPECT_EQ(el.get("GridAlignment"), "None");
    EXPECT_FALSE(el.get("GridAlignFirstLineOnly").has_value());
    EXPECT_EQ(el.get("HyphenWeight"), "5");
    EXPECT_EQ(el.get("DesiredWordSpacing"), "100");
    EXPECT_EQ(el.get("SpanColumnType"), "SplitColumns");
    EXPECT_EQ(el.get("RuleAbove"), "false");
    EXPECT_EQ(el.get("RuleAboveWidth"), "ColumnWidth");
    EXPECT_EQ(el.get("NumberingExpression"), "^#.^t");
    EXPECT_FALSE(el.get("ParagraphKashidaWidth").has_value());
    EXPECT_EQ(prop_named(props, "KinsokuSet"), nullptr);
    ASSERT_NE(prop_named(props, "AllNestedStyles"), nullptr);
    EXPECT_EQ(prop_named(props, "AllNestedStyles")->get("type"), "list");
    EXPECT_TRUE(prop_named(props, "AllNestedStyles")->children.empty());
    const El* tab = prop_named(props, "TabList")->child("ListItem");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->child("Alignment")->text_content(), "CharacterAlign");
    EXPECT_EQ(tab->child("AlignmentCharacter")->text_content(), ".");
    EXPECT_EQ(prop_named(props, "SpanSplitColumnCount")->get("type"), "enumeration");
    EXPECT_EQ(prop_named(props, "SpanSplitColumnCount")->text_content(), "All");
    // The bullet is written as its decimal code point: 0x2022 is 8226.
    EXPECT_EQ(prop_named(props, "BulletChar")->get("BulletCharacterValue"), "8226");
    EXPECT_EQ(prop_named(props, "NumberingFormat")->text_content(), "1, 2, 3, 4...");
    EXPECT_EQ(prop_named(props, "RuleAboveColor")->get("type"), "string");
    EXPECT_EQ(prop_named(props, "RuleBelowColor")->text_content(), "Swatch/None");
    std::vector<std::string> order;
    for (const El& p : props) order.push_back(p.name);
    // The order of the properties is fixed by the exporter and does not follow the order of
    // assignment above, so adding a property means choosing its place in this list.
    EXPECT_EQ(order, (std::vector<std::string>{"AllNestedStyles", "SpanSplitColumnCount", "RuleAboveColor",
                                               "RuleBelowColor", "TabList", "NumberingFormat", "BulletChar"}));

    El cont("ParagraphStyleRange");
    attrs::ParaAttrs b;
    b.start_at = base::json::Nullable<std::uint32_t>::none();
    f.state.para_attrs(cont, props, b, std::nullopt);
    EXPECT_EQ(cont.get("NumberingContinue"), "true");
    EXPECT_FALSE(cont.get("NumberingStartAt").has_value());
}

TEST(IdmlExportParas, DropCaps) {
    ItemFixture f;
    // Returns copies of the element and its properties, so the pointers taken from them below stay
    // valid as long as the bindings do.
    const auto nested_of = [&](const attrs::ParaAttrs& a, std::optional<std::string_view> style) {
        El el("ParagraphStyleRange");
        std::vector<El> props;
        f.state.para_attrs(el, props, a, style);
        return std::make_pair(el, props);
    };
    attrs::ParaAttrs a;
    a.drop_cap_style = "Initial";
    // A drop cap style has no attribute of its own. It becomes a nested style that runs once and
    // ends with the drop cap, even when the paragraph sets no nested styles.
    auto [el, props] = nested_of(a, std::nullopt);
    const El* list = prop_named(props, "AllNestedStyles");
    ASSERT_NE(list, nullptr);
    const auto items = list->find_all("ListItem");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->child("AppliedCharacterStyle")->text_content(), "CharacterStyle/Initial");
    EXPECT_EQ(items[0]->child("Delimiter")->text_content(), "Dropcap");
    EXPECT_EQ(items[0]->child("Delimiter")->get("type"), "enumeration");
    EXPECT_EQ(items[0]->child("Repetition")->text_content(), "1");
    EXPECT_EQ(items[0]->child("Inclusive")->text_content(), "true");

    attrs::ParaAttrs none;
    // "[None]" is an explicit choice of no style and wins over "Initial" in the nested style that
    // covers the drop cap.
    none.drop_cap_style = "[None]";
    attrs::NestedStyle dropcap;
    dropcap.style = "Initial";
    dropcap.until = attrs::NestedUntil(attrs::nested_until::Dropcap{});
    none.nested_styles = std::vector<attrs::NestedStyle>{dropcap};
    auto [el2, props2] = nested_of(none, std::nullopt);
    EXPECT_EQ(prop_named(props2, "AllNestedStyles")->child("ListItem")->child("AppliedCharacterStyle")->text_content(),
              "CharacterStyle/$ID/[No character style]");
    none.nested_styles.reset();
    // With no nested styles to override, "[None]" adds no entry and the list is left out.
    auto [el3, props3] = nested_of(none, "[Basic Paragraph]");
    EXPECT_EQ(prop_named(props3, "AllNestedStyles"), nullptr);

    attrs::ParaAttrs detail;
    detail.drop_cap_scale_descenders = true;
    // The attribute combines two flags, 1 for left alignment and 2 for scaling descenders. Only
    // the second is set here, so the first comes from the paragraph defaults, giving 3 or 2.
    // Reading the default keeps the test valid if it changes.
    const bool default_left = attrs::ParaProps::defaults().drop_cap_align_left;
    EXPECT_EQ(nested_of(detail, std::nullopt).first.get("DropcapDetail"), default_left ? "3" : "2");
}

}  // namespace
