/*
 * Turns item outlines into sketch shapes in screen coordinates: frame edges, dashed outlines of
 * parent items, tag outlines and the boxes of the flattener preview. A point goes through its
 * item's transform, those of the groups around it and the spread's slot to the canvas, then
 * through the view to the screen. draw_frames goes over the laid-out slots; with a cache it takes
 * item edges chunk by chunk from the frame before, without one it works out each item again. The
 * entries for the next frame are gathered on the side and replace the cache's when the loop is
 * done.
 */
#include "ui/canvas/edges.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/canvas/shown.hpp"

namespace velmora_ui::canvas {
namespace {

using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Point;
using velmora_geom::Rect;

// Used when the document does not list the item's layer. The alphas 191 and 204 are 75 and 80
// percent of 255, the figures given to at_opacity for layer colours below.
constexpr Rgba kEdgeDefault{130, 162, 173, 191};
constexpr Rgba kParentEdgeDefault{138, 173, 184, 204};
constexpr Rgba kFlattenerFill{99, 13, 13, 110};
constexpr float kTagWidth = 2.5F;

ScreenPoint edges_screen(const Xf& xf, const Affine& m, Point p) {
    const Point c = m.apply(p);
    return xf.to_screen({c.x, c.y});
}

// The screen box of a rectangle in the coordinates `m` maps to the canvas.
std::array<ScreenPoint, 2> edges_screen_box(const Xf& xf, const Affine& m, const Rect& r) {
    // The two corners can change places on the way to the screen, so the result is sorted to keep
    // the smaller x and y first.
    const Rect c = m.transform_rect_bbox(r);
    const ScreenPoint a = xf.to_screen({c.x0, c.y0});
    const ScreenPoint b = xf.to_screen({c.x1, c.y1});
    return {ScreenPoint{std::min(a.x, b.x), std::min(a.y, b.y)}, ScreenPoint{std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// Calls `visit(item, parent transform)` for an item and, depth first, for
// the members of its groups (the item before its members).
template <class Visit>
void edges_walk(const Item& top, const Affine& parent, Visit&& visit) {
    // A stack in place of recursion. Members are pushed last to first, so the first one is popped
    // first: a group of A and B, with A1 inside A, is visited as group, A, A1, B.
    std::vector<std::pair<const Item*, Affine>> stack{{&top, parent}};
    while (!stack.empty()) {
        // Copied out, not referenced: pop_back destroys the entry, and the pushes below may move
        // the rest.
        const auto [item, a] = stack.back();
        stack.pop_back();
        visit(*item, a);
        if (const auto* group = item->group())
            for (auto it = group->items.rbegin(); it != group->items.rend(); ++it)
                stack.emplace_back(&**it, a * item->xf);
    }
}

}  // namespace

// The item's own transform is left out of the result; path_screen multiplies it in, so the result
// can be passed there as `parent`.
std::optional<Affine> item_canvas_xf(const velmora_engine::Document& doc,
                                     const velmora_tools::layout::CanvasZavedu& zavedu, velmora_doc::ids::ItemId id) {
    const auto loc = doc.find(id);
    if (!loc) return std::nullopt;
    // The right-hand factor applies first: through the groups to the spread, then through the slot
    // to the canvas.
    return zavedu.xf_of(loc->spread) * doc.parent_xf(*loc);
}

// Puts all subpaths into one path, flattens it to lines and starts a new polyline at each MoveTo,
// so a compound path gives one polyline for each subpath.
Polylines path_screen(const Item& item, const Xf& xf, const Affine& parent) {
    velmora_geom::BezierPath bez;
    for (const auto& sub : item.path.subpaths) sub.to_bezpath_into(bez);
    const Affine m = parent * item.xf;
    Polylines out;
    std::vector<ScreenPoint> current;
    // Drops a lone point, which has no segment to draw. A moved-from vector has no promised
    // content, hence the clear after the move.
    const auto finish = [&] {
        if (current.size() >= 2) out.push_back(std::move(current));
        current.clear();
    };
    // The tolerance stays at a quarter of a screen unit whatever the zoom: at zoom 2 it is 0.125.
    // The floor of 0.01 avoids a division by zero and caps the tolerance at 25.
    bez.flatten(0.25 / std::max(xf.zoom, 0.01), [&](const velmora_geom::PathEl& el) {
        switch (el.kind) {
            case velmora_geom::PathEl::Kind::MoveTo:
                finish();
                current.push_back(edges_screen(xf, m, el.p[0]));
                break;
            case velmora_geom::PathEl::Kind::LineTo: current.push_back(edges_screen(xf, m, el.p[0])); break;
            case velmora_geom::PathEl::Kind::ClosePath:
                // Repeats the first point, so that callers drawing from point to point get the
                // closing side too: a triangle has four points.
                if (!current.empty()) current.push_back(current.front());
                break;
            default: break;
        }
    });
    // No MoveTo follows the last subpath, so it is stored here.
    finish();
    return out;
}

std::optional<std::array<std::uint8_t, 3>> layer_rgb(const velmora_engine::Document& doc,
                                                     velmora_doc::ids::LayerId layer) {
    for (const auto& l : *doc.layers)
        if (l.id == layer) return l.color;
    return std::nullopt;
}

void draw_item_edges(Sketch& sketch, const Xf& xf, const velmora_engine::Document& doc, const Item& item,
                     const Affine& parent) {
    // Comes before the group branch, so a hidden group hides its members whatever their own flags
    // say. An invisible layer does the same below.
    if (item.hidden) return;
    Rgba colour = kEdgeDefault;
    for (const auto& l : *doc.layers) {
        if (l.id != item.layer) continue;
        if (!l.visible) return;
        colour = at_opacity(l.color, 75);
        break;
    }
    // A group has no edge of its own. Each member goes through the whole function again, so it
    // takes the colour and visibility of its own layer.
    if (const auto* group = item.group()) {
        for (const auto& member : group->items) draw_item_edges(sketch, xf, doc, *member, parent * item.xf);
        return;
    }
    using velmora_doc::item::Graphic;
    using velmora_doc::item::TextFrame;
    using velmora_doc::item::Unassigned;
    // Text frames and graphics have their edge drawn even when they have a stroke. Other items get
    // one only if no stroke marks the outline: an empty shape with a 1-point stroke has none, with
    // weight 0 it has one.
    const bool text_or_graphic =
        std::holds_alternative<TextFrame>(item.content) || std::holds_alternative<Graphic>(item.content);
    const float px = sketch.pixel();
    if (item.stroke->swatch == "[None]" || item.stroke->weight <= 0 || text_or_graphic)
        for (auto& line : path_screen(item, xf, parent)) sketch.polyline(std::move(line), colour, px);
    if (std::holds_alternative<Unassigned>(item.content) && item.object_style == "[Basic Graphics Frame]") {
        // The corners are taken in the item's own coordinates and mapped one by one, so the cross
        // turns and skews with the frame.
        const Rect b = item.path.bounds().value_or(Rect{});
        const Affine m = parent * item.xf;
        sketch.line(edges_screen(xf, m, {b.x0, b.y0}), edges_screen(xf, m, {b.x1, b.y1}), colour, px);
        sketch.line(edges_screen(xf, m, {b.x1, b.y0}), edges_screen(xf, m, {b.x0, b.y1}), colour, px);
    }
}

namespace {

// Exact comparison is meant: the kept shapes are in screen coordinates, so even the smallest
// scroll, zoom or turn puts them in the wrong place.
bool edges_same_view(const Xf& a, const Xf& b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.top_left.x == b.top_left.x &&
           a.top_left.y == b.top_left.y && a.zoom == b.zoom && a.centre.x == b.centre.x && a.centre.y == b.centre.y &&
           a.rotation == b.rotation;
}

// The item edges of one spread through the cache: each chunk's shapes as
// kept, or worked out now; `kept` gets the spread's entry for the next frame.
void edges_by_chunk(Sketch& sketch, const Xf& xf, const velmora_engine::Document& doc,
                    const velmora_doc::page::Spread& spread, const velmora_tools::layout::SpreadSlot& slot,
                    EdgeCache& cache, std::vector<EdgeCache::Spread>& kept) {
    // An entry fits only if the slot's transform is the same as well: a spread that has moved in
    // the layout has its shapes elsewhere on the screen.
    EdgeCache::Spread* before = nullptr;
    for (EdgeCache::Spread& entry : cache.spreads) {
        if (entry.spread == slot.spread && entry.slot == slot.xf) before = &entry;
    }
    EdgeCache::Spread now{slot.spread, slot.xf, spread.items, {}};
    now.chunks.reserve(spread.items.chunk_count());
    spread.items.for_each_chunk(
        [&](const void* chunk, std::size_t, std::span<const base::Shared<velmora_doc::item::Item>> items) {
            std::shared_ptr<const std::vector<Shape>> shapes;
            if (before != nullptr) {
                if (const auto found = before->chunks.find(chunk); found != before->chunks.end()) shapes = found->second;
            }
            if (!shapes) {
                // A sketch of its own collects just this chunk's shapes. It needs the same ppp, or
                // pixel() and with it the line widths would differ from the main sketch.
                Sketch part;
                part.ppp = sketch.ppp;
                for (const auto& item : items) draw_item_edges(part, xf, doc, *item, slot.xf);
                shapes = std::make_shared<const std::vector<Shape>>(std::move(part.shapes));
            }
            // The sketch gets a pointer to the shared list, not a copy of the shapes. A chunk
            // without shapes adds nothing here but is still kept, so it isn't worked out again.
            // The move into the map has to come after this use.
            if (!shapes->empty()) sketch.shapes.push_back({.kind = Shape::Kind::Shapes, .shapes = shapes});
            now.chunks.emplace(chunk, std::move(shapes));
        });
    kept.push_back(std::move(now));
}

}  // namespace

void draw_frames(Sketch& sketch, const UiState& ui, const velmora_engine::Document& doc,
                 const velmora_tools::layout::CanvasZavedu& zavedu, const Xf& xf, const WindowRect* screen,
                 EdgeCache* cache) {
    if (!ui.frame_edges || zavedu.slots.empty()) return;
    // Any difference empties the cache. Layers are compared by identity, not by content, since
    // their colours and visibility are already worked into the kept shapes.
    if (cache != nullptr && (!edges_same_view(cache->xf, xf) || cache->pixel != sketch.pixel() || !cache->layers ||
                             !cache->layers->ptr_eq(doc.layers))) {
        *cache = EdgeCache{xf, sketch.pixel(), doc.layers, {}};
    }
    std::vector<EdgeCache::Spread> kept;
    const float px = sketch.pixel();
    // A half-open range of slot indices; without a screen rectangle it covers all slots.
    const auto [first_shown, last_shown] =
        screen != nullptr ? slots_shown(zavedu, doc, xf, *screen) : std::pair<std::size_t, std::size_t>{0, zavedu.slots.size()};
    for (std::size_t shown = first_shown; shown < last_shown; ++shown) {
        const auto& slot = zavedu.slots[shown];
        const velmora_doc::page::Spread* spread = doc.spread(slot.spread);
        if (spread == nullptr) continue;
        // Parent items showing on the spread's pages: dashed, restarting at each vertex.
        if (!slot.spread.is_parent())
            for (const auto& page : spread->pages) {
                if (!page.parent) continue;
                const velmora_doc::page::Spread* parent = nullptr;
                for (std::size_t i = 0; i < doc.parents.size(); ++i)
                    if (doc.parents[i]->id == *page.parent) {
                        parent = &*doc.parents[i];
                        break;
                    }
                if (parent == nullptr || parent->pages.empty()) continue;
                // A right-hand page takes the last page of a parent with two or more pages; any
                // other page takes the first.
                const std::size_t chosen = parent->pages.size() >= 2 && page.side == velmora_doc::page::PageSide::Right
                                               ? parent->pages.size() - 1
                                               : 0;
                // Moves the chosen parent page sideways onto the document page: a page at x = 600
                // using a parent page at x = 0 shifts the items by 600.
                const Affine shift = slot.xf * Affine::translate({page.x - parent->pages[chosen].x, 0});
                for (const auto& shared : parent->items) {
                    const Item& item = *shared;
                    // With a parent of several pages, an item belongs to the page its centre is
                    // over; without this test a facing pair would show each item on both pages.
                    if (parent->pages.size() >= 2 && parent->page_at_x(item.bounds().center().x) != chosen) continue;
                    if (std::find(page.overridden.begin(), page.overridden.end(), item.id) != page.overridden.end())
                        continue;
                    const auto rgb = layer_rgb(doc, item.layer);
                    const Rgba colour = rgb ? at_opacity(*rgb, 80) : kParentEdgeDefault;
                    for (const auto& line : path_screen(item, xf, shift))
                        for (std::size_t i = 0; i + 1 < line.size(); ++i)
                            sketch.dashed(line[i], line[i + 1], colour, px, 2, 2);
                }
            }
        if (cache != nullptr) {
            // Only item edges go through the cache; parent edges and tag outlines are worked out
            // in each call.
            edges_by_chunk(sketch, xf, doc, *spread, slot, *cache, kept);
        } else {
            for (const auto& item : spread->items) draw_item_edges(sketch, xf, doc, *item, slot.xf);
        }
        // Skips the rest of the loop body, so anything to be drawn for every spread has to stand
        // above this line.
        if (!ui.tagged_frames || doc.xml->tags.empty()) continue;
        for (const auto& top : spread->items)
            edges_walk(*top, slot.xf, [&](const Item& item, const Affine& parent) {
                if (item.xml_tag.empty()) return;
                // An item whose tag is not in the document's list gets no outline, as there is no
                // colour for it.
                for (const auto& tag : doc.xml->tags) {
                    if (tag.name != item.xml_tag) continue;
                    const Rgba colour{tag.color[0], tag.color[1], tag.color[2], 255};
                    for (const auto& line : path_screen(item, xf, parent))
                        for (std::size_t i = 0; i + 1 < line.size(); ++i)
                            sketch.line(line[i], line[i + 1], colour, kTagWidth);
                    break;
                }
            });
    }
    // Not earlier, because edges_by_chunk reads the old entries throughout the loop. Spreads
    // outside the shown range have no new entry and are dropped here.
    if (cache != nullptr) cache->spreads = std::move(kept);
}

void draw_flattener_preview(Sketch& sketch, const UiState& ui, const velmora_engine::Document& doc,
                            const velmora_tools::layout::CanvasZavedu& zavedu, const Xf& xf) {
    if (!ui.flattener_preview || zavedu.slots.empty()) return;
    for (const auto& slot : zavedu.slots) {
        const velmora_doc::page::Spread* spread = doc.spread(slot.spread);
        if (spread == nullptr) continue;
        for (const auto& shared : spread->items) {
            const Item& item = *shared;
            // Groups are tested as a whole and not walked into: one that involves transparency
            // gets a single box.
            if (item.hidden || !item.involves_transparency()) continue;
            const auto& fx = *item.effects;
            // Room for effects that reach past the item; the larger one counts, not the sum. A
            // shadow with distance 7 and size 5 needs 7 + 8 + 1 = 16, a glow of size 10 needs 17,
            // so the pad is 17.
            double pad = 0;
            if (fx.drop_shadow.on)
                pad = std::max(0.0, std::abs(fx.drop_shadow.distance) + std::abs(fx.drop_shadow.size) * 1.6 + 1);
            if (fx.outer_glow.on) pad = std::max(pad, std::abs(fx.outer_glow.size) * 1.6 + 1);
            const Rect b = item.bounds();
            const auto box = edges_screen_box(xf, slot.xf, Rect{b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad});
            sketch.fill_rect(box[0], box[1], kFlattenerFill);
        }
    }
}

}  // namespace velmora_ui::canvas
