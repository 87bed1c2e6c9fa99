// Ruler guides on the canvas: pulling new guides out of the rulers, moving and
// deleting guides by dragging them, and drawing the layout aids of each page
// (baseline grid, margin box, column guides, ruler guides) with the preview
// line of the guide being dragged.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/layout.hpp"
#include "ui/canvas/input.hpp"
#include "ui/canvas/sketch.hpp"

namespace velmora_ui::canvas {

class CanvasApp;

// A guide found on the canvas: spread kind (0 document, 1 parent), spread
// index, page index, the guide's index in the page and its orientation.
struct GuideRef {
    std::uint8_t kind = 0;
    std::uint64_t spread = 0;
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    bool vertical = false;
    friend bool operator==(const GuideRef&, const GuideRef&) = default;
};

// The colour of every ruler guide and of the drag preview.
inline constexpr Rgba kGuideColour{74, 227, 255, 255};
// The most baseline-grid lines of one page.
inline constexpr std::uint32_t kMaxGridLines = 15552;
// How far a vertical spread guide runs past the spread's pages.
inline constexpr double kSpreadGuideOverhang = 36;

// The grabbable guide under a screen point: 3 screen points either side of
// its line, along a page guide's page or a spread guide's whole layout.
[[nodiscard]] std::optional<GuideRef> guide_at(const CanvasApp& app, const Xf& xf, ScreenPoint p);

// The guide step of the canvas input: starts, follows and ends guide drags.
// True when it takes this frame's pointer input.
bool guide_step(CanvasApp& app, const InputFrame& in, const WindowRect& logical, InputOutcome& outcome);

// The y of each baseline-grid line of a page `height` tall.
[[nodiscard]] std::vector<double> baseline_grid_lines(double start, double increment, double height);

// A dashed guide line: dashes 6, gaps 3, one point wide.
void dashed(Sketch& sketch, ScreenPoint a, ScreenPoint b);

// The baseline grid, margin boxes, column guides and ruler guides of every
// page laid out (when the guides are shown), then the dragged guide's
// preview across `canvas`.
void draw_guides(Sketch& sketch, const CanvasApp& app, const Xf& xf, const velmora_tools::layout::CanvasZavedu& zavedu,
                 const WindowRect& canvas);

}  // namespace velmora_ui::canvas
