/*
 * Publishes the index commands together with two availability checks of their own. Adding a
 * reference is gated by `in_story_text` and updating by `has_index`, while listing and generating
 * need just a document. A check returns either its default value, which allows the command, or the
 * text of its refusal.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::index {
namespace {

constexpr CommandSpec kIndexSpecs[] = {
    {.name = "index.addReference",
     .label = "New Page Reference…",
     .menu = menus::kMenuZaveduIndex,
     .params = "{topics?: [level 1..4] | topic?: \"Level 1 > Level 2\" (default: the selected text), sort?: [keys], range?: currentPage|toEndOfStory|suppressPageRange|nextParagraphs|see|seeAlso, paragraphs?: n, target?: topic for see/seeAlso} — a marker at the insertion point",
     .enabled = &cmd::index::in_story_text,
     .record = true,
     .undo = true},
    {.name = "index.list",
     .label = "Index Page References",
     .params = "{} → [{story, pos, topics, range, page}]",
     .enabled = &cmd::has_doc},
    {.name = "index.generate",
     .label = "Generate Index…",
     .menu = menus::kMenuZaveduIndex,
     .params = "{title?: \"Index\", sectionHeadings?: true, runIn?: false, page?: 1-based page for a new frame, rect?: [x0,y0,x1,y1]} — replaces the existing index → {story, entries}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "index.update",
     .label = "Update Index",
     .menu = menus::kMenuZaveduIndex,
     .params = "{} — regenerate the existing index",
     .enabled = &cmd::index::has_index,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kIndexSpecs; }

// The tests go from document to text selection to cell, and each pointer or optional is tested
// before the next line reads through it, so their order must stay.
Availability in_story_text(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    if (!state->selection.text) return std::unexpected("no text insertion point");
    // An insertion point inside a table cell is refused although it is a text selection.
    if (state->selection.text->cell) return std::unexpected("index markers go in story text");
    return {};
}

Availability has_index(const Session& session) {
    const DocState* state = session.active_doc();
    // Having no document gives the same message, and `||` keeps a null `state` from being read.
    if (!state || !state->doc->index) return std::unexpected("the document has no index");
    return {};
}

}  // namespace velmora_engine::cmd::index
