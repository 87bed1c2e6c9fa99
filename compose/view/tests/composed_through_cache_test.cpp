/*
 * Composes stories through the cache and checks that reusing earlier work never changes what is
 * shown. Text drawn from elsewhere in the document, such as running headers and cross-references,
 * is compared glyph by glyph with a story that spells out the expected words. The editing tests
 * compare whole compositions with ones made directly by compose_story, and read from last_run how
 * many paragraphs were prepared. That count is replaced by later runs, so it is read right after
 * the get it belongs to.
 */
#include <gtest/gtest.h>

#include <thread>

#include "compose/view/cache.hpp"
#include "compose/view/tests/helpers.hpp"
#include "doc/story/story.hpp"

namespace velmora_compose {
namespace through_cache_test {

using namespace flow_testing;
using velmora_doc::ids::StoryId;

// The glyph ids of a composition's visible glyphs, line by line.
std::vector<std::vector<std::uint32_t>> shown_glyphs(const ComposedStory& composed) {
    std::vector<std::vector<std::uint32_t>> out;
    for (const auto& frame : composed.frames)
        for (const auto& line : frame.lines) {
            // A line without visible glyphs still gets an empty entry, so two results match only
            // if their lines break alike.
            out.emplace_back();
            for (const PlacedGlyph& g : line.glyphs)
                if (g.visible) out.back().push_back(g.glyph);
        }
    return out;
}

// What a story holding `text` literally shows, in a frame of the same size.
std::vector<std::vector<std::uint32_t>> literal_glyphs(std::string_view text) {
    Document doc = blank_document();
    // The width must equal that of the frames under test, 400 pt, or longer texts could wrap
    // differently and the comparison fail.
    const auto story = add_frame(doc, {36, 36, 436, 300}, text).second;
    return shown_glyphs(compose_story(doc, story, {}));
}

TEST(ComposedThroughCache, RunningHeadersShowTheirPagesText) {
    Document doc = blank_document(3);
    auto& vars = doc.text_variables.make_mut();
    vars.clear();  // the header is variable 0
    velmora_doc::vars::TextVariable header(
        "Header", velmora_doc::vars::VarKind::RunningHeader{"Heading", velmora_doc::vars::Use::FirstOnPage, false});
    header.before = "<";
    header.after = ">";
    vars.push_back(header);
    const auto heading = add_frame(doc, {36, 36, 436, 300}, "Chapter", 0).second;
    auto* h = doc.story_mut(heading);
    h->format_paras(0, h->text.size(), [](velmora_doc::story::ParaFormat& f) { f.style = "Heading"; });
    // The text is the marker U+E100 alone, which stands for the variable at position 0.
    const auto on_page_2 = add_frame(doc, {36, 36, 436, 300}, "\xEE\x84\x80", 1).second;

    cache::Cache cache;
    EXPECT_EQ(shown_glyphs(*cache.get(doc, on_page_2)), literal_glyphs("<Chapter>"));
    // Page arguments count from 0: this asks for the third page, which has no heading of its own.
    EXPECT_EQ(shown_glyphs(*cache.get(doc, on_page_2, 2)), literal_glyphs("<Chapter>")) << "carried over";

    // A new heading on the header's own page takes over there.
    const auto appendix = add_frame(doc, {36, 400, 436, 500}, "Appendix", 1).second;
    doc.story_mut(appendix)->format_paras(0, 8, [](velmora_doc::story::ParaFormat& f) { f.style = "Heading"; });
    // The header's own story has not changed since the last get, so a cache that looked only at
    // that story would still show Chapter.
    EXPECT_EQ(shown_glyphs(*cache.get(doc, on_page_2)), literal_glyphs("<Appendix>"));
}

TEST(ComposedThroughCache, CrossReferencesShowTheirTargetsPage) {
    Document doc = blank_document(2);
    const auto target = add_frame(doc, {36, 36, 436, 300}, "First para\nSecond para", 1).second;
    // "First para" and its line feed take 11 bytes, so offset 11 is the start of the second
    // paragraph.
    const auto anchor = doc.story_mut(target)->insert_anchor(11, "second").value();
    const auto referring = add_frame(doc, {36, 36, 436, 300}, "See ", 0).second;
    doc.story_mut(referring)->insert_xref(4, velmora_doc::xref::CrossRef{anchor, "Full Paragraph & Page Number"});

    cache::Cache cache;
    EXPECT_EQ(shown_glyphs(*cache.get(doc, referring)), literal_glyphs("See \u201CSecond para\u201D on page 2"));
    ASSERT_TRUE(doc.insert_pages(std::nullopt, 1, std::nullopt));  // a page in front: the target moves to page 3
    EXPECT_EQ(shown_glyphs(*cache.get(doc, referring)), literal_glyphs("See \u201CSecond para\u201D on page 3"));
}

TEST(ComposedThroughCache, TypingRecomposesOnlyTheEditedParagraph) {
    Document doc = blank_document(2);
    std::string text;
    for (int p = 0; p < 12; ++p)
        text += "Paragraph " + std::to_string(p) + " holds enough words to fill a few lines of the column.\n";
    text += "The last one.";
    const auto story = add_frame(doc, {36, 36, 336, 756}, text, 0).second;
    thread_frames(doc, story, {36, 36, 336, 756}, 1, 1);

    cache::Cache cache;
    (void)cache.get(doc, story);
    // Twelve paragraphs from the loop and the last one make 13, all prepared on the first run.
    EXPECT_EQ(cache.last_run(story)->prepared, 13u);
    // The offsets are fixed before the loop and fall in the fourth, first and last paragraphs. By
    // the third round two bytes have been added ahead, so text.size() lands two bytes before the
    // end, still in the last paragraph.
    for (const std::size_t at : {text.find("words", 200), std::size_t{0}, text.size()}) {
        ASSERT_TRUE(doc.story_mut(story)->insert(at, "x").has_value());
        const auto recomposed = cache.get(doc, story);
        ASSERT_TRUE(cache.last_run(story));
        EXPECT_EQ(cache.last_run(story)->prepared, 1u) << at;
        // A low count alone could hide stale lines, hence the comparison with a composition that
        // starts without a memo.
        EXPECT_EQ(*recomposed, compose_story(doc, story, {})) << at;
    }
    // A page-dependent key keeps a memo of its own.
    (void)cache.get(doc, story, 1);
    EXPECT_EQ(cache.last_run(story, 1)->prepared, 13u);
    ASSERT_TRUE(doc.story_mut(story)->insert(5, "y").has_value());
    (void)cache.get(doc, story);
    // The run for page 1 left the memo of the pageless key usable: only the edited paragraph is
    // prepared.
    EXPECT_EQ(cache.last_run(story)->prepared, 1u);
}

TEST(ComposedThroughCache, ThreadsRecomposingOneStoryShareItsMemoSafely) {
    Document doc = blank_document();
    std::string text;
    for (int p = 0; p < 6; ++p) text += "Line " + std::to_string(p) + " of a story that several threads recompose.\n";
    const auto story = add_frame(doc, {36, 36, 336, 756}, text, 0).second;
    std::vector<Document> snapshots;
    for (int edit = 0; edit < 4; ++edit) {
        // The offsets 0, 10, 20 and 30 all lie in the first paragraph, and each snapshot has one
        // more "x" than the one before.
        ASSERT_TRUE(doc.story_mut(story)->insert(static_cast<std::size_t>(10 * edit), "x").has_value());
        snapshots.push_back(doc);
    }
    cache::Cache cache;
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread appends to its own vector and no lock is
    // needed.
    std::vector<std::vector<SharedComposed>> got(3);
    for (std::size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (const Document& snapshot : snapshots) got[t].push_back(cache.get(snapshot, story));
        });
    for (auto& thread : threads) thread.join();
    for (const auto& results : got)
        for (std::size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(*results[i], compose_story(snapshots[i % snapshots.size()], story, {})) << i;
}

TEST(ComposedThroughCache, StandInComposersKeepNoMemo) {
    Document doc = blank_document();
    const auto story = add_frame(doc, {36, 36, 236, 336}, "text", 0).second;
    view_testing::FakeComposer composer;
    // FakeComposer's call operator takes no memo, so there is no run to report afterwards.
    cache::Cache cache(composer);
    (void)cache.get(doc, story);
    EXPECT_FALSE(cache.last_run(story));
}

}  // namespace through_cache_test
}  // namespace velmora_compose
