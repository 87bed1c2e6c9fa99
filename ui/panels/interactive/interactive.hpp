// The interactive panels: Buttons and Forms, Tags, Object States,
// Hyperlinks, Bookmarks, Media and Articles. Each body is drawn once per
// frame while its panel is visible, reads the document (or the engine's
// queries) afresh and changes it only through `PanelsApp::run`.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "base/json/value.hpp"

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::interactive {

void buttons(PanelsApp& app);
void tags(PanelsApp& app);
void states(PanelsApp& app);
void hyperlinks(PanelsApp& app);
void bookmarks(PanelsApp& app);
void media(PanelsApp& app);
void articles(PanelsApp& app);

// The colour square of a tag: shown only for exactly three components, each
// taken as its low byte (anything but a non-negative integer reads 0).
[[nodiscard]] std::optional<std::array<std::uint8_t, 3>> tag_colour(const base::json::Value* colour);

// Lays the next button out on the current row so that buttons of the given
// texts, side by side, end at the row's right edge.
void from_right_edge(std::initializer_list<std::string_view> texts);

}  // namespace velmora_ui::panels::interactive
