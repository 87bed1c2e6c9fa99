// The bars and panels around the canvas. Each takes its strip from the
// region it is given: the application bar at the top, the status bar at the
// bottom, the Tools panel at the left and the dock at the right (mirrored in a
// right-to-left interface: the Tools panel at the right, the dock at the left,
// the bars' parts from the right edge leftwards); the document
// tabs and the start screen share the central area with the canvas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "ui/region.hpp"

namespace velmora_engine {
struct DocState;
}

namespace velmora_ui {
class Frame;
class VelmoraApp;
}
namespace velmora_ui::credits {
struct View;
}

namespace velmora_ui::chrome {

class ChromeApp;

// Whether the interface language reads from right to left, so the chrome is mirrored.
[[nodiscard]] inline bool mirrored(std::string_view language) { return language == "ar"; }

// Heights of the bars, in points.
inline constexpr float kAppBarHeight = 43.0F;
inline constexpr float kStatusBarHeight = 17.0F;
inline constexpr float kDocTabsHeight = 28.0F;

void app_bar(ChromeApp& app, UiRegion& region);
// "Ambrel Zavedu", with " — " and the active document's title (isolated) when there is one.
[[nodiscard]] std::string window_title(const ChromeApp& app);
void control_bar(ChromeApp& app, UiRegion& region);

// The zoom, page navigation, preflight and status message.
void status_bar(ChromeApp& app, UiRegion& region);
// How long a notice stays in the status bar.
inline constexpr double kNoticeLifetimeMs = 5000;
// The status message's lifetime, once a frame: a notice leaves when its time is up (the frame is asked for
// again then); a failure stays until the next action takes it down.
void status_lifetime(ChromeApp& app, Frame& frame);
// Whether the status bar shows a failure (which only the next action takes down).
[[nodiscard]] bool status_is_failure(const ChromeApp& app);
// "100.00% ▾" for a zoom factor of 1.
[[nodiscard]] std::string zoom_label(double factor);
// The label of a step of the zoom menu: "12.5%" for 0.125.
[[nodiscard]] std::string zoom_step_label(double factor);
// "No errors ▾", "1 error ▾", "3 errors ▾" (the counted noun as the language has it).
[[nodiscard]] std::string preflight_label(std::string_view language, std::uint64_t errors);

// Shown in the central area while no document is active.
void start_screen(ChromeApp& app, const WindowRect& area);
// The community card at the layout cursor; its row runs from the right in a right-to-left column.
void community_card(ChromeApp& app, bool right_to_left);
// The width of the card's text column in a row of `row_width` points.
[[nodiscard]] float card_text_width(float row_width);
// The entries of the credits' sort selector: picking one sorts by it in its own direction.
void credits_sort_list(credits::View& view);

// The tabs of the open documents; they take a strip from the top of the area.
void doc_tabs(ChromeApp& app, WindowRect& area);
// The least width a tab shrinks to when the tabs do not fit their strip.
inline constexpr float kShrunkTabLeast = 72.0F;
// Fits tabs of the given widths into `room`: the others shrink evenly towards kShrunkTabLeast, then the active one;
// answers how far the strip scrolls (0 when all fit) so that the active tab shows whole.
[[nodiscard]] float fitted_tab_widths(std::vector<float>& widths, float room, std::optional<std::size_t> active);
// " @ 150%", with " [Preview]" when asked.
[[nodiscard]] std::string tab_zoom_text(double zoom_percent, bool preview);
// The title a document goes by in the window: one not yet saved is "Untitled-n" in the interface's language.
[[nodiscard]] std::string document_title(std::string_view language, const velmora_engine::DocState& state);

}  // namespace velmora_ui::chrome

namespace velmora_ui::dock {

// Width of the older dock with its icon column, as a fresh profile shows them, in points.
inline constexpr float kDockWidth = 253.0F + 37.0F;

void show(VelmoraApp& app, UiRegion& region);
void flyout(VelmoraApp& app);
void floating(VelmoraApp& app);
// The context menu of a dock tab: for "pages" the Pages panel's own menu and
// a separator first, then the entries every panel has.
void tab_menu(VelmoraApp& app, std::string_view panel);

}  // namespace velmora_ui::dock
