// Every symbol the interface draws comes from a face that has it: each panel's labels and icons and each menu,
// read back from what the frame drew. A character no baked face holds is drawn with the font's fallback glyph
// (a "?"); here that glyph is swapped for a marker of its own, so every drawn glyph tells which it is and the
// texts around a marker can be named.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "ui/icons.hpp"
#include "ui/panel_docking.hpp"
#include "ui/panel_docking_area.hpp"
#include "ui/tests/drawn_words.hpp"
#include "ui/tests/panel_harness.hpp"
#include "ui/tests/text_frame_fixture.hpp"

namespace {

using ui_test::PanelHarness;

// What the fallback glyph is drawn as while the sweep looks: texture coordinates no baked glyph has.
ImFontGlyph fallback_marker(const ImFontGlyph* fallback) {
    ImFontGlyph marker = fallback != nullptr ? *fallback : ImFontGlyph{};
    marker.Visible = 1;
    marker.X0 = 0;
    marker.Y0 = 0;
    marker.X1 = std::max(marker.X1, 1.0F);
    marker.Y1 = std::max(marker.Y1, 1.0F);
    marker.U0 = -4;
    marker.V0 = -4;
    marker.U1 = -3;
    marker.V1 = -3;
    return marker;
}

struct GlyphSweep {
    // The markers, one per font (the fonts keep pointers to them while the sweep lasts).
    std::vector<ImFontGlyph> markers;

    // Called at the start of each frame: a build of the atlas between frames puts the fallback glyph back.
    void mark_fallbacks() {
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        markers.clear();
        markers.reserve(static_cast<std::size_t>(atlas.Fonts.Size));
        for (ImFont* font : atlas.Fonts) {
            markers.push_back(fallback_marker(font->FallbackGlyph));
            font->FallbackGlyph = &markers.back();
        }
    }

    [[nodiscard]] bool is_marker(const ImFontGlyph* glyph) const {
        return std::ranges::any_of(markers, [glyph](const ImFontGlyph& marker) { return &marker == glyph; });
    }

    // The texts that hold a marker in the last frame's windows that `looked_at` picks: each run of glyphs drawn
    // one after another, the missing characters shown as "\u2370" (a space where a run's glyphs leave a gap).
    // A glyph is known by its top-left texture corner, so one cut by a clip rectangle counts too.
    template <class Pick>
    [[nodiscard]] std::vector<std::string> texts_with_markers(Pick looked_at) const {
        const ui_test::GlyphReader reader(ui_test::GlyphMatch::top_left);
        std::vector<std::string> found;
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (!window->Active || window->DrawList == nullptr || !looked_at(*window)) continue;
            std::string run;
            bool marked = false;
            float last_right = 0;
            float last_top = 0;
            float last_bottom = 0;
            int next_quad = -1;
            const auto close = [&] {
                if (marked) found.push_back(run);
                run.clear();
                marked = false;
            };
            for (const ui_test::DrawnGlyph& drawn : reader.read(*window->DrawList)) {
                // A run is one line: glyphs drawn right after one another that share some height.
                if (drawn.vertex != next_quad || drawn.top_left.y > last_bottom || drawn.bottom_right.y < last_top)
                    close();
                if (!run.empty() && drawn.top_left.x - last_right > 2.0F) run += ' ';
                if (is_marker(drawn.glyph)) {
                    run += "\u2370";
                    marked = true;
                } else {
                    base::utf8::append(run, static_cast<char32_t>(drawn.glyph->Codepoint));
                }
                last_right = drawn.bottom_right.x;
                last_top = drawn.top_left.y;
                last_bottom = drawn.bottom_right.y;
                next_quad = drawn.vertex + 4;
            }
            close();
        }
        return found;
    }
};

// The sweep's own window, where a panel is drawn, and its child windows.
constexpr const char* kSweepWindow = "glyph sweep";
bool in_sweep_window(const ImGuiWindow& window) { return std::string_view(window.RootWindow->Name) == kSweepWindow; }
// The menus' popups.
bool in_menu(const ImGuiWindow& window) { return (window.RootWindow->Flags & ImGuiWindowFlags_Popup) != 0; }

// One frame of the harness with the fallback glyphs marked; the texts holding a marker in the windows `looked_at`
// picks (the window bars, drawn around them, take faces the machine has installed for some of their texts).
template <class Pick>
std::vector<std::string> swept_step(PanelHarness& h, GlyphSweep& sweep, Pick looked_at) {
    h.drawn.clear();
    h.gui.begin_frame();
    sweep.mark_fallbacks();
    h.app.logic(h.frame);
    h.app.ui_frame(h.frame);
    if (h.also_draw) h.also_draw();
    std::vector<std::string> texts = sweep.texts_with_markers(looked_at);
    h.gui.end_frame();
    h.frame.now += 1.0 / 60;
    h.clock_ms += 1000.0 / 60;
    return texts;
}

// A few frames, so that the atlas is built with the characters the first one met; what the last one drew.
template <class Pick>
std::vector<std::string> settled(PanelHarness& h, GlyphSweep& sweep, Pick looked_at) {
    for (int i = 0; i < 3; ++i) (void)swept_step(h, sweep, looked_at);
    return swept_step(h, sweep, looked_at);
}

