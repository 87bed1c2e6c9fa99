// Every panel's controls are its Tab stops, by way of the shared widgets the panels draw them with: each
// control found in the draw lists lies in a stop the panel reports, and Tab walks the stops in drawing order.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <set>
#include <string>
#include <vector>

#include "ui/panel_docking.hpp"
#include "ui/panel_docking_area.hpp"
#include "ui/tests/panel_harness.hpp"
#include "ui/tests/text_frame_fixture.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace {

using ui_test::Object;
using ui_test::PanelHarness;
namespace panel_focus = velmora_ui::widgets::panel_focus;

constexpr const char* kPanelWindow = "panel stops";

// The panel's stops as the last frame drew them last (the sweep's window comes after the application's dock).
std::vector<panel_focus::Stop> stops_of(std::string_view panel) {
    std::vector<panel_focus::Stop> found;
    for (const panel_focus::PanelStops& drawn : panel_focus::drawn_stops())
        if (drawn.panel == panel) found = drawn.stops;
    return found;
}

// Where a box lies, for a failure: the probed item whose rectangle holds its centre.
std::string near(const PanelHarness& h, const std::array<float, 4>& box) {
    const float x = (box[0] + box[2]) / 2;
    const float y = (box[1] + box[3]) / 2;
    std::string name = "(" + std::to_string(static_cast<int>(box[0])) + ", " + std::to_string(static_cast<int>(box[1])) +
                       ")-(" + std::to_string(static_cast<int>(box[2])) + ", " + std::to_string(static_cast<int>(box[3])) + ")";
    for (const velmora_ui::kit::probe::Item& item : h.drawn.items)
        if (x >= item.rect.min_x && x <= item.rect.max_x && y >= item.rect.min_y && y <= item.rect.max_y)
            return name + " \"" + item.id + "\"";
    return name;
}

// Every panel of the catalogue, drawn over a document with a caret in a text frame and then with a rectangle
// selected.
TEST(PanelStops, EveryPanelsControlsAreItsStopsAndTabWalksThemInOrder) {
    PanelHarness h;
    (void)ui_test::text_frame_with_caret(h, "Ideas and words");
    const velmora_ui::theme::Tokens tokens = velmora_ui::theme::Tokens::get(ImGui::GetCurrentContext());
    // The fields and outlines the shared widgets draw in, beside the toolkit's own frame and button colours.
    const std::vector<ImU32> control_colours = {velmora_ui::kit::to_imgui(tokens.field),
                                                velmora_ui::kit::to_imgui(tokens.control_border)};
    std::set<std::string> with_stops;
    // With the caret in the text, then with a rectangle selected.
    for (int pass = 0; pass < 2; ++pass)
    for (const velmora_ui::panel_docking::PanelRow& row : velmora_ui::panel_docking::PANELS) {
        const std::string panel(row.id);
        SCOPED_TRACE(panel + (pass == 0 ? " (caret in text)" : " (a rectangle selected)"));
        if (pass == 1 && &row == &velmora_ui::panel_docking::PANELS.front()) {
            auto made = h.app.run("frame.create", ui_test::json(R"({"rect": [72, 400, 300, 600], "content": "unassigned"})"));
            ASSERT_TRUE(made.has_value()) << made.error();
            ASSERT_TRUE(h.app.run("selection.set", Object{{"ids", base::json::Array{*made->find("id")}}}).has_value());
        }
        h.draw_panel(panel, kPanelWindow);
        h.steps(3);
        const std::vector<panel_focus::Stop> stops = stops_of(panel);
        const auto within = [](const std::array<float, 4>& box, float x, float y) {
            return x >= box[0] - 1 && x <= box[0] + box[2] + 1 && y >= box[1] - 1 && y <= box[1] + box[3] + 1;
        };
        for (const std::array<float, 4>& frame :
             ui_test::drawn_control_frames(ImGui::FindWindowByName(kPanelWindow), control_colours)) {
            const float x = (frame[0] + frame[2]) / 2;
            const float y = (frame[1] + frame[3]) / 2;
            // A disabled control (a field the selection gives no value) is no stop.
            if (std::ranges::any_of(h.drawn.items, [&](const auto& item) {
                    return !item.enabled && x >= item.rect.min_x && x <= item.rect.max_x && y >= item.rect.min_y &&
                           y <= item.rect.max_y;
                }))
                continue;
            EXPECT_TRUE(std::ranges::any_of(stops, [&](const auto& stop) { return within(stop.box, x, y); }))
                << "the " << panel << " panel's control at " << near(h, frame) << " is no stop";
        }
        if (stops.empty()) continue;
        with_stops.insert(panel);
        // From the first stop, Tab walks every stop in order and round to the first again.
        panel_focus::hold(panel, stops.front().id);
        std::vector<std::uint32_t> walked;
        for (std::size_t i = 0; i < stops.size(); ++i) {
            h.press_key(ImGuiKey_Tab);
            walked.push_back(panel_focus::holder().second);
        }
        std::vector<std::uint32_t> wanted;
        for (std::size_t i = 1; i < stops.size(); ++i) wanted.push_back(stops[i].id);
        wanted.push_back(stops.front().id);
        EXPECT_EQ(walked, wanted);
        ImGui::ClearActiveID();
        panel_focus::hold("", 0);
    }
    h.also_draw = nullptr;
    EXPECT_GE(with_stops.size(), 33U);
}

