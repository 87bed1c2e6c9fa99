// The generated endnote story: a heading, then one numbered paragraph per
// endnote of the whole document, regenerated after every edit.
//
// Endnotes are numbered story by story in endnote order (story_order.hpp),
// within a story in the order of their marks, from the options' `startAt`.
// The endnote story itself takes no part in the order, so marks carried into
// it never number notes of their own.
//
// Marks in an endnote's text come along with their records: footnotes,
// endnotes and editorial notes take fresh ids in the endnote story, text
// anchors fresh ids of that story with their names kept, tables a fresh id
// and a paragraph of their own where two would share one; cross-references,
// index marks and anchored objects are shared as they are.
#pragma once

#include <vector>

#include "doc/document/document.hpp"

namespace velmora_doc::endnotes {

// The stories holding endnotes, in numbering order.
[[nodiscard]] std::vector<const story::Story*> endnote_order(const Document& doc);

// The endnote story's content as a new story with the given id; the
// document is not changed.
[[nodiscard]] story::Story endnote_text(const Document& doc, ids::StoryId id);

// Brings the story named by `endnote_story` up to date: the name is dropped
// when that story is gone; the story is replaced (keeping its frames, `rev`
// raised by one) only when what would be generated differs from it, so a
// document whose endnotes did not change is not touched at all.
void sync_endnote_story(Document& doc);

}  // namespace velmora_doc::endnotes
