// Runs through a memo give what fresh runs give, also with keeps, spanning
// paragraphs, tables and footnotes, before and after edits of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <map>
#include <thread>

#include "compose/flow/compose.hpp"
#include "compose/flow/memo.hpp"
#include "compose/flow/tail_guess.hpp"
#include "compose/flow/tests/helpers.hpp"
#include "doc/story/table.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;

// The sentence the memo tests cut their paragraphs from.
const std::string kMemoWords = "the quick brown fox jumps over a lazy dog and runs far away from home again ";

// A story of `paras` paragraphs cut from `kMemoWords` at `shortest` + `step` × (p mod `kinds`) bytes, in a
// first frame and `more` frames threaded after it.
std::pair<velmora_doc::ids::ItemId, velmora_doc::ids::StoryId> memo_words_story(Document& doc, int paras,
                                                                                std::size_t shortest, std::size_t step,
                                                                                int kinds, int more) {
    std::string text;
    for (int p = 0; p < paras; ++p)
        text += (p ? "\n" : "") + kMemoWords.substr(0, shortest + step * static_cast<std::size_t>(p % kinds));
    auto [frame, story] = add_frame(doc, {36, 36, 336, 336}, text);
    thread_frames(doc, story, {36, 36, 336, 336}, 1, more);
    return {frame, story};
}

// 24 paragraphs of two to four copies of `kMemoWords` in six two-column
// frames: most frames' edges split a paragraph.
velmora_doc::ids::StoryId varied_split_paragraphs_story(Document& doc) {
    std::string text;
    for (int p = 0; p < 24; ++p) {
        if (p > 0) text += "\n";
        for (int copy = 0; copy < 2 + p % 3; ++copy) text += kMemoWords;
    }
    auto [frame, story] = add_frame(doc, {36, 36, 336, 236}, text);
    thread_frames(doc, story, {36, 36, 336, 236}, 1, 5);
    for (auto id : doc.story(story)->frames) frame_options(doc, id).columns = 2;
    return story;
}

// Paragraphs of two to three sentences, most of them split by an edge, in
// `frames` threaded frames of `columns` columns on as many pages.
velmora_doc::ids::StoryId split_paragraphs_story(Document& doc, std::size_t frames, std::uint32_t columns) {
    std::string text = kMemoWords;
    for (int p = 1; p < 22; ++p) text += "\n" + kMemoWords + kMemoWords + kMemoWords.substr(0, 12 * (p % 6));
    const Rect page_frame{36, 36, 336, 236};
    const auto story = add_frame(doc, page_frame, text).second;
    thread_frames(doc, story, page_frame, 1, frames - 1);
    for (const auto id : doc.story(story)->frames) frame_options(doc, id).columns = columns;
    return story;
}

TEST(FlowMemo, RunsWithKeepsSpansTablesAndNotesMatchFreshRuns) {
    std::mt19937 rng(7);
    const auto chance = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng) == 0; };
    const std::string words = "the quick brown fox jumps over a lazy dog and runs far away from home again ";
    for (int n = 0; n < 10; ++n) {
        Document doc = blank_document(4);
        std::string text;
        const int paragraphs = 12 + n;
        for (int p = 0; p < paragraphs; ++p) text += (p ? "\n" : "") + words.substr(0, 20 + 13 * ((p * 7 + n) % 5));
        auto [frame, story] = add_frame(doc, {36, 36, 336, 236}, text);
        thread_frames(doc, story, {36, 36, 336, 236}, 1, 2);
        for (auto id : doc.story(story)->frames) frame_options(doc, id).columns = 2;
        auto* s = doc.story_mut(story);
        for (int k = 0; k < 4; ++k)
            (void)s->insert_note(s->para_ranges()[static_cast<std::size_t>(k * 3 + 1)].second, "a note", {});
        auto table = velmora_doc::table::Table::create(1, 6, 2, 1, 1, 120).value();
        s->insert_table(s->para_ranges()[static_cast<std::size_t>(paragraphs / 2)].first, std::move(table));
        for (std::size_t p = 0; p < doc.story(story)->paras.size(); ++p)
            change_para(doc, story, p, [&](auto& f) {
                if (chance(3)) f.para.keep_with_next = 2;
                if (chance(4)) {
                    f.para.keep_lines_together = true;
                    f.para.keep_all_lines = chance(2);
                }
                if (chance(8)) f.para.span_columns = velmora_doc::attrs::span_columns::Span{0};
                else if (chance(6)) f.para.span_columns = velmora_doc::attrs::span_columns::Split{2};
                if (chance(10)) f.para.start_paragraph = velmora_doc::attrs::StartParagraph::NextColumn;
                if (chance(6)) f.para.shading_on = true;
            });
        FlowMemo memo;
        const ComposedStory first = compose_checked(doc, story, &memo);
        EXPECT_EQ(first, compose_checked(doc, story)) << n;
        EXPECT_EQ(compose_checked(doc, story, &memo), first) << n;
        for (int edit = 0; edit < 3; ++edit) {
            auto* e = doc.story_mut(story);
            const std::size_t at = e->para_ranges()[static_cast<std::size_t>(edit * 2)].first + 2;
            (void)e->insert(at, edit == 1 ? "\n" : "e");
            const ComposedStory remembered = compose_checked(doc, story, &memo);
            EXPECT_EQ(remembered, compose_checked(doc, story)) << n << " edit " << edit;
        }
    }
}

}  // namespace
}  // namespace velmora_compose

namespace velmora_compose {
namespace {

using namespace flow_testing;

// The frame specs a memo keeps are built again whenever anything
// they come from changes: the wrapping items, the frames, their columns,
// layers and the document's baseline grid.
TEST(FlowMemo, FrameAndWrapChangesAfterAMemoisedRunMatchFreshRuns) {
    Document doc = blank_document(3);
    std::string text;
    for (int p = 0; p < 14; ++p) text += (p ? "\n" : "") + std::string("lorem ipsum dolor sit amet consectetur ") + "adipiscing elit sed do eiusmod tempor";
    auto [frame, story] = add_frame(doc, {36, 36, 336, 336}, text);
    thread_frames(doc, story, {36, 36, 336, 336}, 1, 2);
    change_paras(doc, story, [](auto& f) { f.para.grid_align = velmora_doc::attrs::GridAlign::AllLines; });
    const auto wrap = add_wrap_item(doc, {100, 100, 200, 160}, velmora_doc::item::WrapMode::BoundingBox);

    FlowMemo memo;
    ComposedStory previous = compose_checked(doc, story, &memo);
    EXPECT_EQ(previous, compose_checked(doc, story));
    const auto recompose = [&](const char* what) {
        const ComposedStory remembered = compose_checked(doc, story, &memo);
        EXPECT_EQ(remembered, compose_checked(doc, story)) << what;
        EXPECT_NE(remembered, previous) << what;
        previous = remembered;
    };
    (void)doc.story_mut(story)->insert(3, "e");
    recompose("typed");
    EXPECT_EQ(memo.last_run().set, 1u);

    doc.item_mut(wrap)->xf = velmora_geom::Affine::translate({0, 80});
    recompose("wrap item moved");
    doc.item_mut(wrap)->wrap.offsets = {12, 12, 12, 12};
    recompose("wrap offsets");
    doc.item_mut(frame)->path = velmora_geom::shapes::rectangle({36, 36, 260, 336});
    recompose("frame resized");
    frame_options(doc, frame).columns = 2;
    recompose("columns");
    doc.settings.make_mut().baseline_grid.increment = 17.0;
    recompose("baseline grid");
    doc.layers.make_mut().front().visible = false;
    recompose("layer hidden");
    (void)doc.story_mut(story)->insert(5, "e");
    recompose("typed again");
    EXPECT_EQ(memo.last_run().set, 1u);
}

}  // namespace
}  // namespace velmora_compose