TEST(InterfaceGlyphs, TheSweepFindsACharacterNoFaceHas) {
    GlyphSweep sweep;
    PanelHarness h;
    h.also_draw = [] {
        ImGui::SetNextWindowPos(ImVec2(10, 100));
        ImGui::Begin(kSweepWindow, nullptr, ImGuiWindowFlags_NoTitleBar);
        ImGui::TextUnformatted("Panel menu \u2630 here?");
        // The same character in a line a clip rectangle cuts at the bottom: its cut glyphs count too.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float size = ImGui::GetFontSize();
        const ImVec4 cut(at.x, at.y, at.x + 400, at.y + size * 0.6F);
        ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), size, at, IM_COL32_WHITE, "Cut \u2630 too", nullptr, 0.0F,
                                            &cut);
        ImGui::Dummy(ImVec2(400, size));
        ImGui::End();
    };
    const std::vector<std::string> texts = settled(h, sweep, in_sweep_window);
    ASSERT_EQ(texts.size(), 2U) << ::testing::PrintToString(texts);
    // The question mark the text holds is its own glyph, not the marker.
    EXPECT_EQ(texts[0], "Panel menu \u2370 here?");
    EXPECT_TRUE(texts[1].starts_with("Cut") && texts[1].ends_with("too")) << texts[1];
    EXPECT_NE(texts[1].find("\u2370"), std::string::npos) << texts[1];
}

// Every icon of the catalogue, painted at the sizes the interface uses: those drawn with letters draw them from
// faces that have them.
TEST(InterfaceGlyphs, EveryIconDrawsOnlyCharactersTheFacesHave) {
    GlyphSweep sweep;
    PanelHarness h;
    h.also_draw = [] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1440, 900));
        ImGui::Begin(kSweepWindow, nullptr, ImGuiWindowFlags_NoTitleBar);
        ImDrawList& draw = *ImGui::GetWindowDrawList();
        float x = 4;
        float y = 4;
        for (std::string_view name : velmora_ui::icons::catalogue()) {
            for (const float side : {14.0F, 18.0F}) {
                velmora_ui::icons::paint(draw, {x, y, x + side, y + side}, name, velmora_ui::kit::Color32::rgb(0xdddddd));
                x += 24;
            }
            if (x > 1400) {
                x = 4;
                y += 24;
            }
        }
        ImGui::End();
    };
    for (const std::string& text : settled(h, sweep, in_sweep_window))
        ADD_FAILURE() << "an icon draws \"" << text << "\" with a character no interface face has";
    EXPECT_GT(velmora_ui::icons::catalogue().size(), 100U);
}

// Every panel of the catalogue drawn over a document with a caret in a text frame, and every menu of the bar
// opened: no text of theirs draws a character that no interface face has.
TEST(InterfaceGlyphs, EveryPanelAndMenuDrawsOnlyCharactersTheFacesHave) {
    GlyphSweep sweep;  // outlives the harness, whose fonts point at its markers
    PanelHarness h;
    (void)ui_test::text_frame_with_caret(h, "Ideas and words");
    std::size_t swept = 0;
    for (const velmora_ui::panel_docking::PanelRow& row : velmora_ui::panel_docking::PANELS) {
        const std::string id(row.id);
        h.draw_panel(id, kSweepWindow);
        for (const std::string& text : settled(h, sweep, in_sweep_window))
            ADD_FAILURE() << "the " << id << " panel draws \"" << text << "\" with a character no interface face has";
        ++swept;
    }
    h.also_draw = nullptr;
    std::size_t submenus = 0;
    for (const char* menu : {"File", "Edit", "Zavedu", "Type", "Object", "Table", "View", "Window", "Help"}) {
        h.click(menu);
        for (const std::string& text : settled(h, sweep, in_menu))
            ADD_FAILURE() << "the " << menu << " menu draws \"" << text << "\" with a character no interface face has";
        // Each submenu, opened by hovering its item in the menu.
        const ImGuiWindow* popup = GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
        ASSERT_NE(popup, nullptr) << menu;
        const ImRect box = popup->Rect();
        std::vector<velmora_ui::kit::probe::Item> entries;
        for (const velmora_ui::kit::probe::Item& item : h.drawn.items)
            if (box.Contains(ImVec2((item.rect.min_x + item.rect.max_x) / 2, (item.rect.min_y + item.rect.max_y) / 2)))
                entries.push_back(item);
        for (const velmora_ui::kit::probe::Item& entry : entries) {
            h.point_at((entry.rect.min_x + entry.rect.max_x) / 2, (entry.rect.min_y + entry.rect.max_y) / 2);
            if (GImGui->OpenPopupStack.Size < 2) continue;  // no submenu
            ++submenus;
            for (const std::string& text : settled(h, sweep, in_menu))
                ADD_FAILURE() << "the " << menu << " menu's " << entry.id << " draws \"" << text
                              << "\" with a character no interface face has";
        }
        h.click(menu);
    }
    EXPECT_EQ(swept, velmora_ui::panel_docking::PANELS.size());
    EXPECT_GE(submenus, 10U);
}

}  // namespace
