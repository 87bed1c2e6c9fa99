// Paragraphs prepared on the worker threads ahead of the flow give exactly
// the composition the flow makes preparing every paragraph itself.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <random>
#include <thread>

#include "compose/flow/compose.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/flow/run.hpp"
#include "compose/flow/tail_guess.hpp"
#include "compose/flow/tests/helpers.hpp"
#include "doc/story/table.hpp"

namespace velmora_compose {
namespace {

// What these tests hold is what the workers prepare: on one core there are none.
constexpr const char* kNoWorker = "no worker prepares paragraphs where the process may run on one core alone";

using namespace flow_testing;
using velmora_doc::attrs::Align;

// Composes with preparing ahead off, restoring it however the test ends.
ComposedStory compose_alone(const Document& doc, velmora_doc::ids::StoryId story) {
    struct Restore {
        ~Restore() { set_prepare_ahead(true); }
    } restore;
    set_prepare_ahead(false);
    return compose_checked(doc, story);
}

// Stories long enough for the workers, with what makes a paragraph's
// preparation depend on where it lands (page-number markers, nested line
// styles, numbered lists) or its first breaks miss (columns of other widths,
// wraps, spanning and split paragraphs, drop caps, tabs) mixed in, and words
// of other sizes that give lines their own measures.
TEST(PrepareAhead, GivesWhatTheFlowAloneComposes) {
    if (prepare_workers() == 0) GTEST_SKIP() << kNoWorker;
    std::mt19937 rng(11);
    const auto pick = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const auto chance = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng) == 0; };
    const char* const words[] = {"a",       "the",  "quick", "brown",       "fox",   "jumps",       "over",
                                 "lazy",    "dog",  "and",   "typesetting", "of",    "hyphenation", "page",
                                 "column",  "wrap", "x",     "composition", "extraordinarily"};
    for (int n = 0; n < 6; ++n) {
        Document doc = blank_document(6);
        std::string text;
        const int paragraphs = 30 + 10 * n;
        for (int p = 0; p < paragraphs; ++p) {
            if (p) text += '\n';
            const int count = std::uniform_int_distribution<int>(0, 60)(rng);
            for (int w = 0; w < count; ++w) {
                if (w) text += chance(25) ? "\t" : " ";
                text += words[std::uniform_int_distribution<std::size_t>(0, std::size(words) - 1)(rng)];
                if (chance(200)) text += "\uE000";  // the page number
            }
        }
        const velmora_geom::Rect rect{36, 36, 36 + pick(150, 300), 36 + pick(150, 300)};
        auto [frame, story] = add_frame(doc, rect, text);
        frame_options(doc, frame).columns = 2;
        // Frames further on are narrower, some with a grid.
        thread_frames(doc, story, {36, 36, rect.x1 - pick(0, 60), rect.y1}, 1, 5);
        for (auto id : doc.story(story)->frames)
            if (chance(3)) frame_options(doc, id).baseline_grid = std::pair{0.0, 14.0};
        if (n % 2) add_wrap_item(doc, {60, 80, 160, 140}, velmora_doc::item::WrapMode::BoundingBox);
        if (n == 3) {
            auto table = velmora_doc::table::Table::create(1, 2, 2, 1, 1, 80).value();
            auto* s = doc.story_mut(story);
            s->insert_table(s->para_ranges()[10].first, std::move(table));
        }
        // Words of other sizes and shifts here and there: lines measure differently.
        for (int k = 0; k < paragraphs; ++k) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(rng);
            const std::size_t end = std::min(text.size(), at + std::uniform_int_distribution<std::size_t>(1, 12)(rng));
            const double size = pick(5, 20), shift = chance(3) ? pick(-3, 3) : 0.0;
            doc.story_mut(story)->format_chars(at, end, [&](auto& f) {
                f.over.size = size;
                if (shift != 0.0) f.over.baseline_shift = shift;
            });
        }
        change_paras(doc, story, [&](velmora_doc::story::ParaFormat& f) {
            f.para.align = chance(2) ? Align::LeftJustified : static_cast<Align>(std::uniform_int_distribution<int>(0, 8)(rng));
            f.para.first_line_indent = chance(2) ? pick(-5, 20) : 0.0;
            f.para.left_indent = chance(4) ? pick(0, 30) : 0.0;
            if (chance(6)) {
                f.para.drop_cap_lines = 2;
                f.para.drop_cap_chars = 1;
            }
            if (chance(5)) f.para.list_type = chance(2) ? velmora_doc::attrs::ListType::Numbers
                                                        : velmora_doc::attrs::ListType::Bullets;
            if (chance(6)) f.para.grid_align = velmora_doc::attrs::GridAlign::AllLines;
            if (chance(12)) f.para.span_columns = velmora_doc::attrs::span_columns::Span{0};
            else if (chance(12)) f.para.span_columns = velmora_doc::attrs::span_columns::Split{2};
            if (chance(10)) f.para.nested_line_styles = {{"", 1}};
            if (chance(8)) f.para.composer = velmora_doc::attrs::Composer::SingleLine;
            if (chance(5)) f.chars.size = pick(7, 16);
        });

