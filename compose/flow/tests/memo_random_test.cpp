// Random sequences of edits, each composed through one memo kept from edit to
// edit: every result is the composition a run without a memo gives, whatever
// the memo took over (entries, placements moved in their columns, guessed
// breakings, the head and settled rest of the flow, kept rooms).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "compose/flow/compose.hpp"
#include "compose/flow/memo.hpp"
#include "compose/flow/tail_guess.hpp"
#include "compose/flow/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;
using velmora_doc::attrs::Align;

const char* const kRandomEditWords[] = {"a",    "the",  "quick",  "brown", "fox",         "jumps",
                                        "over", "lazy", "dog",    "and",   "typesetting", "of",
                                        "page", "wrap", "column", "x",     "composition", "extraordinarily"};

struct RandomEdits {
    std::mt19937 rng;
    explicit RandomEdits(unsigned seed) : rng(seed) {}

    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }
    bool chance(std::size_t n) { return below(n) == 0; }
    std::string words(std::size_t most) {
        std::string out;
        for (std::size_t w = 0, count = 1 + below(most); w < count; ++w)
            out += std::string(w ? " " : "") + kRandomEditWords[below(std::size(kRandomEditWords))];
        return out;
    }

    // One edit of the kinds typing and formatting make, anywhere in the story.
    std::string apply(Document& doc, velmora_doc::ids::StoryId story) {
        auto* s = doc.story_mut(story);
        const std::size_t size = s->text.size();
        const std::size_t at = below(size + 1);
        const std::size_t paras = s->para_ranges().size();
        switch (below(8)) {
            case 0: (void)s->insert(at, "e"); return "a character typed";
            case 1: (void)s->insert(at, " " + words(6)); return "words typed";
            case 2: (void)s->insert(at, "\n"); return "a paragraph split";
            case 3:
                if (size > 40) s->erase(at > size - 1 ? size - 1 : at, std::min(size, at + 1 + below(30)));
                return "text erased";
            case 4: {
                // Two paragraphs joined: the line feed ending one taken out.
                const std::size_t p = below(paras);
                if (p + 1 < paras) s->erase(s->para_ranges()[p].second, s->para_ranges()[p].second + 1);
                return "paragraphs joined";
            }
            case 5: {
                const double size_pt = 7.0 + static_cast<double>(below(10));
                s->format_chars(at, std::min(size, at + 1 + below(20)), [&](auto& f) { f.over.size = size_pt; });
                return "characters resized";
            }
            case 6:
                change_para(doc, story, below(paras), [&](velmora_doc::story::ParaFormat& f) {
                    f.para.space_before = static_cast<double>(below(3)) * 6.0;
                    f.para.keep_with_next = chance(3) ? 1 : 0;
                });
                return "space and keeps changed";
            default:
                change_para(doc, story, below(paras), [&](velmora_doc::story::ParaFormat& f) {
                    f.para.align = chance(2) ? Align::LeftJustified : Align::Left;
                    f.para.keep_lines_together = chance(3);
                });
                return "alignment changed";
        }
    }
};

// Stories of one or two columns through several frames, some with keeps,
// wraps or footnotes, justified or ragged, some overset, edited thirty times
// each.
TEST(MemoRandomEdits, EveryEditComposesAsAFreshRun) {
    // What the runs took over, summed: the edits reach every kind of reuse.
    MemoStats reused;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        RandomEdits edits(seed);
        Document doc = blank_document(4);
        std::string text;
        const std::size_t paragraphs = 18 + edits.below(20);
        for (std::size_t p = 0; p < paragraphs; ++p) text += (p ? "\n" : "") + edits.words(40);
        auto [frame, story] = add_frame(doc, {36, 36, 300, 260}, text);
        thread_frames(doc, story, {36, 36, 300, 260}, 1, 1 + edits.below(3));
        const std::uint32_t columns = seed % 2 ? 2 : 1;
        for (auto id : doc.story(story)->frames) frame_options(doc, id).columns = columns;
        change_paras(doc, story, [&](velmora_doc::story::ParaFormat& f) {
            f.para.align = edits.chance(2) ? Align::LeftJustified : Align::Left;
            f.para.first_line_indent = edits.chance(2) ? 12.0 : 0.0;
            if (edits.chance(5)) f.para.keep_with_next = 1;
            if (edits.chance(6)) f.para.keep_lines_together = true;
        });
        // Some stories with what the memo reuses less of: a wrap around an item, footnotes.
        if (seed % 3 == 0) add_wrap_item(doc, {90, 120, 190, 170}, velmora_doc::item::WrapMode::BoundingBox);
        if (seed % 3 == 2)
            for (std::size_t k = 1; k < 4; ++k) {
                auto* s = doc.story_mut(story);
                (void)s->insert_note(s->para_ranges()[k * 4].second, "a note", {});
            }
        FlowMemo memo;
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << seed;
        for (int step = 0; step < 30; ++step) {
            const std::string edit = edits.apply(doc, story);
            EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story))
                << "seed " << seed << " edit " << step << ": " << edit;
            const MemoStats& run = memo.last_run();
            reused.moved += run.moved;
            reused.settled += run.settled;
            reused.lines_taken += run.lines_taken;
            reused.breaks_reused += run.breaks_reused;
        }
        // Composed again unchanged, the memo's result is the same too.
        EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << seed;
    }
    EXPECT_GT(reused.moved, 0u);
    EXPECT_GT(reused.settled, 0u);
    EXPECT_GT(reused.lines_taken, 0u);
    EXPECT_GT(reused.breaks_reused, 0u);
}

