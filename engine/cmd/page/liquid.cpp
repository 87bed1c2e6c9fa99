// Liquid layout: page rules, object constraints and liquid guides, the
// adaptation of a resized page's items, and alternate layouts.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/cmd/layout.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::liquid {
namespace {

constexpr CommandSpec kLiquidSpecs[] = {
    {.name = "liquid.pageRule",
     .label = "Liquid Page Rule",
     .menu = menus::kMenuZaveduLiquidZavedu,
     .params = "{rule: off|scale|reCenter|guideBased|objectBased|controlledByParent (the parent page's rule), pages?: [1-based] (default: all)}",
     .enabled = &cmd::has_doc,
     .run = &page_rule,
     .record = true,
     .undo = true},
    {.name = "liquid.object",
     .label = "Object Liquid Settings",
     .params = "{ids?, resizeWidth?, resizeHeight?, pinTop?, pinBottom?, pinLeft?, pinRight?} — for object-based pages",
     .enabled = &cmd::has_selection,
     .run = &object_rule,
     .record = true,
     .undo = true},
    {.name = "guide.liquid",
     .label = "Convert to Liquid Guide",
     .params = "{spread?, page, index, on?: bool (default true)}",
     .enabled = &cmd::has_doc,
     .run = &guide_liquid,
     .record = true,
     .undo = true},
    {.name = "zavedu.createAlternate",
     .label = "Create Alternate Zavedu…",
     .menu = menus::kMenuZavedu,
     .params = "{name, width, height, rule?: page rule for the copies (default: keep each page's)} — every page copied after the last at the new size (a new section marked `name`), objects following the liquid rules",
     .enabled = &cmd::has_doc,
     .run = &create_alternate,
     .record = true,
     .undo = true},
};

}  // namespace

namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::page::LiquidRule;
using velmora_doc::page::Page;
using velmora_doc::page::Spread;
using velmora_geom::Affine;
using velmora_geom::Rect;

// Stands in for the missing neighbour's edge beyond the first and last pages of a spread.
constexpr double kLiquidInfinity = std::numeric_limits<double>::infinity();

// One axis of a box: its two edges.
struct Span {
    double lo = 0;
    double hi = 0;
};

// Keeps the centre fixed whatever the size: 40 about 100 gives 80 to 120.
Span centred(double centre, double size) { return {centre - size / 2, centre + size / 2}; }

// The new span of one axis under the object-based rule with constraints:
// [lo, hi] of the item, [o0, o1] of the old page area, [p0, p1] of the new.
Span pinned_span(Span item, double o0, double o1, double p0, double p1, double scale, bool resize, bool pin_lo,
                 bool pin_hi) {
    // Take an item at 20 to 60 on a page that grows from 0..200 to 0..300, a scale of 1.5.
    // Resizable, it becomes 20..80 pinned low, 100..160 pinned high, 20..160 pinned at both edges,
    // and 30..90 with no pin.
    const double w = item.hi - item.lo;
    const double kept = resize ? w * scale : w;
    // This edge keeps the item's distance from the page's low edge, and the next one its distance
    // from the high edge.
    const double lo_edge = item.lo - o0 + p0;
    const double hi_edge = p1 - (o1 - item.hi);
    const double c = (item.lo + item.hi) / 2;
    // Two pins fix both edges, so the page scale plays no part. An item that may not resize cannot
    // meet both, so it keeps its width midway between them: 70..110 in the example above.
    if (pin_lo && pin_hi) return resize ? Span{lo_edge, hi_edge} : centred((lo_edge + hi_edge) / 2, w);
    if (pin_lo) return {lo_edge, lo_edge + kept};
    if (pin_hi) return {hi_edge - kept, hi_edge};
    return centred((c - o0) * scale + p0, kept);
}

bool guide_inside(const std::vector<double>& guides, double lo, double hi) {
    // Both comparisons are strict, so a guide lying exactly on an item's edge does not stretch it.
    return std::ranges::any_of(guides, [&](double g) { return lo < g && g < hi; });
}

