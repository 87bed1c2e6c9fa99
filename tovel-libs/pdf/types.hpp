// The value types of the PDF writer: versions and profiles, geometry in
// 32-bit floats, colours, gradients, paints, and the fill and stroke state of
// a drawing surface.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/blend_mode.hpp"

namespace tovel_pdf {

enum class PdfVersion : std::uint8_t { V14, V15, V16, V17, V20 };
// The header text of a version ("1.7").
[[nodiscard]] std::string_view version_text(PdfVersion version);

enum class ConformanceProfile : std::uint8_t { A1b, A1a, A2b, A2a, A2u, A3b, A3a, A3u, A4, A4e, A4f };
// The profile's name ("PDF/A-2b").
[[nodiscard]] std::string_view profile_name(ConformanceProfile profile);

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A 2-D transform (a, b, c, d, e, f): x' = a·x + c·y + e, y' = b·x + d·y + f.
struct Transform {
    std::array<float, 6> m{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

    [[nodiscard]] static Transform identity() { return {}; }
    [[nodiscard]] static Transform translate(float x, float y) { return {{1.0f, 0.0f, 0.0f, 1.0f, x, y}}; }
    [[nodiscard]] static Transform from_row(float a, float b, float c, float d, float e, float f) {
        return {{a, b, c, d, e, f}};
    }
    [[nodiscard]] bool is_identity() const { return *this == Transform{}; }
    friend bool operator==(const Transform&, const Transform&) = default;
};

enum class FillRule : std::uint8_t { NonZero, EvenOdd };
enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

// The blend modes: the program's one enumeration of them.
using BlendMode = base::BlendMode;
// The mode's PDF name ("Multiply").
[[nodiscard]] inline std::string_view blend_name(BlendMode mode) { return base::blend_pdf_name(mode); }

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
// A luminance: 0 black, 255 white.
struct Luma {
    std::uint8_t l = 0;
    friend bool operator==(const Luma&, const Luma&) = default;
};
struct Cmyk {
    std::uint8_t c = 0, m = 0, y = 0, k = 0;
    friend bool operator==(const Cmyk&, const Cmyk&) = default;
};
using DeviceColor = std::variant<Rgb, Luma, Cmyk>;

// The colorant of a separation: a named ink, or every plate at once.
struct AllSeparations {
    friend bool operator==(const AllSeparations&, const AllSeparations&) = default;
};
using Colorant = std::variant<std::string, AllSeparations>;

struct SeparationColor {
    Colorant colorant;
    // The colour of the full-strength ink.
    DeviceColor fallback;
    std::uint8_t tint = 255;
    friend bool operator==(const SeparationColor&, const SeparationColor&) = default;
};

using Color = std::variant<DeviceColor, SeparationColor>;

struct GradientStop {
    DeviceColor color;
    float offset = 0.0f;
    float opacity = 1.0f;
    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

struct LinearGradient {
    Point start;
    Point end;
    Transform transform;
    std::vector<GradientStop> stops;
    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

struct RadialGradient {
    Point focal_centre;
    float focal_radius = 0.0f;
    Point centre;
    float radius = 0.0f;
    Transform transform;
    std::vector<GradientStop> stops;
    friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
};

using Paint = std::variant<Color, LinearGradient, RadialGradient>;

// A mark's opacity and blend mode composite it with what lies below, as a
// group of that mark alone would, without the group.
struct Fill {
    Paint paint;
    float opacity = 1.0f;
    FillRule rule = FillRule::NonZero;
    BlendMode blend = BlendMode::Normal;
};

struct Dash {
    std::vector<float> array;
    float offset = 0.0f;
};

struct Stroke {
    Paint paint;
    float width = 1.0f;
    float miter_limit = 10.0f;
    float opacity = 1.0f;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    std::optional<Dash> dash;
    BlendMode blend = BlendMode::Normal;
};

}  // namespace tovel_pdf
