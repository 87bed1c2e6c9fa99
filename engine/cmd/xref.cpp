/*
 * Declares the commands for cross-references, their formats and text anchors, plus the check for a
 * caret in story text. The two commands that place something at the insertion point use that
 * check; the others ask for has_doc. Listing commands set neither record nor undo, so
 * Session::dispatch neither logs them nor gives them an undo step.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::xref {
namespace {

// Positions differ in kind: xref.insert can name its destination by story and a 0-based para,
// while xref.setFormat picks an existing reference by story and index, so it needs no insertion
// point.
constexpr CommandSpec kXrefSpecs[] = {
    {.name = "xref.insert",
     .label = "Insert Cross-Reference…",
     .menu = menus::kMenuTypeHyperlinksCrossReferences,
     .params = "{anchor? | paragraph?: text to find (first paragraph containing it) | story? + para? (0-based), format?: name (default Full Paragraph & Page Number)} — at the insertion point; the text updates itself as the destination moves",
     .enabled = &cmd::xref::in_story_text,
     .record = true,
     .undo = true},
    {.name = "anchor.create",
     .label = "New Hyperlink Destination…",
     .menu = menus::kMenuTypeHyperlinksCrossReferences,
     .params = "{name} — a text anchor at the insertion point",
     .enabled = &cmd::xref::in_story_text,
     .record = true,
     .undo = true},
    {.name = "xref.list",
     .label = "Cross-References",
     .params = "{} → [{story, pos, target, format, text}]",
     .enabled = &cmd::has_doc},
    {.name = "anchor.list",
     .label = "Text Anchors",
     .params = "{} → [{id, name, story, pos, page}]",
     .enabled = &cmd::has_doc},
    {.name = "xref.formats",
     .label = "Cross-Reference Formats",
     .params = "{} → [{name, definition}]",
     .enabled = &cmd::has_doc},
    {.name = "xref.defineFormat",
     .label = "Define Cross-Reference Format…",
     .menu = menus::kMenuTypeHyperlinksCrossReferences,
     .params = "{name, definition} — building blocks: <fullPara />, <paraText />, <paraNum />, <pageNum />, <txtAnchrName />, <chapNum />, <fileName />, <partialPara delim=\":\" includeDelim=\"false\" />; creates or replaces",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "xref.setFormat",
     .label = "Set Cross-Reference Format",
     .params = "{story, index, format}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kXrefSpecs; }

// Tests from the outside in, so the reason names the first thing lacking: a document, then an
// insertion point, then a place in story text.
Availability in_story_text(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    if (!state->selection.text) return std::unexpected("no text insertion point");
    // Reads through selection.text, so it must follow the test above. A caret inside a table cell
    // has cell set and is refused here.
    if (state->selection.text->cell) return std::unexpected("cross-references go in story text (not table cells or footnotes yet)");
    return {};
}

}  // namespace velmora_engine::cmd::xref
