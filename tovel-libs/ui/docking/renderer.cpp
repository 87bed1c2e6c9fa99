// The drawing of one frame of the docking surface: groups with their tab
// strips and menus, split and stack nodes, floating windows, and the ends of
// panel and window drags.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "tovel-libs/ui/access.hpp"
#include "tovel-libs/ui/context.hpp"
#include "tovel-libs/ui/docking/surface.hpp"
#include "tovel-libs/ui/layout/resize_handle.hpp"
#include "tovel-libs/ui/tabs.hpp"
#include "tovel-libs/ui/widget_imgui.hpp"

namespace tovel_ui::docking::surface {
namespace {

using layout::geometry::ResizeHandle;
using layout::geometry::SplitAxis;

ImVec2 corner_min(const Rect& r) { return {r.min_x, r.min_y}; }
ImVec2 corner_max(const Rect& r) { return {r.max_x, r.max_y}; }

// Text that carries its own paint callback reports the size it was laid out with; other text is
// measured with the current font at its own size, FLT_MAX and a wrap width of 0 keeping it on one
// unwrapped line. Tab widths and centring both come from here, so what is measured is what gets
// drawn.
ImVec2 measured(const WidgetText& text) {
    if (text.paint) return {text.laid_width, text.laid_height};
    return ImGui::GetFont()->CalcTextSizeA(text.size, FLT_MAX, 0.0F, text.text.data(),
                                           text.text.data() + text.text.size());
}

// Half of the spare room goes on each side: text 40 wide in a rect 100 wide starts 30 from the
// left edge. Text larger than the rect gives a negative offset and overhangs both sides evenly,
// since no clipping is applied here.
void draw_centred(ImDrawList* draw, const Rect& r, const WidgetText& text) {
    const ImVec2 size = measured(text);
    const ImVec2 at(r.min_x + (r.width() - size.x) / 2, r.min_y + (r.height() - size.y) / 2);
    if (text.paint) {
        text.paint(draw, at.x, at.y);
        return;
    }
    draw->AddText(ImGui::GetFont(), text.size, at, to_imgui_color(text.color), text.text.data(),
                  text.text.data() + text.text.size());
}

// `glyph` (one character) when the UI font has it, else `fallback`.
const char* glyph_or(const char* glyph, const char* fallback) {
    // Only the first character of `glyph` is decoded. The lookup without fallback returns null for
    // a character the font lacks, where the ordinary lookup would hand back a substitute glyph and
    // hide the miss.
    unsigned int c = 0;
    ImTextCharFromUtf8(&c, glyph, nullptr);
    return ImGui::GetFont()->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr ? glyph : fallback;
}

// A plain entry of the surface's menus, described to accessibility.
bool menu_entry(ImGuiContext* ui, const WidgetText& text, std::string_view salt) {
    // The salt keeps entries of one menu apart: laid-out entries all share the label "##laid", and
    // two panels may have the same title, so without it their ids would collide.
    ImGui::PushID(salt.data(), salt.data() + salt.size());
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_color(text.color));
    bool picked = false;
    if (text.paint) {
        // The entry's own text is laid out already: an unlabelled entry of its size, the text drawn on it.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Everything after ## is hidden by ImGui but still counts for the id, so the entry
        // reserves the text's size and takes the pointer while showing nothing of its own.
        picked = ImGui::Selectable("##laid", false, 0, ImVec2(text.laid_width, text.laid_height));
        text.paint(ImGui::GetWindowDrawList(), at.x, at.y);
    } else {
        picked = ImGui::Selectable(text.text.c_str());
    }
    ImGui::PopStyleColor();
    // GetItemID refers to the last item submitted, so this has to come after the Selectable and
    // before another item is added.
    access::describe(ui, {ImGui::GetItemID(), access::Role::MenuItem, text.text, std::nullopt, std::nullopt, true});
    ImGui::PopID();
    return picked;
}

// Menus scroll past 360 points and are never smaller than 64 by 64.
void limit_next_menu() {
    // ImGui applies these constraints to the next window begun, so the call belongs directly
    // before the popup or submenu it is meant for.
    ImGui::SetNextWindowSizeConstraints(ImVec2(kMenuLeastSide, kMenuLeastSide), ImVec2(FLT_MAX, kMenuMostHeight));
}

constexpr ImGuiWindowFlags kMenuFlags =
    ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings;

// ImGui compares the furthest distance reached since the press, so this stays true when the
// pointer comes back to where it started. finish_drag therefore measures the final distance again
// before it accepts a drop.
bool dragging_past_threshold(bool held) {
    return held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, kDragThreshold);
}

// The allowed first lengths of a divider between two parts sharing `avail`:
// minimums win over maximums and shrink together when they do not fit.
std::pair<float, float> divider_range(float avail, float min1, float max1, float min2, float max2) {
    // With 300 to share, minimums of 100 each and a first maximum of 150, the range is 100 to 150.
    // Minimums of 150 and 50 in a space of 100 are both halved, giving 75 to 75 when the maximums
    // are large: the divider is pinned. The floor of 1 on the divisor keeps a tiny sum from
    // blowing up the quotient.
    const float s = min1 + min2 > avail ? avail / std::max(min1 + min2, 1.0F) : 1.0F;
    const float a = std::min(min1 * s, avail);
    const float b = std::min(std::max(avail - min2 * s, a), avail);
    const float cap = std::min(b, max1);
    // The second part's maximum is a lower bound on the first. With 300 to share, minimums of 100
    // and maximums of 150 and 120, the first would have to be at most 150 and at least 180; as
    // both can't hold, the maximums are dropped and 100 to 200 is returned. Either way the low end
    // does not exceed the high end, which std::clamp in the callers needs.
    if (cap >= std::max(a, avail - max2)) return {std::max(a, avail - max2), cap};
    return {a, b};
}

// An open entry's share of the stack's body space. An entry without a stored height counts as
// `min_extent`, and the floor of 1 keeps the sum of open weights above zero, as it is used as a
// divisor.
float stack_weight(const model::StackEntry& entry, float min_extent) {
    return std::max(entry.height.value_or(min_extent), 1.0F);
}

// Spells the way from the root to a node, one digit a level: first child then second child gives
// "01". It tells the split dividers of one area apart when their ids are derived.
std::string path_text(const std::vector<bool>& path) {
    std::string out;
    out.reserve(path.size());
    for (bool second : path) out.push_back(second ? '1' : '0');
    return out;
}