namespace velmora_compose {
namespace {

using namespace flow_testing;

// Paragraphs are matched by where their text lies in the story's shared
// chunks; same-length replacements, repeated paragraphs and text that spans
// chunks must still be told apart.
TEST(FlowMemo, SameLengthEditsAndRepeatedParagraphsMatchFreshRuns) {
    Document doc = blank_document(16);
    std::string text;
    for (int p = 0; p < 40; ++p)
        text += (p ? "\n" : "") + std::string(p % 3 == 0 ? "the same words again and again in a paragraph that repeats"
                                                         : "words of paragraph ") +
                std::string(static_cast<std::size_t>(p % 3 == 0 ? 0 : 60 + p * 7), p % 2 ? 'x' : 'y');
    for (int k = 0; k < 600; ++k) text += " longer";  // the last paragraph spans several chunks
    auto [frame, story] = add_frame(doc, {36, 36, 336, 336}, text);
    thread_frames(doc, story, {36, 36, 336, 336}, 1, 15);
    FlowMemo memo;
    EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
    const auto check = [&](const char* what, std::size_t prepared) {
        EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << what;
        EXPECT_EQ(memo.last_run().prepared, prepared) << what;
    };
    auto* s = doc.story_mut(story);
    const auto ranges = s->para_ranges();
    const auto replace = [&](std::size_t at, std::string_view by) {
        s->erase(at, at + 1);
        (void)s->insert(at, by);
    };
    replace(ranges[3].first + 1, "H");  // a repeated paragraph, same length
    check("same-length replacement", 1);
    replace(ranges[3].first + 1, "h");  // back as it was: the other copies' entry serves
    check("replaced back", 0);
    replace(ranges[20].first + 30, "z");
    check("same length mid-story", 1);
    s->erase(ranges[20].first + 30, ranges[20].first + 31);
    (void)s->insert(ranges[20].first + 30, "x");
    check("erased and typed again", 1);
    replace(text.size() - 10, "L");  // in a later chunk of a paragraph spanning chunks
    check("same length in a later chunk", 1);
    (void)s->insert(ranges[39].first, "\n");
    check("paragraph split at the end", 1);
    EXPECT_FALSE(compose_checked(doc, story).overset_at);
}

}  // namespace
}  // namespace velmora_compose

