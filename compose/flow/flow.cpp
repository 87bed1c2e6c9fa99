// The flow of a composition run: each paragraph in turn taken through the
// flow's fixed points and placed into the thread's frames and columns, its
// earlier lines taken over where the reuse's rules let them (reuse/rules.hpp) or
// prepared and set anew (run.hpp says which file decides what).
#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>
#include <utility>

#include "compose/flow/flow_state.hpp"
#include "compose/flow/notes.hpp"
#include "compose/flow/para_prep.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/flow/run.hpp"
#include "compose/shape_para.hpp"
#include "doc/attrs/lists.hpp"
#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/story.hpp"
#include "doc/style/resolve_cache.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_compose {

namespace run_detail {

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

Run::Run(const velmora_doc::Document& doc, const velmora_doc::story::Story& story, std::span<const FrameSpec> specs,
         const ComposeOptions& options, velmora_fonts::fontdb::FontDb& db, FlowMemo::State& memo)
    : doc_(doc), story_(story), specs_(specs), options_(options), db_(db), memo_(memo),
      fonts_(db.scoped(doc.font_scope)), table_(composed_.styles, missing_),
      reuse_(memo, FlowView{doc, story, specs, options, db, composed_, ranges_, text_, marker_bytes_, runs_,
                            run_format_ids_, places_, pieces_, style_map_, props_, named_, cursor_, snapshots_, infos_,
                            list_number_, rewinds_, ahead_some_, decorated_end_, decorated_begin_, flow_, ahead_}) {}

Run::~Run() {
    reuse_.free_on_workers();
    keep_room(props_, memo_.rooms.props);
}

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
        runs_.push_back({at, static_cast<std::size_t>(run->len), run->format().style, &run->format().over});
        run_formats_.push_back(&run->format());
        run_format_ids_.push_back(format_id(run));
        at += run->len;
    }

    const Signature signature = reuse_.check_signature();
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
                       .superscript_size = doc_.settings->advanced_type.superscript_size,
                       .superscript_position = doc_.settings->advanced_type.superscript_position,
                       .subscript_size = doc_.settings->advanced_type.subscript_size,
                       .subscript_position = doc_.settings->advanced_type.subscript_position,
                       .glyph_fallback = doc_.settings->glyph_fallback};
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
    take_room(memo_.rooms.infos, infos_);
    snapshots_.resize(ranges_.size());
    infos_.reserve(ranges_.size());
    reuse_.make_room(ranges_.size());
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
    reuse_.resolved_new(&*format);
    return resolved;
}

