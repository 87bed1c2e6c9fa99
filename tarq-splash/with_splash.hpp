// The splash around an application object: every hook of the frame loop is
// forwarded to the wrapped object, and the splash is drawn on top of its
// interface until it is done. `Hooks` is the loop's interface the wrapper
// implements; `Inner` the wrapped object, which has the same hooks.
#pragma once

#include <imgui.h>

#include <chrono>
#include <memory>
#include <utility>

#include "tarq-splash/splash.hpp"
#include "ui-kit/frame.hpp"

namespace tarq_splash {

// The time between two frames of the splash's animation: one refresh of a 60 Hz screen.
inline constexpr std::chrono::milliseconds kAnimationFrame{16};

template <class Hooks, class Inner>
class WithSplash final : public Hooks {
public:
    WithSplash(std::unique_ptr<Inner> inner, Splash splash) : inner_(std::move(inner)), splash_(std::move(splash)) {}

    // Attaches the art painter and the reduced-motion flag, replacing an earlier painter.
    WithSplash& with_art(ArtPainter painter, bool reduce_motion) {
        splash_.set_art(std::move(painter), reduce_motion);
        return *this;
    }

    void raw_input_hook(velmora_ui::RawInput& input) override { inner_->raw_input_hook(input); }
    void logic(velmora_ui::Frame& frame) override { inner_->logic(frame); }
    void ui(velmora_ui::Frame& frame) override {
        inner_->ui(frame);
        if (splash_.done()) return;
        // The splash animates while it shows, a frame for each refresh of the screen: asked for at once, the
        // next frame would follow as soon as this one is drawn, and a window whose frames reach the screen
        // without waiting for its refresh would redraw the whole card (all of it while it fades) many times a
        // refresh, taking the cores the work under it needs.
        if (splash_.paint_at(ImGui::GetCurrentContext(), Clock::now())) frame.request_repaint_after(kAnimationFrame);
    }
    void on_exit() override { inner_->on_exit(); }

    Inner& inner() { return *inner_; }
    Splash& splash() { return splash_; }

private:
    std::unique_ptr<Inner> inner_;
    Splash splash_;
};

}  // namespace tarq_splash
