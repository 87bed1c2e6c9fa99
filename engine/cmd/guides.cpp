/*
 * Publishes the guide commands as a constant table that `specs()` exposes as a span. Adding,
 * moving, deleting and generating guides are marked for recording and undo, while listing is not.
 * Every entry is gated by `has_doc`.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::guides {
namespace {

// Moving and deleting name a guide by `page` and `index`, the pair that `guide.add` answers and
// `guide.list` reports, so a script can pass those results straight on.
constexpr CommandSpec kGuidesSpecs[] = {
    {.name = "guide.add",
     .label = "New Guide",
     .params = "{orientation: horizontal|vertical, position (spread coordinate), spread?, page? (index in the spread; default: the page under `at` or the position), at? (the other coordinate), spreadGuide?: bool, liquid?: bool (a liquid guide, as the Page tool draws from the rulers)} → {page, index}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "guide.move",
     .label = "Move Guide",
     .params = "{spread?, page, index, position}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "guide.delete",
     .label = "Delete Guide",
     .params = "{spread?, page, index}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "guide.deleteAll",
     .label = "Delete All Guides on Spread",
     .menu = menus::kMenuViewGridsGuides,
     .params = "{spread?}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "guide.list",
     .label = "Guides",
     .params = "{spread?} → [{page, index, orientation, position, spread}]",
     .enabled = &cmd::has_doc},
    {.name = "zavedu.createGuides",
     .label = "Create Guides…",
     .menu = menus::kMenuZavedu,
     .params = "{rows?: 0..1000, columns?: 0..1000, rowGutter?: 12, columnGutter?: 12, fitTo?: margins|page, removeExisting?: false, spread?, page? (index in the spread; default all pages)} — at most 10000 guides per command",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

// The table has static storage, so the span stays valid after the call returns.
std::span<const CommandSpec> specs() { return kGuidesSpecs; }

}  // namespace velmora_engine::cmd::guides