namespace velmora_compose {
namespace {

using namespace flow_testing;

// Text that makes an early paragraph gain or lose a line moves every later
// paragraph up or down its column: those that stay within their column keep
// their lines at the new height, and the result is still that of a fresh run.
TEST(FlowMemo, ParagraphsMovedWithinTheirColumnMatchFreshRuns) {
    const std::string& words = kMemoWords;
    Document doc = blank_document(4);
    auto [frame, story] = memo_words_story(doc, 30, 18, 11, 6, 3);
    for (auto id : doc.story(story)->frames) frame_options(doc, id).columns = 2;
    // Mixed sizes and paragraph spacing make each line's leading differ.
    for (std::size_t p = 0; p < doc.story(story)->paras.size(); ++p)
        change_para(doc, story, p, [&](auto& f) {
            f.chars.size = 9.0 + static_cast<double>(p % 3) * 1.7;
            f.para.space_before = static_cast<double>(p % 4) * 1.3;
            f.para.align = velmora_doc::attrs::Align::LeftJustified;
        });
    FlowMemo memo;
    ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
    struct Edit {
        const char* name;
        std::size_t para;
        std::string insert;   // inserted at the paragraph's start + 2
        std::size_t erase;    // or this many bytes erased there
    };
    const Edit edits[] = {
        {"a line gained", 1, words + words, 0},
        {"a line lost", 1, "", 2 * words.size()},
        {"a paragraph added", 3, "\n", 0},
        {"a paragraph removed", 3, "", 1},
        {"a character typed", 2, "e", 0},
    };
    std::size_t moved = 0;
    for (const Edit& edit : edits) {
        auto* s = doc.story_mut(story);
        const std::size_t at = s->para_ranges()[edit.para].first + 2;
        if (edit.erase) s->erase(at, at + edit.erase);
        else (void)s->insert(at, edit.insert);
        const ComposedStory remembered = compose_checked(doc, story, &memo);
        EXPECT_EQ(remembered, compose_checked(doc, story)) << edit.name;
        moved += memo.last_run().moved;
        EXPECT_LT(memo.last_run().set, memo.last_run().paragraphs) << edit.name;
        // Run again unchanged, every paragraph is found where it now stands.
        EXPECT_EQ(compose_checked(doc, story, &memo), remembered) << edit.name;
        EXPECT_EQ(memo.last_run().set + memo.last_run().moved, 0u) << edit.name;
    }
    EXPECT_GT(moved, 0u);
}

// Paragraphs split by column and frame edges are broken again where the
// split falls when text above gains or loses a line; their breakings are
// remembered, so going back and forth between states reuses them. With a
// spanning paragraph the sections of the frames count as well.
TEST(FlowMemo, ParagraphsSplitByColumnEdgesMatchFreshRuns) {
    const std::string words = "the quick brown fox jumps over a lazy dog and runs far away from home again ";
    // With tabs, a paragraph's part after the edge is broken as a whole or line by line
    // depending on whether a tab is left in it.
    const std::string tabbed = "the quick\tbrown fox jumps over a lazy dog and runs far\taway from home again ";
    for (const int mode : {0, 1, 2}) {
        const bool spanning = mode == 1;
        Document doc = blank_document(6);
        std::string text;
        for (int p = 0; p < 24; ++p)
            text += (p ? "\n" : "") + (mode == 2 && p % 3 == 0 ? tabbed : words) + words +
                    (mode == 2 && p % 3 == 1 ? tabbed : words).substr(0, 10 + 9 * (p % 7));
        auto [frame, story] = add_frame(doc, {36, 36, 336, 236}, text);
        thread_frames(doc, story, {36, 36, 336, 236}, 1, 5);
        for (auto id : doc.story(story)->frames) frame_options(doc, id).columns = 2;
        change_paras(doc, story, [](auto& f) { f.para.align = velmora_doc::attrs::Align::LeftJustified; });
        if (spanning)
            for (std::size_t p = 4; p < doc.story(story)->paras.size(); p += 9)
                change_para(doc, story, p, [](auto& f) { f.para.span_columns = velmora_doc::attrs::span_columns::Span{0}; });
        FlowMemo memo;
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
        const std::size_t at = doc.story(story)->para_ranges()[1].first + 2;
        std::size_t reused = 0;
        for (int edit = 0; edit < 4; ++edit) {
            type_or_take_back(doc, story, at, words, edit % 2 == 0);
            const ComposedStory remembered = compose_checked(doc, story, &memo);
            EXPECT_EQ(remembered, compose_checked(doc, story)) << mode << " edit " << edit;
            EXPECT_LE(memo.last_run().prepared, 1u) << mode << " edit " << edit;
            // Back where the edges stood two runs before, the paragraphs that
            // crossed an edge there take their placements from then: only the
            // edited one is set again. (Above a spanning paragraph, balancing
            // sets the columns again, from remembered breakings.)
            if (edit >= 2 && !spanning) {
                EXPECT_EQ(memo.last_run().set, 1u) << mode << " edit " << edit;
            }
            if (edit >= 2) reused += memo.last_run().breaks_reused;
        }
        if (spanning) {
            EXPECT_GT(reused, 0u) << mode;
        }
    }
}

// Typing that moves every later edge by a line or two: each run guesses the
// breakings that the split paragraphs' parts after their edges get when the
// edges fall a line or two earlier or later, and the next run takes those that
// match where they fall, setting every line as a fresh run does; also when the
// lines go again, and for ragged lines broken to balance.
TEST(FlowMemo, GuessedBreakingsOfSplitParagraphsMatchFreshRuns) {
    for (const bool balanced : {false, true}) {
        Document doc = blank_document(6);
        std::string text;
        for (int p = 0; p < 20; ++p)
            text += (p ? "\n" : "") + kMemoWords + kMemoWords + kMemoWords.substr(0, 10 + 9 * (p % 7));
        auto [frame, story] = add_frame(doc, {36, 36, 336, 236}, text);
        thread_frames(doc, story, {36, 36, 336, 236}, 1, 5);
        for (auto id : doc.story(story)->frames) frame_options(doc, id).columns = 2;
        change_paras(doc, story, [&](auto& f) {
            f.para.align = balanced ? velmora_doc::attrs::Align::Left : velmora_doc::attrs::Align::LeftJustified;
            f.para.balance_ragged = balanced;
        });
        FlowMemo memo;
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
        const std::size_t at = doc.story(story)->para_ranges()[1].first + 2;
        const std::string added = kMemoWords.substr(0, 40);
        std::size_t guessed = 0;
        for (int edit = 0; edit < 7; ++edit) {
            auto* s = doc.story_mut(story);
            if (edit < 4) (void)s->insert(at, added);
            else s->erase(at, at + added.size());
            settle_guesses();
            const ComposedStory remembered = compose_checked(doc, story, &memo);
            EXPECT_EQ(remembered, compose_checked(doc, story)) << balanced << " edit " << edit;
            guessed += memo.last_run().breaks_guessed;
        }
        EXPECT_GT(guessed, 0u) << balanced;
    }
}

// Typing that pushes every column edge down again and again leaves the memo
// holding the lines set ahead for the last edges only: those set for edges the
// text has since moved past go when fresh guesses come, and every run still
// equals a fresh one.
TEST(FlowMemo, LinesSetAheadForEdgesLeftBehindAreLetGo) {
    Document doc = blank_document(6);
    const auto story = varied_split_paragraphs_story(doc);
    change_paras(doc, story, [](auto& f) { f.para.align = velmora_doc::attrs::Align::LeftJustified; });
    FlowMemo memo;
    ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
    const std::size_t at = doc.story(story)->para_ranges()[1].first + 4;
    std::size_t taken = 0;
    for (int edit = 0; edit < 24; ++edit) {
        type_or_take_back(doc, story, at, kMemoWords.substr(0, 24), true);
        settle_guesses();
        (void)compose_checked(doc, story, &memo);
        taken += memo.last_run().lines_guessed;
    }
    settle_guesses();
    EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
    EXPECT_GT(taken, 0u);
    std::size_t most = 0;
    for (const auto& [first, entry] : memo.state().entries) {
        const auto ahead = std::count_if(entry->lines.begin(), entry->lines.end(),
                                         [](const auto& line) { return line.second.ahead; });
        most = std::max(most, static_cast<std::size_t>(ahead));
    }
    EXPECT_LE(most, 8u);
}

// The lines that come to stand at a column's top when text above gains or
// loses lines are set ahead with the guessed breakings of their parts. A run
// takes them only where it would set them the same way: every run equals a
// fresh one, with indents, and while a style that comes and goes at the
// story's start points every later paragraph's styles elsewhere.
TEST(FlowMemo, LinesSetAheadAtMovedEdgesMatchFreshRuns) {
    using velmora_doc::attrs::Align;
    struct Case {
        const char* name;
        Align align;
        double left_indent;
        double right_indent;
        bool styles_move;  // each edit recolours the story's first word, in a new style or back
    };
    const Case cases[] = {
        {"justified", Align::LeftJustified, 0, 0, false},
        {"ragged, indented", Align::Left, 9, 14, false},
        {"justified, indented, styles moving", Align::LeftJustified, 9, 14, true},
    };
    for (const Case& c : cases) {
        Document doc = blank_document(6);
        const auto story = varied_split_paragraphs_story(doc);
        change_paras(doc, story, [&](auto& f) {
            f.para.align = c.align;
            f.para.left_indent = c.left_indent;
            f.para.right_indent = c.right_indent;
        });
        FlowMemo memo;
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << c.name;
        std::size_t taken = 0;
        // Five times a line or two more, then three times less.
        for (int edit = 0; edit < 8; ++edit) {
            type_or_take_back(doc, story, doc.story(story)->para_ranges()[1].first + 4, kMemoWords.substr(0, 48), edit < 5);
            if (c.styles_move)
                doc.story_mut(story)->format_chars(
                    0, 3, [&](velmora_doc::story::CharFormat& f) { f.over.fill = edit % 2 ? "[Black]" : "Red"; });
            settle_guesses();
            const ComposedStory remembered = compose_checked(doc, story, &memo);
            EXPECT_EQ(remembered, compose_checked(doc, story)) << c.name << " edit " << edit;
            taken += memo.last_run().lines_guessed;
        }
        if (!c.styles_move) {
            EXPECT_GT(taken, 0u) << c.name;
        }
    }
}

// A paragraph set again when text above it gains or loses lines takes a line
// as its last placement set it only where setting would give the very same
// line: below another line, in a column of the same place and width, with
// the same items. Where the keep rules end a part early, the baseline grid
// snaps the baselines, an object makes lines jump, or the columns differ in
// width or place from frame to frame, every run still equals a fresh one.
TEST(FlowMemo, SplitParagraphsTakeTheLinesTheyHadOnlyWhereSetAlike) {
    using velmora_doc::attrs::Align;
    struct Case {
        const char* name;
        void (*set_up)(Document& doc, velmora_doc::ids::StoryId story);
        bool takes = true;  // whether any line is taken (none is where every line is snapped to the grid)
    };
    const Case cases[] = {
        {"justified", [](Document&, velmora_doc::ids::StoryId) {}},
        {"lines kept together at both ends and with the next",
         [](Document& doc, velmora_doc::ids::StoryId story) {
             change_paras(doc, story, [](auto& f) {
                 f.para.keep_lines_together = true;
                 f.para.keep_first = 3;
                 f.para.keep_last = 4;
                 f.para.keep_with_next = 2;
             });
         }},
        {"baseline grid",
         [](Document& doc, velmora_doc::ids::StoryId story) {
             doc.settings.make_mut().baseline_grid.increment = 15.0;
             change_paras(doc, story, [](auto& f) { f.para.grid_align = velmora_doc::attrs::GridAlign::AllLines; });
         },
         false},
        {"object jumped over",
         [](Document& doc, velmora_doc::ids::StoryId) {
             (void)add_wrap_item(doc, {36, 150, 336, 170}, velmora_doc::item::WrapMode::JumpObject);
         }},
        {"indents, frames of other widths",
         [](Document& doc, velmora_doc::ids::StoryId story) {
             change_paras(doc, story, [](auto& f) {
                 f.para.left_indent = 6;
                 f.para.first_line_indent = 12;
             });
             const auto& frames = doc.story(story)->frames;
             for (std::size_t i = 1; i < frames.size(); i += 2)
                 doc.item_mut(frames[i])->path = velmora_geom::shapes::rectangle({60, 36, 300, 236});
         }},
    };
    for (const Case& c : cases) {
        Document doc = blank_document(6);
        const auto story = split_paragraphs_story(doc, 6, 2);
        change_paras(doc, story, [](auto& f) { f.para.align = Align::LeftJustified; });
        c.set_up(doc, story);
        FlowMemo memo;
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << c.name;
        std::size_t taken = 0;
        // Four times a line or two more, then three times less.
        for (int edit = 0; edit < 7; ++edit) {
            const std::string_view words = std::string_view(kMemoWords).substr(0, 40 + 8 * (edit % 2));
            type_or_take_back(doc, story, doc.story(story)->para_ranges()[0].first + 4, words, edit < 4);
            const ComposedStory remembered = compose_checked(doc, story, &memo);
            EXPECT_EQ(remembered, compose_checked(doc, story)) << c.name << " edit " << edit;
            taken += memo.last_run().lines_taken;
        }
        EXPECT_EQ(taken > 0, c.takes) << c.name;
    }
}

// Typing that adds a line at a time above paragraphs split by edges: each
// edge falls a line earlier, and a split paragraph whose breaking after the
// edge comes to hold the lines that moved there and then those that were
// there has its placement moved across the edge rather than set again. Where
// the keep rules, other frame widths or indents could make setting it again
// give anything else, every run still equals a fresh one; and so do the runs
// taking the lines away again.
TEST(FlowMemo, ParagraphsCrossingAnEdgeThatFellEarlierMoveTheirLinesAcrossIt) {
    using velmora_doc::attrs::Align;
    struct Case {
        const char* name;
        void (*set_up)(Document& doc, velmora_doc::ids::StoryId story);
        bool moves = true;  // whether any placement is moved across an edge
    };
    const Case cases[] = {
        {"justified", [](Document&, velmora_doc::ids::StoryId) {}},
        {"indented, first lines too",
         [](Document& doc, velmora_doc::ids::StoryId story) {
             change_paras(doc, story, [](auto& f) {
                 f.para.left_indent = 6;
                 f.para.right_indent = 9;
                 f.para.first_line_indent = 12;
             });
         }},
        {"lines kept together at both ends",
         [](Document& doc, velmora_doc::ids::StoryId story) {
             change_paras(doc, story, [](auto& f) {
                 f.para.keep_lines_together = true;
                 f.para.keep_first = 3;
                 f.para.keep_last = 3;
             });
         },
         false},
        {"frames of other widths",
         [](Document& doc, velmora_doc::ids::StoryId story) {
             const auto& frames = doc.story(story)->frames;
             for (std::size_t i = 1; i < frames.size(); i += 2)
                 doc.item_mut(frames[i])->path = velmora_geom::shapes::rectangle({60, 36, 300, 236});
         },
         false},
    };
    for (const Case& c : cases) {
        Document doc = blank_document(6);
        const auto story = split_paragraphs_story(doc, 6, 2);
        change_paras(doc, story, [](auto& f) { f.para.align = Align::LeftJustified; });
        c.set_up(doc, story);
        FlowMemo memo;
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << c.name;
        std::size_t moved = 0;
        // Six times about a line more, at a typist's pace, then four times less.
        const std::string_view words = std::string_view(kMemoWords).substr(0, 44);
        for (int edit = 0; edit < 10; ++edit) {
            type_or_take_back(doc, story, doc.story(story)->para_ranges()[0].first + 4, words, edit < 6);
            settle_guesses();
            const ComposedStory remembered = compose_checked(doc, story, &memo);
            EXPECT_EQ(remembered, compose_checked(doc, story)) << c.name << " edit " << edit;
            moved += memo.last_run().moved_across;
        }
        if (c.moves) {
            EXPECT_GT(moved, 0u) << c.name;
        }
    }
}

// One or two columns of a `split_paragraphs_story`, set in `align`.
struct SplitStoryCase {
    const char* name;
    std::uint32_t columns;
    velmora_doc::attrs::Align align;
};

// Paragraph breaks typed at the end of the story's first paragraph and taken
// away again, edit by edit as `types` says (with the guesses broken before
// each run when `wait_for_guesses`): every run equals a fresh one, and its
// figures go to `check` with the edit and whether it typed.
void type_breaks_after_first(const SplitStoryCase& c, int edits, const std::function<bool(int)>& types,
                             bool wait_for_guesses, const std::function<void(int, bool, const MemoStats&)>& check) {
    Document doc = blank_document(12);
    const auto story = split_paragraphs_story(doc, 12, c.columns);
    change_paras(doc, story, [&](auto& f) { f.para.align = c.align; });
    FlowMemo memo;
    ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << c.name;
    const std::size_t at = doc.story(story)->para_ranges()[0].second;
    for (int edit = 0; edit < edits; ++edit) {
        const bool add = types(edit);
        type_or_take_back(doc, story, at, "\n", add);
        if (wait_for_guesses) settle_guesses();
        const ComposedStory remembered = compose_checked(doc, story, &memo);
        EXPECT_EQ(remembered, compose_checked(doc, story)) << c.name << " edit " << edit;
        check(edit, add, memo.last_run());
    }
}

// Paragraph breaks typed above paragraphs split by edges and taken away
// again, as a typist adds lines and takes them back: every edge falls a line
// earlier, then a line later. Each way, a split paragraph is made of the lines
// it had (those moving over the edge set at their new place when it was there
// before) rather than set again, in columns side by side and in frames one
// below the other, where the column after an edge has the same place as the
// one before it; and every run equals a fresh one.
TEST(FlowMemo, ParagraphsCrossingAnEdgeThatMovesBackAndForthMoveTheirLinesAcrossIt) {
    const SplitStoryCase cases[] = {
        {"two columns, justified", 2, velmora_doc::attrs::Align::LeftJustified},
        {"one column, ragged", 1, velmora_doc::attrs::Align::Left},
    };
    for (const SplitStoryCase& c : cases) {
        std::size_t moved[2] = {0, 0};  // with the line added, and taken away
        type_breaks_after_first(c, 8, walk_types, true, [&](int edit, bool add, const MemoStats& run) {
            // (The first two runs find no lines set at the places the edges come to.)
            if (edit >= 2) moved[add ? 0 : 1] += run.moved_across;
        });
        EXPECT_GT(moved[0], 0u) << c.name;
        EXPECT_GT(moved[1], 0u) << c.name;
    }
}

// A paragraph break typed at the end of the first paragraph and taken away
// again, round after round, with the keep rules moving whole paragraphs and
// pairs of lines over edges: each way, some paragraphs come to reach an edge
// or stop reaching one. Once both states have been composed, each paragraph
// finds the placement it had the last time the edges stood there, and only
// the edited paragraph is set again; every run equals a fresh one.
TEST(FlowMemo, ALineTypedAndTakenAwayAgainSetsOnlyTheEditedParagraph) {
    const SplitStoryCase cases[] = {
        {"one column, ragged", 1, velmora_doc::attrs::Align::Left},
        {"two columns, justified", 2, velmora_doc::attrs::Align::LeftJustified},
    };
    for (const SplitStoryCase& c : cases) {
        const auto in_turn = [](int edit) { return edit % 2 == 0; };
        type_breaks_after_first(c, 8, in_turn, false, [&](int edit, bool add, const MemoStats& run) {
            // (The first run finds the edges where no placement had them:
            // the paragraphs reaching or leaving one are set.)
            if (edit == 0) {
                EXPECT_GT(run.set, 2u) << c.name;
            } else {
                EXPECT_EQ(run.set, add ? 1u : 0u) << c.name << " edit " << edit;
            }
        });
    }
}

// The paragraphs of a 12-page document's story, justified, split by its frames' and columns' edges.
auto justified_split_story(Document& doc, std::uint32_t columns) {
    const auto story = split_paragraphs_story(doc, 12, columns);
    change_paras(doc, story, [](auto& f) { f.para.align = velmora_doc::attrs::Align::LeftJustified; });
    return story;
}

// Lines typed on, one after another, move every edge a line further each
// time: a paragraph whose lines are moved across its edge holds its new
// placement in the one it had, and keeps no placement from before that — an
// edit taken back returns the paragraph to where it stood one run back, never
// two. What an entry puts aside is always the placement of the run before.
TEST(FlowMemo, ParagraphsMovedAcrossEdgesLineAfterLineKeepOnlyTheLastRunsPlacement) {
    for (const std::uint32_t columns : {1u, 2u}) {
        Document doc = blank_document(12);
        const auto story = justified_split_story(doc, columns);
        FlowMemo memo;
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
        const std::size_t at = doc.story(story)->para_ranges()[0].second;
        std::size_t across = 0;
        for (int edit = 0; edit < 6; ++edit) {
            type_or_take_back(doc, story, at, "\n", true);
            settle_guesses();
            EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story))
                << columns << " columns, edit " << edit;
            if (edit >= 2) across += memo.last_run().moved_across;
            const std::uint64_t generation = memo.state().generation;
            for (const auto& [hash, entry] : memo.state().entries) {
                EXPECT_LE(entry->placements.size(), 1u) << columns << " columns, edit " << edit;
                if (entry->aside) {
                    EXPECT_EQ(entry->aside->used + 1, generation) << columns << " columns, edit " << edit;
                }
            }
        }
        EXPECT_GT(across, 0u) << columns << " columns";
    }
}

