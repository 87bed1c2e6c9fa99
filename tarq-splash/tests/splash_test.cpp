// The splash: its timing on an injected clock, its early end, the switch
// that hides it and the colours it draws at an opacity.
#include <imgui.h>

#include <chrono>
#include <memory>
#include <vector>

#include "tarq-splash/splash.hpp"
#include "tarq-splash/with_splash.hpp"
#include "ui-kit/frame.hpp"
#include "ui-kit/input.hpp"
#include "ui-kit/tests/helpers.hpp"

namespace {

using tarq_splash::Clock;
using tarq_splash::Splash;

// Counts from the clock's epoch, so the tests choose their own times and never wait.
Clock::time_point at(double seconds) {
    return Clock::time_point{} + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

tarq_splash::ProductTexts texts() { return {"Ambrel Zavedu", "0.8.1", "Alpha", "Page layout for print and screen", ""}; }

// The fade runs from 11.4 to 11.75: 11.575 is halfway, and 11.749 leaves 0.001 / 0.35 = 0.00286.
// The last step goes back to 11.5, which lies inside the fade and would give about 0.71, to show
// that an ended splash stays ended.
TEST(SplashTiming, HoldThenFade) {
    Splash splash(texts(), false);
    struct Step {
        double t;
        std::optional<float> opacity;
    };
    // The clock starts at the first frame (t = 10 here).
    const Step steps[] = {{10.0, 1.0F}, {10.5, 1.0F}, {11.39, 1.0F}, {11.4, 1.0F}, {11.575, 0.5F}, {11.749, 0.00285714F},
                          {11.75, std::nullopt}, {11.5, std::nullopt}};
    for (const Step& step : steps) {
        const auto opacity = splash.advance(at(step.t));
        // This must stop the test on a mismatch, because the comparison below dereferences the
        // expected value on the strength of the actual one.
        ASSERT_EQ(opacity.has_value(), step.opacity.has_value()) << step.t;
        if (opacity) {
            EXPECT_NEAR(*opacity, *step.opacity, 1e-4) << step.t;
        }
    }
    EXPECT_TRUE(splash.done());
}

TEST(SplashTiming, EarlyEnd) {
    // A click at 0.5 s: the fade runs from 0.5 s to 0.85 s.
    Splash clicked(texts(), false);
    (void)clicked.advance(at(0));
    // The advance at 0 before this is needed: without a started clock the click would be ignored.
    clicked.end_hold(at(0.5));
    EXPECT_NEAR(*clicked.advance(at(0.675)), 0.5F, 1e-4);
    EXPECT_FALSE(clicked.advance(at(0.85)).has_value());

    // A key press while already fading changes nothing: the fade still ends at 1.75 s.
    Splash fading(texts(), false);
    (void)fading.advance(at(0));
    (void)fading.advance(at(1.5));
    // 1.5 s is past the regular fade start at 1.4 s. Had the press restarted the fade, the opacity
    // at 1.6 s would be 0.71 instead of 0.43, and the splash would last until 1.85 s.
    fading.end_hold(at(1.5));
    EXPECT_NEAR(*fading.advance(at(1.6)), 1 - 0.2 / 0.35, 1e-4);
    EXPECT_FALSE(fading.advance(at(1.75)).has_value());

    // A second press keeps the first fade start.
    Splash twice(texts(), false);
    (void)twice.advance(at(0));
    twice.end_hold(at(0.2));
    twice.end_hold(at(0.4));
    // 0.2 + 0.35 = 0.55. If the second press had moved the start to 0.4 s, the splash would still
    // show here and end at 0.75 s.
    EXPECT_FALSE(twice.advance(at(0.55)).has_value());
}

TEST(SplashSwitch, NoSplashValues) {
    struct Case {
        const char* value;
        bool hidden;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}};
    for (const Case& c : cases) EXPECT_EQ(tarq_splash::hidden_by(c.value), c.hidden) << (c.value ? c.value : "unset");
    // The two-argument constructor does not read the environment, so a TARQ_NO_SPLASH set where
    // the tests run has no influence.
    Splash hidden(texts(), true);
    EXPECT_TRUE(hidden.done());
    EXPECT_FALSE(hidden.advance(at(0)).has_value());
}

TEST(SplashColors, PremultipliedAtOpacity) {
    EXPECT_EQ(tarq_splash::at_opacity(tarq_splash::palette(true).background, 0.5F),
              (velmora_ui::kit::Color32{8, 10, 12, 128}));
    EXPECT_EQ(tarq_splash::palette(false).background, (velmora_ui::kit::Color32{244, 247, 249, 255}));
    // Opacities outside 0 to 1 must saturate and not wrap round in the byte: 255 × 2 = 510 gives
    // 255, and 255 × -1 gives 0.
    EXPECT_EQ(tarq_splash::at_opacity({255, 255, 255, 255}, 2), (velmora_ui::kit::Color32{255, 255, 255, 255}));
    EXPECT_EQ(tarq_splash::at_opacity({255, 255, 255, 255}, -1), (velmora_ui::kit::Color32{0, 0, 0, 0}));
}

// Frames drawn through a real context: the overlay, the art painter and the input that ends the hold.
struct SplashFrames : ::testing::Test {
    kit_test::GuiContext gui;
    // Text layout needs fonts, and the dark style gives the window background a low brightness, so
    // paint_at picks the dark palette.
    void SetUp() override {
        velmora_ui::kit::set_font_definitions(gui.get(), kit_test::test_definitions());
        ImGui::StyleColorsDark();
    }
    // Runs one whole ImGui frame per call, so key and mouse changes made between two calls are
    // seen as transitions by the next.
    bool frame(Splash& splash, double t) {
        gui.begin_frame();
        const bool drawn = splash.paint_at(gui.get(), at(t));
        gui.end_frame();
        return drawn;
    }
};

TEST_F(SplashFrames, ArtPainterGetsTheTimesAndPlacesTheLines) {
    Splash splash(texts(), false);
    std::vector<tarq_splash::ArtPaint> seen;
    splash.set_art(
        [&](ImDrawList&, const tarq_splash::ArtPaint& art) {
            // The copied title is a view into the splash's own texts, so the splash has to outlive
            // these entries.
            seen.push_back(art);
            return velmora_ui::kit::Rect{100, 100, 200, 140};
        },
        true);
    EXPECT_TRUE(frame(splash, 5.0));
    // 1.575 s after the start at 5.0, which is 0.175 s into the fade and therefore half opacity.
    EXPECT_TRUE(frame(splash, 6.575));
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].title, "Ambrel Zavedu");
    EXPECT_EQ(seen[0].elapsed, 0.0);
    EXPECT_NEAR(seen[1].elapsed, 1.575, 1e-9);
    EXPECT_NEAR(seen[1].opacity, 0.5F, 1e-4);
    EXPECT_EQ(seen[1].hold, 1.4);
    EXPECT_TRUE(seen[1].reduce_motion);
    EXPECT_EQ(seen[1].rect.max_x, 800.0F);
    // 5.0 + 1.4 + 0.35 = 6.75 is the first moment without a splash; the painter is not called
    // again, which the final size check confirms.
    EXPECT_FALSE(frame(splash, 6.75));
    EXPECT_FALSE(frame(splash, 7.0));
    EXPECT_EQ(seen.size(), 2U);
}

