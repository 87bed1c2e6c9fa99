/*
 * Sends each pick to a service that answers later or to one that returns a path at once, and runs
 * the caller's work with the path. A later pick is filed under a ticket; its answer enters a queue
 * guarded by a mutex, and `step` matches it to the ticket on the UI thread. An answer may instead
 * open a picker inside the window, whose result goes back into the queue under the same ticket. An
 * answer whose ticket is no longer filed is dropped.
 */
#include "ui/pickers.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <imgui.h>

#include "base/utf8.hpp"
#include "ui/app.hpp"

namespace velmora_ui::pickers {
namespace {

using base::json::Object;
using base::json::Value;

Outcome ask(VelmoraApp& app, PickAsk ask, Chosen chosen, For whom) {
    if (app.services.pick_later) {
        Waiting& waiting = app.picks;
        const std::uint64_t ticket = waiting.next_ticket++;
        const velmora_engine::DocState* active = app.session.active_doc();
        // The target is kept by serial, since positions shift when documents close; it stays empty
        // when no document was active.
        waiting.asked.emplace(ticket, Asked{std::move(chosen),
                                            active != nullptr ? std::optional(active->serial) : std::nullopt, whom});
        // The callback holds the shared queue and the ticket rather than the application, so the
        // queue stays alive however late a platform thread answers.
        const bool shown = app.services.pick_later(
            ask, [answers = waiting.answers, ticket](PickResolve resolve) { answers->push(ticket, std::move(resolve)); });
        // No answer is expected from a picker that was not shown, so its entry goes and
        // `open_count` does not count it.
        if (!shown) waiting.asked.erase(ticket);
        return Value();
    }
    std::optional<std::string> path;
    if (ask.save && app.services.pick_save_path) path = app.services.pick_save_path(ask.suggested);
    if (!ask.save && app.services.pick_file) path = app.services.pick_file(ask.kind);
    if (!path) return Value();
    return chosen(app, *path);
}

// Makes the document the picker was asked for active again; false (and the
// status says why) when it has closed.
bool activate_target(VelmoraApp& app, const Asked& asked) {
    // Without a recorded target the work runs on whatever is active when the answer comes.
    if (asked.whom == For::Nobody || !asked.target) return true;
    const auto& docs = app.session.docs;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        if (docs[i].serial != *asked.target) continue;
        const velmora_engine::DocState* active = app.session.active_doc();
        if (active != nullptr && active->serial == *asked.target) return true;
        if (auto activated = app.run("file.activate", Value(Object{{"index", std::uint64_t{i}}})); !activated) {
            app.ui.status = activated.error();
            return false;
        }
        return true;
    }
    app.ui.status = "Nothing was done with the chosen file: its document has closed";
    return false;
}

}  // namespace

void Answers::push(std::uint64_t ticket, PickResolve resolve) {
    std::shared_ptr<Repainter> wake;
    {
        std::lock_guard held(lock);
        arrived.emplace_back(ticket, std::move(resolve));
        wake = repainter;
    }
    // Called after the lock is released, so the repaint request never runs while holding it.
    // Before the first `step` there is no repainter, and the answer waits in the queue.
    if (wake) wake->request_repaint();
}

// Empties the queue in one go, so resolving and the work that follows run without the lock; an
// answer pushed meanwhile waits for the next `step`.
std::vector<std::pair<std::uint64_t, PickResolve>> Answers::take_all() {
    std::lock_guard held(lock);
    return std::exchange(arrived, {});
}

bool can_pick(const VelmoraApp& app, bool save) {
    if (app.services.pick_later) return true;
    return save ? bool(app.services.pick_save_path) : bool(app.services.pick_file);
}

Outcome ask_open(VelmoraApp& app, std::string_view kind, Chosen chosen, For whom) {
    return ask(app, PickAsk{false, std::string(kind), {}}, std::move(chosen), whom);
}

Outcome ask_save(VelmoraApp& app, std::string_view suggested, Chosen chosen, For whom) {
    return ask(app, PickAsk{true, {}, std::string(suggested)}, std::move(chosen), whom);
}

