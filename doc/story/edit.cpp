// Primitive text edits of a story: insertion, deletion, replacement, run
// splitting and the break-ending rewrite. Each keeps paragraph formats in step
// with line feeds, runs in step with bytes and records in step with marks.
#include <fmt/format.h>

#include <algorithm>

#include "base/utf8.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"

namespace velmora_doc::story {

namespace {

// Occurrences of the character `c` in a plain text.
std::size_t count_char_in(std::string_view s, char32_t c) {
    // Marks are UTF-8 sequences and a character never matches inside another one, so a plain byte
    // search counts whole characters and can step on by the length of the needle.
    std::string needle;
    base::utf8::append(needle, c);
    std::size_t n = 0;
    for (std::size_t at = s.find(needle); at != std::string_view::npos; at = s.find(needle, at + needle.size())) ++n;
    return n;
}

// A cheap test before any counting: 0xEE leads the UTF-8 form of U+E000 to U+EFFF, so without it
// there is no mark from that range. A hit proves nothing, since other characters of the range
// share the byte; callers still count the exact mark.
bool has_marker_bytes(std::string_view s) { return s.find('\xEE') != std::string_view::npos; }

}  // namespace

const CharFormat& Story::format_at(std::size_t offset) const { return *format_record_at(offset); }

// On a border between two runs the left one wins, so text put there continues what precedes it.
// With runs of 3 and 4 bytes, offset 3 gives the first run and offset 4 the second. Offset 0 gives
// the first run that is not empty.
const base::Shared<CharFormat>& Story::format_record_at(std::size_t offset) const {
    if (chars.empty()) return no_format_record();
    const std::size_t n = chars.size();
    auto [j, start] = chars.first_reaching(offset);
    auto it = chars.at(j);
    for (; j < n; ++j, ++it) {
        const std::uint64_t end = start + (*it)->len;
        if (offset < end || (offset == end && start < offset)) return (*it)->shared_format();
        start = end;
    }
    // Reached for an offset past the last run, and for offset 0 when every run has length zero.
    return chars.back()->shared_format();
}

// Records are matched to marks by rank: the record at index n of a list belongs to the n-th mark
// of its kind in the text. With 3 footnote marks before the offset and 2 inserted, the new notes
// go to indexes 3 and 4 and later ones move up. Table marks get no record here; tables are handled
// through the paragraph formats and fix_tables_with.
void Story::create_mark_records(std::size_t offset, std::string_view inserted) {
    if (!has_marker_bytes(inserted)) return;
    if (std::size_t k = count_char_in(inserted, marks::kFootnote); k > 0) {
        const std::size_t base = marks_before(marks::kFootnote, offset);
        for (std::size_t i = 0; i < k; ++i) {
            notes::Footnote note{next_note_id(), Story(0)};
            // The clamp appends the record when the list holds fewer entries than the text has
            // marks before this place. The other kinds below do the same.
            notes.insert(std::min(base + i, notes.size()), base::Shared<notes::Footnote>(std::move(note)));
        }
    }
    if (std::size_t k = count_char_in(inserted, marks::kEndnote); k > 0) {
        const std::size_t base = marks_before(marks::kEndnote, offset);
        for (std::size_t i = 0; i < k; ++i) {
            notes::Footnote note{next_endnote_id(), Story(0)};
            endnotes.insert(std::min(base + i, endnotes.size()), base::Shared<notes::Footnote>(std::move(note)));
        }
    }
    if (std::size_t k = count_char_in(inserted, marks::kAnchor); k > 0) {
        const std::size_t base = marks_before(marks::kAnchor, offset);
        for (std::size_t i = 0; i < k; ++i) {
            const std::uint64_t anchor_id = next_anchor_id().value();  // reserved by the caller
            // The visible name carries the id modulo kAnchorIdsPerStory, while the record keeps
            // the full id.
            xref::TextAnchor anchor{anchor_id, fmt::format("Anchor {}", anchor_id % kAnchorIdsPerStory)};
            anchors.insert(std::min(base + i, anchors.size()), base::Shared<xref::TextAnchor>(std::move(anchor)));
        }
    }
    if (std::size_t k = count_char_in(inserted, marks::kCrossRef); k > 0) {
        const std::size_t base = marks_before(marks::kCrossRef, offset);
        for (std::size_t i = 0; i < k; ++i) {
            xrefs.insert(std::min(base + i, xrefs.size()), base::Shared<xref::CrossRef>(xref::CrossRef{}));
        }
    }
    if (std::size_t k = count_char_in(inserted, marks::kIndexMark); k > 0) {
        const std::size_t base = marks_before(marks::kIndexMark, offset);
        for (std::size_t i = 0; i < k; ++i) {
            index_refs.insert(std::min(base + i, index_refs.size()), base::Shared<index::IndexRef>(index::IndexRef{}));
        }
    }
    if (std::size_t k = count_char_in(inserted, marks::kEditorialNote); k > 0) {
        const std::size_t base = marks_before(marks::kEditorialNote, offset);
        for (std::size_t i = 0; i < k; ++i) {
            endnotes::EditorialNote note{next_editorial_id(), {}, {}};
            editorial.insert(std::min(base + i, editorial.size()),
                             base::Shared<endnotes::EditorialNote>(std::move(note)));
        }
    }
    if (std::size_t k = count_char_in(inserted, marks::kObject); k > 0) {
        const std::size_t base = marks_before(marks::kObject, offset);
        for (std::size_t i = 0; i < k; ++i) {
            objects.insert(std::min(base + i, objects.size()),
                           base::Shared<anchored::AnchoredObject>(anchored::AnchoredObject::make_default()));
        }
    }
}

std::expected<void, StoryError> Story::insert_with_raw(std::size_t offset, std::string_view inserted,
                                                       const CharFormat& format) {
    // Checked here too, so that an empty insert does not build a format record for nothing.
    if (inserted.empty()) return {};
    return insert_with_raw(offset, inserted, base::Shared<CharFormat>(format));
}

// The record is held by value: it may belong to a run this edit replaces.
std::expected<void, StoryError> Story::insert_with_raw(std::size_t offset, std::string_view inserted,
                                                       base::Shared<CharFormat> format) {
    if (inserted.empty()) return {};
    const std::size_t p = adjust(offset);
    if (has_marker_bytes(inserted)) {
        // This is the one step that can return an error, and it comes before the first change to
        // records, paragraphs, text or runs. Moving it down could leave an edit half done.
        if (auto ok = reserve_anchor_ids(count_char_in(inserted, marks::kAnchor)); !ok) return ok;
    }
    // Text without line feeds or table marks leaves settled table anchoring settled.
    // (Text put in a table's paragraph unsettles it: the repair moves the text to a paragraph of its own.)
    const std::uint64_t settled =
        inserted.find('\n') == std::string_view::npos && count_char_in(inserted, marks::kTable) == 0 &&
                (tables.empty() || !table_at(p))
            ? settled_tag()
            : 0;
    create_mark_records(p, inserted);

    // Each line feed adds one paragraph, so it needs one more format. Inserting "a\nb\nc" in
    // paragraph 4 puts two copies at 5 and 6, and all the pieces look like the paragraph they were
    // put in. An empty list gets lf + 1, because the paragraph being split needs an entry as well.
    if (const std::size_t lf = static_cast<std::size_t>(std::count(inserted.begin(), inserted.end(), '\n')); lf > 0) {
        const std::size_t i = para_at(p);
        if (paras.empty()) {
            paras.insert(0, lf + 1, base::Shared<ParaFormat>());
        } else {
            const std::size_t held = std::min(i, paras.size() - 1);
            // The copy takes over the whole format, a table entry included. Putting tables right
            // again is left to fix_tables_with, which this function does not call: whoever uses
            // the raw inserts has to run it afterwards.
            const base::Shared<ParaFormat> copy = paras[held];
            paras.insert(held + 1, lf, copy);
        }
    }

    // The journal takes the revision and the size from before the edit, so this comes ahead of
    // text.insert and of bump_rev.
    journal.note(rev, text.size(), TextEdit{p, 0, inserted.size()});
    text.insert(p, inserted);

    const bool was_tidy = chars.tidy();
    std::size_t lo = 0, hi = 0;
    // A lone run of length zero stands for an emptied story. It is replaced, not grown, so the new
    // text has the requested format and no empty run stays behind.
    if (chars.size() == 1 && chars[0]->len == 0) {
        chars.set(0, base::Shared<CharRun>(CharRun(inserted.size(), format)));
    } else {
        split_at(p);
        const std::size_t n = chars.size();
        std::size_t j = 0;  // the runs before j end at p
        // After the split p lies on a run border. With runs of 3 and 4 bytes and p = 3, the run
        // reaching p is number 0, so j is 1 and a new run would go between the two.
        if (p > 0) j = std::min(chars.first_reaching(p).first + 1, n);
        // The left neighbour is tried first, then the right one, and only if neither has the
        // format is a run added. Putting 2 bytes of another format at 5 in a run of 10 gives 5, 2,
        // 5. With the same format it gives 7 and 5, two equal neighbours that are left to
        // normalize_after_edit, which gets the range around them in lo and hi.
        if (j > 0 && chars[j - 1]->shared_format() == format) {
            chars.update(j - 1, [&](base::Shared<CharRun>& run) { run.make_mut().len += inserted.size(); });
        } else if (j < n && chars[j]->shared_format() == format) {
            chars.update(j, [&](base::Shared<CharRun>& run) { run.make_mut().len += inserted.size(); });
        } else {
            chars.insert(j, base::Shared<CharRun>(CharRun(inserted.size(), format)));
        }
        lo = j > 0 ? j - 1 : 0;
        hi = j + 1;
    }
    normalize_after_edit(was_tidy, lo, hi);
    if (settled != 0) settle_tables(settled);
    bump_rev();
    return {};
}

std::expected<void, StoryError> Story::insert(std::size_t offset, std::string_view inserted) {
    const std::size_t p = adjust(offset);
    if (auto ok = insert_with_raw(p, inserted, format_record_at(p)); !ok) return ok;
    fix_tables_with({});
    return {};
}

std::expected<void, StoryError> Story::insert_with(std::size_t offset, std::string_view inserted,
                                                   const CharFormat& format) {
    if (auto ok = insert_with_raw(offset, inserted, format); !ok) return ok;
    fix_tables_with({});
    return {};
}

// Like insert, but without the table repair, so several edits can share one call of
// fix_tables_with at the end.
std::expected<void, StoryError> Story::insert_raw(std::size_t offset, std::string_view inserted) {
    const std::size_t p = adjust(offset);
    return insert_with_raw(p, inserted, format_record_at(p));
}

void Story::split_at(std::size_t offset) {
    if (chars.empty()) return;
    // Asking for offset + 1 finds the run that extends beyond offset. If it starts at offset there
    // is already a border and nothing is cut. With runs of 3 and 4 bytes, offset 3 changes
    // nothing, while offset 5 cuts the second run into 2 and 2.
    const auto [j, start] = chars.first_reaching(static_cast<std::uint64_t>(offset) + 1);
    if (j >= chars.size() || start >= offset) return;
    const CharRun& run = *chars[j];
    const std::uint64_t end = start + run.len;
    // Both parts are built before the splice, since `run` refers to the element that the splice
    // replaces.
    const base::Shared<CharRun> parts[] = {base::Shared<CharRun>(CharRun(offset - start, run.shared_format())),
                                           base::Shared<CharRun>(CharRun(end - offset, run.shared_format()))};
    chars.splice(j, 1, parts);
}

void Story::erase(std::size_t start, std::size_t end) {
    const std::size_t a = adjust(start);
    const std::size_t b = adjust(end);
    if (a >= b) return;

    // A line feed that ends a table's paragraph, or the one before it, stays
    // while the table's mark stays: text never joins a table's paragraph,
    // where only the table is drawn. The rest of the range goes, piece by
    // piece from the end (each piece keeps the same line feeds).
    if (!tables.empty() && text.count(U'\n', a, b) > 0) {
        std::vector<std::size_t> kept;
        const std::size_t count = std::min(paras.size(), paragraph_count());
        // True if the paragraph has a table whose mark lies outside [a, b) and so survives the
        // edit.
        auto keeps_mark = [&](std::size_t para) {
            if (para >= count || !paras[para]->table) return false;
            const auto [from, to] = para_range(para);
            const std::size_t mark = text.find(marks::kTable, from, to);
            return mark != ChunkedText::npos && (mark < a || mark >= b);
        };
        for (std::size_t at = text.find(U'\n', a, b); at != ChunkedText::npos; at = text.find(U'\n', at + 1, b)) {
            const std::size_t para = para_at(at);
            // A line feed touches two paragraphs, the one it ends and the one that starts after
            // it, and either can hold the table.
            if (keeps_mark(para) || keeps_mark(para + 1)) kept.push_back(at);
        }
        if (!kept.empty()) {
            std::size_t stop = b;
            // With a = 10, b = 30 and kept feeds at 15 and 22, the calls are erase(23, 30),
            // erase(16, 22) and erase(10, 15). Going backwards keeps the earlier offsets valid.
            // Each piece leaves out a kept feed and is thus shorter than the range, so the
            // recursion ends; empty pieces return at once.
            for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
                erase(*it + 1, stop);
                stop = *it;
            }
            erase(a, stop);
            return;
        }
    }

