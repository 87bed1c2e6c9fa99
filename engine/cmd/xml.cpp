/*
 * Declares the commands for XML tags, structure, DTD, export and import, with the two checks that
 * ask for a loaded DTD. Session::dispatch runs an entry's check before the command and turns a
 * refusal into an error, while CommandSpec::info shows the same text as the disabled reason. The
 * record and undo flags decide what dispatch does around the command.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::xml {
namespace {

constexpr CommandSpec kXmlSpecs[] = {
    {.name = "xml.tags",
     .label = "Tags",
     .params = "{} → {root, tags: [{name, color}], styleMap: [[style, tag]], dtd: bool}",
     .enabled = &cmd::has_doc},
    {.name = "xml.newTag",
     .label = "New Tag",
     .menu = menus::kMenuWindowUtilitiesTags,
     .params = "{name, color?: [r, g, b]}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "xml.deleteTag",
     .label = "Delete Tag",
     .params = "{name} — tagged objects are untagged",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "xml.tagText",
     .label = "Tag Text",
     .params = "{tag | null (untag)} — the selected text becomes an inline element",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "xml.tag",
     .label = "Tag Frame",
     .params = "{tag (made if new), ids? (default: the selection)} — `tag: null` untags",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "xml.mapStyle",
     .label = "Map Styles to Tags",
     .params = "{style: paragraph style, tag | null} — that style's paragraphs export as `<tag>` elements and import back with it",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "xml.structure",
     .label = "Structure",
     .params = "{} → {root, elements: [{tag, id, kind, text?}]} in reading order",
     .enabled = &cmd::has_doc},
    {.name = "file.exportXml",
     .label = "Export XML…",
     .menu = menus::kMenuFile,
     .params = "{path?} — the tagged content in reading order → {path, bytes} (no path: {text})",
     .enabled = &cmd::has_doc,
     .record = true},
    {.name = "xml.loadDtd",
     .label = "Load DTD…",
     .menu = menus::kMenuWindowUtilitiesTags,
     .params = "{path | text} — keep the DTD for validation and add a tag for each declared element; the root takes the first element's name unless already named → {elements}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "xml.deleteDtd",
     .label = "Delete DTD",
     .params = "{}",
     .enabled = &cmd::xml::has_dtd,
     .record = true,
     .undo = true},
    {.name = "xml.validate",
     .label = "Validate from Root Element",
     .params = "{} — check the structure (as exported) against the loaded DTD → {valid, problems: [{path, message}]}",
     .enabled = &cmd::xml::needs_dtd},
    {.name = "file.importXml",
     .label = "Import XML…",
     .menu = menus::kMenuFile,
     .params = "{path | text} — each element's content goes into the next text frame with that tag (child elements of mapped tags become paragraphs in their style) → {placed, unmatched}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kXmlSpecs; }

// Gates xml.deleteDtd, which has nothing to remove without a DTD.
Availability has_dtd(const Session& session) {
    const DocState* state = session.active_doc();
    // An empty dtd string counts as none loaded. The null test must stay first, because the rest
    // reads through state; no open document therefore gives this reason too.
    if (!state || state->doc->xml->dtd.empty()) return std::unexpected("no DTD loaded");
    return {};
}

// The same test as has_dtd with another reason, telling the user of xml.validate what to do; a
// change to what counts as loaded belongs in both.
Availability needs_dtd(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state || state->doc->xml->dtd.empty()) return std::unexpected("load a DTD first");
    return {};
}

}  // namespace velmora_engine::cmd::xml
