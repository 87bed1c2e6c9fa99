// The exporter record and the small operations every slide writer shares:
// DrawingML numbers, colours, transform boxes, shape names, relationships and
// warnings.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "pptx/slide.hpp"

namespace velmora_pptx::slide {

// DrawingML writes percentages in thousandths of a percent, so 0.5 becomes 50000. The clamp comes
// before the cast because converting a double outside the integer's range is undefined.
std::int64_t pct(double fraction) {
    if (!std::isfinite(fraction)) return 0;
    const double v = std::clamp(std::round(fraction * 100000.0), -100'000'000.0, 100'000'000.0);
    return static_cast<std::int64_t>(v);
}

// DrawingML counts 60000 units to a degree; the result lies from 0 to 21599999. For -90, fmod
// keeps the sign, a full turn is added, and 270 gives 16200000.
std::int64_t angle(double degrees) {
    if (!std::isfinite(degrees)) return 0;
    double r = std::fmod(degrees, 360.0);
    if (r < 0) r += 360.0;
    const auto v = static_cast<std::int64_t>(std::round(r * 60000.0));
    // Rounding can reach a full turn: 359.999999 degrees rounds to 21600000, which has to become
    // 0.
    return v % 21'600'000;
}

std::string XfrmBox::xml() const {
    std::string attrs;
    // The converted angle is tested, so a rotation that rounds to no unit at all writes no
    // attribute.
    if (const std::int64_t a = angle(rot); a != 0) attrs += fmt::format(" rot=\"{}\"", a);
    if (flip_h) attrs += " flipH=\"1\"";
    if (flip_v) attrs += " flipV=\"1\"";
    // The offset and size are those of the box before rotation. Reversed corners give a size of 0,
    // since DrawingML allows no negative extent.
    return fmt::format("<a:xfrm{}><a:off x=\"{}\" y=\"{}\"/><a:ext cx=\"{}\" cy=\"{}\"/></a:xfrm>", attrs, emu(x0),
                       emu(y0), std::max<std::int64_t>(emu(x1 - x0), 0), std::max<std::int64_t>(emu(y1 - y0), 0));
}

// Splits a transform into rotation, scale and shear, and gives nullopt when it is sheared or not
// finite, because a DrawingML box can only be moved, sized, turned and flipped. The matrix 0, 2,
// -3, 0 gives a rotation of 90 degrees, scales 2 and 3 and no shear, so a rectangle of 10 by 4
// becomes a box of 20 by 12.
std::optional<BoxOf> box_of(const velmora_geom::Rect& rect, const velmora_geom::Affine& transform) {
    const auto& m = transform.c;
    const double sx = std::hypot(m[0], m[1]);
    const double theta = std::atan2(m[1], m[0]);
    // The angle is taken from the x axis, so sx is not negative and a mirror shows as a negative
    // sy. The matrix -1, 0, 0, 1 is read as a half turn with a vertical flip, which is why the
    // horizontal flip stays false.
    const double sy = std::cos(theta) * m[3] - std::sin(theta) * m[2];
    const double shear = std::abs(sy) > 1e-12 ? (std::cos(theta) * m[2] + std::sin(theta) * m[3]) / sy : 0.0;
    if (std::abs(shear) > 1e-6 || !std::isfinite(sx) || !std::isfinite(sy)) return std::nullopt;
    // Rotation leaves the centre where it is, so the unrotated box is laid around the transformed
    // centre.
    const velmora_geom::Point centre = transform.apply(rect.center());
    const double hw = std::abs(sx) * rect.width() / 2;
    const double hh = std::abs(sy) * rect.height() / 2;
    BoxOf out;
    out.rotation = theta * 57.29577951308232;
    out.box = {centre.x - hw, centre.y - hh, centre.x + hw, centre.y + hh, out.rotation, false, sy < 0};
    out.x_scale = sx;
    out.y_scale = sy;
    out.shear = shear;
    return out;
}

std::string srgb(const std::array<float, 3>& rgb, double alpha) {
    // NaN passes through std::clamp unchanged, so it is caught first: a NaN alpha becomes
    // transparent and a NaN channel 0. A channel of 0.5 rounds from 127.5 to 128, written 80.
    alpha = std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0);
    std::string hex;
    for (const float channel : rgb) {
        const double c = std::isnan(channel) ? 0.0 : std::clamp(static_cast<double>(channel), 0.0, 1.0);
        hex += fmt::format("{:02X}", static_cast<int>(std::clamp(std::round(c * 255.0), 0.0, 255.0)));
    }
    if (alpha >= 0.999) return fmt::format("<a:srgbClr val=\"{}\"/>", hex);
    return fmt::format("<a:srgbClr val=\"{}\"><a:alpha val=\"{}\"/></a:srgbClr>", hex, pct(alpha));
}

