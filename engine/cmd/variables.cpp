/*
 * Declares the commands that list, define, delete and insert text variables. Listing sets neither
 * record nor undo; the other three set both, so Session::dispatch first commits text still being
 * composed, as an undo step of its own.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::variables {
namespace {

// Entries without a menu, such as variables.delete, get an empty menu list from info().
// variables.insert is gated by has_text instead of has_doc, because it works at the insertion
// point.
constexpr CommandSpec kVariablesSpecs[] = {
    {.name = "variables.list",
     .label = "Text Variables",
     .params = "{} → [{index, name, type, …, value (page 1)}]",
     .enabled = &cmd::has_doc},
    {.name = "variables.define",
     .label = "Define Text Variable…",
     .menu = menus::kMenuTypeTextVariables,
     .params = "{name, type: custom|lastPageNumber|chapterNumber|fileName|creationDate|modificationDate|outputDate|runningHeader, text?, format?, style?, use?: firstOnPage|lastOnPage, character?, section?, extension?, before?, after?} — creates or replaces by name",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "variables.delete",
     .label = "Delete Text Variable",
     .params = "{name} — instances become plain text of their current value",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "variables.insert",
     .label = "Insert Variable",
     .menu = menus::kMenuTypeTextVariables,
     .params = "{name} — at the text insertion point",
     .enabled = &cmd::has_text,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kVariablesSpecs; }

}  // namespace velmora_engine::cmd::variables
