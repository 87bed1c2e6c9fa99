// Files entering the application: opened, placed, picked or dropped. Each
// goes to its engine command; failures and import warnings become alerts.
#include "ui/files.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "base/json/record.hpp"
#include "base/utf8.hpp"
#include "render/pdf/pdf_page.hpp"
#include "ui/app.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/imports.hpp"
#include "ui/pickers.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/messages.hpp"

namespace velmora_ui {
namespace {

using base::json::Object;
using base::json::Value;

// Compares the end of the text without regard to ASCII case. Only the text is folded, so the
// suffix must be given in lower case: "Plan.IDML" matches ".idml", but a suffix of ".IDML" could
// never match. Bytes outside A to Z are compared as they are.
bool files_ends_with_lower(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

// The name shown to the user for a file command. A string "path" wins over "name", and the result
// is empty when neither is a string or the parameters are no object, so callers that build a
// sentence from it need their own wording for that case.
std::string file_display_name(const Value& params) {
    if (const Value* path = params.is_object() ? params.find("path") : nullptr; path != nullptr && path->is_string()) {
        const std::filesystem::path p(path->as_string());
        // The last ordinary component; a trailing separator or "." does not count.
        std::filesystem::path last;
        // Iterating a path that ends in a separator yields an empty last part, so "/a/b/" gives
        // "/", "a", "b" and "", and skipping the empty one leaves "b".
        for (const auto& part : p) {
            if (part.empty() || part == ".") continue;
            last = part;
        }
        // When nothing names a file, as for "/" or "/a/..", the whole path is shown instead of a
        // bare root or "..".
        if (last.empty() || last == ".." || last == p.root_path() || last == p.root_directory() ||
            last == p.root_name())
            return path->as_string();
        return base::utf8::lossy(last.native());
    }
    if (const Value* name = params.is_object() ? params.find("name") : nullptr; name != nullptr && name->is_string())
        return name->as_string();
    return {};
}

// Judged by the name's ending alone, without reading the file. open_dropped_at uses it to choose
// between opening a file and placing it.
bool opens_as_document(std::string_view name) {
    return files_ends_with_lower(name, ".velmora") || files_ends_with_lower(name, ".idml") ||
           files_ends_with_lower(name, ".indd") || files_ends_with_lower(name, ".indt");
}

namespace {

// The alert of a failed open or place, or of import warnings, in place of the open dialog.
void show_file_alert(VelmoraApp& app, std::string_view title, const std::string& file, const std::string& message) {
    // The alert takes the place of the Find/Change dialog, so the find session is ended along with
    // it; under any other dialog the session is kept.
    if (app.dialog && app.dialog->id == "findChange") app.session.find.reset();
    // The open dialog is cancelled first, so a live preview it shows leaves the document.
    dialogs::open(app, dialogs::Dialog::create(
                           "alert", Value(Object{{"title", std::string(title)}, {"file", file}, {"message", message}})));
}

}  // namespace

std::string VelmoraApp::shown(std::string_view text) const {
    return shown_text(ui.language, session.registry(), text);
}

void VelmoraApp::file_alert(std::string_view title, const std::string& file, const std::string& message) {
    show_file_alert(*this, title, file, message);
}

namespace {

// The window's text for the failure `error` of the file command `name` given the file `display`.
std::string file_failure_text(const VelmoraApp& app, std::string_view name, const std::string& display,
                              std::string_view error) {
    return window_text(app.ui.language, app.session.registry(), error_of_text(error),
                       failure_context(app.session.registry(), name, Value(Object{{"name", display}})));
}

// The alert of a failed open or place, or of its import warnings.
void report_opened(VelmoraApp& app, std::string_view name, const std::string& display,
                   const std::expected<Value, std::string>& result) {
    // A failure always gives an alert, while a success gives one only when its result carries
    // warnings.
    if (!result) {
        show_file_alert(app,
                        i18n::tr(app.ui.language, name == "file.place" ? "Can't Place the File" : "Can't Open the File"),
                        display, file_failure_text(app, name, display, result.error()));
        return;
    }
    const Value* warnings = result->is_object() ? result->find("warnings") : nullptr;
    if (warnings != nullptr && warnings->is_array()) {
        std::vector<std::string> texts;
        // Entries that are empty or no strings are dropped, so an array holding nothing else
        // raises no alert and leaves the status as it was.
        for (const Value& warning : warnings->as_array())
            if (warning.is_string() && !warning.as_string().empty()) texts.push_back(warning.as_string());
        if (!texts.empty()) {
            // The status line joins the warnings with semicolons, and the alert below puts each on
            // its own line.
            app.ui.status = fmt::format("{}: {}", display, fmt::join(texts, "; "));
            show_file_alert(app, "Import Warnings", display, fmt::format("{}", fmt::join(texts, "\n")));
        }
    }
}

}  // namespace

// Starts placing a file in the background. An empty optional tells open_file that nothing was
// started here and that it must run the command itself. With `alerts` false a failure still
// reaches the status line, but no alert opens.
std::optional<std::expected<Value, std::string>> place_beside(VelmoraApp& app, const Value& params, bool alerts) {
    const std::string display = file_display_name(params);
    background::Spec spec{fmt::format("Placing {}", display.empty() ? std::string("the file") : display), {}, {}, {}};
    // The callback owns copies of what it needs and gets the application as an argument, because
    // it can run after this function has returned.
    return background::run_beside(
        app, "file.place", params, std::move(spec),
        [display, alerts](VelmoraApp& done, background::Outcome outcome) -> background::Outcome {
            if (!outcome)
                done.ui.status = outcome.error() == background::kCancelledText
                                     ? fmt::format("Placing {} was cancelled; the document is as it was", display)
                                     : file_failure_text(done, "file.place", display, outcome.error());
            // Cancelling is the user's own choice, so it is told in the status line only and never
            // as an alert.
            if (alerts && !(!outcome && outcome.error() == background::kCancelledText))
                report_opened(done, "file.place", display, outcome);
            return outcome;
        });
}

// Takes on only IDML packages: "file.openIdml" with any parameters, or "file.open" when its path
// ends in ".idml". For everything else the empty optional sends open_file on to its ordinary run.
std::optional<std::expected<Value, std::string>> open_idml_beside(VelmoraApp& app, std::string_view name,
                                                                  const Value& params, bool alerts) {
    const Value* path = params.is_object() ? params.find("path") : nullptr;
    const bool idml = name == "file.openIdml" ||
                      (name == "file.open" && path != nullptr && path->is_string() &&
                       files_ends_with_lower(path->as_string(), ".idml"));
    if (!idml) return std::nullopt;
    const std::string display = file_display_name(params);
    background::Spec spec{fmt::format("Opening {}", display.empty() ? std::string("the file") : display), {}, {}, {}};
    // The command name is captured as an owned string, since the view passed in may no longer be
    // valid when the callback runs.
    return background::open_beside(
        app, name, params, std::move(spec),
        [display, alerts, name = std::string(name), params](VelmoraApp& done,
                                                            background::Outcome outcome) -> background::Outcome {
            const bool cancelled = !outcome && outcome.error() == background::kCancelledText;
            if (cancelled)
                done.ui.status = fmt::format("Opening {} was cancelled; no document was opened", display);
            else if (!outcome)
                done.ui.status = file_failure_text(done, name, display, outcome.error());
            else
                done.ui.status.clear();
            // Comes after the status has been set or cleared, so import warnings of a successful
            // open can write their own text there and are not wiped.
            if (alerts && !cancelled) report_opened(done, name, display, outcome);
            return outcome;
        });
}

// Runs a file command and reports how it went. Placing tries the background route whatever
// `beside` says; opening tries it only when `beside` is set. If neither route takes the command,
// it runs here and its alert is shown before the result is returned.
std::expected<Value, std::string> VelmoraApp::open_file(std::string_view name, const Value& params, bool beside) {
    // A file is placed beside the window, and an IDML package opened there; their alerts come when they end.
    if (name == "file.place")
        if (auto started = velmora_ui::place_beside(*this, params, true)) return std::move(*started);
    if (beside)
        if (auto started = open_idml_beside(*this, name, params, true)) return std::move(*started);
    const std::string display = file_display_name(params);
    auto result = run(name, params);
    report_opened(*this, name, display, result);
    return result;
}

std::expected<Value, std::string> VelmoraApp::place_file(Value params) {
    // Overwrites any "loadCursor" the caller set. Parameters that are no object pass through
    // unchanged.
    if (params.is_object()) params.as_object().insert_or_assign("loadCursor", true);
    return open_file("file.place", params);
}

// Asks for a file and then opens or places it. When no picker can be shown directly, the request
// goes to the asynchronous service if there is one, and the empty value returned then means only
// that nothing failed, not that a file was opened.
std::expected<Value, std::string> VelmoraApp::pick_and_open(std::string_view kind) {
    if (!pickers::can_pick(*this, false)) {
        if (services.pick_file_async) services.pick_file_async(imports::import_request(*this, kind));
        return Value();
    }
    // The active document's serial is noted before the picker is shown, so the PDF dialog keeps
    // that target even if another document becomes active meanwhile. It is null when no document
    // is open.
    const velmora_engine::DocState* active = session.active_doc();
    const Value target = active != nullptr ? Value(active->serial) : Value();
    const bool place = kind == "place";
    return pickers::ask_open(
        *this, kind,
        [place, target](VelmoraApp& app, const std::string& path) -> std::expected<Value, std::string> {
            if (!place) return app.open_file("file.open", Value(Object{{"path", path}}));
            // Only a PDF known to have two or more pages leads to the page dialog: one with 5
            // pages opens it at page "1" of 5. A single page, an unreadable file, a failed page
            // count or a missing read service all fall through to plain placing.
            if (files_ends_with_lower(path, ".pdf") && app.services.read_file) {
                if (auto bytes = app.services.read_file(path)) {
                    const auto pages = velmora_render::pdf_page_count(
                        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
                    if (pages && *pages >= 2) {
                        dialogs::open(app, dialogs::Dialog::create("pdfImport", Value(Object{{"path", path},
                                                                                             {"page", "1"},
                                                                                             {"pages", std::uint64_t{*pages}},
                                                                                             {"target", target}})));
                        return Value();
                    }
                }
            }
            return app.place_file(Value(Object{{"path", path}}));
        },
        place ? pickers::For::Document : pickers::For::Nobody);
}

std::expected<Value, std::string> VelmoraApp::open_dropped_at(const std::string& path,
                                                              std::optional<canvas::ScreenPoint> at) {
    // Swatch files go straight to their command without report_opened, so a failure comes back
    // only in the result.
    if (files_ends_with_lower(path, ".ase")) return run("swatch.load", Value(Object{{"path", path}}));
    if (opens_as_document(path)) return open_file("file.open", Value(Object{{"path", path}}));
    Object params{{"path", path}};
    // Without a drop point the command gets the path alone, with no spread, position or page.
    if (const auto drop = canvas::drop_point(*this, at)) {
        if (auto spread = base::json::to_value(drop->spread)) params.insert_or_assign("spread", std::move(*spread));
        params.insert_or_assign("x", drop->at.x);
        params.insert_or_assign("y", drop->at.y);
        const velmora_engine::DocState* state = session.active_doc();
        // The page number counts through the document's ordinary spreads, so a drop on a parent
        // spread sends none.
        if (!drop->spread.is_parent() && state != nullptr) {
            const auto& spreads = state->doc->spreads;
            const std::size_t index = drop->spread.position();
            std::uint64_t page = 0;
            // Adds up the pages of the spreads before the one hit, then the page's place within
            // it. With spreads of 1, 2 and 2 pages, a drop on the second page of the third spread
            // gives 1 + 2 + 1 = 4, sent as page 5 because the parameter counts from one. If no
            // page lies at that x, the spread's first page is used, here page 4.
            for (std::size_t i = 0; i < index && i < spreads.size(); ++i) page += spreads[i]->pages.size();
            if (index < spreads.size()) page += spreads[index]->page_at_x(drop->at.x).value_or(0);
            params.insert_or_assign("page", page + 1);
        }
    }
    // Goes to open_file directly and not through place_file, so "loadCursor" is not set for a
    // dropped file.
    return open_file("file.place", Value(std::move(params)));
}

}  // namespace velmora_ui
