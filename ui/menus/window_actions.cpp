// The Window and Help menus' actions: panels, bars and the second view,
// workspaces, interface settings and menu customisation, keyboard shortcut
// overrides, the maker's web pages and the About window.
#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

#include "engine/cmd/registry.hpp"
#include "engine/web_links.hpp"
#include "ui/menus/menus_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/control/params.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menu_tables/menu_tree.hpp"
#include "ui/menu_tables/shortcuts.hpp"
#include "ui/menus/menus.hpp"

namespace velmora_ui::menus {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
namespace params = control::params;

// Changes the setting through the reference and returns its new value, so the action's outcome
// tells the caller the state after the flip, not before it.
Value window_flip(bool& setting) {
    setting = !setting;
    return setting;
}

// These names open as tabs of the dock and not as flyouts, but only while no icon group holds
// them; window_show_panel makes that check first.
bool window_is_dock_tab(std::string_view panel) {
    return panel == "properties" || panel == "pages" || panel == "layers";
}

// Shows a panel without a docking layout: a dock tab outside the icon groups
// opens in the dock, a floating panel is already visible, any other panel
// toggles the flyout beside the icon column.
Outcome window_show_panel(MenusApp& app, const Value& given) {
    const std::string panel = params::text(given, "panel").value_or("properties");
    UiState& ui = app.ui;
    // Without icon groups nothing counts as grouped, and the short-circuit keeps the empty
    // optional from being dereferenced.
    const bool grouped = ui.icon_groups && std::ranges::any_of(*ui.icon_groups, [&](const auto& group) {
                             return std::ranges::find(group, panel) != group.end();
                         });
    // This test comes before the floating one, so an ungrouped dock tab goes to the dock even if
    // it also floats. It never toggles: asking twice for "layers" leaves the dock open on
    // "layers", with the flyout closed both times.
    if (!grouped && window_is_dock_tab(panel)) {
        ui.dock_tab = panel;
        ui.dock_expanded = true;
        ui.open_panel.reset();
        return Value();
    }
    // A floating panel needs no change, and returning here also leaves whatever flyout is open
    // untouched.
    for (const auto& [floating, place] : ui.floating)
        if (floating == panel) return Value();
    // An empty open_panel equals no name, so the first call opens the flyout, the same name again
    // closes it, and a different name replaces the open one without closing first.
    if (ui.open_panel == panel) {
        ui.open_panel.reset();
    } else {
        ui.open_panel = panel;
    }
    return Value();
}

// A panel shortcut: "window.panel" for that panel, by the dispatcher's road.
Outcome window_panel_shortcut(MenusApp& app, std::string_view panel) {
    // Going through run_ui and not straight to window_show_panel gives the shortcut the same
    // handling as the full command. An empty result becomes a null outcome, since only a filled
    // one may be dereferenced.
    auto shown = run_ui(app, "window.panel", Value(Object{{"panel", std::string(panel)}}));
    return shown ? std::move(*shown) : Outcome(Value());
}

// Panels hidden (1: with the Tools panel, 2: without it); the same action again shows them.
Outcome window_hide_panels(MenusApp& app, std::uint8_t how) {
    // The two modes replace each other directly: from 1, a call with 2 gives 2, and a second call
    // with 2 gives 0, which shows the panels again.
    app.ui.hidden_panels = app.ui.hidden_panels == how ? 0 : how;
    return Value(app.ui.hidden_panels);
}

// Pins the bar at a place, or releases it. The whole of `at` is checked before any state is
// written, so a rejected call leaves the present pin alone. The outcome is null after a release
// and the [x, y] in use after a pin.
Outcome window_task_bar_pin(MenusApp& app, const Value& given) {
    static constexpr std::string_view kBadAt = "window.taskBarPin: `at` is [x, y] in points";
    std::optional<FloatPair> at;
    // A null `at` counts as none given, so it falls through to the toggle or to a known place and
    // is not an error.
    if (const Value* member = params::member(given, "at"); member != nullptr && !member->is_null()) {
        if (!member->is_array() || member->as_array().size() != 2) return std::unexpected(std::string(kBadAt));
        FloatPair pair{};
        for (std::size_t i = 0; i < 2; ++i) {
            const Value& v = member->as_array()[i];
            // Finiteness has to be tested before the clamp, because std::clamp hands a NaN back
            // unchanged. The clamp then keeps huge coordinates within a million points either way
            // before they are narrowed to float.
            if (!v.is_number() || !std::isfinite(v.as_f64())) return std::unexpected(std::string(kBadAt));
            pair[i] = static_cast<float>(std::clamp(v.as_f64(), -1'000'000.0, 1'000'000.0));
        }
        at = pair;
    }
    UiState& ui = app.ui;
    // An explicit `on` wins. Without it, giving `at` means pin, and giving neither toggles. So an
    // empty call on a pinned bar releases it, while `on` false together with `at` also releases it
    // and the place is ignored.
    const bool pin = params::has_flag(given, "on") ? params::flag(given, "on") : (at || !ui.task_bar_pin);
    if (!pin) {
        ui.task_bar_pin.reset();
        return Value();
    }
    // The place is chosen in this order: the one given, the present pin, then where the bar was
    // shown. Hence `on` true for a bar already pinned keeps it where it is.
    const std::optional<FloatPair> place = at ? at : ui.task_bar_pin ? ui.task_bar_pin : ui.task_bar_shown;
    if (!place)
        return std::unexpected(std::string("window.taskBarPin: the Contextual Task Bar isn't showing; give `at`"));
    ui.task_bar_pin = place;
    Array position;
    position.emplace_back(static_cast<double>((*place)[0]));
    position.emplace_back(static_cast<double>((*place)[1]));
    return Value(std::move(position));
}

// The split view: on turns the second window off; off makes the main pane active.
Outcome window_split(MenusApp& app, const Value& given) {
    // Without `on` this toggles, unlike window_new_window, where a missing `on` means true.
    app.split_view = params::flag(given, "on", !app.split_view);
    if (app.split_view) {
        app.second_window = false;
    } else {
        // Leaving the split must not strand the user in the second pane, so both the active pane
        // and the wanted one are set to the main pane and agree.
        app.switch_pane(0);
        app.wanted_pane = 0;
    }
    return Value(app.split_view);
}

// The second window; without `on` it opens (it never toggles).
Outcome window_new_window(MenusApp& app, const Value& given) {
    app.second_window = params::flag(given, "on", true);
    // The split view ends whether the second window opens or closes, which keeps the two from
    // being on together. window_split clears second_window for the same reason.
    app.split_view = false;
    if (!app.second_window) {
        app.switch_pane(0);
        app.wanted_pane = 0;
    }
    return Value(app.second_window);
}

// --- Workspaces ---------------------------------------------------------------

SavedWorkspace window_arrangement(const UiState& ui, std::string name) {
    // The initialiser is positional, so this order must follow the field order of SavedWorkspace;
    // two neighbouring flags swapped here would still compile. Each interface field stored here is
    // put back by window_restore, and a new one has to be added in both places.
    return SavedWorkspace{std::move(name), ui.control_bar,   ui.task_bar,     ui.task_bar_pin,
                          ui.tools_double_column, ui.dock_tab, ui.dock_expanded, ui.open_panel,
                          ui.floating,            ui.docking,  ui.docking_hidden, ui.icon_groups};
}

void window_restore(UiState& ui, const SavedWorkspace& saved) {
    ui.control_bar = saved.control_bar;
    ui.task_bar = saved.task_bar;
    ui.task_bar_pin = saved.task_bar_pin;
    ui.tools_double_column = saved.tools_double_column;
    ui.dock_tab = saved.dock_tab;
    ui.dock_expanded = saved.dock_expanded;
    ui.open_panel = saved.open_panel;
    ui.floating = saved.floating;
    ui.docking = saved.docking;
    ui.docking_hidden = saved.docking_hidden;
    ui.icon_groups = saved.icon_groups;
}

// What a built-in workspace sets; an empty dock tab leaves the tab as it is.
struct BuiltinWorkspace {
    // Compared exactly, upper and lower case included, with the name the action receives.
    std::string_view name;
    bool control_bar;
    // True installs the groups of window_classic_groups; false removes the icon groups altogether.
    bool classic_groups;
    bool dock_expanded;
    std::string_view dock_tab;
    // An empty name here closes the flyout, whereas an empty dock_tab changes nothing.
    std::string_view open_panel;
};
// The three flags of a row stand for control bar, classic groups and expanded dock, in that order.
// The Essentials row has the same values as the fallback that window_workspace uses for a name it
// doesn't find.
constexpr BuiltinWorkspace kBuiltinWorkspaces[] = {
    {"Essentials", false, false, true, "", ""},
    {"Essentials Classic", true, true, false, "", ""},
    {"Advanced", true, false, true, "", ""},
    {"Book", true, false, true, "", ""},
    {"Digital Publishing", false, false, true, "pages", "liquid"},
    {"Interactive for PDF", false, false, true, "pages", "buttons"},
    {"Printing and Proofing", true, false, true, "", "swatches"},
    {"Typography", true, false, true, "properties", "paragraphStyles"},
};

// Each inner list is one icon group. As "pages" and "layers" are in one, window_show_panel treats
// them as flyout panels while these groups are set, but "properties" still opens in the dock.
IconGroups window_classic_groups() {
    return {{"pages", "layers", "links"}, {"stroke", "color"},   {"swatches"},
            {"effects"},                  {"paragraph"},         {"textWrap"},
            {"characterStyles", "paragraphStyles"}, {"gradient"}};
}

// Applies a saved workspace or a built-in one. Saved ones are looked up first, so one saved under
// a built-in name takes its place. An unknown name isn't an error: it gets the fallback
// arrangement and becomes the current name.
Outcome window_workspace(MenusApp& app, const Value& given) {
    UiState& ui = app.ui;
    // Counts up on every application, even of the workspace already current, so the number differs
    // after a reset as well as after a real change.
    ++ui.docking_generation;
    ui.panel_focus.reset();
    ui.visible_panel.reset();
    const std::string name = params::text(given, "name").value_or("Essentials");
    const auto saved = std::ranges::find(ui.custom_workspaces, name, &SavedWorkspace::name);
    if (saved != ui.custom_workspaces.end()) {
        // The iterator points into ui.custom_workspaces, part of the very state about to be
        // written. The copy keeps the source apart from those writes.
        const SavedWorkspace copy = *saved;
        window_restore(ui, copy);
    } else {
        // The panels return to the dock, the icon column and the flyout.
        if (ui.docking) ui.floating.clear();
        // This must follow the test above: once docking is reset, floating would no longer be
        // cleared. Without a docking layout, floating panels stay as they are.
        ui.docking.reset();
        ui.docking_hidden.clear();
        // Starts from the fallback and is replaced if a built-in name matches. A name such as
        // "Foo" therefore gives no control bar, no icon groups, an expanded dock and a closed
        // flyout.
        BuiltinWorkspace chosen{name, false, false, true, "", ""};
        for (const BuiltinWorkspace& builtin : kBuiltinWorkspaces)
            if (builtin.name == name) chosen = builtin;
        ui.control_bar = chosen.control_bar;
        ui.icon_groups = chosen.classic_groups ? std::optional(window_classic_groups()) : std::nullopt;
        ui.dock_expanded = chosen.dock_expanded;
        // "Book" has no dock tab of its own, so the tab in use stays; "Typography" switches to
        // "properties".
        if (!chosen.dock_tab.empty()) ui.dock_tab = std::string(chosen.dock_tab);
        ui.open_panel = chosen.open_panel.empty() ? std::nullopt : std::optional(std::string(chosen.open_panel));
    }
    ui.workspace = name;
    return Value();
}

std::string window_trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(kSpace);
    // An empty or all-blank text ends here, so the subtraction below never works with npos.
    if (first == std::string_view::npos) return {};
    // For " My set " the first letter is at 1 and the last at 6, so 6 characters are kept: "My
    // set". Blanks inside the name survive.
    return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

Outcome window_new_workspace(MenusApp& app, const Value& given) {
    const std::string name = window_trimmed(params::text(given, "name").value_or(""));
    // A name that is missing or blank saves nothing; it only opens the dialog that asks for one.
    if (name.empty()) {
        dialogs::open(app.dialogs_app, dialogs::Dialog::create("newWorkspace", Value(Object{{"name", ""}})));
        return Value();
    }
    UiState& ui = app.ui;
    SavedWorkspace saved = window_arrangement(ui, name);
    // Removing the old entry before adding the new keeps one workspace per name. Saving again
    // under a known name overwrites it and moves it to the end of the list.
    std::erase_if(ui.custom_workspaces, [&](const SavedWorkspace& w) { return w.name == name; });
    ui.custom_workspaces.push_back(std::move(saved));
    ui.workspace = name;
    return Value();
}

Outcome window_delete_workspace(MenusApp& app, const Value& given) {
    // Not trimmed here, so the name must be given exactly as stored, without surrounding blanks.
    const std::string name = params::text(given, "name").value_or("");
    UiState& ui = app.ui;
    if (std::erase_if(ui.custom_workspaces, [&](const SavedWorkspace& w) { return w.name == name; }) == 0)
        return std::unexpected(fmt::format("no saved workspace `{}`", name));
    // Only the name falls back. The panels stay as they are on screen until a workspace is
    // applied.
    if (ui.workspace == name) ui.workspace = "Essentials";
    return Value();
}

// --- Interface settings -------------------------------------------------------

Outcome window_brightness(MenusApp& app, const Value& given) {
    const auto text = params::text(given, "brightness");
    // A missing or unreadable value gives the dark theme and not an error, and the theme is marked
    // dirty even if the brightness stays the same.
    app.ui.brightness =
        text ? theme::parse_brightness(*text).value_or(theme::Brightness::Dark) : theme::Brightness::Dark;
    app.theme_dirty = true;
    return Value();
}

Outcome window_language(MenusApp& app, const Value& given) {
    const std::string code = params::text(given, "lang").value_or("");
    const auto& known = i18n::languages();
    // The code must equal a listed one exactly. The language is set only after this check, so an
    // unknown code leaves the interface as it was.
    if (std::ranges::find(known, std::string_view(code), &std::pair<std::string_view, std::string_view>::first) ==
        known.end())
        return std::unexpected(fmt::format("unknown language `{}`", code));
    app.ui.language = code;
    return Value(code);
}

Outcome window_hide_menu_item(MenusApp& app, const Value& given) {
    const auto item = params::text(given, "item");
    if (!item) return std::unexpected(std::string("missing item"));
    UiState& ui = app.ui;
    // Erasing first does two jobs: it keeps an item from being listed twice when hidden again, and
    // it is all that `hidden` false needs.
    std::erase(ui.hidden_menu_items, *item);
    if (params::flag(given, "hidden", true)) ui.hidden_menu_items.push_back(*item);
    // Full menus are switched off in both cases, also when an item is being shown again.
    ui.show_full_menus = false;
    return Value();
}

// --- Keyboard shortcuts -------------------------------------------------------

Outcome window_set_shortcut(MenusApp& app, const Value& given) {
    const auto id = params::text(given, "id");
    if (!id) return std::unexpected(std::string("missing id"));
    // Accepts an id that is either an engine command or an interface entry with a label, so no
    // override is stored for an id that neither side has.
    if (velmora_engine::cmd::find_command(*id) == nullptr && !ui_label(*id))
        return std::unexpected(fmt::format("unknown command `{}`", *id));
    const Value* shortcut = params::member(given, "shortcut");
    auto& overrides = app.ui.shortcuts;
    // Null or nothing removes the override. That differs from an empty string, which skips the
    // parse below and is stored as an override in its own right.
    if (shortcut == nullptr || shortcut->is_null()) {
        overrides.erase(*id);
    } else if (shortcut->is_string()) {
        const std::string& text = shortcut->as_string();
        if (!text.empty() && !parse_shortcut(text)) return std::unexpected(fmt::format("can't read shortcut `{}`", text));
        overrides.insert_or_assign(*id, text);
    } else {
        return std::unexpected(std::string("shortcut: a string or null"));
    }
    // Read after the change, so the reply describes the shortcut now in force, including the one
    // that returns when an override was just removed.
    const auto effective = shortcut_of(app.ui, *id);
    Array conflicts;
    // A clash is reported, not refused: the override is already stored by now. Other commands
    // count as conflicts when their shortcut text is equal to this one.
    if (effective)
        for (const auto& [other, text] : effective_shortcuts(app.ui))
            if (other != *id && text == *effective) conflicts.emplace_back(other);
    return Value(Object{{"shortcut", effective ? Value(*effective) : Value()}, {"conflicts", std::move(conflicts)}});
}

// --- Help and About -------------------------------------------------------------

Outcome window_help_app(MenusApp& app, const Value& given) {
    const std::string name = params::text(given, "app").value_or("");
    // The name goes into the address unescaped, so only ASCII letters, digits and hyphens pass:
    // "lindle" does, while "a/b" and "my app" don't. The test for empty is separate because all_of
    // is true for an empty text.
    const bool plain = !name.empty() && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!plain) return std::unexpected(std::string("help.app: give `app` (e.g. \"lindle\")"));
    std::string_view site = velmora_engine::links::get("website").value_or("");
    while (site.ends_with('/')) site.remove_suffix(1);
    std::string url = fmt::format("{}/apps/{}", site, name);
    // The queue takes a copy because the string is moved into the reply on the next line.
    app.ui.pending_urls.push_back(url);
    return Value(Object{{"url", std::move(url)}});
}

