/*
 * Translates style names, object ids, layer colours and numbers between the model and IDML.
 * Built-in style names go through fixed tables in both directions; other names swap the model's
 * "/" group separator with IDML's ":". style_self chains the steps for a reference: table or
 * separator first, then escaping. Numbers are written without an exponent by num, which pt uses
 * for coordinate pairs.
 */
#include "idml/names.hpp"

#include <charconv>
#include <cmath>

namespace velmora_idml::names {

namespace {

// The first text is the model's name and the second the IDML one. The pairs are searched from both
// sides, so neither side may repeat within a table.
constexpr StyleNamePair kParagraphStyleNames[] = {
    {"[No Paragraph Style]", "$ID/[No paragraph style]"},
    {"[Basic Paragraph]", "$ID/NormalParagraphStyle"},
};
constexpr StyleNamePair kCharacterStyleNames[] = {{"[None]", "$ID/[No character style]"}};
constexpr StyleNamePair kObjectStyleNames[] = {
    {"[None]", "$ID/[None]"},
    {"[Basic Graphics Frame]", "$ID/[Normal Graphics Frame]"},
    {"[Basic Text Frame]", "$ID/[Normal Text Frame]"},
};
constexpr StyleNamePair kTableStyleNames[] = {
    {"[Basic Table]", "$ID/[Basic Table]"},
    {"[No table style]", "$ID/[No table style]"},
};
constexpr StyleNamePair kCellStyleNames[] = {{"[None]", "$ID/[None]"}};

// Names carry spaces here, but both lookups compare or return them without: "Light Blue" is
// "LightBlue" to callers.
constexpr LayerColor kLayerColors[] = {
    {"Light Blue", {43, 155, 255}}, {"Red", {255, 0, 0}},      {"Green", {79, 255, 79}},
    {"Blue", {0, 0, 255}},          {"Yellow", {255, 255, 79}}, {"Magenta", {255, 79, 255}},
    {"Cyan", {0, 255, 255}},        {"Gray", {128, 128, 128}}, {"Black", {0, 0, 0}},
    {"Orange", {255, 102, 0}},      {"Dark Green", {0, 84, 0}}, {"Teal", {0, 153, 153}},
    {"Tan", {204, 153, 102}},       {"Brown", {153, 51, 0}},   {"Violet", {153, 51, 255}},
    {"Gold", {255, 153, 0}},
};

// Replaces from left to right and never rescans inserted text, so "%" can safely become "%25".
// from must not be empty, or the search would stop advancing.
std::string names_replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        out.append(text.substr(start, at - start));
        out.append(to);
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

std::string without_spaces(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

}  // namespace

StyleTable paragraph_styles() { return kParagraphStyleNames; }
StyleTable character_styles() { return kCharacterStyleNames; }
StyleTable object_styles() { return kObjectStyleNames; }
StyleTable table_styles() { return kTableStyleNames; }
StyleTable cell_styles() { return kCellStyleNames; }
std::span<const LayerColor> layer_colors() { return kLayerColors; }

// Rounds to nine decimals to shed floating-point noise, so 0.1 + 0.2 gives "0.3". Infinities and
// NaN give "0".
std::string num(double x) {
    if (!std::isfinite(x)) return "0";
    const double scaled = x * 1e9;
    // Scaling a huge value can overflow to infinity; such a value is kept unrounded.
    const double r = std::isfinite(scaled) ? std::round(scaled) / 1e9 : x;
    // Below 1e15 a whole number fits std::int64_t with room to spare. This path also turns
    // negative zero into "0".
    if (r == std::trunc(r) && std::fabs(r) < 1e15) {
        return std::to_string(static_cast<std::int64_t>(r));
    }
    // The shortest digits that read back, placed without an exponent.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, r, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    const bool negative = mantissa.starts_with('-');
    if (negative) mantissa.remove_prefix(1);
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    // std::from_chars rejects a leading plus sign, so it is stepped over; a minus is parsed.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    // The decimal point stands after `point` digits.
    const int point = exponent + 1;
    std::string out = negative ? "-" : "";
    // Three cases by where the point falls: 0.05 is 5e-02, so point is -1 and one zero goes before
    // the 5; 1e+15 has point 16 and gets 15 zeros appended; 12.5 is 1.25e+01, so point is 2 and
    // splits "125".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

std::string pt(double x, double y) { return num(x) + " " + num(y); }

// "%25" must be decoded last. Otherwise the escaped text "%253a" would first become "%3a" and then
// ":", when it stands for a literal "%3a".
std::string unescape_id(std::string_view id) {
    std::string out = names_replace_all(id, "%3a", ":");
    out = names_replace_all(out, "%3A", ":");
    return names_replace_all(out, "%25", "%");
}

std::string style_name_out(StyleTable table, std::string_view model_name) {
    for (const StyleNamePair& row : table) {
        if (row.model == model_name) return std::string(row.idml);
    }
    return names_replace_all(model_name, "/", ":");
}

std::string escape_id(std::string_view name) {
    // The percent sign goes first, or the "%" of a fresh "%3a" would be escaped again.
    return names_replace_all(names_replace_all(name, "%", "%25"), ":", "%3a");
}

// With the kind "ParagraphStyle", an unlisted "Body/Intro" becomes "Body:Intro" and then
// "ParagraphStyle/Body%3aIntro".
std::string style_self(std::string_view kind, StyleTable table, std::string_view model_name) {
    return std::string(kind) + "/" + escape_id(style_name_out(table, model_name));
}

// Expects a name that is already unescaped, since "%3a" is not decoded here.
std::string style_name_in(StyleTable table, std::string_view idml_name) {
    for (const StyleNamePair& row : table) {
        if (row.idml == idml_name) return std::string(row.model);
    }
    // The table must be searched before this cut, because its IDML names include the "$ID/"
    // prefix.
    if (idml_name.starts_with("$ID/")) idml_name.remove_prefix(4);
    return names_replace_all(idml_name, ":", "/");
}

// The spaces are removed from the row and not from the argument, so "Light Blue" itself finds
// nothing.
std::optional<Rgb8> layer_color_in(std::string_view name) {
    for (const LayerColor& row : kLayerColors) {
        if (without_spaces(row.name) == name) return row.rgb;
    }
    return std::nullopt;
}

// Needs an exact match of the colour; a near shade gives nullopt.
std::optional<std::string> layer_color_out(const Rgb8& rgb) {
    for (const LayerColor& row : kLayerColors) {
        if (row.rgb == rgb) return without_spaces(row.name);
    }
    return std::nullopt;
}

}  // namespace velmora_idml::names
