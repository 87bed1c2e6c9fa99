// The small drawing pieces the colour panels share: one-line texts placed by
// an edge and the vertical centre, captions at the layout cursor, and closing
// the whole menu an entry belongs to.
#pragma once

#include <string_view>

#include "ui-kit/text.hpp"

namespace velmora_ui::panels::swatches::draw {

enum class Align : unsigned char { Left, Right };

// A line of proportional text of `size` points, its left (or right) edge at
// x and its vertical centre at cy, in the current window.
void text_at(std::string_view text, float size, kit::Color32 colour, float x, float cy, Align align = Align::Left);
// A caption at the layout cursor, the next item on the same line.
void caption(std::string_view text, float size, kit::Color32 colour);
// A menu entry at the layout cursor, reported to the probe under its label.
bool menu_entry(std::string_view label, bool enabled = true);
// Closes every open popup: the menu an entry was picked from, with its parents.
void close_menus();
// Whether the item drawn last was double-clicked with the primary button.
[[nodiscard]] bool double_clicked();

}  // namespace velmora_ui::panels::swatches::draw