        FlowMemo memo;
        const ComposedStory ahead = compose_checked(doc, story, &memo);
        EXPECT_GT(memo.last_run().prepared_ahead, 0u) << n;
        EXPECT_EQ(ahead, compose_alone(doc, story)) << n;

        // The next run keeps what the workers made and never uses them for an edit.
        (void)doc.story_mut(story)->insert(doc.story(story)->text.size() / 2, n % 2 ? "\n" : "e");
        const ComposedStory edited = compose_checked(doc, story, &memo);
        EXPECT_EQ(memo.last_run().prepared_ahead, 0u) << n;
        EXPECT_EQ(edited, compose_alone(doc, story)) << n;
    }
}

// Threads of frames alike, as books have them: the workers set the first
// lines of each paragraph in the first column, and the flow takes them where
// a line lands at that place. With character formats of their own (the glyphs'
// styles are numbered for the story only when the flow comes to them), facing
// pages set towards the spine, keep options, both composers, hyphenation, a
// second column and frames of another width, every composition is the one the
// flow makes alone, and so is the next one after an edit. The workers set the
// lines in a frame's second column of the same width too, and the flow takes
// them there.
TEST(PrepareAhead, LinesSetAheadInFramesAlikeGiveWhatTheFlowAloneSets) {
    if (prepare_workers() == 0) GTEST_SKIP() << kNoWorker;
    struct Restore {
        ~Restore() { set_other_columns_ahead(std::nullopt); }
    } restore;
    set_other_columns_ahead(true);
    std::mt19937 rng(29);
    const auto pick = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const auto chance = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng) == 0; };
    const char* const words[] = {"a",          "the",     "composition", "of",        "extraordinarily",
                                 "hyphenated", "words",   "typesetting", "justified", "in",
                                 "columns",    "reading", "x",           "and",       "notwithstanding"};
    for (int n = 0; n < 6; ++n) {
        velmora_doc::build::NewDocument params;
        params.pages = 8;
        params.facing_pages = n % 2 == 1;
        Document doc = *Document::make(params);
        std::string text;
        const int paragraphs = 40 + 8 * n;
        for (int p = 0; p < paragraphs; ++p) {
            if (p) text += '\n';
            const int count = std::uniform_int_distribution<int>(1, 90)(rng);
            for (int w = 0; w < count; ++w) {
                if (w) text += chance(60) ? "\t" : " ";
                text += words[std::uniform_int_distribution<std::size_t>(0, std::size(words) - 1)(rng)];
            }
        }
        const velmora_geom::Rect rect{36, 36, 36 + pick(160, 320), 36 + pick(200, 400)};
        auto [frame, story] = add_frame(doc, rect, text);
        if (params.facing_pages) {
            // Left and right pages of the spreads after the first (a right page alone).
            for (std::size_t spread = 1; spread <= 3; ++spread)
                for (const double x : {0.0, params.width}) {
                    const auto [next, own] = add_frame(doc, {rect.x0 + x, rect.y0, rect.x1 + x, rect.y1}, "", spread);
                    (void)own;
                    ASSERT_TRUE(doc.thread(doc.story(story)->frames.back(), next).has_value());
                }
        } else {
            thread_frames(doc, story, rect, 1, 6);
        }
        // Two columns in every frame, or a last frame of another width.
        if (n == 2)
            for (auto id : doc.story(story)->frames) frame_options(doc, id).columns = 2;
        if (n == 4) thread_frames(doc, story, {36, 36, rect.x1 - 40, rect.y1}, 7, 1);
        ASSERT_EQ(doc.story(story)->frames.size(), n == 4 ? 8u : 7u);
        for (int k = 0; k < paragraphs; ++k) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(rng);
            const std::size_t end = std::min(text.size(), at + std::uniform_int_distribution<std::size_t>(1, 30)(rng));
            const double size = pick(8, 14), tracking = chance(2) ? pick(-20, 40) : 0.0;
            doc.story_mut(story)->format_chars(at, end, [&](auto& f) {
                f.over.size = size;
                if (tracking != 0.0) f.over.tracking = tracking;
            });
        }
        change_paras(doc, story, [&](velmora_doc::story::ParaFormat& f) {
            f.para.align = chance(2) ? Align::LeftJustified
                                     : static_cast<Align>(std::uniform_int_distribution<int>(0, 8)(rng));
            f.para.first_line_indent = chance(2) ? pick(0, 18) : 0.0;
            f.para.left_indent = chance(4) ? pick(0, 20) : 0.0;
            f.para.right_indent = chance(4) ? pick(0, 20) : 0.0;
            f.para.hyphenate = !chance(4);
            if (chance(4)) f.para.composer = velmora_doc::attrs::Composer::SingleLine;
            if (chance(5)) f.para.keep_lines_together = true;
            if (chance(5)) f.para.keep_with_next = 2;
        });

        FlowMemo memo;
        const ComposedStory ahead = compose_checked(doc, story, &memo);
        EXPECT_GT(memo.last_run().lines_set_ahead, 0u) << n;
        EXPECT_EQ(ahead, compose_alone(doc, story)) << n;
        if (n == 2) {
            // More lines were taken as set ahead than the first columns hold.
            std::size_t first_column = 0;
            for (const FrameText& f : ahead.frames)
                for (const Line& line : f.lines) first_column += line.column == 0 ? 1 : 0;
            EXPECT_GT(memo.last_run().lines_set_ahead, first_column);
            // The blocks of glyphs the workers set keep no more than the range the
            // lines read from them, and the few lines next to it that the memo keeps
            // for an edge that moves: the lines the flow set again are let go.
            std::map<const GlyphBlock*, std::pair<std::size_t, std::size_t>> read;
            std::size_t longest = 0;
            for (const FrameText& f : ahead.frames)
                for (const Line& line : f.lines) {
                    if (!line.glyphs.block()) continue;
                    auto [at, added] = read.try_emplace(line.glyphs.block(), line.glyphs.first_read(), 0);
                    at->second.first = std::min(at->second.first, line.glyphs.first_read());
                    at->second.second = std::max(at->second.second, line.glyphs.first_read() + line.glyphs.size());
                    longest = std::max(longest, line.glyphs.size());
                }
            for (const auto& [block, range] : read)
                EXPECT_LE(range.first - block->first() + (block->size() - range.second),
                          2 * run_detail::kNearEdge * longest)
                    << n;
        }

        // Restyled through the memo: every paragraph prepared (and set) ahead again.
        auto* s = doc.story_mut(story);
        s->format_chars(0, s->text.size(), [](auto& f) { f.over.size = 10.5; });
        EXPECT_EQ(compose_checked(doc, story, &memo), compose_alone(doc, story)) << n;
        (void)doc.story_mut(story)->insert(doc.story(story)->text.size() / 3, n % 2 ? "\n" : "the ");
        EXPECT_EQ(compose_checked(doc, story, &memo), compose_alone(doc, story)) << n;
    }
}