Outcome window_about(MenusApp& app, const Value& given) {
    if (const auto tab = params::text(given, "tab")) {
        static constexpr std::array<std::string_view, 3> kTabs{"about", "contributors", "models"};
        // Only ASCII letters are lowered, for the lookup alone; the error below quotes the tab as
        // it was given.
        std::string lower = *tab;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const auto found = std::ranges::find(kTabs, std::string_view(lower));
        if (found == kTabs.end())
            return std::unexpected(fmt::format("help.about: unknown tab `{}` (about, contributors, models)", *tab));
        // The stored number is the position in kTabs, so "Models" gives 2, and reordering that
        // list would change what the number means. A call without `tab` keeps the earlier one.
        app.ui.about_tab = static_cast<std::uint8_t>(found - kTabs.begin());
    }
    // An unknown tab has returned before this point, so a failed call neither opens nor closes the
    // window.
    app.ui.about = params::flag(given, "open", true);
    return Value(app.ui.about);
}

// Queues no address and starts no download; it sets the status line in the interface language and
// returns the same facts as data. The key "help.github" leads here.
Outcome window_updates(MenusApp& app) {
    app.ui.status = std::string(i18n::tr(
        app.ui.language, "Updates are managed by Ambrel Launcher. No updates are downloaded by this application."));
    return Value(Object{{"updates", "Ambrel Launcher"}, {"download", false}});
}

