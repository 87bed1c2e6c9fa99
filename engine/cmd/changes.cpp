#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::changes {
namespace {

constexpr CommandSpec kChangesSpecs[] = {
    {.name = "changes.track",
     .label = "Track Changes",
     .menu = menus::kMenuTypeTrackChanges,
     .params = "{on?: bool (default: toggle)}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "changes.list",
     .label = "Changes",
     .params = "{} → [{story, start, end, kind: inserted|deleted, text}]",
     .enabled = &cmd::has_doc},
    {.name = "changes.accept",
     .label = "Accept Change",
     .params = "{story, start} — the change at that position",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "changes.reject",
     .label = "Reject Change",
     .params = "{story, start} — the change at that position",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "changes.acceptAll",
     .label = "Accept All Changes",
     .menu = menus::kMenuTypeTrackChanges,
     .params = "{story?} — deleted text goes, added text stays",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "changes.rejectAll",
     .label = "Reject All Changes",
     .menu = menus::kMenuTypeTrackChanges,
     .params = "{story?} — added text goes, deleted text comes back",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kChangesSpecs; }

}  // namespace velmora_engine::cmd::changes
