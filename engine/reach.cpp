#include "engine/reach.hpp"

#include "doc/document/changes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora_engine::reach {

std::expected<void, std::string> in_range(double value, const Range& range) {
    if (value >= range.low && value <= range.high) return {};
    return std::unexpected(fmt::format("{} out of range ({} to {} {})", range.what, range.low, range.high, range.unit));
}

std::expected<void, std::string> char_attrs_fit(const velmora_doc::attrs::CharAttrs& attrs) {
    const std::optional<double> leading = attrs.leading ? attrs.leading->fixed() : std::nullopt;
    const std::pair<const std::optional<double>*, const Range*> numbers[] = {
        {&attrs.size, &kTextSize},    {&leading, &kLeading},
        {&attrs.tracking, &kTracking}, {&attrs.h_scale, &kTextScale},
        {&attrs.v_scale, &kTextScale}, {&attrs.baseline_shift, &kBaselineShift},
        {&attrs.skew, &kSkew},         {&attrs.stroke_weight, &kStrokeWeight}};
    for (const auto& [value, range] : numbers) {
        if (*value) {
            if (auto fits = in_range(**value, *range); !fits) return fits;
        }
    }
    for (const auto& [text, what] : {std::pair{&attrs.ruby, "ruby"}, std::pair{&attrs.kenten_character, "kenten"}}) {
        if (*text && (*text)->size() > kLongestAttributeText) {
            return std::unexpected(
                fmt::format("{} text too long ({} bytes, at most {})", what, (*text)->size(), kLongestAttributeText));
        }
    }
    return {};
}

std::expected<void, std::string> dashes_fit(const std::vector<double>& pattern) {
    for (const double length : pattern) {
        if (auto fits = in_range(length, kDashLength); !fits) return fits;
    }
    return {};
}

std::expected<void, std::string> para_attrs_fit(const velmora_doc::attrs::ParaAttrs& attrs) {
    if (attrs.tabs) {
        for (const auto& tab : *attrs.tabs) {
            if (auto fits = in_range(tab.position, kTabPosition); !fits) return fits;
        }
    }
    return {};
}

namespace {

using velmora_doc::page::Page;
using velmora_doc::page::Spread;

std::unexpected<std::string> out_of_reach() { return std::unexpected(std::string(kCoordinateOutOfRange)); }

bool all_within(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return within(v); });
}

std::expected<void, std::string> check_page(const Page& page) {
    if (!velmora_doc::build::page_side_fits(page.width) || !velmora_doc::build::page_side_fits(page.height)) {
        return std::unexpected(std::string(velmora_doc::build::kPageSizeOutOfRange));
    }
    const auto& m = page.margins;
    if (!all_within({page.x, m.top, m.bottom, m.inside, m.outside, page.columns.gutter})) return out_of_reach();
    for (const auto& guide : page.guides) {
        if (!within(guide.position)) return out_of_reach();
    }
    return {};
}

// The lengths and angles of the effects: drawing works out blur radii and
// offsets from them, and at the end of the double range those are infinite.
bool effects_within(const velmora_doc::item::Effects& e) {
    const auto& d = e.drop_shadow;
    const auto& is = e.inner_shadow;
    const auto& w = e.directional_feather.widths;
    if (!all_within({d.angle, d.distance, d.size, d.spread, is.angle, is.distance, is.size, is.choke,
                     e.outer_glow.size, e.outer_glow.spread, e.inner_glow.size, e.inner_glow.choke,
                     e.gradient_feather.angle, w[0], w[1], w[2], w[3], e.bevel.size, e.bevel.depth, e.bevel.angle,
                     e.satin.angle, e.satin.distance, e.satin.size, e.feather})) {
        return false;
    }
    const auto& v = e.gradient_feather.vector;
    return !v || all_within({(*v)[0], (*v)[1], (*v)[2], (*v)[3]});
}

