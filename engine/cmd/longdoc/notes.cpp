// Footnotes: inserting one at the insertion point, the document's footnote
// options, the list, replacing and deleting a footnote's text, and the way
// back from a footnote's text to its reference.
#include <fmt/format.h>

#include <algorithm>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "doc/document/errors.hpp"
#include "doc/story/notes.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::notes {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::DocError;
using velmora_doc::notes::FootnoteOptions;
using velmora_doc::selection::CellAddr;
using velmora_doc::story::Story;

// The reference mark U+E00A is three bytes in UTF-8.
constexpr std::size_t kFootnoteMarkBytes = 3;

// Insert, setText and delete look the story up inside their edit and report through here, so an id
// that names no story gives the same error from each of them.
EngineError footnote_no_story(StoryId id) { return EngineError::from(DocError::no_such_story(id)); }

// `story` and `id` of the commands that name one footnote, in that order.
std::expected<std::pair<StoryId, std::uint64_t>, EngineError> footnote_target(const Value& params,
                                                                                std::string_view command) {
    // The story is read first, so when both ids are missing the error names the story. Only their
    // presence is checked here; whether they name anything is settled inside each command's edit.
    const auto story = id_param(params, "story");
    if (!story) return std::unexpected(bad(command, "missing story"));
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(command, "missing id"));
    return std::pair{*story, *id};
}

// Replaces the selected text with a footnote reference and moves the caret into the new note. The
// selection is used as it stands, so the offsets are first clamped to the story and put in order.
Result footnote_insert(Session& session, const Value& params) {
    const std::string text = text_param(params, "text");
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (!state->selection.text) return std::unexpected(bad("footnote.insert", "no insertion point"));
    // The edit callback fills in both ids. They are read only after the edit has succeeded, so
    // these zeros do not reach the answer.
    StoryId story_id = 0;
    std::uint64_t note_id = 0;
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<void, EngineError> {
        TextSel& caret = *sel.text;
        story_id = caret.story;
        if (!doc.story(story_id)) return std::unexpected(footnote_no_story(story_id));
        Story& story = *doc.story_mut(story_id);
        // Caret offsets are 64-bit and may lie beyond the text, so they are cut to its length
        // before the cast and then passed through `adjust`. In a text of 12 bytes, offset 20
        // becomes adjust(12).
        const auto limit = [&](std::uint64_t offset) {
            return story.adjust(static_cast<std::size_t>(std::min<std::uint64_t>(offset, story.text.size())));
        };
        // The anchor lies after the focus when the selection was made backwards. Anchor 9 and
        // focus 4 give lo 4 and hi 9: those bytes are erased and the reference goes in at 4. For a
        // bare caret both ends are equal and the erased range is empty.
        const std::size_t lo = limit(std::min(caret.anchor, caret.focus));
        const std::size_t hi = limit(std::max(caret.anchor, caret.focus));
        story.erase(lo, hi);
        velmora_doc::story::ParaFormat format;
        // The note's paragraph style comes from the document's footnote options as they are at the
        // moment of insertion.
        format.style = doc.footnote_options->para_style;
        auto made = story.insert_note(lo, text, format);
        if (!made) return std::unexpected(EngineError::from(made.error()));
        note_id = *made;
        // A caret inside footnote text is written as a cell: the table is kFootnoteTable, the row
        // is the note's id and the column is 0. footnote_delete, footnote_go_to_reference and
        // in_note recognise it by these values, so they must change together.
        caret.cell = CellAddr{.table = kFootnoteTable, .row = note_id, .col = 0};
        // From here the offsets count within the note's own text, not the story's. The caret lands
        // after the inserted text, or at 0 when it is empty.
        caret.anchor = caret.focus = text.size();
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value(Object{{"story", story_id}, {"id", note_id}});
}

}  // namespace

// Merges `incoming` into `target`: objects key by key (in ascending key
// order), any other value replacing the target's whole.
void merge(Value& target, const Value& incoming) {
    // Merging needs an object on both sides. Anything else, null and arrays included, replaces the
    // target outright and is not combined with it.
    if (!target.is_object() || !incoming.is_object()) {
        target = incoming;
        return;
    }
    // The pointers refer to keys held by `incoming`, which stays unchanged throughout. Sorting
    // them makes the order in which new keys are added independent of the order in `incoming`.
    std::vector<const base::json::Key*> keys;
    for (const auto& [key, value] : incoming.as_object()) keys.push_back(&key);
    std::sort(keys.begin(), keys.end(), [](const base::json::Key* a, const base::json::Key* b) { return *a < *b; });
    Object& into = target.as_object();
    for (const base::json::Key* key : keys) {
        const Value& value = *incoming.find(*key);
        // Two objects under the same key are merged in turn, so siblings that are not mentioned
        // survive: {rule: {on, weight: 1}} merged with {rule: {weight: 2}} keeps `on`. A key that
        // is new to the target, or a value that is not an object on either side, is stored whole.
        if (Value* existing = into.find(*key); existing && existing->is_object() && value.is_object()) {
            merge(*existing, value);
        } else {
            into.insert_or_assign(*key, value);
        }
    }
}

