// New documents from presets and parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "doc/document/tests/helpers.hpp"

namespace velmora_doc {
namespace {

using build::NewDocument;
using testing::new_document;

TEST(Presets, NamesMatchIgnoringTheCaseOfAsciiLettersOnly) {
    EXPECT_EQ(NewDocument::from_preset("a4"), NewDocument::from_preset("A4"));
    EXPECT_TRUE(NewDocument::from_preset("LETTER - HALF").has_value());
    EXPECT_TRUE(NewDocument::from_preset("web 1920 \u00d7 1080").has_value());
    // Names are neither trimmed nor normalised: a space at either end, a hyphen without its
    // spaces, or the letter x in place of the multiplication sign is enough to miss.
    for (const char* none : {"A4 ", "", "Letter-Half", " A4", "Web 1920 x 1080"}) {
        EXPECT_FALSE(NewDocument::from_preset(none).has_value()) << none;
    }
}

TEST(Presets, EveryPresetGivesTheSameBasicParameters) {
    for (const build::Preset& preset : build::presets()) {
        const NewDocument p = NewDocument::from_preset(preset.name).value();
        EXPECT_EQ(p.title, "Untitled-1");
        EXPECT_EQ(p.pages, 1u);
        EXPECT_EQ(p.gutter, 12.0);
        EXPECT_EQ(p.margins, page::Margins::all(36));
        EXPECT_EQ(p.columns, 1u);
        EXPECT_EQ(p.start_page, 1u);
        EXPECT_EQ(p.bleed, (std::array<double, 4>{}));
        EXPECT_FALSE(p.primary_text_frame);
        // This is the one layout choice that follows the preset's intent: print presets get facing
        // pages, the others single ones.
        EXPECT_EQ(p.facing_pages, preset.intent == Intent::Print) << preset.name;
        EXPECT_EQ(p.width, preset.width);
        EXPECT_EQ(p.units, preset.units);

        const Document doc = new_document(p);
        EXPECT_TRUE(doc.check().has_value()) << preset.name << ": " << doc.check().error().text();
    }
}

TEST(NewDocument, LetterHasOneLayerOneParentAndOneRightPage) {
    const Document doc = new_document(NewDocument::from_preset("Letter").value());
    ASSERT_EQ(doc.layers->size(), 1u);
    const Layer& layer = doc.layers->front();
    EXPECT_EQ(layer, (Layer{.id = 1, .name = "Layer 1", .color = {43, 155, 255}}));
    ASSERT_EQ(doc.parents.size(), 1u);
    const page::Spread& parent = *doc.parents[0];
    EXPECT_EQ(parent.parent, (page::ParentInfo{"A", "Parent", std::nullopt}));
    ASSERT_EQ(parent.pages.size(), 2u);
    EXPECT_EQ(parent.pages[0].side, page::PageSide::Left);
    // The right page starts where the left one ends, at the Letter width of 8.5 in × 72 = 612
    // points.
    EXPECT_EQ(parent.pages[1].x, 612.0);
    ASSERT_EQ(doc.spreads.size(), 1u);
    ASSERT_EQ(doc.spreads[0]->pages.size(), 1u);
    // With facing pages the first page has no left partner, so its spread holds a single right
    // page.
    EXPECT_EQ(doc.spreads[0]->pages[0].side, page::PageSide::Right);
    EXPECT_EQ(doc.spreads[0]->pages[0].parent, parent.id);
    EXPECT_EQ(*doc.sections, (std::vector<page::Section>{page::Section{.start = 0, .start_number = 1}}));
    EXPECT_EQ(doc.settings->blend_space, BlendSpace::Cmyk);
    EXPECT_EQ(doc.settings->horizontal_units, velmora_geom::units::Unit::picas);
    EXPECT_FALSE(doc.settings->primary_story.has_value());
    EXPECT_TRUE(doc.settings->glyph_fallback);
    EXPECT_EQ(doc.swatches->size(), 13u);
    EXPECT_EQ(doc.styles->default_text_frame, "[Basic Text Frame]");
    EXPECT_EQ(doc.text_variables->size(), 7u);
    EXPECT_EQ(doc.xref_formats->size(), 11u);
    // The creation time varies from run to run, so only its sign is checked; the modification time
    // stays 0 until something changes.
    EXPECT_GE(doc.created, 0);
    EXPECT_EQ(doc.modified, 0);
}

TEST(NewDocument, WebPresetIsSingleSided) {
    const Document doc = new_document(NewDocument::from_preset("Web 1920 \u00d7 1080").value());
    EXPECT_EQ(doc.parents[0]->pages.size(), 1u);
    EXPECT_EQ(doc.spreads[0]->pages[0].side, page::PageSide::Single);
    EXPECT_EQ(doc.settings->blend_space, BlendSpace::Rgb);
    EXPECT_EQ(doc.settings->vertical_units, velmora_geom::units::Unit::pixels);
}

// The order in which the parts are created fixes their ids, so moving a creation step would change
// the ids of every new document.
TEST(NewDocument, IdentifiersComeFromTheCounterInOrder) {
    NewDocument p = NewDocument::from_preset("Letter").value();
    p.pages = 3;
    const Document doc = new_document(p);
    EXPECT_EQ(doc.layers->front().id, 1u);
    EXPECT_EQ(doc.parents[0]->pages[0].id, 2u);
    EXPECT_EQ(doc.parents[0]->pages[1].id, 3u);
    EXPECT_EQ(doc.parents[0]->id, 4u);
    EXPECT_EQ(testing::page_ids(doc), (std::vector<ids::PageId>{5, 6, 7}));
    // Page 1 stands alone and pages 2 and 3 face each other, hence two spreads for three pages.
    ASSERT_EQ(doc.spreads.size(), 2u);
    EXPECT_EQ(doc.spreads[0]->id, 9u);
    EXPECT_EQ(doc.spreads[1]->id, 10u);
    // The counter equals the last id handed out, not the next free one.
    EXPECT_EQ(doc.next_id, 10u);
}

TEST(NewDocument, ZeroCountsAreTakenAsOne) {
    NewDocument p;
    p.pages = 0;
    p.columns = 0;
    p.start_page = 0;
    const Document doc = new_document(p);
    EXPECT_EQ(doc.page_count(), 1u);
    EXPECT_EQ(doc.page_at(0)->columns.count, 1u);
    EXPECT_EQ(doc.sections->front().start_number, 1u);
}

TEST(NewDocument, PrimaryTextFramesFillTheMarginAreasInOneStory) {
    NewDocument p = NewDocument::from_preset("Letter").value();
    p.pages = 3;
    p.columns = 2;
    // In order top, bottom, inside, outside. Inside and outside differ so that the checks at the
    // end can tell a left page from a right one.
    p.margins = {36, 36, 54, 18};
    p.primary_text_frame = true;
    const Document doc = new_document(p);
    ASSERT_TRUE(doc.check().has_value()) << doc.check().error().text();
    ASSERT_TRUE(doc.settings->primary_story.has_value());
    const story::Story& s = *doc.story(*doc.settings->primary_story);
    // One frame per page, threaded in page order, so the index into the frame list is also the
    // page index in the loop below.
    ASSERT_EQ(s.frames.size(), 3u);
    EXPECT_EQ(doc.stories.size(), 1u);
    for (std::uint64_t page = 0; page < 3; ++page) {
        const item::Item& frame = *doc.item(s.frames[page]);
        const auto& tf = std::get<item::TextFrame>(frame.content);
        EXPECT_EQ(tf.story, s.id);
        EXPECT_EQ(tf.options.columns, 2u);
        EXPECT_EQ(frame.object_style, "[Basic Text Frame]");
        EXPECT_EQ(frame.bounds(), doc.page_at(page)->margin_rect()) << page;
    }
    // Page 2 is a left page: its left edge lies at the outside margin.
    EXPECT_EQ(doc.item(s.frames[1])->bounds().x0, 18.0);
    // Page 3 is the right page of the second spread: it starts at 612, and its left edge is the
    // inside margin of 54, which gives 666.
    EXPECT_EQ(doc.item(s.frames[2])->bounds().x0, 612.0 + 54.0);
}

TEST(NewDocument, MarginsWiderThanThePageGiveEmptyFrames) {
    NewDocument p;
    // Opposite margins add up to 2000, more than the page; the frame's size stops at 0 instead of
    // turning negative.
    p.margins = page::Margins::all(1000);
    p.primary_text_frame = true;
    const Document doc = new_document(p);
    const auto& frames = doc.story(*doc.settings->primary_story)->frames;
    const velmora_geom::Rect r = doc.item(frames[0])->bounds();
    EXPECT_EQ(r.width(), 0.0);
    EXPECT_EQ(r.height(), 0.0);
}

TEST(NewDocument, RefusesTooManyPagesAndSizesThatAreNotFinite) {
    NewDocument p;
    p.pages = build::kMaxPages;
    p.facing_pages = false;
    EXPECT_EQ(new_document(p).page_count(), build::kMaxPages);
    p.pages = build::kMaxPages + 1;
    EXPECT_EQ(Document::make(p).error().text(), "a document holds at most 9999 pages");
    // The largest count the type holds must be refused too, where any arithmetic done before the
    // comparison could wrap to a small number.
    p.pages = std::numeric_limits<std::uint64_t>::max();
    EXPECT_FALSE(Document::make(p).has_value());
    NewDocument q;
    // NaN makes every ordered comparison false, so a range test alone could let it through; it has
    // a message of its own.
    q.width = std::nan("");
    EXPECT_EQ(Document::make(q).error().text(), "page size, margins, gutter, bleed and slug must be finite numbers");
    q = NewDocument{};
    q.bleed[2] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(Document::make(q).has_value());
    // Sides above 0 and at most 216 in, as "file.new" and the file reader take them.
    for (const auto& [width, height] : {std::pair{0.0, 792.0}, {-612.0, 792.0}, {612.0, 15552.5}, {1e308, 792.0}}) {
        // Start from the defaults each time, so that only the size can be the cause of the
        // refusal.
        q = NewDocument{};
        q.width = width;
        q.height = height;
        // The limit is 216 × 72 = 15552 points, so 15552.5 is just over it. The value 1e308 is
        // finite and is caught by the range, not by the check for finite numbers.
        EXPECT_EQ(Document::make(q).error().text(), "page size out of range (0 < size \u2264 216 in)") << width << height;
    }
    q = NewDocument{};
    // The upper limit itself is allowed.
    q.width = 15552;
    EXPECT_TRUE(Document::make(q).has_value());
}

}  // namespace
}  // namespace velmora_doc
