/*
 * Checks how footnotes are numbered, placed and kept clear of body text when a story is composed.
 * Most tests build a NoteStory, attach notes to paragraphs, change the document's footnote
 * options, compose, and then read notes, lines and decorations back from the composed frames. The
 * geometry is shared: frames are 108 points high with 12-point line steps, so the paragraph number
 * tells which column or page a reference can land on. Composition reads the document as it stands,
 * so each change to text or options needs a new compose call before its effect can be checked.
 */
#include <gtest/gtest.h>

#include "compose/flow/compose.hpp"
#include "compose/flow/notes.hpp"
#include "compose/flow/tests/helpers.hpp"
#include "doc/story/table.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;
using velmora_doc::item::FirstBaseline;
using velmora_doc::notes::NoteRestart;

// A story of one-line paragraphs in frames of ten 12 pt lines, one frame per page.
struct NoteStory {
    Document doc;
    // Both ids are 0 only until the constructor body has added the first frame; they depend on
    // doc, which is built first.
    velmora_doc::ids::ItemId frame = 0;
    velmora_doc::ids::StoryId story = 0;

    // Needs at least one frame: frames - 1 is unsigned and would wrap at zero. Paragraph i reads
    // "p" followed by i, so its text is two bytes long up to p9 and three from p10.
    NoteStory(int paragraphs, std::size_t frames, std::uint32_t columns = 1) : doc(blank_document(frames)) {
        std::string text;
        for (int i = 0; i < paragraphs; ++i) text += (i ? "\np" : "p") + std::to_string(i);
        std::tie(frame, story) = add_frame(doc, {36, 36, 436, 144}, text);
        thread_frames(doc, story, {36, 36, 436, 144}, 1, frames - 1);
        // Every frame of the thread gets the same options, not just the first, or the number of
        // lines per page would differ between pages.
        for (auto id : doc.story(story)->frames) {
            auto& options = frame_options(doc, id);
            options.columns = columns;
            options.first_baseline = FirstBaseline::Fixed;
            // With the first baseline at the frame's top edge, baselines fall at 36, 48 and so on
            // up to 144. That is how ten lines fit in 108 points, where 108 / 12 alone suggests
            // nine.
            options.first_baseline_min = 0;
        }
        change_paras(doc, story, [](auto& f) { f.chars.leading = velmora_doc::attrs::Leading::points(12); });
    }
    // A note referenced at the end of paragraph p.
    void note_after(std::size_t p, std::string_view text) {
        // The paragraph's end is looked up on each call because earlier notes and edits shift the
        // offsets behind them. Notes can therefore be added in any paragraph order.
        auto* s = doc.story_mut(story);
        const auto at = s->para_ranges()[p].second;
        // A failed assertion leaves only this helper; the calling test runs on without the note.
        ASSERT_TRUE(s->insert_note(at, text, {}).has_value());
    }
    // The pointers refer into the composed story, so it must outlive the result. The frame index
    // is not checked.
    std::vector<const PlacedNote*> notes(const ComposedStory& c, std::size_t frame) const {
        std::vector<const PlacedNote*> out;
        for (const auto& n : c.frames[frame].notes) out.push_back(&n);
        return out;
    }
};

TEST(Footnotes, NumberingRestartsPerPageOrSection) {
    // References in paragraphs 0 and 1 (page 1) and 12 (page 2).
    NoteStory t(14, 2);
    t.note_after(0, "first");
    t.note_after(1, "second");
    t.note_after(12, "third");
    // Counting starts at 3 so that a restart must return to the configured start, not to 1: the
    // page rule gives 3, 4 and then 3 again, while running numbers reach 5. The section rule gives
    // the same labels as no restart, as both pages count as one section here.
    t.doc.footnote_options.make_mut().start_at = 3;
    const struct {
        NoteRestart rule;
        std::vector<std::string> labels;
    } cases[] = {{NoteRestart::Page, {"3", "4", "3"}},
                 {NoteRestart::Never, {"3", "4", "5"}},
                 {NoteRestart::Section, {"3", "4", "5"}}};
    for (const auto& c : cases) {
        t.doc.footnote_options.make_mut().restart = c.rule;
        const ComposedStory composed = compose_checked(t.doc, t.story);
        std::vector<std::string> labels;
        for (const auto& frame : composed.frames)
            for (const auto& note : frame.notes) labels.push_back(note.label);
        EXPECT_EQ(labels, c.labels);
    }
}