// The rule that holds for a page: its own, or its parent page's when it is
// controlled by the parent; none when that leads nowhere.
std::optional<LiquidRule> effective_rule(const Document& doc, bool on_parent, const Page& page) {
    if (page.liquid != LiquidRule::ControlledByParent) return page.liquid;
    // Pages on a parent spread have no further parent to ask here, so the deferred rule ends with
    // none.
    if (on_parent || !page.parent) return std::nullopt;
    for (const auto& parent : doc.parents) {
        if (parent->id != *page.parent) continue;
        const auto served = zavedu::served_parent_page(*parent, page);
        if (!served) return std::nullopt;
        const LiquidRule rule = parent->pages[*served].liquid;
        // The lookup goes one step only. A parent page that defers in turn gives no rule, so
        // ControlledByParent never leaves this function and apply need not handle it.
        if (rule == LiquidRule::ControlledByParent) return std::nullopt;
        return rule;
    }
    return std::nullopt;
}

}  // namespace

std::expected<LiquidRule, EngineError> rule_param(const Value& params, std::string_view command) {
    const auto* object = params.if_object();
    const Value* given = object ? object->find("rule") : nullptr;
    // Absence reads as Off. A caller for which "not given" means something else must look for the
    // key itself first, as create_alternate does.
    if (!given) return LiquidRule::Off;
    auto read = base::json::read<LiquidRule>(*given);
    if (!read) return std::unexpected(bad(command, "`rule`: off|scale|reCenter|guideBased|objectBased|controlledByParent"));
    return *read;
}