// The numbers of an item that drawing and export take as they are, each
// checked against its range: the first one outside names itself.
std::expected<void, std::string> appearance_fits(const velmora_doc::item::Item& item) {
    const auto& stroke = *item.stroke;
    if (auto fits = in_range(stroke.weight, kStrokeWeight); !fits) return fits;
    if (auto fits = in_range(stroke.miter_limit, kMiterLimit); !fits) return fits;
    if (const auto* dashed = stroke.type.get_if<velmora_doc::item::StrokeType::Dashed>()) {
        if (auto fits = dashes_fit(dashed->pattern); !fits) return fits;
    }
    for (const auto& corner : item.corners.corners) {
        if (auto fits = in_range(corner.size, kCornerSize); !fits) return fits;
    }
    if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item.content)) {
        const auto& o = frame->options;
        for (const double length : {o.gutter, o.column_width, o.inset[0], o.inset[1], o.inset[2], o.inset[3]}) {
            if (auto fits = in_range(length, kFrameSpacing); !fits) return fits;
        }
    }
    for (const double offset : item.wrap.offsets) {
        if (auto fits = in_range(offset, kWrapOffset); !fits) return fits;
    }
    if (item.form_field) {
        if (auto fits = in_range((*item.form_field)->font_size, kFieldTextSize); !fits) return fits;
    }
    const auto& e = *item.effects;
    for (const double size : {e.drop_shadow.size, e.inner_shadow.size, e.outer_glow.size, e.inner_glow.size,
                              e.bevel.size, e.satin.size, e.feather}) {
        if (auto fits = in_range(size, kEffectSize); !fits) return fits;
    }
    return {};
}

// A gradient's angle and its two points, where the paint gives them.
template <class Paint>
bool gradient_within(const Paint& paint) {
    if (paint.gradient_angle && !within(*paint.gradient_angle)) return false;
    const auto& v = paint.gradient_vector;
    return !v || all_within({(*v)[0], (*v)[1], (*v)[2], (*v)[3]});
}

// An item's own numbers that drawing multiplies out, apart from its bounds:
// its transform and its outline's own box `own` (the bounds alone miss an
// outline that lies far out and a transform that maps it back, or that holds
// the point it scales about while its factors grow past reach), its effects,
// gradients and a placed graphic's own transform and crop within its frame.
bool shape_within(const velmora_doc::item::Item& each, const velmora_geom::Rect& own) {
    const auto& c = each.xf.c;
    if (!all_within({c[0], c[1], c[2], c[3], c[4], c[5], own.x0, own.y0, own.x1, own.y1})) return false;
    if (!effects_within(*each.effects) || !gradient_within(*each.fill) || !gradient_within(*each.stroke)) return false;
    if (const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&each.content)) {
        const auto& g = graphic->xf.c;
        const auto& crop = graphic->crop;
        if (!all_within({g[0], g[1], g[2], g[3], g[4], g[5], crop[0], crop[1], crop[2], crop[3]})) return false;
    }
    return true;
}

std::expected<void, std::string> item_fits(const velmora_doc::item::Item& item) {
    if (item.group() == nullptr) {
        const velmora_geom::Rect own = item.path.bounds().value_or(velmora_geom::Rect{});
        if (!shape_within(item, own)) return out_of_reach();
        // The outline's own box mapped holds the outline's mapped bounds: when
        // it lies within reach so do they, and the exact bounds (the costlier
        // part of a moved frame's check) are worked out only when it does not.
        const velmora_geom::Rect box = item.xf.transform_rect_bbox(own);
        if (!all_within({box.x0, box.y0, box.x1, box.y1})) {
            const velmora_geom::Rect b = item.bounds();
            if (!all_within({b.x0, b.y0, b.x1, b.y1})) return out_of_reach();
        }
        return appearance_fits(item);
    }
    const velmora_geom::Rect b = item.bounds();
    if (!all_within({b.x0, b.y0, b.x1, b.y1})) return out_of_reach();
    std::expected<void, std::string> fits;
    item.walk([&](const velmora_doc::item::Item& each) {
        if (!fits) return;
        if (!shape_within(each, each.path.bounds().value_or(velmora_geom::Rect{}))) {
            fits = out_of_reach();
            return;
        }
        fits = appearance_fits(each);
    });
    return fits;
}

using velmora_doc::changes::ItemList;
using velmora_doc::changes::Parting;
using velmora_doc::changes::parting;