PanelLimits capped_limits(PanelLimits l) {
    // Minimums are capped before the maximums are raised to them, so the result keeps min <= max
    // <= kMaxSide even if a caller's limits cross. The clamps on floating window sizes depend on
    // that order.
    l.min_width = std::min(l.min_width, kMaxSide);
    l.min_height = std::min(l.min_height, kMaxSide);
    l.max_width = std::min(std::max(l.max_width, l.min_width), kMaxSide);
    l.max_height = std::min(std::max(l.max_height, l.min_height), kMaxSide);
    return l;
}

// A panel that allows none of the four has no use for a tab. When it is alone in its group,
// group() leaves the header out and node_limits() leaves the header's height out; both ask this
// same question so that they agree.
bool locked(const model::Permissions& p) { return !p.movable && !p.floatable && !p.closable && !p.accepts_tabs; }

}  // namespace

// hash_ comes from the area's id and is the root of the ids derived in this class, so the same
// panel or path in two areas yields different widget ids.
Renderer::Renderer(ImGuiContext* ui, const DockArea& area, const model::Zavedu& layout, const DockStyle& style,
                   const TitleFn& title, const model::PermissionFn& permissions, const LimitsFn& limits,
                   DockContent& content, const Rect& window_area, FrameInput& input)
    : ui_(ui),
      area_(area),
      layout_(layout),
      style_(style),
      title_(title),
      permissions_(permissions),
      limits_(limits),
      content_(content),
      window_area_(window_area),
      input_(input),
      hash_(surface_hash(area.id)) {}

bool Renderer::excluded(Point p) const {
    return std::any_of(area_.excluded.begin(), area_.excluded.end(), [&](const Rect& r) { return contains(r, p); });
}

// True for an empty list, as std::all_of is; a single fixed panel is enough to hold the whole
// window in place.
bool Renderer::all_movable(const std::vector<PanelId>& panels) const {
    return std::all_of(panels.begin(), panels.end(), [&](const PanelId& p) { return permissions_(p).movable; });
}

// ----------------------------------------------------------------- nodes ---

void Renderer::node(const model::Node& node, const Rect& rect, std::vector<bool>& path) {
    // Stopping here skips the whole subtree: nothing below is drawn and no drop targets are
    // recorded for it. `path` is borrowed from the caller and must be handed back as it came.
    if (!usable(rect)) return;
    if (const auto* tabs = std::get_if<model::node::Tabs>(&node)) {
        group(tabs->panels, tabs->active, rect, false);
    } else if (const auto* s = std::get_if<model::node::Split>(&node)) {
        split(*s, rect, path);
    } else {
        stack(std::get<model::node::Stack>(node), rect);
    }
}

void Renderer::split(const model::node::Split& split, const Rect& rect, std::vector<bool>& path) {
    using layout::geometry::split_rect;
    // This first pass only serves to learn the available length and where the stored size would
    // put the divider. The children's limits may then move it, so the rects in use come from a
    // second pass with the clamped length fixed.
    const auto first = split_rect(rect, split.axis, split.size, style_.split_gap, 0);
    if (!first) return;
    const PanelLimits one = node_limits(*split.first);
    const PanelLimits two = node_limits(*split.second);
    // Only the limits along the split axis matter for the divider: widths for a horizontal split,
    // heights otherwise.
    const bool across = split.axis == SplitAxis::Horizontal;
    const auto [lo, hi] = divider_range(first->available_length, across ? one.min_width : one.min_height,
                                        across ? one.max_width : one.max_height,
                                        across ? two.min_width : two.min_height,
                                        across ? two.max_width : two.max_height);
    const layout::geometry::FixedFirst kept{std::clamp(first->first_length, lo, hi)};
    const auto final_layout = split_rect(rect, split.axis, kept, style_.split_gap, 0);
    if (!final_layout) return;

    // The path gains one step for the children, false for the first and true for the second, and
    // loses it again before the divider's id and action are built, because those name this split
    // and not a child.
    path.push_back(false);
    node(*split.first, final_layout->first_rect, path);
    path.back() = true;
    node(*split.second, final_layout->second_rect, path);
    path.pop_back();

    const std::uint32_t id = derive_id(hash_, "split", path_text(path));
    ResizeHandle handle{id,    style_.resize_label, final_layout->divider_rect, final_layout->first_length,
                        std::pair{lo, hi}, split.axis, style_.accent, style_.accent, style_.accent, kDividerMargin,
                        kDividerStep};
    const ResizeHandle::Shown shown = handle.show(ui_);
    register_interaction(id);
    if (shown.delta == 0) return;
    const float length = final_layout->first_length;
    // The movement is cut so that the new length stays in range: a length of 200 in a range of 100
    // to 250 dragged by 80 moves by 50. It is measured from the length on screen, which may differ
    // from the stored size after the clamp above.
    const float movement = std::clamp(length + shown.delta, lo, hi) - length;
    if (auto size = final_layout->resized(split.size, movement, 0)) {
        // The layout is not edited during drawing. The change goes out as an action that finds the
        // split by its path.
        output_.actions.emplace_back(model::action::ResizeSplit{path, *size});
    }
}

