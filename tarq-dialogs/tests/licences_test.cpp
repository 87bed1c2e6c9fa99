// The licences view: copied text, list heights, and the two forms drawn on real frames.
#include <imgui.h>

#include "tarq-dialogs/licences.hpp"
#include "ui-kit/tests/helpers.hpp"

namespace {

namespace licences = tarq_dialogs::licences;

TEST(LicencesTest, CopyAllJoinsTitlesAndTexts) {
    const licences::LicenceDoc docs[] = {{"Dear ImGui", "MIT licence"}, {"HarfBuzz", "Old MIT"}};
    EXPECT_EQ(licences::copy_all_text(docs), "Dear ImGui\n\nMIT licence\n\nHarfBuzz\n\nOld MIT");
    EXPECT_EQ(licences::copy_all_text({}), "");
}

TEST(LicencesTest, ListHeightLimit) {
    const std::pair<float, float> cases[] = {{300, 120}, {1000, 480}, {600, 360}, {0, 120}};
    for (const auto& [content, most] : cases) EXPECT_EQ(licences::list_height_limit(content), most) << content;
}

std::string* g_licence_clipboard = nullptr;
void licence_test_set_clipboard(void*, const char* text) {
    if (g_licence_clipboard != nullptr) *g_licence_clipboard = text;
}

// The view in a 600-point window at (0, 0), one frame at a time.
struct LicenceFrames : ::testing::Test {
    kit_test::GuiContext gui;
    std::string clipboard;
    const licences::LicenceDoc docs[2] = {{"One", "first text"}, {"Two", "second text"}};

    void SetUp() override {
        velmora_ui::kit::set_font_definitions(gui.get(), kit_test::test_definitions(kit_test::arabic_face_bytes()));
        g_licence_clipboard = &clipboard;
        ImGui::GetIO().SetClipboardTextFn = licence_test_set_clipboard;
    }
    void TearDown() override { g_licence_clipboard = nullptr; }

    // Draws the view; the leftmost or rightmost text vertex of the heading's band.
    float heading_edge(bool ltr, bool right_edge, ImVec2 pointer = ImVec2(-1, -1), bool down = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pointer;
        io.MouseDown[0] = down;
        gui.begin_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 600));
        ImGui::Begin("about", nullptr, ImGuiWindowFlags_NoDecoration);
        const ImVec2 top = ImGui::GetCursorScreenPos();
        licences::licences_view(docs, ltr);
        float edge = right_edge ? -1e9F : 1e9F;
        const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
        for (const ImDrawVert& v : ImGui::GetWindowDrawList()->VtxBuffer) {
            if (v.pos.y > top.y + 20 || v.col != ink) continue;
            edge = right_edge ? std::max(edge, v.pos.x) : std::min(edge, v.pos.x);
        }
        ImGui::End();
        gui.end_frame();
        return edge;
    }

    // A click at a point of the row under the heading.
    void click(bool ltr, float x) {
        const float y = 8 + 24 + ImGui::GetFrameHeight() / 2;
        heading_edge(ltr, false, ImVec2(x, y));
        heading_edge(ltr, false, ImVec2(x, y), true);
        heading_edge(ltr, false, ImVec2(x, y));
    }
};

TEST_F(LicenceFrames, EnglishReadsFromTheLeftArabicFromTheRight) {
    heading_edge(true, false);  // the atlas is built for the texts met
    EXPECT_LT(heading_edge(true, false), 40);
    heading_edge(false, true);
    EXPECT_GT(heading_edge(false, true), 560);
    EXPECT_GT(heading_edge(false, false), 200);  // the Arabic heading does not start at the left
}

TEST_F(LicenceFrames, CopyAllButtonAtTheFarEnd) {
    heading_edge(true, false);
    click(true, 560);  // English: the button at the right end
    EXPECT_EQ(clipboard, "One\n\nfirst text\n\nTwo\n\nsecond text");
    clipboard.clear();
    click(true, 40);  // the hint is no button
    EXPECT_EQ(clipboard, "");
    click(false, 40);  // Arabic: the button at the left end
    EXPECT_EQ(clipboard, "One\n\nfirst text\n\nTwo\n\nsecond text");
}

}  // namespace
