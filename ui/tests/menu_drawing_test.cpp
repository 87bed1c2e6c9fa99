// The in-window menus as a user meets them: the bar, the items' texts and
// marks, hidden items, submenus and the room a popup gets.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "ui-kit/input.hpp"
#include "ui/menus/drawing.hpp"
#include "ui/state.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::PanelHarness;

// Returns the innermost open popup, read from ImGui's internal stack. A null result means either
// that no popup is open or that the last one was requested but not drawn yet, since ImGui fills in
// the window when the popup begins.
ImGuiWindow* open_menu_window() {
    ImGuiContext& g = *GImGui;
    return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
}

TEST(MenuBar, ArabicPutsHelpFirstAndKeepsPopupsNarrow) {
    PanelHarness h;
    // The left-to-right order is checked first, so that the reversed order below is known to come
    // from the language.
    EXPECT_LT(h.item("File").rect.min_x, h.item("Help").rect.min_x);
    h.app.ui.language = "ar";
    h.steps(3);
    EXPECT_LT(h.item("Help").rect.min_x, h.item("File").rect.min_x);
    EXPECT_LT(h.item("Window").rect.min_x, h.item("Edit").rect.min_x);
    for (const char* menu : {"Help", "Edit", "View"}) {
        h.click(menu);
        ImGuiWindow* popup = open_menu_window();
        ASSERT_NE(popup, nullptr) << menu;
        EXPECT_LE(popup->Size.x, 320.0F) << menu;
        EXPECT_GE(popup->Size.x, 240.0F) << menu;
        // A second click on the title closes the menu again, so the next one starts from a closed
        // bar.
        h.click(menu);
    }
}

TEST(MenuBar, AHiddenItemLeavesAShowAllButtonThatRestoresEveryMenu) {
    PanelHarness h;
    // Entries are written as the menu's path and the item's name. One lies in View and one in
    // Edit, which lets the test show that a click made in View restores Edit as well.
    h.app.ui.hidden_menu_items = {"View/Show/Hide Rulers", "Edit/Undo"};
    h.click("View");
    EXPECT_FALSE(h.has("Show/Hide Rulers"));
    EXPECT_TRUE(h.has("Show All Menu Items"));
    h.click("Show All Menu Items");
    EXPECT_TRUE(h.app.ui.show_full_menus);
    // The choice must also be in the saved state text. If no text is produced, the empty fallback
    // makes the search fail, and the test with it.
    EXPECT_NE(velmora_ui::ui_state_text(h.app.ui).value_or("").find("\"showFullMenus\": true"), std::string::npos);
    for (const char* menu : {"View", "Edit"}) {
        h.click(menu);
        EXPECT_FALSE(h.has("Show All Menu Items")) << menu;
        h.click(menu);
    }
    h.click("View");
    EXPECT_TRUE(h.has("Show/Hide Rulers"));
}

// Hidden items are noticed while their menu is being drawn. With Proof Setup closed, its hidden
// entry does not bring up the button; once hovering has opened it, Monitor RGB is left out and the
// button appears.
TEST(MenuBar, HiddenItemsOfAClosedSubmenuAreNotCounted) {
    PanelHarness h;
    h.app.ui.hidden_menu_items = {"View/Proof Setup/Monitor RGB"};
    h.click("View");
    EXPECT_FALSE(h.has("Show All Menu Items"));
    h.hover("Proof Setup");
    h.steps(2);
    EXPECT_TRUE(h.has("Working CMYK"));
    EXPECT_FALSE(h.has("Monitor RGB"));
    EXPECT_TRUE(h.has("Show All Menu Items"));
}

TEST(MenuBar, ItemTextsCarryMarksWorkspacesAndShortcuts) {
    PanelHarness h;
    h.app.ui.rulers = true;
    h.app.ui.overprint_preview = false;
    h.click("View");
    // Marked items begin with a check mark and a space, unmarked ones with three spaces. Items are
    // found by their plain name, without this prefix.
    EXPECT_EQ(h.item("Show/Hide Rulers").text, "\u2713 Show/Hide Rulers");
    EXPECT_EQ(h.item("Overprint Preview").text, "   Overprint Preview");
    h.click("View");

    h.click("Window");
    h.hover("Workspace");
    h.steps(2);
    EXPECT_NE(h.item("Essentials").text.find("[Essentials]"), std::string::npos) << h.item("Essentials").text;
    // The item keeps the id "Reset Workspace" while its text names the current workspace, so
    // looking it up does not depend on which workspace is active.
    EXPECT_EQ(h.item("Reset Workspace").text, "Reset Essentials");
}

