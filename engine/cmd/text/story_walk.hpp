// Changes to every text of a document: the stories of its story map and the
// stories nested in them (table cells, footnotes and endnotes, at any depth).
// Used where a name or a character must change wherever it stands (renaming
// a condition, deleting a text variable).
#pragma once

#include <cstddef>
#include <functional>

#include "doc/story/story.hpp"
#include "engine/document.hpp"

namespace velmora_engine::cmd::story_walk {

using StoryTest = std::function<bool(const velmora_doc::story::Story&)>;
using StoryChange = std::function<void(velmora_doc::story::Story&)>;

// Whether `wants` holds for the story or a story nested in it.
[[nodiscard]] bool any_wanted(const velmora_doc::story::Story& story, const StoryTest& wants);

// Calls `change` on every story for which `wants` holds, in story-id order,
// each story before the stories nested in it (cells of its tables by
// ascending table id, then its footnotes, then its endnotes). Only the
// stories on the way to a wanted one are made private to `doc`; every other
// story, table and note stays shared with earlier snapshots. Answers how many
// stories were changed. The walk is iterative, as stories nest to any depth.
std::size_t change_wanted(Document& doc, const StoryTest& wants, const StoryChange& change);

}  // namespace velmora_engine::cmd::story_walk
