// Decorations drawn with paragraphs and columns: the shading and border boxes
// around a paragraph's lines, and the rules between the columns of a frame.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "compose/flow/composed_story.hpp"
#include "doc/attrs/para_props.hpp"
#include "doc/item/frame_options.hpp"
#include "geom/rect.hpp"

namespace velmora_compose {

// A piece of a paragraph in one frame: the first line's left and right edges
// and top, and the bottom of the piece's last line.
struct ParaBox {
    std::size_t frame = 0;
    velmora_geom::Rect rect;
    std::size_t first_line = 0;  // the lines of the frame the box runs over
    std::size_t last_line = 0;

    friend bool operator==(const ParaBox&, const ParaBox&) = default;
};

// The boxes of paragraph `para` in the frames, in frame and line order: a box
// goes on while the next line is in the same column and lower.
[[nodiscard]] std::vector<ParaBox> para_boxes(std::span<const FrameText> frames, std::size_t para);
// The same for the given (frame, line) pairs, in placing order.
[[nodiscard]] std::vector<ParaBox> boxes_of_lines(std::span<const FrameText> frames,
                                                  std::span<const std::pair<std::size_t, std::size_t>> lines);

// One shading or border rectangle of a paragraph's box, with the lines of the
// frame whose movement its top and bottom edges follow.
struct BoxDeco {
    std::size_t frame = 0;
    Deco deco;
    std::size_t top_line = 0;
    std::size_t bottom_line = 0;
    bool shading = false;
};
[[nodiscard]] std::vector<BoxDeco> box_decos(std::span<const ParaBox> boxes, const velmora_doc::attrs::ParaProps& props);

// Adds the paragraph's shading (in front of each frame's decorations) and
// borders (after them) to the frames holding its lines.
void para_box_decos(std::span<FrameText> frames, std::size_t para, const velmora_doc::attrs::ParaProps& props);

// The rules between the columns of a frame, interrupted where lines cross the gutter.
[[nodiscard]] std::vector<velmora_geom::Rect> column_rule_rects(std::span<const velmora_geom::Rect> columns,
                                                                std::span<const Line> lines,
                                                                const velmora_doc::item::TextFrameOptions& options);

// A column-rule tint as drawn: held between 0 and 1, 1 when not a number.
[[nodiscard]] float rule_tint(double tint);

}  // namespace velmora_compose
