/*
 * Turns each usable frame of a story's thread into a spec in the frame's own coordinates, and
 * finds where one line fits in a column among that spec's wrap rectangles. The work runs in two
 * stages: frame_specs reads the document once, and the search then needs only the exclusions and a
 * column rectangle, with no document and no state between calls. Rectangles are first brought from
 * the spread into the frame, and only then turned into the rotated space of a vertical story,
 * because that turn is measured from the frame's text area.
 */
#include "compose/flow/frame_spec.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "doc/document/document.hpp"
#include "doc/document/edit.hpp"
#include "doc/document/page.hpp"
#include "doc/style/styles.hpp"
#include "doc/story/story.hpp"
#include "geom/affine.hpp"
#include "geom/bezier.hpp"
#include "geom/path.hpp"

namespace velmora_compose {

namespace frame_spec_detail {

using velmora_geom::Affine;
using velmora_geom::Rect;

// The text area of a vertical frame maps (x, y) to (y − y0, x1 − x).
Rect rotate_into(const Rect& r, const Rect& area) {
    // Negating x swaps the order of the corners: with the area (10, 20, 110, 220), the rectangle
    // (30, 40, 50, 60) gives the points (20, 80) and (40, 60).
    const velmora_geom::Point a{r.y0 - area.y0, area.x1 - r.x0};
    const velmora_geom::Point b{r.y1 - area.y0, area.x1 - r.x1};
    return Rect::from_points(a, b);
}

bool layer_hidden(const velmora_doc::Document& doc, velmora_doc::ids::LayerId id) {
    for (const auto& layer : *doc.layers)
        if (layer.id == id) return !layer.visible;
    return false;  // an item whose layer is missing still wraps
}

Rect grow_by_wrap(Rect r, const velmora_doc::item::TextWrap& wrap) {
    // The offsets come in the order top, left, bottom, right.
    r.y0 -= wrap.offsets[0];
    r.x0 -= wrap.offsets[1];
    r.y1 += wrap.offsets[2];
    r.x1 += wrap.offsets[3];
    return r;
}

bool overlaps(const Rect& a, const Rect& b) {
    // The strict comparison means that rectangles which only touch, or one without width or
    // height, do not overlap.
    return std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0);
}

// The marker of the section with the greatest start not after the page (the
// last listed among equal starts); empty when none qualifies.
std::string section_marker_at(const velmora_doc::Document& doc, std::size_t page) {
    const velmora_doc::page::Section* best = nullptr;
    for (const auto& section : *doc.sections)
        if (section.start <= page && (best == nullptr || section.start >= best->start)) best = &section;
    return best ? best->marker : std::string();
}

double path_length(const velmora_geom::path::PathData& path) {
    velmora_geom::BezierPath bez;
    for (const auto& sub : path.subpaths) sub.to_bezpath_into(bez);
    double length = 0.0;
    for (const auto& segment : bez.segments()) length += segment.arclen(1e-6);
    return length;
}

// 1.6 × the largest font size of the story's first paragraph and its runs; 19.2 without paragraphs.
double path_line_height(const velmora_doc::Document& doc, const velmora_doc::story::Story& story) {
    if (story.paras.empty()) return 19.2;
    const auto [para, chars] = doc.styles->resolve_para(*story.paras[0]);
    double largest = chars.size;
    // Each run is resolved over the first paragraph's character properties, so a run that sets no
    // size counts with that one. A 12 point paragraph with a 20 point run gives 32.
    for (const auto& run : story.chars) largest = std::max(largest, doc.styles->resolve_char(chars, run->format()).size);
    return 1.6 * largest;
}

}  // namespace frame_spec_detail

std::vector<velmora_geom::Rect> FrameSpec::columns() const {
    const std::uint32_t count = std::clamp<std::uint32_t>(options.columns, 1, kMaxFrameColumns);
    if (options.columns_kind == velmora_doc::item::ColumnsKind::FixedWidth && options.column_width > 0) {
        std::vector<velmora_geom::Rect> out;
        out.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Fixed columns are not fitted to the area and may run past its right edge: width 100
            // and gutter 12 start columns at 0, 112 and 224 from its left.
            const double x0 = area.x0 + i * (options.column_width + options.gutter);
            out.push_back({x0, area.y0, x0 + options.column_width, area.y1});
        }
        return out;
    }
    // A fixed width of zero or less also ends up here.
    return velmora_doc::page::column_rects(area, count, options.gutter);
}