// The spread's pages unless the same page stood at the same place before,
// its items unless `before` holds the very same item: a value read from a
// file is the reader's business, and editing elsewhere never trips on it.
std::expected<void, std::string> check_spread(const Spread* before, const Spread& after) {
    for (std::size_t i = 0; i < after.pages.size(); ++i) {
        if (before && i < before->pages.size() && before->pages[i] == after.pages[i]) continue;
        if (auto fits = check_page(after.pages[i]); !fits) return fits;
    }
    // Only the items between the very same ones at the front and at the back
    // may be new; of those, the ones that stood between them before are not.
    const ItemList none;
    const Parting part = parting(before ? before->items : none, after.items);
    // The records that stood between them before, by address (made when the
    // first item differs from the one that stood at its place: an edit of
    // every item of a page makes them all).
    std::optional<std::vector<const velmora_doc::item::Item*>> kept;
    auto at = after.items.at(part.first);
    auto was = before ? before->items.at(part.first) : none.end();
    for (std::size_t i = part.first; i < part.after_end; ++i, ++at) {
        const velmora_doc::item::Item& item = at->get();
        const velmora_doc::item::Item* old = before && i < part.before_end ? &was->get() : nullptr;
        if (old) ++was;
        if (old == &item) continue;
        // A new record of the item that stood here (an edit in place: moved, painted, reshaped) is
        // checked at once; ids are unique, so it is none of the records that stood elsewhere.
        if (old && old->id == item.id) {
            if (auto fits = item_fits(item); !fits) return fits;
            continue;
        }
        if (before && !kept) {
            kept.emplace();
            kept->reserve(part.before_end - part.first);
            for (auto k = before->items.at(part.first); k.index() < part.before_end; ++k) kept->push_back(&k->get());
            if (!std::ranges::is_sorted(*kept, std::less<>())) std::ranges::sort(*kept, std::less<>());
        }
        if (kept && std::ranges::binary_search(*kept, &item, std::less<>())) continue;
        if (auto fits = item_fits(item); !fits) return fits;
    }
    return {};
}

std::expected<void, std::string> check_list(const velmora_doc::SpreadList* before,
                                            const velmora_doc::SpreadList& after) {
    // Most edits keep every spread but one where it was; the set of the
    // spreads before is made only when one moved.
    std::optional<std::unordered_set<const Spread*>> kept;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const Spread& spread = after[i].get();
        if (before && i < before->size() && &(*before)[i].get() == &spread) continue;
        if (before && !kept) {
            kept.emplace();
            for (const auto& old : *before) kept->insert(&old.get());
        }
        if (kept && kept->contains(&spread)) continue;
        // The spread it replaced, when one with its id stood at the same place.
        const Spread* old = nullptr;
        if (before && i < before->size() && (*before)[i]->id == spread.id) old = &(*before)[i].get();
        if (auto fits = check_spread(old, spread); !fits) return fits;
    }
    return {};
}

std::expected<void, std::string> check_settings(const velmora_doc::DocSettings& s) {
    if (!velmora_doc::build::page_side_fits(s.page_width) || !velmora_doc::build::page_side_fits(s.page_height)) {
        return std::unexpected(std::string(velmora_doc::build::kPageSizeOutOfRange));
    }
    for (const double v : s.bleed) {
        if (!within(v)) return out_of_reach();
    }
    for (const double v : s.slug) {
        if (!within(v)) return out_of_reach();
    }
    if (!all_within({s.pasteboard[0], s.pasteboard[1]})) return out_of_reach();
    return {};
}

std::expected<void, std::string> check_note_options(const velmora_doc::notes::FootnoteOptions& o) {
    for (const double v : {o.space_before, o.space_between, o.first_baseline_min, o.rule.width, o.rule.offset,
                           o.rule.left_indent}) {
        if (auto fits = in_range(v, kNoteSpace); !fits) return fits;
    }
    return in_range(o.rule.weight, kStrokeWeight);
}

bool same_items(const velmora_doc::SpreadList& a, const velmora_doc::SpreadList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].ptr_eq(b[i])) continue;
        const Parting part = parting(a[i]->items, b[i]->items);
        if (part.first != part.after_end || part.first != part.before_end) return false;
    }
    return true;
}