// Runs after the page has its new size: `previous` is the old page area, and the new one is read
// from the page. It first works out a transform for each affected item, then applies them, so no
// result depends on an item already moved.
void apply(Document& doc, const velmora_doc::edit::SpreadRef& ref, std::size_t page_index, const Rect& previous) {
    const Spread* spread = doc.spread(ref);
    if (!spread || page_index >= spread->pages.size()) return;
    const Page& page = spread->pages[page_index];
    const auto rule = effective_rule(doc, ref.is_parent(), page);
    if (!rule || *rule == LiquidRule::Off) return;
    const Rect now{page.x, 0.0, page.x + page.width, page.height};
    const Rect& o = previous;
    if (o == now) return;
    const double ow = o.x1 - o.x0;
    const double oh = o.y1 - o.y0;
    // The old width and height are divisors below, so a page with practically no extent is left
    // alone.
    if (ow < 0.000001 || oh < 0.000001) return;
    std::vector<double> vertical;
    std::vector<double> horizontal;
    for (const auto& guide : page.guides) {
        // Ordinary guides have no say in the layout. Vertical ones decide on widths and horizontal
        // ones on heights.
        if (!guide.liquid) continue;
        (guide.orientation == velmora_doc::page::Orientation::Vertical ? vertical : horizontal).push_back(guide.position);
    }
    // An item belongs to the page whose old area holds its centre. The outer pages reach out to
    // infinity, so items beside the spread are taken in as well. The low edge counts and the high
    // edge does not, so a centre exactly between two pages goes to the right-hand one.
    const double left = page_index == 0 ? -kLiquidInfinity : o.x0;
    const double right = page_index + 1 == spread->pages.size() ? kLiquidInfinity : o.x1;
    const double sx = now.width() / ow;
    const double sy = now.height() / oh;
    // The smaller factor keeps the old page area, scaled uniformly, inside the new one. From 600 x
    // 800 to 900 x 1000 the factors are 1.5 and 1.25, so 1.25 is used.
    const double s = std::min(sx, sy);
    const double ocx = (o.x0 + o.x1) / 2;
    const double ocy = (o.y0 + o.y1) / 2;
    const double ncx = (now.x0 + now.x1) / 2;
    // The new area starts at y 0, so half its bottom edge is its middle.
    const double ncy = now.y1 / 2;

    // The new box of every item that changes, worked out on the spread as it is.
    std::vector<std::pair<std::size_t, Affine>> changes;
    for (std::size_t i = 0; i < spread->items.size(); ++i) {
        const auto& item = *spread->items[i];
        const Rect b = item.bounds();
        const double w = b.x1 - b.x0;
        const double h = b.y1 - b.y0;
        const double cx = (b.x0 + b.x1) / 2;
        const double cy = (b.y0 + b.y1) / 2;
        if (!(left <= cx && cx < right)) continue;
        // Width and height are divisors when the transform is built, so an item flat in either
        // direction is skipped.
        if (w < 0.000000001 || h < 0.000000001) continue;
        Span nx;
        Span ny;
        switch (*rule) {
            case LiquidRule::Scale:
                // The distance from the page centre scales with the item. At 1.25, a centre 100 to
                // the right of the old middle lands 125 to the right of the new one.
                nx = centred(ncx + (cx - ocx) * s, w * s);
                ny = centred(ncy + (cy - ocy) * s, h * s);
                break;
            case LiquidRule::ReCenter:
                // Both edges move by the shift of the page centre, so the size stays the same.
                nx = {b.x0 + (ncx - ocx), b.x1 + (ncx - ocx)};
                ny = {b.y0 + (ncy - ocy), b.y1 + (ncy - ocy)};
                break;
            case LiquidRule::GuideBased:
                // The centre always moves in proportion to the page, but the size follows only on
                // an axis where a liquid guide crosses the item. A vertical guide through it
                // stretches its width and leaves its height.
                nx = centred((cx - o.x0) * sx + now.x0, guide_inside(vertical, b.x0, b.x1) ? w * sx : w);
                ny = centred((cy - o.y0) * sy, guide_inside(horizontal, b.y0, b.y1) ? h * sy : h);
                break;
            // Only the object-based rule gets here: Off returned early, and effective_rule never
            // yields ControlledByParent.
            default:
                // An item without settings of its own scales with the page on both axes, the same
                // result pinned_span gives for a resizable item with no pins.
                if (!item.liquid) {
                    nx = centred((cx - o.x0) * sx + now.x0, w * sx);
                    ny = centred((cy - o.y0) * sy, h * sy);
                } else {
                    const auto& c = *item.liquid;
                    nx = pinned_span({b.x0, b.x1}, o.x0, o.x1, now.x0, now.x1, sx, c.resize_width, c.pin_left, c.pin_right);
                    ny = pinned_span({b.y0, b.y1}, o.y0, o.y1, 0.0, now.y1, sy, c.resize_height, c.pin_top, c.pin_bottom);
                }
                break;
        }
        // An item whose box stays exactly the same gets no entry, so it is not touched at all.
        if (nx.lo == b.x0 && ny.lo == b.y0 && nx.hi == b.x1 && ny.hi == b.y1) continue;
        const double fx = (nx.hi - nx.lo) / w;
        const double fy = (ny.hi - ny.lo) / h;
        // Scales by fx and fy, then shifts so the old low corner lands on the new one. A box at
        // 100..200 going to 150..300 has fx = 1.5 and a shift of 150 - 1.5 * 100 = 0.
        changes.emplace_back(i, Affine::from_coeffs(fx, 0, 0, fy, nx.lo - fx * b.x0, ny.lo - fy * b.y0));
    }
    if (changes.empty()) return;
    // Write access is requested only once something is known to change. The stored indices still
    // fit, because no item was added or removed since they were taken.
    Spread* target = doc.spread_mut(ref);
    if (!target) return;
    for (const auto& [index, a] : changes) {
        auto& item = target->items[index].make_mut();
        // Under this rule both axes share one factor, so the first coefficient can be passed on as
        // the item's overall scale. The other rules may stretch the axes differently and only map
        // the outline.
        if (*rule == LiquidRule::Scale) {
            (void)object::scale_item(item, a, false, std::fabs(a.c[0]));
        } else {
            zavedu::map_outline(item, a);
        }
    }
}

// Only stores the rule on the pages. Items are not moved here, since apply reads the rule when a
// page's size changes.
Result page_rule(Session& session, const Value& params) {
    const auto rule = rule_param(params, "liquid.pageRule");
    if (!rule) return std::unexpected(rule.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::uint64_t total = state->doc->page_count();
    std::vector<std::uint64_t> numbers;
    const auto* object = params.if_object();
    // A `pages` value that is not a list is treated like a missing one and selects every page.
    if (const Value* given = object ? object->find("pages") : nullptr; given && given->is_array()) {
        numbers = collect_ids(given->as_array());
    } else {
        for (std::uint64_t n = 1; n <= total; ++n) numbers.push_back(n);
    }
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (std::uint64_t n : numbers) {
            // Page numbers count from 1 while locate_page counts from 0. Skipping 0 matters
            // because n - 1 would wrap round to a huge unsigned value.
            if (n == 0 || n > total) continue;
            if (const auto at = doc.locate_page(n - 1)) doc.spreads.mut(at->first).make_mut().pages[at->second].liquid = *rule;
        }
        return Value(Object{{"pages", Value(std::uint64_t{numbers.size()})}});
    });
}

