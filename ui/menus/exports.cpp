// Exports chosen in the menus: the engine command produces the file's
// content, and the interface asks where it goes and writes it.
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <cerrno>

#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.hpp"
#include "base/json/record.hpp"
#include "engine/cmd/file/exports.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/exporters.hpp"
#include "engine/file_access.hpp"
#include "engine/io.hpp"
#include "ui/menus/menus_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/services.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/control/params.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/menus/menus.hpp"
#include "ui/menus/openers.hpp"

namespace velmora_ui::menus {

namespace {

using base::json::Object;
using base::json::Value;

// Runs `then` with where the export goes: the caller's `path` (checked as
// commands check the paths they write), else the save picker's choice, made
// beside the window (the export starts when the picker answers); nothing when
// there is no picker or the user cancelled.
Outcome export_to(MenusApp& app, const Value& given, const std::string& suggested, MenusApp::Chosen then) {
    // A caller's path is checked before any work is done, so a refused path costs no export and
    // opens no picker. `then` runs at once here, and its outcome is the real answer.
    if (auto wanted = control::params::text(given, "path")) {
        if (auto allowed = velmora_engine::file_access::check_write(*wanted); !allowed)
            return std::unexpected(allowed.error());
        return then(app, *wanted);
    }
    // The picker may answer after this function has returned, so `then` must own what it captures.
    // The callers below capture strings and objects by value, not views or references to their
    // arguments.
    return app.pick_to_save(suggested, std::move(then));
}

// The parameters of the engine command: the caller's members without `path`.
Object export_command_params(const Value& given) {
    // Works on a copy, since callers still need `path` in their own parameters for `export_to`.
    // Parameters that are not an object count as empty. Without `path` the command answers the
    // content, which `export_run` then writes.
    Object out = given.is_object() ? given.as_object() : Object{};
    out.erase("path");
    return out;
}

// The file's content in a command result: `text` where the command answers
// text, else the decoded `base64`; nothing when the result holds neither.
std::optional<std::string> export_content(const Value& result, bool text_allowed) {
    // An empty text still counts as content and leads to a file of zero bytes. Callers that pass
    // false want binary formats, for which a `text` member must not be taken for the file.
    if (text_allowed)
        if (const Value* text = result.find("text"); text != nullptr && text->is_string()) return text->as_string();
    const Value* encoded = result.find("base64");
    if (encoded == nullptr || !encoded->is_string()) return std::nullopt;
    const std::vector<std::uint8_t> bytes = velmora_engine::cmd::file::base64_decode(encoded->as_string());
    // The string is used as a byte buffer: it is built from a range, so zero bytes are kept. For
    // example "TWFu" decodes to three bytes and gives a string of size 3, which is the size
    // reported later.
    return std::string(bytes.begin(), bytes.end());
}

std::expected<void, std::string> export_write(MenusApp& app, const std::string& path, std::string_view bytes) {
    if (!app.services.write_file) return std::unexpected(std::string("no writer"));
    return app.services.write_file(path, bytes);
}

// Whether a path ends in ".txt", ASCII letters in any case.
bool export_path_is_txt(std::string_view path) {
    // Without this test `size() - 4` would wrap around for short paths. A path of exactly ".txt"
    // passes.
    if (path.size() < 4) return false;
    const std::string_view tail = path.substr(path.size() - 4);
    constexpr std::string_view kTxt = ".txt";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = tail[i];
        // Folds only A to Z, so the answer does not depend on the locale. "Notes.TXT" has the tail
        // ".TXT", which folds to ".txt" and matches; "notes.text" has the tail "text" and fails on
        // the first character.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kTxt[i]) return false;
    }
    return true;
}

// The steps every export shares once its destination is known: command,
// content, write. The command's result comes back with the number of bytes
// written.
std::expected<std::pair<Value, std::size_t>, std::string> export_run(MenusApp& app, const std::string& path,
                                                                     std::string_view command, Object command_params,
                                                                     bool text_allowed) {
    // The text export takes its format from the chosen file name and overrides a `format` from the
    // caller, so name and content agree. "a.TXT" gives txt; "a.rtf", "a.doc" and a name without an
    // ending all give rtf.
    if (command == "file.exportText") {
        const bool txt = export_path_is_txt(path);
        command_params.insert_or_assign("format", txt ? "txt" : "rtf");
    }
    auto result = app.run(command, Value(std::move(command_params)));
    if (!result) return std::unexpected(result.error());
    // A result without content writes nothing: an existing file stays as it was.
    const auto content = export_content(*result, text_allowed);
    if (!content) return std::unexpected(fmt::format("`{}` returned no file content; nothing was written", command));
    if (auto written = export_write(app, path, *content); !written) return std::unexpected(written.error());
    // `content` holds its own copy of the bytes, so moving the result out in the same expression
    // does not disturb its size.
    return std::pair{std::move(*result), content->size()};
}

// A foreground export's answer: the path and bytes written, with the result's members named by `keys`.
Outcome export_answer(const std::string& path, const std::pair<Value, std::size_t>& done,
                      std::initializer_list<std::string_view> keys) {
    // `bytes` is the size of the content written, not the length of its base64 form. A key the
    // command did not answer becomes null, so the answer has the same members whatever the command
    // returned.
    Object answer{{"path", path}, {"bytes", static_cast<std::uint64_t>(done.second)}};
    for (const std::string_view key : keys) {
        const Value* found = done.first.find(key);
        answer.insert_or_assign(std::string(key), found != nullptr ? *found : Value());
    }
    return Value(std::move(answer));
}

// Follows the active document without a test, so callers must have refused a missing document
// first. The reference points into that document; callers format it into a string of their own at
// once.
const std::string& export_title(const MenusApp& app) { return app.session.active_doc()->doc->title; }

constexpr std::string_view kChangedNote =
    "the document changed while it was exported: the file holds the document as it was when the export began";

// What a background export does on its worker: the export made and answered,
// its file written through the writer it is given.
using Produce = std::function<std::expected<Value, velmora_engine::EngineError>(const velmora_engine::cmd::export_::Write&)>;

// The worker's part of every export: the file replaced through a temporary
// file beside it, renamed only when the task was not cancelled first (a
// cancel afterwards comes too late), or the content answered once the task
// claims it.
background::Outcome export_work(background::Work& work, const Produce& produce,
                                std::shared_ptr<const velmora_engine::file_access::AutomationRoots> roots) {
    // These three scopes last until the function returns and so cover the whole of `produce`: the
    // first takes the task's stop signal, the second its progress, the third the file roots
    // captured when the export was started.
    base::cancel::RequestScope stop(&work.stop);
    base::progress::Scope watch(&work.progress);
    velmora_engine::file_access::Scope confined(std::move(roots));
    // `export_finish` recognises a cancel by comparing the error with this very text, so any other
    // wording would be shown as a failure and passed to `refused`.
    const auto cancelled = [] { return std::unexpected(std::string(background::kCancelledText)); };
    bool committed = false;
    // Captures `work` and `committed` by reference, so `produce` must not keep the writer beyond
    // its own call. An export that answers content instead of writing a file simply never calls
    // it.
    const velmora_engine::cmd::export_::Write commit = [&work, &committed](const std::string& path,
                                                                            std::span<const std::uint8_t> bytes)
        -> std::expected<void, std::string> {
        auto written = velmora_engine::io::write_file_with(path, [&](int fd) -> std::expected<void, base::IoError> {
            if (auto all = base::atomic::write_all(fd, bytes); !all) return all;
            // The claim comes after the last byte is written and before the callback reports
            // success. An error here makes the write fail, so a cancel during a long write leaves
            // the file at `path` as it was.
            if (!work.claim_commit())
                return std::unexpected(base::IoError::with_text(ECANCELED, std::string(background::kCancelledText)));
            return {};
        });
        // Once one write has succeeded the flag stays set, even if a later one fails, because the
        // task has already been claimed by then.
        committed = committed || written.has_value();
        return written;
    };
    auto answered = produce(commit);
    // A cancel is tested before the error, because a cancelled export usually ends in an error of
    // its own, and that would otherwise be reported as a failure.
    if (work.cancelled()) return cancelled();
    if (!answered) return std::unexpected(answered.error().text());
    // Reached without a commit when the content travels in the answer. The claim is made here
    // instead, so that a cancel arriving at the last moment and a finished answer cannot both win.
    if (!committed && !work.claim_commit()) return cancelled();
    return std::move(*answered);
}

// The end of an export on the interface thread: the status line says how it
// went (and `refused` hears of a failure), and a document that changed
// meanwhile is named among the warnings.
MenusApp::Finish export_finish(std::optional<std::uint64_t> serial,
                                 std::optional<base::Shared<velmora_engine::Document>> snapshot,
                                 std::function<Outcome(Value)> shape, Refused refused) {
    // The closure runs long after the export was requested, so it owns everything it needs and
    // takes the app as an argument. For a book `serial` and `snapshot` are both empty, which turns
    // the changed-document test off.
    return [serial, snapshot = std::move(snapshot), shape = std::move(shape),
            refused = std::move(refused)](MenusApp& done, background::Outcome outcome) -> Outcome {
        if (!outcome) {
            const bool cancelled = outcome.error() == background::kCancelledText;
            done.ui.status = cancelled ? std::string("Export cancelled; nothing was written") : outcome.error();
            if (!cancelled && refused) refused(done, outcome.error());
            return outcome;
        }
        // The document is looked up again by serial, since documents may have been opened, closed
        // or reordered meanwhile. One that was closed is not found and counts as unchanged.
        const auto same = std::find_if(done.session.docs.begin(), done.session.docs.end(),
                                       [&serial](const velmora_engine::DocState& doc) { return doc.serial == serial; });
        // Compares identity, not content: the question is whether the session still holds the same
        // shared document the worker exported.
        const bool changed = snapshot && same != done.session.docs.end() && !same->doc.ptr_eq(*snapshot);
        // The warning must be added before `shape` runs, because `shape` copies only chosen
        // members into a new answer. Added afterwards, it would be missing from the answer's
        // `warnings`.
        if (changed) background::add_warning(*outcome, kChangedNote);
        const Value* written = outcome->find("path");
        // An answer without a path wrote no file, so the status line is cleared rather than naming
        // one.
        done.ui.status = written != nullptr && written->is_string()
                             ? fmt::format("Exported {}{}", written->as_string(), changed ? fmt::format(" ({})", kChangedNote) : "")
                             : std::string();
        return shape ? shape(std::move(*outcome)) : std::move(outcome);
    };
}

// The members `keys` of an export's answer, for the menus' shorter answers.
std::function<Outcome(Value)> answer_with(std::vector<std::string_view> keys) {
    // The keys are kept as views, not copies, and are read when the task ends. They must outlive
    // it, as the string literals passed by the callers here do.
    return [keys = std::move(keys)](Value result) -> Outcome {
        Object out;
        for (const std::string_view key : keys) {
            const Value* found = result.find(key);
            out.insert_or_assign(std::string(key), found != nullptr ? *found : Value());
        }
        return Value(std::move(out));
    };
}

// The delivery of an export that can run in the background now: its
// exporter is installed, and its document (or the book) is open.
const velmora_engine::cmd::export_::Delivery* background_delivery(const MenusApp& app, std::string_view command,
                                                                  const Value& params) {
    namespace export_ = velmora_engine::cmd::export_;
    const export_::Delivery* delivery = export_::delivery_of(command, params);
    if (delivery == nullptr) return nullptr;
    // The book's delivery is recognised by its address, so `book_delivery` has to return the same
    // object each time. This test comes before the one for an active document, because a book can
    // be exported with no document open.
    if (delivery == &export_::book_delivery()) return app.session.book ? delivery : nullptr;
    if (app.session.active_doc() == nullptr) return nullptr;
    const bool installed = !delivery->exporter.empty() && app.session.exporters->find(delivery->exporter) != nullptr;
    // The condition reads as `(installed || own != nullptr) ? delivery : nullptr`. A delivery with
    // an `own` needs no entry in the exporter registry.
    return installed || delivery->own != nullptr ? delivery : nullptr;
}

}  // namespace

