// The memo of a story's compositions: what one run may take over from the
// last one, and what it keeps for the next.
//
// Which decides what:
//   - memo.hpp (here): what the memo holds — per paragraph, a content entry
//     with its preparation, breakings, set lines and placements; for the
//     story, the signature, the frame specs and the last run's flow — and
//     the bounds on it; memo.cpp its lookups.
//   - reuse/take.cpp: which entry holds a paragraph, its style map, whether a
//     remembered placement may be taken over (as it stood, or moved up or
//     down its column: the rules of reuse/rules.hpp), taking it over and recording
//     a new one, and the lines a paragraph keeps as set.
//   - reuse/across.cpp: a paragraph's placement moved across an edge that moved.
//   - reuse/keep.cpp: which prepared paragraphs stay kept, the breakings
//     guessed ahead for the next run, and what a run leaves in the memo (what
//     it did not use forgotten).
//   - reuse/settle.cpp: where a run's flow joins the last run's again — the
//     unchanged head of the story, and the rest once the flow settles back.
// The flow (flow.cpp) asks these at each paragraph and decides nothing
// about reuse itself; setting a paragraph's lines (para_set.cpp) takes from
// the memo only breakings and lines whose items, place and styles are the
// same. A run with a memo gives exactly what a run without one gives.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compose/flow/compose_options.hpp"
#include "compose/flow/cursor.hpp"
#include "compose/flow/flat_text.hpp"
#include "compose/flow/flow_state.hpp"
#include "compose/flow/memo_heap.hpp"
#include "compose/flow/para_prep.hpp"
#include "compose/flow/tail_guess.hpp"
#include "compose/style_table.hpp"
#include "doc/document/document.hpp"
#include "doc/document/page.hpp"
#include "doc/story/story.hpp"
#include "doc/style/resolve_cache.hpp"

namespace velmora_compose {

namespace run_detail {

using velmora_doc::attrs::CharProps;
using velmora_doc::attrs::ParaProps;
using velmora_geom::Rect;

// A run of the paragraph's text: start relative to the paragraph, length, and
// the number of its character format among the distinct formats of the story.
struct RunPiece {
    std::size_t start = 0;
    std::size_t len = 0;
    std::size_t format = 0;
    friend bool operator==(const RunPiece&, const RunPiece&) = default;
};

// What a paragraph's lines were set from and what setting them gave.
struct Placement {
    Cursor start;
    bool last_para = false;
    std::vector<std::pair<std::size_t, Line>> lines;  // frame index and line, offsets as when set
    std::vector<double> leading_offsets;              // of each line, to work its baseline out again
    std::vector<std::uint32_t> style_map;             // the paragraph's styles → the story's
    // Of each line set, its items and where it was set (with the extent the
    // line holds): a paragraph set again takes from here the glyphs of a line
    // that stays where it was.
    struct SetItems {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::uint32_t next = 0;
        bool left_page = false;
        bool vertical = false;
        double start_x = 0.0;
        double available = 0.0;
        double column_x0 = 0.0;
        bool ends_with_break = false;  // with a column, frame or page break

        [[nodiscard]] SetPlace place(const Line& line) const {
            return {left_page, vertical, start_x, available, column_x0, line.x0, line.x1};
        }
    };
    std::vector<SetItems> set_items;
    Cursor end;
    std::optional<std::size_t> overset;  // relative to the paragraph's start
    bool finished = false;                // the paragraph ran past the last frame with nothing left to place
    ParaInfo info;
    flow::Recorded flow;  // what keeps and notes made of it, checked before reuse
    std::size_t base = 0;  // the paragraph's start that the recorded offsets count from
    std::uint64_t used = 0;
    std::uint64_t id = 0;  // unique in its memo
    // The frames of the first and last of `lines`, and how many are in the first.
    std::size_t first_frame = 0;
    std::size_t last_frame = 0;
    std::size_t lines_in_first_frame = 0;
};

// Where a run put a placement's lines: from line `index` of the frame of its
// first line on, with the paragraph starting at `start` in the story.
struct PlacedAt {
    std::uint64_t id = 0;  // the placement's; 0: none
    std::size_t index = 0;
    std::size_t start = 0;
    bool as_recorded = false;  // the lines hold the placement's glyphs, not pointed at other styles
};

// Line breaks found for a paragraph from one of its items on, in columns of
// one width: breaking depends on nothing else once the content is fixed.
struct BreaksMemo {
    std::size_t from = 0;     // first item broken
    std::size_t placed = 0;   // lines of the paragraph placed before it
    bool continued = false;   // whether it went on from an earlier column
    double width = 0.0;       // of the column
    ItemBreaks breaks;
    std::uint64_t used = 0;
    bool guessed = false;  // guessed ahead and not used yet
    // Consecutive hyphenated lines of the paragraph just before the first
    // line broken (guesses and rests broken ahead count none).
    std::uint32_t hyphens = 0;
};

// A paragraph's preparation context without its texts and marks, and
// whether it has any: two contexts with none (most paragraphs' contexts)
// are equal when these are, without reading the rest.
struct ContextSummary {
    bool plain = false;
    bool vertical = false;
    double grid_increment = 0.0;
    std::optional<velmora_doc::attrs::Position> footnote_position;
    std::optional<double> column_width;

