/*
 * Exercises gestures, tool contexts and tool switching through a real session. The gesture tests
 * select item 1, open an interaction, preview moves, then commit or cancel, and check four things
 * together: document, undo history, action log and transform journal. Documents are compared with
 * ptr_eq, so a restored snapshot must be the same object and not an equal copy. The tool tests
 * replace the session's tool, or install a factory, with small scripted tools whose calls and
 * answers are known.
 */
#include "base/json/record.hpp"
#include "engine/tests/helpers.hpp"

namespace engine_test {
namespace {

namespace tooling = velmora_engine::tooling;

TEST(InteractionTest, ADragWithTenPreviewsLeavesOneUndoLogAndJournalEntry) {
    Session s = session_with_document();
    ASSERT_TRUE(s.execute("selection.set", json(R"({"ids": [1]})")));
    // Taken after selection.set, so whatever that command logged is not counted against the
    // gesture.
    const std::size_t logged = s.action_log.size();
    const auto before = s.active_doc()->doc;
    ASSERT_TRUE(s.begin_interaction("Move"));
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(s.preview("transform.move", Value(base::json::Object{{"dx", i}})));
        EXPECT_EQ(s.active_doc()->doc->title, fmt::format("moved 1 by {}", i));  // always from the start
    }
    EXPECT_EQ(s.action_log.size(), logged);
    ASSERT_TRUE(s.commit_interaction());
    const auto& undo = s.active_doc()->history->undo;
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(undo.back().label, "Move");
    // The undo entry holds the document from before Begin. None of the ten intermediate documents
    // can be reached by undo.
    EXPECT_TRUE(undo.back().doc.ptr_eq(before));
    ASSERT_EQ(s.action_log.size(), logged + 1);
    EXPECT_EQ(s.action_log.back().second, json(R"({"dx": 10})"));
    ASSERT_EQ(s.transform_journal.entries.size(), 1u);
    EXPECT_EQ(s.transform_journal.entries[0].second, json(R"({"dx": 10})"));
    // commit_interaction clears this flag. While it is set, a cancel pops the newest journal
    // entry, so leaving it set would let a later gesture's cancel drop this finished move.
    EXPECT_FALSE(s.transform_journal.previewed);
}

TEST(InteractionTest, ACancelledDragRestoresTheIdenticalSnapshot) {
    Session s = session_with_document();
    ASSERT_TRUE(s.execute("selection.set", json(R"({"ids": [1]})")));
    // A move outside any interaction gives the history and the journal one entry each, which the
    // cancel further down must leave alone.
    ASSERT_TRUE(s.execute("transform.move", json(R"({"dx": 3})")));
    const auto before = s.active_doc()->doc;
    const std::size_t logged = s.action_log.size();
    const std::uint64_t revision = s.active_doc()->revision;
    ASSERT_TRUE(s.run_actions({tooling::Begin{"Move"}, tooling::Preview{"transform.move", json(R"({"dx": 4})")},
                               tooling::Preview{"transform.move", json(R"({"dx": 5})")}, tooling::Cancel{}}));
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));
    // The one entry comes from the executed move with dx 3. Cancel reinstalls the snapshot without
    // touching the history.
    EXPECT_EQ(s.active_doc()->history->undo.size(), 1u);
    EXPECT_EQ(s.action_log.size(), logged);
    ASSERT_EQ(s.transform_journal.entries.size(), 1u);  // the earlier, committed move stays
    EXPECT_EQ(s.transform_journal.entries[0].second, json(R"({"dx": 3})"));
    // Going back to the old document still counts as a change: cancel bumps the revision and does
    // not return it to the earlier number.
    EXPECT_GT(s.active_doc()->revision, revision);
}

TEST(InteractionTest, AGestureWhoseLastPreviewFailedLogsNothing) {
    Session s = session_with_document();
    ASSERT_TRUE(s.execute("selection.set", json(R"({"ids": [1]})")));
    const auto before = s.active_doc()->doc;
    const std::size_t logged = s.action_log.size();
    ASSERT_TRUE(s.begin_interaction("Move"));
    ASSERT_TRUE(s.preview("transform.move", json(R"({"dx": 2})")));
    // The command rejects dx -1. By then preview has already reinstalled the snapshot, so the
    // result of dx 2 is gone as well.
    EXPECT_FALSE(s.preview("transform.move", json(R"({"dx": -1})")));
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));  // the state at the start of the gesture
    ASSERT_TRUE(s.commit_interaction());
    // Undo and log are decided separately at commit: the document is the snapshot again, so no
    // undo entry, and the last preview failed, so no log entry. The earlier success with dx 2 is
    // not used in its place.
    EXPECT_TRUE(s.active_doc()->history->undo.empty());
    EXPECT_EQ(s.action_log.size(), logged);
}