Result object_rule(Session& session, const Value& params) {
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (ItemId id : *ids) {
            auto* item = doc.item_mut(id);
            if (!item) continue;
            // An item with no settings starts out resizable on both axes, matching how apply
            // treats it until then. Only the keys given are overwritten, so `pinLeft` alone leaves
            // an earlier `pinTop` in place.
            velmora_doc::item::ObjectLiquid c = item->liquid.value_or(velmora_doc::item::ObjectLiquid{
                .resize_width = true, .resize_height = true});
            if (auto v = bool_param(params, "resizeWidth")) c.resize_width = *v;
            if (auto v = bool_param(params, "resizeHeight")) c.resize_height = *v;
            if (auto v = bool_param(params, "pinTop")) c.pin_top = *v;
            if (auto v = bool_param(params, "pinBottom")) c.pin_bottom = *v;
            if (auto v = bool_param(params, "pinLeft")) c.pin_left = *v;
            if (auto v = bool_param(params, "pinRight")) c.pin_right = *v;
            item->liquid = c;
        }
        return Value(Object{{"objects", Value(std::uint64_t{ids->size()})}});
    });
}

Result guide_liquid(Session& session, const Value& params) {
    constexpr std::string_view kName = "guide.liquid";
    const auto ref = spread_param(params, kName);
    if (!ref) return std::unexpected(ref.error());
    // A missing `page` means the first page of the spread, while `index` has no default.
    const std::uint64_t page = id_param(params, "page").value_or(0);
    const auto index = id_param(params, "index");
    if (!index) return std::unexpected(bad(kName, "`index` required"));
    const bool on = bool_param(params, "on").value_or(true);
    const auto where = ref->kind == SpreadRef::Kind::Parent ? velmora_doc::edit::SpreadRef::parent(ref->index)
                                                            : velmora_doc::edit::SpreadRef::doc(ref->index);
    return session.edit([&](Document& doc, Selection&) -> Result {
        const Spread* spread = doc.spread(where);
        if (!spread) return std::unexpected(bad(kName, "no such spread"));
        // The write below indexes the page and guide lists directly and relies on this test.
        if (page >= spread->pages.size() || *index >= spread->pages[page].guides.size()) {
            return std::unexpected(bad(kName, "no such guide"));
        }
        doc.spread_mut(where)->pages[page].guides[*index].liquid = on;
        return Value();
    });
}