    if (text.has_markers(a, b)) {
        // Removes as many records as there are marks in the range, starting at the rank of the
        // first: with 2 marks before a and 3 inside, entries 2 to 4 go. The marks are counted in
        // the text, so this has to run before text.erase.
        auto drop = [&](auto& list, char32_t mark) {
            const std::size_t k = text.count(mark, a, b);
            if (k == 0) return;
            const std::size_t i = marks_before(mark, a);
            list.erase(i, std::min(i + k, list.size()));
        };
        drop(notes, marks::kFootnote);
        drop(endnotes, marks::kEndnote);
        drop(anchors, marks::kAnchor);
        drop(xrefs, marks::kCrossRef);
        drop(index_refs, marks::kIndexMark);
        drop(objects, marks::kObject);
        drop(editorial, marks::kEditorialNote);
    }

    const std::size_t w = para_at(a);
    const std::size_t l = text.count(U'\n', a, b);
    const std::uint64_t settled = l == 0 && text.count(marks::kTable, a, b) == 0 ? settled_tag() : 0;
    std::vector<TableHint> hints;
    if (l > 0 && !tables.empty()) {
        std::optional<TableHint> head, tail;
        if (w < paras.size() && paras[w]->table) {
            const std::size_t at = text.find(marks::kTable, para_range(w).first, a);
            if (at != ChunkedText::npos) head = TableHint{at, *paras[w]->table};
        }
        if (w + l < paras.size() && paras[w + l]->table) {
            const ByteRange range = para_range(w + l);
            const std::size_t at = text.find(marks::kTable, std::min(range.second, b), range.second);
            if (at != ChunkedText::npos) tail = TableHint{at >= b - a ? at - (b - a) : 0, *paras[w + l]->table};
        }
        set_para_table(w, head ? std::optional(head->second) : tail ? std::optional(tail->second) : std::nullopt);
        if (head) hints.push_back(*head);
        if (tail) hints.push_back(*tail);
    }
    // The joined paragraph keeps the format of the first one. With w = 2 and l = 2, formats 3 and
    // 4 go and format 2 covers what is left.
    if (l > 0) paras.erase(w + 1, std::min(w + 1 + l, paras.size()));