// The labels of the notes on each page, in order.
std::vector<std::vector<std::string>> labels_by_frame(const ComposedStory& composed) {
    std::vector<std::vector<std::string>> out;
    for (const auto& frame : composed.frames) {
        // The entry is added before its notes are read, so a page without notes still yields an
        // empty list and list positions match frame positions.
        out.emplace_back();
        for (const auto& note : frame.notes) out.back().push_back(note.label);
    }
    return out;
}

TEST(Footnotes, RestartByPageCountsTheReferencesOfAParagraphOnEachOfItsPages) {
    // Paragraph 1 runs from page 1 onto page 2 with a reference on each;
    // paragraph 2 has one on page 2.
    NoteStory t(3, 2);
    // The notes below go in out of text order, the one for paragraph 0 third and the early one
    // last. The expected labels hold only if numbers follow the place of the reference in the
    // text, not the order of insertion.
    auto* s = t.doc.story_mut(t.story);
    std::string words;
    for (int i = 0; i < 80; ++i) words += " word" + std::to_string(i);
    ASSERT_TRUE(s->insert(s->para_ranges()[1].second, words).has_value());
    t.note_after(2, "third");
    t.note_after(1, "second");
    t.note_after(0, "first");
    // The story is fetched again since note_after has edited it in the meantime.
    s = t.doc.story_mut(t.story);
    // Paragraph 1 begins "p1 word0", so offset 4 lies just inside its first long word, on the page
    // where the paragraph starts.
    ASSERT_TRUE(s->insert_note(s->para_ranges()[1].first + 4, "early in the paragraph", {}).has_value());
    const std::vector<std::vector<std::string>> restarting = {{"1", "2"}, {"1", "2"}};
    const std::vector<std::vector<std::string>> running = {{"1", "2"}, {"3", "4"}};
    for (const auto& [rule, labels] : {std::pair{NoteRestart::Page, restarting}, std::pair{NoteRestart::Never, running}}) {
        t.doc.footnote_options.make_mut().restart = rule;
        const ComposedStory fresh = compose_checked(t.doc, t.story);
        // Stops here on a mismatch, because the memo checks below use this result as their
        // reference.
        ASSERT_EQ(labels_by_frame(fresh), labels) << "restart " << static_cast<int>(rule);
        // Through a memo, after an edit before the paragraph and its undoing, the result is a fresh one's.
        FlowMemo memo;
        EXPECT_EQ(compose_checked(t.doc, t.story, &memo), fresh);
        type_or_take_back(t.doc, t.story, 1, "xx xx", true);
        // The edit moves paragraph 1 without changing its own text, so whatever the memo holds for
        // it must still give the right offsets, page split and labels.
        EXPECT_EQ(compose_checked(t.doc, t.story, &memo), compose_checked(t.doc, t.story));
        type_or_take_back(t.doc, t.story, 1, "xx xx", false);
        const ComposedStory again = compose_checked(t.doc, t.story, &memo);
        EXPECT_EQ(again, compose_checked(t.doc, t.story));
        EXPECT_EQ(labels_by_frame(again), labels);
    }
}

