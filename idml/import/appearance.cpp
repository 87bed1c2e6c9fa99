// How page items look: strokes and arrowheads, fills and gradient geometry,
// corner effects, transparency, text wrap, and the options of text frames.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/utf8.hpp"
#include "idml/export/corners.hpp"
#include "idml/import/importer.hpp"
#include "idml/maps.hpp"

namespace velmora_idml::import {

namespace {

namespace item_ns = velmora_doc::item;
using base::utf8::trim_white_space;

// The first element of the list that has the property, with its text.
std::optional<std::string> appear_holder_text(std::span<const El* const> prefs, std::string_view name) {
    // The order of the list is the order of precedence. The search stops at the first element that
    // has the property, even if its text later proves unreadable, so a bad value is not replaced
    // by one further along.
    for (const El* el : prefs) {
        if (auto value = el->prop(name)) return value;
    }
    return std::nullopt;
}

// Only the exact word "true", with white space trimmed, counts. Because the first holder decides,
// a "false" on the frame itself hides a "true" on one of its styles.
bool appear_holder_true(std::span<const El* const> prefs, std::string_view name) {
    const auto text = appear_holder_text(prefs, name);
    return text && trim_white_space(*text) == "true";
}

// The four insets of the first holder of InsetSpacing.
std::array<double, 4> appear_insets(std::span<const El* const> prefs) {
    // Insets are taken whole from one holder and never mixed from several. Anything malformed in
    // that holder gives four zeros, not the insets of the next one.
    const El* holder = nullptr;
    for (const El* el : prefs) {
        if (el->prop("InsetSpacing")) {
            holder = el;
            break;
        }
    }
    if (!holder) return {};
    // A single number stands for all four sides: "6" gives 6, 6, 6, 6. Text that is not a finite
    // number gives zeros.
    const auto one = [](std::string_view text) -> std::array<double, 4> {
        const auto v = finite_number(trim_white_space(text));
        if (!v) return {};
        return {*v, *v, *v, *v};
    };
    const El* spacing = holder->prop_el("InsetSpacing");
    // Without a property element the value was found as an attribute, which can hold only the
    // single-number form.
    if (!spacing) return one(holder->get("InsetSpacing").value_or(""));
    // Either sign is enough to make it a list: the type attribute, or at least one ListItem child.
    // The loop also counts all child elements, for the two checks that follow.
    bool list = spacing->get("type") == "list";
    std::size_t count = 0;
    for (const El& child : spacing->elements()) {
        ++count;
        if (child.local() == "ListItem") list = true;
    }
    // Outside a list, plain text is read as one number for all sides, but child elements of an
    // unknown kind give zeros.
    if (!list) return count == 0 ? one(spacing->text_content()) : std::array<double, 4>{};
    // A list must have exactly four children, which also keeps the index below within the array.
    if (count != 4) return {};
    std::array<double, 4> out{};
    std::size_t i = 0;
    for (const El& child : spacing->elements()) {
        // The type attribute alone can bring other elements this far, so each child is checked
        // again.
        if (child.local() != "ListItem") return {};
        for (const xml::Node& node : child.children) {
            // An item with elements inside is refused, so that nested text is not taken for its
            // number.
            if (node.el()) return {};
        }
        // One unreadable item drops all four values, so the frame never gets a mix of read insets
        // and zeros.
        const auto v = finite_number(trim_white_space(child.text_content()));
        if (!v) return {};
        out[i++] = *v;
    }
    return out;
}

// The result is the position in kPoints, which runs row by row from top left to bottom right, so
// the order of the names is part of the stored value. A missing property gives 4, the center; a
// word not in the table gives 1, the top center.
std::uint8_t appear_auto_size_ref(std::span<const El* const> prefs) {
    const auto text = appear_holder_text(prefs, "AutoSizingReferencePoint");
    if (!text) return 4;
    static constexpr std::array<std::string_view, 9> kPoints{
        "TopLeftPoint",    "TopCenterPoint",    "TopRightPoint",    "LeftCenterPoint",  "CenterPoint",
        "RightCenterPoint", "BottomLeftPoint", "BottomCenterPoint", "BottomRightPoint"};
    const std::string_view word = trim_white_space(*text);
    for (std::size_t i = 0; i < kPoints.size(); ++i) {
        if (kPoints[i] == word) return static_cast<std::uint8_t>(i);
    }
    return 1;
}

// [x, y, x + L·cos θ, y − L·sin θ] from a start, a length and an angle.
std::optional<std::array<double, 4>> appear_gradient_vector(const El& el, std::string_view start_name,
                                                            std::string_view length_name, std::optional<double> angle) {
    // The geometry needs a start of exactly two numbers and a length above zero; otherwise there
    // is no vector. The test is written as a negation so that a length that is not a number would
    // fail it too.
    const auto start = el.prop(start_name);
    const auto length = el.finite_num(length_name);
    if (!start || !length || !(*length > 0)) return std::nullopt;
    const std::vector<double> xy = number_list(*start);
    if (xy.size() != 2) return std::nullopt;
    // A missing angle counts as 0. The sine is subtracted, so positive angles lead towards smaller
    // y: a start of 10 20, a length of 100 and an angle of 90 end at about 10, -80.
    const double theta = angle.value_or(0.0) * std::numbers::pi / 180.0;
    return std::array<double, 4>{xy[0], xy[1], xy[0] + *length * std::cos(theta), xy[1] - *length * std::sin(theta)};
}

// Names must match exactly, case included; any other word falls back to Normal.
velmora_color::blend::BlendMode appear_blend(std::string_view word) {
    using B = velmora_color::blend::BlendMode;
    static constexpr std::array<std::pair<std::string_view, B::Value>, 16> kModes{{
        {"Normal", B::Normal},         {"Darken", B::Darken},         {"Multiply", B::Multiply},
        {"ColorBurn", B::ColorBurn},   {"Lighten", B::Lighten},       {"Screen", B::Screen},
        {"ColorDodge", B::ColorDodge}, {"Overlay", B::Overlay},       {"SoftLight", B::SoftLight},
        {"HardLight", B::HardLight},   {"Difference", B::Difference}, {"Exclusion", B::Exclusion},
        {"Hue", B::Hue},               {"Saturation", B::Saturation}, {"Color", B::Color},
        {"Luminosity", B::Luminosity},
    }};
    for (const auto& [name, mode] : kModes) {
        if (name == word) return mode;
    }
    return B::Normal;
}

}  // namespace

// An empty result can mean that no element has the property or that the first holder's text is not
// a finite number. Callers treat both alike, mostly by keeping a default.
std::optional<double> prefs_num(std::span<const El* const> prefs, std::string_view name) {
    const auto text = appear_holder_text(prefs, name);
    if (!text) return std::nullopt;
    return finite_number(trim_white_space(*text));
}

// Reads the list in order of precedence, so callers put the frame's own preferences first. Where a
// value is assigned only if found, the default of TextFrameOptions survives; the flags and the
// values with value_or are always overwritten.
item_ns::TextFrameOptions text_frame_options(std::span<const El* const> prefs) {
    item_ns::TextFrameOptions out;
    if (const auto v = prefs_num(prefs, "TextColumnCount")) {
        // The clamp comes before the cast because a negative or very large double does not fit the
        // unsigned type. 0 becomes 1, 500 becomes 216, and 2.7 is cut to 2.
        out.columns = static_cast<std::uint32_t>(std::clamp(*v, 1.0, 216.0));
    }
    if (const auto v = prefs_num(prefs, "TextColumnGutter")) out.gutter = *v;
    // Fixed width wins if both flags are true.
    if (appear_holder_true(prefs, "UseFixedColumnWidth")) {
        out.columns_kind = item_ns::ColumnsKind::FixedWidth;
    } else if (appear_holder_true(prefs, "UseFlexibleColumnWidth")) {
        out.columns_kind = item_ns::ColumnsKind::FlexibleWidth;
    }
    // The width matters only for the two width-driven kinds, so with a fixed number of columns it
    // is not read at all.
    if (out.columns_kind != item_ns::ColumnsKind::FixedNumber) {
        out.column_width = prefs_num(prefs, "TextColumnFixedWidth").value_or(0.0);
    }
    out.balance_columns = appear_holder_true(prefs, "VerticalBalanceColumns");
    out.inset = appear_insets(prefs);
    if (const auto v = appear_holder_text(prefs, "VerticalJustification")) {
        out.vertical_justification = names::vertical_justification_in(trim_white_space(*v));
    }
    out.vj_paragraph_spacing_limit = prefs_num(prefs, "VerticalThreshold").value_or(0.0);
    if (const auto v = appear_holder_text(prefs, "FirstBaselineOffset")) {
        out.first_baseline = names::first_baseline_in(trim_white_space(*v));
    }
    out.first_baseline_min = prefs_num(prefs, "MinimumFirstBaselineOffset").value_or(0.0);
    out.ignore_wrap = appear_holder_true(prefs, "IgnoreWrap");
    if (const auto v = appear_holder_text(prefs, "AutoSizingType")) {
        out.auto_size = names::auto_size_in(trim_white_space(*v));
    }
    out.auto_size_ref = appear_auto_size_ref(prefs);
    out.column_rule = appear_holder_true(prefs, "ColumnRuleOverride");
    if (const auto v = prefs_num(prefs, "ColumnRuleStrokeWidth")) out.column_rule_weight = std::clamp(*v, 0.0, 1000.0);
    // The presence test keeps the default tint when the property is missing. When it is there but
    // unreadable, tint_rule receives an empty value and decides.
    if (appear_holder_text(prefs, "ColumnRuleStrokeTint")) {
        out.column_rule_tint = tint_rule(prefs_num(prefs, "ColumnRuleStrokeTint"));
    }
    const auto clamp_1440 = [&](std::string_view name) {
        return std::clamp(prefs_num(prefs, name).value_or(0.0), -1440.0, 1440.0);
    };
    out.column_rule_offset = clamp_1440("ColumnRuleOffset");
    out.column_rule_top_inset = clamp_1440("ColumnRuleTopInset");
    out.column_rule_bottom_inset = clamp_1440("ColumnRuleBottomInset");
    return out;
}

// Clamps a value and leaves a warning if that changed it: a weight of 1200 gives "a stroke weight
// of 1200 was set to 1000". The finished text is also the key against duplicates, so many items
// with the same value produce one warning, while different values each get their own. The low
// bound must not exceed the high one.
double Importer::kept_in_range(std::string_view what, double n, double low, double high) {
    const double kept = std::clamp(n, low, high);
    std::string said = fmt::format("{} {} was set to {}", what, n, kept);
    if (kept != n && std::ranges::find(warnings, said) == warnings.end()) warnings.push_back(std::move(said));
    return kept;
}

// With fallback, an attribute missing on the element is looked up through attr_or_style; without
// it, only the element's own attributes count. The result starts as Stroke::none(), and fields
// whose attribute is missing keep the values from there.
item_ns::Stroke Importer::stroke_from(const El& el, bool fallback) {
    const auto get = [&](std::string_view name) { return fallback ? attr_or_style(el, name) : el.get(name); };
    item_ns::Stroke out = item_ns::Stroke::none();
    if (const auto v = get("StrokeColor")) out.swatch = swatch_ref(*v);
    // Weights and miter limits past what drawing takes are brought into range, with a word.
    const auto in_range = [&](std::string_view what, double n, double low, double high) {
        return kept_in_range(what, n, low, high);
    };
    if (const auto v = get("StrokeWeight")) {
        // Text that is not a finite number leaves the weight as it was. A negative weight becomes
        // 0, which appearance then treats as no stroke.
        if (const auto n = finite_number(*v)) out.weight = in_range("a stroke weight of", *n, 0.0, 1000.0);
    }
    if (const auto v = get("StrokeTint")) out.tint = tint_rule(finite_number(*v));
    if (const auto v = get("StrokeType")) out.type = names::stroke_type_in(*v);
    if (const auto v = get("StrokeAlignment")) {
        // An unknown word means Center here, just as caps below fall back to Butt and joins to
        // Miter.
        out.align = *v == "InsideAlignment"    ? item_ns::StrokeAlign::Inside
                    : *v == "OutsideAlignment" ? item_ns::StrokeAlign::Outside
                                               : item_ns::StrokeAlign::Center;
    }
    if (const auto v = get("EndCap")) {
        out.cap = *v == "RoundEndCap"        ? item_ns::Cap::Round
                  : *v == "ProjectingEndCap" ? item_ns::Cap::Projecting
                                             : item_ns::Cap::Butt;
    }
    if (const auto v = get("EndJoin")) {
        out.join = *v == "RoundEndJoin"   ? item_ns::Join::Round
                   : *v == "BevelEndJoin" ? item_ns::Join::Bevel
                                          : item_ns::Join::Miter;
    }
    if (const auto v = get("MiterLimit")) {
        if (const auto n = finite_number(*v)) out.miter_limit = in_range("a miter limit of", *n, 1.0, 500.0);
    }
    if (const auto v = get("LeftLineEnd")) out.start = names::arrow_in(*v);
    if (const auto v = get("RightLineEnd")) out.end = names::arrow_in(*v);
    if (const auto v = get("GapColor")) out.gap_swatch = swatch_ref(*v);
    if (const auto v = get("GapTint")) out.gap_tint = tint_rule(finite_number(*v));
    out.overprint = get("OverprintStroke") == "true";
    out.gap_overprint = get("OverprintGap") == "true";
    return out;
}

item_ns::TextFrameOptions Importer::frame_options(const El& el) {
    std::vector<const El*> prefs;
    // The frame's own preference goes in first and those of its object styles follow in chain
    // order, since the readers take the first holder of each property. The frame can thus override
    // one property and inherit the rest.
    if (const El* own = el.child("TextFramePreference")) prefs.push_back(own);
    for (const El* style : object_style_chain(el)) {
        if (const El* pref = style->child("TextFramePreference")) prefs.push_back(pref);
    }
    item_ns::TextFrameOptions out = text_frame_options(prefs);
    if (const auto color = appear_holder_text(prefs, "ColumnRuleStrokeColor")) {
        out.column_rule_color = swatch_ref(*color);
    }
    // The grid is taken from the frame element alone, not from its styles, and only when its flag
    // is exactly "true". A missing offset counts as 0 and a missing increment as 12.
    if (const El* grid = el.child("BaselineFrameGridOption"); grid && grid->get("UseCustomBaselineFrameGrid") == "true") {
        out.baseline_grid = std::pair{grid->finite_num("StartingOffsetForBaselineFrameGrid").value_or(0.0),
                                      grid->finite_num("BaselineFrameGridIncrement").value_or(12.0)};
    }
    return out;
}

// Groups skip fill, stroke and corners but still get transparency and wrap. The path of the item
// must be set before this call, because the corner names are worked out from it.
void Importer::appearance(const El& el, item_ns::Item& out) {
    if (el.local() != "Group") {
        // Fill and its gradient geometry.
        item_ns::Fill fill;
        if (const auto v = attr_or_style(el, "FillColor")) fill.swatch = swatch_ref(*v);
        if (const auto v = attr_or_style(el, "FillTint")) fill.tint = tint_rule(finite_number(*v));
        fill.overprint = attr_or_style(el, "OverprintFill") == "true";
        const auto fill_angle = el.finite_num("GradientFillAngle");
        // An angle of 0 is not stored as an angle, but it still goes into the vector, which then
        // runs level from its start. The angle is read from the element only, while color and tint
        // can also come from styles.
        if (fill_angle && *fill_angle != 0) fill.gradient_angle = *fill_angle;
        fill.gradient_vector = appear_gradient_vector(el, "GradientFillStart", "GradientFillLength", fill_angle);
        out.fill = std::move(fill);

        // Stroke: a weight of 0 or less is no stroke.
        item_ns::Stroke stroke = stroke_from(el, true);
        // The weight goes back to 1 once the swatch is "[None]", so the item carries an ordinary
        // weight that paints nothing. The negated test also catches a weight that is not a number.
        if (!(stroke.weight > 0)) {
            stroke.swatch = "[None]";
            stroke.weight = 1.0;
        }
        const auto stroke_angle = el.finite_num("GradientStrokeAngle");
        if (stroke_angle && *stroke_angle != 0) stroke.gradient_angle = *stroke_angle;
        stroke.gradient_vector =
            appear_gradient_vector(el, "GradientStrokeStart", "GradientStrokeLength", stroke_angle);
        out.stroke = std::move(stroke);

        // Corners: along the item and its object styles, a corner's own
        // attribute before the plain one on each element.
        std::vector<const El*> chain{&el};
        for (const El* style : object_style_chain(el)) chain.push_back(style);
        const auto prefixes = export_::corner_names(out.path);
        const auto lookup = [&](std::string_view prefix, std::string_view what) -> std::optional<std::string_view> {
            const std::string own = std::string(prefix) + std::string(what);
            const std::string plain = std::string(what);
            // The nearest element wins before the more specific name does: a plain CornerRadius on
            // the item beats a radius for one particular corner on its style.
            for (const El* holder : chain) {
                if (const auto v = holder->get(own)) return v;
                if (const auto v = holder->get(plain)) return v;
            }
            return std::nullopt;
        };
        velmora_geom::corners::CornerOptions corners;
        bool active = false;
        for (std::size_t i = 0; i < 4; ++i) {
            auto& corner = corners.corners[i];
            if (const auto option = lookup(prefixes[i], "CornerOption")) corner.shape = names::corner_in(*option);
            // 12 is the size both when no radius is found and when its text cannot be read.
            corner.size = 12.0;
            if (const auto radius = lookup(prefixes[i], "CornerRadius")) {
                corner.size = finite_number(trim_white_space(*radius)).value_or(12.0);
            }
            // Corners are stored only if at least one has a shape and a size above 0. Once one
            // does, all four are stored together, including those without a shape.
            if (corner.shape != velmora_geom::corners::CornerShape::none && corner.size > 0) active = true;
        }
        if (active) out.corners = corners;
    }

    if (const El* transparency = el.child("TransparencySetting")) {
        if (const El* blending = transparency->child("BlendingSetting")) {
            if (const auto opacity = blending->finite_num("Opacity")) {
                // Opacity comes as a percentage and is kept as a fraction: 45 becomes 0.45 and 150
                // is held at 1. Without the attribute the item keeps the opacity it had.
                out.opacity = static_cast<float>(std::clamp(*opacity / 100.0, 0.0, 1.0));
            }
            if (const auto mode = blending->get("BlendMode")) out.blend = appear_blend(*mode);
        }
        if (const El* shadow_el = transparency->child("DropShadowSetting"); shadow_el && shadow_el->get("Mode") == "Drop") {
            // The effects are opened for writing only once a shadow is known to be there, so an
            // item without shadow or feather leaves them untouched.
            item_ns::DropShadow& shadow = out.effects.make_mut().drop_shadow;
            const double x = shadow_el->finite_num("XOffset").value_or(4.95);
            const double y = shadow_el->finite_num("YOffset").value_or(4.95);
            double angle = 135.0;
            // With both offsets 0 there is no direction to work out, so the angle stays at 135.
            if (x != 0 || y != 0) {
                // The angle points from the shadow back towards its light, hence the negated x.
                // Offsets of 4.95 and 4.95 give 135 degrees and a distance of about 7; offsets of
                // -5 and -5 give -45, which becomes 315.
                angle = std::atan2(y, -x) * 180.0 / std::numbers::pi;
                if (angle < 0) angle += 360.0;
                // Adding 360 to a tiny negative angle can round to exactly 360, so this keeps the
                // result below 360.
                if (angle >= 360.0) angle -= 360.0;
            }
            shadow.on = true;
            shadow.angle = angle;
            shadow.distance = std::hypot(x, y);
            shadow.color = shadow_el->get("EffectColor") ? swatch_ref(*shadow_el->get("EffectColor"))
                                                         : std::string("[Black]");
            shadow.opacity = static_cast<float>(shadow_el->finite_num("Opacity").value_or(75.0) / 100.0);
            shadow.size = shadow_el->finite_num("Size").value_or(5.0);
            shadow.spread = shadow_el->finite_num("Spread").value_or(0.0);
            shadow.global_light = false;
        }
        if (const El* feather = transparency->child("FeatherSetting")) {
            // A feather setting without a mode counts as no feather, the same as "None".
            if (const auto mode = feather->get("Mode"); mode && *mode != "None") {
                out.effects.make_mut().feather = feather->finite_num("Width").value_or(9.0);
            }
        }
    }

    // A frame without a wrap of its own takes the one set on the graphic it
    // holds (layout programs keep a picture's wrap on the picture).
    const El* wrap_el = el.child("TextWrapPreference");
    // A missing mode and "None" both count as having no wrap, so an element that is present but
    // switched off does not hide the wrap of the graphic.
    if (wrap_el == nullptr || wrap_el->get("TextWrapMode").value_or("None") == "None") {
        for (const El& child : el.elements()) {
            const std::string_view local = child.local();
            // Children that are not graphics are passed over. The first graphic settles the
            // matter, and the loop ends there whether or not it has a wrap.
            if (local != "Image" && local != "PDF" && local != "EPS" && local != "WMF" && local != "SVG" &&
                local != "PICT" && local != "ImportedPage") {
                continue;
            }
            const El* inner = child.child("TextWrapPreference");
            // If the graphic has no active wrap either, wrap_el stays on the item's own element,
            // so its side and offsets are still read, with mode None.
            if (inner != nullptr && inner->get("TextWrapMode").value_or("None") != "None") wrap_el = inner;
            break;
        }
    }
    if (wrap_el != nullptr) {
        item_ns::TextWrap wrap;
        const auto mode = wrap_el->get("TextWrapMode");
        // A missing or unknown mode matches none of the words and becomes None.
        wrap.mode = mode == "BoundingBoxTextWrap"  ? item_ns::WrapMode::BoundingBox
                    : mode == "Contour"            ? item_ns::WrapMode::Contour
                    : mode == "JumpObjectTextWrap" ? item_ns::WrapMode::JumpObject
                    : mode == "NextColumnTextWrap" ? item_ns::WrapMode::JumpToNextColumn
                                                   : item_ns::WrapMode::None;
        wrap.invert = wrap_el->get("Inverse") == "true";
        wrap.side = names::wrap_side_in(wrap_el->get("TextWrapSide").value_or("BothSides"));
        // The offsets are stored in the order top, left, bottom, right, and a missing one counts
        // as 0. Without the property element the defaults of TextWrap stay.
        if (const El* offsets = wrap_el->prop_el("TextWrapOffset")) {
            wrap.offsets = {offsets->finite_num("Top").value_or(0.0), offsets->finite_num("Left").value_or(0.0),
                            offsets->finite_num("Bottom").value_or(0.0), offsets->finite_num("Right").value_or(0.0)};
        }
        out.wrap = wrap;
    }
}

}  // namespace velmora_idml::import
