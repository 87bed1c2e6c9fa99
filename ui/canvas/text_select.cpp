/*
 * Draws the marks of the active text selection on the canvas and reports where the caret and its
 * frame lie on the screen. draw_text_selection collects what the steps need into one
 * SelectionScene, then takes the first route that fits: filled table cells, text inside one cell,
 * or the story's own frames. For story frames, story_selection draws outlines and path highlights
 * at once and hands the remaining pieces to draw_inverse_selection, which turns them into one
 * picture. That picture and the frame places are kept in the app's CanvasCache between calls, each
 * guarded by a comparison of what it was made from. The caret comes last, so it lies over the
 * highlight.
 */
#include "ui/canvas/text_select.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

#include "base/threads.hpp"
#include "color/swatch.hpp"
#include "compose/view/cache.hpp"
#include "compose/view/caret.hpp"
#include "compose/view/nested_carets.hpp"
#include "compose/view/path_text.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "render/raster/context.hpp"
#include "render/raster/resources.hpp"
#include "render/renderer.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/canvas_app.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/canvas/table_frags.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/canvas/view_compositions.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/state.hpp"
#include "ui/view.hpp"

namespace velmora_ui::canvas {
namespace {

using velmora_compose::ComposedStory;
using velmora_compose::FrameText;
using velmora_compose::Line;
using velmora_compose::Quad;
using velmora_geom::Affine;
using velmora_geom::Point;

// The channels of these translucent colours are already scaled by the alpha, so none exceeds it.
// The two composition tints are kCompositionBox scaled this way: at alpha 153 its green, 247,
// becomes 247 * 153 / 255, about 148. A change to one of the three has to be carried to the others
// by hand.
constexpr Rgba kSelectionQuad{35, 60, 110, 110};
constexpr Rgba kCompositionOnPath{179, 173, 107, 179};
constexpr Rgba kCompositionInCell{153, 148, 92, 153};
constexpr Rgba kSelectedCells{28, 49, 90, 90};
constexpr Rgba kStoryOutlineDefault{47, 92, 153, 153};
constexpr std::array<std::uint8_t, 3> kInverseBox{0, 0, 0};
constexpr std::array<std::uint8_t, 3> kCompositionBox{255, 247, 153};
// Upper limit for one highlight quad on a path. Slices are at most 2 units wide until a quad
// passes 4000 units; beyond that they grow wider instead of more numerous.
constexpr std::size_t kMaxPathSlices = 2000;
constexpr unsigned kInverseWorkers = 4;  // pool threads besides the caller's

// Folds one value into a running hash. The result depends on the order of the calls, so the same
// values mixed in another order make another key. Unsigned arithmetic wraps, which is intended
// here.
std::uint64_t select_mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 29);
}
// The exact bit pattern of a double, for hashing: the slightest change of the value changes the
// key, with no rounding. memcpy is the well-defined way to read the bits; a pointer cast would
// break the aliasing rules.
std::uint64_t select_bits(double v) {
    std::uint64_t out = 0;
    static_assert(sizeof out == sizeof v);
    std::memcpy(&out, &v, sizeof out);
    return out;
}

// Goes through canvas coordinates: `t` takes the frame's point to the canvas, then `xf` takes that
// to the screen.
ScreenPoint select_screen(const Xf& xf, const Affine& t, Point p) {
    const Point c = t.apply(p);
    return xf.to_screen({c.x, c.y});
}

// Each corner is mapped on its own and the order is kept, so a quad in a rotated or slanted frame
// stays a correct outline rather than turning into an upright box.
std::vector<ScreenPoint> select_quad_screen(const Xf& xf, const Affine& t, const Quad& q) {
    return {select_screen(xf, t, q[0]), select_screen(xf, t, q[1]), select_screen(xf, t, q[2]),
            select_screen(xf, t, q[3])};
}

// A point of a path-text line on the frame's path.
Point select_on_path(const velmora_compose::PathTextMap& map, Point p) {
    // The line's x is read as a distance along the path, counted from the map's start. Where the
    // path has no such place the point comes back unchanged.
    const auto at = map.warp.at(map.start + p.x);
    if (!at) return p;
    // The signed distance from the baseline is laid off along the path's normal. A point on the
    // baseline (d = 0) lands on the path itself; at angle 0 the point is moved by d in y, and at
    // 90 degrees by -d in x.
    const double d = p.y - map.baseline;
    return {at->point.x - d * std::sin(at->angle), at->point.y + d * std::cos(at->angle)};
}

// The frame-to-canvas transform of a composed frame; none when its item is gone or placed nowhere.
std::optional<Affine> select_frame_xf(const velmora_engine::Document& doc,
                                      const velmora_tools::layout::CanvasZavedu& zavedu, const FrameText& frame) {
    const velmora_doc::item::Item* item = doc.item(frame.item);
    if (item == nullptr) return std::nullopt;
    const auto a = item_canvas_xf(doc, zavedu, frame.item);
    if (!a) return std::nullopt;
    // The text transform applies first, inside the item, and the item's place on the canvas
    // second. Swapping the factors would misplace text whenever either one turns or scales.
    return *a * doc.text_xf(*item);
}