void Renderer::stack(const model::node::Stack& stack, const Rect& rect) {
    const std::size_t n = stack.entries.size();
    if (n == 0) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float height = rect.height();
    // Headers share the height evenly when they don't all fit: three headers of 24 in a stack 60
    // tall become 20 each, and no body space is left.
    const float header = std::min(style_.header_height, height / static_cast<float>(n));
    const float headers = std::min(static_cast<float>(n) * style_.header_height, height);
    const float body_space = std::max(height - headers, 0.0F);
    // Open entries divide the body space by weight. In a stack 500 tall with three headers of 24,
    // 428 remains; open weights of 100 and 300 get 107 and 321. Collapsed entries add no weight
    // and take only their header.
    float open_weight = 0;
    for (const model::StackEntry& e : stack.entries)
        if (e.open) open_weight += stack_weight(e, style_.min_extent);

    std::vector<std::optional<Rect>> bands(n);
    float cursor = rect.min_y;
    for (std::size_t i = 0; i < n; ++i) {
        const model::StackEntry& entry = stack.entries[i];
        // Header and body ends are held to the stack's bottom, so rounding in the sums can't push
        // a band past the rect.
        const Rect head{rect.min_x, cursor, rect.max_x, std::min(cursor + header, rect.max_y)};
        float end = head.max_y;
        std::optional<Rect> body;
        if (entry.open) {
            const float share =
                open_weight > 0 ? stack_weight(entry, style_.min_extent) * body_space / open_weight : 0.0F;
            body = Rect{rect.min_x, end, rect.max_x, std::min(end + share, rect.max_y)};
            end = body->max_y;
        }
        // Header and body together. It is passed on as the drag source, so a panel torn off the
        // stack floats at the size it had here, and it is also the area of the entry's drop
        // target.
        const Rect whole{rect.min_x, cursor, rect.max_x, end};
        cursor = end;

        // The toggle goes first so that it, not the tab beneath it, takes the pointer.
        const Rect toggle{std::max(head.max_x - kToggleWidth, head.min_x), head.min_y, head.max_x, head.max_y};
        const std::uint32_t toggle_id = derive_id(hash_, "collapse", entry.panel);
        bool toggled = false;
        if (usable(toggle)) {
            const ImRect bb(corner_min(toggle), corner_max(toggle));
            add_live_item(bb, toggle_id);
            bool hovered = false;
            bool held = false;
            toggled = ImGui::ButtonBehavior(bb, toggle_id, &hovered, &held);
            access::describe(ui_, {toggle_id, access::Role::TreeNode, title_(entry.panel), std::nullopt,
                                   std::nullopt, true});
        }
        tab(entry.panel, head, entry.open, whole);
        if (usable(toggle)) {
            // Drawn after the tab, whose fill covers the whole header, or the sign would be
            // painted over. The hit test was made before the tab for the opposite reason.
            const char* sign = entry.open ? glyph_or("\u2212", "-") : "+";
            draw_centred(draw, toggle, WidgetText{sign, style_.tab_font, style_.active_text});
        }
        // Asks for the opposite of the state drawn this frame; the entry keeps its present shape
        // until the action is applied.
        if (toggled) output_.actions.emplace_back(model::action::SetStackOpen{entry.panel, !entry.open});
        if (body) contents(entry.panel, *body);

        // Each entry is a target of its own with its header as the only tab, so a drop can name
        // the entry it landed on.
        targets_.push_back(DropTarget{entry.panel, {{entry.panel, head}}, whole, head, true,
                                      permissions_(entry.panel).accepts_tabs});
        if (body_space > 0 && entry.open) {
            // A strip 2 tall on the lower edge of an open body, 239 to 241 for an edge at 240,
            // clipped to the stack. Whether it becomes a divider is settled in the next loop, once
            // the entries below are known.
            bands[i] = Rect{rect.min_x, std::max(end - 1, rect.min_y), rect.max_x, std::min(end + 1, rect.max_y)};
        }
    }

    // Points per unit of weight, the bridge between stored weights and heights on screen. It stays
    // 0 when no entry is open, which avoids a division by zero.
    const float k = open_weight > 0 ? body_space / open_weight : 0.0F;
    for (std::size_t i = 0; i < n; ++i) {
        if (!bands[i]) continue;
        // Collapsed entries in between are stepped over, so a divider trades height between an
        // open entry and the next open one below. The last open entry has no partner and gets no
        // divider.
        std::size_t next = i + 1;
        while (next < n && !stack.entries[next].open) ++next;
        if (next >= n) continue;
        const model::StackEntry& f = stack.entries[i];
        const model::StackEntry& r = stack.entries[next];
        const float wf = stack_weight(f, style_.min_extent);
        // A drag shares out this sum again without changing it, which leaves the other open
        // entries at their heights.
        const float pair_weight = wf + stack_weight(r, style_.min_extent);
        const float current = k * wf;
        const PanelLimits fl = limits_(f.panel);
        const PanelLimits rl = limits_(r.panel);
        // The same floor as in node_limits: a body is not to be dragged below `min_extent` even if
        // its panel asks for less, and a maximum below that floor is raised to it.
        const float min_f = std::max(fl.min_height, style_.min_extent);
        const float max_f = std::max(fl.max_height, min_f);
        const float min_r = std::max(rl.min_height, style_.min_extent);
        const float max_r = std::max(rl.max_height, min_r);
        const auto [lo, hi] = divider_range(k * pair_weight, min_f, max_f, min_r, max_r);

        const std::uint32_t id = derive_id(hash_, "stack-resize", f.panel);
        ResizeHandle handle{id,           style_.resize_label, *bands[i],    current,         std::pair{lo, hi},
                            SplitAxis::Vertical, style_.accent, style_.accent, style_.accent, kDividerMargin,
                            kDividerStep};
        const ResizeHandle::Shown shown = handle.show(ui_);
        register_interaction(id);
        // The next step divides by k. The negated comparison turns away NaN as well as zero.
        if (shown.delta == 0 || !(k > 0)) continue;
        const float wanted = std::clamp(current + shown.delta, lo, hi);
        // Converts the dragged distance back into weight. With k at 1.07, weights 100 and 300 and
        // a drag of 53.5, the first gains 50 and the pair becomes 150 and 250. The bounds leave at
        // least 1 for each side, the least that stack_weight would count anyway.
        const float weight = std::clamp((wanted - current) / k + wf, std::max(pair_weight - kMaxSide, 1.0F),
                                        std::min(pair_weight - 1, kMaxSide));
        output_.actions.emplace_back(model::action::ResizeStack{f.panel, weight});
        output_.actions.emplace_back(model::action::ResizeStack{r.panel, pair_weight - weight});
    }
}

