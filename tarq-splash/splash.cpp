/*
 * Times a start-up card and draws it with Dear ImGui above the rest of the interface. In a frame,
 * paint_at first lets an open modal end the splash, then asks advance for the opacity, draws the
 * card at that opacity, and last hands a click or key press to end_hold, so input shows its effect
 * from the next frame. The three share the start time, an optional early fade start and the done
 * flag; nothing here clears the flag once it is set. end_hold has no effect until advance has run
 * once, because the clock starts there.
 */
#include "tarq-splash/splash.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tarq_splash {
namespace {

// These three shape the square drawn when no art painter is attached; the lift raises its centre
// above the viewport's to leave room for the name below.
constexpr float kFallbackSide = 96;
constexpr float kFallbackLift = 70;
constexpr float kFallbackRadius = 22;

using Seconds = std::chrono::duration<double>;

Clock::duration splash_seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(Seconds(s));
}

// A text in the proportional font, laid out on one line.
kit::GalleyPtr splash_text(ImGuiContext* context, std::string_view text, float size, kit::Color32 color) {
    kit::TextFormat format;
    format.font = {size, kit::Family::proportional()};
    format.color = color;
    return kit::layout(context, kit::LayoutJob::single(std::string(text), std::move(format),
                                                       std::numeric_limits<float>::infinity()));
}

// Draws a text centred on (cx, cy); answers its rectangle.
kit::Rect splash_centred(ImGuiContext* context, ImDrawList& draw, std::string_view text, float size,
                         kit::Color32 color, float cx, float cy) {
    const kit::GalleyPtr galley = splash_text(context, text, size, color);
    const float x = cx - galley->width() / 2;
    const float y = cy - galley->height() / 2;
    // A colour scaled down to alpha 0 skips the painting, but the rectangle is still answered,
    // since the caller places other lines by it.
    if (color.a != 0) kit::paint(context, draw, *galley, x, y, color);
    return {x, y, x + galley->width(), y + galley->height()};
}

// A down duration of exactly 0 marks the frame in which a key went down, so a key held since an
// earlier frame does not count here. Queued characters cover text input that arrives without a key
// slot.
bool splash_key_pressed() {
    const ImGuiIO& io = ImGui::GetIO();
    for (std::size_t i = 0; i < std::size(io.KeysDown); ++i)
        if (io.KeysDown[i] && io.KeysDownDuration[i] == 0.0F) return true;
    return io.InputQueueCharacters.Size > 0;
}

}  // namespace

Palette palette(bool dark) {
    if (dark) return {{16, 20, 24, 255}, {235, 235, 235, 255}, {150, 150, 150, 255}};
    return {{244, 247, 249, 255}, {25, 25, 25, 255}, {95, 95, 95, 255}};
}

kit::Color32 at_opacity(kit::Color32 color, float opacity) {
    const auto channel = [opacity](std::uint8_t c) {
        const float v = std::round(static_cast<float>(c) * opacity);
        return static_cast<std::uint8_t>(std::clamp(std::isfinite(v) ? v : 0.0F, 0.0F, 255.0F));
    };
    return {channel(color.r), channel(color.g), channel(color.b), channel(color.a)};
}

// The null test has to come first: a string_view cannot be built from a null pointer. Just the
// exact text "0" is exempt, so "00" hides the splash.
bool hidden_by(const char* value) {
    return value != nullptr && value[0] != '\0' && std::string_view(value) != "0";
}

Splash::Splash(ProductTexts texts) : Splash(std::move(texts), hidden_by(std::getenv("TARQ_NO_SPLASH"))) {}

// A hidden splash starts out done, so advance answers nothing and paint_at draws nothing from the
// first call.
Splash::Splash(ProductTexts texts, bool hidden) : texts_(std::move(texts)), done_(hidden) {}

void Splash::set_art(ArtPainter painter, bool reduce_motion) {
    art_ = std::move(painter);
    reduce_motion_ = reduce_motion;
}

std::optional<float> Splash::advance(Clock::time_point now) {
    if (done_) return std::nullopt;
    // Time spent between construction and the first frame does not shorten the hold.
    if (!start_) start_ = now;
    // The regular fade start is derived on each call; fade_start_ is set only by an early end.
    // With a start at 10 s the fade begins at 11.4 s, and 11.575 s gives x = 0.5 and opacity 0.5.
    const Clock::time_point fade_start = fade_start_ ? *fade_start_ : *start_ + splash_seconds(kHoldSeconds);
    if (now < fade_start) return 1.0F;
    const double x = Seconds(now - fade_start).count() / kFadeSeconds;
    if (x >= 1) {
        done_ = true;
        return std::nullopt;
    }
    return static_cast<float>(1 - x);
}