std::vector<FrameSpec> frame_specs(const velmora_doc::Document& doc, velmora_doc::ids::StoryId story_id) {
    using namespace frame_spec_detail;
    std::vector<FrameSpec> specs;
    const velmora_doc::story::Story* story = doc.story(story_id);
    if (story == nullptr) return specs;
    for (const velmora_doc::ids::ItemId frame_id : story->frames) {
        const auto loc = doc.find(frame_id);
        // Unusable frames are skipped without a placeholder, so a spec's index can differ from the
        // frame's index in the thread; the item id ties them together.
        if (!loc) continue;
        const velmora_doc::page::Spread* spread = doc.spread(loc->spread);
        if (spread == nullptr) continue;
        // Every step but the last must be a group; the last must be a text frame.
        const velmora_doc::item::Item* item =
            velmora_doc::page::item_on_path(*spread, std::span<const std::size_t>(loc->path));
        const auto* text = item ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
        if (text == nullptr) continue;

        FrameSpec spec;
        spec.item = frame_id;
        spec.options = text->options;
        // Later steps must ask text->options for the path, since the spec's copy has lost it.
        spec.options.path.reset();
        const Affine full = doc.parent_xf(*loc) * item->xf;
        const std::optional<Affine> inverse = full.inverse();
        // A transform without an inverse leaves rectangles in spread coordinates.
        const auto to_frame = [&](const Rect& r) { return inverse ? inverse->transform_rect_bbox(r) : r; };
        const Rect own_bounds = item->path.bounds().value_or(Rect{});

        if (!spec.options.ignore_wrap && !text->options.path) {
            for (const auto& other : spread->items) {
                if (other->id == frame_id || other->wrap.mode == velmora_doc::item::WrapMode::None || other->hidden ||
                    layer_hidden(doc, other->layer))
                    continue;
                // The offsets are added before the transform, so they count in spread units. In a
                // rotated frame the exclusion is the box around the turned rectangle, larger than
                // the item itself.
                const Rect r = to_frame(grow_by_wrap(other->bounds(), other->wrap));
                if (overlaps(r, own_bounds)) spec.exclusions.push_back({r, other->wrap.mode});
            }
        }

        const bool parent = loc->spread.is_parent();
        const std::optional<std::size_t> page_pos =
            spread->pages.empty() ? std::nullopt : spread->page_at_x(velmora_doc::page::centre_x(*item));
        if (parent) {
            spec.page_name = spread->parent ? spread->parent->prefix : std::string("A");
        } else {
            const std::size_t before = static_cast<std::size_t>(doc.first_page_of(loc->spread.position()));
            // A frame that lies on no page takes the number and name of its spread's first page,
            // but gets no page area and is not a left page.
            const std::size_t index = before + page_pos.value_or(0);
            spec.page_index = index;
            spec.page_name = doc.page_name(index);
            spec.left_page = page_pos && spread->pages[*page_pos].side == velmora_doc::page::PageSide::Left;
            spec.section_marker = section_marker_at(doc, index);
        }
        if (page_pos) {
            const auto& page = spread->pages[*page_pos];
            spec.page_area = std::pair{to_frame(Rect{page.x, 0.0, page.x + page.width, page.height}),
                                       to_frame(page.margin_rect())};
        }

        const auto& grid = spec.options.baseline_grid
                               ? *spec.options.baseline_grid
                               : std::pair{doc.settings->baseline_grid.start, doc.settings->baseline_grid.increment};
        // Only a positive increment makes a grid, as snapping divides by it. A grid starting at 36
        // for a frame moved down by 100 starts at -64 in the frame.
        if (grid.second > 0) spec.baseline_grid = std::pair{grid.first - full.translation().y, grid.second};

        if (text->options.path) {
            const auto& path = *text->options.path;
            double length = path_length(item->path);
            if (path.end) length = std::min(length, std::max(*path.end, 0.0));
            // The area is the path laid out straight: length 300 with start 20 and end 250 gives a
            // width of 230. The floor of 1 keeps it from being empty or reversed when the start
            // lies past the end.
            spec.area = Rect{0.0, 0.0, std::max(length - path.start, 1.0), path_line_height(doc, *story)};
            spec.exclusions.clear();
            spec.options.columns = 1;
            spec.options.first_baseline = velmora_doc::item::FirstBaseline::Ascent;
        } else {
            spec.area = item->text_area();
            if (story->vertical) {
                // This copy is needed because spec.area is replaced below, while every rectangle
                // must be turned against the unrotated area.
                const Rect text_area = spec.area;
                for (auto& exclusion : spec.exclusions) exclusion.rect = rotate_into(exclusion.rect, text_area);
                if (spec.page_area)
                    spec.page_area = std::pair{rotate_into(spec.page_area->first, text_area),
                                               rotate_into(spec.page_area->second, text_area)};
                spec.area = Rect{0.0, 0.0, text_area.height(), text_area.width()};
                spec.vertical = true;
            }
        }
        specs.push_back(std::move(spec));
    }
    return specs;
}