// Whether a frame of the story can show anything within the canvas's clip: its
// box on the screen, widened by half its size (text on a path, hanging
// punctuation) and a few points, meets the clip. A long story's frames out of
// view are passed over.
bool select_frame_near_clip(const Xf& xf, const velmora_geom::Rect& r, const WindowRect& clip) {
    // The two mapped corners are sorted afterwards, so the test does not depend on which of them
    // ends up left or on top.
    const ScreenPoint p = xf.to_screen({r.x0, r.y0});
    const ScreenPoint q = xf.to_screen({r.x1, r.y1});
    const float x0 = std::min(p.x, q.x), x1 = std::max(p.x, q.x);
    const float y0 = std::min(p.y, q.y), y1 = std::max(p.y, q.y);
    // The comparisons are negated on purpose: a NaN makes them false, so bounds that hold one
    // count as near and the frame is kept rather than lost.
    if (!(x1 >= x0) || !(y1 >= y0)) return true;  // not finite: drawn as before
    // The longer side sets the margin for both directions. A box of 100 by 40 gets 0.5 * 100 + 8 =
    // 58 on every side.
    const float margin = 0.5F * std::max(x1 - x0, y1 - y0) + 8.0F;
    return x0 - margin <= clip.max_x && x1 + margin >= clip.min_x && y0 - margin <= clip.max_y &&
           y1 + margin >= clip.min_y;
}

// The canvas places of the story's frames, found again only when the spreads
// or the story's frames changed: typing in a long story does not look up
// every frame of its thread again, nor does a frame of the interface.
const std::vector<CanvasCache::StoryFrames::Place>& select_story_places(
    CanvasCache::StoryFrames& kept, const velmora_engine::DocState& state,
    const velmora_tools::layout::CanvasZavedu& zavedu, const ComposedStory& composed) {
    const velmora_engine::Document& doc = *state.doc;
    const auto same_frames = [&] {
        // Compares the item ids in order, so a frame added, removed or moved within the thread
        // makes the kept places stale.
        if (kept.frames.size() != composed.frames.size()) return false;
        for (std::size_t i = 0; i < kept.frames.size(); ++i)
            if (kept.frames[i] != composed.frames[i].item) return false;
        return true;
    };
    // The walk over all frames stands last, so it runs only when the cheaper comparisons before it
    // have held.
    if (kept.serial == state.serial && kept.parents == state.show_parents && kept.spreads.shares_all(doc.spreads) &&
        kept.parent_spreads.shares_all(doc.parents) && kept.pasteboard == doc.settings->pasteboard && same_frames())
        return kept.places;
    // The whole record is replaced, which empties the places and the ids together with the change
    // of key. A reference returned by an earlier call therefore must not be used across a later
    // one.
    kept = CanvasCache::StoryFrames{state.serial, state.show_parents, doc.spreads, doc.parents,
                                    doc.settings->pasteboard, {}, {}};
    kept.frames.reserve(composed.frames.size());
    for (std::size_t i = 0; i < composed.frames.size(); ++i) {
        // The id is recorded before the tests that may skip the frame. The list thus stays as long
        // as composed.frames; if skipped frames were left out, same_frames would fail on each call
        // and the places would be rebuilt every time.
        kept.frames.push_back(composed.frames[i].item);
        const velmora_doc::item::Item* item = doc.item(composed.frames[i].item);
        if (item == nullptr) continue;
        const auto a = item_canvas_xf(doc, zavedu, item->id);
        if (!a) continue;
        // The index is stored with the place because skipped frames leave gaps: the position in
        // `places` need not be the position in composed.frames.
        kept.places.push_back({i, *a, a->transform_rect_bbox(item->bounds())});
    }
    return kept.places;
}

// Highlight pieces of a line for [s, e) of a range ending at `range_end`.
bool select_line_piece(const Line& line, std::size_t range_start, std::size_t range_end, std::size_t& s,
                       std::size_t& e) {
    // Both outputs are written even when the result is false, and `e` may then lie before `s`;
    // callers must test the result before using them.
    s = std::max(line.start, range_start);
    e = std::min(line.end, range_end);
    // An empty piece counts when the range goes on past the line, so a blank line inside a
    // selection is still marked: line [10, 10) in range [5, 20) gives s = e = 10 and true. Line
    // [20, 30) after range [5, 20) also gives s = e = 20, but ends beyond the range and is
    // refused.
    return e >= s && (line.end < range_end || e != s);
}