// Keeps the memo's bound on prepared items at `items` for as long as it lives.
struct KeptItemsBound {
    explicit KeptItemsBound(std::size_t items) { set_kept_items(items); }
    ~KeptItemsBound() { set_kept_items(0); }
    KeptItemsBound(const KeptItemsBound&) = delete;
    KeptItemsBound& operator=(const KeptItemsBound&) = delete;
};

// A story of `paragraphs` paragraphs threaded through frames of three widths
// on as many pages, justified and hyphenated.
std::pair<Document, velmora_doc::ids::StoryId> story_in_frames_of_three_widths(RandomEdits& edits,
                                                                               std::size_t paragraphs,
                                                                               std::size_t pages) {
    Document doc = blank_document(pages);
    std::string text;
    for (std::size_t p = 0; p < paragraphs; ++p) text += (p ? "\n" : "") + edits.words(45);
    const Rect widths[] = {{36, 36, 300, 250}, {36, 36, 230, 250}, {36, 36, 300, 250}, {36, 36, 330, 250}};
    auto [frame, story] = add_frame(doc, widths[0], text);
    for (std::size_t page = 1; page < pages; ++page) thread_frames(doc, story, widths[page % 4], page, 1);
    change_paras(doc, story, [&](velmora_doc::story::ParaFormat& f) {
        f.para.align = Align::LeftJustified;
        f.para.hyphenate = true;
        f.para.first_line_indent = edits.chance(2) ? 10.0 : 0.0;
    });
    return {std::move(doc), story};
}

// Long stories (many chunks of text) in chapters that each start a new
// frame, in one and two columns, edited anywhere with paragraphs split and
// joined among the edits: the flow settles back into the last run's after an
// edit, under other paragraph numbers when the edit changed their count, and
// every run gives what a fresh composition gives.
TEST(MemoRandomEdits, ChaptersAfterParagraphsGainedOrLostComposeAsFreshRuns) {
    std::size_t settled = 0;
    for (unsigned seed = 31; seed <= 32; ++seed) {
        RandomEdits edits(seed);
        auto [doc, story] = story_in_frames_of_three_widths(edits, 90, 48);
        const std::uint32_t columns = seed % 2 ? 2 : 1;
        for (auto id : doc.story(story)->frames) frame_options(doc, id).columns = columns;
        for (std::size_t p = 6; p < 90; p += 6 + edits.below(4))
            change_para(doc, story, p, [](velmora_doc::story::ParaFormat& f) {
                f.para.start_paragraph = velmora_doc::attrs::StartParagraph::NextFrame;
            });
        FlowMemo memo;
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << seed;
        for (int step = 0; step < 24; ++step) {
            const std::string edit = edits.apply(doc, story);
            ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story))
                << "seed " << seed << " edit " << step << ": " << edit;
            settled += memo.last_run().settled;
        }
    }
    EXPECT_GT(settled, 0u);
}

// Words typed into a paragraph and taken out again, over and over, each time
// moving every later frame edge by a line or more, through frames of
// different widths, with widow, orphan and other keep rules on and a memo
// keeping few prepared items: every run gives what a fresh composition gives.
TEST(MemoRandomEdits, LinesAddedAndTakenAwayAcrossFramesOfDifferentWidthsComposeAsFreshRuns) {
    const KeptItemsBound bound(600);
    MemoStats reused;
    for (unsigned seed = 11; seed <= 14; ++seed) {
        RandomEdits edits(seed);
        auto [doc, story] = story_in_frames_of_three_widths(edits, 16 + edits.below(8), 6);
        change_paras(doc, story, [&](velmora_doc::story::ParaFormat& f) {
            f.para.keep_first = static_cast<std::uint32_t>(1 + edits.below(3));
            f.para.keep_last = static_cast<std::uint32_t>(1 + edits.below(3));
            if (edits.chance(6)) f.para.keep_with_next = 1;
            if (edits.chance(8)) f.para.keep_lines_together = true;
        });
        FlowMemo memo;
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << seed;
        std::size_t at = 0;
        std::string typed;
        for (int step = 0; step < 24; ++step) {
            auto* s = doc.story_mut(story);
            std::string edit;
            if (!typed.empty() && edits.chance(2)) {
                s->erase(at, at + typed.size());
                typed.clear();
                edit = "words taken out";
            } else if (typed.empty()) {
                at = edits.below(s->text.size() / 2 + 1);
                typed = " " + edits.words(12);
                (void)s->insert(at, typed);
                edit = "words typed";
            } else if (edits.chance(2)) {
                (void)s->insert(at + typed.size(), "\n");
                typed += "\n";
                edit = "a paragraph split";
            } else {
                const std::string more = " " + edits.words(10);
                (void)s->insert(at + typed.size(), more);
                typed += more;
                edit = "more words typed";
            }
            EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story))
                << "seed " << seed << " edit " << step << ": " << edit;
            const MemoStats& run = memo.last_run();
            reused.moved += run.moved;
            reused.breaks_reused += run.breaks_reused;
            reused.lines_taken += run.lines_taken;
        }
    }
    EXPECT_GT(reused.moved, 0u);
    EXPECT_GT(reused.breaks_reused, 0u);
    EXPECT_GT(reused.lines_taken, 0u);
}

