// Text hyperlinks keep covering their words through every road that edits
// text, and go (saying so in the reply) when their words go.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "doc/document/link_follow.hpp"
#include "engine/cmd/tests/helpers.hpp"

namespace engine_cmd_test {
namespace {

using velmora_doc::hyperlink::TextSource;

constexpr std::uint64_t kStory = 21;  // the text fixture's story, in frame 20

// "one two three" with a hyperlink on each word, in this order.
struct LinkedWords {
    Session s = velmora_engine::new_session();
    // Ids in word order: links[0] belongs to "one", links[1] to "two" and links[2] to "three". A
    // creation that fails adds nothing, so links.at(i) in covered() then throws instead of reading
    // past the end.
    std::vector<std::uint64_t> links;

    // GoogleTest's ASSERT macros return from the function they stand in, which a constructor does
    // not allow, so failures here are recorded with EXPECT and the body carries on.
    LinkedWords() {
        s.add_document(DocState(fixture_document("text.json")));
        EXPECT_TRUE(s.execute("story.setText", json(R"({"story": 21, "text": "one two three"})")));
        // Half-open byte ranges over the 13 bytes of "one two three": 0 to 3 is "one", 4 to 7 is
        // "two" and 8 to 13 is "three". The spaces at 3 and 7 belong to no link.
        for (auto [start, end] : {std::pair{0, 3}, {4, 7}, {8, 13}}) {
            select(start, end);
            auto made = s.execute("hyperlink.create", json(R"({"url": "https://example.org/"})"));
            EXPECT_TRUE(made) << error_text(made);
            if (made) links.push_back(made->find("ids")->as_array().at(0).as_u64());
        }
    }
    void select(std::uint64_t anchor, std::uint64_t focus) {
        auto& sel = s.active_doc()->selection;
        // The whole selection is reset first, so items selected by an earlier command do not stay
        // beside the text range. Equal anchor and focus make a caret.
        sel = {};
        sel.text = velmora_engine::TextSel{.story = kStory, .anchor = anchor, .focus = focus, .frame = 20};
    }
    cmd::Result run(std::string_view name, std::string_view params = "{}") { return s.execute(name, json(params)); }
    // Drags the words [start, end) with the pointer and lets go past the end of the line.
    cmd::Result drag(std::uint64_t start, std::uint64_t end, bool copy) {
        select(start, end);
        // The release works on the selection and this flag, so both are set before the command
        // runs. The flag stands in for the pointer press that would have begun the drag.
        s.caret_drag = true;
        return run("text.release", fmt::format(R"({{"frame": 20, "point": [280, 42], "moved": true, "copy": {}}})", copy));
    }
    [[nodiscard]] std::string text() const { return s.active_doc()->doc->story(kStory)->text.str(); }
    // The words hyperlink i covers, "-" when it is gone.
    [[nodiscard]] std::string covered(std::size_t i) const {
        // The search goes by id and not by position in the list, because an edit can remove links
        // or, when a copy is dragged, add one.
        for (const auto& h : *s.active_doc()->doc->hyperlinks) {
            if (h.id != links.at(i)) continue;
            const auto& src = std::get<TextSource>(h.source);
            const std::string all = text();
            // This must come before substr: a start past the end would throw, and an end before
            // the start would wrap round in the unsigned subtraction. An empty range is reported
            // here too, so a link left covering nothing cannot pass as removed.
            if (src.story != kStory || src.end > all.size() || src.start >= src.end) return "<out of the text>";
            return all.substr(src.start, src.end - src.start);
        }
        return "-";
    }
};

TEST(HyperlinkText, FollowsItsWordsThroughEveryEditingRoad) {
    struct Road {
        const char* name;
        std::function<cmd::Result(LinkedWords&)> edit;
        const char* text;
        std::array<const char*, 3> covered;  // for the links on "one", "two" and "three"
    };
    // The rows fix what happens at the ends of a link. Typing at 0 or at 13 leaves the
    // neighbouring link's words alone, while typing at 10 widens "three" to "thrrree". Deleting 2
    // to 6 takes "e tw" and leaves "on" and "o", each still linked. Dragging 2 to 5 moves "e t" to
    // the end, and those pieces leave their links behind, unlike a whole word, which takes its
    // link with it.
    const Road roads[] = {
        {"typing before", [](LinkedWords& t) { t.select(0, 0); return t.run("text.insert", R"({"text": "XXXX ", "raw": true})"); },
         "XXXX one two three", {"one", "two", "three"}},
        {"typing inside", [](LinkedWords& t) { t.select(10, 10); return t.run("text.insert", R"({"text": "rr"})"); },
         "one two thrrree", {"one", "two", "thrrree"}},
        {"typing after", [](LinkedWords& t) { t.select(13, 13); return t.run("text.insert", R"({"text": "!"})"); },
         "one two three!", {"one", "two", "three"}},
        {"typing over a linked word", [](LinkedWords& t) { t.select(4, 7); return t.run("text.insert", R"({"text": "2"})"); },
         "one 2 three", {"one", "2", "three"}},
        {"Backspace over part of one",
         [](LinkedWords& t) { t.select(2, 6); return t.run("text.delete"); }, "ono three", {"on", "o", "three"}},
        {"Backspace over a whole word",
         [](LinkedWords& t) { t.select(0, 4); return t.run("text.delete"); }, "two three", {"-", "two", "three"}},
        {"replacing a range",
         [](LinkedWords& t) { return t.run("story.replaceRange", R"({"story": 21, "start": 0, "end": 8, "text": "1 2 "})"); },
         "1 2 three", {"-", "-", "three"}},
        {"pasting before",
         [](LinkedWords& t) { t.select(0, 0); return t.run("edit.paste", R"({"text": "pasted\n"})"); },
         "pasted\none two three", {"one", "two", "three"}},
        {"changing all",
         [](LinkedWords& t) { return t.run("find.change", R"({"find": "e", "change": "ee"})"); },
         "onee two threeee", {"onee", "two", "threeee"}},
        {"cutting", [](LinkedWords& t) { t.select(3, 8); return t.run("edit.cut"); }, "onethree", {"one", "-", "three"}},
        {"dragging a word to the end", [](LinkedWords& t) { return t.drag(0, 3, false); }, " two threeone", {"one", "two", "three"}},
        {"dragging part of two words", [](LinkedWords& t) { return t.drag(2, 5, false); }, "onwo threee t", {"on", "wo", "three"}},
        {"dragging a copy",
         [](LinkedWords& t) {
             auto reply = t.drag(4, 7, true);
             const auto& links = *t.s.active_doc()->doc->hyperlinks;
             EXPECT_EQ(links.size(), 4u) << "the copy brings a link of its own";
             // The new link is expected last in the list. The copied "two" lands behind the 13
             // bytes already there, so it covers 13 to 16, while the three first links stay where
             // they were.
             const auto& made = std::get<TextSource>(links.back().source);
             EXPECT_EQ(std::pair(made.start, made.end), std::pair(std::uint64_t{13}, std::uint64_t{16}));
             return reply;
         },
         "one two threetwo", {"one", "two", "three"}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // A fresh session for each road, since the offsets in the table count from the untouched
        // "one two three".
        LinkedWords t;
        auto reply = road.edit(t);
        ASSERT_TRUE(reply) << error_text(reply);
        EXPECT_EQ(t.text(), road.text);
        std::vector<std::uint64_t> gone;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(t.covered(i), road.covered[i]) << "the link on word " << i;
            // Ids are gathered in word order and compared as a list, so the reply has to name
            // removed links in that order too. The road that replaces 0 to 8 expects links[0] and
            // then links[1].
            if (std::string_view(road.covered[i]) == "-") gone.push_back(t.links[i]);
        }
        std::vector<std::uint64_t> said;
        // A reply that is no object, or has no such key, counts as naming nothing. That is right
        // only for roads on which no link goes.
        if (const auto* removed = reply->is_object() ? reply->find("removedHyperlinks") : nullptr) {
            for (const auto& entry : removed->as_array()) said.push_back(entry.find("id")->as_u64());
        }
        EXPECT_EQ(said, gone) << "the reply names the hyperlinks whose words went";
    }
}

TEST(HyperlinkText, UndoRedoAndThreadingKeepItOnItsWords) {
    LinkedWords t;
    t.select(0, 0);
    ASSERT_TRUE(t.run("text.insert", R"({"text": "zero "})"));
    // After "zero " is typed, "one " lies at 5 to 9. Removing it takes the link's last word away,
    // and the undo below has to bring back both the text and the link.
    ASSERT_TRUE(t.run("story.replaceRange", R"({"story": 21, "start": 5, "end": 9, "text": ""})"));
    EXPECT_EQ(t.covered(0), "-");
    ASSERT_TRUE(t.run("edit.undo"));
    EXPECT_EQ(t.text(), "zero one two three");
    EXPECT_EQ(t.covered(0), "one");
    EXPECT_EQ(t.covered(2), "three");
    ASSERT_TRUE(t.run("edit.undo"));
    EXPECT_EQ(t.covered(2), "three");
    ASSERT_TRUE(t.run("edit.redo"));
    EXPECT_EQ(t.covered(2), "three");
    // A frame whose story joins the end of another one: the words move into that story.
    const auto* other = t.s.active_doc()->doc->story(25);
    ASSERT_NE(other, nullptr);
    // `other` points into the document as it was before this command; its last frame is read while
    // the arguments are built, and the pointer is not used afterwards.
    auto threaded = t.run("text.thread", fmt::format(R"({{"from": {}, "to": 20}})", other->frames.back()));
    ASSERT_TRUE(threaded) << error_text(threaded);
    for (const auto& h : *t.s.active_doc()->doc->hyperlinks) {
        // The story is taken from the link itself, because covered() accepts kStory alone and
        // would call a link in the joined story out of the text.
        const auto& src = std::get<TextSource>(h.source);
        const std::string joined = t.s.active_doc()->doc->story(src.story)->text.str();
        EXPECT_EQ(joined.substr(src.start, src.end - src.start), h.id == t.links[2] ? "three" : h.id == t.links[1] ? "two" : "one");
    }
}

// Words dragged with a footnote take the link in the note's text along, and
// undo gives back the exact sources.
TEST(HyperlinkText, ANoteDraggedWithItsWordsKeepsTheLinkInItsText) {
    LinkedWords t;
    t.select(3, 3);
    auto note = t.run("footnote.insert", R"({"text": "see notesite"})");
    ASSERT_TRUE(note) << error_text(note);
    auto& sel = t.s.active_doc()->selection;
    // The selection now lies in the note's own text, where 4 to 12 of "see notesite" is
    // "notesite". Only the two offsets change, so the part of the selection that says which note
    // it is in stays as the command left it.
    sel.text->anchor = 4;
    sel.text->focus = 12;
    auto made = t.run("hyperlink.create", R"({"url": "https://note.example/"})");
    ASSERT_TRUE(made) << error_text(made);
    const std::uint64_t id = made->find("ids")->as_array().at(0).as_u64();
    // A second note that stays, so the moved one cannot come back under its old id.
    t.select(t.text().size(), t.text().size());
    ASSERT_TRUE(t.run("footnote.insert", R"({"text": "other"})"));
    // A copy of the list, not a reference to it, so that it still holds the old sources when the
    // undo is compared with it.
    const auto before = *t.s.active_doc()->doc->hyperlinks;
    auto dragged = t.drag(0, 6, false);  // "one" and the note's mark
    ASSERT_TRUE(dragged) << error_text(dragged);
    const auto& doc = *t.s.active_doc()->doc;
    EXPECT_EQ(t.covered(0), "one");
    const auto in_note = std::ranges::find(*doc.hyperlinks, id, &velmora_doc::Hyperlink::id);
    ASSERT_NE(in_note, doc.hyperlinks->end());
    const auto& src = std::get<TextSource>(in_note->source);
    // One step in the path means the words lie in a note directly inside the story. source_story
    // follows that path to the note's text, and step_mark finds where the note's mark stands in
    // the outer story.
    ASSERT_EQ(src.in.size(), 1u);
    const auto* words = velmora_doc::source_story(doc, src);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->text.str().substr(src.start, src.end - src.start), "notesite");
    const auto mark = velmora_doc::step_mark(*doc.story(kStory), src.in.front());
    ASSERT_TRUE(mark.has_value());
    // The mark takes three bytes, which is also why the drag from 0 to 6 covers "one" and its
    // mark. Being last in the story, it starts three bytes before the end.
    EXPECT_EQ(*mark, doc.story(kStory)->text.size() - 3) << "the note it names is the one that moved to the end";
    ASSERT_TRUE(t.run("edit.undo"));
    EXPECT_EQ(*t.s.active_doc()->doc->hyperlinks, before);
}

}  // namespace
}  // namespace engine_cmd_test
