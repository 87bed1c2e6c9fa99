// The composition run: the state one composition of a story goes through,
// and the split of its work (README.md draws the three parts).
//
// Which decides what:
//   - flow.cpp, the flow: sets the run up (frames, text, the memo's
//     signature, paragraph formats), takes each paragraph in turn through the
//     flow's fixed points (flow_state.hpp: keeps, sections, tables, notes,
//     decorations, rewinds), asks the reuse whether a paragraph's earlier
//     lines stand or sets it anew, and finishes the frames.
//   - para_set.cpp, line setting of one paragraph: from the cursor on, its
//     lines broken in each column or sub-column it reaches, measured, fitted,
//     given their glyphs and appended to the frames, moving on where a line
//     does not fit.
//   - the reuse, `Reuse` (reuse/reuse.hpp; its rules are reuse/rules.hpp's): what a
//     run takes over from the last one (memo.hpp), and what it leaves for the
//     next. The flow asks it at its fixed points; it reads the flow's state
//     through `FlowView` and keeps its own.
// `Run` holds the flow's state; the reuse is `reuse_`.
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
#include "compose/flow/para_prep.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/flow/reuse/reuse.hpp"
#include "compose/style_table.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_compose::run_detail {

class DocCharStyles;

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
    // What the workers prepared ahead for a paragraph, when they had.
    struct Ahead {
        bool taken = false;
        std::optional<std::vector<shape::Glyph>> unpacked;  // the items, when a worker unpacked them
        // The lines a worker set, whose glyphs still hold the paragraph's own style numbers:
        // the blocks of their glyphs (the first column's first).
        std::vector<std::shared_ptr<GlyphBlock>> set_blocks;
        std::vector<SetLine*> set_lines;
        // Where the lines a worker set in the first frame's other columns were set: those
        // not taken are let go once the paragraph is set.
        std::vector<double> elsewhere_x0;
    };
    class Setting;  // the setting of one paragraph's lines (para_set.cpp)

    // The flow (flow.cpp).
    void set_up();
    std::shared_ptr<const velmora_doc::styles::ParaResolution> resolution(std::size_t p);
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
    void lines_ahead_styled(Ahead& ahead, std::span<const std::uint32_t> style_map);
    // Lets go of the lines a worker set in the first frame's other columns (at `x0s`) that
    // the paragraph just set did not take: only the first column's are kept as set ahead.
    static void drop_untaken_elsewhere(ContentEntry& entry, std::span<const double> x0s);
    // Once the paragraph is set: of the lines a worker set in `blocks`, those the flow set
    // itself are let go, but for the few next to those it took (which an edge moving
    // by a line or two takes), and each block keeps only the glyphs of the lines kept.
    static void let_go_untaken(ContentEntry& entry, std::span<const std::shared_ptr<GlyphBlock>> blocks,
                               const Placement& placement);
    std::size_t rewind();
    void finish();
    // The frames in view handed to the caller, once the flow is past them (see `ViewFirst`).
    void hand_view();
    // Whether the caller of a run whose frames in view are handed has it end
    // before paragraph p (see `ViewFirst::stop`); when it has, the
    // paragraphs from p on keep their entries in the memo as they are.
    bool stops_before(std::size_t p);
    [[nodiscard]] bool view_is_final(std::size_t through) const;

    // Line setting of one paragraph (para_set.cpp).
    Placement set_para(std::size_t p, ContentEntry& entry, const PreparedPara& para,
                       std::span<const shape::Glyph> items, std::span<const std::uint32_t> style_map);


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
    HyphExceptions exceptions_;
    std::unique_ptr<DocCharStyles> char_styles_;
    PrepInputs inputs_;
    std::vector<std::shared_ptr<const velmora_doc::styles::ParaResolution>> props_;
    std::vector<ListNumber> named_;
    Cursor cursor_;
    std::vector<std::optional<Snapshot>> snapshots_;
    std::vector<ParaInfo> infos_;
    std::uint32_t list_number_ = 0;
    // Where a packed paragraph's items are unpacked to be set again, one at a
    // time: only as far as setting reads them (`unpacked_items_`).
    std::vector<PlacedGlyph> line_room_;  // the glyphs of a line set, kept for the next
    std::vector<PlacedGlyph> gather_room_;  // the glyphs of a line put together with its paragraph's others
    UnpackRoom unpack_room_;
    std::vector<shape::Glyph>& unpacked_ = unpack_room_.glyphs;
    const shape::PackedGlyphs* packed_items_ = nullptr;
    std::vector<std::uint8_t> unpacked_items_;
    std::map<std::optional<std::uint64_t>, std::vector<std::string>> variable_texts_;  // by page
    std::size_t rewinds_ = 0;
    // The last frame in view, in thread order, while the frames in view are still to be handed.
    std::optional<std::size_t> view_through_;
    bool view_handed_ = false;
    bool from_memo_ = false;  // the run started from an earlier run's paragraphs
    // The paragraphs handed to the workers by `PrepAhead::start_some`, in story order.
    std::vector<std::size_t> ahead_some_;
    std::size_t decorated_end_ = 0;  // one past the last paragraph with rules, shading or borders
    std::size_t decorated_begin_ = std::numeric_limits<std::size_t>::max();  // the first such paragraph
    // The rests past an edge the workers broke for the paragraph in hand.
    std::vector<PreparedAhead::Rest> rests_;
    std::size_t rests_followed_to_ = 0;  // the paragraph the flow follows the paragraphs ahead again from
    // The reuse of the last run (reuse/reuse.hpp).
    Reuse reuse_;
    std::unique_ptr<flow::Ctx> flow_;
    std::unique_ptr<PrepAhead> ahead_;  // last: its workers stop before what they read goes
};

}  // namespace velmora_compose::run_detail
