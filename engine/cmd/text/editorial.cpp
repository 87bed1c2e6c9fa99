/*
 * Stores an editorial note in two halves: a marker character in the story text and a record with
 * id, author and text in the story's `editorial` list. The two are matched by order, so marker
 * number k belongs to record k, and that is how an anchor is found from a note's id. Commands on
 * an existing note name it by story and id through `target`; the ones that remove a marker look it
 * up with placed_note, change the text and then correct the selection with shift_after. Editing
 * touches the record and leaves the text alone.
 */
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>

#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::editorial {
namespace {

Result note_new(Session& session, const base::json::Value& params);
Result note_edit(Session& session, const base::json::Value& params);
Result note_delete(Session& session, const base::json::Value& params);
Result note_convert_to_text(Session& session, const base::json::Value& params);
Result note_list(Session& session, const base::json::Value& params);

// note.new is enabled by has_text because it works at the insertion point; the others name a note
// by id or list them all and need just a document.
constexpr CommandSpec kEditorialSpecs[] = {
    {.name = "note.new",
     .label = "New Note",
     .menu = menus::kMenuTypeNotes,
     .params = "{text, author?} — at the insertion point → {story, id}",
     .enabled = &cmd::has_text,
     .run = &note_new,
     .record = true,
     .undo = true},
    {.name = "note.edit",
     .label = "Edit Note",
     .params = "{story, id, text?, author?}",
     .enabled = &cmd::has_doc,
     .run = &note_edit,
     .record = true,
     .undo = true},
    {.name = "note.delete",
     .label = "Delete Note",
     .menu = menus::kMenuTypeNotes,
     .params = "{story, id}",
     .enabled = &cmd::has_doc,
     .run = &note_delete,
     .record = true,
     .undo = true},
    {.name = "note.convertToText",
     .label = "Convert Note to Text",
     .menu = menus::kMenuTypeNotes,
     .params = "{story, id} — the note's text replaces its anchor",
     .enabled = &cmd::has_doc,
     .run = &note_convert_to_text,
     .record = true,
     .undo = true},
    {.name = "note.list",
     .label = "Notes",
     .params = "{} → [{story, id, at, author, text}] in story order",
     .enabled = &cmd::has_doc,
     .run = &note_list},
};

using base::json::Object;
using base::json::Value;
using velmora_doc::endnotes::EditorialNote;
using velmora_doc::story::CharFormat;
using velmora_doc::story::Story;
namespace marks = velmora_doc::story::marks;

// The marker U+E010 is three bytes in UTF-8.
constexpr std::size_t kNoteMarkerBytes = 3;

// The format of the run holding the character before `at` (at the start, of
// the first character); the last run when none does; the plain format
// without runs.
CharFormat format_before(const Story& story, std::size_t at) {
    if (story.chars.empty()) return velmora_doc::story::no_format();
    // Run lengths count bytes, and the wanted run is the first whose end reaches `reach`. With
    // runs of 5 and 4 bytes, 5 gives the first run and 6 the second; 0 is raised to 1 so that it
    // gives the first.
    const std::uint64_t reach = at == 0 ? 1 : at;
    const std::size_t j = story.chars.first_reaching(reach).first;
    return j < story.chars.size() ? story.chars[j]->format() : story.chars.back()->format();
}

// The position in the story's note list of the first note with that id.
std::optional<std::size_t> note_position(const Story& story, std::uint64_t note_id) {
    for (std::size_t i = 0; i < story.editorial.size(); ++i) {
        if (story.editorial[i]->id == note_id) return i;
    }
    return std::nullopt;
}

EngineError no_such_story(std::string_view command) { return bad(command, "no such story"); }
EngineError no_note(std::string_view command, std::uint64_t id) { return bad(command, fmt::format("no note {}", id)); }

// Moves a text selection in `story` that lies after a marker at `at` by the
// change in length that replaced the marker.
void shift_after(Selection& sel, StoryId story, std::size_t at, std::ptrdiff_t change) {
    if (!sel.text || sel.text->story != story || sel.text->cell) return;
    const auto shift = [&](std::uint64_t& offset) {
        // Offsets still refer to the text before the change. Deleting the marker at 10 (change -3)
        // turns 15 into 12; replacing it by 8 bytes (change 5) turns 13 into 18. An offset inside
        // the marker, 11 or 12, falls back to 10, and one at or before 10 stays.
        if (offset >= at + kNoteMarkerBytes) {
            offset = static_cast<std::uint64_t>(static_cast<std::ptrdiff_t>(offset) + change);
        } else if (offset > at) {
            offset = at;
        }
    };
    shift(sel.text->anchor);
    shift(sel.text->focus);
}

Result note_new(Session& session, const Value& params) {
    // The shared text reader turns CR LF and lone CR into LF; the author is taken as it is.
    const std::string text = text_param(params, "text");
    const std::string author(str_param(params, "author").value_or(""));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // The edit below dereferences the text selection without a test, so this check has to come
    // first.
    if (!state->selection.text) return std::unexpected(bad("note.new", "place the insertion point in text"));
    if (state->selection.text->cell) return std::unexpected(bad("note.new", "notes go in story text"));

    StoryId story_id = 0;
    std::uint64_t note_id = 0;
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<void, EngineError> {
        TextSel& caret = *sel.text;
        story_id = caret.story;
        if (!doc.story(story_id)) return std::unexpected(no_such_story("note.new"));
        Story& story = *doc.story_mut(story_id);
        // After the selected text, which stays as it is.
        const std::size_t at = story.adjust(static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max(caret.anchor, caret.focus), story.text.size())));
        std::string marker;
        base::utf8::append(marker, marks::kEditorialNote);
        if (auto inserted = story.insert_with_raw(at, marker, format_before(story, at)); !inserted) {
            return std::unexpected(EngineError::from(inserted.error()));
        }
        // Has to run before the lookup below, which expects the new marker to have its record.
        story.fix_tables_with({});
        // Markers before `at` give the index of the new record: with two in front, the new note is
        // number 2 counted from 0.
        const std::size_t position = story.marks_before(marks::kEditorialNote, at);
        // Guards the index used next; without it a missing record would be read past the end of
        // the list.
        if (position >= story.editorial.size()) return std::unexpected(EngineError::internal("note.new", "the note has no record"));
        EditorialNote& note = story.editorial.mut(position).make_mut();
        note.text = text;
        note.author = author;
        note_id = note.id;
        caret.anchor = caret.focus = at + kNoteMarkerBytes;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value(Object{{"id", Value(note_id)}, {"story", Value(story_id)}});
}

