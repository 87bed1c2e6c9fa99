// A photo inline in the text through its object style, its wrap set on the
// picture inside its frame (as layout programs keep it): imported, the frame
// takes the picture's wrap and the style's anchoring, and composed, every line
// the photo reaches stands beside it. A photo whose linked file is gone keeps
// its frame.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "compose/flow/compose.hpp"
#include "doc/document/document.hpp"
#include "doc/story/anchored.hpp"
#include "idml/import/package.hpp"
#include "idml/tests/helpers.hpp"

namespace {

using namespace velmora_idml_test;

// The four corners run (x0, y0), (x0, y1), (x1, y1), (x1, y0) on a closed path. The numbered
// placeholders let each coordinate be used twice. The y values grow downwards, so y0 is the top
// edge.
std::string wrap_box(double x0, double y0, double x1, double y1) {
    return fmt::format(
        "<Properties><PathGeometry><GeometryPathType PathOpen=\"false\"><PathPointArray>"
        "<PathPointType Anchor=\"{0} {1}\"/><PathPointType Anchor=\"{0} {3}\"/><PathPointType Anchor=\"{2} {3}\"/>"
        "<PathPointType Anchor=\"{2} {1}\"/></PathPointArray></GeometryPathType></PathGeometry></Properties>",
        x0, y0, x1, y1);
}

TEST(IdmlWrap, InlinePhotoWithItsPicturesWrapPushesTheTextAside) {
    // The photo (100 × 100) hangs 88 points below its line's baseline; its
    // picture's wrap keeps 12 points clear on the right.
    std::string words;
    // The text has to be long enough to fill several lines beside the photo, or the count at the
    // end would fail.
    for (int i = 0; i < 40; ++i) words += "Words run on beside the photo in the magazine column. ";
    // The rectangle's own wrap is None and only the image inside has one, so the mode checked
    // below can only have come from the picture. The rectangle stands before the Content, which
    // makes the photo the first thing in the story's text.
    const std::string story =
        "<Story Self=\"st\"><ParagraphStyleRange><CharacterStyleRange>"
        "<Rectangle Self=\"ph\" AppliedObjectStyle=\"ObjectStyle/Photo\" ItemTransform=\"1 0 0 1 0 0\">" +
        wrap_box(0, 0, 100, 100) +
        "<TextWrapPreference TextWrapMode=\"None\"/>"
        "<Image Self=\"im\" ItemTransform=\"1 0 0 1 0 0\"><TextWrapPreference TextWrapMode=\"BoundingBoxTextWrap\">"
        "<Properties><TextWrapOffset Top=\"0\" Left=\"0\" Bottom=\"0\" Right=\"12\"/></Properties>"
        "</TextWrapPreference></Image></Rectangle>"
        "<Content>" + words + "</Content></CharacterStyleRange></ParagraphStyleRange></Story>";
    // The anchoring is given only here, in the style; the rectangle itself has no anchored object
    // setting.
    const std::string styles =
        "<RootObjectStyleGroup><ObjectStyle Self=\"ObjectStyle/$ID/[None]\" Name=\"$ID/[None]\"/>"
        "<ObjectStyle Self=\"ObjectStyle/Photo\" Name=\"Photo\" EnableAnchoredObjectOptions=\"true\">"
        "<AnchoredObjectSetting AnchoredPosition=\"InlinePosition\" AnchorYoffset=\"-88\"/></ObjectStyle>"
        "</RootObjectStyleGroup>";
    // The text frame is 300 points wide, from 36 to 336, so 100 for the photo and 12 of clear
    // space leave 188 for the words.
    const std::string spread = std::string(kLetterPage) + "<TextFrame Self=\"tf\" ParentStory=\"st\" " +
                               "ItemTransform=\"1 0 0 1 0 0\">" + wrap_box(36, -360, 336, -60) + "</TextFrame>";
    const Parts parts = {{"mimetype", "application/vnd.adobe.indesign-idml-package"},
                         {"designmap.xml", designmap({"Spreads/Spread_s1.xml"}, styles + story)},
                         {"Spreads/Spread_s1.xml", spread_part(spread)}};
    // This callback finds no linked file. Its return type has to be written out, since a bare
    // std::nullopt would otherwise make it std::nullopt_t.
    auto imported = velmora_idml::import::import_idml_report(
        zip_of(parts), [](std::string_view) -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; });
    ASSERT_TRUE(imported.has_value()) << imported.error().text();
    const velmora_doc::Document& doc = imported->document;
    ASSERT_EQ(doc.stories.size(), 1u);
    const auto id = doc.stories.keys().front();
    const velmora_doc::story::Story& text = *doc.story(id);
    ASSERT_EQ(text.objects.size(), 1u);
    const auto& photo = *text.objects[0];
    EXPECT_EQ(photo.position, velmora_doc::anchored::AnchorPosition(velmora_doc::anchored::Inline{-88}));
    EXPECT_EQ(photo.item.wrap.mode, velmora_doc::item::WrapMode::BoundingBox);
    // The offsets are ordered top, left, bottom, right, so index 3 is the 12 given for the right.
    EXPECT_EQ(photo.item.wrap.offsets[3], 12.0);

