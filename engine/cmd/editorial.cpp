/*
 * Declares the commands for notes in story text as one constant table, which specs() hands out.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::editorial {
namespace {

// Only note.new depends on a text position; edit, delete and convert name their note by story and
// id and need just an open document. note.list sets neither .record nor .undo, as it only reports.
constexpr CommandSpec kEditorialSpecs[] = {
    {.name = "note.new",
     .label = "New Note",
     .menu = menus::kMenuTypeNotes,
     .params = "{text, author?} — at the insertion point → {story, id}",
     .enabled = &cmd::has_text,
     .record = true,
     .undo = true},
    {.name = "note.edit",
     .label = "Edit Note",
     .params = "{story, id, text?, author?}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "note.delete",
     .label = "Delete Note",
     .menu = menus::kMenuTypeNotes,
     .params = "{story, id}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "note.convertToText",
     .label = "Convert Note to Text",
     .menu = menus::kMenuTypeNotes,
     .params = "{story, id} — the note's text replaces its anchor",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "note.list",
     .label = "Notes",
     .params = "{} → [{story, id, at, author, text}] in story order",
     .enabled = &cmd::has_doc},
};

}  // namespace

// The span points at a constant with static lifetime, so callers may keep it.
std::span<const CommandSpec> specs() { return kEditorialSpecs; }

}  // namespace velmora_engine::cmd::editorial
