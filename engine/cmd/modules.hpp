// The command modules: each contributes its list of registry entries, in its
// own order, and the availability predicates of its own.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include <string>
#include <vector>

#include "doc/text/first_words.hpp"
#include "doc/document/selection.hpp"
#include "doc/document/toc.hpp"
#include "doc/text/index_builder.hpp"
#include "doc/style/named_styles.hpp"
#include "engine/command.hpp"

namespace velmora_doc::story {
struct Story;
}
namespace velmora_doc::item {
struct Item;
}
namespace velmora_doc {
struct Document;
}
namespace velmora_compose::cache {
class Cache;
}
namespace velmora_geom {
struct Affine;
}

namespace velmora_engine::cmd {

namespace file {
std::span<const CommandSpec> specs();
Availability can_revert(const Session& session);
}  // namespace file

namespace interchange {
std::span<const CommandSpec> specs();
}  // namespace interchange

namespace export_ {
std::span<const CommandSpec> specs();
Availability has_story_target(const Session& session);
// The bytes of an export written to the string "path" ({path, bytes, …}) or
// answered in Base64 ({base64, bytes, …}), with the warnings (when given) and the
// command's own keys of `answer`.
Result deliver_output(const base::json::Value& params, std::span<const std::uint8_t> bytes,
                      std::optional<std::vector<std::string>> warnings, base::json::Object answer);
// A story whose text runs out of room, or a table cell of it whose text does:
// where its frame lies ("page 3", "the pasteboard") and how many characters
// find no room. A cell is named by its row and column, counted from 1.
struct OversetStory {
    velmora_doc::ids::StoryId story = 0;
    std::string where;
    std::size_t hidden = 0;
    struct Cell {
        std::uint64_t row = 0;
        std::uint64_t column = 0;
    };
    std::optional<Cell> cell;
    // The story's first words, by which a person knows it.
    std::string words;
};
using velmora_doc::text::first_words;
using velmora_doc::text::named_story;
std::vector<OversetStory> overset_stories(const velmora_doc::Document& doc, velmora_compose::cache::Cache& cache);
// "the story “{words}” is overset on {where}: …" (or "a cell (row r, column c) of the table in “{words}” is …"), saying what
// became of the text that
// finds no room: not printed, or (`exported`) written all the same.
std::string overset_warning(const OversetStory& overset, bool exported);
// One warning for each overset story of `doc`: laid-out exports print none of that text; then one for each
// cross-reference that has lost its target and prints "??".
std::vector<std::string> overset_warnings(const velmora_doc::Document& doc, velmora_compose::cache::Cache& cache);
}  // namespace export_

namespace edit {
std::span<const CommandSpec> specs();
Availability can_redo(const Session& session);
Availability can_undo(const Session& session);
Availability has_clip(const Session& session);
Availability has_selection_or_text(const Session& session);
Result undo(Session& session, const base::json::Value& params);
Result redo(Session& session, const base::json::Value& params);
}  // namespace edit

namespace endnotes {
std::span<const CommandSpec> specs();
// The (story id, endnote id) an endnote command names; errors name "endnote".
std::expected<std::pair<std::uint64_t, std::uint64_t>, EngineError> target(const base::json::Value& params);
}  // namespace endnotes

namespace editorial {
std::span<const CommandSpec> specs();
// The (story id, note id) a note command names; errors name "note".
std::expected<std::pair<std::uint64_t, std::uint64_t>, EngineError> target(const base::json::Value& params);
// The offset of the marker of the first note with that id, when the story has a marker for it.
std::optional<std::size_t> anchor(const velmora_doc::story::Story& story, std::uint64_t note_id);
}  // namespace editorial

namespace object {
std::span<const CommandSpec> specs();
Availability has_editable_selection(const Session& session);
}  // namespace object

namespace anchors {
std::span<const CommandSpec> specs();
}  // namespace anchors

namespace articles {
std::span<const CommandSpec> specs();
}  // namespace articles

namespace paths {
std::span<const CommandSpec> specs();
}  // namespace paths

namespace flex {
std::span<const CommandSpec> specs();
Availability is_container(const Session& session);
// Lays every flexible-layout container of the document and parent spreads out
// again, inner containers first. A spread holding no container is neither
// copied nor written. The session runs it on every edited copy.
void sync(velmora_doc::Document& doc);
// The same for a document made from `synced`, a document as the sync left
// it: only the top-level items that are not the very same records as there
// are laid out (a container laid out stays as it is when laid out again).
void sync_changes(velmora_doc::Document& doc, const velmora_doc::Document& synced);
// Re-sorts a moved child of a flexible-layout container among its siblings
// by where its centre now lies; the next sync moves it into that slot.
// Does nothing for an item that is not a container's child.
void drop_in_container(velmora_doc::Document& doc, std::uint64_t item);
}  // namespace flex

namespace book {
std::span<const CommandSpec> specs();
Availability has_book(const Session& session);
}  // namespace book

namespace buttons {
std::span<const CommandSpec> specs();
}  // namespace buttons

namespace captions {
std::span<const CommandSpec> specs();
// The text of a caption template about `item`, whose transform to spread
// coordinates is `xf`: "{name}", "{path}", "{format}", "{dimensions}",
// "{ppi}", "{label}" and "{altText}" are filled in; any other placeholder, and
// one whose value is not known, becomes nothing.
std::string fill(const velmora_doc::Document& doc, const velmora_doc::item::Item& item,
                 const velmora_geom::Affine& xf, std::string_view template_text);
// Fills every live caption of the document spreads again from its source and
// replaces the caption's text where it changed; answers whether any did.
bool refresh_live(velmora_doc::Document& doc);
}  // namespace captions

namespace colorsettings {
std::span<const CommandSpec> specs();
}  // namespace colorsettings

namespace changes {
std::span<const CommandSpec> specs();
// Marks [start, end) of a story deleted (offsets on character starts within
// the text); answers the offset just after the text marked deleted.
std::size_t mark_deleted(velmora_doc::story::Story& story, std::size_t start, std::size_t end);
}  // namespace changes

namespace conditions {
std::span<const CommandSpec> specs();
// "color": an array of at least three numbers, each limited to 0 … 255 and cut
// to a whole number; anything else gives none.
std::optional<std::array<std::uint8_t, 3>> color_param(const base::json::Value& params);
// Every run of every story and nested story that lists `from` lists `to` in
// its place, or (without `to`) no longer lists it; other stories stay shared.
void rename_everywhere(velmora_doc::Document& doc, std::string_view from, std::optional<std::string_view> to);
}  // namespace conditions

namespace library {
std::span<const CommandSpec> specs();
Availability has_library(const Session& session);
}  // namespace library

namespace lists {
std::span<const CommandSpec> specs();
}  // namespace lists

namespace linked {
std::span<const CommandSpec> specs();
}  // namespace linked

namespace mathexpr {
std::span<const CommandSpec> specs();
}  // namespace mathexpr

namespace media {
std::span<const CommandSpec> specs();
}  // namespace media

namespace pdflayers {
std::span<const CommandSpec> specs();
}  // namespace pdflayers

namespace liquid {
std::span<const CommandSpec> specs();
}  // namespace liquid

namespace xml {
std::span<const CommandSpec> specs();
Availability has_dtd(const Session& session);
Availability needs_dtd(const Session& session);
}  // namespace xml

namespace strokes {
std::span<const CommandSpec> specs();
}  // namespace strokes

namespace scripts {
std::span<const CommandSpec> specs();
// "script.run": runs a command script as one undoable step.
Result run(Session& session, const base::json::Value& params);
}  // namespace scripts

namespace states {
std::span<const CommandSpec> specs();
}  // namespace states

namespace transitions {
std::span<const CommandSpec> specs();
}  // namespace transitions

namespace path_type {
std::span<const CommandSpec> specs();
}  // namespace path_type

namespace qr {
std::span<const CommandSpec> specs();
}  // namespace qr

namespace select {
std::span<const CommandSpec> specs();
}  // namespace select

namespace package {
std::span<const CommandSpec> specs();
}  // namespace package

namespace print {
std::span<const CommandSpec> specs();
}  // namespace print

namespace text {
std::span<const CommandSpec> specs();
}  // namespace text

namespace thread {
std::span<const CommandSpec> specs();
}  // namespace thread

namespace style {
std::span<const CommandSpec> specs();
Availability has_text_or_selection(const Session& session);
}  // namespace style

namespace table {
std::span<const CommandSpec> specs();
Availability in_cell(const Session& session);
Availability in_table(const Session& session);
Availability in_table_or_ids(const Session& session);
// Moves the caret into the next (step > 0) or previous cell, its text
// selected; answers {"row", "col"}. Stepping on from the last cell appends a
// row; stepping back from the first answers null.
Result step_cell(Session& session, int step);
}  // namespace table

namespace zavedu {
std::span<const CommandSpec> specs();
}  // namespace zavedu

namespace overrides {
std::span<const CommandSpec> specs();
}  // namespace overrides

namespace prefs {
std::span<const CommandSpec> specs();
// Merges parameters into a settings object: unknown keys (or keys outside
// `allowed`) fail with "unknown preference {}"; an object replaces members of
// an object one level deep, any other value replaces the whole value.
std::expected<base::json::Value, EngineError> merge(base::json::Value target, std::string_view command,
                                                    const base::json::Value& params,
                                                    std::optional<std::span<const std::string_view>> allowed);
Result set(Session& session, const base::json::Value& params);
Result document_preferences(Session& session, const base::json::Value& params);
Result transparency_blend_space(Session& session, const base::json::Value& params);
}  // namespace prefs

namespace inspect {
std::span<const CommandSpec> specs();
// An item's summary as "document.inspect" answers it (groups with their members).
base::json::Value item_json(const velmora_doc::item::Item& item);
// The document report, "document.inspect"'s answer. With `kept`, for a caller
// that only writes the answer out (the control port): the parts that the last
// kept report of the same document met unchanged come as the text written for
// them then (written values, which read as no object), the others are written
// now and kept for the next. The text written is the same either way.
Result report(Session& session, bool kept);
}  // namespace inspect

namespace find {
std::span<const CommandSpec> specs();
}  // namespace find

namespace variables {
std::span<const CommandSpec> specs();
}  // namespace variables

namespace toc {
std::span<const CommandSpec> specs();
// A TOC record whose story still exists.
Availability has_toc(const Session& session);
// One entry found for a table of contents, before it is written.
struct Found {
    std::string text;
    std::string page_label;
    std::size_t rule = 0;       // index of the rule that matched
    std::uint64_t page = 0;     // absolute page index
    std::int64_t vertical = 0;  // tenths of a point
    std::int64_t horizontal = 0;
    std::uint8_t level = 1;
};
// The rules of "toc.generate" and "toc.entries": `entries`, else `styles`.
std::expected<std::vector<velmora_doc::TocEntry>, EngineError> entries_param(const base::json::Value& params);
std::expected<void, EngineError> para_style_exists(const velmora_doc::Document& doc, std::string_view name);
// The entries in TOC order; with `skip` the TOC story itself is not searched.
std::vector<Found> collect(const velmora_doc::Document& doc, std::span<const velmora_doc::TocEntry> rules, bool skip,
                           velmora_doc::ids::StoryId toc_story);
// Writes the TOC story of `record`; the number of entries.
std::expected<std::size_t, EngineError> fill(velmora_doc::Document& doc, const velmora_doc::Toc& record,
                                             std::optional<double> tab_width);

// Shared by the generated stories (table of contents, index):
// Appends the styles whose names the document lacks, in order.
void add_missing_styles(velmora_doc::Document& doc, std::vector<velmora_doc::styles::ParagraphStyle> wanted);
// Replaces a story's text by the paragraphs, each (style, text), joined by
// line feeds; every story paragraph gets a fresh format with its style.
std::expected<void, EngineError> write_paragraphs(velmora_doc::Document& doc, velmora_doc::ids::StoryId story,
                                                  std::span<const std::pair<std::string, std::string>> paragraphs);
// A text frame with an empty story on page `page` (0-based), in `rect` or the
// page's margins, on the first layer; it becomes the selection.
std::expected<std::pair<velmora_doc::ids::ItemId, velmora_doc::ids::StoryId>, EngineError> new_frame(
    velmora_doc::Document& doc, velmora_doc::selection::Selection& sel, std::uint64_t page,
    const std::optional<std::array<double, 4>>& rect, std::string_view command);
// `rect`, refused unless finite with a positive size.
std::expected<std::optional<std::array<double, 4>>, EngineError> positive_rect(const base::json::Value& params,
                                                                               std::string_view command);
// `page` as a 0-based index: n - 1 for an integer n >= 1, else 0.
std::uint64_t page_index_param(const base::json::Value& params);
// How many of the story's paragraphs that `counts` (paragraph index, style)
// picks do not show whole, as the active document composes it: the story runs
// out of room before their end.
std::size_t unshown_paragraphs(Session& session, velmora_doc::ids::StoryId story,
                               const std::function<bool(std::size_t, std::string_view)>& counts);
}  // namespace toc

namespace notes {
std::span<const CommandSpec> specs();
Availability in_note(const Session& session);
Availability in_story_text(const Session& session);
// Merges `incoming` into `target`: where both hold objects key by key (in
// ascending key order), elsewhere the incoming value replaces the target's.
void merge(base::json::Value& target, const base::json::Value& incoming);
}  // namespace notes

namespace xref {
std::span<const CommandSpec> specs();
Availability in_story_text(const Session& session);
// The text anchor a cross-reference of "xref.insert" points at: `anchor`, else
// the paragraph holding the first match of `paragraph`, else paragraph `para`
// of `story`; a paragraph gets an anchor at its start when it has none.
std::expected<std::uint64_t, EngineError> destination(velmora_doc::Document& doc, const base::json::Value& params);
}  // namespace xref

namespace index {
std::span<const CommandSpec> specs();
// An index record whose story still exists.
Availability has_index(const Session& session);
Availability in_story_text(const Session& session);
// One index mark with its story, its byte position and its pages.
struct Mark {
    velmora_doc::ids::StoryId story = 0;
    std::size_t pos = 0;
    velmora_doc::index::Resolved resolved;
};
// The marks of every story (but `skip_story` when `skip`), in story and text order.
std::vector<Mark> resolve(velmora_compose::cache::Cache& cache, const velmora_doc::Document& doc, bool skip,
                          velmora_doc::ids::StoryId skip_story);
}  // namespace index

namespace anchored {
std::span<const CommandSpec> specs();
}  // namespace anchored

namespace guides {
std::span<const CommandSpec> specs();
}  // namespace guides

namespace links {
std::span<const CommandSpec> specs();
}  // namespace links

namespace fonts {
std::span<const CommandSpec> specs();
}  // namespace fonts

namespace spelling {
std::span<const CommandSpec> specs();
}  // namespace spelling

namespace datamerge {
std::span<const CommandSpec> specs();
}  // namespace datamerge

namespace interactive {
std::span<const CommandSpec> specs();
}  // namespace interactive

namespace preflight {
std::span<const CommandSpec> specs();
}  // namespace preflight

}  // namespace velmora_engine::cmd
