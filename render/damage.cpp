#include "render/damage.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "fonts/fontdb.hpp"
#include "render/text.hpp"

namespace velmora_render::damage {

namespace {

using velmora_doc::Document;
using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Rect;
using ItemList = std::span<const base::Shared<Item>>;
using velmora_compose::FrameText;
using velmora_compose::Line;
using velmora_compose::PlacedGlyph;

ItemList members_of(const Item& item) {
    const velmora_doc::item::Group* g = item.group();
    return g == nullptr ? ItemList() : ItemList(g->items.data(), g->items.size());
}

bool holds_text(const Item& item) { return std::holds_alternative<velmora_doc::item::TextFrame>(item.content); }

// An effect that paints beyond the item's bounds, or a text wrap that moves
// other text.
bool reaches_outside(const Item& item) {
    const velmora_doc::item::Effects& fx = *item.effects;
    return fx.drop_shadow.on || fx.inner_shadow.on || fx.outer_glow.on || fx.inner_glow.on || fx.bevel.on ||
           fx.satin.on || fx.gradient_feather.on || fx.directional_feather.on || fx.feather > 0.0 ||
           item.wrap.mode != velmora_doc::item::WrapMode::None;
}

Rect map_bbox(const Affine& m, const Rect& r) {
    const std::array<velmora_geom::Point, 4> corners{
        m.apply({r.x0, r.y0}), m.apply({r.x1, r.y0}), m.apply({r.x0, r.y1}), m.apply({r.x1, r.y1})};
    Rect out = Rect::from_point(corners[0]);
    for (const auto& p : corners) out = out.union_pt(p);
    return out;
}

Rect painted_bounds_at(const Item& item, std::size_t depth) {
    Rect r = item.bounds();
    if (holds_text(item)) r = r.union_with(map_bbox(item.xf, item.path.bounds().value_or(Rect{})));
    // Groups nest at most kMaxGroupDepth deep; anything deeper is not a document's.
    if (depth <= velmora_doc::item::kMaxGroupDepth) {
        for (const auto& member : members_of(item)) r = r.union_with(map_bbox(item.xf, painted_bounds_at(*member, depth + 1)));
    }
    return r;
}

// Whether the text holds a text-variable marker (U+E100 to U+E1FF, bytes EE 84 80 to EE 87 BF).
bool has_variable_marker(const velmora_doc::story::ChunkedText& text) {
    bool found = false;
    bool after_lead = false;
    text.for_each_piece(0, text.size(), [&](std::string_view piece) {
        for (const char ch : piece) {
            const auto b = static_cast<unsigned char>(ch);
            if (after_lead && b >= 0x84 && b <= 0x87) found = true;
            after_lead = b == 0xEE;
        }
    });
    return found;
}

// The parts of the documents that, changed, change what any spread may show.
bool same_document_parts(const Document& a, const Document& b) {
    if (!a.styles.ptr_eq(b.styles) || !(a.swatches == b.swatches) || !(a.layers == b.layers) ||
        !(a.settings == b.settings) || !(a.sections == b.sections) || !(a.text_variables == b.text_variables) ||
        !(a.footnote_options == b.footnote_options) || !(a.xref_formats == b.xref_formats) ||
        a.spreads.size() != b.spreads.size() || a.parents.size() != b.parents.size()) {
        return false;
    }
    auto pa = a.parents.begin();
    for (auto pb = b.parents.begin(); pb != b.parents.end(); ++pa, ++pb) {
        if (!pa->ptr_eq(*pb)) return false;
    }
    return true;
}

class Collector {
public:
    std::vector<Damage> found;
    std::unordered_set<velmora_doc::ids::StoryId> stories;
    bool unbounded = false;

