// The text module where the case tables cannot reach: stories with tables and
// footnotes built in code, the deletion the clear and cut commands share, and
// the quote-mark table.
#include <fstream>
#include <sstream>

#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "engine/cmd/text/text.hpp"

namespace engine_cmd_test {
namespace {

namespace text = velmora_engine::cmd::text;
using velmora_doc::story::Story;

velmora_engine::Document text_fixture() {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/text.json", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto doc = velmora_engine::Document::from_json(json(bytes.str()));
    EXPECT_TRUE(doc.has_value());
    return doc ? std::move(*doc) : velmora_engine::Document();
}

// Story 21 "Hello world" followed by a paragraph holding table 1 of 2 × 2
// cells "A1", "B1", "A2", "B2", and a footnote "note" after "Hello".
struct TableStory {
    Session s = velmora_engine::new_session();
    std::size_t marker = 0;
    std::uint64_t note = 0;

    TableStory() {
        velmora_engine::Document doc = text_fixture();
        Story* story = doc.story_mut(21);
        auto table = velmora_doc::table::Table::create(1, 2, 2, 0, 0, 200).value();
        const char* texts[] = {"A1", "B1", "A2", "B2"};
        for (std::size_t i = 0; i < 4; ++i) {
            table.cells[i].text = *Story::with_text(0, texts[i], velmora_doc::story::ParaFormat{});
        }
        marker = story->insert_table(story->text.size(), std::move(table));
        note = story->insert_note(5, "note", velmora_doc::story::ParaFormat{}).value_or(0);
        marker += 3;  // the footnote's mark went in before the table
        s.add_document(DocState(std::move(doc)));
    }