// Typing at the story's start moves every later edge now and then: a
// paragraph an edge reaches sets the lines that moved and takes the others
// as set before, and puts the glyphs of all in one block once they are spread
// over two, rather than reading a block for each setting that made some of
// them (each kept whole). (Put together only past two blocks, as in a story's
// first run, two columns come to 2.4 blocks a paragraph at the worst run.)
TEST(FlowMemo, ParagraphsAtMovingEdgesReadTheirGlyphsFromOneBlock) {
    for (const std::uint32_t columns : {1u, 2u}) {
        Document doc = blank_document(12);
        const auto story = justified_split_story(doc, columns);
        FlowMemo memo;
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
        double most = 0;  // blocks read a paragraph, at the worst run
        for (int edit = 0; edit < 120; ++edit) {
            (void)doc.story_mut(story)->insert(0, edit % 6 == 5 ? " " : "x");
            settle_guesses();
            const ComposedStory composed = compose_checked(doc, story, &memo);
            if (edit % 20 == 19) {
                EXPECT_EQ(composed, compose_checked(doc, story)) << columns << " columns, edit " << edit;
            }
            std::set<const GlyphBlock*> read;
            std::set<std::size_t> paras;
            for (const FrameText& f : composed.frames)
                for (const Line& line : f.lines)
                    if (line.glyphs.block()) {
                        read.insert(line.glyphs.block());
                        paras.insert(line.para);
                    }
            most = std::max(most, static_cast<double>(read.size()) / static_cast<double>(paras.size()));
        }
        // (A paragraph may also read lines set ahead by a worker, or moved across its edge unset.)
        EXPECT_LE(most, 2.25) << columns << " columns";
    }
}

