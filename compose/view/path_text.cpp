/*
 * Computes where glyphs of straight-composed lines go once the line is bent or a glyph is turned.
 * For type on a path, x becomes distance along the path and the offset from the alignment line
 * becomes distance across it; PathTextMap converts single points both ways, and path_glyphs places
 * whole outlines. vertical_xf works apart from these and turns one glyph by a quarter about a
 * pivot it derives from the font's metrics.
 */
#include "compose/view/path_text.hpp"

#include <cmath>
#include <numbers>

#include "doc/item/item.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/vertical.hpp"

namespace velmora_compose {

namespace {

using velmora_geom::Point;

// The result points into the item, so it must not outlive the item or a change of its options.
const velmora_doc::item::PathType* path_options(const velmora_doc::item::Item& item) {
    const auto* text = std::get_if<velmora_doc::item::TextFrame>(&item.content);
    if (!text || !text->options.path) return nullptr;
    return &*text->options.path;
}

velmora_geom::BezierPath item_bezier(const velmora_doc::item::Item& item) {
    velmora_geom::BezierPath path;
    for (const auto& sub : item.path.subpaths) sub.to_bezpath_into(path);
    return path;
}

}  // namespace

double align_line(const Line& line, velmora_doc::item::PathAlign align) {
    using velmora_doc::item::PathAlign;
    switch (align) {
        case PathAlign::Baseline: return line.baseline;
        case PathAlign::Ascender: return line.baseline - line.ascent;
        case PathAlign::Descender: return line.baseline + line.descent;
        // Halfway between the ascender and descender lines: baseline 100, ascent 8 and descent 2
        // give 97, the middle of 92 and 102.
        case PathAlign::Center: return line.baseline - (line.ascent - line.descent) / 2.0;
    }
    return line.baseline;
}

std::optional<PathTextMap> PathTextMap::make(const velmora_doc::item::Item& item, const FrameText& frame) {
    const auto* options = path_options(item);
    if (!options) return std::nullopt;
    PathTextMap map{velmora_geom::warp::PathWarp(item_bezier(item), options->flip), options->start, 0.0, 0.0};
    if (!frame.lines.empty()) {
        map.baseline = frame.lines.front().baseline;
        map.align_y = align_line(frame.lines.front(), options->align);
    }
    return map;
}

std::optional<Point> PathTextMap::point_at(double x, double y) const {
    const auto at = warp.at(start + x);
    if (!at) return std::nullopt;
    // Positive d lies below the alignment line; at angle 0 the point simply moves down by d.
    const double d = y - align_y;
    return Point{at->point.x - d * std::sin(at->angle), at->point.y + d * std::cos(at->angle)};
}

double PathTextMap::line_x(Point p) const { return warp.nearest(p) - start; }

std::vector<std::pair<std::uint32_t, velmora_geom::BezierPath>> path_glyphs(
    const ComposedStory& story, const FrameText& frame, const velmora_geom::BezierPath& path,
    const velmora_doc::item::PathType& options) {
    std::vector<std::pair<std::uint32_t, velmora_geom::BezierPath>> out;
    const velmora_geom::warp::PathWarp warp(path, options.flip);
    auto& db = velmora_fonts::fontdb::FontDb::global();
    for (const Line& line : frame.lines) {
        const double g_line = align_line(line, options.align);
        for (const PlacedGlyph glyph : line.glyphs) {
            // Glyphs skipped here or below add no entry, so a style without a placed outline is
            // absent from the result.
            if (!glyph.visible || !glyph.face) continue;
            const auto outline = db.outline(*glyph.face, glyph.glyph);
            if (!outline || outline->empty()) continue;
            // The path is sampled under the glyph's middle, so the glyph is centred on its
            // tangent. At x 20 with advance 10, m is 25 and x - m = -5 moves the outline back by
            // half its width.
            const double m = glyph.x + glyph.advance / 2.0;
            const auto at = warp.at(options.start + m);
            if (!at) continue;
            const double skew = glyph.style < story.styles.size() ? story.styles[glyph.style].skew : 0.0;
            const double s = skew == 0.0 ? 0.0 : -std::tan(skew * std::numbers::pi / 180.0);
            const double b = line.baseline + glyph.y;
            const double cs = std::cos(at->angle);
            const double sn = std::sin(at->angle);
            const double x = glyph.x;
            // Scales the outline, shears x by s times y, then rotates by the path angle. The last
            // two coefficients rotate the offset from the sampled point: x - m along the path, b -
            // g_line across it.
            const auto xf = velmora_geom::Affine::from_coeffs(
                glyph.x_scale * cs, glyph.x_scale * sn, glyph.y_scale * (s * cs - sn), glyph.y_scale * (s * sn + cs),
                at->point.x + (x - m) * cs - (b - g_line) * sn, at->point.y + (x - m) * sn + (b - g_line) * cs);
            auto placed = outline->transformed(xf);
            auto entry = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == glyph.style; });
            if (entry == out.end()) {
                out.emplace_back(glyph.style, velmora_geom::BezierPath{});
                // emplace_back may have moved the storage, so the iterator is taken again.
                entry = out.end() - 1;
            }
            entry->second.extend(placed);
        }
    }
    return out;
}

std::optional<velmora_geom::Affine> vertical_xf(const PlacedGlyph& glyph, double baseline) {
    constexpr double k = kQuarterTurnCos;
    if (!glyph.face) return std::nullopt;
    const auto& face = *glyph.face;
    const auto& em = face.em_box();
    // The em box's middle as a fraction of the em: top 880 and bottom -120 at 1000 units give
    // 0.38.
    const double c_em = (em.top + em.bottom) / 2.0 / face.units_per_em;
    // Tested before the upright flag, so a glyph with extra values is turned whatever that flag
    // says. The matrix equals shifting by w along x and then turning about (x, y), which ends as a
    // move up by w.
    if (glyph.extra) {
        const auto [e0, e1, e2] = *glyph.extra;
        const double x = glyph.x + e0;
        const double y = baseline + glyph.y - c_em * e2;
        const double w = e0 + e1;
        return velmora_geom::Affine::from_coeffs(k, -1.0, 1.0, k, x - k * x - y + k * w, x + y - k * y - w);
    }
    if (!glyph.upright) return std::nullopt;
    const double h = face.advance(glyph.glyph) * 0.5 * glyph.x_scale;
    const double o = velmora_fonts::vertical::VMetrics(face).origin(glyph.glyph) * glyph.y_scale;
    const double ce = c_em * face.units_per_em * glyph.y_scale;
    const double px = glyph.x + (o - ce + h) / 2.0;
    const double py = baseline + glyph.y + (h - ce - o) / 2.0;
    // The translation keeps (px, py) fixed, since k * px + py + (px - k * px - py) is px again. A
    // point 10 to the right of the pivot ends 10 above it.
    return velmora_geom::Affine::from_coeffs(k, -1.0, 1.0, k, px - k * px - py, px + py - k * py);
}

}  // namespace velmora_compose
