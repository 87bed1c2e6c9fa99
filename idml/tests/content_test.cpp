// Colours, page items, stories, attributes and placed graphics of imported
// packages.
#include <gtest/gtest.h>

#include <cmath>

#include "base/utf8.hpp"
#include "doc/attrs/otf.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/xref.hpp"
#include "idml/import/importer.hpp"
#include "idml/import/package.hpp"
#include "idml/media.hpp"
#include "idml/tests/helpers.hpp"

namespace {

namespace import = velmora_idml::import;
namespace item = velmora_doc::item;
namespace sw = velmora_color::swatch;
using velmora_idml::xml::El;
using velmora_idml_test::minimal_parts;
using velmora_idml_test::Parts;
using velmora_idml_test::spread_part;
using velmora_idml_test::zip_of;

// gtest's ASSERT macros need a function returning void, so a parse error is recorded with EXPECT
// and an empty element is handed back. The test then goes on and fails with the parser's message
// on record.
El content_el(std::string_view text) {
    auto root = velmora_idml::xml::parse(text);
    EXPECT_TRUE(root) << (root ? "" : root.error());
    return root ? std::move(*root) : El();
}

import::Importer content_run(std::string_view children, import::LinkReader reader = nullptr) {
    // The children are wrapped in one root because XML allows a single top element. The importer
    // is given the list of the root's child elements, not the root, so a test can write several
    // top-level elements side by side.
    const El root = content_el("<Document>" + std::string(children) + "</Document>");
    import::Importer im = import::Importer::make(std::move(reader));
    const std::vector<El> list = root.cloned_elements();
    im.run(list);
    return im;
}

// The first swatch of that name, or null. The pointer leads into `im.swatches`, so don't hold it
// across a `swatch_ref` call that may add a swatch, as the one for "Color/hidden" does.
const sw::Swatch* content_swatch(const import::Importer& im, std::string_view name) {
    for (const sw::Swatch& s : im.swatches) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

// A missing swatch, or one that is a tint or a gradient, is recorded as a failure and gives a
// default colour, so callers can compare the result without a null check.
velmora_color::Color content_color(const sw::Swatch* s) {
    EXPECT_NE(s, nullptr);
    if (!s) return {};
    const auto* c = std::get_if<sw::SwatchValue::Color>(&s->value.value);
    EXPECT_NE(c, nullptr) << s->name;
    return c ? c->color : velmora_color::Color{};
}

// --- colours -------------------------------------------------------------------------

TEST(IdmlContent, ColoursTintsAndGradients) {
    import::Importer im = content_run(
        "<Color Self=\"Color/k\" Name=\"Key\" ColorValue=\"0 0 0 100\"/>"
        "<Color Self=\"Color/o\" Name=\"Orange\" Space=\"RGB\" ColorValue=\"255 128 0\"/>"
        "<Color Self=\"Color/short\" Name=\"Short\" Space=\"RGB\" ColorValue=\"10 20\"/>"
        "<Color Self=\"Color/g1\" Name=\"Gold\" ColorValue=\"0 20 90 0\"/>"
        "<Color Self=\"Color/g2\" Name=\"Gold\" ColorValue=\"0 30 100 5\"/>"
        "<Color Self=\"Color/b\" Name=\"Blue\" ColorValue=\"100 50 0 0\"/>"
        "<Color Self=\"Color/c\" Name=\"C=0 M=0 Y=0 K=50\" ColorValue=\"0 0 0 50\"/>"
        "<Color Self=\"Color/hidden\" Name=\"H\" Visible=\"false\" ColorValue=\"0 0 0 30\"/>"
        "<Color Self=\"Color/hidden2\" Name=\"H2\" Visible=\"false\" ColorValue=\"0 0 0 30\"/>"
        "<Tint Self=\"Tint/b\" BaseColor=\"Color/b\" TintValue=\"40\"/>"
        "<Tint Self=\"Tint/g\" BaseColor=\"Color/g2\" TintValue=\"50\"/>"
        "<Tint Self=\"Tint/k\"/>"
        "<Gradient Self=\"Gradient/m\" Name=\"Mid\">"
        "<GradientStop StopColor=\"Color/k\" Location=\"0\" Midpoint=\"50\"/>"
        "<GradientStop StopColor=\"Tint/b\" Location=\"50\" Midpoint=\"30\"/>"
        "<GradientStop StopColor=\"Gradient/m\" Location=\"100\" Midpoint=\"70\"/></Gradient>"
        "<Gradient Self=\"Gradient/u\"><GradientStop Location=\"0\"/></Gradient>"
        "<Ink Name=\"Process Cyan\" ConvertToProcess=\"true\"/>"
        "<Ink Name=\"Spot\" ConvertToProcess=\"true\" AliasInkName=\"Spot\"/>"
        "<DashedStrokeStyle Self=\"d\" Name=\"Dash\" DashArray=\"3 2\"/>"
        "<StripedStrokeStyle Self=\"s\" Name=\"Stripe\" StripeArray=\"0 30 70\"/>"
        "<ColorGroup Self=\"root\" IsRootColorGroup=\"true\"><ColorGroupSwatch SwatchItemRef=\"Color/b\"/>"
        "</ColorGroup><ColorGroup Self=\"grp\"><ColorGroupSwatch SwatchItemRef=\"Color/g1\"/>"
        "<ColorGroupSwatch SwatchItemRef=\"Color/nothing\"/></ColorGroup>");

    // A colour without a Space is read as CMYK, and its percentages become fractions: "0 0 0 100"
    // gives a black of 1.
    EXPECT_EQ(content_color(content_swatch(im, "Key")), velmora_color::Color::cmyk(0, 0, 0, 1));
    // The colour is kept in a variable because `if_rgb` returns a pointer; taken from the
    // temporary that `content_color` returns, it would dangle after the statement.
    const velmora_color::Color orange_color = content_color(content_swatch(im, "Orange"));
    const auto* orange = orange_color.if_rgb();
    ASSERT_NE(orange, nullptr);
    EXPECT_EQ(orange->r, 1.0f);
    // RGB values are divided by 255, not by 100: 128 / 255 is 0.50196.
    EXPECT_NEAR(orange->g, 0.50196, 1e-5);
    EXPECT_EQ(orange->b, 0.0f);
    // "10 20" has two numbers where RGB needs three, so no swatch is made, and a reference to the
    // colour falls back to "[None]" instead of failing the import.
    EXPECT_EQ(content_swatch(im, "Short"), nullptr);
    EXPECT_EQ(im.swatch_ref("Color/short"), "[None]");
    // Clashing names: the second Gold becomes Gold 2, and its tint follows it.
    EXPECT_EQ(im.swatch_ref("Color/g1"), "Gold");
    EXPECT_EQ(im.swatch_ref("Color/g2"), "Gold 2");
    // An unnamed tint is called after its colour and percentage. The name uses the colour's own
    // "Gold", while `base` has to use the changed "Gold 2", or the tint would hang on the other
    // Gold.
    const auto* gold_tint = std::get_if<sw::SwatchValue::Tint>(&content_swatch(im, "Gold 50%")->value.value);
    ASSERT_NE(gold_tint, nullptr);
    EXPECT_EQ(gold_tint->base, "Gold 2");
    const auto* blue_tint = std::get_if<sw::SwatchValue::Tint>(&content_swatch(im, "Blue 40%")->value.value);
    ASSERT_NE(blue_tint, nullptr);
    EXPECT_EQ(blue_tint->tint, 0.4f);
    // This tint gives neither a base nor a value: they default to "[Black]" and 100%.
    const auto* black_tint = std::get_if<sw::SwatchValue::Tint>(&content_swatch(im, "[Black] 100%")->value.value);
    ASSERT_NE(black_tint, nullptr);
    EXPECT_EQ(black_tint->tint, 1.0f);
    // A name that merely spells out the colour's own CMYK values counts as no name, so `named` is
    // false here and true for "Blue".
    EXPECT_FALSE(content_swatch(im, "C=0 M=0 Y=0 K=50")->named);
    EXPECT_TRUE(content_swatch(im, "Blue")->named);
    // The root group orders: Blue first among the new swatches.
    EXPECT_EQ(im.swatches[4].name, "Blue");
    // Hidden colours get swatches named by value when used; equal values share one.
    EXPECT_EQ(content_swatch(im, "H"), nullptr);
    EXPECT_EQ(im.swatch_ref("Color/hidden"), "C=0 M=0 Y=0 K=30");
    // The count is taken after the first hidden colour has added its swatch. If the second one
    // added another instead of sharing it, the size below would differ.
    const std::size_t count = im.swatches.size();
    EXPECT_EQ(im.swatch_ref("Color/hidden2"), "C=0 M=0 Y=0 K=30");
    EXPECT_EQ(im.swatches.size(), count);
    for (const char* none : {"n", "", "Color/unknown"}) EXPECT_EQ(im.swatch_ref(none), "[None]") << none;

    const auto* mid = std::get_if<sw::SwatchValue::Gradient>(&content_swatch(im, "Mid")->value.value);
    ASSERT_NE(mid, nullptr);
    ASSERT_EQ(mid->gradient.stops.size(), 3u);
    // The file's midpoints are 50, 30 and 70, the model's 0.3, 0.7 and 0.5. A stop takes the
    // midpoint written on the stop after it, since the model keeps it at the start of an interval
    // and IDML at its end. The last stop has no successor and gets 0.5.
    EXPECT_FLOAT_EQ(mid->gradient.stops[0].midpoint, 0.3f);
    EXPECT_FLOAT_EQ(mid->gradient.stops[1].midpoint, 0.7f);
    EXPECT_FLOAT_EQ(mid->gradient.stops[2].midpoint, 0.5f);
    EXPECT_EQ(mid->gradient.stops[2].color, velmora_color::Color::rgb(0, 0, 0));  // another gradient is black
    const auto* tinted = mid->gradient.stops[1].color.if_cmyk();
    ASSERT_NE(tinted, nullptr);
    // Stops hold worked-out colours, not swatch names: a 40% tint of Blue, whose cyan is 1, gives
    // a cyan of 0.4.
    EXPECT_NEAR(tinted->c, 0.4, 1e-6);
    // An unnamed gradient is named on first use, once.
    EXPECT_EQ(im.swatch_ref("Gradient/u"), "Gradient");
    EXPECT_EQ(im.swatch_ref("Gradient/u"), "Gradient");

    // The process ink is passed over although it asks for conversion, and an ink that is its own
    // alias gives no alias entry.
    EXPECT_EQ(im.inks.to_process, std::vector<std::string>{"Spot"});
    EXPECT_TRUE(im.inks.aliases.empty());
    ASSERT_EQ(im.stroke_styles.size(), 2u);
    // Stripe numbers are percentages taken in pairs: 0 and 30 give {0, 0.3}, and the 70 left
    // without a partner is dropped.
    EXPECT_EQ(im.stroke_styles[1].kind, item::StrokeType::stripes({{0.0, 0.3}}));
    ASSERT_EQ(im.color_groups.size(), 1u);
    // One group remains because the root group serves for ordering and is not imported as a group.
    // The other has no Name and gets a default one; its reference to an unknown colour is left
    // out.
    EXPECT_EQ(im.color_groups[0].name, "Color Group");
    EXPECT_EQ(im.color_groups[0].swatches, std::vector<std::string>{"Gold"});
}

// --- page items ----------------------------------------------------------------------

TEST(IdmlContent, PageItems) {
    import::Importer im = content_run(
        "<Layer Self=\"ua\" Name=\"L\"/><Story Self=\"st\"/>"
        "<Spread Self=\"s1\"><Page Self=\"p1\" GeometricBounds=\"0 0 792 612\"/>"
        "<Rectangle Self=\"r\" ItemTransform=\"2 0 0 2 10 20\" Visible=\"False\" Name=\"$ID/\">"
        "<Properties><PathGeometry><GeometryPathType PathOpen=\"True\"><PathPointArray>"
        "<PathPointType Anchor=\"0 0\"/><PathPointType Anchor=\"5\"/><PathPointType Anchor=\"10 0\" "
        "LeftDirection=\"8 1\"/></PathPointArray></GeometryPathType></PathGeometry></Properties></Rectangle>"
        "<Group Self=\"g\"><Button Self=\"b\"/><Oval Self=\"o\" ItemTransform=\"1 0 0 1 5 5\"/>"
        "<Polygon Self=\"p\" Visible=\"false\"/></Group>"
        "<TextFrame Self=\"C\" ParentStory=\"st\" PreviousTextFrame=\"B\"/>"
        "<TextFrame Self=\"A\" ParentStory=\"st\" NextTextFrame=\"B\"/>"
        "<TextFrame Self=\"B\" ParentStory=\"st\" PreviousTextFrame=\"A\" NextTextFrame=\"C\"/>"
        "<TextFrame Self=\"lost\" ParentStory=\"nothing\"/>"
        "</Spread>");
    ASSERT_EQ(im.spreads.size(), 1u);
    const auto& items = im.spreads[0].items;
    // The rectangle, the group and the four text frames; the Page among them is not an item. The
    // indexes used below follow document order.
    ASSERT_EQ(items.size(), 6u);
    const item::Item& rect = *items[0];
    // With no page offset the spread's transform is the identity: check the
    // composition directly as well.
    EXPECT_EQ(rect.xf, velmora_geom::Affine::from_coeffs(2, 0, 0, 2, 10, 20));
    // Booleans are matched by exact case: "False" is not "false", so the rectangle stays visible,
    // while the polygon below, with "false", is hidden. In the same way PathOpen="True" does not
    // open the path.
    EXPECT_FALSE(rect.hidden);
    // The name is "$ID/" alone, and nothing is left once that prefix is taken off.
    EXPECT_EQ(rect.name, "");
    EXPECT_EQ(rect.object_style, "[None]");
    ASSERT_EQ(rect.path.subpaths.size(), 1u);
    EXPECT_TRUE(rect.path.subpaths[0].closed);
    // The second point has one number instead of two and is skipped; the points around it are
    // kept.
    ASSERT_EQ(rect.path.subpaths[0].anchors.size(), 2u);

    const item::Group* group = items[1]->group();
    ASSERT_NE(group, nullptr);
    // The group holds three elements, but a Button has no counterpart among the items and leaves
    // no gap: the oval moves up to index 0.
    ASSERT_EQ(group->items.size(), 2u);
    EXPECT_EQ(group->items[0]->shape, item::Shape::Oval);
    EXPECT_TRUE(group->items[1]->hidden);
    // The group takes its id before its children are read, so a parent's id is lower than theirs
    // here.
    EXPECT_LT(items[1]->id, group->items[0]->id);

    const El composed = content_el("<Rectangle ItemTransform=\"2 0 0 2 10 20\"/>");
    // The item's own transform applies first, then the one passed in: a scale of 2 with an offset
    // of 10, 20, moved by 100, 50, keeps the scale and ends at 110, 70.
    const auto made = im.item(composed, velmora_geom::Affine::from_coeffs(1, 0, 0, 1, 100, 50));
    ASSERT_TRUE(made);
    EXPECT_EQ((*made)->xf, velmora_geom::Affine::from_coeffs(2, 0, 0, 2, 110, 70));
    // Five numbers are not a matrix. The attribute is ignored as a whole, not padded with a zero,
    // so just the transform passed in is left.
    const El five = content_el("<Rectangle ItemTransform=\"2 0 0 2 10\"/>");
    EXPECT_EQ((*im.item(five, velmora_geom::Affine::from_coeffs(1, 0, 0, 1, 100, 50)))->xf,
              velmora_geom::Affine::from_coeffs(1, 0, 0, 1, 100, 50));
    EXPECT_FALSE(im.item(content_el("<Button/>"), velmora_geom::Affine::identity()));

    // Threads: recorded C, A, B; threaded A, B, C.
    const velmora_doc::story::Story& threaded = im.stories.at(im.story_map.at("st"));
    // The order comes from the links. A names no previous frame and starts the thread, its next is
    // B, and B's next is C. C itself names just its previous frame.
    const auto id_of = [&](const char* self) { return im.item_map.at(self); };
    EXPECT_EQ(threaded.frames, (std::vector<velmora_doc::ids::ItemId>{id_of("A"), id_of("B"), id_of("C")}));
    // The lost frame gets an empty story of its own.
    const auto* lost = std::get_if<item::TextFrame>(&items[5]->content);
    ASSERT_NE(lost, nullptr);
    // The orphan's story is entered in `story_map` under a made-up key, "#orphan" and the story's
    // id, which keeps it apart from the Self keys. The frame link still holds the ParentStory as
    // written.
    EXPECT_EQ(im.story_map.at("#orphan" + std::to_string(lost->story)), lost->story);
    EXPECT_EQ(im.stories.at(lost->story).text.size(), 0u);
    EXPECT_EQ(im.frame_links.back().parent_story, "nothing");
}

// --- stories -------------------------------------------------------------------------

std::string content_text(const velmora_doc::story::Story& s) { return s.text.str(); }

// One importer builds all the stories here, so its maps keep what earlier calls recorded. That is
// why the checks on `xref_source_map` and `destination_map` can follow the calls that filled them.
TEST(IdmlContent, StoryAssembly) {
    import::Importer im = import::Importer::make(nullptr);
    const El worked = content_el(
        "<Story><ParagraphStyleRange AppliedParagraphStyle=\"ParagraphStyle/Body\" PointSize=\"11\">"
        "<CharacterStyleRange><Content>Hello</Content><Br/></CharacterStyleRange>"
        "<CharacterStyleRange AppliedCharacterStyle=\"CharacterStyle/Em\" Tracking=\"20\">"
        "<Content>World</Content></CharacterStyleRange></ParagraphStyleRange></Story>");
    const velmora_doc::story::Story s = im.story_with_para(3, worked, velmora_doc::story::ParaFormat{});
    EXPECT_EQ(content_text(s), "Hello\nWorld");
    ASSERT_EQ(s.paras.size(), 2u);
    EXPECT_EQ(s.paras[0]->style, "Body");
    EXPECT_EQ(*s.paras[0], *s.paras[1]);
    ASSERT_EQ(s.chars.size(), 2u);
    // The break counts with the run it stands in: "Hello" and the newline make 6. The paragraph
    // range's point size of 11 reaches both runs, while style and tracking come from the second
    // character range alone.
    EXPECT_EQ(s.chars[0]->len, 6u);
    EXPECT_EQ(s.chars[0]->format().style, "[None]");
    EXPECT_EQ(s.chars[0]->format().over.size, 11.0);
    EXPECT_EQ(s.chars[1]->len, 5u);
    EXPECT_EQ(s.chars[1]->format().style, "Em");
    EXPECT_EQ(s.chars[1]->format().over.size, 11.0);
    EXPECT_EQ(s.chars[1]->format().over.tracking, 20.0);

    // Two paragraph ranges: each paragraph takes its own range's format; a
    // nested character range starts again from the paragraph range.
    const velmora_doc::story::Story two = im.story_with_para(
        6, content_el("<Story><ParagraphStyleRange AppliedParagraphStyle=\"ParagraphStyle/A\"><Content>a</Content>"
                      "<Br/></ParagraphStyleRange><ParagraphStyleRange AppliedParagraphStyle=\"ParagraphStyle/B\">"
                      "<CharacterStyleRange Tracking=\"5\"><CharacterStyleRange><Content>b</Content>"
                      "</CharacterStyleRange></CharacterStyleRange></ParagraphStyleRange></Story>"),
        velmora_doc::story::ParaFormat{});
    ASSERT_EQ(two.paras.size(), 2u);
    EXPECT_EQ(two.paras[0]->style, "A");
    EXPECT_EQ(two.paras[1]->style, "B");
    // The outer character range sets a tracking of 5, but the inner one does not inherit it.
    EXPECT_FALSE(two.chars.back()->format().over.tracking);

    // Expected texts are raw UTF-8. NextFrame puts a marker character before the newline, where
    // "Anywhere" leaves a plain newline. A line feed inside Content turns into a character that
    // starts no paragraph, and the mark after "b" is dropped. The text of a cross-reference source
    // gives way to one marker, and the text of the Note and the variable is left out, while that
    // of the XMLElement stays. The literal before "b" is split because "b" is a hex digit and
    // would otherwise join the escape.
    const std::pair<const char*, std::string> cases[] = {
        {"<Story><CharacterStyleRange ParagraphBreakType=\"NextFrame\"><Br/></CharacterStyleRange></Story>",
         "\xEE\x80\x83\n"},
        {"<Story><CharacterStyleRange ParagraphBreakType=\"Anywhere\"><Br/></CharacterStyleRange></Story>", "\n"},
        {"<Story><Content>a&#10;b\xEF\xBB\xBF</Content></Story>", "a\xE2\x80\xA8" "b"},
        {"<Story><CrossReferenceSource Self=\"x\"><CharacterStyleRange><Content>see page 5</Content>"
         "</CharacterStyleRange></CrossReferenceSource></Story>",
         "\xEE\x80\x8C"},
        {"<Story><Note><Content>hidden</Content></Note><TextVariableInstance><Content>v</Content>"
         "</TextVariableInstance><XMLElement><Content>t</Content></XMLElement><?ACE 18?></Story>",
         "t\xEE\x80\x80"},
    };
    // `check()` is run beside the text comparison because a story can have the right text and
    // still hold runs or paragraphs that do not add up to it.
    for (const auto& [xml_text, expected] : cases) {
        const velmora_doc::story::Story c = im.story_with_para(1, content_el(xml_text), velmora_doc::story::ParaFormat{});
        EXPECT_EQ(content_text(c), expected) << xml_text;
        EXPECT_TRUE(c.check()) << xml_text;
    }
    // The source is recorded by story id and offset: story 1, at its very start, where the marker
    // stands.
    EXPECT_EQ(im.xref_source_map.at("x"), (std::pair<velmora_doc::ids::StoryId, std::uint64_t>{1, 0}));

    const velmora_doc::story::Story marks = im.story_with_para(
        7, content_el("<Story><HyperlinkTextDestination Self=\"d1\"/><ParagraphDestination Self=\"d2\" Name=\"B\"/>"
                      "<HyperlinkTextDestination Self=\"d3\" Name=\"C\"/></Story>"),
        velmora_doc::story::ParaFormat{});
    ASSERT_EQ(marks.anchors.size(), 3u);
    // An anchor's id is the story id times 2^24 plus its number in the story, from 1: 7 × 16777216
    // + 3 = 117440515. Stories cannot clash as long as each has fewer than 2^24 anchors.
    EXPECT_EQ(marks.anchors[2]->id, 7u * (std::uint64_t{1} << 24) + 3u);
    // A destination without a Name is given a default one.
    EXPECT_EQ(marks.anchors[0]->name, "Anchor");
    EXPECT_EQ(im.destination_map.at("d3"), marks.anchors[2]->id);

    const velmora_doc::story::Story empty = im.story_with_para(2, content_el("<Story/>"), velmora_doc::story::ParaFormat{});
    // Even an empty story has one paragraph and one run, of length 0, so code that reads the last
    // paragraph or run finds one. `check()` accepts this form.
    EXPECT_EQ(empty.paras.size(), 1u);
    ASSERT_EQ(empty.chars.size(), 1u);
    EXPECT_EQ(empty.chars[0]->len, 0u);
    EXPECT_TRUE(empty.check());

    // A footnote loses the separator text; its marker drops the position.
    const velmora_doc::story::Story noted = im.story_with_para(
        4, content_el("<Story><CharacterStyleRange Position=\"Superscript\"><Content>x</Content>"
                      "<Footnote><Content>\tNote</Content></Footnote></CharacterStyleRange></Story>"),
        velmora_doc::story::ParaFormat{});
    ASSERT_EQ(noted.notes.size(), 1u);
    EXPECT_EQ(content_text(noted.notes[0]->text), "Note");
    // The footnote marker gets a run of its own: "x" keeps the superscript position, and the
    // marker, written inside the same character range, must not have it.
    ASSERT_EQ(noted.chars.size(), 2u);
    EXPECT_FALSE(noted.chars[1]->format().over.position);
    EXPECT_TRUE(noted.check());

    // Anchored items: one inline object; a group holding a text frame is dropped.
    const velmora_doc::story::Story objects = im.story_with_para(
        5, content_el("<Story><Rectangle Self=\"ar\"><AnchoredObjectSetting AnchoredPosition=\"Anchored\" "
                      "VerticalAlignment=\"BottomAlign\" HorizontalAlignment=\"RightAlign\"/></Rectangle>"
                      "<Group><TextFrame/></Group></Story>"),
        velmora_doc::story::ParaFormat{});
    ASSERT_EQ(objects.objects.size(), 1u);
    // A single marker character stands in the text, so the dropped group has left no trace there
    // either.
    EXPECT_EQ(content_text(objects), "\xEE\x80\x8E");
    const auto* custom = std::get_if<velmora_doc::anchored::Custom>(&objects.objects[0]->position);
    ASSERT_NE(custom, nullptr);
    // Bottom and right give the last cell of a grid of three by three, counted from 0: 2 × 3 + 2 =
    // 8.
    EXPECT_EQ(custom->ref_point, 8u);
}

// --- attributes ----------------------------------------------------------------------

TEST(IdmlContent, CharacterAttributes) {
    import::Importer im = import::Importer::make(nullptr);
    // The attributes are put on a bare element, so these checks reach `char_attrs` without a story
    // or styles around them.
    const auto chars = [&](std::string_view attributes) {
        return im.char_attrs(content_el("<R " + std::string(attributes) + "/>"));
    };
    // Tints are percentages brought to the range up to 1: 150 is cut to 1 and 40 gives 0.4. A
    // value of -1 is not cut to 0 but read as the full tint.
    EXPECT_EQ(chars("FillTint=\"-1\"").fill_tint, 1.0f);
    EXPECT_EQ(chars("FillTint=\"150\"").fill_tint, 1.0f);
    EXPECT_EQ(chars("FillTint=\"40\"").fill_tint, 0.4f);
    // A named method wins over KerningValue, so the 50 is ignored. The value counts when it stands
    // alone, as in the -20 two checks below.
    EXPECT_EQ(chars("KerningMethod=\"$ID/Optical\" KerningValue=\"50\"").kerning,
              velmora_doc::attrs::Kerning(velmora_doc::attrs::Kerning::Optical{}));
    EXPECT_EQ(chars("KerningMethod=\"$ID/Metrics - Roman Only\"").kerning, velmora_doc::attrs::Kerning{});
    EXPECT_EQ(chars("KerningValue=\"-20\"").kerning, velmora_doc::attrs::Kerning::manual(-20));
    EXPECT_EQ(chars("HorizontalScale=\"250\"").h_scale, 2.5);
    // The number is a set of bits: 5 is 1 + 4, the first and the third bit, hence "ss01" and
    // "ss03".
    EXPECT_EQ(chars("OTFStylisticSets=\"5\"").otf_features, (std::vector<std::string>{"ss01", "ss03"}));
    // "Default" yields a feature list that is present, whereas no attribute yields none. The
    // difference matters: the first overrides the style, the second leaves it in force.
    EXPECT_TRUE(chars("OTFFigureStyle=\"Default\"").otf_features);
    EXPECT_FALSE(chars("").otf_features);
    // Family and font style share one attribute with a tab between them; the family is the part
    // before the tab. A family that is empty once "$ID/" is gone counts as not given.
    EXPECT_EQ(chars("AppliedFont=\"Minion Pro&#9;Bold\"").font_family, "Minion Pro");
    EXPECT_FALSE(chars("AppliedFont=\"$ID/\"").font_family);
    // -9999 means that no weight is set, so it must not reach the model as a number.
    EXPECT_FALSE(chars("UnderlineWeight=\"-9999\"").underline_weight);
    EXPECT_EQ(chars("UnderlineColor=\"Text Color\"").underline_color, "");
    EXPECT_TRUE(chars("LeadingAki=\"-1\"").leading_aki.is_automatic());
    // These numbers are brought into range, not rejected: 150% is cut to 1, 3.7 loses its
    // fraction, one warichu line becomes the least count of 2, and -3 becomes 0.
    EXPECT_EQ(chars("Tsume=\"150\"").tsume, 1.0);
    EXPECT_EQ(chars("Jidori=\"3.7\"").jidori, 3u);
    EXPECT_EQ(chars("WarichuLines=\"1\"").warichu_lines, 2u);
    EXPECT_EQ(chars("WarichuCharsBeforeBreak=\"-3\"").warichu_chars_before_break, 0u);
    // Ruby switched on without a text gives an empty string, and a KentenKind of "None" gives
    // false. Both are values that override, unlike an attribute that is absent.
    EXPECT_EQ(chars("RubyFlag=\"true\"").ruby, "");
    EXPECT_EQ(chars("KentenKind=\"None\"").kenten, false);
    EXPECT_EQ(chars("AppliedLanguage=\"$ID/English: USA\"").language, "English: USA");
    EXPECT_FALSE(chars("AppliedConditions=\"Condition/missing\"").conditions);
    // Enumeration words are compared exactly: the leading blank makes this one unknown, and the
    // attribute stays unset.
    EXPECT_EQ(chars("LeadingModel=\" LeadingModelCenter\"").leading_model, std::nullopt);
    EXPECT_EQ(chars("FillColor=\"Color/Black\"").fill, "[Black]");
    // Some values come as child elements of Properties instead of attributes; they go through the
    // same call. "Auto" is the default leading.
    const auto leading = im.char_attrs(content_el("<R><Properties><Leading type=\"enumeration\">Auto</Leading>"
                                                  "</Properties></R>"));
    EXPECT_EQ(leading.leading, velmora_doc::attrs::Leading{});
}

TEST(IdmlContent, ParagraphAttributes) {
    import::Importer im = import::Importer::make(nullptr);
    const auto para = [&](std::string_view attributes, std::string_view properties = "") {
        return im.para_attrs(content_el("<P " + std::string(attributes) + "><Properties>" + std::string(properties) +
                                        "</Properties></P>"));
    };
    // A split needs two columns at least, so a count of 1 is raised to 2. In the span below, "All"
    // has no number and is kept as 0.
    EXPECT_EQ(para("SpanColumnType=\"SplitColumns\" SpanSplitColumnCount=\"1\"").span_columns,
              velmora_doc::attrs::SpanColumns(velmora_doc::attrs::span_columns::Split{2}));
    EXPECT_EQ(para("SpanColumnType=\"SpanColumns\" SpanSplitColumnCount=\"All\"").span_columns,
              velmora_doc::attrs::SpanColumns(velmora_doc::attrs::span_columns::Span{0}));
    // The detail is a sum of flags: 3 is 1 + 2, so both are on. With -1 the flags stay unset,
    // although all bits of that number are ones.
    const auto drop = para("DropcapDetail=\"3\"");
    EXPECT_EQ(drop.drop_cap_align_left, true);
    EXPECT_EQ(drop.drop_cap_scale_descenders, true);
    EXPECT_FALSE(para("DropcapDetail=\"-1\"").drop_cap_align_left);
    // The value is a character code in decimal, stored as UTF-8. With GlyphWithFont below, the
    // same number is a glyph of one font and no character, so no bullet is set.
    EXPECT_EQ(para("", "<BulletChar BulletCharacterType=\"UnicodeOnly\" BulletCharacterValue=\"8226\"/>").bullet_char,
              "\xE2\x80\xA2");
    EXPECT_FALSE(para("", "<BulletChar BulletCharacterType=\"GlyphWithFont\" BulletCharacterValue=\"8226\"/>")
                     .bullet_char);
    const auto tabs = para("", "<TabList type=\"list\"><ListItem type=\"record\"><Alignment>CharacterAlign</Alignment>"
                               "<AlignmentCharacter>.</AlignmentCharacter><Position>36</Position></ListItem>"
                               "<ListItem><AlignmentCharacter>,</AlignmentCharacter></ListItem></TabList>");
    ASSERT_TRUE(tabs.tabs);
    ASSERT_EQ(tabs.tabs->size(), 2u);
    // A full stop as alignment character is stored as the empty string, while the comma of the
    // second tab is kept as written.
    EXPECT_EQ((*tabs.tabs)[0].align_on, "");
    EXPECT_EQ((*tabs.tabs)[0].position, 36.0);
    EXPECT_EQ((*tabs.tabs)[0].align, velmora_doc::attrs::TabAlign::Char);
    EXPECT_EQ((*tabs.tabs)[1].align_on, ",");
    // An empty list is still a list: it says that there are no tabs, where a missing TabList says
    // nothing.
    EXPECT_TRUE(para("", "<TabList/>").tabs->empty());
    // One attribute of a rule is enough to create the whole rule, with defaults for the rest. The
    // rule below gets a weight and a width but no RuleBelow, so it exists and is off; with no
    // attribute at all there is no rule.
    const auto above = para("RuleAbove=\"true\"").rule_above;
    ASSERT_TRUE(above);
    EXPECT_TRUE(above->on);
    EXPECT_EQ(above->weight, 1.0);
    EXPECT_EQ(above->color, "Text Color");
    EXPECT_EQ(above->tint, 1.0f);
    const auto below = para("RuleBelowLineWeight=\"2\" RuleBelowWidth=\"TextWidth\"").rule_below;
    ASSERT_TRUE(below);
    EXPECT_FALSE(below->on);
    EXPECT_FALSE(below->column_width);
    EXPECT_FALSE(para("").rule_below);
    EXPECT_EQ(para("Composer=\"HL Single\"").composer, velmora_doc::attrs::Composer::SingleLine);
    // The list's prefix and "$ID/" are taken off, and the default list is stored as an empty name.
    EXPECT_EQ(para("AppliedNumberingList=\"NumberingList/$ID/[Default]\"").list_name, "");
    // Two optionals are nested: the outer one tells whether the paragraph says anything about its
    // start, the inner one holds the number. The 0 is raised to 1.
    const auto start = para("NumberingContinue=\"false\" NumberingStartAt=\"0\"").start_at;
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(*start, std::optional<std::uint32_t>(1));
    // The weight is divided by 10, so 5 gives 0.5.
    EXPECT_EQ(para("HyphenWeight=\"5\" AutoLeading=\"120\"").hyph_weight, 0.5);
    // One offset creates the whole set, with the top first and the sides not given at 0.
    EXPECT_EQ(para("ParagraphShadingTopOffset=\"4\"").shading_offsets, (velmora_doc::attrs::SideValues{4, 0, 0, 0}));
    // "None" is a statement of its own: the outer optional is set and holds an empty kinsoku set,
    // which differs from both null and unset.
    const auto kinsoku = para("KinsokuSet=\"None\"").kinsoku;
    ASSERT_TRUE(kinsoku.has_value());
    EXPECT_EQ(*kinsoku, std::optional<velmora_doc::cjk::Kinsoku>(velmora_doc::cjk::Kinsoku{}));
    EXPECT_EQ(para("ParagraphDirection=\"DefaultDirection\"").direction, velmora_doc::attrs::TextDirection::LeftToRight);
    const auto nested = para("", "<AllNestedStyles><ListItem><AppliedCharacterStyle>CharacterStyle/Cap"
                                 "</AppliedCharacterStyle><Delimiter type=\"enumeration\">Dropcap</Delimiter>"
                                 "</ListItem></AllNestedStyles>");
    ASSERT_TRUE(nested.nested_styles);
    // A nested style that ends at the drop cap also supplies the drop cap's style, with the
    // "CharacterStyle/" prefix removed.
    EXPECT_EQ(nested.drop_cap_style, "Cap");
}

// --- placed graphics -----------------------------------------------------------------

std::string content_png_base64() {
    // A 2 × 2 PNG header is enough for sniffing.
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                           0, 0, 0, 2, 0, 0, 0, 2, 8, 2, 0, 0, 0};
    return velmora_idml::base64_encode(png);
}

TEST(IdmlContent, PlacedGraphics) {
    // The reader captures this list and both texts by reference. They are declared before the
    // importer, so they outlive the reader it was made with.
    std::vector<std::string> asked;
    const std::string svg_view = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 300 200\"/>";
    const std::string svg_sized = "<svg width=\"300px\" viewBox=\"0,0,300,200\"/>";
    import::LinkReader reader = [&](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
        asked.emplace_back(path);
        const auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
        if (path.ends_with("view.svg")) return bytes(svg_view);
        if (path.ends_with("sized.svg")) return bytes(svg_sized);
        if (path.ends_with(".txt")) return bytes("secret key");
        if (path.ends_with(".bmp")) {
            // One blue pixel, 24 bits, bottom-up.
            std::vector<std::uint8_t> bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0,
                                             1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0};
            // The 38 bytes above are padded with zeros to the 54 of the two headers. The pixel
            // takes 3 bytes, and BMP rows are filled up to a multiple of four, so 4 more bytes
            // make the 58 checked below.
            bmp.resize(54, 0);
            bmp.insert(bmp.end(), {255, 0, 0, 0});
            return bmp;
        }
        // Paths with no match here, such as the PNG, JPEG and PDF links, are reported as
        // unreadable.
        return std::nullopt;
    };
    import::Importer im = import::Importer::make(reader);
    // `run` is not called in this test, so the layer has to be made by hand before items are built
    // directly with `item`.
    im.default_layer();
    // The graphic is returned as a copy, because the item that holds it is gone when the lambda
    // ends. A wrong content type is recorded and gives an empty graphic.
    const auto graphic_of = [&](std::string_view inner) {
        const auto made = im.item(content_el("<Rectangle>" + std::string(inner) + "</Rectangle>"),
                                  velmora_geom::Affine::identity());
        EXPECT_TRUE(made);
        const auto* g = made ? std::get_if<item::Graphic>(&(*made)->content) : nullptr;
        EXPECT_NE(g, nullptr) << inner;
        return g ? *g : item::Graphic{};
    };
    const auto asset_of = [&](const item::Graphic& g) -> const velmora_doc::Asset& { return **im.assets.find(g.asset); };
    const auto linked = [](std::string_view uri, std::string_view extra = "") {
        return "<Image" + std::string(extra) + "><Link LinkResourceURI=\"" + std::string(uri) + "\"/></Image>";
    };