TEST_F(SplashFrames, DarkBackgroundAndNoBadgeWhenEmpty) {
    auto t = texts();
    t.badge.clear();
    Splash splash(std::move(t), false);
    gui.begin_frame();
    ASSERT_TRUE(splash.paint_at(gui.get(), at(0)));
    // Render closes the frame and fills the draw data, which stays readable until the next frame
    // begins.
    ImGui::Render();
    const ImDrawData* data = ImGui::GetDrawData();
    ASSERT_NE(data, nullptr);
    bool background = false;
    bool accent = false;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
            // At time 0 the opacity is 1, so the vertices carry the unscaled palette colours and
            // can be compared exactly.
            background = background || v.col == IM_COL32(16, 20, 24, 255);
            accent = accent || v.col == IM_COL32(8, 145, 178, 255);
        }
    }
    EXPECT_TRUE(background);
    EXPECT_TRUE(accent);  // the fallback square, but no badge pill beside the name

    Splash badged(texts(), false);
    gui.begin_frame();
    ASSERT_TRUE(badged.paint_at(gui.get(), at(0)));
    ImGui::Render();
    int accent_vertices_badged = 0;
    for (int i = 0; i < ImGui::GetDrawData()->CmdListsCount; ++i)
        for (const ImDrawVert& v : ImGui::GetDrawData()->CmdLists[i]->VtxBuffer)
            accent_vertices_badged += v.col == IM_COL32(8, 145, 178, 255) ? 1 : 0;
    gui.begin_frame();
    // Still within the hold of the splash started at 0, so its accent vertices have the same full
    // colour as those counted for the badged one.
    ASSERT_TRUE(splash.paint_at(gui.get(), at(0.1)));
    ImGui::Render();
    int accent_vertices = 0;
    for (int i = 0; i < ImGui::GetDrawData()->CmdListsCount; ++i)
        for (const ImDrawVert& v : ImGui::GetDrawData()->CmdLists[i]->VtxBuffer)
            accent_vertices += v.col == IM_COL32(8, 145, 178, 255) ? 1 : 0;
    // Compared as more or fewer, since the number of vertices in a rounded rectangle depends on
    // how ImGui divides its corners.
    EXPECT_GT(accent_vertices_badged, accent_vertices);
}

