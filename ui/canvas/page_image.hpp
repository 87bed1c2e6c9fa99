// The window's page image: the spread in view, drawn by the page renderer at
// the view's scale and kept as a texture of the window until the document
// snapshot, the scale, the spread in view or the canvas size changes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/shared.hpp"
#include "engine/document.hpp"
#include "geom/rect.hpp"
#include "render/blendspace.hpp"

namespace velmora_ui {
class VelmoraApp;
class Frame;
struct UiState;
struct WindowRect;
}  // namespace velmora_ui

namespace velmora_ui::canvas {

// The largest side of the page image in pixels; a larger spread is drawn at a
// smaller scale and stretched.
inline constexpr std::uint32_t kPageImageMaxSide = 4096;
// The window texture that holds the page image of pane 0; pane 1 uses the next id.
inline constexpr std::uint64_t kPageImageTexture = 1;

// What a page image was drawn from.
struct PageImageKey {
    base::Shared<velmora_engine::Document> snapshot;
    std::size_t spread = 0;
    bool parent = false;
    double scale = 0;  // bitmap pixels a canvas point
    float canvas_width = 0;
    float canvas_height = 0;
    velmora_render::blendspace::ColourView colours;

    [[nodiscard]] bool same_as(const PageImageKey& other) const;
};

struct PageImage {
    std::optional<PageImageKey> key;
    // The window's texture handle; 0 while there is none.
    std::uintptr_t texture = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The part of the canvas the image covers.
    velmora_geom::Rect rect;
    // How many times the image was drawn.
    std::uint64_t renders = 0;
};

// Draws the page image of the active document again when what it shows has
// changed, and hands it to the window. `pixel_ratio` is the window's pixels a
// point. Without an active document the image is dropped.
void refresh_page_image(VelmoraApp& app, Frame& frame, const WindowRect& area, float pixel_ratio);

// The view's soft proof and separations preview, from the interface state.
[[nodiscard]] velmora_render::blendspace::ColourView colour_view(const UiState& ui);

// Straight RGBA from premultiplied RGBA, in place.
void unpremultiply(std::span<std::uint8_t> rgba);

}  // namespace velmora_ui::canvas