// Three answers are possible. Nothing means the export was not started and the caller should take
// its foreground route; an error means it was refused; a value means it is now running. The
// exported file's own answer arrives later, through `export_finish` and `shape`.
std::optional<Outcome> export_in_background(MenusApp& app, std::string_view command, const Value& params,
                                            std::function<Outcome(Value)> shape, Refused refused) {
    namespace export_ = velmora_engine::cmd::export_;
    const export_::Delivery* delivery = background_delivery(app, command, params);
    if (delivery == nullptr) return std::nullopt;
    const bool book = delivery == &export_::book_delivery();
    // May be null for a book only; for other deliveries `background_delivery` has already required
    // an active document, so the branch below can follow it.
    const velmora_engine::DocState* state = app.session.active_doc();
    std::optional<std::string> path;
    if (const Value* given = params.is_object() ? params.find("path") : nullptr; given != nullptr) {
        // A `path` that is not text is left to the ordinary route instead of being ignored, which
        // would start an export without a destination.
        if (!given->is_string()) return std::nullopt;
        path = given->as_string();
    }
    // Two tasks writing the same file would each replace it, and the later one to finish would
    // win. The second is refused, both on the status line and as the call's error.
    if (path && app.tasks.writing(*path) != nullptr) {
        app.ui.status = fmt::format("An export to {} is running: wait for it or cancel it first", *path);
        return std::unexpected(app.ui.status);
    }
    // The worker reads only what is fixed now: the document's snapshot (or the
    // book's record and its chapter files) and a copy of the parameters.
    Value fixed = params.is_object() ? params : Value(Object{});
    Produce produce;
    std::optional<std::uint64_t> serial;
    std::optional<base::Shared<velmora_engine::Document>> snapshot;
    if (book) {
        // The book's record is copied, so edits to the book during the export do not reach the
        // worker. `saved` is captured as the owning pointer and passed on as a raw one, so the
        // capture is what keeps it alive.
        produce = [record = *app.session.book, hooks = app.session.hooks, saved = app.session.saved_xref_pages, fixed,
                   book_delivery = delivery](
                      const export_::Write& write) -> std::expected<Value, velmora_engine::EngineError> {
            auto joined = export_::book_pdf(record, hooks, fixed, saved.get());
            if (!joined) return std::unexpected(joined.error());
            return export_::answer_export(*book_delivery, fixed, joined->bytes, std::move(joined->warnings),
                                          std::move(joined->answer), write);
        };
    } else {
        serial = state->serial;
        snapshot = state->doc;
        // The closure holds its own share of the document and of the cache, and the request refers
        // to those. `delivery` is only a pointer and must point to something that outlives the
        // task.
        produce = [delivery, registry = app.session.exporters, cache = app.session.cache, doc = state->doc,
                   fixed](const export_::Write& write) {
            return export_::run_export(*delivery, *registry, velmora_engine::exporters::Request{*doc, *cache, fixed},
                                       write);
        };
    }
    background::Spec spec{std::string(delivery->title), std::string(delivery->steps), serial, path};
    // `current()` is evaluated here, on the calling thread, and not in the worker. The worker
    // therefore gets the roots in force at the request, whatever they are when it starts.
    auto body = [produce = std::move(produce), roots = velmora_engine::file_access::current()](background::Work& work) {
        return export_work(work, produce, roots);
    };
    app.start_task(std::move(spec), std::move(body), export_finish(serial, std::move(snapshot), std::move(shape), std::move(refused)));
    // Answers at once, while the task is running. `path` is null when the export has no
    // destination and its content will be answered instead.
    return Outcome(Value(Object{{"running", true}, {"path", path ? Value(*path) : Value()}}));
}

