// What part of the layout a canvas area shows, so that the drawing of a frame
// follows what is seen rather than the length of the document.
#pragma once

#include <cstddef>
#include <utility>

#include "tools/layout.hpp"
#include "ui/canvas/xf.hpp"

namespace velmora_ui::canvas {

// The slots [first, last) that may draw into a screen rectangle: those whose
// pages, with the pasteboard and page sizes of the document around them, meet
// the rows of the canvas the rectangle shows. What a spread draws (its pages,
// guides, bleed, the edges of its items) keeps to its pasteboard.
[[nodiscard]] std::pair<std::size_t, std::size_t> slots_shown(const velmora_tools::layout::CanvasZavedu& zavedu,
                                                              const velmora_doc::Document& doc, const Xf& xf,
                                                              const WindowRect& screen);

}  // namespace velmora_ui::canvas
