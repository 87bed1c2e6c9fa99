/*
 * Describes the single caption command, which needs a selection, in a table that specs() hands
 * out.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::captions {
namespace {

// The outer braces in `params` enclose the parameter object, whereas {name}, {ppi} and the like
// are variables of the caption template and belong to its text.
constexpr CommandSpec kCaptionsSpecs[] = {
    {.name = "object.caption",
     .label = "Generate Static Caption",
     .menu = menus::kMenuObjectCaptions,
     .params = "{text?: template (default \"{name}\"; variables {name} {path} {altText} {label} {ppi} {dimensions} {format}), position?: below|above|left|right, offset? (pt, 0), height? (pt, 24), style?: paragraph style, live?: bool (kept current as the source changes), ids?} → {ids}",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kCaptionsSpecs; }

}  // namespace velmora_engine::cmd::captions
