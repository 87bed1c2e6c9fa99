/*
 * Draws the marks of the selected items: outlines, text ports, placed graphic frames, path points
 * or box handles, and thread lines. The outlines are worked out once into a memo kept on the app
 * and reused while their inputs stay the same; the other marks are worked out again at each draw
 * from the memo's items. Item geometry passes through the item's own transform, then its place on
 * the canvas, then the view, and ends in screen points. The memo holds a document snapshot, so it
 * has to be released once no open document uses that snapshot.
 */
#include "ui/canvas/selection_marks.hpp"

#include <algorithm>
#include <array>

#include "compose/view/cache.hpp"
#include "engine/session.hpp"
#include "tools/thread.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/canvas_app.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/canvas/view_compositions.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/state.hpp"
#include "ui/view.hpp"

namespace velmora_ui::canvas {
namespace {

using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Point;
using velmora_geom::Rect;

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kOversetMark{230, 20, 20, 255};
constexpr Rgba kPlacedGraphic{196, 111, 43, 255};
constexpr Rgba kLiveCorner{255, 229, 0, 255};
constexpr Rgba kGrabberRings{170, 170, 170, 170};

Rgba marks_layer_colour(const velmora_engine::Document& doc, const Item& item) {
    // An item whose layer yields no colour is marked in the default selection colour.
    const auto rgb = layer_rgb(doc, item.layer);
    return rgb ? Rgba{(*rgb)[0], (*rgb)[1], (*rgb)[2], 255} : kSelectionDefault;
}

ScreenBox marks_box(const Xf& xf, const Affine& m, const Rect& r) {
    // All four corners are mapped because the item's transform or the view may rotate, after which
    // any corner can be the outermost. The box starts inside out at infinity, so the first corner
    // sets both ends; the result is upright on the screen with the minimum first.
    const std::array<Point, 4> corners{Point{r.x0, r.y0}, Point{r.x1, r.y0}, Point{r.x0, r.y1}, Point{r.x1, r.y1}};
    ScreenBox box{ScreenPoint{INFINITY, INFINITY}, ScreenPoint{-INFINITY, -INFINITY}};
    for (const Point& p : corners) {
        const Point c = m.apply(p);
        const ScreenPoint s = xf.to_screen({c.x, c.y});
        box[0] = {std::min(box[0].x, s.x), std::min(box[0].y, s.y)};
        box[1] = {std::max(box[1].x, s.x), std::max(box[1].y, s.y)};
    }
    return box;
}

void marks_square(Sketch& sketch, ScreenPoint c, float half, Rgba fill, Rgba outline, float width) {
    const auto sq = square_at(c, half);
    sketch.fill_rect(sq[0], sq[1], fill);
    sketch.stroke_rect(sq[0], sq[1], outline, width, true);
}

void marks_triangle(Sketch& sketch, ScreenPoint p, Rgba colour) {
    // Points to the right; the port squares use it to show that the story goes on in another
    // frame.
    sketch.fill_polygon({{p.x - 2, p.y - 2.5F}, {p.x + 2.5F, p.y}, {p.x - 2, p.y + 2.5F}}, colour);
}

bool marks_anchor_tool(std::string_view id) {
    return id == "pen" || id == "addAnchor" || id == "deleteAnchor" || id == "directSelection" ||
           id == "convertDirection";
}

// Two view transforms that put every canvas point at the same screen point.
bool marks_same_xf(const Xf& a, const Xf& b) {
    // Exact comparison is enough here: a difference in the last digit merely causes the outlines
    // to be worked out again.
    return a.origin == b.origin && a.top_left == b.top_left && a.zoom == b.zoom && a.centre == b.centre &&
           a.rotation == b.rotation;
}

// Two layouts that place every spread alike (a document of few spreads gets
// a layout of its own at every call).
bool marks_same_layout(const velmora_tools::layout::CanvasZavedu& a, const velmora_tools::layout::CanvasZavedu& b) {
    // Equal start addresses mean shared slots, which settles the question without walking the
    // spreads.
    if (a.slots.begin() == b.slots.begin()) return a.slots.size() == b.slots.size();
    return std::ranges::equal(a.slots, b.slots, [](const auto& x, const auto& y) {
        return x.spread == y.spread && x.xf == y.xf && x.rect == y.rect && x.quarter_turns == y.quarter_turns &&
               x.first_page == y.first_page;
    });
}

}  // namespace

// The outlines of the selected items in screen points, with what they were
// worked out from: while the snapshot, the selection, the layout and the view
// stay the same (a pointer moving over the canvas), frames draw them again
// without walking the items. The snapshot and the layout are held, so that
// their addresses cannot come back for others.
struct MarksMemo {
    // One selected item that has a place on the canvas. `item` points into the snapshot held
    // beside it and must not outlive that. `a` does not include the item's own transform: bounds()
    // takes `a` alone, while path points need a * item->xf.
    struct Found {
        const Item* item;
        Affine a;
        Rgba colour;
        ScreenBox box;
        Polylines lines;
    };
    base::Shared<velmora_engine::Document> snapshot;
    std::vector<velmora_doc::ids::ItemId> items;
    velmora_tools::layout::CanvasZavedu zavedu;
    Xf xf;
    std::vector<Found> found;
    // The box around all found items, empty when none was found.
    std::optional<ScreenBox> united;
    // The colour of the last item found; it paints the shared box, its centre dot and its handles.
    Rgba last = kSelectionDefault;
};

namespace {

// Returns the kept outlines if nothing they depend on has changed, else builds and stores new
// ones. The reference stays good only until app.marks_memo is replaced or reset.
const MarksMemo& marks_outlines(CanvasApp& app, const velmora_engine::DocState& state,
                                const velmora_tools::layout::CanvasZavedu& zavedu, const Xf& xf) {
    const MarksMemo* kept = app.marks_memo.get();
    // Snapshots are compared by address, not content, so an edit that produces a new snapshot
    // misses the memo even if the selected items are unchanged.
    if (kept != nullptr && kept->snapshot.ptr_eq(state.doc) && kept->items == state.selection.items &&
        marks_same_layout(kept->zavedu, zavedu) && marks_same_xf(kept->xf, xf))
        return *kept;
    auto memo = std::make_shared<MarksMemo>();
    memo->snapshot = state.doc;
    memo->items = state.selection.items;
    memo->zavedu = zavedu;
    memo->xf = xf;
    const velmora_engine::Document& doc = *state.doc;
    memo->found.reserve(state.selection.items.size());
    for (const auto id : state.selection.items) {
        // By id through the document's index: the cost follows the selection, not the document.
        const Item* item = doc.item(id);
        // An id with no item, or an item with no place in this layout, is passed over, so `found`
        // can be shorter than the selection.
        const std::optional<Affine> a = item == nullptr ? std::nullopt : item_canvas_xf(doc, zavedu, id);
        if (!a) continue;
        const Rgba colour = marks_layer_colour(doc, *item);
        memo->last = colour;
        const ScreenBox box = marks_box(xf, *a, item->bounds());
        const auto& united = memo->united;
        // Grows the box corner by corner: (10, 10)-(50, 40) joined with (30, 0)-(80, 20) gives
        // (10, 0)-(80, 40). The new box is complete before it is assigned, since `united` refers
        // to the very value being replaced.
        memo->united = united ? ScreenBox{ScreenPoint{std::min((*united)[0].x, box[0].x), std::min((*united)[0].y, box[0].y)},
                                          ScreenPoint{std::max((*united)[1].x, box[1].x), std::max((*united)[1].y, box[1].y)}}
                              : box;
        memo->found.push_back({item, *a, colour, box, path_screen(*item, xf, *a)});
    }
    // The local pointer is empty after the move, so the result is returned through the app.
    app.marks_memo = std::move(memo);
    return *app.marks_memo;
}

}  // namespace

// Drops the memo when no open document has its snapshot any more, since the memo alone could keep
// a closed document in memory. A snapshot replaced by an edit counts as gone too. Returns true
// only when something was released.
bool release_closed_marks(CanvasApp& app) {
    const MarksMemo* kept = app.marks_memo.get();
    if (kept == nullptr) return false;
    for (const velmora_engine::DocState& state : app.session.docs)
        if (kept->snapshot.ptr_eq(state.doc)) return false;
    app.marks_memo.reset();
    return true;
}

std::optional<Point> port_pos(const velmora_engine::Document& doc, const velmora_tools::layout::CanvasZavedu& zavedu,
                              velmora_doc::ids::ItemId id, bool out) {
    const Item* item = doc.item(id);
    if (item == nullptr) return std::nullopt;
    const auto a = item_canvas_xf(doc, zavedu, id);
    if (!a) return std::nullopt;
    const auto b = item->path.bounds();
    // The out port lies 10 units in from the right end of the y1 edge, the in port 10 units in
    // from the left end of the y0 edge. For a path of (0, 0)-(100, 50) that is (90, 50) and (10,
    // 0). A path without bounds puts them 10 units either side of the item's origin.
    const Point p = b ? (out ? Point{b->x1 - 10, b->y1} : Point{b->x0 + 10, b->y0}) : Point{out ? -10.0 : 10.0, 0};
    return (*a * item->xf).apply(p);
}

std::optional<ScreenBox> draw_selection_marks(Sketch& sketch, CanvasApp& app,
                                              const velmora_tools::layout::CanvasZavedu& zavedu, const Xf& xf,
                                              const std::optional<ScreenBox>& text_anchor) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return text_anchor;
    const velmora_engine::Document& doc = *state->doc;
    const auto& sel = state->selection;
    const bool has_text = sel.text.has_value();
    const float px = sketch.pixel();
    // The names below refer into app.marks_memo, so nothing called before the return may replace
    // or reset it.
    const MarksMemo& outlines = marks_outlines(app, *state, zavedu, xf);
    const std::optional<ScreenBox>& united = outlines.united;
    const Rgba last = outlines.last;
    const std::vector<MarksMemo::Found>& found = outlines.found;
    // One outline or more for each item, then the box and its handles: the
    // sketch (which may hold every frame edge already) grows once.
    sketch.shapes.reserve(sketch.shapes.size() + found.size() + 64);
    for (const MarksMemo::Found& f : found) {
        const Item* item = f.item;
        const velmora_doc::ids::ItemId id = item->id;
        const Rgba colour = f.colour;
        for (const auto& line : f.lines) sketch.polyline(line, colour, 1);
        // A sole selected item gets its upright box here; several share one box further down.
        if (sel.items.size() == 1 && !has_text) sketch.stroke_rect(f.box[0], f.box[1], colour, 1);
        if (const auto* text = std::get_if<velmora_doc::item::TextFrame>(&item->content)) {
            const velmora_doc::story::Story* story = doc.story(text->story);
            if (story != nullptr) {
                const auto& frames = story->frames;
                const auto at = std::find(frames.begin(), frames.end(), id);
                // A frame its story does not list is treated as the first.
                const std::size_t index = at == frames.end() ? 0 : static_cast<std::size_t>(at - frames.begin());
                bool overset = false;
                // Text can be left over only after the story's last frame, so the composition is
                // not asked for at the others.
                if (index + 1 == frames.size() && app.session.cache) {
                    // What a long task made beside the window is composed on the render worker: the mark
                    // waits for that composition rather than making its own here.
                    const bool beside = app.made_beside == reinterpret_cast<std::uintptr_t>(&doc);
                    if (!beside) {
                        overset = overset_now(app, doc, text->story).has_value();
                    } else if (const auto composed = app.session.cache->composed_for(doc, text->story)) {
                        // With no composition ready, `overset` stays false and this frame is drawn
                        // without the mark.
                        overset = composed->overset_at.has_value();
                    }
                }
                const auto in = velmora_tools::thread::port_center(doc, zavedu, id, 0, xf.zoom);
                const auto out = velmora_tools::thread::port_center(doc, zavedu, id, 1, xf.zoom);
                if (in && out) {
                    const ScreenPoint pi = xf.to_screen({in->x, in->y});
                    const ScreenPoint po = xf.to_screen({out->x, out->y});
                    marks_square(sketch, pi, 4.25F, kWhite, colour, px);
                    // A triangle in the in port means text arrives from an earlier frame; in the
                    // out port it means text runs on to a later one.
                    if (index > 0) marks_triangle(sketch, pi, colour);
                    marks_square(sketch, po, 4.25F, kWhite, colour, px);
                    // The red plus belongs to the last frame and the triangle to those before it,
                    // so the out port never needs both.
                    if (overset) {
                        sketch.line({po.x - 2.5F, po.y}, {po.x + 2.5F, po.y}, kOversetMark, 1.5F);
                        sketch.line({po.x, po.y - 2.5F}, {po.x, po.y + 2.5F}, kOversetMark, 1.5F);
                    } else if (index + 1 < frames.size()) {
                        marks_triangle(sketch, po, colour);
                    }
                }
            }
        }
        if (const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item->content); graphic && sel.content) {
            // Read from right to left: the graphic's own rectangle goes through its placement in
            // the frame, the frame's transform, and the place on the canvas.
            const ScreenBox g = marks_box(xf, f.a * item->xf * graphic->xf,
                                          Rect{0, 0, graphic->size[0], graphic->size[1]});
            sketch.stroke_rect(g[0], g[1], kPlacedGraphic, 1);
        }
    }

    const std::string tool = app.session.tool ? app.session.tool->id() : std::string();
    // The path tools show every anchor and handle of the selected items in place of the box with
    // its eight handles, even during a text selection, which hides the box.
    if (marks_anchor_tool(tool)) {
        for (const MarksMemo::Found& f : found) {
            const Affine m = f.a * f.item->xf;
            const auto screen = [&](Point p) {
                const Point c = m.apply(p);
                return xf.to_screen({c.x, c.y});
            };
            for (const auto& sub : f.item->path.subpaths)
                for (const auto& anchor : sub.anchors) {
                    const ScreenPoint p = screen(anchor.p);
                    for (const Point handle : {anchor.in, anchor.out}) {
                        // A handle lying on its anchor has no direction to show; the small
                        // tolerance covers rounding in stored coordinates.
                        if (std::hypot(handle.x - anchor.p.x, handle.y - anchor.p.y) <= 1e-9) continue;
                        const ScreenPoint h = screen(handle);
                        sketch.line(p, h, f.colour, 1);
                        sketch.disc(h, 2.5F, f.colour);
                    }
                    // Drawn after the handle lines so that the white square covers where they
                    // meet.
                    marks_square(sketch, p, 2.5F, kWhite, f.colour, 1);
                }
        }
    } else if (united && !has_text) {
        const ScreenBox& u = *united;
        if (found.size() >= 2) sketch.stroke_rect(u[0], u[1], last, 1);
        const ScreenPoint c{(u[0].x + u[1].x) / 2, (u[0].y + u[1].y) / 2};
        const auto dot = square_at(c, 1.75F);
        sketch.fill_rect(dot[0], dot[1], last);
        if (found.size() == 1) {
            const Item& only = *found.front().item;
            // An empty group still counts as a plain rectangle. The yellow square is centred 11.5
            // below the top right corner and spans 8.5 to 14.5, clear of the corner handle, which
            // reaches 3.25.
            const bool group_with_members = only.group() != nullptr && !only.group()->items.empty();
            if (only.shape == velmora_doc::item::Shape::Rectangle && !group_with_members)
                marks_square(sketch, {u[1].x, u[0].y + 11.5F}, 3, kLiveCorner, last, 1);
        }
        const float mx = c.x;
        const float my = c.y;
        // Corners and edge middles of the upright screen box, clockwise from the top left; for a
        // rotated item they do not lie on its outline.
        const std::array<ScreenPoint, 8> handles{
            ScreenPoint{u[0].x, u[0].y}, ScreenPoint{mx, u[0].y}, ScreenPoint{u[1].x, u[0].y},
            ScreenPoint{u[1].x, my},     ScreenPoint{u[1].x, u[1].y}, ScreenPoint{mx, u[1].y},
            ScreenPoint{u[0].x, u[1].y}, ScreenPoint{u[0].x, my}};
        for (const ScreenPoint h : handles) marks_square(sketch, h, 3.25F, kWhite, last, px);
        if (found.size() == 1 && std::holds_alternative<velmora_doc::item::Graphic>(found.front().item->content)) {
            sketch.circle(c, 8, kGrabberRings, 1.5F);
            sketch.circle(c, 4, kGrabberRings, 1.5F);
        }
    }

    // Thread lines of the stories of the selected text frames (the same
    // whether or not the threads view is on).
    for (const MarksMemo::Found& f : found) {
        const auto* text = std::get_if<velmora_doc::item::TextFrame>(&f.item->content);
        if (text == nullptr) continue;
        const velmora_doc::story::Story* story = doc.story(text->story);
        if (story == nullptr || story->frames.size() < 2) continue;
        // Joins each frame's out port to the next frame's in port, so three frames give two lines.
        // The whole story is drawn, including frames that are not selected.
        for (std::size_t i = 0; i + 1 < story->frames.size(); ++i) {
            const auto from = port_pos(doc, zavedu, story->frames[i], true);
            const auto to = port_pos(doc, zavedu, story->frames[i + 1], false);
            // A frame without a place on the canvas loses only the lines that touch it; the rest
            // of the chain is still drawn.
            if (!from || !to) continue;
            const Item* first = doc.item(story->frames[i]);
            // The line takes the layer colour of the frame it leaves, which may differ from that
            // of the selected frame.
            const Rgba colour = first != nullptr ? marks_layer_colour(doc, *first) : kSelectionDefault;
            sketch.line(xf.to_screen({from->x, from->y}), xf.to_screen({to->x, to->y}), colour, 1);
        }
    }
    // A text anchor from the caller takes precedence over the box around the items; the result is
    // empty if there is neither.
    return text_anchor ? text_anchor : united;
}

}  // namespace velmora_ui::canvas