TEST(Footnotes, RestartBySpreadCountsOnAcrossItsPages) {
    velmora_doc::build::NewDocument params;
    params.pages = 3;
    params.facing_pages = true;
    Document doc = Document::make(params).value();
    std::string text;
    for (int i = 0; i < 14; ++i) text += (i ? "\np" : "p") + std::to_string(i);
    // Pages 2 and 3 form the second spread, side by side.
    auto [frame, story] = add_frame(doc, {36, 36, 436, 144}, text, 1);
    // The second frame starts 612 points to the right of the first, which puts it on the
    // neighbouring page of the same spread. Its own text is empty, so after threading it takes the
    // overflow of the first frame.
    auto [right, unused] = add_frame(doc, {648, 36, 1048, 144}, "", 1);
    (void)unused;
    ASSERT_TRUE(doc.thread(frame, right).has_value());
    for (auto id : {frame, right}) {
        frame_options(doc, id).first_baseline = FirstBaseline::Fixed;
        frame_options(doc, id).first_baseline_min = 0;
    }
    change_paras(doc, story, [](auto& f) { f.chars.leading = velmora_doc::attrs::Leading::points(12); });
    // Paragraph 12 is the thirteenth line and a page holds ten at most, so its note falls on the
    // right page while that of paragraph 0 stays on the left.
    auto* s = doc.story_mut(story);
    (void)s->insert_note(s->para_ranges()[12].second, "later", {});
    (void)s->insert_note(s->para_ranges()[0].second, "early", {});
    const struct {
        NoteRestart rule;
        std::vector<std::string> labels;
    } cases[] = {{NoteRestart::Spread, {"1", "2"}}, {NoteRestart::Page, {"1", "1"}}};
    for (const auto& c : cases) {
        doc.footnote_options.make_mut().restart = c.rule;
        const ComposedStory composed = compose_checked(doc, story);
        std::vector<std::string> labels;
        for (const auto& f : composed.frames)
            for (const auto& note : f.notes) labels.push_back(note.label);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(Footnotes, NotesSitAtTheColumnFootWithTheirRule) {
    NoteStory t(3, 1);
    t.note_after(0, "A note");
    t.note_after(1, "Another note");
    // Far wider than the 400-point frame, so that the rule has to be cut.
    t.doc.footnote_options.make_mut().rule.width = 1000;
    t.doc.footnote_options.make_mut().space_between = 2;
    const ComposedStory c = compose_checked(t.doc, t.story);
    const auto notes = t.notes(c, 0);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NEAR(notes[1]->rect.y1, 144, 1e-9) << "the last note ends at the column's bottom";
    EXPECT_LT(notes[0]->rect.y1, notes[1]->rect.y0 + 1e-9);
    EXPECT_EQ(notes[0]->label, "1");
    EXPECT_EQ(notes[0]->origin.x, 36);
    // The note's text is a composed story of its own, with frames and lines; the pointer is
    // checked before it is followed.
    ASSERT_TRUE(notes[0]->text);
    EXPECT_FALSE(notes[0]->text->frames[0].lines.empty());
    // The rule, cut at the area's right edge, stands above the first note.
    ASSERT_FALSE(c.frames[0].decos.empty());
    const Deco& rule = c.frames[0].decos.back();
    EXPECT_DOUBLE_EQ(rule.rect.x1, 436);
    EXPECT_DOUBLE_EQ(rule.rect.y1, notes[0]->rect.y0);
    // No text line reaches into the notes.
    for (const Line& line : c.frames[0].lines) EXPECT_LE(line.baseline, notes[0]->rect.y0 + 0.01);

    // Finding a note and hitting inside it.
    const auto found = notes::find_note(c, notes[1]->note);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->second, notes[1]);
    EXPECT_FALSE(notes::find_note(c, 999));
    // The callback stands in for the hit test within the note's text and returns 3 for any point.
    // The result must pair that 3 with the id of the note under the point.
    const auto hit = notes::hit_note_with(
        c, 0, [](const ComposedStory&, std::size_t, double, double) { return std::optional<std::size_t>(3); },
        notes[1]->rect.x0 + 1, notes[1]->rect.y0 + 1);
    EXPECT_EQ(hit, (std::optional<std::pair<std::uint64_t, std::size_t>>{{notes[1]->note, 3}}));
    // At y 40 the point lies among the body lines, and the story has no frame 5; both give no hit,
    // even with an empty callback.
    EXPECT_FALSE(notes::hit_note_with(c, 0, {}, notes[1]->rect.x0 + 1, 40));
    EXPECT_FALSE(notes::hit_note_with(c, 5, {}, 0, 0));

    // A rule of no weight leaves no decoration at all, rather than one of zero height.
    t.doc.footnote_options.make_mut().rule.weight = 0;
    EXPECT_TRUE(compose_checked(t.doc, t.story).frames[0].decos.empty());
}

TEST(Footnotes, ALineMovesOnWithItsNoteUnlessFirstInTheColumn) {
    // Ten lines fill a column; a note on the ninth takes room, so the ninth line and its note move on.
    NoteStory t(12, 1, 2);
    t.note_after(8, "A note long enough");
    const ComposedStory c = compose_checked(t.doc, t.story);
    // 9 is no valid column here, so the check also fails if the line is not found.
    std::uint32_t column_of_8 = 9;
    for (const Line& line : c.frames[0].lines)
        if (line.para == 8) column_of_8 = line.column;
    EXPECT_EQ(column_of_8, 1u);
    const auto notes = t.notes(c, 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->column, 1u);
    EXPECT_GT(notes[0]->origin.x, 200) << "at the foot of the second column";

    // The first line of a column keeps its place, whatever its note needs.
    NoteStory first(1, 1);
    first.note_after(0, "x");
    // 500 points of space can't fit in a 108-point frame. The line must still be placed, with
    // nothing overset, since moving it on would never find it a better column.
    first.doc.footnote_options.make_mut().space_before = 500;
    const ComposedStory alone = compose_checked(first.doc, first.story);
    EXPECT_EQ(alone.frames[0].lines.size(), 1u);
    EXPECT_FALSE(alone.overset_at);
}

TEST(Footnotes, SpanningNotesThatCoverEarlierColumnsResetTheFrame) {
    NoteStory t(16, 1, 2);
    // Paragraph 14 is reached only in the second column, when the first already holds lines down
    // to the full height. A note across both columns shortens the first one too, so the loop below
    // checks the lines of both.
    t.note_after(14, "A spanning note");
    t.doc.footnote_options.make_mut().span_columns = true;
    const ComposedStory c = compose_checked(t.doc, t.story);
    const auto notes = t.notes(c, 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_DOUBLE_EQ(notes[0]->rect.x0, 36);
    EXPECT_DOUBLE_EQ(notes[0]->rect.x1, 436);
    for (const Line& line : c.frames[0].lines)
        EXPECT_LE(line.baseline + line.descent, notes[0]->rect.y0 + 0.01) << "para " << line.para;
}

TEST(Footnotes, TablesStayClearOfNotesAtTheColumnFoot) {
    NoteStory t(2, 1, 2);
    t.note_after(0, "A note before the table");
    auto table = velmora_doc::table::Table::create(1, 8, 1, 0, 0, 100).value();
    for (auto& row : table.rows) {
        // Eight rows of 15 points make 120, more than the 108-point column even without a note, so
        // the table has to split.
        row.height = 15;
        row.mode = velmora_doc::table::RowHeightMode::Exactly;
    }
    auto* s = t.doc.story_mut(t.story);
    // The table goes in after the paragraph that carries the note, so the note's room is already
    // taken when the table is placed.
    s->insert_table(s->para_ranges()[1].first, std::move(table));
    const ComposedStory c = compose_checked(t.doc, t.story);
    const auto notes = t.notes(c, 0);
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_GE(c.frames[0].tables.size(), 2u) << "the table goes on in the second column";
    EXPECT_EQ(c.frames[0].tables[0].column, 0u);
    EXPECT_LE(c.frames[0].tables[0].box.y1, notes[0]->rect.y0 + 0.01);
}

TEST(Footnotes, VerticalJustificationKeepsClearOfTheNotes) {
    NoteStory t(3, 1);
    t.note_after(0, "A note");
    t.doc.footnote_options.make_mut().space_before = 6;
    frame_options(t.doc, t.frame).vertical_justification = velmora_doc::item::VerticalJustification::Bottom;
    const ComposedStory c = compose_checked(t.doc, t.story);
    const auto notes = t.notes(c, 0);
    ASSERT_EQ(notes.size(), 1u);
    const Line& last = c.frames[0].lines.back();
    // Exact equality catches both faults: lines left too high, and lines pushed into the 6 points
    // of space before the notes.
    EXPECT_NEAR(last.baseline + last.descent, notes[0]->rect.y0 - 6, 1e-9) << "moved down to the notes, not onto them";
}

TEST(Footnotes, AffixesInTheReferenceAndTheNote) {
    velmora_doc::notes::FootnoteOptions options;
    options.prefix = "[";
    options.suffix = "]";
    const struct {
        velmora_doc::notes::AffixIn where;
        std::string reference;
        std::string note;
    } cases[] = {{velmora_doc::notes::AffixIn::Reference, "[1]", "1"},
                 {velmora_doc::notes::AffixIn::Text, "1", "[1]"},
                 {velmora_doc::notes::AffixIn::Both, "[1]", "[1]"}};
    for (const auto& c : cases) {
        NoteStory t(2, 1);
        t.note_after(0, "n");
        t.doc.footnote_options = options;
        t.doc.footnote_options.make_mut().affix_in = c.where;
        const ComposedStory composed = compose_checked(t.doc, t.story);
        ASSERT_EQ(composed.frames[0].notes.size(), 1u);
        EXPECT_EQ(composed.frames[0].notes[0].label, c.note);
        // The reference shows as many glyphs as its text has characters.
        std::size_t reference_glyphs = 0;
        // "p0" takes clusters 0 and 1, so the reference after it starts at 2. Glyphs from 2 to 4
        // are counted: three for "[1]", one for "1".
        for (const PlacedGlyph g : composed.frames[0].lines[0].glyphs)
            if (g.cluster >= 2 && g.cluster < 5) ++reference_glyphs;
        EXPECT_EQ(reference_glyphs, c.reference.size());
    }
}

}  // namespace
}  // namespace velmora_compose

