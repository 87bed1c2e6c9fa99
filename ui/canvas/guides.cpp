/*
 * Finds, drags and draws guides, and draws the margins, columns and baseline grid beneath them.
 * guide_step runs a drag over several input frames: a press on a guide or a ruler stores a
 * GuideDrag in the canvas input state, later frames update its pointer, and the release hands it
 * to guide_drop. The document changes only there, through the commands guide.add, guide.move and
 * guide.delete. draw_guides reads the same drag to show the preview line. A drag's kind is 0 for a
 * guide of a document spread, 1 for one of a parent spread and 2 for a new one from a ruler.
 */
#include "ui/canvas/guides.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/json/value.hpp"
#include "engine/session.hpp"
#include "engine/tooling.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/canvas_app.hpp"
#include "ui/canvas/shown.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/state.hpp"
#include "ui/view.hpp"

namespace velmora_ui::canvas {
namespace {

using velmora_doc::page::Guide;
using velmora_doc::page::Orientation;
using velmora_geom::Point;
using velmora_geom::Rect;

// In screen units; users divide it by the zoom to get canvas units, so the reach on the screen
// stays the same: 1.5 at zoom 2, 6 at zoom 0.5.
constexpr double kGuideGrab = 3;

bool guide_edges_inside(const WindowRect& r, ScreenPoint p) {
    return p.x >= r.min_x && p.x <= r.max_x && p.y >= r.min_y && p.y <= r.max_y;
}

// Null means either that the guide names no layer or that the document has no such layer. Callers
// take both as no restriction, so such a guide shows and can be grabbed.
const velmora_doc::Layer* guide_layer(const velmora_engine::Document& doc, const Guide& guide) {
    if (!guide.layer) return nullptr;
    for (const velmora_doc::Layer& layer : *doc.layers)
        if (layer.id == *guide.layer) return &layer;
    return nullptr;
}

std::string guide_tool_id(const CanvasApp& app) { return app.session.tool ? app.session.tool->id() : std::string(); }

// JSON has no NaN or infinity, so such a number goes out as a default-made Value.
base::json::Value guide_number(double v) { return std::isfinite(v) ? base::json::Value(v) : base::json::Value(); }

// Any kind other than 1 is taken for a document spread, so a drag from a ruler must not be passed
// here.
base::json::Value guide_spread_json(std::uint8_t kind, std::uint64_t index) {
    return velmora_engine::tooling::spread_json(kind == 1 ? velmora_doc::edit::SpreadRef::parent(index)
                                                          : velmora_doc::edit::SpreadRef::doc(index));
}

// The layout's whole extent in a spread's coordinates.
Rect guide_layout_extent(const velmora_tools::layout::CanvasZavedu& zavedu,
                         const velmora_tools::layout::SpreadSlot& slot) {
    // A slot transform without an inverse, such as a scale of zero, falls back to the bounds in
    // canvas coordinates.
    const auto inverse = slot.xf.inverse();
    return inverse ? inverse->transform_rect_bbox(zavedu.bounds) : zavedu.bounds;
}

// Ends a drag at the pointer: adds, moves or deletes the guide.
void guide_drop(CanvasApp& app, const GuideDrag& drag, ScreenPoint at, const WindowRect& logical) {
    // Looked up again at the release rather than kept from the press; if the document or the view
    // has gone meanwhile, the drag ends without a change.
    const velmora_engine::DocState* state = app.session.active_doc();
    const View* view = app.view();
    if (state == nullptr || view == nullptr) return;
    const bool outside = !guide_edges_inside(logical, at);
    // Uses the view as it is at the release, so a scroll or zoom during the drag counts.
    const CanvasPoint c = Xf::of(*view, logical).to_canvas(at);
    const auto zavedu = velmora_tools::layout::CanvasZavedu::of(*state->doc, state->show_parents);
    const auto found = zavedu.spread_at({c.x, c.y});
    if (drag.kind == 2) {
        // A new guide let go outside the canvas or away from every spread is simply given up.
        if (outside || !found) return;
        const auto& [ref, p] = *found;
        const velmora_doc::page::Spread* spread = state->doc->spread(ref);
        // Stays empty when the point is on no page, and the guide then becomes a spread guide. The
        // left edge belongs to a page and the right one does not: with two pages 600 wide side by
        // side, x = 600 is on the second.
        std::optional<std::size_t> page;
        if (spread != nullptr && p.y >= 0)
            for (std::size_t i = 0; i < spread->pages.size(); ++i) {
                const auto& pg = spread->pages[i];
                if (pg.x <= p.x && p.x < pg.x + pg.width && p.y < pg.height) {
                    page = i;
                    break;
                }
            }
        // `position` is measured across the guide, so it is x for a vertical one and y for a
        // horizontal one; `at` is x in both cases.
        base::json::Object params{
            {"spread", velmora_engine::tooling::spread_json(ref)},
            {"orientation", drag.vertical ? "vertical" : "horizontal"},
            {"position", guide_number(drag.vertical ? p.x : p.y)},
            {"at", guide_number(p.x)},
            {"spreadGuide", !page.has_value()},
            {"liquid", page.has_value() && guide_tool_id(app) == "page"},
        };
        if (page) params.insert_or_assign("page", static_cast<std::uint64_t>(*page));
        (void)app.run("guide.add", std::move(params));
        return;
    }
    // Names the guide by the spread, page and index that guide_at found at the press.
    base::json::Object where{{"spread", guide_spread_json(drag.kind, drag.spread)},
                             {"page", drag.page},
                             {"index", drag.index}};
    // Dragging an existing guide off the canvas deletes it. This is tested before `found`, because
    // outside the canvas it makes no difference whether a spread lies under the pointer.
    if (outside) {
        (void)app.run("guide.delete", std::move(where));
        return;
    }
    if (!found) return;
    const auto& [ref, p] = *found;
    // A guide stays on its own spread: one from document spread 2 let go over spread 3, or over a
    // parent spread, keeps its old position.
    if (ref.is_parent() != (drag.kind == 1) || ref.position() != drag.spread) return;
    where.insert_or_assign("position", guide_number(drag.vertical ? p.x : p.y));
    (void)app.run("guide.move", std::move(where));
}

}  // namespace

// Tests slots, pages and guides in their stored order and gives the first hit, so of two guides on
// top of each other the earlier one is taken.
std::optional<GuideRef> guide_at(const CanvasApp& app, const Xf& xf, ScreenPoint p) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::nullopt;
    const velmora_engine::Document& doc = *state->doc;
    const auto zavedu = velmora_tools::layout::CanvasZavedu::of(doc, state->show_parents);
    const CanvasPoint c = xf.to_canvas(p);
    const double tol = kGuideGrab / xf.zoom;
    for (const auto& slot : zavedu.slots) {
        const velmora_doc::page::Spread* spread = doc.spread(slot.spread);
        if (spread == nullptr) return std::nullopt;
        if (spread->pages.empty()) continue;
        const Point at = slot.to_spread({c.x, c.y});
        const Rect wide = guide_layout_extent(zavedu, slot);
        for (std::size_t pi = 0; pi < spread->pages.size(); ++pi) {
            const auto& page = spread->pages[pi];
            for (std::size_t gi = 0; gi < page.guides.size(); ++gi) {
                const Guide& guide = page.guides[gi];
                // What can't be changed or seen can't be grabbed: locked guides, and guides on a
                // layer that is hidden, locked or has its guides turned off.
                if (guide.locked) continue;
                if (const velmora_doc::Layer* layer = guide_layer(doc, guide))
                    if (!layer->visible || layer->locked || !layer->show_guides) continue;
                // A page guide is hit only along its own page, a spread guide along the whole
                // layout.
                const Rect extent = guide.spread ? wide : Rect{page.x, 0, page.x + page.width, page.height};
                const bool vertical = guide.orientation == Orientation::Vertical;
                // The tolerance applies across the guide: at zoom 2 a horizontal guide at 100 is
                // hit from 98.5 to 101.5. Lengthwise, vertical guides get it at both ends too,
                // horizontal ones end exactly at the extent.
                const bool hit = vertical ? std::abs(at.x - guide.position) <= tol && extent.y0 - tol <= at.y &&
                                                at.y <= extent.y1 + tol
                                          : std::abs(at.y - guide.position) <= tol && extent.x0 <= at.x &&
                                                at.x <= extent.x1;
                if (hit)
                    return GuideRef{static_cast<std::uint8_t>(slot.spread.is_parent() ? 1 : 0),
                                    slot.spread.position(), pi, gi, vertical};
            }
        }
    }
    return std::nullopt;
}

