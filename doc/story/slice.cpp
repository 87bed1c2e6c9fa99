// Story slices: rich text in transit. `extract` copies a range with every
// record its marks refer to (records shared with the source), `insert_story`
// merges a slice in with fresh identifiers, `append_story` joins a whole story.
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "doc/story/anchored.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"

namespace velmora_doc::story {

namespace {

// Records [i, j) of a list (clamped to its length), shared.
template <class List>
List records_between(const List& list, std::size_t i, std::size_t j) {
    // Clamping both ends means a list with fewer records than the text has marks gives a shorter
    // or empty result instead of a range past its end.
    return list.slice(std::min(i, list.size()), std::min(j, list.size()));
}

}  // namespace

// Works on byte offsets after `adjust`. Taking the larger of the two ends makes a reversed range
// an empty slice: start 8 and end 3 give a = b = 8. The slice has story id 0, and its tables keep
// the ids they have here; `insert_story` is what renames them.
Story Story::extract(std::size_t start, std::size_t end) const {
    const std::size_t a = adjust(start);
    const std::size_t b = std::max(a, adjust(end));
    Story out(0);
    out.direction = direction;
    out.text = text.slice(a, b);

    // Line feeds before `a` give the index of the first paragraph touched, and those inside the
    // range give how many more follow. In "ab\ncd\nef", extracting 1 to 4 gives first = 0 and last
    // = 1, so two formats are taken for the text "b\nc".
    const std::size_t first = text.count(U'\n', 0, a);
    const std::size_t last = first + text.count(U'\n', a, b);
    if (first < paras.size()) out.paras = paras.slice(first, std::min(last + 1, paras.size()));

    RunList runs;
    if (a < b && !chars.empty()) {
        // Asking for a + 1 finds the run that holds byte `a`, not one that merely ends there. With
        // runs of 5 and 4 bytes and a = 5, the search for 6 lands on the second run with s = 5.
        auto [j, s] = chars.first_reaching(static_cast<std::uint64_t>(a) + 1);
        std::vector<base::Shared<CharRun>> copied;
        for (auto it = chars.at(j); j < chars.size() && s < b; ++it, ++j) {
            const std::uint64_t e = s + (*it)->len;
            const std::uint64_t lo = std::max<std::uint64_t>(s, a), hi = std::min<std::uint64_t>(e, b);
            if (lo < hi) {
                // A run wholly inside the range is shared as it stands. One cut by an edge needs a
                // new record with the shorter length, but still shares its format. A 10-byte run
                // from 0 cut to 4 through 7 becomes a run of 3.
                if (hi - lo == (*it)->len) copied.push_back(*it);
                else copied.push_back(base::Shared<CharRun>(CharRun(hi - lo, (*it)->shared_format())));
            }
            s = e;
        }
        runs.insert(0, std::span<const base::Shared<CharRun>>(copied));
    }
    // An empty range still needs one run, because `check` refuses a story with neither text nor
    // runs. The zero-length run keeps the format found at `a`.
    if (runs.empty()) runs.push_back(base::Shared<CharRun>(CharRun(0, format_record_at(a))));
    out.chars = std::move(runs);

    // The k-th mark of a kind in the text belongs to the k-th record of that kind's list. Counting
    // marks before `a` and before `b` therefore gives the record range: 2 footnote marks before
    // `a` and 5 before `b` select records 2, 3 and 4.
    auto range = [&](char32_t mark) { return std::pair(text.count(mark, 0, a), text.count(mark, 0, b)); };
    if (text.has_markers(a, b)) {
        auto [n0, n1] = range(marks::kFootnote);
        out.notes = records_between(notes, n0, n1);
        auto [e0, e1] = range(marks::kEndnote);
        out.endnotes = records_between(endnotes, e0, e1);
        auto [a0, a1] = range(marks::kAnchor);
        out.anchors = records_between(anchors, a0, a1);
        auto [x0, x1] = range(marks::kCrossRef);
        out.xrefs = records_between(xrefs, x0, x1);
        auto [i0, i1] = range(marks::kIndexMark);
        out.index_refs = records_between(index_refs, i0, i1);
        auto [o0, o1] = range(marks::kObject);
        out.objects = records_between(objects, o0, o1);
        auto [d0, d1] = range(marks::kEditorialNote);
        out.editorial = records_between(editorial, d0, d1);
    }

    // A paragraph can be in the range while its table mark is not, so a paragraph format alone
    // does not prove that the table came along. Tables are looked up when the copied text has at
    // least one mark, and `fix_tables_with` then settles formats, marks and tables against each
    // other.
    if (out.text.count(marks::kTable) > 0) {
        for (const auto& format : out.paras) {
            if (!format->table) continue;
            if (const auto* table = tables.find(*format->table)) out.tables.insert_or_assign(*format->table, *table);
        }
    }
    out.fix_tables_with({});
    return out;
}

// Counts the story itself as level 1, so a plain story gives 1 and a story with a footnote that
// holds a table gives 3. Footnotes, endnotes and table cells are followed with an explicit stack,
// so deep nesting does not use up the call stack.
std::size_t nesting_depth(const Story& story) {
    std::size_t deepest = 0;
    std::vector<std::pair<const Story*, std::size_t>> pending{{&story, 1}};
    while (!pending.empty()) {
        const auto [at, level] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, level);
        for (std::size_t i = 0; i < at->notes.size(); ++i) pending.emplace_back(&at->notes[i]->text, level + 1);
        for (std::size_t i = 0; i < at->endnotes.size(); ++i) pending.emplace_back(&at->endnotes[i]->text, level + 1);
        for (const auto& entry : at->tables) {
            for (const table::Cell& cell : entry.table->cells) pending.emplace_back(&cell.text, level + 1);
        }
    }
    return deepest;
}