    velmora_engine::TextSel& caret(std::uint64_t at, std::optional<velmora_engine::CellAddr> cell = std::nullopt) {
        auto& sel = s.active_doc()->selection;
        sel = {};
        sel.text = velmora_engine::TextSel{.story = 21, .anchor = at, .focus = at, .frame = 20, .cell = cell};
        return *sel.text;
    }
    [[nodiscard]] std::string text_of(std::optional<velmora_engine::CellAddr> cell = std::nullopt) const {
        const Story* story = text::text_story(*s.active_doc()->doc, 21, cell);
        return story ? story->text.str() : "<missing>";
    }
};

TEST(TextTyping, ATabInATableCellStepsToTheNextCellAndTypesNothing) {
    TableStory t;
    t.caret(1, velmora_engine::CellAddr{1, 0, 1});
    auto stepped = t.s.execute("text.insert", json(R"({"text": "\t"})"));
    ASSERT_TRUE(stepped) << error_text(stepped);
    EXPECT_EQ(*stepped, json(R"({"col": 0, "row": 1})"));
    const auto& sel = *t.s.active_doc()->selection.text;
    EXPECT_EQ(sel.cell, (velmora_engine::CellAddr{1, 1, 0}));
    EXPECT_EQ(sel.anchor, 0u);
    EXPECT_EQ(sel.focus, 2u);  // the cell's whole text
    EXPECT_EQ(sel.frame, std::optional<velmora_engine::ItemId>(20));
    EXPECT_EQ(t.text_of(velmora_engine::CellAddr{1, 0, 1}), "B1");

    // From the last cell a row is added and the caret goes to its first cell.
    t.caret(0, velmora_engine::CellAddr{1, 1, 1});
    auto last = t.s.execute("text.insert", json(R"({"text": "\t"})"));
    ASSERT_TRUE(last) << error_text(last);
    EXPECT_EQ(*last, json(R"({"col": 0, "row": 2})"));
    EXPECT_EQ(t.s.active_doc()->selection.text->cell, (velmora_engine::CellAddr{1, 2, 0}));
    t.caret(2, velmora_engine::CellAddr{1, 1, 1});

    // Two tabs are text.
    ASSERT_TRUE(t.s.execute("text.insert", json(R"({"text": "\t\t"})")));
    EXPECT_EQ(t.text_of(velmora_engine::CellAddr{1, 1, 1}), "B2\t\t");
}

TEST(TextTyping, ATabInAFootnoteIsTyped) {
    TableStory t;
    const velmora_engine::CellAddr note{velmora_engine::kFootnoteTable, t.note, 0};
    t.caret(4, note);
    auto typed = t.s.execute("text.insert", json(R"({"text": "\t"})"));
    ASSERT_TRUE(typed) << error_text(typed);
    EXPECT_EQ(*typed, json(R"({"pos": 5})"));
    EXPECT_EQ(t.text_of(note), "note\t");
}

TEST(TextTyping, TextBesideATableMarkerKeepsItsParagraphForTheTable) {
    TableStory t;
    const std::string before = t.text_of();
    ASSERT_EQ(before.substr(t.marker, 3), "\xee\x80\x89");

    t.caret(t.marker);
    auto typed = t.s.execute("text.insert", json(R"({"text": "ab"})"));
    ASSERT_TRUE(typed) << error_text(typed);
    EXPECT_EQ(*typed, json(fmt::format(R"({{"pos": {}}})", t.marker + 2)));  // before the added line feed
    EXPECT_EQ(t.text_of(), before.substr(0, t.marker) + "ab\n" + before.substr(t.marker));

    TableStory after;
    after.caret(after.marker + 3);
    ASSERT_TRUE(after.s.execute("text.insert", json(R"({"text": "cd"})")));
    EXPECT_EQ(after.text_of(), before.substr(0, after.marker + 3) + "\ncd" + before.substr(after.marker + 3));
}

TEST(TextTyping, TrackedTypingInATableCellReplacesUntracked) {
    TableStory t;
    t.s.active_doc()->doc.make_mut().settings.make_mut().track_changes = true;
    auto& sel = t.caret(0, velmora_engine::CellAddr{1, 0, 0});
    sel.focus = 2;
    ASSERT_TRUE(t.s.execute("text.insert", json(R"({"text": "Z"})")));
    EXPECT_EQ(t.text_of(velmora_engine::CellAddr{1, 0, 0}), "Z");
    // In the story's own text the same typing keeps the old text, marked deleted.
    t.caret(0).focus = 5;
    ASSERT_TRUE(t.s.execute("text.insert", json(R"({"text": "Z"})")));
    EXPECT_TRUE(t.text_of().starts_with("HelloZ"));
}

TEST(TextTargets, AMergedCellSelectionGivesOneTargetOverItsText) {
    TableStory t;
    Story* story = t.s.active_doc()->doc.make_mut().story_mut(21);
    ASSERT_TRUE(story->table_mut(1)->merge(velmora_doc::table::CellRange{0, 0, 0, 1}));
    auto& sel = t.s.active_doc()->selection;
    sel = {};
    sel.cells = velmora_doc::selection::TableSel{21, 1, velmora_doc::table::CellRange{0, 0, 0, 1}};
    const auto targets = text::format_targets(t.s);
    ASSERT_EQ(targets.size(), 1u);
    const std::size_t length = t.text_of(velmora_engine::CellAddr{1, 0, 0}).size();
    EXPECT_EQ(targets[0], (text::Target{velmora_engine::CellAddr{1, 0, 0}, 21, 0, length}));

    // The availability rule asks for text or a text frame; the style commands
    // format a cell selection through the same operation.
    EXPECT_EQ(error_text(t.s.execute("type.char", json(R"({"size": 20})"))),
              "command `type.char` is not available right now: select text or a text frame");
    ASSERT_TRUE(text::format_chars(t.s, json(R"({"size": 20})")));
    const Story* cell = text::text_story(*t.s.active_doc()->doc, 21, velmora_engine::CellAddr{1, 0, 0});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->chars[0]->format().over.size, std::optional<double>(20.0));
}

TEST(TypingFormat, FollowsASwatchRenamedInItsDocument) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(text_fixture()));
    s.active_doc()->selection.text = velmora_engine::TextSel{.story = 21, .anchor = 3, .focus = 3};
    ASSERT_TRUE(s.execute("type.char", json(R"({"fill": "[Black]", "stroke": "[Paper]", "underlineColor": "[Black]"})")));
    ASSERT_TRUE(s.typing_format);
    text::rename_typing_swatch(s, "[Black]", "Ink");
    EXPECT_EQ(s.typing_format->attrs.fill, std::optional<std::string>("Ink"));
    EXPECT_EQ(s.typing_format->attrs.underline_color, std::optional<std::string>("Ink"));
    EXPECT_EQ(s.typing_format->attrs.stroke, std::optional<std::string>("[Paper]"));
    // The typing format of another document is left alone.
    s.add_document(DocState(text_fixture()));
    text::rename_typing_swatch(s, "Ink", "Other");
    EXPECT_EQ(s.typing_format->attrs.fill, std::optional<std::string>("Ink"));
}