// Typing that moves the edges keeps, for each paragraph an edge comes to
// cross, a record of each line it sets; compacting the memo lets go of those
// its placement holds as they stand (found there when set again), which would
// otherwise add up, edge after edge, to all the story's lines, of the room
// kept for the next run's records of each paragraph, and packs the paragraph
// typing went on in, left prepared for the next keystroke. The runs after it
// still equal fresh ones.
TEST(FlowMemo, CompactingLetsGoOfWhatOnlyTheNextEditNeeds) {
    Document doc = blank_document(12);
    const auto story = justified_split_story(doc, 2);
    FlowMemo memo;
    ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
    const auto held_as_placed = [&] {
        std::size_t lines = 0;
        for (const auto& [hash, entry] : memo.state().entries)
            for (const auto& [first, line] : entry->lines)
                lines += line.set && run_detail::placed_line(*entry, line, line.place, map_of(line.style_map)) ? 1 : 0;
        return lines;
    };
    const auto room = [&] { return memo.state().rooms.capacity(); };
    for (int round = 0; round < 3; ++round) {
        // Keystrokes that come faster than runs: each run takes a line more.
        for (int edit = 0; edit < 4; ++edit) {
            (void)doc.story_mut(story)->insert(0, "xxxxx xxxxx xxxxx xxxxx xxxxx xxxxx xxxxx xxxxx ");
            settle_guesses();
            (void)compose_checked(doc, story, &memo);
        }
        EXPECT_GT(held_as_placed(), 0u) << round;
        EXPECT_GT(room(), 0u) << round;
        // (After the first round the paragraph typed in may be set from its packed form, and kept so.)
        const auto typed = memo.state().left_prepared.lock();
        const bool left_prepared = typed && typed->prepared;
        EXPECT_TRUE(left_prepared || round > 0) << round;
        EXPECT_TRUE(memo.compact()) << round;
        EXPECT_EQ(held_as_placed(), 0u) << round;
        EXPECT_EQ(room(), 0u) << round;
        if (left_prepared) {
            EXPECT_FALSE(typed->prepared) << round;
            EXPECT_TRUE(typed->packed) << round;
        }
        (void)doc.story_mut(story)->insert(0, "\n");
        settle_guesses();
        EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << round;
    }
}