std::size_t Run::format_id(const base::Shared<velmora_doc::story::CharRun>& run) {
    const base::Shared<velmora_doc::story::CharFormat>& format = run->shared_format();
    for (std::size_t i = 0; i < memo_.formats.size(); ++i)
        if (memo_.formats[i] == format) return i;
    memo_.formats.push_back(format);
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

ComposedStory Run::run() {
    reuse_.begin_run();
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
    from_memo_ = !memo_.entries.empty();
    if (!from_memo_) ahead_ = PrepAhead::start(inputs_, fx, named_, kFirstBrokenLines);
    else {
        ahead_some_ = reuse_.to_prepare();
        ahead_ = PrepAhead::start_some(inputs_, fx, named_, kFirstBrokenLines, ahead_some_);
        if (ahead_) memo_.stats.handed_ahead = ahead_some_.size();
    }
    if (const ViewFirst* view = options_.view_first; view && view->hand)
        for (std::size_t f = 0; f < specs_.size(); ++f)
            if (std::find(view->frames.begin(), view->frames.end(), specs_[f].item) != view->frames.end())
                view_through_ = f;
    for (std::optional<std::size_t> p = reuse_.start(); p && *p < ranges_.size();) {
        // A frame past the last one in view: the keep rules of the paragraphs
        // from here on reach no further back than that spare frame.
        if (view_through_ && cursor_.frame > *view_through_ + 1) hand_view();
        if (view_handed_ && stops_before(*p)) break;
        p = flow_para(*p);
    }
    reuse_.keep_for_next();
    finish();
    flow::finish(fx);
    return reuse_.record_run();
}

// Paragraph p from its start on: a snapshot for rewinds, the flow's fixed
// points before and after its lines, and its lines placed.
std::optional<std::size_t> Run::flow_para(std::size_t p) {
    flow::Ctx& fx = *flow_;
    cursor_.para = p;
    if (infos_.size() > p) infos_.resize(p);
    const bool in_frames = cursor_.frame < composed_.frames.size();
    snapshots_[p] = Snapshot{cursor_, in_frames ? composed_.frames[cursor_.frame].lines.size() : 0,
                             in_frames ? composed_.frames[cursor_.frame].decos.size() : 0,
                             in_frames ? composed_.frames[cursor_.frame].tables.size() : 0, list_number_};
    if (fx.notes) fx.notes->mark(p);
    if (reuse_.settle(p)) return std::nullopt;
    // A balancing attempt that has already run past its frame is bisected further.
    if (flow::balance_overrun_at_start(fx)) return rewind();
    const ParaProps& props = props_[p]->first;

    if (flow::is_table_para(fx, p)) {
        const flow::TableOutcome placed = flow::table_para(fx, p, props);
        if (fx.rewind_to) return rewind();
        if (placed == flow::TableOutcome::Overset) return std::nullopt;
        list_number_ = 0;
        if (cursor_.started) cursor_.pending_space += props.space_after;
        return p + 1;
    }

    // Where the paragraph starts: breaks, keeps, its start setting, the space above it, sections.
    flow::para_start(fx, p, props);
    if (fx.rewind_to) return rewind();

    const PrepContext context = context_for(p, props);
    const auto entry = reuse_.content(p, context);
    const std::optional<ParaEnd> end = place_para(p, entry, context);
    if (!end) return rewind();
    if (end->overset) {
        // Running out of frames while a balancing attempt is pending only ends that attempt.
        if (flow::balance_overrun(fx)) return rewind();
        composed_.overset_at = ranges_[p].first + *end->overset;
        flow::para_decorations(fx, p, props, true);
        return std::nullopt;
    }
    if (end->finished) return std::nullopt;
    flow::para_end(fx, p, props);
    if (fx.rewind_to) return rewind();  // balancing a split section that ends here
    if (cursor_.started) cursor_.pending_space += props.space_after;
    reuse_.keep_para(entry, p);
    if (ahead_) ask_rests_ahead(p);
    return p + 1;
}

// The lines the reuse takes over for the paragraph starting here; else the
// paragraph is set. Then the latest placement the run did not use is put aside.
std::optional<ParaEnd> Run::place_para(std::size_t p, const std::shared_ptr<ContentEntry>& entry,
                                       const PrepContext& context) {
    const bool last_para = p + 1 == ranges_.size();
    const flow::NotesKey notes_key = flow::notes_key(*flow_);
    ContentEntry& e = *entry;
    bool moved = false;  // the placement taken was moved to where the paragraph starts now
    std::optional<ParaEnd> placed = reuse_.take(e, p, last_para, notes_key, moved);
    if (!placed) placed = set_anew(p, e, context, last_para, notes_key);
    reuse_.put_aside_unused(e, moved);
    return placed;
}

// The paragraph prepared when it is not (by the workers ahead of the flow
// when they have it), and its lines set; none when a rewind was asked for.
std::optional<ParaEnd> Run::set_anew(std::size_t p, ContentEntry& entry, const PrepContext& context,
                                          bool last_para, const flow::NotesKey& notes_key) {
    Ahead ahead = prepare(p, entry, context);
    // A packed paragraph is set from its packed form, read in place, with
    // its items unpacked into `unpacked_` as read; the packed form stays:
    // the paragraph need not be packed again once set.
    const bool from_packed = !entry.prepared && entry.packed;
    // Items a worker unpacked are read where they are, and their room goes back after.
    if (from_packed && !ahead.unpacked) {
        packed_items_ = &entry.packed->items;
        // (Only grown: the items past this paragraph's are never read.)
        if (unpacked_.size() < packed_items_->size()) unpacked_.resize(packed_items_->size());
        unpacked_items_.assign(packed_items_->size(), 0);
        if (ahead.taken && ahead.set_blocks.empty()) {
            // Set for the first time, it reads (nearly) every item: unpacked in one pass.
            // (With lines a worker set, only the items of the lines set here are read, as they are.)
            packed_items_->unpack_range(0, packed_items_->size(), unpacked_);
            packed_items_ = nullptr;
        }
    }
    const auto style_map = reuse_.intern(entry);
    const std::vector<std::shared_ptr<GlyphBlock>> set_ahead = ahead.set_blocks;
    if (!ahead.set_blocks.empty()) lines_ahead_styled(ahead, style_map);
    const Cursor start = cursor_;
    const auto began = std::chrono::steady_clock::now();
    Placement placement =
        from_packed ? set_para(p, entry, *entry.packed->rest,
                               std::span<const shape::Glyph>(ahead.unpacked ? *ahead.unpacked : unpacked_)
                                   .first(entry.packed->items.size()),
                               style_map)
                    : set_para(p, entry, *entry.prepared, entry.prepared->items, style_map);
    packed_items_ = nullptr;
    if (ahead.unpacked) ahead_->give_back(std::move(*ahead.unpacked));
    if (!ahead.elsewhere_x0.empty()) drop_untaken_elsewhere(entry, ahead.elsewhere_x0);
    memo_.stats.set += 1;
    memo_.stats.set_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    if (flow_->rewind_to) return std::nullopt;
    if (!set_ahead.empty()) let_go_untaken(entry, set_ahead, placement);
    return reuse_.record_placement(entry, std::move(placement), p, start, last_para, style_map, notes_key);
}

// Prepares paragraph p's entry when it holds neither its prepared nor its
// packed form: taken from the workers when they prepared it ahead.
Run::Ahead Run::prepare(std::size_t p, ContentEntry& entry, const PrepContext& context) {
    const ForMemo kept;
    Ahead out;
    rests_.clear();
    if (entry.prepared || entry.packed) return out;
    const auto began = std::chrono::steady_clock::now();
    if (auto ahead = ahead_ ? ahead_->take(p, context) : std::nullopt) {
        out.taken = true;
        entry.packed = std::make_shared<const PackedPara>(std::move(ahead->packed));
        entry.last_tab = ahead->last_tab;
        out.unpacked = std::move(ahead->items);
        if (out.unpacked) memo_.stats.unpacked_ahead += 1;
        if (ahead->breaks) entry.breaks.push_back({0, 0, false, ahead->width, std::move(*ahead->breaks), 0, false});
        rests_ = std::move(ahead->rests);
        for (std::size_t b = 0; b < ahead->lines.size(); ++b) {
            SetLine& line = entry.lines.emplace(ahead->lines[b].first, SetLine{})->second;
            static_cast<MeasuredLine&>(line) = std::move(ahead->lines[b]);
            if (b < ahead->set.lines.size()) take_line_ahead(line, ahead->set, b, ranges_[p].first, out);
            for (const LinesAhead& other : ahead->elsewhere) {
                if (b >= other.lines.size()) continue;
                SetLine& there = entry.lines.emplace(line.first, SetLine{})->second;
                static_cast<MeasuredLine&>(there) = static_cast<const MeasuredLine&>(line);
                take_line_ahead(there, other, b, ranges_[p].first, out);
            }
        }
        for (const LinesAhead& other : ahead->elsewhere)
            if (!other.lines.empty()) out.elsewhere_x0.push_back(other.lines.front().place.column_x0);
        memo_.stats.prepared_ahead += 1;
    } else {
        const auto& [props, chars] = *props_[p];
        // (Its prepared form is kept packed once it is set.)
        const ForRun shaped;
        entry.prepared = prepare_para(inputs_, ranges_[p].first, ranges_[p].second, props, chars, context);
        entry.last_tab = last_tab_of(entry.prepared->items);
    }
    entry.styles = entry.prepared ? entry.prepared->styles : entry.packed->rest->styles;
    entry.style_map_run = 0;
    entry.start = ranges_[p].first;
    memo_.stats.prepared += 1;
    memo_.stats.prepare_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    return out;
}

// Carries out the rewind asked for; the paragraphs from the one it goes on from are placed again.
std::size_t Run::rewind() {
    const std::size_t p = flow::do_rewind(*flow_, {snapshots_, list_number_});
    ++rewinds_;
    reuse_.forget_placed_from(p);
    return p;
}

// The text range of a frame as set, from the end of the text set before it
// (`reached`, moved on to the frame's end); false for a frame without lines.
bool frame_text_range(FrameText& frame, std::size_t& reached, std::optional<std::size_t> overset_at) {
    const LineList& lines = frame.lines;
    if (lines.empty()) {
        frame.start = frame.end = overset_at ? std::max(reached, *overset_at) : reached;
        frame.text_depth = 0.0;
        return false;
    }
    frame.start = lines.start_of(0);
    frame.end = lines.end_of(lines.size() - 1);
    reached = frame.end;
    return true;
}

// The lowest line bottom in the column of a frame's last line, below its content top.
double frame_text_depth(const FrameText& frame, const FrameSpec& spec) {
    const std::uint32_t column = frame.lines.back().column;
    double lowest = -std::numeric_limits<double>::infinity();
    for (const Line& line : frame.lines)
        if (line.column == column) lowest = std::max(lowest, line.baseline + line.descent);
    return lowest - spec.area.y0;
}

void Run::finish() {
    // Text ranges and depths of the frames.
    std::size_t reached = 0;
    for (std::size_t f = 0; f < composed_.frames.size(); ++f) {
        FrameText& frame = composed_.frames[f];
        if (!frame_text_range(frame, reached, composed_.overset_at)) continue;
        // A frame holding all the lines it had in the last run (moved or not) has their depth.
        if (f < memo_.frame_lists.size() && f < memo_.frame_depths.size() &&
            frame.lines.offsets_moved_from(memo_.frame_lists[f])) {
            frame.text_depth = memo_.frame_depths[f];
            continue;
        }
        frame.text_depth = frame_text_depth(frame, specs_[f]);
    }
}

// Whether finishing leaves the frames up to `through` (and the spare one
// after) as they are set: no notes or anchored objects placed at the end, no
// columns balanced, no vertical justification, column rules or decorations.
bool Run::view_is_final(std::size_t through) const {
    const flow::Ctx& fx = *flow_;
    if (fx.notes || !story_.objects.empty() || fx.span_budget != 0 || fx.split_budget != 0) return false;
    for (std::size_t f = 0; f <= through + 1 && f < composed_.frames.size(); ++f) {
        const velmora_doc::item::TextFrameOptions& options = specs_[f].options;
        if (options.vertical_justification != velmora_doc::item::VerticalJustification::Top || options.column_rule ||
            !composed_.frames[f].decos.empty())
            return false;
    }
    return true;
}

// The frames up to the last in view as they are set, handed over while the
// run goes on: the lines of every paragraph placed so far, marked where their
// keeps are not met as finishing marks them, with the later frames emptied.
void Run::hand_view() {
    const std::size_t through = *std::exchange(view_through_, std::nullopt);
    if (!view_is_final(through)) return;
    ComposedStory shown;
    shown.story = composed_.story;
    shown.rev = composed_.rev;
    shown.text_len = composed_.text_len;
    shown.styles = composed_.styles;
    shown.frames.assign(composed_.frames.begin(),
                        composed_.frames.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(cursor_.frame + 1, composed_.frames.size())));
    // (The marking reads the run's frames: the copies stand in for them meanwhile.)
    std::swap(composed_.frames, shown.frames);
    auto changed = std::exchange(flow_->finish_changed, {});
    flow::mark_keep_violations(*flow_);
    std::swap(composed_.frames, shown.frames);
    flow_->finish_changed = std::move(changed);
    shown.frames.resize(through + 1);
    for (std::size_t f = through + 1; f < composed_.frames.size(); ++f) {
        const FrameText& later = composed_.frames[f];
        FrameText& empty = shown.frames.emplace_back();
        empty.columns = later.columns;
        empty.item = later.item;
        empty.vertical = later.vertical;
    }
    std::size_t reached = 0;
    for (std::size_t f = 0; f < shown.frames.size(); ++f)
        if (frame_text_range(shown.frames[f], reached, std::nullopt))
            shown.frames[f].text_depth = frame_text_depth(shown.frames[f], specs_[f]);
    view_handed_ = true;
    options_.view_first->hand(std::move(shown));
}

bool Run::stops_before(std::size_t p) {
    const ViewFirst& view = *options_.view_first;
    const flow::Ctx& fx = *flow_;
    if (!from_memo_ || !view.stop || fx.notes || !fx.object_marks.empty() || !story_.tables.empty() ||
        !story_.objects.empty() || fx.span_budget != 0 || fx.split_budget != 0 || !named_.empty() ||
        !marker_bytes_.empty() || !view.stop())
        return false;
    view.stopped = true;
    // The frame it stopped in holds only some of its lines, and the frames after it none: the next run
    // settles into this one's flow only before that frame (a flow that settles takes the rest as this run
    // placed it, which is where it stopped).
    if (flow_->finish_changed.size() <= cursor_.frame) flow_->finish_changed.resize(cursor_.frame + 1, false);
    flow_->finish_changed[cursor_.frame] = true;
    // Found as the flow would find them, the entries of the paragraphs it did not
    // come to count as used: the memo keeps them for the run of the newer edit.
    for (std::size_t q = p; q < ranges_.size(); ++q) (void)reuse_.content(q, context_for(q, props_[q]->first));
    return true;
}

}  // namespace run_detail

}  // namespace velmora_compose
