/*
 * Describes the colour management commands in a constant table that specs() hands out as a span.
 */
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::colorsettings {
namespace {

// Every row is enabled at all times, so whatever carries these commands out must cope with no
// document being open. color.convert leaves `record` unset, unlike the two others, and no row sets
// `undo`.
constexpr CommandSpec kColorsettingsSpecs[] = {
    {.name = "color.settings",
     .label = "Color Settings",
     .params = "{rgb?: working RGB profile, cmyk?: working CMYK profile, intent?: perceptual|relative|saturation|absolute, bpc?: bool} → {rgb, cmyk, intent, bpc, profiles}",
     .enabled = &cmd::always,
     .record = true},
    {.name = "color.loadProfile",
     .label = "Load Profile…",
     .params = "{path} — an ICC profile (.icc/.icm) to use as a working space or proof target",
     .enabled = &cmd::always,
     .record = true},
    {.name = "color.convert",
     .label = "Convert Color",
     .params = "{color: {model: rgb, r, g, b} | {model: cmyk, c, m, y, k} | {model: gray, k}, to: rgb|cmyk|gray|lab} — through the working spaces",
     .enabled = &cmd::always},
};

}  // namespace

std::span<const CommandSpec> specs() { return kColorsettingsSpecs; }

}  // namespace velmora_engine::cmd::colorsettings