// Typing that moves every later column edge by a line or two, with a memo
// keeping few prepared items: the paragraphs an edge comes to that lost
// their prepared form are prepared ahead, and each run still gives what a
// fresh composition gives (numbered lists count on across the paragraphs
// left out; page-number markers keep a paragraph to the flow).
TEST(PrepareAhead, ParagraphsComingToAnEdgeWithoutTheirPreparedFormMatchFreshRuns) {
    if (prepare_workers() == 0) GTEST_SKIP() << kNoWorker;
    struct Restore {
        ~Restore() { set_kept_items(0); }
    } restore;
    set_kept_items(1500);
    const std::string words = "the quick brown fox jumps over a lazy dog and runs far away from home again ";
    Document doc = blank_document(6);
    std::string text;
    for (int p = 0; p < 40; ++p)
        text += (p ? "\n" : "") + words + words.substr(0, 8 + 11 * (p % 5)) + (p % 9 == 4 ? "\uE000" : "");
    auto [frame, story] = add_frame(doc, {36, 36, 336, 236}, text);
    thread_frames(doc, story, {36, 36, 336, 236}, 1, 5);
    for (auto id : doc.story(story)->frames) frame_options(doc, id).columns = 2;
    std::size_t p = 0;
    change_paras(doc, story, [&](auto& f) {
        f.para.align = velmora_doc::attrs::Align::LeftJustified;
        if (p++ % 3 == 0) f.para.list_type = velmora_doc::attrs::ListType::Numbers;
    });
    FlowMemo memo;
    ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
    const std::size_t at = doc.story(story)->para_ranges()[2].first + 2;
    const std::string added = words.substr(0, 30);
    std::size_t ahead = 0;
    for (int edit = 0; edit < 12; ++edit) {
        auto* s = doc.story_mut(story);
        if (edit < 7) (void)s->insert(at, added);
        else s->erase(at, at + added.size());
        const ComposedStory remembered = compose_checked(doc, story, &memo);
        EXPECT_EQ(remembered, compose_alone(doc, story)) << "edit " << edit;
        ahead += memo.last_run().prepared_ahead;
    }
    EXPECT_GT(ahead, 0u);
}