// Works out, bottom up, the sizes a subtree can take, by the same rules by which it is drawn.
// split() uses the result to bound its divider and floating() to bound a window, so a change to
// how headers, gaps or bodies are laid out has to be made here too.
PanelLimits Renderer::node_limits(const model::Node& node) const {
    PanelLimits out{0, 0, kMaxSide, kMaxSide};
    if (const auto* tabs = std::get_if<model::node::Tabs>(&node)) {
        if (!tabs->panels.empty()) {
            out = {style_.min_extent, style_.min_extent, kMaxSide, kMaxSide};
            // All tabs share one rectangle, so the largest minimum and the smallest maximum count.
            // Minimum widths of 120 and 200 with maximums of 400 and 150 give 200 and 150, and the
            // maximum is then raised to 200, since a minimum wins a conflict.
            for (const PanelId& p : tabs->panels) {
                const PanelLimits l = limits_(p);
                out.min_width = std::max(out.min_width, l.min_width);
                out.min_height = std::max(out.min_height, l.min_height);
                out.max_width = std::min(out.max_width, l.max_width);
                out.max_height = std::min(out.max_height, l.max_height);
            }
            out.max_width = std::max(out.max_width, out.min_width);
            out.max_height = std::max(out.max_height, out.min_height);
        }
        // The limits so far describe the body alone. The tab strip comes on top of both minimum
        // and maximum unless group() will draw this group without one.
        const bool headless = tabs->panels.size() == 1 && locked(permissions_(tabs->panels.front()));
        if (!headless) {
            out.min_height += style_.header_height;
            out.max_height += style_.header_height;
        }
    } else if (const auto* split = std::get_if<model::node::Split>(&node)) {
        const PanelLimits a = node_limits(*split->first);
        const PanelLimits b = node_limits(*split->second);
        // Along the axis the children's limits add up with the gap between them; across it both
        // must fit the same length. Minimum widths of 100 and 150 with a gap of 4 need 254, while
        // the minimum height is the larger of the two.
        if (split->axis == SplitAxis::Horizontal) {
            out = {a.min_width + b.min_width + style_.split_gap, std::max(a.min_height, b.min_height),
                   a.max_width + b.max_width + style_.split_gap, std::min(a.max_height, b.max_height)};
        } else {
            out = {std::max(a.min_width, b.min_width), a.min_height + b.min_height + style_.split_gap,
                   std::min(a.max_width, b.max_width), a.max_height + b.max_height + style_.split_gap};
        }
        out.max_width = std::max(out.max_width, out.min_width);
        out.max_height = std::max(out.max_height, out.min_height);
    } else {
        const auto& entries = std::get<model::node::Stack>(node).entries;
        if (entries.empty()) {
            out = {0, 0, kMaxSide, kMaxSide};
        } else {
            out = {style_.min_extent, 0, kMaxSide, kMaxSide};
            // Widths are shared as with tabs, but heights pile up: a header for each entry and a
            // body for the open ones. No maximum height is gathered, so a stack may grow up to
            // kMaxSide.
            for (const model::StackEntry& e : entries) {
                const PanelLimits l = limits_(e.panel);
                out.min_width = std::max(out.min_width, l.min_width);
                out.max_width = std::min(out.max_width, l.max_width);
                out.min_height += style_.header_height;
                if (e.open) out.min_height += std::max(l.min_height, style_.min_extent);
            }
            out.max_width = std::max(out.max_width, out.min_width);
        }
    }
    return capped_limits(out);
}

// ----------------------------------------------------------------- groups ---

void Renderer::group(const std::vector<PanelId>& panels, std::size_t active, const Rect& rect, bool floating) {
    // Covers an empty list too, since no index is below a size of 0. Past this point `shown` is a
    // valid reference.
    if (active >= panels.size()) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const PanelId& shown = panels[active];
    const model::Permissions allowed = permissions_(shown);
    access::describe(ui_, {derive_id(hash_, "group", shown), access::Role::TabGroup, title_(shown), std::nullopt,
                           std::nullopt, true});
    // Called last on both ways out, after the contents, so that the border lies on top of the
    // fills. A width that is zero, negative or not finite draws no border.
    const auto outline = [&] {
        if (std::isfinite(style_.border.width) && style_.border.width > 0)
            draw->AddRect(corner_min(rect), corner_max(rect), to_imgui_color(style_.border.color), 0.0F, 0,
                          style_.border.width);
    };

    // A lone locked panel gets the whole rect. Its target lists no tabs, has no strip and accepts
    // none.
    if (panels.size() == 1 && locked(allowed)) {
        contents(shown, rect);
        targets_.push_back(DropTarget{shown, {}, rect, std::nullopt, !floating, false});
        outline();
        return;
    }

    const Rect header{rect.min_x, rect.min_y, rect.max_x, std::min(rect.min_y + style_.header_height, rect.max_y)};
    draw->AddRectFilled(corner_min(header), corner_max(header), to_imgui_color(style_.header_fill));
    float strip_left = rect.min_x;
    // Only a floating window has the grip at the left of its header. The strip starts where the
    // grip ends, so tabs and grip don't compete for the pointer.
    if (floating) {
        const Rect grip{header.min_x, header.min_y, std::min(header.min_x + kGripSide, header.max_x), header.max_y};
        header_grip(panels, grip, rect);
        strip_left = grip.max_x;
    }

    float reserved = content_.group_header_width(panels, shown, floating);
    // The width comes from the content callback and is not taken as it is: a non-finite value
    // counts as 0, a negative one is raised to 0, and a request for 500 where 200 is free becomes
    // 200. std::clamp needs an upper bound of at least 0, hence the inner max.
    reserved = std::isfinite(reserved) ? std::clamp(reserved, 0.0F, std::max(header.max_x - strip_left, 0.0F)) : 0.0F;
    if (reserved > 0) {
        const Rect own{header.max_x - reserved, header.min_y, header.max_x, header.max_y};
        ImGui::PushClipRect(corner_min(own), corner_max(own), true);
        ImGui::SetCursorScreenPos(corner_min(own));
        // Scopes the ids of whatever the content draws here to this area and panel, so equal
        // labels in two group headers don't clash. The group and the clip rect keep it in its
        // reserved part of the header.
        ImGui::PushID(static_cast<int>(derive_id(hash_, "header", shown)));
        ImGui::BeginGroup();
        content_.group_header(ui_, panels, shown, floating);
        ImGui::EndGroup();
        ImGui::PopID();
        ImGui::PopClipRect();
    }
    const Rect strip{strip_left, header.min_y, header.max_x - reserved, header.max_y};

    std::vector<float> widths;
    widths.reserve(panels.size());
    for (const PanelId& p : panels) {
        // All tabs are measured in the active style, whichever is selected. The text is centred in
        // the tab, so the padding ends up half on each side.
        const WidgetText text = content_.label(ui_, p, title_(p), style_.tab_font, style_.active_text);
        widths.push_back(measured(text).x + kTabPadding);
    }
    const tabs::Fit fit = tabs::fit(widths, active, std::max(strip.width(), 0.0F), kTabLeastWidth, kOverflowWidth);

    std::vector<std::pair<PanelId, Rect>> placed;
    placed.reserve(panels.size());
    std::vector<bool> seen(panels.size(), false);
    const bool mirrored = style_.right_to_left;
    // Right to left, the tabs grow from the right edge of the strip. In a strip from 100 to 300,
    // widths of 80 and 60 give 100-180 and 180-240, or mirrored 220-300 and 160-220. The grip and
    // the content's own header part keep their sides in both cases.
    float x = mirrored ? strip.max_x : strip.min_x;
    for (const auto& [index, width] : fit.visible) {
        const Rect r = mirrored ? Rect{x - width, header.min_y, x, header.max_y}
                                : Rect{x, header.min_y, x + width, header.max_y};
        tab(panels[index], r, index == active, rect);
        placed.emplace_back(panels[index], r);
        seen[index] = true;
        x = mirrored ? x - width : x + width;
    }
    // The button takes the place after the last visible tab and opens a menu of the tabs that did
    // not fit.
    if (!fit.hidden.empty() && fit.button_width > 0) {
        const Rect button = mirrored ? Rect{x - fit.button_width, header.min_y, x, header.max_y}
                                     : Rect{x, header.min_y, x + fit.button_width, header.max_y};
        const std::uint32_t id = derive_id(hash_, "overflow", shown);
        const ImRect bb(corner_min(button), corner_max(button));
        add_live_item(bb, id);
        bool hovered = false;
        bool held = false;
        if (ImGui::ButtonBehavior(bb, id, &hovered, &held)) ImGui::OpenPopupEx(id);
        access::describe(ui_, {id, access::Role::Button, style_.panels_label, std::nullopt, std::nullopt, true});
        draw_centred(draw, button, WidgetText{glyph_or("\u2026", "..."), style_.tab_font, style_.active_text});
        // The popup is begun on each frame, not just on the click; BeginPopupEx returns false
        // while it is closed, and EndPopup may only follow a true result.
        limit_next_menu();
        if (ImGui::BeginPopupEx(id, kMenuFlags)) {
            for (std::size_t index : fit.hidden) {
                if (menu_label(panels[index])) {
                    output_.actions.emplace_back(model::action::Activate{panels[index]});
                    focus(panels[index]);
                    ImGui::CloseCurrentPopup();
                }
            }
            ImGui::EndPopup();
        }
    }
    // Tabs that were not drawn are still listed, at a rect from nowhere(), so the drop target
    // names the group's hidden panels as well as those with a place on the strip.
    for (std::size_t i = 0; i < panels.size(); ++i)
        if (!seen[i]) placed.emplace_back(panels[i], nowhere());
    // For drops the strip reaches to the end of the header, including the part the content
    // reserved, but leaves out the grip.
    const Rect whole_strip{strip_left, header.min_y, header.max_x, header.max_y};
    targets_.push_back(
        DropTarget{shown, std::move(placed), rect, whole_strip, !floating, allowed.accepts_tabs, mirrored});

    contents(shown, Rect{rect.min_x, header.max_y, rect.max_x, rect.max_y});
    outline();
}

