/*
 * Describes the object library and conveyor commands in a fixed table and supplies the check that
 * tells whether a library is open. A row joins a command name to its parameter text, its flags and
 * a function that decides from the session whether the command is available. The rows for listing,
 * exporting, removing from and closing a library point at has_library; the others ask for a
 * document, a selection or nothing.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::library {
namespace {

// Designated initializers must follow the order in which CommandSpec declares its fields, and a
// field left out takes its default. Only library.place and conveyor.place set `undo`; both put an
// object into the document.
constexpr CommandSpec kLibrarySpecs[] = {
    {.name = "library.new",
     .label = "New Library",
     .menu = menus::kMenuFileNew,
     .params = "{path?} — an empty Object Library (saved to `path` when given)",
     .enabled = &cmd::always,
     .record = true},
    {.name = "library.open",
     .label = "Open Library",
     .params = "{path | json} → {items}",
     .enabled = &cmd::always,
     .record = true},
    {.name = "library.list",
     .label = "Library Items",
     .params = "{} → [{index, name, description}]",
     .enabled = &cmd::library::has_library},
    {.name = "library.json",
     .label = "Library Contents",
     .params = "{} → the library as JSON text (to save where there's no file system)",
     .enabled = &cmd::library::has_library},
    {.name = "library.add",
     .label = "Add Item",
     .params = "{name?, description?} — the selection → {index}",
     .enabled = &cmd::has_selection,
     .record = true},
    {.name = "library.place",
     .label = "Place Item",
     .params = "{index, spread?, x?, y?} — at its original position unless x/y (top-left) are given",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "library.remove",
     .label = "Delete Item",
     .params = "{index}",
     .enabled = &cmd::library::has_library,
     .record = true},
    {.name = "conveyor.collect",
     .label = "Collect",
     .params = "{ids? (default: the selection)} — each object onto the Content Collector conveyor → {count}",
     .enabled = &cmd::has_selection,
     .record = true},
    {.name = "conveyor.place",
     .label = "Place",
     .params = "{index? (0), spread?, x?, y?, keep?: bool (stay on the conveyor)} — the Content Placer: the collected object at x/y (top-left)",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "conveyor.list",
     .label = "Conveyor",
     .params = "{} → [name]",
     .enabled = &cmd::always},
    {.name = "conveyor.clear",
     .label = "Clear Conveyor",
     .params = "{}",
     .enabled = &cmd::always,
     .record = true},
    {.name = "library.close",
     .label = "Close Library",
     .params = "{}",
     .enabled = &cmd::library::has_library,
     .record = true},
};

}  // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const CommandSpec> specs() { return kLibrarySpecs; }

// An empty result means available; otherwise the error text carries the reason.
Availability has_library(const Session& session) {
    if (!session.library) return std::unexpected("no library open");
    return {};
}

}  // namespace velmora_engine::cmd::library