// The memo compacted now and then between edits (as the program compacts it
// when typing pauses): what it let go of is made again where needed, and
// every run still gives what a fresh composition gives.
TEST(MemoRandomEdits, EditsAfterTheMemoIsCompactedComposeAsFreshRuns) {
    std::size_t let_go = 0;
    for (unsigned seed = 41; seed <= 44; ++seed) {
        RandomEdits edits(seed);
        auto [doc, story] = story_in_frames_of_three_widths(edits, 18 + edits.below(8), 6);
        const std::uint32_t columns = seed % 2 ? 2 : 1;
        for (auto id : doc.story(story)->frames) frame_options(doc, id).columns = columns;
        FlowMemo memo;
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << seed;
        std::size_t at = 0;
        std::string typed;
        for (int step = 0; step < 24; ++step) {
            // Lines added and taken away again at one place (what the memo keeps most
            // for), with edits anywhere between.
            std::string edit;
            auto* s = doc.story_mut(story);
            if (step % 4 == 0) {
                at = s->text.size() / 3;
                typed = " " + edits.words(14) + "\n";
                (void)s->insert(at, typed);
                edit = "words and a paragraph break typed";
            } else if (step % 4 == 1) {
                s->erase(at, at + typed.size());
                edit = "those taken out";
            } else {
                edit = edits.apply(doc, story);
            }
            if (edits.chance(3)) {
                let_go += memo.compact() != nullptr;
                edit += ", the memo compacted";
            }
            EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story))
                << "seed " << seed << " edit " << step << ": " << edit;
        }
    }
    EXPECT_GT(let_go, 0u);
}

// A line added to the first paragraph and taken away again, many times, in a
// story far larger than the memo's bound on prepared items: the paragraphs
// that come to cross a frame edge kept their prepared form, so only the
// edited paragraph is prepared again, while every later edge moves.
TEST(MemoRandomEdits, ParagraphsComingToCrossAnEdgeAreNotPreparedAgain) {
    const KeptItemsBound bound(200);
    RandomEdits edits(21);
    auto [doc, story] = story_in_frames_of_three_widths(edits, 30, 8);
    change_paras(doc, story, [](velmora_doc::story::ParaFormat& f) {
        f.para.keep_first = 1;
        f.para.keep_last = 1;
    });
    FlowMemo memo;
    ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
    const std::string line = " " + std::string(kRandomEditWords[10]) + " " + kRandomEditWords[17] + " " +
                             kRandomEditWords[14] + " " + kRandomEditWords[10] + " " + kRandomEditWords[17];
    for (int step = 0; step < 8; ++step) {
        type_or_take_back(doc, story, 3, line, walk_types(step));
        EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << step;
        const MemoStats& run = memo.last_run();
        // (Later steps find lines set before at the edges' places, or come
        // back to where they stood two steps before and take what was placed then.)
        if (step < 2) {
            EXPECT_GT(run.set, 4u) << step;
        }
        if (step > 0) {
            EXPECT_EQ(run.prepared, 1u) << step;
        }
    }
}

// Lines the workers set ahead for edges that then went the other way are
// let go when their paragraph is guessed again: lines typed and taken away
// over and over (two up, two down, so the edges come to places the last run
// did not have them), moving every later edge back and forth, leaves no more of
// them held than the first few rounds did, and every run composes as a
// fresh one.
TEST(MemoRandomEdits, LinesSetAheadForEdgesThatWentOtherwiseAreLetGo) {
    RandomEdits edits(5);
    auto [doc, story] = story_in_frames_of_three_widths(edits, 24, 6);
    FlowMemo memo;
    ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
    const auto untaken = [&] {
        const FlowMemo::State& state = memo.state();
        std::size_t count = 0;
        for (const auto& [hash, entry] : state.entries)
            for (const auto& [first, line] : entry->lines) count += line.ahead && line.used < state.generation;
        return count;
    };
    std::size_t early = 0, late = 0, moved_across = 0;
    for (int step = 0; step < 40; ++step) {
        settle_guesses();
        type_or_take_back(doc, story, 2, "\n", walk_types(step));
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << step;
        moved_across += memo.last_run().moved_across;
        (step < 8 ? early : late) = std::max(step < 8 ? early : late, untaken());
    }
    EXPECT_GT(moved_across, 0u);
    EXPECT_LE(late, early);
}

}  // namespace
}  // namespace velmora_compose
