/*
 * Cuts a path into the pieces that a dash pattern leaves of it, and keeps recent results for
 * reuse. `dash` checks the pattern, bounds the work and hands the segments, one sub-path at a
 * time, to DashCutter, which walks them by arc length. DashMemo stands in front of this: a hash
 * finds a candidate and a comparison of the whole input confirms it. Its entries carry the number
 * of the recording that last used them, so next_recording must be called between recordings to let
 * old ones go.
 */
#include "render/raster/dash.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace velmora_render::raster {

namespace {

using velmora_geom::BezierPath;
using velmora_geom::CubicBez;
using velmora_geom::Line;
using velmora_geom::PathEl;
using velmora_geom::PathSegment;
using velmora_geom::Point;
using velmora_geom::QuadBez;

// Pattern entries at even indices draw and those at odd indices are gaps, so the pattern needs an
// even count. The pattern starts afresh at the offset for each sub-path, while `pieces` and `out`
// run on over the whole path.
struct DashCutter {
    std::vector<double> pattern;
    double period = 0.0;
    double offset = 0.0;
    double accuracy = 0.0;
    std::size_t pieces = 0;
    BezierPath out;

    // Where in the pattern a sub-path starts.
    void start(std::size_t& index, double& left) const {
        // fmod keeps the sign of the offset, hence the correction. With pattern {4, 2} and offset
        // −1, `into` becomes 5, passes the 4 and stops in the gap with 1 left.
        double into = std::fmod(offset, period);
        if (into < 0.0) into += period;
        index = 0;
        while (into >= pattern[index] && pattern[index] > 0.0) {
            into -= pattern[index];
            index = (index + 1) % pattern.size();
        }
        left = pattern[index] - into;
    }

    // Cuts one sub-path; false when too many dashes arise.
    bool cut(const std::vector<PathSegment>& segments, bool closed) {
        if (segments.empty()) return true;
        std::size_t index = 0;
        double left = 0.0;
        start(index, left);
        std::vector<BezierPath> dashes;
        BezierPath current;
        bool open = false;
        bool first_from_start = index % 2 == 0;
        for (const PathSegment& seg : segments) {
            const double length = seg.arclen(accuracy);
            // This drops the sub-path with the dashes cut from it so far, as `out` receives them
            // only at the end; the rest of the path goes on.
            if (!std::isfinite(length)) return true;
            double at = 0.0;
            // Each turn uses up the rest of the pattern entry or of the segment, whichever is
            // shorter. A line of length 10 under {4, 2} gives dashes 0 to 4 and 6 to 10.
            for (;;) {
                const bool on = index % 2 == 0;
                const double step = std::min(left, length - at);
                if (on) {
                    // A dash that runs on from the previous segment is still open and continues
                    // without a new move.
                    if (!open) {
                        const double t0 = seg.inv_arclen(at, accuracy);
                        current.move_to(seg.eval(t0));
                        open = true;
                    }
                    if (step > 0.0) {
                        const double t0 = seg.inv_arclen(at, accuracy);
                        // At the segment's end the parameter is set to exactly 1, so rounding
                        // leaves no gap before the next segment.
                        const double t1 = at + step >= length ? 1.0 : seg.inv_arclen(at + step, accuracy);
                        current.push_segment(seg.subsegment(t0, t1));
                    }
                }
                at += step;
                left -= step;
                if (left > 0.0) break;  // the entry runs on into the next segment
                if (on) {
                    if (current.size() == 1) current.line_to(current[0].p[0]);  // a dot
                    dashes.push_back(std::move(current));
                    current = BezierPath{};
                    open = false;
                    // The count covers the whole path, not one sub-path, and backs up the estimate
                    // made in `dash`.
                    if (++pieces > kMaxDashes) return false;
                }
                index = (index + 1) % pattern.size();
                left = pattern[index];
                // An entry of length zero falling on the segment's end is handled here, at that
                // point; a longer one waits for the next segment.
                if (at >= length && left > 0.0) break;
            }
        }
        if (open) {
            // A closed outline never interrupted stays closed. Otherwise the last dash ends
            // at the start, capped there as the first dash is: PDF viewers do not join the
            // two across the start of the outline.
            if (closed && first_from_start && dashes.empty()) current.close_path();
            if (current.size() == 1) current.line_to(current[0].p[0]);
            dashes.push_back(std::move(current));
        }
        for (const BezierPath& d : dashes) out.extend(d);
        return true;
    }
};

}  // namespace