// The keyboard in one panel as a person meets it: a click on a numeric field gives it the focus, Tab takes the
// focus (and the keyboard) on to the next stop and Shift+Tab back; Space presses a button that holds the focus;
// while a panel's control holds it, Tab is the panel's and does not hide the panels, and a click elsewhere lets go.
TEST(PanelStops, TabWalksAClickedPanelAndSpacePressesTheStopHoldingTheFocus) {
    PanelHarness h;
    (void)ui_test::text_frame_with_caret(h, "Ideas and words");
    h.draw_panel("paragraph", kPanelWindow);
    h.steps(3);
    const std::vector<panel_focus::Stop> stops = stops_of("paragraph");
    const auto field = std::ranges::find_if(stops, [](const panel_focus::Stop& stop) { return stop.editor; });
    ASSERT_NE(field, stops.end());
    ASSERT_NE(field + 1, stops.end());
    const auto centre = [](const panel_focus::Stop& stop) {
        return ImVec2(stop.box[0] + stop.box[2] / 2, stop.box[1] + stop.box[3] / 2);
    };
    const auto editing = [](std::string_view id) {
        for (const auto& drawn : velmora_ui::widgets::drawn_num_fields())
            if (drawn.id == id && drawn.editing) return true;
        return false;
    };
    h.click_at(centre(*field).x, centre(*field).y);
    EXPECT_EQ(panel_focus::holder().second, field->id);
    EXPECT_TRUE(editing(field->label));
    h.press_key(ImGuiKey_Tab);
    h.steps(2);  // the field reached takes the keyboard in the next frames
    EXPECT_EQ(panel_focus::holder().second, (field + 1)->id);
    EXPECT_FALSE(editing(field->label));
    if ((field + 1)->editor) {
        EXPECT_TRUE(editing((field + 1)->label));
    }
    ImGui::GetIO().KeyShift = true;
    h.press_key(ImGuiKey_Tab);
    ImGui::GetIO().KeyShift = false;
    h.steps(2);
    EXPECT_EQ(panel_focus::holder().second, field->id);
    EXPECT_TRUE(editing(field->label)) << "Shift+Tab gives the field the keyboard again";

    // Space presses the button holding the focus, as a click does.
    const auto button = std::ranges::find_if(stops, [](const panel_focus::Stop& stop) { return stop.label == "align-center"; });
    ASSERT_NE(button, stops.end());
    ImGui::ClearActiveID();
    panel_focus::hold("paragraph", button->id);
    h.step();
    h.calls.clear();
    h.press_key(ImGuiKey_Space);
    h.step();
    ASSERT_FALSE(h.calls.empty()) << "Space presses the Align Center button";
    EXPECT_NE(h.calls.front().params.find("center"), std::string::npos) << h.calls.front().params;

    // Under a dialog, Tab is the dialog's: the panel's focus stays where it is.
    panel_focus::hold("paragraph", field->id);
    ASSERT_TRUE(h.app.run("app.newDocumentDialog", Object{}).has_value());
    h.steps(3);
    ASSERT_TRUE(h.app.dialog.has_value());
    h.press_key(ImGuiKey_Tab);
    EXPECT_EQ(panel_focus::holder().second, field->id);
    h.app.dialog.reset();
    h.steps(2);
    panel_focus::hold("paragraph", button->id);
    h.step();

    // Tab reaches the panel, not the shortcut that hides the panels; after a click on the canvas it hides them.
    const auto tab = [&h] {
        h.frame.input = {velmora_ui::KeyEvent{velmora_ui::Key::Tab, true, false, {}}};
        h.step();
        h.frame.input.clear();
        h.step();
    };
    tab();
    EXPECT_EQ(h.app.ui.hidden_panels, 0);
    ASSERT_TRUE(h.app.canvas_rect.has_value());
    h.click_at(h.app.canvas_rect->min_x + 30, h.app.canvas_rect->max_y - 30);
    EXPECT_EQ(panel_focus::holder().second, 0U);
    tab();
    EXPECT_EQ(h.app.ui.hidden_panels, 1);
}

}  // namespace
