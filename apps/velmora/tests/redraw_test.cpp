#include <gtest/gtest.h>
#include <imgui.h>

#include "apps/velmora/redraw.hpp"

namespace {

using velmora::window::redraw::PixelRect;
namespace redraw = velmora::window::redraw;

// An interface context of 400 × 300 pixels whose frames the tests fill through a background draw list.
class RedrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(400, 300);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    // One frame drawn by `draw`, recorded.
    template <typename Draw>
    redraw::DrawnFrame frame(Draw draw) {
        ImGui::NewFrame();
        draw(*ImGui::GetBackgroundDrawList());
        ImGui::Render();
        return redraw::record(*ImGui::GetDrawData(), 400, 300);
    }
    static bool covers(const std::vector<PixelRect>& areas, int x, int y) {
        for (const PixelRect& a : areas)
            if (x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1) return true;
        return false;
    }

    ImGuiContext* context_ = nullptr;
};

void scene(ImDrawList& draw, float moved_x) {
    draw.AddRectFilled(ImVec2(10, 10), ImVec2(60, 40), IM_COL32(200, 0, 0, 255));
    draw.AddRectFilled(ImVec2(moved_x, 200), ImVec2(moved_x + 20, 220), IM_COL32(0, 200, 0, 255));
    draw.AddText(ImVec2(300, 20), IM_COL32_WHITE, "kept");
}