// A paragraph break typed at a two-column thread's start and taken away
// again, then letters typed there, with a memo keeping few prepared items:
// the paragraphs next to an edge that the workers prepare for the next edit
// are kept once made, whether or not the run came to them, so repeating the
// same edits hands the workers nothing (a run that settles into the last
// run's lines after the edited paragraph would otherwise have the same
// paragraphs prepared, and dropped, at every keystroke), and every run gives
// what a fresh composition gives.
TEST(PrepareAhead, ParagraphsPreparedForTheNextEditAreKeptOnceMade) {
    if (prepare_workers() == 0) GTEST_SKIP() << kNoWorker;
    struct Restore {
        ~Restore() { set_kept_items(0); }
    } restore;
    set_kept_items(1500);
    const std::string words = "the quick brown fox jumps over a lazy dog and runs far away from home again ";
    Document doc = blank_document(12);
    std::string text;
    for (int p = 0; p < 90; ++p) text += (p ? "\n" : "") + words + words.substr(0, 8 + 11 * (p % 5));
    auto [frame, story] = add_frame(doc, {36, 36, 336, 236}, text);
    thread_frames(doc, story, {36, 36, 336, 236}, 1, 11);
    for (auto id : doc.story(story)->frames) frame_options(doc, id).columns = 2;
    change_paras(doc, story, [&](auto& f) { f.para.align = velmora_doc::attrs::Align::LeftJustified; });
    FlowMemo memo;
    ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
    // Each edit and the one taking it away, a few times over, with what the workers were handed each time.
    const auto typed = [&](const std::string& key, int times) {
        std::vector<std::size_t> handed;
        for (int round = 0; round < times; ++round) {
            handed.push_back(0);
            for (const bool add : {true, false}) {
                auto* s = doc.story_mut(story);
                if (add) (void)s->insert(0, key);
                else s->erase(0, key.size());
                EXPECT_EQ(compose_checked(doc, story, &memo), compose_alone(doc, story))
                    << "\"" << key << "\" round " << round << (add ? " typed" : " taken away");
                handed.back() += memo.last_run().handed_ahead;
            }
        }
        return handed;
    };
    (void)typed("\n", 4);
    // Those a run stops the workers before they begin are handed again, each time fewer.
    const std::vector<std::size_t> letters = typed("x", 6);
    EXPECT_GT(letters.front(), 0u);
    EXPECT_EQ(letters.back(), 0u);
}

