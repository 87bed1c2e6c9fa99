// The reuse of the earlier composition during a run: what a run takes over
// from the last one (memo.hpp) and what it leaves for the next. The flow
// (run.hpp) asks it at its fixed points; it reads the flow's state through
// `FlowView` and keeps its own (`ReuseState`). Its rules are reuse/rules.hpp's;
// its work is in reuse/take.cpp, reuse/across.cpp, reuse/settle.cpp and reuse/keep.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compose/flow/compose_options.hpp"
#include "compose/flow/composed_story.hpp"
#include "compose/flow/cursor.hpp"
#include "compose/flow/flow_state.hpp"
#include "compose/flow/line_setting.hpp"
#include "compose/flow/memo.hpp"
#include "compose/flow/para_prep.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/flow/reuse/rules.hpp"
#include "compose/flow/tail_guess.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_compose::run_detail {

// The most guesses a run makes before it hands them to the workers.
inline constexpr std::size_t kGuessBatch = 64;

// The fewest entries a run forgets that are freed on a worker rather than by the run.
inline constexpr std::size_t kFreedOnWorker = 256;

// How a paragraph's placement ended.
struct ParaEnd {
    std::optional<std::size_t> overset;  // relative to the paragraph's start
    bool finished = false;                // ran past the last frame with nothing left to place
};

// What the reuse reads and moves of the flow's state: the run's inputs, the
// story's text and paragraphs (lent back to the memo as the run ends), the
// cursor, the frames and what the flow placed so far. What it only reads is const.
struct FlowView {
    const velmora_doc::Document& doc;
    const velmora_doc::story::Story& story;
    std::span<const FrameSpec> specs;
    const ComposeOptions& options;
    velmora_fonts::fontdb::FontDb& db;
    ComposedStory& composed;
    std::vector<velmora_doc::story::ByteRange>& ranges;
    std::string& text;
    std::vector<std::size_t>& marker_bytes;
    const std::vector<shape::TextRun>& runs;
    const std::vector<std::size_t>& run_format_ids;
    std::vector<std::string_view>& places;
    std::vector<RunPiece>& pieces;
    std::vector<std::uint32_t>& style_map;
    const std::vector<std::shared_ptr<const velmora_doc::styles::ParaResolution>>& props;
    const std::vector<ListNumber>& named;
    Cursor& cursor;
    std::vector<std::optional<Snapshot>>& snapshots;
    std::vector<ParaInfo>& infos;
    std::uint32_t& list_number;
    const std::size_t& rewinds;
    const std::vector<std::size_t>& ahead_some;
    const std::size_t& decorated_end;
    const std::size_t& decorated_begin;
    std::unique_ptr<flow::Ctx>& flow;
    std::unique_ptr<PrepAhead>& ahead;
};

// The reuse during one run.
class Reuse {
public:
    Reuse(FlowMemo::State& memo, const FlowView& run) : memo_(memo), run_(run) {}
    Reuse(const Reuse&) = delete;
    Reuse& operator=(const Reuse&) = delete;

    // Before the run sets up: the memo's next generation, the last run's flow taken up.
    void begin_run();
    // Whether the memo held no run before this one (the story's first, or one without a memo kept).
    [[nodiscard]] bool first_run() const { return memo_.generation <= 1; }
    // The memo checked against what this run depends on; the run's signature (reuse/take.cpp).
    Signature check_signature();
    // Room for the story's paragraphs, taken from the memo's rooms.
    void make_room(std::size_t paragraphs);
    // A paragraph format this run resolved that the memo had not seen.
    void resolved_new(const velmora_doc::story::ParaFormat* format) { state_.new_formats.push_back(format); }
    // The paragraphs the workers prepare for a run that has a memo (reuse/keep.cpp).
    [[nodiscard]] std::vector<std::size_t> to_prepare() const;
    // Once the workers are started: the paragraph the flow starts from, past
    // the unchanged head of the last run taken over (reuse/settle.cpp).
    std::size_t start();

