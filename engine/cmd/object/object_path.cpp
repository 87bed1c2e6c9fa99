// Editing one path point by point (appending, setting and moving anchors,
// reversing, closing), the lock check every path edit starts with, and
// clipping paths traced from a placed graphic's pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "doc/item/item.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/cmd/object/path_edit.hpp"
#include "engine/params.hpp"
#include "geom/trace.hpp"
#include "render/images/placed.hpp"

namespace velmora_engine::cmd::object {
namespace {

using base::json::Value;
using velmora_doc::item::Item;
using velmora_doc::item::Shape;
using velmora_geom::Affine;
using velmora_geom::Point;
using velmora_geom::path::Anchor;
using velmora_geom::path::PathData;
using velmora_geom::path::SubPath;

// A non-negative JSON integer under `key`; none for anything else.
std::optional<std::size_t> path_index_param(const Value& params, std::string_view key) {
    const auto v = id_param(params, key);
    if (!v) return std::nullopt;
    return static_cast<std::size_t>(*v);
}

// The point is in spread coordinates; callers must map it with `anchors::to_inner` before putting
// it in a path.
std::optional<Point> spread_point_of(const Value& params, std::string_view key) {
    const auto p = point_param(params, key);
    if (!p) return std::nullopt;
    return Point{p->x, p->y};
}

// The anchor that "path.setAnchor" names: an index, "first" or "last".
std::expected<std::size_t, EngineError> set_anchor_index(const Value* anchor, const SubPath& sp) {
    constexpr std::string_view kCommand = "path.setAnchor";
    std::optional<std::size_t> index;
    // Only the unsigned integer kind is taken as an index, so negative numbers and fractions fall
    // through to the refusal below.
    if (anchor && anchor->kind() == base::json::Kind::U64) {
        index = static_cast<std::size_t>(anchor->as_u64());
    } else if (anchor && anchor->is_string() && anchor->as_string() == "first") {
        if (sp.anchors.empty()) return std::unexpected(bad(kCommand, "no such anchor"));
        index = 0;
    } else if (anchor && anchor->is_string() && anchor->as_string() == "last") {
        // Checked before the subtraction, since `size() - 1` on an empty list would wrap to a huge
        // index.
        if (sp.anchors.empty()) return std::unexpected(bad(kCommand, "no such anchor"));
        index = sp.anchors.size() - 1;
    } else {
        return std::unexpected(bad(kCommand, R"(anchor: an index, "first" or "last")"));
    }
    if (*index >= sp.anchors.size()) return std::unexpected(bad(kCommand, "no such anchor"));
    return *index;
}

// [[subpath, index], …] of non-negative integers; empty when anything in the
// list does not read as such a pair.
std::vector<std::pair<std::size_t, std::size_t>> anchor_pairs(const Value& params) {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    const Value* list = params.is_object() ? params.find("anchors") : nullptr;
    if (!list || !list->is_array()) return pairs;
    for (const Value& v : list->as_array()) {
        const auto* pair = v.if_array();
        if (!pair || pair->size() != 2 || (*pair)[0].kind() != base::json::Kind::U64 ||
            (*pair)[1].kind() != base::json::Kind::U64) {
            // One malformed entry drops the whole list, including pairs already read, so a bad
            // list moves nothing rather than some of its anchors.
            return {};
        }
        pairs.emplace_back(static_cast<std::size_t>((*pair)[0].as_u64()), static_cast<std::size_t>((*pair)[1].as_u64()));
    }
    return pairs;
}

}  // namespace

// Checks every item on the way to the path, not just the path itself, so a lock on an enclosing
// group or on the layer of any of them refuses the edit.
std::expected<void, EngineError> path_editable(const Document& doc, ItemId id, std::string_view command) {
    const auto loc = doc.find(id);
    if (!loc) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_item(id)));
    const auto* spread = doc.spread(loc->spread);
    if (!spread) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_item(id)));
    const auto chain = velmora_doc::page::path_handles(*spread, std::span<const std::size_t>(loc->path));
    for (const base::Shared<Item>* step : chain) {
        const Item& on_chain = **step;
        if (on_chain.locked || on_locked_layer(doc, on_chain)) {
            return std::unexpected(bad(command, "the path is locked"));
        }
    }
    return {};
}

