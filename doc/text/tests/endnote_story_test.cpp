// The endnote story: order, generated content, synchronisation, and the
// records of marks inside endnotes.
#include <gtest/gtest.h>

#include <random>

#include "doc/attrs/lists.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"
#include "doc/text/endnote_story.hpp"
#include "helpers.hpp"

namespace velmora_doc::endnotes {
namespace {

using testing::add_story;
using testing::utf8_char;

// Appends an endnote to a story; returns its id.
std::uint64_t add_endnote(Document& doc, ids::StoryId id, std::string_view text) {
    // The note goes at the end of the story's text, so repeated calls give notes in call order.
    story::Story& s = *doc.story_mut(id);
    auto made = s.insert_endnote(s.text.size(), text, {});
    // A failed insertion is recorded without ending the test, and the caller then gets 0 as the
    // id.
    EXPECT_TRUE(made.has_value());
    return made.value_or(0);
}

std::string paragraph_styles(const story::Story& s) {
    std::string out;
    for (const auto& p : s.paras) out += (out.empty() ? "" : ",") + p->style;
    return out;
}

std::string run_styles(const story::Story& s) {
    std::string out;
    // Each run shows as style and length, such as "Emphasis:8". Overrides are not shown, so tests
    // that care about them compare the runs directly.
    for (const auto& r : s.chars) out += (out.empty() ? "" : ",") + r->format().style + ":" + std::to_string(r->len);
    return out;
}

// "ok" or the story check's failure.
std::string story_check(const story::Story& s) {
    auto ok = s.check();
    return ok ? "ok" : ok.error().text();
}

table::Table two_row_table() {
    table::Table t;
    t.id = 1;
    // Two rows of one column need exactly two cells, so the three sizes must change together.
    t.rows.assign(2, table::Row{});
    t.columns.assign(1, table::Column{72.0});
    t.cells.assign(2, table::Cell{});
    return t;
}

// A document of eight single pages whose endnote story has a frame on the last.
struct EndnoteDoc {
    Document doc = testing::single_pages(8);
    ids::StoryId endnote_story = 0;
    EndnoteDoc() {
        // Page index 7 is the last of the eight, after every page the tests give to a body story.
        endnote_story = add_story(doc, 7, "");
        doc.endnote_story = endnote_story;
    }
    // The story is looked up on each call, so after a synchronisation the tests see the current
    // record rather than an older one.
    [[nodiscard]] const story::Story& generated() const { return *doc.story(endnote_story); }
};

TEST(EndnoteStory, OrderAndText) {
    EndnoteDoc d;
    const ids::StoryId b = add_story(d.doc, 6, "B");        // page 7, smaller id
    const ids::StoryId a = add_story(d.doc, 1, "A");        // page 2
    const ids::StoryId loose = add_story(d.doc, std::nullopt, "C");  // no frame
    // The notes are added in the reverse of the expected story order, so an order taken from
    // insertion would show up as a failure.
    add_endnote(d.doc, loose, "loose");
    add_endnote(d.doc, b, "bee");
    add_endnote(d.doc, a, "first\nsecond");  // two paragraphs become one
    add_endnote(d.doc, a, "ay");

    const auto order = endnote_order(d.doc);
    ASSERT_EQ(order.size(), 3u);
    // Story a comes first although b has the smaller id: the page decides before the id. The story
    // without a frame ranks after every page.
    EXPECT_EQ(order[0]->id, a);
    EXPECT_EQ(order[1]->id, b);
    EXPECT_EQ(order[2]->id, loose);

    d.doc.endnote_options.make_mut().heading_style = "Head";
    d.doc.endnote_options.make_mut().para_style = "Entry";
    sync_endnote_story(d.doc);
    const story::Story& s = d.generated();
    // Numbers run on across stories: a has two notes, so b starts at 3 and the loose story at 4.
    EXPECT_EQ(s.text.str(), "Endnotes\n1\tfirst second\n2\tay\n3\tbee\n4\tloose");
    EXPECT_EQ(paragraph_styles(s), "Head,Entry,Entry,Entry,Entry");
    EXPECT_EQ(story_check(s), "ok");

    // Numbering style and start; an empty heading leaves the first paragraph
    // to the first endnote; a heading of two lines gives two paragraphs.
    {
        EndnoteOptions& o = d.doc.endnote_options.make_mut();
        // Starting at 5 in lower roman, the four notes must read v, vi, vii and viii.
        o.start_at = 5;
        o.style = attrs::NumberStyle::LowerRoman;
        o.heading.clear();
        o.prefix = "[";
        o.suffix = "]";
        o.separator = " ";
    }
    sync_endnote_story(d.doc);
    EXPECT_EQ(d.generated().text.str(), "[v] first second\n[vi] ay\n[vii] bee\n[viii] loose");
    EXPECT_EQ(paragraph_styles(d.generated()), "Entry,Entry,Entry,Entry");
    d.doc.endnote_options.make_mut().heading = "Notes\nto the text";
    sync_endnote_story(d.doc);
    EXPECT_EQ(paragraph_styles(d.generated()), "Head,Head,Entry,Entry,Entry,Entry");

    // endnote_text gives the same content without changing the document.
    const Document before = d.doc;
    const story::Story text = endnote_text(d.doc, d.endnote_story);
    EXPECT_EQ(text.text, d.generated().text);
    EXPECT_TRUE(text.paras == d.generated().paras);
    EXPECT_TRUE(text.chars == d.generated().chars);
    // Equality of whole documents covers more than the endnote story, so a change anywhere else
    // would be noticed as well.
    EXPECT_TRUE(d.doc == before);
}

// The endnote text built step by step with the story's own editing
// operations, as the generated story is defined.
story::Story edited_endnote_text(const Document& doc, ids::StoryId id) {
    // This is the slow, plain reference that the random test holds endnote_text against, so it
    // must not call endnote_text or share its shortcuts.
    const EndnoteOptions& o = *doc.endnote_options;
    story::ParaFormat heading;
    heading.style = o.heading_style;
    story::Story out = story::Story::with_text(id, o.heading, heading).value();
    story::ParaFormat entry;
    entry.style = o.para_style;
    std::uint32_t n = o.start_at;
    for (const story::Story* s : endnote_order(doc)) {
        for (const auto& note : s->endnotes) {
            // A line feed parts a note from what stands before it. With an empty heading the first
            // note finds no text yet and takes over the existing first paragraph.
            if (!out.text.empty()) {
                EXPECT_TRUE(out.insert(out.text.size(), "\n"));
            }
            // The line feed has just opened a new last paragraph, which takes the entry style
            // before the label is inserted.
            out.paras.set(out.paras.size() - 1, base::Shared<story::ParaFormat>(entry));
            const std::string label = o.prefix + attrs::format(o.style, n) + o.suffix + o.separator;
            EXPECT_TRUE(out.insert_with_raw(out.text.size(), label, story::no_format()));
            out.fix_tables_with({});
            std::size_t start = 0;
            for (const auto& run : note->text.chars) {
                std::string piece = note->text.text.substr(start, start + run->len);
                // Line feeds inside a note become spaces, so its text stays in one paragraph.
                // Replacing one byte by one keeps the run lengths unchanged.
                std::replace(piece.begin(), piece.end(), '\n', ' ');
                EXPECT_TRUE(out.insert_with_raw(out.text.size(), piece, run->format()));
                out.fix_tables_with({});
                start += run->len;
            }
            // The counter lives outside the loop over stories, so numbering continues from one
            // story to the next.
            ++n;
        }
    }
    return out;
}

TEST(EndnoteStory, MatchesTheStoryEditingOperations) {
    // The fixed seed gives the same documents on every run, so the round printed with a failure is
    // enough to find the case again.
    std::mt19937 rng(11);
    // The pieces cover line feeds, an empty insertion and two-byte letters, where lengths in bytes
    // and in characters differ.
    const char* pieces[] = {"word ", "\n", "two\nlines", "", "x", "\u00e9t\u00e9 "};
    const char* styles[] = {"[None]", "Italic", "Bold"};
    for (int round = 0; round < 20; ++round) {
        EndnoteDoc d;
        EndnoteOptions& o = d.doc.endnote_options.make_mut();
        // The third heading ends in a line feed, so the notes follow a heading whose last
        // paragraph is empty.
        o.heading = round % 3 == 0 ? "" : round % 3 == 1 ? "Endnotes" : "Notes\nand more\n";
        o.prefix = round % 4 == 0 ? "(" : "";
        // A suffix with a line feed splits the label itself. Round 0 combines the most cases: no
        // heading, and a label made of "(", no number, ")", a line feed and a tab.
        o.suffix = round % 5 == 0 ? ")\n" : "";
        o.separator = round % 2 == 0 ? "\t" : "";
        o.style = round % 6 == 0 ? attrs::NumberStyle::LowerLetters : attrs::NumberStyle::Arabic;
        o.start_at = round % 6 == 0 ? 0 : 1;  // letters give no label for 0
        for (int k = 0; k < 3; ++k) {
            // About one story in three has no frame. The others fall on pages 0 to 5, and several
            // may share a page, so the id has to settle their order.
            const auto page = rng() % 3 == 0 ? std::nullopt : std::optional<std::size_t>(rng() % 6);
            const ids::StoryId body = add_story(d.doc, page, "body");
            for (std::size_t notes = rng() % 4; notes > 0; --notes) {
                // The note starts empty and gets 0 to 3 runs below, so notes without text occur
                // too.
                const std::uint64_t note = add_endnote(d.doc, body, "");
                story::Story& text = d.doc.story_mut(body)->endnote_mut(note)->text;
                for (std::size_t runs = rng() % 4; runs > 0; --runs) {
                    story::CharFormat format;
                    format.style = styles[rng() % 3];
                    // The size override makes runs differ that share a style, which tests that
                    // runs are told apart by their whole format.
                    if (rng() % 3 == 0) format.over.size = 8.0;
                    ASSERT_TRUE(text.insert_with(text.text.size(), pieces[rng() % std::size(pieces)], format));
                }
            }
        }
        const story::Story expected = edited_endnote_text(d.doc, d.endnote_story);
        const story::Story generated = endnote_text(d.doc, d.endnote_story);
        EXPECT_EQ(generated.text, expected.text) << round;
        // The text forms come first because they print readably on failure; the full comparison
        // after them also covers what the strings leave out, such as overrides.
        EXPECT_EQ(paragraph_styles(generated), paragraph_styles(expected)) << round;
        EXPECT_TRUE(generated.paras == expected.paras) << round;
        EXPECT_EQ(run_styles(generated), run_styles(expected)) << round;
        EXPECT_TRUE(generated.chars == expected.chars) << round;
        EXPECT_EQ(story_check(generated), "ok");
    }
}

TEST(EndnoteStory, RunsKeepTheirFormats) {
    EndnoteDoc d;
    const ids::StoryId a = add_story(d.doc, 0, "A");
    const std::uint64_t note = add_endnote(d.doc, a, "plain ");
    story::Story& text = d.doc.story_mut(a)->endnote_mut(note)->text;
    story::CharFormat emphasis;
    emphasis.style = "Emphasis";
    emphasis.over.size = 9.0;
    // The line feed lies inside the emphasised run, so its replacement by a space must keep that
    // run whole.
    ASSERT_TRUE(text.insert_with(text.text.size(), "loud\nend", emphasis));
    sync_endnote_story(d.doc);
    const story::Story& s = d.generated();
    EXPECT_EQ(s.text.str(), "Endnotes\n1\tplain loud end");
    // Heading, line feed and label share the default format with the plain
    // text; the emphasised run keeps its style and overrides, its line feed a space.
    EXPECT_EQ(run_styles(s), "[None]:17,Emphasis:8");
    EXPECT_EQ(s.chars[1]->format().over.size, std::optional<double>(9.0));
}

TEST(EndnoteStory, SynchronisationChangesOnlyWhatDiffers) {
    EndnoteDoc d;
    // Without a named story nothing happens, endnotes or not.
    const ids::StoryId a = add_story(d.doc, 0, "A");
    add_endnote(d.doc, a, "note");
    // The story itself stays in the document; only the name that makes it the endnote story is
    // taken away.
    d.doc.endnote_story.reset();
    Document before = d.doc;
    sync_endnote_story(d.doc);
    EXPECT_TRUE(d.doc == before);

    d.doc.endnote_story = d.endnote_story;
    const std::vector<ids::ItemId> frames = d.generated().frames;
    // Frames and revision are copied before the first synchronisation, so the checks below compare
    // with the state before any generated text.
    const std::uint64_t rev = d.generated().rev;
    sync_endnote_story(d.doc);
    EXPECT_EQ(d.generated().text.str(), "Endnotes\n1\tnote");
    // One synchronisation raises the revision by one, however many steps it takes to build the
    // text.
    EXPECT_EQ(d.generated().rev, rev + 1);
    EXPECT_EQ(d.generated().frames, frames);

    // Again: nothing to do; the very same story record and revision stay,
    // also after an edit elsewhere.
    const Document snapshot = d.doc;
    // The edit changes the body text but no endnote, so the generated content must come out the
    // same.
    ASSERT_TRUE(d.doc.story_mut(a)->insert(0, "more "));
    sync_endnote_story(d.doc);
    // ptr_eq asks for the same shared record, not just an equal one: a story rebuilt with
    // identical content would not pass.
    EXPECT_TRUE(d.doc.stories.find(d.endnote_story)->ptr_eq(*snapshot.stories.find(d.endnote_story)));
    EXPECT_EQ(d.generated().rev, rev + 1);

    // A user's edit inside the endnote story is overwritten by the next sync.
    ASSERT_TRUE(d.doc.story_mut(d.endnote_story)->insert(0, "typed "));
    sync_endnote_story(d.doc);
    EXPECT_EQ(d.generated().text.str(), "Endnotes\n1\tnote");
    // The snapshot shares its records with the document, so this shows that neither the typed text
    // nor the synchronisation reached through to the older copy.
    EXPECT_EQ(snapshot.story(d.endnote_story)->text.str(), "Endnotes\n1\tnote");

    // A deleted endnote story loses its name and nothing else changes.
    d.doc.stories.erase(d.endnote_story);
    // The copy is taken after the deletion but still holds the name, so the lost name is the one
    // difference expected.
    before = d.doc;
    sync_endnote_story(d.doc);
    EXPECT_EQ(d.doc.endnote_story, std::nullopt);
    // Putting the name back allows a comparison of the whole document, which would reveal any
    // other change.
    d.doc.endnote_story = before.endnote_story;
    EXPECT_TRUE(d.doc == before);
}

TEST(EndnoteStory, MarksInEndnotesKeepTheirRecords) {
    EndnoteDoc d;
    const ids::StoryId a = add_story(d.doc, 0, "A");
    const std::uint64_t note = add_endnote(d.doc, a, "see ");
    // The reference is used for all the insertions below, so nothing else in the document is
    // edited until the note is complete.
    story::Story& text = d.doc.story_mut(a)->endnote_mut(note)->text;
    ASSERT_TRUE(text.insert_note(text.text.size(), "a footnote", {}));
    ASSERT_TRUE(text.insert_anchor(text.text.size(), "Target"));
    text.insert_xref(text.text.size(), xref::CrossRef{77, "Page Number"});
    text.insert_index_ref(text.text.size(), index::IndexRef{{"Topic"}, {}, index::CurrentPage{}});
    ASSERT_TRUE(text.insert(text.text.size(), utf8_char(story::marks::kEditorialNote)));
    // Inserting the mark character already made a record. It is replaced by one with an author and
    // a text under the same id.
    text.editorial.mut(0) = base::Shared<EditorialNote>(EditorialNote{text.editorial[0]->id, "Ann", "check"});
    ASSERT_TRUE(text.insert_endnote(text.text.size(), "nested", {}));
    text.insert_table(text.text.size(), two_row_table());
    ASSERT_TRUE(text.insert(text.text.size(), "after"));
    // The note is checked before synchronising, so a failure further down points to the copying
    // and not to the setup.
    ASSERT_EQ(story_check(text), "ok");
    ASSERT_TRUE(d.doc.check().has_value());

    sync_endnote_story(d.doc);
    const story::Story& s = d.generated();
    EXPECT_EQ(story_check(s), "ok");
    ASSERT_EQ(s.notes.size(), 1u);
    EXPECT_EQ(s.notes[0]->text.text.str(), "a footnote");
    ASSERT_EQ(s.anchors.size(), 1u);
    EXPECT_EQ(s.anchors[0]->name, "Target");
    // The copied anchor has an id derived from the endnote story's own id, so it stays distinct
    // from the anchor in the body's note.
    EXPECT_EQ(s.anchors[0]->id, d.endnote_story * story::kAnchorIdsPerStory + 1);
    ASSERT_EQ(s.xrefs.size(), 1u);
    // The cross-reference keeps its target unchanged, unlike the anchor, whose id is made anew.
    EXPECT_EQ(s.xrefs[0]->target, 77u);
    ASSERT_EQ(s.index_refs.size(), 1u);
    EXPECT_EQ(s.index_refs[0]->topics, std::vector<std::string>{"Topic"});
    ASSERT_EQ(s.editorial.size(), 1u);
    EXPECT_EQ(s.editorial[0]->author, "Ann");
    EXPECT_EQ(s.editorial[0]->text, "check");
    ASSERT_EQ(s.tables.size(), 1u);
    EXPECT_EQ((*s.tables.begin()).table->rows.size(), 2u);
    ASSERT_EQ(s.endnotes.size(), 1u);
    EXPECT_EQ(s.endnotes[0]->text.text.str(), "nested");

    // The endnote carried into the endnote story numbers nothing of its own,
    // and the next synchronisation finds nothing to change.
    const auto order = endnote_order(d.doc);
    // The generated story now holds an endnote itself. If it were counted here, each
    // synchronisation would feed on the last one's output.
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0]->id, a);
    const Document snapshot = d.doc;
    sync_endnote_story(d.doc);
    EXPECT_TRUE(d.doc.stories.find(d.endnote_story)->ptr_eq(*snapshot.stories.find(d.endnote_story)));
    EXPECT_TRUE(d.doc.check().has_value());

    // A changed record is carried over by the next synchronisation.
    story::Story& again = d.doc.story_mut(a)->endnote_mut(note)->text;
    // The name changes while the id and the text of the note stay the same, so comparing texts
    // alone would miss it; the records have to be compared as well.
    again.anchors.mut(0) = base::Shared<xref::TextAnchor>(xref::TextAnchor{again.anchors[0]->id, "Renamed"});
    sync_endnote_story(d.doc);
    EXPECT_EQ(d.generated().anchors[0]->name, "Renamed");
}

}  // namespace
}  // namespace velmora_doc::endnotes
