/*
 * Lays sparse cell styles over one another and writes the outcome into table cells.
 * `resolve_cell_style` folds a chain of styles into one, where the later style wins, and
 * `CellStyle::apply_to` puts it into a cell. Both handle all-sides values before single sides, and
 * both leave the merging of stroke attributes to one shared attribute table.
 */
#include "doc/style/cell_style.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "doc/style/chain.hpp"
#include "doc/style/style_slots.hpp"

namespace velmora_doc::styles {

namespace {

const attrs::AttrTable& cell_stroke_table() { return attrs::attr_table<kCellStrokeSlots>(); }

}  // namespace

CellStrokeAttrs CellStrokeAttrs::from_stroke(const table::CellStroke& stroke) {
    // What one record agrees with itself on: every attribute.
    CellStrokeAttrs out;
    const void* records[] = {&stroke};
    cell_stroke_table().common(records, &out);
    return out;
}

void CellStrokeAttrs::merge(const CellStrokeAttrs& other) { cell_stroke_table().merge(this, &other); }

void CellStrokeAttrs::apply_to(table::CellStroke& stroke) const { cell_stroke_table().apply(&stroke, this); }

bool CellStrokeAttrs::is_empty() const { return cell_stroke_table().count(this) == 0; }

bool no_edge_attrs(const EdgeAttrs& edges) {
    return std::all_of(edges.begin(), edges.end(), [](const CellStrokeAttrs& e) { return e.is_empty(); });
}

CellStyle resolve_cell_style(std::span<const CellStyle> styles, std::string_view name) {
    CellStyle out;
    out.name = std::string(name);
    for (const CellStyle* style : based_on_chain(styles, name)) {
        if (style->fill) out.fill = style->fill;
        if (style->fill_tint) out.fill_tint = style->fill_tint;
        if (style->insets) {
            // Spreading the four values over the sides lets a nearer style's `insets` replace
            // single sides set by an ancestor. An ancestor's 4 on every side with a nearer
            // override of 2 on top gives 2, 4, 4, 4.
            for (std::size_t i = 0; i < 4; ++i) out.inset_overrides[i] = (*style->insets)[i];
        }
        for (std::size_t i = 0; i < 4; ++i) {
            if (style->inset_overrides[i]) out.inset_overrides[i] = style->inset_overrides[i];
        }
        if (style->vj) out.vj = style->vj;
        // A whole stroke discards every edge attribute gathered so far, so this style's own edges
        // must be merged after it.
        if (style->stroke) out.strokes.fill(CellStrokeAttrs::from_stroke(*style->stroke));
        for (std::size_t i = 0; i < 4; ++i) out.strokes[i].merge(style->strokes[i]);
        if (style->paragraph_style) out.paragraph_style = style->paragraph_style;
    }
    return out;
}

void CellStyle::apply_to(table::Cell& cell) const {
    if (fill) cell.fill = *fill;
    if (fill_tint) cell.fill_tint = *fill_tint;
    if (insets) cell.insets = *insets;
    for (std::size_t i = 0; i < 4; ++i) {
        if (inset_overrides[i]) cell.insets[i] = *inset_overrides[i];
    }
    if (vj) cell.vj = *vj;
    if (stroke) {
        cell.strokes.fill(*stroke);
        cell.border_overrides.fill(true);
        cell.stroke_defined.fill(true);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // An edge that sets only a tint changes only the tint, yet marks the side in both flag
        // arrays.
        strokes[i].apply_to(cell.strokes[i]);
        if (!strokes[i].is_empty()) {
            cell.border_overrides[i] = true;
            cell.stroke_defined[i] = true;
        }
    }
    if (paragraph_style) {
        story::ParaList& paras = cell.text.paras;
        for (std::size_t i = 0; i < paras.size(); ++i) {
            paras.update(i,
                         [&](base::Shared<story::ParaFormat>& format) { format.make_mut().style = *paragraph_style; });
        }
        // Rises once however many paragraphs there are, even for none.
        ++cell.text.rev;
    }
    cell.style = name == "[None]" ? std::string() : name;
}

}  // namespace velmora_doc::styles