// A paragraph more or fewer above a chapter that starts in a new frame: the
// flow settles back into the last run's at a later chapter, whose paragraphs
// and all after them are the last run's under numbers one more or one less.
// An empty paragraph typed and taken away, and a paragraph split and joined
// again, round after round, in one and in two columns; every run equals a
// fresh one, its lines numbered as a fresh run numbers them.
TEST(FlowMemo, TheFlowSettlesBackAcrossAParagraphMoreOrFewer) {
    struct Case {
        const char* name;
        std::uint32_t columns;
        bool split;  // the first paragraph split in two, else an empty paragraph typed after it
    };
    const Case cases[] = {
        {"one column, an empty paragraph", 1, false},
        {"two columns, an empty paragraph", 2, false},
        {"one column, a paragraph split", 1, true},
        {"two columns, a paragraph split", 2, true},
    };
    for (const Case& c : cases) {
        Document doc = blank_document(30);
        std::string text;
        for (int p = 0; p < 96; ++p)
            text += (p ? "\n" : "") + kMemoWords + kMemoWords.substr(0, 10 + 13 * static_cast<std::size_t>(p % 4));
        const Rect page_frame{36, 36, 336, 236};
        const auto story = add_frame(doc, page_frame, text).second;
        thread_frames(doc, story, page_frame, 1, 29);
        for (const auto id : doc.story(story)->frames) frame_options(doc, id).columns = c.columns;
        for (std::size_t p = 8; p < 96; p += 8)
            change_para(doc, story, p, [](auto& f) { f.para.start_paragraph = velmora_doc::attrs::StartParagraph::NextFrame; });
        FlowMemo memo;
        ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << c.name;
        const auto first = doc.story(story)->para_ranges()[0];
        const std::size_t at = c.split ? first.first + 30 : first.second;
        for (int edit = 0; edit < 6; ++edit) {
            const bool add = edit % 2 == 0;
            type_or_take_back(doc, story, at, "\n", add);
            const ComposedStory remembered = compose_checked(doc, story, &memo);
            ASSERT_EQ(remembered, compose_checked(doc, story)) << c.name << " edit " << edit;
            EXPECT_GT(memo.last_run().settled, 40u) << c.name << " edit " << edit;
        }
    }
}

// A paragraph break typed before paragraphs, or taken away, numbers them
// anew: those that start where they started keep their placements, also
// where their lines go on into the next frame, and only the paragraphs the
// edit reached are set again. Every run equals a fresh one.
TEST(FlowMemo, ParagraphsNumberedAnewByABreakBeforeThemKeepTheirPlacements) {
    Document doc = blank_document(6);
    std::string text;
    for (int p = 0; p < 24; ++p) text += (p ? "\n" : "") + kMemoWords + kMemoWords.substr(0, 9 * (p % 7));
    const Rect page_frame{36, 36, 336, 236};
    const auto story = add_frame(doc, page_frame, text).second;
    thread_frames(doc, story, page_frame, 1, 5);
    for (const auto id : doc.story(story)->frames) frame_options(doc, id).columns = 2;
    change_paras(doc, story, [](auto& f) { f.para.align = velmora_doc::attrs::Align::LeftJustified; });
    FlowMemo memo;
    const ComposedStory first = compose_checked(doc, story, &memo);
    ASSERT_EQ(first, compose_checked(doc, story));
    // The space that ends the first line becomes a paragraph break and back:
    // the lines below stay where they were.
    const std::size_t at = first.frames[0].lines[0].end - 1;
    ASSERT_EQ(doc.story(story)->text[at], ' ');
    for (const char* between : {"\n", " ", "\n", " "}) {
        auto* s = doc.story_mut(story);
        s->erase(at, at + 1);
        (void)s->insert(at, between);
        const ComposedStory remembered = compose_checked(doc, story, &memo);
        EXPECT_EQ(remembered, compose_checked(doc, story)) << between;
        EXPECT_LE(memo.last_run().set, 2u) << between;
        EXPECT_EQ(remembered.frames.back().lines.size(), first.frames.back().lines.size()) << between;
    }
}

}  // namespace
}  // namespace velmora_compose

namespace velmora_compose {
namespace {

using namespace flow_testing;

// Glyphs point into the story's style table, which each run builds in the
// order the paragraphs use their styles: a recoloured run early in the story
// adds, removes or reorders entries, and every later paragraph, reused or
// not, must then point where a fresh run points.
TEST(FlowMemo, StyleTableChangesMatchFreshRuns) {
    Document doc = blank_document(3);
    auto [frame, story] = memo_words_story(doc, 18, 30, 7, 5, 2);
    const std::string fills[] = {"[Black]", "[Registration]", "[Paper]"};
    for (std::size_t p = 0; p < 18; ++p) {
        const auto range = doc.story(story)->para_ranges()[p];
        doc.story_mut(story)->format_chars(range.first, range.second,
                                           [&](velmora_doc::story::CharFormat& f) { f.over.fill = fills[p % 3]; });
    }
    FlowMemo memo;
    ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
    const auto recolour = [&](std::size_t para, std::size_t from, std::size_t to, const std::string& fill) {
        const std::size_t start = doc.story(story)->para_ranges()[para].first;
        doc.story_mut(story)->format_chars(start + from, start + to,
                                           [&](velmora_doc::story::CharFormat& f) { f.over.fill = fill; });
    };
    struct Edit {
        const char* name;
        std::size_t para, from, to;
        std::string fill;
    };
    const Edit edits[] = {
        {"a new style first", 0, 4, 9, "Red"},     // every later style moves one place on
        {"the new style gone", 0, 4, 9, "[Black]"},  // ... and back
        {"a style left out", 0, 0, 30, "[Paper]"},  // the first paragraph no longer brings the first style
        {"the order changed", 1, 0, 30, "[Black]"},
        {"a new style late", 16, 2, 6, "Blue"},
    };
    for (const Edit& edit : edits) {
        recolour(edit.para, edit.from, edit.to, edit.fill);
        const ComposedStory remembered = compose_checked(doc, story, &memo);
        EXPECT_EQ(remembered, compose_checked(doc, story)) << edit.name;
        EXPECT_EQ(compose_checked(doc, story, &memo), remembered) << edit.name;
    }
    // Typing after the changes still reuses the other paragraphs.
    (void)doc.story_mut(story)->insert(doc.story(story)->para_ranges()[8].first + 3, "e");
    EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
    EXPECT_EQ(memo.last_run().prepared, 1u);
}

}  // namespace
}  // namespace velmora_compose

namespace velmora_compose {
namespace {

using namespace flow_testing;

// A frame whose paragraphs stand as they did reads the very lines of the
// last run's frame; one whose lines finishing moved (vertical justification)
// or marked (keeps not met) is set up again, as are the frames after an edit.
TEST(FlowMemo, FramesBeforeAnEditShareTheirLinesWithTheLastRun) {
    using velmora_doc::item::VerticalJustification;
    struct Case {
        const char* name;
        VerticalJustification vj;
        bool keeps;  // paragraphs kept with the next: rewinds and lines marked
        std::optional<bool> shares;  // whether the first frame shares its lines after an edit in the last one
    };
    const Case cases[] = {
        {"top", VerticalJustification::Top, false, true},
        {"justified", VerticalJustification::Justify, false, false},
        {"centred", VerticalJustification::Center, false, false},
        {"keeps", VerticalJustification::Top, true, std::nullopt},
    };
    for (const Case& c : cases) {
        Document doc = blank_document(4);
        // Paragraphs unlike each other: each keeps a placement of its own.
        std::string text;
        for (int p = 0; p < 80; ++p) {
            text += (p ? "\n" : "") + std::to_string(p) + " " + kMemoWords.substr(0, 40 + 9 * static_cast<std::size_t>(p % 4));
            // With keeps, one paragraph longer than a column kept whole: its lines are marked.
            if (c.keeps && p == 2)
                for (int k = 0; k < 12; ++k) text += kMemoWords;
        }
        auto [frame, story] = add_frame(doc, {36, 36, 336, 336}, text);
        thread_frames(doc, story, {36, 36, 336, 336}, 1, 3);
        for (auto id : doc.story(story)->frames) {
            frame_options(doc, id).columns = 2;
            frame_options(doc, id).vertical_justification = c.vj;
        }
        if (c.keeps) {
            for (std::size_t p = 0; p < 80; p += 3) change_para(doc, story, p, [](auto& f) { f.para.keep_with_next = 3; });
            change_para(doc, story, 2, [](auto& f) {
                f.para.keep_lines_together = true;
                f.para.keep_all_lines = true;
            });
        }
        FlowMemo memo;
        ComposedStory before = compose_checked(doc, story, &memo);
        ASSERT_EQ(before, compose_checked(doc, story)) << c.name;
        ASSERT_FALSE(before.frames[3].lines.empty()) << c.name;
        const std::size_t late = before.frames[3].lines.front().para + 1;
        const char* edits[] = {"e", "e", "\n", "ee ee ee ee ee ee ee ee ee ee ee ee ee ee ee ee ee ee ", "\n\n"};
        for (std::size_t k = 0; k < std::size(edits); ++k) {
            // Late edits, then one in the first paragraph: every frame after it is set up again.
            const std::size_t para = k + 1 < std::size(edits) ? late : 0;
            auto* s = doc.story_mut(story);
            (void)s->insert(s->para_ranges()[para].first + 3, edits[k]);
            ComposedStory remembered = compose_checked(doc, story, &memo);
            EXPECT_EQ(remembered, compose_checked(doc, story)) << c.name << " edit " << k;
            if (para == late && c.shares) {
                EXPECT_EQ(remembered.frames[0].lines.shares(before.frames[0].lines), *c.shares) << c.name << " edit " << k;
            }
            if (c.keeps) {
                const auto& lines = remembered.frames[0].lines;
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const Line& l) { return l.keep_violation; }));
            }
            before = std::move(remembered);
        }
    }
}