namespace {

// `outcome`, with `refused` told when it is a failure.
Outcome told_if_failed(MenusApp& app, Outcome outcome, const Refused& refused) {
    if (!outcome && refused) refused(app, outcome.error());
    return outcome;
}

// A menu's export on a worker: the destination asked for (the caller's
// `path`, else the save picker), then the task started with the command's
// parameters; nothing when the user cancelled the picker.
std::optional<Outcome> menu_export_in_background(MenusApp& app, const Value& given, const std::string& suggested,
                                                 std::string_view command, Object command_params,
                                                 std::vector<std::string_view> keys, Refused refused = nullptr) {
    // Tested before a destination is asked for. If the test came after the picker, the caller's
    // foreground route would ask the user a second time.
    if (background_delivery(app, command, Value(command_params)) == nullptr) return std::nullopt;
    return export_to(app, given, suggested,
                     [command = std::string(command), command_params = std::move(command_params), keys = std::move(keys),
                      refused = std::move(refused)](MenusApp& chosen, const std::string& path) mutable -> Outcome {
                         Object params = command_params;
                         // `export_command_params` took the path out; the background export reads
                         // its destination from the parameters, so the chosen one is put back.
                         params.insert_or_assign("path", path);
                         auto started = export_in_background(chosen, command, Value(std::move(params)),
                                                             answer_with(keys), refused);
                         // `refused` is handed over twice but hears of a failure once: here when
                         // the task could not be started, or from `export_finish` when a started
                         // one fails.
                         if (started) return told_if_failed(chosen, std::move(*started), refused);
                         // Reached when the export could run in the background before the picker
                         // opened but not when it answered, for instance because the document was
                         // closed in between. The user has chosen a file by now, so this is an
                         // error.
                         return told_if_failed(
                             chosen, std::unexpected(fmt::format("`{}` cannot run beside the window", command)), refused);
                     });
}

}  // namespace

