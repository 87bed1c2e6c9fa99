/*
 * Holds a constant table describing two document commands, packaging the document and copying its
 * placed files, and hands it out through specs(). Both entries rely on the same open-document test
 * and are recorded, but only the link copy is marked undoable. The span stays valid because the
 * table has static storage.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::package {
namespace {

constexpr CommandSpec kPackageSpecs[] = {
    {.name = "file.package",
     .label = "Package…",
     .menu = menus::kMenuFile,
     .params = "{dir: folder to create, idml?: true, pdf?: false, instructions?: text} — the document (its placed files relinked to Links/), Links/, the font files that draw its text in Document Fonts/ (fallback fonts included; unless their licence restricts it), an IDML copy, an optional PDF and a report → {dir, files, report}",
     .enabled = &cmd::has_doc,
     .record = true},
    {.name = "links.copyTo",
     .label = "Copy Link(s) To…",
     .params = "{dir, assets?: [asset ids] (default: all)} — write the placed files to `dir` and relink to the copies → {copied}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kPackageSpecs; }

}  // namespace velmora_engine::cmd::package
