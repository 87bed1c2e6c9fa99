// The surface's frame: its input, the drag state in the toolkit's memory,
// widget ids, the order and placement of floating windows, and the entry
// point that validates a layout and draws it.
#include "tovel-libs/ui/docking/surface.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tovel-libs/ui/context.hpp"
#include "tovel-libs/ui/widget_imgui.hpp"

namespace tovel_ui::docking::surface {
namespace {

// The key names no surface, so one context keeps a single focus flag that all its surfaces read.
constexpr std::string_view kWindowFocusKey = "tovel_ui.window-focused";
constexpr float kMostStyleValue = 4096.0F;

// The frame's registered widgets as stored between frames.
struct StoredInteractions {
    std::vector<std::uint32_t> ids;
};

template <class T>
std::optional<T>& surface_slot(ImGuiContext* context, const std::string& id) {
    return context_value<std::optional<T>>(context, id);
}

// KeyMap turns the toolkit's key name into the backend's index; a negative index means the backend
// mapped no such key, and it counts as not pressed. Repeat is off, so holding an arrow key down
// gives one press, not a stream of them.
bool surface_key_pressed(ImGuiKey key) {
    const int index = ImGui::GetIO().KeyMap[key];
    return index >= 0 && ImGui::IsKeyPressed(index, false);
}

Color32 surface_color(ImGuiCol which) {
    const ImVec4 c = ImGui::GetStyleColorVec4(which);
    const auto channel = [](float v) {
        // Clamping comes before the cast because a value outside 0 to 255 would not fit the byte.
        // A channel of 0.5 gives 127.5, which rounds to 128; 1.2 is held at 255.
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255));
    };
    return {channel(c.x), channel(c.y), channel(c.z), channel(c.w)};
}

// Snapped to 1/32 point, halves away from zero.
float snap_to_grid(float v) { return std::round(v * 32.0F) / 32.0F; }

// With `positive` set, zero is refused too. NaN and infinities fail in both cases, so later size
// arithmetic can rely on finite numbers.
bool style_value_ok(float v, bool positive) {
    return std::isfinite(v) && (positive ? v > 0 : v >= 0) && v <= kMostStyleValue;
}

// Header height and tab font must be above zero, while the gap, the smallest extent and the border
// width may be zero.
bool style_usable(const DockStyle& s) {
    return style_value_ok(s.header_height, true) && style_value_ok(s.tab_font, true) &&
           style_value_ok(s.split_gap, false) && style_value_ok(s.min_extent, false) &&
           style_value_ok(s.border.width, false);
}

}  // namespace

// Width and height are tested apart from the edges because the difference of two finite edges can
// still overflow to infinity. The rectangle from nowhere() fails here through its infinite edges.
bool usable(const Rect& r) {
    const float w = r.width();
    const float h = r.height();
    return std::isfinite(r.min_x) && std::isfinite(r.min_y) && std::isfinite(r.max_x) && std::isfinite(r.max_y) &&
           std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide;
}

// The minimum lies above the maximum on both axes, so contains() is false for every finite point
// and a hidden tab can never be hit.
Rect nowhere() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {inf, inf, -inf, -inf};
}

// A FloatRect holds x, y, width and height, a Rect holds its four edges: {10, 20, 30, 40} becomes
// the edges 10, 20, 40, 60.
Rect to_rect(const model::FloatRect& r) { return {r[0], r[1], r[0] + r[2], r[1] + r[3]}; }

model::FloatRect to_float_rect(const Rect& r) { return {r.min_x, r.min_y, r.width(), r.height()}; }

bool contains(const Rect& r, Point p) {
    return p[0] >= r.min_x && p[0] <= r.max_x && p[1] >= r.min_y && p[1] <= r.max_y;
}

// ---------------------------------------------------------------- input ---

