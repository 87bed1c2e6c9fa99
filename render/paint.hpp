// Screen colours and fill paints. Every colour the renderer hands to the
// rasteriser comes from here: `color_of` for the document's colours (swatches,
// effects, gradient stops, paper) and `screen_color` for the fixed colours of
// the renderer itself (placeholders). Both follow the thread's separation view
// and rich-black display (display_state.hpp), and give channels quantised to
// multiples of 1/255.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "color/color.hpp"
#include "geom/rect.hpp"
#include "render/options.hpp"
#include "render/raster/context.hpp"
#include "render/raster/types.hpp"

namespace velmora_doc::item {
struct Fill;
}

namespace velmora_render {

// A document colour at an alpha, as shown.
[[nodiscard]] raster::Rgba color_of(const velmora_color::Color& color, float alpha);
// A fixed colour of the interface (8-bit RGB and alpha), as shown.
[[nodiscard]] raster::Rgba screen_color(std::array<std::uint8_t, 3> rgb, std::uint8_t alpha);

// The sRGB → CMYK table of the separation view: 17 × 17 × 17 entries, red
// slowest, blue fastest; entry i holds the inks of (⌊i / 289⌋, ⌊i / 17⌋ mod
// 17, i mod 17) / 16.
struct CmykTable {
    static constexpr std::size_t kGrid = 17;
    static constexpr std::size_t kEntries = kGrid * kGrid * kGrid;
    std::vector<std::array<float, 4>> entries;
};

// The table of the active colour settings, built once per setting (relative
// colorimetric into the working CMYK space) and shared.
[[nodiscard]] std::shared_ptr<const CmykTable> cmyk_table();
// Trilinear interpolation of the table at an sRGB colour (components clamped
// to 0..1).
[[nodiscard]] std::array<float, 4> cmyk_in(const CmykTable& table, std::array<float, 3> rgb);

// Where a paint lies: the swatch name and tint, and for a gradient its
// optional angle or vector in item coordinates (of a fill or of a stroke).
struct PaintSpec {
    std::string_view swatch;
    float tint = 1.0f;
    std::optional<double> gradient_angle;
    std::optional<std::array<double, 4>> gradient_vector;
};

[[nodiscard]] PaintSpec paint_of(const velmora_doc::item::Fill& fill);

// Sets the paint of `spec` on the context, a gradient laid over `box` (the
// item's outline bounds in item coordinates); false when there is nothing to
// paint with. A radial gradient also sets the paint transform; otherwise the
// paint transform is left as it is (callers reset it after filling).
bool set_fill_paint(raster::RenderContext& ctx, const DocView& doc, const PaintSpec& spec,
                    const velmora_geom::Rect& box);

}  // namespace velmora_render