std::expected<void, StoryError> fits_nesting(const Story& nested, std::size_t depth) {
    // The reader takes a document's own stories at depth 1 and refuses a story deeper than kMaxNesting + 1.
    if (depth == 0 || depth - 1 + nesting_depth(nested) > kMaxNesting + 1) {
        return std::unexpected(StoryError{fmt::format("stories nested more than {} deep", kMaxNesting)});
    }
    return {};
}

// Merges the slice in stages: text run by run, then paragraph formats, then records by kind, then
// tables. The nesting and anchor id checks come before the first change to the text, so a refusal
// there leaves the story as it was. Returns the offset just after the inserted text.
std::expected<std::size_t, StoryError> Story::insert_story(std::size_t pos_in, const Story& slice, std::size_t depth) {
    if (auto fits = fits_nesting(slice, depth); !fits) return std::unexpected(fits.error());
    const std::size_t pos = adjust(pos_in);
    if (slice.text.empty()) return pos;
    const std::string inserted = slice.text.str();
    if (auto ok = reserve_anchor_ids(slice.text.count(marks::kAnchor)); !ok) return std::unexpected(ok.error());

    const std::size_t p = para_at(pos);
    // If the paragraph being split owns a table, its mark may end up in another paragraph. Its
    // offset and table id are noted now, while paragraph `p` still names the table, so that
    // `fix_tables_with` can tie them together again.
    std::optional<TableHint> held;
    if (p < paras.size() && paras[p]->table) {
        const auto [start, stop] = para_range(p);
        const std::size_t at = text.find(marks::kTable, start, stop);
        if (at != ChunkedText::npos) held = TableHint{at, *paras[p]->table};
    }

    // Records before the insertion point, per kind.
    const std::size_t notes_at = marks_before(marks::kFootnote, pos);
    const std::size_t endnotes_at = marks_before(marks::kEndnote, pos);
    const std::size_t anchors_at = marks_before(marks::kAnchor, pos);
    const std::size_t xrefs_at = marks_before(marks::kCrossRef, pos);
    const std::size_t index_at = marks_before(marks::kIndexMark, pos);
    const std::size_t objects_at = marks_before(marks::kObject, pos);
    const std::size_t editorial_at = marks_before(marks::kEditorialNote, pos);

    // Every piece inserted below may leave its own journal entry. The old journal, revision and
    // size are kept so that those entries can be replaced by a single one at the end.
    const TextJournal journal_before = journal;
    const std::uint64_t rev_before = rev;
    const std::size_t size_before = text.size();
    std::size_t end = pos;
    std::size_t from = 0;
    for (const auto& run : slice.chars) {
        if (run->len == 0) continue;
        // The run length is cut to what remains of the flat text, so runs that claim more bytes
        // than the slice holds cannot read past its end.
        const std::size_t length = std::min<std::size_t>(run->len, inserted.size() - std::min(from, inserted.size()));
        if (length == 0) break;
        const std::string_view piece = std::string_view(inserted).substr(from, length);
        if (auto ok = insert_with_raw(end, piece, run->shared_format()); !ok) {
            return std::unexpected(std::move(ok.error()));
        }
        end += length;
        from += length;
    }

    std::vector<TableHint> hints;
    if (held) {
        // A mark at or after the insertion point moved right by the inserted length: with pos 10,
        // 5 bytes inserted and the mark at 12, it is now at 17. A mark before `pos` stays put.
        if (held->first >= pos) held->first += end - pos;
        hints.push_back(*held);
    }

    // Starts at 1 because the slice's first paragraph flows into paragraph `p`, which keeps its
    // own format. Slice "A\nB" put into the middle of "xy" gives "xA" in the old format and "By"
    // in the format of the slice's second paragraph. Table ids are dropped from the copies, as
    // they name tables of the slice and could match an unrelated table here.
    for (std::size_t i = 1; i < slice.paras.size() && p + i < paras.size(); ++i) {
        const auto& format = slice.paras[i];
        if (format->table) {
            ParaFormat copy = *format;
            copy.table.reset();
            paras.set(p + i, base::Shared<ParaFormat>(std::move(copy)));
        } else {
            paras.set(p + i, format);
        }
    }

    // The inserted marks got default records with fresh identifiers; lay the
    // slice's records over them, keeping those identifiers.
    auto applied = [&](const auto& slice_list, char32_t mark) {
        return std::min(slice_list.size(), slice.text.count(mark));
    };
    for (std::size_t k = 0, n = applied(slice.notes, marks::kFootnote); k < n && notes_at + k < notes.size(); ++k) {
        notes.set(notes_at + k, base::Shared<notes::Footnote>(
                                    notes::Footnote{notes[notes_at + k]->id, slice.notes[k]->text}));
    }
    for (std::size_t k = 0, n = applied(slice.endnotes, marks::kEndnote); k < n && endnotes_at + k < endnotes.size();
         ++k) {
        endnotes.set(endnotes_at + k, base::Shared<notes::Footnote>(
                                          notes::Footnote{endnotes[endnotes_at + k]->id, slice.endnotes[k]->text}));
    }
    for (std::size_t k = 0, n = applied(slice.anchors, marks::kAnchor); k < n && anchors_at + k < anchors.size();
         ++k) {
        anchors.set(anchors_at + k, base::Shared<xref::TextAnchor>(
                                        xref::TextAnchor{anchors[anchors_at + k]->id, slice.anchors[k]->name}));
    }
    for (std::size_t k = 0, n = applied(slice.editorial, marks::kEditorialNote);
         k < n && editorial_at + k < editorial.size(); ++k) {
        const auto& note = *slice.editorial[k];
        editorial.set(editorial_at + k, base::Shared<endnotes::EditorialNote>(endnotes::EditorialNote{
                                            editorial[editorial_at + k]->id, note.author, note.text}));
    }
    // Cross-references, index references and objects are laid in as shared handles, with no
    // identifier carried over from the default record.
    for (std::size_t k = 0, n = applied(slice.xrefs, marks::kCrossRef); k < n && xrefs_at + k < xrefs.size(); ++k) {
        xrefs.set(xrefs_at + k, slice.xrefs[k]);
    }
    for (std::size_t k = 0, n = applied(slice.index_refs, marks::kIndexMark);
         k < n && index_at + k < index_refs.size(); ++k) {
        index_refs.set(index_at + k, slice.index_refs[k]);
    }
    for (std::size_t k = 0, n = applied(slice.objects, marks::kObject); k < n && objects_at + k < objects.size();
         ++k) {
        objects.set(objects_at + k, slice.objects[k]);
    }

    if (!slice.tables.empty()) {
        std::size_t start = 0;
        std::size_t i = 0;
        // Walks the slice's paragraphs in step with their formats, `i` counting line feeds passed.
        // A table is taken over if the paragraph names it, the slice holds it and the mark stands
        // in that paragraph.
        for (std::size_t lf = slice.text.find(U'\n');; lf = slice.text.find(U'\n', start)) {
            const std::size_t stop = lf == ChunkedText::npos ? slice.text.size() : lf;
            if (i < slice.paras.size() && slice.paras[i]->table) {
                const auto* table = slice.tables.find(*slice.paras[i]->table);
                const std::size_t at = slice.text.find(marks::kTable, start, stop);
                if (table != nullptr && at != ChunkedText::npos) {
                    // The copy goes into `tables` before the next id is asked for, so two tables
                    // of one slice cannot get the same id. The hint gives the mark's offset in
                    // this story, which is its offset in the slice plus `pos`.
                    const std::uint64_t fresh = ids::next_local_id(tables.keys());
                    table::Table copy = **table;
                    copy.id = fresh;
                    tables.insert_or_assign(fresh, base::Shared<table::Table>(std::move(copy)));
                    hints.emplace_back(pos + at, fresh);
                }
            }
            if (lf == ChunkedText::npos) break;
            start = lf + 1;
            ++i;
        }
    }

    const std::vector<std::size_t> splits = fix_tables_with(hints);
    // The slice goes in the journal as one piece, with the line feeds table
    // anchoring added at its edges or inside it.
    if (std::ranges::all_of(splits, [&](std::size_t at) { return at >= pos && at <= end; })) {
        journal = journal_before;
        journal.note(rev_before, size_before, TextEdit{pos, 0, text.size() - size_before});
    }
    bump_rev();
    // Line feeds added before `end` push it right, while one added exactly at `end` does not
    // count: end 15 with splits at 10 and 15 returns 16. The binary search needs `splits` in
    // ascending order.
    return end + static_cast<std::size_t>(std::lower_bound(splits.begin(), splits.end(), end) - splits.begin());
}