// Whether two items, and the members of their groups, have the same ids in
// the same trees, each text frame of the same story: all that the document's
// consistency check reads of items.
bool same_skeleton(const base::Shared<velmora_doc::item::Item>& a, const base::Shared<velmora_doc::item::Item>& b) {
    using velmora_doc::item::TextFrame;
    if (a.ptr_eq(b)) return true;
    const velmora_doc::item::Item& x = *a;
    const velmora_doc::item::Item& y = *b;
    if (x.id != y.id) return false;
    const auto* x_frame = std::get_if<TextFrame>(&x.content);
    const auto* y_frame = std::get_if<TextFrame>(&y.content);
    if ((x_frame == nullptr) != (y_frame == nullptr) || (x_frame && x_frame->story != y_frame->story)) return false;
    const auto* x_group = x.group();
    const auto* y_group = y.group();
    if ((x_group == nullptr) != (y_group == nullptr)) return false;
    if (x_group) {
        const auto& xs = x_group->items;
        const auto& ys = y_group->items;
        if (xs.size() != ys.size()) return false;
        for (std::size_t k = 0; k < xs.size(); ++k) {
            if (!same_skeleton(xs[k], ys[k])) return false;
        }
    }
    return true;
}

// The same of two spreads' item lists, looking only between the very same
// items at the front and at the back.
bool same_skeleton(const ItemList& a, const ItemList& b) {
    if (a.size() != b.size()) return false;
    const Parting part = parting(a, b);
    for (auto x = a.at(part.first), y = b.at(part.first); x.index() < part.after_end; ++x, ++y) {
        if (!same_skeleton(*x, *y)) return false;
    }
    return true;
}

bool same_page_sizes(const Spread& a, const Spread& b) {
    return std::ranges::equal(a.pages, b.pages, [](const Page& x, const Page& y) {
        return x.id == y.id && x.width == y.width && x.height == y.height;
    });
}

// Whether the page size and the styles, which the consistency check reads, are the same.
bool same_page_size_and_styles(const Document& before, const Document& after) {
    return before.settings.page_width == after.settings.page_width &&
           before.settings.page_height == after.settings.page_height && before.styles.ptr_eq(after.styles);
}

// Whether `after`'s first stories are `before`'s, the very same records in the same order.
bool same_first_stories(const Document& before, const Document& after) {
    if (after.stories.size() < before.stories.size()) return false;
    for (std::size_t i = 0; i < before.stories.size(); ++i) {
        const auto& x = before.stories.at_index(i);
        const auto& y = after.stories.at_index(i);
        if (x.id != y.id || !x.value.ptr_eq(y.value)) return false;
    }
    return true;
}

// Whether both documents have the same spreads and parents, each with its id and page sizes, and
// `same(before's, after's)` holds for every pair that is not the very same record.
template <class Same>
bool spreads_alike(const Document& before, const Document& after, Same&& same) {
    for (const auto list : {&Document::spreads, &Document::parents}) {
        const velmora_doc::SpreadList& x = before.*list;
        const velmora_doc::SpreadList& y = after.*list;
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (x[i].ptr_eq(y[i])) continue;
            if (x[i]->id != y[i]->id || !same_page_sizes(*x[i], *y[i]) || !same(*x[i], *y[i])) return false;
        }
    }
    return true;
}

// Whether the document's consistency check reads the same of both documents,
// so that it answers the same for both: the same item trees, page sizes,
// stories, style tables and ids.
bool check_reads_the_same(const Document& before, const Document& after) {
    if (!same_page_size_and_styles(before, after) || before.next_id != after.next_id ||
        before.stories.size() != after.stories.size() || !same_first_stories(before, after)) {
        return false;
    }
    const bool same_items = spreads_alike(before, after, [](const auto& x, const auto& y) {
        return same_skeleton(x.items, y.items);
    });
    return same_items && before.largest_counter_id_besides_items() == after.largest_counter_id_besides_items();
}