// The cell (row, col) of a table as the fragments show it, with the index of
// its frame: the first of the table's own row in flow order, else the first
// of a repeated copy; with `texted`, only a cell with composed text.
std::optional<std::pair<std::size_t, velmora_compose::table::PlacedCell>> select_cell_of(
    const ComposedStory& composed, const TableFrags& frags, std::uint64_t row, std::uint64_t col, bool texted) {
    // Two full passes: all fragments are tried for the row itself before any is tried for a
    // repeated copy, so a copy in an earlier frame does not win over the real row.
    for (const bool repeated : {false, true})
        for (const TableFrags::Frag* at : frags.showing(row, repeated)) {
            const auto& cells = composed.frames[at->frame].tables[at->index].cells;
            const auto& rows = cells.rows();
            for (std::size_t r = 0; r < rows.size(); ++r) {
                // `r` counts the rows of this fragment, while rows[r].row is the row's number in
                // the table; the two differ in a fragment that does not start at the table's first
                // row.
                if (rows[r].row != row || rows[r].repeated != repeated) continue;
                for (std::size_t k = 0; k < rows[r].cells->size(); ++k) {
                    auto cell = cells.cell(r, k);
                    // With `texted`, a matching cell without a story does not end the search; a
                    // later fragment may show the same cell with its text.
                    if (cell.column == col && (!texted || cell.story)) return std::pair{at->frame, std::move(cell)};
                }
            }
        }
    return std::nullopt;
}

void select_caret(Sketch& sketch, TextSelectionMarks& marks, ScreenPoint top, ScreenPoint bottom,
                  std::optional<double> time) {
    // The marks below are set outside this test. In the hidden half of the blink the input method
    // still gets its position, and `blink` still asks for the repaint that brings the caret back.
    if (time && caret_shown(*time)) sketch.line(top, bottom, kCaretColour, 1);
    marks.caret = std::array<ScreenPoint, 2>{top, bottom};
    marks.ime_caret = ScreenBox{top, bottom};
    marks.blink = true;
}

}  // namespace

bool caret_shown(double t) {
    // Converting a NaN to an integer is undefined, so it is answered first, as shown.
    if (std::isnan(t)) return true;
    // The even steps of t * 1.6 are the shown ones: t = 0.5 gives 0.8, step 0, shown; t = 1.0
    // gives 1.6, step 1, hidden; t = 1.3 gives 2.08, step 2, shown again. floor keeps the turns
    // equally long for negative times too, where a plain cast would round towards zero.
    return static_cast<std::int64_t>(std::floor(t * 1.6)) % 2 == 0;
}

std::vector<std::uint8_t> render_inverse(std::uint32_t width, std::uint32_t height, const Affine& pixel,
                                         const std::vector<Quad>& quads, std::array<std::uint8_t, 3> box,
                                         const std::vector<InverseGlyph>& glyphs,
                                         velmora_render::raster::Resources* resources) {
    namespace raster = velmora_render::raster;
    // The sides are held to 1 to kInverseSide, which also makes them fit 16 bits. The returned
    // buffer has the clamped size, so a caller must clamp in the same way before it relies on the
    // length; a side of 0 is drawn as 1.
    const auto w = static_cast<std::uint16_t>(std::clamp<std::uint32_t>(width, 1, kInverseSide));
    const auto h = static_cast<std::uint16_t>(std::clamp<std::uint32_t>(height, 1, kInverseSide));
    // A highlight a few bands tall is drawn band by band on the threads of the
    // pool given as well (the bytes are those of one thread): a whole page of
    // selected text is thousands of outlines, drawn in the frame that follows
    // a change to it.
    const unsigned hardware = base::usable_cores();
    // No extra threads without a caller's pool or for a picture under two bands. Otherwise one
    // core is left for the calling thread: 8 cores give min(4, 7) = 4 workers, 2 cores give 1, and
    // a single core gives 0.
    const auto workers = static_cast<std::uint16_t>(
        resources == nullptr || h < 2 * raster::kBandRows ? 0U
                                                           : std::min(kInverseWorkers, hardware > 1 ? hardware - 1 : 0U));
    raster::RenderContext ctx(w, h, workers);
    ctx.set_transform(pixel);
    const auto paint = [&](std::array<std::uint8_t, 3> c) {
        // Alpha is fixed at 1, so where two quads overlap the colour is that of one, unlike the
        // translucent highlights on paths and in cells.
        ctx.set_paint(raster::Rgba{c[0] / 255.0F, c[1] / 255.0F, c[2] / 255.0F, 1.0F});
    };
    // The boxes have to go in before the glyphs: they are opaque and would cover the letters
    // otherwise.
    paint(box);
    for (const Quad& q : quads) {
        velmora_geom::BezierPath path;
        path.move_to(q[0]);
        path.line_to(q[1]);
        path.line_to(q[2]);
        path.line_to(q[3]);
        path.close_path();
        ctx.fill_path(path);
    }
    for (const InverseGlyph& g : glyphs) {
        paint(g.colour);
        ctx.fill_path(g.outline);
    }
    ctx.flush();
    raster::Resources own;
    std::vector<std::uint8_t> out(std::size_t{w} * h * 4, 0);
    // A failed render gives a fully transparent picture of the usual size instead of half-written
    // pixels, so the caller can go on without a separate error path.
    if (!ctx.rasterise(resources != nullptr ? *resources : own, out)) std::fill(out.begin(), out.end(), 0);
    return out;
}