    // The reader returns nothing for this path, so the type is told from the extension. The slash
    // before the drive letter belongs to the URI and not to the path, and is dropped.
    const item::Graphic a = graphic_of(linked("file:///C:/img/a.png"));
    EXPECT_EQ(asset_of(a).name, "a.png");
    EXPECT_EQ(asset_of(a).link, "C:/img/a.png");
    EXPECT_EQ(asset_of(a).mime, "image/png");
    // The form with one slash works as well. "%20" becomes a space in name and link, and here the
    // leading slash stays, being part of the path.
    const item::Graphic photo = graphic_of(linked("file:/Users/me/Links/photo%20one.jpg"));
    EXPECT_EQ(asset_of(photo).name, "photo one.jpg");
    EXPECT_EQ(asset_of(photo).link, "/Users/me/Links/photo one.jpg");
    // "file:logo.png" names a file without a folder, so no link is kept.
    EXPECT_FALSE(asset_of(graphic_of(linked("file:logo.png"))).link);

    // Two frames linking one file: one asset, one reader call.
    asked.clear();
    const item::Graphic v1 = graphic_of(linked("file:///links/view.svg"));
    const item::Graphic v2 = graphic_of(linked("file:///links/view.svg"));
    EXPECT_EQ(v1.asset, v2.asset);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(v1.size, (std::array<double, 2>{300, 200}));
    // The second frame gets its size too, although the reader was not asked again: sharing the
    // asset must not lose the 300 by 200 read from the viewBox.
    EXPECT_EQ(v2.size, (std::array<double, 2>{300, 200}));
    EXPECT_EQ(asset_of(v1).mime, "image/svg+xml");
    // A linked BMP is kept under its own type, not the PNG fallback.
    const item::Graphic bmp = graphic_of(linked("file:///links/pic.bmp"));
    EXPECT_EQ(asset_of(bmp).mime, "image/bmp");
    EXPECT_EQ(asset_of(bmp).bytes->size(), 58u);

