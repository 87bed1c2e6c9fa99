/*
 * Turns a parsed math tree into positioned drawing elements and then into SVG text. zavedu picks a
 * layout routine by node kind, and the routines for compound nodes call zavedu again for their
 * children, so boxes are built from the inside out. Each box is laid out around its own origin,
 * the left end of its baseline with y growing downwards, and the parent shifts the child's
 * elements into place as it takes them over. to_svg parses, lays out, adds a margin and writes the
 * elements. Both text measuring and text output take their advances from math_char_metric, so what
 * is drawn lines up with what was measured.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "engine/math/math.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_engine::math {
namespace {

constexpr double kMathAxis = 0.25;  // of the size, above the baseline
// Indexes into Fonts::faces, also stored in Glyphs::font; the order has to match the one
// default_fonts fills in.
constexpr std::uint8_t kMathRegular = 0;
constexpr std::uint8_t kMathItalic = 1;
constexpr std::uint8_t kMathSans = 2;

// The face here can differ from the one the run asked for, since a character may fall back to the
// sans face.
struct MathCharMetric {
    std::uint8_t face = 0;
    double advance = 0.0;
};

// The face that draws a character of a run (the run's, else the sans face)
// and its advance at `size`.
MathCharMetric math_char_metric(const Fonts& fonts, std::uint8_t run_face, char32_t c, double size) {
    std::uint8_t used = run_face;
    const velmora_fonts::fontdb::FontFace* face = fonts.faces[run_face].get();
    std::uint32_t glyph = face ? face->glyph_for(c) : 0;
    // Glyph 0 means the face has no glyph for the character. If the sans face lacks it too, the
    // result stays on sans with the advance of its glyph 0.
    if (glyph == 0 && run_face != kMathSans) {
        used = kMathSans;
        face = fonts.faces[kMathSans].get();
        glyph = face ? face->glyph_for(c) : 0;
    }
    // With no face loaded, half the size stands in for the advance, so layout still goes on.
    if (!face) return {used, 0.5 * size};
    // The advance is in font units; the lower bound of 1 keeps a face reporting zero units per em
    // from dividing by zero.
    return {used, face->advance(glyph) / std::max(face->units_per_em, 1.0) * size};
}

// Moves every element of a box by (dx, dy).
void math_shift(MBox& box, double dx, double dy) {
    for (Elem& elem : box.elems) {
        std::visit(
            [&](auto& e) {
                using E = std::decay_t<decltype(e)>;
                // A polyline has no single origin, so each of its points moves; glyph runs and
                // rules move by their x and y.
                if constexpr (std::is_same_v<E, Polyline>) {
                    for (auto& [x, y] : e.points) {
                        x += dx;
                        y += dy;
                    }
                } else {
                    e.x += dx;
                    e.y += dy;
                }
            },
            elem);
    }
}

// Moves the elements over but leaves the metrics of `into` alone: the caller sets or grows width,
// height and depth itself.
void math_append(MBox& into, MBox from, double dx, double dy) {
    math_shift(from, dx, dy);
    for (Elem& elem : from.elems) into.elems.push_back(std::move(elem));
}

// The class that decides the space around an item. A symbol with scripts spaces like the bare
// symbol, so a relation with a superscript still gets relation gaps. Other kinds, such as
// fractions or spaces, have no class and ask for no gap themselves.
std::optional<MathClass> math_spacing_class(const Node& node) {
    if (const auto* sym = std::get_if<Sym>(&node.v)) return sym->cls;
    if (const auto* scripts = std::get_if<Scripts>(&node.v)) {
        if (const auto* sym = std::get_if<Sym>(&scripts->base->v)) return sym->cls;
    }
    return std::nullopt;
}

// Sets items side by side, each paired with the gap before it. The gap is the larger of what the
// item claims on its left and what the previous item claims on its right, never their sum. At size
// 18 a binary operator between two letters gets 4 on both sides, a relation 5.
MBox math_row(const Fonts& fonts, const Row& row, double s) {
    const double thin = 3.0 / 18.0 * s;
    const double medium = 4.0 / 18.0 * s;
    const double thick = 5.0 / 18.0 * s;
    std::vector<std::pair<MBox, double>> parts;
    parts.reserve(row.items.size());
    std::optional<MathClass> prev;
    for (std::size_t i = 0; i < row.items.size(); ++i) {
        const std::optional<MathClass> cls = math_spacing_class(row.items[i]);
        std::optional<MathClass> adjusted = cls;
        double gap = 0.0;
        if (i == 0) {
            // With no left operand a binary operator acts as a sign, so it becomes ordinary and
            // puts no gap before what follows.
            if (cls == MathClass::Binary) adjusted = MathClass::Ordinary;
        } else {
            double claim = 0.0;
            if (cls == MathClass::Relation) {
                claim = thick;
            } else if (cls == MathClass::Binary) {
                if (prev == MathClass::Binary || prev == MathClass::Relation || prev == MathClass::Punct) {
                    // The same holds after another operator, a relation or punctuation. At size
                    // 18, a binary sign following a relation keeps the relation's gap of 5 before
                    // it and gets 0 after it.
                    adjusted = MathClass::Ordinary;
                } else {
                    claim = medium;
                }
            }
            if (prev == MathClass::Binary) {
                gap = std::max(claim, medium);
            } else if (prev == MathClass::Relation) {
                gap = std::max(claim, thick);
            } else {
                gap = std::max(claim, 0.0);
                if (prev == MathClass::Punct) gap = std::max(gap, thin);
            }
        }
        parts.emplace_back(zavedu(fonts, row.items[i], s), gap);
        // The adjusted class is carried on, not the original one; otherwise a sign would still
        // claim a medium gap on its right.
        prev = adjusted;
    }
    return hbox(std::move(parts));
}

// Numerator and denominator are set at 0.85 of the size and centred on a bar that reaches 0.1 of
// the size past the wider one on each side. The bar is centred on the math axis, not the baseline.
MBox math_frac(const Fonts& fonts, const Frac& frac, double s) {
    const MBox num = zavedu(fonts, *frac.num, 0.85 * s);
    const MBox den = zavedu(fonts, *frac.den, 0.85 * s);
    const double axis = kMathAxis * s;
    const double t = std::max(0.06 * s, 0.4);
    const double g = 0.15 * s;
    const double w = std::max(num.width, den.width) + 0.2 * s;
    // u lifts the numerator's baseline and v lowers the denominator's, so that each box ends g
    // away from the bar. At size 10 the bar spans y -2.8 to -2.2, the numerator's box ends at -4.3
    // and the denominator's starts at -0.7.
    const double u = axis + t / 2 + g + num.depth;
    const double v = t / 2 - axis + g + den.height;
    MBox out;
    out.elems.push_back(Rule{.x = 0, .y = -(axis + t / 2), .width = w, .height = t});
    const double num_h = num.height;
    const double den_d = den.depth;
    const double num_w = num.width;
    const double den_w = den.width;
    math_append(out, num, (w - num_w) / 2, -u);
    math_append(out, den, (w - den_w) / 2, v);
    out.width = w;
    out.height = num_h + u;
    out.depth = den_d + v;
    return out;
}

// Draws the sign and the line over the body as one stroke, with the body starting where the sign
// ends.
MBox math_sqrt(const Fonts& fonts, const Sqrt& root, double s) {
    MBox body = zavedu(fonts, *root.body, s);
    const double axis = kMathAxis * s;
    const double t = std::max(0.05 * s, 0.4);
    const double sign = 0.55 * s;
    // Body height, clearance and stroke thickness. At size 10 with a body 7.2 high, t is 0.5 and h
    // is 8.9; the line is centred at y -8.65, so its lower edge at -8.4 stays 1.2 above the body.
    const double h = body.height + 0.12 * s + t;
    const double w = body.width + sign + 0.1 * s;
    MBox out;
    out.width = w;
    out.height = h;
    out.depth = body.depth;
    out.elems.push_back(Polyline{.points = {{0.0, -0.6 * axis},
                                            {0.25 * sign, -axis},
                                            {0.55 * sign, body.depth},
                                            {sign, t / 2 - h},
                                            {w, t / 2 - h}},
                                 .width = t});
    math_append(out, std::move(body), sign, 0.0);
    if (root.index) {
        MBox index = zavedu(fonts, **root.index, 0.55 * s);
        const double index_h = index.height;
        // The index ends at 0.3 of the sign's width; a wider one starts at 0 instead of sticking
        // out to the left.
        const double dx = std::max(0.3 * sign - index.width, 0.0);
        math_append(out, std::move(index), dx, -(axis + 0.1 * s));
        out.height = std::max(h, axis + 0.1 * s + index_h);
    }
    return out;
}

// Scripts centred above and below the base. All three boxes are laid out first, because the common
// width is needed before any of them can be centred.
MBox math_limits(const Fonts& fonts, const Scripts& scripts, double s) {
    MBox base = zavedu(fonts, *scripts.base, s);
    std::optional<MBox> sup;
    std::optional<MBox> sub;
    if (scripts.sup) sup = zavedu(fonts, **scripts.sup, 0.7 * s);
    if (scripts.sub) sub = zavedu(fonts, **scripts.sub, 0.7 * s);
    double w = base.width;
    if (sup) w = std::max(w, sup->width);
    if (sub) w = std::max(w, sub->width);
    MBox out;
    out.width = w;
    out.height = base.height;
    out.depth = base.depth;
    const double base_h = base.height;
    const double base_d = base.depth;
    const double base_w = base.width;
    math_append(out, std::move(base), (w - base_w) / 2, 0.0);
    if (sup) {
        // Leaves 0.1 of the size between the base's top and the superscript's bottom; the
        // subscript mirrors this below.
        const double shift = base_h + 0.1 * s + sup->depth;
        out.height = std::max(base_h, shift + sup->height);
        const double sup_w = sup->width;
        math_append(out, std::move(*sup), (w - sup_w) / 2, -shift);
    }
    if (sub) {
        const double shift = base_d + 0.1 * s + sub->height;
        out.depth = std::max(base_d, shift + sub->depth);
        const double sub_w = sub->width;
        math_append(out, std::move(*sub), (w - sub_w) / 2, shift);
    }
    return out;
}

// Scripts to the right of the base, both starting at the same x, so the width grows by the wider
// one and not by their sum. Big operators go to math_limits instead.
MBox math_scripts(const Fonts& fonts, const Scripts& scripts, double s) {
    if (std::holds_alternative<BigOp>(scripts.base->v)) return math_limits(fonts, scripts, s);
    MBox base = zavedu(fonts, *scripts.base, s);
    const double x = base.width + 0.05 * s;
    MBox out;
    out.width = base.width;
    out.height = base.height;
    out.depth = base.depth;
    const double base_h = base.height;
    const double base_d = base.depth;
    math_append(out, std::move(base), 0.0, 0.0);
    if (scripts.sup) {
        MBox sup = zavedu(fonts, **scripts.sup, 0.7 * s);
        // A minimum lift for low bases, while tall ones carry the superscript up near their top.
        // At size 10 a plain symbol is 7.2 high and the script 5.04, giving 7.2 - 3.024 = 4.176,
        // so the minimum of 4.2 wins; a base 15 high gives 11.976.
        const double u = std::max(0.42 * s, base_h - 0.6 * sup.height);
        out.height = std::max(base_h, u + sup.height);
        out.width = std::max(out.width, x + sup.width);
        math_append(out, std::move(sup), x, -u);
    }
    if (scripts.sub) {
        MBox sub = zavedu(fonts, **scripts.sub, 0.7 * s);
        const double v = std::max(0.2 * s, 0.8 * base_d);
        out.depth = std::max(base_d, v + sub.depth);
        out.width = std::max(out.width, x + sub.width);
        math_append(out, std::move(sub), x, v);
    }
    return out;
}

MBox math_delimited(const Fonts& fonts, const Delimited& delimited, double s) {
    MBox body = zavedu(fonts, *delimited.body, s);
    const double h = body.height;
    const double d = body.depth;
    // The fences are set at the body's full height plus depth, but not below the current size.
    const double size = s * std::max(std::max(h + d, s) / s, 1.0);
    const auto fence = [&](const std::string& text) {
        // An empty delimiter draws nothing, though the gap beside it stays.
        if (text.empty()) return MBox{};
        MBox box = text_box(fonts, text, kMathRegular, size);
        for (Elem& elem : box.elems) {
            // Centres the fence on the body. A glyph box's middle lies 0.25 of its size above its
            // baseline and the body's middle is at (d - h) / 2. With h 12 and d 6 the size is 18
            // and the baseline lands at 4.5 - 3 = 1.5.
            if (auto* run = std::get_if<Glyphs>(&elem)) run->y = 0.25 * size + (d - h) / 2;
        }
        box.height = std::max(h, 0.72 * s);
        box.depth = std::max(d, 0.22 * s);
        return box;
    };
    std::vector<std::pair<MBox, double>> parts;
    parts.emplace_back(fence(delimited.left), 0.0);
    parts.emplace_back(std::move(body), 0.05 * s);
    parts.emplace_back(fence(delimited.right), 0.05 * s);
    return hbox(std::move(parts));
}

// A number with fixed decimals, never with an exponent or a negative zero;
// a value that is not finite is written as 0.
void math_number(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) value = 0.0;
    std::string text = decimals == 2 ? fmt::format("{:.2f}", value) : fmt::format("{:.3f}", value);
    // Small negative values round to a signed zero: -0.0004 gives "-0.000", which is cut to
    // "0.000". A value such as "-0.001" has another digit and keeps its sign.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    out += text;
}

// Escapes for element content only; quotes pass through unchanged, so this does not suit attribute
// values.
void math_escape(std::string& out, char32_t c) {
    switch (c) {
        case U'&': out += "&amp;"; break;
        case U'<': out += "&lt;"; break;
        case U'>': out += "&gt;"; break;
        default: base::utf8::append(out, c);
    }
}

void math_attr(std::string& out, std::string_view name, double value, int decimals = 3) {
    out += ' ';
    out += name;
    out += "=\"";
    math_number(out, value, decimals);
    out += '"';
}

}  // namespace

// The family names here are repeated in the font-family attributes to_svg writes, so the two have
// to change together.
Fonts default_fonts() {
    auto scoped = velmora_fonts::fontdb::FontDb::global().scoped(0);
    return Fonts{{scoped.face("Source Serif 4", "Regular"), scoped.face("Source Serif 4", "Italic"),
                  scoped.face("Source Sans 3", "Regular")}};
}

// The width is the sum of the single advances, without kerning. Height and depth are fixed shares
// of the size, whatever the characters, so even empty text has a height.
MBox text_box(const Fonts& fonts, std::string_view text, std::uint8_t face, double size) {
    MBox box;
    std::size_t offset = 0;
    while (offset < text.size()) {
        // decode moves `offset` past the character it reads, which is what ends the loop.
        box.width += math_char_metric(fonts, face, base::utf8::decode(text, offset), size).advance;
    }
    box.height = 0.72 * size;
    box.depth = 0.22 * size;
    box.elems.push_back(Glyphs{.text = std::string(text), .x = 0, .y = 0, .size = size, .font = face});
    return box;
}

// Joins boxes on a common baseline. Each gap comes before its box, the first one included: widths
// 5 and 3 with gaps 0 and 2 give 10.
MBox hbox(std::vector<std::pair<MBox, double>> parts) {
    MBox out;
    double pen = 0.0;
    for (auto& [box, gap] : parts) {
        pen += gap;
        out.height = std::max(out.height, box.height);
        out.depth = std::max(out.depth, box.depth);
        const double width = box.width;
        math_append(out, std::move(box), pen, 0.0);
        pen += width;
    }
    // Negative spaces can pull the pen left of the start; the width is still reported as at least
    // 0.
    out.width = std::max(pen, 0.0);
    return out;
}

MBox zavedu(const Fonts& fonts, const Node& node, double size) {
    const double s = size;
    return std::visit(
        [&](const auto& n) -> MBox {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, Sym>) {
                // Only symbols of the Letter class are set in italics.
                return text_box(fonts, n.text, n.cls == MathClass::Letter ? kMathItalic : kMathRegular, s);
            } else if constexpr (std::is_same_v<N, Text>) {
                return text_box(fonts, n.text, kMathRegular, s);
            } else if constexpr (std::is_same_v<N, Space>) {
                MBox box;
                box.width = n.em * s;
                return box;
            } else if constexpr (std::is_same_v<N, BigOp>) {
                // The operator is drawn at 1.5 times the size and its baseline lowered, while the
                // box reports its own fixed height and depth. Limits and neighbours are placed by
                // those numbers: at size 10, 10.5 above and 3.5 below.
                MBox box = text_box(fonts, n.op, kMathRegular, 1.5 * s);
                box.height = 1.05 * s;
                box.depth = 0.35 * s;
                for (Elem& elem : box.elems) {
                    if (auto* run = std::get_if<Glyphs>(&elem)) run->y = 0.32 * s;
                }
                return box;
            } else if constexpr (std::is_same_v<N, Row>) {
                return math_row(fonts, n, s);
            } else if constexpr (std::is_same_v<N, Frac>) {
                return math_frac(fonts, n, s);
            } else if constexpr (std::is_same_v<N, Sqrt>) {
                return math_sqrt(fonts, n, s);
            } else if constexpr (std::is_same_v<N, Scripts>) {
                return math_scripts(fonts, n, s);
            } else {
                // Delimited is the one kind left here. A kind added to Node needs its own branch
                // above.
                return math_delimited(fonts, n, s);
            }
        },
        node.v);
}

MathSvg to_svg(std::string_view source, double size) { return to_svg(default_fonts(), source, size); }

MathSvg to_svg(const Fonts& fonts, std::string_view source, double size) {
    MBox box;
    {
        // The tree is released at the end of this block; the box holds its own copies of the text.
        const Node tree = parse(source);
        box = zavedu(fonts, tree, size);
    }
    const double m = size / 10;  // the margin
    const double w = box.width + 2 * m;
    const double h = box.height + box.depth + 2 * m;
    // The y of the baseline in the SVG, where y starts at the top edge. At size 10 a box 7.2 high
    // and 2.2 deep gives a margin of 1, y0 8.2 and a total height of 11.4.
    const double y0 = m + box.height;
    std::string out;
    out.reserve(256 + box.elems.size() * 128);
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    math_number(out, w, 2);
    out += "pt\" height=\"";
    math_number(out, h, 2);
    out += "pt\" viewBox=\"0 0 ";
    math_number(out, w, 3);
    out += ' ';
    math_number(out, h, 3);
    out += "\">";
    for (const Elem& elem : box.elems) {
        if (const auto* run = std::get_if<Glyphs>(&elem)) {
            double x = run->x + m;
            std::size_t offset = 0;
            while (offset < run->text.size()) {
                const char32_t c = base::utf8::decode(run->text, offset);
                const MathCharMetric metric = math_char_metric(fonts, run->font, c, run->size);
                // One text element per character, each with its own x, so positions follow the
                // measured advances and not the viewer's own kerning.
                out += "<text";
                math_attr(out, "x", x);
                math_attr(out, "y", run->y + y0);
                out += metric.face == kMathSans ? " font-family=\"'Source Sans 3'\"" : " font-family=\"'Source Serif 4'\"";
                math_attr(out, "font-size", run->size);
                // A character of an italic run that fell back to sans is written upright, as the
                // sans face used is the regular one.
                if (run->font == kMathItalic && metric.face != kMathSans) out += " font-style=\"italic\"";
                out += '>';
                math_escape(out, c);
                out += "</text>";
                x += metric.advance;
            }
        } else if (const auto* rule = std::get_if<Rule>(&elem)) {
            out += "<rect";
            math_attr(out, "x", rule->x + m);
            math_attr(out, "y", rule->y + y0);
            math_attr(out, "width", rule->width);
            math_attr(out, "height", rule->height);
            out += "/>";
        } else if (const auto* line = std::get_if<Polyline>(&elem)) {
            out += "<polyline points=\"";
            bool first = true;
            for (const auto& [x, y] : line->points) {
                if (!first) out += ' ';
                first = false;
                math_number(out, x + m, 3);
                out += ',';
                math_number(out, y + y0, 3);
            }
            // SVG fills a polyline by default, which would paint the inside of the root sign.
            out += "\" fill=\"none\" stroke=\"black\"";
            math_attr(out, "stroke-width", line->width);
            out += " stroke-linejoin=\"round\"/>";
        }
    }
    out += "</svg>";
    // The returned width and height include the margins and are not rounded, unlike the numbers
    // written in the text.
    return MathSvg{.svg = std::move(out), .width = w, .height = h};
}

}  // namespace velmora_engine::math