bool FrameInput::consume(Key key) {
    // The comparison includes the modifier flag, so Ctrl+Left is not found here and stays in the
    // list. One call removes one press, which lets callers loop until false to handle them all.
    auto found = std::find(presses.begin(), presses.end(), KeyPress{key, false});
    if (found == presses.end()) return false;
    presses.erase(found);
    return true;
}

bool FrameInput::has(Key key) const {
    return std::find(presses.begin(), presses.end(), KeyPress{key, false}) != presses.end();
}

FrameInput FrameInput::of(ImGuiContext* context) {
    const CurrentContext current(context);
    const ImGuiIO& io = ImGui::GetIO();
    FrameInput input;
    // Without a valid mouse position `pointer` stays empty, so users of the input must test it
    // before reading.
    if (ImGui::IsMousePosValid(&io.MousePos)) input.pointer = Point{io.MousePos.x, io.MousePos.y};
    input.pointer_delta = {io.MouseDelta.x, io.MouseDelta.y};
    // One bad component clears both, so the delta is never half valid.
    if (!std::isfinite(input.pointer_delta[0]) || !std::isfinite(input.pointer_delta[1])) input.pointer_delta = {0, 0};
    input.primary_down = io.MouseDown[0];
    input.primary_released = io.MouseReleased[0];
    // The qualification is needed: inside this member the plain name would find the bool field
    // instead of the function.
    input.window_focused = surface::window_focused(context);
    // The modifiers are read once and mark every press of this frame alike.
    const bool modified = io.KeyShift || io.KeyCtrl || io.KeyAlt || io.KeySuper;
    const std::pair<ImGuiKey, Key> keys[] = {{ImGuiKey_Escape, Key::Escape},
                                             {ImGuiKey_LeftArrow, Key::Left},
                                             {ImGuiKey_RightArrow, Key::Right},
                                             {ImGuiKey_UpArrow, Key::Up},
                                             {ImGuiKey_DownArrow, Key::Down}};
    for (const auto& [toolkit_key, key] : keys)
        if (surface_key_pressed(toolkit_key)) input.presses.push_back({key, modified});
    return input;
}

void set_window_focused(ImGuiContext* context, bool focused) {
    context_value<std::optional<bool>>(context, kWindowFocusKey) = focused;
}

// Both a missing entry and an empty one count as focused, so a host that never calls
// set_window_focused still gets working keyboard input.
bool window_focused(ImGuiContext* context) {
    const auto* known = find_context_value<std::optional<bool>>(context, kWindowFocusKey);
    return known == nullptr || known->value_or(true);
}

// ---------------------------------------------------------------- drags ---

std::string drag_id(std::string_view surface) { return std::string(surface) + "/drag"; }
std::string group_drag_id(std::string_view surface) { return std::string(surface) + "/group-drag"; }
std::string interactions_id(std::string_view surface) { return std::string(surface) + "/owned-interactions"; }

bool begin_drag(ImGuiContext* context, std::string_view surface, const PanelId& panel, const Rect& source) {
    const CurrentContext current(context);
    // The drag starts where the press was, not where the pointer crossed the drag threshold.
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse =
        io.MouseDown[0] && ImGui::IsMousePosValid(&io.MouseClickedPos[0]) ? io.MouseClickedPos[0] : io.MousePos;
    // The position is tested again because the fallback to the current mouse position may itself
    // be invalid. On failure nothing is stored, and a drag already in the slot stays as it was.
    if (!ImGui::IsMousePosValid(&mouse) || !std::isfinite(mouse.x) || !std::isfinite(mouse.y) || !usable(source))
        return false;
    // The offset is held inside the source: with a source from x 100 to 180, a press at 130 gives
    // 30 and one at 95 gives 0.
    const Point grab{std::clamp(mouse.x - source.min_x, 0.0F, source.width()),
                     std::clamp(mouse.y - source.min_y, 0.0F, source.height())};
    surface_slot<Drag>(context, drag_id(surface)) = Drag{panel, {mouse.x, mouse.y}, source, grab};
    return true;
}

