/*
 * Turns glyphs into y-down paths and caches them for sharing. HarfBuzz draws a glyph through a
 * table of callbacks into a guarded pen, which appends to the path being built. When glyph 0 comes
 * out empty, a hollow box sized from the face's metrics takes its place, and the result is stored
 * under the face and glyph.
 */
#include "fonts/outline.hpp"

#include <cmath>
#include <new>

#include <hb.h>

#include "fonts/fontdb.hpp"

namespace velmora_fonts::fontdb {

namespace {

// A pen that stops taking elements after a failed allocation: nothing may be thrown
// through the reader's callbacks.
struct SafePen {
    FlipPen pen;
    // Stays set for the rest of the glyph, so nothing is appended after a dropped element.
    bool failed = false;
    template <class F>
    void run(F&& f) noexcept {
        if (failed) return;
        try {
            f(pen);
        } catch (...) {
            failed = true;
        }
    }
};

hb_draw_funcs_t* flip_pen_funcs() {
    // Built once, on first use, and then shared by all calls. The lambdas capture nothing, so they
    // convert to the plain function pointers HarfBuzz takes; the pen arrives as the draw data p.
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            f, [](hb_draw_funcs_t*, void* p, hb_draw_state_t*, float x, float y, void*) {
                static_cast<SafePen*>(p)->run([&](FlipPen& pen) { pen.move_to(x, y); });
            },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            f, [](hb_draw_funcs_t*, void* p, hb_draw_state_t*, float x, float y, void*) {
                static_cast<SafePen*>(p)->run([&](FlipPen& pen) { pen.line_to(x, y); });
            },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(
            f, [](hb_draw_funcs_t*, void* p, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
                static_cast<SafePen*>(p)->run([&](FlipPen& pen) { pen.quad_to(cx, cy, x, y); });
            },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(
            f,
            [](hb_draw_funcs_t*, void* p, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
               float y, void*) {
                static_cast<SafePen*>(p)->run([&](FlipPen& pen) { pen.curve_to(c1x, c1y, c2x, c2y, x, y); });
            },
            nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(
            f, [](hb_draw_funcs_t*, void* p, hb_draw_state_t*, void*) {
                static_cast<SafePen*>(p)->run([](FlipPen& pen) { pen.close(); });
            },
            nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

}  // namespace

Outline font_outline(const FontFace& face, std::uint32_t glyph) {
    Outline path;
    if (glyph >= face.glyph_count()) return path;
    SafePen pen{FlipPen(path)};
    hb_font_get_glyph_shape(face.shaper_instance(), glyph, flip_pen_funcs(), &pen);
    return path;
}

std::optional<Outline> FontDb::missing_box(const FontFace& face) {
    if (!font_outline(face, 0).empty()) return std::nullopt;
    const double u = face.units_per_em;
    const double advance = face.advance(0);
    const double w = advance > 0 && std::isfinite(advance) ? advance : 0.5 * u;
    const double h = face.cap_height > 0 && std::isfinite(face.cap_height) ? face.cap_height : 0.7 * u;
    // Twice the thickness is at most 0.4w and 0.5h, less than the box's 0.8w by h, so the hole
    // stays open. With u = 1000, w = 500 and h = 700, t is min(50, 100, 175) = 50.
    const double t = std::min({0.05 * u, 0.2 * w, 0.25 * h});
    const double x0 = 0.1 * w;
    const double x1 = 0.9 * w;
    Outline box;
    box.move_to({x0, -h});
    box.line_to({x1, -h});
    box.line_to({x1, 0});
    box.line_to({x0, 0});
    box.close_path();
    // The inner contour runs the opposite way round to the outer one, so it cuts a hole under the
    // nonzero fill rule as well as under even-odd.
    box.move_to({x0 + t, -h + t});
    box.line_to({x0 + t, -t});
    box.line_to({x1 - t, -t});
    box.line_to({x1 - t, -h + t});
    box.close_path();
    return box;
}

OutlinePtr FontDb::outline(const FontFace& face, std::uint32_t glyph) {
    // Face id in the upper 32 bits, glyph in the lower: face 2, glyph 5 gives 0x200000005.
    const std::uint64_t key = (std::uint64_t{face.id} << 32) | glyph;
    {
        std::lock_guard lock(outlines_lock_);
        if (const auto it = outlines_.find(key); it != outlines_.end()) return it->second;
    }
    // Drawn without the lock, so other threads can use the cache meanwhile. Two threads may draw
    // the same glyph; the later entry replaces the earlier, and both results stay valid through
    // their shared pointers.
    Outline path = font_outline(face, glyph);
    if (glyph == 0 && path.empty()) {
        if (auto box = missing_box(face)) path = std::move(*box);
    }
    auto shared = std::make_shared<const Outline>(std::move(path));
    std::lock_guard lock(outlines_lock_);
    // Clearing drops only the cache's references; outlines already handed out live on with their
    // holders.
    if (outlines_.size() >= kMaxCachedOutlines) outlines_.clear();
    outlines_[key] = shared;
    return shared;
}

std::size_t FontDb::cached_outline_count() const {
    std::lock_guard lock(outlines_lock_);
    return outlines_.size();
}

}  // namespace velmora_fonts::fontdb
