// No road that edits text joins text to the paragraph of a table, where only
// the table is drawn.
#include <functional>
#include <string>

#include "doc/story/table.hpp"
#include "engine/cmd/tests/helpers.hpp"

namespace engine_cmd_test {
namespace {

using velmora_doc::story::Story;
namespace marks = velmora_doc::story::marks;

// Story 21: "Hello world", a paragraph holding a 2 × 2 table, "After".
struct TextAroundTable {
    Session s = velmora_engine::new_session();
    std::size_t mark = 0;  // the table mark's offset
    std::string before;    // the text up to and including the mark

    // Offset 12 is where "After" begins: eleven bytes of "Hello world" and one line feed come
    // before it.
    TextAroundTable() {
        velmora_engine::Document doc = fixture_document("text.json");
        Story* story = doc.story_mut(21);
        EXPECT_TRUE(doc.set_story_text(21, "Hello world\nAfter"));
        // Taken after set_story_text, so what follows uses no pointer from before the document
        // changed the story.
        story = doc.story_mut(21);
        (void)story->insert_table(12, velmora_doc::table::Table::create(1, 2, 2, 0, 0, 200).value());
        mark = story->text.find(marks::kTable);
        // The mark takes three bytes in UTF-8, so mark + 3 is the table's end, between the mark
        // and its line feed.
        before = story->text.str().substr(0, mark + 3);
        // The roads below count on this layout: the line feed at mark + 3 and "After" from mark +
        // 4 up to mark + 9.
        EXPECT_EQ(story->text.str().substr(mark + 3), "\nAfter");
        s.add_document(DocState(std::move(doc)));
    }
    // Replaces the whole selection, so nothing selected earlier lingers. No cell is set: the
    // offsets count bytes in the story's own text. The anchor may lie after the focus.
    void select(std::size_t anchor, std::size_t focus) {
        auto& sel = s.active_doc()->selection;
        sel = {};
        sel.text = velmora_engine::TextSel{.story = 21, .anchor = anchor, .focus = focus, .frame = 20};
    }
    [[nodiscard]] const Story& story() const { return *s.active_doc()->doc->story(21); }
};

TEST(TableParagraph, HoldsOnlyItsTableWhateverEditsTheTextAfterIt) {
    struct Road {
        const char* name;
        std::function<cmd::Result(TextAroundTable&)> edit;
        const char* after;  // the story's text after the table's mark
    };
    auto run = [](TextAroundTable& t, std::string_view name, std::string_view params) {
        return t.s.execute(name, json(params));
    };
    // The line feed that ends the table's paragraph outlives each road. Deleting from mark + 3 to
    // mark + 6 covers "\nAf" but leaves "\nter", and text put in at the table's end gets a
    // paragraph of its own, as in "\nX\nAfter". The lambdas hold `run` by reference, so it has to
    // outlive this array.
    const Road roads[] = {
        {"Backspace over the line feed after the table",
         [&](TextAroundTable& t) { t.select(t.mark + 4, t.mark + 3); return run(t, "text.delete", "{}"); }, "\nAfter"},
        {"Delete at the table's end",
         [&](TextAroundTable& t) { t.select(t.mark + 3, t.mark + 3); return run(t, "text.delete", R"({"forward": true})"); },
         "\nAfter"},
        {"deleting a range from the table's end",
         [&](TextAroundTable& t) { t.select(t.mark + 3, t.mark + 6); return run(t, "text.delete", "{}"); }, "\nter"},
        {"cutting a range from the table's end",
         [&](TextAroundTable& t) { t.select(t.mark + 3, t.mark + 6); return run(t, "edit.cut", "{}"); }, "\nter"},
        {"clearing a range from the table's end",
         [&](TextAroundTable& t) { t.select(t.mark + 3, t.mark + 9); return run(t, "edit.clear", "{}"); }, "\n"},
        {"pasting at the table's end",
         [&](TextAroundTable& t) { t.select(t.mark + 3, t.mark + 3); return run(t, "edit.paste", R"({"text": "X"})"); },
         "\nX\nAfter"},
        {"replacing the line feed after the table",
         [&](TextAroundTable& t) {
             // The range covers the line feed alone; the doubled braces are how fmt writes a
             // literal brace.
             return run(t, "story.replaceRange",
                        fmt::format(R"({{"story": 21, "start": {}, "end": {}, "text": ""}})", t.mark + 3, t.mark + 4));
         },
         "\nAfter"},
        {"inserting at the table's end",
         [&](TextAroundTable& t) {
             // Start and end are the same offset, so nothing is replaced and "Y" is purely
             // inserted.
             return run(t, "story.replaceRange",
                        fmt::format(R"({{"story": 21, "start": {0}, "end": {0}, "text": "Y"}})", t.mark + 3));
         },
         "\nY\nAfter"},
        {"typing at the table's end",
         [&](TextAroundTable& t) { t.select(t.mark + 3, t.mark + 3); return run(t, "text.insert", R"({"text": "Z"})"); },
         "\nZ\nAfter"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // A fresh fixture for each road, so no edit sees what an earlier one left.
        TextAroundTable t;
        auto done = road.edit(t);
        // An edit that ends up changing nothing must still succeed rather than be refused.
        ASSERT_TRUE(done) << error_text(done);
        const Story& story = t.story();
        EXPECT_EQ(story.text.str(), t.before + road.after);
        const std::size_t mark = story.text.find(marks::kTable);
        ASSERT_NE(mark, velmora_doc::story::ChunkedText::npos);
        const std::size_t para = story.para_at(mark);
        // Equal text alone would not show how the paragraphs are split: this one must hold the
        // mark's three bytes and nothing else.
        EXPECT_EQ(story.para_range(para), (velmora_doc::story::ByteRange{mark, mark + 3}));
        EXPECT_TRUE(story.paras[para]->table.has_value());
        EXPECT_TRUE(story.check()) << story.check().error().text();
    }
}

}  // namespace
}  // namespace engine_cmd_test
