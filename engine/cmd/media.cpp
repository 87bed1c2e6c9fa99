/*
 * Supplies the registry entries that set and read the playback options and poster of placed media;
 * both need a selection.
 */
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::media {
namespace {

constexpr CommandSpec kMediaSpecs[] = {
    {.name = "media.options",
     .label = "Media Options",
     .params = "{ids?, playOnPageLoad?, loop?, controls?, poster?: {path | base64+name} | null (placeholder)} — for placed video and sound",
     .enabled = &cmd::has_selection,
     .record = true,
     .undo = true},
    {.name = "media.get",
     .label = "Media",
     .params = "{id?} → {kind, name, playOnPageLoad, loop, controls, poster}",
     .enabled = &cmd::has_selection},
};

}  // namespace

// The span views the constant table above, which has static storage, so callers may keep it
// without copying.
std::span<const CommandSpec> specs() { return kMediaSpecs; }

}  // namespace velmora_engine::cmd::media
