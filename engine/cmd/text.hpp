// The text module's shared operations: what a formatting command acts on and
// how attributes reach the text, the typing format held at a bare caret,
// typing and deleting, caret steps over UTF-8 story text, and the story
// lookups the text, style, colour, find/change, clipboard and export commands
// share. The command table is in text.cpp; the operations are split by topic
// over text_format.cpp, text_typing.cpp, text_caret.cpp and text_story.cpp.
//
// Offsets are UTF-8 byte offsets into the text that a selection's story and
// cell designate: the story's own text, a footnote's (cell table all ones,
// the footnote id in the row) or a table cell's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "compose/flow/composed_story.hpp"
#include "doc/story/story.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::text {

using velmora_doc::story::CharFormat;
using velmora_doc::story::Story;

// --- the text a selection designates ---------------------------------------

// The story holding the text of a story id and optional cell address: the
// story itself, the footnote (table all ones, id in the row) or the table
// cell; null when any part is missing or outside the grid.
[[nodiscard]] const Story* text_story(const Document& doc, StoryId story, const std::optional<CellAddr>& cell);
// The same for writing (copy-on-write of the story, table or note on the way).
[[nodiscard]] Story* text_story_mut(Document& doc, StoryId story, const std::optional<CellAddr>& cell);

// --- targets and formatting ---------------------------------------------------

// One stretch of text a formatting command acts on; start ≤ end, equal for a caret.
struct Target {
    std::optional<CellAddr> cell;
    StoryId story = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const Target&, const Target&) = default;
};

// The table-cell selection's cells, else the whole stories of the selected
// text frames (without a text selection), else the text selection's range.
[[nodiscard]] std::vector<Target> format_targets(const Session& session);
// Character attributes (a JSON object) onto the targets; at a bare caret in
// text, into the typing format instead. Errors name "type.char".
Result format_chars(Session& session, const base::json::Value& attrs);
void apply_char_attrs(Document& doc, std::span<const Target> targets, const velmora_doc::attrs::CharAttrs& attrs,
                      std::span<const std::string> cleared);
std::expected<void, EngineError> validate_char_fill(const Document& doc, const velmora_doc::attrs::CharAttrs& attrs,
                                                    std::string_view command);
// Paragraph attributes onto every paragraph the targets touch. Errors name "type.para".
Result format_paras(Session& session, const base::json::Value& attrs);

// The session's typing format when it is valid for the active text selection.
[[nodiscard]] const TypingFormat* typing_format(const Session& session);
void apply_typing_format(velmora_doc::attrs::CharAttrs& attrs, const TypingFormat& format);
void rename_typing_swatch(Session& session, std::string_view old_name, std::string_view new_name);
// The character format in effect at a target (unresolved: style name and overrides).
std::expected<CharFormat, EngineError> effective_char_format(const Session& session, const Target& target);
// "type.sizeUp" / "type.sizeDown": the size at the selection plus `step`, within 0.1 to 1296 pt.
Result step_size(Session& session, double step);

// "type.selectionAttrs": the styles and resolved attributes at the selection.
Result selection_attrs(Session& session, const base::json::Value& params);
// One line of at most 60 characters of a selected text.
[[nodiscard]] std::string selected_text_preview(std::string_view text);

// --- typing and deleting --------------------------------------------------------

// Opening double, closing double, opening single, closing single.
using QuoteMarks = std::array<char32_t, 4>;
[[nodiscard]] QuoteMarks quote_marks(std::optional<std::string_view> language);
// A break character and its line feed go together: a one-character range on
// either half is widened over both.
[[nodiscard]] std::pair<std::size_t, std::size_t> with_break_pair(const velmora_doc::story::ChunkedText& text,
                                                                  std::size_t start, std::size_t end);
// Whether the offset stands in an empty paragraph that a line feed ends.
[[nodiscard]] bool empty_para_mark(const Story& story, std::size_t offset);
// The selected text deleted (or marked deleted while changes are tracked);
// the clear and cut commands' deletion.
Result delete_selection(Session& session);

// --- caret steps -------------------------------------------------------------------

// Word characters: Unicode alphabetic or numeric, U+0027 and U+2019.
[[nodiscard]] bool is_word_char(char32_t c);
[[nodiscard]] std::size_t next_char(const velmora_doc::story::ChunkedText& text, std::size_t pos);
[[nodiscard]] std::size_t prev_char(const velmora_doc::story::ChunkedText& text, std::size_t pos);
[[nodiscard]] std::size_t next_word(const velmora_doc::story::ChunkedText& text, std::size_t pos);
[[nodiscard]] std::size_t prev_word(const velmora_doc::story::ChunkedText& text, std::size_t pos);
// The composition of the story, footnote or table cell that holds a selection's text.
[[nodiscard]] velmora_compose::SharedComposed text_composition(velmora_compose::SharedComposed composed,
                                                               const std::optional<CellAddr>& cell);

// --- stories ---------------------------------------------------------------------------

// The story a story command addresses: `story`, else the story of `frame`,
// else of the first selected item, else of the text selection.
[[nodiscard]] std::optional<StoryId> story_of(const Session& session, const base::json::Value& params);
// Sets the vertical flag of the listed stories (ids naming no story are skipped).
void set_story_direction(Document& doc, std::span<const StoryId> stories, bool vertical);

// --- handlers of the command table ------------------------------------------------------

Result insert(Session& session, const base::json::Value& params);
Result delete_text(Session& session, const base::json::Value& params);
Result compose_text(Session& session, const base::json::Value& params);
Result move_caret(Session& session, const base::json::Value& params);
Result story_get(Session& session, const base::json::Value& params);
Result story_set_text(Session& session, const base::json::Value& params);
Result story_replace_range(Session& session, const base::json::Value& params);
Result story_set_direction(Session& session, const base::json::Value& params);
Result story_direction(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::text
