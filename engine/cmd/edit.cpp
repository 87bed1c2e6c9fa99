/*
 * Declares the editing commands and carries out undo and redo. specs() hands out the table, whose
 * entries name an availability check and, for undo and redo, the function to run. Both functions
 * work on the active document's history: they take the newest entry from one list, put the present
 * state on the other and install the entry. The availability checks only read the session and give
 * a reason when they refuse.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::edit {
namespace {

// Undo and redo are recorded but do not set .undo, since they move history entries themselves. The
// selection commands and copy do not set it either, while clear, cut, the pastes and duplicate do.
constexpr CommandSpec kEditSpecs[] = {
    {.shortcut = "Cmd+Z",
     .name = "edit.undo",
     .label = "Undo",
     .menu = menus::kMenuEdit,
     .params = "{}",
     .enabled = &cmd::edit::can_undo,
     .run = &edit::undo,
     .record = true},
    {.shortcut = "Cmd+Shift+Z",
     .name = "edit.redo",
     .label = "Redo",
     .menu = menus::kMenuEdit,
     .params = "{}",
     .enabled = &cmd::edit::can_redo,
     .run = &edit::redo,
     .record = true},
    {.name = "selection.set",
     .label = "Select",
     .params = "{ids: [id], add?: bool, content?: bool}",
     .enabled = &cmd::has_doc,
     .record = true},
    {.name = "selection.toggle",
     .label = "Toggle Selection",
     .params = "{id}",
     .enabled = &cmd::has_doc,
     .record = true},
    {.shortcut = "Cmd+A",
     .name = "edit.selectAll",
     .label = "Select All",
     .menu = menus::kMenuEdit,
     .params = "{} — all items on the active spreads, or all text in the story",
     .enabled = &cmd::has_doc,
     .record = true},
    {.shortcut = "Cmd+Shift+A",
     .name = "edit.deselectAll",
     .label = "Deselect All",
     .menu = menus::kMenuEdit,
     .params = "{}",
     .enabled = &cmd::has_doc,
     .record = true},
    {.shortcut = "Delete",
     .name = "edit.clear",
     .label = "Clear",
     .menu = menus::kMenuEdit,
     .params = "{ids?} — delete selected items (or the selected text)",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+C",
     .name = "edit.copy",
     .label = "Copy",
     .menu = menus::kMenuEdit,
     .params = "{} → {text} when text is selected (with formatting, footnotes, markers)",
     .enabled = &cmd::edit::has_selection_or_text,
     .record = true},
    {.shortcut = "Cmd+X",
     .name = "edit.cut",
     .label = "Cut",
     .menu = menus::kMenuEdit,
     .params = "{}",
     .enabled = &cmd::edit::has_selection_or_text,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Shift+V",
     .name = "edit.pasteWithoutFormatting",
     .label = "Paste without Formatting",
     .menu = menus::kMenuEdit,
     .params = "{text?} — plain text at the insertion point, in the format there",
     .enabled = &cmd::has_text,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+V",
     .name = "edit.paste",
     .label = "Paste",
     .menu = menus::kMenuEdit,
     .params = "{inPlace?: bool, text?: the system clipboard's text (pastes it unless it is what was copied here; with no insertion point it becomes a new text frame), spread?, at?: [x, y] (spread coords: the new text frame's centre)}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Alt+V",
     .name = "edit.pasteInto",
     .label = "Paste Into",
     .menu = menus::kMenuEdit,
     .params = "{id?} — the copied objects become the content of the selected frame (or `id`), clipped by it",
     .enabled = &cmd::edit::has_clip,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Alt+Shift+V",
     .name = "edit.pasteInPlace",
     .label = "Paste in Place",
     .menu = menus::kMenuEdit,
     .params = "{}",
     .enabled = &cmd::edit::has_clip,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Alt+Shift+D",
     .name = "edit.duplicate",
     .label = "Duplicate",
     .menu = menus::kMenuEdit,
     .params = "{}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kEditSpecs; }

// The state test comes first because the history is reached through it; no document and an empty
// list give the same reason.
Availability can_undo(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state || state->history->undo.empty()) return std::unexpected("nothing to undo");
    return {};
}

Availability can_redo(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state || state->history->redo.empty()) return std::unexpected("nothing to redo");
    return {};
}

Availability has_selection_or_text(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    const auto& text = state->selection.text;
    // A bare caret does not count as selected text: anchor 4 with focus 9 passes, while 4 and 4
    // passes only if items are selected.
    if ((text && text->anchor != text->focus) || !state->selection.items.empty()) return {};
    return std::unexpected("nothing selected");
}

Availability has_clip(const Session& session) {
    if (!session.active_doc()) return std::unexpected("no document open");
    // Copied objects or copied text will do, so passing this check does not tell which of the two
    // is there.
    if (session.clipboard || session.clipboard_text) return {};
    return std::unexpected("clipboard is empty");
}

// Undo and redo move whole snapshots between the two lists; the selection
// comes back with its snapshot, kept inside the restored text.
Result undo(Session& session, const base::json::Value&) {
    // Example: with undo [A, B] and the document at C, B is taken off and installed, and C goes
    // onto redo under B's label. Undo is then [A], and a redo brings C back.
    DocState* state = session.active_doc();
    // Tested here as well as in can_undo, because pop_back needs an entry to take.
    if (!state || state->history->undo.empty()) return std::unexpected(bad("edit.undo", "nothing to undo"));
    History& history = state->history.make_mut();
    HistoryEntry entry = history.undo.pop_back();
    // Has to come before install, which replaces the document and selection being saved here. The
    // label is copied, not moved, because the answer below still needs it.
    history.redo.push_back(HistoryEntry{state->selection, entry.label, state->doc});
    state->install(std::move(entry.doc), std::move(entry.selection));
    state->bump_revision();
    // The typing format belongs to the session and not to the snapshot, so install is not given
    // one to restore. Clearing it keeps a value set before the undo from carrying over.
    session.typing_format.reset();
    base::json::Object out;
    out.insert_or_assign("undone", std::move(entry.label));
    return base::json::Value(std::move(out));
}

// The mirror image of undo: the entry comes off the redo list and the present state goes onto undo
// with the same label, so the two can alternate without losing a step.
Result redo(Session& session, const base::json::Value&) {
    DocState* state = session.active_doc();
    if (!state || state->history->redo.empty()) return std::unexpected(bad("edit.redo", "nothing to redo"));
    History& history = state->history.make_mut();
    HistoryEntry entry = history.redo.pop_back();
    // Saved before install for the same reason as in undo: afterwards the present state would be
    // gone.
    history.undo.push_back(HistoryEntry{state->selection, entry.label, state->doc});
    state->install(std::move(entry.doc), std::move(entry.selection));
    state->bump_revision();
    session.typing_format.reset();
    base::json::Object out;
    out.insert_or_assign("redone", std::move(entry.label));
    return base::json::Value(std::move(out));
}

}  // namespace velmora_engine::cmd::edit