// Returns a copy, so a caller's drag stays usable after cancel_drag empties the slot.
std::optional<Drag> current_drag(ImGuiContext* context, std::string_view surface) {
    return surface_slot<Drag>(context, drag_id(surface));
}

void begin_group_drag(ImGuiContext* context, std::string_view surface, GroupDrag drag) {
    surface_slot<GroupDrag>(context, group_drag_id(surface)) = std::move(drag);
}

std::optional<GroupDrag> current_group_drag(ImGuiContext* context, std::string_view surface) {
    return surface_slot<GroupDrag>(context, group_drag_id(surface));
}

// Also serves when no drag is running: resetting empty slots changes nothing. The list of widgets
// is taken out and emptied in one step, so a second call finds no widget to release.
void cancel_drag(ImGuiContext* context, std::string_view surface) {
    surface_slot<Drag>(context, drag_id(surface)).reset();
    surface_slot<GroupDrag>(context, group_drag_id(surface)).reset();
    const std::vector<std::uint32_t> owned =
        std::exchange(context_value<StoredInteractions>(context, interactions_id(surface)).ids, {});
    if (context == nullptr) return;
    const CurrentContext current(context);
    const ImGuiID active = ImGui::GetActiveID();
    // An active id of 0 means the toolkit holds no widget. The list is searched so that a widget
    // of the application or of another surface keeps its interaction.
    if (active != 0 && std::find(owned.begin(), owned.end(), active) != owned.end()) ImGui::ClearActiveID();
}

std::vector<std::uint32_t> owned_interactions(ImGuiContext* context, std::string_view surface) {
    return context_value<StoredInteractions>(context, interactions_id(surface)).ids;
}

// ----------------------------------------------------- widget identifiers ---

std::uint32_t surface_hash(std::string_view surface) { return ImHashData(surface.data(), surface.size(), 0); }

std::uint32_t derive_id(std::uint32_t seed, std::string_view text) {
    return ImHashData(text.data(), text.size(), seed);
}

// The first hash seeds the second, so the same texts under another seed or in another order give
// other ids.
std::uint32_t derive_id(std::uint32_t seed, std::string_view text, std::string_view more) {
    return derive_id(derive_id(seed, text), more);
}

// Only the surface and the panel enter the id, not the group or the position, so a tab keeps its
// id when its panel moves elsewhere in the layout.
std::uint32_t tab_id(std::string_view surface, std::string_view panel) {
    return derive_id(surface_hash(surface), "tab", panel);
}

// -------------------------------------------------------- floating order ---

std::string layer_name(std::string_view surface, const model::Floating& window) {
    // The name hangs on the first panel, so a window without panels has none. When another panel
    // becomes first, the name changes and the toolkit sees a different window.
    if (window.panels.empty()) return {};
    const std::string& first = window.panels.front();
    // What follows "###" makes the toolkit's id: unique per surface and panel.
    return "floating" + first + "###" + std::string(surface) + "/floating/" +
           std::to_string(derive_id(surface_hash(surface), "floating", first));
}

std::vector<std::size_t> drawing_order(
    const std::vector<model::Floating>& windows,
    const std::function<std::optional<std::size_t>(std::string_view layer)>& layer_index, std::string_view surface) {
    std::vector<std::pair<std::size_t, std::size_t>> keyed;
    keyed.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        std::optional<std::size_t> index;
        if (!windows[i].panels.empty()) index = layer_index(layer_name(surface, windows[i]));
        // The largest index stands for an unknown layer and sorts behind all real ones. For layer
        // indices 5, unknown and 2 the pairs are (5, 0), (max, 1) and (2, 2), which gives the
        // order 2, 0, 1.
        keyed.emplace_back(index.value_or(std::numeric_limits<std::size_t>::max()), i);
    }
    // Stability matters for windows that share the largest key: they keep the layout's order and
    // do not swap between frames.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto& [key, i] : keyed) order.push_back(i);
    return order;
}