    // Before paragraph p: whether the flow joined the last run's there, the rest of that run taken over.
    bool settle(std::size_t p);
    // The entry that holds paragraph p's content (reuse/take.cpp).
    std::shared_ptr<ContentEntry> content(std::size_t p, const PrepContext& context) {
        auto entry = find_content(p, context);
        state_.order[p] = entry;
        return entry;
    }
    // Paragraph p's lines of an earlier run taken, when they may stand: as
    // they stood, under another number, moved up or down their column
    // (`moved` is then set) or across an edge; none when it is set anew.
    std::optional<ParaEnd> take(ContentEntry& entry, std::size_t p, bool last_para, const flow::NotesKey& notes_key,
                                bool& moved);
    // Once paragraph p is placed: the latest placement the run did not use put aside.
    void put_aside_unused(ContentEntry& entry, bool moved);

    // While setting paragraph p: the guesses made when last set taken in, and what is gathered for the next cleared.
    void start_setting(std::size_t p, ContentEntry& entry);
    // The style map of the entry's glyphs into the story's style table (reuse/take.cpp).
    std::span<const std::uint32_t> intern(ContentEntry& entry);
    // That map, shared with the set lines made last when the same.
    StyleMap share_style_map(std::span<const std::uint32_t> style_map) {
        return shared_map(state_.style_map, style_map);
    }
    // A line placed, from item `first` on.
    void line_placed(std::size_t first) { state_.line_firsts.push_back(first); }
    // An edge crossed after `placed` lines: the column after it, in `frame`.
    void crossed_edge(std::size_t placed, const Rect& column, std::size_t frame) {
        state_.edges.emplace_back(placed, column, frame);
    }
    // A line that did not fit before an edge, after `placed` lines broken from item `from`: the lines from there.
    void did_not_fit(std::size_t placed, std::size_t from, const Rect& column, std::size_t frame,
                     std::span<const breaker::Break> lines) {
        if (!state_.guessing) return;
        state_.lines_back.push_back({placed, from, column, frame, {lines.begin(), lines.end()}});
    }
    void remember_set(ContentEntry& entry, SetLine*& known, const MeasuredLine& here, const LineGlyphsInput& input,
                      std::span<const std::uint32_t> style_map, std::size_t para_start, const GlyphList& glyphs,
                      const LineGlyphs& set);
    // Paragraph p set into `out` from its `items`: the breakings of its next edits guessed.
    void set_done(std::size_t p, ContentEntry& entry, const PreparedPara& para, std::size_t items,
                  std::span<const std::uint32_t> style_map, const Placement& out);
    // A paragraph set anew recorded for the runs after (reuse/take.cpp).
    ParaEnd record_placement(ContentEntry& entry, Placement&& placement, std::size_t p, const Cursor& start,
                             bool last_para, std::span<const std::uint32_t> style_map,
                             const flow::NotesKey& notes_key);
    // Once paragraph p's fixed points after it passed: its entry kept as prepared, packed or let go (reuse/keep.cpp).
    void keep_para(const std::shared_ptr<ContentEntry>& entry, std::size_t p);
    // A rewind to paragraph p: where the paragraphs from it were placed is forgotten.
    void forget_placed_from(std::size_t p) {
        for (std::size_t q = p; q < state_.placed.size(); ++q) state_.placed[q] = {};
    }
    // Once every paragraph is placed: the guesses handed to the workers, the prepared paragraphs kept.
    void keep_for_next();
    // Once the frames are finished: this run's flow and what it composed left for the next run.
    ComposedStory record_run();
    // As the run ends: what it let go of handed to a worker to free.
    void free_on_workers();

private:
    // The memo: its signature, entries, placements and set lines (reuse/take.cpp).
    void keep_entries_resolved_alike();
    std::shared_ptr<ContentEntry> find_content(std::size_t p, const PrepContext& context);
    void place(const std::shared_ptr<ContentEntry>& entry);
    void forget_place(const ContentEntry& entry);
    void mark_used(ContentEntry& entry);
    Placement* reusable(ContentEntry& entry, std::size_t p, const ParaProps& props, bool last_para,
                        const flow::NotesKey& notes_key, bool& moved);
    Placement* renumbered_placement(ContentEntry& entry, std::size_t p, const ParaProps& props, bool last_para,
                                    const flow::NotesKey& notes_key);
    Placement* moved_placement(ContentEntry& entry, std::size_t p, const ParaProps& props, bool last_para);
    ParaEnd take_placement(ContentEntry& entry, Placement& reuse, bool moved, std::size_t p);
    // Paragraph p's last placement moved across the edge that fell earlier (reuse/across.cpp); none when it may not be.
    std::optional<ParaEnd> take_across_edge(ContentEntry& entry, std::size_t p, bool last_para);
    void take_over(const Placement& placement, std::int64_t shift, std::size_t p,
                   std::span<const std::uint32_t> style_map, std::span<const double> baselines = {});
    std::size_t share_lines(const Placement& placement, std::size_t p);
    void placed_at(Placement& placement, std::size_t p, bool as_recorded);

