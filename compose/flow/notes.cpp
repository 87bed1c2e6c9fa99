/*
 * Turns the reference marks in a story's text into numbered, composed and positioned footnotes. A
 * reference's index in the list of marks is also the index of its number, its page and its
 * footnote record. Numbers are given out paragraph by paragraph, notes are then measured and
 * registered as lines are set, and finish() writes the registered ones into the composed story.
 * Measuring and registering both go through compose(), so a cache spares the repeated work.
 * restore() takes back counters and registered notes but keeps the recorded line pages and span
 * heights, so a repeated pass can come out differently.
 */
#include "compose/flow/notes.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "compose/flow/compose.hpp"
#include "doc/document/document.hpp"
#include "doc/text/story_order.hpp"

namespace velmora_compose::notes {

using velmora_doc::notes::NoteRestart;
using velmora_geom::Rect;

// Keeps a pointer to the story's note list, so the story must outlive the returned value and the
// list must stay in place.
Notes Notes::make(const velmora_doc::Document& doc, const velmora_doc::story::Story& story) {
    Notes notes;
    notes.options_ = *doc.footnote_options;
    notes.footnotes_ = &story.notes;
    notes.span_columns_ = doc.footnote_options->span_columns;
    if (story.notes.size() > 0) {
        const std::string text = story.text.str();
        // The three bytes are U+E00A in UTF-8, the same character refs_in() tests for. Offsets are
        // collected in ascending order, which the binary searches over marks_ depend on. Stepping
        // by 3 moves past the mark just found.
        for (std::size_t at = text.find("\xEE\x80\x8A"); at != std::string::npos; at = text.find("\xEE\x80\x8A", at + 3))
            notes.marks_.push_back(at);
    }
    if (notes.marks_.empty()) {
        notes.next_number_ = 1;
        return notes;
    }
    const std::uint32_t start = velmora_doc::notes::footnote_start(doc, story.id);
    // Every number is filled in up front, so number_of() has a value for references that
    // number_refs() has not reached yet.
    notes.numbers_.assign(notes.marks_.size(), start);
    notes.next_number_ = start;
    return notes;
}

namespace notes_detail {

// The numbering key of a page under a restart rule.
std::optional<std::uint64_t> restart_key(const velmora_doc::Document& doc, NoteRestart rule, std::size_t page) {
    switch (rule) {
        case NoteRestart::Never: return std::nullopt;
        case NoteRestart::Page: return page;
        case NoteRestart::Spread: {
            const auto at = doc.locate_page(page);
            // A page that cannot be located yields no key, which number_refs() treats like a
            // reference without a page.
            if (!at) return std::nullopt;
            return at->first;
        }
        case NoteRestart::Section: {
            // The key is the greatest section start at or before the page, whatever the order of
            // the list. With sections starting at 0, 4 and 9, page 6 gives 4. A page before every
            // section gives 0.
            std::uint64_t start = 0;
            for (const auto& section : *doc.sections)
                if (section.start <= page) start = std::max(start, section.start);
            return start;
        }
    }
    return std::nullopt;
}

}  // namespace notes_detail

void Notes::number_refs(const velmora_doc::Document& doc, std::size_t start, std::size_t end,
                        std::optional<std::size_t> page, std::vector<std::pair<std::size_t, std::string>>& numbers,
                        std::optional<velmora_doc::attrs::Position>& position, std::optional<std::string>& style) {
    // Both searches look for the first mark not below the bound, so the range is half-open. With
    // marks at 5, 12 and 20, the range [12, 20) gives k0 = 1 and k1 = 2, and the mark at 20 is
    // left to the next paragraph.
    const auto k0 = static_cast<std::size_t>(std::lower_bound(marks_.begin(), marks_.end(), start) - marks_.begin());
    const auto k1 = static_cast<std::size_t>(std::lower_bound(marks_.begin(), marks_.end(), end) - marks_.begin());
    const bool restarts = options_.restart != NoteRestart::Never;
    if (restarts && numbered_on_.size() < marks_.size()) numbered_on_.resize(marks_.size());
    for (std::size_t k = k0; k < k1; ++k) {
        if (restarts) {
            std::optional<std::size_t> on = page;
            // A page recorded by renumber_on() overrides the paragraph's page, for the case where
            // a paragraph runs over a page end and this reference's line went to the later page.
            if (const auto moved = line_pages_.find(k); moved != line_pages_.end()) on = moved->second.first;
            numbered_on_[k] = on;
            const auto key = on ? notes_detail::restart_key(doc, options_.restart, *on) : std::nullopt;
            // The count goes back to start_at when the key changes, and also at the first key,
            // since restart_key_ starts empty. Restarting by page with start_at 1, references on
            // pages 4, 4 and 5 get 1, 2 and 1.
            if (key && key != restart_key_) {
                restart_key_ = key;
                next_number_ = options_.start_at;
            } else if (!key && restart_key_) {
                restart_key_.reset();
                next_number_ = options_.start_at;
            }
        }
        numbers_[k] = next_number_++;
        numbers.emplace_back(marks_[k] - start, options_.label(numbers_[k], false));
    }
    position = options_.ref_position;
    // "[None]" stands for no character style, so the caller gets an empty optional and not a style
    // of that name.
    if (options_.ref_char_style == "[None]") style.reset();
    else style = options_.ref_char_style;
}

std::vector<std::size_t> Notes::refs_in(std::span<const shape::Glyph> glyphs, std::int64_t shift) const {
    std::vector<std::size_t> out;
    if (marks_.empty()) return out;
    for (const shape::Glyph& g : glyphs) {
        // The reference's number shows in place of its mark; the mark's place says which note it is.
        if (g.len == 0 || (g.ch != 0xE00A && !shape::shown_for_mark(g))) continue;
        // Glyph offsets may be relative to something other than the story text. Adding `shift` in
        // signed arithmetic allows a negative move before the result is compared with marks_.
        const auto at = static_cast<std::size_t>(static_cast<std::int64_t>(g.start) + shift);
        const auto it = std::lower_bound(marks_.begin(), marks_.end(), at);
        // The search returns the next mark when there is no exact match, so equality has to be
        // checked or a glyph would be credited with a later reference.
        if (it == marks_.end() || *it != at) continue;
        const auto index = static_cast<std::size_t>(it - marks_.begin());
        // Several glyphs may show one number, such as the digits of "12", and all lead to the same
        // mark. The index is added for the first of them.
        if (std::find(out.begin(), out.end(), index) == out.end()) out.push_back(index);
    }
    return out;
}

std::pair<SharedComposed, NoteMetrics> Notes::compose(const velmora_doc::Document& doc, std::size_t index,
                                                      const FrameSpec& frame, const ComposeOptions& options,
                                                      double width, velmora_fonts::fontdb::FontDb& db) {
    const std::string lead_in = options_.label(number_of(index), true) + options_.separator;
    // The width is keyed by its bits, which gives exact matching and a total order in the map.
    // Since the lead-in contains the number, a renumbered note is composed anew.
    const auto key = std::tuple{index, lead_in, std::bit_cast<std::uint64_t>(width)};
    if (const auto found = cache_.find(key); found != cache_.end()) return found->second;

    const auto& footnote = (*footnotes_)[index];
    const std::uint64_t width_bits = std::bit_cast<std::uint64_t>(width);
    if (kept_) {
        // The longer-lived cache is looked up by the record's address and may hold several
        // variants of one note. The page values are compared as well, because the note's frame
        // carries them. Any further input copied into `spec` below needs to join this comparison
        // and NoteCacheEntry.
        auto [lo, hi] = kept_->equal_range(&*footnote);
        for (auto it = lo; it != hi; ++it) {
            NoteCacheEntry& e = it->second;
            if (e.footnote.ptr_eq(footnote) && e.lead_in == lead_in && e.width == width_bits &&
                e.page == frame.page_index && e.page_name == frame.page_name &&
                e.section_marker == frame.section_marker && e.left_page == frame.left_page) {
                // Stamps the entry with the current generation, so that its last use can be told
                // from the cache.
                e.used = generation_;
                return cache_[key] = {e.note, e.metrics};
            }
        }
    }

    FrameSpec spec;
    // The frame is made tall enough for the note to be set as one unbroken column starting at y =
    // 0, so the metrics are plain distances from the note's top. The width is kept at 1 or more.
    spec.area = Rect{0, 0, std::max(width, 1.0), 1'000'000};
    spec.options.columns = 1;
    spec.options.first_baseline = options_.first_baseline;
    spec.options.first_baseline_min = options_.first_baseline_min;
    spec.page_index = frame.page_index;
    spec.page_name = frame.page_name;
    spec.section_marker = frame.section_marker;
    spec.left_page = frame.left_page;
    ComposeOptions note_options = options;
    note_options.label = lead_in;
    const std::array<FrameSpec, 1> one{spec};
    auto note = std::make_shared<const ComposedStory>(
        compose_nested(doc, footnote->text, one, note_options, db));
    NoteMetrics metrics;
    // A note that yields no lines keeps metrics of zero and adds just its spacing to the height.
    if (!note->frames.empty() && !note->frames[0].lines.empty()) {
        const auto& lines = note->frames[0].lines;
        metrics = {lines.front().baseline, lines.back().baseline, lines.front().leading, lines.back().descent};
    }
    if (kept_)
        kept_->emplace(&*footnote, NoteCacheEntry{footnote, lead_in, width_bits, frame.page_index, frame.page_name,
                                                  frame.section_marker, frame.left_page, note, metrics, generation_});
    return cache_[key] = {note, metrics};
}

// Measures from the top of the first note to the descent of the last. Later notes are stacked
// baseline to baseline: the gap, their first leading, then their own span of baselines. With
// space_between 4, a note with baselines 8 to 20, then one with a single baseline at 8, leading 12
// and descent 3, the height is 20 + 4 + 12 + 0 + 3 = 39. finish() steps through the notes with the
// same sums, so a change here must be made there too.
double Notes::height_of(std::span<const NoteMetrics> m) const {
    if (m.empty()) return 0.0;
    double h = m[0].last_baseline;
    for (std::size_t i = 1; i < m.size(); ++i)
        h += options_.space_between + m[i].first_leading + (m[i].last_baseline - m[i].first_baseline);
    return h + m.back().last_descent;
}

double Notes::reserve(const velmora_doc::Document& doc, std::size_t frame, std::size_t column,
                      std::span<const std::size_t> fresh, double width, const FrameSpec& spec,
                      const ComposeOptions& options, velmora_fonts::fontdb::FontDb& db) {
    std::vector<NoteMetrics> metrics;
    for (const Placed& p : placed_)
        if (p.frame == frame && (span_columns_ || p.column == column)) metrics.push_back(p.metrics);
    // `fresh` should hold notes that are not placed yet, because one that is in placed_ as well
    // would be counted twice.
    for (std::size_t index : fresh) metrics.push_back(compose(doc, index, spec, options, width, db).second);
    // The separator rule stands above the notes where its offset is less than its weight: it
    // takes that much of the column too.
    const auto& rule = options_.rule;
    // With weight 1 and offset 0.25 the rule reaches 0.75 above the notes. With an offset of 1 or
    // more it adds nothing.
    const double rule_above = rule.on && rule.weight > 0 ? std::max(rule.weight - rule.offset, 0.0) : 0.0;
    double height = metrics.empty() ? 0.0 : options_.space_before + rule_above + height_of(metrics);
    if (span_columns_)
        if (const auto it = span_heights_.find(frame); it != span_heights_.end() && !std::isnan(it->second))
            height = std::max(height, it->second);
    return height;
}

bool Notes::earlier_columns_collide(std::span<const Line> lines, std::size_t frame, std::size_t column,
                                    std::span<const Rect> columns, double height, std::size_t column_count) {
    if (column == 0 || !span_columns_) return false;
    const auto recorded = span_heights_.find(frame);
    // Reports a collision just when the height has grown by more than 0.01 over the recorded one.
    // After a collision is recorded, the same height answers false, which keeps the run from being
    // sent back again for the same reason.
    if (recorded != span_heights_.end() ? height <= recorded->second + 0.01 : height <= 0.01) return false;
    for (const Line& line : lines) {
        if (line.column >= column || line.column >= column_count || line.column >= columns.size()) continue;
        // With a column bottom at 700 and notes 50 high, text may reach 650.01. A line with
        // baseline 648 and descent 3 ends at 651 and collides. The lines passed in must belong to
        // this one frame, since their frame is not checked.
        if (line.baseline + line.descent > columns[line.column].y1 - height + 0.01) {
            span_heights_[frame] = height;
            return true;
        }
    }
    return false;
}

void Notes::place(const velmora_doc::Document& doc, std::span<const std::size_t> refs, std::size_t frame,
                  std::size_t column, double width, const FrameSpec& spec, const ComposeOptions& options,
                  velmora_fonts::fontdb::FontDb& db) {
    for (std::size_t index : refs) {
        // The first placement wins: a note stays with the frame and column where its reference was
        // first placed until restore() removes it.
        if (std::any_of(placed_.begin(), placed_.end(), [&](const Placed& p) { return p.index == index; })) continue;
        auto [note, metrics] = compose(doc, index, spec, options, width, db);
        placed_.push_back({note, index, frame, column, metrics});
    }
}

void Notes::finish(const velmora_doc::Document& doc, const velmora_doc::story::Story& story, std::size_t frame_count,
                   std::span<const std::vector<Rect>> columns, ComposedStory& composed) const {
    (void)doc;
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    // Spanning notes of a frame share column 0 here, so they form one group with a single rule
    // whichever column referred to them.
    for (const Placed& p : placed_) groups.emplace_back(p.frame, span_columns_ ? 0 : p.column);
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    for (const auto& [frame, column] : groups) {
        if (frame >= frame_count || frame >= columns.size() || frame >= composed.frames.size()) continue;
        const auto& cols = columns[frame];
        Rect area;
        if (span_columns_) {
            if (cols.empty()) continue;
            // The spanning area takes the outermost left, right and bottom edges of the columns.
            // Its top is not merged because the notes are positioned from the bottom up.
            area = cols[0];
            for (const Rect& c : cols) {
                area.x0 = std::min(area.x0, c.x0);
                area.x1 = std::max(area.x1, c.x1);
                area.y1 = std::max(area.y1, c.y1);
            }
        } else {
            if (column >= cols.size()) continue;
            area = cols[column];
        }
        std::vector<const Placed*> members;
        std::vector<NoteMetrics> metrics;
        for (const Placed& p : placed_)
            if (p.frame == frame && (span_columns_ || p.column == column) && p.index < story.notes.size()) {
                members.push_back(&p);
                metrics.push_back(p.metrics);
            }
        if (members.empty()) continue;
        FrameText& text = composed.frames[frame];
        // The stack ends exactly at the bottom of the area. The space_before counted by reserve()
        // is not used here and remains as the gap above the notes.
        const double top = area.y1 - height_of(metrics);
        const auto& rule = options_.rule;
        if (rule.on && rule.weight > 0) {
            const double left = area.x0 + rule.left_indent;
            // The rule's lower edge lies `offset` below the top of the notes, and its right end is
            // cut at the edge of the area.
            text.decos.push_back(Deco{rule.color,
                                      Rect{left, top + rule.offset - rule.weight, std::min(left + rule.width, area.x1),
                                           top + rule.offset},
                                      rule.tint});
        }
        double y = top, area_top = top, previous_last = 0.0, previous_bottom = 0.0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const Placed& p = *members[i];
            const NoteMetrics& m = p.metrics;
            if (i > 0) {
                // The next first baseline follows from the last one, and y is found by going back
                // up by the note's own first baseline. In the example at height_of(), with top 0,
                // `first` is 20 + 4 + 12 = 36, y is 28 and the second note ends at 28 + 8 + 3 =
                // 39.
                const double first = previous_last + options_.space_between + m.first_leading;
                y = first - m.first_baseline;
                // The note's rectangle starts after the gap below the previous note, but no lower
                // than its own first baseline.
                area_top = std::min(previous_bottom + options_.space_between, first);
            }
            const double bottom = y + m.last_baseline + m.last_descent;
            const auto& footnote = *story.notes[p.index];
            PlacedNote note;
            // This is the bare label, without the separator that compose() adds to the lead-in.
            note.label = options_.label(number_of(p.index), true);
            note.text = p.note;
            note.source = std::make_shared<const std::string>(footnote.text.text.str());
            note.note = footnote.id;
            note.index = p.index;
            note.origin = velmora_geom::Point{area.x0, y};
            note.rect = Rect{area.x0, area_top, area.x1, bottom};
            note.column = static_cast<std::uint32_t>(p.column);
            text.notes.push_back(std::move(note));
            previous_last = y + m.last_baseline;
            previous_bottom = bottom;
        }
    }
}