    journal.note(rev, text.size(), TextEdit{a, b - a, 0});
    text.erase(a, b);

    // Runs: shorten those overlapping [a, b) and drop the ones left empty.
    const base::Shared<CharFormat> noted = format_record_at(a);
    const bool was_tidy = chars.tidy();
    std::size_t lo = 0, hi = 0;
    if (!chars.empty()) {
        auto [j0, s0] = chars.first_reaching(static_cast<std::uint64_t>(a) + 1);
        std::vector<base::Shared<CharRun>> kept;
        std::size_t j = j0;
        std::uint64_t s = s0;
        // For runs of 5, 4 and 6 bytes and the range [3, 11), the overlaps are 2, 4 and 2, so runs
        // of 3 and 4 bytes stay and the middle one is dropped. A range inside a single run just
        // shortens it.
        for (auto it = chars.at(j0); j < chars.size() && s < b; ++it, ++j) {
            const CharRun& run = **it;
            const std::uint64_t e = s + run.len;
            const std::uint64_t overlap = std::min<std::uint64_t>(e, b) - std::max<std::uint64_t>(s, a);
            if (run.len > overlap) {
                kept.push_back(base::Shared<CharRun>(CharRun(run.len - overlap, run.shared_format())));
            }
            s = e;
        }
        chars.splice(j0, j - j0, kept);
        if (!was_tidy) {
            // Walks backwards so that removing an entry does not shift those still to be looked
            // at.
            for (std::size_t k = chars.size(); k-- > 0;) {
                if (chars[k]->len == 0) chars.erase(k);
            }
        }
        lo = j0 > 0 ? j0 - 1 : 0;
        hi = j0 + kept.size();
    }
    // The run list is not left empty: a run of length zero remembers the format found at a, and
    // format_record_at falls back to it when text is next inserted.
    if (chars.empty()) chars.push_back(base::Shared<CharRun>(CharRun(0, noted)));
    normalize_after_edit(was_tidy, lo, hi);
    if (settled != 0) settle_tables(settled);
    fix_tables_with(hints);
    bump_rev();
}

