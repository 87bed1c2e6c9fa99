/*
 * Holds the table of the Edit menu and selection commands and carries out undo, redo, selecting,
 * clearing, copying and cutting. The selection commands write straight into the active document's
 * state and then raise its revision, so they add no undo entry, while deleting items goes through
 * session.edit. Undo and redo do neither: they move snapshots between the two lists of the
 * history. Copy and cut try the text first and turn to the items when there is none to take. The
 * clipboard belongs to the session, not to a document.
 */
#include "engine/cmd/object/edit.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::edit {

// Declared ahead of the table below, which takes the addresses of these functions.
Result select_set(Session& session, const base::json::Value& params);
Result select_toggle(Session& session, const base::json::Value& params);
Result select_all(Session& session, const base::json::Value& params);
Result deselect_all(Session& session, const base::json::Value& params);
Result clear(Session& session, const base::json::Value& params);
Result copy(Session& session, const base::json::Value& params);
Result cut(Session& session, const base::json::Value& params);
Result paste_plain(Session& session, const base::json::Value& params);
Result paste(Session& session, const base::json::Value& params);
Result paste_in_place(Session& session, const base::json::Value& params);
Result duplicate(Session& session, const base::json::Value& params);

namespace {

// Commands that change the document's content carry `undo`; those that only select or copy don't.
// Undo and redo carry `restores` instead, since they bring back a state rather than make a new
// one.
constexpr CommandSpec kEditSpecs[] = {
    {.shortcut = "Cmd+Z",
     .name = "edit.undo",
     .label = "Undo",
     .menu = menus::kMenuEdit,
     .params = "{}",
     .enabled = &cmd::edit::can_undo,
     .run = &edit::undo,
     .record = true,
     .restores = true},
    {.shortcut = "Cmd+Shift+Z",
     .name = "edit.redo",
     .label = "Redo",
     .menu = menus::kMenuEdit,
     .params = "{}",
     .enabled = &cmd::edit::can_redo,
     .run = &edit::redo,
     .record = true,
     .restores = true},
    {.name = "selection.set",
     .label = "Select",
     .params = "{ids: [id], add?: bool, content?: bool}",
     .enabled = &cmd::has_doc,
     .run = &edit::select_set,
     .record = true},
    {.name = "selection.toggle",
     .label = "Toggle Selection",
     .params = "{id}",
     .enabled = &cmd::has_doc,
     .run = &edit::select_toggle,
     .record = true},
    {.shortcut = "Cmd+A",
     .name = "edit.selectAll",
     .label = "Select All",
     .menu = menus::kMenuEdit,
     .params = "{} — all items on the active spreads, or all text in the story",
     .enabled = &cmd::has_doc,
     .run = &edit::select_all,
     .record = true},
    {.shortcut = "Cmd+Shift+A",
     .name = "edit.deselectAll",
     .label = "Deselect All",
     .menu = menus::kMenuEdit,
     .params = "{}",
     .enabled = &cmd::has_doc,
     .run = &edit::deselect_all,
     .record = true},
    {.shortcut = "Delete",
     .name = "edit.clear",
     .label = "Clear",
     .menu = menus::kMenuEdit,
     .params = "{ids?} — delete selected items (or the selected text)",
     .enabled = &cmd::has_doc,
     .run = &edit::clear,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+C",
     .name = "edit.copy",
     .label = "Copy",
     .menu = menus::kMenuEdit,
     .params = "{} → {text} when text is selected (with formatting, footnotes, markers)",
     .enabled = &cmd::edit::has_selection_or_text,
     .run = &edit::copy,
     .record = true},
    {.shortcut = "Cmd+X",
     .name = "edit.cut",
     .label = "Cut",
     .menu = menus::kMenuEdit,
     .params = "{}",
     .enabled = &cmd::edit::has_selection_or_text,
     .run = &edit::cut,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Shift+V",
     .name = "edit.pasteWithoutFormatting",
     .label = "Paste without Formatting",
     .menu = menus::kMenuEdit,
     .params = "{text?} — plain text at the insertion point, in the format there",
     .enabled = &cmd::has_text,
     .run = &edit::paste_plain,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+V",
     .name = "edit.paste",
     .label = "Paste",
     .menu = menus::kMenuEdit,
     .params = "{inPlace?: bool, text?: the system clipboard's text (pastes it unless it is what was copied here; with no insertion point it becomes a new text frame), spread?, at?: [x, y] (spread coords: the new text frame's centre)}",
     .enabled = &cmd::has_doc,
     .run = &edit::paste,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Alt+V",
     .name = "edit.pasteInto",
     .label = "Paste Into",
     .menu = menus::kMenuEdit,
     .params = "{id?} — the copied objects become the content of the selected frame (or `id`), clipped by it",
     .enabled = &cmd::edit::has_clip,
     .run = &edit::paste_into,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Alt+Shift+V",
     .name = "edit.pasteInPlace",
     .label = "Paste in Place",
     .menu = menus::kMenuEdit,
     .params = "{}",
     .enabled = &cmd::edit::has_clip,
     .run = &edit::paste_in_place,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Alt+Shift+D",
     .name = "edit.duplicate",
     .label = "Duplicate",
     .menu = menus::kMenuEdit,
     .params = "{}",
     .enabled = &cmd::has_selection,
     .run = &edit::duplicate,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kEditSpecs; }

// Only tells whether the command is available. undo tests the same condition again, because it can
// be run when this hasn't been asked.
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
    // A bare caret isn't a selection: anchor and focus both at 5 don't count, 5 and 9 do. Selected
    // items are enough by themselves, with or without a caret.
    if ((text && text->anchor != text->focus) || !state->selection.items.empty()) return {};
    return std::unexpected("nothing selected");
}

Availability has_clip(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    // Copied objects can be pasted without an insertion point, so they are enough on their own.
    if (session.clipboard) return {};
    // Copied text needs somewhere to go: an insertion point.
    if (session.clipboard_text && state->selection.text) return {};
    return std::unexpected("clipboard is empty");
}

// Undo and redo move whole snapshots between the two lists; the selection
// comes back with its snapshot, kept inside the restored text.
// An interaction in progress is cancelled first: its next preview would put
// its base back, and its commit would empty the redo list.
Result undo(Session& session, const base::json::Value&) {
    if (session.active_doc() && session.active_doc()->interaction) session.cancel_interaction();
    // Looked up after the cancelling, so that what is read and saved below is the state without
    // the interaction.
    DocState* state = session.active_doc();
    if (!state || state->history->undo.empty()) return std::unexpected(bad("edit.undo", "nothing to undo"));
    History& history = state->history.make_mut();
    HistoryEntry entry = history.undo.pop_back();
    // The present state has to be saved before install replaces it. It takes the label of the step
    // being undone: with "Move" and then "Cut" in the undo list, undoing moves "Cut" to the redo
    // list together with the document as it was after the cut, and "Move" is next in line.
    history.redo.push_back(HistoryEntry{state->selection, entry.label, state->doc});
    state->install(std::move(entry.doc), std::move(entry.selection));
    state->bump_revision();
    // The typing format is kept in the session and not in the snapshot, so installing one doesn't
    // clear it.
    session.typing_format.reset();
    base::json::Object out;
    // The label was copied into the redo entry above, so it can be moved out here.
    out.insert_or_assign("undone", std::move(entry.label));
    return base::json::Value(std::move(out));
}

// The mirror image of undo: the present state goes to the undo list under the same label, and the
// newest redo entry is installed. The history is handled directly here, so the remaining redo
// entries stay for the next call.
Result redo(Session& session, const base::json::Value&) {
    if (session.active_doc() && session.active_doc()->interaction) session.cancel_interaction();
    DocState* state = session.active_doc();
    if (!state || state->history->redo.empty()) return std::unexpected(bad("edit.redo", "nothing to redo"));
    History& history = state->history.make_mut();
    HistoryEntry entry = history.redo.pop_back();
    history.undo.push_back(HistoryEntry{state->selection, entry.label, state->doc});
    state->install(std::move(entry.doc), std::move(entry.selection));
    state->bump_revision();
    session.typing_format.reset();
    base::json::Object out;
    out.insert_or_assign("redone", std::move(entry.label));
    return base::json::Value(std::move(out));
}


namespace {

// A flag that isn't given counts as false.
bool edit_menu_flag(const base::json::Value& params, std::string_view key) {
    return bool_param(params, key).value_or(false);
}

// Asks only whether the key is there, whatever its value. Even an empty list counts as naming
// items, which keeps the command off the selected text and out of content mode.
bool edit_menu_names_ids(const base::json::Value& params) {
    return params.is_object() && params.as_object().contains("ids");
}

}  // namespace

// Replaces the item selection, or extends it with `add`. Without `ids` the list is empty, so a
// plain call deselects the items and a call with `add` leaves them as they are.
Result select_set(Session& session, const base::json::Value& params) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    std::vector<ItemId> kept;
    if (const base::json::Value* ids = params.find("ids"); ids && ids->is_array()) {
        for (ItemId id : collect_ids(ids->as_array())) {
            // Ids the document doesn't know are dropped without an error.
            if (state->doc->item(id)) kept.push_back(id);
        }
    }
    Selection& sel = state->selection;
    if (edit_menu_flag(params, "add")) {
        for (ItemId id : kept) {
            // An item that is already selected isn't added twice: with 3 selected, adding 3 and 9
            // gives 3 and 9.
            if (std::ranges::find(sel.items, id) == sel.items.end()) sel.items.push_back(id);
        }
    } else {
        sel.items = std::move(kept);
        // These belong to the old set of items, so they go when it is replaced. With `add` they
        // stay, and `content` isn't read.
        sel.anchors.clear();
        sel.key.reset();
        sel.page.reset();
        sel.content = edit_menu_flag(params, "content");
    }
    // Selecting items ends a text or cell selection in both cases.
    sel.text.reset();
    sel.cells.reset();
    state->bump_revision();
    return base::json::Value();
}