// The content decides before the shape, so an oval text frame without a name is called "Text Frame
// 7", not "Ellipse 7".
std::string name_of(const velmora_doc::item::Item& item, std::uint32_t id) {
    if (!item.name.empty()) return item.name;
    using velmora_doc::item::Shape;
    std::string_view kind = "Rectangle";
    if (std::holds_alternative<velmora_doc::item::TextFrame>(item.content)) {
        kind = "Text Frame";
    } else if (std::holds_alternative<velmora_doc::item::Graphic>(item.content)) {
        kind = "Picture";
    } else if (std::holds_alternative<velmora_doc::item::Group>(item.content)) {
        kind = "Group";
    } else {
        switch (item.shape) {
            case Shape::Oval: kind = "Ellipse"; break;
            case Shape::Polygon: kind = "Polygon"; break;
            case Shape::GraphicLine: kind = "Line"; break;
            case Shape::Path: kind = "Path"; break;
            default: break;
        }
    }
    return fmt::format("{} {}", kind, id);
}

Exporter::Exporter(const velmora_doc::Document& document, velmora_compose::cache::Cache& composed,
                   const PptxOptions& export_options)
    : doc(document), cache(composed), options(export_options) {}

std::optional<std::string> Exporter::color(std::string_view swatch, double tint, double alpha) const {
    // The separator keeps the fields apart; without it, swatch "a1" with tint 2 and swatch "a"
    // with tint 12 would start alike. Failed lookups are stored too, so they are not resolved
    // again.
    std::string key = fmt::format("{}\x1f{}\x1f{}", swatch, tint, alpha);
    if (const auto seen = colors_seen.find(key); seen != colors_seen.end()) return seen->second;
    std::optional<std::string> made = resolve_color(swatch, tint, alpha);
    colors_seen.emplace(std::move(key), made);
    return made;
}

std::optional<std::string> Exporter::resolve_color(std::string_view swatch, double tint, double alpha) const {
    namespace sw = velmora_color::swatch;
    if (const sw::Swatch* found = doc.swatch(swatch)) {
        // A gradient is reduced to its first stop and the tint is not applied. The stop's opacity
        // multiplies alpha: 0.5 of 0.5 is written as 25000.
        if (const auto* g = std::get_if<sw::SwatchValue::Gradient>(&found->value.value)) {
            const auto stops = g->gradient.expanded_stops();
            if (stops.empty()) return std::nullopt;
            return srgb(stops.front().color.to_rgb(), alpha * stops.front().opacity);
        }
    }
    const auto resolved = sw::resolve(*doc.swatches, swatch, static_cast<float>(tint));
    if (!resolved) return std::nullopt;
    return srgb(resolved->to_rgb(), alpha);
}

std::string Exporter::rel(std::string_view target) {
    const std::string key(target);
    if (const auto found = rel_by_target.find(key); found != rel_by_target.end()) return found->second;
    // Ids made here begin at rId2. They follow the length of rels, so they stay unique only while
    // entries are appended and none is taken out.
    std::string id = fmt::format("rId{}", rels.size() + 2);
    rels.push_back({id, std::string(package::kRelImage), key});
    rel_by_target.emplace(key, id);
    return id;
}

void Exporter::warn(std::string text) {
    // A repeated text is kept once, at its first place, so a problem met on many slides gives one
    // warning.
    if (std::find(warnings.begin(), warnings.end(), text) == warnings.end()) warnings.push_back(std::move(text));
}

std::uint32_t Exporter::take_id() {
    const std::uint32_t id = next_id;
    // The counter stops at its largest value instead of wrapping to 0; from then on the same id is
    // returned.
    if (next_id != 0xFFFFFFFFu) ++next_id;
    return id;
}

}  // namespace velmora_pptx::slide
