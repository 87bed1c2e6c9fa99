#include "compose/flow/compose.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "compose/breaker.hpp"
#include "compose/flow/cursor.hpp"
#include "compose/flow/flat_text.hpp"
#include "compose/flow/flow_state.hpp"
#include "compose/flow/notes.hpp"
#include "compose/flow/line_setting.hpp"
#include "compose/flow/para_prep.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/flow/tail_guess.hpp"
#include "compose/shape_para.hpp"
#include "compose/spacing.hpp"
#include "compose/style_table.hpp"
#include "doc/attrs/lists.hpp"
#include "doc/document/document.hpp"
#include "doc/document/page.hpp"
#include "doc/item/item.hpp"
#include "doc/story/story.hpp"
#include "doc/style/resolve_cache.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_compose {

namespace run_detail {

using velmora_doc::attrs::CharProps;
using velmora_doc::attrs::ParaProps;
using velmora_geom::Rect;

// Character styles of the document, as shaping asks for them.
class DocCharStyles final : public shape::CharStyles {
public:
    explicit DocCharStyles(const velmora_doc::styles::ResolveCache& cache) : cache_(&cache) {}
    CharProps resolve_char(const CharProps& base, std::string_view style,
                           const velmora_doc::attrs::CharAttrs& overrides) const override {
        CharProps out = base;
        if (!style.empty() && style != "[None]") out.apply(cache_->char_style_attrs(style));
        out.apply(overrides);
        return out;
    }
    const velmora_doc::cjk::CompositeFont* composite_font(std::string_view name) const override {
        for (const auto& font : cache_->styles().composite_fonts)
            if (font.name == name) return &font;
        return nullptr;
    }

private:
    const velmora_doc::styles::ResolveCache* cache_;
};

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
    std::vector<RunStyle> styles;
    // `styles` → the story's style table as last worked out, and the run that did.
    std::vector<std::uint32_t> style_map;
    std::uint64_t style_map_run = 0;
    std::shared_ptr<const PackedPara> packed;  // the prepared paragraph once set, kept compactly
    std::uint64_t counted = 0;  // the run whose prepared items were last counted against the bound
    SharedPrepared prepared;
    std::string text;
    PrepContext context;
    std::size_t start = 0;  // where the paragraph began when prepared
    std::optional<std::size_t> last_tab;  // the prepared items' last tab, which decides their breakers
    std::vector<std::shared_ptr<TailGuess>> guesses;  // breakings guessed when it was last set
    std::vector<BreaksMemo> breaks;  // a few recent ones; their item indices hold while the content does
    std::multimap<std::size_t, SetLine> lines;  // by first item, while the paragraph crosses an edge (or measured ahead)
    std::size_t lines_bound = 0;     // how many lines may be kept before the unused ones are swept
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
// key's own references make every edit copy the record first.
struct SpecKey {
    std::vector<base::Shared<velmora_doc::page::Spread>> spreads;
    std::vector<base::Shared<velmora_doc::page::Spread>> parents;
    velmora_doc::SharedVec<velmora_doc::Layer> layers;
    velmora_doc::SharedVec<velmora_doc::page::Section> sections;
    double grid_start = 0.0;
    double grid_increment = 0.0;
    std::vector<velmora_doc::ids::ItemId> frames;
    bool vertical = false;

    static SpecKey of(const velmora_doc::Document& doc, const velmora_doc::story::Story& story) {
        SpecKey key{{}, {}, doc.layers, doc.sections, doc.settings.baseline_grid.start,
                    doc.settings.baseline_grid.increment, story.frames, story.vertical};
        key.spreads.assign(doc.spreads.begin(), doc.spreads.end());
        key.parents.assign(doc.parents.begin(), doc.parents.end());
        return key;
    }

    friend bool operator==(const SpecKey& a, const SpecKey& b) {
        const auto same = [](const auto& x, const auto& y) {
            return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                              [](const auto& l, const auto& r) { return l.ptr_eq(r); });
        };
        return same(a.spreads, b.spreads) && same(a.parents, b.parents) && a.layers.ptr_eq(b.layers) &&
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
    std::vector<base::Shared<velmora_doc::story::CharRun>> formats;  // distinct run formats seen
    flow::Memo flow;  // table cell layouts and composed notes
    // The entries of the last run by paragraph, to look there first.
    std::vector<std::shared_ptr<run_detail::ContentEntry>> order;
    std::uint64_t generation = 0;
    MemoStats stats;
    // Paragraphs after the last run's first set one that lie next to an edge
    // without their prepared form: the next run has them prepared ahead.
    std::vector<std::size_t> prepare_next;
    // The paragraph the last run set first, left prepared (see `Run::left_prepared_`).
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
    };
    Rooms rooms;
};

FlowMemo::FlowMemo() : state_(std::make_unique<State>()) {}
FlowMemo::~FlowMemo() = default;
const MemoStats& FlowMemo::last_run() const { return state_->stats; }

namespace run_detail {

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

// The most items a memo keeps prepared between runs (the rest are prepared again when needed).
constexpr std::size_t kMaxKeptItems = 400'000;
std::atomic<std::size_t> KEPT_ITEMS_BOUND{kMaxKeptItems};
// The most line breakings kept per paragraph (two more than a paragraph split
// by one edge holds with its guesses).
constexpr std::size_t kMaxBreaksMemos = 8;
// The lines the first-fit breaker makes at first for a column; more come as they are placed.
constexpr std::size_t kFirstBrokenLines = 48;
// The most styles a run's table may hold for paragraphs to take their style maps from the last run.
constexpr std::size_t kMaxComparedStyles = 64;
// A paragraph that lost its prepared form is prepared ahead of the next run
// when it lies this close to its column's top or bottom (in lines, as
// `Run::edge_lines_` counts them): the next line or two gained or lost above
// may make it cross the edge.
constexpr std::size_t kNearEdge = 3;
// The most set lines kept per paragraph beyond those of the last run.
constexpr std::size_t kMaxSetLines = 64;

// A prepared paragraph kept packed from now on.
void keep_packed(ContentEntry& entry) {
    if (!entry.prepared) return;
    if (!entry.packed) entry.packed = std::make_shared<const PackedPara>(pack_para(*entry.prepared));
    entry.prepared.reset();
}

// The breaking a paragraph keeps for these arguments; none when it keeps none.
BreaksMemo* find_breaks(ContentEntry& entry, std::size_t from, std::size_t placed, bool continued, double width) {
    for (BreaksMemo& memo : entry.breaks)
        if (memo.from == from && memo.placed == placed && memo.continued == continued && memo.width == width)
            return &memo;
    return nullptr;
}

// A breaking more for a paragraph, in place of its least recently used one when it keeps the most.
BreaksMemo& add_breaks(ContentEntry& entry, BreaksMemo memo) {
    if (entry.breaks.size() >= kMaxBreaksMemos)
        entry.breaks.erase(std::min_element(entry.breaks.begin(), entry.breaks.end(),
                                            [](const BreaksMemo& a, const BreaksMemo& b) { return a.used < b.used; }));
    return entry.breaks.emplace_back(std::move(memo));
}

bool grid_applies(const FrameSpec& spec, const ParaProps& props, bool first_line) {
    using velmora_doc::attrs::GridAlign;
    return spec.baseline_grid && spec.baseline_grid->second > 0 &&
           (props.grid_align == GridAlign::AllLines || (props.grid_align == GridAlign::FirstLineOnly && first_line));
}

// The most glyphs of the room a thread keeps to unpack paragraphs into from one run to the next.
constexpr std::size_t kMostKeptUnpacked = 4096;

// Room to unpack packed paragraphs into, kept by each thread from one run to
// the next (one grown by a very long paragraph is let go), so that a run seldom
// grows it. A run within a run on the same thread starts with none.
struct UnpackRoom {
    std::vector<shape::Glyph> glyphs = std::move(kept());
    UnpackRoom() = default;
    UnpackRoom(const UnpackRoom&) = delete;
    UnpackRoom& operator=(const UnpackRoom&) = delete;
    ~UnpackRoom() {
        if (glyphs.capacity() <= kMostKeptUnpacked) kept() = std::move(glyphs);
    }
    static std::vector<shape::Glyph>& kept() {
        thread_local std::vector<shape::Glyph> room;
        return room;
    }
};

// The state of one run.
class Run {
public:
    Run(const velmora_doc::Document& doc, const velmora_doc::story::Story& story, std::span<const FrameSpec> specs,
        const ComposeOptions& options, velmora_fonts::fontdb::FontDb& db, FlowMemo::State& memo)
        : doc_(doc), story_(story), specs_(specs), options_(options), db_(db), memo_(memo),
          fonts_(db.scoped(doc.font_scope)), table_(composed_.styles, missing_) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() {
        if (!spent_guesses_.empty()) hand_over({});
        keep_room(props_, memo_.rooms.props);
    }

    ComposedStory run();

private:
    struct ParaOutcome {
        bool stop = false;
    };

    void set_up();
    std::shared_ptr<const velmora_doc::styles::ParaResolution> resolution(std::size_t p);
    std::size_t format_id(const base::Shared<velmora_doc::story::CharRun>& run);
    PrepContext context_for(std::size_t p, const ParaProps& props);
    std::shared_ptr<ContentEntry> content(std::size_t p, const PrepContext& context);
    void place(const std::shared_ptr<ContentEntry>& entry);
    void forget_place(const ContentEntry& entry);
    void mark_used(ContentEntry& entry);
    std::span<const std::uint32_t> intern(ContentEntry& entry);
    Placement set_para(std::size_t p, ContentEntry& entry, const PreparedPara& para,
                       std::span<const shape::Glyph> items, std::span<const std::uint32_t> style_map);
    void remember_set(ContentEntry& entry, SetLine*& known, const MeasuredLine& here, const LineGlyphsInput& input,
                      std::span<const std::uint32_t> style_map, std::size_t para_start, const GlyphList& glyphs,
                      const LineGlyphs& set);
    const Placement* moved_placement(const ContentEntry& entry, std::size_t p, const ParaProps& props,
                                     bool last_para);
    void take_over(const Placement& placement, std::int64_t shift, std::size_t p,
                   std::span<const std::uint32_t> style_map, std::span<const double> baselines = {});
    std::size_t share_lines(const Placement& placement, std::size_t p);
    void placed_at(Placement& placement, std::size_t p, bool as_recorded);
    std::size_t rewind();
    void keep_prepared(bool during_run = false);
    void take_guesses(ContentEntry& entry);
    void hand_over(std::vector<std::shared_ptr<TailGuess>> guesses);
    void guess_from_top(ContentEntry& entry, const Placement& placement);
    bool settles(std::size_t p);
    // The first paragraph whose bytes reach `byte` (its line feed included).
    [[nodiscard]] std::size_t para_reaching(std::size_t byte) const {
        return static_cast<std::size_t>(
            std::partition_point(ranges_.begin(), ranges_.end(), [&](const auto& r) { return r.second < byte; }) -
            ranges_.begin());
    }
    // What the text grew (or shrank) by since the last run.
    [[nodiscard]] std::int64_t shift_since_last() const {
        return static_cast<std::int64_t>(text_.size()) - static_cast<std::int64_t>(last_.text_size);
    }
    std::optional<std::size_t> rest_differs(std::size_t p) const;
    void take_settled_rest(std::size_t p);
    std::size_t take_unchanged_head();
    void take_paragraphs(std::size_t from, std::size_t to, std::int64_t shift);
    void remember_flow();
    void finish();
    bool forget_unused_of_last_run();

    const velmora_doc::Document& doc_;
    const velmora_doc::story::Story& story_;
    std::span<const FrameSpec> specs_;
    const ComposeOptions& options_;
    velmora_fonts::fontdb::FontDb& db_;
    FlowMemo::State& memo_;
    velmora_fonts::fontdb::ScopedFonts fonts_;

    ComposedStory composed_;
    std::map<std::string, bool, std::less<>> missing_;
    shape::StyleTable table_;
    std::vector<std::vector<Rect>> columns_;
    std::vector<velmora_doc::story::ByteRange> ranges_;
    std::string text_;
    std::vector<std::size_t> marker_bytes_;  // where text_ holds a byte that begins a marker character
    std::vector<shape::TextRun> runs_;
    std::vector<const velmora_doc::story::CharFormat*> run_formats_;
    std::vector<std::size_t> run_format_ids_;
    std::vector<std::string_view> places_;  // the paragraph in hand's pieces of the story's chunks
    std::vector<RunPiece> pieces_;          // and its runs
    std::vector<std::uint32_t> style_map_;  // and its styles → the story's (valid until the next paragraph)
    // Whether the style table made so far begins the last run's, with no style twice, checked up to `styles_checked_`.
    bool styles_as_before_ = true;
    std::size_t styles_checked_ = 0;
    std::vector<double> moved_baselines_;   // of the placement `moved_placement` found last
    HyphExceptions exceptions_;
    std::unique_ptr<DocCharStyles> char_styles_;
    PrepInputs inputs_;
    std::vector<std::shared_ptr<const velmora_doc::styles::ParaResolution>> props_;
    std::vector<ListNumber> named_;
    Cursor cursor_;
    std::vector<std::optional<Snapshot>> snapshots_;
    std::vector<PlacedAt> placed_;  // per paragraph placed in this run
    bool taken_as_recorded_ = false;  // whether `take_over` last kept the placement's glyphs
    std::vector<ParaInfo> infos_;
    std::uint32_t list_number_ = 0;
    // The prepared paragraphs of the run, in order, with their paragraph numbers.
    // With the packed form each had then and its items, so that counting
    // them reads no packed paragraph again.
    struct Kept {
        std::shared_ptr<ContentEntry> entry;
        std::size_t para = 0;
        const PackedPara* packed = nullptr;
        std::size_t items = 0;

