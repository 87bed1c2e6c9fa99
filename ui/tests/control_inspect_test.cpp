// The inspection report of `ui.inspect`.
#include "ui/tests/helpers.hpp"

namespace {

using ui_test::compact;
using ui_test::Fixture;
using ui_test::Object;
using ui_test::Value;

// Keeps the object's own iteration order, so comparing the result with a list pins the order of
// the keys as well as their names.
std::vector<std::string> keys_of(const Value& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.as_object()) keys.push_back(key);
    return keys;
}

TEST(ControlInspect, WithoutDocumentsOrCanvas) {
    Fixture f;
    const Value report = f.result("ui.inspect", R"({"ignored": 1})");
    // The whole key list is compared, so a section added to or dropped from the report fails here
    // until this list is updated.
    EXPECT_EQ(keys_of(report), (std::vector<std::string>{"activeDocument", "bars", "canvasRect", "currentPage", "dialog",
                                                         "dialogFocus", "documents", "floatingArea", "fonts", "menus", "numFields", "panelStops", "perf", "pickers",
                                                         "status", "tables", "tasks",
                                                         "tool", "ui", "view", "window", "windows"}));
    EXPECT_EQ(keys_of(*report.find("perf")), (std::vector<std::string>{"fps", "frameMs", "patches", "renderMs"}));
    // These keys stay in the report with a null value when there is nothing to show; `find` is
    // dereferenced, so a missing key is not an accepted outcome.
    for (const char* key : {"activeDocument", "canvasRect", "currentPage", "dialog", "dialogFocus", "view"})
        EXPECT_TRUE(report.find(key)->is_null()) << key;
    EXPECT_EQ(compact(*report.find("documents")), "[]");
    EXPECT_EQ(compact(*report.find("menus")), R"({"bar":[],"items":[],"native":false})") << "nothing drawn yet";
    EXPECT_EQ(report.find("tool")->as_string(), "selection");
    // Pins the number of view settings reported; a new setting has to raise it.
    EXPECT_EQ(report.find("ui")->as_object().size(), 55U);
    EXPECT_EQ(compact(*report.find("window")), "[1440.0,900.0]");
    // Parameters change nothing.
    EXPECT_EQ(compact(report), compact(f.result("ui.inspect")));
}

TEST(ControlInspect, DocumentsViewCanvasAndDialog) {
    Fixture f;
    f.open({1, 2});
    f.canvas(1000, 800);
    // Moving only the left edge shows that the report holds origin and size, not two corners: 1000
    // - 50 leaves a width of 950.
    f.app.canvas_rect->min_x = 50;
    f.app.dialog = velmora_ui::dialogs::Dialog::create("goToPage", Object{});
    // The request counts pages from 1 and the report from 0, so page 3 comes back as 2. The dialog
    // was created earlier and keeps its "1".
    f.result("ui.set", R"({"page": 3})");
    const Value report = f.result("ui.inspect");
    EXPECT_EQ(compact(*report.find("canvasRect")), "[50.0,0.0,950.0,800.0]");
    EXPECT_EQ(report.find("activeDocument")->as_u64(), 0U);
    EXPECT_EQ(report.find("currentPage")->as_u64(), 2U);
    EXPECT_EQ(compact(*report.find("dialog")), R"({"fields":{"page":"1"},"id":"goToPage"})");
    EXPECT_EQ(compact(*report.find("dialogFocus")), R"({"buttons":[],"held":null,"stops":[]})");
    EXPECT_EQ(keys_of(*report.find("view")), (std::vector<std::string>{"fitted", "origin", "rotation", "zoom"}));
    EXPECT_EQ(compact(*report.find("documents")), R"([{"dirty":false,"title":"Doc"}])");
}

TEST(ControlInspect, DirtyFollowsTheSnapshotThroughEditAndUndo) {
    Fixture f;
    f.open({1});
    // Asks for a fresh report at every call, so each check sees the state after the preceding
    // command.
    const auto dirty = [&] { return f.result("ui.inspect").find("documents")->as_array()[0].find("dirty")->as_bool(); };
    EXPECT_FALSE(dirty());
    f.result("engine.execute", R"({"command": "test.touch"})");
    EXPECT_TRUE(dirty());
    // Undo has to bring back the unmodified state; a flag that was merely set by edits would stay
    // true here.
    f.result("engine.execute", R"({"command": "edit.undo"})");
    EXPECT_FALSE(dirty());
}

}  // namespace
