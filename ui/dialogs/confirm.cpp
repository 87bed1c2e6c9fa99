#include "ui/dialogs/confirm.hpp"

#include <utility>

#include "base/json/parse.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/file_confirm.hpp"
#include "ui/dialogs/form.hpp"
#include "ui/dialogs/form_prefill.hpp"
#include "ui/dialogs/layout.hpp"
#include "ui/dialogs/object_confirm.hpp"
#include "ui/dialogs/style/style_confirm.hpp"
#include "ui/dialogs/text_confirm.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

// Puts a failed dialog back with the error in "status".
std::unexpected<std::string> keep_open(DialogsApp& app, Dialog dialog, std::string error) {
    dialog.set_field("status", Value(app.shown(error)));
    app.dialog = std::move(dialog);
    return std::unexpected(std::move(error));
}

// A form's command refused once it ran on a worker: the form again with the options as they were typed and
// the reason above them, while the window is free for it and shows the same document; else the status line.
DialogsApp::Refused form_refused(const Dialog& dialog, const velmora_engine::DocState* state) {
    Value kept = dialog.fields;
    if (kept.is_object()) kept.as_object().erase("status");
    const std::optional<std::uint64_t> document = state != nullptr ? std::optional(state->serial) : std::nullopt;
    return [id = dialog.id, kept = std::move(kept), document](DialogsApp& failed, const std::string& error) {
        const velmora_engine::DocState* active = failed.session.active_doc();
        if (failed.dialog || active == nullptr || !document || active->serial != *document) return;
        Dialog again = Dialog::create(id, kept);
        again.set_field("status", Value(failed.shown(error)));
        open(failed, std::move(again));
    };
}

std::expected<Value, std::string> confirm_command_form(DialogsApp& app, Dialog dialog) {
    const std::string name = dialog.id.substr(4);
    const velmora_engine::DocState* state = app.session.active_doc();
    const std::optional<std::uint64_t> pages =
        state != nullptr ? std::optional<std::uint64_t>(state->doc->page_count()) : std::nullopt;
    Object params;
    for (const CommandField& field : form_fields(app, dialog)) {
        const Value* value = dialog.fields.find(field.name);
        if (value == nullptr) continue;
        // A number or page range the form shows as wrong is not sent: the form says why.
        if (value->is_string()) {
            std::string problem = field_problem(field, value->as_string(), pages, app.ui.language);
            if (!problem.empty()) return keep_open(app, std::move(dialog), std::move(problem));
        }
        // A name picked from the document's is sent as it stands, even one that reads as a number.
        if (field.entry == FieldEntry::names && value->is_string()) {
            const std::string_view picked = base::utf8::trim_white_space(value->as_string());
            if (!picked.empty()) params.insert_or_assign(field.name, Value(std::string(picked)));
            continue;
        }
        if (auto parameter = form_parameter(*value)) params.insert_or_assign(field.name, std::move(*parameter));
    }
    // An export runs on a worker; the form closes when it has started and comes back if the export is refused.
    if (auto started = app.export_in_background(name, Value(params), form_refused(dialog, state))) {
        if (!*started) return keep_open(app, std::move(dialog), std::move(started->error()));
        return std::move(*started);
    }
    // So does an IDML package's open; its failure comes as an alert when it ends.
    if (auto started = app.open_package_beside(name, Value(params), true)) return std::move(*started);
    auto result = app.run(name, Value(std::move(params)));
    if (!result) return keep_open(app, std::move(dialog), std::move(result.error()));
    return result;
}

// Takes the open dialog down: the find context of Find/Change goes with it,
// and a live preview is undone.
void take_down_open_dialog(DialogsApp& app) {
    if (!app.dialog) return;
    if (app.dialog->id == "findChange") app.session.find.reset();
    const bool previewed = (app.dialog->fields.find("_previewed") != nullptr);
    app.dialog.reset();
    if (previewed) app.session.cancel_interaction();
}

}  // namespace

std::optional<Value> form_parameter(const Value& field) {
    if (!field.is_string()) return field;
    const std::string_view trimmed = base::utf8::trim_white_space(field.as_string());
    if (trimmed.empty()) return std::nullopt;
    // A text that reads as JSON is sent as that value, a quoted text as the
    // text inside the quotes, so a text that looks like a number can be sent.
    if (auto parsed = base::json::parse(trimmed)) return std::move(*parsed);
    return Value(trimmed);
}

std::expected<Value, std::string> confirm(DialogsApp& app) {
    if (!app.dialog) return std::unexpected(std::string("no dialog open"));
    Dialog dialog = std::move(*app.dialog);
    app.dialog.reset();
    if (!(dialog.id == "pdfImport" && dialog.b("async"))) app.pending_pdf_import.reset();
    if (dialog.id == "alert") return Value();
    if (dialog.id == "stopTask") return app.confirm_stop(dialog);
    if (dialog.id == "closeDocument" && dialog.b("quitting")) return app.confirm_quit_dialog(dialog);
    if (auto done = confirm_layout_dialog(app, dialog)) return std::move(*done);
    if (auto done = confirm_style_dialog(app, dialog)) return std::move(*done);
    if (auto done = confirm_text_dialog(app, dialog)) return std::move(*done);
    if (auto done = confirm_app_dialog(app, dialog)) return std::move(*done);
    if (auto done = confirm_object_dialog(app, dialog)) return std::move(*done);
    // The confirmations of the other kinds come with their dialogs.
    if (dialog.id.starts_with("cmd:")) return confirm_command_form(app, std::move(dialog));
    return std::unexpected("unknown dialog " + dialog.id);
}

void cancel(DialogsApp& app) {
    take_down_open_dialog(app);
    app.pending_pdf_import.reset();
}

void open(DialogsApp& app, Dialog dialog) {
    take_down_open_dialog(app);
    app.dialog = std::move(dialog);
}

}  // namespace velmora_ui::dialogs
