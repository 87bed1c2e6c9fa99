// Anchored objects in the flow: their markers described for shaping, the
// objects riding on each placed line, and their positions once the lines
// stand where they end up.
#include <algorithm>

#include "compose/flow/flow_state.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/story.hpp"

namespace velmora_compose::flow {

using velmora_geom::Rect;

// The range is half-open, and the binary search needs the marks in ascending order. With a
// paragraph [100, 150) and marks {40, 120, 150} the search lands on 120, giving index 1 and at =
// 20, while 150 is left to the paragraph that starts there. Offsets go out relative to the
// paragraph, and prepare_para adds the start again.
void object_marks(Ctx& ctx, std::size_t p, std::vector<ObjectMark>& out) {
    const auto [start, end] = ctx.ranges[p];
    const auto& marks = ctx.object_marks;
    auto it = std::lower_bound(marks.begin(), marks.end(), start);
    for (; it != marks.end() && *it < end; ++it) {
        const auto k = static_cast<std::size_t>(it - marks.begin());
        // A mark's index is also its object's index in the story. k grows with each step, so once
        // it is past the objects no later mark can have one.
        if (k >= ctx.story.objects.size()) break;
        const auto& object = *ctx.story.objects[k];
        const Rect bounds = object.item.bounds();
        ObjectMark mark;
        mark.at = *it - start;
        mark.index = k;
        mark.width = bounds.width();
        mark.height = bounds.height();
        using namespace velmora_doc::anchored;
        if (const auto* in = std::get_if<Inline>(&object.position)) {
            mark.y_offset = in->y_offset;
        } else if (const auto* above = std::get_if<AboveLine>(&object.position)) {
            mark.in_line = false;
            mark.above_space = above->space_before + above->space_after;
        } else {
            mark.custom = true;
        }
        out.push_back(mark);
    }
}

// Works on the last line of the cursor's frame, so that line has to be in the frame before the
// call. A first pass finds the tallest text ascent and whether an object marker (0xE00E) occurs at
// all, a second one records the marked objects. Their final position is left to position_objects,
// which reads the x, line, size and height stored here.
void objects_of_line(Ctx& ctx, std::span<const shape::Glyph> items, std::int64_t shift, double font_size) {
    if (ctx.object_marks.empty() || ctx.cursor.frame >= ctx.composed.frames.size()) return;
    FrameText& frame = ctx.composed.frames[ctx.cursor.frame];
    if (frame.lines.empty()) return;
    const std::size_t line_index = frame.lines.size() - 1;
    const Line& line = frame.lines.back();
    double height = 0.0;
    bool any = false;
    for (const shape::Glyph& g : items) {
        if (g.ch == 0xE00E) {
            any = true;
            continue;
        }
        height = std::max(height, g.ascent);
    }
    if (!any) return;
    // A line holding nothing but markers has no text ascent, so a share of the font size stands
    // in: 9 for a size of 12.
    if (!(height > 0)) height = 0.75 * font_size;
    for (const shape::Glyph& g : items) {
        if (g.ch != 0xE00E || g.len == 0) continue;
        // The shift turns the glyph's start into a story offset, the unit of the marks. The search
        // returns the next mark when there is no exact one, hence the equality test below.
        const auto at = static_cast<std::size_t>(static_cast<std::int64_t>(g.start) + shift);
        const auto it = std::lower_bound(ctx.object_marks.begin(), ctx.object_marks.end(), at);
        if (it == ctx.object_marks.end() || *it != at) continue;
        const auto k = static_cast<std::size_t>(it - ctx.object_marks.begin());
        if (k >= ctx.story.objects.size()) continue;
        const Rect bounds = ctx.story.objects[k]->item.bounds();
        PlacedObject placed;
        placed.size = ObjectSize{bounds.width(), bounds.height()};
        placed.object = k;
        placed.line = line_index;
        // The first placed glyph of the marker's cluster gives x; without a match x keeps its
        // default.
        for (const PlacedGlyph pg : line.glyphs)
            if (pg.cluster == at) {
                placed.x = pg.x;
                break;
            }
        placed.height = height;
        frame.objects.push_back(placed);
        ctx.objects_added.emplace_back(ctx.para_lines.empty() ? 0 : ctx.para_lines.size() - 1, placed);
    }
}

namespace objects_detail {

// Points 0 to 8 run row by row through a three by three grid: the remainder gives the column and
// the integer quotient the row, each as 0, 0.5 or 1. Point 5 gives 1 across and 0.5 down, the
// middle of the right edge; larger values count as 8, the bottom right corner.
double horizontal_factor(std::uint8_t point) { return std::min<std::uint8_t>(point, 8) % 3 * 0.5; }
double vertical_factor(std::uint8_t point) { return std::min<std::uint8_t>(point, 8) / 3 * 0.5; }

}  // namespace objects_detail

// Writes pos alone and derives it from the stored values and the line's present baseline, so a
// second run after lines have moved replaces the positions instead of adding to them. y grows
// downwards.
void position_objects(Ctx& ctx) {
    using namespace velmora_doc::anchored;
    using namespace objects_detail;
    for (std::size_t f = 0; f < ctx.composed.frames.size() && f < ctx.specs.size(); ++f) {
        FrameText& frame = ctx.composed.frames[f];
        const FrameSpec& spec = ctx.specs[f];
        for (PlacedObject& o : frame.objects) {
            if (o.line >= frame.lines.size() || o.object >= ctx.story.objects.size()) continue;
            const Line& line = frame.lines[o.line];
            const double W = o.size.width, H = o.size.height;
            const auto& position = ctx.story.objects[o.object]->position;
            const Rect column = frame.columns.empty()
                                    ? spec.area
                                    : frame.columns[std::min<std::size_t>(line.column, frame.columns.size() - 1)];
            if (const auto* in = std::get_if<Inline>(&position)) {
                o.pos = {o.x, line.baseline - in->y_offset - H};
            } else if (const auto* above = std::get_if<AboveLine>(&position)) {
                const double x = above->align == AnchorAlign::Left     ? line.x0
                                 : above->align == AnchorAlign::Center ? (line.x0 + line.x1 - W) / 2
                                                                       : line.x1 - W;
                // The object's bottom edge ends space_after above the line's text. With baseline
                // 100, height 9, space_after 3 and H 20 the top is 68 and the bottom 88, while the
                // text begins at 91.
                o.pos = {x, line.baseline - o.height - above->space_after - H};
            } else {
                const auto& c = std::get<Custom>(position);
                const auto rect_of = [&](AnchorRelative r) {
                    switch (r) {
                        case AnchorRelative::TextFrame: return spec.area;
                        case AnchorRelative::ColumnEdge: return column;
                        case AnchorRelative::PageMargin: return spec.page_area ? spec.page_area->second : spec.area;
                        case AnchorRelative::PageEdge: return spec.page_area ? spec.page_area->first : spec.area;
                        case AnchorRelative::Anchor: break;
                    }
                    return spec.area;
                };
                // An axis relative to the anchor keeps the marker's x or the baseline; the other
                // choices replace it with a point on a rectangle, separately for each axis.
                double rx = o.x, ry = line.baseline;
                if (c.x_relative != AnchorRelative::Anchor) {
                    const Rect r = rect_of(c.x_relative);
                    rx = r.x0 + horizontal_factor(c.ref_point) * r.width();
                }
                if (c.y_relative != AnchorRelative::Anchor) {
                    const Rect r = rect_of(c.y_relative);
                    ry = r.y0 + vertical_factor(c.ref_point) * r.height();
                }
                double top = ry + c.y_offset - H * vertical_factor(c.object_point);
                // The upper limit is raised to the column's top when the object is taller than the
                // column, because std::clamp needs ordered limits; such an object starts at the
                // top. In a column from 0 to 100, an object 30 high at 85 moves up to 70.
                if (c.keep_within_column) top = std::clamp(top, column.y0, std::max(column.y0, column.y1 - H));
                o.pos = {rx + c.x_offset - W * horizontal_factor(c.object_point), top};
            }
        }
    }
}

}  // namespace velmora_compose::flow