// `count` numbered paragraphs of five lengths, one to three lines in a narrow frame.
std::string numbered_paragraphs(int count) {
    const std::string words = "the quick brown fox jumps over a lazy dog and runs far away from home again ";
    std::string text;
    for (int p = 0; p < count; ++p)
        text += (p ? "\n" : "") + ("paragraph " + std::to_string(p) + " ") + words.substr(0, 20 + 11 * (p % 5));
    return text;
}

// A style applied to every paragraph of a story its memo holds: no entry can
// hold a paragraph in the new format, so the workers prepare them all ahead,
// and the run gives what a fresh composition gives. Restyling half of them
// again has the workers prepare that half.
TEST(PrepareAhead, ParagraphsInANewFormatArePreparedAheadWithAMemo) {
    if (prepare_workers() == 0) GTEST_SKIP() << kNoWorker;
    Document doc = blank_document(16);
    const std::string text = numbered_paragraphs(120);
    velmora_doc::styles::ParagraphStyle body;
    body.name = "Body";
    body.chars.size = 10.5;
    doc.styles_mut().paragraph.push_back(body);
    auto [frame, story] = add_frame(doc, {36, 36, 336, 436}, text);
    thread_frames(doc, story, {36, 36, 336, 436}, 1, 15);
    FlowMemo memo;
    const ComposedStory first = compose_checked(doc, story, &memo);
    ASSERT_EQ(first, compose_alone(doc, story));
    ASSERT_FALSE(first.overset_at);

    auto* s = doc.story_mut(story);
    s->format_paras(0, s->text.size(), [](velmora_doc::story::ParaFormat& f) { f.style = "Body"; });
    EXPECT_EQ(compose_checked(doc, story, &memo), compose_alone(doc, story));
    EXPECT_EQ(memo.last_run().prepared, 120u);
    EXPECT_GE(memo.last_run().prepared_ahead, 100u);

    const std::size_t half = doc.story(story)->para_ranges()[60].first;
    doc.story_mut(story)->format_paras(half, doc.story(story)->text.size(),
                                       [](velmora_doc::story::ParaFormat& f) { f.para.left_indent = 6; });
    EXPECT_EQ(compose_checked(doc, story, &memo), compose_alone(doc, story));
    EXPECT_GE(memo.last_run().prepared_ahead, 50u);
    EXPECT_LE(memo.last_run().prepared, 60u);
}

// Compositions made on a thread that prepares in its flow hand no paragraph to
// the workers and compose as the flow alone does; on another thread meanwhile,
// and on the same one once it no longer does, they hand them out again.
TEST(PrepareAhead, AThreadThatPreparesInItsFlowHandsNothingOut) {
    if (prepare_workers() == 0) GTEST_SKIP() << kNoWorker;
    Document doc = blank_document(16);
    const std::string text = numbered_paragraphs(120);
    auto [frame, story] = add_frame(doc, {36, 36, 336, 436}, text);
    thread_frames(doc, story, {36, 36, 336, 436}, 1, 15);
    const ComposedStory alone = compose_alone(doc, story);
    const auto ahead_of = [&](ComposedStory& composed) {
        FlowMemo memo;
        composed = compose_checked(doc, story, &memo);
        return memo.last_run().prepared_ahead;
    };
    ComposedStory composed;
    {
        const PrepareInFlow in_flow;
        EXPECT_EQ(ahead_of(composed), 0u);
        EXPECT_EQ(composed, alone);
        ComposedStory beside;
        std::size_t beside_ahead = 0;
        std::thread([&] { beside_ahead = ahead_of(beside); }).join();
        EXPECT_GT(beside_ahead, 0u) << "another thread's compositions";
        EXPECT_EQ(beside, alone);
    }
    EXPECT_GT(ahead_of(composed), 0u) << "once the thread no longer prepares in its flow";
    EXPECT_EQ(composed, alone);
}

