/*
 * Publishes the commands that list a document's fonts and replace one font by another, as a
 * constant table read through `specs()`.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::fonts {
namespace {

// Replacing changes the document, so it sets `record` and `undo`, which listing leaves at their
// defaults; designators must keep the member order of `CommandSpec`.
constexpr CommandSpec kFontsSpecs[] = {
    {.name = "font.list",
     .label = "Fonts in Document",
     .params = "{} → [{family, style, characters, missing, styleMissing, source: bundled|installed|document|added (null when missing)}] (missing first)",
     .enabled = &cmd::has_doc},
    {.name = "font.replace",
     .label = "Find/Replace Font…",
     .menu = menus::kMenuType,
     .params = "{family, style?, toFamily, toStyle?, redefineStyles?: true} — replaces the font in text and (by default) in paragraph and character styles",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kFontsSpecs; }

}  // namespace velmora_engine::cmd::fonts