// Takes the id out if it is selected and appends it otherwise, so calling twice gives the same set
// again, though the item may have moved to the end of the list.
Result select_toggle(Session& session, const base::json::Value& params) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto id = id_param(params, "id");
    // Tested before anything is cleared, so a call without an id leaves the selection as it was.
    if (!id) return std::unexpected(bad("selection.toggle", "missing id"));
    Selection& sel = state->selection;
    sel.text.reset();
    sel.cells.reset();
    if (auto it = std::ranges::find(sel.items, *id); it != sel.items.end()) {
        sel.items.erase(it);
    } else {
        sel.items.push_back(*id);
    }
    state->bump_revision();
    return base::json::Value();
}

// With a text selection or just a caret, selects the whole text it stands in; otherwise selects
// the items of the spreads.
Result select_all(Session& session, const base::json::Value&) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    Selection& sel = state->selection;
    const Document& doc = *state->doc;
    if (sel.text) {
        // The cell is passed along, so inside a table the text of that cell is meant. If the text
        // can't be found, the selection shrinks to a caret at 0.
        const Story* story = text::text_story(doc, sel.text->story, sel.text->cell);
        sel.text->anchor = 0;
        sel.text->focus = story ? story->text.size() : 0;
        state->bump_revision();
        return base::json::Value();
    }
    std::vector<ItemId> ids;
    // Takes the parent spreads while those are on show, so items that aren't in view don't get
    // selected.
    const auto& spreads = state->show_parents ? doc.parents : doc.spreads;
    for (std::size_t s = 0; s < spreads.size(); ++s) {
        // Only the items directly on the spread are visited, so a group is selected as one item
        // and not by its parts.
        for (const auto& item : spreads[s]->items) {
            if (item->locked || item->hidden) continue;
            const auto layer = std::ranges::find_if(*doc.layers, [&](const auto& l) { return l.id == item->layer; });
            // The layer can lock or hide an item as well. An item whose layer isn't in the list is
            // judged by its own flags alone.
            if (layer != doc.layers->end() && (layer->locked || !layer->visible)) continue;
            ids.push_back(item->id);
        }
    }
    // Starts from an empty selection, so nothing of the earlier one, such as anchors or the key
    // item, is left beside the new ids.
    sel = Selection{};
    sel.items = std::move(ids);
    state->bump_revision();
    return base::json::Value();
}