// A book's thread of frames alike, its paragraphs of many lengths crossing
// the column edges: the rest of each paragraph past an edge is broken by a
// worker for the edge the flow is expected to meet, and a composition is the
// one the flow makes alone, opened and with a style applied to every
// paragraph. Keeps that move lines along an edge, spacing around paragraphs,
// indents, two columns, and frames further on of another width (where a rest
// broken for the width the edge was expected in must not be taken).
TEST(PrepareAhead, RestsPastColumnEdgesBrokenAheadGiveWhatTheFlowAloneSets) {
    if (prepare_workers() == 0) GTEST_SKIP() << kNoWorker;
    struct Case {
        const char* what;
        std::uint32_t columns;
        std::uint32_t keep;  // first and last lines kept together (0: as the style has it)
        double space;        // before and after each paragraph
        double indent;       // first-line and left indent
        bool narrower_later;
    };
    const Case cases[] = {
        {"plain", 1, 0, 0.0, 0.0, false},
        {"keeps of three lines", 1, 3, 0.0, 0.0, false},
        {"spacing and indents", 1, 0, 4.5, 12.0, false},
        {"two columns", 2, 0, 2.0, 0.0, false},
        {"narrower frames later", 1, 2, 0.0, 6.0, true},
    };
    const std::string words = "the composition of justified columns breaks hyphenated words notwithstanding ";
    // The flow waits for the rests it asks for, so that a loaded machine's late workers still hand them over.
    set_rests_awaited(true);
    struct Restore {
        ~Restore() { set_rests_awaited(false); }
    } restore;
    std::size_t taken = 0;
    for (const Case& c : cases) {
        Document doc = blank_document(20);
        std::string text;
        for (int p = 0; p < 60; ++p)
            text += (p ? "\n" : "") + std::to_string(p) + " " + words + words.substr(0, 7 * (p % 11)) +
                    (p % 4 == 0 ? words + words : "");
        velmora_doc::styles::ParagraphStyle body;
        body.name = "Body";
        body.chars.size = 10.5;
        doc.styles_mut().paragraph.push_back(body);
        const velmora_geom::Rect rect{36, 36, 276, 336};
        auto [frame, story] = add_frame(doc, rect, text);
        thread_frames(doc, story, rect, 1, c.narrower_later ? 6 : 19);
        if (c.narrower_later) thread_frames(doc, story, {36, 36, 246, 336}, 7, 13);
        for (auto id : doc.story(story)->frames) frame_options(doc, id).columns = c.columns;
        change_paras(doc, story, [&](velmora_doc::story::ParaFormat& f) {
            f.para.align = velmora_doc::attrs::Align::LeftJustified;
            if (c.keep) f.para.keep_first = f.para.keep_last = c.keep;
            f.para.space_before = f.para.space_after = c.space;
            f.para.first_line_indent = f.para.left_indent = c.indent;
        });

        FlowMemo memo;
        const ComposedStory opened = compose_checked(doc, story, &memo);
        EXPECT_EQ(opened, compose_alone(doc, story)) << c.what;
        EXPECT_FALSE(opened.overset_at) << c.what;
        taken += memo.last_run().rests_ahead;

        auto* s = doc.story_mut(story);
        s->format_paras(0, s->text.size(), [](velmora_doc::story::ParaFormat& f) { f.style = "Body"; });
        EXPECT_EQ(compose_checked(doc, story, &memo), compose_alone(doc, story)) << c.what;
        taken += memo.last_run().rests_ahead;
    }
    // Some are taken, so that the comparisons above cover rests broken ahead.
    EXPECT_GT(taken, 0u);
}

