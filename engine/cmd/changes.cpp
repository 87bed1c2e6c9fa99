#include "engine/cmd/modules.hpp"
#include "doc/story/story.hpp"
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

// The range is marked deleted and stays in the text; the answer is where the
// text after it begins. Tracked insertions inside the range are marked too
// for now: taking them out is part of reviewing changes.
std::size_t mark_deleted(velmora_doc::story::Story& story, std::size_t start, std::size_t end) {
    if (start >= end) return start;
    story.format_chars(start, end, [](velmora_doc::story::CharFormat& format) {
        format.over.change = velmora_doc::attrs::ChangeMark::Deleted;
    });
    return end;
}

}  // namespace velmora_engine::cmd::changes
