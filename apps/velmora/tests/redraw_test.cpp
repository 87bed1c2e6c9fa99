#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <vector>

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

// The renderer turns a clip rectangle into a scissor box by truncating its corner and its size.
TEST(RedrawClipTest, ScissorBoxesAreTheRenderersToThePixel) {
    struct Case {
        ImVec4 clip;
        PixelRect box;
    };
    const Case cases[] = {
        {{10.7F, 5.2F, 20.5F, 30.9F}, {10, 6, 19, 31}},  // width 9 from 10: ends at 19
        {{0, 0, 400, 300}, {0, 0, 400, 300}},
        {{5, 5, 5, 50}, {}},  // empty
    };
    for (const Case& c : cases) {
        const PixelRect got = redraw::scissor_of(c.clip, 300);
        if (c.box.empty()) {
            EXPECT_TRUE(got.empty());
        } else {
            EXPECT_EQ(got, c.box) << got.x0 << ", " << got.y0 << ", " << got.x1 << ", " << got.y1;
        }
    }
}

// A small stand-in for the window's renderer: flat-coloured triangles, each pixel whose centre lies inside
// one drawn within the command's scissor box, blended over what is there except between the opaque marks.
void mark_opaque(const ImDrawList* /*list*/, const ImDrawCmd* /*command*/) {}
void mark_blended(const ImDrawList* /*list*/, const ImDrawCmd* /*command*/) {}
void other_callback(const ImDrawList* /*list*/, const ImDrawCmd* /*command*/) {}

struct Pixels {
    int width = 400;
    int height = 300;
    std::vector<std::uint32_t> rgb = std::vector<std::uint32_t>(400 * 300, 0);

    void fill(const PixelRect& r, std::uint32_t colour) {
        for (int y = std::max(r.y0, 0); y < std::min(r.y1, height); ++y)
            for (int x = std::max(r.x0, 0); x < std::min(r.x1, width); ++x) rgb[static_cast<std::size_t>(y * width + x)] = colour;
    }
    void draw(const ImDrawData& data) {
        bool blend = true;
        for (int n = 0; n < data.CmdListsCount; ++n) {
            const ImDrawList& list = *data.CmdLists[n];
            for (const ImDrawCmd& command : list.CmdBuffer) {
                if (command.UserCallback != nullptr) {
                    if (command.UserCallback == mark_opaque) blend = false;
                    // Any other callback may change how what follows is drawn: here it blends again.
                    if (command.UserCallback == mark_blended || command.UserCallback == other_callback) blend = true;
                    continue;
                }
                const PixelRect box = redraw::scissor_of(command.ClipRect, height);
                for (unsigned i = 0; i + 2 < command.ElemCount; i += 3) {
                    const ImDrawVert* v[3];
                    for (unsigned k = 0; k < 3; ++k)
                        v[k] = &list.VtxBuffer[static_cast<int>(command.VtxOffset +
                                                                list.IdxBuffer[static_cast<int>(command.IdxOffset + i + k)])];
                    triangle(v, box, blend);
                }
            }
        }
    }
    void triangle(const ImDrawVert* const (&v)[3], const PixelRect& box, bool blend) {
        const auto edge = [](ImVec2 a, ImVec2 b, float x, float y) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
        for (int y = std::max(box.y0, 0); y < std::min(box.y1, height); ++y)
            for (int x = std::max(box.x0, 0); x < std::min(box.x1, width); ++x) {
                const float cx = static_cast<float>(x) + 0.5F;
                const float cy = static_cast<float>(y) + 0.5F;
                const float e0 = edge(v[0]->pos, v[1]->pos, cx, cy);
                const float e1 = edge(v[1]->pos, v[2]->pos, cx, cy);
                const float e2 = edge(v[2]->pos, v[0]->pos, cx, cy);
                if (!((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))) continue;
                std::uint32_t& dst = rgb[static_cast<std::size_t>(y * width + x)];
                const std::uint32_t src = v[0]->col;
                if (!blend) {
                    dst = src & 0xFFFFFFU;
                    continue;
                }
                const std::uint32_t a = src >> 24;
                std::uint32_t out = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    const std::uint32_t s = (src >> shift) & 0xFF;
                    const std::uint32_t d = (dst >> shift) & 0xFF;
                    out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
                }
                dst = out;
            }
    }
};

