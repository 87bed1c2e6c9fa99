// Hyperlinks on copied text and objects come along with a paste, over the
// pasted words, with their destinations: into the same document and into
// another one, by every road of pasting that keeps formatting.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "base/testing/pdf_probe.hpp"
#include "base/testing/tools.hpp"
#include "doc/document/link_follow.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "format/format.hpp"
#include "pdf/command.hpp"

namespace engine_cmd_test {
namespace {

using velmora_doc::hyperlink::ItemSource;
using velmora_doc::hyperlink::TextSource;
using velmora_engine::ItemId;

// "one two three" in a frame of its own, with a web link on "two" and a link
// to the first page on "three"; a second, empty frame and a box with a link.
struct LinkedSource {
    Session s = velmora_engine::new_session();
    ItemId frame = 0, other = 0, box = 0;
    std::uint64_t story = 0, other_story = 0;

    LinkedSource() {
        s.add_document(DocState(one_page_document()));
        velmora_pdf::command::install(s);
        const Value made = run("frame.create", R"({"rect": [36, 36, 336, 136], "content": "text", "text": "one two three"})");
        frame = made.find("id")->as_u64();
        // The story id is taken from the reply when it is there, and otherwise looked up through
        // the frame.
        story = made.find("story") ? made.find("story")->as_u64() : story_of(frame);
        other = run("frame.create", R"({"rect": [36, 200, 336, 300], "content": "text", "text": ""})").find("id")->as_u64();
        other_story = story_of(other);
        box = run("frame.create", R"({"rect": [36, 400, 136, 500], "content": "unassigned"})").find("id")->as_u64();
        // Without ids, hyperlink.create puts the link on the selected words, so each selection
        // must come just before its command. In "one two three", 4 to 7 is "two" and 8 to 13 is
        // "three"; the end offset is not included.
        select_text(story, 4, 7);
        run("hyperlink.create", R"({"url": "https://example.org/two", "name": "Two"})");
        select_text(story, 8, 13);
        // This link points at a page of its own document. That is why the roads below expect it to
        // be left behind in another document but kept within the same one.
        run("hyperlink.create", R"({"page": 1, "name": "Three"})");
        // The ids name the box, so the link goes there although "three" is still selected. The
        // order of these three commands gives the list order Two, Three, Box that the tests
        // compare against.
        run("hyperlink.create", fmt::format(R"({{"url": "https://example.org/box", "name": "Box", "ids": [{}]}})", box));
    }
    std::uint64_t story_of(ItemId id) const {
        return std::get<velmora_doc::item::TextFrame>(s.active_doc()->doc->item(id)->content).story;
    }
    Value run(std::string_view name, std::string_view params) {
        auto r = s.execute(name, json(params));
        EXPECT_TRUE(r) << name << " " << params << ": " << error_text(r);
        return r ? *r : Value();
    }
    // Replaces the whole selection, so no items or table cell from an earlier step remain. Equal
    // anchor and focus make a caret.
    void select_text(std::uint64_t in, std::uint64_t anchor, std::uint64_t focus) {
        auto& sel = s.active_doc()->selection;
        sel = {};
        sel.text = velmora_engine::TextSel{.story = in, .anchor = anchor, .focus = focus};
    }
    // A new document with an empty text frame, the caret in it; answers its story.
    std::uint64_t new_target() {
        s.add_document(DocState(one_page_document()));
        const Value made = run("frame.create", R"({"rect": [36, 36, 336, 136], "content": "text", "text": "", "caret": true})");
        return story_of(made.find("id")->as_u64());
    }
    // Every hyperlink of the active document as "name: covered words" (text)
    // or "name: item" (a frame), in list order.
    [[nodiscard]] std::vector<std::string> links() const {
        const auto& doc = *s.active_doc()->doc;
        std::vector<std::string> out;
        for (const auto& h : *doc.hyperlinks) {
            if (const auto* text = std::get_if<TextSource>(&h.source)) {
                // The source may lie in a note or cell, so its own story is looked up and the
                // offsets are read against that text. If there is none, the text is empty, the
                // range test fails and the result reads "<outside the text>" instead of cutting
                // past the end.
                const auto* in = velmora_doc::source_story(doc, *text);
                const std::string all = in ? in->text.str() : std::string();
                out.push_back(h.name + ": " + (text->end <= all.size() && text->start < text->end
                                                   ? all.substr(text->start, text->end - text->start)
                                                   : std::string("<outside the text>")));
            } else {
                const ItemId id = std::get<ItemSource>(h.source).id;
                // A link whose item is gone is still listed, as "<no item>", so a leftover link
                // makes the comparison fail rather than pass unseen.
                out.push_back(h.name + ": " + (doc.item(id) != nullptr ? "item" : "<no item>"));
            }
        }
        return out;
    }
};

TEST(PasteLinks, CopiedLinksComeAlongOverThePastedWordsByEveryRoad) {
    using Strings = std::vector<std::string>;
    struct Road {
        const char* name;
        std::function<Value(LinkedSource&)> paste;  // after the copy
        Strings links;                              // the target's hyperlinks afterwards
        std::size_t dropped;                        // named in the reply as left behind
        // The range copied from the source story, by default "two three". It is not used when
        // objects is set.
        std::array<std::uint64_t, 2> copied{4, 13};
        bool objects = false;  // the frame and the box are copied, not the words
    };
    const Road roads[] = {
        {"at a caret in another frame of the same document",
         [](LinkedSource& c) {
             // In the same document the page still exists, so both links come along. The pasted
             // ones follow the three originals in the list, and nothing is dropped.
             c.select_text(c.other_story, 0, 0);
             return c.run("edit.paste", "{}");
         },
         {"Two: two", "Three: three", "Box: item", "Two: two", "Three: three"}, 0},
        {"at a caret in another document: the page link stays behind",
         [](LinkedSource& c) {
             c.new_target();
             return c.run("edit.paste", "{}");
         },
         {"Two: two"}, 1},
        {"part of the linked words",
         [](LinkedSource& c) {
             // Copying 5 to 10 takes "wo th" and cuts into both links. The link on 4 to 7 shrinks
             // to the copied 5 to 7, "wo"; the one on "three" is a page link and is dropped,
             // though only part of it was copied.
             c.new_target();
             return c.run("edit.paste", "{}");
         },
         {"Two: wo"}, 1, {5, 10}},
        {"between words already in the target",
         [](LinkedSource& c) {
             const std::uint64_t story = c.new_target();
             c.run("text.insert", R"({"text": "Start  end"})");
             // Offset 6 lies between the two spaces of "Start  end". The pasted "two" then covers
             // 6 to 9, so a link that kept its source offsets 4 to 7 would read "t t" and fail.
             c.select_text(story, 6, 6);
             const Value reply = c.run("edit.paste", "{}");
             EXPECT_EQ(c.s.active_doc()->doc->story(story)->text.str(), "Start two three end");
             return reply;
         },
         {"Two: two"}, 1},
        {"at a caret in a table cell of another document",
         [](LinkedSource& c) {
             const std::uint64_t story = c.new_target();
             c.run("table.insert", R"({"rows": 1, "columns": 1})");
             const auto& tables = c.s.active_doc()->doc->story(story)->tables;
             auto& sel = c.s.active_doc()->selection;
             sel = {};
             // The caret is put in the table's only cell, row 0 and column 0. The expected words
             // are then read from the cell's text, not from the story around it.
             sel.text = velmora_engine::TextSel{
                 .story = story, .cell = velmora_engine::CellAddr{tables.begin()->table->id, 0, 0}};
             return c.run("edit.paste", "{}");
         },
         {"Two: two"}, 1},
        {"as a new frame with no caret",
         [](LinkedSource& c) {
             c.s.add_document(DocState(one_page_document()));
             // With no caret to paste at, the text makes a frame of its own. It matches the copied
             // words exactly, so their links are kept.
             return c.run("edit.paste", R"({"text": "two three"})");
         },
         {"Two: two"}, 1},
        {"without formatting: plain text only",
         [](LinkedSource& c) {
             c.new_target();
             // A plain paste takes no links at all, and the reply does not count them as dropped
             // either.
             return c.run("edit.pasteWithoutFormatting", "{}");
         },
         {}, 0},
        {"system text that differs from what was copied: plain text",
         [](LinkedSource& c) {
             c.new_target();
             // One added "!" is enough to make the text differ from the copy, so it is pasted as
             // foreign plain text with no links.
             return c.run("edit.paste", R"({"text": "two three!"})");
         },
         {}, 0},
        {"objects into another document",
         [](LinkedSource& c) {
             // The copied frame brings the links on its words and the box brings its own. The page
             // link is dropped here just as it is for copied words.
             c.s.add_document(DocState(one_page_document()));
             return c.run("edit.paste", "{}");
         },
         {"Two: two", "Box: item"}, 1, {0, 0}, true},
        {"objects into the same document",
         [](LinkedSource& c) { return c.run("edit.paste", "{}"); },
         {"Two: two", "Three: three", "Box: item", "Two: two", "Three: three", "Box: item"}, 0, {0, 0}, true},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // A new source for each road keeps the lists exact; links from an earlier paste would add
        // to them.
        LinkedSource c;
        if (road.objects) {
            c.s.active_doc()->selection = {};
            c.s.active_doc()->selection.items = {c.frame, c.box};
        } else {
            c.select_text(c.story, road.copied[0], road.copied[1]);
        }
        ASSERT_TRUE(c.s.execute("edit.copy", Value()));
        const Value reply = road.paste(c);
        EXPECT_EQ(c.links(), road.links);
        const Value* dropped = reply.find("droppedHyperlinks");
        // The reply has the key only when something was left behind, so a missing key counts as
        // zero.
        EXPECT_EQ(dropped ? dropped->as_array().size() : 0u, road.dropped);
        if (dropped) {
            // "Three" is the one page link in the source, so it is the name expected wherever a
            // link is dropped.
            EXPECT_EQ(std::string(dropped->as_array().at(0).find("name")->as_string()), "Three");
        }
        // The new links are named in the reply and undone with the paste.
        const std::size_t before = c.s.active_doc()->doc->hyperlinks->size() - (reply.find("hyperlinks") ? reply.find("hyperlinks")->as_array().size() : 0);
        ASSERT_TRUE(c.s.execute("edit.undo", Value()));
        EXPECT_EQ(c.s.active_doc()->doc->hyperlinks->size(), before);
    }
}

TEST(PasteLinks, CutWordsTakeTheirLinkAndAPasteBringsItBack) {
    LinkedSource c;
    // The range 4 to 8 takes "two" and the space after it, leaving "one three". The link on
    // "three" must then move from 8 to 13 back to 4 to 9 to go on covering its word.
    c.select_text(c.story, 4, 8);
    const Value cut = c.run("edit.cut", "{}");
    ASSERT_NE(cut.find("removedHyperlinks"), nullptr) << "the words went, and their link";
    EXPECT_EQ(c.links(), (std::vector<std::string>{"Three: three", "Box: item"}));
    c.select_text(c.story, 0, 0);
    c.run("edit.paste", "{}");
    EXPECT_EQ(c.s.active_doc()->doc->story(c.story)->text.str(), "two one three");
    // The link that comes back is added at the end of the list, so "Two" now stands after "Box"
    // although its word is first in the text.
    EXPECT_EQ(c.links(), (std::vector<std::string>{"Three: three", "Box: item", "Two: two"}));
}

TEST(PasteLinks, AnItemsLinkGoesWithItAndComesBackOnceAsTextLinksDo) {
    struct Road {
        const char* name;
        const char* command;
        bool pasted;  // a paste follows, into the same document
    };
    const Road roads[] = {{"cut, then pasted", "edit.cut", true},
                          {"deleted", "edit.clear", false},
                          {"copied, then pasted", "edit.copy", true}};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        LinkedSource c;
        auto& sel = c.s.active_doc()->selection;
        sel = {};
        sel.items = {c.box};
        const Value gone = c.run(road.command, "{}");
        // Compared as a string_view, since comparing two plain char pointers would compare
        // addresses and not the words.
        const bool copy = std::string_view(road.command) == "edit.copy";
        if (copy) {
            // A copy changes nothing in the document, so all three links must still be there
            // before the paste.
            EXPECT_EQ(c.links(), (std::vector<std::string>{"Two: two", "Three: three", "Box: item"}));
        } else {
            const Value* named = gone.find("removedHyperlinks");
            // This stops the test when the key is missing, because the next lines read through the
            // pointer.
            ASSERT_NE(named, nullptr) << "the item went, and its link: said so";
            ASSERT_EQ(named->as_array().size(), 1u);
            EXPECT_EQ(named->as_array()[0].find("name")->as_string(), "Box");
            EXPECT_EQ(c.links(), (std::vector<std::string>{"Two: two", "Three: three"}));
        }
        if (road.pasted) {
            c.run("edit.paste", "{}");
            // One link for each box there is: the pasted box brings its link once.
            EXPECT_EQ(c.links(), copy ? (std::vector<std::string>{"Two: two", "Three: three", "Box: item", "Box: item"})
                                      : (std::vector<std::string>{"Two: two", "Three: three", "Box: item"}));
        }
        // Undo brings the item and its link back as they were.
        c.run("edit.undo", "{}");
        // Cut and paste are two undo steps, so that road needs a second undo. Delete is one step,
        // and a copy adds none, so one undo is enough for the other two.
        if (road.pasted && !copy) c.run("edit.undo", "{}");
        EXPECT_EQ(c.links(), (std::vector<std::string>{"Two: two", "Three: three", "Box: item"}));
    }
}

// "alpha beta" with a footnote after "alpha" whose text "see notesite" has a
// link on "notesite", and a table after it whose cell (0, 1) reads "cellsite",
// linked: links in the copied text's note and cell.
struct NestedSource : LinkedSource {
    std::uint64_t note = 0, table = 0;

    NestedSource() {
        // The base constructor has already run, so this selects all 13 characters of "one two
        // three" and the insert replaces them.
        select_text(story, 0, 13);
        run("text.insert", R"({"text": "alpha beta"})");
        select_text(story, 5, 5);
        // The caret at 5 is just after "alpha". The returned id is kept because the note's text is
        // addressed by it.
        note = run("footnote.insert", R"({"text": "see notesite"})").find("id")->as_u64();
        // In "see notesite" the linked word runs from 4 to 12, counted from the start of the
        // note's own text.
        in_note(4, 12);
        run("hyperlink.create", R"({"url": "https://note.example/", "name": "Note"})");
        // The length is read from the document again instead of taken as the 10 characters of
        // "alpha beta", so it stays right whatever the note has added to the story.
        const std::size_t end = s.active_doc()->doc->story(story)->text.size();
        select_text(story, end, end);
        run("table.insert", R"({"rows": 1, "columns": 2})");
        table = s.active_doc()->doc->story(story)->tables.begin()->table->id;
        // Focus 0 puts a caret in the cell for typing; after the insert, focus 8 selects the whole
        // of "cellsite" for the link.
        in_cell(story, table, 0);
        run("text.insert", R"({"text": "cellsite"})");
        in_cell(story, table, 8);
        run("hyperlink.create", R"({"url": "https://cell.example/", "name": "Cell"})");
    }
    void in_note(std::uint64_t anchor, std::uint64_t focus) {
        select_text(story, anchor, focus);
        // A footnote is addressed like a table cell: kFootnoteTable stands in for the table, the
        // note's id for the row, and the column is 0. It has to be set after select_text, which
        // builds a new selection without a cell.
        s.active_doc()->selection.text->cell = velmora_engine::CellAddr{velmora_engine::kFootnoteTable, note, 0};
    }
    void in_cell(std::uint64_t in, std::uint64_t of, std::uint64_t focus) {
        select_text(in, 0, focus);
        // Always row 0, column 1, so a table used with this helper needs at least two columns.
        s.active_doc()->selection.text->cell = velmora_engine::CellAddr{of, 0, 1};
    }
    // The links of the active document that lie in a note or cell of `in`:
    // "name: words in note|cell", in list order.
    [[nodiscard]] std::vector<std::string> nested_in(std::uint64_t in) const {
        const auto& doc = *s.active_doc()->doc;
        std::vector<std::string> out;
        for (const auto& h : *doc.hyperlinks) {
            const auto* text = std::get_if<TextSource>(&h.source);
            // Keeps links exactly one step inside the story, in a note or cell of it. Links on
            // items, in other stories, on the story's own words or nested deeper are passed over.
            if (text == nullptr || text->story != in || text->in.size() != 1) continue;
            const auto* words = velmora_doc::source_story(doc, *text);
            const std::string all = words ? words->text.str() : std::string();
            const bool note_step = std::holds_alternative<velmora_doc::hyperlink::NoteStep>(text->in.front());
            out.push_back(h.name + ": " +
                          (text->end <= all.size() ? all.substr(text->start, text->end - text->start) : "<outside>") +
                          (note_step ? " in note" : " in cell"));
        }
        return out;
    }
};

TEST(PasteLinks, LinksInACopiedNoteOrCellComeAlongOntoThePastedOnes) {
    using Strings = std::vector<std::string>;
    const Strings both = {"Note: notesite in note", "Cell: cellsite in cell"};
    struct Road {
        const char* name;
        std::function<std::uint64_t(NestedSource&)> paste;  // the story pasted into
        Strings links;                                       // the links in its notes and cells
        // When false, only the first five characters, "alpha", are copied.
        bool whole = true;                                   // the copy takes in the note and the table
    };
    const Road roads[] = {
        {"into another frame of the same document",
         [](NestedSource& c) {
             c.select_text(c.other_story, 0, 0);
             c.run("edit.paste", "{}");
             return c.other_story;
         },
         both},
        {"back into its own story, after the table",
         [](NestedSource& c) {
             // The end lies behind the original note and table, so their links come first in the
             // list and the pasted pair follows.
             const std::size_t end = c.s.active_doc()->doc->story(c.story)->text.size();
             c.select_text(c.story, end, end);
             c.run("edit.paste", "{}");
             return c.story;
         },
         {"Note: notesite in note", "Cell: cellsite in cell", "Note: notesite in note", "Cell: cellsite in cell"}},
        {"between words of another document",
         [](NestedSource& c) {
             const std::uint64_t story = c.new_target();
             c.run("text.insert", R"({"text": "Start  end"})");
             c.select_text(story, 6, 6);
             c.run("edit.paste", "{}");
             return story;
         },
         both},
        {"as a new frame of another document",
         [](NestedSource& c) {
             c.s.add_document(DocState(one_page_document()));
             // The copied text holds a note and a table, so the session's own record of it is
             // passed on. A string written out here might differ from it and turn the paste into
             // plain text.
             auto made = c.s.execute("edit.paste", Value(base::json::Object{{"text", Value(c.s.clipboard_text->second)}}));
             EXPECT_TRUE(made) << error_text(made);
             return made ? made->find("story")->as_u64() : 0;
         },
         both},
        {"into a table cell, which takes no notes or tables",
         [](NestedSource& c) {
             const std::uint64_t story = c.new_target();
             c.run("table.insert", R"({"rows": 1, "columns": 2})");
             // The caret goes into column 1, which is why this table is made with two columns.
             c.in_cell(story, c.s.active_doc()->doc->story(story)->tables.begin()->table->id, 0);
             c.run("edit.paste", "{}");
             return story;
         },
         {}},
        {"words before the note only",
         [](NestedSource& c) {
             // The copy ends at 5, where the note was inserted, so it takes in neither the note
             // nor the table and no nested link may appear.
             const std::uint64_t story = c.new_target();
             c.run("edit.paste", "{}");
             return story;
         },
         {}, false},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        NestedSource c;
        c.select_text(c.story, 0, road.whole ? c.s.active_doc()->doc->story(c.story)->text.size() : 5);
        ASSERT_TRUE(c.s.execute("edit.copy", Value()));
        const std::uint64_t into = road.paste(c);
        EXPECT_EQ(c.nested_in(into), road.links);
        // Only the paste into its own story expects four links; the other roads end here.
        if (road.links.size() < 4) continue;
        // Into its own story: the pasted note and table are new ones, each link on its own.
        std::vector<velmora_doc::hyperlink::StoryStep> steps;
        for (const auto& h : *c.s.active_doc()->doc->hyperlinks) {
            // The steps are gathered in list order: original note, original cell, pasted note,
            // pasted cell.
            const auto* text = std::get_if<TextSource>(&h.source);
            if (text != nullptr && text->in.size() == 1) steps.push_back(text->in.front());
        }
        ASSERT_EQ(steps.size(), 4u);
        // The word lists alone could not tell the pairs apart. Were the new link placed on the
        // original note, it would read "notesite" just the same, so the places themselves must
        // differ.
        EXPECT_NE(steps[0], steps[2]);
        EXPECT_NE(steps[1], steps[3]);
    }
}

// Cut words take the links in their note and cell; pasting them back brings
// those links back, and undo, redo and the native file keep them.
TEST(PasteLinks, CutNoteAndCellTakeTheirLinksAndAPasteBringsThemBack) {
    NestedSource c;
    const std::size_t size = c.s.active_doc()->doc->story(c.story)->text.size();
    c.select_text(c.story, 0, size);
    const Value cut = c.run("edit.cut", "{}");
    ASSERT_NE(cut.find("removedHyperlinks"), nullptr);
    // The story is looked up by its id after each step, as the frame and its story stay when all
    // the words are cut.
    EXPECT_TRUE(c.nested_in(c.story).empty());
    c.select_text(c.story, 0, 0);
    c.run("edit.paste", "{}");
    const std::vector<std::string> both = {"Note: notesite in note", "Cell: cellsite in cell"};
    EXPECT_EQ(c.nested_in(c.story), both);
    // This undoes the paste and not the cut, so the nested links are gone again until the redo.
    ASSERT_TRUE(c.s.execute("edit.undo", Value()));
    EXPECT_TRUE(c.nested_in(c.story).empty());
    ASSERT_TRUE(c.s.execute("edit.redo", Value()));
    EXPECT_EQ(c.nested_in(c.story), both);
    auto saved = velmora_format::save(*c.s.active_doc()->doc);
    ASSERT_TRUE(saved);
    auto reopened = velmora_format::load(*saved);
    ASSERT_TRUE(reopened) << reopened.error().text();
    // Whole hyperlinks are compared here, not just their words, so names, places and destinations
    // must all come through saving and loading.
    EXPECT_EQ(*reopened->hyperlinks, *c.s.active_doc()->doc->hyperlinks);
}

// The exported PDF has its web link over the pasted word, as Poppler finds it.
TEST(PasteLinks, ThePdfLinkLiesOverThePastedWord) {
    // Both outside programs are needed to read the PDF; without them the test is skipped instead
    // of failing.
    if (!base::testing::have_tool("qpdf") || !base::testing::have_tool("pdftotext")) GTEST_SKIP();
    LinkedSource c;
    c.select_text(c.story, 4, 13);
    ASSERT_TRUE(c.s.execute("edit.copy", Value()));
    const std::uint64_t story = c.new_target();
    c.run("text.insert", R"({"text": "Pasted here: "})");
    // "Pasted here: " is 13 characters long, so the paste lands right behind it and the line reads
    // "Pasted here: two three".
    c.select_text(story, 13, 13);
    c.run("edit.paste", "{}");
    const base::testing::ScratchFile pdf(".pdf");
    c.run("file.exportPdf", fmt::format(R"({{"path": "{}"}})", pdf.path().string()));

    // The QDF form writes the PDF's objects out as plain text, without object streams, so the link
    // can be found by a simple text search.
    const std::string qdf =
        base::testing::run_tool("qpdf --qdf --object-streams=disable " + pdf.quoted() + " -").value_or("");
    const auto links = base::testing::pdf_annotations(qdf);
    // The count is asserted because covers() below reads links[0].
    ASSERT_EQ(links.size(), 1u) << "only the web link came along";
    EXPECT_NE(qdf.find("/URI (https://example.org/two)"), std::string::npos);

    const std::string boxes = base::testing::run_tool("pdftotext -bbox " + pdf.quoted() + " -").value_or("");
    // A word counts as covered when the centre of its box, as pdftotext places it, lies in the
    // link's rectangle. Small differences at the edges of the boxes therefore do not matter.
    const auto covers = [&](std::string_view word) {
        const auto centre = base::testing::pdf_word_centre(boxes, word);
        EXPECT_TRUE(centre.has_value()) << word << "\n" << boxes;
        return centre && base::testing::pdf_box_covers(links[0].rect, *centre);
    };
    EXPECT_TRUE(covers("two"));
    // The neighbours on both sides are checked, so a rectangle that begins too early or runs on
    // too far is noticed.
    EXPECT_FALSE(covers("here:"));
    EXPECT_FALSE(covers("three"));
}

// Pasted into another document, the links in the note and the cell are
// drawn over the pasted note's and cell's words.
TEST(PasteLinks, ThePdfDrawsTheLinksInAPastedNoteAndCellOverTheirWords) {
    if (!base::testing::have_tool("qpdf") || !base::testing::have_tool("pdftotext")) GTEST_SKIP();
    NestedSource c;
    c.select_text(c.story, 0, c.s.active_doc()->doc->story(c.story)->text.size());
    ASSERT_TRUE(c.s.execute("edit.copy", Value()));
    c.new_target();
    c.run("edit.paste", "{}");
    const base::testing::ScratchFile pdf(".pdf");
    c.run("file.exportPdf", fmt::format(R"({{"path": "{}"}})", pdf.path().string()));
    const std::string qdf =
        base::testing::run_tool("qpdf --qdf --object-streams=disable " + pdf.quoted() + " -").value_or("");
    const std::string boxes = base::testing::run_tool("pdftotext -bbox " + pdf.quoted() + " -").value_or("");
    std::vector<std::string> found;
    // "see" stands beside the linked word in the note and "alpha" in the body text. Both must stay
    // uncovered, or the link would be drawn over too much or in the wrong story.
    for (const char* word : {"notesite", "cellsite", "see", "alpha"}) {
        const auto centre = base::testing::pdf_word_centre(boxes, word);
        ASSERT_TRUE(centre.has_value()) << word << "\n" << boxes;
        std::string over = "-";
        for (const auto& [dict, rect] : base::testing::pdf_annotations(qdf)) {
            const std::size_t uri = dict.find("/URI (");
            if (uri != std::string::npos && base::testing::pdf_box_covers(rect, *centre)) {
                // "/URI (" is 6 characters long, so the address begins at uri + 6 and ends before
                // the next closing bracket. With uri at 10 and the bracket at 37, that is 21
                // characters from position 16. A word under no link keeps "-".
                over = dict.substr(uri + 6, dict.find(')', uri) - uri - 6);
            }
        }
        found.push_back(std::string(word) + " under " + over);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"notesite under https://note.example/", "cellsite under https://cell.example/",
                                               "see under -", "alpha under -"}));
}

}  // namespace
}  // namespace engine_cmd_test
