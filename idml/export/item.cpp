// Page items: shapes, frames and groups with their paint, stroke, corners,
// transparency, wrap, text-frame settings and placed images.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "idml/export/corners.hpp"
#include "idml/export/exporter.hpp"
#include "idml/media.hpp"
#include "idml/names.hpp"

namespace velmora_idml::export_ {

namespace item = velmora_doc::item;

namespace {

// A 32-bit fraction widened to 64 bits, then as a percentage.
std::string item_percent(float fraction) { return names::num(static_cast<double>(fraction) * 100.0); }

// Returns a view that points either at a literal or into the caller's custom string, so custom
// must stay alive and unchanged for as long as the result is read. Only a named style uses custom;
// the built-in kinds leave it untouched.
std::string_view item_stroke_type(const item::StrokeType& type, std::string& custom) {
    return std::visit(
        [&](const auto& kind) -> std::string_view {
            using K = std::decay_t<decltype(kind)>;
            using T = item::StrokeType;
            if constexpr (std::is_same_v<K, T::Dashed>) return "StrokeStyle/$ID/Dashed";
            else if constexpr (std::is_same_v<K, T::Dotted>) return "StrokeStyle/$ID/Canned Dotted";
            else if constexpr (std::is_same_v<K, T::ThickThin>) return "StrokeStyle/$ID/ThickThin";
            else if constexpr (std::is_same_v<K, T::ThinThick>) return "StrokeStyle/$ID/ThinThick";
            else if constexpr (std::is_same_v<K, T::ThinThin>) return "StrokeStyle/$ID/ThinThin";
            else if constexpr (std::is_same_v<K, T::ThickThick>) return "StrokeStyle/$ID/ThickThick";
            else if constexpr (std::is_same_v<K, T::ThinThickThin>) return "StrokeStyle/$ID/ThinThickThin";
            else if constexpr (std::is_same_v<K, T::ThickThinThick>) return "StrokeStyle/$ID/ThickThinThick";
            else if constexpr (std::is_same_v<K, T::Wavy>) return "StrokeStyle/$ID/Wavy";
            else if constexpr (std::is_same_v<K, T::Hashed>) return "StrokeStyle/$ID/Straight Hash";
            else if constexpr (std::is_same_v<K, T::Style>) {
                // The name is built in custom because the view needs storage that outlives this
                // lambda. A style named Rope gives CustomStrokeStyle/Rope.
                custom = "CustomStrokeStyle/" + kind.name;
                return custom;
            } else return "StrokeStyle/$ID/Solid";  // solid and custom stripes
        },
        type.kind());
}

}  // namespace

// Copies the view into an owned string before the local buffer goes out of scope, so callers have
// no lifetime to look after.
std::string stroke_type_name(const item::StrokeType& type) {
    std::string custom;
    return std::string(item_stroke_type(type, custom));
}

namespace {

// The enumerator's value is the index into the table, so the order of names must follow the order
// of the enum. A value past the end gives None: 3 maps to TriangleArrowHead, while 12 is out of
// range.
std::string_view item_arrow(item::Arrowhead a) {
    static constexpr std::string_view kNames[] = {
        "None",           "SimpleWideArrowHead",  "SimpleArrowHead",  "TriangleArrowHead",
        "TriangleWideArrowHead", "BarbedArrowHead", "CurvedArrowHead", "CircleArrowHead",
        "CircleSolidArrowHead",  "SquareArrowHead", "SquareSolidArrowHead", "BarArrowHead"};
    const auto i = static_cast<std::size_t>(a);
    return i < std::size(kNames) ? kNames[i] : "None";
}

// Indexed by enum value in the same way as item_arrow, with None for values past the table; 4
// gives BevelCorner.
std::string_view item_corner_option(velmora_geom::corners::CornerShape shape) {
    static constexpr std::string_view kNames[] = {"None",       "RoundedCorner", "InverseRoundedCorner",
                                                  "InsetCorner", "BevelCorner",  "FancyCorner"};
    const auto i = static_cast<std::size_t>(shape);
    return i < std::size(kNames) ? kNames[i] : "None";
}

// Start, length and angle of a gradient vector, or the angle alone.
void item_gradient(xml::El& el, std::string_view what, const std::optional<std::array<double, 4>>& vector,
                   const std::optional<double>& angle) {
    // The vector wins when both are present, since the angle can be derived from it. With neither,
    // no gradient attribute is written.
    if (vector) {
        const auto& [x0, y0, x1, y1] = *vector;
        el.set(fmt::format("Gradient{}Start", what), names::pt(x0, y0));
        el.set(fmt::format("Gradient{}Length", what), names::num(std::hypot(x1 - x0, y1 - y0)));
        // The y difference is negated so that a vector running towards smaller y gets a positive
        // angle, and the factor turns radians into degrees. From (0, 0) to (10, -10) the length is
        // about 14.14 and the angle is atan2(10, 10), or 45.
        el.set(fmt::format("Gradient{}Angle", what), names::num(std::atan2(-(y1 - y0), x1 - x0) * 57.29577951308232));
    } else if (angle) {
        // A stored angle is written as it is, with no sign change or unit conversion, so it must
        // already follow the convention of the computed one.
        el.set(fmt::format("Gradient{}Angle", what), names::num(*angle));
    }
}

// Builds one GeometryPathType per subpath, so compound paths keep their separate contours. Each
// element is filled before it is moved into its parent; nothing may be added to it after the push.
xml::El item_path_geometry(const velmora_geom::path::PathData& path) {
    xml::El geometry("PathGeometry");
    for (const auto& sub : path.subpaths) {
        xml::El type("GeometryPathType");
        // The attribute has the opposite sense of the stored flag: a closed subpath writes false.
        type.set("PathOpen", !sub.closed);
        xml::El points("PathPointArray");
        for (const auto& anchor : sub.anchors) {
            xml::El point("PathPointType");
            point.set("Anchor", names::pt(anchor.p.x, anchor.p.y));
            // The incoming handle goes left and the outgoing one right. Both are written as
            // stored, with nothing added from the anchor, so they are expected in the same
            // coordinates as the anchor itself.
            point.set("LeftDirection", names::pt(anchor.in.x, anchor.in.y));
            point.set("RightDirection", names::pt(anchor.out.x, anchor.out.y));
            points.push(std::move(point));
        }
        type.push(std::move(points));
        geometry.push(std::move(type));
    }
    return geometry;
}

// Sums the arc lengths of the segments over all subpaths; a path without segments gives 0. item_el
// uses the result as the default and upper limit for the end of text on a path.
double item_outline_length(const velmora_geom::path::PathData& path) {
    double length = 0.0;
    for (const auto& sub : path.subpaths) {
        for (std::size_t i = 0; i < sub.segment_count(); ++i) length += sub.segment(i).arclen(1e-6);
    }
    return length;
}

// Blend mode and opacity are written on each call, while shadow and feather get an element only
// when they are in use. The caller decides whether the setting is needed at all. The exporter is
// passed in only to turn the shadow's colour into a swatch reference.
xml::El item_transparency(const item::Item& it, double global_light, const Ex& ex) {
    xml::El el("TransparencySetting");
    xml::El blending("BlendingSetting");
    blending.set("BlendMode", it.blend.json_name());
    blending.set("Opacity", item_percent(it.opacity));
    el.push(std::move(blending));
    const auto& shadow = it.effects->drop_shadow;
    if (shadow.on) {
        // A shadow that follows the global light ignores its own angle. Both angles are in degrees
        // and are converted here for cos and sin.
        const double theta = (shadow.global_light ? global_light : shadow.angle) * std::numbers::pi / 180.0;
        xml::El drop("DropShadowSetting");
        drop.set("Mode", "Drop");
        // The angle says where the light comes from, so the shadow falls on the opposite side.
        // With distance 10 and angle 120, the x offset is -10 * -0.5 = 5 and the y offset about
        // 8.66: light from the upper left, shadow to the lower right.
        drop.set("XOffset", names::num(-shadow.distance * std::cos(theta)));
        drop.set("YOffset", names::num(shadow.distance * std::sin(theta)));
        drop.set("Size", names::num(shadow.size));
        drop.set("Spread", names::num(shadow.spread));
        drop.set("Opacity", item_percent(shadow.opacity));
        drop.set("EffectColor", ex.sw(shadow.color));
        el.push(std::move(drop));
    }
    if (it.effects->feather > 0) {
        xml::El feather("FeatherSetting");
        feather.set("Mode", "Standard");
        feather.set("Width", names::num(it.effects->feather));
        el.push(std::move(feather));
    }
    return el;
}

// The tables are indexed by the stored enum value and anchor number, so their order must match.
// item_el skips this element when all the fitting settings are at their defaults.
xml::El item_fitting(const item::Graphic& g) {
    static constexpr std::string_view kFitting[] = {"None", "FillProportionally", "Proportionally", "ContentToFrame",
                                                    "CenterContent"};
    static constexpr std::string_view kAlign[] = {"TopLeftAnchor",     "TopCenterAnchor", "TopRightAnchor",
                                                  "LeftCenterAnchor",  "CenterAnchor",    "RightCenterAnchor",
                                                  "BottomLeftAnchor",  "BottomCenterAnchor", "BottomRightAnchor"};
    xml::El el("FrameFittingOption");
    el.set("AutoFit", g.auto_fit != item::Fitting::None);
    // Crops are stored in the order top, left, bottom, right, the same order as the text wrap
    // offsets.
    el.set("TopCrop", names::num(g.crop[0]));
    el.set("LeftCrop", names::num(g.crop[1]));
    el.set("BottomCrop", names::num(g.crop[2]));
    el.set("RightCrop", names::num(g.crop[3]));
    // Values past the table are clamped to its last entry to keep the index in bounds, unlike
    // item_arrow, which falls back to None.
    el.set("FittingOnEmptyFrame", kFitting[std::min<std::size_t>(static_cast<std::size_t>(g.auto_fit), 4)]);
    // Anchors are numbered row by row on a three by three grid: 5 is row 1, column 2, hence
    // RightCenterAnchor, and 4 is the centre.
    el.set("FittingAlignment", kAlign[std::min<std::size_t>(g.fit_align, 8)]);
    return el;
}

// Written for each item, including those whose wrap mode is None. Side and mode are clamped to the
// last table entry if out of range.
xml::El item_wrap(const item::TextWrap& wrap) {
    static constexpr std::string_view kMode[] = {"None", "BoundingBoxTextWrap", "Contour", "JumpObjectTextWrap",
                                                 "NextColumnTextWrap"};
    static constexpr std::string_view kSide[] = {"BothSides",        "RightSide",         "LeftSide",
                                                 "SideTowardsSpine", "SideAwayFromSpine", "LargestArea"};
    xml::El el("TextWrapPreference");
    el.set("Inverse", wrap.invert);
    el.set("ApplyToMasterPageOnly", false);
    el.set("TextWrapSide", kSide[std::min<std::size_t>(static_cast<std::size_t>(wrap.side), 5)]);
    el.set("TextWrapMode", kMode[std::min<std::size_t>(static_cast<std::size_t>(wrap.mode), 4)]);
    xml::El offset("TextWrapOffset");
    offset.set("Top", names::num(wrap.offsets[0]));
    offset.set("Left", names::num(wrap.offsets[1]));
    offset.set("Bottom", names::num(wrap.offsets[2]));
    offset.set("Right", names::num(wrap.offsets[3]));
    // Filled with push_back so that the element can be moved in; an initializer list would copy
    // it.
    std::vector<xml::El> props;
    props.push_back(std::move(offset));
    return with_props(std::move(el), std::move(props));
}

}  // namespace

// Joins the coefficients in their stored order with single spaces. The separator depends on out
// already having content, so there is none at the start.
std::string affine_s(const velmora_geom::Affine& xf) {
    std::string out;
    for (const double v : xf.c) {
        if (!out.empty()) out += ' ';
        out += names::num(v);
    }
    return out;
}

// Writes the stroke attributes straight onto an existing element. Alignment, cap and join are
// clamped to their tables, and swatch names pass through sw to become references.
void Ex::stroke_attrs(xml::El& el, const item::Stroke& stroke) const {
    static constexpr std::string_view kAlign[] = {"CenterAlignment", "InsideAlignment", "OutsideAlignment"};
    static constexpr std::string_view kCap[] = {"ButtEndCap", "RoundEndCap", "ProjectingEndCap"};
    static constexpr std::string_view kJoin[] = {"MiterEndJoin", "RoundEndJoin", "BevelEndJoin"};
    el.set("StrokeColor", sw(stroke.swatch));
    // A stroke without paint is written with zero weight whatever weight is stored: [None] at 2 pt
    // gives 0. Negative and NaN weights fail the comparison and also give 0.
    el.set("StrokeWeight", names::num(stroke.swatch != "[None]" && stroke.weight > 0 ? stroke.weight : 0.0));
    el.set("StrokeTint", item_percent(stroke.tint));
    // Declared outside the call because the returned view may point into it.
    std::string custom;
    el.set("StrokeType", item_stroke_type(stroke.type, custom));
    el.set("StrokeAlignment", kAlign[std::min<std::size_t>(static_cast<std::size_t>(stroke.align), 2)]);
    el.set("EndCap", kCap[std::min<std::size_t>(static_cast<std::size_t>(stroke.cap), 2)]);
    el.set("EndJoin", kJoin[std::min<std::size_t>(static_cast<std::size_t>(stroke.join), 2)]);
    el.set("MiterLimit", names::num(stroke.miter_limit));
    // The start of the path is its left end and the end of the path its right end.
    el.set("LeftLineEnd", item_arrow(stroke.start));
    el.set("RightLineEnd", item_arrow(stroke.end));
    el.set("GapColor", sw(stroke.gap_swatch));
    el.set("GapTint", item_percent(stroke.gap_tint));
    el.set("OverprintStroke", stroke.overprint);
    el.set("OverprintGap", stroke.gap_overprint);
}

namespace {

// Whether the column rule is off with every one of its settings at the default.
bool item_default_rule(const item::TextFrameOptions& o) {
    // The comparisons are exact, so a value that is off by a rounding error counts as changed. A
    // rule that is switched off but has, say, a weight of 2 is not default either, which keeps its
    // settings in the export.
    return !o.column_rule && o.column_rule_weight == 1.0 && o.column_rule_color == "[Black]" && o.column_rule_tint == 1.0f &&
           o.column_rule_offset == 0.0 && o.column_rule_top_inset == 0.0 && o.column_rule_bottom_inset == 0.0;
}

// Whether the object style or one of its ancestors gives text frames a column rule other than the default.
bool item_style_sets_rule(const velmora_doc::styles::Styles& styles, std::string_view name) {
    std::optional<std::string> current(name);
    // The cap ends the walk when styles are based on each other in a loop: A based on B based on A
    // stops after 32 steps and reports false.
    for (std::size_t depth = 0; current && depth < 32; ++depth) {
        const auto found = std::ranges::find_if(styles.object, [&](const auto& s) { return s.name == *current; });
        // An unknown style name ends the search as if no rule had been set.
        if (found == styles.object.end()) return false;
        // The nearest style with text-frame settings decides alone. If its rule is the default,
        // ancestors are not consulted, even when one of them has a rule.
        if (found->text_frame) return !item_default_rule(*found->text_frame);
        // A style without a parent leaves current empty, which ends the loop.
        current = found->based_on;
    }
    return false;
}

}  // namespace

// Expects rule_color to be a finished swatch reference, as it is written unchanged. write_rule
// forces the column rule attributes out even when they are at their defaults.
xml::El text_frame_pref(const item::TextFrameOptions& o, std::string_view rule_color, bool write_rule) {
    static constexpr std::string_view kBaseline[] = {"AscentOffset", "CapHeight",   "LeadingOffset",
                                                     "XHeight",      "FixedHeight", "EmboxHeight"};
    static constexpr std::string_view kVj[] = {"TopAlign", "CenterAlign", "BottomAlign", "JustifyAlign"};
    static constexpr std::string_view kAuto[] = {"Off", "HeightOnly", "WidthOnly", "HeightAndWidth",
                                                 "HeightAndWidthProportionally"};
    static constexpr std::string_view kRef[] = {"TopLeftPoint",     "TopCenterPoint",    "TopRightPoint",
                                                "LeftCenterPoint",  "CenterPoint",       "RightCenterPoint",
                                                "BottomLeftPoint",  "BottomCenterPoint", "BottomRightPoint"};
    xml::El el("TextFramePreference");
    // A count of 0 is written as 1, since a text frame has at least one column.
    el.set("TextColumnCount", std::max<std::uint32_t>(o.columns, 1));
    el.set("TextColumnGutter", names::num(o.gutter));
    // The column kind is split over two flags, at most one of which is true; any other kind leaves
    // both false.
    el.set("UseFixedColumnWidth", o.columns_kind == item::ColumnsKind::FixedWidth);
    el.set("UseFlexibleColumnWidth", o.columns_kind == item::ColumnsKind::FlexibleWidth);
    el.set("VerticalBalanceColumns", o.balance_columns);
    el.set("FirstBaselineOffset", kBaseline[std::min<std::size_t>(static_cast<std::size_t>(o.first_baseline), 5)]);
    el.set("MinimumFirstBaselineOffset", names::num(o.first_baseline_min));
    el.set("VerticalJustification",
           kVj[std::min<std::size_t>(static_cast<std::size_t>(o.vertical_justification), 3)]);
    el.set("VerticalThreshold", names::num(o.vj_paragraph_spacing_limit));
    el.set("IgnoreWrap", o.ignore_wrap);
    el.set("AutoSizingType", kAuto[std::min<std::size_t>(static_cast<std::size_t>(o.auto_size), 4)]);
    el.set("AutoSizingReferencePoint", kRef[std::min<std::size_t>(o.auto_size_ref, 8)]);
    // Zero or less means no width is set, and the attribute is left out.
    if (o.column_width > 0) el.set("TextColumnFixedWidth", names::num(o.column_width));
    // A default rule can normally be omitted. If the object style sets a rule, though, leaving it
    // out would let the style's rule show on a frame that has none, so the defaults are then
    // spelled out.
    if (write_rule || !item_default_rule(o)) {
        el.set("ColumnRuleOverride", o.column_rule);
        el.set("ColumnRuleStrokeWidth", names::num(o.column_rule_weight));
        el.set("ColumnRuleStrokeColor", rule_color);
        el.set("ColumnRuleStrokeTint", item_percent(o.column_rule_tint));
        el.set("ColumnRuleOffset", names::num(o.column_rule_offset));
        el.set("ColumnRuleTopInset", names::num(o.column_rule_top_inset));
        el.set("ColumnRuleBottomInset", names::num(o.column_rule_bottom_inset));
        // The chain flag is not stored but derived: equal top and bottom insets, such as 2 and 2,
        // count as linked.
        el.set("ColumnRuleInsetChainOverride", o.column_rule_top_inset == o.column_rule_bottom_inset);
    }
    xml::El inset("InsetSpacing");
    inset.set("type", "list");
    for (const double v : o.inset) {
        xml::El li("ListItem");
        li.set("type", "unit");
        inset.push(std::move(li).text(names::num(v)));
    }
    std::vector<xml::El> props;
    props.push_back(std::move(inset));
    return with_props(std::move(el), std::move(props));
}

// Gives the URI for an asset's link. Without a stored path, the asset's name stands in after the
// file prefix.
std::string link_uri(const velmora_doc::Asset& asset) {
    if (!asset.link) return "file:" + asset.name;
    const std::string& path = *asset.link;
    // A colon marks a URI scheme except in two cases: a path starting with a slash, and one whose
    // second character is the colon, which is a drive letter as in C:\art.
    const bool has_scheme = path.find(':') != std::string::npos && !path.starts_with('/') &&
                            !(path.size() >= 2 && path[1] == ':');
    // A path that already has a scheme is returned untouched, so escapes in it are not encoded a
    // second time.
    if (has_scheme) return path;
    std::string out = "file:";
    for (const char ch : path) {
        // Only these four characters change; all other bytes pass through. C:\My Art\a.png becomes
        // file:C:/My%20Art/a.png, and a literal percent sign turns into %25 so that it can't be
        // read as the start of an escape.
        switch (ch) {
            case '\\': out += '/'; break;
            case ' ': out += "%20"; break;
            case '#': out += "%23"; break;
            case '%': out += "%25"; break;
            default: out += ch;
        }
    }
    return out;
}

// Mints two ids, first for the image and then for its link, so each call advances the exporter's
// id sequence. The graphic supplies size and transform, the asset the data and link.
xml::El Ex::image_el(const velmora_doc::Asset& asset, const item::Graphic& graphic) {
    const bool pdf = asset.mime == "application/pdf";
    // Embedding needs bytes. When there are some, they go in if the option asks for it or if the
    // asset has no link to load from instead. The same flag sets StoredState below, so the two
    // stay in agreement.
    const bool embedded = !asset.bytes->empty() && (options.embed_images || !asset.link);
    xml::El el(pdf ? "PDF" : "Image");
    el.set("Self", mint());
    const auto [w, h] = graphic.size;
    // The size check also prevents a division by zero. Sizes are in points, 72 to the inch: 600
    // pixels across 144 points give 600 * 72 / 144 = 300 ppi.
    if (asset.pixels && w > 0 && h > 0) {
        el.set("ActualPpi", names::pt(asset.pixels->first * 72.0 / w, asset.pixels->second * 72.0 / h));
    }
    el.set("ItemTransform", affine_s(graphic.xf));
    std::vector<xml::El> props;
    if (embedded) {
        xml::El contents("Contents");
        contents.children.emplace_back(xml::CData{base64_encode(*asset.bytes)});
        props.push_back(std::move(contents));
    }
    // The bounds start at the origin of the graphic's own space; its position and scale within the
    // frame come from ItemTransform alone.
    xml::El bounds("GraphicBounds");
    bounds.set("Left", "0");
    bounds.set("Top", "0");
    bounds.set("Right", names::num(w));
    bounds.set("Bottom", names::num(h));
    props.push_back(std::move(bounds));
    el = with_props(std::move(el), std::move(props));

    // This default stands when none of the branches below matches. Video and audio use their MIME
    // type as the format name.
    std::string_view format = "Portable Network Graphics (PNG)";
    if (pdf) format = "Adobe Portable Document Format (PDF)";
    else if (asset.mime == "image/jpeg") format = "JPEG";
    else if (asset.mime == "image/tiff") format = "TIFF";
    else if (asset.mime == "image/gif") format = "GIF";
    else if (asset.mime.starts_with("video/") || asset.mime.starts_with("audio/")) format = asset.mime;
    xml::El link("Link");
    link.set("Self", mint());
    link.set("AssetURL", "$ID/");
    link.set("AssetID", "$ID/");
    link.set("LinkResourceURI", link_uri(asset));
    link.set("LinkResourceFormat", "$ID/" + std::string(format));
    link.set("StoredState", embedded ? "Embedded" : "Normal");
    link.set("LinkClassID", "35906");
    link.set("LinkClientID", "257");
    link.set("LinkResourceModified", false);
    link.set("LinkObjectModified", false);
    link.set("ShowInUI", true);
    link.set("CanEmbed", true);
    link.set("CanUnembed", true);
    link.set("CanPackage", true);
    link.set("ImportPolicy", "NoAutoImport");
    link.set("ExportPolicy", "NoAutoExport");
    el.push(std::move(link));
    // Pages are counted from 0 in the document and from 1 in the output, so page 2 is written as
    // 3. The first page needs no attribute.
    if (pdf && asset.page != 0) {
        xml::El attr("PDFAttribute");
        // The sum is done in 64 bits, and the largest 32-bit value is kept as it is instead of
        // being raised by one, so the number neither wraps to 0 nor leaves the 32-bit range.
        const std::uint64_t number = asset.page == ~std::uint32_t{0} ? asset.page : std::uint64_t{asset.page} + 1;
        attr.set("PageNumber", number);
        el.push(std::move(attr));
    }
    return el;
}

// Builds the element for one item and, for a group, recursively for its members. The transform is
// a separate parameter, so a caller can place the item by something other than its own xf.
xml::El Ex::item_el(const item::Item& it, const velmora_geom::Affine& xf) {
    const auto* text = std::get_if<item::TextFrame>(&it.content);
    const auto* graphic = std::get_if<item::Graphic>(&it.content);
    const auto* group = std::get_if<item::Group>(&it.content);
    // Text on a path is not a TextFrame: the item is exported as its shape, and the text hangs
    // below it in a TextPath child.
    const bool on_path = text != nullptr && text->options.path.has_value();
    std::string_view name;
    if (text != nullptr && !on_path) name = "TextFrame";
    else {
        switch (it.shape) {
            case item::Shape::Rectangle: name = "Rectangle"; break;
            case item::Shape::Oval: name = "Oval"; break;
            case item::Shape::GraphicLine: name = "GraphicLine"; break;
            case item::Shape::Polygon:
            case item::Shape::Path: name = "Polygon"; break;
            // The Group element is used only when the content really is a group. With other
            // content the shape falls back to Polygon for text on a path and to Rectangle
            // otherwise.
            case item::Shape::Group: name = group != nullptr ? "Group" : on_path ? "Polygon" : "Rectangle"; break;
        }
    }
    // Groups get no content type and no path geometry.
    const bool is_group = name == "Group";
    const std::string self = self_id(it.id);
    xml::El el{std::string(name)};
    el.set("Self", self);
    if (it.overrides) el.set("OverriddenPageItem", self_id(*it.overrides));
    if (text != nullptr && !on_path) {
        el.set("ParentStory", self_id(text->story));
        // A frame without an entry in frame_links gets an empty FrameLink, so both neighbours are
        // written as n, meaning none.
        const auto link = frame_links.find(it.id);
        const FrameLink neighbours = link != frame_links.end() ? link->second : FrameLink{};
        el.set("PreviousTextFrame", neighbours.prev ? self_id(*neighbours.prev) : std::string("n"));
        el.set("NextTextFrame", neighbours.next ? self_id(*neighbours.next) : std::string("n"));
    }
    if (!is_group) el.set("ContentType", text != nullptr ? "TextType" : graphic != nullptr ? "GraphicType" : "Unassigned");
    el.set("Name", it.name.empty() ? std::string("$ID/") : it.name);
    el.set("ItemLayer", self_id(it.layer));
    el.set("Visible", !it.hidden);
    el.set("Locked", it.locked);
    el.set("Nonprinting", it.nonprinting);
    // An empty style name is exported as the [None] style, so the reference is never built from an
    // empty name.
    el.set("AppliedObjectStyle", style_ref(StyleKind::Object, it.object_style.empty() ? "[None]" : it.object_style));
    el.set("ItemTransform", affine_s(xf));
    el.set("FillColor", sw(it.fill->swatch));
    el.set("FillTint", item_percent(it.fill->tint));
    el.set("OverprintFill", it.fill->overprint);
    item_gradient(el, "Fill", it.fill->gradient_vector, it.fill->gradient_angle);
    item_gradient(el, "Stroke", it.stroke->gradient_vector, it.stroke->gradient_angle);
    stroke_attrs(el, *it.stroke);
    const auto& corners = it.corners.corners;
    // Corners are skipped unless at least one has both a shape and a positive size. Once one does,
    // all four are written, so the plain ones are stated explicitly as None or with their zero
    // radius.
    if (std::ranges::any_of(corners, [](const auto& c) {
            return c.shape != velmora_geom::corners::CornerShape::none && c.size > 0;
        })) {
        // The names depend on the path, so index i of the stored corners must be paired with entry
        // i of this list rather than with a fixed order.
        const auto names_of = corner_names(it.path);
        for (std::size_t i = 0; i < 4; ++i) {
            el.set(std::string(names_of[i]) + "CornerOption", item_corner_option(corners[i].shape));
            el.set(std::string(names_of[i]) + "CornerRadius", names::num(corners[i].size));
        }
    }

    // A path in which no subpath has anchors would yield empty geometry, so it is left out.
    if (!is_group && std::ranges::any_of(it.path.subpaths, [](const auto& s) { return !s.anchors.empty(); })) {
        std::vector<xml::El> props;
        props.push_back(item_path_geometry(it.path));
        el = with_props(std::move(el), std::move(props));
    }
    if (on_path) {
        const item::PathType& p = *text->options.path;
        static constexpr std::string_view kAlign[] = {"BaselineAlignment", "AscenderAlignment",
                                                      "DescenderAlignment", "CenterAlignment"};
        xml::El tp("TextPath");
        // The id is derived from the item's own id instead of being minted, so it can be worked
        // out from the item alone.
        tp.set("Self", self + "tp");
        tp.set("ParentStory", self_id(text->story));
        // Text on a path is written as unthreaded at both ends; frame_links is not consulted.
        tp.set("PreviousTextFrame", "n");
        tp.set("NextTextFrame", "n");
        tp.set("PathEffect", "RainbowPathEffect");
        tp.set("PathAlignment", "CenterPathAlignment");
        tp.set("TextAlignment", kAlign[std::min<std::size_t>(static_cast<std::size_t>(p.align), 3)]);
        tp.set("FlipPathEffect", p.flip ? "Flipped" : "NotFlipped");
        tp.set("StartBracket", names::num(p.start));
        const double length = item_outline_length(it.path);
        double end = length;
        // A missing or NaN end means the full outline. Otherwise the end is limited to the outline
        // length: on a length of 100, 150 becomes 100 and 40 stays. NaN is tested first because
        // std::min would give a result that depends on the argument order.
        if (p.end) end = std::isnan(*p.end) ? length : std::isnan(length) ? *p.end : std::min(*p.end, length);
        tp.set("EndBracket", names::num(end));
        el.push(std::move(tp));
    }
    const auto& shadow = it.effects->drop_shadow;
    // The element is written only if something differs from an opaque, normally blended item
    // without effects.
    if (it.opacity < 1.0f || it.blend != velmora_color::blend::BlendMode::Normal || shadow.on ||
        it.effects->feather > 0) {
        el.push(item_transparency(it, doc.settings->global_light, *this));
    }
    // Applies to text on a path as well as to ordinary frames. The style lookup tells
    // text_frame_pref whether a default column rule must be written to override an inherited one.
    if (text != nullptr) {
        el.push(text_frame_pref(text->options, sw(text->options.column_rule_color),
                                item_style_sets_rule(*doc.styles, it.object_style)));
        if (const auto& grid = text->options.baseline_grid) {
            xml::El bg("BaselineFrameGridOption");
            bg.set("UseCustomBaselineFrameGrid", true);
            // The pair holds the starting offset first and the line increment second.
            bg.set("StartingOffsetForBaselineFrameGrid", names::num(grid->first));
            bg.set("BaselineFrameGridIncrement", names::num(grid->second));
            el.push(std::move(bg));
        }
    }
    el.push(item_wrap(it.wrap));
    if (graphic != nullptr) {
        // Index 4 is CenterAnchor, the default alignment. With no crop and no automatic fitting,
        // the fitting element would carry nothing new.
        const bool plain = graphic->crop == std::array<double, 4>{} && graphic->auto_fit == item::Fitting::None &&
                           graphic->fit_align == 4;
        if (!plain) el.push(item_fitting(*graphic));
        // If the asset id is not found, the frame is still exported, just without an image inside.
        if (const auto* asset = doc.assets.find(graphic->asset)) el.push(image_el(**asset, *graphic));
    }
    // Members are placed by their own transforms, as children of this element, and keep the order
    // in which the group stores them.
    if (group != nullptr) {
        // Groups nest only as deep as the document allows (kMaxGroupDepth).
        for (const auto& member : group->items) el.push(item_el(*member, member->xf));
    }
    return el;
}

}  // namespace velmora_idml::export_
