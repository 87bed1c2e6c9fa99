// The attribute tables of two records of the table and cell styles: a cell's
// stroke and a table's alternating fills, each in its sparse and its complete
// record. Each table gives its records' operations (cell_style.cpp,
// table_style.cpp) and its sparse record's JSON form (the codecs,
// doc/codec/style.cpp).
#pragma once

#include "doc/attrs/slots.hpp"
#include "doc/story/table.hpp"
#include "doc/style/cell_style.hpp"
#include "doc/style/table_style.hpp"

namespace velmora_doc::styles {

// The four attributes in both records; merging, applying, emptiness and the
// JSON form come from this table.
#define VELMORA_CELL_STROKE_SLOT(member) VELMORA_ATTR_SLOT(CellStrokeAttrs, table::CellStroke, member)
inline constexpr auto kCellStrokeSlots = attrs::attr_slots<CellStrokeAttrs, table::CellStroke>(
    VELMORA_CELL_STROKE_SLOT(weight), VELMORA_CELL_STROKE_SLOT(color), VELMORA_CELL_STROKE_SLOT(tint),
    VELMORA_CELL_STROKE_SLOT(kind));
#undef VELMORA_CELL_STROKE_SLOT

// The eight attributes in both records; merging, applying, emptiness and the
// JSON form come from this table.
#define VELMORA_ALT_FILLS_SLOT(member) VELMORA_ATTR_SLOT(AltFillsAttrs, table::AltFills, member)
inline constexpr auto kAltFillsSlots = attrs::attr_slots<AltFillsAttrs, table::AltFills>(
    VELMORA_ALT_FILLS_SLOT(first), VELMORA_ALT_FILLS_SLOT(first_color), VELMORA_ALT_FILLS_SLOT(first_tint),
    VELMORA_ALT_FILLS_SLOT(next), VELMORA_ALT_FILLS_SLOT(next_color), VELMORA_ALT_FILLS_SLOT(next_tint),
    VELMORA_ALT_FILLS_SLOT(skip_first), VELMORA_ALT_FILLS_SLOT(skip_last));
#undef VELMORA_ALT_FILLS_SLOT

}  // namespace velmora_doc::styles
