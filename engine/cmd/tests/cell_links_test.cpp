// Hyperlinks on the words of table cells stay on those words when the
// table's rows and columns are inserted, deleted, moved, sorted, merged,
// split, turned into text or deleted: a link whose cell goes goes with it and
// the reply names it, undo gives every link back as it was and redo
// takes them where the change took them.
#include <algorithm>
#include <string>
#include <vector>

#include "doc/document/link_follow.hpp"
#include "engine/cmd/tests/helpers.hpp"

namespace engine_cmd_test {
namespace {

using velmora_doc::hyperlink::CellStep;
using velmora_doc::hyperlink::TextSource;

// A text frame at (36, 36), 260 pt wide, whose story holds one 3 × 3 table; cell (r, c) reads
// "a<r><c> b<r><c>" and a hyperlink named "b<r><c>" lies on its second word.
struct LinkedTable {
    Session s = session_with_document();
    std::uint64_t story = 0;
    std::uint64_t table = 0;

    LinkedTable() {
        auto frame = s.execute("frame.create",
                               json(R"({"rect": [36, 36, 296, 536], "content": "text", "text": "", "caret": true})"));
        EXPECT_TRUE(frame) << error_text(frame);
        EXPECT_TRUE(s.execute("table.insert", json(R"({"rows": 3, "cols": 3})")));
        story = frame->find("story")->as_u64();
        table = s.active_doc()->doc->story(story)->tables.begin()->table->id;
        for (std::uint64_t r = 0; r < 3; ++r) {
            for (std::uint64_t c = 0; c < 3; ++c) {
                const std::string name = fmt::format("b{}{}", r, c);
                select(r, c, 0, 0);
                EXPECT_TRUE(s.execute("text.insert", json(fmt::format(R"({{"text": "a{}{} {}"}})", r, c, name))));
                select(r, c, 4, 7);
                auto made = s.execute("hyperlink.create",
                                      json(fmt::format(R"({{"url": "https://x.example/{0}", "name": "{0}"}})", name)));
                EXPECT_TRUE(made) << error_text(made);
            }
        }
    }

    // A table command on this table, with `params` (JSON members, or "") after its story and table.
    auto on_table(const char* command, const char* params) {
        const std::string extra = *params ? std::string(", ") + params : "";
        return s.execute(command, json(fmt::format(R"({{"story": {}, "table": {}{}}})", story, table, extra)));
    }
    void select(std::uint64_t row, std::uint64_t col, std::uint64_t a, std::uint64_t f) {
        auto& sel = s.active_doc()->selection;
        sel = {};
        sel.text = velmora_engine::TextSel{
            .story = story, .anchor = a, .focus = f, .cell = velmora_engine::CellAddr{table, row, col}};
    }

    // "name: words [row,col]" for each link ("[text]" for one in the story's
    // own text), in list order.
    [[nodiscard]] std::vector<std::string> links() const {
        const auto& doc = *s.active_doc()->doc;
        std::vector<std::string> out;
        for (const auto& h : *doc.hyperlinks) {
            const auto& src = std::get<TextSource>(h.source);
            const auto* text = velmora_doc::source_story(doc, src);
            const std::string all = text ? text->text.str() : "";
            const std::string words =
                src.start <= src.end && src.end <= all.size() ? all.substr(src.start, src.end - src.start) : "<outside>";
            const auto* cell = src.in.size() == 1 ? std::get_if<CellStep>(&src.in[0]) : nullptr;
            const std::string where = cell ? fmt::format("[{},{}]", cell->row, cell->col) : "[text]";
            out.push_back(h.name + ": " + words + " " + where);
        }
        return out;
    }
};

struct GridCase {
    const char* command;
    const char* params;  // the story and table are added
    std::vector<std::string> removed;
};

TEST(CellLinks, EveryGridChangeKeepsEachLinkOnItsWordsAndUndoGivesThemBack) {
    const std::vector<std::string> all = {"b00", "b01", "b02", "b10", "b11", "b12", "b20", "b21", "b22"};
    const GridCase cases[] = {
        {"table.insertRow", R"("row": 1, "where": "above")", {}},
        {"table.insertRowBelow", R"("row": 1, "count": 2)", {}},
        {"table.insertColumn", R"("col": 1, "where": "left")", {}},
        {"table.insertColumnRight", R"("col": 0)", {}},
        {"table.deleteRow", R"("row": 1)", {"b10", "b11", "b12"}},
        {"table.deleteRow", R"("rows": [0, 1])", {"b00", "b01", "b02", "b10", "b11", "b12"}},
        {"table.deleteColumn", R"("col": 1)", {"b01", "b11", "b21"}},
        {"table.deleteColumn", R"("cols": [0, 2])", all},
        {"table.moveRow", R"("from": 0, "to": 2)", {}},
        {"table.moveColumn", R"("from": 2, "to": 0)", {}},
        {"table.sortRows", R"("column": 0, "descending": true)", {}},
        {"table.merge", R"("rows": [0, 1], "cols": [1, 2])", {}},
        {"table.unmerge", R"("row": 1)", {}},
        {"table.splitHorizontally", R"("row": 1, "col": 1)", {}},
        {"table.splitVertically", R"("row": 1, "col": 1)", {}},
        {"table.convertToText", "", {}},
        {"table.delete", "", all},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.params);
        LinkedTable t;
        const auto original = *t.s.active_doc()->doc->hyperlinks;
        ASSERT_EQ(original.size(), 9u);
        auto reply = t.on_table(c.command, c.params);
        ASSERT_TRUE(reply) << error_text(reply);

        // Every link left covers its own word; the others are named as removed.
        std::vector<std::string> left;
        for (const std::string& link : t.links()) {
            const std::string name = link.substr(0, link.find(':'));
            EXPECT_EQ(link.substr(name.size() + 2, 3), name) << link;
            left.push_back(name);
        }
        std::vector<std::string> expected_left;
        for (const std::string& name : all) {
            if (std::find(c.removed.begin(), c.removed.end(), name) == c.removed.end()) expected_left.push_back(name);
        }
        EXPECT_EQ(left, expected_left);
        std::vector<std::string> named;
        if (const auto* removed = reply->is_object() ? reply->find("removedHyperlinks") : nullptr) {
            for (const Value& entry : removed->as_array()) named.emplace_back(entry.find("name")->as_string());
        }
        EXPECT_EQ(named, c.removed);

        const auto changed = *t.s.active_doc()->doc->hyperlinks;
        ASSERT_TRUE(t.s.execute("edit.undo", Value()));
        EXPECT_EQ(*t.s.active_doc()->doc->hyperlinks, original);
        ASSERT_TRUE(t.s.execute("edit.redo", Value()));
        EXPECT_EQ(*t.s.active_doc()->doc->hyperlinks, changed);
    }
}

// The addresses themselves: a link follows its cell to the slot the change
// gives it, into the joined cell of a merge at its words' new offset, and
// into the story's text when the table becomes text.
TEST(CellLinks, ALinkTakesTheSlotOrTheTextItsWordsGoTo) {
    struct Where {
        const char* command;
        const char* params;
        std::vector<std::string> links;  // of b00, b01, b11 and b21
    };
    const Where cases[] = {
        {"table.insertRowAbove", R"("row": 1)", {"b00: b00 [0,0]", "b01: b01 [0,1]", "b11: b11 [2,1]", "b21: b21 [3,1]"}},
        {"table.insertColumnLeft", R"("col": 1)", {"b00: b00 [0,0]", "b01: b01 [0,2]", "b11: b11 [1,2]", "b21: b21 [2,2]"}},
        {"table.deleteRow", R"("row": 0)", {"b11: b11 [0,1]", "b21: b21 [1,1]"}},
        {"table.moveRow", R"("from": 2, "to": 0)", {"b00: b00 [1,0]", "b01: b01 [1,1]", "b11: b11 [2,1]", "b21: b21 [0,1]"}},
        {"table.sortRows", R"("column": 0, "descending": true)", {"b00: b00 [2,0]", "b01: b01 [2,1]", "b11: b11 [1,1]", "b21: b21 [0,1]"}},
        {"table.merge", R"("rows": [0, 1], "cols": [0, 1])", {"b00: b00 [0,0]", "b01: b01 [0,0]", "b11: b11 [0,0]", "b21: b21 [2,1]"}},
        {"table.splitHorizontally", R"("row": 0, "col": 1)", {"b00: b00 [0,0]", "b01: b01 [0,1]", "b11: b11 [2,1]", "b21: b21 [3,1]"}},
        {"table.convertToText", "", {"b00: b00 [text]", "b01: b01 [text]", "b11: b11 [text]", "b21: b21 [text]"}},
    };
    for (const Where& c : cases) {
        SCOPED_TRACE(c.command);
        LinkedTable t;
        auto reply = t.on_table(c.command, c.params);
        ASSERT_TRUE(reply) << error_text(reply);
        std::vector<std::string> some;
        for (const std::string& link : t.links()) {
            for (const char* name : {"b00:", "b01:", "b11:", "b21:"}) {
                if (link.starts_with(name)) some.push_back(link);
            }
        }
        EXPECT_EQ(some, c.links);
    }
}

// Dragging a selected row onto another moves its links with it.
TEST(CellLinks, ADraggedRowTakesItsLinks) {
    LinkedTable t;
    ASSERT_TRUE(t.s.execute("table.setRowHeight", json(R"({"rows": [0, 2], "height": 20, "mode": "exactly"})")));
    ASSERT_TRUE(t.s.execute("table.select", json(R"({"rows": [0, 0], "what": "row"})")));
    const std::uint64_t frame = t.s.active_doc()->doc->story(t.story)->frames.front();
    // Row r's middle is 46 + 20 r down; the columns are about 87 pt wide.
    auto dropped = t.s.execute(
        "table.dropCells", json(fmt::format(R"({{"frame": {}, "from": [79, 46], "to": [253, 86]}})", frame)));
    ASSERT_TRUE(dropped) << error_text(dropped);
    ASSERT_EQ(dropped->find("moved")->as_u64(), 1u);
    const auto links = t.links();
    EXPECT_EQ(links.at(0), "b00: b00 [2,0]");
    EXPECT_EQ(links.at(4), "b11: b11 [0,1]");
    EXPECT_EQ(links.at(7), "b21: b21 [1,1]");
}

}  // namespace
}  // namespace engine_cmd_test