bool Notes::renumber_on(const velmora_doc::Document& doc, std::size_t index, std::optional<std::size_t> page) {
    // A line that keeps moving between pages as its number changes keeps the number it has after this many.
    constexpr int kMostRenumberings = 3;
    // numbered_on_ is sized by number_refs(), so a reference has to be numbered before it can be
    // renumbered.
    if (options_.restart == NoteRestart::Never || !page || index >= numbered_on_.size()) return false;
    const std::optional<std::size_t> numbered = numbered_on_[index];
    if (numbered == page) return false;
    const auto key = notes_detail::restart_key(doc, options_.restart, *page);
    // A move matters just when it changes the restart key. From page 4 to page 5 it does when
    // restarting by page, but not when restarting by section if both pages lie in the same one.
    if (numbered && key == notes_detail::restart_key(doc, options_.restart, *numbered)) return false;
    // A first move creates the entry with a count of 0. It survives restore(), so number_refs()
    // finds the new page on the next pass and the count keeps growing towards the limit.
    auto& [on, times] = line_pages_[index];
    if (times >= kMostRenumberings) return false;
    on = *page;
    ++times;
    return true;
}

void Notes::mark(std::size_t para) {
    if (saved_.size() <= para) saved_.resize(para + 1);
    // Has to run before the paragraph's references are numbered and its notes placed, since it
    // records the state to return to.
    saved_[para] = Saved{restart_key_, next_number_, placed_.size()};
}

