#include "ui/canvas/shown.hpp"

#include <algorithm>
#include <initializer_list>

#include "ui/region.hpp"

namespace velmora_ui::canvas {

std::pair<std::size_t, std::size_t> slots_shown(const velmora_tools::layout::CanvasZavedu& zavedu,
                                                const velmora_doc::Document& doc, const Xf& xf,
                                                const WindowRect& screen) {
    double y0 = 0;
    double y1 = 0;
    bool first = true;
    for (const ScreenPoint corner : {ScreenPoint{screen.min_x, screen.min_y}, ScreenPoint{screen.max_x, screen.min_y},
                                     ScreenPoint{screen.max_x, screen.max_y}, ScreenPoint{screen.min_x, screen.max_y}}) {
        const double y = xf.to_canvas(corner).y;
        y0 = first ? y : std::min(y0, y);
        y1 = first ? y : std::max(y1, y);
        first = false;
    }
    // A turned spread turns its pasteboard too: the larger of every extent
    // around its pages, and the overhang of spread guides.
    const auto& s = *doc.settings;
    const double margin = std::max({s.pasteboard[0], s.pasteboard[1], s.page_width, s.page_height}) * 2 +
                          velmora_tools::layout::kSpreadGap;
    return zavedu.slots_across(y0, y1, margin);
}

}  // namespace velmora_ui::canvas
