// JSON forms of the records inside the document root: what a short form
// reads as (written back compactly), and what is refused.
#include <gtest/gtest.h>

#include <string>

#include "doc/codec/tests/helpers.hpp"

namespace velmora_doc {
namespace {

using base::json::testing::compact;
using base::json::testing::read_error;
using base::json::testing::reread;
using base::json::testing::tree;

// One row of the tables below. Input and expected output share a row, whether the input is
// accepted or refused.
struct Reread {
    std::string_view in;
    std::string_view out;  // compact text, or "error: " and the reading error
};

// Runs each row for the record type T: the input is read and written back compactly, and a refusal
// comes out as text too, so both kinds of outcome need just one comparison. The input is printed
// on failure, as the rows have no names.
template <class T>
void expect_rereads(std::initializer_list<Reread> cases) {
    for (const Reread& c : cases) EXPECT_EQ(reread<T>(c.in), c.out) << c.in;
}

TEST(SettingsJson, EmptyObjectIsTheDefaultSetupAndWritesTwentyFourKeys) {
    const auto read = base::json::testing::read_json<DocSettings>("{}");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, DocSettings{});
    EXPECT_TRUE(read->glyph_fallback);
    auto value = base::json::to_value(*read).value();
    // The settings have 27 values in the array form used further down; the three named in the loop
    // are left out here, which leaves 24.
    EXPECT_EQ(value.as_object().size(), 24u);
    for (const char* left_out : {"rightToLeftBinding", "lists", "primaryStory"}) {
        EXPECT_EQ(value.find(left_out), nullptr) << left_out;
    }
    // An empty array leaves all the values at their defaults, just as an empty object does. With
    // one element only the first value, the intent, is set.
    EXPECT_EQ(reread<DocSettings>("[]"), compact(DocSettings{}));
    DocSettings web;
    web.intent = Intent::Web;
    EXPECT_EQ(reread<DocSettings>(R"(["web"])"), compact(web));
}

TEST(SettingsJson, KeysReadTheirValuesOrAreRefused) {
    // Builds the expected settings in code and compares compact texts, so the keys not mentioned
    // in the JSON must agree as well. The unknown key x is skipped, whatever its value.
    DocSettings s;
    s.page_width = 600;
    s.primary_story = std::nullopt;
    s.glyph_fallback = false;
    EXPECT_EQ(reread<DocSettings>(R"({"pageWidth": 600, "primaryStory": null, "glyphFallback": false, "x": [1]})"),
              compact(s));
    // The messages name the value at fault and not the path to it, so an error inside grid reads
    // as it would at the top level. Lists of fixed length have two messages: too short names the
    // length wanted, too long asks for fewer elements. Colour channels stop at 255, and
    // whole-number settings refuse fractions.
    const std::pair<std::string_view, std::string_view> refused[] = {
        {R"({"bleed": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
        {R"({"slug": [1, 2, 3, 4, 5]})", "invalid length 5, expected fewer elements in array"},
        {R"({"pasteboard": [1]})", "invalid length 1, expected an array of length 2"},
        {R"({"marginColor": [1, 2, 3, 4]})", "invalid length 4, expected fewer elements in array"},
        {R"({"slugColor": [1, 2, 256]})", "invalid value: integer `256`, expected u8"},
        {R"({"blendSpace": "RGB"})", "unknown variant `RGB`, expected `cmyk` or `rgb`"},
        {R"({"intent": "screen"})", "unknown variant `screen`, expected one of `print`, `web`, `mobile`"},
        {R"({"chapterNumber": 2.5})", "invalid type: floating point `2.5`, expected u32"},
        {R"({"grid": {"subdivisions": 8.5}})", "invalid type: floating point `8.5`, expected u32"},
        {R"({"grid": {"subdivisions": -1}})", "invalid value: integer `-1`, expected u32"},
        {R"({"baselineGrid": {"relativeTo": "TopOfPage"}})",
         "unknown variant `TopOfPage`, expected `topOfPage` or `topMargin`"},
    };
    for (const auto& [text, error] : refused) EXPECT_EQ(read_error<DocSettings>(text), error) << text;
    // The array form: all 27 values read; one more is refused.
    const std::string values = R"(["print",612,792,true,false,false,[0,0,0,0],[0,0,0,0],"picas","picas",{},{},)"
                               R"([72,72],[255,56,255],[166,40,255],[255,72,103],[100,188,221],1,[],null,1,120,{},)"
                               R"("cmyk",true,false,true)";
    EXPECT_EQ(reread<DocSettings>(values + "]"), compact(DocSettings{}));
    EXPECT_EQ(read_error<DocSettings>(values + ",1]"), "invalid length 28, expected fewer elements in array");
}

TEST(SettingsJson, NestedRecordsKeepTheDefaultsOfKeysLeftOut) {
    // A short array sets values from the front, so [24, 12] changes start and increment and
    // nothing else. An increment of 0 is kept as given.
    expect_rereads<BaselineGrid>({
        {"{}", R"({"start":36.0,"increment":12.0,"relativeTo":"topOfPage","color":[140,205,230],"viewThreshold":0.75})"},
        {"[24, 12]", R"({"start":24.0,"increment":12.0,"relativeTo":"topOfPage","color":[140,205,230],"viewThreshold":0.75})"},
        {R"({"increment": 0, "relativeTo": "topMargin"})",
         R"({"start":36.0,"increment":0.0,"relativeTo":"topMargin","color":[140,205,230],"viewThreshold":0.75})"},
    });
    // Zero subdivisions are read and written unchanged; the reader sets no lower limit beyond that
    // of an unsigned number.
    expect_rereads<DocumentGrid>({
        {"{}", R"({"horizontal":72.0,"vertical":72.0,"subdivisions":8,"color":[200,200,200],"inBack":true})"},
        {R"({"inBack": false, "subdivisions": 0})",
         R"({"horizontal":72.0,"vertical":72.0,"subdivisions":0,"color":[200,200,200],"inBack":false})"},
    });
    expect_rereads<NumberedList>({
        {"{}", R"({"name":"","continueAcrossStories":false})"},
        {R"({"name": "Steps"})", R"({"name":"Steps","continueAcrossStories":false})"},
    });
    // Setting one of the four values leaves the other three at their defaults.
    expect_rereads<AdvancedType>({
        {R"({"superscriptSize": 70})",
         R"({"superscriptSize":70.0,"superscriptPosition":33.3,"subscriptSize":58.3,"subscriptPosition":33.3})"},
    });
}

TEST(RootRecordsJson, LayersAssetsAndColourGroups) {
    // Of a layer's eight values the id, name and colour are required; the five flags are filled in
    // and written out even at their defaults.
    expect_rereads<Layer>({
        {R"({"id": 1, "name": "L", "color": [1, 2, 3]})",
         R"({"id":1,"name":"L","color":[1,2,3],"visible":true,"locked":false,"printable":true,"showGuides":true,"suppressWrapWhenHidden":false})"},
        {R"({"id": 1, "name": "L"})", "error: missing field `color`"},
        {R"({"id": 1, "name": "L", "color": [1, 2]})", "error: invalid length 2, expected an array of length 3"},
        {"[1]", "error: invalid length 1, expected struct Layer with 8 elements"},
    });
    // Page 0 counts as the default and is left out again, while page 2 is written. Null for link
    // or pixels reads as absent, but pixels, when given, must be a pair.
    expect_rereads<Asset>({
        {R"({"id": 4, "name": "d.pdf", "mime": "application/pdf", "page": 2})",
         R"({"id":4,"name":"d.pdf","mime":"application/pdf","page":2})"},
        {R"({"id": 4, "name": "a", "mime": "image/png", "page": 0, "link": null, "pixels": null})",
         R"({"id":4,"name":"a","mime":"image/png"})"},
        {R"({"id": 4, "name": "a", "mime": "m", "pixels": [1]})", "error: invalid length 1, expected a tuple of size 2"},
        {R"({"id": 4, "name": "a", "mime": "m", "page": 4294967296})",
         "error: invalid value: integer `4294967296`, expected u32"},
        {R"({"id": 4, "name": "a"})", "error: missing field `mime`"},
    });
    expect_rereads<ColorGroup>({
        {R"({"name": "G", "swatches": []})", R"({"name":"G","swatches":[]})"},
        {R"({"name": "G"})", "error: missing field `swatches`"},
    });
    // Even when the text says nothing of the bytes, the member can be followed through its arrow
    // and gives empty content.
    EXPECT_TRUE(base::json::testing::read_json<Asset>(R"({"id": 4, "name": "a", "mime": "m"})")->bytes->empty());
}

TEST(PageJson, PagesAndSpreadsWriteWhatTheirRulesKeep) {
    const std::string margins = R"("margins":{"top":1.0,"bottom":2.0,"inside":3.0,"outside":4.0})";
    // Left without its closing brace, so that each case can add keys of its own before closing the
    // object.
    const std::string bare = R"({"id":3,"width":10.0,"height":20.0,"x":0.0,)" + margins +
                             R"(,"columns":{"count":1,"gutter":12.0})";
    // The side and the parent items flag are written even at their defaults. A null parent, liquid
    // off, rotation 0 and a false overlay flag are read but not written back. In the fourth case
    // the array forms of margins and columns pass, column positions included, and only the capital
    // in Left is refused.
    expect_rereads<page::Page>({
        {bare + "}", bare + R"(,"side":"single","showParentItems":true})"},
        {bare + R"(,"parent":null,"liquid":"off","viewRotation":0,"showParentOverlay":false})",
         bare + R"(,"side":"single","showParentItems":true})"},
        {R"({"id":3,"width":10,"height":20,"x":0,"margins":[1,2,3],"columns":[1,12]})",
         "error: invalid length 3, expected struct Margins with 4 elements"},
        {R"({"id":3,"width":10,"height":20,"x":0,"margins":[1,2,3,4],"columns":[1,12,[0,5]],"side":"Left"})",
         "error: unknown variant `Left`, expected one of `single`, `left`, `right`"},
        {"[3, 10, 20]", "error: invalid length 3, expected struct Page with 15 elements"},
    });
    expect_rereads<page::Columns>({{R"({"count": 2, "gutter": 6, "positions": [0, 50]})",
                                    R"({"count":2,"gutter":6.0,"positions":[0.0,50.0]})"}});
    // A null parent is the same as none, but a parent object must be complete: a prefix without a
    // name is refused. The items key is required even for an empty spread.
    expect_rereads<page::Spread>({
        {R"({"id": 1, "pages": [], "items": [], "parent": null})", R"({"id":1,"pages":[],"items":[],"allowShuffle":true})"},
        {R"({"id": 1, "pages": []})", "error: missing field `items`"},
        {R"({"id": 1, "pages": [], "items": [], "parent": {"prefix": "A"}})", "error: missing field `name`"},
    });
}

TEST(PageJson, GuidesSectionsTransitionsAndLiquidRules) {
    expect_rereads<page::Guide>({
        {R"({"orientation": "vertical", "position": 5})",
         R"({"orientation":"vertical","position":5.0,"spread":false,"locked":false})"},
        {R"({"position": 5})", "error: missing field `orientation`"},
    });
    // Only start is required, and it must be a whole number. A null startNumber is dropped, and a
    // prefix is written only when there is one, unlike the flag that says whether to include it.
    expect_rereads<page::Section>({
        {R"({"start": 0})", R"({"start":0,"style":"arabic","includePrefix":false})"},
        {R"({"start": 2, "startNumber": null, "prefix": "A-"})",
         R"({"start":2,"style":"arabic","prefix":"A-","includePrefix":false})"},
        {R"({"start": 1.5})", "error: invalid type: floating point `1.5`, expected u64"},
        {"[]", "error: invalid length 0, expected struct Section with 6 elements"},
    });
    expect_rereads<page::PageTransition>({
        {R"({"kind": "dissolve"})", R"({"kind":"dissolve","duration":1.0,"horizontal":false})"},
        {R"({"kind": "ZoomIn"})",
         "error: unknown variant `ZoomIn`, expected one of `blinds`, `box`, `comb`, `cover`, `dissolve`, `fade`, "
         "`push`, `split`, `uncover`, `wipe`, `zoomIn`, `zoomOut`"},
    });
    // Goes through the names one by one, since a plain enum is written as a bare string and must
    // come back exactly as it went in.
    for (const char* name : {"off", "scale", "reCenter", "guideBased", "objectBased", "controlledByParent"}) {
        const std::string quoted = std::string("\"") + name + "\"";
        EXPECT_EQ(reread<page::LiquidRule>(quoted), quoted);
    }
    // Differs from reCenter in the case of one letter. The helper gives "(read)" when reading
    // succeeds, so any other text means the name was refused.
    EXPECT_NE(read_error<page::LiquidRule>(R"("recenter")"), "(read)");
}

// Margins are given as top, bottom, inside, outside, and the page side decides which of the last
// two is on the left. Rectangles are left, top, right, bottom.
TEST(PageGeometry, MarginAreaFollowsThePageSide) {
    page::Page p;
    p.x = 612;
    p.width = 612;
    p.height = 792;
    p.margins = {36, 36, 54, 36};
    p.columns = {2, 12, std::nullopt};
    p.side = page::PageSide::Right;
    // On a right page the inside margin is at the left: 612 + 54 = 666, and the right edge is 612
    // + 612 - 36 = 1188. The height runs from 36 to 792 - 36 = 756.
    EXPECT_EQ(p.margin_rect(), (velmora_geom::Rect{666, 36, 1188, 756}));
    // The area is 1188 - 666 = 522 wide. Less one gutter of 12 that leaves 510, or 255 for each of
    // the two columns: 666 to 921, then 933 to 1188.
    EXPECT_EQ(p.column_rects(),
              (std::vector<velmora_geom::Rect>{{666, 36, 921, 756}, {933, 36, 1188, 756}}));
    p.side = page::PageSide::Left;
    p.x = 0;
    // On a left page the margins change places: the outside 36 is at the left and the inside 54 at
    // the right, giving 612 - 54 = 558.
    EXPECT_EQ(p.margin_rect(), (velmora_geom::Rect{36, 36, 558, 756}));
    p.margins = {500, 500, 400, 400};
    // The margins overlap: the right edge would be 612 - 400 = 212, left of 400, and the bottom
    // 792 - 500 = 292, above 500. Both are held at the opposite edge, so the area is empty and not
    // inverted.
    EXPECT_EQ(p.margin_rect(), (velmora_geom::Rect{400, 500, 400, 500}));

    const velmora_geom::Rect area{0, 0, 100, 10};
    // The column count is held between 1 and 216: 0 gives one column and 500 gives 216.
    EXPECT_EQ(page::column_rects(area, 0, 10).size(), 1u);
    EXPECT_EQ(page::column_rects(area, 500, 0).size(), 216u);
    // Two gutters of 80 need more than the 100 available, so the column width becomes 0 instead of
    // negative. The gutters are still applied, which puts the third column at 2 * 80 = 160, beyond
    // the area's right edge.
    const auto narrow = page::column_rects(area, 3, 80);
    EXPECT_EQ(narrow[2], (velmora_geom::Rect{160, 0, 160, 10}));

    page::Spread s;
    s.pages = {p, p};
    s.pages[0].height = 792;
    s.pages[1].height = 800;
    // Both pages are copies with x at 0, so they must be placed side by side before bounds() is
    // asked. The result is 612 + 612 = 1224 wide and as high as the taller page, 800.
    s.arrange_pages();
    EXPECT_EQ(s.bounds(), (velmora_geom::Rect{0, 0, 1224, 800}));
    // Positions outside the spread go to the nearest page: -5 gives the first, 5000 the last. 700
    // lies past 612 and so falls on the second.
    EXPECT_EQ(s.page_at_x(-5), 0u);
    EXPECT_EQ(s.page_at_x(700), 1u);
    EXPECT_EQ(s.page_at_x(5000), 1u);
    EXPECT_EQ(page::Spread{}.bounds(), velmora_geom::Rect{});
}

TEST(SelectionJson, SpreadReferencesReadBothOrdersAndSelectionsWriteSortedTrees) {
    // The kind and the index sit side by side as two keys. Either may come first, other keys are
    // skipped, and both are required. When both are missing the kind is reported.
    expect_rereads<edit::SpreadRef>({
        {R"({"index": 2, "kind": "parent"})", R"({"kind":"parent","index":2})"},
        {R"({"kind": "doc", "index": 1, "note": "x"})", R"({"kind":"doc","index":1})"},
        {R"(["parent", 0])", R"({"kind":"parent","index":0})"},
        {R"({"kind": "doc"})", "error: missing field `index`"},
        {"{}", "error: missing field `kind`"},
        {R"({"kind": "page", "index": 0})", "error: unknown variant `page`, expected `doc` or `parent`"},
        {R"({"kind": "doc", "index": -1})", "error: invalid value: integer `-1`, expected u64"},
        {"[\"doc\"]", "error: invalid length 1, expected adjacently tagged enum SpreadRef"},
    });
    EXPECT_EQ(edit::SpreadRef::parent(5).debug(), "Parent(5)");

    // The tree form sorts keys by name, so content comes before items here, and anchor before
    // focus and story below, whatever the order of the members.
    EXPECT_EQ(tree(selection::Selection{}), R"({"content":false,"items":[]})");
    selection::Selection caret;
    // A caret is a text selection whose anchor and focus are equal. The unset frame and cell are
    // left out.
    caret.text = selection::TextSel{.story = 4, .anchor = 7, .focus = 7};
    EXPECT_EQ(tree(caret), R"({"content":false,"items":[],"text":{"anchor":7,"focus":7,"story":4}})");
    // Sets all the optional parts at once. Page 0 is written because the member holds a value:
    // absence is decided by being unset and not by being zero, unlike the page of an asset. The
    // cell address lists table, row and column, seen as 1, 2 and 3 in the text.
    selection::Selection full{.items = {3},
                              .content = true,
                              .anchors = {{{3, 0, 2}}},
                              .text = selection::TextSel{4, 1, 5, 3, selection::CellAddr{1, 2, 3}},
                              .cells = selection::TableSel{4, 1, table::CellRange{0, 0, 1, 1}},
                              .key = 3,
                              .page = 0};
    EXPECT_EQ(tree(full),
              R"({"anchors":[[3,0,2]],"cells":{"range":{"c0":0,"c1":1,"r0":0,"r1":1},"story":4,"table":1},)"
              R"("content":true,"items":[3],"key":3,"page":0,)"
              R"("text":{"anchor":1,"cell":{"col":3,"row":2,"table":1},"focus":5,"frame":3,"story":4}})");
}

// Looks presets up by index, so adding or moving one shifts the checks after it as well as the
// count of 17.
TEST(PresetJson, SeventeenPresetsInTheirOrder) {
    const auto table = build::presets();
    ASSERT_EQ(table.size(), 17u);
    EXPECT_EQ(tree(table.front()), R"({"height":792.0,"intent":"print","name":"Letter","units":"picas","width":612.0})");
    // These sizes are compared exactly, not within a tolerance, so even a change in the last digit
    // from another way of computing them fails.
    EXPECT_EQ(table[4].width, 841.8897637795277);
    EXPECT_EQ(table[4].height, 1190.5511811023623);
    EXPECT_EQ(table[5].width, 595.2755905511812);
    EXPECT_EQ(table[6].width, 419.52755905511816);
    EXPECT_EQ(table[7].width, 297.6377952755906);
    EXPECT_EQ(table[8].width, 498.8976377952756);
    EXPECT_EQ(table[8].height, 708.6614173228347);
    // The name contains the multiplication sign, not the letter x, and must match for a lookup by
    // name.
    EXPECT_EQ(table[11].name, "Web 1920 \u00d7 1080");
    EXPECT_EQ(table[16].name, "Tablet 1024 \u00d7 1366");
    EXPECT_EQ(table[16].intent, Intent::Mobile);
    EXPECT_GT(table[9].width, table[9].height);
    // Eight characters are enough to show that a list of presets is written as an array of objects
    // whose first sorted key is height.
    EXPECT_EQ(tree(std::vector<build::Preset>(table.begin(), table.end())).substr(0, 8), R"([{"heigh)");
}

TEST(LinksJson, HyperlinksAndBookmarks) {
    // The source and the destination are both tagged by kind, but differ in layout: a source has
    // its values beside the tag, while a destination keeps its one value under value. The kind
    // also decides the type of that value, so a page needs an unsigned number and the string "3"
    // is refused. The path under in may mix object and array steps; it is written as objects, and
    // left out when not given.
    expect_rereads<Hyperlink>({
        {R"({"id": 1, "name": "a", "source": {"kind": "item", "id": 3}, "dest": {"value": "u", "kind": "url"}, "color": 1})",
         R"({"id":1,"name":"a","source":{"kind":"item","id":3},"dest":{"kind":"url","value":"u"}})"},
        {R"({"id": 1, "name": "a", "source": {"story": 5, "end": 12, "start": 0, "kind": "text"}, "dest": {"kind": "page", "value": 0}})",
         R"({"id":1,"name":"a","source":{"kind":"text","story":5,"start":0,"end":12},"dest":{"kind":"page","value":0}})"},
        // Text in a footnote of the story, and in a cell of a table in another note.
        {R"({"id": 1, "name": "a", "source": {"kind": "text", "story": 5, "start": 0, "end": 4, "in": [{"id": 2, "kind": "note"}]}, "dest": ["url", "u"]})",
         R"({"id":1,"name":"a","source":{"kind":"text","story":5,"start":0,"end":4,"in":[{"kind":"note","id":2}]},"dest":{"kind":"url","value":"u"}})"},
        {R"({"id": 1, "name": "a", "source": ["text", 5, 0, 4, [["note", 1], ["cell", 3, 0, 1]]], "dest": ["url", "u"]})",
         R"({"id":1,"name":"a","source":{"kind":"text","story":5,"start":0,"end":4,"in":[{"kind":"note","id":1},{"kind":"cell","table":3,"row":0,"col":1}]},"dest":{"kind":"url","value":"u"}})"},
        {R"({"id": 1, "name": "a", "source": {"kind": "text", "story": 5, "start": 0, "end": 4, "in": [{"kind": "row", "id": 2}]}, "dest": ["url", "u"]})",
         "error: unknown variant `row`, expected `note` or `cell`"},
        {R"({"id": 1, "name": "a", "source": {"kind": "text", "story": 5, "start": 0, "end": 4, "in": [{"kind": "cell", "table": 2}]}, "dest": ["url", "u"]})",
         "error: missing field `row`"},
        {R"({"id": 1, "name": "a", "source": {"kind": "item", "id": 3}})", "error: missing field `dest`"},
        {R"({"id": 1, "name": "a", "source": {"kind": "frame", "id": 3}, "dest": ["url", "u"]})",
         "error: unknown variant `frame`, expected `item` or `text`"},
        {R"({"id": 1, "name": "a", "source": {"kind": "text", "story": 5}, "dest": ["url", "u"]})",
         "error: missing field `start`"},
        {R"({"id": 1, "name": "a", "source": ["item", 3], "dest": {"kind": "page", "value": -1}})",
         "error: invalid value: integer `-1`, expected u64"},
        {R"({"id": 1, "name": "a", "source": ["item", 3], "dest": {"kind": "page", "value": "3"}})",
         "error: invalid type: string \"3\", expected u64"},
        {R"({"id": 1, "name": "a", "source": ["item", 3], "dest": {"kind": "ftp", "value": "x"}})",
         "error: unknown variant `ftp`, expected one of `url`, `email`, `page`"},
    });
    // Bookmarks nest to further levels through children. The key is written only where there are
    // some, so a leaf has just its name and page.
    expect_rereads<Bookmark>({
        {R"({"name": "a", "page": 1})", R"({"name":"a","page":1})"},
        {R"({"name": "a", "page": 1, "children": [{"name": "b", "page": 2, "children": [{"name": "c", "page": 3}]}]})",
         R"({"name":"a","page":1,"children":[{"name":"b","page":2,"children":[{"name":"c","page":3}]}]})"},
        {R"({"name": "a"})", "error: missing field `page`"},
    });
}

TEST(TocJson, EntryRulesAndSettings) {
    // A missing level becomes 1, but a given 0 is kept, and 300 is refused because it does not fit
    // in eight bits. The two optional styles are dropped when null.
    expect_rereads<TocEntry>({
        {R"({"style": "H1"})", R"({"style":"H1","level":1,"pageNumber":"after"})"},
        {R"({"style": "H1", "level": 0, "entryStyle": null, "separator": null})",
         R"({"style":"H1","level":0,"pageNumber":"after"})"},
        {R"({"level": 2})", "error: missing field `style`"},
        {R"({"style": "H1", "level": 300})", "error: invalid value: integer `300`, expected u8"},
        {R"({"style": "H1", "pageNumber": "left"})",
         "error: unknown variant `left`, expected one of `after`, `before`, `none`"},
    });
    // An empty title is accepted but a missing one is not: the key is required even when there is
    // nothing to say.
    expect_rereads<Toc>({
        {R"({"story": 2, "title": "", "entries": [], "titleStyle": null})",
         R"({"story":2,"title":"","entries":[],"pageNumbers":false})"},
        {R"({"story": 2, "entries": []})", "error: missing field `title`"},
    });
}

TEST(RootRecordsJson, ConditionsInksXmlAndArticles) {
    // A condition has no defaults; even visible must be given.
    expect_rereads<Condition>({
        {R"({"name": "c", "color": [255, 0, 0], "visible": true})", R"({"name":"c","color":[255,0,0],"visible":true})"},
        {R"({"name": "c", "color": [256, 0, 0], "visible": true})", "error: invalid value: integer `256`, expected u8"},
        {R"({"name": "c", "color": [255, 0], "visible": true})", "error: invalid length 2, expected an array of length 3"},
        {R"({"name": "c", "color": [255, 0, 0]})", "error: missing field `visible`"},
    });
    expect_rereads<InkManager>({
        {"{}", R"({"allToProcess":false,"toProcess":[],"aliases":[]})"},
        {R"({"aliases": [["a"]]})", "error: invalid length 1, expected a tuple of size 2"},
    });
    // The dtd is written only when given, and after the style map, wherever it stood in the input.
    expect_rereads<XmlSettings>({
        {"{}", R"({"root":"","tags":[],"styleMap":[]})"},
        {R"({"root": "R", "dtd": "<!ELEMENT R ANY>", "tags": [{"name": "t", "color": [1, 2, 3]}]})",
         R"({"root":"R","tags":[{"name":"t","color":[1,2,3]}],"styleMap":[],"dtd":"<!ELEMENT R ANY>"})"},
        {R"({"tags": [{"name": "t"}]})", "error: missing field `color`"},
    });
    // Export is true unless the text says otherwise, and it is written either way.
    expect_rereads<Article>({
        {R"({"name": "a", "items": [3, 4]})", R"({"name":"a","items":[3,4],"export":true})"},
        {R"({"name": "a"})", "error: missing field `items`"},
    });
    // These two predicates must agree with what an empty object reads as. For the inks, the root
    // uses this to leave the key out of a document.
    EXPECT_TRUE(base::json::testing::read_json<XmlSettings>("{}")->is_empty());
    EXPECT_TRUE(base::json::testing::read_json<InkManager>("{}")->is_default());
}

}  // namespace
}  // namespace velmora_doc