void Splash::end_hold(Clock::time_point now) {
    if (done_ || fade_start_ || !start_) return;
    // From the regular fade start on, storing now would restart the fade: a press 1.5 s after the
    // start would jump from about 0.71 back to full opacity.
    if (now < *start_ + splash_seconds(kHoldSeconds)) fade_start_ = now;
}

bool Splash::paint_at(ImGuiContext* context, Clock::time_point now) {
    // Never over a dialog: one that opens ends the splash at once.
    if (!done_ && ImGui::GetTopMostPopupModal() != nullptr) done_ = true;
    const std::optional<float> opacity = advance(now);
    if (!opacity) return false;
    const float o = *opacity;

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const kit::Rect rect{viewport->Pos.x, viewport->Pos.y, viewport->Pos.x + viewport->Size.x,
                         viewport->Pos.y + viewport->Size.y};
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    // The window itself stays invisible and serves to catch the pointer; the card goes into the
    // foreground draw list below.
    ImGui::SetNextWindowBgAlpha(0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                   ImGuiWindowFlags_NoFocusOnAppearing;
    bool clicked = false;
    if (ImGui::Begin(kOverlayId.data(), nullptr, flags)) {
        // Raised again in each frame, so that windows opened underneath do not end up above the
        // overlay and take its clicks.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        ImGui::SetCursorScreenPos(viewport->Pos);
        // ImGui asserts on a zero-sized invisible button, which a viewport without area would
        // otherwise produce.
        clicked = ImGui::InvisibleButton("##tarq_splash_sense", ImVec2(std::max(rect.width(), 1.0F),
                                                                       std::max(rect.height(), 1.0F)));
        ImDrawList& draw = *ImGui::GetForegroundDrawList();
        const ImVec4& bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        // Weighted brightness of the theme's window background; the weights add up to 1, so 0.5 is
        // the midpoint between black and white.
        const bool dark = 0.2126F * bg.x + 0.7152F * bg.y + 0.0722F * bg.z < 0.5F;
        const Palette colors = palette(dark);

        draw.AddRectFilled(ImVec2(rect.min_x, rect.min_y), ImVec2(rect.max_x, rect.max_y),
                           kit::to_imgui(at_opacity(colors.background, o)));
        kit::Rect title;
        if (art_) {
            const double elapsed = start_ ? Seconds(now - *start_).count() : 0.0;
            title = art_(draw, ArtPaint{texts_.name, rect, elapsed, kHoldSeconds, o, reduce_motion_});
        } else {
            const float cx = (rect.min_x + rect.max_x) / 2;
            // In a viewport 600 high at the origin, the square's centre is at 230, its lower edge
            // at 278 and the name's centre at 312.
            const float cy = (rect.min_y + rect.max_y) / 2 - kFallbackLift;
            const float half = kFallbackSide / 2;
            draw.AddRectFilled(ImVec2(cx - half, cy - half), ImVec2(cx + half, cy + half),
                               kit::to_imgui(at_opacity(kAccent, o)), kFallbackRadius);
            const kit::Color32 white = at_opacity({255, 255, 255, 255}, o);
            (void)splash_centred(context, draw, "Tarq", 46, white, cx, cy);
            title = splash_centred(context, draw, texts_.name, 34, at_opacity(colors.primary, o), cx,
                                   cy + half + 34);
        }
        // The badge, tagline and version hang off the title's vertical centre, whichever branch
        // drew it; the two bottom lines are measured from the window's lower edge.
        const float c = (title.min_y + title.max_y) / 2;
        const float cx = (rect.min_x + rect.max_x) / 2;
        if (!texts_.badge.empty()) {
            const kit::Color32 white = at_opacity({255, 255, 255, 255}, o);
            const kit::GalleyPtr badge = splash_text(context, texts_.badge, 13, white);
            const ImVec2 corner(title.max_x + 10, c - 11);
            draw.AddRectFilled(corner, ImVec2(corner.x + badge->width() + 16, corner.y + badge->height() + 8),
                               kit::to_imgui(at_opacity(kAccent, o)), 11);
            if (white.a != 0) kit::paint(context, draw, *badge, corner.x + 8, corner.y + 4, white);
        }
        const kit::Color32 secondary = at_opacity(colors.secondary, o);
        (void)splash_centred(context, draw, texts_.tagline, 16, secondary, cx, c + 32);
        (void)splash_centred(context, draw, "Version " + texts_.version, 13, secondary, cx, c + 56);
        (void)splash_centred(context, draw, "Ambrel Desktop", 14, at_opacity(colors.primary, o), cx,
                             rect.max_y - 46);
        (void)splash_centred(context, draw, texts_.footer, 12, secondary, cx, rect.max_y - 26);
    }
    // End and the two pops run even when Begin answers false, as ImGui requires them to be
    // balanced.
    ImGui::End();
    ImGui::PopStyleVar(2);

    if (clicked || splash_key_pressed()) end_hold(now);
    return true;
}

}  // namespace tarq_splash