    void item(std::size_t spread, const Item& it) {
        if (const std::optional<Rect> r = item_area(it)) {
            found.push_back({velmora_doc::edit::SpreadRef::doc(spread), *r});
        } else {
            unbounded = true;
        }
    }
    void text_of(const Item& it) {
        // Most items hold no members: their story, if any, is read in place.
        if (it.group() == nullptr) {
            if (const auto* text = std::get_if<velmora_doc::item::TextFrame>(&it.content)) stories.insert(text->story);
            return;
        }
        for (const auto id : text_stories(it)) stories.insert(id);
    }
    void frame(const Document& document, velmora_doc::ids::ItemId id) {
        if (std::optional<Damage> d = frame_area(document, id)) {
            found.push_back(std::move(*d));
        } else {
            unbounded = true;
        }
    }
};

// Step over one changed spread: changed, added and removed top-level items,
// and every item when the stacking order of the items in both changed.
void compare_spread(Collector& out, std::size_t index, const velmora_doc::page::Spread& a,
                    const velmora_doc::page::Spread& b) {
    // The same records at the same places at both ends changed nothing; an
    // edit of a few items leaves all but the chunks holding them shared, and
    // those are passed over whole.
    const auto same_record = [](const base::Shared<Item>& x, const base::Shared<Item>& y) { return x.ptr_eq(y); };
    const std::size_t head = a.items.common_prefix(b.items, same_record);
    const std::size_t tail = std::min(a.items.common_suffix(b.items, same_record),
                                      std::min(a.items.size(), b.items.size()) - head);
    const auto a_first = a.items.at(head);
    const auto a_last = a.items.at(a.items.size() - tail);
    const auto b_first = b.items.at(head);
    const auto b_last = b.items.at(b.items.size() - tail);
    // The usual edit keeps the items and their order: then each place holds
    // the same item in both, and only the records no longer shared differ.
    const bool same_order = a_last - a_first == b_last - b_first &&
                            std::equal(a_first, a_last, b_first,
                                       [](const auto& x, const auto& y) { return x.ptr_eq(y) || x->id == y->id; });
    if (same_order) {
        for (auto x = a_first, y = b_first; x != a_last; ++x, ++y) {
            if (x->ptr_eq(*y)) continue;
            out.item(index, **x);
            out.item(index, **y);
            out.text_of(**x);
            out.text_of(**y);
        }
        return;
    }
    std::unordered_map<velmora_doc::ids::ItemId, const base::Shared<Item>*> old_items;
    old_items.reserve(static_cast<std::size_t>(a_last - a_first));
    for (auto it = a_first; it != a_last; ++it) old_items.emplace((*it)->id, &*it);
    std::unordered_set<velmora_doc::ids::ItemId> new_ids;
    new_ids.reserve(static_cast<std::size_t>(b_last - b_first));
    std::vector<velmora_doc::ids::ItemId> new_order;
    for (auto at = b_first; at != b_last; ++at) {
        const base::Shared<Item>& it = *at;
        new_ids.insert(it->id);
        const auto found = old_items.find(it->id);
        if (found == old_items.end()) {
            out.item(index, *it);
            out.text_of(*it);
            continue;
        }
        new_order.push_back(it->id);
        if (found->second->ptr_eq(it)) continue;
        out.item(index, **found->second);
        out.item(index, *it);
        out.text_of(**found->second);
        out.text_of(*it);
    }
    std::vector<velmora_doc::ids::ItemId> old_order;
    for (auto at = a_first; at != a_last; ++at) {
        const base::Shared<Item>& it = *at;
        if (new_ids.contains(it->id)) {
            old_order.push_back(it->id);
        } else {
            out.item(index, *it);
            out.text_of(*it);
        }
    }
    if (old_order != new_order) {
        for (const auto& it : b.items) out.item(index, *it);
    }
}

// Whether two composed lines paint alike: every field drawn from equal, the
// glyphs' offsets read from each line's start (a line moved by an edit before
// it reads other offsets for the same text).
bool damage_same_line(const Line& a, const Line& b) {
    if (!(a.baseline == b.baseline && a.x0 == b.x0 && a.x1 == b.x1 && a.ascent == b.ascent &&
          a.descent == b.descent && a.text_end_x == b.text_end_x) ||
        a.hj_level != b.hj_level || a.keep_violation != b.keep_violation || a.hyphenated != b.hyphenated ||
        a.glyphs.size() != b.glyphs.size() || a.drop_cap.has_value() != b.drop_cap.has_value())
        return false;
    if (a.drop_cap && !(a.drop_cap->rect == b.drop_cap->rect && a.drop_cap->baseline == b.drop_cap->baseline &&
                        a.drop_cap->end - a.start == b.drop_cap->end - b.start))
        return false;
    // Glyphs shared with the line before (a line of a paragraph the edit left alone, its offsets moved) differ
    // from it, if at all, in every cluster offset alike: the first glyph answers for them all.
    const std::size_t compared = a.glyphs.shares(b.glyphs) ? std::min<std::size_t>(a.glyphs.size(), 1) : a.glyphs.size();
    for (std::size_t k = 0; k < compared; ++k) {
        PlacedGlyph x = a.glyphs[k];
        PlacedGlyph y = b.glyphs[k];
        x.cluster -= static_cast<std::uint32_t>(a.start);
        y.cluster -= static_cast<std::uint32_t>(b.start);
        if (!(x == y)) return false;
    }
    return true;
}

// Everything a composed line can paint, in its frame's composition space: its
// glyphs' outlines and bars, the line box with the view's highlights and
// markers around it, and its drop cap.
Rect damage_line_area(const velmora_compose::ComposedStory& story, const Line& line, bool vertical) {
    // A note pin stands max(ascent, 4) above the baseline and a quarter of that to each side.
    const double pin = std::max(line.ascent, 4.0);
    Rect r{std::min(line.x0, line.text_end_x) - pin / 4, line.baseline - pin,
           std::max(line.x1, line.text_end_x) + pin / 4, line.baseline + std::max(line.descent, 0.0)};
    for (const PlacedGlyph& g : line.glyphs) {
        r.x0 = std::min(r.x0, g.x - pin / 4);
        r.x1 = std::max(r.x1, g.x + std::max(g.advance, 0.0) + pin / 4);
    }
    if (line.drop_cap) r = r.union_with(line.drop_cap->rect);
    const text::LineGlyphs painted =
        text::build_line(velmora_fonts::fontdb::FontDb::global(), story, line, vertical);
    if (painted.bounds) r = r.union_with(*painted.bounds);
    return r.inflate(kItemPad);
}

struct FrameLines {
    std::vector<Rect> before;
    std::vector<Rect> after;
    bool whole = false;  // something changed whose area is not bounded here
};

// Everything a placed table cell can paint, in its frame's composition space:
// its fill and graphic within the cell box, and the lines and decorations of
// its text, which may stand outside it; none when its text holds tables,
// notes or anchored objects of its own.
std::optional<Rect> damage_cell_area(const velmora_compose::table::PlacedCell& cell) {
    Rect r = cell.cell_box.union_with(cell.content_box);
    if (cell.story && !cell.story->frames.empty()) {
        const FrameText& text = cell.story->frames.front();
        if (!text.tables.empty() || !text.notes.empty() || !text.objects.empty()) return std::nullopt;
        const Affine to_frame = Affine::translate(cell.text_origin);
        for (const Line& line : text.lines)
            r = r.union_with(to_frame.transform_rect_bbox(damage_line_area(*cell.story, line, text.vertical)));
        for (const auto& d : text.decos) r = r.union_with(to_frame.transform_rect_bbox(d.rect));
    }
    return r.inflate(kItemPad);
}

std::optional<Rect> damage_stroke_area(const velmora_compose::table::StrokeSeg& seg) {
    const double reach = std::isfinite(seg.weight) ? std::max(seg.weight, 0.0) : 0.0;
    return Rect{std::min(seg.x0, seg.x1), std::min(seg.y0, seg.y1), std::max(seg.x0, seg.x1), std::max(seg.y0, seg.y1)}
        .inflate(reach + kItemPad);
}

// More differing cells or strokes than this in one frame (rows inserted or
// deleted above them move them all) damage the whole frame: measuring each
// would cost more than drawing it.
inline constexpr std::size_t kMostChangedParts = 48;

// More differing lines than this and than half of a frame's lines damage the
// whole frame.
inline constexpr std::size_t kMostChangedLines = 8;

// Whether two placed cells (stroke segments) paint alike, the cheap fields read first.
bool damage_same_part(const velmora_compose::table::PlacedCell& a, const velmora_compose::table::PlacedCell& b) {
    return a.cell_box == b.cell_box && a.text_origin == b.text_origin && a.content_box == b.content_box && a == b;
}
bool damage_same_part(const velmora_compose::table::StrokeSeg& a, const velmora_compose::table::StrokeSeg& b) {
    return a == b;
}

// The areas of two lists that differ at the same place (an item only one list
// has counts as differing); nothing when both hold the very same list, and
// the whole frame when more than kMostChangedParts differ.
template <class List, class Area>
void damage_changed_items(FrameLines& out, const List& a, const List& b, Area&& area) {
    if (a.shares(b) || out.whole) return;
    const std::size_t n = std::max(a.size(), b.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < n; ++i) {
        if (i < a.size() && i < b.size() && damage_same_part(a[i], b[i])) continue;
        if (changed.size() == kMostChangedParts) {
            out.whole = true;
            return;
        }
        changed.push_back(i);
    }
    for (const std::size_t i : changed) {
        for (const auto* list : {&a, &b}) {
            if (i >= list->size()) continue;
            const std::optional<Rect> r = area((*list)[i]);
            if (!r) {
                out.whole = true;
                return;
            }
            (list == &a ? out.before : out.after).push_back(*r);
        }
    }
}

// The areas of two fragments' cells that differ at the same place, as
// damage_changed_items finds them, read row by row while the rows at the same
// place hold as many cells: a row showing the very same cells at the same
// place paints alike unread, and one at another index, or set relative to
// another top, differs in every cell without reading them.
void damage_changed_cells(FrameLines& out, const velmora_compose::table::FragCells& a,
                          const velmora_compose::table::FragCells& b) {
    if (a.shares(b) || out.whole) return;
    // (row, cell) of a and of b; a row past the end for a cell only the other list has.
    std::vector<std::pair<std::size_t, std::size_t>> changed;
    const auto& ra = a.rows();
    const auto& rb = b.rows();
    const bool same_left = a.left() == b.left();
    const auto note = [&](std::size_t r, std::size_t k) {
        if (changed.size() == kMostChangedParts) {
            out.whole = true;
            return false;
        }
        changed.emplace_back(r, k);
        return true;
    };
    std::size_t r = 0;
    for (; r < ra.size() && r < rb.size(); ++r) {
        const auto& x = ra[r];
        const auto& y = rb[r];
        const std::size_t n = x.cells->size();
        if (n != y.cells->size()) break;
        if (same_left && x.same(y)) continue;
        const bool moved = x.row != y.row || (x.top != y.top && x.cells->relative && y.cells->relative);
        for (std::size_t k = 0; k < n; ++k) {
            if (!moved && damage_same_part(a.cell(r, k), b.cell(r, k))) continue;
            if (!note(r, k)) return;
        }
    }
    std::vector<velmora_compose::table::PlacedCell> from_a;
    std::vector<velmora_compose::table::PlacedCell> from_b;
    for (const auto& [row, k] : changed) {
        from_a.push_back(a.cell(row, k));
        from_b.push_back(b.cell(row, k));
    }
    // The rest cell by cell, from the same cell of both.
    auto i = a.from_row(r);
    auto j = b.from_row(r);
    while (i != a.end() || j != b.end()) {
        std::optional<velmora_compose::table::PlacedCell> x;
        std::optional<velmora_compose::table::PlacedCell> y;
        if (i != a.end()) x = *i++;
        if (j != b.end()) y = *j++;
        if (x && y && damage_same_part(*x, *y)) continue;
        if (changed.size() == kMostChangedParts) {
            out.whole = true;
            return;
        }
        changed.emplace_back(0, 0);
        if (x) from_a.push_back(std::move(*x));
        if (y) from_b.push_back(std::move(*y));
    }
    for (const auto* list : {&from_a, &from_b}) {
        for (const auto& cell : *list) {
            const std::optional<Rect> area = damage_cell_area(cell);
            if (!area) {
                out.whole = true;
                return;
            }
            (list == &from_a ? out.before : out.after).push_back(*area);
        }
    }
}

// The areas of one frame's composed text that paint differently between two
// compositions, in the frame's composition space: the lines that differ at the
// same place in the frame's order (a line only one of them has counts as
// differing), the decorations, and the table cells and grid strokes that
// differ at the same place in their fragments. None when the frame holds
// notes or anchored objects, or its fragments are others, which are redrawn whole.
std::optional<FrameLines> damage_changed_lines(const velmora_compose::ComposedStory& old_story, const FrameText& a,
                                               const velmora_compose::ComposedStory& new_story, const FrameText& b) {
    const auto busy = [](const FrameText& t) { return !t.notes.empty() || !t.objects.empty(); };
    if (busy(a) || busy(b) || a.vertical != b.vertical || a.tables.size() != b.tables.size()) return std::nullopt;
    FrameLines out;
    // Only a fragment's cells and strokes paint; its box and place do not.
    for (std::size_t t = 0; t < a.tables.size(); ++t) {
        const auto& x = a.tables[t];
        const auto& y = b.tables[t];
        damage_changed_cells(out, x.cells, y.cells);
        damage_changed_items(out, x.strokes, y.strokes, damage_stroke_area);
    }
    if (out.whole) return std::nullopt;
    // The same lines read with other offsets paint alike.
    if (!b.lines.offsets_moved_from(a.lines)) {
        const std::size_t n = std::max(a.lines.size(), b.lines.size());
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < n; ++i) {
            if (i < a.lines.size() && i < b.lines.size() && damage_same_line(a.lines[i], b.lines[i])) continue;
            changed.push_back(i);
        }
        // A line added or taken out before a frame moves every line of it:
        // measuring each line's outlines would cost more than drawing it.
        if (changed.size() > std::max(kMostChangedLines, n / 2)) return std::nullopt;
        for (const std::size_t i : changed) {
            if (i < a.lines.size()) out.before.push_back(damage_line_area(old_story, a.lines[i], a.vertical));
            if (i < b.lines.size()) out.after.push_back(damage_line_area(new_story, b.lines[i], b.vertical));
        }
    }
    const auto deco_area = [](const velmora_compose::Deco& d) { return d.rect.inflate(kItemPad); };
    if (a.decos.size() != b.decos.size()) {
        for (const auto& d : a.decos) out.before.push_back(deco_area(d));
        for (const auto& d : b.decos) out.after.push_back(deco_area(d));
    } else {
        for (std::size_t i = 0; i < a.decos.size(); ++i) {
            if (a.decos[i] == b.decos[i]) continue;
            out.before.push_back(deco_area(a.decos[i]));
            out.after.push_back(deco_area(b.decos[i]));
        }
    }
    return out;
}

// Whether a frame's composed text paints as it did: the same lines, perhaps
// read with other offsets, and the same decorations, with no table
// fragments, notes or anchored objects (`damage_changed_lines` finds no area
// of it then).
bool damage_paints_alike(const FrameText& a, const FrameText& b) {
    const auto plain = [](const FrameText& t) { return t.notes.empty() && t.objects.empty() && t.tables.empty(); };
    if (!plain(a) || !plain(b) || a.vertical != b.vertical || !b.lines.offsets_moved_from(a.lines)) return false;
    return std::equal(a.decos.begin(), a.decos.end(), b.decos.begin(), b.decos.end());
}

// Areas of a text frame's composition space, as damage of the spread showing
// the frame; the whole frame when its text is not set in lines of that space.
void damage_text(Collector& out, const Document& document, velmora_doc::ids::ItemId frame,
                 const std::vector<Rect>& areas) {
    if (areas.empty()) return;
    const std::optional<velmora_doc::edit::ItemLoc> loc = document.find(frame);
    if (!loc) return;
    const Item* item = document.item(frame);
    const auto* text = item == nullptr ? nullptr : std::get_if<velmora_doc::item::TextFrame>(&item->content);
    if (text == nullptr || text->options.path || loc->path.empty()) {
        out.frame(document, frame);
        return;
    }
    const Affine to_spread = document.parent_xf(*loc) * document.text_xf(*item);
    for (const Rect& r : areas) out.found.push_back({loc->spread, to_spread.transform_rect_bbox(r)});
}

// The padded area of a text frame at `loc` in `document` (see frame_area).
std::optional<Damage> frame_area_at(const Document& document, const velmora_doc::edit::ItemLoc& loc) {
    if (loc.path.empty()) return std::nullopt;
    const velmora_doc::page::Spread* spread = document.spread(loc.spread);
    if (spread == nullptr) return std::nullopt;
    const Item* found = velmora_doc::page::item_on_path(*spread, std::span<const std::size_t>(loc.path));
    if (found == nullptr) return std::nullopt;
    const Rect r = map_bbox(document.parent_xf(loc), painted_bounds(*found));
    const double grow_x = kFramePad + kFrameShare * std::max(r.width(), r.height());
    return Damage{loc.spread, {r.x0 - grow_x, r.y0 - kFramePad, r.x1 + grow_x, r.y1 + kFramePad}};
}

// Whether a changed frame's damage could show: its area in either document
// does, or one of them cannot bound it (the frame is not placed on a
// document spread), which the comparison then answers as before. An edit of
// text leaves the spreads shared between the versions: a frame at the same
// place of the same spread has the same area in both, found once (a
// keystroke at a long thread's start asks this of every later frame).
bool damage_may_show(const Document& a, const Document& b, velmora_doc::ids::ItemId frame, const Shown& shown) {
    const std::optional<velmora_doc::edit::ItemLoc> in_a = a.find(frame);
    const std::optional<velmora_doc::edit::ItemLoc> in_b = b.find(frame);
    const auto shows = [&](const Document& document, const velmora_doc::edit::ItemLoc& loc) {
        const std::optional<Damage> area = frame_area_at(document, loc);
        return !area || area->spread.is_parent() || shown(*area);
    };
    if (in_a && shows(a, *in_a)) return true;
    if (!in_b) return false;
    if (in_a && *in_a == *in_b && a.spread(in_a->spread) == b.spread(in_b->spread)) return false;
    return shows(b, *in_b);
}

// The changed frames of a story composed twice: the lines that differ where
// both compositions set the frame in lines, else the whole frame.
void damage_frames(Collector& out, const Document& a, const Document& b,
                   const velmora_compose::ComposedStory& before, const velmora_compose::ComposedStory& after,
                   const std::vector<velmora_doc::ids::ItemId>& changed, const Shown& shown) {
    if (changed.empty()) return;
    const bool same_styles = before.styles == after.styles;
    // A keystroke changes a frame or two of a long thread: those are looked for along the frames, and the
    // frames are indexed only for many (and once one of them is compared: a keystroke at a long thread's
    // start moves every later frame's lines, of which a view shows one or two).
    constexpr std::size_t kIndexedFrom = 16;
    std::unordered_map<velmora_doc::ids::ItemId, const FrameText*> old_frames;
    std::unordered_map<velmora_doc::ids::ItemId, const FrameText*> new_frames;
    bool indexed = false;
    const auto frame_of = [&](const velmora_compose::ComposedStory& story,
                              const std::unordered_map<velmora_doc::ids::ItemId, const FrameText*>& index,
                              velmora_doc::ids::ItemId id) -> const FrameText* {
        if (!same_styles) return nullptr;
        if (changed.size() >= kIndexedFrom) {
            if (!std::exchange(indexed, true)) {
                old_frames.reserve(before.frames.size());
                new_frames.reserve(after.frames.size());
                for (const FrameText& f : before.frames) old_frames.emplace(f.item, &f);
                for (const FrameText& f : after.frames) new_frames.emplace(f.item, &f);
            }
            const auto found = index.find(id);
            return found != index.end() ? found->second : nullptr;
        }
        // The first frame of that id, as the index keeps it.
        for (const FrameText& f : story.frames)
            if (f.item == id) return &f;
        return nullptr;
    };
    for (const auto frame : changed) {
        const FrameText* fa = frame_of(before, old_frames, frame);
        const FrameText* fb = frame_of(after, new_frames, frame);
        // Looked at before where the frame stands: a keystroke early in a long thread moves the
        // offsets of every later frame's lines, which paint as they did.
        if (fa != nullptr && fb != nullptr && damage_paints_alike(*fa, *fb)) continue;
        if (shown && !damage_may_show(a, b, frame, shown)) continue;
        std::optional<FrameLines> lines;
        if (fa != nullptr && fb != nullptr) lines = damage_changed_lines(before, *fa, after, *fb);
        if (lines) {
            damage_text(out, a, frame, lines->before);
            damage_text(out, b, frame, lines->after);
        } else {
            if (a.find(frame)) out.frame(a, frame);
            if (b.find(frame)) out.frame(b, frame);
        }
    }
}

void damage_thread(Collector& out, const Document& document, const velmora_doc::story::Story* story) {
    if (story == nullptr) return;
    for (const auto frame : story->frames) out.frame(document, frame);
}

}  // namespace

