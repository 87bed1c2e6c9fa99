/*
 * Walks from a top story into the stories nested in its footnotes and table cells, translates the
 * steps of such a path between ids and places counted within a text range, and carries hyperlink
 * sources from one state of a document to a later one. A walk takes one step at a time and ends
 * with null at the first step that names nothing. The carrying uses these walks to pair each
 * source's old and new story, then moves its range through the edits the new story's journal
 * reports between the two.
 */
#include "doc/document/link_follow.hpp"

#include <map>
#include <unordered_map>

#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"

namespace velmora_doc {

namespace {

// The note or cell story one step leads to; null when it names nothing.
const story::Story* step_into(const story::Story& story, const hyperlink::StoryStep& step) {
    if (const auto* note = std::get_if<hyperlink::NoteStep>(&step)) {
        for (const auto& held : story.notes) {
            if (held->id == note->id) return &held->text;
        }
        return nullptr;
    }
    const auto& cell = std::get<hyperlink::CellStep>(step);
    const auto* table = story.tables.find(cell.table);
    if (table == nullptr) return nullptr;
    const table::Table& grid = **table;
    // Both bounds are checked before flattening: in a grid of 3 columns, row 0 column 4 would
    // otherwise give index 4, which is the cell at row 1 column 1.
    if (cell.row >= grid.row_count() || cell.col >= grid.column_count()) return nullptr;
    const std::uint64_t index = cell.row * grid.column_count() + cell.col;
    // The cell list is checked on its own, so a grid holding fewer cells than rows times columns
    // gives null.
    return index < grid.cells.size() ? &grid.cells[index].text : nullptr;
}

story::Story* step_into_mut(story::Story& story, const hyperlink::StoryStep& step) {
    // The read-only lookup comes first, so a step that names nothing returns before anything is
    // asked for change, and the cell index computed below is already known to be in range.
    if (step_into(story, step) == nullptr) return nullptr;
    if (const auto* note = std::get_if<hyperlink::NoteStep>(&step)) {
        notes::Footnote* held = story.note_mut(note->id);
        return held == nullptr ? nullptr : &held->text;
    }
    const auto& cell = std::get<hyperlink::CellStep>(step);
    table::Table* grid = story.table_mut(cell.table);
    if (grid == nullptr) return nullptr;
    return &grid->cells[cell.row * grid->column_count() + cell.col].text;
}

}  // namespace

const story::Story* nested_story(const story::Story& top, std::span<const hyperlink::StoryStep> steps) {
    const story::Story* at = &top;
    for (const hyperlink::StoryStep& step : steps) {
        at = step_into(*at, step);
        if (at == nullptr) return nullptr;
    }
    return at;
}

// An empty path gives `top` itself. Outer levels are opened for change on the way down, even when
// a later step then fails and the result is null.
story::Story* nested_story_mut(story::Story& top, std::span<const hyperlink::StoryStep> steps) {
    story::Story* at = &top;
    for (const hyperlink::StoryStep& step : steps) {
        at = step_into_mut(*at, step);
        if (at == nullptr) return nullptr;
    }
    return at;
}

std::optional<std::size_t> step_mark(const story::Story& story, const hyperlink::StoryStep& step) {
    if (const auto* note = std::get_if<hyperlink::NoteStep>(&step)) return story.note_anchor(note->id);
    return story.table_anchor(std::get<hyperlink::CellStep>(step).table);
}

// Finds the step of the same kind as `like` whose mark stands exactly at `mark`. For a cell, row
// and column are copied from `like` and not checked against the table found.
std::optional<hyperlink::StoryStep> step_at_mark(const story::Story& story, std::size_t mark,
                                                 const hyperlink::StoryStep& like) {
    if (std::holds_alternative<hyperlink::NoteStep>(like)) {
        // The count of footnote marks before this one serves as the index into `notes`, which
        // relies on notes being held in the order of their marks. Comparing the anchor afterwards
        // rejects a position that is not that note's mark.
        const std::size_t index = story.marks_before(story::marks::kFootnote, mark);
        if (index >= story.notes.size() || story.note_anchor(story.notes[index]->id) != mark) return std::nullopt;
        return hyperlink::NoteStep{story.notes[index]->id};
    }
    const auto table = story.table_at(mark);
    if (!table || story.table_anchor(*table) != mark) return std::nullopt;
    hyperlink::CellStep cell = std::get<hyperlink::CellStep>(like);
    cell.table = *table;
    return cell;
}

namespace {

char32_t step_mark_char(const hyperlink::StoryStep& step) {
    return std::holds_alternative<hyperlink::NoteStep>(step) ? story::marks::kFootnote : story::marks::kTable;
}

}  // namespace

std::optional<std::uint64_t> step_place(const story::Story& story, const hyperlink::StoryStep& step, std::size_t from,
                                        std::size_t to) {
    const auto mark = step_mark(story, step);
    // The range is half-open: with `from` 10 and `to` 20, a mark at 10 is inside and a mark at 20
    // is not.
    if (!mark || *mark < from || *mark >= to) return std::nullopt;
    // Only marks of the step's own kind are counted, so notes and tables are numbered separately.
    return story.text.count(step_mark_char(step), from, *mark);
}

// The result carries a place where an id normally stands, so it must pass through step_from_place
// before it can be used to look up a story.
hyperlink::StoryStep step_by_place(const hyperlink::StoryStep& like, std::uint64_t place) {
    if (std::holds_alternative<hyperlink::NoteStep>(like)) return hyperlink::NoteStep{place};
    hyperlink::CellStep cell = std::get<hyperlink::CellStep>(like);
    cell.table = place;
    return cell;
}

std::optional<hyperlink::StoryStep> step_from_place(const story::Story& story, std::size_t from, std::size_t to,
                                                    const hyperlink::StoryStep& by_place) {
    const std::uint64_t place = std::holds_alternative<hyperlink::NoteStep>(by_place)
                                    ? std::get<hyperlink::NoteStep>(by_place).id
                                    : std::get<hyperlink::CellStep>(by_place).table;
    const std::size_t mark = story.text.nth_from(step_mark_char(by_place), from, place);
    // A place beyond the marks of the range must not pick up a mark from the text after it.
    if (mark >= to) return std::nullopt;
    return step_at_mark(story, mark, by_place);
}

const story::Story* source_story(const Document& doc, const hyperlink::TextSource& source) {
    const story::Story* top = doc.story(source.story);
    return top == nullptr ? nullptr : nested_story(*top, source.in);
}

// An empty result means the hyperlinks of `after` can stay as they are.
std::optional<FollowedLinks> follow_text_edits(const Document& before, const Document& after) {
    if (before.hyperlinks->empty() || after.hyperlinks->empty()) return std::nullopt;
    // These pointers refer to sources held by `before`, which must stay alive and unchanged during
    // the call.
    std::unordered_map<std::uint64_t, const hyperlink::TextSource*> earlier;
    bool item_sources = false;
    for (const Hyperlink& h : *before.hyperlinks) {
        if (const auto* src = std::get_if<hyperlink::TextSource>(&h.source)) earlier.emplace(h.id, src);
        item_sources = item_sources || std::holds_alternative<hyperlink::ItemSource>(h.source);
    }
    if (earlier.empty() && !item_sources) return std::nullopt;

    // What becomes of each hyperlink of `after`, in its order.
    enum class Fate { kept, removed, follows };
    std::vector<Fate> fates(after.hyperlinks->size(), Fate::kept);
    // The sources that follow, grouped by the pair of story texts they lie in,
    // so that each story's edits are read from its journal once and every
    // source in it is carried through them together.
    struct Group {
        // Empty when the journal cannot give the edits between the two stories.
        std::optional<std::vector<story::TextEdit>> edits;
        std::vector<std::size_t> links;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
    };
    std::map<std::pair<const story::Story*, const story::Story*>, Group> groups;
    bool changed = false;
    for (std::size_t i = 0; i < after.hyperlinks->size(); ++i) {
        const Hyperlink& h = (*after.hyperlinks)[i];
        if (const auto* item = std::get_if<hyperlink::ItemSource>(&h.source)) {
            // An item the edit removed takes its hyperlink with it.
            if (after.item(item->id) == nullptr && before.item(item->id) != nullptr) {
                // A link whose item was already absent from `before` stays kept.
                fates[i] = Fate::removed;
                changed = true;
            }
            continue;
        }
        const auto* src = std::get_if<hyperlink::TextSource>(&h.source);
        const auto was = src == nullptr ? earlier.end() : earlier.find(h.id);
        // Only a source that is identical in both documents is followed. One that is new or was
        // changed by the edit keeps the range it has in `after`, as does an empty or reversed
        // range.
        if (was == earlier.end() || !(*was->second == *src) || src->start >= src->end) continue;
        const story::Story* old_top = before.story(src->story);
        const story::Story* new_top = after.story(src->story);
        // The same address means both documents share the story, so no offset can have moved.
        if (old_top == new_top || old_top == nullptr) continue;
        const story::Story* old_story = nested_story(*old_top, src->in);
        const story::Story* new_story = new_top == nullptr ? nullptr : nested_story(*new_top, src->in);
        if (old_story == new_story || old_story == nullptr) continue;
        // The story, or a note or cell on the path to it, is gone, and the link goes with it.
        if (new_story == nullptr) {
            fates[i] = Fate::removed;
            changed = true;
            continue;
        }
        auto [group, added] = groups.try_emplace({old_story, new_story});
        if (added) {
            group->second.edits = new_story->journal.since(old_story->journal, old_story->rev, old_story->text.size(),
                                                           new_story->text.size());
        }
        // Without known edits the link keeps its fate of kept, with its offsets unchanged.
        if (!group->second.edits) continue;
        fates[i] = Fate::follows;
        group->second.links.push_back(i);
        group->second.ranges.emplace_back(src->start, src->end);
    }
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> moved(after.hyperlinks->size());
    for (const auto& [stories, group] : groups) {
        // A group whose edits are unknown never gains links, so this test also guards the
        // dereference of `edits` below.
        if (group.links.empty()) continue;
        const auto followed = story::follow_ranges(group.ranges, *group.edits);
        // `links` and `ranges` were filled together, so result k belongs to the hyperlink at
        // `links[k]`.
        for (std::size_t k = 0; k < group.links.size(); ++k) moved[group.links[k]] = followed[k];
    }

    FollowedLinks out;
    for (std::size_t i = 0; i < after.hyperlinks->size(); ++i) {
        const Hyperlink& h = (*after.hyperlinks)[i];
        if (fates[i] == Fate::kept) {
            out.kept.push_back(h);
            continue;
        }
        // A followed link with no resulting range is removed as well.
        if (fates[i] == Fate::removed || !moved[i]) {
            out.removed.push_back(h);
            changed = true;
            continue;
        }
        Hyperlink carried = h;
        auto& text = std::get<hyperlink::TextSource>(carried.source);
        // Three characters inserted ahead of a source at 5 to 9 move it to 8 to 12, which counts
        // as a change; an edit after it leaves both ends equal.
        changed = changed || text.start != moved[i]->first || text.end != moved[i]->second;
        text.start = moved[i]->first;
        text.end = moved[i]->second;
        out.kept.push_back(std::move(carried));
    }
    if (!changed) return std::nullopt;
    return out;
}

}  // namespace velmora_doc
