// Track changes: the setting, the list of changes, accepting and rejecting
// them, and the tracked deletion every text command goes through.
#include "engine/cmd/text/changes.hpp"

#include <algorithm>

#include "base/json/value.hpp"
#include "doc/document/errors.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"

namespace velmora_engine::cmd::changes {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::attrs::ChangeMark;
using velmora_doc::story::CharFormat;
using velmora_doc::story::Story;

// An empty optional compares unequal to both marks, so a run without a `change` override counts as
// untracked, just like one set to ChangeMark::None.
bool is_tracked_mark(const std::optional<ChangeMark>& mark) {
    return mark == ChangeMark::Inserted || mark == ChangeMark::Deleted;
}

// A text selection in a story whose text just changed: within the text and
// on character starts.
void keep_selection_in_changed(const Document& doc, Selection& sel, std::optional<StoryId> only) {
    // A selection with a cell is left alone: its offsets count within that cell, not within the
    // story text.
    if (!sel.text || sel.text->cell) return;
    if (only && sel.text->story != *only) return;
    const Story* story = doc.story(sel.text->story);
    if (!story) return;
    // Offsets are limited, not moved along with the text: with 9 bytes left, 12 becomes 9 and 5
    // stays 5, then adjust() puts the result on a character start. The minimum is taken in 64
    // bits, before the cast to size_t could cut off a large offset.
    auto clamp = [&](std::uint64_t offset) {
        return story->adjust(static_cast<std::size_t>(std::min<std::uint64_t>(offset, story->text.size())));
    };
    sel.text->anchor = clamp(sel.text->anchor);
    sel.text->focus = clamp(sel.text->focus);
}

Result changes_track(Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Without `on` the current setting is flipped. It is worked out before the edit so that the
    // answer below reports the stored value.
    const bool on = bool_param(params, "on").value_or(!state->doc->settings->track_changes);
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        doc.settings.make_mut().track_changes = on;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value(Object{{"on", on}});
}

Result changes_list(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    Array out;
    for (const auto& entry : state->doc->stories) {
        const Story& story = *entry.value;
        // Works run by run, so one stretch of inserted text with two formats gives two entries.
        // `one` resolves a single run too, so a `start` from this list names the entry it came
        // from.
        for (const Story::RunSpan& span : story.runs()) {
            const auto& mark = span.run->format().over.change;
            if (!is_tracked_mark(mark)) continue;
            const std::size_t end = span.start + static_cast<std::size_t>(span.run->len);
            out.push_back(Value(Object{
                {"story", entry.id},
                {"start", span.start},
                {"end", end},
                {"kind", mark == ChangeMark::Inserted ? "inserted" : "deleted"},
                {"text", story.text.substr(span.start, end)},
            }));
        }
    }
    return Value(std::move(out));
}

Result changes_accept(Session& session, const Value& params) { return one(session, params, true); }
Result changes_reject(Session& session, const Value& params) { return one(session, params, false); }

// Shared body of the two "all" commands. Without `story` the stories of the whole story map are
// resolved; an id that matches no story is no error and gives a count of 0.
Result changes_all(Session& session, const Value& params, bool accept) {
    const std::optional<StoryId> story = id_param(params, "story");
    auto count = session.edit([&](Document& doc, Selection& sel) -> std::expected<std::size_t, EngineError> {
        return all(doc, sel, story, accept);
    });
    if (!count) return std::unexpected(count.error());
    return Value(Object{{"changes", *count}});
}

Result changes_accept_all(Session& session, const Value& params) { return changes_all(session, params, true); }
Result changes_reject_all(Session& session, const Value& params) { return changes_all(session, params, false); }

constexpr CommandSpec kChangesSpecs[] = {
    {.name = "changes.track",
     .label = "Track Changes",
     .menu = menus::kMenuTypeTrackChanges,
     .params = "{on?: bool (default: toggle)}",
     .enabled = &cmd::has_doc,
     .run = &changes_track,
     .record = true,
     .undo = true},
    {.name = "changes.list",
     .label = "Changes",
     .params = "{} → [{story, start, end, kind: inserted|deleted, text}]",
     .enabled = &cmd::has_doc,
     .run = &changes_list},
    {.name = "changes.accept",
     .label = "Accept Change",
     .params = "{story, start} — the change at that position",
     .enabled = &cmd::has_doc,
     .run = &changes_accept,
     .record = true,
     .undo = true},
    {.name = "changes.reject",
     .label = "Reject Change",
     .params = "{story, start} — the change at that position",
     .enabled = &cmd::has_doc,
     .run = &changes_reject,
     .record = true,
     .undo = true},
    {.name = "changes.acceptAll",
     .label = "Accept All Changes",
     .menu = menus::kMenuTypeTrackChanges,
     .params = "{story?} — deleted text goes, added text stays",
     .enabled = &cmd::has_doc,
     .run = &changes_accept_all,
     .record = true,
     .undo = true},
    {.name = "changes.rejectAll",
     .label = "Reject All Changes",
     .menu = menus::kMenuTypeTrackChanges,
     .params = "{story?} — added text goes, deleted text comes back",
     .enabled = &cmd::has_doc,
     .run = &changes_reject_all,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kChangesSpecs; }

// For example, deleting [2, 12) with a tracked insertion at [5, 8) erases those 3 bytes, moves
// `end` to 9, marks [2, 9) deleted and answers 9. An empty or reversed range changes nothing and
// answers `start`.
std::size_t mark_deleted(Story& story, std::size_t start, std::size_t end) {
    if (start >= end) return start;
    // The tracked insertions inside the range really go, from the back so
    // that the offsets of the parts still to go stay valid.
    std::vector<std::pair<std::size_t, std::size_t>> inserted;
    // The parts are collected before anything is erased, because erase() changes the runs being
    // walked.
    for (const Story::RunSpan& span : story.runs()) {
        const std::size_t run_end = span.start + static_cast<std::size_t>(span.run->len);
        // Ranges are half open, so a run that ends at `start` or begins at `end` does not overlap.
        if (span.run->format().over.change != ChangeMark::Inserted || span.start >= end || start >= run_end) continue;
        // Clips the run to the range: an insertion at [4, 10) against [6, 20) gives [6, 10), and
        // the inserted text before 6 stays.
        inserted.emplace_back(std::max(span.start, start), std::min(run_end, end));
    }
    for (auto part = inserted.rbegin(); part != inserted.rend(); ++part) {
        story.erase(part->first, part->second);
        // `end` shrinks with the text; otherwise the marking below would reach past the range into
        // text that was not deleted.
        end -= part->second - part->first;
    }
    if (start < end) {
        story.format_chars(start, end, [](CharFormat& format) { format.over.change = ChangeMark::Deleted; });
    }
    return end;
}

// Finds the tracked run that holds `start`, then either erases it or clears its mark. `start` may
// lie anywhere in the run, not just on its first byte.
Result one(Session& session, const Value& params, bool accept) {
    const std::string_view name = accept ? "changes.accept" : "changes.reject";
    const auto id = id_param(params, "story");
    if (!id) return std::unexpected(bad(name, "`story` required"));
    const auto start = id_param(params, "start");
    if (!start) return std::unexpected(bad(name, "`start` required"));
    auto range = session.edit(
        [&](Document& doc, Selection& sel) -> std::expected<std::pair<std::size_t, std::size_t>, EngineError> {
            if (!doc.story(*id)) return std::unexpected(bad(name, "no such story"));
            std::optional<std::pair<std::size_t, std::size_t>> found;
            ChangeMark mark = ChangeMark::None;
            for (const Story::RunSpan& span : doc.story(*id)->runs()) {
                const std::size_t run_end = span.start + static_cast<std::size_t>(span.run->len);
                // A position on the border of two runs belongs to the later one, since a run's end
                // is exclusive: with runs [0, 4) and [4, 9), 4 picks the second.
                if (!is_tracked_mark(span.run->format().over.change) || span.start > *start || *start >= run_end) {
                    continue;
                }
                found.emplace(span.start, run_end);
                mark = *span.run->format().over.change;
                break;
            }
            if (!found) return std::unexpected(bad(name, "no change there"));
            Story* story = doc.story_mut(*id);
            // Text goes when a deletion is accepted (true == true) or an insertion rejected (false
            // == false). In the two mixed cases the text stays and loses its mark.
            if (accept == (mark == ChangeMark::Deleted)) {
                story->erase(found->first, found->second);
            } else {
                story->format_chars(found->first, found->second, [](CharFormat& format) { format.over.change.reset(); });
            }
            keep_selection_in_changed(doc, sel, *id);
            // The answer gives the run's place before the change, so after an erase this range no
            // longer holds that text.
            return *found;
        });
    if (!range) return std::unexpected(range.error());
    return Value(Object{{"start", range->first}, {"end", range->second}});
}

std::size_t all(Document& doc, Selection& sel, std::optional<StoryId> story, bool accept) {
    // Ids are gathered first so that story_mut is not called while the story map is being walked.
    std::vector<StoryId> ids;
    for (const auto& entry : doc.stories) {
        if (!story || entry.id == *story) ids.push_back(entry.id);
    }
    std::size_t count = 0;
    for (const StoryId id : ids) count += resolve(*doc.story_mut(id), accept);
    keep_selection_in_changed(doc, sel, std::nullopt);
    return count;
}

// Erases the runs that lose and clears the mark on the rest. Accepting with an insertion at [0, 3)
// and a deletion at [5, 9) erases 4 bytes, keeps the 3 inserted ones and answers 2. The count is
// in runs, as in changes_list.
std::size_t resolve(Story& story, bool accept) {
    const ChangeMark losing = accept ? ChangeMark::Deleted : ChangeMark::Inserted;
    const ChangeMark winning = accept ? ChangeMark::Inserted : ChangeMark::Deleted;
    // Both marks are looked up before the first erase: the spans refer to runs that erasing
    // changes, and the format pass below removes the winning marks that `kept` counts.
    const auto spans = story.runs();
    const auto lost = ranges(spans, losing);
    const std::size_t kept = ranges(spans, winning).size();
    // Relies on `ranges` giving the last range first, so an erase leaves the offsets still to come
    // valid.
    for (const auto& [start, end] : lost) story.erase(start, end);
    if (!story.text.empty()) {
        story.format_chars(0, story.text.size(), [](CharFormat& format) { format.over.change.reset(); });
    }
    return lost.size() + kept;
}

std::vector<std::pair<std::size_t, std::size_t>> ranges(std::span<const Story::RunSpan> runs, ChangeMark mark) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const Story::RunSpan& span : runs) {
        if (span.run->format().over.change == mark) {
            out.emplace_back(span.start, span.start + static_cast<std::size_t>(span.run->len));
        }
    }
    // Runs at 0, 7 and 12 come out as 12, 7, 0.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return out;
}

}  // namespace velmora_engine::cmd::changes
