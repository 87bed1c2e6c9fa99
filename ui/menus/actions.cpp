// Activation of action keys and the UI actions carried out so far.
#include <array>
#include <cmath>
#include <fmt/format.h>

#include "engine/cmd/registry.hpp"
#include "engine/file_access.hpp"
#include "engine/web_links.hpp"
#include "ui-kit/frame.hpp"
#include "ui/compositions.hpp"
#include "render/renderer.hpp"
#include "ui/menus/menus_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/services.hpp"
#include "ui-kit/input.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/control/control.hpp"
#include "ui/control/params.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/form.hpp"
#include "ui/dialogs/form_prefill.hpp"
#include "ui/menus/menus.hpp"
#include "ui/menus/openers.hpp"

namespace velmora_ui::menus {
namespace {

using base::json::Object;
using base::json::Value;
namespace params = control::params;

// Runs `work` and drops the find context when it closed an open Find/Change dialog.
template <class Work>
auto keeping_find_rule(MenusApp& app, Work work) {
    // The state is compared before and after the work, so the context is dropped both when the
    // dialog was closed and when another dialog took its place. A dialog that was not open
    // beforehand leaves the context alone.
    const bool find_open = app.dialog && app.dialog->id == "findChange";
    // The result is stored so that the check can run after the work, which is why `work` has to
    // return a value.
    auto result = work();
    if (find_open && (!app.dialog || app.dialog->id != "findChange")) app.session.find.reset();
    return result;
}

// The UI actions carried out here, by key. Keys of the action table missing
// from it belong to parts of the interface still to come.
using ActionFn = Outcome (*)(MenusApp&, const Value&);
// `run` is a plain function pointer, so a lambda in the table cannot capture anything. All it
// needs arrives as the app and the given parameters.
struct IndexedAction {
    std::string_view key;
    ActionFn run;
};

// Searched from top to bottom, and the first row with the key is run. Functions that already take
// the app and the parameters stand here by name; the others are wrapped in a lambda that drops the
// parameters or adds fixed ones, such as the file type and the engine command of an export.
constexpr IndexedAction kActionIndex[] = {
    // File, place and save
    {"app.quit",
     [](MenusApp& app, const Value&) -> Outcome {
         // Just sets a flag and reports success with a null Value; nothing is closed at this
         // point.
         app.quit_requested = true;
         return Value();
     }},
    {"app.storyEditor", [](MenusApp& app, const Value& given) { return app.toggle_story_editor(given); }},
    {"app.newDocumentDialog",
     [](MenusApp& app, const Value&) -> Outcome {
         dialogs::open(app.dialogs_app, dialogs::Dialog::create("newDocument", Value(Object{})));
         return Value();
     }},
    {"app.openDialog", [](MenusApp& app, const Value&) { return app.pick_and_open("open"); }},
    {"app.placeDialog", [](MenusApp& app, const Value&) { return app.pick_and_open("place"); }},
    {"app.placeWithOptions", [](MenusApp& app, const Value&) { return place_with_options(app); }},
    {"app.graphicCell", [](MenusApp& app, const Value&) { return graphic_cell(app); }},
    {"app.placeAndLink", [](MenusApp& app, const Value&) { return place_and_link(app); }},
    {"app.save", [](MenusApp& app, const Value&) { return save_document(app); }},
    {"app.saveDialog", [](MenusApp& app, const Value&) { return save_dialog(app); }},
    {"app.saveCopyDialog", [](MenusApp& app, const Value&) { return save_copy_dialog(app); }},
    {"app.packageDialog", [](MenusApp& app, const Value&) { return package_dialog(app); }},
    {"app.loadSwatches", [](MenusApp& app, const Value&) { return load_swatches(app); }},
    {"app.saveSwatches", save_swatches},
    {"app.preferences", [](MenusApp& app, const Value&) { return open_preferences(app); }},
    {"app.palette",
     [](MenusApp& app, const Value&) -> Outcome {
         app.ui.quick_apply = std::string();
         return Value();
     }},
    // Export
    {"app.exportPng", [](MenusApp& app, const Value& given) { return export_png(app, given); }},
    {"app.exportPdf", export_pdf_action},
    {"app.exportInteractivePdf", export_interactive_pdf},
    {"app.exportIdml", export_idml},
    {"app.exportEpub", export_epub},
    {"app.exportFixedEpub",
     [](MenusApp& app, const Value& given) { return export_bytes(app, given, "epub", "file.exportFixedEpub"); }},
    {"app.exportHtml",
     [](MenusApp& app, const Value& given) { return export_bytes(app, given, "html", "file.exportHtml"); }},
    {"app.exportPptx",
     [](MenusApp& app, const Value& given) { return export_bytes(app, given, "pptx", "file.exportPptx"); }},
    {"app.exportXml",
     [](MenusApp& app, const Value& given) { return export_bytes(app, given, "xml", "file.exportXml"); }},
    {"app.exportText",
     [](MenusApp& app, const Value& given) { return export_bytes(app, given, "rtf", "file.exportText"); }},
    {"app.printBooklet",
     [](MenusApp& app, const Value& given) { return export_bytes(app, given, "pdf", "file.printBooklet"); }},
    {"app.flattener", choose_flattener},
};

// A help key naming a known web page opens it at the end of the frame.
std::optional<Outcome> help_link(MenusApp& app, std::string_view key) {
    // The prefix is 5 characters long, so the length test turns away a bare "help." and substr(5)
    // below has at least one character to look up.
    if (!key.starts_with("help.") || key.size() <= 5) return std::nullopt;
    const auto address = velmora_engine::links::get(key.substr(5));
    // An unknown name is not an error here. Returning nothing lets run_ui_inner go on to its last
    // checks.
    if (!address) return std::nullopt;
    // The address is queued, not opened in place, and is also returned as "url" so that the caller
    // can see which page was chosen.
    app.ui.pending_urls.emplace_back(*address);
    return Value(Object{{"url", std::string(*address)}});
}

// Views the bytes as characters without copying them, so the vector must outlive the returned
// view.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The engine commands that open their own dialog when chosen without
// parameters; false when the key is not one of them (or its dialog does not
// apply, as for editing a style with no style at the selection).
bool open_own_dialog(MenusApp& app, std::string_view key) {
    if (key == "file.close") {
        // No index means the active document. The questions about a running export and unsaved
        // changes are asked in close_document.
        close_document(app, std::nullopt);
    } else if (key == "file.print") {
        dialogs::open_print(app.dialogs_app);
    } else if (key == "zavedu.documentSetup") {
        dialogs::open_document_setup(app.dialogs_app);
    } else if (key == "toc.generate") {
        dialogs::open_toc(app.dialogs_app);
    } else if (key == "zavedu.createGuides") {
        dialogs::open_create_guides(app.dialogs_app);
    } else if (key == "zavedu.marginsAndColumns") {
        dialogs::open_margins_and_columns(app.dialogs_app);
    } else if (key == "object.textFrameOptions") {
        dialogs::open(app.dialogs_app, dialogs::Dialog::create("textFrameOptions", Object{}));
    } else if (key == "style.paragraph.create" || key == "style.character.create") {
        dialogs::open_new_style(app.dialogs_app, key == "style.paragraph.create");
    } else if (key == "style.paragraph.edit" || key == "style.character.edit") {
        // One branch serves both kinds of style; the flag picks the attribute read from the
        // selection and the kind of dialog opened.
        const bool paragraph = key == "style.paragraph.edit";
        const auto attrs = app.selected_text_attrs();
        const auto style = attrs ? params::text(*attrs, paragraph ? "paragraphStyle" : "characterStyle") : std::nullopt;
        // Answering false sends activate_inner on to its next steps, the general form or a direct
        // run, instead of opening a dialog with no style to show.
        if (!style) return false;
        dialogs::open_style_options(app.dialogs_app, paragraph, *style);
    } else {
        return false;
    }
    return true;
}

// The six editing keys a focused text field takes, as the key presses that
// do the same in the field: the key and whether Shift is held.
struct TextEditPress {
    std::string_view action;
    Key key;
    bool shift;
};
// Undo and redo share the Z key and differ in Shift alone. The command modifier is not listed
// because forward_to_text_edit adds it to all of them.
constexpr TextEditPress kTextEditPresses[] = {
    {"edit.cut", Key::X, false},  {"edit.copy", Key::C, false}, {"edit.paste", Key::V, false},
    {"edit.undo", Key::Z, false}, {"edit.redo", Key::Z, true},  {"edit.selectAll", Key::A, false},
};

}  // namespace

// Tells whether an engine command chosen without parameters should show a form first. A key the
// registry does not know, or a command with no fields, never asks.
bool asks_in_form(std::string_view key) {
    const auto* spec = velmora_engine::cmd::find_command(key);
    if (spec == nullptr) return false;
    const auto fields = dialogs::command_fields(spec->params);
    if (fields.empty()) return false;
    // The ellipsis character takes three bytes in UTF-8, so a shorter label cannot end with it.
    const bool ellipsis = spec->label.size() > 2 && spec->label.ends_with("\u2026");
    // With optional fields alone, a label ending in an ellipsis opens the form and one without it
    // runs at once. A single required field is enough to open the form whatever the label says.
    return ellipsis || std::any_of(fields.begin(), fields.end(), [](const auto& f) { return !f.optional; });
}

// Offers the key to one handler after another. An empty optional means "not mine" and passes the
// key on, while an Outcome ends the search even when it holds an error. The order therefore
// decides which handler wins if two know the same key.
std::optional<Outcome> run_ui_inner(MenusApp& app, std::string_view key, const Value& given) {
    // The docking model answers for its own keys first.
    if (auto docked = app.docking_command(key, given)) return docked;
    for (const IndexedAction& action : kActionIndex)
        if (action.key == key) return action.run(app, given);
    if (auto viewed = view_action(app, key, given)) return viewed;
    if (auto paged = page_action(app, key, given)) return paged;
    if (auto windowed = window_action(app, key, given)) return windowed;
    if (auto opened = dialog_action(app, key, given)) return opened;
    if (auto link = help_link(app, key)) return link;
    // The rest of the table is carried out by the parts of the interface that own it.
    if (find_ui_action(key) != nullptr) return std::unexpected(fmt::format("`{}` is not available yet", key));
    return std::nullopt;
}

void close_document(MenusApp& app, std::optional<std::size_t> index) {
    // Without an index the active document is meant, and if there is none either, nothing happens.
    if (!index) index = app.session.active;
    if (!index) return;
    // The questions below need a document to ask about. An index past the end skips them and goes
    // straight to the file.close command, which gives its own answer.
    if (*index < app.session.docs.size()) {
        const velmora_engine::DocState& state = app.session.docs[*index];
        // An export of the document that runs is stopped only when the user says so.
        if (app.tasks.reading(state.serial) != nullptr) {
            app.ask_to_stop("close", state.serial);
            return;
        }
        // Opens the question and returns with the document still open. The dialog receives the
        // serial as "uid", so it does not depend on the index staying the same while it is shown.
        if (state.dirty()) {
            dialogs::open(app.dialogs_app, dialogs::Dialog::create("closeDocument", Object{{"uid", state.serial},
                                                                             {"title", state.title()},
                                                                             {"discard", false}}));
            return;
        }
    }
    (void)app.run("file.close", Object{{"index", static_cast<std::uint64_t>(*index)}});
}

// Decides between a dialog and a direct run. Null parameters mean the user just chose the command,
// which may lead to questions; an empty object counts as given parameters and skips both dialog
// steps.
void activate_inner(MenusApp& app, std::string_view key, const Value& given) {
    // Comes before the general form, so that a command with a dialog of its own does not get the
    // form built from its parameter list.
    if (given.is_null() && open_own_dialog(app, key)) return;
    // UI actions are kept out of the form even if an engine command has the same key.
    if (given.is_null() && find_ui_action(key) == nullptr && asks_in_form(key)) {
        dialogs::open(app.dialogs_app, dialogs::Dialog::create("cmd:" + std::string(key), dialogs::form_prefill(app.dialogs_app, key)));
        return;
    }
    // From here on null and "no parameters" are the same: what is run receives an object in place
    // of null.
    const Value run_with = given.is_null() ? Value(Object{}) : given;
    // This key goes to the app's own update function instead of through app.run, with the same
    // parameters.
    if (key == "links.update") {
        app.update_links(run_with);
        return;
    }
    (void)app.run(key, run_with);
}

void activate(MenusApp& app, std::string_view key, const Value& given) {
    // Like the engine's commands, an action with nothing suitable to act on says why in the status bar.
    if (given.is_null()) {
        // Asked just for a plain choice. A call that brings parameters goes ahead, and any failure
        // is left to the action itself.
        if (std::optional<std::string> why = action_unavailable(app, key)) {
            app.ui.status = "not available right now: " + *why;
            return;
        }
    }
    // The find rule wraps the whole activation, so it also covers dialogs that activate_inner
    // opens. The 0 is a dummy, because keeping_find_rule stores a result and cannot store void.
    keeping_find_rule(app, [&] {
        activate_inner(app, key, given);
        return 0;
    });
}

// Translates an editing action into key events for a text field and reports whether it did. A key
// outside the table queues nothing and gives false, so the caller can carry on with the normal
// activation.
bool forward_to_text_edit(MenusApp& app, Frame& frame, std::string_view key) {
    for (const TextEditPress& press : kTextEditPresses) {
        if (press.action != key) continue;
        // The toolkit's text fields read Cut, Copy, Paste and the rest from
        // these key presses (the clipboard is read on the paste press).
        const Modifiers modifiers{.shift = press.shift, .command = true};
        // Two events are queued in this order with the same key and modifiers, the flag after the
        // key going from true to false. For edit.redo both carry Z with Shift and command.
        app.forwarded_input.push(KeyEvent{press.key, true, false, modifiers});
        app.forwarded_input.push(KeyEvent{press.key, false, false, modifiers});
        // Asks for a new frame without delay, so that the queued events need not wait for some
        // other input to cause one.
        frame.request_repaint_after(std::chrono::milliseconds(0));
        return true;
    }
    return false;
}

// Puts the text field ahead of the document: with a field focused, "edit.undo" goes to the field,
// while a key outside the six falls through to activate. A call with parameters is never
// forwarded.
void activate_native(MenusApp& app, Frame& frame, std::string_view key, const Value& given) {
    if (given.is_null()) {
        if (frame.text_field_focused() && forward_to_text_edit(app, frame, key)) return;
        // With no field focused but the session wanting text, just these three are forwarded.
        // Undo, redo and select all go to activate in that case.
        const bool clipboard_key = key == "edit.cut" || key == "edit.copy" || key == "edit.paste";
        if (clipboard_key && app.session.wants_text() && forward_to_text_edit(app, frame, key)) return;
    }
    activate(app, key, given);
}

// Applies the same find rule as activate to a direct run, and hands the optional result through
// unchanged.
std::optional<Outcome> run_ui(MenusApp& app, std::string_view key, const Value& given) {
    return keeping_find_rule(app, [&] { return run_ui_inner(app, key, given); });
}

Outcome export_png(MenusApp& app, const Value& given) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::unexpected(std::string("no document"));
    const velmora_engine::Document& doc = *state->doc;
    // The page counts from zero. The current page is the fallback when the request names none, and
    // the first page when there is no current page either.
    const auto page = control::page_index(given, canvas::current_page(app.canvas_app).value_or(0), doc.page_count());
    if (!page) return std::unexpected(page.error());
    // 2.0 is the scale used when the request gives none.
    const auto px_per_pt = control::render_scale(given, 2.0);
    if (!px_per_pt) return std::unexpected(px_per_pt.error());
    velmora_render::RenderOptions options = velmora_render::RenderOptions::page_default();
    options.rich_black = app.session.prefs.rich_black_output;
    CacheCompositions compositions(app.session.cache);
    // A missing image is reported as a page too large for the scale, so the message names both the
    // page and the scale.
    const auto image = velmora_render::Renderer().render_page(doc, compositions, *page, false, *px_per_pt, options);
    if (!image) return std::unexpected(control::page_too_large(*page, *px_per_pt));
    const std::vector<std::uint8_t> png = image->to_png();
    // Rendering and encoding are finished before a path is dealt with, so a failure here does not
    // leave the user having chosen a file for nothing.
    if (png.empty()) return std::unexpected(std::string("the page could not be encoded as PNG"));

