// The About window on real frames: the banner's clock, its pages and tabs,
// the product link and closing.
#include <imgui.h>
#include <imgui_internal.h>

#include "ui-kit/context.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/about.hpp"
#include "ui/menus/menus.hpp"
#include "ui/tests/helpers.hpp"

namespace {

namespace about = velmora_ui::about;
using ui_test::json;

// IM_COL32 puts red in the low byte under ImGui's default packing, so the shifts 0, 8 and 16 in
// shows_mark compare red, green and blue in that order.
constexpr ImU32 kMarkOrange = IM_COL32(249, 115, 22, 255);

// The context is declared before the application fixture, so it exists first and is destroyed
// last.
struct AboutFrames : ::testing::Test {
    kit_test::GuiContext gui;
    ui_test::Fixture f;

    void SetUp() override {
        // These tests call about::show directly, so the fixture sets fonts and colours itself; the
        // link test later reads its colour from this same style.
        velmora_ui::kit::set_font_definitions(gui.get(), kit_test::test_definitions());
        ImGui::StyleColorsDark();
    }

    // One frame of the window; what it asked for the next frame.
    std::optional<std::chrono::milliseconds> frame() {
        gui.begin_frame();
        const auto again = about::show(f.app, gui.get());
        // Render also ends the frame, which leaves finished vertex buffers for shows_mark and the
        // link test to read.
        ImGui::Render();
        return again;
    }

    // The banner's start time as kept in the context; empty means that no clock is stored, as
    // after closing.
    std::optional<double> start() const {
        const double* stored = velmora_ui::kit::find_context_value<double>(gui.get(), about::kAnimationStartKey);
        return stored != nullptr ? std::optional<double>(*stored) : std::nullopt;
    }

    // The About modal's draw list after the last frame.
    ImDrawList* window_list() const {
        // ImGui keeps a window it has once drawn, so finding it by name is not enough: Active
        // tells whether the last frame drew it.
        ImGuiWindow* window = ImGui::FindWindowByName("about");
        return window != nullptr && window->Active ? window->DrawList : nullptr;
    }

    bool shows_mark() const {
        ImDrawList* list = window_list();
        if (list == nullptr) return false;
        const auto near = [](ImU32 a, ImU32 b, int shift) {
            // The channels are widened to int first because an unsigned difference would wrap.
            // With a tolerance of 3, a red of 249 accepts 246 to 252.
            return std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) <= 3;
        };
        // One vertex is enough. The alpha limit skips orange that is still mostly transparent.
        for (const ImDrawVert& v : list->VtxBuffer)
            if (near(v.col, kMarkOrange, 0) && near(v.col, kMarkOrange, 8) && near(v.col, kMarkOrange, 16) &&
                (v.col >> 24) > 200)
                return true;
        return false;
    }

    // This only changes the application's state; the window follows in the next frame, so tests
    // draw before they look at it.
    void run(std::string_view key, const char* params) { velmora_ui::menus::activate(f.app, key, json(params)); }
};

TEST_F(AboutFrames, TheBannerClockRunsWhileOpenAndRestartsAfterClosing) {
    EXPECT_FALSE(frame());
    EXPECT_FALSE(start());
    run("help.about", "{}");
    frame();
    const auto first = start();
    ASSERT_TRUE(first);
    frame();
    run("help.about", "{}");  // opened again without closing: same start
    frame();
    EXPECT_EQ(start(), first);
    EXPECT_GT(about::animation_time(gui.get(), ImGui::GetTime()), 0.0);

    run("help.about", R"({"open": false})");
    // The stored start is gone only once a frame has run with the window closed.
    frame();
    EXPECT_FALSE(start());
    EXPECT_FALSE(window_list());
    frame();
    run("help.about", "{}");
    frame();
    ASSERT_TRUE(start());
    // ImGui's time moves on with the frames, so a strictly later value proves a new start and not
    // the old one kept.
    EXPECT_GT(*start(), *first);
}

TEST_F(AboutFrames, TheMainPageShowsTheBannerAndAnimatesUnlessMotionIsReduced) {
    run("help.about", "{}");
    // While the banner moves, the window asks for its next frame after 33 ms, about 30 a second.
    EXPECT_EQ(frame(), std::chrono::milliseconds(33));
    f.app.ui.ambrel_reduce_motion = true;  // complete and still from the first frame
    EXPECT_EQ(frame(), std::nullopt);
    EXPECT_TRUE(shows_mark());
}

