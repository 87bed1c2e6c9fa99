// The Contextual Task Bar: a small bar floating over the canvas next to the
// selection, with a grip, the text or object controls for the selection and
// a More button. It follows the selection unless it is pinned; the grip and
// the More menu pin, unpin and hide it. Every edit is a command through the
// application's `run`.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ui/region.hpp"

struct ImGuiContext;

namespace velmora_ui::taskbar {

class TaskbarApp;

// Geometry in points.
inline constexpr float kBarHeight = 36.0F;
inline constexpr float kEdgeInset = 8.0F;
inline constexpr float kSelectionGap = 14.0F;
// The width placement uses before the bar has ever been drawn.
inline constexpr float kFirstWidth = 420.0F;

struct BarPos {
    float x = 0;
    float y = 0;
    friend bool operator==(const BarPos&, const BarPos&) = default;
};

// A pinned bar: `pin` from the canvas's top-left corner, kept 8 inside the
// canvas (the left and top limits win when the canvas is too small).
[[nodiscard]] BarPos pinned_position(const WindowRect& canvas, std::array<float, 2> pin, float width);
// A bar following the selection: centred 14 under it, above it when there
// is no room below, and never past the canvas's edges (8 inside).
[[nodiscard]] BarPos following_position(const WindowRect& canvas, const WindowRect& selection, float width);

// Draws the bar of the pane being drawn, given the selection's and the
// canvas's screen rectangles as the canvas computed them.
void show(TaskbarApp& app, ImGuiContext* context, const WindowRect& selection, const WindowRect& canvas);
// The More button and its menu; `at` is the bar's place from the canvas's top-left corner.
void more(TaskbarApp& app, std::array<float, 2> at);
// A separator between groups of the bar.
void sep();

// The middle of the bar: for text (`in_text` while text is being edited) or for objects.
void text_controls(TaskbarApp& app, bool in_text);
void object_controls(TaskbarApp& app);

// A 17 × 17 chip showing the swatch `current` (as a stroke when `stroke`),
// named `label` for assistive tools, with the hover text "{role}: {name}";
// a click opens the document's swatch list. The name picked in this frame.
std::optional<std::string> chip_menu(TaskbarApp& app, std::string_view label, std::string_view role,
                                     std::string_view current, bool stroke);

// Puts the next widget of the bar's row at its vertical centre, for a widget `height` tall.
void centre_next(float height);

}  // namespace velmora_ui::taskbar