    static ContextSummary of(const PrepContext& c) {
        const bool plain = !c.page_name && !c.section_marker && !c.label && !c.list_label && c.variables.empty() &&
                           c.xref_texts.empty() && c.note_numbers.empty() && !c.footnote_style && c.objects.empty();
        return {plain, c.vertical, c.grid_increment, c.footnote_position, c.column_width};
    }
    friend bool operator==(const ContextSummary&, const ContextSummary&) = default;
};

// One paragraph's content and what was made of it.
struct ContentEntry {
    // First, together, what the flow reads of a paragraph it reuses.
    // Where the text lay in the story's shared chunks when last matched: the
    // memo holds those chunks, so a paragraph found at the same places has
    // the same bytes.
    std::vector<std::string_view> places;
    base::Shared<velmora_doc::story::ParaFormat> format;
    std::vector<RunPiece> runs;
    ContextSummary summary;  // of `context`, read first when comparing
    std::uint64_t used = 0;
    std::vector<Placement> placements;
    // The placement the paragraph had before its latest one was made, kept
    // for a run that finds the paragraph back where it stood then: a line
    // typed and taken away again moves the edges back and forth, and brings
    // each paragraph that newly reached or left an edge back to either.
    // Held apart, since most paragraphs have none.
    std::unique_ptr<Placement> aside;
    std::vector<RunStyle> styles;
    // `styles` → the story's style table as last worked out, and the run that did.
    std::vector<std::uint32_t> style_map;
    std::uint64_t style_map_run = 0;
    std::shared_ptr<const PackedPara> packed;  // the prepared paragraph once set, kept compactly
    std::uint64_t counted = 0;  // the run (and pass) that last counted its prepared items against the bound
    SharedPrepared prepared;
    std::string text;
    PrepContext context;
    std::size_t start = 0;  // where the paragraph began when prepared
    std::optional<std::size_t> last_tab;  // the prepared items' last tab, which decides their breakers
    std::vector<std::shared_ptr<TailGuess>> guesses;  // breakings guessed when it was last set
    std::vector<BreaksMemo> breaks;  // a few recent ones; their item indices hold while the content does
    std::multimap<std::size_t, SetLine> lines;  // by first item, while the paragraph crosses an edge (or measured ahead)
    std::size_t lines_bound = 0;     // how many lines may be kept before the unused ones are swept
    std::vector<std::size_t> ahead_firsts;  // first items of lines taken in as set ahead (some taken since)
};

// Settings outside the story that everything in the memo depends on.
struct Signature {
    base::Shared<velmora_doc::styles::Styles> styles;
    const velmora_fonts::fontdb::FontDb* db = nullptr;
    std::uint32_t font_scope = 0;
    velmora_doc::AdvancedType advanced;
    bool glyph_fallback = false;
    std::vector<std::string> exceptions;
    std::vector<std::string> hidden;
    ComposeOptions options;
    velmora_doc::ids::StoryId story = 0;
    velmora_doc::attrs::TextDirection direction{};
    bool vertical = false;
    friend bool operator==(const Signature& a, const Signature& b) {
        return a.styles.ptr_eq(b.styles) && a.db == b.db && a.font_scope == b.font_scope && a.advanced == b.advanced &&
               a.glyph_fallback == b.glyph_fallback && a.exceptions == b.exceptions && a.hidden == b.hidden &&
               a.options == b.options && a.story == b.story && a.direction == b.direction && a.vertical == b.vertical;
    }
};

// Everything the thread's frame specs are built from, held by
// identity: an edit of any of these records (spreads and parent spreads with
// their items and pages, layers, sections) gives it a new identity, since the
// key's own references make every edit copy the record first. The spread
// lists are held as lists sharing the document's chunks (a few handles for a
// catalogue's thousands of spreads), which an edit of any spread copies.
struct SpecKey {
    velmora_doc::SpreadList spreads;
    velmora_doc::SpreadList parents;
    velmora_doc::SharedVec<velmora_doc::Layer> layers;
    velmora_doc::SharedVec<velmora_doc::page::Section> sections;
    double grid_start = 0.0;
    double grid_increment = 0.0;
    std::vector<velmora_doc::ids::ItemId> frames;
    bool vertical = false;

