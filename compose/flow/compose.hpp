// The composition run: one story set into the frames of its thread, paragraph
// by paragraph — each prepared (shaped, labelled, hyphenated), broken into
// lines, and its lines set into the current column, moving on through columns
// and frames — giving a composed story. A run is a pure function of its
// inputs: it reads the document and writes nothing but its result.
//
// Reuse. A `FlowMemo` kept beside a story's composed result lets the next run
// skip work: a paragraph whose text, formats and preparation context are
// unchanged is not shaped again, and one whose starting state (frame, column,
// vertical position, pending space) is unchanged as well is not broken or set
// again — its lines are taken over, their text offsets moved by however much
// the text before it grew or shrank. One that only starts higher or lower in
// the same column, where nothing there depends on the height, keeps its lines
// too, with their baselines worked out again. A run with a memo gives exactly
// the result of a run without one.
#pragma once

#include <cstddef>
#include <span>

#include "compose/flow/compose_options.hpp"
#include "compose/flow/frame_spec.hpp"

namespace velmora_compose {

// Composes the story of the document with the process's font database; the
// empty composed story carrying `story` when the document has no such story.
[[nodiscard]] ComposedStory compose_story(const velmora_doc::Document& doc, velmora_doc::ids::StoryId story,
                                          const ComposeOptions& options, FlowMemo* memo = nullptr);

// Composes a story into the frames described by `specs`.
[[nodiscard]] ComposedStory compose_with_db(const velmora_doc::Document& doc, const velmora_doc::story::Story& story,
                                            std::span<const FrameSpec> specs, const ComposeOptions& options,
                                            velmora_fonts::fontdb::FontDb& db, FlowMemo* memo = nullptr);

// Sets how many prepared items a memo keeps between runs for the runs started
// afterwards (0: the default bound), so that tests reach it with short stories.
void set_kept_items(std::size_t items);

// Composes a nested story (a cell's or a note's) one level deeper than the
// composition in hand; past the nesting limit (`kMaxComposeNesting`,
// table_place.hpp), the empty overset result.
[[nodiscard]] ComposedStory compose_nested(const velmora_doc::Document& doc, const velmora_doc::story::Story& story,
                                           std::span<const FrameSpec> specs, const ComposeOptions& options,
                                           velmora_fonts::fontdb::FontDb& db);

}  // namespace velmora_compose
