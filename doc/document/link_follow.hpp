// Hyperlink sources that follow their words through text edits.
//
// A text source names byte offsets of its story; an edit of the story moves
// them as it moves the words they cover (story/text_journal.hpp). A source
// whose words were all removed, or whose story went, takes its hyperlink with
// it; so does an item source whose item the edit removed (a cut, a delete). Only the sources an edit left as they were are carried: a source the
// edit set itself (a new hyperlink, one moved to another story when frames
// were threaded) is already where it belongs.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "base/json/fwd.hpp"
#include "doc/document/document.hpp"

namespace velmora_doc {

// The story the steps lead to from `top` (a footnote's text, a cell's),
// `top` itself for no steps; null when a step names nothing there.
[[nodiscard]] const story::Story* nested_story(const story::Story& top, std::span<const hyperlink::StoryStep> steps);
[[nodiscard]] story::Story* nested_story_mut(story::Story& top, std::span<const hyperlink::StoryStep> steps);
// The story whose text a text source's range lies in; null when it is gone.
[[nodiscard]] const story::Story* source_story(const Document& doc, const hyperlink::TextSource& source);

// The offset in `story` of the mark of the note or table a step names; none
// when it names nothing there.
[[nodiscard]] std::optional<std::size_t> step_mark(const story::Story& story, const hyperlink::StoryStep& step);
// The step like `like` (the same cell of its table) into the note or table
// whose mark stands at `mark` of `story`; none when no such mark stands there.
[[nodiscard]] std::optional<hyperlink::StoryStep> step_at_mark(const story::Story& story, std::size_t mark,
                                                               const hyperlink::StoryStep& like);

// Text in transit names a note or table of its own by place, not by id (a
// paste gives them new ids): the number of the same marks before its mark in
// the stretch of text that holds it, 0 for the first.
//
// The place of the mark of the note or table `step` names among the same
// marks in [from, to) of `story`; none when its mark lies elsewhere.
[[nodiscard]] std::optional<std::uint64_t> step_place(const story::Story& story, const hyperlink::StoryStep& step,
                                                      std::size_t from, std::size_t to);
// `like` (the same cell of its table) naming its note or table by `place`.
[[nodiscard]] hyperlink::StoryStep step_by_place(const hyperlink::StoryStep& like, std::uint64_t place);
// The step into the note or table that `by_place` names by place among the
// marks in [from, to) of `story`, by its id there; none when there is none.
[[nodiscard]] std::optional<hyperlink::StoryStep> step_from_place(const story::Story& story, std::size_t from,
                                                                  std::size_t to, const hyperlink::StoryStep& by_place);

struct FollowedLinks {
    std::vector<Hyperlink> kept;     // the new list, in its order
    std::vector<Hyperlink> removed;  // as they stood before the edit
};

// The hyperlinks of `after` carried through the text edits that lead from
// `before` to it, without those whose item went; nothing when no source
// moves and none goes.
[[nodiscard]] std::optional<FollowedLinks> follow_text_edits(const Document& before, const Document& after);

// Names `removed` ({"id", "name"} each) in a command's reply under
// "removedHyperlinks", after any it names already; a reply of null becomes an
// object. False when the reply is something else and cannot hold them. Built
// with the codecs (doc/codec/replies.cpp).
bool name_removed_hyperlinks(base::json::Value& reply, std::span<const Hyperlink> removed);

}  // namespace velmora_doc
