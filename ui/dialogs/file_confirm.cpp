/*
 * Draws and confirms the dialogs that concern the application and its files, choosing by the
 * dialog's id. Confirming turns the fields into parameters for a command that the application
 * runs, and passes its result or error text back. Both entry points also report when a dialog is
 * not theirs, so the caller can try another group. Documents are identified by serial number and
 * turned into a list position just before a command needs one.
 */
#include "ui/dialogs/file_confirm.hpp"

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "color/cms/cms.hpp"
#include "engine/session.hpp"
#include "ui/canvas/canvas_app.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/pdf_export.hpp"
#include "ui/dialogs/preferences.hpp"
#include "ui/dialogs/print.hpp"
#include "ui/dialogs/shortcuts.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;
using Confirmed = std::expected<Value, std::string>;

// The canvas is drawn again in full on the next frame.
void confirm_redraw_canvas(DialogsApp& app) {
    app.canvas_app.canvas.shown.reset();
    app.canvas_app.canvas.shown_doc.reset();
}

// The runner holds a reference to the app, so it must not be kept beyond the app's lifetime.
CommandRunner confirm_runner(DialogsApp& app) {
    return [&app](std::string_view name, Value params) { return app.run(name, std::move(params)); };
}

// A non-negative JSON integer field.
std::optional<std::uint64_t> confirm_serial(const Dialog& dialog, std::string_view key) {
    const Value* value = dialog.fields.find(key);
    if (value == nullptr) return std::nullopt;
    // An integer may be stored as unsigned or signed, so both kinds are accepted. The sign is
    // tested before the cast because -1 would wrap to a huge serial. Unlike Dialog::n, a text such
    // as "3" gives nothing.
    if (value->kind() == base::json::Kind::U64) return value->as_u64();
    if (value->kind() == base::json::Kind::I64 && value->as_i64() >= 0) return static_cast<std::uint64_t>(value->as_i64());
    return std::nullopt;
}

// The position holds only while the document list stays as it is; look it up again after running a
// command that may change it.
std::optional<std::size_t> confirm_position_of(const DialogsApp& app, std::uint64_t serial) {
    for (std::size_t i = 0; i < app.session.docs.size(); ++i)
        if (app.session.docs[i].serial == serial) return i;
    return std::nullopt;
}

Value confirm_index(std::size_t index) { return Value(Object{{"index", Value(static_cast<std::uint64_t>(index))}}); }

Confirmed confirm_color_settings(DialogsApp& app, const Dialog& dialog) {
    auto result = app.run("color.settings", Value(Object{{"rgb", Value(dialog.s("rgb"))},
                                                         {"cmyk", Value(dialog.s("cmyk"))},
                                                         {"intent", Value(dialog.s("intent"))},
                                                         {"bpc", Value(dialog.b("bpc"))}}));
    // A refused command leaves the interface's copy and the canvas alone. After success the copy
    // is read from the color engine, not from the dialog, so it matches what is in effect.
    if (!result) return result;
    app.ui.color_settings = velmora_color::cms::active_settings();
    confirm_redraw_canvas(app);
    return result;
}

Confirmed confirm_place_pdf(DialogsApp& app, const Dialog& dialog) {
    std::string crop = dialog.s("crop");
    if (crop.empty()) crop = "crop";
    std::uint64_t page = 1;
    // The page is cut to a whole number and kept at 1 or above: 2.9 gives 2, 0.5 gives 1, and a
    // text that is no number leaves the default of 1.
    if (const auto typed = dialog.n("page")) page = std::max<std::uint64_t>(base::saturating_cast<std::uint64_t>(std::trunc(*typed)), 1);
    // The asynchronous import works with the pending PDF, which confirm() keeps for exactly this
    // case, so neither path nor target is read here.
    if (dialog.b("async")) return app.confirm_pdf_import(page, crop);
    // The target has to be active before the file is placed; if it cannot be activated, nothing is
    // placed. Without a target this step is skipped.
    if (const auto target = confirm_serial(dialog, "target")) {
        if (auto activated = app.activate_place_target(*target); !activated)
            return std::unexpected(activated.error());
    }
    return app.place_file(Value(Object{{"path", Value(dialog.s("path"))}, {"pdfPage", Value(page)}, {"pdfCrop", Value(crop)}}));
}

