// Named keys reach the interface through the window's key map: with the keys
// numbered as the window numbers them (SDL scan codes), the real Backspace,
// arrows and Enter edit the text at the caret, and the keys whose numbers
// equal the named keys' own numbers (J for Enter, H for Backspace) do not.
#include <gtest/gtest.h>

#include <imgui.h>

#include <utility>

#include "ui/tests/text_frame_fixture.hpp"

namespace {

// SDL's scan codes of the keys the canvas names, as SDL's back end maps them.
constexpr std::pair<ImGuiKey, int> kScanCodes[] = {
    {ImGuiKey_Tab, 43},    {ImGuiKey_LeftArrow, 80}, {ImGuiKey_RightArrow, 79}, {ImGuiKey_UpArrow, 82},
    {ImGuiKey_DownArrow, 81}, {ImGuiKey_Home, 74},   {ImGuiKey_End, 77},        {ImGuiKey_Delete, 76},
    {ImGuiKey_Backspace, 42}, {ImGuiKey_Space, 44},  {ImGuiKey_Enter, 40},      {ImGuiKey_Escape, 41},
    {ImGuiKey_A, 4},       {ImGuiKey_C, 6},          {ImGuiKey_V, 25},          {ImGuiKey_X, 27},
};

struct KeyMapRig {
    ui_test::PanelHarness h;
    std::uint64_t story = 0;

    KeyMapRig() {
        ImGuiIO& io = ImGui::GetIO();
        for (const auto& [key, code] : kScanCodes) io.KeyMap[key] = code;
        story = ui_test::text_frame_with_caret(h, "Ideas");
        h.app.select_tool("type");
        h.step();
    }
    std::string text() {
        const auto* state = h.app.session.active_doc();
        const auto* found = state != nullptr ? state->doc->stories.find(story) : nullptr;
        return found != nullptr ? (*found)->text.str() : std::string("<no story>");
    }
    // A press and release of the window's key `code`.
    void press(int code) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[code] = true;
        h.step();
        io.KeysDown[code] = false;
        h.step();
    }
};

TEST(KeyMap, TheCanvasReadsNamedKeysByTheWindowsNumbers) {
    KeyMapRig rig;
    ASSERT_EQ(rig.text(), "Ideas");
    // J, H and G carry the numbers of Enter, Backspace and Delete among the toolkit's named keys.
    for (const int code : {ImGuiKey_Enter, ImGuiKey_Backspace, ImGuiKey_Delete}) rig.press(code);
    EXPECT_EQ(rig.text(), "Ideas");

    rig.press(42);  // Backspace
    EXPECT_EQ(rig.text(), "Idea");
    rig.press(80);  // Left
    rig.press(80);
    rig.press(76);  // Delete: the "e" after the caret
    EXPECT_EQ(rig.text(), "Ida");
    rig.press(74);  // Home
    rig.press(40);  // Enter
    EXPECT_EQ(rig.text(), "\nIda");
    rig.press(77);  // End
    rig.press(42);
    EXPECT_EQ(rig.text(), "\nId");
}

}  // namespace
