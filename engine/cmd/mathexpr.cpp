/*
 * Supplies the two registry entries for typeset LaTeX, one that places or edits an expression and
 * one that answers with SVG.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::mathexpr {
namespace {

// math.insert changes the document, so it sets record and undo; math.svg places nothing and leaves
// both, and the menu path, at their defaults.
constexpr CommandSpec kMathexprSpecs[] = {
    {.name = "math.insert",
     .label = "Insert Math Expression…",
     .menu = menus::kMenuType,
     .params = "{latex, size?: points (12), x?, y?, spread?} — at the text insertion point (inline), else as a frame; or {id, latex} to edit one",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "math.svg",
     .label = "Math Expression SVG",
     .params = "{latex, size?} → {svg, width, height} — typeset without placing",
     .enabled = &cmd::has_doc},
};

}  // namespace

std::span<const CommandSpec> specs() { return kMathexprSpecs; }

}  // namespace velmora_engine::cmd::mathexpr