TEST_F(SplashFrames, KeyPressEndsTheHold) {
    Splash splash(texts(), false);
    EXPECT_TRUE(frame(splash, 0));
    // Set between frames, so the next frame sees the key with a down duration of 0, which counts
    // as a press.
    ImGui::GetIO().KeysDown[40] = true;
    EXPECT_TRUE(frame(splash, 0.5));
    ImGui::GetIO().KeysDown[40] = false;
    // The fade started at 0.5 s and ends at 0.85 s: a faint card is still drawn here and none at
    // 0.86 s, long before the regular end at 1.75 s.
    EXPECT_TRUE(frame(splash, 0.8));
    EXPECT_FALSE(frame(splash, 0.86));
}

TEST_F(SplashFrames, ClickEndsTheHold) {
    Splash splash(texts(), false);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(400, 300);
    // This first frame creates the overlay window; ImGui looks for the hovered window among those
    // it already knows when a frame begins.
    EXPECT_TRUE(frame(splash, 0));
    io.MouseDown[0] = true;
    // Holding the button down is not yet a click. Had the fade started here it would end at 0.75
    // s, and the frame at 0.8 s would draw nothing.
    EXPECT_TRUE(frame(splash, 0.4));
    io.MouseDown[0] = false;
    EXPECT_TRUE(frame(splash, 0.5));  // released over the overlay: a click
    EXPECT_TRUE(frame(splash, 0.8));
    EXPECT_FALSE(frame(splash, 0.85));
}

TEST_F(SplashFrames, AModalDialogEndsItAtOnce) {
    // A menu or a combo list is no dialog: the splash goes on over it.
    Splash splash(texts(), false);
    gui.begin_frame();
    ImGui::OpenPopup("menu");
    ASSERT_TRUE(ImGui::BeginPopup("menu"));
    ImGui::EndPopup();
    // An ordinary popup is open but not modal, so the search for a topmost modal finds nothing and
    // the splash is drawn.
    EXPECT_TRUE(splash.paint_at(gui.get(), at(0)));
    gui.end_frame();
    gui.begin_frame();
    ImGui::OpenPopup("dialog");
    ASSERT_TRUE(ImGui::BeginPopupModal("dialog"));
    ImGui::EndPopup();
    // EndPopup ends the dialog's contents but leaves it open, so the splash finds it, even though
    // 0.1 s is well inside the hold.
    EXPECT_FALSE(splash.paint_at(gui.get(), at(0.1)));
    gui.end_frame();
    EXPECT_TRUE(splash.done());
}

// The wrapper's frames: the interface drawn first, then the splash, which asks for its next frame one screen
// refresh later while it shows (not at once, as fast as the window can draw) and for none once it is done.
struct HooksBase {
    virtual ~HooksBase() = default;
    virtual void raw_input_hook(velmora_ui::RawInput& input) = 0;
    virtual void logic(velmora_ui::Frame& frame) = 0;
    virtual void ui(velmora_ui::Frame& frame) = 0;
    virtual void on_exit() = 0;
};

// Shares no base class with the hooks: the wrapper calls these methods by name, so matching
// signatures are enough.
struct CountingInner {
    int uis = 0;
    void raw_input_hook(velmora_ui::RawInput& /*input*/) {}
    void logic(velmora_ui::Frame& /*frame*/) {}
    void ui(velmora_ui::Frame& /*frame*/) { ++uis; }
    void on_exit() {}
};

// Records the requested delays instead of scheduling anything, so the test can compare them
// afterwards.
struct AskedFrames final : velmora_ui::Frame {
    std::vector<std::chrono::milliseconds> asked;
    [[nodiscard]] double time() const override { return 0; }
    void request_repaint_after(std::chrono::milliseconds delay) override { asked.push_back(delay); }
    [[nodiscard]] bool close_requested() const override { return false; }
    void close() override {}
    std::shared_ptr<velmora_ui::Repainter> repainter() override { return nullptr; }
};

TEST_F(SplashFrames, WrapperPacesTheAnimationAtTheScreensRefresh) {
    using Shell = tarq_splash::WithSplash<HooksBase, CountingInner>;
    // The wrapper reads the real clock, so the splash still shows in the second frame as long as
    // that comes within 1.75 s of the first.
    Shell shown(std::make_unique<CountingInner>(), Splash(texts(), false));
    Shell hidden(std::make_unique<CountingInner>(), Splash(texts(), true));
    AskedFrames shown_frames;
    AskedFrames hidden_frames;
    for (int n = 0; n < 2; ++n) {
        gui.begin_frame();
        shown.ui(shown_frames);
        hidden.ui(hidden_frames);
        gui.end_frame();
    }
    EXPECT_EQ(shown.inner().uis, 2);
    EXPECT_EQ(hidden.inner().uis, 2);
    // One request for each of the two frames drawn; the hidden splash returns before painting and
    // asks for none.
    const std::vector<std::chrono::milliseconds> paced(2, tarq_splash::kAnimationFrame);
    EXPECT_EQ(shown_frames.asked, paced);
    EXPECT_GE(tarq_splash::kAnimationFrame, std::chrono::milliseconds(10));
    EXPECT_TRUE(hidden_frames.asked.empty());
}

}  // namespace
