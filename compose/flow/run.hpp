// The composition run: the state one composition of a story goes through,
// and the split of its work.
//
// Which decides what:
//   - compose.cpp, the flow: sets the run up (frames, text, the memo's
//     signature, paragraph formats), takes each paragraph in turn through the
//     flow's fixed points (flow_state.hpp: keeps, sections, tables, notes,
//     decorations, rewinds), decides whether a paragraph is taken over from
//     the memo or prepared and set anew, and finishes the frames.
//   - para_set.cpp, line setting of one paragraph: from the cursor on, its
//     lines broken in each column or sub-column it reaches, measured, fitted,
//     given their glyphs and appended to the frames, moving on where a line
//     does not fit.
//   - memo.cpp, memo_keep.cpp and memo_settle.cpp, the memo (memo.hpp): what a run
//     takes over from the last one, and what it leaves for the next.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "compose/flow/compose_options.hpp"
#include "compose/flow/cursor.hpp"
#include "compose/flow/flow_state.hpp"
#include "compose/flow/line_setting.hpp"
#include "compose/flow/memo.hpp"
#include "compose/flow/para_prep.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/flow/tail_guess.hpp"
#include "compose/style_table.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_compose::run_detail {

class DocCharStyles;

// The lines the first-fit breaker makes at first for a column; more come as they are placed.
inline constexpr std::size_t kFirstBrokenLines = 48;
// The most guesses a run makes before it hands them to the workers.
inline constexpr std::size_t kGuessBatch = 64;

// The fewest entries a run forgets that are freed on a worker rather than by the run.
inline constexpr std::size_t kFreedOnWorker = 256;

// A line of a paragraph whose placement is moved across an edge, as setting
// would take it: the last placement's line `from` (when less than its count),
// or a line set before whose glyphs are in `glyphs`; with the items it holds
// and the measures its baseline is worked out from.
struct AcrossLine {
    std::size_t from = 0;
    SetLine* glyphs = nullptr;
    MeasuredLine here;
    double leading = 0.0;
    double leading_offset = 0.0;
    LineMetrics metrics;
};

// The state of one run.
class Run {
public:
    Run(const velmora_doc::Document& doc, const velmora_doc::story::Story& story, std::span<const FrameSpec> specs,
        const ComposeOptions& options, velmora_fonts::fontdb::FontDb& db, FlowMemo::State& memo);
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run();

    ComposedStory run();

private:
    // How a paragraph's placement ended.
    struct ParaEnd {
        std::optional<std::size_t> overset;  // relative to the paragraph's start
        bool finished = false;                // ran past the last frame with nothing left to place
    };
    // What the workers prepared ahead for a paragraph, when they had.
    struct Ahead {
        bool taken = false;
        std::optional<std::vector<shape::Glyph>> unpacked;  // the items, when a worker unpacked them
        // The lines a worker set, whose glyphs still hold the paragraph's own style numbers.
        std::shared_ptr<GlyphBlock> set_block;
        std::vector<SetLine*> set_lines;
    };
    class Setting;  // the setting of one paragraph's lines (para_set.cpp)
    class Across;   // a placement moved across an edge, line by line (memo_across.cpp)

    // The flow (compose.cpp).
    void set_up();
    std::shared_ptr<const velmora_doc::styles::ParaResolution> resolution(std::size_t p);
    [[nodiscard]] std::vector<std::size_t> to_prepare() const;
    std::size_t format_id(const base::Shared<velmora_doc::story::CharRun>& run);
    PrepContext context_for(std::size_t p, const ParaProps& props);
    // Paragraph p placed from where the flow stands: the paragraph to go on from; none when the flow ends.
    std::optional<std::size_t> flow_para(std::size_t p);
    // Paragraph p's lines taken over or set; none when a rewind was asked for.
    std::optional<ParaEnd> place_para(std::size_t p, const std::shared_ptr<ContentEntry>& entry,
                                      const PrepContext& context);
    std::optional<ParaEnd> set_anew(std::size_t p, ContentEntry& entry, const PrepContext& context, bool last_para,
                                    const flow::NotesKey& notes_key);
    Ahead prepare(std::size_t p, ContentEntry& entry, const PrepContext& context);
    // What the workers made ahead, taken (taken_ahead.cpp): the rests past an edge of the paragraphs after p.
    void ask_rests_ahead(std::size_t p);
    bool take_rest_ahead(std::size_t from, std::size_t placed, double width, ItemBreaks& into);
    // Line b of the lines a worker set ahead, taken into `line`;
    // its glyphs are pointed at the story's styles by `lines_ahead_styled`.
    static void take_line_ahead(SetLine& line, const LinesAhead& set, std::size_t b, std::size_t para_start,
                                Ahead& ahead);
    static void lines_ahead_styled(Ahead& ahead, std::span<const std::uint32_t> style_map);
    std::size_t rewind();
    void finish();

    // Line setting of one paragraph (para_set.cpp).
    Placement set_para(std::size_t p, ContentEntry& entry, const PreparedPara& para,
                       std::span<const shape::Glyph> items, std::span<const std::uint32_t> style_map);