    // The memo: prepared paragraphs kept, guesses, and what the next run finds (reuse/keep.cpp).
    void keep_prepared(bool during_run = false);
    void keep_untaken_ahead();
    void take_guesses(ContentEntry& entry);
    void hand_over(std::vector<std::shared_ptr<TailGuess>> guesses, bool now = false);
    void guess_tails(ContentEntry& entry, const ParaInfo& info, std::span<const std::uint32_t> style_map,
                     std::size_t para_start, std::size_t n, const ParaProps& props);
    void guess_from_top(ContentEntry& entry, const Placement& placement);
    ComposedStory remember_run();
    void forget_unused();
    bool forget_unused_of_last_run();

    // The memo: where the flow joins the last run's (reuse/settle.cpp).
    void start_settling();
    bool settles(std::size_t p);
    // The first paragraph whose bytes reach `byte` (its line feed included).
    [[nodiscard]] std::size_t para_reaching(std::size_t byte) const {
        return static_cast<std::size_t>(
            std::partition_point(run_.ranges.begin(), run_.ranges.end(), [&](const auto& r) { return r.second < byte; }) -
            run_.ranges.begin());
    }
    // What the text grew (or shrank) by since the last run.
    [[nodiscard]] std::int64_t shift_since_last() const {
        return static_cast<std::int64_t>(run_.text.size()) - static_cast<std::int64_t>(state_.last.text_size);
    }
    // How many paragraphs the story gained (or lost) since the last run: the
    // paragraphs after the edit carry numbers that many more than there.
    [[nodiscard]] std::int64_t paras_since_last() const {
        return static_cast<std::int64_t>(run_.ranges.size()) - static_cast<std::int64_t>(state_.last.snapshots.size());
    }
    // The first paragraph that starts in the unchanged tail of the text, numbered as in the last run.
    [[nodiscard]] std::size_t last_tail_para() const {
        const auto in_tail = std::partition_point(run_.ranges.begin(), run_.ranges.end(), [&](const auto& r) {
            return r.first + memo_.flat.same_tail <= run_.text.size();
        });
        return static_cast<std::size_t>(std::max<std::int64_t>(in_tail - run_.ranges.begin() - paras_since_last(), 0));
    }
    std::optional<std::size_t> rest_differs(std::size_t p) const;
    void take_settled_rest(std::size_t p);
    std::size_t take_unchanged_head();
    void take_paragraphs(std::size_t from, std::size_t to, std::int64_t shift, std::int64_t renumber = 0);
    void remember_flow();

    class Across;  // a placement moved across an edge, line by line (reuse/across.cpp)

    FlowMemo::State& memo_;
    FlowView run_;
    ReuseState state_;
};

}  // namespace velmora_compose::run_detail