// Draws one tab and turns its input into actions: a click activates, a long enough pull starts a
// panel drag, a right click opens the menu. `source` is the area the panel occupies, not the tab's
// own rect; it fixes the size of the window the panel would float in.
Response Renderer::tab(const PanelId& panel, const Rect& rect, bool selected, const Rect& source) {
    const std::uint32_t id = derive_id(hash_, "tab", panel);
    const model::Permissions allowed = permissions_(panel);
    const tabs::Tab widget{id, title_(panel), Stroke{1.0F, style_.accent}, selected,
                           Sense{true, allowed.movable, true}};
    const WidgetText text =
        content_.label(ui_, panel, widget.label, style_.tab_font, selected ? style_.active_text : style_.inactive_text);
    // The callback paints with the response of this same frame, so hover shows without a frame's
    // delay.
    const Response response = widget.show_at(ui_, rect, [&](const Response& r, const Rect& at) {
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const Color32 fill = r.hovered || selected ? style_.tab_fill : style_.header_fill;
        draw->AddRectFilled(corner_min(at), corner_max(at), to_imgui_color(fill));
        draw_centred(draw, at, text);
    });
    register_interaction(id);
    if (response.clicked) {
        output_.actions.emplace_back(model::action::Activate{panel});
        focus(panel);
    }
    // A drag is begun once. While one is stored for this area the test fails, so the origin and
    // grab point are not overwritten on the following frames; finish_drag follows it from there.
    if (allowed.movable && dragging_past_threshold(response.dragged) && !current_drag(ui_, area_.id)) {
        begin_drag(ui_, area_.id, panel, source);
    }
    // tab_menu derives this id again from the same parts. If one side changes and the other
    // doesn't, the click opens a popup that is never begun.
    const std::uint32_t menu = derive_id(id, "menu");
    if (response.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopupEx(menu);
    tab_menu(panel, source);
    return response;
}

void Renderer::tab_menu(const PanelId& panel, const Rect& source) {
    const std::uint32_t menu = derive_id(derive_id(hash_, "tab", panel), "menu");
    limit_next_menu();
    // The usual way out: this is called for each tab on each frame, and the popup is open for one
    // at most. Returning without EndPopup is right, as ImGui wants it only after a true result.
    if (!ImGui::BeginPopupEx(menu, kMenuFlags)) return;
    const model::Permissions allowed = permissions_(panel);
    // The content's own entries come first. Below them, floating needs both `movable` and
    // `floatable`, moving needs `movable`, and closing depends on `closable` alone, so a fixed
    // panel can still be closed.
    content_.panel_menu(ui_, panel);
    if (allowed.movable) {
        if (allowed.floatable &&
            menu_entry(ui_, content_.action_label(ui_, style_.float_label, style_.tab_font, style_.active_text),
                       "float")) {
            output_.actions.emplace_back(model::action::Float{panel, menu_float_rect(source, window_area_)});
            ImGui::CloseCurrentPopup();
        }
        const WidgetText move = content_.action_label(ui_, style_.move_label, style_.tab_font, style_.active_text);
        // A submenu entry can't go through menu_entry, so the colour is pushed by hand. It is
        // popped straight after BeginMenu, whether the submenu is open or not, to keep the style
        // stack balanced.
        ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_color(move.color));
        limit_next_menu();
        bool open = false;
        if (move.paint) {
            // Laid out already: an unlabelled submenu entry with room for the text, the text drawn on it
            // (into this menu's drawing: an open submenu is the current window after BeginMenu).
            ImGuiWindow* window = ImGui::GetCurrentWindow();
            ImDrawList* draw = ImGui::GetWindowDrawList();
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const float row = ImGui::GetFontSize();
            // "##move" has no visible label, so ImGui would size the menu as if the entry were
            // empty. Raising the furthest point reached widens the auto-sized menu: text 80 wide
            // at a font size of 13 reserves 106.
            window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, at.x + move.laid_width + row * 2);
            open = ImGui::BeginMenu("##move");
            // Centres the text in a row one font size tall: text 9 high in a row of 13 starts 2
            // lower.
            move.paint(draw, at.x, at.y + (row - move.laid_height) / 2);
        } else {
            open = ImGui::BeginMenu(move.text.c_str());
        }
        ImGui::PopStyleColor();
        if (open) {
            // Picking a candidate adds this panel to that panel's group as a tab.
            for (const PanelId& other : move_candidates(layout_, panel, permissions_)) {
                if (menu_label(other)) {
                    output_.actions.emplace_back(model::action::Move{panel, other, model::placement::Tab{}});
                    ImGui::CloseCurrentPopup();
                }
            }
            ImGui::EndMenu();
        }
    }
    if (allowed.closable &&
        menu_entry(ui_, content_.action_label(ui_, style_.close_label, style_.tab_font, style_.active_text),
                   "close")) {
        output_.actions.emplace_back(model::action::Close{panel});
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

bool Renderer::menu_label(const PanelId& panel) {
    return menu_entry(ui_, content_.label(ui_, panel, title_(panel), style_.tab_font, style_.active_text), panel);
}

void Renderer::contents(const PanelId& panel, const Rect& rect) {
    if (!usable(rect)) return;
    ImGui::GetWindowDrawList()->AddRectFilled(corner_min(rect), corner_max(rect), to_imgui_color(style_.body_fill));
    // The clip rect is intersected with the one in force, so a body can't draw outside its own
    // rect or its parent's. The id scope keeps widgets with equal labels in two panels apart.
    ImGui::PushClipRect(corner_min(rect), corner_max(rect), true);
    ImGui::SetCursorScreenPos(corner_min(rect));
    ImGui::PushID(static_cast<int>(derive_id(hash_, "body", panel)));
    ImGui::BeginGroup();
    content_.body(ui_, panel);
    ImGui::EndGroup();
    ImGui::PopID();
    ImGui::PopClipRect();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // A click in the body focuses the panel without taking the click from its widgets. The widget
    // just pressed is already the active item and would make the window count as not hovered,
    // hence the flag; a click on a popup or window lying above still doesn't count.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && contains(rect, {mouse.x, mouse.y}) &&
        ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
        focus(panel);
    }
}