// The frames after an edit read the last run's lines with their offsets
// moved: what they read is what a fresh run sets, also when read from several
// threads at once. A frame break after the edited paragraph keeps the later
// frames' lines where they were whatever the edit does to the first frame.
TEST(FlowMemo, FramesAfterAnEditReadTheLastRunsLinesMoved) {
    Document doc = blank_document(4);
    std::string text;
    for (int p = 0; p < 60; ++p)
        text += (p ? "\n" : "") + std::to_string(p) + " " + kMemoWords +
                kMemoWords.substr(0, 7 * static_cast<std::size_t>(p % 5)) + (p == 1 ? "\xEE\x80\x83" : "");
    auto [frame, story] = add_frame(doc, {36, 36, 336, 336}, text);
    thread_frames(doc, story, {36, 36, 336, 336}, 1, 3);
    for (auto id : doc.story(story)->frames) frame_options(doc, id).columns = 2;
    struct Edit {
        const char* name;
        std::string insert;  // at the second paragraph's start + 1
        std::size_t erase;   // or this many bytes erased there
        std::int64_t moved;  // how far the last frame's offsets move
    };
    const Edit edits[] = {
        {"a character typed", "e", 0, 1},
        {"another", "e", 0, 1},
        {"a word typed", "word ", 0, 5},
        {"characters erased", "", 3, -3},
    };
    FlowMemo memo;
    ComposedStory before = compose_checked(doc, story, &memo);
    std::size_t last = before.frames.size() - 1;
    while (last > 0 && before.frames[last].lines.empty()) --last;
    ASSERT_GE(last, 2u);
    for (const Edit& edit : edits) {
        auto* s = doc.story_mut(story);
        const std::size_t at = s->para_ranges()[1].first + 1;
        if (edit.erase) s->erase(at, at + edit.erase);
        else (void)s->insert(at, edit.insert);
        ComposedStory remembered = compose_checked(doc, story, &memo);
        const LineList& lines = remembered.frames[last].lines;
        EXPECT_EQ(lines.offsets_moved_from(before.frames[last].lines), edit.moved) << edit.name;
        EXPECT_EQ(lines.start_of(0), before.frames[last].lines.start_of(0) + edit.moved) << edit.name;
        // Read first by several threads together; then compared with a fresh run.
        std::vector<std::thread> readers;
        std::vector<const Line*> seen(4);
        for (std::size_t t = 0; t < seen.size(); ++t)
            readers.emplace_back([&, t] { seen[t] = &lines[lines.size() - 1]; });
        for (std::thread& reader : readers) reader.join();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), seen[0]), 4) << edit.name;
        EXPECT_EQ(remembered, compose_checked(doc, story)) << edit.name;
        before = std::move(remembered);
    }
}

// A paragraph whose text and format stay while its context changes (a list
// number, with a numbered paragraph put in or taken out above it) is
// prepared again, and the result is still that of a fresh run.
TEST(FlowMemo, ParagraphsWhoseListNumbersChangeMatchFreshRuns) {
    Document doc = blank_document(2);
    auto [frame, story] = memo_words_story(doc, 12, 20, 9, 3, 1);
    change_paras(doc, story, [](auto& f) { f.para.list_type = velmora_doc::attrs::ListType::Numbers; });
    FlowMemo memo;
    EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
    auto* s = doc.story_mut(story);
    (void)s->insert(0, "a numbered paragraph more\n");
    EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << "numbers one up";
    EXPECT_GE(memo.last_run().prepared, 12U);
    s->erase(0, s->para_ranges()[1].first);
    EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << "numbers one down";
}

// The text a variable marker shows, as the lookup outside the story gives it.
std::string g_shown_variable = "first";
std::vector<std::string> shown_variables(const Document&, std::optional<std::uint64_t>, const vars::RunningIndex*) {
    return {g_shown_variable};
}

// Once the flow after an edit starts a paragraph as the last run did, the rest
// is taken from the last run whole; the result is still that of a fresh run
// where what comes later depends on more than where it starts: a changed
// format or character run later on, a list number, a rule, a variable's text
// from outside the story, and frames of other widths. Plain typing takes the
// paragraphs before it whole as well, up to the first with a rule or a marker.
// A run makes its records of each paragraph in the room the run before it
// left: runs over a story whose paragraphs grow fewer and more again, and
// that runs out of frames (so that the last paragraphs are not reached), find
// nothing there of an earlier run.
TEST(FlowMemo, RunsInTheRoomOfEarlierRunsMatchFreshRuns) {
    Document doc = blank_document(3);
    auto [frame, story] = memo_words_story(doc, 60, 20, 13, 5, 1);
    FlowMemo memo;
    ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
    ASSERT_TRUE(compose_checked(doc, story).overset_at);
    const auto start_of = [&](std::size_t para) { return doc.story(story)->para_ranges()[para].first; };
    struct Step {
        const char* name;
        std::function<void()> edit;
    };
    const Step steps[] = {
        {"a character typed", [&] { (void)doc.story_mut(story)->insert(start_of(2) + 2, "e"); }},
        {"most paragraphs removed", [&] { doc.story_mut(story)->erase(start_of(4), start_of(50)); }},
        {"a character typed in what is left", [&] { (void)doc.story_mut(story)->insert(start_of(1) + 2, "e"); }},
        {"as many paragraphs again",
         [&] {
             std::string more;
             for (int p = 0; p < 46; ++p) more += kMemoWords.substr(0, 20 + 13 * static_cast<std::size_t>(p % 5)) + "\n";
             (void)doc.story_mut(story)->insert(start_of(4), more);
         }},
        {"a line gained at the top", [&] { (void)doc.story_mut(story)->insert(start_of(0) + 2, kMemoWords); }},
        {"and lost again", [&] { doc.story_mut(story)->erase(start_of(0) + 2, start_of(0) + 2 + kMemoWords.size()); }},
    };
    for (const Step& step : steps) {
        step.edit();
        EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << step.name;
        // Run again unchanged, in the room of the run before: the flow is
        // taken whole as that run placed it.
        EXPECT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story)) << step.name;
        EXPECT_EQ(memo.last_run().set, 0u) << step.name;
        EXPECT_GT(memo.last_run().settled, 0u) << step.name;
    }
}

