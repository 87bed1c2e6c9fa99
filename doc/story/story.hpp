// The story: styled text with its paragraph formats, character runs and the
// records of the inline objects that sit in the text as marker characters.
//
// Text is UTF-8; positions are byte offsets. Paragraphs are separated by line
// feeds (a paragraph's range leaves its line feed out), and there is exactly
// one paragraph format per paragraph. Character runs partition the text by
// byte length and never split a character. Private-use marker characters
// (three bytes each) stand for inline objects and special characters; the
// record of a footnote, endnote, text anchor, cross-reference, index mark,
// anchored object or editorial note is the one whose index in its list equals
// the number of the same markers before it, and a table is found through the
// `table` field of the paragraph that holds its U+E009 mark.
//
// Every operation first clamps an offset to the text and moves it back to a
// character boundary; no offset is refused. Edits raise `rev`.
//
// Scale: text, paragraph formats, runs and record lists are chunked and
// shared (chunked_text.hpp, chunked_vec.hpp), so copying a story for a
// snapshot copies a few hundred handles, and an edit clones only what it
// touches. Queries count lines and marks per chunk rather than per byte.
//
// JSON (doc/codec/story_json.cpp): the keys below in field order; `vertical` only when
// true; `tables` and the seven record lists only when not empty; `link` and
// `fileLink` only when set. Required: id, text, paras, chars, frames. Also the
// array of the eighteen values. Stories nest (notes, table cells) at most
// kMaxNesting deep when read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cow_vec.hpp"
#include "base/json/record_form.hpp"
#include "base/shared.hpp"
#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/char_enums.hpp"
#include "doc/attrs/para_attrs.hpp"
#include "doc/story/chunked_text.hpp"
#include "doc/story/chunked_vec.hpp"
#include "doc/story/endnotes.hpp"
#include "doc/story/local_ids.hpp"
#include "doc/story/text_journal.hpp"
#include "doc/story/index.hpp"
#include "doc/story/xref.hpp"

namespace velmora_doc::notes {
struct Footnote;
}
namespace velmora_doc::table {
struct Table;
}
namespace velmora_doc::anchored {
struct AnchoredObject;
}

namespace velmora_doc::story {

// The marker characters of story text.
namespace marks {
inline constexpr char32_t kPageNumber = 0xE000;
inline constexpr char32_t kSectionMarker = 0xE001;
inline constexpr char32_t kColumnBreak = 0xE002;
inline constexpr char32_t kFrameBreak = 0xE003;
inline constexpr char32_t kPageBreak = 0xE004;
inline constexpr char32_t kIndentToHere = 0xE005;
inline constexpr char32_t kRightIndentTab = 0xE006;
inline constexpr char32_t kNextPageNumber = 0xE007;
inline constexpr char32_t kPreviousPageNumber = 0xE008;
inline constexpr char32_t kTable = 0xE009;
inline constexpr char32_t kFootnote = 0xE00A;
inline constexpr char32_t kAnchor = 0xE00B;
inline constexpr char32_t kCrossRef = 0xE00C;
inline constexpr char32_t kIndexMark = 0xE00D;
inline constexpr char32_t kObject = 0xE00E;
inline constexpr char32_t kEndnote = 0xE00F;
inline constexpr char32_t kEditorialNote = 0xE010;
inline constexpr char32_t kOddPageBreak = 0xE011;
inline constexpr char32_t kEvenPageBreak = 0xE012;

// The five break characters, which end a paragraph in the break-ending rewrite.
[[nodiscard]] constexpr bool is_break(char32_t c) {
    return c == kColumnBreak || c == kFrameBreak || c == kPageBreak || c == kOddPageBreak || c == kEvenPageBreak;
}
}  // namespace marks

// Text anchors of story s take the identifiers s × 2^24 + n, n from 1 to 2^24 − 1.
inline constexpr std::uint64_t kAnchorIdsPerStory = std::uint64_t{1} << 24;
// Deepest nesting of stories (in notes and table cells) the JSON reader accepts.
inline constexpr std::size_t kMaxNesting = 16;
// Most cells (rows × columns) of one table: a larger table fails the table
// check (so a file holding one is refused) and no edit makes one.
inline constexpr std::uint64_t kMaxTableCells = 1'000'000;

// The error of a story operation or check: its display text.
struct StoryError {
    std::string message;
    [[nodiscard]] const std::string& text() const { return message; }
    friend bool operator==(const StoryError&, const StoryError&) = default;
};

struct Story;

// How many levels of stories a story holds, itself included: 1 without
// footnotes, endnotes or tables, one more for each level of stories in their
// texts and cells. Iterative, whatever the depth.
[[nodiscard]] std::size_t nesting_depth(const Story& story);
// Whether `nested`, placed at `depth` (1 for a document's own story, 2 for a
// note or cell of one, ...), stays within what the file reader accepts;
// otherwise the reader's own error, "stories nested more than 16 deep".
[[nodiscard]] std::expected<void, StoryError> fits_nesting(const Story& nested, std::size_t depth);

// Formats are copied and compared out of line: their attribute sets are
// large, and inline copies cost every includer seconds of compile time.

// A character format: a character style name and the run's own overrides.
struct CharFormat {
    std::string style = "[None]";
    attrs::CharAttrs over;