// ------------------------------------------------------- floating windows ---

void Renderer::header_grip(const std::vector<PanelId>& panels, const Rect& grip, const Rect& rect) {
    // The first panel stands for the whole window: in this id, in the stored drag and in the move
    // actions.
    const std::uint32_t id = derive_id(hash_, "move-group", panels.front());
    bool hovered = false;
    bool held = false;
    if (usable(grip)) {
        const ImRect bb(corner_min(grip), corner_max(grip));
        add_live_item(bb, id);
        // Reacting on the press sets `held` from the first frame of the click. Movement counts
        // only after the drag threshold, so a plain click on the grip moves nothing.
        ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
        const float mid_x = grip.min_x + grip.width() / 2;
        const float mid_y = grip.min_y + grip.height() / 2;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(mid_x, mid_y - 5), ImVec2(mid_x, mid_y + 5),
                                            to_imgui_color(style_.border.color), style_.border.width);
    }
    register_interaction(id);
    access::describe(ui_, {id, access::Role::Control, style_.move_label, std::nullopt, std::nullopt, true});
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (!all_movable(panels)) return;

    std::optional<GroupDrag> drag = current_group_drag(ui_, area_.id);
    // A stored drag with another anchor is replaced. The rect kept here is the window's place
    // before the first move, to which finish_group_drag returns it on Escape or loss of focus.
    if (dragging_past_threshold(held) && (!drag || drag->anchor != panels.front())) {
        drag = GroupDrag{panels.front(), to_float_rect(rect)};
        begin_group_drag(ui_, area_.id, *drag);
    }
    // The window follows step by step: each frame adds the pointer's movement to the present
    // place, so a window at 100, 80 with a movement of 5, -3 asks for 105, 77, held within the
    // window area. Escape is only looked at here and left for finish_group_drag to consume.
    if (held && drag && drag->anchor == panels.front() && !input_.has(Key::Escape)) {
        const model::FloatRect moved{rect.min_x + input_.pointer_delta[0], rect.min_y + input_.pointer_delta[1],
                                     rect.width(), rect.height()};
        output_.actions.emplace_back(model::action::MoveFloating{panels.front(), clamp_float(moved, window_area_)});
    }
}