// The callback shares `here`: once it is cleared at the end, a late answer no longer touches
// `working`, which may be gone, and looks for an open dialog with the same id instead.
void ask_for_dialog(VelmoraApp& app, dialogs::Dialog& working, const PickAsk& asked, Fill fill) {
    // The working copy while the picker may answer at once; the open dialog afterwards.
    auto here = std::make_shared<dialogs::Dialog*>(&working);
    (void)ask(app, asked,
              [here, id = working.id, fill = std::move(fill)](VelmoraApp& chosen, const std::string& path) {
                  dialogs::Dialog* target = *here;
                  if (target == nullptr && chosen.dialog && chosen.dialog->id == id) target = &*chosen.dialog;
                  if (target != nullptr) fill(chosen, *target, path);
                  return Outcome(Value());
              },
              For::Nobody);
    *here = nullptr;
}

std::size_t open_count(const VelmoraApp& app) { return app.picks.asked.size(); }

void step(VelmoraApp& app, Frame& frame) {
    Waiting& waiting = app.picks;
    {
        std::lock_guard held(waiting.answers->lock);
        if (!waiting.answers->repainter) waiting.answers->repainter = frame.repainter();
    }
    for (auto& [ticket, resolve] : waiting.answers->take_all()) {
        auto found = waiting.asked.find(ticket);
        if (found == waiting.asked.end()) continue;
        // Resolved here on the UI thread, not where it was pushed; an empty resolver counts as a
        // cancel.
        PickAnswer answer = resolve ? resolve() : PickAnswer();
        if (answer.in_window) {
            // Shown in the window from the next drawing on; it answers through here again.
            std::error_code error;
            std::filesystem::path folder = std::filesystem::current_path(error);
            if (error) folder = "/";
            // The `asked` entry stays filed, because this picker's own answer will arrive under
            // the same ticket.
            waiting.shown.push_back({ticket, picker_window::open(std::move(*answer.in_window), std::move(folder))});
            frame.request_repaint_after(std::chrono::milliseconds(0));
            continue;
        }
        // Taken off the list before the work runs, so a second answer to this ticket finds
        // nothing.
        Asked asked = std::move(found->second);
        waiting.asked.erase(found);
        // A cancel is dropped before the target is activated, so it leaves the active document as
        // it is.
        if (!answer.path || !activate_target(app, asked)) continue;
        if (auto done = asked.chosen(app, *answer.path); !done) app.ui.status = done.error();
    }
}

bool draw(VelmoraApp& app, bool over_dialog) {
    std::vector<Shown>& shown = app.picks.shown;
    // The frame number lets the first caller of a frame draw the picker; a second call in that
    // frame returns false.
    if (shown.empty() || shown.front().state.drawn_in == ImGui::GetFrameCount()) return false;
    Shown& front = shown.front();
    const picker_window::Answer answer =
        picker_window::draw(front.state, fmt::format("velmora-picker-{}", front.ticket), over_dialog, app.ui.language);
    if (!answer.done()) return true;
    std::optional<std::string> path = answer.chosen;
    // An unusable path becomes a cancel with a notice; the empty answer is still pushed, or the
    // ticket would stay filed for good.
    if (path) {
        auto usable = usable_path(*path);
        if (usable) {
            path = std::move(*usable);
        } else {
            app.ui.status = usable.error();
            path.reset();
        }
    }
    // `front` refers into `shown`, so its ticket is read before the erase, and the path is
    // captured by copy to outlive both.
    app.picks.answers->push(front.ticket, [path] { return PickAnswer(path); });
    shown.erase(shown.begin());
    return true;
}

std::expected<std::string, std::string> usable_path(std::string_view picked) {
    if (!base::utf8::is_valid(picked))
        return std::unexpected(std::string("The chosen file was not used: its path is not valid UTF-8"));
    return std::string(picked);
}

}  // namespace velmora_ui::pickers