    const std::string bounds = "<Properties><GraphicBounds Left=\"10\" Top=\"20\" Right=\"110\" Bottom=\"70\"/></Properties>";
    // The bounds win over the file's own 300 by 200: 110 - 10 gives a width of 100, and 70 - 20 a
    // height of 50. The upper left corner, 10 and 20, moves into the graphic's transform.
    const item::Graphic sized = graphic_of("<SVG ItemTransform=\"1 0 0 1 0 0\">" + bounds +
                                           "<Link LinkResourceURI=\"file:///links/sized.svg\"/></SVG>");
    EXPECT_EQ(sized.size, (std::array<double, 2>{100, 50}));
    EXPECT_EQ(sized.xf, velmora_geom::Affine::from_coeffs(1, 0, 0, 1, 10, 20));
    EXPECT_FALSE(asset_of(sized).bytes->empty());
    // A linked file nothing can place keeps its link but none of its bytes.
    const item::Graphic text = graphic_of(linked("file:///home/me/.ssh/id.txt"));
    EXPECT_TRUE(asset_of(text).bytes->empty());
    EXPECT_EQ(asset_of(text).link, "/home/me/.ssh/id.txt");

    // Page numbers count from 1 in the file and from 0 in the model, so "+3" gives 2. Zero and
    // negative numbers give the first page, and "3a" does too, since it is not read as 3.
    const std::pair<const char*, std::uint32_t> pages[] = {{"0", 0}, {"-2", 0}, {"+3", 2}, {"3a", 0}};
    for (const auto& [number, page] : pages) {
        const item::Graphic pdf = graphic_of("<PDF><PDFAttribute PageNumber=\"" + std::string(number) +
                                             "\"/><Link LinkResourceURI=\"file:///d/doc.pdf\"/></PDF>");
        EXPECT_EQ(asset_of(pdf).page, page) << number;
        EXPECT_EQ(asset_of(pdf).mime, "application/pdf");
    }