// Whether `after` is `before` with top-level items added and nothing else
// that the document's consistency check reads, the added items (and their
// members) with ids the counter handed out since `before`, and their text
// frames each threaded through a story added with them that lists exactly
// its added frames: then `after` passes the check whenever `before` does,
// and it need not walk the whole document again.
bool adds_consistent_items(const Document& before, const Document& after) {
    using velmora_doc::item::Item;
    using velmora_doc::item::TextFrame;
    if (!same_page_size_and_styles(before, after) || after.next_id < before.next_id ||
        after.next_id > velmora_doc::kMaxNextId || !same_first_stories(before, after)) {
        return false;
    }
    std::vector<velmora_doc::ids::ItemId> added;
    std::unordered_map<velmora_doc::ids::ItemId, velmora_doc::ids::StoryId> frames;  // added text frames → their stories
    const bool only_added = spreads_alike(before, after, [&](const auto& x, const auto& y) {
        const Parting part = parting(x.items, y.items);
        if (part.before_end != part.first) return false;
        for (std::size_t k = part.first; k < part.after_end; ++k) {
            y.items[k]->walk([&](const Item& it) {
                added.push_back(it.id);
                if (const auto* tf = std::get_if<TextFrame>(&it.content)) frames.emplace(it.id, tf->story);
            });
        }
        return true;
    });
    if (!only_added) return false;
    const auto fresh = [&](std::uint64_t id) { return id > before.next_id && id <= after.next_id; };
    std::ranges::sort(added);
    if (std::ranges::adjacent_find(added) != added.end()) return false;
    if (!added.empty() && (!fresh(added.front()) || !fresh(added.back()))) return false;
    std::unordered_set<velmora_doc::ids::ItemId> listed;
    for (std::size_t i = before.stories.size(); i < after.stories.size(); ++i) {
        const auto& entry = after.stories.at_index(i);
        const velmora_doc::story::Story& story = *entry.value;
        if (entry.id != story.id || !fresh(entry.id) || !story.check()) return false;
        for (const velmora_doc::ids::ItemId frame : story.frames) {
            const auto found = frames.find(frame);
            if (found == frames.end() || found->second != entry.id) return false;
            if (!listed.insert(frame).second) return false;
        }
    }
    // Each added text frame listed, and listed once.
    if (listed.size() != frames.size()) return false;
    return after.largest_counter_id_besides_items() <= after.next_id;
}

}  // namespace

std::optional<std::string> first_unfit_item(const Document& doc) {
    std::size_t pages_before = 0;
    for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
        const Spread& spread = *doc.spreads[i];
        for (const auto& handle : spread.items) {
            const velmora_doc::item::Item& item = *handle;
            const auto fits = item_fits(item);
            if (fits) continue;
            const velmora_geom::Rect b = item.bounds();
            const double middle = (b.x0 + b.x1) / 2;
            const std::size_t page = std::isfinite(middle) ? spread.page_at_x(middle).value_or(0) : 0;
            return fmt::format("item {} on page {}: {}", item.id, pages_before + page + 1, fits.error());
        }
        pages_before += spread.pages.size();
    }
    return std::nullopt;
}

std::expected<void, std::string> check_changes(const Document* before, const Document& after) {
    const auto& s = after.settings;
    const auto& o = before ? before->settings : s;
    if (!before || s.page_width != o.page_width || s.page_height != o.page_height || s.bleed != o.bleed ||
        s.slug != o.slug || s.pasteboard != o.pasteboard) {
        if (auto fits = check_settings(s); !fits) return fits;
    }
    if (!before || after.footnote_options != before->footnote_options) {
        if (auto fits = check_note_options(after.footnote_options); !fits) return fits;
    }
    if (auto fits = check_list(before ? &before->spreads : nullptr, after.spreads); !fits) return fits;
    if (auto fits = check_list(before ? &before->parents : nullptr, after.parents); !fits) return fits;
    // A change to the page items may leave a story threaded through a frame
    // that is gone or no longer a text frame: the reader's consistency check
    // then, which typing and other edits of the text alone do not pay for.
    // A document that already failed it before (read without the check) is
    // not held to it by an edit that did not break it; so an edit that kept
    // all it reads (moving, painting or reshaping items) passes it unasked.
    if (!before || (!(same_items(before->spreads, after.spreads) && same_items(before->parents, after.parents)) &&
                    !check_reads_the_same(*before, after) && !adds_consistent_items(*before, after))) {
        if (auto consistent = after.check(); !consistent && !(before && !before->check())) {
            return std::unexpected(consistent.error().text());
        }
    }
    return {};
}

}  // namespace velmora_engine::reach