// Takes the path by value: callers change a copy of the item's path and hand it over here, where
// `set_path` can refuse it and its error is passed on.
std::expected<void, EngineError> store_path(Item& item, PathData path) {
    if (auto set = item.set_path(std::move(path)); !set) return std::unexpected(EngineError::from(set.error()));
    return {};
}

// A rectangle, oval or polygon whose points were moved singly may no longer be that shape, so it
// becomes a plain path. Other kinds keep theirs.
void edited_kind(Item& item) {
    if (item.shape == Shape::Rectangle || item.shape == Shape::Oval || item.shape == Shape::Polygon) {
        item.shape = Shape::Path;
    }
}

Result path_append(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "path.appendAnchor";
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(kCommand, "missing id"));
    const Value* given = params.is_object() ? params.find("anchor") : nullptr;
    const auto anchor = given ? anchor_from(*given) : std::nullopt;
    if (!anchor) return std::unexpected(bad(kCommand, "missing anchor"));
    const auto subpath = path_index_param(params, "subpath");
    return session.edit([&](Document& doc, Selection&) -> Result {
        // Comes first in the edit: it also proves that the id names an item in the document, which
        // the unchecked use of `item` below relies on.
        if (auto ok = path_editable(doc, *id, kCommand); !ok) return std::unexpected(ok.error());
        // The map from spread coordinates to the path's own space. It fails when no such map can
        // be made, and the edit is then refused before the path is touched.
        const auto inner = anchors::to_inner(doc, *id, kCommand);
        if (!inner) return std::unexpected(inner.error());
        Item* item = doc.item_mut(*id);
        PathData path = item->path;
        std::size_t h = 0;
        if (subpath) {
            if (*subpath >= path.subpaths.size()) return std::unexpected(bad(kCommand, "no such subpath"));
            h = *subpath;
        } else {
            if (path.subpaths.empty()) return std::unexpected(bad(kCommand, "empty path"));
            // Without a subpath index the last subpath is extended.
            h = path.subpaths.size() - 1;
        }
        // A closed subpath has no free end to append to.
        if (path.subpaths[h].closed) return std::unexpected(bad(kCommand, "the subpath is closed"));
        // The point and both handles are positions, so each goes through the full map, translation
        // included.
        path.subpaths[h].anchors.push_back(
            {inner->apply(anchor->p), inner->apply(anchor->in), inner->apply(anchor->out), anchor->kind});
        if (auto stored = store_path(*item, std::move(path)); !stored) return std::unexpected(stored.error());
        // With a further anchor the item is no longer a simple line.
        if (item->shape == Shape::GraphicLine) item->shape = Shape::Path;
        return Value();
    });
}

// Changes one anchor's point, its handles or both. The order is fixed: the point moves first and
// takes its handles along, then any handle given replaces the carried one.
Result path_set_anchor(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "path.setAnchor";
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(kCommand, "missing id"));
    const auto p = spread_point_of(params, "p");
    const auto in = spread_point_of(params, "in");
    const auto out = spread_point_of(params, "out");
    if (!p && !in && !out) return std::unexpected(bad(kCommand, "give p, in or out"));
    const auto subpath = path_index_param(params, "subpath");
    const Value* anchor = params.is_object() ? params.find("anchor") : nullptr;
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (auto ok = path_editable(doc, *id, kCommand); !ok) return std::unexpected(ok.error());
        Item* item = doc.item_mut(*id);
        PathData path = item->path;
        // On a path with no subpaths the subtraction wraps, which is why the next line tests for
        // emptiness before it uses the index.
        const std::size_t h = subpath ? *subpath : path.subpaths.size() - 1;
        if (path.subpaths.empty() || h >= path.subpaths.size()) return std::unexpected(bad(kCommand, "no such subpath"));
        SubPath& sp = path.subpaths[h];
        const auto index = set_anchor_index(anchor, sp);
        if (!index) return std::unexpected(index.error());
        const auto inner = anchors::to_inner(doc, *id, kCommand);
        if (!inner) return std::unexpected(inner.error());
        Anchor& a = sp.anchors[*index];
        if (p) {
            const Point moved = inner->apply(*p);
            // Keeps the handles in place relative to the point. Moving the point from 10,10 to
            // 20,10 shifts by 10,0, so a handle at 15,10 goes to 25,10.
            const Point by = moved - a.p;
            a = {moved, a.in + by, a.out + by, a.kind};
        }
        if (in) a.in = inner->apply(*in);
        if (out) a.out = inner->apply(*out);
        // Only a call that gives both handles says enough to work out the anchor's kind again;
        // with one or none the old kind stays. It runs last because it needs the final positions.
        if (in && out) a.kind = velmora_geom::path::kind_for_set_anchor(a.p, a.in, a.out);
        if (auto stored = store_path(*item, std::move(path)); !stored) return std::unexpected(stored.error());
        return Value();
    });
}