std::optional<BezierPath> dash(const BezierPath& path, std::span<const double> pattern, double offset,
                               double accuracy) {
    DashCutter cutter;
    for (double d : pattern) {
        if (!std::isfinite(d) || d < 0.0) return std::nullopt;
        cutter.pattern.push_back(d);
    }
    // An odd pattern is repeated so that drawing and gaps swap the second time round: {1, 2, 3}
    // becomes {1, 2, 3, 1, 2, 3}. The copy comes from the caller's span, because a vector must not
    // insert a range of itself.
    if (cutter.pattern.size() % 2 == 1) cutter.pattern.insert(cutter.pattern.end(), pattern.begin(), pattern.end());
    for (double d : cutter.pattern) cutter.period += d;
    // A period of zero would never advance along the path.
    if (cutter.pattern.empty() || !(cutter.period > 0.0) || !std::isfinite(cutter.period)) return std::nullopt;
    cutter.offset = std::isfinite(offset) ? offset : 0.0;
    cutter.accuracy = accuracy > 0.0 ? accuracy : 1e-3;

    // Bound the work before cutting: every repeat of the pattern gives at most
    // one dash per entry.
    double total = 0.0;
    for (const PathSegment& seg : path.segments()) total += seg.arclen(cutter.accuracy);
    // A length of 100 under {4, 2} gives floor(16.7) + 1 = 17 repeats of 2 entries, so an estimate
    // of 34.
    if (!std::isfinite(total) ||
        (std::floor(total / cutter.period) + 1.0) * double(cutter.pattern.size()) > double(kMaxDashes)) {
        return std::nullopt;
    }

    std::vector<PathSegment> segments;
    Point start{};
    Point current{};
    bool closed = false;
    auto flush = [&]() {
        const bool ok = cutter.cut(segments, closed);
        segments.clear();
        closed = false;
        return ok;
    };
    for (const PathEl& el : path) {
        switch (el.kind) {
            case PathEl::Kind::MoveTo:
                // A move ends the sub-path before it as an open one; with no segments gathered,
                // the cut does nothing.
                if (!flush()) return std::nullopt;
                start = current = el.p[0];
                break;
            case PathEl::Kind::LineTo:
                segments.emplace_back(Line{current, el.p[0]});
                current = el.p[0];
                break;
            case PathEl::Kind::QuadTo:
                segments.emplace_back(QuadBez{current, el.p[0], el.p[1]});
                current = el.p[1];
                break;
            case PathEl::Kind::CurveTo:
                segments.emplace_back(CubicBez{current, el.p[0], el.p[1], el.p[2]});
                current = el.p[2];
                break;
            case PathEl::Kind::ClosePath:
                // A path already back at its start needs no closing line, which would have no
                // length.
                if (current != start) segments.emplace_back(Line{current, start});
                closed = true;
                if (!flush()) return std::nullopt;
                // Elements that follow a close without a move continue from the start point.
                current = start;
                break;
        }
    }
    // The last sub-path has no move after it to set off its cut.
    if (!flush()) return std::nullopt;
    return std::move(cutter.out);
}

// Mixes the bits of the whole input, unused point slots included, just as same_input compares
// them. Different inputs can share a key, so a match needs that comparison too.
std::uint64_t DashMemo::key_of(const BezierPath& path, std::span<const double> pattern, double offset,
                               double accuracy) {
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    const auto mix = [&h](std::uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 0xff51afd7ed558ccdull;
    };
    for (const PathEl& el : path) {
        mix(static_cast<std::uint64_t>(el.kind));
        for (const Point& p : el.p) {
            mix(std::bit_cast<std::uint64_t>(p.x));
            mix(std::bit_cast<std::uint64_t>(p.y));
        }
    }
    mix(pattern.size());
    for (double d : pattern) mix(std::bit_cast<std::uint64_t>(d));
    mix(std::bit_cast<std::uint64_t>(offset));
    mix(std::bit_cast<std::uint64_t>(accuracy));
    return h;
}

bool DashMemo::same_input(const Entry& entry, const BezierPath& path, std::span<const double> pattern, double offset,
                          double accuracy) {
    // To the bit: −0 and 0 differ, a NaN matches itself.
    const auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
    // The lengths are compared first, since the loop below indexes both paths by the size of one.
    if (!same(entry.offset, offset) || !same(entry.accuracy, accuracy) || entry.path.size() != path.size() ||
        !std::ranges::equal(entry.pattern, pattern, same)) {
        return false;
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
        const PathEl& a = entry.path[i];
        const PathEl& b = path[i];
        if (a.kind != b.kind) return false;
        for (std::size_t k = 0; k < a.p.size(); ++k) {
            if (!same(a.p[k].x, b.p[k].x) || !same(a.p[k].y, b.p[k].y)) return false;
        }
    }
    return true;
}

std::optional<BezierPath> DashMemo::dashed(const BezierPath& path, std::span<const double> pattern, double offset,
                                           double accuracy) {
    const std::uint64_t key = key_of(path, pattern, offset, accuracy);
    const auto found = entries_.find(key);
    if (found != entries_.end() && same_input(found->second, path, pattern, offset, accuracy)) {
        // Marking the entry as used keeps it through the next call of next_recording.
        found->second.used = recording_;
        return found->second.dashes;
    }
    // A refusal is stored as well, so a stroke that needs too many dashes is not measured again
    // each time.
    std::optional<BezierPath> dashes = dash(path, pattern, offset, accuracy);
    // A different stroke of the same key takes the place of the one kept.
    entries_.insert_or_assign(key, Entry{path, std::vector<double>(pattern.begin(), pattern.end()), offset, accuracy,
                                         dashes, recording_});
    return dashes;
}

void DashMemo::next_recording() {
    // An entry last used in recording 5 survives the call that ends 5; if recording 6 does not use
    // it, the call ending 6 removes it. The number must go up only after this test.
    std::erase_if(entries_, [this](const auto& entry) { return entry.second.used < recording_; });
    ++recording_;
}

}  // namespace velmora_render::raster
