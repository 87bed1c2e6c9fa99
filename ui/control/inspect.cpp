// The inspection report of `ui.inspect`.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "base/json/record.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/control/control.hpp"
#include "ui/control/control_app.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/picker_window.hpp"
#include "ui/state.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::control {
namespace {

using base::json::Object;
using base::json::Value;

// A number, or null when it is not finite.
Value finite_or_null(double number) { return std::isfinite(number) ? Value(number) : Value(); }

template <class T>
Value record_or_null(const T& record) {
    auto value = base::json::to_value(record);
    return value ? std::move(*value) : Value();
}

Value box_value(const std::array<float, 4>& box) {
    return Value(base::json::Array{finite_or_null(box[0]), finite_or_null(box[1]), finite_or_null(box[2]),
                                   finite_or_null(box[3])});
}

base::json::Array keyed_boxes(const std::vector<std::pair<std::string, std::array<float, 4>>>& boxes) {
    base::json::Array keyed;
    for (const auto& [key, box] : boxes) keyed.emplace_back(Object{{"key", key}, {"rect", box_value(box)}});
    return keyed;
}

// The open dialog's keyboard stops: the one holding the focus, and each stop's box where it was last drawn;
// and the boxes of its buttons.
Value dialog_focus(const dialogs::DialogFocus& focus) {
    return Value(Object{{"buttons", keyed_boxes(focus.buttons)},
                        {"held", focus.held.empty() ? Value() : Value(focus.held)},
                        {"stops", keyed_boxes(focus.boxes)}});
}

// The in-window menu bar as last drawn: its menus, and the items of the menus open.
Value menu_report(const ControlApp& app) {
    base::json::Array bar;
    for (const MenuBox& menu : app.menu_bar_boxes)
        bar.emplace_back(Object{{"name", menu.name}, {"rect", box_value(menu.rect)}, {"text", menu.text}});
    base::json::Array items;
    for (const MenuBox& item : app.menu_item_boxes)
        items.emplace_back(Object{{"command", item.command},
                                  {"enabled", item.enabled},
                                  {"name", item.name},
                                  {"rect", box_value(item.rect)},
                                  {"text", item.text}});
    return Value(Object{{"bar", std::move(bar)}, {"items", std::move(items)}, {"native", app.native_menu}});
}

Value rect_value(const ImRect& rect) {
    return box_value({rect.Min.x, rect.Min.y, rect.GetWidth(), rect.GetHeight()});
}

// The toolkit's windows the last frame drew (dialogs, panels, menus, the areas inside them), front last:
// each window's name and the name of the window it lies in, its rectangle, the part of it that shows its
// content, the box its laid-out items took (from where its content starts, scrolled, to the furthest
// item), whether it has a scroll bar across and up the side, how far it scrolls each way, whether the wheel
// scrolls it, and whether it is the text area of a multi-line text field (which scrolls its text itself,
// following the caret). An item outside the part that shows, in a direction it can't be scrolled, can't be
// seen or reached.
Value window_report(ImGuiContext* context) {
    base::json::Array windows;
    if (context == nullptr) return Value(std::move(windows));
    for (const ImGuiWindow* window : context->Windows) {
        // The frame has begun: what was drawn is what was active in the frame before.
        if (!window->WasActive || window->Hidden || window->IsFallbackWindow) continue;
        if ((window->Flags & ImGuiWindowFlags_Tooltip) != 0) continue;
        const ImRect content(window->DC.CursorStartPos, window->DC.CursorMaxPos);
        const bool child = (window->Flags & ImGuiWindowFlags_ChildWindow) != 0 && window->ParentWindow != nullptr;
        windows.emplace_back(Object{{"bars", base::json::Array{window->ScrollbarX, window->ScrollbarY}},
                                    {"content", rect_value(content)},
                                    {"name", std::string(window->Name)},
                                    {"parent", child ? Value(std::string(window->ParentWindow->Name)) : Value()},
                                    {"rect", rect_value(window->Rect())},
                                    {"scrollMax", base::json::Array{finite_or_null(window->ScrollMax.x),
                                                                    finite_or_null(window->ScrollMax.y)}},
                                    {"shown", rect_value(window->InnerClipRect)},
                                    {"textArea", child && kit::is_text_area(context, window->ChildId)},
                                    {"wheel", (window->Flags & ImGuiWindowFlags_NoScrollWithMouse) == 0}});
    }
    return Value(std::move(windows));
}

// The grids (toolkit tables) the last frame drew: each one's rectangle, the window it lies in, where the
// items of its cells end at the right, and whether it scrolls across. A grid clips its columns to its rectangle, so a
// column past its right edge that does not scroll is cut off, though the window holding it shows no more.
Value table_report(ImGuiContext* context) {
    base::json::Array tables;
    if (context == nullptr) return Value(std::move(tables));
    for (int n = 0; n < context->Tables.GetMapSize(); ++n) {
        const ImGuiTable* table = context->Tables.TryGetMapData(n);
        if (table == nullptr || table->LastFrameActive < context->FrameCount - 1 || table->OuterWindow == nullptr)
            continue;
        float right = table->OuterRect.Min.x;
        // Where the cells' items end, whether their column shows or not.
        for (const ImGuiTableColumn& column : table->Columns)
            if (column.IsEnabled) right = std::max({right, column.ContentMaxXFrozen, column.ContentMaxXUnfrozen});
        tables.emplace_back(Object{{"columnsRight", finite_or_null(right)},
                                   {"rect", rect_value(table->OuterRect)},
                                   {"scrolls", (table->Flags & ImGuiTableFlags_ScrollX) != 0},
                                   {"window", std::string(table->OuterWindow->Name)}});
    }
    return Value(std::move(tables));
}

std::string family_key(const kit::Family& family) {
    switch (family.kind) {
    case kit::FamilyKind::Proportional: return "proportional";
    case kit::FamilyKind::Monospace: return "monospace";
    case kit::FamilyKind::Named: break;
    }
    return family.name;
}

// The interface's fonts as handed to the toolkit: each family's faces front to back (the first
// with a glyph draws it), where each face came from, and the sizes the atlas holds.
Value font_report(ImGuiContext* context) {
    const kit::FontDefinitions* definitions = context != nullptr ? kit::font_definitions(context) : nullptr;
    if (definitions == nullptr) return Value();
    Object families;
    for (const auto& [family, names] : definitions->families) {
        base::json::Array list;
        for (const std::string& name : names) list.emplace_back(name);
        families.insert_or_assign(family_key(family), std::move(list));
    }
    Object faces;
    for (const auto& [name, data] : definitions->font_data)
        faces.insert_or_assign(name, data.toolkit_default ? std::string("toolkit") : data.origin);
    base::json::Array baked;
    for (const kit::FontId& id : definitions->baked)
        baked.emplace_back(Object{{"family", family_key(id.family)}, {"size", finite_or_null(id.size)}});
    return Value(Object{{"baked", std::move(baked)}, {"faces", std::move(faces)}, {"families", std::move(families)}});
}

}  // namespace

