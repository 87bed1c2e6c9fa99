/*
 * Turns positions on a 20-unit grid into Dear ImGui draw calls. The Pen constructor fixes scale
 * and origin once; the primitives map their points through at() and return early when scale or
 * colour leaves nothing to draw. Lines, rectangle outlines and ellipses end in stroke(), while
 * circles, filled shapes and text go straight to the draw list. button() wraps paint() in a widget
 * with hit testing, keyboard focus, a background and a tooltip.
 */
#include "ui/icons.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <string>

#include "ui-kit/fonts.hpp"
#include "ui-kit/keys.hpp"
#include "ui-kit/probe.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::icons {
namespace {

// Point lists of the icons are short: the longest generated outline has 32 points.
constexpr std::size_t kIconMostPoints = 64;

// The channels are premultiplied, so zero alpha alone is not enough: a colour with zero alpha but
// some red, green or blue still counts as visible.
bool icon_invisible(Color32 c) { return c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0; }

// The smaller of two sides, a side that is not a number ignored (both: 0).
float icon_grid_side(float w, float h) {
    // Comparisons with NaN are false, so std::min alone would hand back a NaN width; both sides
    // are tested first.
    if (std::isnan(w)) return std::isnan(h) ? 0.0F : h;
    if (std::isnan(h)) return w;
    return std::min(w, h);
}

}  // namespace

Pen::Pen(ImDrawList& target, const kit::Rect& r, Color32 c) : painter(&target), area(r), colour(c) {
    // For a rectangle from (0, 0) to (40, 60) the unit is 40 / 20 = 2 and the origin (0, 10),
    // which centres the 40-point square vertically. A negative side clamps to unit 0, and the
    // primitives then draw nothing.
    unit_ = std::max(0.0F, icon_grid_side(r.width(), r.height()) / 20.0F);
    origin_x_ = (r.min_x + r.max_x) / 2 - 10 * unit_;
    origin_y_ = (r.min_y + r.max_y) / 2 - 10 * unit_;
}

// The copy keeps scale, origin and the current stroke width; the pen it is called on stays
// unchanged.
Pen Pen::in(Color32 other) const {
    Pen copy = *this;
    copy.colour = other;
    return copy;
}

Color32 scaled(Color32 c, float factor) {
    const auto one = [&](std::uint8_t v) {
        // Adding 0.5 makes the truncating cast round to nearest: 101 at factor 0.5 becomes 51. The
        // clamp has to come before the cast, because converting a float outside the range of
        // uint8_t is undefined; 200 at factor 1.5 ends at 255.
        const float x = std::clamp(static_cast<float>(v) * factor + 0.5F, 0.0F, 255.0F);
        return static_cast<std::uint8_t>(x);
    };
    return {one(c.r), one(c.g), one(c.b), one(c.a)};
}

void Pen::stroke(std::span<const Pt> points, bool close) const {
    const float thickness = width * unit_;
    // The negated comparison also rejects a NaN thickness, which "thickness <= 0" would let
    // through.
    if (!(thickness > 0) || icon_invisible(colour) || points.size() < 2) return;
    std::array<ImVec2, kIconMostPoints> screen{};
    // Points past the 64th are dropped without notice, and a closed outline then closes from the
    // 64th, so longer outlines need a larger kIconMostPoints.
    const std::size_t n = std::min(points.size(), screen.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Pt p = at(points[i]);
        screen[i] = ImVec2(p.x, p.y);
    }
    painter->AddPolyline(screen.data(), static_cast<int>(n), kit::to_imgui(colour),
                         close ? ImDrawFlags_Closed : ImDrawFlags_None, thickness);
}

void Pen::line(std::span<const Pt> points) const { stroke(points, false); }
void Pen::closed(std::span<const Pt> points) const { stroke(points, true); }

void Pen::rect(float x0, float y0, float x1, float y1) const {
    const std::array<Pt, 4> corners{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    stroke(corners, true);
}

void Pen::fill(Pt a, Pt b, Pt c) const {
    // Fills depend on the unit alone; the stroke width plays no part, so a pen of width 0 still
    // fills.
    if (!(unit_ > 0) || icon_invisible(colour)) return;
    const Pt sa = at(a);
    const Pt sb = at(b);
    const Pt sc = at(c);
    painter->AddTriangleFilled(ImVec2(sa.x, sa.y), ImVec2(sb.x, sb.y), ImVec2(sc.x, sc.y), kit::to_imgui(colour));
}

void Pen::frect(float x0, float y0, float x1, float y1) const {
    if (!(unit_ > 0) || icon_invisible(colour)) return;
    // Sorting the coordinates lets callers pass any two opposite corners.
    const Pt a = at({std::min(x0, x1), std::min(y0, y1)});
    const Pt b = at({std::max(x0, x1), std::max(y0, y1)});
    painter->AddRectFilled(ImVec2(a.x, a.y), ImVec2(b.x, b.y), kit::to_imgui(colour));
}

void Pen::circle(float x, float y, float r) const {
    const float thickness = width * unit_;
    if (!(thickness > 0) || icon_invisible(colour)) return;
    const Pt c = at({x, y});
    // A segment count of 0 leaves it to Dear ImGui to choose one from the radius.
    painter->AddCircle(ImVec2(c.x, c.y), r * unit_, kit::to_imgui(colour), 0, thickness);
}

void Pen::fcircle(float x, float y, float r) const {
    if (!(unit_ > 0) || icon_invisible(colour)) return;
    const Pt c = at({x, y});
    painter->AddCircleFilled(ImVec2(c.x, c.y), r * unit_, kit::to_imgui(colour), 0);
}

void Pen::ellipse(float rx, float ry) const {
    std::array<Pt, 32> points{};
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The angle stops one step short of a full turn, since stroke() adds the closing segment.
        // Point 8 sits at a quarter turn, (10, 10 + ry), which is the bottom because y grows
        // downwards.
        const float t = 2.0F * static_cast<float>(M_PI) * static_cast<float>(i) / 32.0F;
        points[i] = {10 + rx * std::cos(t), 10 + ry * std::sin(t)};
    }
    stroke(points, true);
}

