// Icons through the painter's output: what each name adds to a draw list.
#include <imgui.h>
#include <imgui_internal.h>

#include <set>
#include <string>

#include "tools/catalog.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/icons.hpp"
#include "ui/tests/helpers.hpp"
#include "ui/theme.hpp"

namespace {

using velmora_ui::icons::Color32;
using velmora_ui::kit::Rect;
namespace icons = velmora_ui::icons;

constexpr Color32 kGrey{200, 200, 200, 255};

// Every test here runs inside one open GUI frame. icon() paints a single name and returns what
// landed in the draw list, by default in a 20 × 20 rect, where one grid unit is one pixel, so
// expected coordinates can be read as grid coordinates.
struct IconFrame : ::testing::Test {
    kit_test::GuiContext gui;
    void SetUp() override { gui.begin_frame(); }

    static ui_test::Drawn icon(std::string_view name, Rect rect = {0, 0, 20, 20}, Color32 colour = kGrey) {
        return ui_test::drawn_by([&](ImDrawList& list) { icons::paint(list, rect, name, colour); });
    }
};

TEST_F(IconFrame, EveryCatalogueNameDrawsItsOwnPicture) {
    const auto names = icons::catalogue();
    // The exact count is pinned, so adding or removing an icon means changing this number too.
    EXPECT_EQ(names.size(), 200U);
    // A set drops repeats, so equal sizes prove that no name is listed twice.
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
    // The empty name is not a known icon, so it yields the fallback square to compare against.
    const ui_test::Drawn fallback = icon("");
    for (std::string_view name : names) {
        EXPECT_TRUE(icons::known(name)) << name;
        EXPECT_GE(name.size(), 2U);
        EXPECT_LE(name.size(), 23U);
        const ui_test::Drawn drawn = icon(name);
        // This checks both directions: a listed name that has no drawing of its own falls back to
        // the square and fails, and so does "format-container" if it stops matching the square.
        EXPECT_GT(drawn.indices, 0U) << name;
        // "format-container" is the fallback's very square.
        EXPECT_EQ(drawn.same_as(fallback), name == "format-container") << name;
    }
}

// Only names are looked up and nothing is drawn, so this test needs no GUI frame.
TEST(IconCatalogue, EveryToolRowHasItsIcon) {
    for (const velmora_tools::catalog::ToolInfo& row : velmora_tools::catalog::tools())
        EXPECT_TRUE(icons::known(row.icon)) << row.id << ": " << row.icon;
}

TEST_F(IconFrame, UnknownNamesDrawTheSquare) {
    const ui_test::Drawn fallback = icon("");
    // The near misses cover wrong case, one changed letter, one letter too many and one too few:
    // lookup takes the exact name, with no prefix or case-insensitive match.
    for (const char* name : {"", "Tool-pen", "tool-pem", "tool-pens", "tool-pe", "TOOL-ZOOM"})
        EXPECT_TRUE(icon(name).same_as(fallback)) << name;
    // The square (4, 4)–(16, 16) with a stroke of 1.3 centred on it.
    const auto box = fallback.bounds();
    // Bounds are left, top, right, bottom and include the stroke. Half of 1.3 lies outside the
    // path, so the left edge is 4 − 0.65 = 3.35 and the right edge 16 + 0.65 = 16.65.
    EXPECT_NEAR(box[0], 4 - 0.65F, 0.01F);
    EXPECT_NEAR(box[1], 4 - 0.65F, 0.01F);
    EXPECT_NEAR(box[2], 16 + 0.65F, 0.01F);
    EXPECT_NEAR(box[3], 16 + 0.65F, 0.01F);
}

TEST_F(IconFrame, TheGridIsTheLargestCentredSquare) {
    const auto wide = icon("", {0, 0, 40, 20}).bounds();  // u = 1, bands of 10 left and right
    // The shorter side sets the unit, 20 / 20 = 1, and the spare width is split evenly: (40 − 20)
    // / 2 = 10, so the square's sides move from 4 and 16 to 14 and 26.
    EXPECT_NEAR(wide[0], 14 - 0.65F, 0.01F);
    EXPECT_NEAR(wide[2], 26 + 0.65F, 0.01F);
    EXPECT_NEAR(wide[1], 4 - 0.65F, 0.01F);
    const auto tall = icon("", {0, 0, 20, 40}).bounds();
    EXPECT_NEAR(tall[0], 4 - 0.65F, 0.01F);
    EXPECT_NEAR(tall[1], 14 - 0.65F, 0.01F);
    const auto twice = icon("", {0, 0, 40, 40}).bounds();  // u = 2: the stroke scales too
    // With a unit of 2 the side at 4 lands on 8, and the stroke of 2.6 reaches 1.3 beyond it, to
    // 6.7.
    EXPECT_NEAR(twice[0], 8 - 1.3F, 0.01F);
    // A side that is not a number is ignored.
    ui_test::drawn_by([](ImDrawList& list) {
        // The width alone decides here, 20 / 20 = 1; with both sides NaN nothing is left to
        // measure and the unit is 0.
        EXPECT_EQ(icons::Pen(list, {0, 0, 20, NAN}, kGrey).unit(), 1.0F);
        EXPECT_EQ(icons::Pen(list, {0, 0, NAN, NAN}, kGrey).unit(), 0.0F);
    });
}

TEST_F(IconFrame, AliasesDrawTheSamePicture) {
    const std::vector<std::vector<const char*>> groups = {
        {"tool-type-path", "tool-type-vertical"},
        {"tool-collector", "tool-placer"},
        {"tool-pen", "tool-anchor"},
        {"tool-pencil", "tool-smooth", "tool-erase"},
        {"tool-gradient", "tool-gradient-feather"},
        {"tool-eyedropper", "tool-color-theme"},
        {"tool-rect", "screen-normal"},
        {"tool-line", "shape-line"},
        {"frame-dashed", "align-to"},
        {"frame-options", "content-collector-frame"},
        {"wrap-jump", "wrap-next"},
    };
    for (const auto& group : groups)
        for (const char* other : group)
            EXPECT_TRUE(icon(group.front()).same_as(icon(other))) << group.front() << " / " << other;
    // The counterpart to the groups: it shows that same_as can tell two related icons apart.
    EXPECT_FALSE(icon("tool-pen").same_as(icon("tool-pen-add")));
}

TEST_F(IconFrame, RotateCounterClockwiseMirrorsClockwise) {
    const ui_test::Drawn cw = icon("rotate-cw");
    const ui_test::Drawn ccw = icon("rotate-ccw");
    ASSERT_EQ(cw.vertices.size(), ccw.vertices.size());
    // Positions are rounded to hundredths of a pixel so that float noise from mirroring does not
    // count; x = 6.5 becomes 650.
    auto key = [](float x, float y) { return std::pair<int, int>(std::lround(x * 100), std::lround(y * 100)); };
    std::multiset<std::pair<int, int>> mirrored;
    std::multiset<std::pair<int, int>> other;
    // The mirror axis is the grid's centre, x = 10, so x becomes 20 − x and y stays. Multisets
    // ignore the order of the vertices but still count repeated positions.
    for (const ImDrawVert& v : cw.vertices) mirrored.insert(key(20 - v.pos.x, v.pos.y));
    for (const ImDrawVert& v : ccw.vertices) other.insert(key(v.pos.x, v.pos.y));
    EXPECT_EQ(mirrored, other);
}

TEST_F(IconFrame, FixedColoursStayWhateverTheColour) {
    const ImU32 red = IM_COL32(230, 40, 40, 255);
    for (Color32 colour : {Color32{255, 255, 255, 255}, Color32{0, 0, 0, 255}, Color32{0, 0, 0, 0}})
        EXPECT_TRUE(icon("none", {0, 0, 20, 20}, colour).has_colour(red));
    // The caller's colour is fully transparent, so the colours found below can only be the icon's
    // own.
    const ui_test::Drawn proxy = icon("default-colors", {0, 0, 20, 20}, Color32{0, 0, 0, 0});
    EXPECT_TRUE(proxy.has_colour(IM_COL32(230, 30, 30, 255)));
    EXPECT_TRUE(proxy.has_colour(IM_COL32(83, 83, 83, 255)));
    // A transparent colour draws nothing else.
    EXPECT_EQ(icon("tool-pen", {0, 0, 20, 20}, Color32{0, 0, 0, 0}).indices, 0U);
    // Bands of the gradient box are scaled versions of the colour: half transparent gives half the alpha.
    const ui_test::Drawn faint = icon("tool-gradient", {0, 0, 20, 20}, Color32{100, 100, 100, 128});
    const auto band = icons::scaled(Color32{100, 100, 100, 128}, 65.0F / 255 * 1.2F);
    // Pinning the number keeps the next check from resting on scaled() alone: 65 / 255 × 1.2 =
    // 0.3059, and 39.15 + 0.5 is cut to 39.
    EXPECT_EQ(band.a, 39);  // 128 × 0.3059 + 0.5
    EXPECT_TRUE(faint.has_colour(velmora_ui::kit::to_imgui(band)));
}

TEST_F(IconFrame, ZeroSizeDropsEveryStroke) {
    // A Rect holds edges, not a size: this one is 0 wide and 20 high, and the one below is 20 wide
    // and 0 high. Either way the unit is 0, even for icons with fixed colours.
    for (std::string_view name : icons::catalogue()) EXPECT_EQ(icon(name, {5, 5, 5, 25}).indices, 0U) << name;
    EXPECT_EQ(icon("", {5, 5, 25, 5}).indices, 0U);
}

TEST_F(IconFrame, NothingIsClippedAtTheGridEdge) {
    const auto pen_add = icon("tool-pen-add").bounds();
    EXPECT_GE(pen_add[2], 19.0F);
    EXPECT_LE(pen_add[1], 1.0F);
    const auto proxy = icon("default-colors").bounds();
    EXPECT_LE(proxy[0], 1.0F);
    EXPECT_LE(proxy[1], 1.0F);
    EXPECT_GE(proxy[2], 19.0F);
    EXPECT_GE(proxy[3], 19.0F);
    EXPECT_GE(icon("frame-dashed").bounds()[2], 19.5F);
}

TEST_F(IconFrame, FamilyMembersDifferOnlyWhereTheyShould) {
    // "wrap-none" is "wrap-jump" plus one line: the same vertices first.
    const ui_test::Drawn jump = icon("wrap-jump");
    const ui_test::Drawn none = icon("wrap-none");
    const ui_test::Drawn bbox = icon("wrap-bbox");
    // This must stop the test on failure: std::equal below reads as many vertices from `none` as
    // `jump` has.
    ASSERT_GT(none.vertices.size(), jump.vertices.size());
    EXPECT_TRUE(std::equal(jump.vertices.begin(), jump.vertices.end(), none.vertices.begin(),
                           [](const ImDrawVert& a, const ImDrawVert& b) { return a.pos.x == b.pos.x && a.pos.y == b.pos.y; }));
    EXPECT_EQ(bbox.vertices.size(), jump.vertices.size() + 8);  // two stubs of four corners
}

// The button on a real frame: a window, the pointer over it.
struct IconButtonFrame : ::testing::Test {
    kit_test::GuiContext gui;
    velmora_ui::theme::Tokens tokens = velmora_ui::theme::Tokens::for_brightness(velmora_ui::theme::Brightness::Light);

