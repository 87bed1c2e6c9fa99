// Dispatch of control requests, and the methods of documents, commands,
// menus, tools, dialogs, view settings and the window.
#include <cmath>

#include "base/json/record.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "tools/catalog.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/control/control.hpp"
#include "ui/control/control_app.hpp"
#include "ui/control/methods.hpp"
#include "ui/control/params.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/menu_tables/tables.hpp"
#include "ui/state.hpp"

namespace velmora_ui::control {
namespace {

using base::json::Object;
using base::json::Value;

// The window's size when `ui.resize` names none.
constexpr float kDefaultInnerWidth = 1440.0F;
constexpr float kDefaultInnerHeight = 900.0F;

// A null becomes an empty object and anything else passes through unchanged, so the commands
// `execute` runs get an object when the request gave no params.
Value object_or_empty(Value value) { return value.is_null() ? Value(Object{}) : std::move(value); }

// The object carries a `path` key even when the request named none; its value is then null, and
// the command that receives it decides what a missing path means.
Value path_params(const Value& params) {
    auto path = params::text(params, "path");
    return Object{{"path", path ? Value(*path) : Value()}};
}

// The command a request names: `command`, else `id`.
std::optional<std::string> command_name(const Value& params) {
    // `command` wins when a request carries both keys; `id` is read only when `command` gives no
    // text.
    if (auto name = params::text(params, "command")) return name;
    return params::text(params, "id");
}

// Tries the roads that run beside the window before the ordinary one. A road that returns an empty
// optional has declined the command, and control goes on to the next; a road that returns an
// outcome, even a failed one, ends the request here.
Value execute(ControlApp& app, const Value& params) {
    if (!params.is_object()) return err("missing `command`");
    const auto name = command_name(params);
    if (!name) return err("missing `command`");
    // A copy separate from the request: the roads below borrow it, and the last line gives it
    // away.
    Value inner = object_or_empty(params::value(params, "params"));
    // A long export runs on a worker; its task answers this request when it ends.
    if (auto started = app.export_in_background(*name, inner)) return wrap(std::move(*started));
    // A file is placed beside the window; its task answers when it ends.
    if (*name == "file.place") {
        // `false` keeps a failure out of an alert, since the port's caller gets it in the reply.
        // If the road declines, `file.place` runs through `run` below like other commands.
        if (auto started = app.place_beside(inner, false)) return wrap(std::move(*started));
    }
    // An IDML package is read and its document built beside the window too.
    if (auto started = app.open_package_beside(*name, inner, false)) return wrap(std::move(*started));
    // A print's PDF is made and handed to the spooler beside the window.
    if (*name == "file.print") {
        if (auto started = app.print_beside(inner)) return wrap(std::move(*started));
    }
    // So is a package, its files made before any is put in place.
    if (*name == "file.package") return wrap(app.package_in_background(inner));
    // The only place `inner` is moved from. The roads above take it by const reference, so it is
    // still whole when they have all declined; a road added after this move would see an emptied
    // value.
    return wrap(app.run(*name, std::move(inner)));
}

// Two ways to run an entry: with params that are not null the request goes to `execute` as a
// command, and without them the entry is activated as if chosen in the menu.
Value menu_invoke(ControlApp& app, const Value& params) {
    if (const Value* inner = params::member(params, "params"); inner != nullptr && !inner->is_null())
        return execute(app, params);
    const auto key = command_name(params);
    if (!key) return err("missing `command`");
    app.activate_menu_item(*key);
    // The activation returns nothing, so the reply tells what can be seen of it: the id of the
    // dialog open afterwards, or null when none is. A dialog that was already open and stayed open
    // is reported too.
    return ok(Object{{"dialog", app.dialog ? Value(app.dialog->id) : Value()}});
}

// Each menu goes out as a two-element array, its name and then the array of its entries, in the
// order of the table.
Value menu_list() {
    base::json::Array menus;
    for (const menus::MenuDef& menu : menus::menu_table()) {
        base::json::Array entries;
        for (std::string_view entry : menu.entries) entries.emplace_back(entry);
        menus.emplace_back(base::json::Array{Value(menu.name), Value(std::move(entries))});
    }
    return ok(Value(std::move(menus)));
}

Value tool_list() { return ok(velmora_tools::catalog::groups_json()); }

// Null stands both for no open dialog and for one that could not be written as JSON.
Value dialog_value(const ControlApp& app) {
    if (!app.dialog) return Value();
    auto value = base::json::to_value(*app.dialog);
    return value ? std::move(*value) : Value();
}

Value dialog_open(ControlApp& app, const Value& params) {
    const auto id = params::text(params, "id");
    if (!id) return err("missing `id`");
    // The open dialog gives way first, so a live preview it runs is undone.
    if (*id == "findChange") app.session.find.reset();
    dialogs::open(app.dialogs_app, dialogs::Dialog::create(*id, params::value(params, "fields")));
    // Reads the dialog back from the application instead of echoing the request, so the reply
    // shows the state that opening left behind.
    return ok(dialog_value(app));
}

Value dialog_set(ControlApp& app, const Value& params) {
    if (!app.dialog) return err("no dialog open");
    const auto field = params::text(params, "field");
    if (!field) return err("missing `field`");
    // A true result from `set_field` means the current find state no longer applies, so it is
    // dropped before the reply is built; on false it stays.
    if (app.dialog->set_field(*field, params::value(params, "value"))) app.session.find.reset();
    return ok(dialog_value(app));
}

// Runs a view or window command for `ui.set`; its outcome becomes the kept result.
void set_by_command(ControlApp& app, std::expected<Value, std::string>& kept, std::string_view name, Value params) {
    // Each call overwrites `kept`, so when a request sets several things the reply carries the
    // outcome of the last command run, not a collection of them.
    kept = app.run(name, params);
}

// Applies whichever settings the request names, in the fixed order below and not in the order of
// the request's keys. A command that fails does not stop the settings after it.
Value ui_set(ControlApp& app, const Value& params) {
    // Starts as a success with null, which is the reply when nothing below runs a command, for
    // example when only `status` is set.
    std::expected<Value, std::string> kept = Value();
    if (auto brightness = params::text(params, "brightness"))
        set_by_command(app, kept, "window.brightness", Object{{"brightness", *brightness}});
    if (auto panel = params::text(params, "panel")) set_by_command(app, kept, "window.panel", Object{{"panel", *panel}});
    if (auto status = params::text(params, "status")) app.ui.status = *status;
    // Pairs each request key with the state field that holds the setting and the command that
    // flips it. The member pointer lets one loop read all of the fields.
    const struct {
        std::string_view key;
        bool UiState::*setting;
        std::string_view command;
    } toggles[] = {
        {"rulers", &UiState::rulers, "view.rulers"},
        {"frameEdges", &UiState::frame_edges, "view.frameEdges"},
        {"guides", &UiState::guides, "view.guides"},
        {"baselineGrid", &UiState::baseline_grid, "view.baselineGrid"},
        {"textThreads", &UiState::text_threads, "view.textThreads"},
    };
    for (const auto& toggle : toggles) {
        // The commands take no wanted value, so one runs only when the asked state differs from
        // the current one. With rulers on, `rulers: true` does nothing and `rulers: false` runs
        // `view.rulers` once; without the comparison, repeating a request would flip the setting
        // back.
        if (params::has_flag(params, toggle.key) && params::flag(params, toggle.key) != app.ui.*toggle.setting)
            set_by_command(app, kept, toggle.command, Object{});
    }
    if (auto mode = params::text(params, "screenMode")) set_by_command(app, kept, "view.screenMode", Object{{"mode", *mode}});
    if (auto zoom = params::number(params, "zoom")) set_by_command(app, kept, "view.zoom", Object{{"zoom", *zoom}});
    // Pages count from 1 here, while `ui.render` counts from 0: page 3 goes to index 2. Zero is
    // caught first because subtracting 1 from an unsigned zero would wrap to a huge index; it goes
    // to the first page.
    if (auto page = params::count(params, "page")) canvas::go_to_page(app.canvas_app, *page == 0 ? 0 : *page - 1);
    // Only the exact text `page` fits the page; any other text fits the spread.
    if (auto fit = params::text(params, "fit")) set_by_command(app, kept, *fit == "page" ? "view.fitPage" : "view.fitSpread", Object{});
    if (params::has_flag(params, "controlBar")) app.ui.control_bar = params::flag(params, "controlBar");
    // The presence of the key is what counts, not its value. `close_visible_panel` returns a
    // reason only on failure, so an empty result means the panel closed and the kept outcome
    // becomes a plain success.
    if (params::member(params, "closePanel") != nullptr) {
        if (auto failed = app.close_visible_panel()) {
            kept = std::unexpected(*failed);
        } else {
            kept = Value();
        }
    }
    if (params::has_flag(params, "dockExpanded")) app.ui.dock_expanded = params::flag(params, "dockExpanded");
    return wrap(std::move(kept));
}

// A size the window can take: finite numbers only (else the default), at
// least the window's minimum size.
float window_side(const Value& params, std::string_view key, float fallback, float least) {
    const auto asked = params::number(params, key);
    // NaN and infinities fall back like a missing number. A finite but too small size is not
    // replaced by the default: a width of -5 passes here and is raised to the least width on the
    // next line.
    const double side = asked && std::isfinite(*asked) ? *asked : fallback;
    return static_cast<float>(std::max<double>(side, least));
}

Value ui_resize(Frame& frame, const Value& params) {
    // The window system keeps the size within the screen.
    frame.set_inner_size(window_side(params, "width", kDefaultInnerWidth, kLeastInnerWidth),
                         window_side(params, "height", kDefaultInnerHeight, kLeastInnerHeight));
    return ok(Value());
}

}  // namespace

// Lists the engine's commands first and the interface's own actions after them. The action rows
// carry `ui: true`.
Value all_commands(const ControlApp& app) {
    base::json::Array rows;
    const velmora_engine::cmd::Registry registry = app.session.registry();
    for (const velmora_engine::cmd::CommandSpec& spec : registry) {
        auto value = base::json::to_value(spec.info(app.session));
        // A command whose description cannot be written as JSON still takes a row, as null, so the
        // rows stay one for one with the registry.
        rows.push_back(value ? std::move(*value) : Value());
    }
    for (const menus::UiAction& action : menus::ui_actions()) {
        bool enabled = true;
        // An action is enabled unless the registry has a command under the same key with its own
        // check, and that check gives no value. A command without a check must be skipped, as
        // calling an empty function would throw.
        if (const auto* spec = velmora_engine::cmd::find_in(registry, action.key); spec != nullptr && spec->enabled)
            enabled = spec->enabled(app.session).has_value();
        rows.emplace_back(Object{{"id", action.key},
                                 {"label", action.label},
                                 {"shortcut", action.shortcut ? Value(*action.shortcut) : Value()},
                                 {"params", action.params},
                                 {"enabled", enabled},
                                 {"ui", true}});
    }
    return Value(std::move(rows));
}

namespace {

// The document report, which goes out as text only: the parts of it the last
// report had unchanged keep the text written for them then.
Value document_report(ControlApp& app) {
    // Without a document the command answers (and shows) why.
    if (app.session.active_doc() == nullptr) return wrap(app.run("document.inspect", Object{}));
    // This road does not go through `app.run`, so a failure is put in the status here as well as
    // in the reply.
    auto report = velmora_engine::cmd::inspect::report(app.session, true);
    if (!report) {
        app.ui.status = report.error().text();
        return err(report.error());
    }
    return ok(std::move(*report));
}

}  // namespace

// Compares the method name exactly and answers from the first match; a name that matches nothing
// falls to the error at the end. Every method replies at once with a `Reply` except
// `ui.screenshot`, which returns a `Screenshot`.
ControlOutcome handle_request(ControlApp& app, Frame& frame, const ControlRequest& request) {
    const std::string& method = request.method;
    const Value& params = request.params;
    if (method == "app.open") {
        const Value opened = path_params(params);
        // The package road looks at the file first; when it declines, the same params go to the
        // ordinary `file.open`.
        if (auto started = app.open_package_beside("file.open", opened, false)) return Reply{wrap(std::move(*started))};
        return Reply{wrap(app.run("file.open", opened))};
    }
    if (method == "app.save") return Reply{wrap(app.run("file.save", path_params(params)))};
    if (method == "app.export") return Reply{wrap(app.run("app.exportPng", params))};
    if (method == "app.quit") {
        // Must be set before the close is requested, since the request reads it to decide whether
        // to ask about unsaved documents.
        app.quit_without_asking = true;
        frame.request_close();
        return Reply{ok(Value())};
    }
    if (method == "engine.execute" || method == "command") return Reply{execute(app, params)};
    if (method == "engine.commands") return Reply{ok(all_commands(app))};
    if (method == "document.inspect") return Reply{document_report(app)};
    if (method == "ui.inspect") return Reply{ok(inspect(app, frame))};
    if (method == "ui.menu.list") return Reply{menu_list()};
    if (method == "ui.menu.invoke") return Reply{menu_invoke(app, params)};
    if (method == "ui.tool.list") return Reply{tool_list()};
    // A missing `tool` is passed on as an empty name, which leaves the answer to the `tool.select`
    // command.
    if (method == "ui.tool.select")
        return Reply{wrap(app.run("tool.select", Object{{"tool", params::text(params, "tool").value_or("")}}))};
    if (method == "ui.dialog.open") return Reply{dialog_open(app, params)};
    if (method == "ui.dialog.set") return Reply{dialog_set(app, params)};
    if (method == "ui.dialog.confirm") return Reply{wrap(dialogs::confirm(app.dialogs_app))};
    if (method == "ui.dialog.cancel") {
        // Cancelling yields no result to pass on, so the reply is a plain success, also when no
        // dialog was open.
        dialogs::cancel(app.dialogs_app);
        return Reply{ok(Value())};
    }
    if (method == "ui.set") return Reply{ui_set(app, params)};
    if (method == "ui.focus") {
        frame.focus_window();
        return Reply{ok(Value())};
    }
    if (method == "ui.resize") return Reply{ui_resize(frame, params)};
    if (method == "ui.key") return Reply{key(app, frame, params)};
    if (method == "ui.text") return Reply{text(app, frame, params)};
    if (method == "ui.move") return Reply{move(app, frame, params)};
    if (method == "ui.click") return Reply{click_or_drag(app, frame, params, false)};
    if (method == "ui.drag") return Reply{click_or_drag(app, frame, params, true)};
    if (method == "ui.pointer") return Reply{pointer(app, frame, params)};
    if (method == "ui.render") return Reply{render(app, params)};
    if (method == "ui.screenshot") {
        // Focusing is the default: the window is left where it is only when the request carries
        // `focus` as false.
        if (!params::has_flag(params, "focus") || params::flag(params, "focus")) frame.focus_window();
        // A zero delay asks for a frame right away, so the capture need not wait for other
        // activity to cause a repaint. The image does not exist yet, so the outcome carries only
        // the optional path to save it to.
        frame.request_repaint_after(std::chrono::milliseconds(0));
        return Screenshot{params::text(params, "path")};
    }
    return Reply{err("unknown method `" + method + "`")};
}

}  // namespace velmora_ui::control
