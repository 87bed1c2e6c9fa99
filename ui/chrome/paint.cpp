/*
 * Lays strings out into galleys and draws them, along with plain shapes, on the draw list of the
 * current ImGui window, so a window must be open when the drawing functions run. Text takes two
 * steps: a layout function returns a galley, then a placing function measures it and paints it.
 * Empty text travels between the two as a null galley, which has width zero and paints nothing, so
 * callers can chain the steps without a check.
 */
#include "ui/chrome/paint.hpp"

#include <imgui.h>

#include "ui-kit/probe.hpp"
#include "ui/rtl.hpp"

namespace velmora_ui::chrome::paint {

kit::FontId proportional(float size) { return {size, kit::Family::proportional()}; }

kit::GalleyPtr line(std::string_view text, const kit::FontId& font, kit::Color32 colour) {
    if (text.empty()) return nullptr;
    return rtl::plain(ImGui::GetCurrentContext(), text, font, colour);
}

kit::GalleyPtr cut(std::string_view text, const kit::FontId& font, kit::Color32 colour, float max_width) {
    if (text.empty()) return nullptr;
    return rtl::truncated(ImGui::GetCurrentContext(), text, font, colour, max_width);
}

float width_of(const kit::GalleyPtr& text) { return text ? text->width() : 0.0F; }

void text_left(const kit::GalleyPtr& text, float x, float cy) {
    // A galley can also exist with an empty job text, and that one is skipped too.
    if (!text || text->job.text.empty()) return;
    // The painter takes the top edge: a height of 12 centred at 20 starts at 14.
    kit::paint(ImGui::GetCurrentContext(), *ImGui::GetWindowDrawList(), *text, x, cy - text->height() / 2);
}

void text_right(const kit::GalleyPtr& text, float x, float cy) {
    if (text) text_left(text, x - text->width(), cy);
}

void text_centred(const kit::GalleyPtr& text, float cx, float cy) {
    if (text) text_left(text, cx - text->width() / 2, cy);
}

void fill(const kit::Rect& r, kit::Color32 colour, float radius) {
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y),
                                              kit::to_imgui(colour), radius);
}

void outline(const kit::Rect& r, kit::Color32 colour, float radius, float thickness) {
    // Moving the corners inward makes a thicker line grow into the rectangle: at thickness 2,
    // edges 10 and 20 are passed as 11 and 19.
    const float in = thickness / 2;
    ImGui::GetWindowDrawList()->AddRect(ImVec2(r.min_x + in, r.min_y + in), ImVec2(r.max_x - in, r.max_y - in),
                                        kit::to_imgui(colour), radius, 0, thickness);
}

void hline(float x0, float x1, float y, kit::Color32 colour) {
    // One unit tall around y, so 10.5 covers exactly 10 to 11.
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x0, y - 0.5F), ImVec2(x1, y + 0.5F), kit::to_imgui(colour));
}

void vline(float x, float y0, float y1, kit::Color32 colour) {
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x - 0.5F, y0), ImVec2(x + 0.5F, y1), kit::to_imgui(colour));
}

void triangle(float x0, float y0, float x1, float y1, float x2, float y2, kit::Color32 colour) {
    ImGui::GetWindowDrawList()->AddTriangleFilled(ImVec2(x0, y0), ImVec2(x1, y1), ImVec2(x2, y2), kit::to_imgui(colour));
}

void tooltip(std::string_view text) {
    // Returning first keeps empty text from being noted as well as from opening an empty tooltip
    // window.
    if (text.empty()) return;
    kit::probe::tooltip(text);
    ImGui::BeginTooltip();
    rtl::label(text);
    ImGui::EndTooltip();
}

kit::Rect item_rect() {
    // Reads ImGui's last item, so call it before submitting another one.
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    return {lo.x, lo.y, hi.x, hi.y};
}

}  // namespace velmora_ui::chrome::paint

namespace velmora_ui::chrome::paint {

kit::GalleyPtr wrapped(std::string_view text, const kit::FontId& font, kit::Color32 colour, float width) {
    if (text.empty()) return nullptr;
    kit::TextFormat format;
    format.font = font;
    format.color = colour;
    return rtl::zavedu(ImGui::GetCurrentContext(), kit::LayoutJob::single(std::string(text), format, width));
}

}  // namespace velmora_ui::chrome::paint