namespace {

// What each step of draw_text_selection reads: the canvas, the selection and
// the composition it lies in.
struct SelectionScene {
    // Mostly references, many of them to locals of draw_text_selection, so a scene must not
    // outlive that call. It is filled by position, so the order of the members has to match the
    // braced list there.
    Sketch& sketch;
    CanvasApp& app;
    const Xf& xf;
    const velmora_tools::layout::CanvasZavedu& zavedu;
    const WindowRect& clip;
    std::optional<double> time;
    // May be null; the highlight is then rendered but no texture is made from it.
    Frame* frame;
    TextSelectionMarks& marks;
    const velmora_engine::DocState& state;
    const velmora_engine::Document& doc;
    const velmora_doc::selection::TextSel& sel;
    const velmora_compose::SharedComposed& composed_ptr;
    const ComposedStory& composed;
    std::size_t focus;
    bool composing;
    // The half-open stretch to highlight, start not after end. It is the ordered selection, or the
    // text of the composition when `composing` is set, although anchor and focus are equal then.
    std::size_t range_start;
    std::size_t range_end;
};

// A frame's part of the selection: its quads and selected glyphs, in the frame's coordinates.
struct KeptSelection {
    Affine t;
    std::vector<Quad> quads;
    // A line and an index into its glyphs. The pointers reach into the ComposedStory, so the parts
    // are usable only while that composition is held.
    std::vector<std::pair<const Line*, std::size_t>> glyphs;
};

// Selected table cells: only their fills. False when no cells are selected in the story.
bool draw_selected_cells(SelectionScene& d) {
    Sketch& sketch = d.sketch;
    CanvasApp& app = d.app;
    const Xf& xf = d.xf;
    const velmora_tools::layout::CanvasZavedu& zavedu = d.zavedu;
    const velmora_engine::DocState& state = d.state;
    const velmora_engine::Document& doc = d.doc;
    const velmora_doc::selection::TextSel& sel = d.sel;
    const velmora_compose::SharedComposed& composed_ptr = d.composed_ptr;
    const ComposedStory& composed = d.composed;
    const velmora_doc::story::Story* story = doc.story(sel.story);
    if (const auto& cells = state.selection.cells; cells && cells->story == sel.story && story != nullptr) {
        if (const auto* table = story->tables.find(cells->table)) {
            // (row, column) pairs. The code below takes front and back as the first and last row
            // and searches the list by halves, so it relies on ascending order.
            const auto owners = (*table)->selected_owners(cells->range);
            // Only the fragments that show the owners' rows are read, and of
            // those only the rows of the owners: a fragment's cells are in row order.
            const auto by_row = [](const auto& row, std::uint64_t r) { return row.row < r; };
            const TableFrags& frags = app.canvas.table_frags.of(composed_ptr, cells->table);
            std::optional<std::size_t> frame_read;
            std::optional<Affine> t;
            // The empty case is handled here because front() and back() of an empty vector are
            // undefined; with no fragments to visit, the uses inside the loop are not reached
            // either.
            for (const TableFrags::Frag* at : owners.empty() ? std::vector<const TableFrags::Frag*>{}
                                                             : frags.meeting(owners.front().first, owners.back().first)) {
                if (at->first > owners.back().first || at->last < owners.front().first) continue;
                const FrameText& f = composed.frames[at->frame];
                // Consecutive fragments in one frame share its transform, which is looked up once
                // per run. A frame without a place leaves `t` empty, and its fragments are
                // skipped.
                if (frame_read != at->frame) {
                    frame_read = at->frame;
                    t = select_frame_xf(doc, zavedu, f);
                }
                if (!t) continue;
                const auto& frag = f.tables[at->index];
                const auto& rows = frag.cells.rows();
                // The first row not before the first owner's row. With rows 4 to 9 in the fragment
                // and owners from row 6, reading starts at index 2.
                const auto from = std::lower_bound(rows.begin(), rows.end(), owners.front().first, by_row);
                for (auto cell_at = frag.cells.from_row(static_cast<std::size_t>(from - rows.begin()));
                     cell_at != frag.cells.end(); ++cell_at) {
                    const auto cell = *cell_at;
                    // Rows ascend, so nothing after this point can be selected.
                    if (cell.row > owners.back().first) break;
                    // A row within the span may hold cells outside the selected columns: with
                    // owners (2, 1) and (2, 2), the cell (2, 3) is passed over here.
                    if (!std::binary_search(owners.begin(), owners.end(), std::pair{cell.row, cell.column})) continue;
                    const auto& b = cell.cell_box;
                    sketch.fill_polygon(select_quad_screen(xf, *t, Quad{Point{b.x0, b.y0}, Point{b.x1, b.y0},
                                                                        Point{b.x1, b.y1}, Point{b.x0, b.y1}}),
                                        kSelectedCells);
                }
            }
        }
        // Reported even when the table was not found or nothing was filled: as long as cells are
        // selected in this story, no text highlight or caret is drawn.
        return true;
    }
    return false;
}

// Text inside a table cell: translucent quads over the cell's own lines, and the caret.
void draw_cell_text_selection(SelectionScene& d) {
    Sketch& sketch = d.sketch;
    CanvasApp& app = d.app;
    const Xf& xf = d.xf;
    const velmora_tools::layout::CanvasZavedu& zavedu = d.zavedu;
    const std::optional<double> time = d.time;
    TextSelectionMarks& marks = d.marks;
    const velmora_engine::Document& doc = d.doc;
    const velmora_doc::selection::TextSel& sel = d.sel;
    const velmora_compose::SharedComposed& composed_ptr = d.composed_ptr;
    const ComposedStory& composed = d.composed;
    const std::size_t focus = d.focus;
    const bool composing = d.composing;
    const std::size_t range_start = d.range_start;
    const std::size_t range_end = d.range_end;
    // Needs sel.cell to be set; draw_text_selection tests that before calling.
    const TableFrags& frags = app.canvas.table_frags.of(composed_ptr, sel.cell->table);
    const auto found = select_cell_of(composed, frags, sel.cell->row, sel.cell->col, true);
    if (!found) return;
    const auto t = select_frame_xf(doc, zavedu, composed.frames[found->first]);
    if (!t) return;
    // The lines of a cell count from the cell's text origin, so that shift is applied before the
    // frame's own transform.
    const Affine nested = *t * Affine::translate(found->second.text_origin);
    const Rgba colour = composing ? kCompositionInCell : kSelectionQuad;
    // The check guards front(): a cell's story can have no frame at all. The lines are taken from
    // its first frame.
    if (!found->second.story->frames.empty())
        for (const Line& line : found->second.story->frames.front().lines) {
            std::size_t s = 0;
            std::size_t e = 0;
            if (!select_line_piece(line, range_start, range_end, s, e)) continue;
            // The last argument tells that the selection runs on past this line's end, as it does
            // on each line but the last of a longer selection.
            for (const Quad& q : velmora_compose::highlight_quads(line, s, e, line.end < range_end))
                sketch.fill_polygon(select_quad_screen(xf, nested, q), colour);
        }
    // The caret looks its cell up again without asking for text, so the frame can differ from the
    // one highlighted above and gets its own transform. Its position is used as frame coordinates,
    // without the shift by the text origin.
    if (sel.anchor == sel.focus)
        if (const auto c = select_cell_of(composed, frags, sel.cell->row, sel.cell->col, false);
            c && c->first < composed.frames.size())
            if (const auto ct = select_frame_xf(doc, zavedu, composed.frames[c->first])) {
                const auto caret = velmora_compose::table::placed_cell_caret(c->second, c->first, focus);
                select_caret(sketch, marks, select_screen(xf, *ct, {caret.x, caret.baseline - caret.ascent}),
                             select_screen(xf, *ct, {caret.x, caret.baseline + caret.descent}), time);
            }
}

// The story's own frames: their outlines, the selection along a path drawn as
// it goes, and what the inverse-video highlight of the other frames covers.
std::vector<KeptSelection> story_selection(SelectionScene& d) {
    Sketch& sketch = d.sketch;
    CanvasApp& app = d.app;
    const Xf& xf = d.xf;
    const velmora_tools::layout::CanvasZavedu& zavedu = d.zavedu;
    const WindowRect& clip = d.clip;
    const velmora_engine::DocState& state = d.state;
    const velmora_engine::Document& doc = d.doc;
    const ComposedStory& composed = d.composed;
    const bool composing = d.composing;
    const std::size_t range_start = d.range_start;
    const std::size_t range_end = d.range_end;
    std::vector<KeptSelection> kept;
    // With a collapsed selection and no composition the loop still runs, but just for the
    // outlines.
    const bool any = range_end > range_start;
    const float outline_px = 1;
    for (const auto& place : select_story_places(app.canvas.story_frames, state, zavedu, composed)) {
        if (!select_frame_near_clip(xf, place.box, clip)) continue;
        const FrameText& f = composed.frames[place.frame];
        const velmora_doc::item::Item* item = doc.item(f.item);
        if (item == nullptr) continue;
        const Affine* a = &place.to_canvas;
        // The kept place holds the item's transform alone. The outline is drawn with that one; the
        // text needs the text transform on top.
        const Affine t = *a * doc.text_xf(*item);
        const auto rgb = layer_rgb(doc, item->layer);
        const Rgba outline = rgb ? at_opacity(*rgb, 60) : kStoryOutlineDefault;
        for (auto& line : path_screen(*item, xf, *a)) sketch.polyline(std::move(line), outline, outline_px);
        if (!any) continue;
        // Text on a path is highlighted right here and does not enter `kept`, so it takes no part
        // in the inverse-video picture.
        if (const auto map = velmora_compose::PathTextMap::make(*item, f)) {
            const Rgba colour = composing ? kCompositionOnPath : kSelectionQuad;
            for (const Line& line : f.lines) {
                const std::size_t s = std::max(line.start, range_start);
                const std::size_t e = std::min(line.end, range_end);
                // Stricter than select_line_piece: an empty piece has no width to bend along the
                // path and is dropped.
                if (!(s < e)) continue;
                for (const Quad& q : velmora_compose::highlight_quads(line, s, e, false)) {
                    const double x0 = q[0].x;
                    const double x1 = q[1].x;
                    const double w = std::abs(x1 - x0);
                    // One slice per 2 units, rounded up: a width of 7 gives ceil(3.5) = 4 slices
                    // of 1.75 each. A zero width still gives 1, and a width that is not finite is
                    // replaced by 1 because casting it to an integer is undefined.
                    const std::size_t n = std::clamp<std::size_t>(
                        std::isfinite(w) ? static_cast<std::size_t>(std::ceil(w / 2)) : 1, 1, kMaxPathSlices);
                    const double top = std::min(q[0].y, q[2].y);
                    const double bottom = std::max(q[0].y, q[2].y);
                    for (std::size_t i = 0; i < n; ++i) {
                        // Both edges come from the same formula, so the right edge of slice i
                        // equals the left edge of slice i + 1 and no gap or overlap arises from
                        // rounding.
                        const double l = x0 + (x1 - x0) * static_cast<double>(i) / n;
                        const double r = x0 + (x1 - x0) * static_cast<double>(i + 1) / n;
                        // Each corner is bent separately, so short straight slices together follow
                        // the curve; a single quad would cut across it.
                        const Quad slice{select_on_path(*map, {l, top}), select_on_path(*map, {r, top}),
                                         select_on_path(*map, {r, bottom}), select_on_path(*map, {l, bottom})};
                        sketch.fill_polygon(select_quad_screen(xf, t, slice), colour);
                    }
                }
            }
            continue;
        }
        KeptSelection k{t, {}, {}};
        for (const Line& line : f.lines) {
            std::size_t s = 0;
            std::size_t e = 0;
            if (!select_line_piece(line, range_start, range_end, s, e)) continue;
            const auto quads = velmora_compose::highlight_quads(line, s, e, line.end < range_end);
            k.quads.insert(k.quads.end(), quads.begin(), quads.end());
            // The extent starts inverted. If no glyph of the drop cap is selected, dx1 stays below
            // dx0 and no box is added for it.
            double dx0 = INFINITY;
            double dx1 = -INFINITY;
            for (std::size_t gi = 0; gi < line.glyphs.size(); ++gi) {
                const auto g = line.glyphs[gi];
                // A glyph belongs to the selection by where its cluster starts. For [11, 15), a
                // ligature covering 10 and 11 has cluster 10 and is left out, though part of its
                // text is selected.
                if (g.cluster_len == 0 || g.cluster < s || g.cluster >= e) continue;
                // Invisible glyphs need no redrawing, yet still widen the drop cap's box below.
                if (g.visible) k.glyphs.emplace_back(&line, gi);
                if (line.drop_cap && g.cluster < line.drop_cap->end) {
                    dx0 = std::min(dx0, g.x);
                    dx1 = std::max(dx1, g.x + g.advance);
                }
            }
            // The selected part of a drop cap gets a box of the cap's full height. Glyphs at x 0
            // and 20 with advances 20 and 18 give a box from 0 to 38.
            if (line.drop_cap && dx1 > dx0)
                k.quads.push_back(Quad{Point{dx0, line.drop_cap->rect.y0}, Point{dx1, line.drop_cap->rect.y0},
                                       Point{dx1, line.drop_cap->rect.y1}, Point{dx0, line.drop_cap->rect.y1}});
        }
        if (!k.quads.empty() || !k.glyphs.empty()) kept.push_back(std::move(k));
    }
    return kept;
}

// The inverse-video highlight of the kept parts, from a texture while its key holds.
void draw_inverse_selection(SelectionScene& d, const std::vector<KeptSelection>& kept) {
    Sketch& sketch = d.sketch;
    CanvasApp& app = d.app;
    const Xf& xf = d.xf;
    const WindowRect& clip = d.clip;
    Frame* const frame = d.frame;
    TextSelectionMarks& marks = d.marks;
    const velmora_engine::DocState& state = d.state;
    const velmora_engine::Document& doc = d.doc;
    const velmora_doc::selection::TextSel& sel = d.sel;
    const ComposedStory& composed = d.composed;
    const bool composing = d.composing;
    // Bounds of the quads on the screen; glyphs do not count, so whatever reaches outside the
    // quads' common box is cut off. Without any quad the bounds stay inverted and nothing is
    // drawn.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const KeptSelection& k : kept)
        for (const Quad& q : k.quads)
            for (const Point& p : q) {
                const ScreenPoint s = select_screen(xf, k.t, p);
                x0 = std::min(x0, s.x);
                y0 = std::min(y0, s.y);
                x1 = std::max(x1, s.x);
                y1 = std::max(y1, s.y);
            }
    // Cutting to the clip keeps the picture to what can be seen, however long the selection is.
    x0 = std::max(x0, clip.min_x);
    y0 = std::max(y0, clip.min_y);
    x1 = std::min(x1, clip.max_x);
    y1 = std::min(y1, clip.max_y);
    if (x1 > x0 && y1 > y0) {
        const double ppp = sketch.ppp > 0 ? sketch.ppp : 1;
        // The box is widened outwards to whole device pixels so that picture pixels fall on screen
        // pixels. At ppp 2, an x range of 10.3 to 15.1 becomes 10.0 to 15.5, which is 11 pixels
        // wide.
        const double l = std::floor(x0 * ppp) / ppp;
        const double t = std::floor(y0 * ppp) / ppp;
        const double r = std::ceil(x1 * ppp) / ppp;
        const double b = std::ceil(y1 * ppp) / ppp;
        const auto side = [](double v) {
            // The same limits as in render_inverse, so the returned buffer has exactly pw * ph
            // pixels, as the upload states.
            return static_cast<std::uint32_t>(std::clamp(std::round(v), 1.0, double{kInverseSide}));
        };
        const std::uint32_t pw = side((r - l) * ppp);
        const std::uint32_t ph = side((b - t) * ppp);
        // The key must cover whatever changes the picture; anything new that affects the rendering
        // has to be mixed in too, or an old picture stays on the screen. The clip enters through
        // the corner and the size.
        std::uint64_t key = select_mix(state.serial, state.revision);
        key = select_mix(key, reinterpret_cast<std::uintptr_t>(&doc));
        key = select_mix(key, sel.story);
        std::uint64_t counts = 0;
        // The pieces can change while the revision does not, as more of a long thread gets
        // composed. The weight keeps the two counts apart: 3 quads and 1 glyph give 7922, 1 quad
        // and 3 glyphs give 23758.
        for (const KeptSelection& k : kept) counts += k.quads.size() + 7919 * k.glyphs.size();
        key = select_mix(key, counts);
        key = select_mix(key, (std::uint64_t{pw} << 32) | ph);
        key = select_mix(key, select_bits(l));
        key = select_mix(key, select_bits(t));
        key = select_mix(key, select_bits(xf.zoom));
        key = select_mix(key, sel.anchor);
        key = select_mix(key, sel.focus);
        key = select_mix(key, composing ? 1 : 0);
        CanvasCache& cache = app.canvas;
        if (cache.inverse_texture == 0 || cache.inverse_key != key) {
            const Affine pixel = xf.affine(ppp, ScreenPoint{static_cast<float>(l), static_cast<float>(t)});
            std::vector<Quad> quads;
            std::vector<InverseGlyph> glyphs;
            auto& db = velmora_fonts::fontdb::FontDb::global();
            for (const KeptSelection& k : kept) {
                // Brought to canvas coordinates here, since frames with different transforms share
                // one picture and one pixel transform.
                for (const Quad& q : k.quads) quads.push_back({k.t.apply(q[0]), k.t.apply(q[1]), k.t.apply(q[2]), k.t.apply(q[3])});
                for (const auto& [line, gi] : k.glyphs) {
                    const auto g = line->glyphs[gi];
                    // Glyphs without a face, a known style, a resolvable colour or an outline are
                    // left out; the box behind them is still painted.
                    if (!g.face || g.style >= composed.styles.size()) continue;
                    const auto& style = composed.styles[g.style];
                    const auto colour = velmora_color::swatch::resolve(*doc.swatches, style.fill, style.fill_tint);
                    if (!colour) continue;
                    const auto rgb = colour->to_rgb();
                    std::array<std::uint8_t, 3> c{};
                    for (int i = 0; i < 3; ++i) {
                        const auto v = static_cast<std::uint8_t>(std::clamp(std::round(rgb[i] * 255.0F), 0.0F, 255.0F));
                        // Black text turns white on the black box, and red (255, 0, 0) turns cyan
                        // (0, 255, 255). A composition keeps the text's own colour, since its box
                        // is pale.
                        c[i] = composing ? v : static_cast<std::uint8_t>(255 - v);
                    }
                    const auto outline = db.outline(*g.face, g.glyph);
                    if (!outline) continue;
                    // The skew is an angle in degrees; its tangent is the sideways shift per unit
                    // of height.
                    const double skew = style.skew == 0 ? 0 : std::tan(style.skew * std::numbers::pi / 180);
                    // Scales and slants about the glyph's origin, then moves it to its place on
                    // the baseline. y grows downwards, so the minus sign leans the top to the
                    // right: at 45 degrees and scale 1, a point 10 above the baseline moves by +10
                    // in x.
                    const Affine place =
                        Affine::from_coeffs(g.x_scale, 0, -skew * g.y_scale, g.y_scale, g.x, line->baseline + g.y);
                    glyphs.push_back({outline->transformed(k.t * place), c});
                }
            }
            // The canvas's patch renderer draws on the interface thread too, never at the same time.
            std::vector<std::uint8_t> pixels =
                render_inverse(pw, ph, pixel, quads, composing ? kCompositionBox : kInverseBox, glyphs,
                               cache.patch_renderer ? &cache.patch_renderer->resources() : nullptr);
            ++marks.renders;
            cache.inverse_key = key;
            // Cleared together with the new key. Without a frame to upload to it stays 0, and the
            // test above then renders again on the next call instead of trusting the key alone.
            cache.inverse_texture = 0;
            if (frame != nullptr) {
                // render_inverse returns premultiplied pixels; they are converted in place before
                // the upload.
                unpremultiply(pixels);
                // The pane's number is part of the texture's id, so different panes do not write
                // to the same one.
                cache.inverse_texture = frame->upload_rgba(kInverseSelectionTexture + app.active_pane, pw, ph, pixels);
            }
        }
        // Outside the key test: an unchanged selection is drawn from the kept texture in each
        // frame.
        if (cache.inverse_texture != 0)
            sketch.image({static_cast<float>(l), static_cast<float>(t)}, {static_cast<float>(r), static_cast<float>(b)},
                         cache.inverse_texture);
    }
}

// The caret of the story text.
void draw_story_caret(SelectionScene& d) {
    Sketch& sketch = d.sketch;
    const Xf& xf = d.xf;
    const velmora_tools::layout::CanvasZavedu& zavedu = d.zavedu;
    const std::optional<double> time = d.time;
    TextSelectionMarks& marks = d.marks;
    const velmora_engine::Document& doc = d.doc;
    const velmora_doc::selection::TextSel& sel = d.sel;
    const ComposedStory& composed = d.composed;
    const std::size_t focus = d.focus;
    if (sel.anchor == sel.focus)
        if (const auto c = velmora_compose::caret(composed, focus); c && c->frame < composed.frames.size()) {
            const FrameText& f = composed.frames[c->frame];
            const velmora_doc::item::Item* item = doc.item(f.item);
            const auto t = select_frame_xf(doc, zavedu, f);
            if (item != nullptr && t) {
                Point top{c->x, c->baseline - c->ascent};
                Point bottom{c->x, c->baseline + c->descent};
                // On a path both ends are bent separately. They share one x and so the same place
                // and angle on the path, which makes the caret stand square to the curve.
                if (const auto map = velmora_compose::PathTextMap::make(*item, f)) {
                    top = select_on_path(*map, top);
                    bottom = select_on_path(*map, bottom);
                }
                select_caret(sketch, marks, select_screen(xf, *t, top), select_screen(xf, *t, bottom), time);
            }
        }
}

}  // namespace