TEST(InteractionTest, PreviewNeedsAnInteractionAndRunsStopAtTheFirstFailure) {
    Session s = session_with_document();
    const auto before = s.active_doc()->doc;
    // The check for an open interaction comes before the snapshot is installed, so this failure
    // leaves the document untouched.
    EXPECT_EQ(s.preview("test.edit", Value()).error().text(), "no interaction");
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));
    EXPECT_TRUE(s.commit_interaction());  // nothing to commit

    auto run = s.run_actions({tooling::Begin{"Drag"}, tooling::Execute{"no.such", Value()}, tooling::Commit{},
                              tooling::View{json(R"({"zoom": 2})")}});
    EXPECT_EQ(run.error().text(), "unknown command `no.such`");
    // The failed Execute ends the run before Commit and View. The interaction from Begin therefore
    // stays open and no view request is queued; steps that already ran are not rolled back.
    EXPECT_TRUE(s.active_doc()->interaction);
    EXPECT_TRUE(s.ui_requests.empty());

    // With no document there is no tool context. Starting a gesture is then an error, while the
    // read-only queries answer plain defaults.
    Session none(kTestSpecs);
    EXPECT_TRUE(none.begin_interaction("x").error().is<EngineError::NoDocument>());
    EXPECT_FALSE(none.wants_text());
    EXPECT_EQ(none.cursor({}, {}, {}), tooling::Cursor::Arrow);
    EXPECT_TRUE(none.overlays({}).empty());
}

TEST(InteractionTest, CommitsOnlyWhatChangedAndStopsAfterAFailedPreview) {
    Session s = session_with_document();
    ASSERT_TRUE(s.execute("selection.set", json(R"({"ids": [1]})")));
    const std::size_t logged = s.action_log.size();
    // Two previews: only the second shows, and only it is logged.
    ASSERT_TRUE(s.run_actions({tooling::Begin{"Move"}, tooling::Preview{"transform.move", json(R"({"dx": 4})")},
                               tooling::Preview{"transform.move", json(R"({"dx": 7})")}, tooling::Commit{}}));
    // Each preview restarts from the snapshot, so dx 4 followed by dx 7 gives 7 and not 11.
    EXPECT_EQ(s.active_doc()->doc->title, "moved 1 by 7");
    ASSERT_EQ(s.action_log.size(), logged + 1);
    EXPECT_EQ(s.action_log.back().second, json(R"({"dx": 7})"));
    EXPECT_EQ(s.active_doc()->history->undo.size(), 1u);

    // A gesture that changed nothing pushes no undo entry; a preview after
    // its commit fails and what follows it does not run.
    auto run = s.run_actions({tooling::Begin{"Nothing"}, tooling::Commit{},
                              tooling::Preview{"transform.move", json(R"({"dx": 1})")}, tooling::SetTool{"pen"}});
    EXPECT_EQ(run.error().text(), "no interaction");
    EXPECT_EQ(s.active_doc()->history->undo.size(), 1u);
    EXPECT_EQ(s.active_doc()->doc->title, "moved 1 by 7");
    // SetTool stood after the failed preview in the list, so the tool did not change to pen.
    EXPECT_EQ(s.tool->id(), "selection");
}