namespace {

// A failure here concerns options the engine already holds in typed form, so it is reported as an
// internal error and not as a bad parameter.
Result footnote_options_json(const FootnoteOptions& options) {
    auto json = base::json::to_value(options);
    if (!json) return std::unexpected(EngineError::internal("footnote.options", json.error().text()));
    return std::move(*json);
}

// Reads or changes the options. A change goes through JSON: the current options are written out,
// the parameters merged over them and the result read back as a typed value, so a caller names
// only what should differ.
Result footnote_options(Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // A copy, so the comparison and the answers below do not depend on the document's own value.
    const FootnoteOptions current = *state->doc->footnote_options;
    // Parameters that are not an object, or are an empty one, make this a plain read and no edit
    // is started.
    if (!params.is_object() || params.as_object().empty()) return footnote_options_json(current);
    auto merged = footnote_options_json(current);
    if (!merged) return merged;
    merge(*merged, params);
    // Reading the merged value back happens before the edit, so options the reader refuses leave
    // the document as it was.
    auto read = base::json::read<FootnoteOptions>(*merged);
    if (!read) return std::unexpected(bad("footnote.options", read.error().text()));
    // Setting options to the values they already have starts no edit. With startAt at 1, passing
    // startAt 1 simply returns the current options.
    if (*read == current) return footnote_options_json(current);
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        doc.footnote_options = *read;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return footnote_options_json(*read);
}

// Reads the document without an edit, walking the stories in document order and the notes of each
// in their stored order.
Result footnote_list(Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Without a story id each story is listed. An id that matches no story gives an empty list,
    // not an error.
    const auto only = id_param(params, "story");
    Array out;
    for (const auto& entry : state->doc->stories) {
        if (only && entry.id != *only) continue;
        const Story& story = *entry.value;
        // The index counts from 0 and starts again in each story, so it identifies a note only
        // together with the story. The other commands take `id`, not this index.
        for (std::size_t i = 0; i < story.notes.size(); ++i) {
            const auto& note = *story.notes[i];
            // The anchor is the byte offset of the reference in the story's text, or null when no
            // reference is found for the note.
            const auto anchor = story.note_anchor(note.id);
            out.push_back(Value(Object{
                {"story", entry.id},
                {"id", note.id},
                {"index", i},
                {"anchor", anchor ? Value(*anchor) : Value()},
                {"text", note.text.text.str()},
            }));
        }
    }
    return Value(std::move(out));
}

// Rewrites the text of one note in place. The reference in the story is not touched, so the note
// keeps its id and position.
Result footnote_set_text(Session& session, const Value& params) {
    const auto target = footnote_target(params, "footnote.setText");
    if (!target) return std::unexpected(target.error());
    const std::string text = text_param(params, "text");
    if (!session.active_doc()) return std::unexpected(EngineError::no_document());
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        if (!doc.story(target->first)) return std::unexpected(footnote_no_story(target->first));
        Story& story = *doc.story_mut(target->first);
        auto* note = story.note_mut(target->second);
        if (!note) return std::unexpected(bad("footnote.setText", fmt::format("no footnote {}", target->second)));
        // The range covers the whole old text, so nothing of it remains. An empty `text` leaves an
        // empty footnote, not a deleted one.
        if (auto replaced = note->text.replace(0, note->text.text.size(), text); !replaced) {
            return std::unexpected(EngineError::from(replaced.error()));
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

// Works on the reference and not on the note itself: it finds the mark in the story's text and
// erases it.
Result footnote_delete(Session& session, const Value& params) {
    const auto target = footnote_target(params, "footnote.delete");
    if (!target) return std::unexpected(target.error());
    if (!session.active_doc()) return std::unexpected(EngineError::no_document());
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<void, EngineError> {
        const auto [story_id, note_id] = *target;
        if (!doc.story(story_id)) return std::unexpected(footnote_no_story(story_id));
        Story& story = *doc.story_mut(story_id);
        // The position is taken before the erase because it is needed again below for the caret. A
        // note whose reference cannot be found is reported as missing.
        const auto at = story.note_anchor(note_id);
        if (!at) return std::unexpected(bad("footnote.delete", fmt::format("no footnote {}", note_id)));
        // The range must cover the mark exactly. With the reference at 10, bytes 10 to 13 go; a
        // shorter range would cut the UTF-8 sequence apart.
        story.erase(*at, *at + kFootnoteMarkBytes);
        // A caret inside the deleted note would point at a row that no longer exists, so it
        // returns to the story where the reference stood. A caret in another note or another story
        // is left alone.
        if (sel.text && sel.text->story == story_id && sel.text->cell &&
            *sel.text->cell == CellAddr{.table = kFootnoteTable, .row = note_id, .col = 0}) {
            sel.text->cell.reset();
            sel.text->frame.reset();
            sel.text->anchor = sel.text->focus = *at;
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

// Only the caret moves, so the state is changed directly and not through session.edit. That is why
// the revision is bumped by hand and the command has no undo flag.
Result footnote_go_to_reference(Session& session, const Value&) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (!state->selection.text) return std::unexpected(bad("footnote.goToReference", "no caret"));
    TextSel& caret = *state->selection.text;
    // The same condition as in_note, tested again here because the row below is taken as a
    // footnote id only under it.
    if (!caret.cell || caret.cell->table != kFootnoteTable) {
        return std::unexpected(bad("footnote.goToReference", "not in footnote text"));
    }
    const Story* story = state->doc->story(caret.story);
    // The caret's row holds the note's id, so it must be read before the cell is reset. A missing
    // story and a missing reference end in the same error.
    const auto at = story ? story->note_anchor(caret.cell->row) : std::nullopt;
    if (!at) return std::unexpected(bad("footnote.goToReference", "footnote not found"));
    // The caret goes behind the mark, not before it: a reference at 10 gives position 13.
    const std::size_t pos = *at + kFootnoteMarkBytes;
    caret.cell.reset();
    caret.anchor = caret.focus = pos;
    state->bump_revision();
    return Value(Object{{"story", caret.story}, {"pos", pos}});
}

// The flags follow what each command does: those that change the document have both `record` and
// `undo`, goToReference moves only the caret and has `record` alone, and list has neither. Entries
// without `menu` set no menu place.
constexpr CommandSpec kNotesSpecs[] = {
    {.name = "footnote.insert",
     .label = "Insert Footnote",
     .menu = menus::kMenuType,
     .params = "{text?} — a footnote reference at the insertion point; the caret moves into the new footnote's text",
     .enabled = &cmd::notes::in_story_text,
     .run = &footnote_insert,
     .record = true,
     .undo = true},
    {.name = "footnote.options",
     .label = "Document Footnote Options…",
     .menu = menus::kMenuType,
     .params = "{style?: arabic|upperRoman|lowerRoman|upperLetters|lowerLetters|symbols, startAt?, restart?: never|page|spread|section, prefix?, suffix?, affixIn?: none|reference|text|both, refPosition?: superscript|subscript|normal|otSuperscript, refCharStyle?, paraStyle?, separator?, spaceBefore?, spaceBetween?, firstBaseline?: ascent|capHeight|leading|xHeight|emboxHeight|fixed, firstBaselineMin?, spanColumns?, rule?: {on, weight, color, tint, width, offset, leftIndent}} → the options (no params: just read them)",
     .enabled = &cmd::has_doc,
     .run = &footnote_options,
     .record = true,
     .undo = true},
    {.name = "footnote.list",
     .label = "Footnotes",
     .params = "{story?} → [{story, id, index, anchor, text}] in story order",
     .enabled = &cmd::has_doc,
     .run = &footnote_list},
    {.name = "footnote.setText",
     .label = "Set Footnote Text",
     .params = "{story, id, text} — replaces the footnote's text",
     .enabled = &cmd::has_doc,
     .run = &footnote_set_text,
     .record = true,
     .undo = true},
    {.name = "footnote.delete",
     .label = "Delete Footnote",
     .params = "{story, id} — deletes the reference (and so the footnote)",
     .enabled = &cmd::has_doc,
     .run = &footnote_delete,
     .record = true,
     .undo = true},
    {.name = "footnote.goToReference",
     .label = "Go to Footnote Reference",
     .menu = menus::kMenuType,
     .params = "{} — from footnote text, puts the caret after the footnote's reference",
     .enabled = &cmd::notes::in_note,
     .run = &footnote_go_to_reference,
     .record = true},
};

}  // namespace

// The span refers to an array with static storage, so callers may keep it.
std::span<const CommandSpec> specs() { return kNotesSpecs; }

// The `cell` of a text selection is set both in table cells and in footnote text, so one test
// refuses both places. The checks run from document to caret, and the first that fails supplies
// the message.
Availability in_story_text(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    if (!state->selection.text) return std::unexpected("no text insertion point");
    if (state->selection.text->cell) return std::unexpected("footnotes can't be inserted in table cells or other footnotes");
    return {};
}

// The counterpart of in_story_text. Having a cell is not enough, since a caret in an ordinary
// table cell has one too; its table must be kFootnoteTable.
Availability in_note(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    const auto& text = state->selection.text;
    if (!text) return std::unexpected("no text insertion point");
    if (!text->cell || text->cell->table != kFootnoteTable) {
        return std::unexpected("the insertion point is not in footnote text");
    }
    return {};
}

}  // namespace velmora_engine::cmd::notes