std::optional<std::size_t> toolkit_layer_index(ImGuiContext* context, std::string_view layer) {
    if (context == nullptr) return std::nullopt;
    const ImVector<ImGuiWindow*>& windows = context->Windows;  // back to front
    // The whole name is compared, including the part after "###", so the argument must be exactly
    // what layer_name built.
    for (int i = 0; i < windows.Size; ++i)
        if (std::string_view(windows[i]->Name) == layer) return static_cast<std::size_t>(i);
    return std::nullopt;
}

model::FloatRect clamp_float(const model::FloatRect& rect, const Rect& area) {
    if (!usable(to_rect(rect))) return to_float_rect(area);
    // The size is limited before the position, because the right and bottom limits below depend on
    // it. The floor of 1 keeps a side from reaching zero when the area itself has none.
    const float w = std::min(rect[2], std::max(area.width(), 1.0F));
    const float h = std::min(rect[3], std::max(area.height(), 1.0F));
    float x = std::max(rect[0], area.min_x);
    float y = std::max(rect[1], area.min_y);
    // In an area of 800 by 600 at the origin, {750, -10, 200, 100} becomes {600, 0, 200, 100}: x
    // is pulled back from 750 to 800 - 200, y is raised to 0. As the size already fits an area at
    // least 1 point wide and high, this step does not undo the minimum above.
    x = std::min(x, area.max_x - w);
    y = std::min(y, area.max_y - h);
    return {x, y, w, h};
}

model::FloatRect menu_float_rect(const Rect& source, const Rect& window_area) {
    const model::FloatRect moved{source.min_x + kFloatOffset, source.min_y + kFloatOffset, source.width(),
                                 source.height()};
    if (!usable(window_area)) return moved;
    // Raising each side to at least 1 matters before the next call: clamp_float answers a
    // rectangle with an empty side with the whole area, which would blow a collapsed source up to
    // full size.
    const model::FloatRect sized{moved[0], moved[1], std::clamp(moved[2], 1.0F, window_area.width()),
                                 std::clamp(moved[3], 1.0F, window_area.height())};
    return clamp_float(sized, window_area);
}

std::vector<PanelId> move_candidates(const model::Zavedu& layout, std::string_view panel,
                                     const model::PermissionFn& permissions) {
    std::vector<PanelId> out;
    for (const PanelId* other : layout.panels())
        if (*other != panel && permissions(*other).accepts_tabs) out.push_back(*other);
    return out;
}

// Changes only width and height and applies no limits, so the caller must bound the result. Left
// and Right in the same frame cancel out, and both presses are used up.
void keyboard_resize(model::FloatRect& rect, FrameInput& input) {
    while (input.consume(Key::Left)) rect[2] -= kKeyboardResizeStep;
    while (input.consume(Key::Right)) rect[2] += kKeyboardResizeStep;
    while (input.consume(Key::Up)) rect[3] -= kKeyboardResizeStep;
    while (input.consume(Key::Down)) rect[3] += kKeyboardResizeStep;
}

// --------------------------------------------------------------- surface ---

DockStyle DockStyle::from_ui(ImGuiContext* ui) {
    const CurrentContext current(ui);
    // Only colours and the border come from the toolkit's theme; sizes, labels and the tab
    // direction keep the struct's defaults.
    DockStyle s;
    s.border = Stroke{1.0F, surface_color(ImGuiCol_Border)};
    s.body_fill = surface_color(ImGuiCol_WindowBg);
    s.header_fill = surface_color(ImGuiCol_FrameBg);
    s.tab_fill = surface_color(ImGuiCol_ButtonActive);
    s.active_text = surface_color(ImGuiCol_Text);
    s.inactive_text = surface_color(ImGuiCol_TextDisabled);
    s.accent = surface_color(ImGuiCol_NavHighlight);
    return s;
}

