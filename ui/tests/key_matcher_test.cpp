// The per-frame keyboard shortcuts, driven by key presses put in the frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/cmd/registry.hpp"
#include "engine/tooling.hpp"
#include "helpers.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/menus/menus.hpp"

namespace {

using ui_test::json;
using ui_test::Object;
using ui_test::Value;
using velmora_ui::Key;
using velmora_ui::KeyEvent;
using velmora_ui::Modifiers;
namespace menus = velmora_ui::menus;

constexpr Modifiers kCmd{.ctrl = true, .command = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kCmdShift{.ctrl = true, .shift = true, .command = true};

struct KeyMatcher : ::testing::Test {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    ui_test::TestFrame frame;

    void SetUp() override {
        ASSERT_TRUE(app.run("file.new", Object{}));
        app.select_tool("selection");
    }
    // One frame holding the press (and its release); whether it was taken out of the frame.
    bool press(Key key, Modifiers modifiers = {}, bool repeat = false) {
        frame.input = {KeyEvent{key, true, repeat, modifiers}, KeyEvent{key, false, false, modifiers}};
        frame.consumed.clear();
        menus::shortcuts(app, frame);
        return !frame.consumed.empty();
    }
    std::string tool() const { return app.session.tool ? app.session.tool->id() : std::string(); }
};

TEST_F(KeyMatcher, PlainKeysPickTools) {
    struct Case {
        Key key;
        Modifiers modifiers;
        const char* tool;
    };
    const Case cases[] = {
        {Key::P, {}, "pen"},
        {Key::P, kShift, "page"},
        {Key::Backslash, {}, "line"},
        {Key::Equals, {}, "addAnchor"},
        {Key::Minus, {}, "deleteAnchor"},
        {Key::B, {}, "contentCollector"},
        {Key::T, {}, "type"},
        // Control alone is not compared: Control+V is V.
        {Key::V, Modifiers{.ctrl = true}, "selection"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(press(c.key, c.modifiers));
        EXPECT_EQ(tool(), c.tool) << velmora_ui::key_name(c.key);
    }
    // Repeats never act; Cmd with a tool's key picks no tool.
    app.select_tool("selection");
    press(Key::P, {}, true);
    EXPECT_EQ(tool(), "selection");
    press(Key::P, Modifiers{.alt = true});
    EXPECT_EQ(tool(), "selection");
}

TEST_F(KeyMatcher, BoundPressesRunTheirActionAndLeaveTheFrame) {
    const bool rulers = app.ui.rulers;
    EXPECT_TRUE(press(Key::R, kCmd));
    EXPECT_NE(app.ui.rulers, rulers);
    EXPECT_EQ(frame.consumed, std::vector<std::size_t>{0});
    // Delete belongs to the canvas, never to "edit.clear" here.
    EXPECT_FALSE(press(Key::Delete));

    // "Cmd+=" answers Cmd with = and Cmd with + with or without Shift, and Cmd with Shift and = (the + of most
    // keyboards, as the menu shows it: "Ctrl++"); "Cmd+-" the keypad's - too.
    app.ui.shortcuts["app.palette"] = "Cmd+=";
    struct Case {
        Key key;
        Modifiers modifiers;
        bool opens;
    };
    const Case cases[] = {
        {Key::Equals, kCmd, true},      {Key::Plus, kCmd, true},  {Key::Plus, kCmdShift, true},
        {Key::Equals, kCmdShift, true}, {Key::Equals, {}, false},  {Key::Equals, kShift, false},
        {Key::KeypadMinus, kCmd, false},
    };
    for (const Case& c : cases) {
        app.ui.quick_apply.reset();
        press(c.key, c.modifiers);
        EXPECT_EQ(app.ui.quick_apply.has_value(), c.opens) << velmora_ui::key_name(c.key) << c.modifiers.shift;
    }
    app.ui.shortcuts["app.palette"] = "Cmd+-";
    app.ui.quick_apply.reset();
    press(Key::KeypadMinus, kCmd);
    EXPECT_TRUE(app.ui.quick_apply.has_value()) << "the keypad's - answers Cmd+-";
    // A shortcut naming Shift with = comes first.
    app.ui.shortcuts["app.palette"] = "Cmd+=";
    app.ui.shortcuts["view.rulers"] = "Cmd+Shift+=";
    const bool rulers_now = app.ui.rulers;
    app.ui.quick_apply.reset();
    press(Key::Equals, kCmdShift);
    EXPECT_FALSE(app.ui.quick_apply.has_value());
    EXPECT_NE(app.ui.rulers, rulers_now);
}

TEST_F(KeyMatcher, EmptiedOverridesAndNativeKeys) {
    // W toggles the preview; emptied, it is a plain key again and P falls to the tool lookup.
    EXPECT_TRUE(press(Key::W));
    app.ui.shortcuts["view.togglePreview"] = "P";
    EXPECT_TRUE(press(Key::P));
    EXPECT_EQ(tool(), "selection");
    app.ui.shortcuts["view.togglePreview"] = "";
    EXPECT_FALSE(press(Key::W));
    EXPECT_FALSE(press(Key::P));
    EXPECT_EQ(tool(), "pen");

    // A key a system menu bar serves is left to it, unless the user moved it.
    app.select_tool("selection");
    app.native_shortcut_keys = {"view.rulers"};
    const bool rulers = app.ui.rulers;
    EXPECT_FALSE(press(Key::R, kCmd));
    EXPECT_EQ(app.ui.rulers, rulers);
    app.ui.shortcuts["view.rulers"] = "Cmd+R";
    EXPECT_TRUE(press(Key::R, kCmd));
    EXPECT_NE(app.ui.rulers, rulers);
}

TEST_F(KeyMatcher, NothingWhileSomethingElseHasTheKeyboard) {
    app.ui.quick_apply = std::string();
    EXPECT_FALSE(press(Key::P));
    app.ui.quick_apply.reset();
    frame.text_field = true;
    EXPECT_FALSE(press(Key::R, kCmd));
    frame.text_field = false;
    app.dialog = velmora_ui::dialogs::Dialog{};
    EXPECT_FALSE(press(Key::P));
    EXPECT_EQ(tool(), "selection");
}

// Ctrl+Z and Ctrl+Shift+Z while a field holds the keyboard and has nothing of its own to take back: the
// document's undo and redo. Other shortcuts stay the field's.
TEST_F(KeyMatcher, UndoAndRedoReachTheDocumentFromAField) {
    kit_test::GuiContext gui;
    ASSERT_TRUE(app.run("layer.new", Object{}));
    const auto layers = [&] { return app.session.active_doc()->doc->layers->size(); };
    ASSERT_EQ(layers(), 2U);
    frame.text_field = true;
    EXPECT_TRUE(press(Key::Z, kCmd));
    EXPECT_EQ(layers(), 1U);
    EXPECT_TRUE(press(Key::Z, kCmdShift));
    EXPECT_EQ(layers(), 2U);
    EXPECT_FALSE(press(Key::R, kCmd));
    EXPECT_FALSE(press(Key::Z));
}

TEST_F(KeyMatcher, TypedTextKeepsItsKeys) {
    auto made = app.run("frame.create", json(R"({"rect": [72, 72, 216, 144], "content": "text"})"));
    ASSERT_TRUE(made);
    app.select_tool("type");
    const Value* id = made->find("id");
    ASSERT_NE(id, nullptr);
    ASSERT_TRUE(app.run("text.placeCaret", Object{{"frame", *id}, {"point", json("[80, 80]")}}));
    ASSERT_TRUE(app.session.wants_text());
    EXPECT_FALSE(press(Key::V));
    EXPECT_EQ(tool(), "type");
    EXPECT_FALSE(press(Key::C, kCmd));  // the text copies it
    EXPECT_TRUE(press(Key::S, kCmd));   // saving still works
}

TEST_F(KeyMatcher, EscapeWaitsForABusyTool) {
    app.select_tool("pen");
    const velmora_engine::tooling::ViewInfo view;
    ASSERT_TRUE(app.session.pointer({.pos = {100, 100}, .phase = velmora_engine::tooling::Phase::Down}, view));
    ASSERT_TRUE(app.session.pointer({.pos = {100, 100}, .phase = velmora_engine::tooling::Phase::Up}, view));
    ASSERT_TRUE(app.session.tool->busy());
    press(Key::Escape);
    EXPECT_EQ(tool(), "pen");
    app.select_tool("rectangle");
    press(Key::Escape);
    EXPECT_EQ(tool(), "selection");
}

TEST_F(KeyMatcher, DebugKeysWritesTheToolLine) {
    ::setenv("VELMORA_DEBUG_KEYS", "1", 1);
    ::testing::internal::CaptureStderr();
    press(Key::P);
    const std::string written = ::testing::internal::GetCapturedStderr();
    ::unsetenv("VELMORA_DEBUG_KEYS");
    EXPECT_NE(written.find("tool shortcut P (P, "), std::string::npos) << written;
    EXPECT_NE(written.find(") -> pen\n"), std::string::npos) << written;
}

}  // namespace
