// The vocabulary of the rasteriser layer: colours, paints, stroke styles,
// layers and pixmaps, as the page renderer hands them to a render context.
//
// Colours are straight (not premultiplied) RGBA in 0..1; the rasteriser
// premultiplies. Pixmaps and target buffers are premultiplied RGBA8, row by
// row from the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "color/blend.hpp"
#include "geom/affine.hpp"
#include "geom/bezier.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace velmora_render::raster {

// Straight-alpha colour, each channel 0..1.
struct Rgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct RasterError {
    enum class Kind : std::uint8_t { BufferSize, BufferAlignment, OutOfMemory, Rasteriser };
    Kind kind = Kind::Rasteriser;
    std::string detail;

    // "a {} byte buffer does not hold a {}×{} bitmap", "the pixel buffer is not
    // aligned to 4 bytes", "out of memory: {}", "rasteriser: {}".
    [[nodiscard]] std::string text() const;
    friend bool operator==(const RasterError&, const RasterError&) = default;
};

// How a pixmap's four bytes a pixel are laid out: premultiplied RGBA8, or
// the rasteriser's own premultiplied ARGB in native 32-bit words (pictures
// drawn only to be painted back by the rasteriser, which then reads them as
// they are).
enum class PixelOrder : std::uint8_t { Rgba, Native };

// A bitmap of premultiplied pixels that can be painted back as an image.
struct Pixmap {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> pixels;  // 4 × width × height bytes
    // Some pixel may be less than opaque.
    bool has_alpha = true;
    PixelOrder order = PixelOrder::Rgba;

    // A transparent pixmap of that size; an out-of-memory error when the
    // pixels cannot be allocated.
    [[nodiscard]] static std::expected<Pixmap, RasterError> make(std::uint16_t width, std::uint16_t height);
};

enum class FillRule : std::uint8_t { NonZero, EvenOdd };

// What a gradient or an image paints beyond its ends or edges: the colour at
// the end or edge, or nothing.
enum class Extend : std::uint8_t { Pad, None };

struct GradientStop {
    float offset = 0.0f;
    Rgba color;

    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// Runs from `start` (offset 0) to `end` (offset 1), in paint space.
struct LinearGradient {
    velmora_geom::Point start;
    velmora_geom::Point end;
    std::vector<GradientStop> stops;
    Extend extend = Extend::Pad;

    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

// Runs from the circle (start_center, start_radius) to (end_center,
// end_radius), in paint space.
struct RadialGradient {
    velmora_geom::Point start_center;
    double start_radius = 0.0;
    velmora_geom::Point end_center;
    double end_radius = 0.0;
    std::vector<GradientStop> stops;
    Extend extend = Extend::Pad;

    friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
};

enum class ImageQuality : std::uint8_t { Nearest, Bilinear };

// A pixmap covering (0, 0) to (width, height) of paint space.
struct ImagePaint {
    std::shared_ptr<const Pixmap> pixmap;
    Extend extend = Extend::Pad;
    ImageQuality quality = ImageQuality::Bilinear;
    float opacity = 1.0f;

    friend bool operator==(const ImagePaint&, const ImagePaint&) = default;
};

using Paint = std::variant<Rgba, LinearGradient, RadialGradient, ImagePaint>;

// One glyph of a run filled glyph by glyph: its outline (shared and
// immutable, in outline units), the outline's bounding box and the placement
// from outline units to user units. The rasteriser keeps each outline's
// coverage at a size ready as a mask, keyed by the outline's identity.
struct GlyphOutline {
    std::shared_ptr<const velmora_geom::BezierPath> outline;
    velmora_geom::Rect box;
    velmora_geom::Affine place;
};

enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

struct StrokeStyle {
    double width = 1.0;
    LineJoin join = LineJoin::Miter;
    LineCap cap = LineCap::Butt;
    double miter_limit = 4.0;
    // Alternating dash and gap lengths in user units; empty for a solid line.
    // A pattern with a negative or non-finite length, or whose lengths are all
    // zero, strokes a solid line; a pattern that would cut the path into more
    // than kMaxDashes dashes leaves the stroke out, with a warning.
    std::vector<double> dashes;
    double dash_offset = 0.0;

    friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

// The blend modes are the documents' own (the sixteen of PDF).
using velmora_color::blend::BlendMode;

// Porter-Duff compositions of a layer (source) onto what lies below it
// (destination).
enum class Compose : std::uint8_t {
    Clear,
    Copy,
    SourceOver,
    SourceIn,
    SourceOut,
    SourceAtop,
    Destination,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    Xor,
    Plus,
};

// Whether the composition leaves the destination alone where the layer has no
// coverage. The others (clear, copy, source-in, source-out, destination-in,
// destination-atop) also change what lies outside the layer's content, within
// the enclosing layer's clip.
[[nodiscard]] bool bounded_by_source(Compose compose);

// The layer's content blurred; standard deviation in the units of the
// transform current when the layer is pushed.
struct BlurFilter {
    float std_dev = 0.0f;
    friend bool operator==(const BlurFilter&, const BlurFilter&) = default;
};

// The blurred coverage (alpha) of the layer's content painted in one colour,
// moved by an offset.
struct ShadowFilter {
    float std_dev = 0.0f;
    Rgba color;
    velmora_geom::Point offset;
    friend bool operator==(const ShadowFilter&, const ShadowFilter&) = default;
};

using Filter = std::variant<BlurFilter, ShadowFilter>;

// A layer: what is drawn between its push and its pop is composited as one
// picture onto what lies below.
//
// A layer blends with a mix mode or composes with a composition: with a mix
// mode other than normal it composites source-over, whatever `compose` says.
struct Layer {
    // In the transform current when the layer is pushed.
    std::optional<velmora_geom::BezierPath> clip;
    FillRule clip_rule = FillRule::NonZero;
    BlendMode mix = BlendMode::Normal;
    Compose compose = Compose::SourceOver;
    float opacity = 1.0f;
    // Applied to the layer's content before its clip, opacity and blending.
    std::optional<Filter> filter;
};

}  // namespace velmora_render::raster
