// Activation of action keys and the UI actions carried out so far.
#include <array>
#include <cmath>
#include <fmt/format.h>

#include "engine/cmd/registry.hpp"
#include "engine/file_access.hpp"
#include "engine/web_links.hpp"
#include "ui/compositions.hpp"
#include "render/renderer.hpp"
#include "ui/app.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/control/control.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/form.hpp"
#include "ui/menus/menus.hpp"
#include "ui/quit.hpp"
#include "ui/story_editor.hpp"

namespace velmora_ui::menus {
namespace {

using base::json::Object;
using base::json::Value;

// The engine commands whose parameters a form asks for when chosen without
// parameters: a label ending in "…", or a required parameter.
bool asks_in_form(std::string_view key) {
    const auto* spec = velmora_engine::cmd::find_command(key);
    if (spec == nullptr) return false;
    const auto fields = dialogs::command_fields(spec->params);
    if (fields.empty()) return false;
    const bool ellipsis = spec->label.size() > 2 && spec->label.ends_with("\u2026");
    return ellipsis || std::any_of(fields.begin(), fields.end(), [](const auto& f) { return !f.optional; });
}

// Runs `work` and drops the find context when it closed an open Find/Change dialog.
template <class Work>
auto keeping_find_rule(VelmoraApp& app, Work work) {
    const bool find_open = app.dialog && app.dialog->id == "findChange";
    auto result = work();
    if (find_open && (!app.dialog || app.dialog->id != "findChange")) app.session.find.reset();
    return result;
}

std::optional<std::string> text_member(const Value& params, std::string_view key) {
    const Value* found = params.find(key);
    if (found == nullptr || !found->is_string()) return std::nullopt;
    return found->as_string();
}

Value toggle(bool& setting) {
    setting = !setting;
    return setting;
}

Value brightness(VelmoraApp& app, const Value& params) {
    const auto text = text_member(params, "brightness");
    app.ui.brightness = text ? theme::parse_brightness(*text).value_or(theme::Brightness::Dark) : theme::Brightness::Dark;
    app.theme_dirty = true;
    return Value();
}

// Shows a panel: a dock tab opens in the dock, any other panel toggles the
// flyout beside the icon column.
Value show_panel(VelmoraApp& app, const Value& params) {
    const std::string panel = text_member(params, "panel").value_or("properties");
    if (panel == "properties" || panel == "pages" || panel == "layers") {
        app.ui.dock_tab = panel;
        app.ui.dock_expanded = true;
        app.ui.open_panel.reset();
        return Value();
    }
    for (const auto& [floating, place] : app.ui.floating)
        if (floating == panel) return Value();
    if (app.ui.open_panel == panel) {
        app.ui.open_panel.reset();
    } else {
        app.ui.open_panel = panel;
    }
    return Value();
}

Value screen_mode(VelmoraApp& app, const Value& params) {
    const auto mode = text_member(params, "mode");
    ScreenMode chosen = ScreenMode::Normal;
    if (mode == "preview") chosen = ScreenMode::Preview;
    if (mode == "bleed") chosen = ScreenMode::Bleed;
    if (mode == "slug") chosen = ScreenMode::Slug;
    if (mode == "presentation") chosen = ScreenMode::Presentation;
    app.ui.screen_mode = chosen;
    return Value();
}

Value zoom_to(VelmoraApp& app, const Value& params) {
    const Value* zoom = params.find("zoom");
    canvas::set_zoom(app, zoom != nullptr && zoom->is_number() ? zoom->as_f64() : 1.0);
    return Value();
}

Value fit_view(VelmoraApp& app, std::string_view target) {
    if (app.canvas_rect) canvas::fit(app, *app.canvas_rect, target);
    return Value();
}

// A switch that takes an optional boolean `on`; without one it toggles.
Value switch_on(bool& setting, const Value& params) {
    const Value* on = params.find("on");
    setting = on != nullptr && on->is_bool() ? on->as_bool() : !setting;
    return setting;
}

// The separations preview: `plate` names the plate shown alone (anything else
// shows all inks), `inkLimit` a percentage of total ink to mark (anything
// but a number removes the mark); an absent member keeps its setting.
Value separations_preview(VelmoraApp& app, const Value& params) {
    if (const Value* plate = params.find("plate")) {
        static constexpr std::array<std::string_view, 4> kPlateNames{"cyan", "magenta", "yellow", "black"};
        app.ui.separation_plate.reset();
        for (std::size_t i = 0; i < kPlateNames.size(); ++i)
            if (plate->is_string() && plate->as_string() == kPlateNames[i])
                app.ui.separation_plate = static_cast<std::uint8_t>(i);
    }
    if (const Value* limit = params.find("inkLimit")) {
        app.ui.ink_limit.reset();
        if (limit->is_number() && std::isfinite(limit->as_f64()))
            app.ui.ink_limit = static_cast<float>(limit->as_f64() / 100.0);
    }
    return Value();
}

Outcome about(VelmoraApp& app, const Value& params) {
    if (const Value* tab = params.find("tab"); tab != nullptr && tab->is_string()) {
        std::string lower = tab->as_string();
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lower == "about") {
            app.ui.about_tab = 0;
        } else if (lower == "contributors") {
            app.ui.about_tab = 1;
        } else if (lower == "models") {
            app.ui.about_tab = 2;
        } else {
            return std::unexpected(
                fmt::format("help.about: unknown tab `{}` (about, contributors, models)", tab->as_string()));
        }
    }
    const Value* open = params.find("open");
    app.ui.about = open != nullptr && open->is_bool() ? open->as_bool() : true;
    return Value();
}

// The "on" flag of a window action, else `otherwise`.
bool window_flag(const Value& params, bool otherwise) {
    const Value* on = params.find("on");
    return on != nullptr && on->is_bool() ? on->as_bool() : otherwise;
}

// The split view: on turns the second window off; off leaves pane 0 active.
Value split_window(VelmoraApp& app, const Value& params) {
    app.split_view = window_flag(params, !app.split_view);
    if (app.split_view) {
        app.second_window = false;
    } else {
        app.switch_pane(0);
        app.wanted_pane = 0;
    }
    return app.split_view;
}

// The second window: on turns the split view off; off leaves pane 0 active.
Value new_window(VelmoraApp& app, const Value& params) {
    app.second_window = window_flag(params, true);
    if (app.second_window) {
        app.split_view = false;
    } else {
        app.switch_pane(0);
        app.wanted_pane = 0;
    }
    return app.second_window;
}

// Panels hidden (1: with the Tools panel, 2: without it); the same action again shows them.
Value hide_panels(VelmoraApp& app, std::uint8_t how) {
    app.ui.hidden_panels = app.ui.hidden_panels == how ? 0 : how;
    return Value(app.ui.hidden_panels);
}

std::optional<Outcome> run_ui_inner(VelmoraApp& app, std::string_view key, const Value& params) {
    if (key == "app.exportPng") return export_png(app, params);
    if (key == "window.brightness") return brightness(app, params);
    if (key == "window.panel") return show_panel(app, params);
    if (key == "view.rulers") return toggle(app.ui.rulers);
    if (key == "view.frameEdges") return toggle(app.ui.frame_edges);
    if (key == "view.guides") return toggle(app.ui.guides);
    if (key == "view.baselineGrid") return toggle(app.ui.baseline_grid);
    if (key == "view.textThreads") return toggle(app.ui.text_threads);
    if (key == "view.screenMode") return screen_mode(app, params);
    if (key == "view.zoom") return zoom_to(app, params);
    if (key == "view.fitPage") return fit_view(app, "page");
    if (key == "view.fitSpread") return fit_view(app, "spread");
    if (key == "view.proofColors") return switch_on(app.ui.proof_colors, params);
    if (key == "view.separations") return separations_preview(app, params);
    if (key == "help.about") return about(app, params);
    if (key == "window.split") return split_window(app, params);
    if (key == "window.newWindow") return new_window(app, params);
    if (key == "window.hidePanels") return hide_panels(app, 1);
    if (key == "window.hidePanelsExceptTools") return hide_panels(app, 2);
    if (key == "app.quit") {
        app.quit_requested = true;
        return Value();
    }
    if (key == "app.save") return quit::save_active(app);
    if (key == "app.storyEditor") return story_editor::toggle(app, params);
    // A help key naming a known web page opens it at the end of the frame.
    if (key.starts_with("help.") && key.size() > 5) {
        if (const auto address = velmora_engine::links::get(key.substr(5))) {
            app.ui.pending_urls.emplace_back(*address);
            return Value(Object{{"url", std::string(*address)}});
        }
    }
    // The rest of the table is carried out by the parts of the interface that own it.
    if (find_ui_action(key) != nullptr) return std::unexpected(fmt::format("`{}` is not available yet", key));
    return std::nullopt;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

void close_document(VelmoraApp& app, std::optional<std::size_t> index) {
    if (!index) index = app.session.active;
    if (!index) return;
    if (*index < app.session.docs.size()) {
        const velmora_engine::DocState& state = app.session.docs[*index];
        if (state.dirty()) {
            dialogs::open(app, dialogs::Dialog::create("closeDocument", Object{{"uid", state.serial},
                                                                             {"title", state.title()},
                                                                             {"discard", false}}));
            return;
        }
    }
    (void)app.run("file.close", Object{{"index", static_cast<std::uint64_t>(*index)}});
}

void activate(VelmoraApp& app, std::string_view key, const Value& params) {
    keeping_find_rule(app, [&] {
        if (params.is_null() && key == "file.close") {
            close_document(app, std::nullopt);
            return 0;
        }
        if (params.is_null() && key == "object.textFrameOptions") {
            dialogs::open(app, dialogs::Dialog::create("textFrameOptions", Object{}));
            return 0;
        }
        if (params.is_null() && find_ui_action(key) == nullptr && asks_in_form(key)) {
            dialogs::open(app, dialogs::Dialog::create("cmd:" + std::string(key), Object{}));
            return 0;
        }
        (void)app.run(key, params.is_null() ? Value(Object{}) : params);
        return 0;
    });
}

std::optional<Outcome> run_ui(VelmoraApp& app, std::string_view key, const Value& params) {
    return keeping_find_rule(app, [&] { return run_ui_inner(app, key, params); });
}

Outcome export_png(VelmoraApp& app, const Value& params) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::unexpected(std::string("no document"));
    const velmora_engine::Document& doc = *state->doc;
    const auto page = control::page_index(params, canvas::current_page(app).value_or(0), doc.page_count());
    if (!page) return std::unexpected(page.error());
    const auto px_per_pt = control::render_scale(params, 2.0);
    if (!px_per_pt) return std::unexpected(px_per_pt.error());
    velmora_render::RenderOptions options = velmora_render::RenderOptions::page_default();
    options.rich_black = app.session.prefs.rich_black_output;
    CacheCompositions compositions(app.session.cache);
    const auto image = velmora_render::Renderer().render_page(doc, compositions, *page, false, *px_per_pt, options);
    if (!image) return std::unexpected(control::page_too_large(*page, *px_per_pt));
    const std::vector<std::uint8_t> png = image->to_png();
    if (png.empty()) return std::unexpected(std::string("the page could not be encoded as PNG"));

    std::string path;
    if (auto given = text_member(params, "path")) {
        // A path that arrives with the request is checked as commands check theirs.
        if (auto allowed = velmora_engine::file_access::check_write(*given); !allowed) return std::unexpected(allowed.error());
        path = std::move(*given);
    } else {
        if (!app.services.pick_save_path) return Value();
        auto picked = app.services.pick_save_path(fmt::format("{}-p{}.png", doc.title, *page + 1));
        if (!picked) return Value();
        path = std::move(*picked);
    }
    if (!app.services.write_file) return std::unexpected(std::string("no writer"));
    if (auto written = app.services.write_file(path, as_text(png)); !written) return std::unexpected(written.error());
    return Value(Object{{"path", path}, {"width", image->width}, {"height", image->height}});
}

}  // namespace velmora_ui::menus
