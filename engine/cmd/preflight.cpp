/*
 * Declares the preflight command as a constant table that specs() hands out as a view.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::preflight {
namespace {

constexpr CommandSpec kPreflightSpecs[] = {
    {.name = "preflight.run",
     .label = "Preflight Document",
     .menu = menus::kMenuWindowOutputPreflight,
     .params = "{minPpi?: 150} → issues [{severity, kind, message, item?, page?}]",
     .enabled = &cmd::has_doc},
};

}  // namespace

// The span points into a static array, so it stays valid after the call.
std::span<const CommandSpec> specs() { return kPreflightSpecs; }

}  // namespace velmora_engine::cmd::preflight