// Moves the listed anchors, or one handle of each, by dx and dy in spread units; either distance
// is 0 when absent.
Result path_move_anchors(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "path.moveAnchors";
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(kCommand, "missing id"));
    const auto pairs = anchor_pairs(params);
    const Point move{f64_or(params, "dx", 0.0), f64_or(params, "dy", 0.0)};
    const std::string handle{str_param(params, "handle").value_or("")};
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (auto ok = path_editable(doc, *id, kCommand); !ok) return std::unexpected(ok.error());
        const auto inner = anchors::to_inner(doc, *id, kCommand);
        if (!inner) return std::unexpected(inner.error());
        // A distance must not pick up the map's translation, so it is mapped as a vector. For an
        // item scaled by 2 and shifted by 100, a dx of 10 becomes 5 in the path's space.
        const Point q = inner->apply_vector(move);
        Item* item = doc.item_mut(*id);
        PathData path = item->path;
        for (const auto& [h, i] : pairs) {
            // Pairs that point outside the path are skipped without an error and the rest still
            // move. A pair listed twice is moved twice.
            if (h >= path.subpaths.size() || i >= path.subpaths[h].anchors.size()) continue;
            Anchor& a = path.subpaths[h].anchors[i];
            const bool smooth = a.kind == velmora_geom::path::AnchorKind::Smooth;
            if (handle == "in") {
                a.in = a.in + q;
                // A smooth anchor keeps its handles opposite and equally long by mirroring the
                // moved one through the point: with the point at 10,10 and `in` now at 4,8, `out`
                // becomes 16,12.
                if (smooth) a.out = a.p * 2.0 - a.in;
            } else if (handle == "out") {
                a.out = a.out + q;
                if (smooth) a.in = a.p * 2.0 - a.out;
            } else {
                // Any value of `handle` besides "in" and "out", including none, moves the point
                // together with both handles.
                a = {a.p + q, a.in + q, a.out + q, a.kind};
            }
        }
        if (auto stored = store_path(*item, std::move(path)); !stored) return std::unexpected(stored.error());
        edited_kind(*item);
        return Value();
    });
}

Result path_reverse(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "path.reverse";
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const auto subpath = path_index_param(params, "subpath");
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& current = *state->doc;
    // A subpath index makes sense for one path only, so it is checked against the first target and
    // the other targets are dropped.
    if (subpath) {
        const Item* first = ids->empty() ? nullptr : current.item(ids->front());
        if (!first || *subpath >= first->path.subpaths.size()) return std::unexpected(bad(kCommand, "no such subpath"));
        ids->resize(1);
    }
    std::vector<ItemId> editable;
    for (const ItemId id : *ids) {
        // Locked paths are left out and the others are still reversed.
        if (path_editable(current, id, kCommand)) editable.push_back(id);
    }
    if (!ids->empty() && editable.empty()) {
        // Only when no target can be edited does the call fail, with the reason that applies to
        // the first one.
        return std::unexpected(path_editable(current, ids->front(), kCommand).error());
    }
    return session.edit([&](Document& doc, Selection&) -> Result {
        std::uint64_t reversed = 0;
        for (const ItemId id : editable) {
            Item* item = doc.item_mut(id);
            // Groups are passed over and not counted.
            if (!item || item->is_group()) continue;
            for (std::size_t h = 0; h < item->path.subpaths.size(); ++h) {
                if (!subpath || *subpath == h) item->path.subpaths[h].reverse();
            }
            // Counts items, not subpaths: one item with three reversed subpaths adds 1.
            ++reversed;
        }
        return Value(base::json::Object{{"reversed", Value(reversed)}});
    });
}

