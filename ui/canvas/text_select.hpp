// The text selection on the canvas: selected text in inverse video (rendered
// on the CPU into a texture kept while nothing changes), translucent
// highlights on paths and in table cells, selected cells, the blinking caret,
// an input-method composition and the outline of the edited story's frames.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "compose/view/highlight.hpp"
#include "geom/affine.hpp"
#include "tools/layout.hpp"
#include "ui/canvas/sketch.hpp"

namespace velmora_ui {
class Frame;
}  // namespace velmora_ui

namespace velmora_render::raster {
class Resources;
}

namespace velmora_ui::canvas {

class CanvasApp;

// The texture the inverse-video highlight of a frame is drawn from, with the key it was made for.
struct InverseTexture {
    std::uint64_t key = 0;
    std::uintptr_t texture = 0;
};
inline constexpr std::uint64_t kInverseSelectionTexture = 16;
inline constexpr Rgba kCaretColour{0, 0, 0, 255};
inline constexpr std::uint32_t kInverseSide = 8192;

// What the selection leaves for the rest of the frame.
struct TextSelectionMarks {
    // The screen box of the frame that holds the caret (the task bar's anchor).
    std::optional<ScreenBox> anchor;
    // The caret from its top to its bottom point, for the input method.
    std::optional<ScreenBox> ime_caret;
    // A caret is shown: the frame loop repaints after 0.33 s.
    bool blink = false;
    // The caret from its top to its bottom point, whether or not it was drawn.
    std::optional<std::array<ScreenPoint, 2>> caret;
    // Renders of the inverse texture this frame (0 or 1).
    int renders = 0;
};

// Whether the caret shows at toolkit time `t` (seconds): in turns of 0.625 s, from shown.
[[nodiscard]] bool caret_shown(double t);

// The inverse-video picture: `quads` filled in the box colour, then each
// glyph outline (already placed in canvas coordinates) in its colour; pixel
// = `pixel` × canvas point. Premultiplied RGBA, `width` × `height`.
struct InverseGlyph {
    velmora_geom::BezierPath outline;
    std::array<std::uint8_t, 3> colour{};
};
// With `resources` (whose pool's threads draw bands of it as well), the same pixels drawn sooner.
[[nodiscard]] std::vector<std::uint8_t> render_inverse(std::uint32_t width, std::uint32_t height,
                                                       const velmora_geom::Affine& pixel,
                                                       const std::vector<velmora_compose::Quad>& quads,
                                                       std::array<std::uint8_t, 3> box,
                                                       const std::vector<InverseGlyph>& glyphs,
                                                       velmora_render::raster::Resources* resources = nullptr);

// Draws the active document's text selection (when it has one) clipped to
// `clip`; `time` is the toolkit's input time (none: the caret is not drawn,
// only reported, for a window that blinks it). `frame` receives the inverse
// texture (none: the highlight is worked out but not uploaded).
TextSelectionMarks draw_text_selection(Sketch& sketch, CanvasApp& app, const Xf& xf,
                                       const velmora_tools::layout::CanvasZavedu& zavedu, const WindowRect& clip,
                                       std::optional<double> time, Frame* frame);

}  // namespace velmora_ui::canvas
