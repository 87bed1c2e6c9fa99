// Inline objects of a story placed explicitly, found by id, handed out for
// change, and the record lists brought back in step with their marks.
#include <fmt/format.h>

#include <algorithm>

#include "base/utf8.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/story.hpp"

namespace velmora_doc::story {

namespace {

// The mark as UTF-8 text, since the insert functions take a string rather than a code point.
std::string marker_text(char32_t mark) {
    std::string out;
    base::utf8::append(out, mark);
    return out;
}

// The index of the first record with `id` in a list of records with ids.
template <class List>
std::optional<std::size_t> index_of_id(const List& list, std::uint64_t id) {
    // Counted by hand because the list is walked by iterator. The position matters as much as the
    // record: record i belongs to the i-th mark of its kind in the text, counting from 0.
    std::size_t i = 0;
    for (const auto& record : list) {
        if (record->id == id) return i;
        ++i;
    }
    return std::nullopt;
}

}  // namespace

std::size_t Story::notes_before(std::size_t offset) const { return marks_before(marks::kFootnote, offset); }

std::size_t Story::endnotes_before(std::size_t offset) const { return marks_before(marks::kEndnote, offset); }

// Makes blank notes for marks that have no record yet. With index 2 and count 2 in a list of five,
// the new notes take positions 2 and 3 and the old third note moves to 4. An index past the end
// appends.
void Story::notes_inserted(std::size_t index, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        // The id is requested inside the loop, once the preceding note is already in the list.
        notes::Footnote note{next_note_id(), Story(0)};
        notes.insert(std::min(index + k, notes.size()), base::Shared<notes::Footnote>(std::move(note)));
    }
}

namespace {

// insert_note and insert_endnote: the mark, then the note's text.
std::expected<std::uint64_t, StoryError> place_note(Story& story, std::size_t offset, std::string_view note_text,
                                                    const ParaFormat& format, bool endnote) {
    // The nested story is built before the outer one is touched, so text that cannot become a
    // story returns its error with nothing inserted.
    auto nested = Story::with_text(0, note_text, format);
    if (!nested) return std::unexpected(std::move(nested.error()));
    const std::size_t p = story.adjust(offset);
    const char32_t mark = endnote ? marks::kEndnote : marks::kFootnote;
    // The mark takes the character format record in force at the offset, and p is the adjusted
    // offset, so the count below uses the same position as the insertion.
    if (auto ok = story.insert_with_raw(p, marker_text(mark), story.format_record_at(p)); !ok) {
        return std::unexpected(std::move(ok.error()));
    }
    story.fix_tables_with({});
    auto& list = endnote ? story.endnotes : story.notes;
    // Marks before p are unaffected by the one just placed at p, so their count is the new
    // record's index: with two footnote marks before p, the new note is notes[2].
    const std::size_t index = std::min(story.marks_before(mark, p), list.size() - 1);
    notes::Footnote& note = list.mut(index).make_mut();
    // Only the text is replaced; the record keeps the id it was given, which is returned to the
    // caller.
    note.text = std::move(*nested);
    return note.id;
}

}  // namespace

// The depth check runs before any change. An empty story stands in for the note, tested one level
// below `depth`, the level of this story.
std::expected<std::uint64_t, StoryError> Story::insert_note(std::size_t offset, std::string_view note_text,
                                                            const ParaFormat& format, std::size_t depth) {
    if (auto fits = fits_nesting(Story(0), depth + 1); !fits) return std::unexpected(fits.error());
    return place_note(*this, offset, note_text, format, false);
}

std::expected<std::uint64_t, StoryError> Story::insert_endnote(std::size_t offset, std::string_view note_text,
                                                               const ParaFormat& format, std::size_t depth) {
    if (auto fits = fits_nesting(Story(0), depth + 1); !fits) return std::unexpected(fits.error());
    return place_note(*this, offset, note_text, format, true);
}

std::expected<std::uint64_t, StoryError> Story::insert_anchor(std::size_t offset, std::string_view name) {
    const std::size_t p = adjust(offset);
    if (auto ok = insert(p, marker_text(marks::kAnchor)); !ok) return std::unexpected(std::move(ok.error()));
    // Counted after the insertion, when the list includes the new anchor; the mark at p itself is
    // not among those before it.
    const std::size_t i = std::min(marks_before(marks::kAnchor, p), anchors.size() - 1);
    xref::TextAnchor& anchor = anchors.mut(i).make_mut();
    // Replaces whatever name the record came with; its id stays and is the result.
    anchor.name = std::string(name);
    return anchor.id;
}

void Story::insert_xref(std::size_t offset, const xref::CrossRef& record) {
    const std::size_t p = adjust(offset);
    (void)insert(p, marker_text(marks::kCrossRef));
    // Puts the caller's record in the new mark's place in the list, replacing the whole record,
    // where insert_anchor edits the existing one and keeps its id.
    xrefs.set(std::min(marks_before(marks::kCrossRef, p), xrefs.size() - 1), base::Shared<xref::CrossRef>(record));
}

