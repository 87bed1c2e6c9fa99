// Endnotes: inserting one (the first makes the endnote frame on a new last
// page), editing and deleting one, the list in numbering order and the
// document's endnote options.
#include <fmt/format.h>

#include <algorithm>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "doc/document/errors.hpp"
#include "doc/story/endnotes.hpp"
#include "doc/text/endnote_story.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::endnotes {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::endnotes::EndnoteOptions;
using velmora_doc::story::Story;

// The reference mark U+E00F is three bytes in UTF-8.
constexpr std::size_t kEndnoteMarkBytes = 3;
// Each endnote has one such mark in its story's text, and the marks run in the same order as
// story.endnotes. endnote_delete counts on that pairing to find the mark of a given note.
constexpr char32_t kEndnoteMark = U'\uE00F';

// The paragraph style for endnote text comes from the document's current options. Insert and edit
// both use it, so an edited note takes the style set at that time, not the one it was first made
// with.
velmora_doc::story::ParaFormat endnote_format(const Document& doc) {
    velmora_doc::story::ParaFormat format;
    format.style = doc.endnote_options->para_style;
    return format;
}

// Makes the endnote frame and its story on a new page after the last one;
// answers the frame.
std::expected<ItemId, EngineError> endnote_make_frame(Document& doc) {
    // Page indexes start at 0, so with five pages last is 4 and the new page gets index 5. A
    // document without pages uses 0 instead of letting the subtraction wrap around.
    const std::size_t pages = doc.page_count();
    const std::uint64_t last = pages == 0 ? 0 : pages - 1;
    const velmora_doc::page::Page* last_page = doc.page_at(last);
    // The new page takes the parent of the page before it. The id is copied out ahead of the
    // insert, so nothing is read through last_page once the page list has changed.
    const std::optional<velmora_doc::ids::SpreadId> parent = last_page ? last_page->parent : std::nullopt;
    if (auto inserted = doc.insert_pages(last, 1, parent); !inserted) {
        return std::unexpected(EngineError::from(inserted.error()));
    }
    // The page is looked up afresh after the insert, for both its spread and its margins; the
    // frame then fills the margin rectangle.
    const auto located = doc.locate_page(last + 1);
    const velmora_doc::page::Page* page = doc.page_at(last + 1);
    if (!located || !page) return std::unexpected(bad("endnote.insert", "page insert failed"));
    const velmora_geom::Rect rect = page->margin_rect();
    // The frame goes on the first layer in the list, or gets layer id 0 when the list is empty.
    const velmora_doc::ids::LayerId layer = doc.layers->empty() ? 0 : doc.layers->front().id;
    auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(located->first), rect, layer, "",
                                   velmora_doc::story::ParaFormat());
    if (!made) return std::unexpected(EngineError::from(made.error()));
    // Recording the story is what makes later inserts reuse this frame, and what lets
    // endnote_insert refuse a caret inside it.
    doc.endnote_story = made->second;
    return made->first;
}