Result deselect_all(Session& session, const base::json::Value&) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    state->selection = Selection{};
    state->bump_revision();
    return base::json::Value();
}

namespace {

// The item case of "edit.clear": targets deleted (a selected graphic alone
// in content mode), never failing on them.
Result edit_menu_clear_items(Session& session, const base::json::Value& params) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    // Settled before the edit, which resets the selection. Items named in the parameters are
    // deleted whole even in content mode.
    const bool content_mode = state->selection.content && !edit_menu_names_ids(params);
    base::json::Object out;
    out.insert_or_assign("deleted", base::json::Value(static_cast<std::uint64_t>(ids->size())));
    // One target that still exists is enough to go on; without any, the edit is skipped, so no
    // undo entry appears for a step that did nothing.
    if (std::ranges::none_of(*ids, [&](ItemId id) { return state->doc->item(id) != nullptr; })) {
        // Nothing to delete: the document stays the snapshot it is.
        state->selection = Selection{};
        state->bump_revision();
        return base::json::Value(std::move(out));
    }
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<void, EngineError> {
        std::vector<ItemId> emptied;
        std::vector<ItemId> doomed;
        doomed.reserve(ids->size());
        for (ItemId id : *ids) {
            if (content_mode) {
                // Looked at through the read-only access first; item_mut is called just for an
                // item that is really going to change.
                const velmora_doc::item::Item* item = doc.item(id);
                if (item && std::holds_alternative<velmora_doc::item::Graphic>(item->content)) {
                    if (velmora_doc::item::Item* frame = doc.item_mut(id)) {
                        // Only the graphic goes: the frame stays in the document without content.
                        frame->content = velmora_doc::item::Unassigned{};
                    }
                    emptied.push_back(id);
                    continue;
                }
            }
            // Gathered first and removed in one call after the loop, so the document isn't losing
            // items while the ids are still being looked up.
            doomed.push_back(id);
        }
        (void)doc.remove_items(doomed);
        // The old selection names items that are gone. The frames that were merely emptied still
        // exist and are selected again.
        sel = Selection{};
        sel.items = std::move(emptied);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return base::json::Value(std::move(out));
}

}  // namespace

