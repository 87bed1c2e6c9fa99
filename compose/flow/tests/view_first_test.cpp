// A run asked for the frames in view hands them over as soon as it is past
// them, and goes on with the rest of the thread: what it hands is what the
// whole run gives for those frames, and the whole run is what a fresh
// composition gives, after edits anywhere in a story that keeps a memo.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "compose/flow/compose.hpp"
#include "compose/flow/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;

const char* const kViewWords[] = {"a",    "novel", "in",  "two", "columns", "typeset", "line",
                                  "page", "of",    "the", "and", "chapter", "x",       "paragraphs"};

struct ViewEdits {
    std::mt19937 rng;
    explicit ViewEdits(unsigned seed) : rng(seed) {}
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }
    std::string words(std::size_t most) {
        std::string out;
        for (std::size_t w = 0, count = 1 + below(most); w < count; ++w)
            out += std::string(w ? " " : "") + kViewWords[below(std::size(kViewWords))];
        return out;
    }
};

// A story of two columns threaded a frame a page through `pages` pages.
std::pair<Document, velmora_doc::ids::StoryId> threaded_story(ViewEdits& edits, std::size_t paragraphs,
                                                              std::size_t pages) {
    Document doc = blank_document(pages);
    std::string text;
    for (std::size_t p = 0; p < paragraphs; ++p) text += (p ? "\n" : "") + edits.words(40);
    const Rect area{36, 36, 300, 250};
    auto [frame, story] = add_frame(doc, area, text);
    thread_frames(doc, story, area, 1, pages - 1);
    for (auto id : doc.story(story)->frames) frame_options(doc, id).columns = 2;
    return {std::move(doc), story};
}

// Composes with the memo, asking for the frame at index `in_view`: the whole
// result, with what was handed early (none when nothing was).
std::pair<ComposedStory, std::optional<ComposedStory>> compose_in_view(const Document& doc,
                                                                        velmora_doc::ids::StoryId story,
                                                                        FlowMemo& memo, std::size_t in_view) {
    std::optional<ComposedStory> handed;
    ViewFirst view{{doc.story(story)->frames[in_view]}, [&](ComposedStory shown) {
                       EXPECT_FALSE(handed.has_value()) << "handed twice";
                       handed = std::move(shown);
                   }};
    ComposeOptions options;
    options.view_first = &view;
    ComposedStory whole = compose_story(doc, story, options, &memo);
    return {std::move(whole), std::move(handed)};
}

// What was handed holds the whole run's frames up to the one in view, the
// later ones without lines, and nothing overset.
void expect_handed_frames(const ComposedStory& whole, const ComposedStory& handed, std::size_t in_view,
                          const std::string& where) {
    ASSERT_EQ(handed.frames.size(), whole.frames.size()) << where;
    EXPECT_EQ(handed.styles.size() <= whole.styles.size() &&
                  std::equal(handed.styles.begin(), handed.styles.end(), whole.styles.begin()),
              true)
        << where;
    EXPECT_EQ(handed.overset_at, std::nullopt) << where;
    for (std::size_t f = 0; f < whole.frames.size(); ++f) {
        if (f <= in_view) {
            EXPECT_EQ(handed.frames[f], whole.frames[f]) << where << ", frame " << f;
        } else {
            EXPECT_TRUE(handed.frames[f].lines.empty()) << where << ", frame " << f;
            EXPECT_EQ(handed.frames[f].item, whole.frames[f].item) << where << ", frame " << f;
        }
    }
}