    CharFormat();
    CharFormat(const CharFormat&);
    CharFormat(CharFormat&&) noexcept;
    CharFormat& operator=(const CharFormat&);
    CharFormat& operator=(CharFormat&&) noexcept;
    ~CharFormat();
    friend bool operator==(const CharFormat&, const CharFormat&);
};

// The process-wide default character format ("[None]", no overrides): the
// format of new text in a story that has no runs at all.
const CharFormat& no_format();
// The same format as one shared record, for runs that take it.
const base::Shared<CharFormat>& no_format_record();

// A character run: a byte length and its format. The format is a shared
// record: copies of a run, and the pieces a run is split into, hold the same
// one, so a change of length copies the handle and not the attributes.
struct CharRun {
    std::uint64_t len = 0;

    CharRun() : format_(no_format_record()) {}
    CharRun(std::uint64_t length, CharFormat format) : len(length), format_(std::move(format)) {}
    CharRun(std::uint64_t length, base::Shared<CharFormat> format) : len(length), format_(std::move(format)) {}

    [[nodiscard]] const CharFormat& format() const { return *format_; }
    // The format's record, to share with another run.
    [[nodiscard]] const base::Shared<CharFormat>& shared_format() const { return format_; }
    // The format for change: private to this run first.
    CharFormat& format_mut() { return format_.make_mut(); }

    friend bool operator==(const CharRun& a, const CharRun& b) { return a.len == b.len && a.format_ == b.format_; }

private:
    base::Shared<CharFormat> format_;
};

// The format of one paragraph.
struct ParaFormat {
    std::string style = "[Basic Paragraph]";
    attrs::ParaAttrs para;
    attrs::CharAttrs chars;  // character overrides of the whole paragraph
    std::optional<std::uint64_t> table;  // the table whose mark this paragraph holds

    ParaFormat();
    ParaFormat(const ParaFormat&);
    ParaFormat(ParaFormat&&) noexcept;
    ParaFormat& operator=(const ParaFormat&);
    ParaFormat& operator=(ParaFormat&&) noexcept;
    ~ParaFormat();
    friend bool operator==(const ParaFormat&, const ParaFormat&);
};

// The link of a story to the text file it was placed from.
struct TextFileLink {
    std::string path;
    std::uint64_t size = 0;
    std::string hash;        // FNV-1a 64 of the file's bytes, 16 lowercase hex digits
    std::int64_t mtime = 0;  // seconds since 1970; 0 when not recorded
    std::map<std::string, std::string> style_map;
    std::string style_conflicts;  // "useExisting", "redefine" or "autoRename"
    bool remove_styles = false;
    std::string story_hash;  // the story hash right after it was last filled from the file
    friend bool operator==(const TextFileLink&, const TextFileLink&) = default;
};

// Run lists measure their byte lengths; paragraph lists count the formats
// that name a table.
struct RunBytes {
    static std::uint64_t of(const base::Shared<CharRun>& run) { return run->len; }
};
struct NamesTable {
    static std::uint64_t of(const base::Shared<ParaFormat>& format) { return format->table.has_value() ? 1 : 0; }
};
using ParaList = ChunkedVec<base::Shared<ParaFormat>, NamesTable>;
using RunList = ChunkedVec<base::Shared<CharRun>, RunBytes>;

// The story's tables by story-local identifier, ascending. The key is meant
// to equal the table's own id (the story check reports when it does not).
struct TableEntry {
    std::uint64_t key = 0;
    base::Shared<table::Table> table;
    friend bool operator==(const TableEntry& a, const TableEntry& b);
};

class TableMap {
public:
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }
    [[nodiscard]] auto begin() const { return entries_.begin(); }
    [[nodiscard]] auto end() const { return entries_.end(); }