void Notes::restore(std::size_t para) {
    if (para >= saved_.size() || !saved_[para]) return;
    restart_key_ = saved_[para]->restart_key;
    next_number_ = saved_[para]->next_number;
    // place() appends to placed_, so cutting it back to the saved size removes exactly the notes
    // added since mark(). A paragraph that was not marked leaves everything as it is.
    if (placed_.size() > saved_[para]->placed) placed_.resize(saved_[para]->placed);
}

// The returned pointer refers into `story`, so it is valid as long as that story's notes are not
// changed or destroyed.
std::optional<std::pair<std::size_t, const PlacedNote*>> find_note(const ComposedStory& story, std::uint64_t id) {
    for (std::size_t f = 0; f < story.frames.size(); ++f)
        for (const PlacedNote& note : story.frames[f].notes)
            if (note.note == id) return std::pair{f, &note};
    return std::nullopt;
}

std::optional<std::pair<std::uint64_t, std::size_t>> hit_note_with(const ComposedStory& story, std::size_t frame,
                                                                   const HitFunction& hit, double x, double y) {
    if (frame >= story.frames.size()) return std::nullopt;
    for (const PlacedNote& note : story.frames[frame].notes) {
        // The left and top edges belong to the note and the right and bottom ones do not, so a
        // point where two notes touch goes to the lower one.
        if (!(note.rect.x0 <= x && x < note.rect.x1 && note.rect.y0 <= y && y < note.rect.y1)) continue;
        std::optional<std::size_t> offset;
        // The point is moved into the note's own coordinates, and frame 0 is asked because
        // compose() sets each note in a single frame. A note without text, or a test that finds
        // nothing, gives offset 0, so the note itself is still reported.
        if (note.text) offset = hit(*note.text, 0, x - note.origin.x, y - note.origin.y);
        return std::pair{note.note, offset.value_or(0)};
    }
    return std::nullopt;
}

}  // namespace velmora_compose::notes