void Renderer::floating() {
    if (!usable(window_area_)) return;
    const auto order = drawing_order(
        layout_.floating, [&](std::string_view layer) { return toolkit_layer_index(ui_, layer); }, area_.id);
    for (std::size_t index : order) {
        const model::Floating& window = layout_.floating[index];
        if (window.panels.empty()) continue;
        const PanelId& first = window.panels.front();
        // A floating window holds one tab group, so it is measured as one, header included. The
        // stored size is fitted to those limits first and the result then fitted to the window
        // area.
        const PanelLimits limits = node_limits(model::Node(model::node::Tabs{window.panels, window.active}));
        const float width = std::clamp(window.rect[2], limits.min_width, limits.max_width);
        const float height = std::clamp(window.rect[3], limits.min_height, limits.max_height);
        const model::FloatRect placed = clamp_float({window.rect[0], window.rect[1], width, height}, window_area_);

        // Place and size are set on every frame, because the layout and not ImGui decides them.
        // ImGui's own moving, decoration and saved settings are switched off for the same reason.
        ImGui::SetNextWindowPos(ImVec2(placed[0], placed[1]), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(placed[2], placed[3]), ImGuiCond_Always);
        // Without padding and border the group can fill the window to its edges, and the small
        // minimum lets a window be smaller than the ImGui style would allow. Begin has read the
        // values by the time they are popped.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
        constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                           ImGuiWindowFlags_NoFocusOnAppearing;
        ImGui::Begin(layer_name(area_.id, window).c_str(), nullptr, flags);
        ImGui::PopStyleVar(3);
        ImGuiWindow* shown = ImGui::GetCurrentWindow();
        // A requested focus on one of this window's panels also raises the window, or the panel
        // could get the keyboard while hidden beneath another.
        if (area_.focus && std::find(window.panels.begin(), window.panels.end(), *area_.focus) != window.panels.end()) {
            ImGui::FocusWindow(shown);
            ImGui::BringWindowToDisplayFront(shown);
            ImGui::SetFocusID(derive_id(hash_, "tab", *area_.focus), shown);
            focus(*area_.focus);
        }
        const Rect rect{shown->Pos.x, shown->Pos.y, shown->Pos.x + placed[2], shown->Pos.y + placed[3]};
        access::describe(ui_, {derive_id(hash_, "floating", first), access::Role::Window,
                               title_(window.panels[std::min(window.active, window.panels.size() - 1)]), std::nullopt,
                               std::nullopt, true});

        // The resize grip takes the pointer before the window's contents can.
        const std::uint32_t grip_id = derive_id(derive_id(hash_, "floating", first), "resize");
        // The lower right corner, cut down to the window when that is smaller than the grip.
        const Rect grip{std::max(rect.max_x - kGripSide, rect.min_x), std::max(rect.max_y - kGripSide, rect.min_y),
                        rect.max_x, rect.max_y};
        const ImRect bb(corner_min(grip), corner_max(grip));
        add_live_item(bb, grip_id);
        bool hovered = false;
        bool held = false;
        ImGui::ButtonBehavior(bb, grip_id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
        register_interaction(grip_id);
        access::describe(ui_, {grip_id, access::Role::Control, style_.resize_window_label, std::nullopt,
                               std::nullopt, true});
        const bool dragged = dragging_past_threshold(held);
        // A drag leaves the keyboard focus on the grip, so the size can then be adjusted with
        // keys.
        if (dragged && ImGui::GetFocusID() != grip_id) ImGui::SetFocusID(grip_id, shown);
        const bool focused = ImGui::GetFocusID() == grip_id && ui_->NavWindow == shown;
        model::FloatRect change{0, 0, 0, 0};
        if (dragged) change = {0, 0, input_.pointer_delta[0], input_.pointer_delta[1]};
        if (focused) {
            // ImGui would use the same arrow keys to move the focus away from the grip, so its
            // pending request is dropped before they are read as a resize.
            if (ui_->NavMoveSubmitted || ui_->NavMoveScoringItems) ImGui::NavMoveRequestCancel();
            keyboard_resize(change, input_);
        }
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE);

        group(window.panels, window.active, rect, true);
        // Drawing the contents leaves the cursor somewhere inside. One empty item as large as the
        // window makes ImGui's idea of the content size match the rect, whatever the panels
        // submitted.
        ImGui::SetCursorScreenPos(corner_min(rect));
        ImGui::Dummy(ImVec2(rect.width(), rect.height()));

        if (hovered || held || focused) {
            ImGui::GetWindowDrawList()->AddLine(ImVec2(grip.min_x, grip.max_y), ImVec2(grip.max_x, grip.min_y),
                                                to_imgui_color(style_.accent), 2.0F);
        }
        if (permissions_(first).movable && (change[2] != 0 || change[3] != 0)) {
            const float least_w = std::max(limits.min_width, kWindowLeastWidth);
            const float least_h = std::max(limits.min_height, style_.header_height + kWindowExtraHeight);
            // The later bounds win: the new size is raised to the least, cut to the group's
            // maximum, then to the window area. A width of 200 changed by -150 with a least of 160
            // gives 160, but 120 if the area is only 120 wide. The top left corner stays where it
            // is.
            const float w = std::min({std::min(std::max(placed[2] + change[2], least_w), limits.max_width),
                                      window_area_.width()});
            const float h = std::min({std::min(std::max(placed[3] + change[3], least_h), limits.max_height),
                                      window_area_.height()});
            output_.actions.emplace_back(model::action::MoveFloating{first, {placed[0], placed[1], w, h}});
        }
        // Called whatever Begin returned, as ImGui requires.
        ImGui::End();
    }
}

// ------------------------------------------------------------ drag ends ---

void Renderer::finish_group_drag() {
    // This is the stored drag itself, not a copy, so resetting it ends the drag. A copy is taken
    // below because the restore step reads the anchor and start rect after the reset.
    auto& slot = context_value<std::optional<GroupDrag>>(ui_, group_drag_id(area_.id));
    if (!slot) return;
    const GroupDrag drag = *slot;
    // The window may have been closed, docked or made fixed since the drag began; the drag is then
    // forgotten with no further action.
    const bool qualifies = std::any_of(layout_.floating.begin(), layout_.floating.end(), [&](const model::Floating& w) {
        return std::find(w.panels.begin(), w.panels.end(), drag.anchor) != w.panels.end() && all_movable(w.panels);
    });
    if (!qualifies) {
        slot.reset();
        return;
    }
    const auto restore = [&] {
        output_.actions.emplace_back(model::action::MoveFloating{drag.anchor, drag.start_rect});
    };
    if (input_.consume(Key::Escape)) {
        slot.reset();
        restore();
        return;
    }
    // Still under way: the header grip does the moving, and this only reports which window is
    // dragged while the pointer is outside the excluded areas.
    if (input_.window_focused && input_.primary_down) {
        if (input_.pointer && !excluded(*input_.pointer)) output_.group_dragging = drag.anchor;
        return;
    }
    slot.reset();
    // A lost focus is treated like Escape and puts the window back, because the release may never
    // be seen.
    if (!input_.window_focused) {
        restore();
        return;
    }
    const auto& p = input_.pointer;
    // The window has been moved all along, so a release over an excluded area or without a usable
    // pointer leaves it where it is and only skips the drop.
    if (input_.primary_released && p && std::isfinite((*p)[0]) && std::isfinite((*p)[1]) && !excluded(*p)) {
        output_.group_dropped = std::pair{drag.anchor, *p};
        dock_dropped_window(drag.anchor, *p);
    }
}

