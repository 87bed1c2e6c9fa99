// The icon catalogue: every name `icons::paint` draws, with its drawing on the
// 20 × 20 grid. Families share base drawings; aliases share one function.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>
#include <unordered_map>

#include "ui/icons.hpp"

namespace velmora_ui::icons {
namespace {

using Draw = void (*)(Pen&);

// Reds fixed in the catalogue, so the slash of "none" (this one) and of "default-colors" (the
// next) stays red whatever colour the caller paints with.
constexpr Color32 kIconRed{230, 40, 40, 255};
constexpr Color32 kIconProxyRed{230, 30, 30, 255};

// --- shared pieces ----------------------------------------------------------

void cat_hline(Pen& p, float y, float x0, float x1) { p.line({{x0, y}, {x1, y}}); }

// A line in a fixed colour and width, whatever the pen says.
void cat_fixed_line(Pen& p, Pt a, Pt b, float width, Color32 colour) {
    // `fixed` is a separate pen, so the width set on it never reaches `p`. "default-colors" relies
    // on this: after its red slash it goes on drawing an outline with `p` at its own width and
    // colour.
    Pen fixed = p.in(colour);
    fixed.width = width;
    fixed.line({a, b});
}

// The caller gives the three corners, because the marker's place differs from icon to icon; in its
// uses here it points downwards beside the main drawing.
void cat_dropdown_marker(Pen& p, Pt a, Pt b, Pt c) { p.fill(a, b, c); }

// --- base drawings of the families ------------------------------------------

void cat_align(Pen& p, const std::array<std::array<float, 2>, 4>& x) {
    // The rows are 3.7 units apart. Each entry of `x` is the {start, end} of one row from top to
    // bottom, so an alignment is told only by which ends line up: {3, 14}, {3, 17}, {3, 12}, {3,
    // 16} share their start and read as flush left.
    static constexpr std::array<float, 4> kY{4.5F, 8.2F, 11.9F, 15.6F};
    for (std::size_t i = 0; i < 4; ++i) cat_hline(p, kY[i], x[i][0], x[i][1]);
}

// Five rows at y = 4, 7, 10, 13 and 16, each from its {start, end} in `x`. The width is set on the
// caller's pen and stays there, so the spine lines that two of the icons add afterwards are drawn
// at 1.1 as well.
void cat_palign(Pen& p, const std::array<std::array<float, 2>, 5>& x) {
    p.width = 1.1F;
    for (std::size_t i = 0; i < 5; ++i) cat_hline(p, 4.0F + 3.0F * static_cast<float>(i), x[i][0], x[i][1]);
}

// `g0` to `g1` is the guide the two bars are aligned to; `a` and `b` are {left, top, right,
// bottom}. The coordinates must agree between them: for "objalign-left" the guide stands at x = 4
// and both bars start at 4, while their right ends differ (15 and 11).
void cat_objalign(Pen& p, Pt g0, Pt g1, std::array<float, 4> a, std::array<float, 4> b) {
    p.line({g0, g1});
    p.frect(a[0], a[1], a[2], a[3]);
    p.frect(b[0], b[1], b[2], b[3]);
}

// `lefts` holds the left edges of three bars, each 1.8 wide, inside a container that spans 1.5 to
// 18.5. An edge above 16.7 would push its bar through the right side; the largest one used is 16,
// which ends at 17.8.
void cat_flex(Pen& p, std::array<float, 3> lefts) {
    p.rect(1.5F, 6, 18.5F, 14);
    for (float x : lefts) p.frect(x, 7.5F, x + 1.8F, 12.5F);
}

// Two text lines above and two below, leaving the band from y = 5.5 to 14.5 free for the object
// that the text runs around. What is drawn in that band is what tells the wrap icons apart.
void cat_wrap_lines(Pen& p) {
    for (float y : {3.0F, 5.5F, 14.5F, 17.0F}) cat_hline(p, y, 3, 17);
}
// Short pieces of a text line at mid height, left and right of the object. They leave x = 5.5 to
// 14.5 open, so an object up to 9 units wide fits between them.
void cat_wrap_stubs(Pen& p) {
    p.line({{3, 10}, {5.5F, 10}});
    p.line({{14.5F, 10}, {17, 10}});
}

// The anchor is fixed at (10, 8), and both outlines pass through it. `handles` are the far ends of
// the direction lines, absolute on the grid and not relative to the anchor; an empty list leaves
// just the path and its anchor.
void cat_point(Pen& p, bool curve, std::initializer_list<Pt> handles) {
    if (curve) {
        p.line({{3, 16}, {5.5F, 11.5F}, {10, 8}, {14.5F, 11.5F}, {17, 16}});
    } else {
        p.line({{3, 16}, {10, 8}, {17, 16}});
    }
    for (const Pt& h : handles) {
        p.line({{10, 8}, h});
        p.fcircle(h.x, h.y, 1.4F);
    }
    // A 3 × 3 square centred on the anchor, drawn last so that it covers the place where the path
    // and the handle lines meet.
    p.frect(8.5F, 6.5F, 11.5F, 9.5F);
}

// The horizontal guides stop at x = 14 while the vertical ones run the full height, which leaves
// the lower right area clear. "guides-lock" and "guides-smart" put their badges there.
void cat_guides(Pen& p) {
    p.line({{6, 2}, {6, 18}});
    p.line({{10, 2}, {10, 18}});
    p.line({{2, 7}, {14, 7}});
    p.line({{2, 12}, {14, 12}});
}

// Call this after the frame's outline: it lowers the width on the caller's pen and does not
// restore it, so an outline drawn later would come out thin too.
void cat_placeholder_cross(Pen& p) {
    p.width = 1.0F;
    p.line({{5, 6}, {15, 14}});
    p.line({{15, 6}, {5, 14}});
}

// Corners clockwise from the top, since y grows downwards. At namespace scope the array behind the
// list lives as long as the program, so `draw_tool_polygon` can pass it on at any time.
constexpr std::initializer_list<Pt> kPentagon{{10, 3}, {17, 8}, {14.5F, 16.5F}, {5.5F, 16.5F}, {3, 8}};

// --- generated outlines -------------------------------------------------------

void cat_rotate(Pen& p, bool mirrored) {
    // Mirroring reflects x about the middle of the grid, x = 10, and leaves y alone: 16 becomes 4.
    const auto mx = [&](float x) { return mirrored ? 20 - x : x; };
    if (mirrored) {
        // Written out instead of going through `mx`: mirroring 3 and 11 would give 17 and 9, with
        // left and right exchanged. Here the smaller x stays first, as in the other branch.
        p.rect(9, 9, 17, 17);
    } else {
        p.rect(3, 9, 11, 17);
    }
    std::array<Pt, 12> arc{};
    for (std::size_t i = 0; i < arc.size(); ++i) {
        // `t` falls from pi to 0 in 11 equal steps, so the arc runs from (6, 9) over the top to
        // (16, 9). The sine is subtracted because y grows downwards. The divisor must stay one
        // less than the number of points, or the arc would miss its end.
        const float t = (1.0F - static_cast<float>(i) / 11.0F) * std::numbers::pi_v<float>;
        arc[i] = {mx(11 + 5 * std::cos(t)), 9 - 5 * std::sin(t)};
    }
    p.line(arc);
    // The arrowhead points down, with its tip at (16, 9.5), half a unit beyond the end of the arc.
    // Mirrored, the tip is at (4, 9.5).
    p.line({{mx(14), 7}, {mx(16), 9.5F}, {mx(18), 7}});
}

// A circle of radius 6.5 about (10, 10.5), left open at the top by `gap` radians. `gap` has to
// stay below a full turn; beyond that the sweep would change direction.
void cat_path_circle(Pen& p, float gap) {
    std::array<Pt, 29> points{};
    const float pi = std::numbers::pi_v<float>;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The angle runs from gap/2 − pi/2 to 3pi/2 − gap/2, and −pi/2 is the top because y grows
        // downwards. With a gap of 0.9 the ends are near (12.8, 4.6) and (7.2, 4.6). With 0 the
        // last of the 29 points falls on the first, at (10, 4), so the open line looks closed.
        const float t = static_cast<float>(i) * (2 * pi - gap) / 28.0F + (gap / 2 - pi / 2);
        points[i] = {10 + 6.5F * std::cos(t), 10.5F + 6.5F * std::sin(t)};
    }
    p.line(points);
}

// The rectangle (3, 5)–(17, 15) with quarter arcs of radius 3.5 about the given centres.
void cat_rounded(Pen& p, const std::array<Pt, 4>& centres, bool concave) {
    // Four corners of seven points each. The size, the bound of the inner loop and the divisor 12
    // belong together: more steps without a larger array would write past its end.
    std::array<Pt, 28> points{};
    const float pi = std::numbers::pi_v<float>;
    // Clockwise from (3, 8.5): start angles of the corners (top-left, top-right, bottom-right, bottom-left).
    static constexpr std::array<float, 4> kConvexStart{1.0F, 1.5F, 0.0F, 0.5F};
    // In units of pi, in the same corner order as the convex table. Each arc starts where the
    // convex one does: top-left, about (3, 5) at 0.5 pi, gives (3, 8.5), which is also the convex
    // start about (6.5, 8.5) at 1.0 pi.
    static constexpr std::array<float, 4> kConcaveStart{0.5F, 1.0F, 1.5F, 2.0F};
    std::size_t n = 0;
    for (std::size_t corner = 0; corner < 4; ++corner) {
        // Both ends are included, so six steps of pi/12 make a quarter turn. The straight sides
        // need no points of their own, because they are the joins between the end of one arc and
        // the start of the next.
        for (int i = 0; i <= 6; ++i) {
            float angle = 0;
            if (concave) {
                // Concave: the arc runs backwards about the rectangle's own corner.
                angle = (kConcaveStart[corner] - static_cast<float>(i) / 12.0F) * pi;
            } else {
                // Convex: a rising angle moves clockwise on the screen because y grows downwards.
                // Top-left goes from (3, 8.5) at 1.0 pi to (6.5, 5) at 1.5 pi.
                angle = (kConvexStart[corner] + static_cast<float>(i) / 12.0F) * pi;
            }
            points[n++] = {centres[corner].x + 3.5F * std::cos(angle), centres[corner].y + 3.5F * std::sin(angle)};
        }
    }
    // Closing the outline draws the left side, from the last point (3, 11.5) back to the first (3,
    // 8.5).
    p.closed(points);
}

// Six strips of 2.33 units fill the box from x = 3 to 16.98, just inside the right side at 17. The
// colour factor rises in equal steps from about 0.14 for the first strip to about 0.96 for the
// last, so it stays below 1.
void cat_gradient_box(Pen& p) {
    for (int i = 0; i < 6; ++i) {
        const float x0 = 3 + 2.33F * static_cast<float>(i);
        const float factor = (30.0F + 35.0F * static_cast<float>(i)) / 255.0F * 1.2F;
        p.in(scaled(p.colour, factor)).frect(x0, 4, x0 + 2.33F, 16);
    }
    // The outline comes after the strips, so they do not cover the inner half of its line.
    p.rect(3, 4, 17, 16);
}

// --- drawings shared by aliases --------------------------------------------------

void draw_tool_line(Pen& p) { p.line({{4, 16}, {16, 4}}); }
// Also the whole of "screen-normal" and the base of "tool-rect-frame", so a change here shows in
// those icons too.
void draw_tool_rect(Pen& p) { p.rect(3, 4, 17, 16); }
void draw_tool_ellipse(Pen& p) { p.ellipse(7, 6); }
void draw_tool_polygon(Pen& p) { p.closed(kPentagon); }
// The nib reaches no further right than x = 14.5, which leaves the upper right corner free for the
// plus and minus signs of "tool-pen-add" and "tool-pen-delete". "tool-anchor" uses the same
// drawing unchanged.
void draw_tool_pen(Pen& p) {
    p.closed({{10, 2.5F}, {14.5F, 11}, {12, 15}, {8, 15}, {5.5F, 11}});
    p.line({{10, 2.5F}, {10, 9.5F}});
    p.fcircle(10, 10.5F, 1.1F);
    p.line({{8, 15}, {8, 18}, {12, 18}, {12, 15}});
}
// "tool-smooth" and "tool-erase" point here as well, so the three tools look alike.
void draw_tool_pencil(Pen& p) {
    p.closed({{4, 16}, {5, 12}, {14, 3}, {17, 6}, {8, 15}});
    p.line({{12, 5}, {15, 8}});
}
void draw_tool_type_path(Pen& p) {
    p.line({{7, 2.5F}, {13, 2.5F}});
    p.line({{10, 2.5F}, {10, 9}});
    p.line({{2, 17}, {6, 12.5F}, {10, 16}, {14, 11.5F}, {18, 15}});
}
void draw_tool_collector(Pen& p) {
    p.line({{3, 9}, {3, 17}, {17, 17}, {17, 9}});
    p.line({{10, 2}, {10, 13}});
    p.line({{6.5F, 9.5F}, {10, 13}, {13.5F, 9.5F}});
}
void draw_tool_gradient(Pen& p) { cat_gradient_box(p); }
void draw_tool_eyedropper(Pen& p) {
    p.closed({{3, 17}, {3, 15}, {10, 8}, {12, 10}, {5, 17}});
    p.line({{8.5F, 6.5F}, {13.5F, 11.5F}});
    p.fcircle(14, 6, 3);
}
// Each side of the 3 to 15 square gets four dashes, 1.8 long and 3 apart. `a` counts up from 3 and
// `b` down from 15, so each side starts on a corner and ends 1.2 short of the next one, the same
// gap as between dashes, and the pattern runs evenly around the square.
void draw_frame_dashed(Pen& p) {
    p.width = 1.0F;
    for (int k = 0; k < 4; ++k) {
        const float a = 3.0F + 3.0F * static_cast<float>(k);
        const float b = 15.0F - 3.0F * static_cast<float>(k);
        p.line({{a, 3}, {a + 1.8F, 3}});    // top, rightwards
        p.line({{15, a}, {15, a + 1.8F}});  // right, downwards
        p.line({{b, 15}, {b - 1.8F, 15}});  // bottom, leftwards
        p.line({{3, b}, {3, b - 1.8F}});    // left, upwards
    }
    // The square ends at 15 instead of 17 to make room for this marker below and to the right of
    // it.
    cat_dropdown_marker(p, {16, 17}, {19.5F, 17}, {17.75F, 19});
}
void draw_frame_options(Pen& p) {
    p.width = 1.1F;
    p.rect(3, 3, 17, 17);
    for (float y : {7.0F, 10.0F, 13.0F}) cat_hline(p, y, 6, 14);
}
// The complete drawing of "wrap-jump" and "wrap-next", and the base that "wrap-none" and
// "wrap-bbox" add to.
void draw_wrap_jump(Pen& p) {
    cat_wrap_lines(p);
    p.frect(7.5F, 7.5F, 12.5F, 12.5F);
}

// One catalogue row. `draw` is a plain function pointer, so a lambda in the catalogue cannot
// capture anything; all it needs has to come through the pen or be written in its body. `name` is
// a view and does not own its text, which is a literal here.
struct CatEntry {
    std::string_view name;
    Draw draw;
};

// The catalogue, family by family.
constexpr auto kCatalogue = std::to_array<CatEntry>({
    // Navigation and general interface.
    {"chevron-down", [](Pen& p) { p.line({{6, 8}, {10, 12}, {14, 8}}); }},
    {"chevron-left", [](Pen& p) { p.line({{12, 6}, {8, 10}, {12, 14}}); }},
    {"chevron-right", [](Pen& p) { p.line({{8, 6}, {12, 10}, {8, 14}}); }},
    {"double-chevron-left",
     [](Pen& p) {
         p.line({{10, 6}, {6, 10}, {10, 14}});
         p.line({{15, 6}, {11, 10}, {15, 14}});
     }},
    {"double-chevron-right",
     [](Pen& p) {
         p.line({{5, 6}, {9, 10}, {5, 14}});
         p.line({{10, 6}, {14, 10}, {10, 14}});
     }},
    {"first",
     [](Pen& p) {
         p.line({{5, 5}, {5, 15}});
         // The tip stops at x = 7, two units short of the bar at 5, so the two shapes stay apart.
         // "last" is the same drawing mirrored about x = 10.
         p.fill({15, 5}, {15, 15}, {7, 10});
     }},
    {"prev", [](Pen& p) { p.fill({13, 5}, {13, 15}, {6, 10}); }},
    {"next", [](Pen& p) { p.fill({7, 5}, {7, 15}, {14, 10}); }},
    {"last",
     [](Pen& p) {
         p.fill({5, 5}, {5, 15}, {13, 10});
         p.line({{15, 5}, {15, 15}});
     }},
    {"plus",
     [](Pen& p) {
         p.line({{10, 4}, {10, 16}});
         p.line({{4, 10}, {16, 10}});
     }},
    {"menu",
     [](Pen& p) {
         for (float y : {5.0F, 10.0F, 15.0F}) cat_hline(p, y, 3, 17);
     }},
    {"home",
     [](Pen& p) {
         p.closed({{3, 9}, {10, 3}, {17, 9}, {17, 17}, {3, 17}});
         p.rect(8, 11, 12, 17);
     }},
    {"search",
     [](Pen& p) {
         p.circle(8.5F, 8.5F, 5);
         p.line({{12.5F, 12.5F}, {17, 17}});
     }},
    {"share",
     [](Pen& p) {
         p.line({{10, 13}, {10, 3}});
         p.line({{6.5F, 6.5F}, {10, 3}, {13.5F, 6.5F}});
         p.line({{7, 9}, {4, 9}, {4, 17}, {16, 17}, {16, 9}, {13, 9}});
     }},
    {"trash",
     [](Pen& p) {
         p.line({{4, 5}, {16, 5}});
         p.closed({{5.5F, 5}, {6.5F, 17}, {13.5F, 17}, {14.5F, 5}});
         p.line({{8, 5}, {8.5F, 3}, {11.5F, 3}, {12, 5}});
     }},
    {"lock",
     [](Pen& p) {
         p.frect(5, 9, 15, 17);
         // The shackle starts and ends at y = 9, the top edge of the filled body, so no gap shows
         // between them.
         p.line({{7, 9}, {7, 6}, {8.5F, 4}, {11.5F, 4}, {13, 6}, {13, 9}});
     }},
    {"link",
     [](Pen& p) {
         p.rect(7, 2.5F, 13, 8);
         p.rect(7, 12, 13, 17.5F);
         p.line({{10, 6}, {10, 14}});
     }},
    {"link-broken",
     [](Pen& p) {
         p.rect(7, 2, 13, 7);
         p.rect(7, 13, 13, 18);
         p.line({{4, 16}, {16, 4}});
     }},
    {"grip",
     [](Pen& p) {
         for (float x : {8.0F, 12.0F})
             for (float y : {5.0F, 10.0F, 15.0F}) p.fcircle(x, y, 1.1F);
     }},
    {"eye",
     [](Pen& p) {
         p.closed({{2, 10}, {6, 6}, {10, 5}, {14, 6}, {18, 10}, {14, 14}, {10, 15}, {6, 14}});
         p.fcircle(10, 10, 2.5F);
     }},
    {"swap",
     [](Pen& p) {
         p.line({{5, 15}, {5, 8}, {8, 5}, {15, 5}});
         p.line({{12.5F, 2.5F}, {15, 5}, {12.5F, 7.5F}});
         p.line({{2.5F, 12.5F}, {5, 15}, {7.5F, 12.5F}});
     }},
    {"none",
     [](Pen& p) {
         p.rect(3, 3, 17, 17);
         // Drawn over the frame in its own red; the frame itself follows the caller's colour.
         cat_fixed_line(p, {3, 17}, {17, 3}, 1.6F, kIconRed);
     }},
    {"fx",
     [](Pen& p) {
         p.text("fx", 9, 10, 11);
         cat_dropdown_marker(p, {16, 15}, {19, 15}, {17.5F, 17});
     }},
    {"pilcrow-menu",
     [](Pen& p) {
         p.text("\xC2\xB6", 9, 10, 14);
         cat_dropdown_marker(p, {14, 15}, {17, 15}, {15.5F, 17});
     }},
    {"view-options",
     [](Pen& p) {
         p.width = 1.1F;
         for (float x : {5.0F, 8.33F, 11.67F, 15.0F}) p.line({{x, 3}, {x, 6}});
         p.line({{4, 9}, {4, 17}});
         p.line({{16, 9}, {16, 17}});
         // Dashes for the top and bottom edges, 2 units long. The last one starts at 14.5 and
         // would end at 16.5, so it is cut off at 16, where the right side stands.
         for (float y : {9.0F, 17.0F})
             for (float x : {4.0F, 7.5F, 11.0F, 14.5F}) cat_hline(p, y, x, std::min(x + 2.0F, 16.0F));
     }},
    {"corner",
     [](Pen& p) {
         // The handles are centred on the corners, so they reach 1.5 units beyond the frame, out
         // to 1.5 and 18.5 on the grid.
         p.width = 1.0F;
         p.rect(3, 3, 17, 17);
         for (float x : {3.0F, 17.0F})
             for (float y : {3.0F, 17.0F}) p.frect(x - 1.5F, y - 1.5F, x + 1.5F, y + 1.5F);
     }},
    {"default-colors",
     [](Pen& p) {
         // The order matters because the two swatches overlap between 8 and 12. The rear one, a
         // black ring around a grey middle, is finished with its outline first, and the white
         // front one then covers its corner. The fills keep their colours for every caller; only
         // the two outlines use the caller's.
         p.in({0, 0, 0, 255}).frect(8, 8, 19, 19);
         p.in({83, 83, 83, 255}).frect(11, 11, 16, 16);
         p.width = 1.2F;
         p.rect(8, 8, 19, 19);
         p.in({255, 255, 255, 255}).frect(1, 1, 12, 12);
         // The red slash comes before the front outline, so that the outline lies over the slash's
         // ends.
         cat_fixed_line(p, {1, 12}, {12, 1}, 1.2F, kIconProxyRed);
         p.rect(1, 1, 12, 12);
     }},
    {"fill-proxy", [](Pen& p) { p.frect(3, 3, 13, 13); }},
    {"opacity",
     [](Pen& p) {
         // The upper left corners of the filled cells of a 4 × 4 chequerboard. Each cell is 3.5
         // wide, so the four columns span 3 to 17 and meet the thin frame drawn afterwards
         // exactly.
         static constexpr std::array<Pt, 8> kSquares{
             {{3, 3}, {3, 10}, {6.5F, 6.5F}, {6.5F, 13.5F}, {10, 3}, {10, 10}, {13.5F, 6.5F}, {13.5F, 13.5F}}};
         for (const Pt& s : kSquares) p.frect(s.x, s.y, s.x + 3.5F, s.y + 3.5F);
         p.width = 0.8F;
         p.rect(3, 3, 17, 17);
     }},
    {"ref-point",
     [](Pen& p) {
         // Nine small squares, 2.4 units wide and 6 apart: the corners, the edge middles and the
         // centre of a box.
         for (float x : {4.0F, 10.0F, 16.0F})
             for (float y : {4.0F, 10.0F, 16.0F}) p.rect(x - 1.2F, y - 1.2F, x + 1.2F, y + 1.2F);
     }},
    {"rulers",
     [](Pen& p) {
         p.closed({{2, 2}, {18, 2}, {18, 6}, {6, 6}, {6, 18}, {2, 18}});
         // The ticks start at 8, past the corner where the two rulers meet (both bands are 4 deep
         // and end at 6), and cover half of a band. One value of `t` serves both the horizontal
         // and the vertical ruler.
         for (float t : {8.0F, 10.5F, 13.0F, 15.5F}) {
             p.line({{t, 2}, {t, 4}});
             p.line({{2, t}, {4, t}});
         }
     }},
    {"page-count",
     [](Pen& p) {
         p.closed({{10, 5}, {3, 3}, {3, 15}, {10, 17}});
         p.closed({{10, 5}, {17, 3}, {17, 15}, {10, 17}});
         p.line({{10, 5}, {10, 17}});
     }},
    {"gap-h",
     [](Pen& p) {
         // The arrow runs from 6.5 to 13.5, two units clear of either bar. "gap-v" is this drawing
         // with x and y exchanged, so a change to one belongs in the other.
         p.frect(2.5F, 3, 4.5F, 17);
         p.frect(15.5F, 3, 17.5F, 17);
         p.line({{6.5F, 10}, {13.5F, 10}});
         p.line({{8.5F, 8}, {6.5F, 10}, {8.5F, 12}});
         p.line({{11.5F, 8}, {13.5F, 10}, {11.5F, 12}});
     }},
    {"gap-v",
     [](Pen& p) {
         p.frect(3, 2.5F, 17, 4.5F);
         p.frect(3, 15.5F, 17, 17.5F);
         p.line({{10, 6.5F}, {10, 13.5F}});
         p.line({{8, 8.5F}, {10, 6.5F}, {12, 8.5F}});
         p.line({{8, 11.5F}, {10, 13.5F}, {12, 11.5F}});
     }},
    {"rotate-cw", [](Pen& p) { cat_rotate(p, false); }},
    {"rotate-ccw", [](Pen& p) { cat_rotate(p, true); }},
    {"flip-h",
     [](Pen& p) {
         // The filled triangle is the original and the outlined one its mirror image about x = 10
         // (3 becomes 17, 8.5 becomes 11.5). "flip-v" has the same points with x and y exchanged.
         p.fill({3, 16}, {8.5F, 4}, {8.5F, 16});
         p.closed({{17, 16}, {11.5F, 4}, {11.5F, 16}});
         // Thinner for the dashed axis only, so it has to follow the triangles.
         p.width = 1.0F;
         for (float y : {2.0F, 6.0F, 10.0F, 14.0F}) p.line({{10, y}, {10, y + 2}});
     }},
    {"flip-v",
     [](Pen& p) {
         p.fill({16, 3}, {4, 8.5F}, {16, 8.5F});
         p.closed({{16, 17}, {4, 11.5F}, {16, 11.5F}});
         p.width = 1.0F;
         for (float x : {2.0F, 6.0F, 10.0F, 14.0F}) p.line({{x, 10}, {x + 2, 10}});
     }},

    // Text, styles and frames.
    {"font-size",
     [](Pen& p) {
         p.text("T", 6, 12.5F, 10);
         p.text("T", 13, 10.5F, 17);
     }},
    {"leading",
     [](Pen& p) {
         p.text("A", 13, 6, 9);
         p.text("A", 13, 14.5F, 9);
         p.line({{4, 3}, {4, 17}});
         p.line({{2.5F, 5}, {4, 3}, {5.5F, 5}});
         p.line({{2.5F, 15}, {4, 17}, {5.5F, 15}});
     }},
    {"kerning",
     [](Pen& p) {
         p.text("VA", 10, 8, 10);
         p.line({{10, 13}, {10, 18}});
         p.line({{5, 15.5F}, {15, 15.5F}});
     }},
    {"tracking",
     [](Pen& p) {
         p.text("VA", 10, 8, 10);
         p.line({{3, 15.5F}, {17, 15.5F}});
         p.line({{5, 13.5F}, {3, 15.5F}, {5, 17.5F}});
         p.line({{15, 13.5F}, {17, 15.5F}, {15, 17.5F}});
     }},
    {"bullets",
     [](Pen& p) {
         for (float y : {5.0F, 10.0F, 15.0F}) {
             p.fcircle(4, y, 1.5F);
             cat_hline(p, y, 7.5F, 17);
         }
     }},
    {"numbering",
     [](Pen& p) {
         p.text("1", 4, 5, 6);
         p.text("2", 4, 10, 6);
         p.text("3", 4, 15, 6);
         for (float y : {5.0F, 10.0F, 15.0F}) cat_hline(p, y, 7.5F, 17);
     }},
    {"format-text", [](Pen& p) { p.text("T", 10, 10.5F, 15); }},
    {"format-container", [](Pen& p) { p.rect(4, 4, 16, 16); }},
    {"text-columns",
     [](Pen& p) {
         p.rect(2.5F, 3.5F, 17.5F, 16.5F);
         p.line({{7.5F, 3.5F}, {7.5F, 16.5F}});
         p.line({{12.5F, 3.5F}, {12.5F, 16.5F}});
     }},
    {"text-gutter",
     [](Pen& p) {
         p.rect(2.5F, 3.5F, 17.5F, 16.5F);
         p.line({{8, 3.5F}, {8, 16.5F}});
         p.line({{12, 3.5F}, {12, 16.5F}});
         p.line({{9, 10}, {11, 10}});
     }},
    {"style-new",
     [](Pen& p) {
         p.rect(3, 3, 17, 17);
         p.line({{10, 6.5F}, {10, 13.5F}});
         p.line({{6.5F, 10}, {13.5F, 10}});
     }},
    {"style-load",
     [](Pen& p) {
         p.closed({{7, 2.5F}, {13, 2.5F}, {17, 6.5F}, {17, 17.5F}, {7, 17.5F}});
         p.line({{2, 10}, {11, 10}});
         p.line({{8, 7}, {11, 10}, {8, 13}});
     }},
    {"style-clear",
     [](Pen& p) {
         p.text("\xC2\xB6", 8, 10, 13);
         p.line({{13.5F, 2.5F}, {17.5F, 6.5F}});
         p.line({{17.5F, 2.5F}, {13.5F, 6.5F}});
     }},
    {"fit-text",
     [](Pen& p) {
         p.line({{10, 2}, {10, 18}});
         p.line({{8, 4}, {10, 2}, {12, 4}});
         p.line({{8, 16}, {10, 18}, {12, 16}});
         // The text lines are broken between 7 and 13 to keep them clear of the arrow's shaft and
         // heads.
         for (float y : {8.0F, 12.0F}) {
             cat_hline(p, y, 4, 7);
             cat_hline(p, y, 13, 16);
         }
     }},
    {"frame-dashed", draw_frame_dashed},
    {"frame-options", draw_frame_options},

    // Layout, shapes, paths, grids and orientation.
    {"flex-left",
     [](Pen& p) {
         p.line({{16, 10}, {4, 10}});
         p.line({{8, 6}, {4, 10}, {8, 14}});
     }},
    {"flex-right",
     [](Pen& p) {
         p.line({{4, 10}, {16, 10}});
         p.line({{12, 6}, {16, 10}, {12, 14}});
     }},
    {"flex-up",
     [](Pen& p) {
         p.line({{10, 16}, {10, 4}});
         p.line({{6, 8}, {10, 4}, {14, 8}});
     }},
    {"flex-down",
     [](Pen& p) {
         p.line({{10, 4}, {10, 16}});
         p.line({{6, 12}, {10, 16}, {14, 12}});
     }},
    {"flex-wrap",
     [](Pen& p) {
         p.line({{3, 4}, {15, 4}, {17, 6}, {17, 9}, {15, 11}, {5, 11}});
         p.line({{8, 8}, {5, 11}, {8, 14}});
     }},
    {"flex-start", [](Pen& p) { cat_flex(p, {3, 6, 9}); }},
    {"flex-center", [](Pen& p) { cat_flex(p, {6.5F, 9.5F, 12.5F}); }},
    {"flex-end", [](Pen& p) { cat_flex(p, {10, 13, 16}); }},
    {"flex-between", [](Pen& p) { cat_flex(p, {3, 9.5F, 16}); }},
    {"flex-around", [](Pen& p) { cat_flex(p, {4.5F, 9.5F, 14.5F}); }},
    {"flex-evenly", [](Pen& p) { cat_flex(p, {5, 9.5F, 14}); }},
    {"shape-rect", [](Pen& p) { p.rect(3, 5, 17, 15); }},
    {"shape-rounded",
     [](Pen& p) { cat_rounded(p, {{{6.5F, 8.5F}, {13.5F, 8.5F}, {13.5F, 11.5F}, {6.5F, 11.5F}}}, false); }},
    {"shape-inverse", [](Pen& p) { cat_rounded(p, {{{3, 5}, {17, 5}, {17, 15}, {3, 15}}}, true); }},
    {"shape-beveled",
     [](Pen& p) {
         // The corners are cut by 3.5 units, the radius of `cat_rounded`, so the points here are
         // the ends of its arcs and the three corner shapes share their straight sides.
         p.closed({{3, 8.5F}, {6.5F, 5}, {13.5F, 5}, {17, 8.5F}, {17, 11.5F}, {13.5F, 15}, {6.5F, 15}, {3, 11.5F}});
     }},
    {"shape-ellipse", [](Pen& p) { p.ellipse(7.5F, 5); }},
    {"shape-polygon",
     [](Pen& p) { p.closed({{6.5F, 4}, {13.5F, 4}, {17, 10}, {13.5F, 16}, {6.5F, 16}, {3, 10}}); }},
    {"shape-triangle", [](Pen& p) { p.closed({{10, 3.5F}, {17, 16}, {3, 16}}); }},
    {"shape-line", draw_tool_line},
    {"shape-orthogonal",
     [](Pen& p) {
         p.line({{3, 10}, {17, 10}});
         p.line({{10, 3}, {10, 17}});
     }},
    {"path-open",
     [](Pen& p) {
         // The gap leaves the ends of the path near x = 7.2 and 12.8; the two squares that follow
         // are placed to cover them as end points. Changing the gap means moving the squares.
         cat_path_circle(p, 0.9F);
         p.frect(11, 2.5F, 14, 5.5F);
         p.frect(6, 2.5F, 9, 5.5F);
     }},
    {"path-close",
     [](Pen& p) {
         cat_path_circle(p, 0);
         // The dot sits on (10, 4), where a path without a gap starts and ends.
         p.fcircle(10, 4, 1.8F);
     }},
    {"path-join",
     [](Pen& p) {
         p.line({{2.5F, 15}, {10, 10}});
         p.line({{10, 10}, {17.5F, 6}});
         p.fcircle(10, 10, 2.2F);
     }},
    {"path-reverse",
     [](Pen& p) {
         p.line({{4, 7}, {16, 7}});
         p.line({{13, 4.5F}, {16, 7}, {13, 9.5F}});
         p.line({{16, 13}, {4, 13}});
         p.line({{7, 10.5F}, {4, 13}, {7, 15.5F}});
     }},
    {"grid-baseline",
     [](Pen& p) {
         p.rect(3, 3, 17, 17);
         for (float y : {6.5F, 10.0F, 13.5F}) cat_hline(p, y, 3, 17);
     }},
    {"grid-document",
     [](Pen& p) {
         p.rect(3, 3, 17, 17);
         // The lines stand at thirds of the 14-unit square: 3 + 14/3 is 7.67, and 3 + 28/3 is
         // 12.33.
         for (float t : {7.67F, 12.33F}) {
             cat_hline(p, t, 3, 17);
             p.line({{t, 3}, {t, 17}});
         }
     }},
    {"orient-portrait",
     [](Pen& p) {
         p.rect(5.5F, 3, 14.5F, 17);
         p.fcircle(8.5F, 6.5F, 1.8F);
         p.frect(7.5F, 10, 12.5F, 14.5F);
     }},
    {"orient-landscape",
     [](Pen& p) {
         p.rect(3, 5.5F, 17, 14.5F);
         p.frect(5, 9.5F, 10.5F, 12.5F);
         p.fcircle(13.5F, 8.5F, 1.8F);
     }},

    // Text alignment.
    {"align-left", [](Pen& p) { cat_align(p, {{{3, 14}, {3, 17}, {3, 12}, {3, 16}}}); }},
    {"align-center", [](Pen& p) { cat_align(p, {{{4.5F, 15.5F}, {3, 17}, {5.5F, 14.5F}, {3.5F, 16.5F}}}); }},
    {"align-right", [](Pen& p) { cat_align(p, {{{6, 17}, {3, 17}, {8, 17}, {4, 17}}}); }},
    {"align-justify", [](Pen& p) { cat_align(p, {{{3, 17}, {3, 17}, {3, 17}, {3, 16}}}); }},
    {"align-justify-all", [](Pen& p) { cat_align(p, {{{3, 17}, {3, 17}, {3, 17}, {3, 17}}}); }},
    {"align-to", draw_frame_dashed},

    // Paragraph alignment.
    {"palign-left", [](Pen& p) { cat_palign(p, {{{3, 17}, {3, 14}, {3, 16}, {3, 13}, {3, 15}}}); }},
    {"palign-center",
     [](Pen& p) { cat_palign(p, {{{3, 17}, {4.5F, 15.5F}, {3.5F, 16.5F}, {5, 15}, {4, 16}}}); }},
    {"palign-right", [](Pen& p) { cat_palign(p, {{{3, 17}, {6, 17}, {4, 17}, {7, 17}, {5, 17}}}); }},
    {"palign-justify-left", [](Pen& p) { cat_palign(p, {{{3, 17}, {3, 17}, {3, 17}, {3, 17}, {3, 11}}}); }},
    {"palign-justify-center", [](Pen& p) { cat_palign(p, {{{3, 17}, {3, 17}, {3, 17}, {3, 17}, {6, 14}}}); }},
    {"palign-justify-right", [](Pen& p) { cat_palign(p, {{{3, 17}, {3, 17}, {3, 17}, {3, 17}, {9, 17}}}); }},
    {"palign-justify-all", [](Pen& p) { cat_palign(p, {{{3, 17}, {3, 17}, {3, 17}, {3, 17}, {3, 17}}}); }},
    {"palign-spine-towards",
     [](Pen& p) {
         // Here the right ends line up at 14, next to the spine at 17, and the left ends vary.
         // "palign-spine-away" turns this round: the left ends line up at 3, the uneven ends face
         // the spine, and the spine is a double line.
         cat_palign(p, {{{3, 14}, {6, 14}, {3, 14}, {6, 14}, {3, 14}}});
         p.line({{17, 2}, {17, 18}});
     }},
    {"palign-spine-away",
     [](Pen& p) {
         cat_palign(p, {{{3, 14}, {3, 11}, {3, 14}, {3, 11}, {3, 14}}});
         p.line({{17, 2}, {17, 18}});
         p.line({{15.5F, 2}, {15.5F, 18}});
     }},

    // Object alignment.
    {"objalign-left", [](Pen& p) { cat_objalign(p, {4, 2}, {4, 18}, {4, 4.5F, 15, 8.5F}, {4, 11.5F, 11, 15.5F}); }},
    {"objalign-hcenter",
     [](Pen& p) { cat_objalign(p, {10, 2}, {10, 18}, {4.5F, 4.5F, 15.5F, 8.5F}, {6.5F, 11.5F, 13.5F, 15.5F}); }},
    {"objalign-right",
     [](Pen& p) { cat_objalign(p, {16, 2}, {16, 18}, {5, 4.5F, 16, 8.5F}, {9, 11.5F, 16, 15.5F}); }},
    {"objalign-top", [](Pen& p) { cat_objalign(p, {2, 4}, {18, 4}, {4.5F, 4, 8.5F, 15}, {11.5F, 4, 15.5F, 11}); }},
    {"objalign-vcenter",
     [](Pen& p) { cat_objalign(p, {2, 10}, {18, 10}, {4.5F, 4.5F, 8.5F, 15.5F}, {11.5F, 6.5F, 15.5F, 13.5F}); }},
    {"objalign-bottom",
     [](Pen& p) { cat_objalign(p, {2, 16}, {18, 16}, {4.5F, 5, 8.5F, 16}, {11.5F, 9, 15.5F, 16}); }},

    // Fitting.
    {"fit-center",
     [](Pen& p) {
         p.rect(3, 5, 17, 15);
         p.fcircle(10, 10, 2);
     }},
    {"fit-content",
     [](Pen& p) {
         p.rect(3, 5, 17, 15);
         p.frect(4.5F, 6.5F, 15.5F, 13.5F);
     }},
    {"fit-fill",
     [](Pen& p) {
         p.rect(3, 5, 17, 15);
         // Taller than the frame by 2 units above and below, to show content that overflows it.
         // The other fitting icons keep their content within the same 3 to 17 by 5 to 15 frame.
         p.frect(5, 3, 15, 17);
     }},
    {"fit-frame",
     [](Pen& p) {
         p.rect(3, 5, 17, 15);
         p.rect(5, 7, 15, 13);
     }},
    {"fit-prop",
     [](Pen& p) {
         p.rect(3, 5, 17, 15);
         p.frect(7, 6.5F, 13, 13.5F);
     }},

    // Text wrap.
    {"wrap-none",
     [](Pen& p) {
         draw_wrap_jump(p);
         // The line runs right up to the square on both sides, where the stubs of "wrap-bbox"
         // would stop 2 units short of it.
         p.line({{3, 10}, {17, 10}});
     }},
    {"wrap-bbox",
     [](Pen& p) {
         draw_wrap_jump(p);
         cat_wrap_stubs(p);
     }},
    {"wrap-contour",
     [](Pen& p) {
         // Built from the text lines and not from `draw_wrap_jump`, whose filled square would hide
         // the ellipse.
         cat_wrap_lines(p);
         p.ellipse(4, 4);
         cat_wrap_stubs(p);
     }},
    {"wrap-jump", draw_wrap_jump},
    {"wrap-next", draw_wrap_jump},

    // Pathfinder.
    {"pf-add",
     [](Pen& p) {
         // The pathfinder icons share two 10 × 10 squares, one from 3 to 13 and one from 7 to 17,
         // which overlap between 7 and 13. Each icon fills the area its operation keeps and, where
         // something is removed, outlines it.
         p.frect(3, 3, 13, 13);
         p.frect(7, 7, 17, 17);
     }},
    {"pf-subtract",
     [](Pen& p) {
         // What is left of the first square is an L, filled as two rectangles that meet at y = 7
         // without overlapping.
         p.frect(3, 3, 13, 7);
         p.frect(3, 7, 7, 13);
         p.rect(7, 7, 17, 17);
     }},
    {"pf-intersect",
     [](Pen& p) {
         p.rect(3, 3, 13, 13);
         p.rect(7, 7, 17, 17);
         p.frect(7, 7, 13, 13);
     }},
    {"pf-exclude",
     [](Pen& p) {
         p.frect(3, 3, 13, 7);
         p.frect(3, 7, 7, 13);
         // The rest of the second square, split in the same way: its right strip over the full
         // height, then the piece below the overlap. The overlap itself is only outlined.
         p.frect(13, 7, 17, 17);
         p.frect(7, 13, 13, 17);
         p.rect(7, 7, 13, 13);
     }},
    {"pf-minus-back",
     [](Pen& p) {
         p.rect(3, 3, 13, 13);
         p.frect(13, 7, 17, 17);
         p.frect(7, 13, 13, 17);
     }},

    // Margins.
    {"margin-top",
     [](Pen& p) {
         // In the four margin icons the filled strip is 4 units thick and stands 2 units away from
         // the page outline, on the side that the name tells.
         p.frect(2, 3, 18, 7);
         p.rect(2.5F, 9, 17.5F, 17);
     }},
    {"margin-bottom",
     [](Pen& p) {
         p.rect(2.5F, 3, 17.5F, 11);
         p.frect(2, 13, 18, 17);
     }},
    {"margin-inside",
     [](Pen& p) {
         p.frect(2, 3, 6, 17);
         p.rect(8, 3.5F, 17.5F, 16.5F);
     }},
    {"margin-outside",
     [](Pen& p) {
         p.rect(2.5F, 3.5F, 12, 16.5F);
         p.frect(14, 3, 18, 17);
     }},

    // Point types.
    {"point-corner", [](Pen& p) { cat_point(p, false, {{4.5F, 4}, {16, 5}}); }},
    {"point-plain", [](Pen& p) { cat_point(p, false, {}); }},
    {"point-smooth", [](Pen& p) { cat_point(p, true, {{5, 8}, {17.5F, 8}}); }},
    {"point-symmetrical", [](Pen& p) { cat_point(p, true, {{4, 8}, {16, 8}}); }},

    // Guides.
    {"guides-show", cat_guides},
    {"guides-lock",
     [](Pen& p) {
         cat_guides(p);
         // The body lies below the last horizontal guide (y = 12) and right of the last vertical
         // one (x = 10), so no guide runs through it.
         p.frect(12.5F, 13.5F, 18, 18);
         p.line({{13.5F, 13.5F}, {13.5F, 11.5F}, {17, 11.5F}, {17, 13.5F}});
     }},
    {"guides-smart",
     [](Pen& p) {
         cat_guides(p);
         // A lightning bolt made of two triangles. They touch along y = 14 between x = 15 and
         // 16.5, which joins them into one shape.
         p.fill({16.5F, 9}, {13, 14}, {16.5F, 14});
         p.fill({15, 14}, {18, 14}, {14.5F, 19});
     }},

    // Screens.
    {"screen-normal", draw_tool_rect},
    {"screen-mode",
     [](Pen& p) {
         p.rect(3, 4, 17, 16);
         p.line({{3, 7}, {17, 7}});
     }},
    {"screen-preview",
     [](Pen& p) {
         p.rect(3, 4, 17, 16);
         p.frect(6, 7, 14, 13);
     }},
    {"content-collector-frame", draw_frame_options},

    // Tools.
    {"tool-selection", [](Pen& p) { arrow(p, false); }},
    {"tool-direct", [](Pen& p) { arrow(p, true); }},
    {"tool-page",
     [](Pen& p) {
         p.closed({{6, 2.5F}, {12, 2.5F}, {16, 6.5F}, {16, 17.5F}, {6, 17.5F}});
         p.line({{12, 2.5F}, {12, 6.5F}, {16, 6.5F}});
         p.line({{3, 4}, {3, 16}});
     }},
    {"tool-gap",
     [](Pen& p) {
         p.rect(2.5F, 4, 6.5F, 16);
         p.rect(13.5F, 4, 17.5F, 16);
         p.line({{8, 10}, {12, 10}});
         p.line({{9.3F, 8.5F}, {8, 10}, {9.3F, 11.5F}});
         p.line({{10.7F, 8.5F}, {12, 10}, {10.7F, 11.5F}});
     }},
    {"tool-collector", draw_tool_collector},
    {"tool-placer", draw_tool_collector},
    {"tool-type",
     [](Pen& p) {
         p.line({{4, 6}, {4, 3.5F}, {16, 3.5F}, {16, 6}});
         p.line({{10, 3.5F}, {10, 16.5F}});
         p.line({{7.5F, 16.5F}, {12.5F, 16.5F}});
     }},
    {"tool-type-path", draw_tool_type_path},
    {"tool-type-vertical", draw_tool_type_path},
    {"tool-line", draw_tool_line},
    {"tool-pen", draw_tool_pen},
    {"tool-pen-add",
     [](Pen& p) {
         draw_tool_pen(p);
         // The plus is the minus of "tool-pen-delete" with an upright through its middle, (17, 3).
         p.line({{15, 3}, {19, 3}});
         p.line({{17, 1}, {17, 5}});
     }},
    {"tool-pen-delete",
     [](Pen& p) {
         draw_tool_pen(p);
         p.line({{15, 3}, {19, 3}});
     }},
    {"tool-anchor", draw_tool_pen},
    {"tool-pencil", draw_tool_pencil},
    {"tool-smooth", draw_tool_pencil},
    {"tool-erase", draw_tool_pencil},
    {"tool-rect-frame",
     [](Pen& p) {
         draw_tool_rect(p);
         // The cross lowers the pen's width, so it comes after the outline; the ellipse and
         // polygon frames keep the same order.
         cat_placeholder_cross(p);
     }},
    {"tool-ellipse-frame",
     [](Pen& p) {
         draw_tool_ellipse(p);
         cat_placeholder_cross(p);
     }},
    {"tool-polygon-frame",
     [](Pen& p) {
         draw_tool_polygon(p);
         cat_placeholder_cross(p);
     }},
    {"tool-rect", draw_tool_rect},
    {"tool-ellipse", draw_tool_ellipse},
    {"tool-polygon", draw_tool_polygon},
    {"tool-scissors",
     [](Pen& p) {
         p.circle(6, 14.5F, 2.5F);
         p.circle(14, 14.5F, 2.5F);
         p.line({{7.5F, 12.5F}, {15, 2.5F}});
         p.line({{12.5F, 12.5F}, {5, 2.5F}});
     }},
    {"tool-free-transform",
     [](Pen& p) {
         p.rect(4, 4, 13, 13);
         p.frect(2.8F, 2.8F, 5.2F, 5.2F);
         p.frect(11.8F, 2.8F, 14.2F, 5.2F);
         p.line({{14, 14}, {18, 18}});
         p.line({{18, 14.5F}, {18, 18}, {14.5F, 18}});
     }},
    {"tool-rotate",
     [](Pen& p) {
         std::array<Pt, 24> points{};
         for (std::size_t i = 0; i < points.size(); ++i) {
             // The angle runs from −0.6 to 4.0 radians in 23 steps, anticlockwise on the screen
             // because the sine is subtracted. The arc starts near (15.4, 13.7), passes over the
             // top and ends near (5.8, 14.9), so it is open at the bottom.
             const float t = 4.6F * static_cast<float>(i) / 23.0F - 0.6F;
             points[i] = {10 + 6.5F * std::cos(t), 10 - 6.5F * std::sin(t)};
         }
         p.line(points);
         p.line({{13, 4}, {15.5F, 6}, {16.5F, 2.8F}});
     }},
    {"tool-scale",
     [](Pen& p) {
         // The size before scaling, drawn with a pen of its own, so that its colour and thin line
         // do not carry over to the shapes drawn with `p`.
         Pen ghost = p.in(scaled(p.colour, 0.45F));
         ghost.width = 1.0F;
         ghost.rect(3, 3, 17, 17);
         p.rect(3, 10, 10, 17);
         p.line({{10, 10}, {16, 4}});
         p.line({{12, 4}, {16, 4}, {16, 8}});
     }},
    {"tool-shear",
     [](Pen& p) {
         Pen ghost = p.in(scaled(p.colour, 0.45F));
         ghost.width = 1.0F;
         ghost.rect(3, 8, 13, 17);
         // The base keeps the ghost's corners (3, 17) and (13, 17), while the top edge moves 4
         // units to the right, from 3–13 to 7–17.
         p.closed({{3, 17}, {7, 8}, {17, 8}, {13, 17}});
         p.line({{6, 4}, {16, 4}});
         p.line({{13.5F, 2}, {16, 4}, {13.5F, 6}});
     }},
    {"tool-gradient", draw_tool_gradient},
    {"tool-gradient-feather", draw_tool_gradient},
    {"tool-note",
     [](Pen& p) {
         p.closed({{3, 3}, {17, 3}, {17, 12}, {12, 17}, {3, 17}});
         p.line({{17, 12}, {12, 12}, {12, 17}});
         cat_hline(p, 7, 6, 14);
         cat_hline(p, 10, 6, 11);
     }},
    {"tool-eyedropper", draw_tool_eyedropper},
    {"tool-color-theme", draw_tool_eyedropper},
    {"tool-measure",
     [](Pen& p) {
         p.closed({{2, 14}, {14, 2}, {18, 6}, {6, 18}});
         // Ticks at fifths of the ruler's upper left edge, which runs from (2, 14) to (14, 2). For
         // t = 0.2 the tick starts at (4.4, 11.6) and goes 1.6 units right and down, into the
         // ruler.
         for (float t : {0.2F, 0.4F, 0.6F, 0.8F}) {
             const Pt a{2 + 12 * t, 14 - 12 * t};
             p.line({a, {a.x + 1.6F, a.y + 1.6F}});
         }
     }},
    {"tool-hand",
     [](Pen& p) {
         // The two outer fingers end lower than the middle ones (5 against 3.5). The palm is
         // closed across y = 10, where all four meet it.
         p.line({{6, 11}, {6, 5}});
         p.line({{8.67F, 10}, {8.67F, 3.5F}});
         p.line({{11.33F, 10}, {11.33F, 3.5F}});
         p.line({{14, 11}, {14, 5}});
         p.closed({{4.5F, 10}, {15.5F, 10}, {15.5F, 14}, {13, 18}, {7, 18}, {4.5F, 14}});
     }},
    {"tool-zoom",
     [](Pen& p) {
         p.circle(8.5F, 8.5F, 5.5F);
         // Set after the lens, so that only the handle is thick.
         p.width = 2.0F;
         p.line({{12.5F, 12.5F}, {17.5F, 17.5F}});
     }},

    // Panels.
    {"panel-properties",
     [](Pen& p) {
         // The x of the knob on each slider, from top to bottom. They differ so that the rows read
         // as settings and not as a bulleted list.
         const std::array<float, 3> knobs{7, 13, 9};
         for (std::size_t i = 0; i < 3; ++i) {
             const float y = 5.0F + 5.0F * static_cast<float>(i);
             cat_hline(p, y, 3, 17);
             p.fcircle(knobs[i], y, 1.8F);
         }
     }},
    {"panel-pages",
     [](Pen& p) {
         p.rect(2.5F, 2, 8.5F, 9);
         p.rect(11.5F, 2, 17.5F, 9);
         p.rect(2.5F, 11, 8.5F, 18);
     }},
    {"panel-layers",
     [](Pen& p) {
         // Only the top sheet is a full diamond. The two below show just their front edges, the
         // same lower corner line moved down by 4 and by 8 units.
         p.closed({{10, 2.5F}, {17, 6}, {10, 9.5F}, {3, 6}});
         p.line({{3, 10}, {10, 13.5F}, {17, 10}});
         p.line({{3, 14}, {10, 17.5F}, {17, 14}});
     }},
    {"panel-stroke",
     [](Pen& p) {
         const std::array<float, 3> widths{0.8F, 1.6F, 2.8F};
         for (std::size_t i = 0; i < 3; ++i) {
             // Replaces the width the pen came with, since three different line widths are the
             // point of this icon.
             p.width = widths[i];
             cat_hline(p, 5.0F + 5.0F * static_cast<float>(i), 3, 17);
         }
     }},
    {"panel-swatches",
     [](Pen& p) {
         p.frect(3, 3, 9.5F, 9.5F);
         p.rect(10.5F, 3, 17, 9.5F);
         p.rect(3, 10.5F, 9.5F, 17);
         p.frect(10.5F, 10.5F, 17, 17);
     }},
    {"panel-color",
     [](Pen& p) {
         p.circle(10, 6.5F, 4.5F);
         p.circle(7, 12, 4.5F);
         p.circle(13, 12, 4.5F);
     }},
    {"panel-gradient",
     [](Pen& p) {
         // Seven strips of 2 units fill 3 to 17 exactly, with a factor that rises from 0.15 to
         // 0.99. Unlike `cat_gradient_box` it has no outline.
         for (int i = 0; i < 7; ++i) {
             const float x0 = 3 + 2 * static_cast<float>(i);
             p.in(scaled(p.colour, 0.15F + 0.14F * static_cast<float>(i))).frect(x0, 5, x0 + 2, 15);
         }
     }},
    {"panel-effects", [](Pen& p) { p.text("fx", 10, 10, 11); }},
    {"panel-pstyles",
     [](Pen& p) {
         p.text("\xC2\xB6", 8, 10, 13);
         for (float y : {6.0F, 10.0F, 14.0F}) cat_hline(p, y, 13, 17);
     }},
    {"panel-cstyles",
     [](Pen& p) {
         p.text("A", 8, 10, 13);
         for (float y : {6.0F, 10.0F, 14.0F}) cat_hline(p, y, 13, 17);
     }},
    {"panel-character", [](Pen& p) { p.text("A", 10, 10.5F, 15); }},
    {"panel-typography", [](Pen& p) { p.text("OT", 10, 10.5F, 11.5F); }},
    {"panel-paragraph", [](Pen& p) { p.text("\xC2\xB6", 10, 10.5F, 15); }},
    {"panel-wrap",
     [](Pen& p) {
         cat_hline(p, 3, 3, 17);
         cat_hline(p, 17, 3, 17);
         p.frect(7, 7, 13, 13);
         p.line({{3, 10}, {5, 10}});
         p.line({{15, 10}, {17, 10}});
     }},
    {"panel-table",
     [](Pen& p) {
         p.rect(3, 4, 17, 16);
         // The header row is filled down to y = 7.5. The column line therefore starts there, and
         // the row line at 11.75 halves the body between 7.5 and 16.
         p.frect(3, 4, 17, 7.5F);
         p.line({{10, 7.5F}, {10, 16}});
         cat_hline(p, 11.75F, 3, 17);
     }},
    {"panel-align",
     [](Pen& p) {
         p.line({{3, 2}, {3, 18}});
         p.frect(5, 5, 15, 9);
         p.frect(5, 11, 11, 15);
     }},
    {"panel-flex",
     [](Pen& p) {
         p.rect(2, 4, 18, 16);
         p.frect(4, 6.5F, 7, 13.5F);
         p.frect(13, 6.5F, 16, 13.5F);
         p.line({{7, 10}, {13, 10}});
     }},
    {"panel-links",
     [](Pen& p) {
         p.line({{8.5F, 6.5F}, {5, 6.5F}, {3, 8.5F}, {3, 11.5F}, {5, 13.5F}, {8.5F, 13.5F}});
         p.line({{11.5F, 6.5F}, {15, 6.5F}, {17, 8.5F}, {17, 11.5F}, {15, 13.5F}, {11.5F, 13.5F}});
         p.line({{7.5F, 10}, {12.5F, 10}});
     }},
    {"panel-info",
     [](Pen& p) {
         p.circle(10, 10, 7);
         p.text("i", 10, 10.5F, 11);
     }},
    {"panel-preflight",
     [](Pen& p) {
         p.circle(10, 10, 7);
         // The tick stays inside the circle; its last point is about 4.3 units from the centre,
         // and the radius is 7.
         p.line({{6.5F, 10}, {9, 12.5F}, {13.5F, 7.5F}});
     }},
    {"panel-attributes",
     [](Pen& p) {
         p.rect(3, 3, 12, 12);
         p.rect(8, 8, 17, 17);
     }},
    {"panel-conditions",
     [](Pen& p) {
         cat_hline(p, 5, 3, 17);
         cat_hline(p, 9, 3, 17);
         cat_hline(p, 13, 3, 11);
         cat_hline(p, 17, 3, 11);
     }},
    {"panel-notes",
     [](Pen& p) {
         p.closed({{4, 3}, {16, 3}, {16, 12}, {11, 17}, {4, 17}});
         p.line({{16, 12}, {11, 12}, {11, 17}});
     }},
    {"panel-library",
     [](Pen& p) {
         p.rect(3, 4, 6.5F, 17);
         p.rect(7.5F, 4, 11, 17);
         p.closed({{12, 5.5F}, {15, 4.5F}, {18, 16}, {15, 17}});
     }},
    {"panel-hyperlinks",
     [](Pen& p) {
         p.closed({{3, 13}, {7, 9}, {9, 11}, {5, 15}});
         p.closed({{11, 9}, {15, 5}, {17, 7}, {13, 11}});
         p.line({{7.5F, 12.5F}, {12.5F, 7.5F}});
     }},
    {"panel-bookmarks", [](Pen& p) { p.closed({{5, 2.5F}, {15, 2.5F}, {15, 17.5F}, {10, 13}, {5, 17.5F}}); }},
    {"panel-articles",
     [](Pen& p) {
         p.rect(3, 3.5F, 8.5F, 8.5F);
         p.line({{10.5F, 6}, {17, 6}});
         p.rect(3, 11.5F, 8.5F, 16.5F);
         p.line({{10.5F, 14}, {17, 14}});
     }},
    {"panel-tags",
     [](Pen& p) {
         p.line({{6, 6}, {2.5F, 10}, {6, 14}});
         p.line({{14, 6}, {17.5F, 10}, {14, 14}});
         p.line({{11.5F, 5}, {8.5F, 15}});
     }},
    {"panel-datamerge",
     [](Pen& p) {
         p.width = 1.2F;
         p.rect(3, 3, 17, 17);
         p.line({{3, 7}, {17, 7}});
         p.line({{8, 10}, {6, 12}, {8, 14}});
         p.line({{12, 10}, {14, 12}, {12, 14}});
         p.line({{10.7F, 10}, {9.3F, 14}});
     }},
    {"panel-text-frame",
     [](Pen& p) {
         p.rect(3, 3, 17, 17);
         p.text("T", 10, 10, 9);
     }},
    {"panel-transform",
     [](Pen& p) {
         p.rect(4, 4, 16, 16);
         // A handle on each corner of the box and one at its centre, (10, 10).
         for (const Pt& c : {Pt{4, 4}, Pt{16, 4}, Pt{16, 16}, Pt{4, 16}, Pt{10, 10}}) p.fcircle(c.x, c.y, 1.4F);
     }},
});

// The names alone, in catalogue order, worked out at compile time. The size comes from
// `kCatalogue`, so a new entry appears here without a second list to keep in step.
constexpr auto kCatalogueNames = [] {
    std::array<std::string_view, kCatalogue.size()> names{};
    for (std::size_t i = 0; i < kCatalogue.size(); ++i) names[i] = kCatalogue[i].name;
    return names;
}();

// The lookup from name to drawing, built on the first call and kept until the program ends. The
// language makes that first initialisation happen once, even when several threads call at the same
// time. The keys are views of the literals in `kCatalogue`, so they stay valid.
const std::unordered_map<std::string_view, Draw>& cat_table() {
    static const std::unordered_map<std::string_view, Draw> table = [] {
        std::unordered_map<std::string_view, Draw> made;
        made.reserve(kCatalogue.size());
        // `emplace` keeps what is already there: if a name stood in the catalogue twice, the first
        // drawing would win, while `catalogue` would still list the name twice.
        for (const CatEntry& entry : kCatalogue) made.emplace(entry.name, entry.draw);
        return made;
    }();
    return table;
}

}  // namespace

// The match is exact, including case and hyphens. For a name that fails here, `paint` draws its
// fallback square.
bool known(std::string_view name) { return cat_table().contains(name); }

// The span points into a constant array that lives as long as the program, so callers may keep it.
// Aliases are listed as names of their own, next to the drawing they share.
std::span<const std::string_view> catalogue() { return kCatalogueNames; }

// Each call makes its own pen, which is why the drawings may change its width and leave it
// changed: nothing carries over to the next icon.
void paint(ImDrawList& painter, const kit::Rect& rect, std::string_view name, Color32 colour) {
    Pen pen(painter, rect, colour);
    const auto& table = cat_table();
    // A lookup with `find` adds nothing, so asking for unknown names does not make the table grow.
    auto found = table.find(name);
    if (found == table.end()) {
        pen.rect(4, 4, 16, 16);  // unknown: an empty square
        return;
    }
    found->second(pen);
}

}  // namespace velmora_ui::icons
