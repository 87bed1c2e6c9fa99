/*
 * Declares the endnote commands as one constant table, which specs() hands out.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::endnotes {
namespace {

// Insert needs a text position, while edit and delete name the endnote by story and id. The list
// command sets neither .record nor .undo. The options command sets both, and because its
// parameters are all optional, that also holds for a call that passes none.
constexpr CommandSpec kEndnotesSpecs[] = {
    {.name = "endnote.insert",
     .label = "Insert Endnote",
     .menu = menus::kMenuType,
     .params = "{text?} — a reference at the insertion point; the first one makes the endnote frame on a new last page → {story, id, frame}",
     .enabled = &cmd::has_text,
     .record = true,
     .undo = true},
    {.name = "endnote.edit",
     .label = "Edit Endnote",
     .params = "{story, id, text}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "endnote.delete",
     .label = "Delete Endnote",
     .params = "{story, id} — removes the reference and its text",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "endnote.list",
     .label = "Endnotes",
     .params = "{} → [{story, id, number, text}] in numbering order",
     .enabled = &cmd::has_doc},
    {.name = "endnote.options",
     .label = "Document Endnote Options…",
     .menu = menus::kMenuType,
     .params = "{style?: arabic|upperRoman|lowerRoman|upperLetters|lowerLetters, startAt?, prefix?, suffix?, heading?, headingStyle?, paraStyle?, separator?} → the options",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

// The table has static lifetime, so the returned span stays valid while the program runs.
std::span<const CommandSpec> specs() { return kEndnotesSpecs; }

}  // namespace velmora_engine::cmd::endnotes
