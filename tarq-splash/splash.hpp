// The start-up splash: a card over the whole window with the product mark,
// the name with a release badge, a tagline, the version and the maker's line.
// It holds for 1.4 s from the first frame it paints, then fades out over
// 0.35 s; a click on it or a key press starts the fade at once, and a modal
// dialog open under it ends it at once. The interface
// underneath is built and live from the first frame; the splash only covers
// its drawing and takes the pointer's clicks while it shows.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui-kit/text.hpp"

struct ImGuiContext;
struct ImDrawList;

namespace tarq_splash {

namespace kit = velmora_ui::kit;

using Clock = std::chrono::steady_clock;

inline constexpr double kHoldSeconds = 1.4;
inline constexpr double kFadeSeconds = 0.35;
inline constexpr std::string_view kOverlayId = "tarq_splash";
inline constexpr kit::Color32 kAccent{8, 145, 178, 255};

// The product's texts.
struct ProductTexts {
    std::string name;
    std::string version;
    std::string badge;  // no pill when empty
    std::string tagline;
    std::string footer;
};

// What the art painter is given besides the draw list.
struct ArtPaint {
    std::string_view title;
    kit::Rect rect;          // the window's content rectangle
    double elapsed = 0;      // seconds since the splash started
    double hold = kHoldSeconds;
    float opacity = 1;
    bool reduce_motion = false;
};

// Paints the title (mark and name) and answers the rectangle it took.
using ArtPainter = std::function<kit::Rect(ImDrawList& draw, const ArtPaint& art)>;

struct Palette {
    kit::Color32 background;
    kit::Color32 primary;
    kit::Color32 secondary;
};
[[nodiscard]] Palette palette(bool dark);

// Each channel and the alpha times the opacity, rounded and clamped to 0..255.
[[nodiscard]] kit::Color32 at_opacity(kit::Color32 color, float opacity);

// Whether a value of `TARQ_NO_SPLASH` hides the splash: present, not empty and not "0".
[[nodiscard]] bool hidden_by(const char* value);

class Splash {
public:
    // Reads `TARQ_NO_SPLASH`.
    explicit Splash(ProductTexts texts);
    Splash(ProductTexts texts, bool hidden);

    // Attaches the art painter, replacing an earlier one.
    void set_art(ArtPainter painter, bool reduce_motion);

    // Draws one frame at `now`; false when nothing was drawn (the splash is
    // done, or has just ended, also by a modal popup open in the context).
    bool paint_at(ImGuiContext* context, Clock::time_point now);

    // The opacity at `now` (starting the clock on the first call); nothing
    // once the fade has ended, and from then on.
    std::optional<float> advance(Clock::time_point now);
    // A click or a key press at `now`: starts the fade unless it already runs.
    void end_hold(Clock::time_point now);

    [[nodiscard]] bool done() const { return done_; }
    [[nodiscard]] const ProductTexts& texts() const { return texts_; }

private:
    ProductTexts texts_;
    std::optional<Clock::time_point> start_;
    std::optional<Clock::time_point> fade_start_;
    ArtPainter art_;
    bool reduce_motion_ = false;
    bool done_ = false;
};

}  // namespace tarq_splash
