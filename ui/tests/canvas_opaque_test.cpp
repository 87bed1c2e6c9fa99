// The canvas texture's opaque tiles, and the parts of the texture drawn over
// them without blending: only where every texel a pixel samples is opaque.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ui-kit/tests/helpers.hpp"
#include "ui/canvas/show.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using velmora_ui::canvas::OpaqueTiles;
using velmora_ui::canvas::PixelBox;

constexpr std::uint32_t kSide = OpaqueTiles::kSide;

struct Image {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    Image(std::uint32_t w, std::uint32_t h) : width(w), height(h), rgba(std::size_t{w} * h * 4, 255) {}
    std::uint8_t& alpha(std::uint32_t x, std::uint32_t y) { return rgba[(std::size_t{y} * width + x) * 4 + 3]; }
    [[nodiscard]] bool opaque(std::uint32_t x, std::uint32_t y) const {
        return rgba[(std::size_t{y} * width + x) * 4 + 3] == 255;
    }
    // Whether every pixel of the tile is opaque.
    [[nodiscard]] bool tile_opaque(std::uint32_t column, std::uint32_t row) const {
        for (std::uint32_t y = row * kSide; y < std::min(height, (row + 1) * kSide); ++y)
            for (std::uint32_t x = column * kSide; x < std::min(width, (column + 1) * kSide); ++x)
                if (!opaque(x, y)) return false;
        return true;
    }
};

// Every tile the map calls opaque is opaque in `image`; with `exact`, so is the converse.
void expect_sound(const OpaqueTiles& tiles, const Image& image, bool exact) {
    for (std::uint32_t row = 0; row * kSide < image.height; ++row)
        for (std::uint32_t column = 0; column * kSide < image.width; ++column) {
            if (tiles.opaque(column, row)) {
                EXPECT_TRUE(image.tile_opaque(column, row)) << column << ", " << row;
            }
            if (exact) {
                EXPECT_EQ(tiles.opaque(column, row), image.tile_opaque(column, row)) << column << ", " << row;
            }
        }
    // The boxes cover exactly the opaque tiles, each once.
    std::vector<int> covered((image.width + kSide - 1) / kSide * ((image.height + kSide - 1) / kSide), 0);
    const std::uint32_t columns = (image.width + kSide - 1) / kSide;
    for (const PixelBox& box : tiles.boxes()) {
        ASSERT_FALSE(box.empty());
        ASSERT_LE(box.x1, image.width);
        ASSERT_LE(box.y1, image.height);
        for (auto y = box.y0; y < box.y1; y += kSide)
            for (auto x = box.x0; x < box.x1; x += kSide) ++covered[std::size_t(y / kSide) * columns + x / kSide];
    }
    for (std::size_t i = 0; i < covered.size(); ++i)
        EXPECT_EQ(covered[i], tiles.opaque(static_cast<std::uint32_t>(i % columns), static_cast<std::uint32_t>(i / columns)) ? 1 : 0)
            << "tile " << i % columns << ", " << i / columns;
}

TEST(CanvasOpaqueTiles, FoundAndPatchedTilesAreOpaqueInTheTextureAsPatched) {
    // Not a whole number of tiles either way; transparent pixels scattered, some at tiles' edges.
    Image image(100, 70);
    for (std::uint32_t x = 0; x < image.width; ++x) image.alpha(x, 0) = 0;
    image.alpha(47, 30) = 0;
    image.alpha(64, 50) = 254;
    image.alpha(99, 69) = 10;
    OpaqueTiles tiles;
    tiles.found(image.width, image.height, image.rgba);
    expect_sound(tiles, image, true);
    EXPECT_FALSE(tiles.opaque(2, 1));
    EXPECT_TRUE(tiles.opaque(3, 1));

    // Random patches, each applied to the image and to the map: partly covered tiles may be lost, never
    // wrongly kept, and the tiles a patch covers wholly are found again.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const std::uint32_t x = random() % image.width;
        const std::uint32_t y = random() % image.height;
        const std::uint32_t w = 1 + random() % (image.width - x);
        const std::uint32_t h = 1 + random() % (image.height - y);
        std::vector<std::uint8_t> patch(std::size_t{w} * h * 4, 255);
        const int holes = static_cast<int>(random() % 3);
        for (int i = 0; i < holes; ++i) patch[(random() % (std::size_t{w} * h)) * 4 + 3] = 128;
        for (std::uint32_t row = 0; row < h; ++row)
            std::copy_n(patch.begin() + std::ptrdiff_t{4} * row * w, std::size_t{4} * w,
                        image.rgba.begin() + (std::ptrdiff_t{y + row} * image.width + x) * 4);
        tiles.patched(x, y, w, h, patch);
        SCOPED_TRACE(::testing::Message() << "patch " << round << ": " << w << " x " << h << " at " << x << ", " << y);
        expect_sound(tiles, image, false);
        for (std::uint32_t row = 0; row * kSide < image.height; ++row)
            for (std::uint32_t column = 0; column * kSide < image.width; ++column) {
                const bool inside = column * kSide >= x && std::min(image.width, (column + 1) * kSide) <= x + w &&
                                    row * kSide >= y && std::min(image.height, (row + 1) * kSide) <= y + h;
                if (inside) {
                    EXPECT_EQ(tiles.opaque(column, row), image.tile_opaque(column, row)) << column << ", " << row;
                }
            }
        if (HasFailure()) return;
    }
}

