// The quit flow, driven by the last step of every frame: a close request
// while documents have unsaved changes keeps the window and asks about them
// one by one; once all are settled the documents close and so does the window.
#include "ui/quit.hpp"

#include <algorithm>
#include <utility>

#include "ui/app.hpp"
#include "ui/menus/menus.hpp"

namespace velmora_ui {
namespace {

using base::json::Object;
using base::json::Value;

// The position of the open document with serial number `uid`.
std::optional<std::size_t> quit_position_of(const velmora_engine::Session& session, std::uint64_t uid) {
    // The quit remembers documents by serial and looks the position up just before use, since
    // closing one moves others.
    for (std::size_t i = 0; i < session.docs.size(); ++i)
        if (session.docs[i].serial == uid) return i;
    return std::nullopt;
}

Value quit_index(std::size_t position) { return Value(Object{{"index", static_cast<std::uint64_t>(position)}}); }

// A dialog field that holds a non-negative integer.
std::optional<std::uint64_t> quit_uid_field(const base::json::Value* field) {
    if (field == nullptr) return std::nullopt;
    if (field->kind() == base::json::Kind::U64) return field->as_u64();
    // The same number may be held as signed: 7 gives 7, while -1 gives nothing.
    if (field->kind() == base::json::Kind::I64 && field->as_i64() >= 0) return static_cast<std::uint64_t>(field->as_i64());
    return std::nullopt;
}

// Whether the open dialog is the quit's Unsaved Changes dialog for `uid`.
bool quit_dialog_waits_for(const VelmoraApp& app, std::uint64_t uid) {
    // An ordinary close uses the same dialog id; the "quitting" field that `drive_quit` sets tells
    // the two apart.
    if (!app.dialog || app.dialog->id != "closeDocument") return false;
    const Value* quitting = app.dialog->fields.find("quitting");
    if (quitting == nullptr || !quitting->is_bool() || !quitting->as_bool()) return false;
    return quit_uid_field(app.dialog->fields.find("uid")) == uid;
}

}  // namespace

namespace quit {

// Without a usable "uid" the quit state is left untouched; `drive_quit` then sees a pending
// document without its dialog and cancels.
std::expected<Value, std::string> confirm_dialog(VelmoraApp& app, const dialogs::Dialog& dialog) {
    const std::optional<std::uint64_t> uid = quit_uid_field(dialog.fields.find("uid"));
    if (!uid) return std::unexpected(std::string("Missing document in quit confirmation"));
    return app.confirm_quit_document(*uid, dialog.b("discard"));
}

}  // namespace quit

// Finds the first changed document without a valid approval. An approval holds for one revision: a
// document let go at revision 5 and edited to 6 is asked about again.
std::optional<UnapprovedDocument> VelmoraApp::next_unapproved_document() const {
    if (!quit) return std::nullopt;
    for (std::size_t i = 0; i < session.docs.size(); ++i) {
        const velmora_engine::DocState& state = session.docs[i];
        if (!state.dirty()) continue;
        auto approved = quit->approved.find(state.serial);
        if (approved == quit->approved.end() || approved->second != state.revision) return UnapprovedDocument{i, state.serial};
    }
    return std::nullopt;
}

void VelmoraApp::cancel_quit() {
    // The state is taken out first, so no quit is under way while the command below runs; a call
    // without a quit does nothing.
    std::optional<QuitState> ended = std::exchange(quit, std::nullopt);
    if (!ended || !ended->return_to) return;
    if (auto position = quit_position_of(session, *ended->return_to)) (void)run("file.activate", quit_index(*position));
}

std::expected<Value, std::string> VelmoraApp::confirm_quit_document(std::uint64_t uid, bool discard) {
    // Only the document being waited for can be confirmed, so a late or repeated confirm changes
    // nothing.
    if (!quit || quit->pending != uid) return std::unexpected(std::string("Quit confirmation is no longer active"));
    const auto position = quit_position_of(session, uid);
    // A document that has closed needs no decision; clearing `pending` lets the next frame move
    // on.
    if (!position) {
        quit->pending.reset();
        return Value();
    }
    if (discard) {
        // Discarding only records the revision. The document stays open with its changes until all
        // are settled, so a quit cancelled later loses nothing.
        quit->approved[uid] = session.docs[*position].revision;
        quit->pending.reset();
        return Value();
    }
    // The save command is given no document, so the right one is made active first.
    auto saved = run("file.activate", quit_index(*position));
    if (saved) saved = run("app.save", Value(Object{}));
    if (!saved) {
        cancel_quit();
        return std::unexpected(std::move(saved.error()));
    }
    // Looked up again because the commands may have changed the list, and checked for changes
    // because a successful command alone does not prove a save.
    const auto after = quit_position_of(session, uid);
    if (!after || session.docs[*after].dirty()) {
        // Nothing was saved (the picker was cancelled, or the document went away).
        cancel_quit();
        return Value();
    }
    // The commands above may have ended the quit, so it is tested again before use.
    if (quit) {
        quit->approved[uid] = session.docs[*after].revision;
        quit->pending.reset();
    }
    return Value();
}

// Gives the error of a failed close, and nothing both after success and when the quit is not
// ready, so the caller checks readiness itself.
std::optional<std::string> VelmoraApp::finish_confirmed_quit() {
    if (!quit || quit->pending || dialog || next_unapproved_document()) return std::nullopt;
    // Closes position 0 each round until the list is empty. A failure stops there, and documents
    // already closed stay closed.
    while (!session.docs.empty()) {
        auto closed = run("file.close", quit_index(0));
        if (!closed) return std::move(closed.error());
    }
    quit.reset();
    return std::nullopt;
}

void VelmoraApp::quit_sequence(Frame& frame) {
    if (std::exchange(quit_requested, false)) frame.request_close();
    if (frame.close_requested()) {
        // Skips every question: running tasks are cancelled and unsaved changes are not looked at.
        if (quit_without_asking) {
            tasks.cancel_all(*this);
            quit.reset();
            frame.close();
            return;
        }
        // Long work that runs is stopped only when the user says so.
        if (tasks.busy()) {
            // The close is refused while work runs, and no quit is started; the question waits if
            // another dialog is open.
            frame.cancel_close();
            if (!dialog) background::ask_to_stop(*this, "quit");
            return;
        }
        if (!quit && !has_unsaved_documents()) {
            frame.close();
            return;
        }
        // These are the conditions `finish_confirmed_quit` tests, so when it returns nothing here,
        // the documents really are closed.
        if (quit && !quit->pending && !dialog && !next_unapproved_document()) {
            if (auto failed = finish_confirmed_quit()) {
                ui.status = std::move(*failed);
                cancel_quit();
                frame.cancel_close();
                return;
            }
            frame.close();
            return;
        }
        frame.cancel_close();
        frame.show_window();
        frame.restore_window();
        frame.focus_window();
        // A second close request during a quit keeps the approvals given so far and the document
        // to return to.
        if (!quit) {
            QuitState started;
            if (const velmora_engine::DocState* active = session.active_doc()) started.return_to = active->serial;
            quit = std::move(started);
        }
    } else if (!quit) {
        return;
    }
    drive_quit(frame);
}

// Takes one step a frame and needs `quit` to be set. With changed documents A and B: A is
// activated and asked about, later frames wait, its confirm clears `pending`, B follows, and then
// the close is requested again.
void VelmoraApp::drive_quit(Frame& frame) {
    if (quit->pending) {
        // A confirm clears `pending`, so a pending document without its dialog means the dialog
        // was dismissed, which ends the quit.
        if (!quit_dialog_waits_for(*this, *quit->pending)) cancel_quit();
        return;
    }
    if (dialog) {
        // A quit does not start over another dialog.
        cancel_quit();
        return;
    }
    const std::optional<UnapprovedDocument> next = next_unapproved_document();
    if (!next) {
        // Nothing is closed here: the new request leads `quit_sequence` to the branch that closes
        // the documents and the window.
        frame.request_close();
        return;
    }
    if (!run("file.activate", quit_index(next->position))) {
        cancel_quit();
        return;
    }
    menus::close_document(*this, next->position);
    // Marked right after it opens, since the next frame recognises the dialog by this field. If
    // none opened, that frame cancels the quit.
    if (dialog) dialog->set_field("quitting", Value(true));
    if (quit) quit->pending = next->uid;
}

}  // namespace velmora_ui