void Pen::text(std::string_view s, float x, float y, float size) const {
    if (!(unit_ > 0) || icon_invisible(colour) || s.empty()) return;
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr) return;
    float draw_size = size * unit_;
    // The size is passed by address, and measuring and drawing both use the value it holds after
    // this lookup. Using the requested size for one of them could put the text off centre.
    ImFont* font = kit::find_font(context, theme::semibold(size * unit_), &draw_size);
    if (font == nullptr) return;
    kit::note_text(context, s);
    const ImVec2 extent = font->CalcTextSizeA(draw_size, FLT_MAX, 0.0F, s.data(), s.data() + s.size());
    const Pt c = at({x, y});
    // The glyphs come from the atlas texture: bound around the text when the painter has another one.
    const bool other_texture = painter->_CmdHeader.TextureId != font->ContainerAtlas->TexID;
    if (other_texture) painter->PushTextureID(font->ContainerAtlas->TexID);
    painter->AddText(font, draw_size, ImVec2(c.x - extent.x / 2, c.y - extent.y / 2), kit::to_imgui(colour), s.data(),
                     s.data() + s.size());
    // Reuses the result from before the push: by now the header holds the font's texture, so a
    // fresh comparison would skip the pop.
    if (other_texture) painter->PopTextureID();
}

void arrow(const Pen& pen, bool hollow) {
    static constexpr std::array<Pt, 7> kOutline{
        {{5, 2.5F}, {5, 16}, {8.4F, 12.8F}, {10.8F, 18}, {13, 17}, {10.6F, 11.9F}, {15, 11.6F}}};
    if (hollow) {
        pen.closed(kOutline);
        return;
    }
    // Filled as two convex parts, the head and the tail, as the painter fills convex shapes only.
    if (!(pen.unit() > 0) || icon_invisible(pen.colour)) return;
    // Indices into kOutline. Both parts share the edge between points 2 and 5, so they meet
    // without a gap. The tail has four corners; its last 5 is padding that the count below leaves
    // out.
    static constexpr std::array<std::array<std::size_t, 5>, 2> kParts{{{0, 1, 2, 5, 6}, {2, 3, 4, 5, 5}}};
    const ImU32 col = kit::to_imgui(pen.colour);
    for (std::size_t part = 0; part < kParts.size(); ++part) {
        std::array<ImVec2, 5> screen{};
        const std::size_t n = part == 0 ? 5 : 4;
        for (std::size_t i = 0; i < n; ++i) {
            const Pt p = pen.at(kOutline[kParts[part][i]]);
            screen[i] = ImVec2(p.x, p.y);
        }
        pen.painter->AddConvexPolyFilled(screen.data(), static_cast<int>(n), col);
    }
}

kit::Response button(std::string_view name, float size, bool selected, std::string_view tooltip) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    const theme::Tokens tokens = theme::Tokens::get(context);
    ImGui::PushID(name.data(), name.data() + name.size());
    // Taken inside the pushed name scope, so it equals the id that InvisibleButton gets from the
    // same label.
    const ImGuiID stop = ImGui::GetID("##icon");
    bool clicked = ImGui::InvisibleButton("##icon", ImVec2(size, size));
    ImGui::PopID();
    // In a panel the button is one of its stops; Space presses it while it holds the focus.
    if (widgets::panel_focus::drawn(stop, name) && kit::key_pressed(ImGuiKey_Space, false)) clicked = true;
    kit::probe::item(name, {}, selected);
    // Reads the last submitted item, so it must stay ahead of the tooltip, which submits items of
    // its own.
    kit::Response response = kit::last_item_response(clicked);
    const kit::Rect& r = response.rect;
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    Color32 colour = tokens.icon;
    if (selected) {
        draw.AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), kit::to_imgui(tokens.pressed), 3.0F);
        colour = tokens.text_strong;
    } else if (response.hovered) {
        draw.AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), kit::to_imgui(tokens.hover), 3.0F);
    }
    // 16% is left free on each side: a button of 25 points has an inset of 4 and an icon of 17.
    const float inset = 0.16F * size;
    paint(draw, {r.min_x + inset, r.min_y + inset, r.max_x - inset, r.max_y - inset}, name, colour);
    if (!tooltip.empty() && response.hovered) {
        kit::probe::tooltip(tooltip);
        ImGui::BeginTooltip();
        rtl::label(tooltip);
        ImGui::EndTooltip();
    }
    return response;
}

}  // namespace velmora_ui::icons
