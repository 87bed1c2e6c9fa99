#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <string>

#include "ui-kit/stacks.hpp"
#include "ui-kit/tests/helpers.hpp"

namespace kit_test {
namespace {

using velmora_ui::kit::ToolkitFault;
namespace stacks = velmora_ui::kit::stacks;

// Runs one frame's body; the frame's end as the loop sees it: the stacks' differences, or the fault.
struct FrameEnd {
    std::string off;
    std::string fault;
};

template <class Body>
FrameEnd run_frame(GuiContext& gui, Body body) {
    ImGui::NewFrame();
    const stacks::Depths began = stacks::depths(*gui.get());
    FrameEnd end;
    try {
        body();
        end.off = stacks::differences(began, stacks::depths(*gui.get()));
        stacks::close_left_open(*gui.get());
        ImGui::EndFrame();
    } catch (const ToolkitFault& fault) {
        end.fault = fault.what();
        EXPECT_TRUE(stacks::abandon_frame(*gui.get()));
    }
    return end;
}

void prepare(GuiContext& gui) {
    prepare_frame(gui.get(), 1.0F);
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

// A frame after the broken one draws and ends as any other.
void expect_clean_frame(GuiContext& gui) {
    const FrameEnd next = run_frame(gui, [] {
        ImGui::Begin("after");
        ImGui::PushID(7);
        ImGui::Button("ok");
        ImGui::PopID();
        ImGui::End();
    });
    EXPECT_EQ(next.off, "");
    EXPECT_EQ(next.fault, "");
}

TEST(ToolkitStacks, FramesLeavingStacksOffAreNamedAndMended) {
    struct Case {
        const char* name;
        void (*body)();
        const char* off;
    };
    const Case cases[] = {
        {"balanced", [] {
             ImGui::Begin("w");
             ImGui::PushID("a");
             ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(1, 2, 3, 255));
             ImGui::PopStyleColor();
             ImGui::PopID();
             ImGui::End();
         }, ""},
        {"colour left pushed", [] { ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(1, 2, 3, 255)); },
         "PushStyleColor/PopStyleColor 0 -> 1"},
        {"ID and style value left pushed", [] {
             ImGui::PushID(3);
             ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5F);
         }, "PushID/PopID 1 -> 2; PushStyleVar/PopStyleVar 0 -> 1"},
        {"window left open", [] {
             ImGui::Begin("open");
             ImGui::BeginDisabled();
         }, "Begin/End 1 -> 2; PushItemFlag/PopItemFlag 1 -> 2; BeginDisabled/EndDisabled 0 -> 1"},
        {"group left open", [] { ImGui::BeginGroup(); }, "BeginGroup/EndGroup 0 -> 1"},
    };
    GuiContext gui;
    prepare(gui);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameEnd end = run_frame(gui, c.body);
        EXPECT_EQ(end.off, c.off);
        EXPECT_EQ(end.fault, "");
        expect_clean_frame(gui);
    }
}

// A Pop too many, an ID asked for with an empty ID stack, an End too many: the toolkit's assertion
// becomes a fault that names it and the window, and the frame is abandoned for a clean next one.
TEST(ToolkitStacks, AssertionsOfTheToolkitAbandonTheFrame) {
    struct Case {
        const char* name;
        void (*body)();
        const char* names;
    };
    const Case cases[] = {
        {"PopID too many", [] {
             ImGui::Begin("Layers");
             ImGui::PopID();
         }, "IDStack"},
        {"ID of an emptied stack", [] {
             ImGui::Begin("Layers");
             ImGui::GetCurrentWindow()->IDStack.clear();
             ImGui::Button("x");
         }, "Size > 0"},
        {"PopStyleColor too many", [] {
             ImGui::Begin("Layers");
             ImGui::PopStyleColor();
         }, "imgui.h"},
        {"End of a window never begun", [] { ImGui::End(); }, "CurrentWindowStack"},
        // The toolkit's End finds the mismatch half-way, its clip rectangle and popup level taken already.
        {"ID left pushed in a popup", [] {
             ImGui::Begin("Layers");
             ImGui::OpenPopup("menu");
             if (ImGui::BeginPopup("menu")) {
                 ImGui::PushID("left");
                 ImGui::EndPopup();
             }
         }, "PushID/PopID or TreeNode/TreePop Mismatch"},
        {"Pop of a style value in a child", [] {
             ImGui::Begin("Layers");
             ImGui::BeginChild("inner", ImVec2(40, 40));
             ImGui::PushID(1);
             ImGui::PopStyleVar();
         }, "window 'Layers/inner"},
    };
    GuiContext gui;
    prepare(gui);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameEnd end = run_frame(gui, c.body);
        EXPECT_NE(end.fault.find(c.names), std::string::npos) << end.fault;
        EXPECT_NE(end.fault.find("frame "), std::string::npos) << end.fault;
        expect_clean_frame(gui);
    }
}