TEST_F(RedrawTest, OnlyTheCommandsThatDifferAreDrawnAgain) {
    const redraw::DrawnFrame first = frame([](ImDrawList& d) { scene(d, 100); });
    const redraw::DrawnFrame same = frame([](ImDrawList& d) { scene(d, 100); });
    const auto none = redraw::changed(first, same, *ImGui::GetDrawData(), {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // The green square moves: where it was and where it is now, nothing else.
    const redraw::DrawnFrame moved = frame([](ImDrawList& d) {
        d.AddRectFilled(ImVec2(10, 10), ImVec2(60, 40), IM_COL32(200, 0, 0, 255));
        d.PushClipRect(ImVec2(0, 150), ImVec2(400, 300));  // a command of its own
        d.AddRectFilled(ImVec2(150, 200), ImVec2(170, 220), IM_COL32(0, 200, 0, 255));
        d.PopClipRect();
        d.AddText(ImVec2(300, 20), IM_COL32_WHITE, "kept");
    });
    const auto areas = redraw::changed(same, moved, *ImGui::GetDrawData(), {});
    ASSERT_TRUE(areas);
    EXPECT_TRUE(covers(*areas, 160, 210));
    // One command held all three shapes before, so the whole of it is drawn again; the window's far
    // corner, which no command touches, is not.
    EXPECT_TRUE(covers(*areas, 105, 205));
    EXPECT_FALSE(covers(*areas, 395, 295));

    // A frame of a different size is drawn whole.
    redraw::DrawnFrame other = same;
    other.width = 401;
    EXPECT_FALSE(redraw::changed(other, same, *ImGui::GetDrawData(), {}));
}

TEST_F(RedrawTest, ACommandThatChangedInTheMiddleLeavesTheOthersAlone) {
    const auto draw = [](const char* text) {
        return [text](ImDrawList& d) {
            d.PushClipRect(ImVec2(0, 0), ImVec2(100, 100));
            d.AddRectFilled(ImVec2(10, 10), ImVec2(60, 40), IM_COL32(200, 0, 0, 255));
            d.PopClipRect();
            d.PushClipRect(ImVec2(200, 200), ImVec2(300, 260));
            d.AddText(ImVec2(210, 210), IM_COL32_WHITE, text);
            d.PopClipRect();
            d.PushClipRect(ImVec2(300, 0), ImVec2(400, 100));
            d.AddRectFilled(ImVec2(310, 10), ImVec2(360, 40), IM_COL32(0, 0, 200, 255));
            d.PopClipRect();
        };
    };
    const redraw::DrawnFrame before = frame(draw("abc"));
    const redraw::DrawnFrame after = frame(draw("abd"));
    const auto areas = redraw::changed(before, after, *ImGui::GetDrawData(), {});
    ASSERT_TRUE(areas);
    ASSERT_FALSE(areas->empty());
    for (const PixelRect& a : *areas) {
        // Within the text's clip rectangle, a pixel wider.
        EXPECT_GE(a.x0, 199);
        EXPECT_GE(a.y0, 199);
        EXPECT_LE(a.x1, 301);
        EXPECT_LE(a.y1, 261);
    }
}

// A window's background and all it holds make one command across the frame; its text changing (a status
// bar's count) damages where the text is, not the frame, nor what is drawn between two changes.
TEST_F(RedrawTest, ChangesWithinACommandAcrossTheFrameDamageOnlyWhereTheyAre) {
    const auto draw = [](const char* text, float square_x) {
        return [=](ImDrawList& d) {
            d.AddRectFilled(ImVec2(0, 0), ImVec2(400, 300), IM_COL32(40, 40, 40, 255));
            d.AddRectFilled(ImVec2(10, 10), ImVec2(60, 40), IM_COL32(200, 0, 0, 255));
            d.AddText(ImVec2(200, 280), IM_COL32_WHITE, text);
            d.AddRectFilled(ImVec2(100, 150), ImVec2(150, 200), IM_COL32(0, 0, 200, 255));
            d.AddRectFilled(ImVec2(square_x, 100), ImVec2(square_x + 20, 120), IM_COL32(0, 200, 0, 255));
        };
    };
    const redraw::DrawnFrame before = frame(draw("12 pages", 300));
    const redraw::DrawnFrame after = frame(draw("123 pages", 300));
    const auto areas = redraw::changed(before, after, *ImGui::GetDrawData(), {});
    ASSERT_TRUE(areas);
    ASSERT_FALSE(areas->empty());
    // The text's start is as it was; from the digit put in, it moved.
    EXPECT_TRUE(covers(*areas, 230, 285));
    EXPECT_FALSE(covers(*areas, 201, 285));
    for (const PixelRect& a : *areas) {
        EXPECT_GE(a.y0, 270) << a.x0 << "," << a.y0 << " " << a.x1 << "," << a.y1;
        EXPECT_GE(a.x0, 195);
    }
    // The text changing back and the square drawn after the blue one moving: the text, where the square was and
    // where it is; not the blue square between them, nor the red one before.
    const redraw::DrawnFrame moved = frame(draw("12 pages", 320));
    const auto both = redraw::changed(after, moved, *ImGui::GetDrawData(), {});
    ASSERT_TRUE(both);
    EXPECT_TRUE(covers(*both, 230, 285));
    EXPECT_TRUE(covers(*both, 305, 110));
    EXPECT_TRUE(covers(*both, 335, 110));
    EXPECT_FALSE(covers(*both, 125, 175));
    EXPECT_FALSE(covers(*both, 30, 20));
}

TEST_F(RedrawTest, AChangedPartOfATextureDamagesWhereItShows) {
    const auto image = reinterpret_cast<ImTextureID>(std::uintptr_t{7});
    const auto draw = [&](ImDrawList& d) { d.AddImage(image, ImVec2(100, 100), ImVec2(300, 300)); };
    const redraw::DrawnFrame before = frame(draw);
    const redraw::DrawnFrame after = frame(draw);
    // Texels 50..60 of 100 on both axes: pixels 200..220, with a texel (2 pixels) and a pixel around them.
    const redraw::TextureChanges changes{{image, {{ImRect(0.5F, 0.5F, 0.6F, 0.6F), ImVec2(0.01F, 0.01F)}}}};
    const auto areas = redraw::changed(before, after, *ImGui::GetDrawData(), changes);
    ASSERT_TRUE(areas);
    const std::vector<PixelRect> joined = redraw::merged(*areas, 1);
    ASSERT_EQ(joined.size(), 1U);
    EXPECT_LE(joined[0].x0, 198);
    EXPECT_GE(joined[0].x1, 222);
    EXPECT_GE(joined[0].x0, 190);
    EXPECT_LE(joined[0].x1, 230);
    EXPECT_GE(joined[0].y0, 190);
    EXPECT_LE(joined[0].y1, 230);
    // Another texture's change shows nowhere.
    const redraw::TextureChanges elsewhere{
        {reinterpret_cast<ImTextureID>(std::uintptr_t{8}), {{ImRect(0, 0, 1, 1), ImVec2(0.01F, 0.01F)}}}};
    EXPECT_TRUE(redraw::changed(before, after, *ImGui::GetDrawData(), elsewhere)->empty());
}

TEST_F(RedrawTest, AWindowThatAppearsIsDrawnWhereItShows) {
    const redraw::DrawnFrame before = frame([](ImDrawList& d) { scene(d, 100); });
    ImGui::NewFrame();
    scene(*ImGui::GetBackgroundDrawList(), 100);
    ImGui::SetNextWindowPos(ImVec2(250, 150));
    ImGui::SetNextWindowSize(ImVec2(100, 80));
    ImGui::Begin("popup");
    ImGui::TextUnformatted("shown");
    ImGui::End();
    ImGui::Render();
    const redraw::DrawnFrame after = redraw::record(*ImGui::GetDrawData(), 400, 300);
    const auto areas = redraw::changed(before, after, *ImGui::GetDrawData(), {});
    ASSERT_TRUE(areas);
    EXPECT_TRUE(covers(*areas, 300, 190));
    EXPECT_FALSE(covers(*areas, 20, 290));
}

// The renderer turns a clip rectangle into a scissor box by truncating its corner and its size; narrowed to an
// area, the box is the whole frame's box within that area, to the pixel.
TEST(RedrawClipTest, NarrowedClipsKeepTheRenderersScissorWithinTheArea) {
    struct Case {
        ImVec4 clip;
        PixelRect area;
        ImVec4 narrowed;
    };
    const Case cases[] = {
        {{10.7F, 5.2F, 20.5F, 30.9F}, {15, 0, 100, 100}, {15, 6, 19, 31}},  // width 9 from 10: ends at 19
        {{0, 0, 400, 300}, {20, 30, 40, 50}, {20, 30, 40, 50}},
        {{0, 0, 10, 10}, {20, 30, 40, 50}, {0, 0, 0, 0}},  // outside: drawn nowhere
        {{5, 5, 5, 50}, {0, 0, 400, 300}, {0, 0, 0, 0}},    // empty to begin with
    };
    ImGuiContext* context = ImGui::CreateContext();
    for (const Case& c : cases) {
        ImDrawList list(ImGui::GetDrawListSharedData());
        list._ResetForNewFrame();
        ImDrawCmd command;
        command.ClipRect = c.clip;
        command.ElemCount = 3;
        list.CmdBuffer.push_back(command);
        ImDrawList* lists[] = {&list};
        ImDrawData data;
        data.Valid = true;
        data.CmdLists = lists;
        data.CmdListsCount = 1;
        data.DisplaySize = ImVec2(400, 300);
        data.FramebufferScale = ImVec2(1, 1);
        const std::vector<ImVec4> saved = redraw::clip_to(data, c.area, 300);
        const ImVec4 got = list.CmdBuffer.back().ClipRect;
        EXPECT_EQ(got.x, c.narrowed.x);
        EXPECT_EQ(got.y, c.narrowed.y);
        EXPECT_EQ(got.z, c.narrowed.z);
        EXPECT_EQ(got.w, c.narrowed.w);
        redraw::restore_clips(data, saved);
        EXPECT_EQ(list.CmdBuffer.back().ClipRect.x, c.clip.x);
    }
    ImGui::DestroyContext(context);
}

TEST(RedrawMergeTest, JoinsOverlapsAndKeepsAtMostTheCountAsked) {
    const std::vector<PixelRect> rects{{0, 0, 10, 10}, {5, 5, 15, 15}, {100, 100, 110, 110}, {200, 0, 210, 10}, {0, 0, 0, 5}};
    const auto two = redraw::merged(rects, 2);
    ASSERT_EQ(two.size(), 2U);
    EXPECT_EQ(redraw::merged(rects, 8).size(), 3U);
    EXPECT_EQ(redraw::merged(rects, 8)[0], (PixelRect{0, 0, 15, 15}));
    for (const PixelRect& r : rects) {
        if (r.empty()) continue;
        bool inside = false;
        for (const PixelRect& m : two) inside = inside || (r.x0 >= m.x0 && r.y0 >= m.y0 && r.x1 <= m.x1 && r.y1 <= m.y1);
        EXPECT_TRUE(inside);
    }
}

}  // namespace