TextSelectionMarks draw_text_selection(Sketch& sketch, CanvasApp& app, const Xf& xf,
                                       const velmora_tools::layout::CanvasZavedu& zavedu, const WindowRect& clip,
                                       std::optional<double> time, Frame* frame) {
    TextSelectionMarks marks;
    const velmora_engine::DocState* state = app.session.active_doc();
    // Returning the untouched marks tells the caller that there is no caret, no anchor and no
    // blinking.
    if (state == nullptr || !state->selection.text || !app.session.cache) return marks;
    const velmora_engine::Document& doc = *state->doc;
    const auto& sel = *state->selection.text;
    // While the rest of a long thread is composed, the frames in view (none before they are set).
    const velmora_compose::cache::InView now = composition_now(app, doc, sel.story);
    if (!sets(now, sel.focus)) return marks;
    const auto& composed_ptr = now.composed;
    const ComposedStory& composed = *composed_ptr;
    const std::size_t focus = sel.focus;

    // A composition under way in this very place, at a collapsed selection.
    const auto comp = app.session.composition_range();
    // The composition counts only for this document, story and cell. Its length must not exceed
    // the focus, because the subtraction below is unsigned and would wrap. With focus 12 and
    // length 3 the range becomes [9, 12).
    const bool composing = comp && app.session.composition && app.session.composition->first == state->serial &&
                           app.session.composition->second <= focus && comp->story == sel.story &&
                           comp->cell == sel.cell && sel.anchor == sel.focus;
    std::size_t range_start = std::min<std::uint64_t>(sel.anchor, sel.focus);
    std::size_t range_end = std::max<std::uint64_t>(sel.anchor, sel.focus);
    if (composing) {
        range_start = focus - app.session.composition->second;
        range_end = focus;
    }

    // The anchor: the selection's frame, else the frame of the caret.
    std::optional<velmora_doc::ids::ItemId> anchor_frame = sel.frame;
    if (!anchor_frame)
        if (const auto c = velmora_compose::caret(composed, focus); c && c->frame < composed.frames.size())
            anchor_frame = composed.frames[c->frame].item;
    // Done before the branches below, so selections in cells report an anchor as well. It stays
    // empty when the item is gone or has no place on the canvas.
    if (anchor_frame)
        if (const velmora_doc::item::Item* item = doc.item(*anchor_frame))
            if (const auto a = item_canvas_xf(doc, zavedu, *anchor_frame)) {
                const auto r = a->transform_rect_bbox(item->bounds());
                const ScreenPoint p = xf.to_screen({r.x0, r.y0});
                const ScreenPoint q = xf.to_screen({r.x1, r.y1});
                marks.anchor = ScreenBox{ScreenPoint{std::min(p.x, q.x), std::min(p.y, q.y)},
                                         ScreenPoint{std::max(p.x, q.x), std::max(p.y, q.y)}};
            }

    SelectionScene d{sketch, app, xf, zavedu, clip, time, frame, marks, *state, doc, sel, composed_ptr, composed, focus,
                     composing, range_start, range_end};
    if (draw_selected_cells(d)) return marks;
    if (sel.cell) {
        draw_cell_text_selection(d);
        return marks;
    }
    const std::vector<KeptSelection> kept = story_selection(d);
    if (!kept.empty()) draw_inverse_selection(d, kept);
    // For an ordinary range this draws nothing, as anchor and focus differ. During a composition
    // the selection is collapsed, so highlight and caret both appear and the caret has to come
    // after the picture.
    draw_story_caret(d);
    return marks;
}

}  // namespace velmora_ui::canvas