std::optional<Rect> item_area(const Item& item) {
    std::vector<const Item*> todo;
    if (item.group() == nullptr) {
        if (reaches_outside(item)) return std::nullopt;
    } else {
        todo.push_back(&item);
    }
    while (!todo.empty()) {
        const Item* it = todo.back();
        todo.pop_back();
        if (reaches_outside(*it)) return std::nullopt;
        for (const auto& member : members_of(*it)) todo.push_back(&*member);
    }
    double p = std::max(item.stroke->weight, 0.0);
    if (item.stroke->start != velmora_doc::item::Arrowhead::None || item.stroke->end != velmora_doc::item::Arrowhead::None) {
        p = std::max(item.stroke->weight, 0.5) * 5.5;
    }
    p += kItemPad;
    if (holds_text(item)) p += kTextPad;
    return painted_bounds(item).inflate(p);
}

Rect painted_bounds(const Item& item) { return painted_bounds_at(item, 0); }

std::optional<Damage> frame_area(const Document& document, velmora_doc::ids::ItemId frame) {
    const std::optional<velmora_doc::edit::ItemLoc> loc = document.find(frame);
    if (!loc) return std::nullopt;
    return frame_area_at(document, *loc);
}

std::vector<velmora_doc::ids::StoryId> text_stories(const Item& item) {
    std::vector<velmora_doc::ids::StoryId> out;
    // Depth first, in member order: members are pushed in reverse.
    std::vector<const Item*> todo{&item};
    while (!todo.empty()) {
        const Item* it = todo.back();
        todo.pop_back();
        if (const auto* text = std::get_if<velmora_doc::item::TextFrame>(&it->content)) out.push_back(text->story);
        const ItemList members = members_of(*it);
        for (auto m = members.rbegin(); m != members.rend(); ++m) todo.push_back(&**m);
    }
    return out;
}