// However few workers a composition keeps busy at once, the ones it keeps
// hand out the next paragraphs as they finish theirs, take the rests past
// the column edges between paragraphs, and every paragraph is taken as
// prepared ahead (by them, or by the flow in their place, also when it makes
// one a worker is still preparing): the composition is the one the flow makes alone.
TEST(PrepareAhead, FewWorkersBusyAtOnceGiveWhatTheFlowAloneSets) {
    if (prepare_workers() == 0) GTEST_SKIP() << kNoWorker;
    struct Restore {
        ~Restore() { set_busy_workers(std::nullopt); }
    } restore;
    Document doc = blank_document(40);
    std::string text;
    for (int p = 0; p < 160; ++p) {
        text += (p ? "\n" : "") + std::string("paragraph ") + std::to_string(p);
        for (int w = 0; w <= p % 5 * 2; ++w) text += " of words crossing column edges";
    }
    const velmora_geom::Rect rect{36, 36, 336, 436};
    auto [frame, story] = add_frame(doc, rect, text);
    thread_frames(doc, story, rect, 1, 39);
    for (auto id : doc.story(story)->frames) frame_options(doc, id).columns = 2;
    const ComposedStory alone = compose_alone(doc, story);
    ASSERT_FALSE(alone.overset_at);
    for (const std::size_t busy : {1, 2, 3}) {
        set_busy_workers(busy);
        FlowMemo memo;
        EXPECT_EQ(compose_checked(doc, story, &memo), alone) << busy;
        EXPECT_EQ(memo.last_run().prepared_ahead, 160u) << busy;
    }
    // The flow making every paragraph it comes to while a worker is still at it, as it does for a worker
    // that lost its core: what the worker makes later is dropped, and the composition is the same.
    set_take_over_after(std::chrono::microseconds(0));
    struct RestoreTakeOver {
        ~RestoreTakeOver() { set_take_over_after(std::nullopt); }
    } restore_take_over;
    for (const std::size_t busy : {1, 3}) {
        set_busy_workers(busy);
        FlowMemo memo;
        EXPECT_EQ(compose_checked(doc, story, &memo), alone) << busy;
        EXPECT_EQ(memo.last_run().prepared_ahead, 160u) << busy;
    }
}

