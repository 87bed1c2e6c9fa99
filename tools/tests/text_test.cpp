/*
 * Drives the type tool with scripted pointer steps and keys over one fixed page and compares the
 * actions it returns. type_scene builds the document and typing_context wraps it for the tool,
 * with or without a caret. run_steps gives one list of actions for each step, and the longer
 * results are compared with stored golden files, so a change to the scene's ids or boxes can
 * change those too. The tool only returns actions here; nothing carries them out, and the scene
 * stays as built between runs.
 */
#include <fmt/format.h>

#include "tools/tests/helpers.hpp"
#include "tools/text.hpp"

namespace tools_test {
namespace {

using velmora_doc::ids::ItemId;
using velmora_tools::text::TypeTool;
using tooling::ToolKey;

// A text frame T (100..300 across, 100..200 down), a graphic frame at
// (100, 300, 300, 400), a locked empty frame at (100, 500, 300, 600) and a
// locked text frame at (350, 100, 550, 200), on one right-hand page at x 0.
struct TypeScene {
    Document doc;
    ItemId text = 0, locked_text = 0;
};

TypeScene type_scene() {
    TypeScene s{document_of({spread_of({page_at(0, PageSide::Right)})})};
    // Starts the ids at a fixed number, so that the frame ids in the expected actions do not vary.
    s.doc.next_id = 50;
    s.text = s.doc.add_text_frame(SpreadRef::doc(0), {100, 100, 300, 200}, 1, "One two three", {}).value().first;
    Item graphic = rect_item(s.doc.take_id(), {100, 300, 300, 400});
    graphic.content = velmora_doc::item::Graphic{};
    add_item(s.doc, 0, std::move(graphic));
    Item empty = rect_item(s.doc.take_id(), {100, 500, 300, 600});
    empty.locked = true;
    add_item(s.doc, 0, std::move(empty));
    s.locked_text = s.doc.add_text_frame(SpreadRef::doc(0), {350, 100, 550, 200}, 1, "Fixed", {}).value().first;
    // Locked only after it has been added, through the id the document returned.
    s.doc.item_mut(s.locked_text)->locked = true;
    return s;
}

velmora_tools::ToolContext typing_context(const Document& doc, bool caret) {
    auto cx = context_of(doc);
    // With guides on, a drawn frame could snap to its neighbours and its rectangle would no longer
    // follow from the pointer positions alone.
    cx.smart_guides = false;
    // An empty text selection is enough to stand for a caret, since the key tests depend on its
    // presence.
    if (caret) cx.selection.text = velmora_doc::selection::TextSel{};
    return cx;
}

TEST(TypeTool, ClicksPlaceTheCaretAndSelectUnits) {
    const TypeScene s = type_scene();
    const auto cx = typing_context(s.doc, false);
    TypeTool tool(false);
    base::json::Array runs;
    // One tool takes all the runs, so each ends with a release; otherwise the next press would
    // arrive in the middle of a gesture.
    for (std::uint8_t clicks = 1; clicks <= 6; ++clicks)
        runs.push_back(run_steps(tool, cx, {down({150, 150}, {}, clicks), drag({180, 150}), up({180, 150})}));
    // A double click can also arrive as a phase of its own instead of a press with a count of 2.
    runs.push_back(run_steps(tool, cx, {{tooling::Phase::DoubleClick, {150, 150}}, up({150, 150})}));
    runs.push_back(run_steps(tool, cx, {down({150, 150}, {.shift = true}), up({150, 150}, {.alt = true})}));
    expect_golden("type_clicks", Value(std::move(runs)));
}

TEST(TypeTool, DraggingOnEmptyCanvasOrAGraphicDrawsATextFrame) {
    const TypeScene s = type_scene();
    const auto cx = typing_context(s.doc, false);
    TypeTool tool(false);
    TypeTool vertical(true);
    EXPECT_EQ(vertical.id(), "verticalType");
    base::json::Array runs;
    runs.push_back(run_steps(tool, cx, {down({400, 600}), drag({402, 600}), drag({450, 650}), up({450, 650})}));
    runs.push_back(run_steps(vertical, cx, {down({150, 350}), drag({200, 390}), up({200, 390})}));
    expect_golden("type_draw_frame", Value(std::move(runs)));
    EXPECT_FALSE(tool.busy());
    // A locked empty frame takes no caret; a locked text frame does.
    EXPECT_EQ(run_steps(tool, cx, {down({150, 550})}), json("[[]]"));
    // Ends the press made above, so that the next one starts a new gesture.
    tool.pointer(cx, {.pos = {150, 550}, .phase = tooling::Phase::Up});
    // The doubled braces are how fmt writes a single brace; the lone pair takes the frame's id.
    EXPECT_EQ(run_steps(tool, cx, {down({400, 150})}),
              json(fmt::format(R"([[{{"execute": "text.placeCaret", "params": {{"frame": {}, "point": [400.0, 150.0]}}}}]])",
                               s.locked_text)));
    EXPECT_EQ(tool.cursor(cx, {0, 0}, {}), tooling::Cursor::Text);
}

TEST(TypeTool, KeysEditTheText) {
    const TypeScene s = type_scene();
    TypeTool tool(false);
    const auto caret = typing_context(s.doc, true);
    const auto none = typing_context(s.doc, false);
    EXPECT_TRUE(tool.wants_text(caret));
    EXPECT_FALSE(tool.wants_text(none));
    // Without a caret there is no text to edit, so the keys give no action, not even Escape's
    // change of tool.
    EXPECT_TRUE(tool.key(none, ToolKey::Enter, {}).empty());
    EXPECT_TRUE(tool.key(none, ToolKey::Escape, {}).empty());
    struct Case {
        ToolKey key;
        tooling::Mods mods;
        const char* actions;
    };
    const Case cases[] = {
        {ToolKey::Enter, {}, R"([{"execute": "text.insert", "params": {"text": "\n"}}])"},
        {ToolKey::Enter, {.shift = true}, R"([{"execute": "text.insert", "params": {"text": "\u2028"}}])"},
        {ToolKey::Tab, {}, R"([{"execute": "text.insert", "params": {"text": "\t"}}])"},
        {ToolKey::Backspace, {.alt = true},
         R"([{"execute": "text.delete", "params": {"forward": false, "word": true}}])"},
        {ToolKey::Delete, {}, R"([{"execute": "text.delete", "params": {"forward": true, "word": false}}])"},
        {ToolKey::ArrowLeft, {.shift = true, .ctrl = true},
         R"([{"execute": "text.move", "params": {"dir": "left", "extend": true, "word": true, "par": false}}])"},
        {ToolKey::End, {.cmd = true},
         R"([{"execute": "text.move", "params": {"dir": "lineEnd", "extend": false, "word": false, "par": true}}])"},
        {ToolKey::Escape, {}, R"([{"setTool": "selection"}, {"execute": "text.exitToFrame", "params": {}}])"},
    };
    for (const Case& c : cases) EXPECT_EQ(actions_json(tool.key(caret, c.key, c.mods)), json(c.actions)) << c.actions;
}

TEST(TypeTool, WholeRowsDragAsCells) {
    TypeScene s = type_scene();
    // A two-by-two table in the frame's story, its first row selected.
    const auto story_id = std::get<velmora_doc::item::TextFrame>(s.doc.item(s.text)->content).story;
    velmora_doc::table::Table table;
    table.id = 1;
    table.rows.resize(2);
    table.columns.resize(2);
    table.cells.resize(4);
    // The key is the table's own id, and the selection below refers to the table by the same
    // number. The table goes in before the context is made from the document.
    s.doc.story_mut(story_id)->tables.insert_or_assign(1, base::Shared<velmora_doc::table::Table>(std::move(table)));
    auto cx = typing_context(s.doc, false);
    // The range covers row 0 across both columns, which makes it a whole row.
    cx.selection.cells = velmora_doc::selection::TableSel{story_id, 1, {0, 0, 0, 1}};
    TypeTool tool(false);
    base::json::Array runs;
    runs.push_back(run_steps(tool, cx, {down({150, 150}), drag({150, 160}), up({150, 160})}));
    runs.push_back(run_steps(tool, cx, {down({150, 150}), up({151, 150})}));
    expect_golden("type_drop_cells", Value(std::move(runs)));
    // A range of single cells is no row: the press places the caret.
    cx.selection.cells->range = {0, 0, 0, 0};
    // The press alone is run, and its list must hold exactly one action.
    EXPECT_EQ(run_steps(tool, cx, {down({150, 150})}).as_array()[0].as_array().size(), 1u);
}

}  // namespace
}  // namespace tools_test