    [[nodiscard]] bool contains(std::uint64_t key) const { return find(key) != nullptr; }
    // The table under `key`, or null.
    [[nodiscard]] const base::Shared<table::Table>* find(std::uint64_t key) const;
    // The handle under `key` for change (make_mut it), or null.
    [[nodiscard]] base::Shared<table::Table>* find_mut(std::uint64_t key);
    void insert_or_assign(std::uint64_t key, base::Shared<table::Table> table);
    bool erase(std::uint64_t key);
    void clear() { entries_.clear(); }
    [[nodiscard]] std::vector<std::uint64_t> keys() const;

    [[nodiscard]] const ChunkedVec<TableEntry>& entries() const { return entries_; }
    // The owner's tag (see ChunkedVec): reset by every change of the map.
    [[nodiscard]] std::uint64_t tag() const { return entries_.tag(); }
    void set_tag(std::uint64_t tag) { entries_.set_tag(tag); }
    friend bool operator==(const TableMap&, const TableMap&);

    // JSON: an object keyed by the decimal ids, in numeric order.
    friend constexpr auto json_form(base::json::Tag<TableMap>) {
        return base::json::custom<TableMap>("a map", &read_json, &write_json, &json_value);
    }

private:
    // The index of the first entry whose key is not below `key`.
    [[nodiscard]] std::size_t lower_bound(std::uint64_t key) const;

    static std::expected<TableMap, base::json::Error> read_json(const base::json::Value& v,
                                                                const base::json::ReadOptions& options);
    static void write_json(base::json::Writer& w, const TableMap& x);
    static std::expected<base::json::Value, base::json::Error> json_value(const TableMap& x);

    ChunkedVec<TableEntry> entries_;
};

// A byte range [first, second).
using ByteRange = std::pair<std::size_t, std::size_t>;
// A table hint: the U+E009 mark at this offset belongs to this table.
using TableHint = std::pair<std::size_t, std::uint64_t>;

struct Story {
    ids::StoryId id = 0;
    ChunkedText text;
    ParaList paras;
    RunList chars;
    base::CowVec<ids::ItemId> frames;  // shared between snapshots until changed
    attrs::TextDirection direction = attrs::TextDirection::LeftToRight;
    bool vertical = false;
    std::uint64_t rev = 0;
    TableMap tables;
    SharedList<notes::Footnote> notes;
    SharedList<notes::Footnote> endnotes;
    SharedList<xref::TextAnchor> anchors;
    SharedList<xref::CrossRef> xrefs;
    SharedList<index::IndexRef> index_refs;
    SharedList<anchored::AnchoredObject> objects;
    SharedList<endnotes::EditorialNote> editorial;
    std::optional<std::pair<ids::StoryId, std::uint64_t>> link;  // parent story and its rev when linked
    std::optional<base::Shared<TextFileLink>> file_link;  // rarely set, so held out of line
    // The edits that made this text (neither written nor compared).
    TextJournal journal;

    // An empty story: no text, one default paragraph format, one empty "[None]" run.
    Story() : Story(0) {}
    explicit Story(ids::StoryId story_id);

    // A new story holding `text`, every paragraph in `format`; fails only when
    // the text holds more anchor marks than the story has anchor identifiers.
    static std::expected<Story, StoryError> with_text(ids::StoryId story_id, std::string_view text,
                                                      const ParaFormat& format);
    // An empty story (a new table cell's text) in paragraph format `para` with one empty run of `chars`;
    // copies of it share both formats.
    static Story empty_in(const ParaFormat& para, const CharFormat& chars);

    // --- model and invariants ---