void Story::insert_index_ref(std::size_t offset, const index::IndexRef& record) {
    const std::size_t p = adjust(offset);
    (void)insert(p, marker_text(marks::kIndexMark));
    index_refs.set(std::min(marks_before(marks::kIndexMark, p), index_refs.size() - 1),
                   base::Shared<index::IndexRef>(record));
}

void Story::insert_object(std::size_t offset, const anchored::AnchoredObject& record) {
    const std::size_t p = adjust(offset);
    (void)insert(p, marker_text(marks::kObject));
    objects.set(std::min(marks_before(marks::kObject, p), objects.size() - 1),
                base::Shared<anchored::AnchoredObject>(record));
}

// Goes from id to list position to mark: a note at position 2 is found at the third footnote mark.
// Empty when no footnote has the id or the text has too few marks. Endnotes are not searched.
std::optional<std::size_t> Story::note_anchor(std::uint64_t note_id) const {
    const auto i = index_of_id(notes, note_id);
    if (!i) return std::nullopt;
    const std::size_t at = text.nth(marks::kFootnote, *i);
    if (at == ChunkedText::npos) return std::nullopt;
    return at;
}

std::optional<std::size_t> Story::anchor_pos(std::uint64_t anchor_id) const {
    const auto i = index_of_id(anchors, anchor_id);
    if (!i) return std::nullopt;
    const std::size_t at = text.nth(marks::kAnchor, *i);
    if (at == ChunkedText::npos) return std::nullopt;
    return at;
}

// The revision goes up before the pointer is handed out, so the call counts as a change even if
// the caller writes nothing. An unknown id returns null and leaves the revision alone.
notes::Footnote* Story::note_mut(std::uint64_t note_id) {
    const auto i = index_of_id(notes, note_id);
    if (!i) return nullptr;
    bump_rev();
    return &notes.mut(*i).make_mut();
}

// Searches endnotes only: ids are unique within one list, so a footnote may carry the same number.
notes::Footnote* Story::endnote_mut(std::uint64_t endnote_id) {
    const auto i = index_of_id(endnotes, endnote_id);
    if (!i) return nullptr;
    bump_rev();
    return &endnotes.mut(*i).make_mut();
}

// Compares counts only. Three marks and five records drop the last two records; three marks and
// one record append two blank notes. Endnotes are left as they are.
void Story::fix_notes() {
    const std::size_t n = text.count(marks::kFootnote);
    if (notes.size() > n) notes.truncate(n);
    else if (notes.size() < n) notes_inserted(notes.size(), n - notes.size());
}

// Brings the anchor, cross-reference, index, editorial note and object lists to the length of
// their mark counts, cutting from the tail or appending default records. Footnotes are handled by
// fix_notes.
std::expected<void, StoryError> Story::fix_marks() {
    const std::size_t anchor_marks = text.count(marks::kAnchor);
    if (anchor_marks > anchors.size()) {
        // Reserving ids is the one step that reports failure, and it comes before any list
        // changes, so an error leaves all the lists as they were.
        if (auto ok = reserve_anchor_ids(anchor_marks - anchors.size()); !ok) return ok;
    }
    if (anchors.size() > anchor_marks) anchors.truncate(anchor_marks);
    while (anchors.size() < anchor_marks) {
        const std::uint64_t anchor_id = next_anchor_id().value();  // reserved above
        // The default name uses the remainder of the id, so an id of 2 * kAnchorIdsPerStory + 3
        // gives "Anchor 3".
        anchors.push_back(base::Shared<xref::TextAnchor>(
            xref::TextAnchor{anchor_id, fmt::format("Anchor {}", anchor_id % kAnchorIdsPerStory)}));
    }
    const std::size_t xref_marks = text.count(marks::kCrossRef);
    if (xrefs.size() > xref_marks) xrefs.truncate(xref_marks);
    while (xrefs.size() < xref_marks) xrefs.push_back(base::Shared<xref::CrossRef>(xref::CrossRef{}));
    const std::size_t index_marks = text.count(marks::kIndexMark);
    if (index_refs.size() > index_marks) index_refs.truncate(index_marks);
    while (index_refs.size() < index_marks) index_refs.push_back(base::Shared<index::IndexRef>(index::IndexRef{}));
    const std::size_t note_marks = text.count(marks::kEditorialNote);
    if (editorial.size() > note_marks) editorial.truncate(note_marks);
    while (editorial.size() < note_marks) {
        // Author and text start empty; the id is asked for again on each pass, after the previous
        // note was appended.
        editorial.push_back(base::Shared<endnotes::EditorialNote>(endnotes::EditorialNote{next_editorial_id(), {}, {}}));
    }
    const std::size_t object_marks = text.count(marks::kObject);
    if (objects.size() > object_marks) objects.truncate(object_marks);
    while (objects.size() < object_marks) {
        objects.push_back(base::Shared<anchored::AnchoredObject>(anchored::AnchoredObject::make_default()));
    }
    return {};
}

}  // namespace velmora_doc::story