TEST_F(AboutFrames, ContributorsTabOpensStraightOnItsView) {
    // With motion reduced the mark is complete at once, so its absence below means another page
    // and not an early moment of the animation.
    f.app.ui.ambrel_reduce_motion = true;
    run("help.about", R"({"tab": "contributors"})");
    EXPECT_TRUE(f.app.ui.about);
    EXPECT_EQ(f.app.ui.about_tab, 1);
    EXPECT_EQ(frame(), std::nullopt);
    EXPECT_FALSE(shows_mark());
    // Closed and reopened on the main tab: the second view was left open, so it shows again.
    run("help.about", R"({"open": false})");
    frame();
    run("help.about", R"({"tab": "About"})");
    frame();
    EXPECT_FALSE(shows_mark());
    EXPECT_TRUE(velmora_ui::kit::context_value<bool>(gui.get(), about::kLicencesKey));
    // "Back to About", the first button: the main page, tab 0.
    f.app.ui.about_tab = 2;
    frame();
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName("about");
    ASSERT_NE(window, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    // CursorStartPos is where the first widget of the window begins; a few points further in lies
    // inside the button.
    io.MousePos = ImVec2(window->DC.CursorStartPos.x + 8, window->DC.CursorStartPos.y + 6);
    // Hover, press and release each get their own frame, as a button acts on the release. The
    // extra frame at the end draws the page it switched to.
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    frame();
    // The tab was set to 2 before the click, so 0 shows that the button changed it.
    EXPECT_EQ(f.app.ui.about_tab, 0);
    EXPECT_TRUE(shows_mark());
    EXPECT_FALSE(velmora_ui::kit::context_value<bool>(gui.get(), about::kLicencesKey));
}

TEST_F(AboutFrames, EachLinkClickQueuesTheAddress) {
    f.app.ui.ambrel_reduce_motion = true;
    run("help.about", "{}");
    frame();
    frame();
    // The link is the one text drawn in the link colour.
    const ImU32 link = ImGui::GetColorU32(ImGuiCol_ButtonActive);
    // The box starts inside out and shrinks onto the matching vertices. With no match it stays
    // inverted, and the assertion after the loop stops the test.
    ImVec2 lo(1e9F, 1e9F);
    ImVec2 hi(-1e9F, -1e9F);
    for (const ImDrawVert& v : window_list()->VtxBuffer) {
        if (v.col != link) continue;
        lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
        hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
    }
    ASSERT_LT(lo.x, hi.x);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
    // Two clicks on one link must give two entries: the queue does not merge equal addresses.
    for (int click = 0; click < 2; ++click) {
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }
    const std::string url = about::brand("").url;
    EXPECT_EQ(f.app.ui.pending_urls, (std::vector<std::string>{url, url}));
    EXPECT_TRUE(url.starts_with("https://"));
    EXPECT_TRUE(url.ends_with("/products/saldine/"));
}

TEST_F(AboutFrames, EscapeAndTheBackdropClose) {
    run("help.about", "{}");
    frame();
    // The assignment yields 300, so one statement maps Escape to that slot and marks the slot as
    // held.
    ImGui::GetIO().KeysDown[ImGui::GetIO().KeyMap[ImGuiKey_Escape] = 300] = true;
    frame();
    EXPECT_FALSE(f.app.ui.about);
    // Released before the window is opened again, or the held key would still be down in its first
    // frames.
    ImGui::GetIO().KeysDown[300] = false;

    run("help.about", "{}");
    frame();
    frame();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(2, 2);
    io.MouseDown[0] = true;
    frame();
    // No frame follows the release, so the window must already have closed on the press.
    io.MouseDown[0] = false;
    EXPECT_FALSE(f.app.ui.about);
}

TEST(AboutTexts, LicenceDocumentsInOrder) {
    const char* titles[] = {"LICENSE-MIT", "LICENSE-APACHE", "LICENSE-FOXIT", "NOTICE", "ASSETS.md",
                            "OFL-SourceSans3.txt", "OFL-SourceSerif4.txt", "OFL-Inter.txt", "OFL-JetBrainsMono.txt"};
    const auto docs = about::licence_docs();
    ASSERT_EQ(docs.size(), 19U);
    for (std::size_t i = 0; i < std::size(titles); ++i) EXPECT_EQ(docs[i].title, titles[i]);
    // After the nine named documents the titles count from 1: index 9 is entry 1 and index 18 is
    // entry 10.
    for (std::size_t i = 9; i < 19; ++i) EXPECT_EQ(docs[i].title, fmt::format("NOTICE entry {}", i - 8));
    for (const auto& doc : docs) EXPECT_FALSE(doc.text.empty()) << doc.title;
    EXPECT_NE(docs[1].text.find("Apache License"), std::string_view::npos);
    EXPECT_NE(docs[7].text.find("SIL OPEN FONT LICENSE"), std::string_view::npos);
}

}  // namespace
