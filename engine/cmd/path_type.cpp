/*
 * Describes two recorded, undoable type commands in a constant table and hands it out through
 * `specs()`. Both share the `cmd::has_doc` availability check, and only the options command names
 * a menu.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::path_type {
namespace {

constexpr CommandSpec kPathTypeSpecs[] = {
    {.name = "type.onPath",
     .label = "Type on a Path",
     .params = "{id: path, text?, start?: distance along the path, flip?, align?: baseline|ascender|descender|center} → {story} — the text cursor goes into it",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "type.pathOptions",
     .label = "Type on a Path Options…",
     .menu = menus::kMenuTypeTypeOnAPath,
     .params = "{id?, start?, end?: distance along the path or null (the path's end), flip?, align?: baseline|ascender|descender|center, delete?: true (Delete Type from Path)} — start and end are the brackets: start ≤ end, both on the path",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

// The span views a namespace-scope constexpr array, so it stays valid for the whole run and owns
// nothing.
std::span<const CommandSpec> specs() { return kPathTypeSpecs; }

}  // namespace velmora_engine::cmd::path_type
