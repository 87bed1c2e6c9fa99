/*
 * Collects imported text, formats, notes and tables piece by piece and turns them into a Story,
 * with helpers that prune unused styles and keep link offsets right. Draft holds text in a
 * finished part and a short tail, beside lists of character runs and paragraph formats. Its
 * methods keep these in step: run lengths add up to the text's bytes, and a line feed opens a new
 * paragraph entry. Notes match their marks by order, so the marks and the note lists have to grow
 * together. Draft::finish consumes the draft, while LinkRecorder shifts its offsets for added line
 * feeds before it resolves them.
 */
#include "textimport/src/draft.hpp"

#include <algorithm>

#include "doc/story/notes.hpp"

namespace velmora_textimport {

namespace {

using velmora_doc::story::CharFormat;
using velmora_doc::story::ParaFormat;
using velmora_doc::story::Story;

constexpr std::string_view kDraftTableMark = "\xEE\x80\x89";  // U+E009
constexpr std::string_view kDraftNoteMark = "\xEE\x80\x8A";   // U+E00A
constexpr std::string_view kDraftEndnoteMark = "\xEE\x80\x8F";  // U+E00F
// The written tail of a draft's text goes into chunks at this size.
constexpr std::size_t kDraftTail = 1 << 16;

}  // namespace

std::string text_from_file(std::string_view text, std::size_t& replaced) {
    // U+E000 to U+E1FF are EE 80 80 to EE 87 BF in UTF-8.
    if (text.find('\xEE') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Zero for a sequence cut off at the end of the text, which is then copied byte by byte as
        // it stands.
        const auto second = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (text[i] == '\xEE' && second >= 0x80 && second <= 0x87) {
            // U+FFFD takes three bytes like the character it replaces, so offsets into the text
            // stay valid and the reserved size is exact. U+E009 (EE 80 89) is replaced, U+E200 (EE
            // 88 80) is kept.
            out += "\xEF\xBF\xBD";
            i += 2;
            // Added to, not reset, so a caller can total the count over several pieces of text.
            ++replaced;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Returns a number only where a list breaks its sequence, and records it as the last one either
// way. With last at 3, a 4 gives none and a 7 gives 7. A 0 counts as 1, and at the largest value a
// repeat counts as going on, since the number can't rise further.
std::optional<std::uint32_t> list_start(std::uint32_t& last, std::uint32_t number) {
    const std::uint32_t n = number == 0 ? 1 : number;
    const std::uint32_t expected = last == 0xFFFF'FFFFu ? last : last + 1;
    last = n;
    if (n == expected) return std::nullopt;
    return n;
}

void warn_reserved(std::vector<std::string>& warnings, std::size_t count) {
    if (count == 0) return;
    warnings.push_back(std::to_string(count) +
                       " private-use characters (U+E000 to U+E1FF) of the file were replaced by U+FFFD: "
                       "they would have acted as page numbers, breaks or notes.");
}

// The reference may point into the last run, so callers that go on to append take a copy first.
const CharFormat& Draft::format_at_end() const {
    return runs.empty() ? velmora_doc::story::no_format() : runs.back()->format();
}

// The text, the runs and the paragraph list change together here; bytes added to one alone would
// shift the formats behind them.
void Draft::append(std::string_view piece, const CharFormat& format) {
    if (piece.empty()) return;
    text_tail.append(piece);
    // Small pieces gather in the tail and move over in one go, which spares text_done an update
    // for each of them.
    if (text_tail.size() >= kDraftTail) {
        text_done.append(text_tail);
        text_tail.clear();
    }
    // Equal neighbouring formats grow one run, so many small pieces in one format don't make many
    // runs.
    if (!runs.empty() && runs.back()->format() == format) {
        runs.back().make_mut().len += piece.size();
    } else {
        runs.emplace_back(velmora_doc::story::CharRun(piece.size(), format));
    }
    for (std::size_t at = piece.find('\n'); at != std::string_view::npos; at = piece.find('\n', at + 1)) {
        if (!paras.back()->table) {
            // The same format: shared, not copied (a change to either clones it first).
            base::Shared<ParaFormat> same = paras.back();
            paras.push_back(std::move(same));
            continue;
        }
        // A table id belongs to one paragraph, so the paragraph after the table's gets a copy of
        // the format without it.
        ParaFormat next = *paras.back();
        next.table.reset();
        paras.emplace_back(std::move(next));
    }
    // A footnote mark that came as text gets an empty note, as inserting it would make.
    for (std::size_t at = piece.find(kDraftNoteMark); at != std::string_view::npos;
         at = piece.find(kDraftNoteMark, at + 1)) {
        notes.emplace_back(0);
    }
    for (std::size_t at = piece.find(kDraftEndnoteMark); at != std::string_view::npos;
         at = piece.find(kDraftEndnoteMark, at + 1)) {
        endnotes.emplace_back(0);
    }
}

// The given format is that of the paragraph being opened; the one that ends here keeps its own.
void Draft::new_paragraph(ParaFormat format) {
    // The line feed goes in as text in the format at the end (the last run grows).
    if (runs.empty()) {
        runs.emplace_back(velmora_doc::story::CharRun(1, CharFormat()));
    } else {
        runs.back().make_mut().len += 1;
    }
    text_tail.push_back('\n');
    // A format taken over from a table's paragraph must not claim that table a second time.
    format.table.reset();
    paras.emplace_back(std::move(format));
}

void Draft::add_note(Story note) {
    const CharFormat format = format_at_end();
    // append finds the mark and adds an empty note for it, which the next line fills. Adding
    // another entry here would leave one note more than there are marks.
    append(kDraftNoteMark, format);
    notes.back() = std::move(note);
}

void Draft::add_endnote(Story note) {
    const CharFormat format = format_at_end();
    append(kDraftEndnoteMark, format);
    endnotes.back() = std::move(note);
}

void Draft::add_table(velmora_doc::table::Table table) {
    const CharFormat format = format_at_end();
    // The mark needs a paragraph of its own, so an unfinished line is ended first. After "abc" the
    // text becomes "abc", a line feed, the mark and another line feed, which leaves the draft in
    // an empty paragraph.
    if (!empty() && last_byte() != '\n') append("\n", format);
    // The table's paragraph and the one after it take no list or style of
    // the paragraph before: a list item's bullet would stand at the table.
    paras.back() = base::Shared<ParaFormat>(ParaFormat());
    append(kDraftTableMark, format);
    // Set before the line feed goes in: afterwards paras.back() would be the paragraph following
    // the table.
    paras.back().make_mut().table = table.id;
    append("\n", format);
    paras.back() = base::Shared<ParaFormat>(ParaFormat());
    tables.push_back(std::move(table));
}

Story Draft::finish() && {
    Story out(0);
    std::erase_if(runs, [](const base::Shared<velmora_doc::story::CharRun>& run) { return run->len == 0; });
    // A story without text still gets one run, of length 0.
    if (runs.empty()) runs.emplace_back(velmora_doc::story::CharRun(0, CharFormat()));
    text_done.append(text_tail);
    text_tail = std::string();
    out.text = std::move(text_done);
    out.paras = velmora_doc::story::ParaList(std::span<const base::Shared<ParaFormat>>(paras));
    paras.clear();
    out.chars = velmora_doc::story::RunList(std::span<const base::Shared<velmora_doc::story::CharRun>>(runs));
    runs.clear();
    std::vector<base::Shared<velmora_doc::notes::Footnote>> records;
    records.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // Ids count from 1 in the order the marks were added.
        records.emplace_back(velmora_doc::notes::Footnote{i + 1, std::move(notes[i])});
    }
    out.notes = velmora_doc::story::SharedList<velmora_doc::notes::Footnote>(
        std::span<const base::Shared<velmora_doc::notes::Footnote>>(records));
    for (velmora_doc::table::Table& table : tables) {
        const std::uint64_t id = table.id;
        // Tables are keyed by their own id, so a later table with the same id replaces the earlier
        // one.
        out.tables.insert_or_assign(id, base::Shared<velmora_doc::table::Table>(std::move(table)));
    }
    out.fix_notes();
    for (std::size_t i = 0; i < endnotes.size(); ++i) {
        out.endnotes.push_back(base::Shared<velmora_doc::notes::Footnote>(
            velmora_doc::notes::Footnote{i + 1, std::move(endnotes[i])}));
    }
    endnotes.clear();
    // An endnote mark that came as text gets an empty endnote, as inserting it would make.
    const std::size_t endnote_marks = out.text.count(velmora_doc::story::marks::kEndnote);
    // Tops up only: with three marks and two endnotes it adds one, and surplus endnotes are not
    // removed here.
    while (out.endnotes.size() < endnote_marks) {
        out.endnotes.push_back(base::Shared<velmora_doc::notes::Footnote>(
            velmora_doc::notes::Footnote{out.next_endnote_id(), Story(0)}));
    }
    (void)out.fix_marks();
    out.fix_tables_with({});
    return out;
}

// True right after add_table, while nothing has been written into the paragraph it leaves open.
bool Draft::ends_after_table() const { return ends_with(std::string(kDraftTableMark) + "\n"); }

bool Draft::ends_with(std::string_view bytes) const {
    // Also keeps the subtraction below from going under zero.
    if (bytes.size() > size()) return false;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const std::size_t at = size() - bytes.size() + k;
        // The bytes looked for may straddle both parts. With 65536 bytes done and 2 in the tail, a
        // four-byte match reads offsets 65534 and 65535 from text_done and the rest from the tail.
        const char c = at >= text_done.size() ? text_tail[at - text_done.size()] : text_done[at];
        if (c != bytes[k]) return false;
    }
    return true;
}

void Draft::drop_final_line_feed() {
    if (empty() || last_byte() != '\n') return;
    // The line feed lies in text_done when append has just emptied the tail.
    if (text_tail.empty()) {
        text_done.erase(text_done.size() - 1, text_done.size());
    } else {
        text_tail.pop_back();
    }
    // A run that held just the line feed goes as a whole, so no run of length 0 stays behind.
    if (runs.back()->len <= 1) {
        runs.pop_back();
    } else {
        runs.back().make_mut().len -= 1;
    }
    // Drops the format of the empty paragraph the line feed had opened; the paragraph before keeps
    // its own.
    paras.pop_back();
}

// Collects the style names in use first and prunes afterwards, paragraph and character styles
// apart, since a name used in one list says nothing about the other.
void keep_used_styles(Imported& imported) {
    const auto keep = [](std::vector<ImportedStyle>& styles, std::vector<std::string> used) {
        // Every ancestor of a used style is used too.
        for (bool grew = true; grew;) {
            grew = false;
            for (const ImportedStyle& style : styles) {
                const bool named = std::ranges::find(used, style.name) != used.end();
                if (named && style.based_on && std::ranges::find(used, *style.based_on) == used.end()) {
                    used.push_back(*style.based_on);
                    grew = true;
                }
            }
        }
        std::erase_if(styles, [&](const ImportedStyle& style) { return std::ranges::find(used, style.name) == used.end(); });
    };
    std::vector<std::string> paras;
    std::vector<std::string> chars;
    // The styles of a story, its notes and its tables' cells (nested no deeper than a story may be).
    const auto collect = [&](const auto& self, const Story& story) -> void {
        for (const auto& format : story.paras) {
            if (std::ranges::find(paras, format->style) == paras.end()) paras.push_back(format->style);
        }
        for (const auto& run : story.chars) {
            if (std::ranges::find(chars, run->format().style) == chars.end()) chars.push_back(run->format().style);
        }
        for (const auto& note : story.notes) self(self, note->text);
        for (const auto& note : story.endnotes) self(self, note->text);
        for (const auto& entry : story.tables) {
            for (const auto& cell : entry.table->cells) self(self, cell.text);
        }
    };
    collect(collect, imported.story);
    keep(imported.para_styles, std::move(paras));
    keep(imported.char_styles, std::move(chars));
}

TextPlace TextPlace::into(velmora_doc::hyperlink::StoryStep step, std::size_t mark_here) const {
    TextPlace out;
    out.steps = steps;
    out.steps.push_back(step);
    // The mark is an offset in the outermost text, so it is set on the first step and then
    // inherited. For a table at 120 with a footnote inside a cell, the mark stays 120.
    out.mark = steps.empty() ? mark_here : mark;
    return out;
}

void LinkRecorder::add(std::size_t start, std::size_t end, LinkInstruction target,
                       std::vector<velmora_doc::hyperlink::StoryStep> in, std::size_t at) {
    if (start >= end) return;
    // A link in the main text sorts by its own start, one in a note or cell by the offset passed
    // for its mark.
    const std::size_t place = in.empty() ? start : at;
    found.push_back(Found{start, end, std::move(target), std::move(in), place});
}

// Expects the text as it was when the offsets were recorded, before the line feeds are in. Calling
// it twice on the same text would move the offsets twice.
void LinkRecorder::shift_for_breaks(const Story& story) {
    if (found.empty() && bookmarks.empty()) return;
    // Where a line feed will go: after each break character not followed by one.
    std::vector<std::size_t> added;
    const std::string text = story.text.str();
    for (std::size_t at = text.find('\xEE'); at != std::string::npos; at = text.find('\xEE', at + 1)) {
        // A second byte of 80 limits the search to U+E000 to U+E03F, so the third byte alone gives
        // the character.
        if (at + 2 >= text.size() || text[at + 1] != '\x80') continue;
        const char32_t c = 0xE000 + (static_cast<unsigned char>(text[at + 2]) - 0x80);
        if (!velmora_doc::story::marks::is_break(c)) continue;
        const std::size_t after = at + 3;
        if (after == text.size() || text[after] != '\n') added.push_back(after);
    }
    if (added.empty()) return;
    // A line feed at an offset goes before what starts there and after what ends there.
    const auto moved = [&](std::size_t offset, bool is_end) {
        // The list is in ascending order from the forward scan, so a binary search can count the
        // insertions. With line feeds due at 10 and 20, a link starting at 10 moves to 11, while
        // one ending at 10 stays.
        const auto bound = is_end ? std::ranges::lower_bound(added, offset) : std::ranges::upper_bound(added, offset);
        return offset + static_cast<std::size_t>(bound - added.begin());
    };
    for (Found& link : found) {
        // Moved for links in notes and cells too, since their mark stands in the main text.
        link.at = moved(link.at, false);
        if (!link.in.empty()) continue;  // a note's or cell's own offsets
        link.start = moved(link.start, false);
        link.end = moved(link.end, true);
    }
    for (auto& [name, offset] : bookmarks) offset = moved(offset, false);
}

std::vector<ImportedLink> LinkRecorder::finish(std::size_t text_size, std::vector<std::string>& warnings) && {
    std::vector<ImportedLink> out;
    std::size_t missing = 0;
    // In the order of the text, a note's or cell's links where its mark stands.
    std::ranges::stable_sort(found, {}, &Found::at);
    for (Found& link : found) {
        ImportedLink made;
        made.in = std::move(link.in);
        // The range of a note's or cell's text is checked where that text is placed.
        made.start = made.in.empty() ? std::min(link.start, text_size) : link.start;
        made.end = made.in.empty() ? std::min(link.end, text_size) : link.end;
        // A link wholly past the end of the text shrinks to nothing when clamped and is dropped
        // without a warning.
        if (made.start >= made.end) continue;
        // No address means a link within the document, which needs its bookmark to be known.
        if (link.target.url.empty()) {
            const auto place = bookmarks.find(link.target.bookmark);
            if (place == bookmarks.end()) {
                ++missing;
                continue;
            }
            // A bookmark may stand past the final text, so its place is held to the end.
            made.place = std::min(place->second, text_size);
        } else {
            made.url = std::move(link.target.url);
            // A link to a place in another file keeps its address; the place is dropped.
            if (!link.target.bookmark.empty() && made.url.find('#') == std::string::npos) {
                // "a.html" with the bookmark "x" becomes "a.html#x"; an address that already has a
                // "#" stays as it is.
                made.url += "#" + link.target.bookmark;
            }
        }
        out.push_back(std::move(made));
    }
    if (missing > 0) {
        warnings.push_back(std::to_string(missing) +
                           " hyperlinks lead to bookmarks the file doesn't have: their text was kept without a link.");
    }
    if (lost > 0) {
        warnings.push_back(std::to_string(lost) +
                           " hyperlinks in footnotes, endnotes or table cells kept their text but not their target.");
    }
    return out;
}

}  // namespace velmora_textimport