    const velmora_compose::ComposedStory composed = velmora_compose::compose_story(doc, id, {});
    ASSERT_FALSE(composed.frames.empty());
    const auto& frame = composed.frames.front();
    ASSERT_EQ(frame.objects.size(), 1u);
    const auto& placed = frame.objects.front();
    // The edge the text must keep to is measured from where the photo was placed: its width of 100
    // plus the offset of 12.
    const double clear = placed.pos.x + 100 + 12;
    const double bottom = placed.pos.y + 100;
    std::size_t beside = 0;
    for (std::size_t l = 0; l < frame.lines.size(); ++l) {
        const auto& line = frame.lines[l];
        // The top of a line is its baseline less its ascent. The first line that starts at or
        // below the photo's bottom ends the check, since later lines may use the full width.
        if (line.baseline - line.ascent >= bottom) break;
        // The photo's own line holds it: its text follows the photo.
        for (const auto& g : line.glyphs) {
            // Cluster 0 on the first line is the photo's own place in the text, which lies to the
            // left of the edge being tested.
            if (l == 0 && g.cluster == 0) continue;
            if (g.visible) {
                // The first line only has to clear the photo itself, without the 12 points,
                // because there the words follow it as they would follow a letter. Later lines
                // must clear the wrap too. The 0.01 allows for rounding.
                EXPECT_GE(g.x, l == 0 ? placed.pos.x + 100 - 0.01 : clear - 0.01) << "line " << l;
            }
        }
        ++beside;
    }
    // Without a least count the loop could pass by meeting hardly any lines beside the photo.
    EXPECT_GE(beside, 5u) << "the photo reaches the lines below its own";
}

}  // namespace

namespace {

// A photo whose linked file is gone keeps its frame, the picture's link
// named in a warning.
TEST(IdmlWrap, PhotoWhoseLinkedFileIsMissingKeepsItsFrame) {
    // The image's bounds of 0 to 100, moved by (36, -360), cover the frame exactly.
    const std::string spread =
        std::string(kLetterPage) + "<Rectangle Self=\"ph\" ItemTransform=\"1 0 0 1 0 0\">" + wrap_box(36, -360, 136, -260) +
        "<Image Self=\"im\" ItemTransform=\"1 0 0 1 36 -360\"><Properties><GraphicBounds Left=\"0\" Top=\"0\" "
        "Right=\"100\" Bottom=\"100\"/></Properties><Link Self=\"ln\" LinkResourceURI=\"file:///Volumes/Shoot/photo.jpg\" "
        "LinkResourceFormat=\"$ID/JPEG\"/></Image></Rectangle>";
    const Parts parts = {{"mimetype", "application/vnd.adobe.indesign-idml-package"},
                         {"designmap.xml", designmap({"Spreads/Spread_s1.xml"})},
                         {"Spreads/Spread_s1.xml", spread_part(spread)}};
    auto imported = velmora_idml::import::import_idml_report(
        zip_of(parts), [](std::string_view) -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; });
    ASSERT_TRUE(imported.has_value()) << imported.error().text();
    const velmora_doc::Document& doc = imported->document;
    ASSERT_EQ(doc.spreads.size(), 1u);
    ASSERT_EQ(doc.spreads[0]->items.size(), 1u);
    // The one item is the first of the first span; the size check above makes both front() calls
    // valid.
    const auto& frame = *doc.spreads[0]->items.spans().front().front();
    const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&frame.content);
    // get_if gives null when the frame holds another kind of content, so the test stops here
    // before it reads the asset.
    ASSERT_NE(graphic, nullptr);
    const auto* asset = doc.assets.find(graphic->asset);
    ASSERT_NE(asset, nullptr);
    EXPECT_TRUE((*asset)->bytes->empty());
    EXPECT_EQ((*asset)->link, "/Volumes/Shoot/photo.jpg");
    // The whole list is compared, so any further warning would fail the test as well.
    EXPECT_EQ(imported->warnings,
              (std::vector<std::string>{"the linked file `/Volumes/Shoot/photo.jpg` is missing: its frame is kept without "
                                        "the picture; relink it to show it"}));
}

}  // namespace
