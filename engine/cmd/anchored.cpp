/*
 * Declares the commands for anchored objects as a constant table, and hands it out through
 * specs(). The table only describes them: the names, labels, parameter texts and flags are here,
 * and the code that carries the commands out is not.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::anchored {
namespace {

// Every entry needs an open document. The three that change the text set `record` and `undo`;
// anchored.list only reports, so it leaves both at their defaults and names no menu. The
// initializers must keep the order in which CommandSpec declares its fields.
constexpr CommandSpec kAnchoredSpecs[] = {
    {.name = "anchored.insert",
     .label = "Insert Anchored Object…",
     .menu = menus::kMenuObjectAnchoredObject,
     .params = "{ids, story?, pos? (default: the text insertion point), position?: inline|aboveLine|custom, yOffset?, align?: left|center|right, spaceBefore?, spaceAfter?, xRelative?/yRelative?: anchor|textFrame|columnEdge|pageMargin|pageEdge, xOffset?, objectPoint?/refPoint?: 0..8, keepWithinColumn?} — moves the items into the text",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "anchored.options",
     .label = "Anchored Object Options…",
     .menu = menus::kMenuObjectAnchoredObject,
     .params = "{story?, index? (default: the object at the insertion point), position?: inline|aboveLine|custom, yOffset?, align?: left|center|right, spaceBefore?, spaceAfter?, xRelative?/yRelative?: anchor|textFrame|columnEdge|pageMargin|pageEdge, xOffset?, objectPoint?/refPoint?: 0..8, keepWithinColumn?}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "anchored.release",
     .label = "Release",
     .menu = menus::kMenuObjectAnchoredObject,
     .params = "{story?, index? (default: the object at the insertion point)} — puts the object back on the page where it is now and removes it from the text",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "anchored.list",
     .label = "Anchored Objects",
     .params = "{story?} → [{story, index, pos, position, size}]",
     .enabled = &cmd::has_doc},
};

}  // namespace

// The span points into the table, which lives as long as the program, so callers may keep it.
std::span<const CommandSpec> specs() { return kAnchoredSpecs; }

}  // namespace velmora_engine::cmd::anchored