Confirmed confirm_import_options(DialogsApp& app, const Dialog& dialog) {
    const Value* map = dialog.fields.find("map");
    // A missing style map is sent as an empty object, so the command gets the same set of
    // parameters each time.
    return app.open_file("file.place", Value(Object{{"path", Value(dialog.s("path"))},
                                                    {"removeStyles", Value(dialog.b("removeStyles"))},
                                                    {"styleConflicts", Value(dialog.s("styleConflicts"))},
                                                    {"styleMap", map != nullptr ? *map : Value(Object{})}}));
}

// Unsaved Changes for one document (not the quit's): close it unsaved, or
// save it and close it once it really is saved.
Confirmed confirm_close_document(DialogsApp& app, const Dialog& dialog) {
    const auto uid = confirm_serial(dialog, "uid");
    // No usable uid, or a document that is already gone, ends as a success with a null result and
    // runs no command.
    if (!uid) return Value();
    const auto position = confirm_position_of(app, *uid);
    if (!position) return Value();
    if (dialog.b("discard")) return app.run("file.close", confirm_index(*position));
    // The save command below is given no index, so the document has to be made active first. A
    // failure of either step returns before the close.
    if (auto activated = app.run("file.activate", confirm_index(*position)); !activated) return activated;
    if (auto saved = app.run("app.save", Value(Object{})); !saved) return saved;
    // The commands above may have changed the list, so the old position is not reused: a document
    // found at index 2 may now be at 1. One that is still dirty after a successful save command
    // stays open, which keeps its unsaved changes.
    const auto again = confirm_position_of(app, *uid);
    if (!again || app.session.docs[*again].dirty()) return Value();
    return app.run("file.close", confirm_index(*again));
}

}  // namespace

// Returns true when the dialog was one of these and its body was drawn. Only the preferences body
// uses the height limit.
bool app_dialog_body(DialogsApp& app, Dialog& dialog, float max_height) {
    if (dialog.id == "preferences") {
        preferences(app, dialog, max_height);
    } else if (dialog.id == "keyboardShortcuts") {
        keyboard_shortcuts(app, dialog);
    } else if (dialog.id == "print") {
        print_dialog(app, dialog);
    } else if (dialog.id == "pdfExport") {
        pdf_export(app, dialog);
    } else {
        return false;
    }
    return true;
}

std::optional<Confirmed> confirm_app_dialog(DialogsApp& app, const Dialog& dialog) {
    const std::string& kind = dialog.id;
    if (kind == "preferences") {
        // Runs before the preferences are applied, so the canvas is redrawn even when applying
        // them returns an error.
        confirm_redraw_canvas(app);
        return apply_preferences(dialog, app.ui, confirm_runner(app));
    }
    if (kind == "colorSettings") return confirm_color_settings(app, dialog);
    if (kind == "newWorkspace") return app.run("window.newWorkspace", Value(Object{{"name", Value(dialog.s("name"))}}));
    // Every change of the shortcut list is applied as it is made.
    if (kind == "keyboardShortcuts") return Confirmed(Value());
    if (kind == "print") return confirm_print(app, dialog);
    if (kind == "pdfExport") return confirm_pdf_export(app, dialog);
    if (kind == "pdfImport") return confirm_place_pdf(app, dialog);
    if (kind == "importOptions") return confirm_import_options(app, dialog);
    if (kind == "updateLink") {
        const Value* target = dialog.fields.find("target");
        return app.run_update_links(target != nullptr ? *target : Value(Object{}));
    }
    // The quit's own Unsaved Changes question is answered by the quit flow.
    if (kind == "closeDocument" && !dialog.b("quitting")) return confirm_close_document(app, dialog);
    // An empty optional means the kind is not handled here and lets confirm() go on to the object
    // dialogs. A handled dialog with nothing to report returns a null value instead.
    return std::nullopt;
}

}  // namespace velmora_ui::dialogs