using ui_test::TestFrame;

// The draw commands between the opaque markers, after the texture drawn blended.
std::vector<ImDrawCmd> opaque_commands(const ImDrawList& draw) {
    std::vector<ImDrawCmd> out;
    bool inside = false;
    for (const ImDrawCmd& command : draw.CmdBuffer) {
        if (command.UserCallback == TestFrame::opaque_begins) inside = true;
        else if (command.UserCallback == TestFrame::opaque_ends) inside = false;
        else if (inside && command.ElemCount > 0) out.push_back(command);
    }
    EXPECT_FALSE(inside) << "the opaque drawing is ended";
    return out;
}

TEST(CanvasOpaqueParts, EveryPixelDrawnOpaqueSamplesOpaqueTexelsOnly) {
    kit_test::GuiContext gui;
    // A texture with a transparent edge (a page's paper ends within a tile), a transparent column at a tile's
    // last and a nearly opaque row at a tile's first: boxes of opaque tiles end right beside them.
    Image image(200, 150);
    for (std::uint32_t x = 0; x < image.width; ++x) image.alpha(x, 0) = image.alpha(x, 149) = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) image.alpha(0, y) = image.alpha(199, y) = image.alpha(47, y) = 0;
    for (std::uint32_t x = 100; x < image.width; ++x) image.alpha(x, 64) = 254;
    velmora_ui::canvas::CanvasCache cache;
    cache.texture = 0x1234;
    cache.texture_width = image.width;
    cache.texture_height = image.height;
    cache.opaque.found(image.width, image.height, image.rgba);

    struct Placement {
        float x, y, scale;
    };
    // At the texture's size and larger and smaller, on whole and on fractional points.
    const std::vector<Placement> placements{{10, 20, 1}, {10.3F, 20.6F, 1}, {5.5F, 7.25F, 1.5F}, {3, 3, 0.8F},
                                            {40.7F, 9.1F, 2.5F}};
    for (const Placement& p : placements) {
        SCOPED_TRACE(::testing::Message() << "at " << p.x << ", " << p.y << " scaled " << p.scale);
        gui.begin_frame();
        ImDrawList& draw = *ImGui::GetBackgroundDrawList();
        const float w = static_cast<float>(image.width) * p.scale;
        const float h = static_cast<float>(image.height) * p.scale;
        const std::array<ImVec2, 4> corners{ImVec2(p.x, p.y), ImVec2(p.x + w, p.y), ImVec2(p.x + w, p.y + h),
                                            ImVec2(p.x, p.y + h)};
        TestFrame frame;
        frame.draws_opaque = true;
        velmora_ui::canvas::show_opaque_parts(cache, frame, draw, corners);
        const std::vector<ImDrawCmd> commands = opaque_commands(draw);
        EXPECT_FALSE(commands.empty()) << "the texture's opaque middle is drawn opaque";
        for (const ImDrawCmd& command : commands) {
            EXPECT_EQ(command.GetTexID(), reinterpret_cast<ImTextureID>(cache.texture));
            // The very quadrilateral drawn blended, so each pixel samples the texture alike.
            ASSERT_EQ(command.ElemCount, 6u);
            for (unsigned i = 0; i < 4; ++i) {
                const ImDrawVert& v = draw.VtxBuffer[static_cast<int>(command.VtxOffset + i)];
                EXPECT_EQ(v.pos.x, corners[i].x);
                EXPECT_EQ(v.pos.y, corners[i].y);
            }
            // The pixels the window's scissor box keeps, as the renderer makes it from the clip rectangle.
            const ImVec4 clip = command.ClipRect;
            const int x0 = static_cast<int>(clip.x);
            const int y0 = static_cast<int>(clip.y);
            const int x1 = x0 + static_cast<int>(clip.z - clip.x);
            const int y1 = y0 + static_cast<int>(clip.w - clip.y);
            // A pixel's centre samples the two texels about it along each axis (clamped at the edges).
            const auto texels = [](float centre, float origin, float scale, std::uint32_t size) {
                const auto t = static_cast<int>(std::floor((centre - origin) / scale - 0.5F));
                return std::pair{std::clamp(t, 0, static_cast<int>(size) - 1),
                                 std::clamp(t + 1, 0, static_cast<int>(size) - 1)};
            };
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const auto [tx0, tx1] = texels(static_cast<float>(x) + 0.5F, p.x, p.scale, image.width);
                    const auto [ty0, ty1] = texels(static_cast<float>(y) + 0.5F, p.y, p.scale, image.height);
                    for (const int ty : {ty0, ty1})
                        for (const int tx : {tx0, tx1})
                            if (!image.opaque(static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty))) {
                                ADD_FAILURE() << "pixel " << x << ", " << y << " drawn opaque samples texel " << tx
                                              << ", " << ty;
                                return;
                            }
                }
        }
        gui.end_frame();
    }
}