std::optional<Slot> wrap_slot(std::span<const Exclusion> exclusions, const velmora_geom::Rect& column, double y,
                              double ascent, double descent, double top_gap, double step, double min_unit) {
    using velmora_doc::item::WrapMode;
    top_gap = std::max(top_gap, 0.0);
    double u = y;
    std::vector<std::pair<double, double>> pieces;
    for (int pass = 0; pass < kMaxWrapPasses; ++pass) {
        // Jump objects across the line push it below them.
        std::optional<double> jump;
        // Among all objects the line runs into, the lowest bottom edge wins. The 1e-6 slack keeps
        // a line that has just landed under an object from hitting it again through rounding.
        for (const Exclusion& e : exclusions) {
            if (e.mode != WrapMode::JumpObject || u <= e.below + 1e-6) continue;
            if (e.rect.x0 < column.x1 && e.rect.x1 > column.x0 && e.rect.y0 + 1e-6 < u &&
                u - top_gap < e.rect.y1 - 1e-6)
                jump = std::max(jump.value_or(-std::numeric_limits<double>::infinity()), e.rect.y1);
        }
        bool move_down = false;
        if (jump) {
            u = *jump + top_gap;
            // Snapping counts steps from y, not from the current u: with y 100, step 14, an object
            // ending at 120 and top_gap 10, u is 130 and snaps to 142. The 5e-7 keeps rounding
            // from costing a whole step, and is smaller than the slack of the jump test.
            if (step > 0) u = y + std::max(std::ceil((u - y - 5e-7) / step), 0.0) * step;
        } else {
            // Carving starts over from the whole column in each pass, since other objects may
            // cross the line at its new height.
            pieces.assign(1, {column.x0, column.x1});
            bool hit = false;
            for (const Exclusion& e : exclusions) {
                if (!(e.rect.y0 < u + descent) || u <= e.below + 1e-6) continue;
                if (e.mode == WrapMode::BoundingBox || e.mode == WrapMode::Contour) {
                    if (!(e.rect.y1 > u - ascent)) continue;
                    std::vector<std::pair<double, double>> carved;
                    for (const auto& [a, b] : pieces) {
                        if (b <= e.rect.x0 || a >= e.rect.x1) {
                            carved.emplace_back(a, b);
                            continue;
                        }
                        // An object at 100 to 180 in a column from 0 to 300 leaves 0 to 100 and
                        // 180 to 300; remnants without width are dropped.
                        if (e.rect.x0 - a > 0) carved.emplace_back(a, e.rect.x0);
                        if (b - e.rect.x1 > 0) carved.emplace_back(e.rect.x1, b);
                    }
                    pieces = std::move(carved);
                    if (e.rect.x0 < column.x1 && e.rect.x1 > column.x0) hit = true;
                } else if (e.mode == WrapMode::JumpToNextColumn && e.rect.x0 < column.x1 && e.rect.x1 > column.x0) {
                    move_down = true;
                    break;
                }
            }
            if (!move_down) {
                if (!hit) return Slot{u, column.x0, column.x1};
                const std::pair<double, double>* best = nullptr;
                for (const auto& piece : pieces) {
                    const double width = piece.second - piece.first;
                    if (width < 1.5 * min_unit) continue;
                    // Of equally wide pieces the rightmost wins, as carving keeps them in order
                    // from left to right.
                    if (best == nullptr || width >= best->second - best->first) best = &piece;
                }
                if (best) return Slot{u, best->first, best->second};
                move_down = true;
            }
            if (move_down) {
                double lowest = std::numeric_limits<double>::infinity();
                // Moving only to the nearest bottom edge skips no opening that a shorter object
                // leaves beside a taller one. Objects outside the column count too, which costs at
                // most extra passes. This move does not snap to step.
                for (const Exclusion& e : exclusions)
                    if (e.mode != WrapMode::JumpObject && u > e.below + 1e-6 && e.rect.y0 < u + descent &&
                        e.rect.y1 > u - ascent)
                        lowest = std::min(lowest, e.rect.y1);
                u = lowest + ascent;
            }
        }
        // The baseline alone is held against the column's foot; the descent may reach below it.
        // NaN needs its own test because it compares false with everything.
        if (std::isnan(u) || u > column.y1) return std::nullopt;
    }
    // Running out of passes counts as a full column, which bounds the search even where u no
    // longer advances.
    return std::nullopt;
}

}  // namespace velmora_compose
