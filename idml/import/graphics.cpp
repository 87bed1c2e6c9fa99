// Colours, tints, stroke styles, inks, gradients and colour groups of the
// package's graphic resources, and the one place where an IDML colour
// reference becomes a swatch name.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <set>

#include "color/cms/lab.hpp"
#include "doc/style/styles.hpp"
#include "idml/import/importer.hpp"
#include "idml/names.hpp"

namespace velmora_idml::import {

namespace {

namespace sw = velmora_color::swatch;
using velmora_color::Color;

// The colour of a "Color" element's value, or none when it has too few numbers.
std::optional<Color> graphics_color_value(const El& el) {
    // A missing "ColorValue" is read as an empty list, so it fails whichever length check follows
    // and gives no colour.
    const std::vector<double> v = number_list(el.get("ColorValue").value_or(""));
    const auto space = el.get("Space");
    if (space == "RGB") {
        if (v.size() < 3) return std::nullopt;
        return Color::rgb(static_cast<float>(v[0] / 255.0), static_cast<float>(v[1] / 255.0),
                          static_cast<float>(v[2] / 255.0));
    }
    // Lab is converted straight to RGB, so the swatch keeps no Lab numbers. The steps are the CIE
    // inverse with the D50 white point: the cube applies above the threshold and the linear part
    // below it. For L=100, a=0, b=0, fx, fy and fz are all 1, so X, Y and Z are the white point
    // itself.
    if (space == "LAB") {
        if (v.size() < 3) return std::nullopt;
        const float l = static_cast<float>(v[0]);
        const float fy = (l + 16.0f) / 116.0f;
        const float fx = static_cast<float>(v[1]) / 500.0f + fy;
        const float fz = fy - static_cast<float>(v[2]) / 200.0f;
        const float kappa = 903.2963f;
        const float xr = fx * fx * fx > 0.008856452f ? fx * fx * fx : (116.0f * fx - 16.0f) / kappa;
        const float yr = l > 8.000001430511473f ? fy * fy * fy : l / kappa;
        const float zr = fz * fz * fz > 0.008856452f ? fz * fz * fz : (116.0f * fz - 16.0f) / kappa;
        const auto rgb = velmora_color::cms::lab::xyz_to_srgb({0.96422f * xr, yr, 0.82521f * zr});
        return Color::rgb(rgb[0], rgb[1], rgb[2]);
    }
    // Every space other than "RGB" and "LAB", an absent one included, is taken as CMYK
    // percentages: 25 becomes 0.25.
    if (v.size() < 4) return std::nullopt;
    return Color::cmyk(static_cast<float>(v[0] / 100.0), static_cast<float>(v[1] / 100.0),
                       static_cast<float>(v[2] / 100.0), static_cast<float>(v[3] / 100.0));
}

// "R=.. G=.. B=.." and "K=.." components: times `scale`, rounded half away
// from zero, shortest form.
std::string graphics_component(float value, double scale) { return names::num(std::round(value * scale)); }

// Builds the name swatch_ref gives to a colour that has none of its own. An RGB red of 0.2 gives
// "R=51", and a grey with k 0.5 gives "K=50".
std::string graphics_value_name(const Color& color) {
    return std::visit(
        [](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            // The choice has to be made at compile time, since each alternative has members the
            // others lack.
            if constexpr (std::is_same_v<T, Color::Cmyk>) {
                return sw::cmyk_name(c.c, c.m, c.y, c.k);
            } else if constexpr (std::is_same_v<T, Color::Rgb>) {
                return fmt::format("R={} G={} B={}", graphics_component(c.r, 255.0), graphics_component(c.g, 255.0),
                                   graphics_component(c.b, 255.0));
            } else {
                return "K=" + graphics_component(c.k, 100.0);
            }
        },
        color.value());
}

// A bare "$ID/" prefix with nothing behind it counts as no name, like an absent or empty one.
bool graphics_unnamed(std::optional<std::string_view> name) { return !name || name->empty() || *name == "$ID/"; }

}  // namespace

// New swatches wait in `fresh` until they are sorted and their names are unique, and only then
// join `swatches`. Meanwhile swatch_names already holds the names as read, so a later rename must
// be written back there. Tints look up colours and gradient stops look up both, which fixes the
// order of the first passes.
void Importer::graphics(std::span<const El> children) {
    struct Fresh {
        std::string self;
        sw::Swatch swatch;
        // A tint's base while reading: the reference that named it.
        std::optional<std::string> base_self;
    };
    std::vector<Fresh> fresh;
    // Visits the direct children of one kind in reading order. An element without "Self" is passed
    // over, because that identifier is the key of every map filled here.
    auto each = [&](std::string_view local, auto&& read) {
        for (const El& el : children) {
            if (el.local() != local) continue;
            const auto self = el.get("Self");
            if (self) read(el, std::string(*self));
        }
    };
    // Colours.
    each("Color", [&](const El& el, const std::string& self) {
        const std::optional<Color> color = graphics_color_value(el);
        if (!color) return;
        // These two keep the locked swatches and the name entries that make() set up, whatever
        // values the package gives them.
        if (self == "Color/Registration" || self == "Color/Black") return;
        if (self == "Color/Paper") {
            // Paper changes the colour of the existing "[Paper]" swatch in place and adds no new
            // one.
            for (sw::Swatch& s : swatches) {
                if (s.name != "[Paper]") continue;
                Color paper = *color;
                // Paper without any ink is stored as RGB white rather than as CMYK zeros.
                if (const auto* c = paper.if_cmyk();
                    c && c->c == 0 && c->m == 0 && c->y == 0 && c->k == 0) {
                    paper = Color::rgb(1, 1, 1);
                }
                s.value.value = sw::SwatchValue::Paper{paper};
            }
            return;
        }
        const auto name = el.get("Name");
        // Such a colour gets no swatch yet. It is put aside for gradient stops to read by value,
        // and for swatch_ref to turn into a swatch when something refers to it.
        if (el.get("Visible") == "false" || graphics_unnamed(name) || el.get("Model") == "Registration") {
            unnamed_colors[self] = *color;
            return;
        }
        swatch_names[self] = std::string(*name);
        sw::Swatch s;
        s.name = std::string(*name);
        s.value.value = sw::SwatchValue::Color{
            *color, el.get("Model") == "Spot" ? sw::ColorType::Spot : sw::ColorType::Process};
        // Names that begin like a list of components, such as "C=10 M=20 Y=0 K=0", do not count as
        // given names; "Coral" does.
        s.named = !(name->starts_with("C=") || name->starts_with("R="));
        fresh.push_back({self, std::move(s), std::nullopt});
    });
    // Tints, after every colour.
    each("Tint", [&](const El& el, const std::string& self) {
        // A tint without a "BaseColor" is a tint of black.
        std::string base = "[Black]";
        std::optional<std::string> base_self;
        if (const auto ref = el.get("BaseColor")) {
            // This has to be asked before swatch_ref, which itself adds an entry for an unnamed
            // colour. A base already in the map may still be renamed below, so its reference is
            // kept; one that swatch_ref has just added is in `swatches` already and keeps its
            // name.
            const bool known = swatch_names.contains(std::string(*ref));
            base = swatch_ref(*ref);
            if (known) base_self = std::string(*ref);
        }
        const double value = el.finite_num("TintValue").value_or(100.0);
        const auto name = el.get("Name");
        sw::Swatch s;
        // With base "Brand" and a value of 40, an unnamed tint is called "Brand 40%" and holds the
        // tint 0.4.
        s.name = graphics_unnamed(name) ? fmt::format("{} {}%", base, names::num(value)) : std::string(*name);
        s.value.value = sw::SwatchValue::Tint{base, static_cast<float>(value / 100.0)};
        s.named = true;
        swatch_names[self] = s.name;
        fresh.push_back({self, std::move(s), base_self});
    });
    // Stroke styles.
    for (const El& el : children) {
        const std::string_view local = el.local();
        const auto name = el.get("Name");
        if (!el.get("Self") || !name) continue;
        namespace item = velmora_doc::item;
        if (local == "DashedStrokeStyle") {
            stroke_styles.push_back({std::string(*name), item::StrokeType::dashed(number_list(el.get("DashArray").value_or("")))});
        } else if (local == "DottedStrokeStyle") {
            stroke_styles.push_back({std::string(*name), item::StrokeType{item::StrokeType::Dotted{}}});
        } else if (local == "StripedStrokeStyle") {
            const std::vector<double> v = number_list(el.get("StripeArray").value_or(""));
            std::vector<item::Band> bands;
            // The list holds start and end percentages in pairs, while a band holds its start and
            // its width as fractions. The list 0 25 75 100 gives (0, 0.25) and (0.75, 0.25). A
            // last number without a partner is dropped.
            for (std::size_t i = 0; i + 1 < v.size(); i += 2) bands.emplace_back(v[i] / 100.0, (v[i + 1] - v[i]) / 100.0);
            stroke_styles.push_back({std::string(*name), item::StrokeType::stripes(std::move(bands))});
        }
    }
    // Inks.
    for (const El& el : children) {
        if (el.local() != "Ink") continue;
        const auto name = el.get("Name");
        // The four process inks and names under "$ID/" get neither a conversion nor an alias.
        if (!name || name->starts_with("$ID/") || *name == "Process Cyan" || *name == "Process Magenta" ||
            *name == "Process Yellow" || *name == "Process Black") {
            continue;
        }
        if (el.get("ConvertToProcess") == "true") inks.to_process.emplace_back(*name);
        const auto alias = el.get("AliasInkName");
        // An ink that names itself as its alias adds no entry. The alias is independent of the
        // conversion above, so one ink may have both.
        if (alias && !alias->empty() && *alias != *name && !alias->starts_with("$ID/")) {
            inks.aliases.emplace_back(std::string(*name), std::string(*alias));
        }
    }
    // Gradients.
    auto stop_color = [&](std::optional<std::string_view> ref) -> Color {
        if (!ref) return Color::rgb(0, 0, 0);
        const std::string key(*ref);
        // Stops take the colour's value and do not go through swatch_ref, so a gradient over an
        // unnamed colour adds no swatch for it.
        if (const auto found = unnamed_colors.find(key); found != unnamed_colors.end()) return found->second;
        if (key == "Color/Black") return Color::cmyk(0, 0, 0, 1);
        if (key == "Color/Paper") return Color::rgb(1, 1, 1);
        if (key == "Color/Registration") return Color::cmyk(1, 1, 1, 1);
        for (const Fresh& f : fresh) {
            if (f.self != key) continue;
            if (const auto* c = std::get_if<sw::SwatchValue::Color>(&f.swatch.value.value)) return c->color;
            if (const auto* t = std::get_if<sw::SwatchValue::Tint>(&f.swatch.value.value)) {
                // The base of a tint may be a swatch already in the document or one still waiting
                // in `fresh`, so it is resolved against a joined copy of both. A base that cannot
                // be resolved gives black.
                std::vector<sw::Swatch> all = swatches;
                for (const Fresh& g : fresh) all.push_back(g.swatch);
                return sw::resolve(all, t->base, t->tint).value_or(Color::rgb(0, 0, 0));
            }
            break;
        }
        return Color::rgb(0, 0, 0);
    };
    each("Gradient", [&](const El& el, const std::string& self) {
        velmora_color::gradient::Gradient g;
        for (const El* stop_el : el.find_all("GradientStop")) {
            velmora_color::gradient::GradientStop stop;
            stop.color = stop_color(stop_el->get("StopColor"));
            stop.offset = static_cast<float>(stop_el->finite_num("Location").value_or(0.0) / 100.0);
            if (!g.stops.empty()) {
                // The model keeps a midpoint on the stop that begins the span, IDML on the stop
                // that ends it. A "Midpoint" of 30 on the second stop therefore sets 0.3 on the
                // first, and one on the first stop is ignored.
                if (const auto mid = stop_el->finite_num("Midpoint")) g.stops.back().midpoint = static_cast<float>(*mid / 100.0);
            }
            g.stops.push_back(stop);
        }
        g.kind = el.get("Type") == "Radial" ? velmora_color::gradient::GradientKind::Radial
                                            : velmora_color::gradient::GradientKind::Linear;
        const auto name = el.get("Name");
        sw::Swatch s;
        s.value.value = sw::SwatchValue::Gradient{std::move(g)};
        // A hidden or unnamed gradient waits here under a provisional name; swatch_ref gives it a
        // unique one at its first use.
        if (el.get("Visible") == "false" || graphics_unnamed(name)) {
            s.name = "Gradient";
            unnamed_gradients[self] = std::move(s);
            return;
        }
        s.name = std::string(*name);
        s.named = true;
        swatch_names[self] = s.name;
        fresh.push_back({self, std::move(s), std::nullopt});
    });
    // Order by the colour groups' lists.
    std::unordered_map<std::string, std::size_t> order;
    for (const El& el : children) {
        if (el.local() != "ColorGroup") continue;
        for (const El* item : el.find_all("ColorGroupSwatch")) {
            // The first mention of a swatch fixes its place: the references A, B, A give A place 0
            // and B place 1.
            if (const auto ref = item->get("SwatchItemRef")) order.try_emplace(std::string(*ref), order.size());
        }
    }
    if (!order.empty() && fresh.size() >= 2) {
        std::stable_sort(fresh.begin(), fresh.end(), [&](const Fresh& a, const Fresh& b) {
            const auto pa = order.find(a.self);
            const auto pb = order.find(b.self);
            // Swatches in no group share the place after all listed ones, and the stable sort
            // keeps them in reading order.
            const std::size_t ka = pa == order.end() ? order.size() : pa->second;
            const std::size_t kb = pb == order.end() ? order.size() : pb->second;
            return ka < kb;
        });
    }
    // Names made unique, then the swatches joined to the document.
    std::set<std::string, std::less<>> taken;
    // Names already in the document are taken from the start, so a new swatch gives way to them.
    // Among new swatches the first in sorted order keeps its name.
    for (const sw::Swatch& s : swatches) taken.insert(s.name);
    for (Fresh& f : fresh) {
        if (taken.contains(f.swatch.name)) {
            f.swatch.name = velmora_doc::styles::Styles::unique_name(
                [&](std::string_view n) { return taken.contains(n); }, f.swatch.name);
            // Without this, later references would still lead to the swatch that held the name
            // first.
            swatch_names[f.self] = f.swatch.name;
        }
        taken.insert(f.swatch.name);
    }
    // A tint follows its base colour to the name that colour ends with.
    for (Fresh& f : fresh) {
        // This needs a loop of its own after the renaming, because sorting may have put a tint
        // ahead of its base.
        if (!f.base_self) continue;
        auto* tint = std::get_if<sw::SwatchValue::Tint>(&f.swatch.value.value);
        const auto found = swatch_names.find(*f.base_self);
        if (tint && found != swatch_names.end()) tint->base = found->second;
    }
    for (Fresh& f : fresh) swatches.push_back(std::move(f.swatch));
    // Colour groups.
    for (const El& el : children) {
        // The root group has served for the order above but does not become a group of the
        // document.
        if (el.local() != "ColorGroup" || el.get("IsRootColorGroup") == "true") continue;
        velmora_doc::ColorGroup group;
        group.name = std::string(el.get("Name").value_or("Color Group"));
        for (const El* item : el.find_all("ColorGroupSwatch")) {
            const auto ref = item->get("SwatchItemRef");
            if (!ref) continue;
            // The map is read directly, so listing an unnamed colour in a group does not create a
            // swatch for it.
            if (const auto found = swatch_names.find(std::string(*ref)); found != swatch_names.end()) {
                group.swatches.push_back(found->second);
            }
        }
        color_groups.push_back(std::move(group));
    }
}

std::string Importer::swatch_ref(std::string_view ref) {
    const std::string key(ref);
    // Names made further down are stored in the same map, so a second call with the same reference
    // ends here and adds nothing.
    if (const auto found = swatch_names.find(key); found != swatch_names.end()) return found->second;
    if (ref.empty() || ref == "n") return "[None]";
    auto name_taken = [&](std::string_view n) {
        return std::any_of(swatches.begin(), swatches.end(), [&](const sw::Swatch& s) { return s.name == n; });
    };
    if (const auto found = unnamed_gradients.find(key); found != unnamed_gradients.end()) {
        sw::Swatch s = std::move(found->second);
        // The gradient has been moved into its swatch, so its entry goes; from now on swatch_names
        // answers for it.
        unnamed_gradients.erase(found);
        s.name = velmora_doc::styles::Styles::unique_name(name_taken, "Gradient");
        swatch_names[key] = s.name;
        swatches.push_back(s);
        return s.name;
    }
    if (const auto found = unnamed_colors.find(key); found != unnamed_colors.end()) {
        std::string name = graphics_value_name(found->second);
        // Unnamed colours that come to the same value name share one swatch. The entry in
        // unnamed_colors stays, since gradient stops may still look it up after a tint has used
        // it.
        if (!name_taken(name)) {
            sw::Swatch s;
            s.name = name;
            s.value.value = sw::SwatchValue::Color{found->second, sw::ColorType::Process};
            swatches.push_back(std::move(s));
        }
        swatch_names[key] = name;
        return name;
    }
    return "[None]";
}

}  // namespace velmora_idml::import