    // No frame is opened here, because frame() begins and ends its own and a test calls it several
    // times on the same context.
    void SetUp() override { velmora_ui::theme::apply(gui.get(), tokens); }

    // Draws one button at (10, 10) in a window and returns the window's drawing.
    ui_test::Drawn frame(bool selected, std::string_view tooltip, ImVec2 pointer, bool* tooltip_shown = nullptr) {
        // The pointer is set before the frame begins, since ImGui works out the hovered window at
        // the start of a frame. The button covers (10, 10)–(30, 30), so (20, 20) is on it and
        // (150, 150) is in the window but off it.
        ImGui::GetIO().MousePos = pointer;
        gui.begin_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 200));
        ImGui::Begin("icons", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorScreenPos(ImVec2(10, 10));
        icons::button("tool-zoom", 20, selected, tooltip);
        ImDrawList* list = ImGui::GetWindowDrawList();
        ui_test::Drawn drawn = ui_test::window_drawn(list);
        ImGui::End();
        if (tooltip_shown != nullptr) {
            // ImGui's internal name for the first tooltip window. ImGui keeps a window after it
            // stops being submitted, so finding it is not enough; Active tells whether it was used
            // in this frame.
            ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
            *tooltip_shown = tip != nullptr && tip->Active;
        }
        gui.end_frame();
        return drawn;
    }
};