WidgetText DockContent::label(ImGuiContext*, const PanelId&, std::string_view title, float font, Color32 color) {
    // The laid-out size stays 0 and `paint` stays empty, which marks this as plain text rather
    // than text the application drew itself.
    return {std::string(title), font, color};
}

WidgetText DockContent::action_label(ImGuiContext*, std::string_view text, float font, Color32 color) {
    return {std::string(text), font, color};
}

void DockContent::panel_menu(ImGuiContext*, const PanelId&) {}

float DockContent::group_header_width(const std::vector<PanelId>&, const PanelId&, bool) { return 0; }

void DockContent::group_header(ImGuiContext*, const std::vector<PanelId>&, const PanelId&, bool) {}

DockOutput DockArea::show_customized(ImGuiContext* ui, const model::Zavedu& layout, const DockStyle& style,
                                     const TitleFn& title, const model::PermissionFn& permissions,
                                     const LimitsFn& limits, DockContent& content) const {
    const CurrentContext current(ui);
    DockOutput out;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // The far edges are snapped themselves rather than computed from a snapped size, so rounding
    // does not add up. An edge at 10.02 becomes 321/32, or 10.03125.
    const Rect area{snap_to_grid(at.x), snap_to_grid(at.y), snap_to_grid(at.x + room.x), snap_to_grid(at.y + room.y)};

    // Nothing is drawn from a layout that fails validation. The drag is cancelled first, since it
    // may name panels or places that no longer fit, and the output then carries only the error.
    if (auto valid = layout.validate(); !valid) {
        cancel_drag(ui, id);
        out.error = valid.error();
        return out;
    }
    if (!style_usable(style) || !usable(area)) {
        cancel_drag(ui, id);
        out.error = model::DockError::InvalidGeometry;
        return out;
    }

    FrameInput input = FrameInput::of(ui);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const Rect work_area{viewport->WorkPos.x, viewport->WorkPos.y, viewport->WorkPos.x + viewport->WorkSize.x,
                         viewport->WorkPos.y + viewport->WorkSize.y};
    const Rect window_area = floating_area && usable(*floating_area) ? *floating_area : work_area;
    // The renderer holds references to the style, the layout, the callbacks and `input`, so these
    // must outlive it. Presses consumed while drawing one part are gone for the parts drawn later.
    Renderer renderer(ui, *this, layout, style, title, permissions, limits, content, window_area, input);
    if (layout.root) {
        std::vector<bool> path;
        renderer.node(*layout.root, area, path);
        // Drawing moves the cursor about, so it is put back, and an empty item of the area's size
        // tells the host window how much room the surface took.
        ImGui::SetCursorScreenPos(ImVec2(area.min_x, area.min_y));
        ImGui::Dummy(ImVec2(area.width(), area.height()));
    }
    renderer.floating();
    // Both drags are finished after the docked tree and the floating windows, when the frame's
    // drawing has been done.
    renderer.finish_group_drag();
    renderer.finish_drag();
    // This must stay last: it replaces the stored list, which a cancellation during the frame
    // still reads. The early returns above skip it, and there cancel_drag has already emptied the
    // list.
    renderer.store_interactions();
    return std::move(renderer.output());
}

// The frame's list; a cancellation during the frame uses the list stored at
// the end of the last one, which holds every widget that can be dragged now.
void Renderer::register_interaction(std::uint32_t id) {
    // The limit is tested first, so the set of seen ids stops growing together with the list. Ids
    // beyond it are dropped silently, and cancel_drag will not release those widgets. An id
    // registered twice is kept once, at its first place.
    if (own_.size() >= kMostInteractions || !own_seen_.insert(id).second) return;
    own_.push_back(id);
}

void Renderer::store_interactions() { context_value<StoredInteractions>(ui_, interactions_id(area_.id)).ids = own_; }

}  // namespace tovel_ui::docking::surface
