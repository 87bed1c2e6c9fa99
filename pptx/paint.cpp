// Fills, lines and effects of items as DrawingML.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "doc/item/stroke_type.hpp"
#include "pptx/slide.hpp"

namespace velmora_pptx::slide {
namespace {

using velmora_doc::item::Arrowhead;
using velmora_doc::item::StrokeType;

// Turns an item's fill, stroke and effects into DrawingML fragments, returned as strings for
// shape() and picture() to place in a shape's properties. The builders look up swatches in the
// document and fold the caller's accumulated opacity into the alpha of each colour. A colour that
// can't be resolved gives an explicit "no fill" or "no line", while an effect without a colour is
// skipped. Styles that PowerPoint lacks are replaced by the nearest form or left out, with a
// warning through warn().
constexpr std::string_view kNoFill = "<a:noFill/>";
// shape() searches the stroke text for the noFill element and compares the fill text with it to
// recognise an invisible item, so the spelling of both constants must stay in step with that test.
constexpr std::string_view kNoLine = "<a:ln><a:noFill/></a:ln>";

// Several document heads share one DrawingML type, so solid and outlined variants look alike on
// the slide. None also falls to the default, but line() skips it first; there an empty result
// means a head that has no counterpart.
std::optional<std::string_view> pptx_arrow_type(Arrowhead head) {
    switch (head) {
        case Arrowhead::Simple:
        case Arrowhead::SimpleWide: return "arrow";
        case Arrowhead::Triangle:
        case Arrowhead::TriangleWide:
        case Arrowhead::Curved: return "triangle";
        case Arrowhead::Barbed: return "stealth";
        case Arrowhead::Circle:
        case Arrowhead::CircleSolid: return "oval";
        case Arrowhead::Square:
        case Arrowhead::SquareSolid: return "diamond";
        default: return std::nullopt;
    }
}

// NaN and both infinities become 0 here, since std::max alone would let positive infinity through
// to the EMU conversion.
double pptx_non_negative(double v) { return std::isfinite(v) ? std::max(v, 0.0) : 0.0; }

}  // namespace

// Open paths get no fill at all. The callers pass `closed` as true only when the path has at least
// one subpath and all of them are closed.
std::string Exporter::fill(const velmora_doc::item::Fill& fill, bool closed, double opacity) {
    if (!closed || fill.swatch == "[None]") return std::string(kNoFill);
    namespace sw = velmora_color::swatch;
    const sw::Swatch* found = doc.swatch(fill.swatch);
    // The pointer stays null both for an unknown swatch and for one that isn't a gradient; either
    // way color() decides whether there is a solid colour to write.
    const auto* gradient = found != nullptr ? std::get_if<sw::SwatchValue::Gradient>(&found->value.value) : nullptr;
    if (gradient == nullptr) {
        const auto colour = color(fill.swatch, fill.tint, opacity);
        if (!colour) return std::string(kNoFill);
        return fmt::format("<a:solidFill>{}</a:solidFill>", *colour);
    }
    const auto stops = gradient->gradient.expanded_stops();
    if (stops.empty()) return std::string(kNoFill);
    std::string list;
    for (const auto& stop : stops) {
        // Offsets are held to 0 … 1 before conversion, so 0.25 is written as 25000. The stop's own
        // opacity multiplies the item's: 0.5 in an item at 0.5 gives an alpha of 0.25.
        list += fmt::format("<a:gs pos=\"{}\">{}</a:gs>", pct(std::clamp(static_cast<double>(stop.offset), 0.0, 1.0)),
                            srgb(stop.color.to_rgb(), static_cast<double>(stop.opacity) * opacity));
    }
    if (fill.gradient_vector) {
        warn("gradients set with the Gradient tool use their angle only; PowerPoint stretches them over the whole "
             "shape");
    }
    std::string shade;
    if (gradient->gradient.kind == velmora_color::gradient::GradientKind::Radial) {
        // Insets of 50% from all four sides shrink the inner rectangle to a point, which centres
        // the circles on the shape.
        shade = "<a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"/></a:path>";
    } else {
        double degrees = 0.0;
        if (fill.gradient_vector) {
            const auto& v = *fill.gradient_vector;
            // Only the direction of the vector survives, not its length or position. From (0, 0)
            // to (10, 10) atan2 gives 45 degrees, written as 2,700,000. A vector takes precedence
            // over a stored angle.
            degrees = std::atan2(v[3] - v[1], v[2] - v[0]) * 57.29577951308232;
        } else if (fill.gradient_angle) {
            // DrawingML angles run clockwise, so the stored angle changes sign. 90 becomes -90,
            // which angle() wraps to 270 degrees, or 16,200,000.
            degrees = -*fill.gradient_angle;
        }
        shade = fmt::format("<a:lin ang=\"{}\" scaled=\"0\"/>", angle(degrees));
    }
    return fmt::format("<a:gradFill rotWithShape=\"1\"><a:gsLst>{}</a:gsLst>{}</a:gradFill>", list, shade);
}

std::string Exporter::line(const velmora_doc::item::Stroke& stroke, double opacity) {
    // Written as a negated comparison so that a NaN weight also counts as no line. The dash code
    // below divides by the weight and relies on it being positive here.
    if (stroke.swatch == "[None]" || !(stroke.weight > 0)) return std::string(kNoLine);
    const auto colour = color(stroke.swatch, stroke.tint, opacity);
    if (!colour) return std::string(kNoLine);
    using velmora_doc::item::Cap;
    using velmora_doc::item::Join;
    using velmora_doc::item::StrokeAlign;
    const std::string_view cap = stroke.cap == Cap::Round ? "rnd" : stroke.cap == Cap::Projecting ? "sq" : "flat";
    // The compound type keeps the number and order of the parallel lines but not their exact
    // widths: ThinThin and ThickThick both become "dbl", and both three-line types become "tri".
    std::string_view cmpd = "sng";
    const StrokeType& type = stroke.type;
    if (type.is<StrokeType::ThickThin>()) {
        cmpd = "thickThin";
    } else if (type.is<StrokeType::ThinThick>()) {
        cmpd = "thinThick";
    } else if (type.is<StrokeType::ThinThin>() || type.is<StrokeType::ThickThick>()) {
        cmpd = "dbl";
    } else if (type.is<StrokeType::ThinThickThin>() || type.is<StrokeType::ThickThinThick>()) {
        cmpd = "tri";
    } else if (type.is<StrokeType::Wavy>() || type.is<StrokeType::Hashed>() || type.is<StrokeType::Stripes>() ||
               type.is<StrokeType::Style>()) {
        warn("wavy, hashed, striped and custom stroke styles are exported as solid lines");
    }
    std::string_view align;
    if (stroke.align == StrokeAlign::Inside) {
        align = " algn=\"in\"";
    } else if (stroke.align == StrokeAlign::Outside) {
        warn("strokes aligned outside are centred on the path (PowerPoint has centre and inside only)");
    }
    // Solid is the fallback, and it also stays in force for a dash pattern without a positive
    // length.
    std::string dash = "<a:prstDash val=\"solid\"/>";
    if (const auto* dashed = type.get_if<StrokeType::Dashed>()) {
        const bool any = std::any_of(dashed->pattern.begin(), dashed->pattern.end(), [](double v) { return v > 0; });
        if (any) {
            std::vector<double> lengths;
            // Negative and NaN lengths become 0 rather than being removed, because removing one
            // would swap the dashes and gaps after it.
            for (const double v : dashed->pattern) lengths.push_back(v > 0 ? v : 0.0);
            if (lengths.size() % 2 == 1) lengths.insert(lengths.end(), lengths.begin(), lengths.end());
            dash = "<a:custDash>";
            // Entries are read in pairs, dash then gap, as fractions of the line width. With a
            // weight of 2, the pattern 6, 3 gives d = 300000 and sp = 150000.
            for (std::size_t i = 0; i + 1 < lengths.size(); i += 2) {
                dash += fmt::format("<a:ds d=\"{}\" sp=\"{}\"/>", pct(lengths[i] / stroke.weight),
                                    pct(lengths[i + 1] / stroke.weight));
            }
            dash += "</a:custDash>";
        }
    } else if (type.is<StrokeType::Dotted>()) {
        dash = "<a:prstDash val=\"sysDot\"/>";
    }
    std::string join;
    switch (stroke.join) {
        case Join::Miter: {
            std::int64_t lim = 0;
            if (std::isfinite(stroke.miter_limit)) {
                // The limit is a ratio in thousandths of a percent: 4 becomes 400000. Values below
                // 1 are raised to 1, and the cap of 1e8 (a ratio of 1000) is applied while the
                // value is still a double, so the cast can't overflow. A limit that isn't finite
                // is written as 0.
                lim = static_cast<std::int64_t>(std::min(std::round(std::max(stroke.miter_limit, 1.0) * 100000.0), 1e8));
            }
            join = fmt::format("<a:miter lim=\"{}\"/>", lim);
            break;
        }
        case Join::Round: join = "<a:round/>"; break;
        case Join::Bevel: join = "<a:bevel/>"; break;
    }
    std::string ends;
    // The start of the path maps to headEnd and the end to tailEnd. The schema wants headEnd
    // first, so the order of this array matters.
    const std::pair<Arrowhead, std::string_view> heads[] = {{stroke.start, "headEnd"}, {stroke.end, "tailEnd"}};
    for (const auto& [head, element] : heads) {
        if (head == Arrowhead::None) continue;
        if (const auto kind = pptx_arrow_type(head)) {
            ends += fmt::format("<a:{} type=\"{}\" w=\"lg\" len=\"lg\"/>", element, *kind);
        } else {
            warn("bar arrowheads have no PowerPoint equivalent and are left out");
        }
    }
    // DrawingML holds line widths to 0 … 20116800 EMU; a wider stroke would make the file invalid.
    const std::int64_t width = std::clamp<std::int64_t>(emu(stroke.weight), 0, kMaxLineWidth);
    // The children of a:ln must follow the schema's sequence of fill, dash, join and line ends;
    // PowerPoint may refuse a file that has them in another order.
    return fmt::format("<a:ln w=\"{}\" cap=\"{}\" cmpd=\"{}\"{}><a:solidFill>{}</a:solidFill>{}{}{}</a:ln>", width, cap,
                       cmpd, align, *colour, dash, join, ends);
}

// The effects pointer is dereferenced without a test, so the item must have one. The blocks below
// follow the schema's order inside a:effectLst: glow, inner shadow, outer shadow, soft edge. A new
// effect has to go in at its place in that sequence.
std::string Exporter::effects(const velmora_doc::item::Item& item, double opacity) {
    const velmora_doc::item::Effects& fx = *item.effects;
    std::string out;
    // Turns the angle the light comes from, counter-clockwise with y up, into the direction the
    // shadow falls, clockwise with y down. Light at 120 degrees (upper left) gives the vector
    // (0.5, 0.87), hence 60 degrees, down and to the right, written as 3,600,000.
    const auto direction = [this](bool global, double own) {
        const double alpha = (global ? doc.settings->global_light : own) / 57.29577951308232;
        return angle(std::atan2(std::sin(alpha), -std::cos(alpha)) * 57.29577951308232);
    };
    if (fx.outer_glow.on) {
        if (const auto c = color(fx.outer_glow.color, 1.0, fx.outer_glow.opacity * opacity)) {
            out += fmt::format("<a:glow rad=\"{}\">{}</a:glow>", emu(pptx_non_negative(fx.outer_glow.size)), *c);
        }
    }
    if (fx.inner_shadow.on) {
        const auto& s = fx.inner_shadow;
        if (const auto c = color(s.color, 1.0, s.opacity * opacity)) {
            // std::abs leaves NaN and infinity as they are, so pptx_non_negative is still needed
            // around it to turn them into 0.
            out += fmt::format("<a:innerShdw blurRad=\"{}\" dist=\"{}\" dir=\"{}\">{}</a:innerShdw>",
                               emu(pptx_non_negative(s.size)), emu(pptx_non_negative(std::abs(s.distance))),
                               direction(s.global_light, s.angle), *c);
        }
    }
    if (fx.drop_shadow.on) {
        const auto& s = fx.drop_shadow;
        if (const auto c = color(s.color, 1.0, s.opacity * opacity)) {
            out += fmt::format(
                "<a:outerShdw blurRad=\"{}\" dist=\"{}\" dir=\"{}\" algn=\"ctr\" rotWithShape=\"0\">{}</a:outerShdw>",
                emu(pptx_non_negative(s.size)), emu(pptx_non_negative(std::abs(s.distance))),
                direction(s.global_light, s.angle), *c);
        }
    }
    if (fx.feather > 0) out += fmt::format("<a:softEdge rad=\"{}\"/>", emu(pptx_non_negative(fx.feather)));
    // No empty effect list is written: shape() takes an empty string as the sign that the item has
    // no visible effect.
    if (out.empty()) return out;
    return "<a:effectLst>" + out + "</a:effectLst>";
}

}  // namespace velmora_pptx::slide