using WindowActionFn = Outcome (*)(MenusApp&, const Value&);
struct WindowAction {
    std::string_view key;
    // A plain function pointer, so a lambda in the table can't capture anything and has to reach
    // all state through its MenusApp argument.
    WindowActionFn run;
};

constexpr WindowAction kWindowActions[] = {
    // Panels, bars and windows
    {"window.panel", window_show_panel},
    {"app.tablePanel",
     [](MenusApp& app, const Value&) -> Outcome {
         // Toggles the flyout directly, without the dock, icon group and floating checks that
         // "window.panel" makes.
         if (app.ui.open_panel == "table") {
             app.ui.open_panel.reset();
         } else {
             app.ui.open_panel = "table";
         }
         return Value();
     }},
    {"app.characterPanel", [](MenusApp& app, const Value&) { return window_panel_shortcut(app, "character"); }},
    {"app.paragraphPanel", [](MenusApp& app, const Value&) { return window_panel_shortcut(app, "paragraph"); }},
    {"app.glyphsPanel", [](MenusApp& app, const Value&) { return window_panel_shortcut(app, "glyphs"); }},
    {"app.characterStylesPanel",
     [](MenusApp& app, const Value&) { return window_panel_shortcut(app, "characterStyles"); }},
    {"app.paragraphStylesPanel",
     [](MenusApp& app, const Value&) { return window_panel_shortcut(app, "paragraphStyles"); }},
    {"window.hidePanels", [](MenusApp& app, const Value&) { return window_hide_panels(app, 1); }},
    {"window.hidePanelsExceptTools", [](MenusApp& app, const Value&) { return window_hide_panels(app, 2); }},
    {"window.controlBar", [](MenusApp& app, const Value&) -> Outcome { return window_flip(app.ui.control_bar); }},
    {"window.toolsDoubleColumn",
     [](MenusApp& app, const Value&) -> Outcome { return window_flip(app.ui.tools_double_column); }},
    {"window.taskBar", [](MenusApp& app, const Value&) -> Outcome { return window_flip(app.ui.task_bar); }},
    {"window.taskBarPin", window_task_bar_pin},
    {"window.taskBarReset",
     [](MenusApp& app, const Value&) -> Outcome {
         // Drops the pinned place only; whether the bar shows at all is task_bar's business.
         app.ui.task_bar_pin.reset();
         return Value();
     }},
    {"window.split", window_split},
    {"window.newWindow", window_new_window},
    // Workspaces
    {"window.workspace", window_workspace},
    {"window.newWorkspace", window_new_workspace},
    {"window.deleteWorkspace", window_delete_workspace},
    {"window.resetWorkspace",
     [](MenusApp& app, const Value&) -> Outcome {
         // Runs the workspace action again with the current name, which discards panel changes
         // made since and brings back the saved or built-in arrangement.
         auto reset = run_ui(app, "window.workspace", Value(Object{{"name", app.ui.workspace}}));
         return reset ? std::move(*reset) : Outcome(Value());
     }},
    // Interface settings and menu customisation
    {"window.uiScale",
     [](MenusApp& app, const Value& given) -> Outcome {
         const auto scale = static_cast<float>(params::number(given, "scale").value_or(1.0));
         // A NaN scale is no size at all: it counts as the smallest.
         app.ui.ui_scale = std::isnan(scale) ? 0.5F : std::clamp(scale, 0.5F, 3.0F);
         // Reports the size actually set: a request for 5 answers 3, and one without a scale
         // answers 1.
         return Value(Object{{"scale", static_cast<double>(app.ui.ui_scale)}});
     }},
    {"window.brightness", window_brightness},
    {"app.language", window_language},
    {"app.menus",
     [](MenusApp& app, const Value&) -> Outcome {
         dialogs::open(app.dialogs_app, dialogs::Dialog::create("menus", Value(Object{{"query", ""}})));
         return Value();
     }},
    {"window.hideMenuItem", window_hide_menu_item},
    // Keyboard shortcuts
    {"app.keyboardShortcuts",
     [](MenusApp& app, const Value&) -> Outcome {
         dialogs::open(app.dialogs_app, dialogs::Dialog::create("keyboardShortcuts", Value(Object{{"query", ""}, {"recording", ""}})));
         return Value();
     }},
    {"window.setShortcut", window_set_shortcut},
    {"window.resetShortcuts",
     [](MenusApp& app, const Value&) -> Outcome {
         app.ui.shortcuts.clear();
         return Value();
     }},
    // Help and About
    {"help.app", window_help_app},
    {"help.about", window_about},
    {"help.github", [](MenusApp& app, const Value&) { return window_updates(app); }},
};

}  // namespace

// An empty optional means the key isn't in this table, which is different from an Outcome that
// holds an error. The caller can thus tell "not mine" from "failed".
std::optional<Outcome> window_action(MenusApp& app, std::string_view key, const Value& given) {
    for (const WindowAction& action : kWindowActions)
        if (action.key == key) return action.run(app, given);
    return std::nullopt;
}

}  // namespace velmora_ui::menus