Outcome export_pdf(MenusApp& app, const Value& params, Refused refused) {
    if (app.session.active_doc() == nullptr) return std::unexpected(std::string("no document"));
    Object command = export_command_params(params);
    // These are defaults only: a caller's {"bleed": false} stays false. `flatten` comes from the
    // preset kept by `choose_flattener` and is left out altogether when none is chosen.
    if (!command.contains("bleed")) command.insert_or_assign("bleed", true);
    if (!command.contains("tagged")) command.insert_or_assign("tagged", true);
    if (!app.ui.flattener.empty() && !command.contains("flatten")) command.insert_or_assign("flatten", app.ui.flattener);
    const std::string suggested = fmt::format("{}.pdf", export_title(app));
    // `command` is passed as a copy, because the foreground route below still needs it when
    // nothing was started.
    if (auto started = menu_export_in_background(app, params, suggested, "file.exportPdf", command,
                                                 {"path", "bytes", "pages", "warnings"}, refused))
        return std::move(*started);
    return export_to(app, params, suggested,
                     [command, refused](MenusApp& chosen, const std::string& path) -> Outcome {
                         auto done = export_run(chosen, path, "file.exportPdf", command, false);
                         if (!done) return told_if_failed(chosen, std::unexpected(done.error()), refused);
                         // `path` and `bytes` are added by `export_answer` itself, so the members
                         // match the four asked for in the background.
                         return export_answer(path, *done, {"pages", "warnings"});
                     });
}

