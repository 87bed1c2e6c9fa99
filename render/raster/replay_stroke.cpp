// The strokes of a replay: a stroke's sub-paths (the dashes of a dashed
// line) with the device rows each may touch, worked out once for all the
// tiles, and each tile's stroke of the sub-paths that reach its rows.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "render/raster/cairo_path.hpp"
#include "render/raster/replay_drawer.hpp"

namespace velmora_render::raster::replay {

// The sub-paths of a stroke's cairo path (in user units, `xf` to the
// device), each with the rows its outline may touch, `reach` pixels around
// its points; none for a path of one sub-path.
std::vector<StrokePiece> pieces_of(const std::vector<cairo_path_data_t>& data, const Affine& xf, double reach) {
    std::vector<StrokePiece> pieces;
    // Cairo keeps points to 1/256 of a pixel: a difference beyond two of
    // those is a difference still in its form.
    constexpr double kApart = 2.0 / 256.0;
    Point last{};
    for (std::size_t i = 0; i < data.size(); i += static_cast<std::size_t>(data[i].header.length)) {
        const cairo_path_data_type_t type = data[i].header.type;
        const int length = data[i].header.length;
        if (length < 1 || i + static_cast<std::size_t>(length) > data.size()) return {};
        if (type == CAIRO_PATH_MOVE_TO) {
            pieces.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i), kNoArea.y0, kNoArea.y1,
                              false});
        } else if (pieces.empty()) {
            return {};
        }
        StrokePiece& piece = pieces.back();
        piece.end = static_cast<std::uint32_t>(i + static_cast<std::size_t>(length));
        for (int k = 1; k < length; ++k) {
            const Point p = xf.apply({data[i + k].point.x, data[i + k].point.y});
            piece.y0 = std::min(piece.y0, p.y - reach);
            piece.y1 = std::max(piece.y1, p.y + reach);
        }
        if (type == CAIRO_PATH_LINE_TO || type == CAIRO_PATH_CURVE_TO) {
            const Point end = xf.apply({data[i + length - 1].point.x, data[i + length - 1].point.y});
            if (std::abs(end.x - last.x) > kApart && std::abs(end.y - last.y) > kApart) piece.slanted = true;
        }
        if (length > 1) last = xf.apply({data[i + length - 1].point.x, data[i + length - 1].point.y});
    }
    for (const StrokePiece& piece : pieces) {
        if (!std::isfinite(piece.y0) || !std::isfinite(piece.y1)) return {};
    }
    if (pieces.size() < 2) return {};
    return pieces;
}

const std::vector<StrokePiece>& Prepared::pieces(const Op& stroke) const {
    pieces_made_[stroke.path].call(
        [this, &stroke] { pieces_[stroke.path] = pieces_of(path(stroke.path), stroke.xf, stroke.reach); });
    return pieces_[stroke.path];
}

// A stroke of several sub-paths (the dashes of a dashed line) leaves out
// those whose outline lies wholly above or below the area: cairo drops
// their edges there anyway. It keeps them all unless some sub-path kept
// is slanted, so that cairo strokes what is kept as it would the whole
// (a path of upright lines alone it draws by other means).
//
// Every band strokes anew: a coverage stroked once over all the rows and
// lent to the bands would not be the same bytes. Cairo's scan converter
// chooses row by row between summing sub-rows and working a whole row
// out at once, and where the surface's top and bottom cut the outline's
// edges changes that choice, in the first rows of a band and, less often,
// rows further in: now and then a pixel comes out a level or more apart.
void TileDrawer::stroke(const Op& op) {
    const std::vector<StrokePiece>& pieces = prepared_.pieces(op);
    kept_.clear();
    bool slanted = false;
    for (const StrokePiece& piece : pieces) {
        if (piece.y1 <= area_.y0 || piece.y0 >= area_.y1) continue;
        slanted = slanted || piece.slanted;
        if (!kept_.empty() && kept_.back().end == piece.begin)
            kept_.back().end = piece.end;
        else
            kept_.push_back(piece);
    }
    if (!pieces.empty() && kept_.empty()) return;
    const bool all = kept_.size() == 1 && kept_.front().begin == pieces.front().begin &&
                     kept_.front().end == pieces.back().end;
    const bool whole = pieces.empty() || !slanted || all;
    const StrokeStyle& style = list_.styles[op.detail];
    with_source(op, [this, &op, &style, whole] {
        const cairo_matrix_t m = cairo_matrix_of(op.xf);
        cairo_set_matrix(cr_, &m);
        cairo_new_path(cr_);
        const std::vector<cairo_path_data_t>& data = prepared_.path(op.path);
        if (whole) {
            append_path(cr_, data);
        } else {
            for (const StrokePiece& run : kept_) {
                cairo_path_t part{CAIRO_STATUS_SUCCESS, const_cast<cairo_path_data_t*>(data.data() + run.begin),
                                  static_cast<int>(run.end - run.begin)};
                cairo_append_path(cr_, &part);
            }
        }
        cairo_set_line_width(cr_, style.width);
        cairo_set_miter_limit(cr_, style.miter_limit);
        cairo_set_line_join(cr_, style.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                 : style.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                 : CAIRO_LINE_JOIN_MITER);
        cairo_set_line_cap(cr_, style.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                                : style.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                               : CAIRO_LINE_CAP_BUTT);
        cairo_set_dash(cr_, style.dashes.data(), static_cast<int>(style.dashes.size()), style.dash_offset);
        cairo_stroke(cr_);
        cairo_identity_matrix(cr_);
    });
}

}  // namespace velmora_render::raster::replay
