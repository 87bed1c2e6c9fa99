#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::interchange {
namespace {

constexpr CommandSpec kInterchangeSpecs[] = {
    {.name = "file.exportIdml",
     .label = "Export IDML…",
     .params = "{path?, embedImages?: true} — writes an IDML package to `path`, or returns {base64} without a path",
     .enabled = &cmd::has_doc},
    {.name = "file.openIdml",
     .label = "Open IDML",
     .params = "{path | base64, name?} — opens an IDML package as a new document (linked images are read next to the file or from its Links/ folder; the fonts in a `Document Fonts` folder beside it load first) → {index, documentFonts, warnings: package parts missing, font files skipped}",
     .enabled = &cmd::always,
     .record = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kInterchangeSpecs; }

}  // namespace velmora_engine::cmd::interchange