// The working lists this thread and every worker keep between paragraphs are
// let go while nothing is composing, and again while a composition is running
// on the workers: every worker takes its turn, and compositions afterwards
// give what they gave before.
TEST(PrepareAhead, WorkersLetGoOfTheirListsAndComposeAsBefore) {
    Document doc = blank_document(12);
    std::string text;
    for (int p = 0; p < 150; ++p)
        text += (p ? "\n" : "") + std::string("paragraph ") + std::to_string(p) +
                " of words that break into lines of a narrow column again and again, hyphenation included";
    auto [frame, story] = add_frame(doc, {36, 36, 236, 436}, text);
    thread_frames(doc, story, {36, 36, 236, 436}, 1, 11);
    const ComposedStory before = compose_checked(doc, story);
    release_thread_rooms();
    EXPECT_EQ(run_detail::UnpackRoom::kept().capacity(), 0U) << "the room to unpack paragraphs into is let go";
    std::future<void> released = release_worker_rooms();
    ASSERT_EQ(released.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(compose_checked(doc, story), before);

    released = release_worker_rooms();
    EXPECT_EQ(compose_checked(doc, story), before);
    ASSERT_EQ(released.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    release_thread_rooms();
    EXPECT_EQ(compose_checked(doc, story), compose_alone(doc, story));

    // The guess workers let go of theirs too: edits through a memo have them
    // break guesses before and after the release.
    FlowMemo memo;
    (void)compose_checked(doc, story, &memo);
    for (int edit = 0; edit < 3; ++edit) {
        (void)doc.story_mut(story)->insert(doc.story(story)->para_ranges()[2].first, "a few more words ");
        EXPECT_EQ(compose_checked(doc, story, &memo), compose_alone(doc, story)) << edit;
        if (edit == 1) {
            settle_guesses();
            released = release_worker_rooms();
            ASSERT_EQ(released.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        }
    }
}

// Each worker's seat gives a core of its own among those the process may run
// on, never the flow's while there is another, round again past the last.
TEST(PrepareAhead, WorkerSeatsGiveCoresApartFromTheFlows) {
    struct Case {
        std::vector<int> cores;
        int flow;
        std::vector<std::optional<int>> seats;  // for seats 0, 1, …
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, 3, {0, 1, 2, 0}},
        {{0, 1, 2, 3}, 0, {1, 2, 3, 1}},
        {{0, 1, 2, 3}, 2, {0, 1, 3, 0}},
        {{4, 5, 9}, 5, {4, 9, 4}},
        {{4, 5, 9}, 7, {4, 5, 9, 4}},  // the flow on a core the process was not given
        {{4, 5, 9}, -1, {4, 5, 9}},     // where it runs not known
        {{0, 1}, 1, {0, 0}},
        {{3}, 3, {std::nullopt}},  // one core: the workers run where the system puts them
        {{}, 0, {std::nullopt}},
    };
    for (const Case& c : cases)
        for (std::size_t seat = 0; seat < c.seats.size(); ++seat)
            EXPECT_EQ(worker_core(c.cores, c.flow, seat), c.seats[seat])
                << "seat " << seat << " with the flow on " << c.flow << " of " << c.cores.size() << " cores";
}

// Once a composition has started on a core, the workers run each on one core
// other than that one, where they and the flow take all the process may run on.
TEST(PrepareAhead, WorkersKeepOffTheFlowsCore) {
    cpu_set_t whole;
    CPU_ZERO(&whole);
    ASSERT_EQ(sched_getaffinity(0, sizeof whole, &whole), 0);
    if (prepare_workers() == 0 || CPU_COUNT(&whole) < 2) GTEST_SKIP() << kNoWorker;
    ASSERT_EQ(workers_on_cores_of_their_own(), prepare_workers() + 1 >= static_cast<std::size_t>(CPU_COUNT(&whole)));
    if (!workers_on_cores_of_their_own()) GTEST_SKIP() << "the system places the workers where cores are to spare";
    // This thread (the flow) held on the core it runs on, so that the workers know where it is.
    const int flow = sched_getcpu();
    cpu_set_t here;
    CPU_ZERO(&here);
    CPU_SET(flow, &here);
    ASSERT_EQ(sched_setaffinity(0, sizeof here, &here), 0);
    struct Restore {
        cpu_set_t set;
        ~Restore() { (void)sched_setaffinity(0, sizeof set, &set); }
    } restore{whole};
    Document doc = blank_document(4);
    std::string text;
    for (int p = 0; p < 40; ++p) text += (p ? "\n" : "") + std::string("paragraph ") + std::to_string(p) + " of words";
    auto [frame, story] = add_frame(doc, {36, 36, 336, 436}, text);
    FlowMemo memo;
    (void)compose_checked(doc, story, &memo);
    ASSERT_GT(memo.last_run().prepared_ahead, 0u);
    // What a worker's task sees of where it may run.
    std::vector<std::promise<cpu_set_t>> seen(prepare_workers());
    std::vector<std::future<cpu_set_t>> sets;
    for (auto& promise : seen) {
        sets.push_back(promise.get_future());
        let_go_on_worker(std::shared_ptr<void>(nullptr, [&promise](void*) {
            cpu_set_t set;
            CPU_ZERO(&set);
            (void)sched_getaffinity(0, sizeof set, &set);
            promise.set_value(set);
        }));
    }
    for (auto& set : sets) {
        ASSERT_EQ(set.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const cpu_set_t cores = set.get();
        EXPECT_EQ(CPU_COUNT(&cores), 1) << "a worker runs on one core";
        EXPECT_FALSE(CPU_ISSET(flow, &cores)) << "a worker keeps off the flow's core " << flow;
    }
}

// The workers end when idle, and when told to let go of their rooms: what is
// posted afterwards starts them again, whether every one has ended or some
// are still ending.
TEST(PrepareAhead, WorkersThatEndedStartAgainForWhatIsPosted) {
    if (prepare_workers() == 0) GTEST_SKIP() << kNoWorker;
    const std::pair<const char*, std::function<void()>> befores[] = {
        {"after a while idle", [] { std::this_thread::sleep_for(kIdleRooms * 3); }},
        {"just after letting go of their rooms", [] { (void)release_worker_rooms(); }},
        {"after letting go of their rooms", [] { release_worker_rooms().wait(); }},
    };
    for (const auto& [when, before] : befores) {
        // Some work first, so that there are workers to end.
        for (int i = 0; i < 4; ++i) let_go_on_worker(std::make_shared<int>(i));
        before();
        auto held = std::make_shared<int>(0);
        const std::weak_ptr<int> gone = held;
        let_go_on_worker(std::move(held));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!gone.expired() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(gone.expired()) << "a task posted " << when << " runs";
    }
}

// The program ending while the workers let go of their rooms (a document
// closed just before) ends: the workers still run the tasks posted before the
// stop, so none waits for ever for another that left without its task.
TEST(PrepareAheadDeathTest, EndingWhileTheWorkersLetGoOfTheirRoomsEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(30);  // what a hang would end in
            (void)release_worker_rooms();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velmora_compose