TEST_F(IconButtonFrame, SelectedWinsOverHover) {
    const ImU32 pressed = velmora_ui::kit::to_imgui(tokens.pressed);
    const ImU32 strong = velmora_ui::kit::to_imgui(tokens.text_strong);
    const ImU32 hover = velmora_ui::kit::to_imgui(tokens.hover);
    const ImU32 icon = velmora_ui::kit::to_imgui(tokens.icon);
    // A warm-up frame whose drawing is dropped: ImGui can only hover a window it already knows
    // from the frame before. Later calls reuse that window and need no such pass.
    frame(true, "", ImVec2(20, 20));
    const ui_test::Drawn both = frame(true, "", ImVec2(20, 20));
    EXPECT_TRUE(both.has_colour(pressed));
    EXPECT_TRUE(both.has_colour(strong));
    EXPECT_FALSE(both.has_colour(hover));
    const ui_test::Drawn hovered = frame(false, "", ImVec2(20, 20));
    EXPECT_TRUE(hovered.has_colour(hover));
    EXPECT_TRUE(hovered.has_colour(icon));
    const ui_test::Drawn idle = frame(false, "", ImVec2(150, 150));
    EXPECT_FALSE(idle.has_colour(hover));
    EXPECT_TRUE(idle.has_colour(icon));
}

TEST_F(IconButtonFrame, TooltipOnlyWhenNotEmpty) {
    // Starts as true so that the EXPECT_FALSE below can pass only if frame() wrote the result.
    // Each call overwrites it, so the second frame of each pair is the one judged.
    bool shown = true;
    frame(false, "", ImVec2(20, 20), &shown);
    frame(false, "", ImVec2(20, 20), &shown);
    EXPECT_FALSE(shown);
    frame(false, "Zoom", ImVec2(20, 20), &shown);
    frame(false, "Zoom", ImVec2(20, 20), &shown);
    EXPECT_TRUE(shown);
}

}  // namespace