// Returns, letters and erasures at the caret, in a story with widows,
// orphans and keeps, viewed at the caret's frame or elsewhere: each run hands
// the frames in view as the whole run sets them, and the whole run is a fresh
// composition (lines, glyphs, frames used, overset).
TEST(ViewFirst, FramesInViewAreHandedAsTheWholeRunSetsThem) {
    std::size_t handed_count = 0;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        ViewEdits edits(seed);
        auto [doc, story] = threaded_story(edits, 70, 9);
        change_paras(doc, story, [&](velmora_doc::story::ParaFormat& f) {
            f.para.align = velmora_doc::attrs::Align::LeftJustified;
            f.para.keep_first = 2;
            f.para.keep_last = 2;
            if (edits.below(9) == 0) f.para.keep_lines_together = true;
        });
        // Paragraphs longer than a column kept together: their lines are marked as not kept.
        for (std::size_t p : {10u, 40u}) {
            auto* s = doc.story_mut(story);
            (void)s->insert(s->para_ranges()[p].first, edits.words(300) + " ");
            change_para(doc, story, p, [](velmora_doc::story::ParaFormat& f) {
                f.para.keep_lines_together = true;
                f.para.keep_all_lines = true;
            });
        }
        // Headings kept with the paragraph after them, which the edits bring to a column's foot.
        for (std::size_t p = 3; p < 70; p += 4) {
            auto* s = doc.story_mut(story);
            (void)s->insert(s->para_ranges()[p].first, edits.words(3) + "\n");
            change_para(doc, story, p, [](velmora_doc::story::ParaFormat& f) { f.para.keep_with_next = 1; });
        }
        FlowMemo memo;
        (void)compose_checked(doc, story, &memo);
        for (int step = 0; step < 30; ++step) {
            auto* s = doc.story_mut(story);
            const std::size_t at = edits.below(s->text.size() + 1);
            std::string edit;
            switch (edits.below(4)) {
                case 0: (void)s->insert(at, "\n"); edit = "Return"; break;
                case 1: (void)s->insert(at, " " + edits.words(8)); edit = "words typed"; break;
                case 2: s->erase(at, std::min(s->text.size(), at + 1 + edits.below(200))); edit = "text erased"; break;
                default: (void)s->insert(at, edits.words(80)); edit = "a long paste"; break;
            }
            const ComposedStory fresh = compose_checked(doc, story);
            const std::size_t frames = doc.story(story)->frames.size();
            const std::size_t in_view = edits.below(frames);
            auto [whole, handed] = compose_in_view(doc, story, memo, in_view);
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + edit;
            EXPECT_EQ(whole, fresh) << where;
            if (!handed) continue;
            ++handed_count;
            expect_handed_frames(whole, *handed, in_view, where);
        }
    }
    // (Stories that end past the frame after the one in view hand it early.)
    EXPECT_GT(handed_count, 20u);
}

// What finishing changes at the end of the run keeps the frames from being
// handed early: the run then gives only its whole result.
TEST(ViewFirst, NothingIsHandedWhileFinishingMayStillMoveTheFrames) {
    struct Case {
        const char* name;
        void (*change)(Document&, velmora_doc::ids::StoryId);
    };
    const Case cases[] = {
        {"plain", [](Document&, velmora_doc::ids::StoryId) {}},
        {"vertically centred",
         [](Document& doc, velmora_doc::ids::StoryId story) {
             frame_options(doc, doc.story(story)->frames[1]).vertical_justification =
                 velmora_doc::item::VerticalJustification::Center;
         }},
        {"column rule",
         [](Document& doc, velmora_doc::ids::StoryId story) {
             frame_options(doc, doc.story(story)->frames[0]).column_rule = true;
         }},
        {"rule below a paragraph",
         [](Document& doc, velmora_doc::ids::StoryId story) {
             change_para(doc, story, 1, [](velmora_doc::story::ParaFormat& f) {
                 velmora_doc::attrs::Rule rule;
                 rule.on = true;
                 f.para.rule_below = rule;
             });
         }},
    };
    for (const Case& c : cases) {
        ViewEdits edits(5);
        auto [doc, story] = threaded_story(edits, 60, 6);
        c.change(doc, story);
        FlowMemo memo;
        auto [whole, handed] = compose_in_view(doc, story, memo, 0);
        EXPECT_EQ(whole, compose_checked(doc, story)) << c.name;
        EXPECT_EQ(handed.has_value(), std::string(c.name) == "plain") << c.name;
        if (handed) expect_handed_frames(whole, *handed, 0, c.name);
    }
}

}  // namespace
}  // namespace velmora_compose