    static SpecKey of(const velmora_doc::Document& doc, const velmora_doc::story::Story& story) {
        return SpecKey{doc.spreads,
                       doc.parents,
                       doc.layers,
                       doc.sections,
                       doc.settings->baseline_grid.start,
                       doc.settings->baseline_grid.increment,
                       story.frames,
                       story.vertical};
    }

    friend bool operator==(const SpecKey& a, const SpecKey& b) {
        return a.spreads.shares_all(b.spreads) && a.parents.shares_all(b.parents) && a.layers.ptr_eq(b.layers) &&
               a.sections.ptr_eq(b.sections) && a.grid_start == b.grid_start &&
               a.grid_increment == b.grid_increment && a.frames == b.frames && a.vertical == b.vertical;
    }
};

// What the last run's flow went through, for the next run to find where its
// flow settles back into the last one: a paragraph that starts in the state
// the last run started it in, with nothing from there on changed, goes on
// exactly as it went then, and so does everything after it.
struct LastFlow {
    bool whole = false;  // made by a run without rewinds: its keep state stayed as set up
    std::size_t text_size = 0;
    velmora_doc::story::ParaList paras;  // the story's paragraph formats, held
    std::vector<RunPiece> runs;          // its character runs (starts in the story)
    std::vector<std::optional<Snapshot>> snapshots;
    std::vector<std::uint32_t> styles_at;  // the style table's size as each paragraph started
    std::vector<ParaInfo> infos;
    Cursor end;  // after the last paragraph
    std::uint32_t list_number = 0;
    std::optional<std::size_t> overset_at;
};


// Takes the room kept in `kept` (left empty) for `into`, which is empty.
template <class T>
void take_room(std::vector<T>& kept, std::vector<T>& into) {
    into.swap(kept);
    into.clear();
}

// Keeps the room of `done` in `kept`, emptied: its elements go now, as they would with it.
template <class T>
void keep_room(std::vector<T>& done, std::vector<T>& kept) {
    done.clear();
    if (done.capacity() > kept.capacity()) kept.swap(done);
}

// The most items a memo keeps prepared between runs, besides those of the
// paragraphs at or next to an edge (the rest are prepared again when needed).
inline constexpr std::size_t kMaxKeptItems = 400'000;
inline std::atomic<std::size_t> KEPT_ITEMS_BOUND{kMaxKeptItems};
// The most line breakings kept per paragraph (two more than a paragraph split
// by one edge holds with its guesses).
inline constexpr std::size_t kMaxBreaksMemos = 8;
// The most styles a run's table may hold for paragraphs to take their style maps from the last run.
inline constexpr std::size_t kMaxComparedStyles = 64;
// A paragraph that lost its prepared form is prepared ahead of the next run
// when it lies this close to its column's top or bottom (in lines, as
// `ReuseState::edge_lines` counts them): the next line or two gained or lost above
// may make it cross the edge.
inline constexpr std::size_t kNearEdge = 3;
// The most set lines kept per paragraph beyond those of the last run.
inline constexpr std::size_t kMaxSetLines = 64;

// A prepared paragraph kept packed from now on.
void keep_packed(ContentEntry& entry);

// A paragraph's lines read a block of glyphs for each setting that made some
// of them (each kept whole, with its own tables): once they read more than
// `most_blocks`, their glyphs are put together in one block, each line
// reading its slice of it, and so the set line that keeps its glyphs
// (`kept[i]`, where there is one, then counted from `base`, the start the
// lines' glyphs are counted from). `room` is working room. Whether they were
// put together.
bool gather_glyphs(std::span<std::pair<std::size_t, Line>> lines, std::span<SetLine* const> kept, std::size_t base,
                   std::vector<PlacedGlyph>& room, std::size_t most_blocks);
// The blocks a paragraph's lines read at most before they are put together
// (`gather_glyphs`): in a story's first run, two (a paragraph set again as
// the flow goes back over a frame's end reads the block of each setting, and
// putting them together as it goes made that run a tenth slower in some runs
// of ten); in the runs of edits, one, so that a paragraph at an edge, which
// each line typing adds above it sets again, holds no block of an earlier
// setting beside its own (200 characters typed fast into the 528-page novel
// held a quarter of a megabyte less with one than with two on fifteen cores).
[[nodiscard]] inline std::size_t most_glyph_blocks(bool first_run) { return first_run ? 2 : 1; }

// The breaking a paragraph keeps for these arguments; none when it keeps none.
BreaksMemo* find_breaks(ContentEntry& entry, std::size_t from, std::size_t placed, bool continued, double width,
                        std::uint32_t hyphens = 0);

// A breaking more for a paragraph, in place of its least recently used one when it keeps the most.
BreaksMemo& add_breaks(ContentEntry& entry, BreaksMemo memo);

// Whether the paragraph's prepared items hold a tab from item `at` on (which decides their breaker).
[[nodiscard]] inline bool has_tab_from(const ContentEntry& entry, std::size_t at) {
    return entry.last_tab && *entry.last_tab >= at;
}

// The key of a paragraph's entries in the memo.
[[nodiscard]] std::size_t content_hash(std::string_view text, const velmora_doc::story::ParaFormat& format);

// A line of items [first, last) (the next line from `next`) set before at the
// place `in` gives, with its styles: its glyphs in a placement of the
// paragraph, and the start their offsets count from.
[[nodiscard]] std::optional<std::pair<const Line*, std::size_t>> set_before(const ContentEntry& entry,
                                                                            const MeasuredLine& here,
                                                                            const LineGlyphsInput& in);
// The same, for a line of items `here` set at `place` with `style_map`.
[[nodiscard]] std::optional<std::pair<const Line*, std::size_t>> placed_line(const ContentEntry& entry,
                                                                             const MeasuredLine& here,
                                                                             const SetPlace& place,
                                                                             std::span<const std::uint32_t> style_map);

// Of the lines kept for the same items as `known`, one set at the place `in`
// gives with its style map (a line may be kept as set at more than one place);
// `known` when there is none.
[[nodiscard]] SetLine* set_here(ContentEntry& entry, SetLine& known, const LineGlyphsInput& in);

// Of a paragraph's placements, the latest one set with this style map whose
// lines all have their items recorded (those with a drop cap do not): the
// one a line set again may be taken from. Null when there is none.
template <class Placements>
[[nodiscard]] auto* latest_recorded(Placements& placements, std::span<const std::uint32_t> style_map) {
    decltype(&*placements.begin()) latest = nullptr;
    for (auto& placement : placements)
        if (placement.set_items.size() == placement.lines.size() &&
            placement.leading_offsets.size() == placement.lines.size() && !placement.lines.empty() &&
            (!latest || placement.used > latest->used) &&
            std::equal(placement.style_map.begin(), placement.style_map.end(), style_map.begin(), style_map.end()))
            latest = &placement;
    return latest;
}

// The lines of a paragraph's latest placement, for setting it again: a line of
// the same items set at the same place with the same style map has the
// glyphs and measures it had there, so it is taken from there with its
// offsets moved and its baseline worked out again. Lines are asked for in
// item order, as setting comes to them, so each is found where the last
// one was left. None without a placement whose lines all have their items
// recorded (those with a drop cap do not), or when `any` is false.
class EarlierLines {
public:
    EarlierLines(const ContentEntry& entry, std::span<const std::uint32_t> style_map, bool any)
        : placement_(any ? latest_recorded(entry.placements, style_map) : nullptr) {}