// Appends as many pages as the document has, fills each with its source page's rule, guides and
// items, and then resizes the new pages together. The order matters: the content must be in place
// at its old size before the resize can adapt it.
Result create_alternate(Session& session, const Value& params) {
    constexpr std::string_view kName = "zavedu.createAlternate";
    const std::string name{str_param(params, "name").value_or("Alternate")};
    const auto* object = params.if_object();
    auto number = [&](std::string_view key) -> std::optional<double> {
        const Value* v = object ? object->find(key) : nullptr;
        return v && v->is_number() ? std::optional(v->as_f64()) : std::nullopt;
    };
    const auto width = number("width");
    if (!width) return std::unexpected(bad(kName, "`width` required"));
    const auto height = number("height");
    if (!height) return std::unexpected(bad(kName, "`height` required"));
    std::optional<LiquidRule> rule;
    // The key is looked for first because rule_param reads absence as Off, which would replace
    // each page's own rule instead of keeping it.
    if (object && object->find("rule")) {
        auto read = rule_param(params, kName);
        if (!read) return std::unexpected(read.error());
        rule = *read;
    }
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::uint64_t n = state->doc->page_count();
    return session.edit([&](Document& doc, Selection&) -> Result {
        // A copy from before the insertion. Source pages and items are read from it while `doc`
        // changes, so page numbers below n keep their original meaning.
        const Document source = doc;
        // An empty document has no last page, and n - 1 would wrap round. Otherwise the new pages
        // take the last page's parent.
        const auto* last = n == 0 ? nullptr : source.page_at(n - 1);
        const auto parent = last ? last->parent : std::nullopt;
        if (auto made = doc.insert_pages(n == 0 ? std::nullopt : std::optional<std::uint64_t>(n - 1), n, parent);
            !made) {
            return std::unexpected(EngineError::from(made.error()));
        }
        for (std::uint64_t i = 0; i < n; ++i) {
            const auto from = source.locate_page(i);
            // Copies follow the originals in order: in a four-page document, the page at index 2
            // is copied to index 6.
            const auto to = doc.locate_page(n + i);
            if (!from || !to) continue;
            const Spread& src_spread = *source.spreads[from->first];
            const Page& src = src_spread.pages[from->second];
            const double sx0 = src.x;
            const double sx1 = src.x + src.width;
            const bool first = from->second == 0;
            const bool last_page = from->second + 1 == src_spread.pages.size();
            std::vector<ItemId> ids;
            for (const auto& item : src_spread.items) {
                const double c = velmora_doc::page::centre_x(*item);
                // Items are shared out by their centre as in apply, with the outer pages
                // open-ended, so an item goes to one page and is copied once.
                if ((first || c >= sx0) && (last_page || c < sx1)) ids.push_back(item->id);
            }
            // The copy can sit at another x in its spread than the source page does, so guides and
            // items are shifted by the difference.
            const double cx0 = doc.spreads[to->first]->pages[to->second].x;
            {
                Page& copy = doc.spreads.mut(to->first).make_mut().pages[to->second];
                copy.liquid = rule.value_or(src.liquid);
                copy.guides = src.guides;
                for (auto& guide : copy.guides) {
                    // Only vertical guides hold an x. Horizontal positions are heights and carry
                    // over as they are.
                    if (guide.orientation == velmora_doc::page::Orientation::Vertical) guide.position += cx0 - sx0;
                }
            }
            auto copied = object::duplicate_from(doc, source, ids, velmora_doc::edit::SpreadRef::doc(to->first),
                                                 velmora_geom::Point{cx0 - sx0, 0.0});
            if (!copied) return std::unexpected(copied.error());
            // The copies are paired with their originals by position in the two lists, and the
            // shorter length keeps both lookups in range.
            for (std::size_t k = 0; k < std::min(ids.size(), copied->size()); ++k) {
                const auto* original = source.item(ids[k]);
                const auto* made_item = doc.item((*copied)[k]);
                const auto* from_frame = original ? std::get_if<velmora_doc::item::TextFrame>(&original->content) : nullptr;
                const auto* to_frame = made_item ? std::get_if<velmora_doc::item::TextFrame>(&made_item->content) : nullptr;
                if (!from_frame || !to_frame) continue;
                const auto* source_story = source.story(from_frame->story);
                const StoryId linked = to_frame->story;
                if (auto* story = doc.story_mut(linked)) {
                    // Ties the copied story to its source together with the source's revision at
                    // this moment, or 0 when the source story is not found.
                    story->link = std::pair{from_frame->story, source_story ? source_story->rev : std::uint64_t{0}};
                }
            }
        }
        std::vector<std::uint64_t> numbers;
        // These numbers count from 1, so four original pages give 5 to 8.
        for (std::uint64_t k = n + 1; k <= 2 * n; ++k) numbers.push_back(k);
        zavedu::resize_pages_from(doc, numbers, *width, *height, 0);
        auto& sections = doc.sections.make_mut();
        // Section starts count from 0, so n is the first copied page. Any section already starting
        // there is removed first, which leaves the new one as the only section at that page.
        std::erase_if(sections, [&](const velmora_doc::page::Section& s) { return s.start == n; });
        velmora_doc::page::Section made;
        made.start = n;
        made.start_number = 1;
        made.marker = name;
        sections.push_back(std::move(made));
        // The new section was added at the end, so sorting puts the list back in page order.
        std::ranges::stable_sort(sections, {}, &velmora_doc::page::Section::start);
        return Value(Object{{"firstPage", Value(n + 1)}, {"pages", Value(n)}});
    });
}

std::span<const CommandSpec> specs() { return kLiquidSpecs; }

}  // namespace velmora_engine::cmd::liquid