Outcome export_idml(MenusApp& app, const Value& params) {
    // The command gets an empty object on both routes, so members of `params` other than `path`
    // have no effect on this export.
    if (app.session.active_doc() == nullptr) return std::unexpected(std::string("no document"));
    const std::string suggested = fmt::format("{}.idml", export_title(app));
    if (auto started =
            menu_export_in_background(app, params, suggested, "file.exportIdml", Object{}, {"path", "bytes"}))
        return std::move(*started);
    return export_to(app, params, suggested, [](MenusApp& chosen, const std::string& path) -> Outcome {
        auto done = export_run(chosen, path, "file.exportIdml", Object{}, false);
        if (!done) return std::unexpected(done.error());
        return export_answer(path, *done, {});
    });
}

Outcome export_bytes(MenusApp& app, const Value& params, std::string_view extension, std::string_view command) {
    if (app.session.active_doc() == nullptr) return std::unexpected(std::string("no document"));
    const std::string suggested = fmt::format("{}.{}", export_title(app), extension);
    if (auto started = menu_export_in_background(app, params, suggested, command, export_command_params(params),
                                                 {"path", "bytes"}))
        return std::move(*started);
    // The command's name arrives as a view and is copied into a string, as the closure may run
    // after the caller's text is gone. `text` is accepted here, since this route also serves
    // commands that answer text.
    return export_to(app, params, suggested,
                     [command = std::string(command), command_params = export_command_params(params)](
                         MenusApp& chosen, const std::string& path) -> Outcome {
                         auto done = export_run(chosen, path, command, command_params, true);
                         if (!done) return std::unexpected(done.error());
                         return export_answer(path, *done, {});
                     });
}

