// The Contextual Task Bar: where it goes, when it shows, its grip and More
// menu, and its text and object controls, driven through the panel harness.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "doc/document/document.hpp"
#include "ui/tests/panel_harness.hpp"
#include "ui/taskbar/taskbar.hpp"

namespace {

using ui_test::json;
using ui_test::PanelHarness;
using velmora_ui::WindowRect;
using velmora_ui::taskbar::BarPos;

// Positions are the bar's top-left corner, for a bar 420 wide and 36 high. The first case traces
// as follows: the selection's centre 500 less half the width 210 gives x 290, and its bottom 300
// plus 14 gives y 314.
TEST(TaskBarPlacement, FollowsTheSelectionWithinTheCanvas) {
    using velmora_ui::taskbar::following_position;
    const WindowRect canvas{100, 100, 900, 700};
    struct Case {
        const char* what;
        WindowRect selection;
        BarPos want;
    };
    // Below the selection comes first, then above it, then the canvas top. With the bottom at 680
    // the bar would end at 680 + 14 + 36 = 730, past the canvas bottom 700, so it goes above at
    // 600 - 14 - 36 = 550. For the full-height selection above would be 100 - 14 - 36 = 50,
    // outside the canvas, so y is 100 + 8 = 108. Sideways the centred x is held between 100 + 8 =
    // 108 and 900 - 8 - 420 = 472.
    const Case cases[] = {
        {"14 under the selection, centred", {400, 200, 600, 300}, {290, 314}},
        {"14 above near the bottom", {400, 600, 600, 680}, {290, 550}},
        {"8 below the top when the selection fills the height", {400, 100, 600, 700}, {290, 108}},
        {"the right edge 8 inside", {850, 200, 900, 300}, {472, 314}},
        {"the left edge 8 inside", {90, 200, 110, 300}, {108, 314}},
    };
    for (const Case& c : cases) EXPECT_EQ(following_position(canvas, c.selection, 420), c.want) << c.what;
    // A canvas too small: 8 inside the left edge, 44 above the bottom edge.
    EXPECT_EQ(following_position({0, 0, 300, 40}, {100, 0, 200, 40}, 420), (BarPos{8, -4}));
}

// A pin is an offset from the canvas corner, not a window position, so the same pin gives another
// place once the canvas moves. The limits are applied after the corner is added.
TEST(TaskBarPlacement, APinFollowsTheCanvasAndStaysInside) {
    using velmora_ui::taskbar::pinned_position;
    EXPECT_EQ(pinned_position({100, 100, 900, 700}, {10, 10}, 420), (BarPos{110, 110}));
    EXPECT_EQ(pinned_position({300, 50, 1100, 650}, {10, 10}, 420), (BarPos{310, 60})) << "moves with the canvas";
    // A pin far outside is held 8 inside the right edge, 900 - 8 - 420 = 472, and 44 above the
    // bottom, 700 - 44 = 656, which is the bar's height 36 plus 8.
    EXPECT_EQ(pinned_position({100, 100, 900, 700}, {2000, 2000}, 420), (BarPos{472, 656}));
    EXPECT_EQ(pinned_position({100, 100, 900, 700}, {-50, -50}, 420), (BarPos{108, 108}));
    // The limits cross on this canvas: the largest x would be 300 - 8 - 420 = -128 and the largest
    // y 40 - 44 = -4, both under the smallest value 8. A pinned bar takes 8, while a bar following
    // the selection takes y -4 on a canvas of this size.
    EXPECT_EQ(pinned_position({0, 0, 300, 40}, {10, 10}, 420), (BarPos{8, 8})) << "the top-left limits win";
}

// A document with one frame created (selected) and drawn.
struct TaskBar {
    PanelHarness h;
    // The default frame has no content, so it counts as a plain shape; tests of the text controls
    // pass their own frame JSON. The check is an EXPECT because a gtest ASSERT returns from its
    // function and cannot be used in a constructor.
    explicit TaskBar(std::string_view frame = R"({"rect": [72, 72, 216, 144]})") {
        h.open_document();
        auto made = h.app.run("frame.create", json(frame));
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
        h.step();
    }
    // Dereferences an optional, so it needs the step the constructor has already run.
    [[nodiscard]] WindowRect canvas() const { return *h.app.canvas_rect; }
};

// The bar is centred by its width, which is not known until it has been drawn once. The first
// frame therefore assumes 420, and later frames use the width measured from the drawn bar.
TEST(TaskBar, TheFirstFrameIsPlacedWithTheWidth420AndLaterOnesWithTheDrawnWidth) {
    TaskBar b;
    PanelHarness& h = b.h;
    ASSERT_TRUE(h.app.canvas.task_bar_anchor);
    const auto& anchor = *h.app.canvas.task_bar_anchor;
    const float centre = (anchor[0].x + anchor[1].x) / 2;
    ASSERT_TRUE(h.app.ui.task_bar_shown);
    // The remembered position is relative to the canvas corner, hence the subtraction of min_x;
    // 210 is half the assumed width.
    EXPECT_FLOAT_EQ((*h.app.ui.task_bar_shown)[0], centre - 210 - b.canvas().min_x);
    EXPECT_FLOAT_EQ((*h.app.ui.task_bar_shown)[1], anchor[1].y + 14 - b.canvas().min_y);
    h.steps(3);
    const float width = ui_test::width_of(h.item("task_bar").rect);
    // If the drawn width happened to be 420, the next check could not tell the measured width from
    // the assumed one.
    EXPECT_NE(width, 420);
    EXPECT_NEAR((*h.app.ui.task_bar_shown)[0], centre - width / 2 - b.canvas().min_x, 0.01);

    // The row is 36 high and every control in it, all lower than that, sits centred in it (to the whole point
    // the row's cursor rounds to; a field's arrow halves are parts of it).
    const auto bar = h.item("task_bar").rect;
    EXPECT_FLOAT_EQ(ui_test::height_of(bar), 36);
    int controls = 0;
    for (const auto& item : h.drawn.items) {
        // Skips the bar itself, items with a colon in their id, which are parts of a field, and
        // items not wholly inside the bar's rectangle, which belong to other panels.
        if (item.id == "task_bar" || item.id.find(':') != std::string::npos || item.rect.min_x < bar.min_x || item.rect.max_x > bar.max_x ||
            item.rect.min_y < bar.min_y || item.rect.max_y > bar.max_y)
            continue;
        ++controls;
        EXPECT_LE(std::abs((item.rect.min_y + item.rect.max_y) / 2 - (bar.min_y + bar.max_y) / 2), 1.5F) << item.id;
    }
    // Keeps the loop from passing by matching nothing.
    EXPECT_GT(controls, 2);
}

TEST(TaskBar, NoBarWithoutASelectionOrWhenHidden) {
    TaskBar b;
    PanelHarness& h = b.h;
    h.steps(2);
    EXPECT_TRUE(h.has("task_bar"));
    // Hiding is a setting separate from the selection: the frame stays selected here, and turning
    // the setting back on before clearing the selection shows that an empty selection is enough to
    // remove the bar.
    h.app.ui.task_bar = false;
    h.step();
    EXPECT_FALSE(h.has("task_bar"));
    h.app.ui.task_bar = true;
    h.app.session.active_doc()->selection.items.clear();
    h.step();
    EXPECT_FALSE(h.has("task_bar"));
}

// The toolkit frees the buffers of a window left undrawn for a while (its ID stack among them): a
// selection made after a long spell without one draws the bar again.
TEST(TaskBar, ComesBackAfterAWhileWithoutASelection) {
    TaskBar b;
    PanelHarness& h = b.h;
    h.steps(2);
    ASSERT_TRUE(h.has("task_bar"));
    auto& selection = h.app.session.active_doc()->selection;
    // A copy, since the selection itself is emptied on the next line and put back later.
    const auto selected = selection.items;
    selection.items.clear();
    // The bar must go undrawn for a step first, because ImGui does not compact a window that was
    // active in the previous frame.
    h.step();
    ImGuiIO& io = ImGui::GetIO();
    const float frame_time = io.DeltaTime;
    // One overlong frame stands in for the long wait: ImGui frees a window's buffers once it has
    // been idle for longer than ConfigMemoryCompactTimer. The real frame time is put back right
    // after.
    io.DeltaTime = io.ConfigMemoryCompactTimer + 1;
    h.step();
    io.DeltaTime = frame_time;
    const ImGuiContext& g = *h.gui.get();
    // The toolkit's window name begins with task_bar and its hidden ## part, so the prefix finds
    // the window whatever follows.
    const auto bar = std::ranges::find_if(g.Windows, [](const ImGuiWindow* window) {
        return std::string_view(window->Name).starts_with("task_bar##");
    });
    ASSERT_NE(bar, g.Windows.end());
    // Without this precondition the rest could pass on a window whose buffers were never freed.
    ASSERT_TRUE((*bar)->MemoryCompacted) << "the toolkit freed the idle bar's buffers";
    selection.items = selected;
    h.steps(2);
    ASSERT_TRUE(h.has("task_bar"));
    // Its grip is known as before: a drag of it whose pointer runs ahead of the bar keeps the bar drawn.
    const auto& grip = h.item("task_bar_grip").rect;
    const float x = (grip.min_x + grip.max_x) / 2;
    const float y = (grip.min_y + grip.max_y) / 2;
    h.point_at(x, y);
    io.MouseDown[0] = true;
    h.step();
    // 120 down is well outside a bar 36 high, so the bar stays drawn because its grip holds the
    // press, not because the pointer is over it.
    h.point_at(x, y + 120);
    EXPECT_TRUE(h.has("task_bar"));
    io.MouseDown[0] = false;
    h.step();
}

TEST(TaskBar, EachPaneOfASplitViewDrawsItsOwnBar) {
    TaskBar b;
    PanelHarness& h = b.h;
    h.app.split_view = true;
    h.steps(4);
    // Both panes show the same document and selection, so both draw a bar under the same id.
    EXPECT_EQ(h.drawn.count("task_bar"), 2U);
    // Only the active pane's bar is remembered: the left one.
    float left = 1e9F;
    for (const auto& item : h.drawn.items)
        if (item.id == "task_bar") left = std::min(left, item.rect.min_x);
    ASSERT_TRUE(h.app.ui.task_bar_shown);
    // The remembered position is relative to canvas_rect, so adding its min_x turns it back into
    // window coordinates, to compare with the leftmost drawn bar.
    EXPECT_FLOAT_EQ((*h.app.ui.task_bar_shown)[0] + h.app.canvas_rect->min_x, left);
}

TEST(TaskBar, PressingOnTheCanvasHidesItUntilRelease) {
    TaskBar b;
    PanelHarness& h = b.h;
    h.steps(2);
    // A press on the frame itself, as to move it.
    const auto& frame = *h.app.canvas.task_bar_anchor;
    // The middle of the selected frame is on the canvas and clear of the bar, which stands outside
    // the selection.
    h.point_at((frame[0].x + frame[1].x) / 2, (frame[0].y + frame[1].y) / 2);
    ImGui::GetIO().MouseDown[0] = true;
    h.step();
    h.step();
    EXPECT_FALSE(h.has("task_bar"));
    ImGui::GetIO().MouseDown[0] = false;
    h.step();
    h.step();
    EXPECT_TRUE(h.has("task_bar"));
    // Pressing inside the bar does not hide it.
    h.hover("task_bar_more");
    ImGui::GetIO().MouseDown[0] = true;
    h.step();
    EXPECT_TRUE(h.has("task_bar"));
    ImGui::GetIO().MouseDown[0] = false;
    h.step();
}

// The pin must move by the full pointer travel. Three moves of 10 and 5 add up to 30 and 15,
// measured from where the bar was before the press.
TEST(TaskBar, DraggingTheGripPinsTheBar) {
    TaskBar b;
    PanelHarness& h = b.h;
    h.steps(2);
    const auto& grip = h.item("task_bar_grip").rect;
    const float x = (grip.min_x + grip.max_x) / 2;
    const float y = (grip.min_y + grip.max_y) / 2;
    // A copy taken before the press, because the remembered position changes as the bar is
    // dragged.
    const auto before = *h.app.ui.task_bar_shown;
    h.point_at(x, y);
    ImGui::GetIO().MouseDown[0] = true;
    h.step();
    for (int i = 1; i <= 3; ++i) h.point_at(x + 10.0F * static_cast<float>(i), y + 5.0F * static_cast<float>(i));
    EXPECT_TRUE(h.has("task_bar")) << "its own grip keeps it drawn while the button is held";
    ImGui::GetIO().MouseDown[0] = false;
    h.step();
    ASSERT_FALSE(h.calls_of("window.taskBarPin").empty());
    ASSERT_TRUE(h.app.ui.task_bar_pin);
    EXPECT_NEAR((*h.app.ui.task_bar_pin)[0], before[0] + 30, 0.01);
    EXPECT_NEAR((*h.app.ui.task_bar_pin)[1], before[1] + 15, 0.01);
}

TEST(TaskBar, TheMoreMenuPinsWhereTheBarIsResetsAndHides) {
    TaskBar b;
    PanelHarness& h = b.h;
    h.steps(2);
    h.click("task_bar_more");
    // The three leading spaces take the place of the check mark, which appears below once the bar
    // is pinned. Reset is disabled for as long as there is no pin to drop.
    EXPECT_EQ(h.item("Pin Bar Position").text, "   Pin Bar Position");
    EXPECT_FALSE(h.item("Reset Bar Position").enabled);
    const auto shown = *h.app.ui.task_bar_shown;
    h.click("Pin Bar Position");
    ASSERT_EQ(h.calls_of("window.taskBarPin").size(), 1U);
    // rfind with position 0 can match at the start alone, so this is a prefix test; the
    // coordinates after it depend on the layout and are compared through the pin instead.
    EXPECT_EQ(h.calls_of("window.taskBarPin")[0].params.rfind("{\"at\":[", 0), 0U);
    EXPECT_NE(h.calls_of("window.taskBarPin")[0].params.find("\"on\":true"), std::string::npos);
    ASSERT_TRUE(h.app.ui.task_bar_pin);
    // Pinning from the menu must not move the bar: the pin equals the position it was shown at, in
    // the same canvas-relative coordinates.
    EXPECT_EQ(*h.app.ui.task_bar_pin, shown);
    h.click("task_bar_more");
    EXPECT_EQ(h.item("Pin Bar Position").text, "\u2713 Pin Bar Position");
    EXPECT_TRUE(h.item("Reset Bar Position").enabled);
    h.click("Reset Bar Position");
    EXPECT_EQ(h.calls_of("window.taskBarReset").size(), 1U);
    EXPECT_FALSE(h.app.ui.task_bar_pin);
    h.click("task_bar_more");
    h.click("Hide Bar");
    EXPECT_FALSE(h.app.ui.task_bar);
    EXPECT_FALSE(h.has("task_bar"));
}

TEST(TaskBar, TextControlsForACaretOrALoneTextFrameObjectControlsForTwo) {
    TaskBar b(R"({"rect": [72, 72, 216, 144], "content": "text", "text": "Hi", "caret": true})");
    PanelHarness& h = b.h;
    h.steps(2);
    EXPECT_TRUE(h.has("tb_family"));
    EXPECT_FALSE(h.has("fit_text")) << "no Fit Text while the text is edited";
    auto* state = h.app.session.active_doc();
    const auto frame = state->doc->spreads[0]->items.back()->id;
    // Swaps the caret for a selection of the frame itself. The text selection has to go, as a
    // caret keeps Fit Text away.
    state->selection.text.reset();
    state->selection.items = {frame};
    h.steps(4);  // the bar settles at its new width
    ASSERT_TRUE(h.has("fit_text"));
    EXPECT_LT(h.item("fit_text").rect.max_x, h.item("tb_family").rect.min_x) << "Fit Text comes first";
    // Empties the record so that at(0) and at(1) below count from the first press of Fit Text.
    h.calls.clear();
    h.click("fit_text");
    // The button itself sends heightOnly; the other modes are reached through the menu beside it.
    EXPECT_EQ(h.calls_of("object.textFrameOptions").at(0).params, R"({"autoSize":"heightOnly"})");
    h.click("fit_text_menu");
    for (const char* entry : {"Off", "Height Only", "Width Only", "Height and Width"}) EXPECT_TRUE(h.has(entry));
    h.click("Width Only");
    EXPECT_EQ(h.calls_of("object.textFrameOptions").at(1).params, R"({"autoSize":"widthOnly"})");

    ASSERT_TRUE(h.app.run("frame.create", json(R"({"rect": [300, 300, 400, 400], "content": "text"})")));
    state = h.app.session.active_doc();
    state->selection.text.reset();
    // Both frames hold text, yet two selected items bring up the object controls: the text
    // controls need a single text frame or a caret.
    state->selection.items = {frame, state->doc->spreads[0]->items.back()->id};
    h.steps(2);
    EXPECT_FALSE(h.has("tb_family"));
    EXPECT_TRUE(h.has("Group"));
}

// Every edit here sends one attribute, not the whole set shown, so a change of alignment or size
// leaves the other attributes of the text alone.
TEST(TaskBar, TextControlsShowTheAttributesAndSendTheirOwnKey) {
    TaskBar b(R"({"rect": [72, 72, 216, 144], "content": "text", "text": "Hi", "caret": true})");
    PanelHarness& h = b.h;
    ASSERT_TRUE(h.app.run("type.char", json(R"({"attrs": {"fontStyle": "Nonesuch", "fill": "[Paper]"}})")));
    ASSERT_TRUE(h.app.run("type.para", json(R"({"attrs": {"align": "centerJustified"}})")));
    h.steps(2);
    h.calls.clear();
    EXPECT_EQ(h.item("tb_style").text, "Nonesuch") << "a style the family lacks is still shown";
    EXPECT_EQ(h.item("Task Bar fill").text, "[Paper]");
    h.hover("Task Bar fill");
    EXPECT_EQ(h.drawn.tooltips.back(), "Fill: [Paper]");
    h.click("tb_align");
    // The paragraph is centerJustified, which is none of the five entries, so no entry may be
    // marked as the current one.
    for (const char* entry : {"Align Left", "Align Center", "Align Right", "Justify", "Justify All"})
        EXPECT_FALSE(h.item(entry).selected) << entry;
    h.click("Align Right");
    EXPECT_EQ(h.calls_of("type.para").at(0).params, R"({"attrs":{"align":"right"}})");
    h.click("tb_size");
    h.type("5000");
    h.press_key(ImGuiKey_Enter);
    // The typed 5000 is cut to the field's upper limit of 1296 before it is sent.
    EXPECT_EQ(h.calls_of("type.char").at(0).params, R"({"attrs":{"size":1296.0}})") << "limited by the field";
    h.click("frame-options");
    ASSERT_TRUE(h.app.dialog);
    EXPECT_EQ(h.app.dialog->id, "textFrameOptions");
}

TEST(TaskBar, ObjectControlsForAShapeAGraphicFrameAndTwoItems) {
    TaskBar b;
    PanelHarness& h = b.h;
    h.steps(2);
    // The default frame has no graphic and is alone, so neither the fitting controls nor Group has
    // anything to act on.
    EXPECT_FALSE(h.has("fit-fill"));
    EXPECT_FALSE(h.has("Group"));
    EXPECT_EQ(h.item("Task Bar fill").text, "[None]");
    // Fixes the order from left to right: stroke swatch, stroke weight, then the objalign
    // controls.
    EXPECT_LT(h.item("Task Bar stroke").rect.max_x, h.item("tb_sw").rect.min_x);
    EXPECT_LT(h.item("tb_sw").rect.max_x, h.item("objalign-top").rect.min_x);
    h.calls.clear();
    h.click("tb_sw");
    h.type("0.5");
    h.press_key(ImGuiKey_Enter);
    EXPECT_EQ(h.calls_of("object.stroke").at(0).params, R"({"weight":0.5})");
    h.click("tb_sw");
    h.type("900");
    h.press_key(ImGuiKey_Enter);
    // 900 is over the limit of this field and goes out as 800.
    EXPECT_EQ(h.calls_of("object.stroke").at(1).params, R"({"weight":800.0})");
    h.click("Task Bar fill");
    h.click("[Paper]");
    EXPECT_EQ(h.calls_of("object.fill").at(0).params, R"({"swatch":"[Paper]"})");
    h.click("objalign-bottom");
    // Despite its id, this control changes the stacking order: a press runs object.sendToBack
    // once.
    EXPECT_EQ(h.calls_of("object.sendToBack").size(), 1U);

    // A frame holding a placed graphic.
    ASSERT_TRUE(h.app.run("frame.create", json(R"({"rect": [300, 300, 400, 400], "content": "graphic"})")));
    // The graphic is written straight into the document through make_mut instead of being placed
    // by a command, so no image file is needed.
    auto& spread = h.app.session.active_doc()->doc.make_mut().spreads.mut(0).make_mut();
    spread.items.back().make_mut().content = velmora_doc::item::Graphic{.asset = 1, .size = {100, 100}};
    h.steps(2);
    ASSERT_TRUE(h.has("fit-fill"));
    EXPECT_LT(h.item("fit-center").rect.max_x, h.item("Task Bar fill").rect.min_x) << "fitting comes first";
    auto* state = h.app.session.active_doc();
    // The new frame was left selected by its creation; adding the first frame makes the two items
    // that Group needs.
    state->selection.items.push_back(state->doc->spreads[0]->items.front()->id);
    h.steps(4);  // the bar settles at its new width
    h.click("Group");
    EXPECT_EQ(h.calls_of("object.group").size(), 1U);
}

}  // namespace