// What the window's partial frames rely on: the changed areas drawn in one pass, each command where it is
// not covered by a later opaque one, give the very pixels of the whole frame, however the areas overlap and
// wherever the opaque commands lie; and only upright rectangles drawn opaque over their whole scissor box
// count as covering.
TEST_F(RedrawTest, AreasDrawnInOnePassGiveTheWholeFramesPixels) {
    const redraw::OpaqueMarks marks{mark_opaque, mark_blended};
    const auto scene = [](ImDrawList& back, ImDrawList& front) {
        back.AddRectFilled(ImVec2(0, 0), ImVec2(400, 300), IM_COL32(40, 40, 40, 255));
        back.AddRectFilled(ImVec2(20, 30), ImVec2(380, 280), IM_COL32(200, 100, 0, 120));  // blended beneath
        back.AddCallback(mark_opaque, nullptr);
        back.AddRectFilled(ImVec2(60, 60), ImVec2(240, 190), IM_COL32(250, 250, 250, 255));  // covers
        back.PushClipRect(ImVec2(250.5F, 40.3F), ImVec2(330.7F, 120.9F));
        back.AddRectFilled(ImVec2(240, 20), ImVec2(350, 140), IM_COL32(0, 0, 250, 255));  // covers its clip
        back.PopClipRect();
        back.AddTriangleFilled(ImVec2(100, 200), ImVec2(220, 200), ImVec2(100, 290), IM_COL32(0, 250, 0, 255));
        back.AddRectFilled(ImVec2(300, 150), ImVec2(390, 290), IM_COL32(250, 0, 250, 255));
        back.PushClipRect(ImVec2(20, 210), ImVec2(90, 280));
        const ImDrawListFlags flags = back.Flags;
        back.Flags &= ~ImDrawListFlags_AntiAliasedFill;  // two triangles, as a rectangle's
        back.AddQuadFilled(ImVec2(10, 200), ImVec2(100, 200), ImVec2(100, 290), ImVec2(40, 290), IM_COL32(0, 90, 0, 255));
        back.Flags = flags;
        back.PopClipRect();
        back.AddCallback(mark_blended, nullptr);
        back.AddRectFilled(ImVec2(150, 100), ImVec2(300, 160), IM_COL32(0, 200, 200, 100));  // blended over
        back.AddCallback(other_callback, nullptr);
        back.AddRectFilled(ImVec2(10, 150), ImVec2(90, 170), IM_COL32(250, 250, 0, 255));  // not marked
        front.AddRectFilled(ImVec2(280, 160), ImVec2(320, 200), IM_COL32(90, 0, 90, 200));
        front.AddCallback(mark_opaque, nullptr);
        front.AddRectFilled(ImVec2(120, 120), ImVec2(180, 150), IM_COL32(10, 20, 30, 255));  // covers a cover
        front.AddCallback(other_callback, nullptr);
        front.PushClipRect(ImVec2(330, 20), ImVec2(380, 60));
        front.AddRectFilled(ImVec2(320, 10), ImVec2(390, 70), IM_COL32(250, 120, 0, 90));  // drawn blended again
        front.PopClipRect();
        front.AddCallback(mark_blended, nullptr);
        front.AddLine(ImVec2(0, 0), ImVec2(400, 300), IM_COL32(255, 255, 255, 160), 3);
    };
    ImGui::NewFrame();
    scene(*ImGui::GetBackgroundDrawList(), *ImGui::GetForegroundDrawList());
    ImGui::Render();
    ImDrawData& data = *ImGui::GetDrawData();
    const redraw::DrawnFrame recorded = redraw::record(data, 400, 300);
    constexpr std::uint32_t kClear = 0x303030;
    Pixels whole;
    whole.fill({0, 0, 400, 300}, kClear);
    whole.draw(data);

    const std::vector<std::vector<PixelRect>> cases{
        {{0, 0, 400, 300}},
        {{50, 50, 250, 200}, {200, 150, 380, 280}, {240, 10, 260, 300}},  // overlapping
        {{70, 70, 230, 180}},                                             // within a cover alone
        {{95, 195, 230, 295}, {10, 140, 100, 180}, {5, 195, 105, 295}},   // the triangle, the unmarked rectangle,
        {{300, 0, 400, 100}},                                             // the trapezoid, the one blended again
    };
    for (const std::vector<PixelRect>& areas : cases) {
        Pixels partial = whole;
        for (const PixelRect& a : areas) partial.fill(a, 0xFF00FF);  // what the framebuffer held before
        {
            const redraw::AreaDraw pass(data, recorded, areas, 300, marks);
            for (const PixelRect& a : pass.uncovered()) partial.fill(a, kClear);
            partial.draw(data);
        }
        int wrong = 0;
        for (std::size_t i = 0; i < whole.rgb.size(); ++i) wrong += whole.rgb[i] != partial.rgb[i] ? 1 : 0;
        EXPECT_EQ(wrong, 0) << "areas from " << areas.front().x0 << ", " << areas.front().y0;
    }
    // The draw data's own commands are back.
    EXPECT_EQ(redraw::record(data, 400, 300).lists[0].size(), recorded.lists[0].size());
    Pixels again;
    again.fill({0, 0, 400, 300}, kClear);
    again.draw(data);
    EXPECT_EQ(again.rgb, whole.rgb);
}

TEST(RedrawSubtractTest, PartsAreDisjointAndCoverExactlyWhatIsKeptAndNotDropped) {
    const std::vector<PixelRect> keep{{0, 0, 50, 40}, {30, 20, 90, 70}, {10, 60, 20, 80}, {5, 5, 5, 30}};
    const std::vector<PixelRect> drop{{10, 10, 40, 30}, {60, 0, 70, 100}, {0, 75, 100, 76}};
    const std::vector<PixelRect> parts = redraw::subtracted(keep, drop);
    const auto in = [](const std::vector<PixelRect>& rects, int x, int y) {
        int count = 0;
        for (const PixelRect& r : rects) count += x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1 ? 1 : 0;
        return count;
    };
    for (int y = -2; y < 102; ++y)
        for (int x = -2; x < 102; ++x) {
            const int want = in(keep, x, y) > 0 && in(drop, x, y) == 0 ? 1 : 0;
            ASSERT_EQ(in(parts, x, y), want) << x << ", " << y;
        }
    // Runs that go on unchanged from band to band are one part.
    EXPECT_EQ(redraw::subtracted({{0, 0, 10, 10}, {0, 10, 10, 20}}, {}), (std::vector<PixelRect>{{0, 0, 10, 20}}));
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