TEST(MenuBar, ChoosingAnEnabledItemActivatesItAndClosesTheMenu) {
    PanelHarness h;
    // Starts switched on so that both clicks can be told apart: the one on the disabled item must
    // leave it true, the one on the enabled item must make it false.
    h.app.ui.rulers = true;
    // Without a document the view items are disabled: greyed out and not chosen.
    h.click("View");
    EXPECT_FALSE(h.item("Show/Hide Rulers").enabled);
    h.click("Show/Hide Rulers");
    EXPECT_TRUE(h.app.ui.rulers);
    // Clicking a disabled item leaves the menu open, so this click closes it. Without it the next
    // click on View would close the menu instead of opening it.
    h.click("View");
    h.open_document();
    h.click("View");
    EXPECT_TRUE(h.item("Show/Hide Rulers").enabled);
    h.click("Show/Hide Rulers");
    EXPECT_FALSE(h.app.ui.rulers);
    EXPECT_EQ(open_menu_window(), nullptr);
    h.click("Edit");
    EXPECT_FALSE(h.item("Undo").enabled) << "nothing to undo yet";
}

TEST(MenuBar, UndoAndRedoNameTheChangeTheyTakeBack) {
    PanelHarness h;
    h.open_document();
    ASSERT_TRUE(h.app.run("frame.create", ui_test::json(R"({"rect": [50, 50, 90, 90]})")));
    velmora_engine::Session& session = h.app.session;
    // An interaction becomes one undo step under the name given here. The Edit menu shows that
    // name, not the name of the transform.move command that was previewed.
    ASSERT_TRUE(session.begin_interaction("Move"));
    ASSERT_TRUE(session.preview("transform.move", ui_test::json(R"({"dx": 4})")));
    ASSERT_TRUE(session.commit_interaction());
    h.click("Edit");
    EXPECT_EQ(h.item("Undo").text, "Undo Move");
    // Nothing has been undone yet, so Redo has no change to name. After edit.undo the name moves
    // over to it.
    EXPECT_EQ(h.item("Redo").text, "Redo");
    h.click("Edit");
    ASSERT_TRUE(h.app.run("edit.undo", ui_test::json("{}")));
    h.click("Edit");
    EXPECT_EQ(h.item("Redo").text, "Redo Move");
    h.click("Edit");
    // A change a dialog made is named without the dialog's ellipsis.
    ASSERT_TRUE(session.begin_interaction("New Paragraph Style\u2026"));
    ASSERT_TRUE(session.preview("transform.move", ui_test::json(R"({"dx": 4})")));
    ASSERT_TRUE(session.commit_interaction());
    h.click("Edit");
    EXPECT_EQ(h.item("Undo").text, "Undo New Paragraph Style");
}

// A key as the window delivers it: to the toolkit and, as an event, to the shortcuts.
void press(PanelHarness& h, ImGuiKey key, velmora_ui::Key event) {
    ImGuiIO& io = ImGui::GetIO();
    // KeyMap turns ImGui's key into an index of KeysDown, so the key must have been mapped first.
    // It is down for one step and up for the next, which gives the toolkit a complete press, while
    // the event is delivered in the first step alone.
    io.KeysDown[io.KeyMap[key]] = true;
    h.frame.input = {velmora_ui::KeyEvent{event, true, false, {}}};
    h.step();
    h.frame.input.clear();
    io.KeysDown[io.KeyMap[key]] = false;
    h.step();
}