std::expected<void, StoryError> Story::replace(std::size_t start, std::size_t end, std::string_view inserted) {
    const std::size_t a = adjust(start);
    const std::size_t b = adjust(end);
    // Held, not borrowed: erasing may drop the run it comes from.
    base::Shared<CharFormat> format = no_format_record();
    if (!chars.empty()) {
        if (a < b) {
            // A replacement takes the format of the first replaced character, not of the one
            // before it. With runs of 3 and 4 bytes, replacing 3 to 5 uses the second run, whereas
            // an insert at 3 uses the first.
            const std::size_t j = chars.first_reaching(static_cast<std::uint64_t>(a) + 1).first;
            format = j < chars.size() ? chars[j]->shared_format() : chars.back()->shared_format();
        } else {
            format = format_record_at(a);
        }
    }
    if (has_marker_bytes(inserted)) {
        // insert_with_raw makes the same request, but by then the old text is gone. Asking first
        // lets a refusal return with the story's text unchanged.
        if (auto ok = reserve_anchor_ids(count_char_in(inserted, marks::kAnchor)); !ok) return ok;
    }
    // One edit in the journal, so a range over exactly the replaced words keeps the new ones.
    const TextJournal journal_before = journal;
    const std::uint64_t rev_before = rev;
    const std::size_t size_before = text.size();
    erase(a, b);
    if (auto ok = insert_with_raw(a, inserted, format); !ok) return ok;
    fix_tables_with({});
    // The size shows whether the edit went as one plain replacement: 6 bytes replaced by 2 in a
    // text of 100 must leave 96. If erase kept line feeds for a table, or the table repair changed
    // the length, the separate journal entries stand.
    if (a <= b && text.size() == size_before - (b - a) + inserted.size()) {
        journal = journal_before;
        journal.note(rev_before, size_before, TextEdit{a, b - a, inserted.size()});
    }
    return {};
}

