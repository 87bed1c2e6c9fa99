/*
 * Turns placed lines into the rectangles drawn around paragraphs and between columns. For a
 * paragraph, its lines are first gathered as frame and line indices, then merged into one box per
 * unbroken piece, and the boxes become shading and border rectangles that are put into the frames'
 * decoration lists. Column rules are worked out separately, from the column rectangles and the
 * lines that cross the gaps between them. The functions share no state, and the one that changes
 * the frames computes its boxes before touching them.
 */
#include "compose/flow/para_decos.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace velmora_compose {

using velmora_geom::Rect;

// The indices are used unchecked, so each pair has to name an existing line. Left and right edges
// come from the piece's first line and are not widened by later ones. Baselines 20 and 32 in one
// column followed by 20 in the next give two boxes.
std::vector<ParaBox> boxes_of_lines(std::span<const FrameText> frames,
                                    std::span<const std::pair<std::size_t, std::size_t>> lines) {
    std::vector<ParaBox> out;
    const Line* prev = nullptr;
    std::size_t prev_frame = 0;
    for (const auto& [f, i] : lines) {
        const Line& line = frames[f].lines[i];
        if (prev && f == prev_frame && line.column == prev->column && line.baseline > prev->baseline) {
            out.back().rect.y1 = line.baseline + line.descent;
            out.back().last_line = i;
        } else {
            out.push_back({f, Rect{line.x0, line.baseline - line.ascent, line.x1, line.baseline + line.descent}, i, i});
        }
        prev = &line;
        prev_frame = f;
    }
    return out;
}

std::vector<ParaBox> para_boxes(std::span<const FrameText> frames, std::size_t para) {
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    for (std::size_t f = 0; f < frames.size(); ++f)
        for (std::size_t i = 0; i < frames[f].lines.size(); ++i)
            if (frames[f].lines[i].para == para) lines.emplace_back(f, i);
    return boxes_of_lines(frames, lines);
}

std::vector<BoxDeco> box_decos(std::span<const ParaBox> boxes, const velmora_doc::attrs::ParaProps& props) {
    std::vector<BoxDeco> out;
    if (!props.shading_on && !props.border_on) return out;
    const auto& so = props.shading_offsets;
    const auto& bo = props.border_offsets;
    // Offsets and weights are indexed top, left, bottom, right. A negative weight counts as 0, so
    // it can't pull in the corners of the neighbouring sides.
    const auto w = [&](std::size_t side) { return std::max(props.border_weights[side], 0.0); };
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const ParaBox& box = boxes[i];
        const Rect& r = box.rect;
        if (props.shading_on)
            out.push_back({box.frame,
                           Deco{props.shading_color, Rect{r.x0 - so[1], r.y0 - so[0], r.x1 + so[3], r.y1 + so[2]},
                                props.shading_tint},
                           box.first_line, box.last_line, true});
        if (!props.border_on) continue;
        const double L = r.x0 - bo[1], T = r.y0 - bo[0], R = r.x1 + bo[3], B = r.y1 + bo[2];
        const auto add = [&](double weight, Rect rect, std::size_t top, std::size_t bottom) {
            if (weight > 0) out.push_back({box.frame, Deco{props.border_color, rect, props.border_tint}, top, bottom, false});
        };
        // The top border belongs to the first box and the bottom border to the last, so a
        // paragraph split over columns stays open at the split. The boxes passed in therefore have
        // to be all of the paragraph's. Both edges of a horizontal border follow the same line,
        // while the side borders stretch between the first and last.
        if (i == 0) add(w(0), Rect{L - w(1), T - w(0), R + w(3), T}, box.first_line, box.first_line);
        if (i + 1 == boxes.size()) add(w(2), Rect{L - w(1), B, R + w(3), B + w(2)}, box.last_line, box.last_line);
        // Borders lie outside the offset edges, and the horizontal ones take the corners, so the
        // sides run from T to B without overlapping them. With L at 8 and a left weight of 1, the
        // side covers 7 to 8 and the top border starts at 7.
        add(w(1), Rect{L - w(1), T, L, B}, box.first_line, box.last_line);
        add(w(3), Rect{R, T, R + w(3), B}, box.first_line, box.last_line);
    }
    return out;
}