    // Holds its own copy of the PNG and its size and receives the app as an argument. It refers to
    // no local of this function, so it stays usable if pick_to_save calls it after export_png has
    // returned.
    const auto write = [png, width = image->width, height = image->height](MenusApp& chosen,
                                                                          const std::string& path) -> Outcome {
        // The writer is a replaceable service and may be unset; calling it then would fail, so
        // this is reported as an ordinary error.
        if (!chosen.services.write_file) return std::unexpected(std::string("no writer"));
        if (auto written = chosen.services.write_file(path, as_text(png)); !written)
            return std::unexpected(written.error());
        return Value(Object{{"path", path}, {"width", width}, {"height", height}});
    };
    // A path in the request is checked and written at once, without a file dialog. With no path,
    // the dialog chooses one and passes it to `write`.
    if (auto wanted = params::text(given, "path")) {
        // A path that arrives with the request is checked as commands check theirs.
        if (auto allowed = velmora_engine::file_access::check_write(*wanted); !allowed) return std::unexpected(allowed.error());
        return write(app, *wanted);
    }
    // The suggested name counts pages from one: the title "Leaflet" with page 0 gives
    // "Leaflet-p1.png".
    return app.pick_to_save(fmt::format("{}-p{}.png", doc.title, *page + 1), write);
}

}  // namespace velmora_ui::menus
