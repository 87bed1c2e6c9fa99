// The inspection report of `ui.inspect`.
#include <cmath>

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

// The open dialog's keyboard stops: the one holding the focus, and each stop's box where it was last drawn.
Value dialog_focus(const dialogs::DialogFocus& focus) {
    base::json::Array stops;
    for (const auto& [key, box] : focus.boxes)
        stops.emplace_back(Object{{"key", key},
                                  {"rect", base::json::Array{finite_or_null(box[0]), finite_or_null(box[1]),
                                                             finite_or_null(box[2]), finite_or_null(box[3])}}});
    return Value(Object{{"held", focus.held.empty() ? Value() : Value(focus.held)}, {"stops", std::move(stops)}});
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
    report.insert_or_assign("activeDocument", active ? Value(*session.active) : Value());
    report.insert_or_assign("perf", Object{{"fps", finite_or_null(app.fps)},
                                           {"frameMs", finite_or_null(app.frame_ms)},
                                           {"patches", app.patches},
                                           {"renderMs", finite_or_null(app.render_ms)}});
    return Value(std::move(report));
}

}  // namespace velmora_ui::control
