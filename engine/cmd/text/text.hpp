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
// The steps from a story into the text a cell address names, as a text
// hyperlink source holds them (none for the story's own text), and back (none
// for steps no selection can name).
[[nodiscard]] std::vector<velmora_doc::hyperlink::StoryStep> cell_steps(const std::optional<CellAddr>& cell);
[[nodiscard]] std::optional<std::optional<CellAddr>> steps_cell(std::span<const velmora_doc::hyperlink::StoryStep> steps);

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
// The run read at a target: for a range the one holding its first byte; at a
// caret the one holding the character before it (the first run at 0); past
// all runs the last; null without runs.
[[nodiscard]] const velmora_doc::story::CharRun* run_at_target(const Story& story, std::uint64_t start,
                                                               std::uint64_t end);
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
// Whether removing [start, end) would take away a paragraph mark between a
// table's paragraph and a neighbour, which would join text to the table's
// paragraph (where only the table is drawn).
[[nodiscard]] bool joins_table_paragraph(const Story& story, std::size_t start, std::size_t end);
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


// --- hit testing, selection by unit, caret placement and text drag -------------

// A point hit in a frame's text: the frame's story, the byte offset in the text
// the cell names (the story's own, a table cell's, or a footnote's when the
// cell's table is kFootnoteTable and its row the footnote id).
struct TextHitResult {
    StoryId story = 0;
    std::uint64_t offset = 0;
    std::optional<CellAddr> cell;
};
// A per-line hit function of the composer: `velmora_compose::hit` (nearest
// caret position) or `velmora_compose::hit_char` (nearest character start).
using LineHitFn = std::optional<std::size_t> (*)(const velmora_compose::ComposedStory&, std::size_t, double, double);
// The text under a spread point of a text frame (searched in the document
// spreads, then the parent spreads); none when the item is not a text frame
// or its story has no composed text for it.
[[nodiscard]] std::optional<TextHitResult> hit_byte_with(const Session& session, ItemId frame, LineHitFn hit,
                                                         double x, double y);
// Byte ranges of the unit around a position of a text.
[[nodiscard]] std::pair<std::size_t, std::size_t> word_or_spaces_at(const velmora_doc::story::ChunkedText& text,
                                                                    std::size_t pos);
[[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> line_at(const velmora_compose::ComposedStory& composed,
                                                                         std::size_t pos);
[[nodiscard]] std::pair<std::size_t, std::size_t> para_bounds(const velmora_doc::story::ChunkedText& text,
                                                              std::size_t pos);
[[nodiscard]] std::pair<std::size_t, std::size_t> sentence_bounds(const velmora_doc::story::ChunkedText& text,
                                                                  std::size_t pos);
Result select_word(Session& session, const base::json::Value& params);
Result select_unit(Session& session, const base::json::Value& params);
Result select_sentence(Session& session, const base::json::Value& params);
Result select_paragraph(Session& session, const base::json::Value& params);
Result select_story(Session& session, const base::json::Value& params);
Result select_range(Session& session, const base::json::Value& params);
// Press, drag and release of the type tool.
Result place(Session& session, const base::json::Value& params, bool extend);
Result place_caret(Session& session, const base::json::Value& params);
Result extend_to(Session& session, const base::json::Value& params);
Result release(Session& session, const base::json::Value& params);

// --- change case ------------------------------------------------------------------

enum class CaseKind : std::uint8_t { Upper, Lower, Title, Sentence };
// The replacement of every character of a text under a case, one per character.
[[nodiscard]] std::vector<std::string> case_map(std::string_view text, CaseKind kind);
Result change_case(Session& session, const base::json::Value& params);

// --- style links, OpenType features, warichu, colours, placeholder text -------------

Result break_link(Session& session, const base::json::Value& params);
Result link_style(Session& session, const base::json::Value& params, bool bold);
Result open_type_features(Session& session, const base::json::Value& params);
Result open_type(Session& session, const base::json::Value& params);
Result set_features(Session& session, const base::json::Value& params);
Result warichu_cmd(Session& session, const base::json::Value& params);
Result swap_fill_stroke(Session& session, const base::json::Value& params);
Result fill_placeholder(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::text
