// Composite fonts: a named font made of other fonts, each entry serving a
// group of characters (an entry without characters serves the rest).
//
// JSON: every key always written in field order; every key optional on
// reading (defaults below); also the arrays of the values. The values are
// kept as read, however odd; the composer limits what it applies.
#pragma once

#include <string>
#include <vector>

#include "base/json/record_form.hpp"

namespace velmora_doc::cjk {

struct CompositeFontEntry {
    std::string name;        // the character group it stands for
    std::string characters;  // empty: the base entry
    std::string family;
    std::string style = "Regular";
    double relative_size = 1.0;     // factor on the font size
    double horizontal_scale = 1.0;  // factor on the horizontal scale
    double vertical_scale = 1.0;    // factor on the vertical scale
    double baseline_shift = 0.0;    // fraction of the font size
    bool scale_option = true;       // correct the baseline of resized glyphs
    friend bool operator==(const CompositeFontEntry&, const CompositeFontEntry&) = default;
};

struct CompositeFont {
    std::string name;
    std::vector<CompositeFontEntry> entries;  // in order; the order decides which applies
    friend bool operator==(const CompositeFont&, const CompositeFont&) = default;
};

constexpr auto json_form(base::json::Tag<CompositeFontEntry>) {
    using namespace base::json;
    using E = CompositeFontEntry;
    return record<E>("CompositeFontEntry", field("name", &E::name).or_default(),
                     field("characters", &E::characters).or_default(), field("family", &E::family).or_default(),
                     field("style", &E::style).or_default(), field("relativeSize", &E::relative_size).or_default(),
                     field("horizontalScale", &E::horizontal_scale).or_default(),
                     field("verticalScale", &E::vertical_scale).or_default(),
                     field("baselineShift", &E::baseline_shift).or_default(),
                     field("scaleOption", &E::scale_option).or_default());
}

constexpr auto json_form(base::json::Tag<CompositeFont>) {
    using namespace base::json;
    return record<CompositeFont>("CompositeFont", field("name", &CompositeFont::name).or_default(),
                                 field("entries", &CompositeFont::entries).or_default());
}
BASE_JSON_DECLARE_CODEC(CompositeFont);

}  // namespace velmora_doc::cjk