Value inspect(const ControlApp& app, const Frame& frame) {
    const velmora_engine::Session& session = app.session;
    Object report;
    report.insert_or_assign("tool", session.tool ? session.tool->id() : std::string());
    report.insert_or_assign("ui", record_or_null(app.ui));
    const bool active = session.active && *session.active < session.docs.size();
    const View* view = active ? app.view() : nullptr;
    report.insert_or_assign("view", view != nullptr ? record_or_null(*view) : Value());
    if (app.canvas_rect) {
        const WindowRect& r = *app.canvas_rect;
        report.insert_or_assign("canvasRect", base::json::Array{finite_or_null(r.min_x), finite_or_null(r.min_y),
                                                                finite_or_null(r.max_x - r.min_x),
                                                                finite_or_null(r.max_y - r.min_y)});
    } else {
        report.insert_or_assign("canvasRect", Value());
    }
    const auto size = frame.content_size();
    report.insert_or_assign("window", base::json::Array{finite_or_null(size[0]), finite_or_null(size[1])});
    base::json::Array documents;
    for (const velmora_engine::DocState& state : session.docs)
        documents.emplace_back(Object{{"dirty", state.dirty()}, {"title", state.title()}});
    report.insert_or_assign("documents", std::move(documents));
    const auto page = canvas::current_page(app.canvas_app);
    report.insert_or_assign("currentPage", page ? Value(*page) : Value());
    report.insert_or_assign("dialog", app.dialog ? record_or_null(*app.dialog) : Value());
    report.insert_or_assign("dialogFocus", app.dialog ? dialog_focus(app.dialog->focus) : Value());
    report.insert_or_assign("menus", menu_report(app));
    report.insert_or_assign("activeDocument", active ? Value(*session.active) : Value());
    report.insert_or_assign("perf", Object{{"fps", finite_or_null(app.fps)},
                                           {"frameMs", finite_or_null(app.frame_ms)},
                                           {"patches", app.patches},
                                           {"renderMs", finite_or_null(app.render_ms)}});
    // The background tasks, oldest first: what each shows, whether it shows,
    // and the status bar's bar and Cancel button of the one drawn.
    base::json::Array tasks;
    for (const TaskSeen& task : app.tasks_seen()) {
        tasks.emplace_back(Object{{"bar", task.bar ? box_value(*task.bar) : Value()},
                                  {"cancel", task.cancel ? box_value(*task.cancel) : Value()},
                                  {"line", task.line},
                                  {"path", task.path ? Value(*task.path) : Value()},
                                  {"shown", task.shown}});
    }
    report.insert_or_assign("tasks", std::move(tasks));
    // The window's own file pickers open, the one drawn first: where it was drawn, its buttons, what it shows.
    base::json::Array pickers;
    for (const picker_window::State* open : app.pickers_open()) {
        const picker_window::State& state = *open;
        pickers.emplace_back(Object{{"cancel", box_value(state.cancel)},
                                    {"choose", box_value(state.choose)},
                                    {"folder", base::utf8::lossy(state.folder.string())},
                                    {"name", state.name},
                                    {"nameField", box_value(state.name_field)},
                                    {"save", state.pick.save},
                                    {"window", box_value(state.window)}});
    }
    report.insert_or_assign("pickers", std::move(pickers));
    report.insert_or_assign("windows", window_report(ImGui::GetCurrentContext()));
    // Where the bars and the dock were drawn, and the area floating panels keep to (left, top, width, height).
    const auto box_of = [](const WindowRect& r) {
        return Value(base::json::Array{finite_or_null(r.min_x), finite_or_null(r.min_y), finite_or_null(r.width()),
                                       finite_or_null(r.height())});
    };
    Object bars;
    for (const auto& [name, rect] : app.bar_rects) bars.insert_or_assign(name, box_of(rect));
    report.insert_or_assign("bars", std::move(bars));
    report.insert_or_assign("floatingArea", box_of(app.floating_area));
    // Each panel's Tab stops as the last frame drew them, in order, and whether one holds the focus.
    const auto [held_panel, held_stop] = widgets::panel_focus::holder();
    base::json::Array panel_stops;
    for (const widgets::panel_focus::PanelStops& drawn : widgets::panel_focus::drawn_stops()) {
        base::json::Array stops;
        for (const widgets::panel_focus::Stop& stop : drawn.stops)
            stops.emplace_back(Object{{"box", base::json::Array{finite_or_null(stop.box[0]), finite_or_null(stop.box[1]),
                                                                finite_or_null(stop.box[2]), finite_or_null(stop.box[3])}},
                                      {"held", held_stop != 0 && stop.id == held_stop},
                                      {"label", stop.label}});
        panel_stops.emplace_back(Object{{"panel", drawn.panel}, {"stops", std::move(stops)}});
    }
    report.insert_or_assign("panelStops", std::move(panel_stops));
    // The numeric fields of panels, bars and dialogs, where they are drawn and what they show.
    base::json::Array fields;
    for (const widgets::DrawnNumField& field : widgets::drawn_num_fields())
        fields.emplace_back(Object{{"id", field.id},
                                   {"rect", base::json::Array{field.x, field.y, field.width, field.height}},
                                   {"text", field.text},
                                   {"editing", field.editing}});
    report.insert_or_assign("numFields", Value(std::move(fields)));
    report.insert_or_assign("fonts", font_report(ImGui::GetCurrentContext()));
    // The status bar's message as the window words it.
    report.insert_or_assign("status", app.shown(app.ui.status));
    report.insert_or_assign("tables", table_report(ImGui::GetCurrentContext()));
    return Value(std::move(report));
}

}  // namespace velmora_ui::control