// Returns true as long as a guide drag has the pointer, the frame of its release included, and
// false when there is none. At most one drag exists at a time, and a new one starts only when none
// is under way.
bool guide_step(CanvasApp& app, const InputFrame& in, const WindowRect& logical, InputOutcome& outcome) {
    std::optional<GuideDrag>& drag = app.canvas.input.guide_drag;
    // Hidden or locked guides rule out both ways to start: grabbing a guide and pulling a new one
    // from a ruler.
    if (!drag && in.primary_pressed && in.response.hovered && app.ui.guides && !app.ui.guides_locked && in.press) {
        const ScreenPoint p = *in.press;
        if (guide_edges_inside(logical, p)) {
            const std::string tool = guide_tool_id(app);
            const View* view = app.view();
            const velmora_engine::DocState* state = app.session.active_doc();
            if ((tool == "selection" || tool == "directSelection") && view != nullptr && state != nullptr) {
                const Xf xf = Xf::of(*view, logical);
                if (const auto guide = guide_at(app, xf, p)) {
                    // A document item under the press takes it rather than the guide.
                    const CanvasPoint c = xf.to_canvas(p);
                    const auto zavedu = velmora_tools::layout::CanvasZavedu::of(*state->doc, state->show_parents);
                    bool blocked = false;
                    // Items are tested on document spreads only; on a parent spread the guide
                    // takes the press even with an item under it. The reach is the same as for
                    // guides.
                    if (const auto found = zavedu.spread_at({c.x, c.y}); found && !found->first.is_parent())
                        blocked = state->doc->hit_item(found->first.position(), found->second, kGuideGrab / xf.zoom)
                                      .has_value();
                    if (!blocked)
                        drag = GuideDrag{guide->kind, guide->spread, guide->page, guide->index, p, guide->vertical};
                }
            }
        } else if (guide_edges_inside(in.response.rect, p)) {
            // The strips between the response area and the canvas act as rulers: the top one gives
            // a horizontal guide, the left one a vertical one. With the canvas starting at (20,
            // 20), a press at (100, 5) is top, (5, 100) is left, and the corner (5, 5) is neither.
            const bool top = p.y < logical.min_y && p.x >= logical.min_x;
            const bool left = p.x < logical.min_x && p.y >= logical.min_y;
            // Spread, page and index are placeholders for kind 2; guide_drop finds the place from
            // the pointer.
            if (top || left) drag = GuideDrag{2, 0, 0, 0, p, left};
        }
    }
    if (!drag) return false;
    // A frame without a pointer keeps the last position, so the release still has a place to drop
    // at.
    if (in.pointer) drag->pointer = in.pointer;
    // A press and release within one frame doesn't stop here but goes on to the drop below.
    if (in.primary_down && !in.primary_released) {
        outcome.cursor = drag->vertical ? kit::CursorShape::ResizeHorizontal : kit::CursorShape::ResizeVertical;
        return true;
    }
    // Copied and cleared before guide_drop runs its commands, so that whatever they set off finds
    // no drag in progress.
    const GuideDrag ended = *drag;
    drag.reset();
    // The drag starts with the press point as its pointer, so a plain click gets here as well. On
    // a ruler that point is outside the canvas, and guide_drop adds nothing.
    if (ended.pointer) guide_drop(app, ended, *ended.pointer, logical);
    return true;
}

