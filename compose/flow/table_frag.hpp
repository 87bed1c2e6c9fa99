// The part of a table placed in one column of a frame: its placed cells and
// its stroke segments. The table placer fills these records; the composed
// frame keeps them in placement order, and the renderer, the exporters, the
// canvas and the table commands read them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doc/item/content.hpp"
#include "doc/item/stroke_type.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace velmora_compose {
struct ComposedStory;
}

namespace velmora_compose::table {

// One stroke segment of a fragment's grid, in frame coordinates.
struct StrokeSeg {
    velmora_doc::item::StrokeType kind;
    std::string color;
    double weight = 0.0;
    float tint = 1.0f;
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;

    friend bool operator==(const StrokeSeg&, const StrokeSeg&) = default;
};

// A cell whose first row lies in a fragment.
struct PlacedCell {
    std::optional<std::string> fill;  // swatch of the cell's fill
    float fill_tint = 1.0f;
    // The picture of a graphic cell, shown in the content box in place of the
    // text; its transform is relative to the content box's top-left corner.
    std::optional<velmora_doc::item::Graphic> graphic;
    std::shared_ptr<const ComposedStory> story;  // the composed cell text
    std::shared_ptr<const std::string> text;     // a copy of the cell's text
    std::uint64_t row = 0;
    std::uint64_t column = 0;
    velmora_geom::Rect cell_box;
    velmora_geom::Point text_origin;
    velmora_geom::Rect content_box;  // the cell box less its insets
    bool overset = false;
    bool repeated = false;  // belongs to a repeated header or footer row

    friend bool operator==(const PlacedCell& a, const PlacedCell& b);
};

// One table's fragment in one column.
struct TableFrag {
    std::vector<PlacedCell> cells;  // row order, then column order
    std::vector<StrokeSeg> strokes;  // ascending priority
    std::uint64_t table = 0;         // the table's story-local identifier
    std::size_t position = 0;        // byte offset of the table's marker
    velmora_geom::Rect box;
    std::size_t line = 0;  // index of the fragment's placeholder line in the frame's lines
    std::uint32_t column = 0;
    bool first = false;
    bool last = false;

    friend bool operator==(const TableFrag&, const TableFrag&) = default;
};

}  // namespace velmora_compose::table