TEST(CanvasOpaqueParts, NothingIsDrawnOpaqueWhereItCouldNotLookAsBlended) {
    kit_test::GuiContext gui;
    Image image(100, 70);
    velmora_ui::canvas::CanvasCache cache;
    cache.texture = 0x1234;
    cache.texture_width = image.width;
    cache.texture_height = image.height;
    cache.opaque.found(image.width, image.height, image.rgba);
    const std::array<ImVec2, 4> upright{ImVec2(0, 0), ImVec2(100, 0), ImVec2(100, 70), ImVec2(0, 70)};
    struct Case {
        const char* what;
        std::array<ImVec2, 4> corners;
        bool draws_opaque = true;
        bool stale = false;  // the map is of another size than the texture
    };
    const std::vector<Case> cases{
        {"a quarter turn", {ImVec2(70, 0), ImVec2(70, 100), ImVec2(0, 100), ImVec2(0, 0)}},
        {"mirrored", {ImVec2(100, 0), ImVec2(0, 0), ImVec2(0, 70), ImVec2(100, 70)}},
        {"turned a little", {ImVec2(0, 0), ImVec2(100, 1), ImVec2(99, 71), ImVec2(-1, 70)}},
        {"a window that blends everything", upright, false},
        {"a map of the texture before it was replaced", upright, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gui.begin_frame();
        ImDrawList& draw = *ImGui::GetBackgroundDrawList();
        TestFrame frame;
        frame.draws_opaque = c.draws_opaque;
        cache.texture_width = c.stale ? image.width + 1 : image.width;
        velmora_ui::canvas::show_opaque_parts(cache, frame, draw, c.corners);
        EXPECT_TRUE(opaque_commands(draw).empty());
        gui.end_frame();
    }
    // The same texture upright is drawn opaque (the cases above fail for what they change alone).
    gui.begin_frame();
    TestFrame frame;
    frame.draws_opaque = true;
    cache.texture_width = image.width;
    velmora_ui::canvas::show_opaque_parts(cache, frame, *ImGui::GetBackgroundDrawList(), upright);
    EXPECT_FALSE(opaque_commands(*ImGui::GetBackgroundDrawList()).empty());
    gui.end_frame();
}

// A texture of many separate opaque blocks (items on a pasteboard) is drawn opaque in its largest blocks
// only, a few draw calls rather than one for each.
TEST(CanvasOpaqueParts, OnlyTheLargestBoxesAreDrawnOpaque) {
    kit_test::GuiContext gui;
    // Rows of blocks of growing width, transparent between them: each a box of its own.
    Image image(960, 640);
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) image.alpha(x, y) = 0;
    std::uint32_t blocks = 0;
    for (std::uint32_t y = 16; y + 64 <= image.height; y += 80)
        for (std::uint32_t x = 16, w = 48 + 16 * (y / 80); x + w <= image.width; x += w + 16, ++blocks)
            for (std::uint32_t by = y; by < y + 64; ++by)
                for (std::uint32_t bx = x; bx < x + w; ++bx) image.alpha(bx, by) = 255;
    velmora_ui::canvas::CanvasCache cache;
    cache.texture = 0x1234;
    cache.texture_width = image.width;
    cache.texture_height = image.height;
    cache.opaque.found(image.width, image.height, image.rgba);
    ASSERT_GT(cache.opaque.boxes().size(), 40u);
    gui.begin_frame();
    ImGui::GetIO().DisplaySize = ImVec2(1000, 700);
    TestFrame frame;
    frame.draws_opaque = true;
    ImDrawList& draw = *ImGui::GetBackgroundDrawList();
    draw.PushClipRect(ImVec2(0, 0), ImVec2(1000, 700));
    velmora_ui::canvas::show_opaque_parts(
        cache, frame, draw, {ImVec2(0, 0), ImVec2(960, 0), ImVec2(960, 640), ImVec2(0, 640)});
    draw.PopClipRect();
    const std::vector<ImDrawCmd> commands = opaque_commands(draw);
    EXPECT_GE(commands.size(), 8u);
    EXPECT_LE(commands.size(), 24u);
    // The widest blocks, in the last row, are among them.
    EXPECT_TRUE(std::ranges::any_of(commands, [](const ImDrawCmd& c) { return c.ClipRect.y > 560; }));
    EXPECT_FALSE(std::ranges::any_of(commands, [](const ImDrawCmd& c) { return c.ClipRect.y < 80; }));
    gui.end_frame();
}

}  // namespace
