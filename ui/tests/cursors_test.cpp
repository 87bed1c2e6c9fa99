// Tool cursors: the glyphs, the system cursors, and the glyph at the pointer.
#include <imgui.h>

#include "ui-kit/cursor.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/cursors.hpp"
#include "ui/tests/helpers.hpp"

namespace {

namespace cursors = velmora_ui::cursors;
using velmora_engine::tooling::Cursor;
using velmora_ui::kit::CursorShape;

TEST(CursorGlyphs, WhichKindsHaveOne) {
    for (Cursor kind : {Cursor::Arrow, Cursor::ArrowHollow, Cursor::Rotate, Cursor::Pen, Cursor::PenAdd,
                        Cursor::PenDelete, Cursor::PenClose, Cursor::PenConvert}) {
        const auto shapes = cursors::glyph(kind);
        ASSERT_TRUE(shapes.has_value());
        EXPECT_LE(shapes->size(), 11U);
        EXPECT_EQ(cursors::system_cursor(kind), CursorShape::Default);
    }
    EXPECT_EQ(cursors::glyph(Cursor::PenAdd)->size(), 11U);
    const std::pair<Cursor, CursorShape> system[] = {
        {Cursor::PenContinue, CursorShape::Crosshair}, {Cursor::Eyedropper, CursorShape::Crosshair},
        {Cursor::Move, CursorShape::Move},               {Cursor::PathBracket, CursorShape::ResizeColumn},
        {Cursor::Text, CursorShape::Text},               {Cursor::Hand, CursorShape::Grab},
        {Cursor::HandGrab, CursorShape::Grabbing},       {Cursor::ZoomOut, CursorShape::ZoomOut},
        {Cursor::LoadedGraphic, CursorShape::Copy},      {Cursor::ThreadLink, CursorShape::Alias},
        {Cursor::Unthread, CursorShape::NoDrop},         {Cursor::NotAllowed, CursorShape::NotAllowed},
        {Cursor::ResizeNeSw, CursorShape::ResizeNeSw}};
    for (const auto& [kind, shape] : system) {
        EXPECT_FALSE(cursors::glyph(kind).has_value());
        EXPECT_EQ(cursors::system_cursor(kind), shape);
    }
}

TEST(CursorGlyphs, HollowArrowDiffersOnlyInItsFills) {
    const auto solid = *cursors::glyph(Cursor::Arrow);
    const auto hollow = *cursors::glyph(Cursor::ArrowHollow);
    ASSERT_EQ(solid.size(), hollow.size());
    int differing = 0;
    for (std::size_t i = 0; i < solid.size(); ++i) {
        if (solid[i] == hollow[i]) continue;
        ++differing;
        ASSERT_TRUE(solid[i].fill.has_value());
        EXPECT_EQ(*solid[i].fill, velmora_ui::kit::Color32::rgb(0x000000));
        EXPECT_EQ(*hollow[i].fill, velmora_ui::kit::Color32::rgb(0xFFFFFF));
    }
    EXPECT_EQ(differing, 2);
    // The white halo first, the black outline last.
    EXPECT_EQ(solid.front().stroke, velmora_ui::kit::Color32::rgb(0xFFFFFF));
    EXPECT_EQ(solid.back().stroke, velmora_ui::kit::Color32::rgb(0x000000));
}

struct CursorFrame : ::testing::Test {
    kit_test::GuiContext gui;
    void SetUp() override { gui.begin_frame(); }

    // The black fill vertices of a glyph shown at (100, 80).
    ui_test::Drawn black_fill(Cursor kind) {
        ImDrawList* top = ImGui::GetForegroundDrawList();
        top->Flags = ImDrawListFlags_None;  // no anti-aliasing: the vertices are the exact geometry
        const int before = top->VtxBuffer.Size;
        EXPECT_EQ(cursors::show(gui.get(), kind, {100, 80}), CursorShape::Hidden);
        ui_test::Drawn drawn;
        for (int i = before; i < top->VtxBuffer.Size; ++i)
            if (top->VtxBuffer[i].col == IM_COL32(0, 0, 0, 255)) drawn.vertices.push_back(top->VtxBuffer[i]);
        return drawn;
    }
};

TEST_F(CursorFrame, KeepsItsScreenSizeAtAnyZoom) {
    velmora_ui::kit::set_ui_zoom(gui.get(), 2);
    const auto box = black_fill(Cursor::Arrow).bounds();
    // The tip on the pointer; 5.5 × 8.5 points (the fills' extent, with the outline's half width of 0.25 around).
    EXPECT_NEAR(box[0], 100 - 0.25F, 0.3F);
    EXPECT_NEAR(box[1], 80 - 0.25F, 0.3F);
    EXPECT_NEAR(box[2] - box[0], 5.5F + 0.5F, 0.3F);
    EXPECT_NEAR(box[3] - box[1], 8.5F + 0.5F, 0.3F);
    for (float zoom : {0.0F, -3.0F}) {
        velmora_ui::kit::set_ui_zoom(gui.get(), zoom);
        const auto huge = black_fill(Cursor::Arrow).bounds();
        EXPECT_NEAR(huge[3] - huge[1], 1700 + 100, 30);  // and the outline's width of 100  // scale 1 / 0.01
    }
}

TEST_F(CursorFrame, SystemKindsDrawNothing) {
    ImDrawList* top = ImGui::GetForegroundDrawList();
    const int before = top->VtxBuffer.Size;
    EXPECT_EQ(cursors::show(gui.get(), Cursor::PenContinue, {10, 10}), CursorShape::Crosshair);
    EXPECT_EQ(top->VtxBuffer.Size, before);
    // From a glyph kind to a system kind within one frame: the system cursor is answered at once.
    EXPECT_EQ(cursors::show(gui.get(), Cursor::Pen, {10, 10}), CursorShape::Hidden);
    EXPECT_EQ(cursors::show(gui.get(), Cursor::Text, {10, 10}), CursorShape::Text);
    // The request the window reads once a frame: the last one wins, then it is gone.
    velmora_ui::kit::request_cursor(gui.get(), CursorShape::Hidden);
    velmora_ui::kit::request_cursor(gui.get(), CursorShape::Text);
    EXPECT_EQ(velmora_ui::kit::take_cursor(gui.get()), CursorShape::Text);
    EXPECT_EQ(velmora_ui::kit::take_cursor(gui.get()), std::nullopt);
}

}  // namespace