// Checks the caret first, then does all the changes in one session.edit, so the endnote page, its
// frame and the reference belong to the same edit. The lambda reports back through endnote_id and
// frame, which is why both are declared outside it.
Result endnote_insert(Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto& caret = state->selection.text;
    if (!caret) return std::unexpected(bad("endnote.insert", "place the insertion point in text"));
    if (caret->cell) return std::unexpected(bad("endnote.insert", "endnotes go in story text, not tables or footnotes"));
    // While there is no endnote story yet, the empty optional equals no story id and the test
    // passes over.
    if (state->doc->endnote_story == caret->story) {
        return std::unexpected(bad("endnote.insert", "the endnote frame lists the endnotes"));
    }
    const std::string text = text_param(params, "text");
    // The mark goes after a selection and replaces nothing: with the anchor at 12 and the focus at
    // 5, the position is 12.
    const std::uint64_t pos = std::max(caret->anchor, caret->focus);
    StoryId story_id = caret->story;
    std::uint64_t endnote_id = 0;
    std::optional<ItemId> frame;
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<void, EngineError> {
        // Only the first endnote makes the frame. This comes before the story reference below is
        // taken, because making the frame adds a story to the document.
        if (!doc.endnote_story) {
            auto made = endnote_make_frame(doc);
            if (!made) return std::unexpected(made.error());
            frame = *made;
        }
        if (!doc.story(story_id)) return std::unexpected(bad("endnote.insert", "no such story"));
        Story& story = *doc.story_mut(story_id);
        // The position was read before the edit, so it is cut to the text's length: 40 in a text
        // of 30 bytes becomes 30. It then goes through adjust before being used as an insertion
        // offset.
        const std::size_t at = story.adjust(static_cast<std::size_t>(std::min<std::uint64_t>(pos, story.text.size())));
        auto made = story.insert_endnote(at, text, endnote_format(doc));
        if (!made) return std::unexpected(EngineError::from(made.error()));
        endnote_id = *made;
        // Collapses the selection to a caret right behind the new mark: a mark at 10 leaves both
        // ends at 13, so typing goes on after the reference.
        sel.text->anchor = sel.text->focus = at + kEndnoteMarkBytes;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    // The frame is null unless this call made it, which tells the caller whether a page was added.
    return Value(Object{{"story", story_id}, {"id", endnote_id}, {"frame", frame ? Value(*frame) : Value()}});
}

// The position of the endnote with that id in the story's list.
std::optional<std::size_t> endnote_position(const Story& story, std::uint64_t id) {
    // The index found here is also the rank of the note's mark in the text, which is how
    // endnote_delete uses it.
    for (std::size_t i = 0; i < story.endnotes.size(); ++i) {
        if (story.endnotes[i]->id == id) return i;
    }
    return std::nullopt;
}

// Replaces the text of one note and leaves its mark in the story alone, so the note keeps its id
// and its number. Parameters are checked before the document, so a missing id is reported even
// when nothing is open.
Result endnote_edit(Session& session, const Value& params) {
    const auto named = target(params);
    if (!named) return std::unexpected(named.error());
    const std::string text = text_param(params, "text");
    if (!session.active_doc()) return std::unexpected(EngineError::no_document());
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        const auto [story_id, id] = *named;
        if (!doc.story(story_id)) return std::unexpected(bad("endnote.edit", "no such story"));
        Story& story = *doc.story_mut(story_id);
        auto* note = story.endnote_mut(id);
        if (!note) return std::unexpected(bad("endnote.edit", fmt::format("no endnote {}", id)));
        // Builds a new story from the plain text and swaps it in whole, so formatting applied
        // inside the old note text does not carry over. It is built before the note is touched, so
        // a refused text leaves the note as it was.
        auto replaced = Story::with_text(0, text, endnote_format(doc));
        if (!replaced) return std::unexpected(EngineError::from(replaced.error()));
        note->text = std::move(*replaced);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

// Goes from the id to the note's position in the list, from there to the byte offset of its mark,
// and erases that mark. No line here touches story.endnotes; dropping the note itself is left to
// Story::erase.
Result endnote_delete(Session& session, const Value& params) {
    const auto named = target(params);
    if (!named) return std::unexpected(named.error());
    if (!session.active_doc()) return std::unexpected(EngineError::no_document());
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        const auto [story_id, id] = *named;
        if (!doc.story(story_id)) return std::unexpected(bad("endnote.delete", "no such story"));
        Story& story = *doc.story_mut(story_id);
        const auto k = endnote_position(story, id);
        if (!k) return std::unexpected(bad("endnote.delete", fmt::format("no endnote {}", id)));
        // The (k + 1)-th reference mark from the start.
        const std::string text = story.text.str();
        std::size_t seen = 0;
        std::optional<std::size_t> at;
        // decode moves i past the character it reads, so the loop has no step of its own, and here
        // keeps the offset where that character began.
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t here = i;
            // seen goes up only at a mark, because the right side runs only when the left side
            // holds. For position 2 the first two marks compare 0 and 1 and are passed; the third
            // compares 2 and matches.
            if (base::utf8::decode(text, i) == kEndnoteMark && seen++ == *k) {
                at = here;
                break;
            }
        }
        if (!at) return std::unexpected(bad("endnote.delete", fmt::format("endnote {} has no reference in the text", id)));
        story.erase(*at, *at + kEndnoteMarkBytes);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

// Numbers run through the whole document, in the order given by endnote_order, while the outer
// loop walks the stories as they are stored. The entries are therefore collected with their
// numbers and sorted at the end.
Result endnote_list(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    const auto order = velmora_doc::endnotes::endnote_order(doc);
    // Keeps the number beside the finished value, so the sort need not read it back out of the
    // JSON object.
    struct Entry {
        std::uint64_t number;
        Value value;
    };
    std::vector<Entry> entries;
    for (const auto& slot : doc.stories) {
        const Story& story = *slot.value;
        if (story.endnotes.empty()) continue;
        // A story's first number is the start value plus the notes of the stories ahead of it.
        // Starting at 1, with two notes in the first story, the second story begins at 3. A story
        // that is not in the order never stops the loop, so it is numbered after all the ordered
        // ones.
        std::uint64_t first = doc.endnote_options->start_at;
        for (const Story* before : order) {
            if (before == &story) break;
            first += before->endnotes.size();
        }
        for (std::size_t i = 0; i < story.endnotes.size(); ++i) {
            const std::uint64_t number = first + i;
            entries.push_back({number, Value(Object{{"story", slot.id},
                                                    {"id", story.endnotes[i]->id},
                                                    {"number", number},
                                                    {"text", story.endnotes[i]->text.text.str()}})});
        }
    }
    // Stable, so entries with equal numbers stay in the order in which the stories were walked.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
    Array out;
    for (Entry& e : entries) out.push_back(std::move(e.value));
    return Value(std::move(out));
}

// Lays the given keys over the current options as JSON, reads the result back as EndnoteOptions
// and stores it. The document changes only after every key and value has passed. Called without
// parameters, it simply returns the current options.
Result endnote_options(Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    auto current = base::json::to_value(*state->doc->endnote_options);
    if (!current) return std::unexpected(EngineError::internal("endnote.options", current.error().text()));
    Value merged = *current;
    if (params.is_object()) {
        // Sorting makes the error predictable: with several unknown keys, the one that sorts first
        // is reported, whatever order they came in. The pointers refer into params, which stays in
        // place throughout.
        std::vector<const base::json::Key*> keys;
        for (const auto& [key, value] : params.as_object()) keys.push_back(&key);
        std::sort(keys.begin(), keys.end(), [](const base::json::Key* a, const base::json::Key* b) { return *a < *b; });
        for (const base::json::Key* key : keys) {
            // The lookup is in the serialised options, so a key is accepted only if it is already
            // there; nothing new is ever added to the object.
            Value* slot = merged.as_object().find(*key);
            if (!slot) return std::unexpected(bad("endnote.options", fmt::format("unknown option {}", *key)));
            *slot = *params.find(*key);
        }
    }
    // Reading the merged value back is the type check: a wrong type or an unknown enumeration word
    // fails here, before any edit begins.
    auto read = base::json::read<EndnoteOptions>(merged);
    if (!read) return std::unexpected(bad("endnote.options", read.error().text()));
    // Values equal to the current ones end here, so reading the options or setting them to what
    // they are starts no edit.
    if (merged == *current) return merged;
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        doc.endnote_options = *read;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return merged;
}

// The listing has neither record nor undo because it changes nothing. Only the insert asks for a
// text selection; edit and delete name their note by story and id, so an open document is enough.
constexpr CommandSpec kEndnotesSpecs[] = {
    {.name = "endnote.insert",
     .label = "Insert Endnote",
     .menu = menus::kMenuType,
     .params = "{text?} — a reference at the insertion point; the first one makes the endnote frame on a new last page → {story, id, frame}",
     .enabled = &cmd::has_text,
     .run = &endnote_insert,
     .record = true,
     .undo = true},
    {.name = "endnote.edit",
     .label = "Edit Endnote",
     .params = "{story, id, text}",
     .enabled = &cmd::has_doc,
     .run = &endnote_edit,
     .record = true,
     .undo = true},
    {.name = "endnote.delete",
     .label = "Delete Endnote",
     .params = "{story, id} — removes the reference and its text",
     .enabled = &cmd::has_doc,
     .run = &endnote_delete,
     .record = true,
     .undo = true},
    {.name = "endnote.list",
     .label = "Endnotes",
     .params = "{} → [{story, id, number, text}] in numbering order",
     .enabled = &cmd::has_doc,
     .run = &endnote_list},
    {.name = "endnote.options",
     .label = "Document Endnote Options…",
     .menu = menus::kMenuType,
     .params = "{style?: arabic|upperRoman|lowerRoman|upperLetters|lowerLetters, startAt?, prefix?, suffix?, heading?, headingStyle?, paraStyle?, separator?} → the options",
     .enabled = &cmd::has_doc,
     .run = &endnote_options,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kEndnotesSpecs; }

// Both ids are required, and the first one missing is the one reported. The message carries the
// general name "endnote" because edit and delete share this function.
std::expected<std::pair<StoryId, std::uint64_t>, EngineError> target(const Value& params) {
    const auto story = id_param(params, "story");
    if (!story) return std::unexpected(bad("endnote", "`story` required"));
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad("endnote", "`id` required"));
    return std::pair{*story, *id};
}

}  // namespace velmora_engine::cmd::endnotes