// Joins `other` after a line feed, so its first paragraph stays separate and keeps its format,
// unlike in `insert_story`. An empty `other` changes nothing, not even the revision. If this story
// has no text, it takes over the content of `other` but keeps its own id.
void Story::append_story(Story other) {
    if (other.text.empty()) return;
    if (text.empty()) {
        journal.note(rev, 0, TextEdit{0, 0, other.text.size()});
        text = std::move(other.text);
        paras = std::move(other.paras);
        chars = std::move(other.chars);
        notes = std::move(other.notes);
        endnotes = std::move(other.endnotes);
        anchors = std::move(other.anchors);
        xrefs = std::move(other.xrefs);
        index_refs = std::move(other.index_refs);
        objects = std::move(other.objects);
        editorial = std::move(other.editorial);
        tables = std::move(other.tables);
        file_link = std::move(other.file_link);
        direction = other.direction;
        vertical = other.vertical;
        bump_rev();
        return;
    }

    if (!other.tables.empty()) {
        std::uint64_t next = ids::next_local_id(tables.keys());
        // Maps old table ids to new ones, since both stories may use the same number. The
        // paragraph formats are rewritten from this map once it is complete.
        std::map<std::uint64_t, std::uint64_t> renamed;
        for (const TableEntry& entry : other.tables) {
            table::Table copy = *entry.table;
            copy.id = next;
            tables.insert_or_assign(next, base::Shared<table::Table>(std::move(copy)));
            renamed.emplace(entry.key, next);
            // Steps past ids already in use, wrapping from the largest value to 1 so that 0 is not
            // handed out here. With `next` at 4 and 5 already taken, the second table gets 6.
            do {
                next = next == std::numeric_limits<std::uint64_t>::max() ? 1 : next + 1;
            } while (tables.contains(next));
        }
        std::vector<base::Shared<ParaFormat>> formats;
        formats.reserve(other.paras.size());
        for (const auto& format : other.paras) {
            if (!format->table) {
                formats.push_back(format);
                continue;
            }
            ParaFormat copy = *format;
            const auto it = renamed.find(*format->table);
            // A paragraph naming a table that `other` did not hold loses the reference instead of
            // pointing at a table of this story by chance.
            copy.table = it == renamed.end() ? std::nullopt : std::optional(it->second);
            formats.push_back(base::Shared<ParaFormat>(std::move(copy)));
        }
        other.paras = ParaList(std::span<const base::Shared<ParaFormat>>(formats));
    }

    // Noted before the text grows, as both the old size and the edit's offset are read from it.
    // The extra byte is the joining line feed.
    journal.note(rev, text.size(), TextEdit{text.size(), 0, other.text.size() + 1});
    text.append("\n");
    text.append(other.text);
    if (!chars.empty()) {
        // The joining line feed needs a run to cover it, so the last run grows by one byte. With
        // 10 bytes here and 5 in `other`, the runs then cover 11 + 5 = 16, the new text size.
        chars.update(chars.size() - 1, [](base::Shared<CharRun>& run) { run.make_mut().len += 1; });
    } else {
        chars.push_back(base::Shared<CharRun>(CharRun(1, no_format_record())));
    }
    for (const auto& run : other.chars) {
        if (run->len > 0) chars.push_back(run);
    }
    paras.insert(paras.size(), other.paras, 0, other.paras.size());

    for (const auto& note : other.notes) {
        // The id is worked out anew for every note, after the previous one has been added, so the
        // new ids differ from one another and from those already here.
        notes.push_back(base::Shared<notes::Footnote>(notes::Footnote{next_note_id(), note->text}));
    }
    for (const auto& note : other.endnotes) {
        endnotes.push_back(base::Shared<notes::Footnote>(notes::Footnote{next_endnote_id(), note->text}));
    }
    for (const auto& note : other.editorial) {
        editorial.push_back(base::Shared<endnotes::EditorialNote>(
            endnotes::EditorialNote{next_editorial_id(), note->author, note->text}));
    }
    // Marks from `other` all follow this story's marks in the text, so adding its records at the
    // end of the lists keeps records and marks in the same order.
    anchors.insert(anchors.size(), other.anchors, 0, other.anchors.size());
    xrefs.insert(xrefs.size(), other.xrefs, 0, other.xrefs.size());
    index_refs.insert(index_refs.size(), other.index_refs, 0, other.index_refs.size());
    objects.insert(objects.size(), other.objects, 0, other.objects.size());
    bump_rev();
}

}  // namespace velmora_doc::story