// A burst of typing in a long story: 200 single characters (a paragraph break
// every fiftieth), each its own undo step. Every entry's story shares all but
// the chunks the keystroke touched with the entry after it, so the history
// holds no copy of a paragraph list, a run list or the text; undoing all of it
// gives back the document as it was, byte for byte, and redoing all of it the
// typed one.
TEST(TypingUndo, TwoHundredKeystrokesShareTheirStoryAndUndoToTheDocumentAsItWas) {
    Session s = velmora_engine::new_session();
    velmora_engine::Document doc = text_fixture();
    std::string text;
    for (int i = 0; text.size() < 60'000; ++i)
        text += "Paragraph " + std::to_string(i) + " of a long story, set in a column of its frame.\n";
    text.pop_back();
    ASSERT_TRUE(doc.set_story_text(21, text));
    s.add_document(DocState(std::move(doc)));
    const std::size_t caret = text.size() / 2;
    s.active_doc()->selection.text = velmora_engine::TextSel{.story = 21, .anchor = caret, .focus = caret, .frame = 20};
    const std::string before = s.active_doc()->doc->to_pretty_json().value();

    constexpr std::size_t kKeystrokes = 200;
    std::vector<std::string> texts{text};  // the story's text after each keystroke
    for (std::size_t i = 0; i < kKeystrokes; ++i) {
        ASSERT_TRUE(s.execute("text.insert", json(i % 50 == 49 ? R"({"text": "\n"})" : R"({"text": "x"})"))) << i;
        texts.push_back(s.active_doc()->doc->story(21)->text.str());
    }
    const std::string typed = s.active_doc()->doc->to_pretty_json().value();
    const Story* now = s.active_doc()->doc->story(21);
    ASSERT_EQ(now->text.size(), text.size() + kKeystrokes);
    EXPECT_EQ(now->text.substr(caret, caret + 50), std::string(49, 'x') + "\n");

    const auto& undo = s.active_doc()->history->undo;
    ASSERT_EQ(undo.size(), kKeystrokes);
    for (std::size_t i = 0; i < kKeystrokes; ++i) {
        const Story& older = *undo.at(i).doc->story(21);
        const Story& newer = i + 1 < kKeystrokes ? *undo.at(i + 1).doc->story(21) : *now;
        EXPECT_GE(older.text.shared_chunks(newer.text) + 2, older.text.chunk_count()) << "entry " << i;
        EXPECT_GE(older.paras.shared_chunks(newer.paras) + 2, older.paras.chunk_count()) << "entry " << i;
        EXPECT_GE(older.chars.shared_chunks(newer.chars) + 2, older.chars.chunk_count()) << "entry " << i;
    }

    for (std::size_t i = kKeystrokes; i > 0; --i) {
        ASSERT_TRUE(s.execute("edit.undo", Value())) << i;
        ASSERT_EQ(s.active_doc()->doc->story(21)->text.str(), texts[i - 1]) << "undoing keystroke " << i;
    }
    EXPECT_EQ(s.active_doc()->doc->to_pretty_json().value(), before);
    // (An undo keeps the selection its command left: the caret after the first character.)
    EXPECT_EQ(s.active_doc()->selection.text->focus, caret + 1);
    EXPECT_EQ(error_text(s.execute("edit.undo", Value())),
              "command `edit.undo` is not available right now: nothing to undo");
    for (std::size_t i = 0; i < kKeystrokes; ++i) ASSERT_TRUE(s.execute("edit.redo", Value())) << i;
    EXPECT_EQ(s.active_doc()->doc->to_pretty_json().value(), typed);
    EXPECT_EQ(s.active_doc()->selection.text->focus, caret + kKeystrokes);
}

// The clear and cut commands' deletion: a stale range whose end lies past
// the text works on the text that is there.
TEST(DeleteSelection, AStaleRangeIsClampedToTheText) {
    for (const bool tracked : {true, false}) {
        Session s = velmora_engine::new_session();
        velmora_engine::Document doc = text_fixture();
        doc.settings.make_mut().track_changes = tracked;
        s.add_document(DocState(std::move(doc)));
        s.active_doc()->selection.text = velmora_engine::TextSel{.story = 21, .anchor = 99, .focus = 6};
        auto done = text::delete_selection(s);
        ASSERT_TRUE(done) << error_text(done);
        const Story* story = s.active_doc()->doc->story(21);
        const auto& sel = *s.active_doc()->selection.text;
        EXPECT_EQ(sel.anchor, 6u);
        EXPECT_EQ(sel.focus, 6u);
        if (tracked) {
            EXPECT_EQ(story->text.str(), "Hello world");
            ASSERT_EQ(story->chars.size(), 2u);
            EXPECT_EQ(story->chars[1]->len, 5u);
            EXPECT_EQ(story->chars[1]->format().over.change, velmora_doc::attrs::ChangeMark::Deleted);
        } else {
            EXPECT_EQ(story->text.str(), "Hello ");
        }
    }
}

TEST(DeleteSelection, AMissingStoryDeletesNothingAndAMissingSelectionFails) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(text_fixture()));
    s.active_doc()->selection.text = velmora_engine::TextSel{.story = 999, .anchor = 7, .focus = 3};
    ASSERT_TRUE(text::delete_selection(s));
    EXPECT_EQ(s.active_doc()->selection.text->focus, 3u);
    s.active_doc()->selection.text.reset();
    EXPECT_EQ(error_text(text::delete_selection(s)), "invalid parameters for `text.delete`: no text");
    s.close_document(0);
    EXPECT_EQ(error_text(text::delete_selection(s)), "no active document");
}