std::optional<std::vector<Damage>> damage_with(const base::Shared<Document>& old_doc,
                                               const base::Shared<Document>& new_doc, Compositions* cache,
                                               const Shown& shown) {
    if (old_doc.ptr_eq(new_doc)) return std::vector<Damage>{};
    const Document& a = *old_doc;
    const Document& b = *new_doc;
    if (!same_document_parts(a, b)) return std::nullopt;

    Collector out;
    auto sa = a.spreads.begin();
    std::size_t index = 0;
    for (auto sb = b.spreads.begin(); sb != b.spreads.end(); ++sa, ++sb, ++index) {
        if (sa->ptr_eq(*sb)) continue;
        if ((*sa)->pages != (*sb)->pages) return std::nullopt;
        compare_spread(out, index, **sa, **sb);
        if (out.unbounded) return std::nullopt;
    }

    // Stories of either version, each once, in ascending order.
    bool added_or_removed = false;
    auto ia = a.stories.begin();
    auto ib = b.stories.begin();
    while (ia != a.stories.end() || ib != b.stories.end()) {
        const velmora_doc::story::Story* sa_story = nullptr;
        const velmora_doc::story::Story* sb_story = nullptr;
        velmora_doc::ids::StoryId id = 0;
        bool same = false;
        if (ib == b.stories.end() || (ia != a.stories.end() && ia->id < ib->id)) {
            id = ia->id;
            sa_story = &*ia->value;
            ++ia;
        } else if (ia == a.stories.end() || ib->id < ia->id) {
            id = ib->id;
            sb_story = &*ib->value;
            ++ib;
        } else {
            id = ia->id;
            sa_story = &*ia->value;
            sb_story = &*ib->value;
            same = ia->value.ptr_eq(ib->value);
            ++ia;
            ++ib;
        }
        if (same && !out.stories.contains(id)) continue;
        if (sa_story == nullptr || sb_story == nullptr) added_or_removed = true;
        const std::size_t notes_a = sa_story == nullptr ? 0 : sa_story->notes.size();
        const std::size_t notes_b = sb_story == nullptr ? 0 : sb_story->notes.size();
        if (notes_a != notes_b) return std::nullopt;

        std::shared_ptr<const ComposedStory> before;
        if (sa_story != nullptr && sb_story != nullptr && cache != nullptr) before = cache->composed_for(a, id);
        if (before) {
            const std::shared_ptr<const ComposedStory> after = cache->get(b, id, std::nullopt);
            if (after) {
                damage_frames(out, a, b, *before, *after, cache->changed_frames(*before, *after), shown);
            } else {
                damage_thread(out, a, sa_story);
                damage_thread(out, b, sb_story);
            }
        } else {
            damage_thread(out, a, sa_story);
            damage_thread(out, b, sb_story);
        }
        if (out.unbounded) return std::nullopt;
    }

    if (added_or_removed) {
        for (const auto& entry : b.stories) {
            const velmora_doc::story::Story& s = *entry.value;
            if (s.xrefs.size() > 0 || has_variable_marker(s.text) || (b.toc && b.toc->story == entry.id)) {
                return std::nullopt;
            }
        }
    }
    for (const Damage& d : out.found) {
        if (d.spread.is_parent()) return std::nullopt;
    }
    return std::move(out.found);
}

}  // namespace velmora_render::damage
