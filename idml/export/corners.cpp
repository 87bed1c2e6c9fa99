/*
 * Names a four-anchor path's corners by the side of the bounds' centre each anchor lies on, with
 * the default order for cases that cannot give four different names.
 */
#include "idml/export/corners.hpp"

#include <algorithm>

namespace velmora_idml::export_ {

std::array<std::string_view, 4> corner_names(const velmora_geom::path::PathData& path) {
    static constexpr std::array<std::string_view, 4> kDefault{"TopLeft", "TopRight", "BottomRight", "BottomLeft"};
    if (path.subpaths.empty() || path.subpaths[0].anchors.size() != 4) return kDefault;
    const auto bounds = path.bounds();
    if (!bounds) return kDefault;
    const double cx = (bounds->x0 + bounds->x1) / 2.0;
    const double cy = (bounds->y0 + bounds->y1) / 2.0;
    std::array<std::string_view, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& p = path.subpaths[0].anchors[i].p;
        // Strict comparisons count an anchor on the centre line as right or bottom. A diamond's
        // right and bottom tips both come out as BottomRight, so it takes the default.
        const bool left = p.x < cx;
        const bool top = p.y < cy;
        out[i] = top ? (left ? "TopLeft" : "TopRight") : (left ? "BottomLeft" : "BottomRight");
        if (std::find(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(i), out[i]) !=
            out.begin() + static_cast<std::ptrdiff_t>(i)) {
            return kDefault;
        }
    }
    return out;
}

}  // namespace velmora_idml::export_
