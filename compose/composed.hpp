// Records of a composed story that shaping and the line features fill: the
// drawing style of a run of glyphs and a glyph as placed on a line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "doc/attrs/cjk.hpp"
#include "fonts/face.hpp"

namespace velmora_compose {

// The drawing style shared by runs of glyphs, resolved from character
// properties (the run-style table builds it). Lengths in points.
struct RunStyle {
    std::string fill;
    std::string stroke;           // "[None]" when not stroked
    std::string underline_color;  // the fill swatch when the properties name none
    double underline_offset = 0;  // below the baseline
    double underline_weight = 0;
    float underline_tint = 1;
    std::string strike_color;  // the fill swatch when the properties name none
    double strike_offset = 0;  // the negated strikethrough offset: the line sits above the baseline
    double strike_weight = 0;
    float strike_tint = 1;
    std::string kenten_char;
    std::optional<std::string> condition;  // the first of the run's conditions
    std::optional<std::string> xml_tag;
    std::optional<std::string> ruby;
    double stroke_weight = 1;
    double skew = 0;  // degrees
    double size = 12;
    double warichu_size = 50;
    double warichu_line_spacing = 0;
    float fill_tint = 1;
    float stroke_tint = 1;
    std::uint32_t warichu_lines = 2;
    std::uint32_t warichu_chars_before = 1;
    std::uint32_t warichu_chars_after = 1;
    bool stroke_behind_fill = false;
    bool underline = false;
    bool strikethrough = false;
    bool missing_font = false;     // the family is not available: its text is set in a substitute
    bool custom_tracking = false;  // tracking or manual kerning is set
    bool inserted = false;         // tracked as an insertion
    bool kenten = false;
    bool warichu = false;
    velmora_doc::cjk::WarichuAlignment warichu_alignment = velmora_doc::cjk::WarichuAlignment::Auto;

    // Every field equal; numbers by value.
    friend bool operator==(const RunStyle&, const RunStyle&) = default;
};

// One glyph as drawn on a line. Positions in points relative to the line's
// baseline origin, y downwards.
struct PlacedGlyph {
    std::optional<std::array<double, 3>> extra;  // carried unchanged from the shaped glyph (tate-chu-yoko)
    velmora_fonts::fontdb::FaceRef face;
    double x = 0;
    double y = 0;
    double advance = 0;
    double x_scale = 0;  // points per font unit
    double y_scale = 0;
    std::uint32_t cluster = 0;
    std::uint32_t cluster_len = 0;  // 0 for glyphs with no story text of their own (added hyphens, leaders)
    std::uint32_t glyph = 0;
    std::uint32_t style = 0;  // index in the composed story's run styles
    bool visible = true;
    bool upright = false;
    bool rtl = false;

    friend bool operator==(const PlacedGlyph&, const PlacedGlyph&) = default;
};

}  // namespace velmora_compose
