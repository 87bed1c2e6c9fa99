/*
 * Turns text offsets of a composed story into caret geometry, and points in a frame back into
 * offsets. In one direction `line_of` picks the line and `caret_x` finds the x within it; the
 * stops, the visual step and part of the hit testing reuse these two. In the other, a drop cap's
 * box is tried first, then `hit_line` picks a line and its glyphs decide the offset, by one of
 * three routes: right-to-left, stacked or plain. Nothing here keeps state or changes the story.
 * Coordinates grow downward, so a line's top is its baseline minus its ascent.
 */
#include "compose/view/caret.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "compose/view/select.hpp"

namespace velmora_compose {

namespace {

using select::extent;
using select::stack;

// Zero inside the range, ends included: with a line box from 52 to 62, y = 50 gives 2 and y = 55
// gives 0.
double distance_to(double v, double lo, double hi) {
    if (v < lo) return lo - v;
    if (v > hi) return v - hi;
    return 0.0;
}

bool has_rtl(const Line& line) {
    for (const PlacedGlyph g : line.glyphs)
        if (g.rtl) return true;
    return false;
}

bool stacks_with_any(const PlacedGlyph& g, std::span<const PlacedGlyph> glyphs) {
    for (const auto& h : glyphs)
        if (stack(g, h)) return true;
    return false;
}

// Tests pairs of glyphs, so the cost grows with the square of the line's glyph count when nothing
// stacks.
bool has_stacked(std::span<const PlacedGlyph> glyphs) {
    for (const auto& g : glyphs)
        if (stacks_with_any(g, glyphs)) return true;
    return false;
}

// `g.y` is an offset from the line's baseline, so a row is compared in line-relative terms and not
// in frame coordinates.
std::vector<PlacedGlyph> row_of(const PlacedGlyph& g, std::span<const PlacedGlyph> text) {
    return select::on_baseline(text, g.y);
}

// The right and bottom edges lie outside the box. `*line` is written only when a box is found, and
// both pointers point into `frame`, so they must not outlive it.
const DropCapBox* drop_cap_under(const FrameText& frame, double x, double y, const Line** line) {
    for (const Line& l : frame.lines) {
        if (!l.drop_cap) continue;
        const auto& r = l.drop_cap->rect;
        if (r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1) {
            *line = &l;
            return &*l.drop_cap;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> line_of(const ComposedStory& story, std::size_t pos) {
    std::optional<std::pair<std::size_t, std::size_t>> fallback;
    for (std::size_t f = 0; f < story.frames.size(); ++f) {
        const auto& lines = story.frames[f].lines;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            if (l.start <= pos && pos < l.end) return std::pair{f, i};
            if (l.end == pos) {
                if (l.ends_para) return std::pair{f, i};
                if (!fallback) fallback = std::pair{f, i};
            }
        }
    }
    return fallback;
}

double caret_x(const Line& line, std::size_t pos) {
    std::optional<PlacedGlyph> last;
    for (const PlacedGlyph g : line.glyphs) {
        // Glyphs with no cluster length stand for no text of their own, so they can't place a
        // caret.
        if (g.cluster_len == 0) continue;
        const std::size_t end = std::size_t{g.cluster} + g.cluster_len;
        if (g.cluster <= pos && pos < end) {
            // An offset inside a cluster of several units is spread evenly over the advance: a
            // cluster at 5 of length 3, at x = 100 with advance 12, puts offset 6 at 104, or at
            // 108 when it runs right to left.
            const double t = static_cast<double>(pos - g.cluster) / g.cluster_len;
            return g.rtl ? g.x + (1.0 - t) * g.advance : g.x + t * g.advance;
        }
        // No glyph so far covers the offset and this one starts after it, so the caret takes this
        // glyph's leading edge, which is the right one for right-to-left text.
        if (g.cluster >= pos) return g.rtl ? g.x + g.advance : g.x;
        last = g;
    }
    if (!last) return line.text_end_x;
    if (last->rtl) return last->x;
    if (last->visible) return line.text_end_x;
    // An invisible last glyph that starts at or past the end of the text still moves the caret by
    // its advance, so trailing spaces show as they are typed. The small tolerance absorbs rounding
    // in the sum of advances.
    if (last->x >= line.text_end_x - 1e-9) return last->x + last->advance;
    return line.text_end_x;
}

std::optional<Caret> caret(const ComposedStory& story, std::size_t pos) {
    const auto at = line_of(story, pos);
    if (!at) return std::nullopt;
    const Line& line = story.frames[at->first].lines[at->second];
    Caret c{at->first, caret_x(line, pos), line.baseline, line.ascent, line.descent};
    // Offsets inside the drop cap get a caret as tall as the cap's box above its baseline; the
    // descent stays the line's.
    if (line.drop_cap && pos < line.drop_cap->end) {
        c.baseline = line.drop_cap->baseline;
        c.ascent = line.drop_cap->baseline - line.drop_cap->rect.y0;
        return c;
    }
    const auto text = select::text_glyphs(line.glyphs);
    for (const auto& g : text) {
        // The first glyph ending after the offset alone decides: if it is stacked, the caret
        // shrinks to its row and scaled face, otherwise the line's measures stand. An offset at
        // the end of the text matches none and also keeps them.
        if (pos < std::size_t{g.cluster} + g.cluster_len) {
            if (stacks_with_any(g, text)) {
                c.baseline = line.baseline + g.y;
                c.ascent = std::abs(g.y_scale) * (g.face ? g.face->ascent : 0.0);
                c.descent = std::abs(g.y_scale) * (g.face ? g.face->descent : 0.0);
            }
            break;
        }
    }
    return c;
}

// The stops come out in ascending offset order without duplicates, which `visual_step` relies on
// to settle ties. Their x values need not ascend in a line with right-to-left text.
std::vector<std::pair<std::size_t, double>> caret_stops(const Line& line) {
    std::vector<std::size_t> offsets = select::stop_offsets(line.glyphs);
    offsets.push_back(line.start);
    offsets.push_back(line.end);
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    std::vector<std::pair<std::size_t, double>> out;
    for (const std::size_t p : offsets)
        if (line.start <= p && p <= line.end) out.emplace_back(p, caret_x(line, p));
    return out;
}

// Null only for a frame without lines, so callers check for that before dereferencing. In a single
// column x plays no part, and a click far to the side still finds the line at its height. On equal
// distances the earlier line wins.
const Line* hit_line(const FrameText& frame, double x, double y) {
    if (frame.lines.empty()) return nullptr;
    const bool columns = frame.columns.size() > 1;
    // In columns a line whose own extent holds x wins; the 20 pt window beside
    // each line only serves clicks that fall in a gutter or beyond every line.
    auto holds = [&](const Line& l) { return l.x0 <= x && x <= l.x1; };
    auto near = [&](const Line& l) { return l.x0 - 20.0 <= x && x <= l.x1 + 20.0; };
    auto box_distance = [&](const Line& l) { return distance_to(y, l.baseline - l.ascent, l.baseline + l.descent); };
    auto nearest = [&](auto&& candidate) {
        const Line* choice = nullptr;
        double best = 0.0;
        for (const Line& l : frame.lines) {
            if (!candidate(l)) continue;
            const double d = box_distance(l);
            if (!choice || d < best) {
                choice = &l;
                best = d;
            }
        }
        return choice;
    };
    const Line* choice = nullptr;
    if (!columns) {
        choice = nearest([](const Line&) { return true; });
    } else {
        choice = nearest(holds);
        if (!choice) choice = nearest(near);
    }
    // In columns, a click more than 20 pt from every line sideways falls back to the frame's first
    // line.
    return choice ? choice : &frame.lines.front();
}

// Finds the offset for x among one row's glyphs. Each midpoint divides "before" from "after": two
// glyphs of advance 10 at 0 and 10 have midpoints 5 and 15, so x = 7 gives the start of the
// second. An empty row gives the line's end if it ends the paragraph, otherwise its start.
std::size_t hit_sorted(const Line& line, std::span<const PlacedGlyph> glyphs, double x) {
    std::vector<PlacedGlyph> sorted(glyphs.begin(), glyphs.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    if (sorted.empty()) return line.ends_para ? line.end : line.start;
    double m = -std::numeric_limits<double>::infinity();
    for (const auto& g : sorted) {
        const double mid = g.x + g.advance / 2.0;
        if (m <= x && x < mid) return g.cluster;
        m = std::max(m, mid);
    }
    const std::size_t e = std::size_t{sorted.back().cluster} + sorted.back().cluster_len;
    // Past the row's last midpoint, the paragraph's end is the answer only if this row holds the
    // line's last cluster. A click right of an upper stacked row therefore stays at that row's own
    // end.
    if (line.ends_para) {
        std::optional<std::uint32_t> last_cluster;
        for (const PlacedGlyph g : line.glyphs)
            if (g.cluster_len != 0) last_cluster = g.cluster;
        for (const auto& g : sorted)
            if (last_cluster && g.cluster == *last_cluster) return line.end;
    }
    if (line.end < e) return line.end;
    return e;
}

std::optional<std::size_t> hit(const ComposedStory& story, std::size_t frame_index, double x, double y) {
    if (frame_index >= story.frames.size()) return std::nullopt;
    const FrameText& frame = story.frames[frame_index];
    if (frame.lines.empty()) return frame.start;

    // The cap is tested before the lines because `hit_line` goes by height, and a click low in the
    // box could land on a later line.
    const Line* cap_line = nullptr;
    if (const DropCapBox* cap = drop_cap_under(frame, x, y, &cap_line)) {
        if (cap_line->glyphs.empty()) return std::nullopt;
        std::optional<std::size_t> choice;
        double best = 0.0;
        auto consider = [&](std::size_t q) {
            const double d = std::abs(caret_x(*cap_line, q) - x);
            if (!choice || d < best) {
                choice = q;
                best = d;
            }
        };
        for (const PlacedGlyph g : cap_line->glyphs) {
            if (g.cluster_len == 0 || g.cluster >= cap->end) continue;
            consider(g.cluster);  // on the first candidate the start wins a tie, as a first choice
            consider(std::size_t{g.cluster} + g.cluster_len);
        }
        return choice;
    }

    const Line& line = *hit_line(frame, x, y);
    // With right-to-left glyphs, offsets do not follow x, so walking midpoints would fail; the
    // stop nearest in x is taken instead, the lower offset on a tie.
    if (has_rtl(line)) {
        const auto stops = caret_stops(line);
        if (stops.empty()) return std::nullopt;
        std::size_t best = 0;
        for (std::size_t i = 1; i < stops.size(); ++i)
            if (std::abs(stops[i].second - x) < std::abs(stops[best].second - x)) best = i;
        return stops[best].first;
    }

    const auto text = select::text_glyphs(line.glyphs);
    if (has_stacked(text)) {
        auto under = select::under_point(text, line.baseline, x, y);
        // The row whose baseline is nearest to y comes first; glyphs of one row tie exactly and go
        // by x.
        std::stable_sort(under.begin(), under.end(), [&](const auto& a, const auto& b) {
            const double da = std::abs(line.baseline + a.y - y);
            const double db = std::abs(line.baseline + b.y - y);
            if (da != db) return da < db;
            return a.x < b.x;
        });
        const auto plain = select::unstacked(text);
        if (!under.empty()) {
            const PlacedGlyph& g0 = under.front();
            if (stacks_with_any(g0, text)) return hit_sorted(line, row_of(g0, text), x);
            return hit_sorted(line, plain, x);
        }
        // No glyph lies under the point, as between two rows or just outside them. The stacked row
        // nearest in height is taken if x falls within its width plus 1 pt on either side;
        // otherwise the unstacked text answers.
        std::optional<PlacedGlyph> kept;
        double kept_distance = 0.0;
        for (const auto& o : text) {
            if (!stacks_with_any(o, text)) continue;
            double lo = std::numeric_limits<double>::infinity();
            double hi = -std::numeric_limits<double>::infinity();
            for (const auto& h : row_of(o, text)) {
                lo = std::min(lo, extent(h).lo);
                hi = std::max(hi, extent(h).hi);
            }
            if (x < lo - 1.0 || x > hi + 1.0) continue;
            const double d = std::abs(line.baseline + o.y - y);
            if (!kept || d < kept_distance) {
                kept = o;
                kept_distance = d;
            }
        }
        if (kept) return hit_sorted(line, row_of(*kept, text), x);
        return hit_sorted(line, plain, x);
    }

    double m = -std::numeric_limits<double>::infinity();
    // Stays at the line's start when there are no text glyphs, which is then the answer unless the
    // line ends its paragraph.
    std::size_t f = line.start;
    for (const auto& g : text) {
        const double mid = g.x + g.advance / 2.0;
        if (m <= x && x < mid) return g.cluster;
        f = std::size_t{g.cluster} + g.cluster_len;
        m = mid;
    }
    return line.ends_para ? line.end : std::min(line.end, f);
}

// Answers with the start of the cluster nearest to the point, where `hit` answers with a gap
// between clusters: a point in the right half of a glyph still gives that glyph. On a drop cap
// only the cap's own clusters count; a line without clusters gives its start.
std::optional<std::size_t> hit_char(const ComposedStory& story, std::size_t frame_index, double x, double y) {
    if (frame_index >= story.frames.size()) return std::nullopt;
    const FrameText& frame = story.frames[frame_index];
    if (frame.lines.empty()) return frame.start;
    auto nearest = [&](const Line& line, std::optional<std::size_t> below) -> std::optional<std::size_t> {
        std::optional<std::size_t> choice;
        double best = 0.0;
        for (const PlacedGlyph g : line.glyphs) {
            if (g.cluster_len == 0 || (below && g.cluster >= *below)) continue;
            const auto e = extent(g);
            const double d = distance_to(x, e.lo, e.hi);
            if (!choice || d < best) {
                choice = g.cluster;
                best = d;
            }
        }
        return choice;
    };
    const Line* cap_line = nullptr;
    if (const DropCapBox* cap = drop_cap_under(frame, x, y, &cap_line)) {
        if (cap_line->glyphs.empty()) return std::nullopt;
        return nearest(*cap_line, cap->end);
    }
    const Line& line = *hit_line(frame, x, y);
    return nearest(line, std::nullopt).value_or(line.start);
}

// The first glyph with a cluster decides for the whole line, even when directions are mixed.
bool line_rtl(const ComposedStory& story, std::size_t pos) {
    const auto at = line_of(story, pos);
    if (!at) return false;
    for (const PlacedGlyph g : story.frames[at->first].lines[at->second].glyphs)
        if (g.cluster_len != 0) return g.rtl;
    return false;
}

// None when the line has no right-to-left glyphs, or no stop lies further that way. Stops within
// 0.01 of the caret's x are passed over, so a step visibly moves. Among stops sharing an x, moving
// left takes the highest offset and moving right the lowest.
std::optional<std::size_t> visual_step(const ComposedStory& story, std::size_t pos, bool left) {
    const auto at = line_of(story, pos);
    if (!at) return std::nullopt;
    const Line& line = story.frames[at->first].lines[at->second];
    if (!has_rtl(line)) return std::nullopt;
    const double c = caret_x(line, pos);
    std::optional<std::pair<std::size_t, double>> best;
    for (const auto& stop : caret_stops(line)) {  // ascending positions: ties go by the rule below
        if (left) {
            if (stop.second < c - 0.01 && (!best || stop.second >= best->second)) best = stop;
        } else {
            if (stop.second > c + 0.01 && (!best || stop.second < best->second)) best = stop;
        }
    }
    if (!best) return std::nullopt;
    return best->first;
}

// Gives the baseline of the nearest stacked row above or below y whose width holds x: from y = 100
// with rows at 92 and 104, up gives 92 and down 104. The 0.25 margin keeps the row the caret is
// already on from being chosen.
std::optional<double> adjacent_row(const Line& line, bool up, double x, double y) {
    struct Row {
        double r, left, right;
    };
    const auto text = select::text_glyphs(line.glyphs);
    std::vector<Row> rows;
    for (const auto& s : text) {
        if (!stacks_with_any(s, text)) continue;
        const double r = s.y + line.baseline;
        bool known = false;
        for (const Row& row : rows)
            if (std::abs(row.r - r) <= select::kRowTolerance) known = true;
        if (known) continue;
        Row row{r, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        // The row's width takes in all text glyphs on that baseline, stacked or not.
        for (const auto& h : text) {
            if (std::abs(h.y + line.baseline - r) > select::kRowTolerance) continue;
            row.left = std::min(row.left, extent(h).lo);
            row.right = std::max(row.right, extent(h).hi);
        }
        rows.push_back(row);
    }
    std::optional<double> best;
    for (const Row& row : rows) {
        // Both bounds shift left by 0.01, so a caret at the row's left edge counts as inside
        // despite rounding, and one at its right edge does not.
        if (!(row.left - 0.01 <= x && x < row.right - 0.01)) continue;
        if (up) {
            if (row.r < y - 0.25 && (!best || row.r >= *best)) best = row.r;
        } else {
            if (row.r > y + 0.25 && (!best || row.r < *best)) best = row.r;
        }
    }
    return best;
}

}  // namespace velmora_compose