std::vector<double> baseline_grid_lines(double start, double increment, double height) {
    // At least 1, so the loop below always moves on; NaN counts as 1, since std::max would not
    // reliably filter it.
    const double step = std::isnan(increment) ? 1.0 : std::max(increment, 1.0);
    double first = start;
    // Written as a negation so that NaN comes in here too. A negative start moves to the first
    // line at or below the page top: start -30 with step 12 leaves -6, then 6, and the lines are
    // 6, 18, 30 and so on.
    if (!(start >= 0)) {
        first = std::fmod(start, step);
        if (first < 0) first += step;
    }
    std::vector<double> out;
    // A NaN or infinite start, or an infinite step, gives no lines.
    if (!std::isfinite(first) || !std::isfinite(step)) return out;
    // The cap bounds the work for a very tall page with a small step.
    for (std::uint32_t k = 0; k < kMaxGridLines; ++k) {
        // Multiplied rather than added up, so rounding errors don't grow down the page.
        const double y = first + k * step;
        // A line exactly at the page height is left out, and the negation also stops at a height
        // of NaN.
        if (!(y < height)) break;
        out.push_back(y);
    }
    return out;
}

void dashed(Sketch& sketch, ScreenPoint a, ScreenPoint b) { sketch.dashed(a, b, kGuideColour, 1, 6, 3); }