    // An offset clamped to the text and moved back to a character boundary.
    [[nodiscard]] std::size_t adjust(std::size_t offset) const { return text.floor_boundary(offset); }
    // One range per paragraph, in order.
    [[nodiscard]] std::vector<ByteRange> para_ranges() const;
    // The range of paragraph i (i below the paragraph count).
    [[nodiscard]] ByteRange para_range(std::size_t i) const;
    [[nodiscard]] std::size_t paragraph_count() const { return text.count(U'\n') + 1; }
    // The paragraph holding an offset (an offset on a line feed belongs to the
    // paragraph that line feed ends).
    [[nodiscard]] std::size_t para_at(std::size_t offset) const;
    // Each run with its byte range [start, start + len), in order.
    struct RunSpan {
        std::size_t index;
        std::size_t start;
        const CharRun* run;
    };
    [[nodiscard]] std::vector<RunSpan> runs() const;
    // Occurrences of a character in the text before an offset.
    [[nodiscard]] std::size_t marks_before(char32_t mark, std::size_t offset) const;
    // Drops empty runs and merges neighbours of equal format.
    void normalize();
    // The first violated invariant, in a fixed order.
    [[nodiscard]] std::expected<void, StoryError> check() const;
    // The marker-count part of the check (anchors, cross-references, objects,
    // editorial notes, index marks).
    [[nodiscard]] std::expected<void, StoryError> check_marks() const;

    // --- text editing ---

    // The format new text takes at an offset: the run holding it, the run on
    // the left at a boundary unless that one is empty.
    [[nodiscard]] const CharFormat& format_at(std::size_t offset) const;
    // That format's shared record, for a run that takes it.
    [[nodiscard]] const base::Shared<CharFormat>& format_record_at(std::size_t offset) const;
    // Inserts text in a format: records for its marks, paragraph formats for
    // its line feeds, runs; `rev` + 1. Leaves table anchoring to the caller.
    std::expected<void, StoryError> insert_with_raw(std::size_t offset, std::string_view inserted,
                                                    const CharFormat& format);
    // The same in a shared format record, which the new text's run then holds.
    std::expected<void, StoryError> insert_with_raw(std::size_t offset, std::string_view inserted,
                                                    base::Shared<CharFormat> format);
    // Inserts in the format at the offset, then repairs table anchoring.
    std::expected<void, StoryError> insert(std::size_t offset, std::string_view inserted);
    std::expected<void, StoryError> insert_with(std::size_t offset, std::string_view inserted,
                                                const CharFormat& format);
    // Inserts in the format at the offset and nothing more.
    std::expected<void, StoryError> insert_raw(std::size_t offset, std::string_view inserted);
    // Removes [start, end) with the records of its marks; `rev` + 1.
    void erase(std::size_t start, std::size_t end);
    // Replaces [start, end) by text in the format of the first replaced character.
    std::expected<void, StoryError> replace(std::size_t start, std::size_t end, std::string_view inserted);
    // Many replacements in one rebuild of the text and the runs: the same
    // story as `replace` called for each, from the last to the first, with
    // `inserted_format` (when set) run on the format of each non-empty new
    // text, as `format_chars` would. The ranges lie on character boundaries,
    // in ascending order without overlap. Only for edits that remove and
    // insert no line feed and no marker character and leave some text:
    // otherwise it answers false and changes nothing.
    struct Replacement {
        std::size_t start = 0;
        std::size_t end = 0;
        std::string text;
    };
    bool replace_many(std::span<const Replacement> edits, const std::function<void(CharFormat&)>& inserted_format);
    // Splits the run that strictly contains an offset (a character boundary).
    void split_at(std::size_t offset);
    // Inserts a line feed after every break character not already followed by one.
    void end_paragraphs_at_breaks();

    // --- inline objects and marks ---

