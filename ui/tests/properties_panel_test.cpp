// The Properties panel as the dock draws it: its contexts and sections, and
// the commands its controls send, driven by identity through the harness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::json;
using ui_test::PanelHarness;
namespace properties = velmora_ui::panels::properties;

// The section headings the last frame drew, in order.
std::vector<std::string> pp_headings(const PanelHarness& h) {
    std::vector<std::string> out;
    for (const auto& item : h.drawn.items)
        if (item.id == "section") out.push_back(item.text);
    return out;
}

std::string pp_band(PanelHarness& h) { return h.item("band").text; }

// Creates a frame and answers its id.
std::uint64_t pp_frame(PanelHarness& h, std::string_view params) {
    auto made = h.app.run("frame.create", json(params));
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
    const auto* id = made ? made->find("id") : nullptr;
    return id != nullptr && id->is_number() ? id->as_u64() : 0;
}

void pp_select(PanelHarness& h, std::vector<std::uint64_t> ids) {
    base::json::Array list;
    for (auto id : ids) list.emplace_back(id);
    ASSERT_TRUE(h.app.run("selection.set", base::json::Object{{"ids", std::move(list)}}).has_value());
    h.steps(2);
    h.calls.clear();
}

// Clicks into a number field, types the text and commits it.
[[maybe_unused]] void pp_enter(PanelHarness& h, std::string_view id, std::string_view text) {
    h.click(id);
    ImGui::GetIO().KeyCtrl = true;
    h.press_key(ImGuiKey_A);
    ImGui::GetIO().KeyCtrl = false;
    h.type(text);
    h.press_key(ImGuiKey_Enter);
}

std::vector<std::string> pp_params(const PanelHarness& h, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& call : h.calls_of(name)) out.push_back(call.params);
    return out;
}

TEST(PropertiesPanel, ARectangleShowsTheObjectSectionsAndLockRunsItsCommand) {
    PanelHarness h;
    h.open_document();
    const auto id = pp_frame(h, R"({"rect": [10, 10, 110, 60]})");
    pp_select(h, {id});
    EXPECT_EQ(pp_band(h), "Rectangle");
    EXPECT_EQ(pp_headings(h),
              (std::vector<std::string>{"Transform", "Appearance", "Align", "Flex Zavedu", "Text Wrap", "Quick Actions"}));
    h.click("Lock");
    EXPECT_EQ(pp_params(h, "object.lock"), std::vector<std::string>{"{}"});
    const auto inspected = h.app.run("document.inspect", base::json::Object{});
    ASSERT_TRUE(inspected.has_value());
    EXPECT_NE(ui_test::compact(*inspected).find(R"("locked":true)"), std::string::npos);
}

}  // namespace
