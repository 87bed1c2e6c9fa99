/*
 * Declares the commands that list, create and delete a document's custom stroke styles, as
 * constant data that specs() exposes to the registry.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::strokes {
namespace {

// The name is what ties these together: strokeStyle.new defines it, object.stroke refers to it and
// strokeStyle.delete takes it. Band values are fractions of the stroke weight and scale with it,
// while pattern values are in points.
constexpr CommandSpec kStrokesSpecs[] = {
    {.name = "strokeStyle.list",
     .label = "Stroke Styles",
     .params = "{} → [{name, kind}]",
     .enabled = &cmd::has_doc},
    {.name = "strokeStyle.new",
     .label = "New Stroke Style…",
     .menu = menus::kMenuObjectStrokeStyles,
     .params = "{name, type: stripes|dash|dot, bands?: [[start, width] (fractions of the weight)], pattern?: [dash, gap, …] (pt)} — apply with object.stroke {type: {kind: \"style\", name}}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "strokeStyle.delete",
     .label = "Delete Stroke Style",
     .params = "{name} — strokes using it become solid",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kStrokesSpecs; }

}  // namespace velmora_engine::cmd::strokes