    [[nodiscard]] std::size_t notes_before(std::size_t offset) const;
    [[nodiscard]] std::size_t endnotes_before(std::size_t offset) const;
    // The identifier for a new footnote, endnote or editorial note.
    [[nodiscard]] std::uint64_t next_note_id() const;
    [[nodiscard]] std::uint64_t next_endnote_id() const;
    [[nodiscard]] std::uint64_t next_editorial_id() const;
    // The identifier of the next text anchor this story makes; fails when the
    // story's range of anchor identifiers is used up.
    [[nodiscard]] std::expected<std::uint64_t, StoryError> next_anchor_id() const;
    // Inserts `count` new empty footnotes at list index `index`.
    void notes_inserted(std::size_t index, std::size_t count);
    // Place an object with its mark; each returns once mark and record are in place.
    // `depth`: how deep this story sits in its document (1 for a document's
    // own story); a note that the file reader would find too deep is refused.
    std::expected<std::uint64_t, StoryError> insert_note(std::size_t offset, std::string_view note_text,
                                                         const ParaFormat& format, std::size_t depth = 1);
    std::expected<std::uint64_t, StoryError> insert_endnote(std::size_t offset, std::string_view note_text,
                                                            const ParaFormat& format, std::size_t depth = 1);
    std::expected<std::uint64_t, StoryError> insert_anchor(std::size_t offset, std::string_view name);
    void insert_xref(std::size_t offset, const xref::CrossRef& record);
    void insert_index_ref(std::size_t offset, const index::IndexRef& record);
    void insert_object(std::size_t offset, const anchored::AnchoredObject& record);
    // The offset of a footnote's or text anchor's mark, by record id.
    [[nodiscard]] std::optional<std::size_t> note_anchor(std::uint64_t note_id) const;
    [[nodiscard]] std::optional<std::size_t> anchor_pos(std::uint64_t anchor_id) const;
    // A footnote or endnote for change (private to this story; `rev` + 1), or null.
    notes::Footnote* note_mut(std::uint64_t note_id);
    notes::Footnote* endnote_mut(std::uint64_t endnote_id);
    // Brings the footnote list, and the other record lists, to the counts of their marks.
    void fix_notes();
    std::expected<void, StoryError> fix_marks();

    // --- slices ---

    // A new story (id 0) holding [start, end) with every record its marks refer to.
    [[nodiscard]] Story extract(std::size_t start, std::size_t end) const;
    // Merges a slice in at a position; returns the offset just after it. A
    // slice whose stories would nest deeper than the file reader accepts, with
    // this story at `depth` (1 for a document's own story), is refused and
    // nothing changes.
    std::expected<std::size_t, StoryError> insert_story(std::size_t pos, const Story& slice, std::size_t depth = 1);
    // Joins a whole story to the end of this one (threading two frames).
    void append_story(Story other);

    // --- formatting ranges ---

    // Calls `op` on the format of every run inside [start, end), in order,
    // after splitting the runs at both ends; then normalises the runs and
    // raises `rev`. An empty or reversed range changes nothing at all.
    void format_chars(std::size_t start, std::size_t end, const std::function<void(CharFormat&)>& op);
    // Calls `op` on the format of every paragraph from the one holding
    // `start` to the one holding max(start, end), both included (a position
    // just after a line feed belongs to the paragraph beginning there); then
    // raises `rev`. At least one paragraph is always visited. A paragraph's
    // table reference is kept whatever `op` does with the rest of its format.
    void format_paras(std::size_t start, std::size_t end, const std::function<void(ParaFormat&)>& op);
    // Calls `op` on this story, then on the stories nested in it: for each
    // table (ascending id) every cell in row-major order, then every footnote
    // in list order, each visited the same way before the next. Tables and
    // footnotes still shared with a snapshot are copied first. Endnotes,
    // editorial notes and anchored objects are not visited; no `rev` changes
    // here except those `op` makes.
    void for_each_text_mut(const std::function<void(Story&)>& op);

    // --- tables ---

    // Anchors a table in a paragraph of its own; returns its mark's offset.
    std::size_t insert_table(std::size_t offset, table::Table table);
    // The same for an edit of a story at `depth` in its document (1 for a
    // document's own story): a table whose cells would nest deeper than the
    // file reader accepts is refused and nothing changes.
    std::expected<std::size_t, StoryError> insert_table(std::size_t offset, table::Table table, std::size_t depth);
    [[nodiscard]] std::optional<std::size_t> table_anchor(std::uint64_t table_id) const;
    // The table anchored in the paragraph holding an offset.
    [[nodiscard]] std::optional<std::uint64_t> table_at(std::size_t offset) const;
    // A table for change (private to this story; `rev` + 1), or null.
    table::Table* table_mut(std::uint64_t table_id);
    // Repairs table anchoring; returns the offsets (before its own insertions)
    // at which it inserted line feeds, ascending.
    std::vector<std::size_t> fix_tables_with(std::span<const TableHint> hints);

