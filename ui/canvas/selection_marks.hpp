// The marks of the current selection: outlines in the layer colour, the box
// of a single item, ports of text frames, the placed graphic's box, path
// anchors or the selection box with its handles, and the text threads.
#pragma once

#include <optional>

#include "engine/document.hpp"
#include "tools/layout.hpp"
#include "ui/canvas/sketch.hpp"
#include "ui/canvas/text_select.hpp"

namespace velmora_ui::canvas {

class CanvasApp;

inline constexpr Rgba kSelectionDefault{79, 153, 255, 255};

// The end of a thread line at a frame's out side (`out`) or in side, in canvas points.
[[nodiscard]] std::optional<velmora_geom::Point> port_pos(const velmora_engine::Document& doc,
                                                          const velmora_tools::layout::CanvasZavedu& zavedu,
                                                          velmora_doc::ids::ItemId id, bool out);

// Draws the marks and answers the selection anchor: `text_anchor` (the
// caret frame's box) when given, else the union of the selected items' boxes.
std::optional<ScreenBox> draw_selection_marks(Sketch& sketch, CanvasApp& app,
                                              const velmora_tools::layout::CanvasZavedu& zavedu, const Xf& xf,
                                              const std::optional<ScreenBox>& text_anchor);

// Lets go of the kept selection outlines once no open document shows their snapshot
// (a closed document's); true when it did.
bool release_closed_marks(CanvasApp& app);

}  // namespace velmora_ui::canvas
