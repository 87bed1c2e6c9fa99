/*
 * Declares the commands for finding and changing text and objects, with their menus, parameters
 * and the condition under which they are offered.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::find {
namespace {

// Each entry needs an open document. The two change commands set `undo` because they alter it.
// `find.objects` and `find.next` are recorded but not undoable, and `find.find`, which returns
// matches, sets neither flag.
constexpr CommandSpec kFindSpecs[] = {
    {.name = "find.objects",
     .label = "Find Object",
     .params = "{fill?, stroke?: swatch, strokeWeight?, opacity? (0–1), kind?: text|graphic|shape|line|group, layer?, label?, select?: bool (default true)} → {ids} — Find/Change › Object, through the document",
     .enabled = &cmd::has_doc,
     .record = true},
    {.name = "find.changeObjects",
     .label = "Change All (Object)",
     .params = "{…find.objects criteria, change: {fill?, stroke?, strokeWeight?, opacity?}} → {changed}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "find.find",
     .label = "Find",
     .menu = menus::kMenuEditFindChange,
     .params = "{find, grep?: bool, caseSensitive?: bool, wholeWord?: bool, scope?: document|story|selection, story?} → matches [{story, start, end, text}]",
     .enabled = &cmd::has_doc},
    {.name = "find.change",
     .label = "Change All",
     .menu = menus::kMenuEditFindChange,
     .params = "{find, change, grep?, caseSensitive?, wholeWord?, scope?, story?, first?: bool (change only the first match), attrs?: {character attributes applied to changed text}} → {count}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Alt+F",
     .name = "find.next",
     .label = "Find Next",
     .menu = menus::kMenuEdit,
     .params = "{find, grep?, caseSensitive?, wholeWord?, scope?: document|story|selection, story?} — Selection starts at its original beginning; later calls advance within the scope",
     .enabled = &cmd::has_doc,
     .record = true},
};

}  // namespace

// The span points into a constant array with static storage, so it stays valid for the whole run
// of the program and callers need not copy the entries.
std::span<const CommandSpec> specs() { return kFindSpecs; }

}  // namespace velmora_engine::cmd::find