    friend bool operator==(const Story& a, const Story& b);

private:
    // Normalises the runs around [lo, hi] when they were normalised before an
    // edit that changed only those, else the whole list.
    void normalize_after_edit(bool was_tidy, std::size_t lo, std::size_t hi);
    // Creates the records of the marks in `inserted` as if it went in at `offset`.
    void create_mark_records(std::size_t offset, std::string_view inserted);
    // Fails when `count` more anchors could not get identifiers.
    [[nodiscard]] std::expected<void, StoryError> reserve_anchor_ids(std::size_t count) const;
    void bump_rev(std::uint64_t by = 1);
    // Table anchoring is settled when the text, the paragraph formats and the
    // table map carry the tag the last repair gave them: none of them changed
    // since, except by edits that cannot unsettle it (no line feed or table
    // mark in or out), which put the tag back. The repair then has nothing to do.
    [[nodiscard]] std::uint64_t settled_tag() const;
    void settle_tables(std::uint64_t tag);
    void set_para_table(std::size_t index, std::optional<std::uint64_t> table_id);
};

// The chunked lists of a story are compiled once, in story_lists.cpp (their
// JSON functions with the codecs, in doc/codec/story.cpp).
extern template class ChunkedVec<base::Shared<ParaFormat>, NamesTable>;
extern template class ChunkedVec<base::Shared<CharRun>, RunBytes>;
extern template class ChunkedVec<base::Shared<notes::Footnote>>;
extern template class ChunkedVec<base::Shared<xref::TextAnchor>>;
extern template class ChunkedVec<base::Shared<xref::CrossRef>>;
extern template class ChunkedVec<base::Shared<index::IndexRef>>;
extern template class ChunkedVec<base::Shared<anchored::AnchoredObject>>;
extern template class ChunkedVec<base::Shared<endnotes::EditorialNote>>;

// A text with a line feed after every break character not already followed by
// one; a break at the very end gets one unless `following` is a line feed.
std::string end_paragraphs_at_breaks(std::string_view text, std::optional<char32_t> following);

// The story hash: FNV-1a 64 of the compact JSON of [text, paragraph formats,
// character runs], as 16 lowercase hexadecimal digits.
std::string story_hash(const Story& story);

namespace detail {
std::expected<Story, base::json::Error> read_story(const base::json::Value& v, const base::json::ReadOptions& options);
void write_story(base::json::Writer& w, const Story& story);
std::expected<base::json::Value, base::json::Error> story_value(const Story& story);
}  // namespace detail

constexpr auto json_form(base::json::Tag<Story>) {
    return base::json::custom<Story>("struct Story", &detail::read_story, &detail::write_story, &detail::story_value);
}

constexpr auto json_form(base::json::Tag<ParaFormat>) {
    using namespace base::json;
    return record<ParaFormat>(
        "ParaFormat", field("style", &ParaFormat::style),
        field("para", &ParaFormat::para).or_default().skip_if([](const attrs::ParaAttrs& a) { return a.is_empty(); }),
        field("chars", &ParaFormat::chars).or_default().skip_if([](const attrs::CharAttrs& a) { return a.is_empty(); }),
        field("table", &ParaFormat::table).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(ParaFormat);

namespace detail {
std::expected<CharRun, base::json::Error> read_char_run(const base::json::Value& v,
                                                        const base::json::ReadOptions& options);
void write_char_run(base::json::Writer& w, const CharRun& run);
std::expected<base::json::Value, base::json::Error> char_run_value(const CharRun& run);
}  // namespace detail

// A run is read from an object only: {"len": 4, "style": "[None]", "over": {...}}.
constexpr auto json_form(base::json::Tag<CharRun>) {
    return base::json::custom<CharRun>("struct CharRun", &detail::read_char_run, &detail::write_char_run,
                                       &detail::char_run_value);
}

constexpr auto json_form(base::json::Tag<TextFileLink>) {
    using namespace base::json;
    using L = TextFileLink;
    return record<L>("TextFileLink", field("path", &L::path), field("size", &L::size), field("hash", &L::hash),
                     field("mtime", &L::mtime).or_default().skip_if_zero(),
                     field("styleMap", &L::style_map).or_default().skip_if_empty(),
                     field("styleConflicts", &L::style_conflicts).or_default().skip_if_empty(),
                     field("removeStyles", &L::remove_styles).or_default().skip_if_false(),
                     field("storyHash", &L::story_hash).or_default().skip_if_empty());
}
BASE_JSON_DECLARE_CODEC(TextFileLink);

}  // namespace velmora_doc::story
