// What the canvas, the control port, the dialogs, the Tools panel, the task
// bar, the bars around the canvas, the menus and the panels ask of the rest of
// the interface, carried out by the application, which alone knows all of
// them, the pickers and the workers.
#include "ui/app.hpp"
#include "ui/background.hpp"
#include "ui/files.hpp"
#include "ui/imports.hpp"
#include "ui/menus/drawing.hpp"
#include "ui/menus/menus.hpp"
#include "ui/panel_docking.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/panels/pages/thumbs.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/style_picker.hpp"
#include "ui/pickers.hpp"
#include "ui/quit.hpp"
#include "ui/story_editor.hpp"
#include "ui/taskbar/taskbar.hpp"

namespace velmora_ui {

// What the canvas asks.

void VelmoraApp::show_task_bar(ImGuiContext* context, const WindowRect& selection, const WindowRect& canvas_area) {
    taskbar::show(*this, context, selection, canvas_area);
}

// The answer speaks for the text attributes and the page names alone; thumbnails and the preflight
// count are let go without showing in it. The thumbnails are told which ids stay open, while the
// other three calls get just the application.
bool VelmoraApp::release_closed_panels(const std::vector<std::uint64_t>& open) {
    panels::pages::drop_thumbnails_except(open);
    panels::release_preflight_count(*this);
    // Both releases run into named results before they are joined. Written as one `||` expression,
    // a true first call would skip the second, and the closed page names would be kept.
    const bool attrs = panels::release_closed_text_attrs(*this);
    const bool names = panels::properties::release_closed_page_names(*this);
    return attrs || names;
}

// What the dialogs ask: each hands the application itself to the part that
// serves it, and the dialogs' callbacks get the application as they see it.

bool VelmoraApp::can_pick(bool save) const { return pickers::can_pick(*this, save); }

VelmoraApp::Outcome VelmoraApp::ask_save(std::string_view suggested, dialogs::DialogsApp::Chosen chosen) {
    // `chosen` is moved into the lambda, so it lives as long as the picker keeps that lambda, past
    // the end of this call. The wrapper is needed because the picker calls back with VelmoraApp,
    // while `chosen` takes the dialogs' view of it.
    return pickers::ask_save(*this, suggested, [chosen = std::move(chosen)](VelmoraApp& app, const std::string& path) {
        return chosen(app, path);
    });
}

// `fill` gets the dialog the picker passes at the time of the choice. It should write to that one
// and not hold a reference to `working` of its own.
void VelmoraApp::ask_for_dialog(dialogs::Dialog& working, const PickAsk& ask, Fill fill) {
    pickers::ask_for_dialog(*this, working, ask,
                            [fill = std::move(fill)](VelmoraApp& app, dialogs::Dialog& dialog,
                                                     const std::string& path) { fill(app, dialog, path); });
}

bool VelmoraApp::draw_picker_over_dialog() { return pickers::draw(*this, true); }

namespace {

// A dialog's handler of a refused export as the menus take it.
menus::Refused menus_refused(dialogs::DialogsApp::Refused refused) {
    // An absent handler stays absent. A lambda around an empty handler would itself test as set,
    // so the menus could no longer tell that nobody is listening.
    if (!refused) return nullptr;
    return [refused = std::move(refused)](menus::MenusApp& app, const std::string& error) {
        // The menus call back with their own view of the application; its `dialogs_app` leads back
        // to the view the dialog's handler was written for.
        refused(app.dialogs_app, error);
    };
}

}  // namespace

VelmoraApp::Outcome VelmoraApp::export_pdf(const base::json::Value& params, Refused refused) {
    return menus::export_pdf(*this, params, menus_refused(std::move(refused)));
}

// This overload carries a refusal handler for the dialogs. The one for the control port, further
// down, takes none, so the argument count picks between them.
std::optional<VelmoraApp::Outcome> VelmoraApp::export_in_background(std::string_view command,
                                                                    const base::json::Value& params, Refused refused) {
    return menus::export_in_background(*this, command, params, nullptr, menus_refused(std::move(refused)));
}

std::optional<VelmoraApp::Outcome> VelmoraApp::print_beside(const base::json::Value& params) {
    // Empty when no document is active. Otherwise a null value comes back at once while the
    // printing goes on as a task; how it went reaches the status line, and the waiting reply if
    // there is one, when that task ends.
    return background::print_beside(*this, params);
}

std::optional<VelmoraApp::Outcome> VelmoraApp::open_package_beside(std::string_view name,
                                                                   const base::json::Value& params, bool alerts) {
    return velmora_ui::open_idml_beside(*this, name, params, alerts);
}

VelmoraApp::Outcome VelmoraApp::confirm_stop(const dialogs::Dialog& dialog) {
    // Serves the "stopTask" dialog that ask_to_stop() opens: its "then" and "uid" fields say
    // whether to quit or which document to close once its tasks are cancelled.
    return background::confirm_stop(*this, dialog);
}

VelmoraApp::Outcome VelmoraApp::confirm_quit_dialog(const dialogs::Dialog& dialog) {
    return quit::confirm_dialog(*this, dialog);
}

VelmoraApp::Outcome VelmoraApp::confirm_pdf_import(std::uint64_t page, std::string_view box) {
    return imports::confirm_pdf_import(*this, page, box);
}

std::expected<void, std::string> VelmoraApp::activate_place_target(std::uint64_t target) {
    // The caller gives a bare target id; the "place" kind is fixed here, so this route can't
    // activate a target for another kind of import.
    return imports::activate_import_target(*this, ImportRequest{target, "place"});
}

VelmoraApp::Outcome VelmoraApp::run_update_links(const base::json::Value& params) {
    return panels::properties::run_update_links(*this, params);
}

panels::FontMenuModel VelmoraApp::font_menu() {
    return panels::font_menu(*this);
}

std::optional<panels::SelInfo> VelmoraApp::sel_info() const { return panels::sel_info(*this); }


// What the control port asks.

std::optional<VelmoraApp::Outcome> VelmoraApp::export_in_background(std::string_view command,
                                                                    const base::json::Value& params) {
    return menus::export_in_background(*this, command, params);
}

std::optional<VelmoraApp::Outcome> VelmoraApp::place_beside(const base::json::Value& params, bool alerts) {
    // The namespace must be written out: inside this member, plain `place_beside` finds the member
    // itself and hides the free function of the same name.
    return velmora_ui::place_beside(*this, params, alerts);
}

VelmoraApp::Outcome VelmoraApp::package_in_background(const base::json::Value& params) {
    return menus::package_in_background(*this, params);
}

// One entry for each task in the runner's list, in the order they were added, including those
// still waiting their turn and those too young to be shown.
std::vector<control::TaskSeen> VelmoraApp::tasks_seen() const {
    std::vector<control::TaskSeen> seen;
    for (const background::Task& task : tasks.tasks()) {
        // At most one task has its bar drawn, so the rectangles are filled for that task and empty
        // for the rest. With three tasks and the second one drawn, only the second entry has a bar
        // and a cancel rectangle.
        const bool drawn = tasks.drawn && tasks.drawn->task == task.id;
        seen.push_back({drawn ? std::optional(tasks.drawn->bar) : std::nullopt,
                        drawn ? std::optional(tasks.drawn->cancel) : std::nullopt, background::Runner::line(task),
                        task.spec.path, tasks.shown(task)});
    }
    return seen;
}

std::vector<const picker_window::State*> VelmoraApp::pickers_open() const {
    std::vector<const picker_window::State*> open;
    // The pointers lead into `picks.shown` itself. They hold until that list changes, so a caller
    // should use them at once and not keep them across frames.
    for (const pickers::Shown& shown : picks.shown) open.push_back(&shown.state);
    return open;
}

void VelmoraApp::activate_menu_item(std::string_view key) { menus::activate(*this, key, base::json::Value()); }

std::optional<std::string> VelmoraApp::close_visible_panel() { return panel_docking::close_visible(*this); }

// What the Tools panel and the colour operations ask.

std::optional<bool> VelmoraApp::ui_action_checked(std::string_view key) const {
    // A default JSON value goes in place of parameters, as in activate_menu_item(), so an item is
    // checked in the same form as it would be activated.
    return menus::checked(*this, key, base::json::Value());
}

bool VelmoraApp::colors_go_to_text() const { return panels::colors_affect_text(*this); }

std::optional<panels::ColorTarget> VelmoraApp::colour_target() { return panels::color_target(*this); }

std::shared_ptr<const base::json::Value> VelmoraApp::selected_text_attrs() { return panels::text_attrs(*this); }

VelmoraApp::Outcome VelmoraApp::apply_swatch(bool stroke, std::string_view name, std::optional<float> tint) {
    return panels::apply_swatch(*this, stroke, name, tint);
}

// What the task bar asks.

std::optional<std::string> VelmoraApp::font_menu_pick(std::string_view current, float min_width) {
    return panels::font_menu_body(*this, *panels::font_menu(*this), current, min_width);
}

void VelmoraApp::apply_text_font_family(std::string_view family) { panels::apply_font_family(*this, family); }

// What the bars around the canvas ask.

bool VelmoraApp::cancel_task(std::uint64_t id) { return tasks.cancel(*this, id); }

void VelmoraApp::draw_menu_bar() { menus::menu_bar(*this); }

float VelmoraApp::menu_bar_width() const { return menus::menu_bar_width(*this); }

void VelmoraApp::close_document_at(std::optional<std::size_t> index) { menus::close_document(*this, index); }

std::uint64_t VelmoraApp::settled_preflight_errors() { return panels::preflight_errors_settled(*this, drawing_frame); }

void VelmoraApp::object_swatch_picker(std::string_view id, std::optional<std::string_view> current,
                                      std::string_view command) {
    panels::swatch_picker(*this, id, current, panels::SwatchPick::object(command, "swatch"));
}

std::optional<std::string> VelmoraApp::font_family_combo(std::string_view id, std::string_view current, float width) {
    return panels::font_combo(*this, id, current, width);
}

void VelmoraApp::font_style_combo(std::string_view family, std::string_view current, float width) {
    panels::font_style_picker(*this, family, current, width);
}

void VelmoraApp::para_style_combo(std::string_view current, bool overridden, float width) {
    panels::para_style_picker(*this, current, overridden, width);
}

// What the menus ask: the pickers' and the workers' callbacks get the
// application as the menus see it.

namespace {

// A callback of the menus or the panels as the pickers take it: the
// application is the face it was written for.
template <class Face>
pickers::Chosen face_chosen(std::function<VelmoraApp::Outcome(Face& app, const std::string& path)> chosen) {
    // `Face` is deduced from the callback's signature, so one helper serves the menus and the
    // panels. `chosen` must hold a function: unlike menus_finish(), this doesn't keep an empty one
    // empty, and the wrapper always tests as set.
    return [chosen = std::move(chosen)](VelmoraApp& app, const std::string& path) { return chosen(app, path); };
}

// A menus' task end as the workers take it.
background::Finish menus_finish(menus::MenusApp::Finish finish) {
    // Runner::end() tests whether a task has a finish and passes the outcome through untouched
    // when it has none. An empty finish must therefore stay empty and not become a lambda that
    // calls nothing.
    if (!finish) return nullptr;
    return [finish = std::move(finish)](VelmoraApp& app, background::Outcome outcome) {
        return finish(app, std::move(outcome));
    };
}

}  // namespace

// The overload for the panels has the same name and differs in the callback's type alone, so the
// application type in the callback's signature decides which one a call reaches.
VelmoraApp::Outcome VelmoraApp::pick_to_open(std::string_view kind, menus::MenusApp::Chosen chosen) {
    return pickers::ask_open(*this, kind, face_chosen(std::move(chosen)));
}

VelmoraApp::Outcome VelmoraApp::pick_to_save(std::string_view suggested, menus::MenusApp::Chosen chosen) {
    return pickers::ask_save(*this, suggested, face_chosen(std::move(chosen)));
}

ImportRequest VelmoraApp::import_request(std::string_view kind) const { return imports::import_request(*this, kind); }

std::uint64_t VelmoraApp::start_task(background::Spec spec, background::Body body, menus::MenusApp::Finish finish) {
    // Such a task begins at once on its own worker, whatever else runs on the same document.
    // run_beside() is the one that waits its turn.
    return tasks.start(std::move(spec), std::move(body), menus_finish(std::move(finish)));
}

std::optional<VelmoraApp::Outcome> VelmoraApp::run_beside(std::string_view command, const base::json::Value& params,
                                                          background::Spec spec, menus::MenusApp::Finish then) {
    // The runner works on a copy of the active document's state, and the answer comes before the
    // command has run: it just says that it is running. The real outcome goes to `then`. It is
    // empty when no document is active.
    return background::run_beside(*this, command, params, std::move(spec), menus_finish(std::move(then)));
}

void VelmoraApp::ask_to_stop(std::string_view then, std::optional<std::uint64_t> serial) {
    // This opens the question and returns; nothing is cancelled until the dialog is confirmed,
    // which comes back through confirm_stop().
    background::ask_to_stop(*this, then, serial);
}

void VelmoraApp::update_links(const base::json::Value& params) { panels::properties::update_links(*this, params); }

std::optional<VelmoraApp::Outcome> VelmoraApp::docking_command(std::string_view key, const base::json::Value& params) {
    return panel_docking::command(*this, key, params);
}

VelmoraApp::Outcome VelmoraApp::toggle_story_editor(const base::json::Value& params) {
    return story_editor::toggle(*this, params);
}

// What the panels ask.

VelmoraApp::Outcome VelmoraApp::pick_to_open(std::string_view kind, panels::PanelsApp::Chosen chosen) {
    return pickers::ask_open(*this, kind, face_chosen(std::move(chosen)));
}

VelmoraApp::Outcome VelmoraApp::pick_to_save(std::string_view suggested, panels::PanelsApp::Chosen chosen) {
    return pickers::ask_save(*this, suggested, face_chosen(std::move(chosen)));
}

}  // namespace velmora_ui
