/*
 * Draws patterned strokes by building a helper path and passing it to `stroke`. Wavy and hashed
 * strokes place their points from evenly spaced samples gathered by `collect`, and fall back to a
 * plain stroke if that walk is capped. Striped strokes instead shift the path sideways with
 * `offset_path`, once per band, and append the outlines one after another.
 */
#include "geom/stroke_style.hpp"

#include <cmath>
#include <numbers>

#include "geom/stroke.hpp"

namespace velmora_geom::stroke_style {

namespace {

constexpr double kStyleArcAccuracy = 0.001;
constexpr double kMinSegment = 1e-9;
constexpr double kMiterLimit = 4.0;

enum class Walk { Complete, Capped };

// Collects samples into `out`; Capped when the limit stopped the walk.
Walk collect(const BezierPath& path, double spacing, std::size_t limit, std::vector<Sample>& out) {
    if (!(spacing > 0.0)) return Walk::Complete;
    // Distance from the start of the current segment to the next sample, carried across segments.
    // With spacing 4 and a segment of length 10, samples fall at 0, 4 and 8, d reaches 12, and the
    // next segment's first sample is at 2.
    double d = 0.0;
    for (const PathSegment& seg : path.segments()) {
        const double length =
            seg.is_line() ? distance(seg.start(), seg.end()) : seg.arclen(kStyleArcAccuracy);
        if (!std::isfinite(length) || length < kMinSegment) continue;
        while (d <= length) {
            if (out.size() >= limit) return Walk::Capped;
            const double t = seg.is_line() ? d / length : seg.inv_arclen(d, kStyleArcAccuracy);
            const Point der = seg.deriv(t);
            const double speed = der.hypot();
            // A point without a usable tangent is left out, but the distance still advances.
            if (speed > 1e-12) out.push_back({seg.eval(t), der / speed});
            const double next = d + spacing;
            if (next == d) return Walk::Capped;  // the spacing vanishes against d
            d = next;
        }
        d -= length;
    }
    return Walk::Complete;
}

StrokeStyle style(double width, Join join, Cap cap) { return {width, join, cap, cap, kMiterLimit}; }

// What wavy and hashed draw when the path is too long for their pattern.
BezierPath plain_stroke(const BezierPath& path, double weight, double tolerance) {
    return stroke(path, style(weight, Join::Miter, Cap::Butt), tolerance);
}

}  // namespace

BezierPath offset_path(const BezierPath& path, double offset, double tolerance) {
    // Only here do closes and separate sub-paths survive; below, everything becomes one open
    // chain.
    if (std::abs(offset) < 1e-9) return path;
    BezierPath result;
    BezierPath piece;
    for (const PathSegment& seg : path.segments()) {
        const CubicBez c = seg.to_cubic();
        if (distance(c.p3, c.p0) <= 1e-9 && distance(c.p1, c.p0) <= 1e-9) continue;
        piece.clear();
        // The sign flips because `offset_cubic` moves along (−ty, tx): for tangent (1, 0), an
        // offset of 3 moves the path by (0, −3).
        offset_cubic(c, -offset, tolerance, piece);
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const PathEl& el = piece[i];
            if (i == 0 && !result.empty() && el.kind == PathEl::Kind::MoveTo) {
                result.line_to(el.p[0]);
            } else {
                result.push(el);
            }
        }
    }
    return result;
}

std::vector<Sample> samples(const BezierPath& path, double spacing) {
    std::vector<Sample> out;
    collect(path, spacing, kMaxSamples, out);
    return out;
}

BezierPath wavy(const BezierPath& path, double weight, double tolerance) {
    const double wavelength = std::fmax(4.0 * weight, 2.0);
    std::vector<Sample> list;
    if (collect(path, wavelength / 16.0, kMaxSamples, list) == Walk::Capped) {
        return plain_stroke(path, weight, tolerance);
    }
    BezierPath line;
    line.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Sample& s = list[i];
        // Sixteen samples make one wavelength, so the index alone gives the phase: i = 4 is the
        // first crest, at 0.33·weight.
        const double a = std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 16.0) * 0.33 * weight;
        const Point p = s.point + a * turn_90(s.tangent);
        if (i == 0) {
            line.move_to(p);
        } else {
            line.line_to(p);
        }
    }
    // Half of this line's width plus the amplitude, 0.167 + 0.33, keeps the wave within about half
    // the weight on either side.
    return stroke(line, style(weight / 3.0, Join::Round, Cap::Round), tolerance);
}

BezierPath hashed(const BezierPath& path, double weight, double tolerance) {
    std::vector<Sample> list;
    if (collect(path, std::fmax(0.6 * weight, 1.0), kMaxSamples, list) == Walk::Capped) {
        return plain_stroke(path, weight, tolerance);
    }
    const double h = 0.5 * weight;
    BezierPath hashes;
    hashes.reserve(2 * list.size());
    for (const Sample& s : list) {
        const Point n = turn_90(s.tangent);
        // Each hash is a sub-path of its own, so `stroke` gives it two butt caps and the join
        // style never applies.
        hashes.move_to(s.point - h * n);
        hashes.line_to(s.point + h * n);
    }
    return stroke(hashes, style(std::fmax(0.18 * weight, 0.25), Join::Round, Cap::Butt), tolerance);
}

BezierPath stripes(const BezierPath& path, std::span<const Band> bands, double weight, double tolerance) {
    BezierPath result;
    for (const Band& band : bands) {
        if (!(band.width > 0.0)) continue;
        // Distance from the path to the band's centre. For weight 10, a band from 0 of width 0.25
        // gives 3.75 and is stroked 2.5 wide, covering 5 down to 2.5.
        const double offset = (0.5 - band.start - band.width * 0.5) * weight;
        const BezierPath moved = offset_path(path, offset, tolerance);
        result.extend(stroke(moved, style(band.width * weight, Join::Miter, Cap::Butt), tolerance));
    }
    return result;
}

}  // namespace velmora_geom::stroke_style
