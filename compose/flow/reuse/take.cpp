// The run's use of the memo: the signature that decides what holds, which
// entry holds a paragraph's content, the paragraph's style map, whether a
// remembered placement may be taken over (as it stood, under another number,
// or moved up or down its column: the rules of reuse/rules.hpp) and taking it over,
// recording a new one, and the lines a paragraph keeps as set.
#include <algorithm>
#include <functional>
#include <optional>

#include "compose/flow/flow_state.hpp"
#include "compose/flow/memo.hpp"
#include "compose/flow/reuse/reuse.hpp"
#include "compose/flow/reuse/rules.hpp"

namespace velmora_compose::run_detail {

// Whether two style sets are alike in what composition reads of them, their
// paragraph styles aside. Cell and table styles it never reads: applying one
// sets its values in the cells and tables themselves.
bool styles_read_alike(const velmora_doc::styles::Styles& a, const velmora_doc::styles::Styles& b) {
    return a.composite_fonts == b.composite_fonts && a.mojikumi_tables == b.mojikumi_tables &&
           a.export_tags == b.export_tags && a.character == b.character && a.object == b.object && a.default_paragraph == b.default_paragraph &&
           a.default_character == b.default_character && a.default_text_frame == b.default_text_frame &&
           a.default_graphic_frame == b.default_graphic_frame;
}

// Whether `now` differs from `before` only in the styles, and there only in
// paragraph styles or in styles composition does not read: a paragraph reads
// paragraph styles only through its resolved format, so its prepared content
// holds while that format resolves as it did.
bool only_styles_changed(const Signature& before, const Signature& now) {
    Signature same_styles = now;
    same_styles.styles = before.styles;
    return same_styles == before && styles_read_alike(*before.styles, *now.styles);
}

// After an edit of paragraph styles: the entries whose paragraph format
// resolves as it did keep their preparation and breakings (their content,
// styles and shaping are what they were); the others go. Everything placed
// goes, since the flow around a paragraph (spacing, keeps, numbering) may
// have changed with its neighbours' styles.
void Reuse::keep_entries_resolved_alike() {
    const auto before = std::move(memo_.resolve);
    memo_.resolve = std::make_unique<velmora_doc::styles::ResolveCache>(run_.doc.styles);
    std::unordered_map<const velmora_doc::story::ParaFormat*, bool> alike;
    for (auto it = memo_.entries.begin(); it != memo_.entries.end();) {
        ContentEntry& entry = *it->second;
        auto [found, added] = alike.try_emplace(&*entry.format, false);
        if (added) found->second = before->resolve_para(*entry.format) == memo_.resolve->resolve_para(*entry.format);
        if (found->second) {
            entry.placements.clear();
            entry.aside.reset();
            ++it;
            continue;
        }
        forget_place(entry);
        it = memo_.entries.erase(it);
    }
    for (auto& entry : memo_.order)
        if (entry && !alike[&*entry->format]) entry.reset();
    memo_.frame_lists.clear();
    memo_.placed.clear();
    memo_.resolutions.clear();
    memo_.flow.clear();
    state_.last = {};
}

// The memo's dependencies: when any changed, it starts over (or, when only
// paragraph styles changed, keeps the paragraphs that resolve as before);
// with other frame specs, it keeps no placements. The run's signature.
Signature Reuse::check_signature() {
    Signature signature{run_.doc.styles,
                        &run_.db,
                        run_.doc.font_scope,
                        run_.doc.settings->advanced_type,
                        run_.doc.settings->glyph_fallback,
                        *run_.doc.hyphenation_exceptions,
                        {},
                        run_.options,
                        run_.story.id,
                        run_.story.direction,
                        run_.story.vertical};
    for (const auto& condition : *run_.doc.conditions)
        if (!condition.visible) signature.hidden.push_back(condition.name);
    // The texts the indexes give are part of each paragraph's preparation
    // context: new indexes alone do not clear the memo.
    signature.options.running = nullptr;
    signature.options.xrefs = nullptr;
    signature.options.variable_texts = nullptr;
    signature.options.xref_texts = nullptr;
    // Nor does asking for the frames in view first.
    signature.options.view_first = nullptr;
    const bool changed = !memo_.signature || !(*memo_.signature == signature);
    if (changed && memo_.signature && only_styles_changed(*memo_.signature, signature)) {
        // With the paragraph styles as they were, only styles composition does
        // not read changed (a cell style made): all is kept.
        if (!(memo_.signature->styles->paragraph == signature.styles->paragraph)) keep_entries_resolved_alike();
        memo_.signature = signature;
    } else if (changed) {
        memo_.frame_lists.clear();
        memo_.placed.clear();
        memo_.entries.clear();
        memo_.by_place.clear();
        memo_.order.clear();
        memo_.resolutions.clear();
        memo_.flow.clear();
        memo_.resolve = std::make_unique<velmora_doc::styles::ResolveCache>(run_.doc.styles);
        memo_.signature = signature;
        state_.last = {};
    }
    if (run_.specs.data() != memo_.specs.data() || run_.specs.size() != memo_.specs.size()) {
        memo_.spec_key.reset();
        if (!std::equal(memo_.specs.begin(), memo_.specs.end(), run_.specs.begin(), run_.specs.end())) {
            for (auto& [hash, entry] : memo_.entries) {
                entry->placements.clear();
                entry->aside.reset();
            }
            memo_.specs.assign(run_.specs.begin(), run_.specs.end());
            state_.last = {};
        }
    }
    return signature;
}

void Reuse::mark_used(ContentEntry& entry) {
    if (entry.used != memo_.generation) ++state_.used_entries;
    entry.used = memo_.generation;
    if (entry.placements.size() > 1) state_.several_placements.push_back(&entry);
}

void Reuse::forget_place(const ContentEntry& entry) {
    if (entry.places.empty()) return;
    const auto it = memo_.by_place.find(entry.places.front().data());
    if (it != memo_.by_place.end() && it->second.get() == &entry) memo_.by_place.erase(it);
}

void Reuse::place(const std::shared_ptr<ContentEntry>& entry) {
    forget_place(*entry);
    entry->places = run_.places;
    if (!run_.places.empty()) memo_.by_place[run_.places.front().data()] = entry;
}

// Whether the entry was prepared in `context`, whose summary is `summary`.
bool same_context(const ContentEntry& entry, const PrepContext& context, const ContextSummary& summary) {
    return entry.summary == summary && (summary.plain || entry.context == context);
}

std::shared_ptr<ContentEntry> Reuse::find_content(std::size_t p, const PrepContext& context) {
    const ForMemo kept;
    const auto [start, end] = run_.ranges[p];
    const ContextSummary summary = ContextSummary::of(context);
    const std::string_view text = std::string_view(run_.text).substr(start, end - start);
    const auto& format = p < run_.story.paras.size() ? run_.story.paras[p] : run_.story.paras.back();
    std::vector<RunPiece>& pieces = run_.pieces;
    pieces.clear();
    // Runs ending at or before the paragraph's start give no piece.
    const auto first = std::partition_point(run_.runs.begin(), run_.runs.end(),
                                            [&](const shape::TextRun& run) { return run.start + run.len <= start; });
    for (std::size_t r = static_cast<std::size_t>(first - run_.runs.begin()); r < run_.runs.size(); ++r) {
        const std::size_t a = std::max(run_.runs[r].start, start);
        const std::size_t b = std::min(run_.runs[r].start + run_.runs[r].len, end);
        if (a < b || (a == b && run_.runs[r].start <= end && end < run_.runs[r].start + run_.runs[r].len))
            pieces.push_back({a - start, b - a, run_.run_format_ids[r]});
        if (run_.runs[r].start > end) break;
    }
    // The same places in the same chunks hold the same bytes: no need to compare them.
    run_.places.clear();
    run_.story.text.for_each_piece(start, end, [&](std::string_view piece) { run_.places.push_back(piece); });
    if (!run_.places.empty()) {
        // Most paragraphs are where they were in the last run, counted from
        // the story's start or from its end: those entries are tried first.
        const std::size_t before = memo_.order.size(), now = run_.ranges.size();
        for (const std::size_t at : {p, p + before - now}) {
            if (at >= before || !memo_.order[at]) continue;
            ContentEntry& entry = *memo_.order[at];
            if (!entry.places.empty() && entry.places.front().data() == run_.places.front().data() &&
                std::equal(entry.places.begin(), entry.places.end(), run_.places.begin(), run_.places.end(),
                           [](std::string_view a, std::string_view b) { return a.data() == b.data() && a.size() == b.size(); }) &&
                entry.format.ptr_eq(format) && entry.runs == pieces && same_context(entry, context, summary)) {
                mark_used(entry);
                return memo_.order[at];
            }
        }
        const auto found = memo_.by_place.find(run_.places.front().data());
        if (found != memo_.by_place.end()) {
            ContentEntry& entry = *found->second;
            const bool same_places =
                std::equal(entry.places.begin(), entry.places.end(), run_.places.begin(), run_.places.end(),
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
std::span<const std::uint32_t> Reuse::intern(ContentEntry& entry) {
    const std::vector<RunStyle>& table = run_.composed.styles;
    for (; state_.styles_as_before && state_.styles_checked < table.size(); ++state_.styles_checked) {
        const std::size_t k = state_.styles_checked;
        state_.styles_as_before = k < memo_.styles.size() && k < kMaxComparedStyles && table[k] == memo_.styles[k] &&
                            std::none_of(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(k),
                                         [&](const RunStyle& s) { return s == table[k]; });
    }
    const std::vector<RunStyle>& styles = entry.styles;
    if (state_.styles_as_before && entry.style_map_run != 0 && entry.style_map_run + 1 >= memo_.generation &&
        entry.style_map.size() == styles.size() &&
        std::all_of(entry.style_map.begin(), entry.style_map.end(), [&](std::uint32_t i) { return i < table.size(); })) {
        entry.style_map_run = memo_.generation;
        return entry.style_map;
    }
    std::vector<std::uint32_t>& map = run_.style_map;
    map.clear();
    for (const RunStyle& style : styles) {
        std::uint32_t found = static_cast<std::uint32_t>(run_.composed.styles.size());
        for (std::size_t i = run_.composed.styles.size(); i-- > 0;)
            if (run_.composed.styles[i] == style) {
                found = static_cast<std::uint32_t>(i);
                break;
            }
        if (found == run_.composed.styles.size()) run_.composed.styles.push_back(style);
        map.push_back(found);
    }
    entry.style_map.assign(map.begin(), map.end());
    entry.style_map_run = memo_.generation;
    return map;
}

// A remembered placement of paragraph p that holds where it starts now:
// one that starts in the very state, or one that only moved up or down its
// column (`moved`); none when there is none.
Placement* Reuse::reusable(ContentEntry& entry, std::size_t p, const ParaProps& props, bool last_para,
                         const flow::NotesKey& notes_key, bool& moved) {
    state_.renumbered.reset();
    for (Placement& placement : entry.placements)
        if (placement.last_para == last_para && placement.start == run_.cursor &&
            flow::still_valid(*run_.flow, p, props, placement.flow, notes_key))
            return &placement;
    if (Placement* found = renumbered_placement(entry, p, props, last_para, notes_key)) return found;
    Placement* found = moved_placement(entry, p, props, last_para);
    moved = found != nullptr;
    return found;
}

// A paragraph that starts where it started when it was set, but under
// another number (a paragraph split or joined before it), keeps its
// placement: where it starts and what the keep rules read are the same, and
// only the numbers of the paragraph and of the one its frame's section began
// with differ — the paragraph's own where its lines went into a new frame.
// Not with spanning paragraphs or column limits, which key their sections by
// number, nor in a split section. None when there is none.
Placement* Reuse::renumbered_placement(ContentEntry& entry, std::size_t p, const ParaProps& props, bool last_para,
                                     const flow::NotesKey& notes_key) {
    if (run_.cursor.split || run_.cursor.span_start || (run_.cursor.limits && !run_.cursor.limits->empty()) || flow::is_spanning(props))
        return nullptr;
    for (Placement& placement : entry.placements) {
        if (!reuse::starts_renumbered(placement, run_.cursor, last_para) ||
            !flow::still_valid(*run_.flow, p, props, placement.flow, notes_key))
            continue;
        state_.renumbered = placement.start.para;
        return &placement;
    }
    return nullptr;
}

// A paragraph that only moved up or down its column since it was set (text
// above it gained or lost lines) keeps its lines: the breaks do not depend on
// the height, so only the baselines are worked out again, step by step as
// setting them does, and every line must still fit. Anything that could make
// the height matter otherwise (wraps, the baseline grid, notes, anchored
// objects, split sections, drop caps, a line that moved on) rules it out.
Placement* Reuse::moved_placement(ContentEntry& entry, std::size_t p, const ParaProps& props, bool last_para) {
    if (!run_.cursor.started || run_.cursor.split || run_.flow->notes || !run_.flow->object_marks.empty()) return nullptr;
    if (run_.cursor.frame >= run_.specs.size() || p >= run_.flow->keeps.break_after.size()) return nullptr;
    if (!reuse::plain_column(run_.specs[run_.cursor.frame], props)) return nullptr;
    const double bottom = flow::segment(*run_.flow, props).bottom;
    const bool sections_free =
        !flow::is_spanning(props) && !run_.cursor.span_start && (!run_.cursor.limits || run_.cursor.limits->empty());
    for (Placement& placement : entry.placements)
        if (reuse::may_move_within(placement, run_.cursor, last_para, run_.flow->keeps.break_after[p]) &&
            reuse::starts_at(placement, run_.cursor, sections_free) &&
            reuse::moved_baselines(placement, run_.cursor, bottom, state_.moved_baselines))
            return &placement;
    return nullptr;
}

// Paragraph p's lines taken over from a remembered placement, and what
// it recorded replayed.
ParaEnd Reuse::take_placement(ContentEntry& entry, Placement& reuse, bool moved, std::size_t p) {
    const Cursor start = run_.cursor;
    const auto style_map = intern(entry);
    take_over(reuse, static_cast<std::int64_t>(run_.ranges[p].first) - static_cast<std::int64_t>(reuse.base), p,
              style_map, moved ? std::span<const double>(state_.moved_baselines) : std::span<const double>());
    reuse.used = memo_.generation;
    guess_from_top(entry, reuse);
    placed_at(reuse, p, state_.taken_as_recorded);
    run_.cursor = reuse.end;
    if (moved) {
        memo_.stats.moved += 1;
        run_.cursor.y = state_.moved_baselines.back();
        run_.cursor.para = p;
        run_.cursor.section_para = start.section_para;
        // The placement now stands where it was taken over: the next run finds it as it is.
        for (std::size_t i = 0; i < reuse.lines.size(); ++i) reuse.lines[i].second.baseline = state_.moved_baselines[i];
        reuse.start = start;
        reuse.end = run_.cursor;
    }
    if (state_.renumbered) {
        // The section the paragraph ends in began with it, or where the one it starts in began.
        run_.cursor.para = p;
        run_.cursor.section_para = reuse.end.section_para == reuse.start.para ? p : start.section_para;
        reuse.start = start;
        reuse.end = run_.cursor;
    }
    flow::replay(*run_.flow, reuse.flow);
    run_.infos.push_back(reuse.info);
    return {reuse.overset, reuse.finished};
}

void Reuse::take_over(const Placement& placement, std::int64_t shift, std::size_t p,
                    std::span<const std::uint32_t> style_map, std::span<const double> baselines) {
    const bool same_styles = std::equal(style_map.begin(), style_map.end(), placement.style_map.begin(),
                                        placement.style_map.end());
    state_.taken_as_recorded = same_styles;
    const std::size_t copied = same_styles && baselines.empty() ? share_lines(placement, p) : placement.lines.size();
    if (copied == 0) return;
    // The story's style table differs before this paragraph: the glyphs are pointed at the new indices.
    std::vector<std::uint32_t> local;
    if (!same_styles) {
        local.assign(run_.composed.styles.size() + placement.style_map.size(), 0);
        for (std::size_t i = 0; i < placement.style_map.size(); ++i)
            if (placement.style_map[i] < local.size()) local[placement.style_map[i]] = style_map[i];
    }
    for (std::size_t i = 0; i < copied; ++i) {
        const auto& [frame, recorded] = placement.lines[i];
        Line& line = run_.composed.frames[frame].lines.emplace_back(recorded);
        if (i < baselines.size()) line.baseline = baselines[i];
        run_.flow->para_lines.emplace_back(frame, run_.composed.frames[frame].lines.size() - 1);
        line.move_offsets(shift);
        line.para = p;
        if (!same_styles) line.glyphs.restyle(local);
    }
    // The lines in the next frame, shared.
    for (std::size_t i = copied; i < placement.lines.size(); ++i)
        run_.flow->para_lines.emplace_back(placement.last_frame, i - copied);
}

// A paragraph taken over as the last run placed it, at the same place of its
// frame, gets the very lines the frame had there, read with their offsets
// moved by as much as text before it grew or shrank: its frame goes on
// sharing them with the last run's. Only a placement in one frame or two (its
// lines in the second starting that frame); when the lines before it in the
// first frame are not shared, those in the second still are. How many of the
// placement's first lines are left to copy.
std::size_t Reuse::share_lines(const Placement& placement, std::size_t p) {
    const std::size_t none = placement.lines.size();
    // (The lines there hold the paragraph's number: not one it had under another.)
    if (placement.id == 0 || p >= memo_.placed.size() || state_.renumbered) return none;
    // There the lines are the placement's as recorded, with their offsets as then.
    const PlacedAt& at = memo_.placed[p];
    if (at.id != placement.id || !at.as_recorded) return none;
    const std::int64_t shift = static_cast<std::int64_t>(run_.ranges[p].first) - static_cast<std::int64_t>(at.start);
    const std::size_t f0 = placement.first_frame, f1 = placement.last_frame;
    const std::size_t first = placement.lines_in_first_frame, rest = placement.lines.size() - first;
    if (f1 >= memo_.frame_lists.size() || (f1 != f0 && f1 != f0 + 1) || (f1 == f0) != (rest == 0)) return none;
    LineList& lines = run_.composed.frames[f0].lines;
    const LineList& before = memo_.frame_lists[f0];
    const bool whole = lines.size() == at.index && lines.can_take_moved(before, first, shift);
    if (rest > 0) {
        LineList& next = run_.composed.frames[f1].lines;
        if (!next.empty() || !next.take_moved(memo_.frame_lists[f1], rest, shift)) return none;
    }
    if (!whole) return first;
    (void)lines.take_moved(before, first, shift);
    for (std::size_t i = 0; i < first; ++i) run_.flow->para_lines.emplace_back(f0, at.index + i);
    for (std::size_t i = 0; i < rest; ++i) run_.flow->para_lines.emplace_back(f1, i);
    return 0;
}

// Records where paragraph p's placement put its lines, just after it did.
void Reuse::placed_at(Placement& placement, std::size_t p, bool as_recorded) {
    if (placement.lines.empty()) return;
    if (placement.id == 0) {
        placement.id = ++memo_.placements_made;
        placement.first_frame = placement.lines.front().first;
        placement.last_frame = placement.lines.back().first;
        placement.lines_in_first_frame = static_cast<std::size_t>(
            std::count_if(placement.lines.begin(), placement.lines.end(),
                          [&](const auto& l) { return l.first == placement.first_frame; }));
    }
    const std::size_t index = run_.composed.frames[placement.first_frame].lines.size() - placement.lines_in_first_frame;
    state_.placed[p] = {placement.id, index, run_.ranges[p].first, as_recorded};
}

// The placement paragraph p was just set with, kept in its entry with what
// it depended on, its lines recorded with the offsets the prepared paragraph has.
ParaEnd Reuse::record_placement(ContentEntry& entry, Placement&& placement, std::size_t p, const Cursor& start,
                                   bool last_para, std::span<const std::uint32_t> style_map,
                                   const flow::NotesKey& notes_key) {
    // A placement across an edge is made again with each line added before it.
    std::optional<ForMemo> kept;
    std::optional<ForEdge> at_edge;
    if (crosses_an_edge(placement.info)) at_edge.emplace();
    else kept.emplace();
    const flow::Ctx& fx = *run_.flow;
    placement.start = start;
    placement.last_para = last_para;
    placement.style_map.assign(style_map.begin(), style_map.end());
    placement.end = run_.cursor;
    placement.used = memo_.generation;
    placement.base = entry.start;
    placement.flow.break_after = fx.keeps.break_after[p];
    placement.flow.notes = notes_key;
    placement.flow.notes_added = fx.notes_added;
    placement.flow.objects = fx.objects_added;
    const std::int64_t back = static_cast<std::int64_t>(entry.start) - static_cast<std::int64_t>(run_.ranges[p].first);
    for (auto& [frame, line] : placement.lines) line.move_offsets(back);
    placed_at(placement, p, true);
    run_.infos.push_back(placement.info);
    const ParaEnd end{placement.overset, placement.finished};
    entry.placements.push_back(std::move(placement));
    if (entry.placements.size() > 1) state_.several_placements.push_back(&entry);
    return end;
}

// Keeps a line just set (or found set before) among the paragraph's set lines:
// `known`, its measures when there, or a new one measured as `here`. A line
// known as set at another place keeps that setting beside the new one: an
// edge that moves back and forth (a line typed and taken away) brings it
// back to each place in turn.
void Reuse::remember_set(ContentEntry& entry, SetLine*& known, const MeasuredLine& here, const LineGlyphsInput& input,
                       std::span<const std::uint32_t> style_map, std::size_t para_start, const GlyphList& glyphs,
                       const LineGlyphs& set) {
    if (!known || (known->set && !known->sets(input))) {
        const MeasuredLine measured = known ? static_cast<const MeasuredLine&>(*known) : here;
        // (The line found stays through the sweep: the caller still reads its measures.)
        if (known) known->used = memo_.generation;
        // The sweep runs again only once as many lines more are kept, so a
        // paragraph of many lines does not sweep at each line.
        if (entry.lines.size() >= std::max(entry.lines_bound, kMaxSetLines)) {
            std::erase_if(entry.lines, [&](const auto& l) { return l.second.used != memo_.generation; });
            entry.lines_bound = 2 * entry.lines.size();
        }
        // (Kept while the paragraph crosses an edge: else let go once it is set.)
        const ForEdge at_edge;
        SetLine& added = entry.lines.emplace(measured.first, SetLine{})->second;
        static_cast<MeasuredLine&>(added) = measured;
        known = &added;
    }
    known->set = true;
    known->ends_with_break = input.ends_with_break;
    known->place = SetPlace::of(input);
    known->style_map = shared_map(state_.style_map, style_map);
    known->para_start = para_start;
    known->glyphs = glyphs;
    known->text_end_x = set.text_end_x;
    known->word_space = set.word_space;
    known->used = memo_.generation;
}

void Reuse::begin_run() {
    memo_.generation += 1;
    memo_.stats = {};
    state_.last = std::exchange(memo_.last_flow, {});
}

void Reuse::make_room(std::size_t paragraphs) {
    take_room(memo_.rooms.styles_at, state_.styles_at);
    take_room(memo_.rooms.placed, state_.placed);
    take_room(memo_.rooms.order, state_.order);
    state_.styles_at.resize(paragraphs);
    state_.kept.reserve(paragraphs);
    state_.placed.resize(paragraphs);
    state_.order.resize(paragraphs);
}

// Once a run placed a paragraph: the latest of its placements the run did
// not use, put aside in place of the one there (when the run used one). Not
// when the run moved the placement it used (up or down its column, or across
// an edge): the placement held where the paragraph stood before, and an
// edit taken back brings it back there, to be moved again; the others stood
// further back. They are forgotten with the run rather than held on while
// typing goes on.
void Reuse::put_aside_unused(ContentEntry& entry, bool moved) {
    const ForMemo kept;
    const std::uint64_t generation = memo_.generation;
    auto latest = entry.placements.end();
    bool used = false;
    for (auto it = entry.placements.begin(); it != entry.placements.end(); ++it) {
        if (it->used == generation) used = true;
        else if (latest == entry.placements.end() || it->used > latest->used) latest = it;
    }
    if (!used || moved || latest == entry.placements.end()) return;
    const ForNextEdit aside;
    entry.aside = std::make_unique<Placement>(std::move(*latest));
    entry.placements.erase(latest);
}

// A placement the memo holds for the paragraph starting here is taken over
// (the one put aside, see `ContentEntry::aside`, offered with the others).
std::optional<ParaEnd> Reuse::take(ContentEntry& entry, std::size_t p, bool last_para,
                                   const flow::NotesKey& notes_key, bool& moved) {
    const ForMemo kept;
    if (entry.aside) {
        entry.placements.push_back(std::move(*entry.aside));
        entry.aside.reset();
        // (Those left unused are forgotten with the run.)
        state_.several_placements.push_back(&entry);
    }
    if (Placement* was = reusable(entry, p, run_.props[p]->first, last_para, notes_key, moved))
        return take_placement(entry, *was, moved, p);
    if (auto end = take_across_edge(entry, p, last_para)) {
        moved = true;
        return end;
    }
    return std::nullopt;
}

void Reuse::start_setting(std::size_t p, ContentEntry& entry) {
    state_.first_set = std::min(state_.first_set, p);
    take_guesses(entry);
    state_.line_firsts.clear();
    state_.edges.clear();
    state_.lines_back.clear();
}

// Where an edge would fall a line or two earlier or later, the part after it is guessed.
void Reuse::set_done(std::size_t p, ContentEntry& entry, const PreparedPara& para, std::size_t items,
                     std::span<const std::uint32_t> style_map, const Placement& out) {
    if (state_.guessing && !para.drop_cap && (entry.prepared || entry.packed))
        guess_tails(entry, out.info, style_map, run_.ranges[p].first, items, para.props);
    guess_from_top(entry, out);
}

}  // namespace velmora_compose::run_detail