TEST(MenuBar, TheKeyboardMovesThroughAnOpenMenuAndEscapeClosesItFirst) {
    using velmora_ui::Key;
    PanelHarness h;
    ImGuiIO& io = ImGui::GetIO();
    // An unmapped key has a negative entry, which press would use as an array index. Adding the
    // key to 400 gives each a slot of its own.
    for (const ImGuiKey key : {ImGuiKey_Space, ImGuiKey_Escape, ImGuiKey_Enter, ImGuiKey_UpArrow, ImGuiKey_DownArrow,
                               ImGuiKey_LeftArrow, ImGuiKey_RightArrow})
        if (io.KeyMap[key] < 0) io.KeyMap[key] = 400 + key;
    h.open_document();
    // The tool serves as a witness: it must still be the rectangle after every Escape, which shows
    // that the key was used up by the menu and did not reach the tool.
    h.app.select_tool("rectangle");
    h.steps(2);
    // Escape closes the open menu, and the tool stays.
    h.click("View");
    ASSERT_NE(open_menu_window(), nullptr);
    press(h, ImGuiKey_Escape, Key::Escape);
    EXPECT_EQ(open_menu_window(), nullptr);
    EXPECT_EQ(h.app.session.tool->id(), "rectangle");
    // Down and Up move through the entries (from the first, or onto it); Return chooses.
    const bool overprint = h.app.ui.overprint_preview;
    h.click("View");
    press(h, ImGuiKey_DownArrow, Key::Down);
    // Down may land on the first entry or on the one after it. Going up again ends on the first in
    // both cases, and here that is Overprint Preview, so Enter flips it.
    press(h, ImGuiKey_UpArrow, Key::Up);
    press(h, ImGuiKey_Enter, Key::Enter);
    EXPECT_NE(h.app.ui.overprint_preview, overprint);
    EXPECT_EQ(open_menu_window(), nullptr);
    // Down to a submenu, Right opens it, Escape closes the submenu first, then the menu.
    h.click("View");
    press(h, ImGuiKey_DownArrow, Key::Down);
    press(h, ImGuiKey_UpArrow, Key::Up);
    // From the first entry this reaches the second, Proof Setup, whose submenu Right then opens.
    press(h, ImGuiKey_DownArrow, Key::Down);
    press(h, ImGuiKey_RightArrow, Key::Right);
    h.steps(2);
    EXPECT_TRUE(h.has("Working CMYK"));
    // One level for the menu and one for its submenu. Each Escape must take away a single level.
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 2);
    press(h, ImGuiKey_Escape, Key::Escape);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 1);
    press(h, ImGuiKey_Escape, Key::Escape);
    EXPECT_EQ(open_menu_window(), nullptr);
    EXPECT_EQ(h.app.session.tool->id(), "rectangle");

    // A popup asked to open over the menu and not drawn yet (no window of its own): Escape is safe.
    h.click("View");
    // OpenPopup without a matching BeginPopup leaves a stack entry whose window is null, and
    // menus_frame_end has to cope with it within the same frame.
    h.also_draw = [] {
        ImGui::OpenPopup("asked for");
        velmora_ui::menus::menus_frame_end();
    };
    h.step();
    // Removed before the key press, or the popup would be requested again in the very frames that
    // handle Escape.
    h.also_draw = nullptr;
    press(h, ImGuiKey_Escape, Key::Escape);
    EXPECT_EQ(h.app.session.tool->id(), "rectangle");
}

TEST(MenuBar, ASubmenuScrolledOutOfItsMenuCloses) {
    // At 260 points high the window is too short for the View menu, so the menu has to scroll.
    PanelHarness h(1440, 260);
    h.click("View");
    ImGuiWindow* menu = open_menu_window();
    ASSERT_NE(menu, nullptr);
    EXPECT_GT(menu->ScrollMax.y, 0.0F) << "the View menu scrolls in a short window";
    h.hover("Proof Setup");
    h.steps(2);
    ASSERT_TRUE(h.has("Working CMYK"));
    // Scrolling to the end moves Proof Setup, the second entry, out of sight. ImGui applies the
    // new position in a later frame, hence the steps before the check.
    ImGui::SetScrollY(menu, menu->ScrollMax.y);
    h.steps(3);
    EXPECT_FALSE(h.has("Working CMYK"));
}

TEST(MenuButton, APopupGetsTheRoomBesideOrBelowItsButtonAndAtLeastOnePoint) {
    using velmora_ui::menus::usable_popup_height;
    const velmora_ui::kit::Rect window{0, 0, 800, 600};
    // An empty button stands for the first frame, when its place is not known yet. in_menu selects
    // the room beside the button instead of above or below it.
    struct Case {
        const char* what;
        std::optional<velmora_ui::kit::Rect> button;
        bool in_menu;
        float expected;
    };
    // The room is 600 without a button, 600 - 20 = 580 below or above one, and 600 - 100 = 500
    // beside a submenu's entry, counted from its top. The margin of 10 and a further 8 come off. A
    // button filling the height leaves 0 - 18, which is raised to 1.
    const Case cases[] = {
        {"first frame: the window's height", std::nullopt, false, 600 - 10 - 8},
        {"bar at the top: below it", velmora_ui::kit::Rect{0, 0, 40, 20}, false, 580 - 10 - 8},
        {"button at the bottom: above it", velmora_ui::kit::Rect{0, 580, 40, 600}, false, 580 - 10 - 8},
        {"submenu: beside it, from its top", velmora_ui::kit::Rect{0, 100, 40, 120}, true, 500 - 10 - 8},
        {"no room at all", velmora_ui::kit::Rect{0, 0, 40, 600}, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(usable_popup_height(c.button, window, c.in_menu, 10), c.expected) << c.what;
    // The same lower limit in a window only 5 points high: the button covers it all, and the
    // result must still not become negative.
    EXPECT_FLOAT_EQ(usable_popup_height(velmora_ui::kit::Rect{0, 0, 10, 5}, {0, 0, 10, 5}, false, 10), 1);
}

}  // namespace
