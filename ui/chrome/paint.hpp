// What the bars share for drawing: laid-out texts placed by their edge or
// centre, filled and outlined rectangles, and hover notes, in the current
// window's painter.
#pragma once

#include <string_view>

#include "ui-kit/fonts.hpp"
#include "ui-kit/text.hpp"

namespace velmora_ui::chrome::paint {

[[nodiscard]] kit::FontId proportional(float size);
// One line of text in the font and colour (right-to-left aware); null when empty.
[[nodiscard]] kit::GalleyPtr line(std::string_view text, const kit::FontId& font, kit::Color32 colour);
// `line` shortened with an ellipsis to `max_width`.
[[nodiscard]] kit::GalleyPtr cut(std::string_view text, const kit::FontId& font, kit::Color32 colour, float max_width);
[[nodiscard]] float width_of(const kit::GalleyPtr& text);
// Paints the text with its left edge at x and its vertical centre at cy.
void text_left(const kit::GalleyPtr& text, float x, float cy);
// Paints the text with its right edge at x and its vertical centre at cy.
void text_right(const kit::GalleyPtr& text, float x, float cy);
void text_centred(const kit::GalleyPtr& text, float cx, float cy);
void fill(const kit::Rect& rect, kit::Color32 colour, float radius = 0);
// A 1-point outline along the inside of the rectangle.
void outline(const kit::Rect& rect, kit::Color32 colour, float radius = 0, float thickness = 1);
void hline(float x0, float x1, float y, kit::Color32 colour);
void vline(float x, float y0, float y1, kit::Color32 colour);
void triangle(float x0, float y0, float x1, float y1, float x2, float y2, kit::Color32 colour);
// Shows `text` as the hovered item's tooltip and notes it for tests.
void tooltip(std::string_view text);
// The last item's rectangle.
[[nodiscard]] kit::Rect item_rect();

}  // namespace velmora_ui::chrome::paint

namespace velmora_ui::chrome::paint {

// The text wrapped within `width`, in rows as the font system breaks them.
[[nodiscard]] kit::GalleyPtr wrapped(std::string_view text, const kit::FontId& font, kit::Color32 colour, float width);

}  // namespace velmora_ui::chrome::paint
