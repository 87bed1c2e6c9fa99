// A story written from its start to its end in one pass, as the readers of
// the text importer build theirs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/shared.hpp"
#include "doc/story/chunked_text.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"
#include "textimport/src/imported.hpp"

namespace velmora_textimport {

// Tables inside cells inside tables: as deep as a story may nest with a note in each cell.
inline constexpr std::size_t kMaxTableDepth = 7;

// Characters of a file's text in the private-use range the story keeps for
// its markers (U+E000 to U+E1FF) would act as page numbers, breaks or notes;
// the readers put U+FFFD in their place and say how many they replaced.
[[nodiscard]] constexpr bool is_reserved_marker(char32_t c) { return c >= 0xE000 && c <= 0xE1FF; }
// The UTF-8 text with each reserved character replaced by U+FFFD; `replaced` grows by their number.
[[nodiscard]] std::string text_from_file(std::string_view text, std::size_t& replaced);
// The warning for `count` replaced characters (none for zero).
void warn_reserved(std::vector<std::string>& warnings, std::size_t count);

// The start number a numbered list paragraph showing `number` (0 counts as
// 1) must carry, none when it continues from `last`, the number of the
// numbered paragraph before it (0 after any other); `last` becomes its number.
[[nodiscard]] std::optional<std::uint32_t> list_start(std::uint32_t& last, std::uint32_t number);

// A story written from its start to its end, in one pass: what appending with
// the story operations would make (text, paragraph formats, runs, footnotes
// and tables), without their cost per edit of finding the end of the story.
struct Draft {
    // The text so far: whole chunks, then a tail still being written (so the
    // text never stands in memory twice).
    velmora_doc::story::ChunkedText text_done;
    std::string text_tail;
    // Shared from the start, so that the story takes them without a second copy.
    std::vector<base::Shared<velmora_doc::story::ParaFormat>> paras =
        std::vector<base::Shared<velmora_doc::story::ParaFormat>>(1);
    std::vector<base::Shared<velmora_doc::story::CharRun>> runs;
    std::vector<velmora_doc::story::Story> notes;  // in the order of their marks
    std::vector<velmora_doc::story::Story> endnotes;  // in the order of their marks
    std::vector<velmora_doc::table::Table> tables;

    [[nodiscard]] std::size_t size() const { return text_done.size() + text_tail.size(); }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] char last_byte() const {
        return text_tail.empty() ? text_done[text_done.size() - 1] : text_tail.back();
    }
    // Whether the text ends with these bytes.
    [[nodiscard]] bool ends_with(std::string_view bytes) const;
    // The whole text as one string.
    [[nodiscard]] std::string contents() const { return text_done.str() + text_tail; }

    // The format text appended without one of its own takes: the last run's.
    [[nodiscard]] const velmora_doc::story::CharFormat& format_at_end() const;
    // Text in a format; each line feed starts a paragraph in the format of the last one.
    void append(std::string_view piece, const velmora_doc::story::CharFormat& format);
    // A line feed in the format at the end, starting a paragraph in `format`.
    void new_paragraph(velmora_doc::story::ParaFormat format);
    // Removes the last byte when it is a line feed, with the paragraph it began.
    void drop_final_line_feed();
    // A footnote mark at the end, its story taken.
    void add_note(velmora_doc::story::Story note);
    // An endnote mark at the end, its story taken.
    void add_endnote(velmora_doc::story::Story note);
    // Where `add_table` puts the next table's mark: after the line feed it adds
    // when the text does not end with one.
    [[nodiscard]] std::size_t table_mark() const { return size() + (!empty() && last_byte() != '\n' ? 1 : 0); }
    // A table mark in a paragraph of its own at the end, followed by an empty
    // paragraph, both in the default paragraph format.
    void add_table(velmora_doc::table::Table table);
    // Whether the text ends in the empty paragraph after a table.
    [[nodiscard]] bool ends_after_table() const;
    // The story (identifier 0), its records brought in line with its marks.
    [[nodiscard]] velmora_doc::story::Story finish() &&;
};

// Keeps of the imported styles those the story, its notes or its tables'
// cells use by name, with their ancestors, in the order of their lists.
void keep_used_styles(Imported& imported);

// Where text being written lies, for the links and bookmarks in it: the
// story's own text (no steps), or the note or cell text the steps lead to
// from the story, whose outermost note's or table's mark stands at `mark` in it.
struct TextPlace {
    std::vector<velmora_doc::hyperlink::StoryStep> steps;
    std::size_t mark = 0;

    // The place of a note's or cell's text one step further in; `mark_here`:
    // where that note's or table's mark goes in the text of this place.
    [[nodiscard]] TextPlace into(velmora_doc::hyperlink::StoryStep step, std::size_t mark_here) const;
    // Where a bookmark at `offset` of the text of this place leads in the story.
    [[nodiscard]] std::size_t bookmark(std::size_t offset) const { return steps.empty() ? offset : mark; }
};

// The hyperlinks met while a story is written, and the bookmarks that links
// to places in the file lead to, by byte offsets in the story's text.
struct LinkRecorder {
    struct Found {
        std::size_t start = 0;
        std::size_t end = 0;
        LinkInstruction target;
        std::vector<velmora_doc::hyperlink::StoryStep> in;  // the note or cell text it lies in
        std::size_t at = 0;  // where it stands in the story: its start, or its note's or table's mark
    };
    std::vector<Found> found;
    std::unordered_map<std::string, std::size_t> bookmarks;  // name → offset (the first of a name counts)
    // Links whose text went where a hyperlink cannot point (endnotes, text taken apart).
    std::size_t lost = 0;

    // A link over [start, end) of the story, or of the note or cell text `in`
    // leads to; an empty range is none.
    // `at`: the offset in the story of the mark of that note or table.
    void add(std::size_t start, std::size_t end, LinkInstruction target,
             std::vector<velmora_doc::hyperlink::StoryStep> in = {}, std::size_t at = 0);
    // A link over [start, end) of the text at `place`.
    void add(const TextPlace& place, std::size_t start, std::size_t end, LinkInstruction target) {
        add(start, end, std::move(target), place.steps, place.mark);
    }
    // Offsets moved for the line feeds `Story::end_paragraphs_at_breaks` will add to `story`.
    void shift_for_breaks(const velmora_doc::story::Story& story);
    // The links, each range of the story's own text clipped to it; a link to a bookmark the
    // file lacks keeps its text without a link. Warnings name what was lost.
    [[nodiscard]] std::vector<ImportedLink> finish(std::size_t text_size, std::vector<std::string>& warnings) &&;
};

}  // namespace velmora_textimport