    const item::Graphic embedded = graphic_of("<Image ActualPpi=\"300 300\"><Properties><Contents>" +
                                              content_png_base64() + "</Contents></Properties></Image>"
                                              "<FrameFittingOption AutoFit=\"true\" LeftCrop=\"2\"/>");
    EXPECT_EQ(asset_of(embedded).mime, "image/png");
    // Without a link there is no file name to take, so the asset gets a general one. Its pixel
    // size is read from the header bytes.
    EXPECT_EQ(asset_of(embedded).name, "image");
    EXPECT_EQ(asset_of(embedded).pixels, (std::pair<std::uint32_t, std::uint32_t>{2, 2}));
    EXPECT_EQ(embedded.auto_fit, item::Fitting::FillProportionally);
    // The left crop lands at index 1, after the top one; the sides not given are 0. The alignment
    // below was not given either and comes out as 4, the middle of nine positions counted from 0.
    EXPECT_EQ(embedded.crop, (std::array<double, 4>{0, 2, 0, 0}));
    EXPECT_EQ(embedded.fit_align, 4u);

    const auto svg = [](std::string_view text) {
        return import::svg_viewbox_size(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    // A width in percent says nothing about the real size, so the viewBox decides. No size comes
    // back for a viewBox of zero width, for text that does not parse, or for a root element other
    // than svg.
    EXPECT_EQ(svg("<svg width=\"100%\" viewBox=\"0 0 300 200\"/>"), (std::pair<double, double>{300, 200}));
    EXPECT_FALSE(svg("<svg viewBox=\"0 0 0 200\"/>"));
    EXPECT_FALSE(svg("not xml"));
    EXPECT_FALSE(svg("<html viewBox=\"0 0 1 1\"/>"));
}

}  // namespace