TEST(FlowMemo, TheRestTakenWholeOnceTheFlowSettlesMatchesFreshRuns) {
    // Five chunks of text: the flow may settle from the chunk after an edit on.
    Document doc = blank_document(9);
    ASSERT_FALSE(doc.text_variables->empty());
    std::string text;
    for (int p = 0; p < 120; ++p)
        text += (p ? "\n" : "") + std::to_string(p) + " " + kMemoWords +
                kMemoWords.substr(0, 30 + 9 * static_cast<std::size_t>(p % 4)) + (p == 70 ? "\xEE\x84\x80" : "");
    auto [frame, story] = add_frame(doc, {36, 36, 336, 736}, text);
    thread_frames(doc, story, {36, 36, 286, 736}, 1, 2);
    thread_frames(doc, story, {36, 36, 336, 736}, 3, 6);
    for (std::size_t p = 80; p < 120; ++p)
        change_para(doc, story, p, [](auto& f) { f.para.list_type = velmora_doc::attrs::ListType::Numbers; });
    const auto rule_below = [&](std::size_t para, bool on) {
        change_para(doc, story, para, [&](auto& f) {
            velmora_doc::attrs::Rule rule;
            rule.on = on;
            f.para.rule_below = rule;
        });
    };
    rule_below(60, true);
    rule_below(76, true);
    ComposeOptions options;
    options.variable_texts = shown_variables;
    const auto at = [&](std::size_t para) { return doc.story(story)->para_ranges()[para].first + 2; };
    const auto type = [&](std::size_t para) { (void)doc.story_mut(story)->insert(at(para), "e"); };
    struct Step {
        const char* name;
        std::function<void()> edit;
        bool settles;  // the rest is taken whole (from after the paragraphs with a rule or a marker)
    };
    const Step steps[] = {
        {"a character typed", [&] { type(3); }, true},
        {"and another", [&] { type(3); }, true},
        {"typed after the rules", [&] { type(100); }, true},
        {"a later paragraph's space above changed too",
         [&] {
             type(3);
             change_para(doc, story, 90, [](auto& f) { f.para.space_before = 4.0; });
         },
         false},
        {"a later run made larger too",
         [&] {
             type(3);
             doc.story_mut(story)->format_chars(at(95), at(95) + 4,
                                                [](velmora_doc::story::CharFormat& f) { f.over.size = 15.0; });
         },
         false},
        {"a list restarted at another number", [&] { change_para(doc, story, 80, [](auto& f) { f.para.start_at = 5; }); },
         false},
        {"the rules taken off",
         [&] {
             type(3);
             rule_below(60, false);
             rule_below(76, false);
         },
         true},
        {"the variable's text changed",
         [&] {
             type(3);
             g_shown_variable = "second";
         },
         true},
        {"typed after the variable, whose text changed again",
         [&] {
             type(100);
             g_shown_variable = "third";
         },
         true},
        {"typed in a frame of another width", [&] { type(20); }, true},
        {"a word typed in the last frames", [&] { (void)doc.story_mut(story)->insert(at(110), "word "); }, false},
    };
    FlowMemo memo;
    ASSERT_EQ(compose_story(doc, story, options, &memo), compose_story(doc, story, options));
    for (const Step& step : steps) {
        step.edit();
        const ComposedStory remembered = compose_story(doc, story, options, &memo);
        EXPECT_EQ(remembered, compose_story(doc, story, options)) << step.name;
        EXPECT_EQ(check_invariants(remembered, frame_specs(doc, story).size()), std::nullopt) << step.name;
        if (step.settles) {
            EXPECT_GE(memo.last_run().settled, 8u) << step.name;
        }
    }
}

}  // namespace
}  // namespace velmora_compose

namespace velmora_compose {
namespace {

using namespace flow_testing;

// An edit of paragraph styles keeps the paragraphs whose format resolves as
// before: only those of the edited style (or one based on it) are prepared
// again, and every run gives what a fresh composition gives. An edit of a
// character style starts the memo over.
TEST(FlowMemo, ParagraphStyleEditsPrepareOnlyTheParagraphsTheyChange) {
    Document doc = blank_document(4);
    for (const char* name : {"Body", "Quote"}) {
        velmora_doc::styles::ParagraphStyle style;
        style.name = name;
        doc.styles_mut().paragraph.push_back(style);
    }
    velmora_doc::styles::CharacterStyle emphasis;
    emphasis.name = "Emphasis";
    doc.styles_mut().character.push_back(emphasis);
    auto [frame, story] = memo_words_story(doc, 24, 30, 9, 5, 3);
    for (std::size_t p = 0; p < 24; ++p) change_para(doc, story, p, [&](auto& f) { f.style = p % 3 ? "Body" : "Quote"; });
    const auto edit_style = [&](std::string_view name, const auto& change) {
        auto& list = doc.styles_mut().paragraph;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name) {
                velmora_doc::styles::ParagraphStyle style = std::as_const(list)[i];
                change(style);
                list[i] = style;
            }
    };
    FlowMemo memo;
    ASSERT_EQ(compose_checked(doc, story, &memo), compose_checked(doc, story));
    struct Edit {
        const char* name;
        std::function<void()> apply;
        std::size_t prepared;  // paragraphs prepared again
    };
    const Edit edits[] = {
        {"quote indented", [&] { edit_style("Quote", [](auto& s) { s.para.left_indent = 18; }); }, 8},
        {"quote set larger", [&] { edit_style("Quote", [](auto& s) { s.chars.size = 14; }); }, 8},
        // Space above a quote moves the body paragraphs after it, which keep their preparation.
        {"space above quotes", [&] { edit_style("Quote", [](auto& s) { s.para.space_before = 30; }); }, 8},
        {"body kept with the next", [&] { edit_style("Body", [](auto& s) { s.para.keep_with_next = 2; }); }, 16},
        {"quote based on body", [&] { edit_style("Quote", [](auto& s) { s.based_on = "Body"; }); }, 8},
        {"body justified, quotes with it", [&] { edit_style("Body", [](auto& s) { s.para.align = velmora_doc::attrs::Align::LeftJustified; }); }, 24},
        {"a new style nobody uses", [&] {
             velmora_doc::styles::ParagraphStyle unused;
             unused.name = "Unused";
             doc.styles_mut().paragraph.push_back(unused);
         }, 0},
        {"a character style edited", [&] { doc.styles_mut().character[1].chars.size = 20; }, 24},
    };
    for (const Edit& edit : edits) {
        edit.apply();
        const ComposedStory remembered = compose_checked(doc, story, &memo);
        EXPECT_EQ(remembered, compose_checked(doc, story)) << edit.name;
        EXPECT_EQ(memo.last_run().prepared, edit.prepared) << edit.name;
        EXPECT_EQ(compose_checked(doc, story, &memo), remembered) << edit.name;
    }
}

}  // namespace
}  // namespace velmora_compose