TEST(ToolTest, ContextAndJsonForms) {
    // The context's zoom is at least 1e-6, and hits reach 4 screen pixels.
    Session s = session_with_document();
    struct ZoomCase {
        double asked, zoom, tolerance;
    };
    // The tolerance is 4 divided by the clamped zoom: 4 / 2 = 2, and 4 / 1e-6 = 4e6 once 0 or -3
    // has been raised to the least zoom.
    for (const ZoomCase& c : {ZoomCase{2, 2, 2}, ZoomCase{0, 1e-6, 4e6}, ZoomCase{-3, 1e-6, 4e6}}) {
        tooling::ToolContext seen;
        class Probe final : public tooling::Tool {
        public:
            explicit Probe(tooling::ToolContext& out) : out_(out) {}
            std::string id() const override { return "probe"; }
            std::vector<tooling::Action> pointer(const tooling::ToolContext& cx,
                                                 const tooling::PointerEvent&) override {
                // The session builds the context for a single call, so it has to be copied out to
                // be examined afterwards.
                out_ = cx;
                return {};
            }

        private:
            tooling::ToolContext& out_;
        };
        s.tool = std::make_unique<Probe>(seen);
        ASSERT_TRUE(s.pointer({}, tooling::ViewInfo{.zoom = c.asked}));
        EXPECT_DOUBLE_EQ(seen.zoom, c.zoom) << c.asked;
        EXPECT_DOUBLE_EQ(seen.hit_tolerance(), c.tolerance) << c.asked;
    }

    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(tooling::rect_json({1.5, -inf, 3.5, std::nan("")}), json("[1.5, null, 3.5, null]"));
    EXPECT_EQ(tooling::spread_json(velmora_doc::edit::SpreadRef::parent(2)), json(R"({"kind": "parent", "index": 2})"));

    struct ModsCase {
        const char* text;
        tooling::Mods mods;
    };
    // An absent flag reads as false, and a member the form does not name, like other, is ignored
    // and does not fail the read.
    for (const ModsCase& c : {ModsCase{"{}", {}}, ModsCase{R"({"shift": true, "other": 1})", {.shift = true}},
                              ModsCase{R"({"space": true, "cmd": false})", {.space = true}}}) {
        EXPECT_EQ(base::json::read<tooling::Mods>(json(c.text)).value(), c.mods) << c.text;
    }
    EXPECT_EQ(base::json::to_value(tooling::Cursor::ResizeNwSe).value(), Value("ResizeNwSe"));
    EXPECT_EQ(tooling::phase_named("dblclick"), tooling::Phase::DoubleClick);
    EXPECT_EQ(tooling::phase_named("doubleclick"), tooling::Phase::DoubleClick);
    // Words are matched with exact case.
    EXPECT_FALSE(tooling::phase_named("Down"));
}

// A tool that keeps a count of its calls and answers the actions it is given.
class ScriptedTool final : public tooling::Tool {
public:
    explicit ScriptedTool(std::string id) : id_(std::move(id)) {}
    std::string id() const override { return id_; }
    std::vector<tooling::Action> pointer(const tooling::ToolContext&, const tooling::PointerEvent&) override {
        ++calls;
        // The list is complete before the session runs it, so SetTool may replace the very tool
        // that answered it.
        return {tooling::Dialog{"textFrameOptions", json(R"({"columns": 2})")}, tooling::SetTool{"type"}};
    }
    tooling::Cursor cursor(const tooling::ToolContext&, tooling::Point, tooling::Mods) const override {
        return tooling::Cursor::Crosshair;
    }
    bool wants_text(const tooling::ToolContext&) const override { return id_ == "type"; }
    int calls = 0;

private:
    std::string id_;
};

TEST(ToolTest, SwitchingToolsTurnsACaretIntoItsFrameAndKeepsTheSameTool) {
    // Installed before the session is made, so that its first tool is already a ScriptedTool and
    // the pointer call below gets the scripted answer.
    tooling::set_tool_factory([](std::string_view id) { return std::make_unique<ScriptedTool>(std::string(id)); });
    Session s = session_with_document();
    ASSERT_TRUE(s.pointer({}, {}));
    EXPECT_EQ(s.tool->id(), "type");
    ASSERT_EQ(s.ui_requests.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<tooling::DialogRequest>(s.ui_requests[0]));
    EXPECT_TRUE(s.wants_text());

    // Choosing the current id again returns early. Keeping the same object matters because a new
    // one would lose any state the tool holds.
    auto* before = s.tool.get();
    s.set_tool("type");
    EXPECT_EQ(s.tool.get(), before);

    auto& sel = s.active_doc()->selection;
    // This caret names no frame, so the switch has to look one up through story 2.
    sel.text = velmora_engine::TextSel{.story = 2, .anchor = 1, .focus = 1};
    s.set_tool("selection");
    EXPECT_FALSE(sel.text);
    EXPECT_EQ(sel.items, std::vector<std::uint64_t>{1});  // the story's first frame

    // Here the caret names frame 5, which wins over the story's first frame, 1. Switching to type
    // keeps the caret; the conversion happens on the next switch, to pen.
    sel.text = velmora_engine::TextSel{.story = 2, .anchor = 1, .focus = 1, .frame = 5};
    sel.items.clear();
    s.set_tool("type");
    EXPECT_TRUE(sel.text);
    s.set_tool("pen");
    EXPECT_EQ(sel.items, std::vector<std::uint64_t>{5});
    // With no composition open, set_tool changes the selection without bumping the revision.
    EXPECT_EQ(s.active_doc()->revision, 1u);
    // The factory is shared by the whole process, so it is removed here to keep scripted tools out
    // of other tests.
    tooling::set_tool_factory(nullptr);
}

}  // namespace
}  // namespace engine_test