void draw_guides(Sketch& sketch, const CanvasApp& app, const Xf& xf, const velmora_tools::layout::CanvasZavedu& zavedu,
                 const WindowRect& canvas) {
    const velmora_engine::DocState* state = app.session.active_doc();
    const bool preview = app.ui.screen_mode == ScreenMode::Preview || app.ui.screen_mode == ScreenMode::Presentation;
    // Leaves before the drag preview as well, so these modes show no guide lines whatsoever.
    if (preview) return;
    if (state != nullptr && app.ui.guides) {
        const velmora_engine::Document& doc = *state->doc;
        const auto& settings = *doc.settings;
        const float px = sketch.pixel();
        const Rgba grid = at_opacity(settings.baseline_grid.color, 80);
        const Rgba margin{settings.margin_color[0], settings.margin_color[1], settings.margin_color[2], 255};
        const Rgba column{settings.column_color[0], settings.column_color[1], settings.column_color[2], 255};
        // The grid needs both the switch and enough zoom, as its lines would run together when
        // zoomed far out.
        const bool grid_on = app.ui.baseline_grid && xf.zoom >= settings.baseline_grid.view_threshold;
        const auto [first_shown, last_shown] = slots_shown(zavedu, doc, xf, canvas);
        for (std::size_t shown = first_shown; shown < last_shown; ++shown) {
            const auto& slot = zavedu.slots[shown];
            const velmora_doc::page::Spread* spread = doc.spread(slot.spread);
            if (spread == nullptr) continue;
            // The slot's first page in the document's own count: with first_page 3, the second
            // page of the spread asks for the inherited guides of page 4.
            const std::uint64_t pages_before = slot.first_page;
            const auto screen = [&](double x, double y) {
                const Point p = slot.xf.apply({x, y});
                return xf.to_screen({p.x, p.y});
            };
            const auto seg = [&](double x0, double y0, double x1, double y1, Rgba colour) {
                sketch.line(screen(x0, y0), screen(x1, y1), colour, px);
            };
            const Rect wide = guide_layout_extent(zavedu, slot);
            double tallest = 0;
            // Spread guides run past the tallest page, so its height is needed before any page is
            // drawn.
            for (const auto& page : spread->pages) tallest = std::max(tallest, page.height);
            for (std::size_t pi = 0; pi < spread->pages.size(); ++pi) {
                const auto& page = spread->pages[pi];
                std::vector<Guide> inherited;
                // Guides come down from parents to document pages only; a parent spread shows just
                // its own.
                if (!slot.spread.is_parent()) inherited = doc.inherited_guides(pages_before + pi);
                if (grid_on)
                    for (double y : baseline_grid_lines(settings.baseline_grid.start, settings.baseline_grid.increment,
                                                        page.height))
                        seg(page.x, y, page.x + page.width, y, grid);
                // The margin box, never inverted.
                const bool left_page = page.side == velmora_doc::page::PageSide::Left;
                const auto& m = page.margins;
                // Inside and outside change sides on a left page. With inside 40 and outside 30 on
                // a page 600 wide at x = 0, the box runs from 30 to 560 on a left page and from 40
                // to 570 on any other.
                const double l = page.x + (left_page ? m.outside : m.inside);
                // Margins wider than the page collapse the box instead of turning it over: 400 on
                // both sides of 600 gives 400 to 400.
                const double r = std::max(page.x + page.width - (left_page ? m.inside : m.outside), l);
                const double t = m.top;
                const double b = std::max(page.height - m.bottom, t);
                const Rect box = slot.xf.transform_rect_bbox(Rect{l, t, r, b});
                const ScreenPoint s0 = xf.to_screen({box.x0, box.y0});
                const ScreenPoint s1 = xf.to_screen({box.x1, box.y1});
                sketch.stroke_rect({std::min(s0.x, s1.x), std::min(s0.y, s1.y)},
                                   {std::max(s0.x, s1.x), std::max(s0.y, s1.y)}, margin, px);
                const auto columns = page.column_rects();
                // Draws only the edges that face another column, so three columns give four lines;
                // the outermost edges are left out.
                if (columns.size() >= 2)
                    for (std::size_t i = 0; i < columns.size(); ++i) {
                        const Rect& cr = columns[i];
                        if (i > 0) seg(cr.x0, cr.y0, cr.x0, cr.y1, column);
                        if (i + 1 < columns.size()) seg(cr.x1, cr.y0, cr.x1, cr.y1, column);
                    }
                // Locked guides and layers are drawn all the same; the lock matters only to
                // guide_at. A guide whose layer isn't found is drawn too.
                const auto draw_one = [&](const Guide& guide) {
                    if (const velmora_doc::Layer* layer = guide_layer(doc, guide))
                        if (!layer->visible || !layer->show_guides) return;
                    ScreenPoint a;
                    ScreenPoint e;
                    if (guide.orientation == Orientation::Horizontal) {
                        const double x0 = guide.spread ? wide.x0 : page.x;
                        const double x1 = guide.spread ? wide.x1 : page.x + page.width;
                        a = screen(x0, guide.position);
                        e = screen(x1, guide.position);
                    } else {
                        // A vertical spread guide sticks out above and below the pages by the
                        // overhang, while a page guide ends at the page's edges.
                        const double y0 = guide.spread ? -kSpreadGuideOverhang : 0;
                        const double y1 = guide.spread ? tallest + kSpreadGuideOverhang : page.height;
                        a = screen(guide.position, y0);
                        e = screen(guide.position, y1);
                    }
                    if (guide.liquid) {
                        dashed(sketch, a, e);
                    } else {
                        sketch.line(a, e, kGuideColour, px);
                    }
                };
                for (const Guide& guide : page.guides) draw_one(guide);
                for (const Guide& guide : inherited) draw_one(guide);
            }
        }
    }
    // The preview of the guide being dragged, across the whole canvas.
    const auto& drag = app.canvas.input.guide_drag;
    // Stands outside the block above, so the preview doesn't depend on the document or the guides
    // switch, and comes last so that it lies over the other lines.
    if (!drag || !drag->pointer) return;
    const ScreenPoint p = *drag->pointer;
    // The pointer is already in screen coordinates, so neither the view nor a slot is applied.
    const ScreenPoint a = drag->vertical ? ScreenPoint{p.x, canvas.min_y} : ScreenPoint{canvas.min_x, p.y};
    const ScreenPoint b = drag->vertical ? ScreenPoint{p.x, canvas.max_y} : ScreenPoint{canvas.max_x, p.y};
    // Dashed under the same tool that makes guide_drop mark a new guide on a page as liquid, so
    // the preview looks like the guide it will become.
    if (drag->kind == 2 && guide_tool_id(app) == "page") {
        dashed(sketch, a, b);
    } else {
        sketch.line(a, b, kGuideColour, 1);
    }
}

}  // namespace velmora_ui::canvas
