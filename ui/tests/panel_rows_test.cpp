// The underline and strikethrough colour rows and the Pathfinder button row
// spacing, drawn in a window of their own over the application.
#include <gtest/gtest.h>

#include "ui/panels/properties/panel_rows.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::json;
using ui_test::PanelHarness;

// Draws `body` in a window at (600, 300) every frame.
void rows_host(PanelHarness& h, std::function<void()> body) {
    // The closure owns `body` and runs on every later frame, after this function has returned, so
    // anything a body captures by reference must outlive the frames the test steps.
    h.also_draw = [body = std::move(body)] {
        ImGui::SetNextWindowPos(ImVec2(600, 300));
        ImGui::SetNextWindowSize(ImVec2(260, 200));
        ImGui::Begin("rows_host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
    };
    // Draws the rows before returning, so a caller can read items or click at once.
    h.steps(2);
}

TEST(LineColorRow, ShowsTheLinesSwatchOrTheTextColor) {
    PanelHarness h;
    h.open_document();
    base::json::Value chars;
    // `chars` is captured by reference, so a value assigned later shows in the next frame without
    // hosting the rows again.
    rows_host(h, [&] {
        velmora_ui::panels::properties::line_color_row(h.app, chars, "underline");
        velmora_ui::panels::properties::line_color_row(h.app, chars, "strikethrough");
    });
    // Each case pairs the attributes with the swatch text expected: a missing, empty or non-string
    // colour, or attributes that are no object, give "", while an unlisted name such as "Gone" is
    // shown as it stands.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"underlineColor": "[Black]"})", "[Black]"},  {R"({})", ""},
        {R"({"underlineColor": ""})", ""},                {R"({"underlineColor": 3})", ""},
        {R"({"underlineColor": null})", ""},              {R"({"underlineColor": "Gone"})", "Gone"},
        {R"([1, 2])", ""},
    };
    for (const auto& [given, current] : cases) {
        chars = json(given);
        // The probed items are those of the last frame drawn, so the rows must be redrawn before
        // they are compared.
        h.step();
        EXPECT_EQ(h.item("underlinec").text, current) << given;
        // An empty `current` ends at its first character, so "" expects "(Text Color)" and
        // "[Black]" expects itself.
        EXPECT_EQ(h.item("underlinec:name").text, *current ? current : "(Text Color)") << given;
        // No case sets a strikethrough colour, so this row must not pick up the underline's.
        EXPECT_EQ(h.item("strikethroughc:name").text, "(Text Color)") << given;
    }
}

TEST(LineColorRow, APickSetsOnlyItsOwnKeyOnce) {
    PanelHarness h;
    h.open_document();
    // The underline keys are there to show up in the exact parameters compared below if the pick
    // sent more than its own key.
    const base::json::Value chars = json(R"({"underlineColor": "[Black]", "underlineTint": 0.5})");
    rows_host(h, [&] {
        velmora_ui::panels::properties::line_color_row(h.app, chars, "underline");
        velmora_ui::panels::properties::line_color_row(h.app, chars, "strikethrough");
    });
    h.click("strikethroughc");
    h.click("[Paper]");
    ASSERT_EQ(h.calls.size(), 1U);
    EXPECT_EQ(h.calls[0].name, "type.char");
    EXPECT_EQ(h.calls[0].params, R"({"attrs":{"strikethroughColor":"[Paper]"}})");
    EXPECT_FALSE(h.has("[Paper]")) << "the list closed";
}

TEST(LineColorRow, WithoutADocumentOnlyTheLabels) {
    PanelHarness h;
    const base::json::Value chars = json(R"({"underlineColor": "[Black]"})");
    rows_host(h, [&] { velmora_ui::panels::properties::line_color_row(h.app, chars, "underline"); });
    EXPECT_FALSE(h.has("underlinec"));
    EXPECT_EQ(h.item("underlinec:name").text, "[Black]");
}

TEST(PathfinderRow, ButtonsTwelveApartAndWrappedLinesEightApart) {
    PanelHarness h;
    rows_host(h, [] {
        // A spacing unlike 12 and 8, so those gaps can come only from the row, and a gap of 3
        // after it shows the panel's spacing is back.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, 3));
        velmora_ui::panels::properties::pathfinder_row([] {
            ImGui::Button("pf-a", ImVec2(40, 20));
            velmora_ui::kit::probe::item("pf-a");
            ImGui::SameLine();
            ImGui::Button("pf-b", ImVec2(40, 20));
            velmora_ui::kit::probe::item("pf-b");
            // With no SameLine before it, this button starts the second line, which gives the
            // vertical gap to measure.
            ImGui::Button("pf-c", ImVec2(40, 20));
            velmora_ui::kit::probe::item("pf-c");
        });
        ImGui::Button("after", ImVec2(40, 20));
        velmora_ui::kit::probe::item("after");
        ImGui::PopStyleVar();
    });
    EXPECT_FLOAT_EQ(h.item("pf-b").rect.min_x - h.item("pf-a").rect.max_x, 12);
    EXPECT_FLOAT_EQ(h.item("pf-c").rect.min_y - h.item("pf-a").rect.max_y, 8);
    EXPECT_FLOAT_EQ(h.item("after").rect.min_y - h.item("pf-c").rect.max_y, 3) << "the panel's own spacing after";
}

}  // namespace
