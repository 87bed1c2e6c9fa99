/*
 * Each placed table fragment becomes one graphic frame of XML appended to the exporter. The cells'
 * box coordinates are reduced to grid edges, each cell is snapped to those edges and claims a
 * block of slots, and the slots are then written row by row. Cells are rendered with their text,
 * insets, borders and fill, and any cell text that holds tables or notes is put on a list. That
 * list is worked through only after the outer frame has been appended, by recursion, so inner
 * tables lie above the one around them.
 */
#include "pptx/table.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "compose/flow/composed_story.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"
#include "pptx/slide.hpp"
#include "pptx/text.hpp"
#include "pptx/xml.hpp"

namespace velmora_pptx::table {
namespace {

using velmora_compose::table::PlacedCell;
using velmora_compose::table::StrokeSeg;
using velmora_compose::table::TableFrag;

// A text body must hold at least one paragraph, so cells without text and slots covered by a span
// are given this one.
constexpr std::string_view kEmptyText = "<a:p><a:endParaRPr lang=\"en-US\" dirty=\"0\"/></a:p>";

// One position of the row-major grid. The top left slot of a cell carries the pointer and the
// spans, and the other slots it covers carry only merge flags. A slot with neither is a hole that
// no cell fills. The pointer refers to the vector of cells in tables() and must not outlive it.
struct TableSlot {
    const PlacedCell* cell = nullptr;
    std::size_t columns = 1;
    std::size_t rows = 1;
    bool h_merge = false;
    bool v_merge = false;
};

// The index of the edge nearest to `v`; the lowest on a tie.
std::size_t table_nearest(const std::vector<double>& edge_list, double v) {
    // The list must not be empty, which tables() ensures by asking for two edges first. A
    // coordinate need not be an edge itself, since edges() drops near duplicates: with edges 0 and
    // 100, a value of 100.2 gives index 1. A value that is not finite gives 0, because no
    // comparison succeeds.
    std::size_t best = 0;
    double distance = std::abs(edge_list[0] - v);
    for (std::size_t i = 1; i < edge_list.size(); ++i) {
        const double d = std::abs(edge_list[i] - v);
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    return best;
}

std::string table_spans(const TableSlot& slot) {
    std::string out;
    // A span of 1 is the format's default, so the attribute is left out.
    if (slot.columns > 1) out += fmt::format(" gridSpan=\"{}\"", slot.columns);
    if (slot.rows > 1) out += fmt::format(" rowSpan=\"{}\"", slot.rows);
    return out;
}

// Rounding or odd geometry could bring a slightly negative length, and widths, heights and margins
// must not be written below zero.
std::int64_t table_length(double points) { return std::max<std::int64_t>(emu(points), 0); }

std::string_view table_dash(const StrokeSeg& seg) {
    using velmora_doc::item::StrokeType;
    // Any stroke kind other than dashed or dotted comes out solid.
    if (seg.kind.get_if<StrokeType::Dashed>() != nullptr) return "dash";
    if (seg.kind.get_if<StrokeType::Dotted>() != nullptr) return "sysDot";
    return "solid";
}

// One side of a cell: drawn when the fragment's strokes cover more than half of it.
std::string table_side(slide::Exporter& exporter, std::string_view side, const TableFrag& frag, double ax, double ay,
                       double bx, double by, double scale, double opacity) {
    // The caller passes the two ends of a side, so equal x values mean a left or right side. From
    // here on `at` is the side's fixed coordinate, and `lo` to `hi` is its extent along the other
    // axis.
    const bool vertical = std::abs(ax - bx) < 0.25;
    const double lo = vertical ? std::min(ay, by) : std::min(ax, bx);
    const double hi = vertical ? std::max(ay, by) : std::max(ax, bx);
    const double at = vertical ? ax : ay;
    double covered = 0.0;
    const StrokeSeg* first = nullptr;
    for (const StrokeSeg& seg : frag.strokes) {
        const double p0 = vertical ? seg.x0 : seg.y0;
        const double p1 = vertical ? seg.x1 : seg.y1;
        // Both ends must lie near the side's line, which rules out crossing strokes and those on
        // other grid lines. The negated form also rejects NaN, for which every comparison is
        // false.
        if (!(std::abs(p0 - at) <= 0.75 && std::abs(p1 - at) <= 0.75)) continue;
        const double s0 = vertical ? seg.y0 : seg.x0;
        const double s1 = vertical ? seg.y1 : seg.x1;
        const double overlap = std::min(hi, std::max(s0, s1)) - std::max(lo, std::min(s0, s1));
        if (!(overlap > 0.0)) continue;
        // Strokes may come in pieces, so their overlaps add up. On a side from 0 to 100, pieces
        // covering 0 to 30 and 30 to 60 give 60, which passes the half, though neither would
        // alone.
        covered += overlap;
        // A cell side has a single line style, so the first matching stroke sets the weight,
        // colour and dash for the whole side.
        if (first == nullptr) first = &seg;
    }
    // Exactly half is not enough. A first stroke without weight, or one whose colour can't be had,
    // falls through to the unfilled line below.
    if (first != nullptr && covered > (hi - lo) / 2.0 && first->weight > 0.0) {
        if (const auto colour = exporter.color(first->color, first->tint, opacity)) {
            return fmt::format(
                "<a:{0} w=\"{1}\" cap=\"flat\" cmpd=\"sng\"><a:solidFill>{2}</a:solidFill><a:prstDash val=\"{3}\"/>"
                "</a:{0}>",
                side, std::clamp<std::int64_t>(emu(first->weight * scale), 0, slide::kMaxLineWidth), *colour,
                table_dash(*first));
        }
    }
    return fmt::format("<a:{0} w=\"0\"><a:noFill/></a:{0}>", side);
}

// The height a viewer gives the lines of a cell's text: from the first
// line's top to the last line's foot as the kept lines' spacing places them,
// each line taller where its fonts' ascent and descent pass 1.2 × its size.
double table_text_height(const text::Segment& segment) {
    const auto& lines = segment.lines;
    if (lines.empty()) return 0.0;
    // Starting at 1 means that fonts with a small ascent and descent never shrink the estimate.
    double stretch = 1.0;
    for (const text::OutLine& line : lines) {
        for (const text::Run& run : line.runs) {
            if (!run.face || !(run.face->units_per_em > 0.0)) continue;
            // Descent is often stored as a negative number, hence the absolute values. An ascent
            // of 1000 and a descent of -400 on 1000 units give 1.4, so the stretch becomes 1.4 /
            // 1.2, about 1.17.
            const double ratio = (std::abs(run.face->ascent) + std::abs(run.face->descent)) / run.face->units_per_em;
            if (std::isfinite(ratio)) stretch = std::fmax(stretch, ratio / 1.2);
        }
    }
    const double first = text::line_height(lines, 0);
    const double last = text::line_height(lines, lines.size() - 1);
    // A line is taken to reach 0.75 of its height above the baseline and 0.25 below. With
    // baselines at 12 and 26 and heights of 14, this gives 29.5 - 1.5 = 28, two full lines.
    const double height = (lines.back().baseline + 0.25 * last) - (lines.front().baseline - 0.75 * first);
    // The largest stretch of any run applies to the whole height, capped at 3 so that odd font
    // metrics can't blow it up. A result that is not finite counts as no height.
    return std::isfinite(height) ? std::fmax(height, 0.0) * std::fmin(stretch, 3.0) : 0.0;
}

// A cell's text holding tables or placed notes of its own, where its text
// starts, and the cell's text in the document.
struct InnerText {
    // Borrowed, not owned. The list is used up in the same loop round of tables() that holds the
    // copied cells.
    const velmora_compose::FrameText* text = nullptr;
    velmora_geom::Point origin;
    const velmora_doc::story::Story* story = nullptr;
};

// The document's text of a placed cell, whose offsets its links name; null
// when the table or the cell is not there.
const velmora_doc::story::Story* table_cell_story(const velmora_doc::table::Table* table, const PlacedCell& cell) {
    if (table == nullptr) return nullptr;
    const std::size_t columns = table->column_count();
    // The column needs its own check: in a table of three columns, row 0 and column 3 would
    // otherwise give index 3, the first cell of the next row.
    if (cell.row >= table->row_count() || cell.column >= columns) return nullptr;
    const std::size_t index = cell.row * columns + cell.column;
    return index < table->cells.size() ? &table->cells[index].text : nullptr;
}

// Needs a slot whose cell is set. Returns the finished cell element and appends to `inner` when
// the text holds tables or notes, which the caller must export after this table.
std::string table_cell(slide::Exporter& exporter, const TableFrag& frag, const TableSlot& slot, double scale,
                       double opacity, const velmora_doc::table::Table* table, std::vector<InnerText>& inner) {
    const PlacedCell& cell = *slot.cell;
    const velmora_geom::Rect& box = cell.cell_box;
    std::string paragraphs;
    // These stay zero when the cell has no text to position.
    std::array<std::int64_t, 4> insets{};  // left, right, top, bottom
    if (cell.story && !cell.story->frames.empty() && !cell.story->frames.front().lines.empty()) {
        const std::string_view source = cell.text ? std::string_view(*cell.text) : std::string_view();
        const velmora_compose::FrameText& cell_text = cell.story->frames.front();
        // A table in the cell is drawn over it as a table of its own; its line holds no text.
        std::vector<std::size_t> skip;
        for (const TableFrag& nested : cell_text.tables) skip.push_back(nested.line);
        const velmora_doc::story::Story* cell_story = table_cell_story(table, cell);
        if (!cell_text.tables.empty() || !cell_text.notes.empty()) {
            inner.push_back({&cell_text, cell.text_origin, cell_story});
        }
        std::vector<text::Segment> segs = text::segments(exporter, cell.story->styles, cell_text, source, skip, cell_story);
        if (!segs.empty()) {
            // A table cell has one text body, so the segments are joined into one, keeping the
            // first left edge and the widest right one. The lines are moved out, so `segs` is of
            // no use afterwards.
            text::Segment merged;
            merged.left = segs.front().left;
            merged.right = segs.front().right;
            for (text::Segment& s : segs) {
                merged.right = std::fmax(merged.right, s.right);
                for (text::OutLine& line : s.lines) merged.lines.push_back(std::move(line));
            }
            const velmora_geom::Rect r = text::seg_rect(merged);
            paragraphs = text::paragraphs(exporter, merged, r.x0, scale, opacity);
            // The text rectangle is relative to the cell's text origin, while the cell box is in
            // frame coordinates. Adding the origin makes the two comparable.
            const double ox = cell.text_origin.x;
            const double oy = cell.text_origin.y;
            // A row grows to hold its text with the insets, so the insets leave
            // room for the text as tall as a viewer sets it: each line the
            // height its paragraph asks for, or the font's own ascent and
            // descent where those are more (LibreOffice sets lines by them).
            const double drawn = table_text_height(merged);
            double top = std::fmax(0.0, r.y0 + oy - box.y0);
            double bottom = std::fmax(0.0, box.y1 - (r.y1 + oy));
            const double spare = box.height() - drawn;
            // The top inset gives way first, then the bottom. With a box height of 40, text of 30,
            // top 8 and bottom 6, the spare 10 is less than 14: top becomes 4 and bottom stays 6.
            // Text taller than the box brings both to 0.
            if (top + bottom > spare) {
                top = std::clamp(spare - bottom, 0.0, top);
                bottom = std::fmax(0.0, std::fmin(bottom, spare - top));
            }
            insets = {table_length(scale * std::fmax(0.0, r.x0 + ox - box.x0)),
                      table_length(scale * std::fmax(0.0, box.x1 - (r.x1 + ox))), table_length(scale * top),
                      table_length(scale * bottom)};
        }
    }
    if (paragraphs.empty()) paragraphs = kEmptyText;
    std::string out = fmt::format(
        "<a:tc{}><a:txBody><a:bodyPr/><a:lstStyle/>{}</a:txBody><a:tcPr marL=\"{}\" marR=\"{}\" marT=\"{}\" "
        "marB=\"{}\">",
        table_spans(slot), paragraphs, insets[0], insets[1], insets[2], insets[3]);
    // The schema fixes the order of the children: left, right, top and bottom lines, then the
    // fill.
    out += table_side(exporter, "lnL", frag, box.x0, box.y0, box.x0, box.y1, scale, opacity);
    out += table_side(exporter, "lnR", frag, box.x1, box.y0, box.x1, box.y1, scale, opacity);
    out += table_side(exporter, "lnT", frag, box.x0, box.y0, box.x1, box.y0, scale, opacity);
    out += table_side(exporter, "lnB", frag, box.x0, box.y1, box.x1, box.y1, scale, opacity);
    std::optional<std::string> fill;
    if (cell.fill) fill = exporter.color(*cell.fill, cell.fill_tint, opacity);
    out += fill ? fmt::format("<a:solidFill>{}</a:solidFill>", *fill) : std::string("<a:noFill/>");
    out += "</a:tcPr></a:tc>";
    return out;
}

}  // namespace

std::vector<double> edges(std::span<const double> values) {
    std::vector<double> sorted;
    for (const double v : values) {
        // NaN has no place in an ordering, so it must be gone before the sort.
        if (std::isfinite(v)) sorted.push_back(v);
    }
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> out;
    for (const double v : sorted) {
        // The distance is measured from the last edge kept, not from the last value seen. From 0,
        // 0.2, 0.3 and 50, the 0.2 is dropped, but 0.3 stays.
        if (out.empty() || v - out.back() >= 0.25) out.push_back(v);
    }
    return out;
}

void tables(slide::Exporter& exporter, const velmora_compose::FrameText& frame, const velmora_geom::Affine& transform,
            double scale, double opacity, const velmora_doc::story::Story* story) {
    for (const TableFrag& frag : frame.tables) {
        if (frag.cells.empty()) continue;
        const velmora_doc::table::Table* table = nullptr;
        if (story != nullptr) {
            // Without a match the table is still exported; its cells merely have no document text
            // to pass on.
            if (const auto* found = story->tables.find(frag.table)) table = &**found;
        }
        const auto placed = slide::box_of(frag.box, transform);
        if (!placed) continue;
        // Only the position and size of the box are written below, so rotation and flips are lost
        // and the user is told.
        if (std::abs(placed->rotation) > 0.01 || placed->box.flip_h || placed->box.flip_v) {
            exporter.warn("tables in rotated or flipped frames are exported upright");
        }
        // The slots below point at the cells, read once.
        const std::vector<PlacedCell> cells(frag.cells.begin(), frag.cells.end());
        std::vector<double> xs;
        std::vector<double> ys;
        for (const PlacedCell& cell : cells) {
            xs.push_back(cell.cell_box.x0);
            xs.push_back(cell.cell_box.x1);
            ys.push_back(cell.cell_box.y0);
            ys.push_back(cell.cell_box.y1);
        }
        const std::vector<double> x_edges = edges(xs);
        const std::vector<double> y_edges = edges(ys);
        if (x_edges.size() < 2 || y_edges.size() < 2) continue;
        const std::size_t columns = x_edges.size() - 1;
        const std::size_t rows = y_edges.size() - 1;
        // The grid never has more slots than twice the cells give edges: at most (2n − 1)² for n cells.
        std::vector<TableSlot> slots(rows * columns);
        bool graphic = false;
        for (const PlacedCell& cell : cells) {
            graphic = graphic || cell.graphic.has_value();
            const std::size_t c0 = table_nearest(x_edges, cell.cell_box.x0);
            const std::size_t c1 = table_nearest(x_edges, cell.cell_box.x1);
            const std::size_t r0 = table_nearest(y_edges, cell.cell_box.y0);
            const std::size_t r1 = table_nearest(y_edges, cell.cell_box.y1);
            // A cell so thin that both its sides snap to the same edge has no slot to fill and is
            // left out.
            if (c0 >= c1 || r0 >= r1) continue;
            // With x edges 0, 100 and 200, a cell from 0 to 200 gets columns 0 to 2: slot 0 spans
            // two columns and slot 1 is merged into it.
            TableSlot& origin = slots[r0 * columns + c0];
            origin.cell = &cell;
            origin.columns = c1 - c0;
            origin.rows = r1 - r0;
            for (std::size_t r = r0; r < r1; ++r) {
                for (std::size_t c = c0; c < c1; ++c) {
                    if (r == r0 && c == c0) continue;
                    TableSlot& merged = slots[r * columns + c];
                    // For a cell of two by two slots, the one to the right is merged horizontally,
                    // the one below vertically, and the diagonal one both ways.
                    merged.h_merge = c > c0;
                    merged.v_merge = r > r0;
                }
            }
        }
        if (graphic) exporter.warn("graphic cells are exported empty");
        std::vector<InnerText> inner;
        const std::uint32_t id = exporter.take_id();
        const slide::XfrmBox& box = placed->box;
        std::string out = fmt::format(
            "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"{0}\" name=\"Table {0}\"/><p:cNvGraphicFramePr>"
            "<a:graphicFrameLocks noGrp=\"1\"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr><p:xfrm>"
            "<a:off x=\"{1}\" y=\"{2}\"/><a:ext cx=\"{3}\" cy=\"{4}\"/></p:xfrm><a:graphic>"
            "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblPr/>"
            "<a:tblGrid>",
            id, emu(box.x0), emu(box.y0), table_length(box.x1 - box.x0), table_length(box.y1 - box.y0));
        for (std::size_t i = 0; i < columns; ++i) {
            out += fmt::format("<a:gridCol w=\"{}\"/>", table_length((x_edges[i + 1] - x_edges[i]) * scale));
        }
        out += "</a:tblGrid>";
        for (std::size_t r = 0; r < rows; ++r) {
            out += fmt::format("<a:tr h=\"{}\">", table_length((y_edges[r + 1] - y_edges[r]) * scale));
            for (std::size_t c = 0; c < columns; ++c) {
                const TableSlot& slot = slots[r * columns + c];
                // Covered slots are still written, since each row needs one cell element per grid
                // column.
                if (slot.h_merge || slot.v_merge) {
                    out += fmt::format("<a:tc{}{}><a:txBody><a:bodyPr/><a:lstStyle/>{}</a:txBody><a:tcPr/></a:tc>",
                                       slot.h_merge ? " hMerge=\"1\"" : "", slot.v_merge ? " vMerge=\"1\"" : "",
                                       kEmptyText);
                } else if (slot.cell == nullptr) {
                    out += fmt::format(
                        "<a:tc{}><a:txBody><a:bodyPr/><a:lstStyle/>{}</a:txBody><a:tcPr marL=\"0\" marR=\"0\" "
                        "marT=\"0\" marB=\"0\"><a:noFill/></a:tcPr></a:tc>",
                        table_spans(slot), kEmptyText);
                } else {
                    out += table_cell(exporter, frag, slot, scale, opacity, table, inner);
                }
            }
            out += "</a:tr>";
        }
        out += "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
        exporter.xml += out;
        // Tables and notes inside cells, above the table that holds them.
        for (const InnerText& held : inner) {
            // The origin is in frame coordinates, so the translation applies first and the frame's
            // transform after it.
            const velmora_geom::Affine at = transform * velmora_geom::Affine::translate(held.origin);
            tables(exporter, *held.text, at, scale, opacity, held.story);
            text::placed_notes(exporter, *held.text, at, scale, opacity, held.story);
        }
    }
}

}  // namespace velmora_pptx::table