// Where faults end the program (the tests' and the soak's setting), a fault writes the calls that led to
// it, down to the caller that misused the toolkit; else it writes nothing. An assertion of the toolkit's
// library names the function it stands in.
TEST(ToolkitStacks, WhereFaultsEndTheProgramAFaultWritesTheCallsLeadingToIt) {
    GuiContext gui;
    prepare(gui);
    const auto empty_id_stack = [] {
        ImGui::Begin("Layers");
        ImGui::GetCurrentWindow()->IDStack.clear();
        ImGui::Button("x");
    };
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "abort" : "log");
        if (abort) {
            ASSERT_EQ(setenv("VELMORA_STACK_CHECK", "abort", 1), 0);
        } else {
            ASSERT_EQ(unsetenv("VELMORA_STACK_CHECK"), 0);
        }
        EXPECT_EQ(velmora_ui::kit::faults_abort(), abort);
        testing::internal::CaptureStderr();
        const FrameEnd end = run_frame(gui, empty_id_stack);
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_NE(end.fault.find("in T& ImVector<T>::back() [with T = unsigned int]"), std::string::npos) << end.fault;
        if (abort) {
            EXPECT_NE(written.find("called from:"), std::string::npos) << written;
            EXPECT_NE(written.find("WhereFaultsEndTheProgram"), std::string::npos) << written;
        } else {
            EXPECT_EQ(written, "");
        }
        expect_clean_frame(gui);
    }
    ASSERT_EQ(unsetenv("VELMORA_STACK_CHECK"), 0);
}

// A window that fits its contents takes frames to find its size: more are asked for until it has, and again
// when its contents grow.
TEST(LayoutSettling, AskedForUntilTheWindowsSizeStaysAndAgainWhenItChanges) {
    GuiContext gui;
    prepare(gui);
    int rows = 2;
    const auto draw = [&] {
        ImGui::NewFrame();
        ImGui::Begin("Delete Swatch", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        for (int i = 0; i < rows; ++i) ImGui::Text("row %d", i);
        ImGui::End();
        ImGui::EndFrame();
        return velmora_ui::kit::layout_settling(*gui.get());
    };
    EXPECT_TRUE(draw()) << "a window appearing";
    int frames = 1;
    while (draw() && frames < 10) ++frames;
    EXPECT_LT(frames, 10) << "the window settles";
    EXPECT_FALSE(draw());
    rows = 6;
    EXPECT_TRUE(draw()) << "its contents grew";
    while (draw() && frames < 20) ++frames;
    EXPECT_FALSE(draw());
}

TEST(ToolkitStacks, OnlyTheToolkitsOwnFilesAreItsAssertions) {
    EXPECT_TRUE(stacks::toolkit_file("/usr/include/imgui/imgui.h"));
    EXPECT_TRUE(stacks::toolkit_file("./imgui_widgets.cpp"));
    EXPECT_TRUE(stacks::toolkit_file("imstb_textedit.h"));
    EXPECT_FALSE(stacks::toolkit_file("ui/panels/layers/panel.cpp"));
    EXPECT_FALSE(stacks::toolkit_file("/usr/include/c++/12/bits/stl_vector.h"));
}

}  // namespace
}  // namespace kit_test