    // The line set from the items of `here` (with its hyphen, as the
    // paragraph's first line or not) at `place`; none when there is none.
    [[nodiscard]] std::optional<std::size_t> find(const MeasuredLine& here, bool first_line, const SetPlace& place) {
        if (!placement_) return std::nullopt;
        const auto& items = placement_->set_items;
        while (next_ < items.size() && items[next_].first < here.first) ++next_;
        if (next_ == items.size()) return std::nullopt;
        const Placement::SetItems& at = items[next_];
        const Line& line = placement_->lines[next_].second;
        if (at.first != here.first || at.last != here.last || at.next != here.next ||
            line.hyphenated != here.hyphenated || line.ends_para != here.last_line || line.first_of_para != first_line ||
            line.drop_cap || !(at.place(line) == place))
            return std::nullopt;
        return next_;
    }

    [[nodiscard]] const Placement& placement() const { return *placement_; }

private:
    const Placement* placement_ = nullptr;
    std::size_t next_ = 0;
};


}  // namespace run_detail

struct FlowMemo::State {
    std::optional<run_detail::Signature> signature;
    std::vector<FrameSpec> specs;
    // What `specs` were built from when they are the story's own frame
    // specs (absent: they came from the caller, or depend on the
    // story's formats too, as frames with text on a path do).
    std::optional<run_detail::SpecKey> spec_key;
    std::vector<std::size_t> frame_lines;  // lines per frame in the last run, to reserve room
    // The last run's lines of each frame that finishing left as placed (the
    // others empty), with where each paragraph's placement went and the
    // depth of each frame's text: a frame whose paragraphs are placed as
    // they were there shares these lines.
    std::vector<LineList> frame_lists;
    std::vector<run_detail::PlacedAt> placed;
    std::vector<double> frame_depths;
    std::uint64_t placements_made = 0;
    std::vector<RunStyle> styles;          // the style table the last run made
    // The story text of the last run, keeping alive the chunks the entries' places point into.
    velmora_doc::story::ChunkedText text;
    FlatText flat;  // the text as one string, lent to each run
    // Entries by the first byte of their places.
    std::unordered_map<const char*, std::shared_ptr<run_detail::ContentEntry>> by_place;
    std::unique_ptr<velmora_doc::styles::ResolveCache> resolve;
    std::unordered_multimap<std::size_t, std::shared_ptr<run_detail::ContentEntry>> entries;
    std::unordered_map<const velmora_doc::story::ParaFormat*,
                       std::pair<base::Shared<velmora_doc::story::ParaFormat>,
                                 std::shared_ptr<const velmora_doc::styles::ParaResolution>>>
        resolutions;
    std::vector<base::Shared<velmora_doc::story::CharFormat>> formats;  // distinct run formats seen
    flow::Memo flow;  // table cell layouts and composed notes
    // The entries of the last run by paragraph, to look there first.
    std::vector<std::shared_ptr<run_detail::ContentEntry>> order;
    std::uint64_t generation = 0;
    MemoStats stats;
    // Paragraphs after the last run's first set one that lie next to an edge
    // without their prepared form: the next run has them prepared ahead.
    std::vector<std::size_t> prepare_next;
    // The paragraph the last run set first, left prepared (see `ReuseState::left_prepared`).
    std::weak_ptr<run_detail::ContentEntry> left_prepared;
    run_detail::LastFlow last_flow;
    // Room for a run's records of each paragraph, kept empty from one run to
    // the next: a run of a long story makes them without allocating and
    // freeing them anew each time.
    struct Rooms {
        std::vector<std::optional<Snapshot>> snapshots;
        std::vector<std::uint32_t> styles_at;
        std::vector<ParaInfo> infos;
        std::vector<run_detail::PlacedAt> placed;
        std::vector<std::shared_ptr<run_detail::ContentEntry>> order;
        std::vector<std::shared_ptr<const velmora_doc::styles::ParaResolution>> props;

        // The elements there is room for, all the lists together.
        [[nodiscard]] std::size_t capacity() const {
            return snapshots.capacity() + styles_at.capacity() + infos.capacity() + placed.capacity() +
                   order.capacity() + props.capacity();
        }
    };
    Rooms rooms;
};

}  // namespace velmora_compose