// Closes one subpath when an index is given, otherwise all of them. Closing sets the flag and adds
// no anchor. A subpath that is already closed stays so and the call still succeeds.
Result path_close(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "path.close";
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(kCommand, "missing id"));
    const auto subpath = path_index_param(params, "subpath");
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (auto ok = path_editable(doc, *id, kCommand); !ok) return std::unexpected(ok.error());
        Item* item = doc.item_mut(*id);
        if (subpath) {
            if (*subpath >= item->path.subpaths.size()) return std::unexpected(bad(kCommand, "no such subpath"));
            item->path.subpaths[*subpath].closed = true;
        } else {
            for (SubPath& sp : item->path.subpaths) sp.closed = true;
        }
        // A closed outline is no longer a simple line.
        if (item->shape == Shape::GraphicLine) item->shape = Shape::Path;
        return Value();
    });
}

// --- clipping paths ------------------------------------------------------------

namespace {

// The longest side of the traced mask, in cells.
constexpr double kClipMaskCells = 400.0;

struct ClipTraceOptions {
    // False tests the alpha of each pixel, true its brightness against white.
    bool edges = false;
    // On the 0..255 scale of a pixel channel. In alpha mode a pixel must exceed it; in edges mode
    // it is how much darker than white a pixel must be.
    double threshold = 25.0;
    // In image pixels; it is divided by the mask's step before tracing, because the tracer works
    // in cells.
    double tolerance = 2.0;
};

// The mask of a decoded graphic, one sampled pixel per cell, and the size of
// a cell in pixels.
struct ClipTraceMask {
    // Row by row, `columns` to a row, 1 for inside and 0 for outside.
    std::vector<std::uint8_t> cells;
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    double step = 1.0;
};

ClipTraceMask clip_mask_of(const velmora_render::raster::Pixmap& image, const ClipTraceOptions& options) {
    const double w = image.width;
    const double h = image.height;
    ClipTraceMask mask;
    // Caps the longer side at 400 cells but never samples finer than one pixel. An image of 1000 ×
    // 600 gets a step of 2.5 and a mask of 400 × 240; one of 300 × 200 keeps a step of 1.
    mask.step = std::max(1.0, std::max(w, h) / kClipMaskCells);
    // Rounding up keeps a cell for the remaining pixels at the right and bottom edges.
    mask.columns = static_cast<std::int64_t>(std::ceil(w / mask.step));
    mask.rows = static_cast<std::int64_t>(std::ceil(h / mask.step));
    mask.cells.assign(static_cast<std::size_t>(mask.columns * mask.rows), 0);
    const auto sample_at = [&](std::int64_t cell, double size) {
        // Turns a cell number into a pixel: cell 3 at step 2.5 starts at 7.5 and samples pixel 7.
        // The last pixel is the upper limit, so rounding can't read past the image.
        const double at = std::clamp(std::trunc(static_cast<double>(cell) * mask.step), 0.0, 65535.0);
        return std::min(static_cast<std::size_t>(at), static_cast<std::size_t>(size) - 1);
    };
    for (std::int64_t r = 0; r < mask.rows; ++r) {
        const std::size_t y = sample_at(r, h);
        for (std::int64_t c = 0; c < mask.columns; ++c) {
            const std::size_t x = sample_at(c, w);
            // Four bytes to a pixel, with alpha in the fourth.
            const std::uint8_t* px = image.pixels.data() + (y * image.width + x) * 4;
            const double a = px[3];
            bool inside = false;
            if (options.edges) {
                // Adds white for the part the pixel leaves uncovered, then the weighted colour as
                // stored, without multiplying it by alpha. A clear pixel of all zeros reaches 255
                // and an opaque black one 0; at threshold 25 the cut is at 230, so only the black
                // one is inside.
                const double brightness = (1.0 - a / 255.0) * 255.0 + 0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2];
                inside = brightness < 255.0 - options.threshold;
            } else {
                // Strictly greater, so threshold 0 takes every pixel that isn't fully clear and
                // 255 takes none.
                inside = a > options.threshold;
            }
            mask.cells[static_cast<std::size_t>(r * mask.columns + c)] = inside ? 1 : 0;
        }
    }
    return mask;
}

}  // namespace