    // The memo: its signature, entries, placements and set lines (memo.cpp).
    Signature check_signature();
    void keep_entries_resolved_alike();
    std::shared_ptr<ContentEntry> content(std::size_t p, const PrepContext& context);
    void place(const std::shared_ptr<ContentEntry>& entry);
    void forget_place(const ContentEntry& entry);
    void mark_used(ContentEntry& entry);
    std::span<const std::uint32_t> intern(ContentEntry& entry);
    void remember_set(ContentEntry& entry, SetLine*& known, const MeasuredLine& here, const LineGlyphsInput& input,
                      std::span<const std::uint32_t> style_map, std::size_t para_start, const GlyphList& glyphs,
                      const LineGlyphs& set);
    Placement* reusable(ContentEntry& entry, std::size_t p, const ParaProps& props, bool last_para,
                        const flow::NotesKey& notes_key, bool& moved);
    Placement* renumbered_placement(ContentEntry& entry, std::size_t p, const ParaProps& props, bool last_para,
                                    const flow::NotesKey& notes_key);
    Placement* moved_placement(ContentEntry& entry, std::size_t p, const ParaProps& props, bool last_para);
    ParaEnd take_placement(ContentEntry& entry, Placement& reuse, bool moved, std::size_t p);
    // Paragraph p's last placement moved across the edge that fell earlier (memo_across.cpp); none when it may not be.
    std::optional<ParaEnd> take_across_edge(ContentEntry& entry, std::size_t p, bool last_para);
    void take_over(const Placement& placement, std::int64_t shift, std::size_t p,
                   std::span<const std::uint32_t> style_map, std::span<const double> baselines = {});
    std::size_t share_lines(const Placement& placement, std::size_t p);
    void placed_at(Placement& placement, std::size_t p, bool as_recorded);
    ParaEnd record_placement(ContentEntry& entry, Placement&& placement, std::size_t p, const Cursor& start,
                             bool last_para, std::span<const std::uint32_t> style_map,
                             const flow::NotesKey& notes_key);

    // The memo: prepared paragraphs kept, guesses, and what the next run finds (memo_keep.cpp).
    void keep_para(const std::shared_ptr<ContentEntry>& entry, std::size_t p);
    void keep_prepared(bool during_run = false);
    void take_guesses(ContentEntry& entry);
    void hand_over(std::vector<std::shared_ptr<TailGuess>> guesses, bool now = false);
    void guess_tails(ContentEntry& entry, const ParaInfo& info, std::span<const std::uint32_t> style_map,
                     std::size_t para_start, std::size_t n, const ParaProps& props);
    void guess_from_top(ContentEntry& entry, const Placement& placement);
    ComposedStory remember_run();
    void forget_unused();
    bool forget_unused_of_last_run();

    // The memo: where the flow joins the last run's (memo_settle.cpp).
    void start_settling();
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
    // How many paragraphs the story gained (or lost) since the last run: the
    // paragraphs after the edit carry numbers that many more than there.
    [[nodiscard]] std::int64_t paras_since_last() const {
        return static_cast<std::int64_t>(ranges_.size()) - static_cast<std::int64_t>(last_.snapshots.size());
    }
    // The first paragraph that starts in the unchanged tail of the text, numbered as in the last run.
    [[nodiscard]] std::size_t last_tail_para() const {
        const auto in_tail = std::partition_point(ranges_.begin(), ranges_.end(), [&](const auto& r) {
            return r.first + memo_.flat.same_tail <= text_.size();
        });
        return static_cast<std::size_t>(std::max<std::int64_t>(in_tail - ranges_.begin() - paras_since_last(), 0));
    }
    std::optional<std::size_t> rest_differs(std::size_t p) const;
    void take_settled_rest(std::size_t p);
    std::size_t take_unchanged_head();
    void take_paragraphs(std::size_t from, std::size_t to, std::int64_t shift, std::int64_t renumber = 0);
    void remember_flow();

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
    std::vector<AcrossLine> across_lines_;  // of the placement `take_across_edge` moves
    // Room for that placement's lines, their leading offsets and items.
    std::tuple<std::vector<std::pair<std::size_t, Line>>, std::vector<double>, std::vector<Placement::SetItems>>
        across_room_;
    // The number the paragraph had where `reusable` last found a placement that starts as it does under another.
    std::optional<std::size_t> renumbered_;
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
    std::uint64_t count_passes_ = 0;  // passes counting the kept items during the run
    std::vector<std::shared_ptr<ContentEntry>> order_;  // the entry of each paragraph
    // Entries the run used (each counted once), and those of them that held more than one placement.
    std::size_t used_entries_ = 0;
    std::vector<ContentEntry*> several_placements_;
    // While typing (not in a first run), split paragraphs have their next breakings guessed:
    // per paragraph being set, the first item of each line placed, and the edges it crossed
    // (lines before each, and the column after it).
    bool guessing_ = false;
    std::vector<std::shared_ptr<TailGuess>> spent_guesses_;  // taken in, left for the workers to free
    std::vector<std::shared_ptr<TailGuess>> pending_guesses_;  // made, for the workers' next batch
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
    // The format records this run resolved that the memo had not seen.
    std::vector<const velmora_doc::story::ParaFormat*> new_formats_;
    // The rests past an edge the workers broke for the paragraph in hand.
    std::vector<PreparedAhead::Rest> rests_;
    std::size_t rests_followed_to_ = 0;  // the paragraph the flow follows the paragraphs ahead again from
    // What the run let go of that a worker frees once the run ends: set lines
    // and placements no longer wanted and the last run's frame lists.
    struct LetGo {
        std::vector<std::multimap<std::size_t, SetLine>::node_type> lines;
        std::vector<Placement> placements;
        std::vector<LineList> frame_lists;
        [[nodiscard]] bool empty() const { return lines.empty() && placements.empty() && frame_lists.empty(); }
    };
    LetGo let_go_;
    std::unique_ptr<flow::Ctx> flow_;
    std::unique_ptr<PrepAhead> ahead_;  // last: its workers stop before what they read goes
};

}  // namespace velmora_compose::run_detail
