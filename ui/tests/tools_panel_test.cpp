// The Tools panel: its columns, buttons, flyouts and double-clicks, the fill
// and stroke proxy, and the view controls under it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "tools/catalog.hpp"
#include "ui/tests/panel_harness.hpp"
#include "ui/toolbar/tools_panel.hpp"
#include "ui/widgets/num_field.hpp"

namespace {

using ui_test::json;
using ui_test::PanelHarness;
using ui_test::width_of;

TEST(ToolsPanel, OneColumnWhenItFitsElseTwoWithTheToggleDisabled) {
    using velmora_ui::toolbar::columns_for;
    // The arguments are the user's choice of two columns, the height one column takes, if known,
    // and the room there is. With no height known, nothing forces a second column.
    EXPECT_EQ(columns_for(false, std::nullopt, 100).count, 1);
    EXPECT_EQ(columns_for(false, 600.0F, 600).count, 1) << "only a height strictly over the room forces two";
    EXPECT_TRUE(columns_for(false, 601.0F, 600).forced);
    // Two columns that the user chose are not forced, however little room there is, so the toggle
    // can stay enabled.
    EXPECT_FALSE(columns_for(true, 601.0F, 600).forced);

    PanelHarness h(1440, 900);
    EXPECT_FLOAT_EQ(width_of(h.item("tools").rect), 40);
    EXPECT_TRUE(h.item("double-chevron-right").enabled);
    // The port's least window height leaves 560 − 43 − 17 − 2 = 498 points, less than one column takes.
    ASSERT_GT(velmora_ui::toolbar::content_height(1), 498);
    // The new size counts from the next frame, so a step must follow before the items are read
    // again.
    ImGui::GetIO().DisplaySize = ImVec2(1440, 560);
    h.step();
    EXPECT_FLOAT_EQ(width_of(h.item("tools").rect), 68);
    EXPECT_FALSE(h.item("double-chevron-left").enabled);
    // Clicking the disabled toggle must not change the stored choice. The forced second column is
    // a matter of layout only, which is why one column returns below once the window is 900 high
    // again.
    h.click("double-chevron-left");
    EXPECT_FALSE(h.app.ui.tools_double_column);
    ImGui::GetIO().DisplaySize = ImVec2(1440, 900);
    h.step();
    EXPECT_FLOAT_EQ(width_of(h.item("tools").rect), 40);
}

TEST(ToolsPanel, TwoChosenColumnsFillEveryRow) {
    PanelHarness h;
    h.click("double-chevron-right");
    EXPECT_TRUE(h.app.ui.tools_double_column);
    EXPECT_FLOAT_EQ(width_of(h.item("tools").rect), 68);
    EXPECT_TRUE(h.item("double-chevron-left").enabled);
    std::map<float, int> rows;
    // Buttons with the same top edge form a row. The two content tools have no group id and are
    // matched by name.
    for (const auto& item : h.drawn.items)
        if (item.id.starts_with("group:") || item.id == "contentCollector" || item.id == "contentPlacer")
            ++rows[item.rect.min_y];
    // 6 + 6 + 4 + 4 makes 20 buttons, and two to a row gives 10 rows. A section that left a row
    // half filled would raise the row count and fail the check of two per row.
    EXPECT_EQ(rows.size(), 10U) << "sections of 6, 6, 4 and 4 buttons";
    for (const auto& [y, count] : rows) EXPECT_EQ(count, 2) << y;
    EXPECT_EQ(h.item("contentCollector").rect.min_y, h.item("contentPlacer").rect.min_y);
}

TEST(ToolsPanel, AGroupShowsItsCurrentMemberElseItsFirst) {
    PanelHarness h;
    // This tool belongs to group 10 without being its first member, so the button has to change
    // its label to show it.
    h.app.select_tool("ellipseFrame");
    h.step();
    EXPECT_EQ(h.item("group:10").text, "Ellipse Frame Tool");
    EXPECT_TRUE(h.item("group:10").selected);
    // The rectangle tool sits in group 11, so group 10 loses its selection and goes back to its
    // first member.
    h.app.select_tool("rectangle");
    h.step();
    EXPECT_EQ(h.item("group:10").text, "Rectangle Frame Tool (F)");
    EXPECT_FALSE(h.item("group:10").selected);
    EXPECT_TRUE(h.item("group:11").selected);
    // A plain click picks the member the button shows. The current tool is in another group, so
    // here that is the first one.
    h.click("group:0");
    EXPECT_EQ(h.calls_of("tool.select").back().params, R"({"tool":"selection"})");
}

TEST(ToolsPanel, ARightClickOpensTheGroupsFlyoutToPickFrom) {
    PanelHarness h;
    // Makes a member of group 8 current, so the flyout has exactly one row to mark as selected.
    h.app.select_tool("addAnchor");
    h.step();
    h.right_click("group:8");
    ASSERT_EQ(h.app.ui.tool_flyout, 8U);
    const auto& pen = velmora_tools::catalog::groups()[8];
    // Stops the test if the catalog's group changes, since the labels used below belong to these
    // four tools.
    ASSERT_EQ(pen.size(), 4U);
    for (const auto& tool : pen) {
        ASSERT_TRUE(h.has(tool.label)) << tool.label;
        EXPECT_EQ(h.item(tool.label).selected, tool.id == "addAnchor") << tool.label;
        // Each row starts to the right of the group's button, so the flyout does not cover it.
        EXPECT_GT(h.item(tool.label).rect.min_x, h.item("group:8").rect.max_x);
        EXPECT_FLOAT_EQ(width_of(h.item(tool.label).rect), 210) << "one row per tool, 210 by 24";
        EXPECT_FLOAT_EQ(ui_test::height_of(h.item(tool.label).rect), 24);
    }
    h.click("Delete Anchor Point Tool");
    // Picking a row runs the same command as a click on a group button, and closes the flyout as
    // well.
    EXPECT_EQ(h.calls_of("tool.select").back().params, R"({"tool":"deleteAnchor"})");
    EXPECT_FALSE(h.app.ui.tool_flyout.has_value());
    EXPECT_FALSE(h.has("Delete Anchor Point Tool"));

    // A click outside the panel and the flyout closes it.
    h.right_click("group:8");
    ASSERT_TRUE(h.app.ui.tool_flyout.has_value());
    // This point is far to the right of the 40 point panel and the 210 point flyout.
    h.click_at(700, 600);
    EXPECT_FALSE(h.app.ui.tool_flyout.has_value());
}

TEST(ToolsPanel, MirroredTheFlyoutOpensTowardsTheCanvasAndTheChevronsPointTheWayTheyResize) {
    PanelHarness h;
    h.app.ui.language = "ar";
    h.steps(2);
    EXPECT_TRUE(h.has("double-chevron-left")) << "one column at the right edge grows leftwards";
    h.right_click("group:8");
    ASSERT_EQ(h.app.ui.tool_flyout, 8U);
    const auto& flyout = h.item("flyout:8").rect;
    // In the mirrored layout the flyout lies to the left of its button: its right edge ends 4
    // points before the button's left edge.
    EXPECT_FLOAT_EQ(flyout.max_x, h.item("group:8").rect.min_x - 4);
    for (const auto& tool : velmora_tools::catalog::groups()[8]) {
        EXPECT_LE(h.item(tool.label).rect.max_x, flyout.max_x) << tool.label;
        EXPECT_GE(h.item(tool.label).rect.min_x, flyout.min_x) << tool.label;
    }
    h.click("double-chevron-left");
    EXPECT_TRUE(h.app.ui.tools_double_column);
    // With two columns at the right edge the panel can only shrink towards that edge, so the
    // chevron turns round.
    EXPECT_TRUE(h.has("double-chevron-right"));
}

TEST(ToolsPanel, DoubleClicksOpenTheToolsSettings) {
    const struct {
        const char* tool;
        const char* button;
        const char* dialog;
    } cases[] = {
        {"polygonFrame", "group:10", "polygonSettings"},
        {"rotate", "group:14", "cmd:transform.rotate"},
        {"selection", "group:0", "cmd:transform.move"},
    };
    // A new harness for each case, so a dialog opened by an earlier one cannot satisfy the check.
    for (const auto& c : cases) {
        PanelHarness h;
        h.open_document();
        // A group button acts for the member it shows, so the tool is made current before its
        // button is double-clicked.
        h.app.select_tool(c.tool);
        h.step();
        h.double_click(c.button);
        // Stops here when no dialog opened, because the next line reads through the optional.
        ASSERT_TRUE(h.app.dialog.has_value()) << c.tool;
        EXPECT_EQ(h.app.dialog->id, c.dialog) << c.tool;
    }
}

TEST(ToolsPanel, TheLayoutLineGoesToStandardErrorWhenAsked) {
    PanelHarness h;
    ::setenv("VELMORA_DEBUG_ZAVEDU", "1", 1);
    // Only the one frame drawn between the start and the end of the capture is looked at.
    testing::internal::CaptureStderr();
    h.step();
    const std::string err = testing::internal::GetCapturedStderr();
    ::unsetenv("VELMORA_DEBUG_ZAVEDU");
    // The panel takes x from 0 to 40 and the canvas starts at that same 40. Both end at 883, which
    // is a height of 900 less the 17 points that the column test also takes off at the bottom.
    EXPECT_NE(err.find("tools panel rect [[0 43] - [40 883]] (wanted width 40); remaining [[40 43] - [1440 883]]"),
              std::string::npos)
        << err;
}

TEST(FillStrokeProxy, DefaultsChipZonesAndFormatButtons) {
    PanelHarness h;
    EXPECT_EQ(h.item("proxy_fill").text, "[None]");
    EXPECT_EQ(h.item("proxy_stroke").text, "[Black]");
    // Copies, so the click points stay fixed while the clicks below draw new frames.
    const auto fill = h.item("proxy_fill").rect;
    const auto stroke = h.item("proxy_stroke").rect;
    ASSERT_FALSE(h.app.ui.stroke_in_front);
    // With the fill in front, the part of the stroke chip under it does not bring the stroke forward.
    h.click_at(fill.max_x - 2, fill.max_y - 2);
    EXPECT_FALSE(h.app.ui.stroke_in_front);
    // The lower right corner of the stroke chip sticks out from under the fill chip, so this click
    // does reach the stroke.
    h.click_at(stroke.max_x - 2, stroke.max_y - 2);
    EXPECT_TRUE(h.app.ui.stroke_in_front);
    // With the stroke in front, anywhere on the fill chip brings the fill forward.
    h.click_at(fill.max_x - 2, fill.max_y - 2);
    EXPECT_FALSE(h.app.ui.stroke_in_front);

    h.click("proxy_fmt:0");
    h.click("proxy_fmt:1");
    ASSERT_EQ(h.calls_of("app.formattingAffectsText").size(), 2U);
    // The calls are kept in click order: the first button turns formatting of text off, the second
    // turns it on.
    EXPECT_EQ(h.calls_of("app.formattingAffectsText")[0].params, R"({"on":false})");
    EXPECT_EQ(h.calls_of("app.formattingAffectsText")[1].params, R"({"on":true})");
    for (const char* id : {"proxy_default", "proxy_swap_btn"}) h.click(id);
    EXPECT_EQ(h.calls_of("color.defaultFillStroke").size(), 1U);
    EXPECT_EQ(h.calls_of("color.swapFillStroke").size(), 1U);
}

TEST(FillStrokeProxy, DoubleClickingAChipOpensThePickerWithItsColour) {
    PanelHarness h;
    h.double_click("proxy_stroke");
    // Without a document: black.
    ASSERT_TRUE(h.app.dialog.has_value());
    EXPECT_EQ(h.app.dialog->id, "colorPicker");
    // compact gives JSON text, so the quotes are part of the expected value.
    EXPECT_EQ(ui_test::compact(*h.app.dialog->fields.find("hex")), "\"#000000\"");
}

TEST(FillStrokeProxy, DoubleClickingTheStrokeOfABlueFrameOpensThePickerWithBlue) {
    PanelHarness h;
    h.open_document();
    // The swatch has to exist before object.stroke can refer to it by name. That command names no
    // object, so it works on the frame made just before it.
    ASSERT_TRUE(h.app.run("swatch.create", json(R"({"name": "Blue", "color": "#0000FF"})")));
    ASSERT_TRUE(h.app.run("frame.create", json(R"({"rect": [0, 0, 100, 100]})")));
    auto stroked = h.app.run("object.stroke", json(R"({"swatch": "Blue"})"));
    ASSERT_TRUE(stroked) << stroked.error();
    h.step();
    EXPECT_EQ(h.item("proxy_stroke").text, "Blue");
    // (The pointer lands on whole points; the lower right of the stroke chip is clear of the fill chip.)
    const auto stroke = h.item("proxy_stroke").rect;
    h.double_click_at(stroke.max_x - 2, stroke.max_y - 2);
    ASSERT_TRUE(h.app.dialog.has_value());
    // A missing field becomes 0 here, so the test fails with a readable mismatch and does not read
    // through a null pointer.
    EXPECT_EQ(ui_test::compact(h.app.dialog->fields.find("target") ? *h.app.dialog->fields.find("target") : json("0")),
              "\"stroke\"");
    // The color went in as #0000FF and comes back in lower case.
    EXPECT_EQ(ui_test::compact(*h.app.dialog->fields.find("hex")), "\"#0000ff\"");
    EXPECT_EQ(velmora_ui::toolbar::chip_hex(h.app, "Blue"), "#0000ff");
}

TEST(FillStrokeProxy, TheApplyCellsFollowTheFrontPaint) {
    PanelHarness h;
    // The kinds are 0 for a color, 1 for a gradient and 2 for none. Without a document even
    // "[None]" counts as 0, so the same name gives 2 only after a document is opened.
    EXPECT_EQ(velmora_ui::toolbar::front_paint_kind(h.app, "[None]"), 0) << "no document";
    h.open_document();
    EXPECT_EQ(velmora_ui::toolbar::front_paint_kind(h.app, "[None]"), 2);
    EXPECT_EQ(velmora_ui::toolbar::front_paint_kind(h.app, "[Black]"), 0);
    // One column: the cell of the front paint ("[None]" fill) and a menu of all three.
    EXPECT_EQ(h.item("proxy_apply").text, "Apply None (/)");
    h.right_click("proxy_apply");
    for (const char* entry : {"Apply Color (,)", "Apply Gradient (.)", "Apply None (/)"}) EXPECT_TRUE(h.has(entry)) << entry;
    h.click("Apply Color (,)");
    EXPECT_EQ(h.calls_of("color.applyColor").size(), 1U);
    // Two columns: three cells, the front one selected.
    h.app.ui.tools_double_column = true;
    h.step();
    // The cell numbers follow the paint kinds, so the "[None]" fill in front selects cell 2.
    EXPECT_TRUE(h.item("proxy_apply:2").selected);
    EXPECT_FALSE(h.item("proxy_apply:0").selected);
    h.click("proxy_apply:1");
    EXPECT_EQ(h.calls_of("color.applyGradient").size(), 1U);

    // A frame filled with a gradient: the gradient cell is the front one.
    ASSERT_TRUE(h.app.run("frame.create", json(R"({"rect": [0, 0, 100, 100]})")));
    auto made = h.app.run("object.gradient", json(R"({"stops": [{"location": 0, "color": "#ffffff"},
                                                               {"location": 100, "color": "#000000"}]})"));
    ASSERT_TRUE(made) << made.error();
    // The command reports the name of the swatch it made. The test takes the name from there, as
    // the fill chip shows it and front_paint_kind looks the paint up by it.
    const base::json::Value* swatch = made->find("swatch");
    ASSERT_TRUE(swatch != nullptr && swatch->is_string()) << ui_test::compact(*made);
    h.step();
    EXPECT_EQ(h.item("proxy_fill").text, swatch->as_string());
    EXPECT_EQ(velmora_ui::toolbar::front_paint_kind(h.app, swatch->as_string()), 1);
    // The fill is still in front, so its change from none to a gradient moves the selection from
    // cell 2 to cell 1.
    EXPECT_TRUE(h.item("proxy_apply:1").selected);
}

TEST(ViewControls, TheViewOptionsMenuMarksAndRunsItsItems) {
    PanelHarness h;
    h.open_document();
    // Both switches are set here, so the expected marks do not depend on the defaults.
    h.app.ui.rulers = true;
    h.app.ui.guides = false;
    h.app.ui.shortcuts["view.frameEdges"] = "Cmd+Alt+F";
    h.click("view_options");
    // An item that is on starts with a check mark and two spaces, one that is off with five
    // spaces. The shortcut follows after a tab.
    EXPECT_EQ(h.item("Rulers").text, "\u2713  Rulers\tCmd+R");
    EXPECT_EQ(h.item("Guides").text, "     Guides\tCmd+;");
    // Compares only from the tab on, so it does not matter whether frame edges are switched on.
    EXPECT_EQ(h.item("Frame Edges").text.substr(h.item("Frame Edges").text.find('\t')), "\tCmd+H")
        << "the stored shortcut, not the user's";
    // An item without a shortcut has no tab either.
    EXPECT_EQ(h.item("Smart Guides").text.find('\t'), std::string::npos);
    h.click("Guides");
    EXPECT_EQ(h.calls_of("view.guides").size(), 1U);
    // The command gets no target state, so the menu does not say whether guides should be on or
    // off.
    EXPECT_EQ(h.calls_of("view.guides")[0].params, "{}");
    EXPECT_FALSE(h.has("Rulers")) << "the menu closed";
}

TEST(ViewControls, ScreenModeButtonsInOneAndTwoColumns) {
    PanelHarness h;
    h.open_document();
    h.app.ui.screen_mode = velmora_ui::ScreenMode::Bleed;
    h.step();
    // In one column a single button stands for all modes. As the mode is Bleed, it offers the way
    // back to Normal.
    EXPECT_EQ(h.item("screen_mode").text, "Normal (W)");
    EXPECT_FALSE(h.has("screen_normal"));
    h.right_click("screen_mode");
    for (const char* mode : {"Normal", "Preview", "Bleed", "Slug", "Presentation"}) EXPECT_TRUE(h.has(mode)) << mode;
    h.click("Slug");
    EXPECT_EQ(h.calls_of("view.screenMode").back().params, R"({"mode":"slug"})");
    // Puts the mode back after the pick of Slug, so the click below again starts from Bleed.
    h.app.ui.screen_mode = velmora_ui::ScreenMode::Bleed;
    h.step();
    h.click("screen_mode");
    // In one column a plain click toggles the preview and does not name a mode.
    EXPECT_EQ(h.calls_of("view.togglePreview").size(), 1U);

    h.app.ui.screen_mode = velmora_ui::ScreenMode::Bleed;
    h.app.ui.tools_double_column = true;
    h.step();
    EXPECT_TRUE(h.item("screen_mode").selected);
    // With two columns Normal has a button of its own, and the other button is selected for Bleed.
    // That is also why its menu below leaves Normal out.
    EXPECT_FALSE(h.item("screen_normal").selected);
    h.right_click("screen_mode");
    EXPECT_FALSE(h.has("Normal"));
    for (const char* mode : {"Preview", "Bleed", "Slug", "Presentation"}) EXPECT_TRUE(h.has(mode)) << mode;
    h.click_at(5, 890);  // away, closing the menu
    // The pick of Slug is still among the recorded calls and would spoil the count of one below.
    h.calls.clear();
    h.click("screen_mode");
    ASSERT_EQ(h.calls_of("view.screenMode").size(), 1U);
    // Unlike in one column, the click names its mode: it asks for preview, although the current
    // mode is Bleed.
    EXPECT_EQ(h.calls_of("view.screenMode")[0].params, R"({"mode":"preview"})");
    h.click("screen_normal");
    EXPECT_EQ(h.calls_of("view.screenMode").back().params, R"({"mode":"normal"})");
}

}  // namespace

namespace {

// The harness types into a field as a user does: click, characters, Enter.
TEST(PanelHarnessInput, TypingIntoANumberFieldSetsItsValue) {
    PanelHarness h;
    std::optional<double> set;
    // Runs inside the harness's frames, so the field is built anew with the value 4 each time.
    // What was typed is known only from the outcome of the frame that commits it, so it is kept in
    // `set` outside the callback.
    h.also_draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(600, 300));
        ImGui::Begin("##harness_field", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        velmora_ui::widgets::NumField field;
        field.value = 4;
        field.salt = "harness_width";
        field.kind = velmora_ui::widgets::NumKind::plain("", 0);
        const auto outcome = field.show_or_clear();
        if (outcome.set()) set = outcome.value;
        ImGui::End();
    };
    // A window that sizes itself needs a frame to measure its content, so the field is looked up
    // after the second one.
    h.steps(2);
    EXPECT_EQ(h.item("harness_width").text, "4");
    h.click("harness_width");
    h.type("12");
    h.press_key(ImGuiKey_Enter);
    ASSERT_TRUE(set.has_value());
    // The typed text replaces the old value; had it been added to the 4, the result would not be
    // 12.
    EXPECT_DOUBLE_EQ(*set, 12);
}

}  // namespace
