// The inspection report of `ui.inspect`.
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/json/record.hpp"
#include "ui/app.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/control/control.hpp"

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
Value menu_report(const VelmoraApp& app) {
    base::json::Array bar;
    for (const VelmoraApp::MenuBox& menu : app.menu_bar_boxes)
        bar.emplace_back(Object{{"name", menu.name}, {"rect", box_value(menu.rect)}, {"text", menu.text}});
    base::json::Array items;
    for (const VelmoraApp::MenuBox& item : app.menu_item_boxes)
        items.emplace_back(Object{{"command", item.command},
                                  {"enabled", item.enabled},
                                  {"name", item.name},
                                  {"rect", box_value(item.rect)},
                                  {"text", item.text}});
    return Value(Object{{"bar", std::move(bar)}, {"items", std::move(items)}, {"native", app.native_menu}});
}

}  // namespace

Value inspect(const VelmoraApp& app, const Frame& frame) {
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
    const auto page = canvas::current_page(app);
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
    for (const background::Task& task : app.tasks.tasks()) {
        const bool drawn = app.tasks.drawn && app.tasks.drawn->task == task.id;
        tasks.emplace_back(Object{{"bar", drawn ? box_value(app.tasks.drawn->bar) : Value()},
                                  {"cancel", drawn ? box_value(app.tasks.drawn->cancel) : Value()},
                                  {"line", background::Runner::line(task)},
                                  {"path", task.spec.path ? Value(*task.spec.path) : Value()},
                                  {"shown", app.tasks.shown(task)}});
    }
    report.insert_or_assign("tasks", std::move(tasks));
    return Value(std::move(report));
}

}  // namespace velmora_ui::control