        [[nodiscard]] std::size_t packed_items() const {
            return entry->packed.get() == packed ? items : entry->packed->items.size();
        }
    };
    std::vector<Kept> kept_;
    std::size_t kept_items_ = 0;  // their packed items, about
    std::vector<std::size_t> edge_lines_;  // per paragraph, 0 when it crosses an edge, else 1 + lines to the nearer one
    // (before the first paragraph set, edge lines, index in kept_)
    std::vector<std::tuple<bool, std::size_t, std::size_t>> kept_order_;
    std::size_t first_set_ = std::numeric_limits<std::size_t>::max();  // the first paragraph the run set
    // That paragraph, when prepared in the run: typing goes on there, and makes
    // it a paragraph to prepare again, so it is left unpacked until a run sets
    // another one first.
    std::shared_ptr<ContentEntry> left_prepared_;
    const std::size_t kept_bound_ = KEPT_ITEMS_BOUND.load(std::memory_order_relaxed);
    std::size_t trim_at_ = kept_bound_ + kept_bound_ / 8;  // kept items that apply the bound again
    std::vector<std::shared_ptr<ContentEntry>> order_;  // the entry of each paragraph
    // Entries the run used (each counted once), and those of them that held more than one placement.
    std::size_t used_entries_ = 0;
    std::vector<ContentEntry*> several_placements_;
    // While typing (not in a first run), split paragraphs have their next breakings guessed:
    // per paragraph being set, the first item of each line placed, and the edges it crossed
    // (lines before each, and the column after it).
    bool guessing_ = false;
    std::vector<std::shared_ptr<TailGuess>> spent_guesses_;  // taken in, left for the workers to free
    std::vector<std::size_t> line_firsts_;
    std::vector<std::tuple<std::size_t, Rect, std::size_t>> edges_;  // and the frame after it
    // And where a line did not fit before an edge: the lines from there as
    // broken (up to three), of which as many lines lost above bring back one
    // or two to that column.
    struct LinesBack {
        std::size_t placed = 0;  // lines before the edge
        std::size_t from = 0;    // first item of the part they were broken with
        Rect column;
        std::size_t frame = 0;
        std::vector<breaker::Break> lines;
    };
    std::vector<LinesBack> lines_back_;
    bool edges_later_ = false;  // whether the last edge set fell later than when last set
    // Where a packed paragraph's items are unpacked to be set again, one at a
    // time: only as far as setting reads them (`unpacked_items_`).
    std::vector<PlacedGlyph> line_room_;  // the glyphs of a line set, kept for the next
    UnpackRoom unpack_room_;
    std::vector<shape::Glyph>& unpacked_ = unpack_room_.glyphs;
    const shape::PackedGlyphs* packed_items_ = nullptr;
    std::vector<std::uint8_t> unpacked_items_;
    std::map<std::optional<std::uint64_t>, std::vector<std::string>> variable_texts_;  // by page
    // The last run's flow, and where this run's may settle back into it (see `settles`).
    LastFlow last_;
    bool may_settle_ = false;
    std::size_t frames_kept_from_ = 0;  // the last run's frames from this one on kept their lines as placed
    std::size_t rewinds_ = 0;
    std::size_t decorated_end_ = 0;  // one past the last paragraph with rules, shading or borders
    std::size_t decorated_begin_ = std::numeric_limits<std::size_t>::max();  // the first such paragraph
    std::size_t frames_kept_to_ = 0;  // the last run's frames before this one kept their lines as placed
    std::size_t rest_same_from_ = std::numeric_limits<std::size_t>::max();
    std::size_t rest_differs_until_ = 0;
    std::vector<std::uint32_t> styles_at_;
    std::unique_ptr<flow::Ctx> flow_;
    std::unique_ptr<PrepAhead> ahead_;  // last: its workers stop before what they read goes
};

void Run::set_up() {
    const bool rtl = story_.direction == velmora_doc::attrs::TextDirection::RightToLeft;
    for (const FrameSpec& spec : specs_) {
        FrameText frame;
        frame.columns = spec.columns();
        if (rtl && !spec.vertical) std::reverse(frame.columns.begin(), frame.columns.end());
        frame.item = spec.item;
        frame.vertical = spec.vertical;
        const std::size_t f = composed_.frames.size();
        // A frame starts out reading none of the last run's lines: as long as
        // its paragraphs are placed as they were there, it reads more of them.
        if (memo_.frame_lists.size() == specs_.size() && !memo_.frame_lists[f].empty())
            frame.lines.share_prefix(memo_.frame_lists[f], 0);
        else if (memo_.frame_lines.size() == specs_.size())
            frame.lines.reserve(memo_.frame_lines[f]);
        columns_.push_back(frame.columns);
        composed_.frames.push_back(std::move(frame));
    }
    // The text, its paragraphs as `Story::para_ranges` gives them and its marker bytes, lent by the memo.
    memo_.flat.update(story_.text);
    text_.swap(memo_.flat.text);
    ranges_.swap(memo_.flat.paras);
    marker_bytes_.swap(memo_.flat.markers);
    std::size_t at = 0;
    for (const auto& run : story_.chars) {
        runs_.push_back({at, static_cast<std::size_t>(run->len), run->style, &run->over});
        run_formats_.push_back(&run->format());
        run_format_ids_.push_back(format_id(run));
        at += run->len;
    }

    // The memo's dependencies: when any changed, it starts over.
    Signature signature{doc_.styles,
                        &db_,
                        doc_.font_scope,
                        doc_.settings.advanced_type,
                        doc_.settings.glyph_fallback,
                        *doc_.hyphenation_exceptions,
                        {},
                        options_,
                        story_.id,
                        story_.direction,
                        story_.vertical};
    for (const auto& condition : *doc_.conditions)
        if (!condition.visible) signature.hidden.push_back(condition.name);
    // The texts the indexes give are part of each paragraph's preparation
    // context: new indexes alone do not clear the memo.
    signature.options.running = nullptr;
    signature.options.xrefs = nullptr;
    signature.options.variable_texts = nullptr;
    signature.options.xref_texts = nullptr;
    if (!memo_.signature || !(*memo_.signature == signature)) {
        memo_.frame_lists.clear();
        memo_.placed.clear();
        memo_.entries.clear();
        memo_.by_place.clear();
        memo_.order.clear();
        memo_.resolutions.clear();
        memo_.flow.clear();
        memo_.resolve = std::make_unique<velmora_doc::styles::ResolveCache>(doc_.styles);
        memo_.signature = signature;
        last_ = {};
    }
    if (specs_.data() != memo_.specs.data() || specs_.size() != memo_.specs.size()) {
        memo_.spec_key.reset();
        if (!std::equal(memo_.specs.begin(), memo_.specs.end(), specs_.begin(), specs_.end())) {
            for (auto& [hash, entry] : memo_.entries) entry->placements.clear();
            memo_.specs.assign(specs_.begin(), specs_.end());
            last_ = {};
        }
    }
    if (!doc_.hyphenation_exceptions->empty())
        for (auto& [word, positions] : doc_.hyphenation_exception_map()) exceptions_.emplace(word, positions);

    char_styles_ = std::make_unique<DocCharStyles>(*memo_.resolve);
    inputs_.fonts = &fonts_;
    inputs_.db = &db_;
    inputs_.char_styles = char_styles_.get();
    inputs_.resolve = memo_.resolve.get();
    inputs_.story = {text_, runs_};
    inputs_.run_formats = run_formats_;
    inputs_.shaping = {.auto_leading = 1.2,
                       .superscript_size = doc_.settings.advanced_type.superscript_size,
                       .superscript_position = doc_.settings.advanced_type.superscript_position,
                       .subscript_size = doc_.settings.advanced_type.subscript_size,
                       .subscript_position = doc_.settings.advanced_type.subscript_position,
                       .glyph_fallback = doc_.settings.glyph_fallback};
    inputs_.exceptions = &exceptions_;
    inputs_.hidden_conditions = signature.hidden;

    take_room(memo_.rooms.props, props_);
    props_.resize(ranges_.size());
    bool named = false;
    for (std::size_t p = 0; p < ranges_.size(); ++p) {
        props_[p] = resolution(p);
        named = named || (props_[p]->first.list_type == velmora_doc::attrs::ListType::Numbers &&
                          !props_[p]->first.list_name.empty());
        if (const ParaProps& props = props_[p]->first;
            props.rule_above.on || props.rule_below.on || props.shading_on || props.border_on) {
            decorated_begin_ = std::min(decorated_begin_, p);
            decorated_end_ = p + 1;
        }
    }
    if (named) {
        std::vector<const ParaProps*> list;
        for (const auto& r : props_) list.push_back(&r->first);
        named_ = named_list_numbers(doc_, story_, ranges_, list);
    }
    take_room(memo_.rooms.snapshots, snapshots_);
    take_room(memo_.rooms.styles_at, styles_at_);
    take_room(memo_.rooms.infos, infos_);
    take_room(memo_.rooms.placed, placed_);
    take_room(memo_.rooms.order, order_);
    snapshots_.resize(ranges_.size());
    styles_at_.resize(ranges_.size());
    infos_.reserve(ranges_.size());
    kept_.reserve(ranges_.size());
    placed_.resize(ranges_.size());
    order_.resize(ranges_.size());
    flow_ = std::make_unique<flow::Ctx>(doc_, story_, specs_, columns_, composed_, cursor_, infos_, props_, ranges_,
                                        text_, options_, db_);
    memo_.flow.generation = memo_.generation;
    flow::set_up(*flow_, ranges_.size(), &memo_.flow);
}

std::shared_ptr<const velmora_doc::styles::ParaResolution> Run::resolution(std::size_t p) {
    const auto& format = p < story_.paras.size() ? story_.paras[p] : story_.paras.back();
    auto it = memo_.resolutions.find(&*format);
    if (it != memo_.resolutions.end() && it->second.first.ptr_eq(format)) return it->second.second;
    auto resolved = std::make_shared<const velmora_doc::styles::ParaResolution>(memo_.resolve->resolve_para(*format));
    memo_.resolutions[&*format] = {format, resolved};
    return resolved;
}

std::size_t Run::format_id(const base::Shared<velmora_doc::story::CharRun>& run) {
    for (std::size_t i = 0; i < memo_.formats.size(); ++i)
        if (memo_.formats[i].ptr_eq(run) || memo_.formats[i]->format() == run->format()) return i;
    memo_.formats.push_back(run);
    return memo_.formats.size() - 1;
}

PrepContext Run::context_for(std::size_t p, const ParaProps& props) {
    PrepContext context;
    const FrameSpec* spec = cursor_.frame < specs_.size() ? &specs_[cursor_.frame] : nullptr;
    const auto [start, end] = ranges_[p];
    // Markers that show page names and section markers make the paragraph depend on its frame.
    const auto marker = std::lower_bound(marker_bytes_.begin(), marker_bytes_.end(), start);
    const bool markers = marker != marker_bytes_.end() && *marker < end;
    if (markers) {
        context.page_name = options_.page_name ? options_.page_name : spec ? spec->page_name : std::nullopt;
        context.section_marker =
            options_.section_marker ? options_.section_marker : spec ? spec->section_marker : std::nullopt;
        // Variables show the texts of the page the paragraph starts on.
        if (options_.variable_texts && !doc_.text_variables->empty()) {
            std::optional<std::uint64_t> page = options_.page;
            if (!page && spec && spec->page_index) page = *spec->page_index;
            auto found = variable_texts_.find(page);
            if (found == variable_texts_.end())
                found = variable_texts_.emplace(page, options_.variable_texts(doc_, page, options_.running.get())).first;
            context.variables = found->second;
        }
        if (options_.xref_texts && story_.xrefs.size() > 0)
            for (auto& [at, shown] : options_.xref_texts(doc_, story_, start, end, options_.xrefs.get()))
                context.xref_texts.emplace(at - start, std::move(shown));
    }
    context.vertical = spec && spec->vertical;
    if (spec && spec->baseline_grid && props.grid_align == velmora_doc::attrs::GridAlign::AllLines)
        context.grid_increment = spec->baseline_grid->second;
    if (p == 0) context.label = options_.label;
    // Only a paragraph with nested line styles depends on its column's width, so only its key holds it.
    if (spec && !props.nested_line_styles.empty()) context.column_width = flow::segment(*flow_, props).rect.width();
    if (!flow_->object_marks.empty()) flow::object_marks(*flow_, p, context.objects);
    if (flow_->notes) flow::number_notes(*flow_, p, context.note_numbers, context.footnote_position, context.footnote_style);

    context.list_label = list_label(props, p, end > start, named_, list_number_);
    return context;
}

void Run::mark_used(ContentEntry& entry) {
    if (entry.used != memo_.generation) ++used_entries_;
    entry.used = memo_.generation;
    if (entry.placements.size() > 1) several_placements_.push_back(&entry);
}

void Run::forget_place(const ContentEntry& entry) {
    if (entry.places.empty()) return;
    const auto it = memo_.by_place.find(entry.places.front().data());
    if (it != memo_.by_place.end() && it->second.get() == &entry) memo_.by_place.erase(it);
}

void Run::place(const std::shared_ptr<ContentEntry>& entry) {
    forget_place(*entry);
    entry->places = places_;
    if (!places_.empty()) memo_.by_place[places_.front().data()] = entry;
}

// The key of a paragraph's entries in the memo.
std::size_t content_hash(std::string_view text, const velmora_doc::story::ParaFormat& format) {
    std::size_t hash = std::hash<std::string_view>{}(text);
    hash ^= std::hash<const void*>{}(&format) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash;
}

// Whether the entry was prepared in `context`, whose summary is `summary`.
bool same_context(const ContentEntry& entry, const PrepContext& context, const ContextSummary& summary) {
    return entry.summary == summary && (summary.plain || entry.context == context);
}

std::shared_ptr<ContentEntry> Run::content(std::size_t p, const PrepContext& context) {
    const auto [start, end] = ranges_[p];
    const ContextSummary summary = ContextSummary::of(context);
    const std::string_view text = std::string_view(text_).substr(start, end - start);
    const auto& format = p < story_.paras.size() ? story_.paras[p] : story_.paras.back();
    std::vector<RunPiece>& pieces = pieces_;
    pieces.clear();
    // Runs ending at or before the paragraph's start give no piece.
    const auto first = std::partition_point(runs_.begin(), runs_.end(),
                                            [&](const shape::TextRun& run) { return run.start + run.len <= start; });
    for (std::size_t r = static_cast<std::size_t>(first - runs_.begin()); r < runs_.size(); ++r) {
        const std::size_t a = std::max(runs_[r].start, start);
        const std::size_t b = std::min(runs_[r].start + runs_[r].len, end);
        if (a < b || (a == b && runs_[r].start <= end && end < runs_[r].start + runs_[r].len))
            pieces.push_back({a - start, b - a, run_format_ids_[r]});
        if (runs_[r].start > end) break;
    }
    // The same places in the same chunks hold the same bytes: no need to compare them.
    places_.clear();
    story_.text.for_each_piece(start, end, [&](std::string_view piece) { places_.push_back(piece); });
    if (!places_.empty()) {
        // Most paragraphs are where they were in the last run, counted from
        // the story's start or from its end: those entries are tried first.
        const std::size_t before = memo_.order.size(), now = ranges_.size();
        for (const std::size_t at : {p, p + before - now}) {
            if (at >= before || !memo_.order[at]) continue;
            ContentEntry& entry = *memo_.order[at];
            if (!entry.places.empty() && entry.places.front().data() == places_.front().data() &&
                std::equal(entry.places.begin(), entry.places.end(), places_.begin(), places_.end(),
                           [](std::string_view a, std::string_view b) { return a.data() == b.data() && a.size() == b.size(); }) &&
                entry.format.ptr_eq(format) && entry.runs == pieces && same_context(entry, context, summary)) {
                mark_used(entry);
                return memo_.order[at];
            }
        }
        const auto found = memo_.by_place.find(places_.front().data());
        if (found != memo_.by_place.end()) {
            ContentEntry& entry = *found->second;
            const bool same_places =
                std::equal(entry.places.begin(), entry.places.end(), places_.begin(), places_.end(),
                           [](std::string_view a, std::string_view b) { return a.data() == b.data() && a.size() == b.size(); });
            if (same_places && entry.format.ptr_eq(format) && entry.runs == pieces && same_context(entry, context, summary)) {
                mark_used(entry);
                return found->second;
            }
        }
    }
    const std::size_t hash = content_hash(text, *format);
    auto [lo, hi] = memo_.entries.equal_range(hash);
    for (auto it = lo; it != hi; ++it) {
        ContentEntry& entry = *it->second;
        if (entry.text == text && entry.format.ptr_eq(format) && entry.runs == pieces && same_context(entry, context, summary)) {
            mark_used(entry);
            place(it->second);
            return it->second;
        }
    }
    auto entry = std::make_shared<ContentEntry>();
    entry->text = std::string(text);
    entry->format = format;
    entry->runs = pieces;
    entry->summary = summary;
    entry->context = context;
    mark_used(*entry);
    memo_.entries.emplace(hash, entry);
    place(entry);
    return entry;
}

// A paragraph's styles are found in the story's table from its newest entry
// back, and added when missing. While the table made so far begins the last
// run's (each style once), a paragraph interned in this run or the last one
// finds every style where it found it then, so its map is taken as it was.
std::span<const std::uint32_t> Run::intern(ContentEntry& entry) {
    const std::vector<RunStyle>& table = composed_.styles;
    for (; styles_as_before_ && styles_checked_ < table.size(); ++styles_checked_) {
        const std::size_t k = styles_checked_;
        styles_as_before_ = k < memo_.styles.size() && k < kMaxComparedStyles && table[k] == memo_.styles[k] &&
                            std::none_of(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(k),
                                         [&](const RunStyle& s) { return s == table[k]; });
    }
    const std::vector<RunStyle>& styles = entry.styles;
    if (styles_as_before_ && entry.style_map_run != 0 && entry.style_map_run + 1 >= memo_.generation &&
        entry.style_map.size() == styles.size() &&
        std::all_of(entry.style_map.begin(), entry.style_map.end(), [&](std::uint32_t i) { return i < table.size(); })) {
        entry.style_map_run = memo_.generation;
        return entry.style_map;
    }
    std::vector<std::uint32_t>& map = style_map_;
    map.clear();
    for (const RunStyle& style : styles) {
        std::uint32_t found = static_cast<std::uint32_t>(composed_.styles.size());
        for (std::size_t i = composed_.styles.size(); i-- > 0;)
            if (composed_.styles[i] == style) {
                found = static_cast<std::uint32_t>(i);
                break;
            }
        if (found == composed_.styles.size()) composed_.styles.push_back(style);
        map.push_back(found);
    }
    entry.style_map.assign(map.begin(), map.end());
    entry.style_map_run = memo_.generation;
    return map;
}

// A paragraph that only moved up or down its column since it was set (text
// above it gained or lost lines) keeps its lines: the breaks do not depend on
// the height, so only the baselines are worked out again, step by step as
// setting them does, and every line must still fit. Anything that could make
// the height matter otherwise (wraps, the baseline grid, notes, anchored
// objects, split sections, drop caps, a line that moved on) rules it out.
const Placement* Run::moved_placement(const ContentEntry& entry, std::size_t p, const ParaProps& props,
                                      bool last_para) {
    if (!cursor_.started || cursor_.split || flow_->notes || !flow_->object_marks.empty()) return nullptr;
    if (cursor_.frame >= specs_.size() || p >= flow_->keeps.break_after.size()) return nullptr;
    const FrameSpec& spec = specs_[cursor_.frame];
    if (!spec.exclusions.empty() || grid_applies(spec, props, true) || grid_applies(spec, props, false))
        return nullptr;
    const double bottom = flow::segment(*flow_, props).bottom;
    const bool sections_free =
        !flow::is_spanning(props) && !cursor_.span_start && (!cursor_.limits || cursor_.limits->empty());
    for (const Placement& placement : entry.placements) {
        if (placement.last_para != last_para || placement.overset || placement.finished || placement.lines.empty() ||
            placement.leading_offsets.size() != placement.lines.size() || !placement.flow.events.empty() ||
            !placement.flow.objects.empty() || !placement.flow.notes_added.empty() ||
            placement.flow.break_after != flow_->keeps.break_after[p] || placement.end.frame != cursor_.frame ||
            placement.end.column != cursor_.column)
            continue;
        Cursor start = placement.start;
        start.y = cursor_.y;
        start.para = cursor_.para;
        // The paragraph that began the frame's section only counts for
        // spanning paragraphs and the column limits they set.
        if (sections_free) start.section_para = cursor_.section_para;
        if (!(start == cursor_)) continue;
        moved_baselines_.clear();
        double y = cursor_.y, pending = cursor_.pending_space, leading_offset = cursor_.leading_offset;
        bool fits = true;
        for (std::size_t i = 0; i < placement.lines.size() && fits; ++i) {
            const auto& [frame, line] = placement.lines[i];
            if (frame != cursor_.frame || line.column != cursor_.column || line.drop_cap) {
                fits = false;
                break;
            }
            const double baseline = y + line.leading + pending + (leading_offset - placement.leading_offsets[i]);
            fits = baseline <= bottom + 0.01;
            moved_baselines_.push_back(baseline);
            y = baseline;
            pending = 0.0;
            leading_offset = placement.leading_offsets[i];
        }
        if (fits) return &placement;
    }
    return nullptr;
}

void Run::take_over(const Placement& placement, std::int64_t shift, std::size_t p,
                    std::span<const std::uint32_t> style_map, std::span<const double> baselines) {
    const bool same_styles = std::equal(style_map.begin(), style_map.end(), placement.style_map.begin(),
                                        placement.style_map.end());
    taken_as_recorded_ = same_styles;
    const std::size_t copied = same_styles && baselines.empty() ? share_lines(placement, p) : placement.lines.size();
    if (copied == 0) return;
    // The story's style table differs before this paragraph: the glyphs are pointed at the new indices.
    std::vector<std::uint32_t> local;
    if (!same_styles) {
        local.assign(composed_.styles.size() + placement.style_map.size(), 0);
        for (std::size_t i = 0; i < placement.style_map.size(); ++i)
            if (placement.style_map[i] < local.size()) local[placement.style_map[i]] = style_map[i];
    }
    for (std::size_t i = 0; i < copied; ++i) {
        const auto& [frame, recorded] = placement.lines[i];
        Line& line = composed_.frames[frame].lines.emplace_back(recorded);
        if (i < baselines.size()) line.baseline = baselines[i];
        flow_->para_lines.emplace_back(frame, composed_.frames[frame].lines.size() - 1);
        line.start = static_cast<std::size_t>(static_cast<std::int64_t>(line.start) + shift);
        line.end = static_cast<std::size_t>(static_cast<std::int64_t>(line.end) + shift);
        line.para = p;
        if (line.drop_cap)
            line.drop_cap->end = static_cast<std::size_t>(static_cast<std::int64_t>(line.drop_cap->end) + shift);
        line.glyphs.shift(shift);
        if (!same_styles) line.glyphs.restyle(local);
    }
    // The lines in the next frame, shared.
    for (std::size_t i = copied; i < placement.lines.size(); ++i)
        flow_->para_lines.emplace_back(placement.last_frame, i - copied);
}

// A paragraph taken over as the last run placed it, at the same place of its
// frame, gets the very lines the frame had there, read with their offsets
// moved by as much as text before it grew or shrank: its frame goes on
// sharing them with the last run's. Only a placement in one frame or two (its
// lines in the second starting that frame); when the lines before it in the
// first frame are not shared, those in the second still are. How many of the
// placement's first lines are left to copy.
std::size_t Run::share_lines(const Placement& placement, std::size_t p) {
    const std::size_t none = placement.lines.size();
    if (placement.id == 0 || p >= memo_.placed.size()) return none;
    // There the lines are the placement's as recorded, with their offsets as then.
    const PlacedAt& at = memo_.placed[p];
    if (at.id != placement.id || !at.as_recorded) return none;
    const std::int64_t shift = static_cast<std::int64_t>(ranges_[p].first) - static_cast<std::int64_t>(at.start);
    const std::size_t f0 = placement.first_frame, f1 = placement.last_frame;
    const std::size_t first = placement.lines_in_first_frame, rest = placement.lines.size() - first;
    if (f1 >= memo_.frame_lists.size() || (f1 != f0 && f1 != f0 + 1) || (f1 == f0) != (rest == 0)) return none;
    LineList& lines = composed_.frames[f0].lines;
    const LineList& before = memo_.frame_lists[f0];
    const bool whole = lines.size() == at.index && lines.can_take_moved(before, first, shift);
    if (rest > 0) {
        LineList& next = composed_.frames[f1].lines;
        if (!next.empty() || !next.take_moved(memo_.frame_lists[f1], rest, shift)) return none;
    }
    if (!whole) return first;
    (void)lines.take_moved(before, first, shift);
    for (std::size_t i = 0; i < first; ++i) flow_->para_lines.emplace_back(f0, at.index + i);
    for (std::size_t i = 0; i < rest; ++i) flow_->para_lines.emplace_back(f1, i);
    return 0;
}

// Records where paragraph p's placement put its lines, just after it did.
void Run::placed_at(Placement& placement, std::size_t p, bool as_recorded) {
    if (placement.lines.empty()) return;
    if (placement.id == 0) {
        placement.id = ++memo_.placements_made;
        placement.first_frame = placement.lines.front().first;
        placement.last_frame = placement.lines.back().first;
        placement.lines_in_first_frame = static_cast<std::size_t>(
            std::count_if(placement.lines.begin(), placement.lines.end(),
                          [&](const auto& l) { return l.first == placement.first_frame; }));
    }
    const std::size_t index = composed_.frames[placement.first_frame].lines.size() - placement.lines_in_first_frame;
    placed_[p] = {placement.id, index, ranges_[p].first, as_recorded};
}

// Carries out the rewind asked for; the paragraphs from the one it goes on from are placed again.
std::size_t Run::rewind() {
    const std::size_t p = flow::do_rewind(*flow_, {snapshots_, list_number_});
    ++rewinds_;
    for (std::size_t q = p; q < placed_.size(); ++q) placed_[q] = {};
    return p;
}

// A line of items [first, last) (the next line from `next`) set before at the
// place `in` gives, with its styles: its glyphs in a placement of the
// paragraph, and the start their offsets count from.
std::optional<std::pair<const Line*, std::size_t>> set_before(const ContentEntry& entry, const MeasuredLine& here,
                                                               const LineGlyphsInput& in) {
    const SetPlace place = SetPlace::of(in);
    for (const Placement& placement : entry.placements) {
        if (placement.set_items.size() != placement.lines.size() ||
            !std::equal(placement.style_map.begin(), placement.style_map.end(), in.style_map.begin(),
                        in.style_map.end()))
            continue;
        for (std::size_t i = 0; i < placement.set_items.size(); ++i) {
            const Placement::SetItems& at = placement.set_items[i];
            const Line& line = placement.lines[i].second;
            if (at.first == here.first && at.last == here.last && at.next == here.next &&
                line.hyphenated == here.hyphenated && line.ends_para == here.last_line && !line.drop_cap &&
                at.place(line) == place)
                return std::pair{&line, placement.base};
        }
    }
    return std::nullopt;
}

// Of the lines kept for the same items as `known`, one set at the place `in`
// gives with its style map (a line may be kept as set at more than one place);
// `known` when there is none.
SetLine* set_here(ContentEntry& entry, SetLine& known, const LineGlyphsInput& in) {
    const auto [lo, hi] = entry.lines.equal_range(known.first);
    for (auto it = lo; it != hi; ++it)
        if (SetLine& line = it->second; line.same_items(known) && line.sets(in))
            return &line;
    return &known;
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
    EarlierLines(const ContentEntry& entry, std::span<const std::uint32_t> style_map, bool any) {
        if (!any) return;
        for (const Placement& placement : entry.placements)
            if (placement.set_items.size() == placement.lines.size() &&
                placement.leading_offsets.size() == placement.lines.size() && !placement.lines.empty() &&
                (!placement_ || placement.used > placement_->used) &&
                std::equal(placement.style_map.begin(), placement.style_map.end(), style_map.begin(),
                           style_map.end()))
                placement_ = &placement;
    }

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

// Keeps a line just set (or found set before) among the paragraph's set lines:
// `known`, its measures when there, or a new one measured as `here`.
void Run::remember_set(ContentEntry& entry, SetLine*& known, const MeasuredLine& here, const LineGlyphsInput& input,
                       std::span<const std::uint32_t> style_map, std::size_t para_start, const GlyphList& glyphs,
                       const LineGlyphs& set) {
    if (!known) {
        // The sweep runs again only once as many lines more are kept, so a
        // paragraph of many lines does not sweep at each line.
        if (entry.lines.size() >= std::max(entry.lines_bound, kMaxSetLines)) {
            std::erase_if(entry.lines, [&](const auto& l) { return l.second.used != memo_.generation; });
            entry.lines_bound = 2 * entry.lines.size();
        }
        SetLine& added = entry.lines.emplace(here.first, SetLine{})->second;
        static_cast<MeasuredLine&>(added) = here;
        known = &added;
    }
    known->set = true;
    known->ends_with_break = input.ends_with_break;
    known->place = SetPlace::of(input);
    known->style_map.assign(style_map.begin(), style_map.end());
    known->para_start = para_start;
    known->glyphs = glyphs;
    known->text_end_x = set.text_end_x;
    known->word_space = set.word_space;
    known->used = memo_.generation;
}

Placement Run::set_para(std::size_t p, ContentEntry& entry, const PreparedPara& para,
                        std::span<const shape::Glyph> items, std::span<const std::uint32_t> style_map) {
    Placement out;
    const auto [para_start, para_end] = ranges_[p];
    const std::int64_t shift = static_cast<std::int64_t>(para_start) - static_cast<std::int64_t>(para.start);
    const ParaProps& props = para.props;
    const bool rtl = props.direction == velmora_doc::attrs::TextDirection::RightToLeft;
    const std::size_t n = items.size();
    // A paragraph set from its packed form has items [from, to) unpacked before
    // they are read: one set again mostly reuses its breaks and lines, and
    // reads only the items of a few of them.
    const auto need = [&](std::size_t from, std::size_t to) {
        if (!packed_items_) return;
        to = std::min(to, n);
        while (from < to) {
            while (from < to && unpacked_items_[from]) ++from;
            std::size_t end = from;
            while (end < to && !unpacked_items_[end]) unpacked_items_[end++] = 1;
            if (end > from) packed_items_->unpack_range(from, end, unpacked_);
            from = end;
        }
    };
    const DropCap* cap = para.drop_cap ? &*para.drop_cap : nullptr;
    const double cap_indent = cap ? cap->width - cap->left_shift : 0.0;

    ParaInfo& info = out.info;
    info.first_frame = cursor_.frame;
    info.first_column = cursor_.column;
    info.at_column_top = !cursor_.started;
    info.keep_first = props.keep_first;
    info.keep_last = props.keep_last;
    info.keep_with_next = props.keep_with_next;
    info.keep_lines_together = props.keep_lines_together;
    info.keep_all_lines = props.keep_all_lines;

    std::size_t from = 0;  // first item still to place
    std::size_t placed = 0;
    std::shared_ptr<GlyphList::Block> block;
    bool continued = false;  // the paragraph went on from an earlier column
    std::size_t column_lines = 0;
    const auto item_offset = [&](std::size_t i) {
        const std::uint32_t start = packed_items_ ? packed_items_->start_at(i) : items[i].start;
        return static_cast<std::size_t>(static_cast<std::int64_t>(start) + shift);
    };
    const auto item_ch = [&](std::size_t i) { return packed_items_ ? packed_items_->ch_at(i) : items[i].ch; };
    // Whether the items still to break hold a tab decides their breaker.
    const auto tab_from = [&](std::size_t at) { return entry.last_tab && *entry.last_tab >= at; };
    take_guesses(entry);
    line_firsts_.clear();
    edges_.clear();
    lines_back_.clear();
    bool edge_pending = false;  // a line did not fit and the paragraph moved on
    // Lines set as before are taken from the latest placement, except where a
    // drop cap, notes or anchored objects read more than the line.
    const bool take_earlier = !cap && !flow_->notes && flow_->object_marks.empty();
    EarlierLines earlier(entry, style_map, take_earlier);
    // Room for as many lines as the paragraph had when last set, made once.
    if (!entry.placements.empty()) {
        const std::size_t had = entry.placements.back().lines.size();
        out.lines.reserve(had);
        out.leading_offsets.reserve(had);
        out.set_items.reserve(had);
    }

    while (true) {
        if (cursor_.frame >= specs_.size()) {
            // Past the last frame: overset, except for an empty last paragraph.
            if (n == 0 && p + 1 == ranges_.size()) {
                out.finished = true;
            } else {
                out.overset = (from < n ? item_offset(from) : para_start) - para_start;
            }
            break;
        }
        const FrameSpec& spec = specs_[cursor_.frame];
        // The room of this segment: column, spanned columns or sub-column, and its top and bottom.
        const flow::Segment segment = flow::segment(*flow_, props);
        const Rect column = segment.rect;
        const double top = segment.top;
        const double bottom = segment.bottom;
        const double size = para.chars.size;
        if (edge_pending && spec.exclusions.empty()) edges_.emplace_back(placed, column, cursor_.frame);
        edge_pending = false;

        // Room of the coming lines around wrap rectangles, estimated before breaking.
        std::vector<std::pair<double, double>> slots;
        if (!spec.exclusions.empty() && from < n) {
            need(from, n);
            double remaining = 0.0;
            for (std::size_t i = from; i < n; ++i) remaining += items[i].advance;
            const std::size_t count = std::min<std::size_t>(
                static_cast<std::size_t>(std::ceil(remaining / (std::max(column.width(), 10.0) * 0.5))) + 2, 2000);
            double baseline = cursor_.started ? cursor_.y + para.leading + cursor_.pending_space
                                              : top + std::max(0.75 * size, spec.options.first_baseline_min);
            for (std::size_t i = 0; i < count; ++i) {
                const auto slot = wrap_slot(spec.exclusions, column, baseline, 0.8 * size, 0.25 * size, 0, 0, size);
                slots.emplace_back(slot ? slot->x0 : column.x0, slot ? slot->x1 : column.x1);
                baseline += para.leading;
            }
        }
        // The breaking below may go on while its lines are placed: it sees
        // the lines placed and the column as they were when it began.
        const std::size_t placed_before = placed;
        const bool continued_before = continued;
        const auto width_of = [&, placed_before, continued_before](std::size_t line) {
            const std::size_t index = line + placed_before;
            double x0 = column.x0, x1 = column.x1;
            if (line < slots.size()) std::tie(x0, x1) = slots[line];
            return line_width(props, x1 - x0, cap, index, continued_before);
        };
        const auto tab_origin = [&, placed_before](std::size_t line) {
            return (line < slots.size() ? slots[line].first - column.x0 : 0.0) + props.left_indent +
                   (line + placed_before == 0 ? props.first_line_indent : 0.0);
        };

        // Breaks in a column without wraps are looked up first: a paragraph
        // split by a column edge is broken again at each of its parts. They
        // are read (and made, and broken on) where the paragraph keeps them.
        BreaksMemo* memo_breaks = nullptr;
        if (from < n && slots.empty()) {
            const double width = column.width();
            memo_breaks = find_breaks(entry, from, placed, continued, width);
            if (!memo_breaks) memo_breaks = &add_breaks(entry, BreaksMemo{from, placed, continued, width, {}, 0, false});
            memo_breaks->used = memo_.generation;
        }
        ItemBreaks unkept;
        ItemBreaks& breaking = memo_breaks ? memo_breaks->breaks : unkept;
        std::vector<breaker::Break>& breaks = breaking.lines;
        if (memo_breaks && !breaks.empty()) {
            memo_.stats.breaks_reused += 1;
            if (memo_breaks->guessed) memo_.stats.breaks_guessed += 1;
            memo_breaks->guessed = false;
        } else if (from < n) {
            need(from, n);
            breaking = start_breaking(props, items, from, tab_from(from), para.hyphenate_after, para.spacing, width_of,
                                      tab_origin, kFirstBrokenLines);
        } else if (n == 0 && placed == 0) {
            breaks.push_back({0, 0, 0, false, true});
        }
        if (breaks.empty()) break;
        // The lines not made yet come twice as many at a time.
        const auto break_on = [&] {
            need(from, n);
            break_more(props, items, from, para.hyphenate_after, para.spacing, width_of, tab_origin, breaking,
                       breaks.size());
        };

        bool rebreak = false;
        // A line placed at its baseline: into the frame and the placement, and
        // the paragraph goes on below it. False when its notes asked for a rewind.
        const auto put_line = [&](Line&& line, const MeasuredLine& here, const Placement::SetItems& at,
                                  double leading_offset, bool ends_with_break,
                                  std::span<const shape::Glyph> line_items) {
            const double baseline = line.baseline, descent = line.descent;
            composed_.frames[cursor_.frame].lines.push_back(line);
            out.lines.emplace_back(cursor_.frame, std::move(line));
            if (!cap) out.set_items.push_back(at);
            out.leading_offsets.push_back(leading_offset);
            flow::line_placed(*flow_, p);
            if (!flow_->object_marks.empty()) flow::objects_of_line(*flow_, line_items, shift, para.chars.size);
            if (flow_->notes) {
                flow::notes_of_line(*flow_, line_items, shift, props);
                if (flow_->rewind_to) return false;
            }

            cursor_.started = true;
            cursor_.y = baseline;
            cursor_.descent = descent;
            cursor_.leading_offset = leading_offset;
            cursor_.pending_space = 0.0;
            line_firsts_.push_back(here.first);
            ++placed;
            ++column_lines;
            info.last_frame = cursor_.frame;
            info.last_column = cursor_.column;

            if (ends_with_break && !here.last_line) {
                flow::move_for_break(*flow_, item_ch(here.last - 1), props);
                column_lines = 0;
                from = here.next;
                rebreak = true;
            }
            if (here.last_line) from = n;
            return true;
        };
        for (std::size_t b = 0; b < breaks.size() && !rebreak; ++b) {
            if (b + 1 == breaks.size() && breaking.more) break_on();
            const breaker::Break br = breaks[b];
            MeasuredLine here = broken_line(n, from, breaks, b);
            const std::size_t first = here.first, last = here.last, next = here.next;
            const bool last_line = here.last_line;
            const bool first_line = placed == 0;
            const auto line_items = std::span<const shape::Glyph>(items).subspan(first, last - first);
            // Below a line, without wraps or the grid, a line the latest
            // placement set from these items in this column is taken as it
            // was there when it fits (one that does not is left to the rules below).
            if (cursor_.started && spec.exclusions.empty() && !grid_applies(spec, props, first_line)) {
                const double left = props.left_indent + (first_line ? props.first_line_indent : 0.0);
                const SetPlace place{spec.left_page,
                                     spec.vertical,
                                     column.x0 + left,
                                     (column.x1 - props.right_indent) - (column.x0 + left),
                                     column.x0,
                                     column.x0,
                                     column.x1};
                if (const auto j = earlier.find(here, first_line, place)) {
                    const Placement& before = earlier.placement();
                    const Line& was = before.lines[*j].second;
                    const Placement::SetItems& at = before.set_items[*j];
                    const double leading_offset = before.leading_offsets[*j];
                    const double baseline = cursor_.y + was.leading + cursor_.pending_space +
                                            (cursor_.leading_offset - leading_offset);
                    if (!flow::break_limit_reached(*flow_, p, placed, column_lines) && baseline <= bottom + 0.01) {
                        const std::int64_t moved =
                            static_cast<std::int64_t>(para_start) - static_cast<std::int64_t>(before.base);
                        Line line = was;
                        line.glyphs.shift(moved);
                        line.baseline = baseline;
                        line.start = static_cast<std::size_t>(static_cast<std::int64_t>(line.start) + moved);
                        line.end = static_cast<std::size_t>(static_cast<std::int64_t>(line.end) + moved);
                        line.para = p;
                        line.column = static_cast<std::uint32_t>(cursor_.column);
                        line.keep_violation = false;
                        memo_.stats.lines_taken += 1;
                        if (!put_line(std::move(line), here, at, leading_offset, at.ends_with_break, line_items))
                            return out;
                        continue;
                    }
                }
            }
            // A line set before from the same items keeps its measures, and
            // its glyphs where it is set at the same place (one measured
            // ahead has measures only). Not with a drop cap, whose box
            // follows the baseline.
            SetLine* known = nullptr;
            if (!cap) {
                const auto [lo, hi] = entry.lines.equal_range(first);
                for (auto it = lo; it != hi; ++it)
                    if (SetLine& line = it->second; line.same_items(here)) {
                        known = &line;
                        break;
                    }
            }
            // Everything but a known line set at the same place reads the line's items.
            if (!known || flow_->notes || !flow_->object_marks.empty()) need(first, last);
            if (!known) here.metrics = line_metrics(line_items, para);
            const LineMetrics& metrics = known ? known->metrics : here.metrics;

            // Baseline.
            const bool grid = grid_applies(spec, props, first_line);
            const double first_offset =
                std::max(first_baseline_offset(spec.options.first_baseline, metrics, spec.vertical),
                         spec.options.first_baseline_min);
            double baseline = cursor_.started ? cursor_.y + metrics.leading + cursor_.pending_space +
                                                    (cursor_.leading_offset - metrics.leading_offset)
                                              : top + first_offset;
            if (grid) baseline = snap_to_grid(baseline, *spec.baseline_grid);

            // Extent and wrap.
            double x0 = column.x0, x1 = column.x1;
            if (!spec.exclusions.empty()) {
                const double gap = cursor_.started ? metrics.leading : first_offset;
                const double step = cursor_.started ? metrics.leading : 0.0;
                auto slot = wrap_slot(spec.exclusions, column, baseline, metrics.ascent, metrics.descent, gap, step,
                                      para.chars.size);
                for (int tries = 0; grid && slot && slot->baseline > baseline && tries < kMaxWrapPasses; ++tries) {
                    baseline = snap_to_grid(slot->baseline, *spec.baseline_grid);
                    slot = wrap_slot(spec.exclusions, column, baseline, metrics.ascent, metrics.descent, gap, step,
                                     para.chars.size);
                }
                if (slot) {
                    baseline = slot->baseline;
                    x0 = slot->x0;
                    x1 = slot->x1;
                } else {
                    baseline = std::max(baseline, bottom) + 1;
                }
            }

            // Fit: only the baseline counts. A keep's break limit may send the line on anyway.
            const bool forced = flow::break_limit_reached(*flow_, p, placed, column_lines);
            const double note_height = flow_->notes ? flow::note_room(*flow_, line_items, shift, props) : 0.0;
            if (forced || !(baseline <= bottom - note_height + 0.01)) {
                // The keep rules ask whether fewer lines are left than the
                // paragraph keeps together at its end: enough are made to tell.
                while (breaking.more && breaks.size() - b <= std::max<std::size_t>(props.keep_last, 1)) break_on();
                const flow::NoFitEvent event{placed,        column_lines,  breaks.size() - b,
                                             cursor_.frame, cursor_.column, info.at_column_top,
                                             cursor_.split && cursor_.split->lines > 0};
                const flow::NoFit action = flow::no_fit(*flow_, p, props, event, forced);
                if (action == flow::NoFit::Rewind) return out;
                if (!forced) out.flow.events.push_back(event);
                if (placed > 0) continued = true;
                if (guessing_ && action == flow::NoFit::MoveOn && placed > 0 && spec.exclusions.empty())
                    lines_back_.push_back({placed, from, column, cursor_.frame,
                                           {breaks.begin() + static_cast<std::ptrdiff_t>(b),
                                            breaks.begin() + static_cast<std::ptrdiff_t>(std::min(b + 3, breaks.size()))}});
                if (action == flow::NoFit::MoveOn) flow::move_on(*flow_, props);
                edge_pending = action == flow::NoFit::MoveOn && placed > 0;
                column_lines = 0;
                from = first;
                rebreak = true;
                break;
            }

            // Indents.
            const bool cap_here = cap && placed < cap->lines && !continued;
            double left = props.left_indent;
            double right = props.right_indent;
            if (cap_here) (rtl ? right : left) += cap_indent;
            else if (first_line) left += props.first_line_indent;

            // (A line set before tells without a look at the items, which lie further away.)
            const bool ends_with_break =
                known && known->set ? known->ends_with_break : last > first && is_break_mark(item_ch(last - 1));
            LineGlyphsInput input;
            input.para = &para;
            input.items = items;
            input.first = first;
            input.last = last;
            input.next = next;
            input.hyphenated = br.hyphen;
            input.last_line = last_line;
            input.ends_with_break = ends_with_break;
            input.left_page = spec.left_page;
            input.with_drop_cap = cap && first_line;
            input.start_x = x0 + left;
            input.available = (x1 - right) - (x0 + left);
            input.column_x0 = column.x0;
            input.line_x0 = x0;
            input.line_x1 = x1;
            input.baseline = baseline;
            input.ascent = metrics.ascent;
            input.descent = metrics.descent;
            input.shifts = metrics.shifts;
            input.style_map = style_map;
            input.offset_shift = shift;
            input.fonts = &fonts_;
            input.vertical = spec.vertical;
            Line line;
            LineGlyphs set;
            if (known && !known->sets(input)) known = set_here(entry, *known, input);
            if (known && known->sets(input)) {
                if (known->ahead) memo_.stats.lines_guessed += 1;
                known->ahead = false;
                line.glyphs = known->glyphs.shifted(static_cast<std::int64_t>(para_start) -
                                                    static_cast<std::int64_t>(known->para_start));
                set.text_end_x = known->text_end_x;
                set.word_space = known->word_space;
                known->used = memo_.generation;
            } else if (const auto before = cap ? std::nullopt : set_before(entry, here, input)) {
                // Set in an earlier placement at the same place (one the paragraph
                // left when it came to cross an edge): its glyphs, as setting gives them.
                line.glyphs = before->first->glyphs.shifted(static_cast<std::int64_t>(para_start) -
                                                            static_cast<std::int64_t>(before->second));
                set.text_end_x = before->first->text_end_x;
                set.word_space = before->first->word_space;
                remember_set(entry, known, here, input, style_map, para_start, line.glyphs, set);
            } else {
                need(first, next);
                set.glyphs = std::move(line_room_);
                set_line_glyphs(input, set);
                line.drop_cap = set.drop_cap;
                // The paragraph's lines hold slices of one block of glyphs.
                if (!block) {
                    // Room for the glyphs of the lines still to set: a paragraph
                    // set again from a column edge on keeps its earlier lines' glyphs.
                    // One that crossed an edge before mostly finds its lines after the
                    // edge set already, so its block starts with room for this line
                    // and grows with the lines that are not.
                    block = std::make_shared<GlyphList::Block>();
                    const bool none_set = std::none_of(entry.lines.begin(), entry.lines.end(),
                                                       [](const auto& line) { return line.second.set; });
                    block->reserve(none_set ? n - first + 16 : set.glyphs.size() + 16);
                }
                line.glyphs = GlyphList::slice(block, block->size(), set.glyphs.size());
                block->append(set.glyphs);
                line_room_ = std::move(set.glyphs);
                if (!cap)
                    remember_set(entry, known, here, input, style_map, para_start, line.glyphs, set);
            }
            line.baseline = baseline;
            line.x0 = x0;
            line.x1 = x1;
            line.ascent = metrics.ascent;
            line.descent = metrics.descent;
            line.leading = metrics.leading;
            line.end = last_line || next >= n ? para_end : item_offset(next);
            line.start = first_line ? para_start : std::min(line.end, first < n ? item_offset(first) : line.end);
            line.para = p;
            line.text_end_x = set.text_end_x;
            line.word_space = set.word_space;
            line.column = static_cast<std::uint32_t>(cursor_.column);
            line.hyphenated = br.hyphen;
            line.first_of_para = first_line;
            line.ends_para = last_line;
            line.hj_level = hj_level(set.word_space, props.word_space_min, props.word_space_max);
            const Placement::SetItems at{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last),
                                         static_cast<std::uint32_t>(next), input.left_page,
                                         input.vertical,                    input.start_x,
                                         input.available,                   input.column_x0,
                                         ends_with_break};
            if (!put_line(std::move(line), here, at, metrics.leading_offset, ends_with_break, line_items)) return out;
        }
        if (!rebreak) break;
        if (from >= n && !(n == 0 && placed == 0)) break;
    }
    info.lines = placed;
    info.last_piece_lines = column_lines;
    out.set_items.shrink_to_fit();  // kept with the placement, which every paragraph has
    // Where an edge would fall a line or two earlier or later, the part after it is guessed.
    if (guessing_ && !cap && (entry.prepared || entry.packed)) {
        // Lines are set ahead for edges going on the way they went since the
        // paragraph was last set (falling earlier when that is not known):
        // typing goes on as it went.
        const Placement* last = nullptr;
        for (const Placement& placement : entry.placements)
            if (!last || placement.used > last->used) last = &placement;
        const bool later = last && last->info.first_frame == info.first_frame &&
                           last->info.first_column == info.first_column &&
                           last->info.lines - last->info.last_piece_lines < info.lines - info.last_piece_lines;
        if (!edges_.empty()) edges_later_ = later;
        std::vector<std::shared_ptr<TailGuess>> guesses;
        for (const auto& [before, column, frame] : edges_) {
            const auto back = std::find_if(lines_back_.begin(), lines_back_.end(),
                                           [&](const LinesBack& l) { return l.placed == before; });
            for (const std::size_t at : {before - 2, before - 1, before + 1, before + 2}) {
                if (at == 0 || at > before + 2 || at >= line_firsts_.size()) continue;
                std::size_t start = line_firsts_[at];
                // With lines brought back, the part starts where the breaking before the edge puts it.
                if (at > before && back != lines_back_.end() && at - before < back->lines.size())
                    start = std::min(back->from + back->lines[at - before].start, n);
                if (start >= n || !guessable(props, n - start, tab_from(start))) continue;
                if (find_breaks(entry, start, at, true, column.width())) continue;
                auto guess = std::make_shared<TailGuess>();
                if (entry.prepared) guess->prepared = entry.prepared;
                else guess->packed = entry.packed;
                guess->from = start;
                guess->placed = at;
                guess->x0 = column.x0;
                guess->x1 = column.x1;
                guess->has_tab = tab_from(start);
                if (at < before && !later) {
                    // Its lines up to the edge come to stand at the top of the column after it.
                    guess->set_lines = before - at;
                    guess->left_page = specs_[frame].left_page;
                    guess->vertical = specs_[frame].vertical;
                    guess->style_map.assign(style_map.begin(), style_map.end());
                    guess->para_start = para_start;
                }
                entry.guesses.push_back(guess);
                guesses.push_back(std::move(guess));
            }
        }
        for (LinesBack& back : lines_back_) {
            if (!later) break;
            auto guess = std::make_shared<TailGuess>();
            if (entry.prepared) guess->prepared = entry.prepared;
            else guess->packed = entry.packed;
            guess->from = back.from;
            guess->x0 = back.column.x0;
            guess->x1 = back.column.x1;
            guess->breaks.lines = std::move(back.lines);
            guess->broken = true;
            guess->set_lines = std::min<std::size_t>(guess->breaks.lines.size(), 2);
            guess->left_page = specs_[back.frame].left_page;
            guess->vertical = specs_[back.frame].vertical;
            guess->style_map.assign(style_map.begin(), style_map.end());
            guess->para_start = para_start;
            entry.guesses.push_back(guess);
            guesses.push_back(std::move(guess));
        }
        // Handed over at once: the workers have until the next run comes to the paragraph.
        hand_over(std::move(guesses));
    }
    guess_from_top(entry, out);
    // Only a paragraph crossing an edge is set again when text above it gains or loses a line.
    if (info.first_frame == info.last_frame && info.first_column == info.last_column) entry.lines.clear();
    return out;
}

// Keeping prepared paragraphs costs memory: past a bound they are prepared
// again when needed. Those that cross a column or frame edge are kept first,
// since text above them gaining or losing a line sets them again, while the
// others then only move within their column; next the others by how few
// lines lie between them and their column's top or bottom, since typing that
// goes on moves every edge line by line towards them. Every paragraph before
// the first one the run set comes after those: an edit moves nothing above
// it, so typing there goes on without setting them again. A paragraph that lost
// its prepared form only gets it back when it is set again: one left with no
// room to move must still hold it when an edge reaches it.
//
// During the run the bound is applied as the kept items pass it, to the
// paragraphs whose rank is settled (the flow has left their column): one
// beyond the bound then is beyond it at the end of the run too, since the
// paragraphs set later only add to those ranked before it.
void Run::keep_prepared(bool during_run) {
    const std::size_t count = infos_.size();
    const auto moved_on = [&](std::size_t p) {
        const ParaInfo& info = infos_[p];
        return info.first_frame != info.last_frame || info.first_column != info.last_column;
    };
    const auto crosses = [&](std::size_t p) { return moved_on(p) && infos_[p].lines > infos_[p].last_piece_lines; };
    // Whether paragraph q goes on in the column where p ended.
    const auto follows_in_column = [&](std::size_t p, std::size_t q) {
        return !infos_[q].at_column_top && infos_[q].first_frame == infos_[p].last_frame &&
               infos_[q].first_column == infos_[p].last_column;
    };
    // Lines of the column above each paragraph's first line and below its last.
    constexpr std::size_t kFar = std::numeric_limits<std::size_t>::max() / 2;
    edge_lines_.assign(count, kFar);
    std::size_t above = 0;
    for (std::size_t p = 0; p < count; ++p) {
        const ParaInfo& info = infos_[p];
        const bool starts_column = info.at_column_top || (moved_on(p) && !crosses(p)) ||
                                   (p > 0 && !follows_in_column(p - 1, p));
        if (crosses(p)) {
            above = info.last_piece_lines;
            continue;
        }
        if (starts_column) above = 0;
        edge_lines_[p] = above;
        above += info.lines;
    }
    std::size_t below = kFar;  // the last paragraph's column may not be full yet
    for (std::size_t p = count; p-- > 0;) {
        // The crossing paragraphs come first, then the others by their distance.
        edge_lines_[p] = crosses(p) ? 0 : 1 + std::min(edge_lines_[p], below);
        // What lies below the paragraph before it in its column.
        const ParaInfo& info = infos_[p];
        if (info.at_column_top || (p > 0 && !follows_in_column(p - 1, p)) || (moved_on(p) && !crosses(p))) below = 0;
        else if (crosses(p)) below = info.lines - info.last_piece_lines;
        else below += info.lines;
    }
    // The paragraphs of the flow's present column may still gain lines below them.
    const auto settled = [&](std::size_t p) {
        return p + 1 < count && (infos_[p].last_frame != infos_.back().last_frame ||
                                 infos_[p].last_column != infos_.back().last_column);
    };
    kept_order_.clear();
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        const std::size_t p = kept_[i].para;
        if (during_run && !settled(p)) continue;
        kept_order_.emplace_back(p < first_set_, p < count ? edge_lines_[p] : kFar, i);
    }
    std::stable_sort(kept_order_.begin(), kept_order_.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    std::size_t kept_items = 0;
    std::unordered_set<const ContentEntry*> seen;  // during the run, in place of `counted`
    for (const auto& [before, distance, i] : kept_order_) {
        auto& entry = kept_[i].entry;
        if (!entry->packed) continue;
        if (during_run ? !seen.insert(entry.get()).second : entry->counted == memo_.generation) continue;
        if (!during_run) entry->counted = memo_.generation;
        kept_items += kept_[i].packed_items();
        if (kept_items > kept_bound_) entry->packed.reset();
    }
    if (!during_run) {
        kept_.clear();
        // Those the next edge to move reaches, when it moves by a line or two.
        memo_.prepare_next.clear();
        for (std::size_t p = first_set_ < count ? first_set_ + 1 : count; p < std::min(count, order_.size()); ++p)
            if (edge_lines_[p] <= kNearEdge && order_[p] && !order_[p]->packed && !order_[p]->prepared)
                memo_.prepare_next.push_back(p);
        return;
    }
    std::erase_if(kept_, [](const Kept& kept) { return !kept.entry->packed; });
    kept_items_ = 0;
    seen.clear();
    for (const Kept& kept : kept_)
        if (seen.insert(kept.entry.get()).second) kept_items_ += kept.packed_items();
    // Applied again only once as many items more are kept as an eighth of the bound.
    trim_at_ = std::max(kept_items_, kept_bound_) + kept_bound_ / 8;
}

// The guesses made when a paragraph was last set that are broken by now
// become breakings of it, older than any that setting used: the first to go
// when it keeps too many. The others are dropped.
void Run::take_guesses(ContentEntry& entry) {
    const std::uint64_t older = memo_.generation > 1 ? memo_.generation - 2 : 0;
    for (auto& guess : entry.guesses) {
        if (!guess->done.load(std::memory_order_acquire)) {
            guess->dropped.store(true, std::memory_order_relaxed);
            continue;
        }
        const double width = guess->x1 - guess->x0;
        if (!guess->broken && !find_breaks(entry, guess->from, guess->placed, true, width))
            add_breaks(entry, BreaksMemo{guess->from, guess->placed, true, width, std::move(guess->breaks), older, true});
        // The lines were filed by the worker; taking them relinks their nodes.
        for (auto& [first, line] : guess->lines) line.used = memo_.generation;
        entry.lines.merge(guess->lines);
        // What is left of it is freed by a worker, with the next guesses handed over.
        guess->dropped.store(true, std::memory_order_relaxed);
        spent_guesses_.push_back(std::move(guess));
    }
    entry.guesses.clear();
}

// Hands guesses to the workers, with the finished ones taken since the last
// handing over, for the workers to free.
void Run::hand_over(std::vector<std::shared_ptr<TailGuess>> guesses) {
    guesses.insert(guesses.end(), std::make_move_iterator(spent_guesses_.begin()),
                   std::make_move_iterator(spent_guesses_.end()));
    spent_guesses_.clear();
    guess_ahead(std::move(guesses), kFirstBrokenLines);
}

// A paragraph set or taken over whose first line did not fit at the foot of
// the column it began in, while edges fall later: the next line lost above
// brings that line back there, and its part from the second line on is
// broken again in the column after. That breaking is guessed.
void Run::guess_from_top(ContentEntry& entry, const Placement& placement) {
    if (!guessing_ || !edges_later_ || placement.lines.size() < 2 ||
        placement.set_items.size() != placement.lines.size() || !(entry.prepared || entry.packed))
        return;
    const PreparedPara& para = entry.prepared ? *entry.prepared : *entry.packed->rest;
    const auto& [frame, line] = placement.lines.front();
    if ((placement.info.first_frame == frame && placement.info.first_column == line.column) || para.drop_cap ||
        flow::is_spanning(para.props) || frame >= specs_.size() ||
        !specs_[frame].exclusions.empty() || placement.lines[1].first != frame ||
        placement.lines[1].second.column != line.column)
        return;
    const std::size_t start = placement.set_items[1].first;
    const std::size_t n = entry.prepared ? entry.prepared->items.size() : entry.packed->items.size();
    const bool has_tab = entry.last_tab && *entry.last_tab >= start;
    if (start >= n || !guessable(para.props, n - start, has_tab) || find_breaks(entry, start, 1, true, line.x1 - line.x0))
        return;
    auto guess = std::make_shared<TailGuess>();
    if (entry.prepared) guess->prepared = entry.prepared;
    else guess->packed = entry.packed;
    guess->from = start;
    guess->placed = 1;
    guess->x0 = line.x0;
    guess->x1 = line.x1;
    guess->has_tab = has_tab;
    entry.guesses.push_back(guess);
    hand_over({std::move(guess)});
}

// Every entry the memo holds was used by the last run, and nearly all of
// them by this one: those it did not use are looked for among the last run's
// entries that this run did not find in the same place (from the story's start
// or end), and forgotten. False when some other entry went unused: only a
// walk over them all finds it.
bool Run::forget_unused_of_last_run() {
    const std::size_t before = memo_.order.size(), now = order_.size();
    std::vector<ContentEntry*> unused;
    for (std::size_t q = 0; q < before; ++q) {
        ContentEntry* entry = memo_.order[q].get();
        if (!entry || (q < now && order_[q].get() == entry) || (q + now >= before && order_[q + now - before].get() == entry) ||
            entry->used == memo_.generation)
            continue;
        unused.push_back(entry);
    }
    std::sort(unused.begin(), unused.end());
    unused.erase(std::unique(unused.begin(), unused.end()), unused.end());
    if (used_entries_ + unused.size() != memo_.entries.size()) return false;
    for (ContentEntry* entry : unused) {
        auto [lo, hi] = memo_.entries.equal_range(content_hash(entry->text, *entry->format));
        while (lo != hi && lo->second.get() != entry) ++lo;
        if (lo == hi) return false;  // not reached: every entry is held under its key
        forget_place(*entry);
        memo_.entries.erase(lo);
    }
    return true;
}

void Run::finish() {
    // Text ranges and depths of the frames.
    std::size_t reached = 0;
    for (std::size_t f = 0; f < composed_.frames.size(); ++f) {
        FrameText& frame = composed_.frames[f];
        const LineList& lines = frame.lines;
        if (lines.empty()) {
            frame.start = frame.end = composed_.overset_at ? std::max(reached, *composed_.overset_at) : reached;
            frame.text_depth = 0.0;
            continue;
        }
        frame.start = lines.start_of(0);
        frame.end = lines.end_of(lines.size() - 1);
        reached = frame.end;
        // A frame holding all the lines it had in the last run (moved or not) has their depth.
        if (f < memo_.frame_lists.size() && f < memo_.frame_depths.size() &&
            lines.offsets_moved_from(memo_.frame_lists[f])) {
            frame.text_depth = memo_.frame_depths[f];
            continue;
        }
        const std::uint32_t column = lines.back().column;
        double lowest = -std::numeric_limits<double>::infinity();
        for (const Line& line : lines)
            if (line.column == column) lowest = std::max(lowest, line.baseline + line.descent);
        frame.text_depth = lowest - specs_[f].area.y0;
    }
}

// Whether two paragraph starts are in the same state.
bool same_start(const Snapshot& a, const Snapshot& b) {
    return a.cursor == b.cursor && a.lines == b.lines && a.decos == b.decos && a.tables == b.tables &&
           a.list_number == b.list_number;
}

// Whether paragraph p starts where the flow settles back into the last
// run's: in the state the last run started it in, with the same style table
// so far, the same frames ahead as far as their lines go, and the same
// paragraphs before it in its frame and later ones, as the keep rules read
// them; and with nothing changed from it on (`rest_differs`). Stories with
// what this does not follow (notes, anchored objects, tables, spanning and
// split paragraphs, named lists, rewinds) never settle. Called at every
// paragraph's start, once its snapshot is taken.
bool Run::settles(std::size_t p) {
    styles_at_[p] = static_cast<std::uint32_t>(composed_.styles.size());
    if (!may_settle_ || rewinds_ != 0 || p < rest_differs_until_ || !last_.snapshots[p]) return false;
    const Snapshot& now = *snapshots_[p];
    const std::size_t frame = now.cursor.frame;
    if (frame >= composed_.frames.size() || frame < frames_kept_from_ || !same_start(now, *last_.snapshots[p]) ||
        last_.styles_at[p] != composed_.styles.size())
        return false;
    // Only text in the chunks the last run's text ended with is known unchanged.
    if (ranges_[p].first + memo_.flat.same_tail <= text_.size()) return false;
    if (memo_.styles.size() < composed_.styles.size() ||
        !std::equal(composed_.styles.begin(), composed_.styles.end(), memo_.styles.begin()))
        return false;
    const std::int64_t shift = shift_since_last();
    // The frame's lines so far are the first of the last run's (the later frames hold none yet).
    const LineList& before = memo_.frame_lists[frame];
    const LineList& lines = composed_.frames[frame].lines;
    if (before.size() < lines.size() ||
        (before.size() > lines.size() && !lines.can_take_moved(before, before.size() - lines.size(), shift)) ||
        (frame + 1 < composed_.frames.size() && !composed_.frames[frame + 1].lines.empty()))
        return false;
    // The keep rules look back along the paragraphs ending in the frames from here on.
    if (infos_.size() != p || last_.infos.size() <= p) return false;
    for (std::size_t k = p; k-- > 0;) {
        if (!(infos_[k] == last_.infos[k])) return false;
        if (infos_[k].last_frame < frame) break;
    }
    if (rest_same_from_ > p) {
        if (const auto differs = rest_differs(p)) {
            rest_differs_until_ = *differs + 1;
            return false;
        }
        rest_same_from_ = p;
    }
    return true;
}

// The first paragraph from p on that may come out other than in the last
// run, whatever the state it starts in: with decorations (whose ties this
// does not keep), with markers (whose texts come from outside the story), or
// with a format or character runs that changed. None when there is none.
std::optional<std::size_t> Run::rest_differs(std::size_t p) const {
    if (p < decorated_end_) return decorated_end_ - 1;
    const std::size_t start = ranges_[p].first;
    if (!marker_bytes_.empty() && marker_bytes_.back() >= start) return para_reaching(marker_bytes_.back());
    const std::size_t formats = story_.paras.size();
    for (std::size_t q = formats == 0 ? 0 : std::min(p, formats - 1); q < formats; ++q)
        if (!story_.paras[q].ptr_eq(last_.paras[q])) return std::max(q, p);
    // The runs from the paragraph's start on, cut there, in both texts.
    const std::size_t start_then = static_cast<std::size_t>(static_cast<std::int64_t>(start) - shift_since_last());
    const auto now = std::partition_point(runs_.begin(), runs_.end(),
                                          [&](const shape::TextRun& run) { return run.start + run.len <= start; });
    const auto then = std::partition_point(last_.runs.begin(), last_.runs.end(),
                                           [&](const RunPiece& run) { return run.start + run.len <= start_then; });
    const std::size_t first = static_cast<std::size_t>(now - runs_.begin());
    if (runs_.end() - now != last_.runs.end() - then) return ranges_.size() - 1;
    for (std::size_t r = first; r < runs_.size(); ++r) {
        const RunPiece& old = *(then + static_cast<std::ptrdiff_t>(r - first));
        const shape::TextRun& run = runs_[r];
        if (std::max(run.start, start) - start != std::max(old.start, start_then) - start_then ||
            run.start + run.len - start != old.start + old.len - start_then || run_format_ids_[r] != old.format)
            return ranges_.size() - 1;
    }
    return std::nullopt;
}

// Paragraph p and all after it as the last run placed them (`settles` holds
// for p): their lines are the last run's, read with their offsets moved, and
// what the run keeps of each paragraph is taken from the last run's.
void Run::take_settled_rest(std::size_t p) {
    const std::int64_t shift = shift_since_last();
    const auto moved = [&](std::size_t offset) {
        return static_cast<std::size_t>(static_cast<std::int64_t>(offset) + shift);
    };
    for (std::size_t f = cursor_.frame; f < composed_.frames.size(); ++f) {
        LineList& lines = composed_.frames[f].lines;
        const LineList& before = memo_.frame_lists[f];
        if (before.size() > lines.size()) (void)lines.take_moved(before, before.size() - lines.size(), shift);
    }
    take_paragraphs(p, ranges_.size(), shift);
    infos_.insert(infos_.end(), last_.infos.begin() + static_cast<std::ptrdiff_t>(p), last_.infos.end());
    composed_.styles = memo_.styles;
    styles_checked_ = composed_.styles.size();
    cursor_ = last_.end;
    list_number_ = last_.list_number;
    if (last_.overset_at) composed_.overset_at = moved(*last_.overset_at);
    if (kept_items_ > trim_at_) keep_prepared(true);
    memo_.stats.settled += ranges_.size() - p;
}

// What the run keeps of paragraphs [from, to), taken from the last run's with
// their offsets moved by `shift`: their snapshots, where their lines went,
// their entries (used in this run, with the placement they used), and their
// prepared forms counted against the bound.
void Run::take_paragraphs(std::size_t from, std::size_t to, std::int64_t shift) {
    for (std::size_t q = from; q < to; ++q) {
        snapshots_[q] = std::move(last_.snapshots[q]);
        styles_at_[q] = last_.styles_at[q];
        PlacedAt at = memo_.placed[q];
        if (at.id != 0) at.start = static_cast<std::size_t>(static_cast<std::int64_t>(at.start) + shift);
        placed_[q] = at;
        order_[q] = std::move(memo_.order[q]);
        if (!order_[q]) continue;
        ContentEntry& entry = *order_[q];
        mark_used(entry);
        if (entry.placements.size() > 1)
            for (Placement& placement : entry.placements)
                if (placement.id == at.id) placement.used = memo_.generation;
        // Its style map holds for the same table.
        if (entry.style_map_run + 1 == memo_.generation) entry.style_map_run = memo_.generation;
        keep_packed(entry);
        if (entry.packed) {
            kept_.push_back({order_[q], q, entry.packed.get(), entry.packed->items.size()});
            kept_items_ += kept_.back().items;
        }
    }
}

// The paragraphs before the first one an edit reached, as the last run
// placed them, when their text, formats and runs are unchanged and nothing in
// them depends on more than where they start (as for `settles`): the flow
// from the story's start to there goes as it went. The paragraph the run goes
// on from, in the state the last run started it in; 0 when none are taken.
std::size_t Run::take_unchanged_head() {
    if (!may_settle_) return 0;
    const std::size_t head = memo_.flat.same_head;
    // Each paragraph with its line feed in the unchanged bytes.
    std::size_t k = std::min(para_reaching(head), ranges_.size() - 1);
    k = std::min(k, decorated_begin_);
    if (!marker_bytes_.empty()) k = std::min(k, para_reaching(marker_bytes_.front()));
    for (std::size_t q = 0; q < k && q < story_.paras.size(); ++q)
        if (!story_.paras[q].ptr_eq(last_.paras[q])) k = q;
    if (k == 0 || !last_.snapshots[k] || last_.infos.size() < k || memo_.styles.size() < last_.styles_at[k]) return 0;
    const Snapshot& at = *last_.snapshots[k];
    if (at.cursor.frame >= frames_kept_to_ || at.cursor.frame >= composed_.frames.size() ||
        memo_.frame_lists[at.cursor.frame].size() < at.lines)
        return 0;
    // The runs before the paragraph's start, cut there, in both texts.
    const std::size_t start = ranges_[k].first;
    const auto cut = [&](std::size_t run_start, std::size_t len) { return std::min(run_start + len, start); };
    std::size_t r = 0;
    for (; r < runs_.size() && runs_[r].start < start; ++r)
        if (r >= last_.runs.size() || last_.runs[r].start != runs_[r].start ||
            cut(last_.runs[r].start, last_.runs[r].len) != cut(runs_[r].start, runs_[r].len) ||
            last_.runs[r].format != run_format_ids_[r])
            return 0;
    if (r < last_.runs.size() && last_.runs[r].start < start) return 0;

    for (std::size_t f = 0; f < at.cursor.frame; ++f)
        composed_.frames[f].lines.share_prefix(memo_.frame_lists[f], memo_.frame_lists[f].size());
    composed_.frames[at.cursor.frame].lines.share_prefix(memo_.frame_lists[at.cursor.frame], at.lines);
    cursor_ = at.cursor;
    list_number_ = at.list_number;
    infos_.assign(last_.infos.begin(), last_.infos.begin() + static_cast<std::ptrdiff_t>(k));
    composed_.styles.assign(memo_.styles.begin(), memo_.styles.begin() + last_.styles_at[k]);
    take_paragraphs(0, k, 0);
    if (kept_items_ > trim_at_) keep_prepared(true);
    memo_.stats.settled += k;
    return k;
}

// What the next run compares its flow with.
void Run::remember_flow() {
    LastFlow& last = memo_.last_flow;
    last.whole = rewinds_ == 0;
    last.text_size = text_.size();
    last.paras = story_.paras;
    last.runs.clear();
    for (std::size_t r = 0; r < runs_.size(); ++r) last.runs.push_back({runs_[r].start, runs_[r].len, run_format_ids_[r]});
    last.snapshots = std::move(snapshots_);
    last.styles_at = std::move(styles_at_);
    last.infos = std::move(infos_);
    last.end = cursor_;
    last.list_number = list_number_;
    last.overset_at = composed_.overset_at;
}

ComposedStory Run::run() {
    memo_.generation += 1;
    memo_.stats = {};
    last_ = std::exchange(memo_.last_flow, {});
    composed_.story = story_.id;
    composed_.rev = story_.rev;
    composed_.text_len = story_.text.size();
    set_up();
    memo_.stats.paragraphs = ranges_.size();
    if (specs_.empty()) {
        if (!text_.empty()) composed_.overset_at = 0;
        return std::move(composed_);
    }

    flow::Ctx& fx = *flow_;
    // With nothing prepared yet, the workers prepare paragraphs ahead of the flow.
    if (memo_.entries.empty()) ahead_ = PrepAhead::start(inputs_, fx, named_, kFirstBrokenLines);
    else ahead_ = PrepAhead::start_some(inputs_, fx, named_, kFirstBrokenLines, memo_.prepare_next);
    guessing_ = !memo_.entries.empty();
    may_settle_ = last_.whole && last_.snapshots.size() == ranges_.size() && memo_.order.size() == ranges_.size() &&
                  memo_.placed.size() == ranges_.size() && last_.paras.size() == story_.paras.size() &&
                  memo_.frame_lists.size() == composed_.frames.size() &&
                  memo_.frame_lines.size() == composed_.frames.size() && !fx.notes && fx.object_marks.empty() &&
                  story_.tables.empty() && fx.span_budget == 0 && fx.split_budget == 0 && named_.empty();
    // A frame whose lines finishing changed keeps none of them.
    frames_kept_to_ = composed_.frames.size();
    for (std::size_t f = 0; may_settle_ && f < composed_.frames.size(); ++f)
        if (memo_.frame_lists[f].size() != memo_.frame_lines[f]) {
            frames_kept_to_ = std::min(frames_kept_to_, f);
            frames_kept_from_ = f + 1;
        }
    for (std::size_t p = take_unchanged_head(); p < ranges_.size();) {
        cursor_.para = p;
        if (infos_.size() > p) infos_.resize(p);
        const bool in_frames = cursor_.frame < composed_.frames.size();
        snapshots_[p] = Snapshot{cursor_, in_frames ? composed_.frames[cursor_.frame].lines.size() : 0,
                                 in_frames ? composed_.frames[cursor_.frame].decos.size() : 0,
                                 in_frames ? composed_.frames[cursor_.frame].tables.size() : 0, list_number_};
        if (fx.notes) fx.notes->mark(p);
        if (settles(p)) {
            take_settled_rest(p);
            break;
        }
        // A balancing attempt that has already run past its frame is bisected further.
        if (flow::balance_overrun_at_start(fx)) {
            p = rewind();
            continue;
        }
        const auto& [props, chars] = *props_[p];

        if (flow::is_table_para(fx, p)) {
            const flow::TableOutcome placed = flow::table_para(fx, p, props);
            if (fx.rewind_to) {
                p = rewind();
                continue;
            }
            if (placed == flow::TableOutcome::Overset) break;
            list_number_ = 0;
            if (cursor_.started) cursor_.pending_space += props.space_after;
            ++p;
            continue;
        }

        // Where the paragraph starts: breaks, keeps, its start setting, the space above it, sections.
        flow::para_start(fx, p, props);
        if (fx.rewind_to) {
            p = rewind();
            continue;
        }

        const PrepContext context = context_for(p, props);
        const auto entry = content(p, context);
        order_[p] = entry;
        const bool last_para = p + 1 == ranges_.size();
        const Placement* reuse = nullptr;
        const flow::NotesKey notes_key = flow::notes_key(fx);
        for (const Placement& placement : entry->placements)
            if (placement.last_para == last_para && placement.start == cursor_ &&
                flow::still_valid(fx, p, props, placement.flow, notes_key)) {
                reuse = &placement;
                break;
            }
        const Placement* moved = reuse ? nullptr : moved_placement(*entry, p, props, last_para);
        if (moved) reuse = moved;
        std::optional<std::size_t> overset;
        bool finished = false;
        if (reuse) {
            const Cursor start = cursor_;
            const auto style_map = intern(*entry);
            take_over(*reuse, static_cast<std::int64_t>(ranges_[p].first) - static_cast<std::int64_t>(reuse->base), p,
                      style_map, moved ? std::span<const double>(moved_baselines_) : std::span<const double>());
            const_cast<Placement*>(reuse)->used = memo_.generation;
            guess_from_top(*entry, *reuse);
            placed_at(const_cast<Placement&>(*reuse), p, taken_as_recorded_);
            cursor_ = reuse->end;
            if (moved) {
                memo_.stats.moved += 1;
                cursor_.y = moved_baselines_.back();
                cursor_.para = p;
                cursor_.section_para = start.section_para;
                // The placement now stands where it was taken over: the next run finds it as it is.
                Placement& at_new_height = const_cast<Placement&>(*moved);
                for (std::size_t i = 0; i < at_new_height.lines.size(); ++i)
                    at_new_height.lines[i].second.baseline = moved_baselines_[i];
                at_new_height.start = start;
                at_new_height.end = cursor_;
            }
            flow::replay(fx, reuse->flow);
            infos_.push_back(reuse->info);
            overset = reuse->overset;
            finished = reuse->finished;
        } else {
            bool taken_ahead = false;
            std::optional<std::vector<shape::Glyph>> unpacked_ahead;  // the items, when a worker unpacked them
            if (!entry->prepared && !entry->packed) {
                const auto began = std::chrono::steady_clock::now();
                if (auto ahead = ahead_ ? ahead_->take(p, context) : std::nullopt) {
                    taken_ahead = true;
                    entry->packed = std::make_shared<const PackedPara>(std::move(ahead->packed));
                    entry->last_tab = ahead->last_tab;
                    unpacked_ahead = std::move(ahead->items);
                    if (unpacked_ahead) memo_.stats.unpacked_ahead += 1;
                    if (ahead->breaks) entry->breaks.push_back({0, 0, false, ahead->width, std::move(*ahead->breaks), 0, false});
                    for (MeasuredLine& line : ahead->lines) {
                        static_cast<MeasuredLine&>(entry->lines.emplace(line.first, SetLine{})->second) = std::move(line);
                    }
                    memo_.stats.prepared_ahead += 1;
                } else {
                    entry->prepared = prepare_para(inputs_, ranges_[p].first, ranges_[p].second, props, chars, context);
                    entry->last_tab = last_tab_of(entry->prepared->items);
                }
                entry->styles = entry->prepared ? entry->prepared->styles : entry->packed->rest->styles;
                entry->style_map_run = 0;
                entry->start = ranges_[p].first;
                memo_.stats.prepared += 1;
                memo_.stats.prepare_ms +=
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
            }
            // A packed paragraph is set from its packed form, read in place, with
            // its items unpacked into `unpacked_` as read; the packed form stays:
            // the paragraph need not be packed again once set.
            const bool from_packed = !entry->prepared && entry->packed;
            // Items a worker unpacked are read where they are, and their room goes back after.
            if (from_packed && !unpacked_ahead) {
                packed_items_ = &entry->packed->items;
                // (Only grown: the items past this paragraph's are never read.)
                if (unpacked_.size() < packed_items_->size()) unpacked_.resize(packed_items_->size());
                unpacked_items_.assign(packed_items_->size(), 0);
                if (taken_ahead) {
                    // Set for the first time, it reads (nearly) every item: unpacked in one pass.
                    packed_items_->unpack_range(0, packed_items_->size(), unpacked_);
                    packed_items_ = nullptr;
                }
            }
            const auto style_map = intern(*entry);
            const Cursor start = cursor_;
            const auto began = std::chrono::steady_clock::now();
            Placement placement =
                from_packed ? set_para(p, *entry, *entry->packed->rest,
                                       std::span<const shape::Glyph>(unpacked_ahead ? *unpacked_ahead : unpacked_)
                                           .first(entry->packed->items.size()),
                                       style_map)
                            : set_para(p, *entry, *entry->prepared, entry->prepared->items, style_map);
            packed_items_ = nullptr;
            if (unpacked_ahead) ahead_->give_back(std::move(*unpacked_ahead));
            memo_.stats.set += 1;
            first_set_ = std::min(first_set_, p);
            memo_.stats.set_ms +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
            if (fx.rewind_to) {
                p = rewind();
                continue;
            }
            placement.start = start;
            placement.last_para = last_para;
            placement.style_map.assign(style_map.begin(), style_map.end());
            placement.end = cursor_;
            placement.used = memo_.generation;
            placement.base = entry->start;
            placement.flow.break_after = fx.keeps.break_after[p];
            placement.flow.notes = notes_key;
            placement.flow.notes_added = fx.notes_added;
            placement.flow.objects = fx.objects_added;
            // Lines are recorded with the offsets the prepared paragraph has.
            const std::int64_t back = static_cast<std::int64_t>(entry->start) - static_cast<std::int64_t>(ranges_[p].first);
            for (auto& [frame, line] : placement.lines) {
                line.start = static_cast<std::size_t>(static_cast<std::int64_t>(line.start) + back);
                line.end = static_cast<std::size_t>(static_cast<std::int64_t>(line.end) + back);
                if (line.drop_cap)
                    line.drop_cap->end =
                        static_cast<std::size_t>(static_cast<std::int64_t>(line.drop_cap->end) + back);
                line.glyphs.shift(back);
            }
            placed_at(placement, p, true);
            infos_.push_back(placement.info);
            overset = placement.overset;
            finished = placement.finished;
            entry->placements.push_back(std::move(placement));
            if (entry->placements.size() > 1) several_placements_.push_back(entry.get());
        }
        if (overset) {
            // Running out of frames while a balancing attempt is pending only ends that attempt.
            if (flow::balance_overrun(fx)) {
                p = rewind();
                continue;
            }
            composed_.overset_at = ranges_[p].first + *overset;
            flow::para_decorations(fx, p, props, true);
            break;
        }
        if (finished) break;
        flow::para_end(fx, p, props);
        if (fx.rewind_to) {  // balancing a split section that ends here
            p = rewind();
            continue;
        }
        if (cursor_.started) cursor_.pending_space += props.space_after;
        if (entry->prepared && p == first_set_ && !entry->packed) {
            if (left_prepared_ && left_prepared_ != entry) keep_packed(*left_prepared_);
            left_prepared_ = entry;
        } else {
            keep_packed(*entry);
        }
        if (entry->packed) {
            kept_.push_back({entry, p, entry->packed.get(), entry->packed->items.size()});
            kept_items_ += kept_.back().items;
            if (kept_items_ > trim_at_) keep_prepared(true);
        }
        ++p;
    }
    if (const auto before = memo_.left_prepared.lock(); before && before != left_prepared_) keep_packed(*before);
    memo_.left_prepared = left_prepared_;
    keep_prepared();
    finish();
    flow::finish(fx);
    remember_flow();
    memo_.frame_lines.resize(composed_.frames.size());
    for (std::size_t f = 0; f < composed_.frames.size(); ++f) memo_.frame_lines[f] = composed_.frames[f].lines.size();
    // The frames' lines as placed are kept for the next run to share; not those finishing changed.
    memo_.frame_lists.resize(composed_.frames.size());
    memo_.frame_depths.resize(composed_.frames.size());
    for (std::size_t f = 0; f < composed_.frames.size(); ++f) {
        const bool changed = f < fx.finish_changed.size() && fx.finish_changed[f];
        memo_.frame_lists[f] = changed ? LineList() : composed_.frames[f].lines;
        memo_.frame_depths[f] = composed_.frames[f].text_depth;
    }
    memo_.placed.swap(placed_);
    keep_room(placed_, memo_.rooms.placed);
    memo_.flow.forget_unused(memo_.generation);
    memo_.stats.keep_rewinds = fx.keep_rewinds;
    memo_.stats.balance_passes = fx.pass;

    // Forget what this run did not use. When it used every entry, only those
    // with several placements can hold something unused.
    const auto forget_placements = [&](ContentEntry& entry) {
        std::erase_if(entry.placements, [&](const Placement& pl) { return pl.used != memo_.generation; });
    };
    if (used_entries_ == memo_.entries.size() || forget_unused_of_last_run()) {
        for (ContentEntry* entry : several_placements_)
            if (entry->placements.size() > 1) forget_placements(*entry);
    } else {
        for (auto it = memo_.entries.begin(); it != memo_.entries.end();) {
            if (it->second->used != memo_.generation) {
                forget_place(*it->second);
                it = memo_.entries.erase(it);
                continue;
            }
            // A single placement is left as it is: it was used unless a rewind cut the
            // paragraph short, and then it is all the paragraph keeps.
            if (it->second->placements.size() > 1) forget_placements(*it->second);
            ++it;
        }
    }
    // Every entry left was matched in this run, at places in this text's chunks.
    memo_.text = story_.text;
    // The text goes back to the memo once no worker reads it.
    ahead_.reset();
    memo_.flat.text.swap(text_);
    memo_.flat.paras.swap(ranges_);
    memo_.flat.markers.swap(marker_bytes_);
    memo_.order.swap(order_);
    keep_room(order_, memo_.rooms.order);
    // The last run's flow is done with.
    keep_room(last_.snapshots, memo_.rooms.snapshots);
    keep_room(last_.styles_at, memo_.rooms.styles_at);
    keep_room(last_.infos, memo_.rooms.infos);
    const bool same_table = styles_as_before_ && styles_checked_ == composed_.styles.size() &&
                            composed_.styles.size() == memo_.styles.size();
    if (!same_table) memo_.styles = composed_.styles;
    return std::move(composed_);
}

}  // namespace run_detail

