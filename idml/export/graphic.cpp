// Resources/Graphic.xml: colours, inks, tints, the None swatch, gradients,
// colour groups and stroke styles.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <variant>

#include "idml/export/exporter.hpp"
#include "idml/names.hpp"

namespace velmora_idml::export_ {

namespace {

using velmora_color::Color;
using velmora_color::swatch::ColorType;
using velmora_color::swatch::SwatchValue;

// Written as the SwatchCreatorID of every colour, tint and gradient and of the None swatch, so
// they all carry the same value.
constexpr std::string_view kGraphicCreator = "7937";

// The defaults describe an ordinary document swatch, which is written with `{}`. The fixed colours
// and the hidden gradient colours override single fields.
struct GraphicColorFlags {
    bool editable = true;
    bool removable = true;
    bool visible = true;
};

// A 32-bit component widened to 64 bits, then scaled.
std::string graphic_scaled(float value, double scale) { return names::num(static_cast<double>(value) * scale); }

// Builds one Color element. The space label and the value must agree: RGB has three components
// scaled to 0..255, so pure red (1, 0, 0) becomes "255 0 0", while CMYK has four components scaled
// to 0..100. `self` is taken as given, so the caller must pass the same id that tints, gradient
// stops and groups refer to.
xml::El graphic_color(std::string_view self, std::string_view name, std::string_view model, const Color& color,
                      std::string_view override_text, GraphicColorFlags flags) {
    xml::El el("Color");
    el.set("Self", self);
    el.set("Model", model);
    // Whatever is not RGB is labelled CMYK, grey included, so the grey branch below has to supply
    // four numbers.
    el.set("Space", color.if_rgb() != nullptr ? "RGB" : "CMYK");
    std::string value;
    if (const auto* rgb = color.if_rgb()) {
        value = fmt::format("{} {} {}", graphic_scaled(rgb->r, 255), graphic_scaled(rgb->g, 255),
                            graphic_scaled(rgb->b, 255));
    } else if (const auto* cmyk = color.if_cmyk()) {
        value = fmt::format("{} {} {} {}", graphic_scaled(cmyk->c, 100), graphic_scaled(cmyk->m, 100),
                            graphic_scaled(cmyk->y, 100), graphic_scaled(cmyk->k, 100));
    } else if (const auto* gray = color.if_gray()) {
        // Grey has only a black component, so it goes out as CMYK with the first three inks at
        // zero: k = 0.5 gives "0 0 0 50".
        value = "0 0 0 " + graphic_scaled(gray->k, 100);
    }
    el.set("ColorValue", value);
    el.set("ColorOverride", override_text);
    el.set("AlternateSpace", "NoAlternateColor");
    el.set("AlternateColorValue", "");
    el.set("Name", name);
    el.set("ColorEditable", flags.editable);
    el.set("ColorRemovable", flags.removable);
    el.set("Visible", flags.visible);
    el.set("SwatchCreatorID", kGraphicCreator);
    return el;
}

struct GraphicProcessInk {
    std::string_view name;
    std::string_view angle;
    double density;
};

// Row order matters, since graphic_process_inks numbers the trap order from it: Cyan gets 1 and
// Black gets 4.
constexpr std::array<GraphicProcessInk, 4> kGraphicProcessInks{{
    {"Process Cyan", "75", 0.61},
    {"Process Magenta", "15", 0.76},
    {"Process Yellow", "0", 0.16},
    {"Process Black", "45", 1.7},
}};

constexpr std::array<std::string_view, 18> kGraphicStrokeStyles{
    "Triple_Stroke",   "ThickThinThick",   "ThinThickThin",    "ThickThick",     "ThickThin",     "ThinThick",
    "ThinThin",        "Japanese Dots",    "White Diamond",    "Left Slant Hash", "Right Slant Hash",
    "Straight Hash",   "Wavy",             "Canned Dotted",    "Canned Dashed 3x2", "Canned Dashed 4x4",
    "Dashed",          "Solid"};

// The separator depends on the text written so far, so there is no leading or trailing space and
// an empty list gives an empty string. The callers pass formatted numbers.
std::string graphic_joined(const std::vector<std::string>& values) {
    std::string out;
    for (const std::string& v : values) {
        if (!out.empty()) out += ' ';
        out += v;
    }
    return out;
}

// The colours, inks and tints of the part, and each colour's Self by value,
// which gradient stops reuse.
struct GraphicLists {
    // The steps of graphic_part append to these lists in turn, and later steps read what earlier
    // ones left: the spot inks take their trap order from the size of `inks`, and the gradients
    // search `color_index` and may still add to `colors`.
    std::vector<xml::El> colors;
    std::vector<xml::El> inks;
    std::vector<xml::El> tints;
    std::vector<std::pair<Color, std::string>> color_index;
};

// Black, Paper (the document's paper colour when it is not white) and
// Registration.
void graphic_fixed_colors(const Ex& ex, GraphicLists& lists) {
    // These three have fixed Self ids and do not go through `sw`. None of them is entered in
    // `color_index`.
    const auto& swatches = *ex.doc.swatches;
    lists.colors.push_back(graphic_color("Color/Black", "Black", "Process", Color::cmyk(0, 0, 0, 1), "Specialblack",
                                   {.editable = false, .removable = false, .visible = true}));
    // Paper starts as CMYK with no ink. The document's own colour replaces it only when a
    // "[Paper]" swatch exists and really holds a Paper value.
    Color paper = Color::cmyk(0, 0, 0, 0);
    const auto paper_swatch =
        std::ranges::find_if(swatches, [](const auto& s) { return s.name == "[Paper]"; });
    if (paper_swatch != swatches.end()) {
        if (const auto* held = std::get_if<SwatchValue::Paper>(&paper_swatch->value.value)) {
            const auto* rgb = held->color.if_rgb();
            // The null test comes first because a CMYK or grey paper has no RGB components to
            // read; such a paper is always used as it stands. The comparison with white is exact,
            // so an RGB paper of (1, 1, 0.99) replaces the default and (1, 1, 1) does not.
            if (rgb == nullptr || rgb->r != 1.0f || rgb->g != 1.0f || rgb->b != 1.0f) paper = held->color;
        }
    }
    lists.colors.push_back(graphic_color("Color/Paper", "Paper", "Process", paper, "Specialpaper",
                                   {.editable = true, .removable = false, .visible = true}));
    lists.colors.push_back(graphic_color("Color/Registration", "Registration", "Registration", Color::cmyk(1, 1, 1, 1),
                                   "Specialregistration", {.editable = false, .removable = false, .visible = true}));
}

// The four process inks.
void graphic_process_inks(GraphicLists& lists) {
    std::uint32_t trap_order = 0;
    for (const GraphicProcessInk& row : kGraphicProcessInks) {
        xml::El ink("Ink");
        ink.set("Self", "Ink/$ID/" + std::string(row.name));
        ink.set("Name", "$ID/" + std::string(row.name));
        ink.set("Angle", row.angle);
        ink.set("ConvertToProcess", false);
        ink.set("Frequency", "70");
        ink.set("NeutralDensity", names::num(row.density));
        ink.set("PrintInk", true);
        // Incremented before use, so the numbers run from 1 to 4.
        ink.set("TrapOrder", ++trap_order);
        ink.set("InkType", "Normal");
        lists.inks.push_back(std::move(ink));
    }
}

// The document's colour swatches, with an ink for each spot colour, and its
// tints.
void graphic_swatch_colors(const Ex& ex, GraphicLists& lists) {
    // Needs `assign_swatch_ids` to have run, because each Self and BaseColor comes from `sw`,
    // which answers "Swatch/None" for a name it does not know.
    const auto& swatches = *ex.doc.swatches;
    for (const auto& swatch : swatches) {
        // graphic_fixed_colors has already written Color/Black; a second element for this swatch
        // would describe the same colour again.
        if (swatch.name == "[Black]") continue;
        // Only plain colours and tints are handled here. Swatches of other kinds match neither
        // branch and are passed over; gradients follow in graphic_gradients and the paper colour
        // is already written.
        if (const auto* colour = std::get_if<SwatchValue::Color>(&swatch.value.value)) {
            const bool spot = colour->color_type == ColorType::Spot;
            const std::string self = ex.sw(swatch.name);
            lists.colors.push_back(
                graphic_color(self, swatch.name, spot ? "Spot" : "Process", colour->color, "Normal", {}));
            // Entered under the same Self as the element, so a gradient stop of equal value refers
            // to this swatch. When two swatches hold the same value, the earlier one is found
            // first.
            lists.color_index.emplace_back(colour->color, self);
            // Process colours need no ink of their own, as the four process inks cover them.
            if (!spot) continue;
            xml::El ink("Ink");
            const auto alias = std::ranges::find_if(ex.doc.inks.aliases,
                                                    [&](const auto& pair) { return pair.first == swatch.name; });
            // The attribute is left out altogether when the ink has no alias.
            if (alias != ex.doc.inks.aliases.end()) ink.set("AliasInkName", alias->second);
            ink.set("Self", "Ink/" + names::escape_id(swatch.name));
            ink.set("Name", swatch.name);
            ink.set("Angle", "45");
            const auto& to_process = ex.doc.inks.to_process;
            // The document-wide switch wins; without it, only the spot colours listed by name are
            // converted.
            ink.set("ConvertToProcess", ex.doc.inks.all_to_process ||
                                            std::ranges::find(to_process, swatch.name) != to_process.end());
            ink.set("Frequency", "70");
            ink.set("NeutralDensity", "0.5");
            ink.set("PrintInk", true);
            // Continues the numbering of the process inks, which must already be in the list: with
            // those four present, the first spot ink gets 5 and the next 6.
            ink.set("TrapOrder", static_cast<std::uint64_t>(lists.inks.size() + 1));
            ink.set("InkType", "Normal");
            lists.inks.push_back(std::move(ink));
        } else if (const auto* tint = std::get_if<SwatchValue::Tint>(&swatch.value.value)) {
            xml::El el("Tint");
            el.set("Self", ex.sw(swatch.name));
            el.set("TintValue", graphic_scaled(tint->tint, 100));
            // A tint refers to its base swatch by id and holds no colour value itself. A base name
            // without a swatch becomes "Swatch/None".
            el.set("BaseColor", ex.sw(tint->base));
            el.set("Name", swatch.name);
            el.set("ColorOverride", "Normal");
            el.set("AlternateSpace", "NoAlternateColor");
            el.set("AlternateColorValue", "");
            el.set("ColorEditable", true);
            el.set("ColorRemovable", true);
            el.set("Visible", true);
            el.set("SwatchCreatorID", kGraphicCreator);
            lists.tints.push_back(std::move(el));
        }
    }
}

// The gradients; a stop's colour no swatch holds gets a hidden colour of its own.
std::vector<xml::El> graphic_gradients(Ex& ex, GraphicLists& lists) {
    // Must run after graphic_swatch_colors, which fills `color_index`, and before the colours are
    // moved into the part, since a stop may add a colour to the list. It takes `ex` as mutable
    // because minting an id advances `next_id`.
    const auto& swatches = *ex.doc.swatches;
    std::vector<xml::El> gradients;
    for (const auto& swatch : swatches) {
        const auto* held = std::get_if<SwatchValue::Gradient>(&swatch.value.value);
        if (held == nullptr) continue;
        const std::string self = ex.sw(swatch.name);
        xml::El el("Gradient");
        el.set("Self", self);
        // Any kind other than radial is written as linear.
        el.set("Type", held->gradient.kind == velmora_color::gradient::GradientKind::Radial ? "Radial" : "Linear");
        el.set("Name", swatch.name);
        el.set("ColorEditable", true);
        el.set("ColorRemovable", true);
        el.set("Visible", true);
        el.set("SwatchCreatorID", kGraphicCreator);
        // Spaces and slashes in the gradient's id become underscores in the ids of its stops:
        // "Gradient/A B" gives "Gradient_A_BGradientStop0" for the first stop.
        std::string stop_prefix = self;
        std::ranges::replace(stop_prefix, ' ', '_');
        std::ranges::replace(stop_prefix, '/', '_');
        const auto& stops = held->gradient.stops;
        for (std::size_t i = 0; i < stops.size(); ++i) {
            const Color& colour = stops[i].color;
            // Colours are compared component by component, exactly.
            const auto known = std::ranges::find_if(lists.color_index, [&](const auto& e) { return e.first == colour; });
            std::string stop_color;
            if (known != lists.color_index.end()) {
                stop_color = known->second;
            } else {
                stop_color = ex.mint("Color/");
                // Written with Visible false, unlike the document's own swatches.
                lists.colors.push_back(graphic_color(stop_color, "$ID/", "Process", colour, "Normal",
                                               {.editable = true, .removable = true, .visible = false}));
                // Indexed at once, so a later stop of the same colour, in this gradient or
                // another, reuses the id and no second hidden colour is made. The append may
                // invalidate `known`, which is not read after this point.
                lists.color_index.emplace_back(colour, stop_color);
            }
            xml::El stop("GradientStop");
            stop.set("Self", fmt::format("{}GradientStop{}", stop_prefix, i));
            stop.set("StopColor", stop_color);
            stop.set("Location", graphic_scaled(stops[i].offset, 100));
            // The document keeps a midpoint on the stop that begins a segment, while the element
            // carries it on the stop that ends it. Hence stop 1 takes the midpoint of stop 0, and
            // the first stop has none.
            if (i > 0) stop.set("Midpoint", graphic_scaled(stops[i - 1].midpoint, 100));
            el.push(std::move(stop));
        }
        gradients.push_back(std::move(el));
    }
    return gradients;
}

// The document's colour groups, each listing the swatches it holds.
void graphic_color_groups(const Ex& ex, xml::El& graphic) {
    std::uint64_t group_index = 0;
    for (const auto& group : *ex.doc.color_groups) {
        xml::El el("ColorGroup");
        el.set("Self", "ColorGroup/" + names::escape_id(group.name));
        el.set("Name", group.name);
        el.set("IsRootColorGroup", false);
        for (std::size_t m = 0; m < group.swatches.size(); ++m) {
            // Looked up directly and not through `sw`, which would turn an unknown name into a
            // reference to "Swatch/None". A name without an id is left out of the group instead.
            const auto found = ex.swatch_ids.find(group.swatches[m]);
            if (found == ex.swatch_ids.end()) continue;
            xml::El member("ColorGroupSwatch");
            // `m` is the position in the document's group, so skipped names leave gaps: if the
            // second of three is unknown, the members end in 0 and 2. The group's index keeps
            // members of different groups apart.
            member.set("Self", fmt::format("u{}ColorGroupSwatch{}", group_index, m));
            member.set("SwatchItemRef", found->second);
            el.push(std::move(member));
        }
        graphic.push(std::move(el));
        ++group_index;
    }
}

// The document's dashed, dotted and striped stroke styles, then the built-in ones.
void graphic_stroke_styles(const Ex& ex, xml::El& graphic) {
    namespace item = velmora_doc::item;
    for (const auto& style : *ex.doc.stroke_styles) {
        // Each branch assigns a whole new element, so Self and Name can only be set after the
        // chain.
        xml::El el;
        if (const auto* dashed = style.kind.get_if<item::StrokeType::Dashed>()) {
            el = xml::El("DashedStrokeStyle");
            std::vector<std::string> values;
            for (const double v : dashed->pattern) values.push_back(names::num(v));
            el.set("DashArray", graphic_joined(values));
        } else if (style.kind.is<item::StrokeType::Dotted>()) {
            el = xml::El("DottedStrokeStyle");
            el.set("DotArray", "0 200");
        } else if (const auto* stripes = style.kind.get_if<item::StrokeType::Stripes>()) {
            el = xml::El("StripedStrokeStyle");
            std::vector<std::string> values;
            for (const auto& band : stripes->bands) {
                // A band is a start and a width as fractions of the stroke, while the array wants
                // start and end in percent: (0.25, 0.5) gives "25 75".
                values.push_back(names::num(band.first * 100.0));
                values.push_back(names::num((band.first + band.second) * 100.0));
            }
            el.set("StripeArray", graphic_joined(values));
        } else {
            // Stroke types other than these three write no custom style.
            continue;
        }
        el.set("Self", "CustomStrokeStyle/" + style.name);
        el.set("Name", style.name);
        graphic.push(std::move(el));
    }
    for (const std::string_view name : kGraphicStrokeStyles) {
        xml::El el("StrokeStyle");
        el.set("Self", "StrokeStyle/$ID/" + std::string(name));
        el.set("Name", "$ID/" + std::string(name));
        graphic.push(std::move(el));
    }
}

}  // namespace

// Everything is collected first and assembled afterwards, because the gradients can still add
// colours that belong ahead of the inks. Minted stop colours advance `next_id`, so a call can
// change the ids generated later in the export.
std::string Ex::graphic_part() {
    GraphicLists lists;
    graphic_fixed_colors(*this, lists);
    graphic_process_inks(lists);
    graphic_swatch_colors(*this, lists);
    std::vector<xml::El> gradients = graphic_gradients(*this, lists);

    // The colours, inks and styles sit directly under the part's root.
    xml::El graphic = pkg_root("Graphic");
    // The elements are moved out, so the lists must not be read after this loop.
    for (auto* list : {&lists.colors, &lists.inks, &lists.tints}) {
        for (xml::El& el : *list) graphic.push(std::move(el));
    }
    // The target of every reference that `sw` resolves to "Swatch/None", so it is written whatever
    // the document holds.
    xml::El none("Swatch");
    none.set("Self", "Swatch/None");
    none.set("Name", "None");
    none.set("ColorEditable", false);
    none.set("ColorRemovable", false);
    none.set("Visible", true);
    none.set("SwatchCreatorID", kGraphicCreator);
    graphic.push(std::move(none));
    for (xml::El& el : gradients) graphic.push(std::move(el));

    graphic_color_groups(*this, graphic);
    graphic_stroke_styles(*this, graphic);
    return part_text(graphic);
}

}  // namespace velmora_idml::export_