// A floating window dropped on a docked group's tab strip joins that group, its tabs in their order where the
// strip's marker stood.
void Renderer::dock_dropped_window(const PanelId& anchor, Point p) {
    const auto window = std::find_if(layout_.floating.begin(), layout_.floating.end(), [&](const model::Floating& w) {
        return std::find(w.panels.begin(), w.panels.end(), anchor) != w.panels.end();
    });
    if (window == layout_.floating.end()) return;
    const std::vector<PanelId> panels = window->panels;
    // The dragged window lies under the pointer and recorded a target of its own. That one is left
    // out, or the window would be dropped on itself.
    std::vector<DropTarget> docked;
    for (const DropTarget& target : targets_)
        if (target.zones && std::find(panels.begin(), panels.end(), target.anchor) == panels.end())
            docked.push_back(target);
    const std::optional<DropProposal> proposal = targets::resolve_drop(docked, anchor, p);
    // Only a drop among tabs docks the window. A proposal beside or around a group is ignored and
    // the window goes on floating where it was let go.
    if (!proposal || !std::holds_alternative<model::placement::Tab>(proposal->placement)) return;
    // One move for each panel, all with the same anchor and placement. The list was copied from
    // the window beforehand.
    for (const PanelId& panel : panels)
        output_.actions.emplace_back(model::action::Move{panel, proposal->anchor, proposal->placement});
    focus(anchor);
}

// Keeps the grabbed spot under the pointer: a pointer at 500, 300 with a grab offset of 40, 10
// puts the corner at 460, 290, at the size of the source, before the clamp to the window area. The
// result is always filled, which is why the callers read it without a test.
std::optional<model::FloatRect> Renderer::float_window(const Drag& drag, Point pointer) const {
    return clamp_float({pointer[0] - drag.grab[0], pointer[1] - drag.grab[1], drag.source.width(),
                        drag.source.height()},
                       window_area_);
}

void Renderer::paint_preview(const std::optional<DropProposal>& proposal, const Drag& drag) {
    // The foreground layer of the toolkit, above every area: the drop preview.
    ImDrawList* layer = ImGui::GetForegroundDrawList();
    const ImU32 accent = to_imgui_color(style_.accent);
    if (proposal) {
        const Rect& p = proposal->preview;
        // ImGui centres a stroke on the rect's edge, so pulling the rect in by 1 keeps the border
        // of width 2 inside the preview.
        const ImVec2 a(p.min_x + 1, p.min_y + 1);
        const ImVec2 b(p.max_x - 1, p.max_y - 1);
        // All four channels are scaled, alpha included: 200 becomes 30 and 255 becomes 38.
        const auto faint = [](std::uint8_t c) { return static_cast<std::uint8_t>(std::lround(c * 0.15)); };
        const Color32 fill{faint(style_.accent.r), faint(style_.accent.g), faint(style_.accent.b),
                           faint(style_.accent.a)};
        layer->AddRectFilled(a, b, to_imgui_color(fill));
        layer->AddRect(a, b, accent, 0.0F, 0, 2.0F);
        if (const auto& marker = proposal->marker) {
            layer->AddRectFilled(corner_min(*marker), corner_max(*marker), accent);
        }
        return;
    }
    // With no target under the pointer the outline shows where the panel would float. A panel that
    // may not float gets no outline.
    if (permissions_(drag.panel).floatable && input_.pointer) {
        const Rect window = to_rect(*float_window(drag, *input_.pointer));
        layer->AddRect(corner_min(window), corner_max(window), accent, 0.0F, 0, 2.0F);
    }
}

// Follows a panel drag to its end. Targets are resolved against those recorded while groups and
// stacks were drawn, so this has to run after the drawing of the frame; run earlier, it would find
// none or an incomplete list.
void Renderer::finish_drag() {
    const std::optional<Drag> stored = current_drag(ui_, area_.id);
    if (!stored) return;
    const Drag& drag = *stored;
    const bool escape = input_.consume(Key::Escape);
    // Escape, a lost focus, a panel that has left the layout, or a button that is neither down nor
    // just released all end the drag with no change.
    if (escape || !input_.window_focused || !layout_.contains(drag.panel) ||
        (!input_.primary_down && !input_.primary_released)) {
        cancel_drag(ui_, area_.id);
        return;
    }
    const bool released = input_.primary_released;
    // Without a usable position, or over an excluded area as below, a drag still held simply waits
    // for a later frame, but a release ends it with nothing done.
    if (!input_.pointer || !std::isfinite((*input_.pointer)[0]) || !std::isfinite((*input_.pointer)[1])) {
        if (released) cancel_drag(ui_, area_.id);
        return;
    }
    const Point p = *input_.pointer;
    if (excluded(p)) {
        if (released) cancel_drag(ui_, area_.id);
        return;
    }
    const std::optional<DropProposal> proposal = targets::resolve_drop(targets_, drag.panel, p);
    if (!released) {
        paint_preview(proposal, drag);
        return;
    }
    // The drag is cleared before the outcome is decided, so none of the early returns below can
    // leave it behind. `drag` refers to the local copy and stays valid.
    cancel_drag(ui_, area_.id);
    // The pointer may have gone past the threshold and come back. Released this close to where it
    // began, the drag counts as called off.
    if (std::hypot(p[0] - drag.origin[0], p[1] - drag.origin[1]) < kDragThreshold) return;
    std::optional<model::Action> action;
    if (proposal) {
        action = model::action::Move{drag.panel, proposal->anchor, proposal->placement};
    } else {
        if (!permissions_(drag.panel).floatable) return;
        // A docked panel let go over its own area, with no target there, stays docked. For a panel
        // already in a floating window the same gesture is a short move, so it goes through as a
        // new float rect.
        const bool in_window = std::any_of(layout_.floating.begin(), layout_.floating.end(), [&](const auto& w) {
            return std::find(w.panels.begin(), w.panels.end(), drag.panel) != w.panels.end();
        });
        if (contains(drag.source, p) && !in_window) return;
        action = model::action::Float{drag.panel, *float_window(drag, p)};
    }
    // The action is tried on a copy of the layout first. Only one that the model and the
    // permissions accept is passed on, and only then does the panel get the focus; the layout
    // being drawn stays untouched.
    model::Zavedu trial = layout_;
    if (trial.apply_with_permissions(*action, permissions_)) {
        output_.actions.push_back(std::move(*action));
        focus(drag.panel);
    }
}

}  // namespace tovel_ui::docking::surface