void set_kept_items(std::size_t items) {
    run_detail::KEPT_ITEMS_BOUND.store(items == 0 ? run_detail::kMaxKeptItems : items, std::memory_order_relaxed);
}

ComposedStory compose_with_db(const velmora_doc::Document& doc, const velmora_doc::story::Story& story,
                              std::span<const FrameSpec> specs, const ComposeOptions& options,
                              velmora_fonts::fontdb::FontDb& db, FlowMemo* memo) {
    FlowMemo scratch;
    run_detail::Run run(doc, story, specs, options, db, memo ? memo->state() : scratch.state());
    return run.run();
}

ComposedStory compose_story(const velmora_doc::Document& doc, velmora_doc::ids::StoryId story,
                            const ComposeOptions& options, FlowMemo* memo) {
    const velmora_doc::story::Story* found = doc.story(story);
    if (found == nullptr) {
        ComposedStory empty;
        empty.story = story;
        return empty;
    }
    auto& db = velmora_fonts::fontdb::FontDb::global();
    if (memo == nullptr) return compose_with_db(doc, *found, frame_specs(doc, story), options, db);
    // The memo keeps the frame specs while nothing they are built from changed.
    FlowMemo::State& state = memo->state();
    run_detail::SpecKey key = run_detail::SpecKey::of(doc, *found);
    if (state.spec_key && *state.spec_key == key) return compose_with_db(doc, *found, state.specs, options, db, memo);
    const auto specs = frame_specs(doc, story);
    ComposedStory composed = compose_with_db(doc, *found, specs, options, db, memo);
    const bool on_paths = std::any_of(found->frames.begin(), found->frames.end(), [&](velmora_doc::ids::ItemId id) {
        const velmora_doc::item::Item* item = doc.item(id);
        const auto* text = item ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
        return text && text->options.path;
    });
    if (!on_paths && state.specs.size() == specs.size()) state.spec_key = std::move(key);
    return composed;
}

}  // namespace velmora_compose
