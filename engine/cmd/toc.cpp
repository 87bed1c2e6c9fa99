/*
 * Declares the commands that make, renew and preview a table of contents, plus the check that
 * gates renewing. Session::dispatch calls that check before the command runs, and
 * CommandSpec::info calls it to fill in the enabled state and reason.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::toc {
namespace {

// toc.entries sets neither record nor undo, so running it leaves composed text and a merge preview
// untouched.
constexpr CommandSpec kTocSpecs[] = {
    {.name = "toc.generate",
     .label = "Table of Contents…",
     .menu = menus::kMenuZavedu,
     .params = "{entries: [{style, level?: 1 (1-9), entryStyle?: paragraph style of its entries (default \"TOC Level n\"), pageNumber?: \"after\"|\"before\"|\"none\", separator?: text between entry and number (default a tab)}] | styles: [names] (levels 1, 2, …), title?: \"Contents\", titleStyle?: paragraph style of the title (default \"TOC Title\"), pageNumbers?: true, replace?: true (regenerate the existing table of contents in place; false makes a new frame), page?: 1-based page for a new frame (its margins), rect?: [x0,y0,x1,y1] (spread coords)} → {story, entries}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "toc.update",
     .label = "Update Table of Contents",
     .menu = menus::kMenuZavedu,
     .params = "{} — regenerate the existing table of contents",
     .enabled = &cmd::toc::has_toc,
     .record = true,
     .undo = true},
    {.name = "toc.entries",
     .label = "Table of Contents Entries",
     .params = "{entries | styles} → [{level, text, page}] without changing the document",
     .enabled = &cmd::has_doc},
};

}  // namespace

std::span<const CommandSpec> specs() { return kTocSpecs; }

// Gates toc.update alone; toc.generate asks for has_doc, so a first table can still be made.
Availability has_toc(const Session& session) {
    const DocState* state = session.active_doc();
    // The null test must come first, as doc is read through state.
    if (!state || !state->doc->toc) return std::unexpected("the document has no table of contents");
    return {};
}

}  // namespace velmora_engine::cmd::toc