void Story::end_paragraphs_at_breaks() {
    // Offsets are gathered first and the text is changed afterwards, so the scan does not run over
    // text that is being edited.
    std::vector<std::size_t> offsets;
    std::size_t base = 0;
    text.for_each_piece(0, text.size(), [&](std::string_view piece) {
        for (std::size_t at = piece.find('\xEE'); at != std::string_view::npos; at = piece.find('\xEE', at + 1)) {
            if (at + 2 >= piece.size() || piece[at + 1] != '\x80') continue;
            // The bytes EE 80 xx encode U+E000 plus the low six bits of the last byte; EE 80 85,
            // for instance, is U+E005.
            const char32_t c = 0xE000 + (static_cast<unsigned char>(piece[at + 2]) - 0x80);
            if (!marks::is_break(c)) continue;
            const std::size_t after = base + at + 3;
            // A break at the very end of the text gets a line feed too. One that already has its
            // line feed is left alone, so a second call adds nothing.
            if (after == text.size() || text[after] != '\n') offsets.push_back(after);
        }
        base += piece.size();
    });
    if (offsets.empty()) return;
    // Starts with the last offset so that each inserted byte leaves the remaining offsets valid.
    // The result can be ignored, as the only error comes from reserving anchor ids and a line feed
    // asks for none. The tables are repaired once, after the loop.
    for (std::size_t k = offsets.size(); k-- > 0;) {
        (void)insert_with_raw(offsets[k], "\n", format_record_at(offsets[k]));
    }
    fix_tables_with({});
}

// The same rule for plain text that is not in a story yet. `following` is the character that will
// come after it; with no value, a break at the end gets its line feed.
std::string end_paragraphs_at_breaks(std::string_view text, std::optional<char32_t> following) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        // decode moves i past the character, so start to i are its original bytes, which are
        // copied unchanged, and text[i] below is already the next character.
        const char32_t c = base::utf8::decode(text, i);
        out.append(text.substr(start, i - start));
        if (!marks::is_break(c)) continue;
        const bool lf_follows = i < text.size() ? text[i] == '\n' : following == U'\n';
        if (!lf_follows) out.push_back('\n');
    }
    return out;
}

}  // namespace velmora_doc::story