void para_box_decos(std::span<FrameText> frames, std::size_t para, const velmora_doc::attrs::ParaProps& props) {
    if (!props.shading_on && !props.border_on) return;
    const auto boxes = para_boxes(frames, para);
    for (BoxDeco& d : box_decos(boxes, props)) {
        auto& decos = frames[d.frame].decos;
        // Inserting at the front reverses the order of several shadings in one frame; borders keep
        // theirs.
        if (d.shading) decos.insert(decos.begin(), std::move(d.deco));
        else decos.push_back(std::move(d.deco));
    }
}

std::vector<Rect> column_rule_rects(std::span<const Rect> columns, std::span<const Line> lines,
                                    const velmora_doc::item::TextFrameOptions& options) {
    std::vector<Rect> out;
    const double weight = options.column_rule_weight;
    if (!(std::isfinite(weight) && weight > 0) || columns.size() < 2) return out;
    const auto finite_or_zero = [](double v) { return std::isfinite(v) ? v : 0.0; };
    const double offset = finite_or_zero(options.column_rule_offset);
    const double top_inset = finite_or_zero(options.column_rule_top_inset);
    const double bottom_inset = finite_or_zero(options.column_rule_bottom_inset);
    std::vector<Rect> cols;
    for (const Rect& c : columns)
        if (std::isfinite(c.x0) && std::isfinite(c.y0) && std::isfinite(c.x1) && std::isfinite(c.y1)) cols.push_back(c);
    // Non-finite columns were dropped above because a NaN would break the ordering the sort relies
    // on. Sorting makes neighbours in the list neighbours on the page.
    std::stable_sort(cols.begin(), cols.end(), [](const Rect& a, const Rect& b) { return a.x0 < b.x0; });
    const double h = std::min(weight, 1000.0) / 2;
    for (std::size_t i = 0; i + 1 < cols.size(); ++i) {
        const Rect& a = cols[i];
        const Rect& b = cols[i + 1];
        // Crossing is tested at the middle of the gap, while the rule is drawn at m, so the offset
        // moves the rule without changing which lines interrupt it. Columns 0 to 100 and 112 to
        // 212 have their centre at 106.
        const double centre = (a.x1 + b.x0) / 2;
        const double m = centre + offset;
        const double top = std::max(a.y0, b.y0) + top_inset;
        const double bottom = std::min(a.y1, b.y1) - bottom_inset;
        if (!(top < bottom)) continue;
        // Lines crossing the gutter interrupt the rule, one interval per paragraph.
        std::map<std::size_t, std::pair<double, double>> by_para;
        for (const Line& line : lines) {
            if (!(line.x0 < centre && centre < line.x1)) continue;
            const double t = line.baseline - line.ascent, d = line.baseline + line.descent;
            // Merging a paragraph's crossing lines into one extent keeps slivers of rule from
            // showing between them.
            auto [it, fresh] = by_para.try_emplace(line.para, t, d);
            if (!fresh) it->second = {std::min(it->second.first, t), std::max(it->second.second, d)};
        }
        std::vector<std::pair<double, double>> cuts;
        for (const auto& [para, extent] : by_para) cuts.push_back(extent);
        std::stable_sort(cuts.begin(), cuts.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        // c is the lower end of what is already handled. From 0 to 100 with cuts 20 to 40 and 30
        // to 50, the pieces are 0 to 20 and 50 to 100; taking the maximum keeps an overlapping or
        // nested cut from moving c back up.
        double c = top;
        for (const auto& [ct, cb] : cuts) {
            if (!(c < bottom)) break;
            if (c < ct) out.push_back(Rect{m - h, c, m + h, std::min(ct, bottom)});
            c = std::max(c, cb);
        }
        if (c < bottom) out.push_back(Rect{m - h, c, m + h, bottom});
    }
    return out;
}

// Infinities of either sign also give 1, since they are caught before the clamp.
float rule_tint(double tint) {
    if (!std::isfinite(tint)) return 1.0f;
    return static_cast<float>(std::clamp(tint, 0.0, 1.0));
}

}  // namespace velmora_compose