Outcome download_document(MenusApp& app) {
    if (app.session.active_doc() == nullptr) return std::unexpected(std::string("no document"));
    const std::string name = fmt::format("{}.velmora", export_title(app));
    // The order matters: the document is serialized, then handed to the platform, and
    // `file.saveAs` runs last. A failure in serializing, or a missing download service, returns
    // before `file.saveAs` is reached.
    auto serialized = app.run("file.serialize", Value(Object{}));
    if (!serialized) return std::unexpected(serialized.error());
    const auto content = export_content(*serialized, false);
    if (!content) return std::unexpected(std::string("`file.serialize` returned no file content; nothing was saved"));
    if (!app.services.download) return std::unexpected(std::string("no download"));
    app.services.download(name, *content);
    // The name is a bare file name without a folder, for example "Brochure.velmora" for the title
    // "Brochure".
    return app.run("file.saveAs", Value(Object{{"path", name}}));
}

// --- The export actions ------------------------------------------------------

Outcome export_pdf_action(MenusApp& app, const Value& params) {
    // Parameters with any member export directly; none, or an empty object, open the dialog. So
    // {"path": "a.pdf"} goes straight to `export_pdf`, while {} answers null once the dialog is
    // open.
    if (params.is_object() && !params.as_object().empty()) return export_pdf(app, params);
    dialogs::open_pdf_export(app.dialogs_app);
    return Value();
}

Outcome export_interactive_pdf(MenusApp& app, const Value& params) {
    Object given = params.is_object() ? params.as_object() : Object{};
    const std::pair<std::string_view, Value> defaults[] = {
        {"pageZavedu", Value("single")}, {"view", Value("fitPage")}, {"bookmarksPanel", Value(true)}, {"media", Value(true)}};
    // Fills in only what the caller left out, then goes through `export_pdf`, which adds its own
    // defaults for `bleed`, `tagged` and `flatten`.
    for (const auto& [key, value] : defaults)
        if (!given.contains(key)) given.insert_or_assign(std::string(key), value);
    return export_pdf(app, Value(std::move(given)));
}

Outcome export_epub(MenusApp& app, const Value& params) {
    Object given = params.is_object() ? params.as_object() : Object{};
    // Set in every case, so a caller's own `cover` is replaced, unlike the defaults of the PDF
    // exports.
    given.insert_or_assign("cover", true);
    return export_bytes(app, Value(std::move(given)), "epub", "file.exportEpub");
}

Outcome choose_flattener(MenusApp& app, const Value& params) {
    const Value* preset = params.is_object() ? params.find("preset") : nullptr;
    std::string chosen;
    // A missing preset, or one that is not text, becomes the empty text, which clears the choice.
    // The names are matched exactly, so "High" is refused, and a refusal leaves the earlier choice
    // in place.
    if (preset != nullptr && preset->is_string()) chosen = preset->as_string();
    if (chosen != "" && chosen != "low" && chosen != "medium" && chosen != "high")
        return std::unexpected(fmt::format("unknown preset `{}`", chosen));
    app.ui.flattener = chosen;
    return Value(std::move(chosen));
}

}  // namespace velmora_ui::menus

namespace velmora_ui::dialogs {

void open_pdf_export(DialogsApp& app) {
    auto stored = base::json::to_value(app.ui.pdf_export);
    // Options that cannot be turned into an object are replaced by an empty one, because
    // `as_object` below needs an object.
    base::json::Value fields =
        stored && stored->is_object() ? std::move(*stored) : base::json::Value(base::json::Object{});
    const velmora_engine::DocState* state = app.session.active_doc();
    // Title and pages are set afresh each time, so the dialog does not carry them over from the
    // last export. The flattener preset fills in only when the stored options name none.
    fields.as_object().insert_or_assign("title", state != nullptr ? base::json::Value(state->doc->title) : base::json::Value(""));
    fields.as_object().insert_or_assign("pages", base::json::Value("all"));
    if (app.ui.pdf_export.flatten.empty()) fields.as_object().insert_or_assign("flatten", base::json::Value(app.ui.flattener));
    open(app, Dialog::create("pdfExport", std::move(fields)));
}

}  // namespace velmora_ui::dialogs