Result note_edit(Session& session, const Value& params) {
    auto which = target(params);
    if (!which) return std::unexpected(which.error());
    const auto [story_id, note_id] = *which;
    std::optional<std::string> text;
    // Presence is tested apart from reading, so leaving `text` out keeps the old text while an
    // empty string clears it.
    if (str_param(params, "text")) text = text_param(params, "text");
    const auto author = str_param(params, "author");
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        if (!doc.story(story_id)) return std::unexpected(no_such_story("note.edit"));
        const auto position = note_position(*doc.story(story_id), note_id);
        if (!position) return std::unexpected(no_note("note.edit", note_id));
        Story& story = *doc.story_mut(story_id);
        EditorialNote& note = story.editorial.mut(*position).make_mut();
        if (text) note.text = *text;
        if (author) note.author = std::string(*author);
        // No text operation runs here, so `rev` is raised by hand. It goes up even when neither
        // field was given.
        ++story.rev;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

// The note's marker offset, by id, for the two commands that remove it.
std::expected<std::size_t, EngineError> placed_note(const Document& doc, StoryId story_id, std::uint64_t note_id,
                                                    std::string_view command) {
    const Story* story = doc.story(story_id);
    if (!story) return std::unexpected(no_such_story(command));
    // Fails both for an unknown id and for a record without a marker, so callers get an offset
    // they can cut at.
    const auto at = anchor(*story, note_id);
    if (!at) return std::unexpected(no_note(command, note_id));
    return *at;
}

Result note_delete(Session& session, const Value& params) {
    auto which = target(params);
    if (!which) return std::unexpected(which.error());
    const auto [story_id, note_id] = *which;
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<void, EngineError> {
        auto at = placed_note(doc, story_id, note_id, "note.delete");
        if (!at) return std::unexpected(at.error());
        // Just the three marker bytes are cut. The offset was measured in the text as it stands,
        // so nothing may change the text between the lookup and this line.
        doc.story_mut(story_id)->erase(*at, *at + kNoteMarkerBytes);
        shift_after(sel, story_id, *at, -static_cast<std::ptrdiff_t>(kNoteMarkerBytes));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

Result note_convert_to_text(Session& session, const Value& params) {
    auto which = target(params);
    if (!which) return std::unexpected(which.error());
    const auto [story_id, note_id] = *which;
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<void, EngineError> {
        auto at = placed_note(doc, story_id, note_id, "note.convertToText");
        if (!at) return std::unexpected(at.error());
        Story& story = *doc.story_mut(story_id);
        // Copied before replace() takes the marker away, so the text and its length do not depend
        // on the record afterwards. The position is sure to exist, as placed_note has just found
        // the same id.
        const std::string text = story.editorial[*note_position(story, note_id)]->text;
        if (auto replaced = story.replace(*at, *at + kNoteMarkerBytes, text); !replaced) {
            return std::unexpected(EngineError::from(replaced.error()));
        }
        // The change is negative for a note shorter than the marker: an empty one gives -3, the
        // same shift as in note_delete.
        shift_after(sel, story_id, *at,
                    static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(kNoteMarkerBytes));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

Result note_list(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    base::json::Array out;
    for (const auto& entry : state->doc->stories) {
        const Story& story = *entry.value;
        if (story.editorial.empty()) continue;
        const auto hits = story.text.find_all_with_lines(marks::kEditorialNote);
        // The shorter of both lists sets the limit, so a marker without a record, or a record
        // without a marker, is left out rather than indexed out of range.
        const std::size_t count = std::min(hits.size(), story.editorial.size());
        for (std::size_t k = 0; k < count; ++k) {
            const EditorialNote& note = *story.editorial[k];
            out.emplace_back(Object{{"at", Value(hits[k].offset)},
                                    {"author", Value(note.author)},
                                    {"id", Value(note.id)},
                                    {"story", Value(story.id)},
                                    {"text", Value(note.text)}});
        }
    }
    return Value(std::move(out));
}

}  // namespace

std::span<const CommandSpec> specs() { return kEditorialSpecs; }

// Reads which note is meant from the parameters alone; whether it exists is tested later, within
// the edit. A missing `story` is reported before a missing `id`.
std::expected<std::pair<StoryId, std::uint64_t>, EngineError> target(const base::json::Value& params) {
    const auto story = id_param(params, "story");
    if (!story) return std::unexpected(bad("note", "`story` required"));
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad("note", "`id` required"));
    return std::pair{*story, *id};
}

// Goes from id to list position to the marker with the same number: a note at position 2 has its
// marker at the third U+E010 in the text. No value means the id is unknown or the marker is not
// there.
std::optional<std::size_t> anchor(const velmora_doc::story::Story& story, std::uint64_t note_id) {
    const auto position = note_position(story, note_id);
    if (!position) return std::nullopt;
    const std::size_t at = story.text.nth(marks::kEditorialNote, *position);
    if (at == velmora_doc::story::ChunkedText::npos) return std::nullopt;
    return at;
}

}  // namespace velmora_engine::cmd::editorial