namespace velmora_compose {
namespace {

TEST(Footnotes, BodyLinesEndAboveTheRuleInEveryColumn) {
    // Two columns, a note in each: the last body line of a column, descenders and all, stays above
    // the rule over its notes (a rule heavier than its offset stands above the notes' top).
    for (const double weight : {1.0, 3.0}) {
        NoteStory t(40, 2, 2);
        t.note_after(2, "A note in the first column");
        // Paragraph 13 is the fourteenth line, past the ten a column can hold, so its note belongs
        // to the second column.
        t.note_after(13, "A note in the second column");
        t.doc.footnote_options.make_mut().rule.width = 1000;
        t.doc.footnote_options.make_mut().rule.weight = weight;
        const ComposedStory c = compose_checked(t.doc, t.story);
        std::size_t rules = 0;
        std::size_t ruled = 0;
        for (const auto& frame : c.frames) {
            rules += frame.decos.size();
            for (const Deco& rule : frame.decos) {
                for (const Line& line : frame.lines) {
                    // Lines and rules carry positions across the whole frame, so a horizontal
                    // overlap tells which lines share the rule's column. Ones that merely touch at
                    // an edge count as apart.
                    if (line.x1 <= rule.rect.x0 || line.x0 >= rule.rect.x1) continue;  // another column
                    ++ruled;
                    EXPECT_LE(line.baseline + line.descent, rule.rect.y0 + 0.01)
                        << "weight " << weight << ": the line of paragraph " << line.para << " reaches the rule";
                }
            }
        }
        EXPECT_EQ(rules, 2u);
        // Makes sure the loop really compared lines with rules; without it the test would pass if
        // the overlap check skipped them all.
        EXPECT_GT(ruled, 10u);
    }
}

}  // namespace
}  // namespace velmora_compose
