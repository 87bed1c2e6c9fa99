/*
 * Turns files delivered by a picker or a drop into engine commands. ImportQueue carries them from
 * other threads to the frame loop, where import_step() empties it and route_imported() picks a
 * command by kind and extension. A PDF with several pages takes a detour: it waits in
 * app.pending_pdf_import while a dialog asks for the page, and confirm_pdf_import() completes it.
 * Target documents are remembered by serial and looked up again on use, because an index can
 * change while the user is choosing.
 */
#include "ui/imports.hpp"

#include <fmt/format.h>

#include "base/base64.hpp"
#include "base/log.hpp"
#include "render/pdf/pdf_page.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/files.hpp"
#include "ui/messages.hpp"

namespace velmora_ui {
namespace {

using base::json::Object;
using base::json::Value;

constexpr std::string_view kTargetClosed = "Import cancelled: the originating document has closed";

// Lowers ASCII letters of the text only, so the suffix must be given in lower case: "PLAN.PDF"
// matches ".pdf", but nothing matches ".PDF".
bool imports_ends_with_lower(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[text.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// The position of the open document with `serial`.
std::optional<std::size_t> imports_document_at(const VelmoraApp& app, std::optional<std::uint64_t> serial) {
    if (!serial) return std::nullopt;
    for (std::size_t i = 0; i < app.session.docs.size(); ++i)
        if (app.session.docs[i].serial == *serial) return i;
    return std::nullopt;
}

// A pending PDF keeps its target as a serial number; 0 stands for none.
std::optional<std::uint64_t> imports_pending_target(const dialogs::PendingPdfImport& pending) {
    // Reverses the value_or(0) in route_imported(), which relies on no open document having serial
    // 0.
    return pending.doc_serial != 0 ? std::optional(pending.doc_serial) : std::nullopt;
}

}  // namespace

void ImportQueue::push(ImportedFile file) {
    std::lock_guard guard(lock);
    files.push_back(std::move(file));
}

std::vector<ImportedFile> ImportQueue::take_all() {
    std::lock_guard guard(lock);
    // Swaps in an empty list while the lock is held. Routing happens after its release, so a push
    // during a slow import does not wait and is picked up by a later call.
    return std::exchange(files, {});
}

namespace imports {

ImportRequest import_request(const VelmoraApp& app, std::string_view kind) {
    const velmora_engine::DocState* active = app.session.active_doc();
    return ImportRequest{active != nullptr ? std::optional(active->serial) : std::nullopt, std::string(kind)};
}

std::expected<void, std::string> activate_import_target(VelmoraApp& app, const ImportRequest& request) {
    const auto index = imports_document_at(app, request.target);
    if (!index) {
        app.ui.status = std::string(kTargetClosed);
        return std::unexpected(std::string(kTargetClosed));
    }
    // The index was looked up just above and holds only until the document list changes, so it is
    // used at once and not kept. If the command fails, the error is returned without setting the
    // status here.
    auto activated = app.run("file.activate", Value(Object{{"index", std::uint64_t{*index}}}));
    if (!activated) return std::unexpected(activated.error());
    return {};
}

std::expected<Value, std::string> confirm_pdf_import(VelmoraApp& app, std::uint64_t page, std::string_view box) {
    // Taking the file out first means that each exit, errors included, uses it up; a second
    // confirmation finds nothing pending.
    std::optional<dialogs::PendingPdfImport> pending = std::exchange(app.pending_pdf_import, std::nullopt);
    if (!pending) return std::unexpected(std::string("PDF import cancelled: no pending file"));
    if (auto activated = activate_import_target(app, {imports_pending_target(*pending), pending->request});
        !activated)
        return std::unexpected(activated.error());
    Value params(Object{{"name", pending->name},
                        {"base64", base::base64_encode(pending->bytes)},
                        {"pdfPage", std::max<std::uint64_t>(page, 1)},
                        {"pdfCrop", std::string(box)}});
    // The same split as in route_imported(): kind "place" goes through place_file(), while a PDF
    // that was opened or dropped runs file.place directly.
    if (pending->request == "place") return app.place_file(std::move(params));
    return app.open_file("file.place", params);
}

void route_imported(VelmoraApp& app, ImportedFile file) {
    const std::string& name = file.name;
    // The file is discarded here, not put back in the queue, so the status asks the user to choose
    // it again.
    if (app.dialog) {
        app.ui.status = fmt::format("{}: import cancelled while a dialog is open; choose the file again", name);
        return;
    }
    const bool document = opens_as_document(name);
    const bool ase = imports_ends_with_lower(name, ".ase");
    const bool pdf = imports_ends_with_lower(name, ".pdf");
    const std::string& kind = file.kind;
    // A file that was opened or dropped but is neither a document nor an .ase is placed into the
    // target document instead.
    const bool place_like = kind == "place" || ((kind == "open" || kind == "drop") && !document && !ase);

    std::expected<Value, std::string> result = Value();
    // These commands are given no document and work on the active one, so the target has to be
    // activated first. Opening a document needs no target and skips this.
    if (place_like || ase || kind == "swatches") {
        if (auto activated = activate_import_target(app, {file.target, kind}); !activated) {
            app.ui.status = fmt::format("{}: {}", name, activated.error());
            return;
        }
    }
    if (place_like && pdf) {
        // An unreadable page count is taken as one page: the file goes on to normal placement, and
        // any failure is reported from there.
        const auto pages = velmora_render::pdf_page_count(file.bytes).value_or(1);
        if (pages >= 2) {
            // import_step() looks for this id and the async flag; without both it would drop the
            // pending file on its next run.
            dialogs::open(app, dialogs::Dialog::create("pdfImport", Value(Object{{"async", true},
                                                                                  {"name", name},
                                                                                  {"page", "1"},
                                                                                  {"pages", std::uint64_t{pages}}})));
            app.pending_pdf_import =
                dialogs::PendingPdfImport{name, std::move(file.bytes), file.target.value_or(0), kind};
            return;
        }
    }
    const std::string encoded = base::base64_encode(file.bytes);
    // An .ase file loads as swatches whatever its kind, even "place", so this test must precede
    // the placing branches.
    if (ase || kind == "swatches") {
        result = app.run("swatch.load", Value(Object{{"base64", encoded}}));
    } else if (kind == "place") {
        result = app.place_file(Value(Object{{"name", name}, {"base64", encoded}}));
    } else if (place_like) {
        result = app.open_file("file.place", Value(Object{{"name", name}, {"base64", encoded}}));
    } else {
        // Cuts at the last dot only: "report.v2.idml" gives "report.v2", and a name without a dot
        // stays whole.
        const std::size_t dot = name.rfind('.');
        const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        // An IDML package opens beside the window.
        result = app.open_file(imports_ends_with_lower(name, ".idml") ? "file.openIdml" : "file.openBytes",
                               Value(Object{{"name", stem}, {"base64", encoded}}));
    }
    if (!result) {
        base::log::warn("velmora_ui", "{}: {}", name, result.error());
        app.ui.status = window_text(app.ui.language, app.session.registry(), error_of_text(result.error()),
                                    failure_context(app.session.registry(), kind == "place" ? "file.place" : "file.open",
                                                    Value(Object{{"name", name}})));
    }
}

void import_step(VelmoraApp& app) {
    // Files that arrive before the start stay in the queue and are routed once the app is running.
    if (!app.started) return;
    if (app.pending_pdf_import) {
        const bool alive = imports_document_at(app, imports_pending_target(*app.pending_pdf_import)).has_value();
        const bool waiting = app.dialog && app.dialog->id == "pdfImport" && app.dialog->b("async");
        // A closed document takes the waiting dialog down with it and leaves a message. If just
        // the dialog has gone, the held bytes are released silently.
        if (!alive) {
            app.pending_pdf_import.reset();
            if (waiting) dialogs::cancel(app);
            app.ui.status = "PDF import cancelled: the originating document has closed";
        } else if (!waiting) {
            app.pending_pdf_import.reset();
        }
    }
    if (!app.services.imports) return;
    for (ImportedFile& file : app.services.imports->take_all()) route_imported(app, std::move(file));
}

}  // namespace imports
}  // namespace velmora_ui
