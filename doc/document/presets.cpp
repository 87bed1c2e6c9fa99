// The preset table and the parameters it gives.
#include <algorithm>
#include <vector>

#include "doc/document/build.hpp"

namespace velmora_doc::build {

namespace {

// An inch is 72 points or 25.4 mm, so this is about 2.835 points per millimetre.
constexpr double kPointsPerMm = 72.0 / 25.4;

// Sizes are width, then height, and the unit in a row does not scale them: Letter is 612 by 792
// points, though its unit is picas.
std::vector<Preset> make_preset_table() {
    using velmora_geom::units::Unit;
    // The result is not rounded: mm(210) gives about 595.28 for the width of A4.
    const auto mm = [](double v) { return v * kPointsPerMm; };
    return {
        {"Letter", Intent::Print, 612, 792, Unit::picas},
        {"Legal", Intent::Print, 612, 1008, Unit::picas},
        {"Tabloid", Intent::Print, 792, 1224, Unit::picas},
        {"Letter - Half", Intent::Print, 396, 612, Unit::picas},
        {"A3", Intent::Print, mm(297), mm(420), Unit::millimeters},
        {"A4", Intent::Print, mm(210), mm(297), Unit::millimeters},
        {"A5", Intent::Print, mm(148), mm(210), Unit::millimeters},
        {"A6", Intent::Print, mm(105), mm(148), Unit::millimeters},
        {"B5", Intent::Print, mm(176), mm(250), Unit::millimeters},
        {"Business Card", Intent::Print, 252, 144, Unit::picas},
        {"Postcard", Intent::Print, 432, 288, Unit::picas},
        {"Web 1920 \u00d7 1080", Intent::Web, 1920, 1080, Unit::pixels},
        {"Web 1366 \u00d7 768", Intent::Web, 1366, 768, Unit::pixels},
        {"Web 1024 \u00d7 768", Intent::Web, 1024, 768, Unit::pixels},
        {"Mobile 1080 \u00d7 1920", Intent::Mobile, 1080, 1920, Unit::pixels},
        {"Mobile 390 \u00d7 844", Intent::Mobile, 390, 844, Unit::pixels},
        {"Tablet 1024 \u00d7 1366", Intent::Mobile, 1024, 1366, Unit::pixels},
    };
}

// Bytes outside A to Z pass through unchanged, among them those of the multiplication sign in the
// screen preset names.
char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name_folded(std::string_view a, std::string_view b) {
    // The lengths must be compared first, because this form of std::equal reads as many characters
    // from b as a has and would run past a shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold_ascii(x) == fold_ascii(y); });
}

}  // namespace

std::span<const Preset> presets() {
    // Built on the first call and never changed afterwards, so the returned span stays valid until
    // static objects are destroyed at exit.
    static const std::vector<Preset> table = make_preset_table();
    return table;
}

// "a4" finds "A4", but spaces and signs must match exactly, so a plain letter x does not stand for
// the multiplication sign.
std::optional<NewDocument> NewDocument::from_preset(std::string_view name) {
    for (const Preset& p : presets()) {
        if (!same_name_folded(p.name, name)) continue;
        NewDocument params;
        params.width = p.width;
        params.height = p.height;
        params.intent = p.intent;
        params.units = p.units;
        // Print presets turn facing pages on; Web and Mobile presets turn them off.
        params.facing_pages = p.intent == Intent::Print;
        return params;
    }
    return std::nullopt;
}

}  // namespace velmora_doc::build
