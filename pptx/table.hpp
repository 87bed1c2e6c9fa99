// Tables placed in a text frame as PowerPoint tables: each placed fragment one
// graphic frame holding a DrawingML table whose grid is rebuilt from where
// the placed cells lie, with spans, merged slots, cell text, borders and fills.
#pragma once

#include <span>
#include <vector>

#include "geom/affine.hpp"

namespace velmora_compose {
struct FrameText;
}
namespace velmora_doc::story {
struct Story;
}
namespace velmora_pptx::slide {
class Exporter;
}

namespace velmora_pptx::table {

// The grid edges among `values`: finite ones, ascending, each at least 0.25
// beyond the last one kept.
[[nodiscard]] std::vector<double> edges(std::span<const double> values);

// Appends one graphic frame per table fragment of the frame text that has
// cells; `transform` maps frame to slide coordinates, `scale` frame lengths to
// slide lengths. `story` is the document's story of the frame text (its
// tables give the cells' links), null when there is none.
void tables(slide::Exporter& exporter, const velmora_compose::FrameText& frame, const velmora_geom::Affine& transform,
            double scale, double opacity, const velmora_doc::story::Story* story);

}  // namespace velmora_pptx::table
