// The animated pictures around the product mark: the timing of the build-up,
// the banner of dialogs (a rounded background, a slowly turning lattice of
// star outlines, a hairline with a travelling highlight, the mark in the
// middle) and the mark with the product title for the start-up splash. Every
// picture is a function of the time it is given; nothing is kept between frames.
#pragma once

#include <cstddef>
#include <vector>

#include "tarq-art/vector.hpp"
#include "tarq-splash/splash.hpp"

struct ImDrawList;

namespace tarq_art {

inline constexpr float kLatticeStep = 96;
inline constexpr int kLatticeMostHalf = 32;

// The frame of `shape_count` shapes at `t` seconds: outlines drawn in over
// 0.9 s each, staggered across 0.3 s, fills following from 0.9 s, all
// complete at 1.75 s; the lattice turns once every 64 s and the highlight
// sweeps every 4 s. Reduced motion: the complete, still picture.
[[nodiscard]] HeaderFrame header_frame(std::size_t shape_count, bool reduce_motion, double t);

// How many lattice steps the banner draws on each side of its centre for a
// width × height banner (at most 32).
[[nodiscard]] int lattice_half(float width, float height);

// The outline of an eight-pointed star around (cx, cy), closed.
[[nodiscard]] std::vector<Point> star(float cx, float cy, float spin);

class Header {
public:
    explicit Header(vector::Mark mark) : mark_(std::move(mark)) {}
    // Paints the banner over `rect` at `t` seconds since it appeared.
    void paint_rect(ImDrawList& draw, const kit::Rect& rect, bool reduce_motion, double t) const;
    void paint_rect(ImDrawList& draw, const kit::Rect& rect, bool reduce_motion, double t,
                    const ArtStyle& style) const;
    [[nodiscard]] const vector::Mark& mark() const { return mark_; }

private:
    vector::Mark mark_;
};

class SplashArt {
public:
    explicit SplashArt(vector::Mark mark) : mark_(std::move(mark)) {}
    // Paints the mark and the title; answers the title's rectangle.
    kit::Rect paint(ImDrawList& draw, const tarq_splash::ArtPaint& art) const;
    [[nodiscard]] const vector::Mark& mark() const { return mark_; }

private:
    vector::Mark mark_;
};

// The splash's progress for an elapsed time and a hold time: the hold is
// capped at 1.4 s (a hold that is not finite and positive counts as 1.4 s)
// and a negative or non-finite elapsed time counts as 0.
[[nodiscard]] double splash_progress(double elapsed, double hold);

// x² (3 − 2x).
[[nodiscard]] double smoothstep(double x);

}  // namespace tarq_art