Result clear(Session& session, const base::json::Value& params) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // A caret counts as a text selection here, so while one is set the items are left alone unless
    // the call names them with `ids`.
    if (state->selection.text && !edit_menu_names_ids(params)) return text::delete_selection(session);
    return edit_menu_clear_items(session, params);
}

// copy_text has three outcomes: an error, text, or nothing. Only nothing leads on to the objects,
// which are put on the clipboard as a small document of their own.
Result copy(Session& session, const base::json::Value&) {
    auto text = copy_text(session);
    if (!text) return std::unexpected(text.error());
    if (*text) {
        base::json::Object out;
        out.insert_or_assign("text", base::json::Value(std::move(**text)));
        return base::json::Value(std::move(out));
    }
    auto clip = clip_doc(session);
    if (!clip) return std::unexpected(clip.error());
    // Reached once the clip has been made, so a failure above doesn't replace the objects copied
    // earlier.
    session.clipboard = base::Shared<Document>(std::move(*clip));
    // Notes which document the objects came from.
    session.clipboard_serial = session.active_doc()->serial;
    // The copied objects take the place of earlier text, so its source and links are dropped along
    // with it.
    session.clipboard_text.reset();
    session.clipboard_text_source.reset();
    session.clipboard_text_links.clear();
    return base::json::Value();
}

// Objects are cut in this one command (one undo entry "Cut"). They are
// deleted even beside a caret: copying took the items, so they go.
Result cut(Session& session, const base::json::Value& params) {
    // Copies before it deletes. If copying fails, the command ends here with the document
    // unchanged.
    auto text = copy_text(session);
    if (!text) return std::unexpected(text.error());
    if (*text) {
        // A failed deletion is passed on as the command's own result; the text is answered only
        // when it has really been taken out.
        if (auto deleted = text::delete_selection(session); !deleted) return deleted;
        base::json::Object out;
        out.insert_or_assign("text", base::json::Value(std::move(**text)));
        return base::json::Value(std::move(out));
    }
    auto clip = clip_doc(session);
    if (!clip) return std::unexpected(clip.error());
    session.clipboard = base::Shared<Document>(std::move(*clip));
    session.clipboard_serial = session.active_doc()->serial;
    // Calls the item case directly: clear would see a caret and delete text instead of the objects
    // just copied.
    return edit_menu_clear_items(session, params);
}

}  // namespace velmora_engine::cmd::edit
