// Tracked changes: deleted text stays in the story marked "deleted", inserted
// text is marked "inserted", until a reviewer accepts or rejects each change.
// The marks are the `change` member of the runs' character overrides.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "doc/attrs/char_enums.hpp"
#include "doc/story/story.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/document.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::changes {

// Deletes [start, end) of a story while changes are tracked (offsets on
// character starts within the text): tracked insertions inside the range go
// for good, the rest is marked deleted. Answers the offset just after the
// text now marked deleted (start when nothing is left marked).
std::size_t mark_deleted(velmora_doc::story::Story& story, std::size_t start, std::size_t end);

// The body of "changes.accept" (accept true) and "changes.reject".
Result one(Session& session, const base::json::Value& params, bool accept);

// Accepts or rejects every change of the stories of the story map (only the
// story `story` when given); limits a text selection to its story's text.
// Answers the number of changes resolved.
std::size_t all(Document& doc, Selection& sel, std::optional<StoryId> story, bool accept);

// Accepts or rejects every change of one story; answers how many it had.
std::size_t resolve(velmora_doc::story::Story& story, bool accept);

// The byte ranges [start, end) of the runs that carry exactly `mark`, the
// last first.
std::vector<std::pair<std::size_t, std::size_t>> ranges(std::span<const velmora_doc::story::Story::RunSpan> runs,
                                                        velmora_doc::attrs::ChangeMark mark);

}  // namespace velmora_engine::cmd::changes