TEST(QuoteMarks, FollowTheLanguage) {
    struct Case {
        const char* language;
        std::u32string marks;
    };
    const Case cases[] = {
        {"English: USA", U"\u201c\u201d\u2018\u2019"},  {"German: 2006 Reform", U"\u201e\u201c\u201a\u2018"},
        {"German: Swiss", U"\u00ab\u00bb\u2039\u203a"}, {"French", U"\u00ab\u00bb\u2039\u203a"},
        {"Spanish", U"\u00ab\u00bb\u201c\u201d"},       {"Dutch", U"\u201e\u201d\u201a\u2019"},
        {"Swedish", U"\u201d\u201d\u2019\u2019"},       {"Danish", U"\u00bb\u00ab\u203a\u2039"},
        {"Japanese", U"\u300c\u300d\u300e\u300f"},      {"zh-Hant", U"\u300c\u300d\u300e\u300f"},
        {"zh", U"\u300c\u300d\u300e\u300f"},            {"zh-Hans", U"\u201c\u201d\u2018\u2019"},
        {"Turkish", U"\u201c\u201d\u2018\u2019"},       {"", U"\u201c\u201d\u2018\u2019"},
    };
    for (const Case& c : cases) {
        const auto marks = text::quote_marks(std::string_view(c.language));
        EXPECT_EQ(std::u32string(marks.begin(), marks.end()), c.marks) << c.language;
    }
}

TEST(CaretSteps, WordAndCharacterStepsOverStoryText) {
    const velmora_doc::story::ChunkedText t("it\u2019s 42 \ue00a end");
    EXPECT_EQ(text::next_word(t, 0), 6u);  // U+2019 is a word character
    EXPECT_EQ(text::next_word(t, 6), 9u);
    EXPECT_EQ(text::next_word(t, 9), t.size());  // the marker is no word character
    EXPECT_EQ(text::prev_word(t, t.size()), 14u);
    EXPECT_EQ(text::prev_word(t, 14), 7u);
    EXPECT_EQ(text::next_char(t, 10), 13u);
    EXPECT_EQ(text::prev_char(t, 13), 10u);
    EXPECT_EQ(text::next_char(t, t.size()), t.size());
    EXPECT_EQ(text::prev_char(t, 0), 0u);
}

TEST(BreakPairs, ABreakAndItsLineFeedGoTogether) {
    const velmora_doc::story::ChunkedText t("a\ue004\nb");
    using Range = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(text::with_break_pair(t, 1, 4), (Range{1, 5}));  // the break: its line feed too
    EXPECT_EQ(text::with_break_pair(t, 4, 5), (Range{1, 5}));  // the line feed: its break too
    EXPECT_EQ(text::with_break_pair(t, 0, 4), (Range{0, 4}));  // two characters: unchanged
    EXPECT_EQ(text::with_break_pair(t, 2, 4), (Range{2, 4}));  // not on a character start
    EXPECT_EQ(text::with_break_pair(t, 5, 9), (Range{5, 9}));  // past the end
}

}  // namespace
}  // namespace engine_cmd_test
