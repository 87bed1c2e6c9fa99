// The story record: construction, paragraph and mark queries, run
// normalisation and the invariant check.
#include "doc/story/story.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <set>

#include "base/utf8.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"

namespace velmora_doc::story {

CharFormat::CharFormat() = default;
CharFormat::CharFormat(const CharFormat&) = default;
CharFormat::CharFormat(CharFormat&&) noexcept = default;
CharFormat& CharFormat::operator=(const CharFormat&) = default;
CharFormat& CharFormat::operator=(CharFormat&&) noexcept = default;
CharFormat::~CharFormat() = default;
bool operator==(const CharFormat& a, const CharFormat& b) { return a.style == b.style && a.over == b.over; }

ParaFormat::ParaFormat() = default;
ParaFormat::ParaFormat(const ParaFormat&) = default;
ParaFormat::ParaFormat(ParaFormat&&) noexcept = default;
ParaFormat& ParaFormat::operator=(const ParaFormat&) = default;
ParaFormat& ParaFormat::operator=(ParaFormat&&) noexcept = default;
ParaFormat::~ParaFormat() = default;
bool operator==(const ParaFormat& a, const ParaFormat& b) {
    return a.style == b.style && a.para == b.para && a.chars == b.chars && a.table == b.table;
}

const CharFormat& no_format() { return *no_format_record(); }

// One record, created on first use and kept for the life of the program, so that runs without
// formatting can share a single handle.
const base::Shared<CharFormat>& no_format_record() {
    static const base::Shared<CharFormat> format;
    return format;
}

bool operator==(const TableEntry& a, const TableEntry& b) { return a.key == b.key && a.table == b.table; }
bool operator==(const TableMap&, const TableMap&) = default;

// The revision takes part, so two stories with the same content but different edit counts are
// unequal. The journal is not compared.
bool operator==(const Story& a, const Story& b) {
    return a.id == b.id && a.text == b.text && a.paras == b.paras && a.chars == b.chars && a.frames == b.frames &&
           a.direction == b.direction && a.vertical == b.vertical && a.rev == b.rev && a.tables == b.tables &&
           a.notes == b.notes && a.endnotes == b.endnotes && a.anchors == b.anchors && a.xrefs == b.xrefs &&
           a.index_refs == b.index_refs && a.objects == b.objects && a.editorial == b.editorial && a.link == b.link &&
           a.file_link == b.file_link;
}

// --- table map ---

std::size_t TableMap::lower_bound(std::uint64_t key) const {
    std::size_t lo = 0, hi = entries_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (entries_[mid].key < key) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

const base::Shared<table::Table>* TableMap::find(std::uint64_t key) const {
    const std::size_t i = lower_bound(key);
    if (i < entries_.size() && entries_[i].key == key) return &entries_[i].table;
    return nullptr;
}

base::Shared<table::Table>* TableMap::find_mut(std::uint64_t key) {
    const std::size_t i = lower_bound(key);
    // Mutable access is asked for after the key has matched, so a miss leaves the list untouched.
    if (i < entries_.size() && entries_[i].key == key) return &entries_.mut(i).table;
    return nullptr;
}

void TableMap::insert_or_assign(std::uint64_t key, base::Shared<table::Table> table) {
    const std::size_t i = lower_bound(key);
    if (i < entries_.size() && entries_[i].key == key) entries_.set(i, TableEntry{key, std::move(table)});
    else entries_.insert(i, TableEntry{key, std::move(table)});
}

bool TableMap::erase(std::uint64_t key) {
    const std::size_t i = lower_bound(key);
    if (i < entries_.size() && entries_[i].key == key) {
        entries_.erase(i);
        return true;
    }
    return false;
}

std::vector<std::uint64_t> TableMap::keys() const {
    std::vector<std::uint64_t> out;
    out.reserve(entries_.size());
    for (const TableEntry& e : entries_) out.push_back(e.key);
    return out;
}

// --- construction ---

Story::Story(ids::StoryId story_id) : id(story_id) {
    paras.push_back(base::Shared<ParaFormat>());
    chars.push_back(base::Shared<CharRun>(CharRun(0, no_format_record())));
    chars.mark_tidy();
}

std::expected<Story, StoryError> Story::with_text(ids::StoryId story_id, std::string_view text,
                                                  const ParaFormat& format) {
    Story story(story_id);
    // Set before the text goes in, so the insertion starts from a first paragraph that already has
    // the wanted format. If the insertion fails, its error is returned and the story is dropped.
    story.paras.set(0, base::Shared<ParaFormat>(format));
    if (auto ok = story.insert(0, text); !ok) return std::unexpected(std::move(ok.error()));
    return story;
}

// With no text to cover, the zero-length run is where the story's character format is kept.
// `normalize` keeps such a run while nothing else is there.
Story Story::empty_in(const ParaFormat& para, const CharFormat& chars) {
    Story story(0);
    story.paras.set(0, base::Shared<ParaFormat>(para));
    story.chars.set(0, base::Shared<CharRun>(CharRun(0, chars)));
    story.chars.mark_tidy();
    return story;
}

void Story::bump_rev(std::uint64_t by) {
    // Stops at the largest value instead of wrapping to a small revision. Comparing with max - by
    // avoids the overflow that testing rev + by would cause.
    rev = rev > std::numeric_limits<std::uint64_t>::max() - by ? std::numeric_limits<std::uint64_t>::max() : rev + by;
}

// Returns the tag that `settle_tables` put on text, paragraphs and tables if all three still carry
// the same one. Zero stands for "not settled", so a text tag of 0 never counts as a match.
std::uint64_t Story::settled_tag() const {
    const std::uint64_t tag = text.tag();
    return tag != 0 && paras.tag() == tag && tables.tag() == tag ? tag : 0;
}

void Story::settle_tables(std::uint64_t tag) {
    text.set_tag(tag);
    paras.set_tag(tag);
    tables.set_tag(tag);
}

void Story::set_para_table(std::size_t index, std::optional<std::uint64_t> table_id) {
    // An index past the end is ignored. An unchanged value returns early too, so the format record
    // is not opened for writing without need.
    if (index >= paras.size() || paras[index]->table == table_id) return;
    paras.update(index, [&](base::Shared<ParaFormat>& format) { format.make_mut().table = table_id; });
}

// --- queries ---

std::vector<ByteRange> Story::para_ranges() const {
    std::vector<ByteRange> out;
    std::size_t start = 0;
    for (std::size_t lf = text.find(U'\n'); lf != ChunkedText::npos; lf = text.find(U'\n', lf + 1)) {
        out.emplace_back(start, lf);
        start = lf + 1;
    }
    out.emplace_back(start, text.size());
    return out;
}

ByteRange Story::para_range(std::size_t i) const {
    // Paragraph `i` starts just after line feed number i - 1, counted from 0. For "ab\ncd" and i =
    // 1 that line feed is at 2, so the range is 3 to 5. An index past the last paragraph gives an
    // empty range at the end of the text.
    const std::size_t start = i == 0 ? 0 : text.nth(U'\n', i - 1);
    if (start == ChunkedText::npos) return {text.size(), text.size()};
    const std::size_t first = i == 0 ? 0 : start + 1;
    const std::size_t end = text.find(U'\n', first);
    return {first, end == ChunkedText::npos ? text.size() : end};
}

// An offset on a line feed still belongs to the paragraph it ends: in "ab\ncd", offset 2 is in
// paragraph 0 and offset 3 in paragraph 1.
std::size_t Story::para_at(std::size_t offset) const { return text.count(U'\n', 0, adjust(offset)); }

std::vector<Story::RunSpan> Story::runs() const {
    std::vector<RunSpan> out;
    out.reserve(chars.size());
    std::size_t start = 0, index = 0;
    for (const auto& run : chars) {
        // The span holds the address of the run record, not a copy, so it must not be used after
        // that record is gone.
        out.push_back(RunSpan{index++, start, &*run});
        start += run->len;
    }
    return out;
}

// Also the index of the first record whose mark stands at or after the offset, since records are
// kept in the order of their marks.
std::size_t Story::marks_before(char32_t mark, std::size_t offset) const {
    return text.count(mark, 0, adjust(offset));
}

// --- run normalisation ---

namespace {

// The normalising walk over runs [a, b) of a list whose runs before `a` are
// non-empty (when `prefix` is set) and whose runs after `b` follow on
// unchanged; returns the runs that replace [a, b).
std::vector<base::Shared<CharRun>> normalized_runs(const RunList& runs, std::size_t a, std::size_t b, bool prefix) {
    std::vector<base::Shared<CharRun>> out;
    for (auto it = runs.at(a); a < b; ++it, ++a) {
        const base::Shared<CharRun>& run = *it;
        if (run->len == 0) {
            // An empty run is kept just at the very front, for its format in case no text follows.
            // With a non-empty run before the window, empty runs vanish.
            if (out.empty() && !prefix) out.push_back(run);
            continue;
        }
        if (!out.empty() && out.back()->format() == run->format()) {
            // Merges into a copy, because the run record may be shared with another story or
            // slice. Runs of 3 and 2 bytes in one format and 4 in another come out as 5 and 4.
            CharRun merged = *out.back();
            merged.len += run->len;
            out.back() = base::Shared<CharRun>(std::move(merged));
        } else if (!out.empty() && out.back()->len == 0) {
            // A leading empty run gives way to the first run with text in it.
            out.back() = run;
        } else {
            out.push_back(run);
        }
    }
    return out;
}

// Compares handles by identity, not by content. The walk has no end test for `runs`, so callers
// compare the sizes first.
bool same_handles(const RunList& runs, std::size_t a, const std::vector<base::Shared<CharRun>>& out) {
    auto it = runs.at(a);
    for (const auto& run : out) {
        if (!run.ptr_eq(*it)) return false;
        ++it;
    }
    return true;
}

}  // namespace

void Story::normalize() {
    if (chars.tidy()) return;
    const std::size_t n = chars.size();
    auto out = normalized_runs(chars, 0, n, false);
    // An empty list still has to end up with one zero-length run, or `check` would refuse an empty
    // story.
    if (out.empty()) out.push_back(base::Shared<CharRun>(CharRun(0, no_format_record())));
    // The list is written to just when the walk changed something, so an already normal list is
    // left alone.
    if (out.size() != n || !same_handles(chars, 0, out)) chars.splice(0, n, out);
    chars.mark_tidy();
}

// `lo` and `hi` are the first and last run indexes touched by an edit. The short walk is valid if
// the list was tidy before that edit; otherwise all runs are walked.
void Story::normalize_after_edit(bool was_tidy, std::size_t lo, std::size_t hi) {
    const std::size_t n = chars.size();
    if (!was_tidy || n == 0) {
        normalize();
        return;
    }
    // Runs outside [lo, hi] are unchanged, non-empty and unlike their old
    // neighbours; one more on each side settles every merge the edit allows.
    const std::size_t a = lo == 0 ? 0 : lo - 1;
    // The end is exclusive, so hi + 2 takes in one run after `hi`. With 10 runs, lo = 3 and hi =
    // 4, runs 2 to 5 are walked.
    const std::size_t b = std::min(n, hi + 2);
    if (a >= b) {
        chars.mark_tidy();
        return;
    }
    auto out = normalized_runs(chars, a, b, a > 0);
    // A zero-length run is put in just when the window was the whole list; otherwise other runs
    // remain and an empty one would break the form.
    if (out.empty() && a == 0 && b == n) out.push_back(base::Shared<CharRun>(CharRun(0, no_format_record())));
    if (out.size() != b - a || !same_handles(chars, a, out)) chars.splice(a, b - a, out);
    chars.mark_tidy();
}

// --- check ---

std::expected<void, StoryError> Story::check() const {
    auto fail = [](std::string message) { return std::unexpected(StoryError{std::move(message)}); };
    const std::size_t paragraphs = paragraph_count();
    if (paras.size() != paragraphs) {
        return fail(fmt::format("story {}: {} paragraph formats for {} paragraphs", id, paras.size(), paragraphs));
    }
    if (chars.empty() && text.empty()) return fail("no char runs");
    if (chars.total_measure() != text.size()) {
        return fail(fmt::format("story {}: runs cover {} bytes, text has {}", id, chars.total_measure(), text.size()));
    }
    if (!text.empty()) {
        for (const auto& run : chars) {
            if (run->len == 0) return fail("empty run in non-empty story");
        }
    }
    // `end` is the running end of the runs so far. It must fall between characters: a run ending
    // after the first byte of a two-byte UTF-8 character is refused.
    std::uint64_t end = 0;
    for (const auto& run : chars) {
        end += run->len;
        if (!text.is_boundary(end)) return fail(fmt::format("run boundary {} splits a character", end));
    }
    // Skipped when there are no tables and no paragraph names one. Having either without the other
    // is an error, so both are tested.
    if (!tables.empty() || paras.total_measure() != 0) {
        std::set<std::uint64_t> named;
        // The callback can just return false to stop the walk, so the error is carried out through
        // this variable.
        std::optional<StoryError> error;
        paras.for_each_measured([&](std::size_t i) {
            const std::uint64_t t = *paras[i]->table;
            const auto* table = tables.find(t);
            if (table == nullptr) {
                error = StoryError{fmt::format("story {}: paragraph {} points at missing table {}", id, i, t)};
                return false;
            }
            if ((*table)->id != t) {
                error = StoryError{fmt::format("story {}: table key {} != id {}", id, t, (*table)->id)};
                return false;
            }
            const auto [start, stop] = para_range(i);
            if (text.count(marks::kTable, start, stop) != 1) {
                error = StoryError{fmt::format("story {}: table {} paragraph must hold exactly one anchor", id, t)};
                return false;
            }
            if (!named.insert(t).second) {
                error = StoryError{fmt::format("story {}: table {} anchored twice", id, t)};
                return false;
            }
            if (auto ok = (*table)->check(); !ok) {
                error = StoryError{ok.error().message};
                return false;
            }
            return true;
        });
        if (error) return std::unexpected(std::move(*error));
        // Every table named so far exists and was named once, so equal counts prove that no table
        // is left without a paragraph.
        if (named.size() != tables.size()) {
            return fail(fmt::format("story {}: {} tables but {} anchored", id, tables.size(), named.size()));
        }
    }
    const std::size_t note_marks = text.count(marks::kFootnote);
    if (note_marks != notes.size()) {
        return fail(fmt::format("story {}: {} footnote references, {} footnotes", id, note_marks, notes.size()));
    }
    std::set<std::uint64_t> note_ids;
    for (const auto& note : notes) {
        if (!note_ids.insert(note->id).second) {
            return fail(fmt::format("story {}: footnote id {} used twice", id, note->id));
        }
        if (auto ok = note->text.check(); !ok) return ok;
    }
    const std::size_t endnote_marks = text.count(marks::kEndnote);
    if (endnote_marks != endnotes.size()) {
        return fail(fmt::format("story {}: {} endnote references, {} endnotes", id, endnote_marks, endnotes.size()));
    }
    return check_marks();
}

// Compares counts for the remaining kinds of mark. Records are found by counting marks, so one
// missing record would shift every later one of its kind onto the wrong mark.
std::expected<void, StoryError> Story::check_marks() const {
    auto fail = [](std::string message) { return std::unexpected(StoryError{std::move(message)}); };
    const std::size_t anchor_marks = text.count(marks::kAnchor);
    const std::size_t xref_marks = text.count(marks::kCrossRef);
    if (anchor_marks != anchors.size() || xref_marks != xrefs.size()) {
        return fail(fmt::format("story {}: {} anchor / {} xref marks for {} anchors / {} xrefs", id, anchor_marks,
                                xref_marks, anchors.size(), xrefs.size()));
    }
    const std::size_t object_marks = text.count(marks::kObject);
    if (object_marks != objects.size()) {
        return fail(fmt::format("story {}: {} object marks for {} anchored objects", id, object_marks, objects.size()));
    }
    const std::size_t note_marks = text.count(marks::kEditorialNote);
    if (note_marks != editorial.size()) {
        return fail(fmt::format("story {}: {} note marks for {} notes", id, note_marks, editorial.size()));
    }
    const std::size_t index_marks = text.count(marks::kIndexMark);
    if (index_marks != index_refs.size()) {
        return fail(fmt::format("story {}: {} index marks for {} references", id, index_marks, index_refs.size()));
    }
    return {};
}

// --- identifiers ---

std::uint64_t Story::next_note_id() const {
    return ids::next_local_id_of(notes, [](const base::Shared<notes::Footnote>& n) { return n->id; });
}

std::uint64_t Story::next_endnote_id() const {
    return ids::next_local_id_of(endnotes, [](const base::Shared<notes::Footnote>& n) { return n->id; });
}

std::uint64_t Story::next_editorial_id() const {
    return ids::next_local_id_of(editorial, [](const base::Shared<endnotes::EditorialNote>& n) { return n->id; });
}

// Each story owns a block of kAnchorIdsPerStory ids starting at its id times that number. With a
// block of 1000, story 7 would own 7000 to 7999 and give out 7001 first. The division test refuses
// story ids whose block start would overflow.
std::expected<std::uint64_t, StoryError> Story::next_anchor_id() const {
    auto exhausted = [&] {
        return std::unexpected(StoryError{fmt::format("story {}: no text anchor identifiers left", id)});
    };
    if (id > std::numeric_limits<std::uint64_t>::max() / kAnchorIdsPerStory) return exhausted();
    const std::uint64_t base = id * kAnchorIdsPerStory;
    const std::uint64_t last = base + (kAnchorIdsPerStory - 1);  // the story's largest anchor id
    std::uint64_t next = base + 1;
    for (const auto& anchor : anchors) {
        // Anchors from another story's block, such as those `append_story` brings in, do not
        // affect the next id.
        if (anchor->id / kAnchorIdsPerStory != id) continue;
        // Ids are given out above the highest one in use, so once the last is taken the block
        // counts as full even if lower ids are free.
        if (anchor->id == last) return exhausted();
        next = std::max(next, anchor->id + 1);
    }
    return next;
}

// Checks that `count` more ids fit, but hands none out. Zero returns at once, so text without
// anchors passes even when the block is full, and `count - 1` below cannot wrap.
std::expected<void, StoryError> Story::reserve_anchor_ids(std::size_t count) const {
    if (count == 0) return {};
    auto first = next_anchor_id();
    if (!first) return std::unexpected(std::move(first.error()));
    const std::uint64_t last = id * kAnchorIdsPerStory + (kAnchorIdsPerStory - 1);
    // Compares distances rather than adding, which could overflow. If the next id is last - 2,
    // three are left: a count of 3 passes, as 2 is not more than 2, and 4 is refused.
    if (count - 1 > last - *first) {
        return std::unexpected(StoryError{fmt::format("story {}: no text anchor identifiers left", id)});
    }
    return {};
}

}  // namespace velmora_doc::story