// All decoding and tracing is done on the current document before the edit starts, so a failure
// there changes no item.
Result clipping_path(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "object.clippingPath";
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    ClipTraceOptions options;
    if (const auto type = str_param(params, "type")) {
        if (*type == "edges") {
            options.edges = true;
        } else if (*type != "alpha") {
            return std::unexpected(bad(kCommand, "unknown type `" + std::string(*type) + "` (alpha, edges)"));
        }
    }
    options.threshold = std::clamp(f64_or(params, "threshold", 25.0), 0.0, 255.0);
    options.tolerance = std::max(f64_or(params, "tolerance", 2.0), 0.1);
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& current = *state->doc;

    std::vector<std::pair<ItemId, PathData>> traced;
    for (const ItemId id : *ids) {
        const Item* item = current.item(id);
        const auto* graphic = item ? std::get_if<velmora_doc::item::Graphic>(&item->content) : nullptr;
        const auto* asset = graphic ? current.assets.find(graphic->asset) : nullptr;
        // Targets without a placed graphic, or whose asset isn't in the document, are skipped; so
        // are images that can't be decoded.
        if (!asset) continue;
        const velmora_doc::Bytes& bytes = (*asset)->bytes;
        const auto image = velmora_render::decode_pixmap_page(std::span(bytes->data(), bytes->size()), (*asset)->page);
        if (!image) continue;
        const ClipTraceMask mask = clip_mask_of(*image, options);
        auto outlines = velmora_geom::trace::trace(mask.cells, mask.columns, mask.rows, options.tolerance / mask.step, 4.0);
        // One image with nothing to trace ends the whole command, even if earlier targets were
        // traced.
        if (!outlines || outlines->empty()) {
            return std::unexpected(bad(kCommand, "nothing to trace (the image is empty at this threshold)"));
        }
        // Cells to the graphic's own units, then into the frame's space.
        const Affine place = graphic->xf * Affine::scale(graphic->size[0] / static_cast<double>(mask.columns),
                                                         graphic->size[1] / static_cast<double>(mask.rows));
        PathData path;
        for (const auto& outline : *outlines) {
            SubPath sp{{}, true};
            sp.anchors.reserve(outline.size());
            // Outline points are in cells, and every one becomes a corner anchor. For a graphic
            // 200 units wide on 400 columns, column 100 lands at 50 before the graphic's own
            // transform applies.
            for (const Point& point : outline) sp.anchors.push_back(Anchor::corner(place.apply(point)));
            path.subpaths.push_back(std::move(sp));
        }
        traced.emplace_back(id, std::move(path));
    }
    // Reached when every target was skipped, including when the only images could not be decoded.
    if (traced.empty()) return std::unexpected(bad(kCommand, "select a frame with a placed graphic"));
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (auto& [id, path] : traced) {
            Item* item = doc.item_mut(id);
            if (!item) continue;
            if (auto stored = store_path(*item, std::move(path)); !stored) return std::unexpected(stored.error());
            item->shape = Shape::Path;
            // The corner settings belonged to the old frame shape; left in place they would apply
            // to the corners of the traced outline.
            item->corners = {};
            if (auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item->content)) {
                // The outline matches the graphic only at its present placement, so automatic
                // fitting is switched off.
                graphic->auto_fit = velmora_doc::item::Fitting::None;
            }
        }
        return changed_json(traced.size());
    });
}

}  // namespace velmora_engine::cmd::object
