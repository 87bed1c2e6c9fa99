// Stacking order, grouping, aligning and distributing, and the Gap tool's
// gap moves.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <compare>
#include <set>
#include <variant>

#include <fmt/format.h>

#include "engine/cmd/object/object.hpp"
#include "engine/params.hpp"

namespace velmora_engine::cmd::object {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Point;
using velmora_geom::Rect;
using ItemList = velmora_doc::page::ItemList;

// Gives the position of `id` by linear search, or `items.size()` when the list doesn't hold it, so
// callers must compare the result with the size before indexing.
std::size_t index_in_list(const ItemList& items, ItemId id) {
    return static_cast<std::size_t>(std::ranges::find(items, id, [](const auto& it) { return it->id; }) -
                                    items.begin());
}

// `to` counts in the list as it stands after the erase. `from` must be a valid index, while `to`
// may be too large: moving index 1 to 4 in a list of four leaves three items, so `to` is cut to 3
// and the item lands at the end.
void move_in_list(ItemList& items, std::size_t from, std::size_t to) {
    base::Shared<Item> moving = std::move(items[from]);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(to, items.size())), std::move(moving));
}

// One step forward or backward past the nearest item of the same layer,
// unless that item is a target too. The frontmost target moves first going
// forward (the backmost going backward), so a run of targets keeps its order.
void arrange_step(Document& doc, const std::vector<ItemId>& ids, bool forward) {
    // The targets as a set, for the neighbour test in the loop that does the moves; `ids` alone
    // gives no quick lookup.
    const std::set<ItemId> targets(ids.begin(), ids.end());
    struct Place {
        // Targets may lie on different spreads, so each place remembers its own spread and is
        // moved only within that spread's list.
        velmora_doc::edit::SpreadRef spread;
        std::size_t index;
        ItemId id;
    };
    // Positions are gathered before anything moves. They serve only to order the work, since each
    // move shifts the indexes of other items.
    std::vector<Place> places;
    std::set<ItemId> seen;
    for (const ItemId id : ids) {
        const auto loc = doc.find(id);
        // Passes over ids that aren't found, items nested in a group (their path has more than one
        // step) and repeated ids, which would otherwise move two steps.
        if (!loc || loc->path.size() != 1 || !seen.insert(id).second) continue;
        places.push_back({loc->spread, loc->path.front(), id});
    }
    std::ranges::stable_sort(places, {}, &Place::index);
    // With A B C on one layer and targets A and B, going forward takes B first, giving A C B, then
    // A, giving C A B. Taking A first would find B, a target, next to it and leave A where it was.
    if (forward) std::ranges::reverse(places);
    for (const Place& place : places) {
        ItemList& items = doc.spread_mut(place.spread)->items;
        const ItemList& seen_items = items;  // read without making chunks private
        // Looked up again by id because earlier moves in this loop may have shifted the item from
        // its recorded index.
        const std::size_t at = index_in_list(items, place.id);
        if (at >= items.size()) continue;
        const auto layer = seen_items[at]->layer;
        std::optional<std::size_t> neighbour;
        if (forward) {
            // Items of other layers are stepped over, so the move can jump several places in the
            // list yet passes just one item of the same layer.
            for (std::size_t j = at + 1; j < items.size() && !neighbour; ++j) {
                if (seen_items[j]->layer == layer) neighbour = j;
            }
        } else {
            // The decrement sits in the condition because the index is unsigned: the loop looks at
            // `at - 1` down to 0 and does nothing when `at` is 0.
            for (std::size_t j = at; j-- > 0 && !neighbour;) {
                if (seen_items[j]->layer == layer) neighbour = j;
            }
        }
        // A target that is already outermost in its layer stays. One that borders another target
        // stays too, so a run pressed against the end doesn't swap among itself.
        if (!neighbour || targets.contains(seen_items[*neighbour]->id)) continue;
        // Using the neighbour's old index works both ways: going forward the erase pulls the
        // neighbour down one, so the item lands just after it; going backward it lands just before
        // it.
        move_in_list(items, at, *neighbour);
    }
}

// The four shortcut commands go through the session as `object.arrange`, so the stacking logic
// lives in `arrange` alone. Only `to` is passed on; the params given to a shortcut are dropped.
Result run_arrange_shortcut(Session& session, std::string_view to) {
    return session.execute("object.arrange", Value(Object{{"to", Value(std::string(to))}}));
}

// --- align and distribute -------------------------------------------------------

std::optional<Point> align_move(std::string_view edge, const Rect& r, const Rect& b) {
    // `r` is the reference and `b` the item's bounds; the result is the shift that brings the
    // chosen edges or centres together, with 0 on the other axis. With `r` from 0 to 100 and `b`
    // from 30 to 50 in x, left gives -30, right gives 50 and hcenter gives 50 - 40 = 10.
    if (edge == "left") return Point{r.x0 - b.x0, 0};
    if (edge == "right") return Point{r.x1 - b.x1, 0};
    if (edge == "hcenter") return Point{r.center().x - b.center().x, 0};
    if (edge == "top") return Point{0, r.y0 - b.y0};
    if (edge == "bottom") return Point{0, r.y1 - b.y1};
    if (edge == "vcenter") return Point{0, r.center().y - b.center().y};
    // An unknown edge name yields no shift, which `align` turns into an error.
    return std::nullopt;
}

// Adds to the translation part of the transform only, so rotation and scale stay as they are. The
// change is made on a copy and handed to `set_xf`, which can refuse it; the refusal is passed up
// as an engine error.
std::expected<void, EngineError> shift_item(Item& item, Point by) {
    Affine xf = item.xf;
    xf.c[4] += by.x;
    xf.c[5] += by.y;
    if (auto set = item.set_xf(xf); !set) return std::unexpected(EngineError::doc(set.error().text()));
    return {};
}

// Whether shifting an item by `by` leaves its transform as it is, bit for bit
// (an item already aligned): it then keeps its record, which the undo
// history's snapshot shares, instead of a copy.
bool shift_keeps(const Item& item, Point by) {
    // The sign test tells -0.0 from 0.0, which compare equal: -0.0 plus 0.0 gives 0.0, and that
    // counts as a change. A shift too small to alter the stored double counts as none.
    const auto same = [](double before, double after) {
        return before == after && std::signbit(before) == std::signbit(after);
    };
    return same(item.xf.c[4], item.xf.c[4] + by.x) && same(item.xf.c[5], item.xf.c[5] + by.y);
}

// Whether two records of an item stand at the same place, bit for bit.
bool same_place(const Item& a, const Item& b) {
    return std::bit_cast<std::uint64_t>(a.xf.c[4]) == std::bit_cast<std::uint64_t>(b.xf.c[4]) &&
           std::bit_cast<std::uint64_t>(a.xf.c[5]) == std::bit_cast<std::uint64_t>(b.xf.c[5]);
}

// --- gaps -------------------------------------------------------------------------

struct GapCandidate {
    ItemId id;
    Rect bounds;
};

// An empty stretch along one axis, from `low` to `high`. `before` holds the items that end at
// `low` and `after` those that start at `high`; one of the two is empty when that side is bounded
// by the page edge alone.
struct Gap {
    bool horizontal = true;
    double low = 0;
    double high = 0;
    std::vector<ItemId> before;
    std::vector<ItemId> after;
};

// The gap along one axis at `at` between the candidates spanning it and the
// page edges; none when no item borders it.
std::optional<Gap> find_gap(const std::vector<GapCandidate>& candidates, const Rect& page, Point at, bool horizontal) {
    // Along the axis: `along`; across it: `across`.
    const auto lo = [&](const Rect& r) { return horizontal ? r.x0 : r.y0; };
    const auto hi = [&](const Rect& r) { return horizontal ? r.x1 : r.y1; };
    const auto across_lo = [&](const Rect& r) { return horizontal ? r.y0 : r.x0; };
    const auto across_hi = [&](const Rect& r) { return horizontal ? r.y1 : r.x1; };
    const double along = horizontal ? at.x : at.y;
    const double across = horizontal ? at.y : at.x;
    // Starts as the whole page extent and is narrowed by the items, so a side without an item
    // keeps the page edge as its limit.
    Gap gap{.horizontal = horizontal, .low = lo(page), .high = hi(page), .before = {}, .after = {}};
    std::vector<const GapCandidate*> spanning;
    for (const auto& c : candidates) {
        // Only items that cross the line through the point along this axis can border the gap;
        // those above or below it (or beside it, for the vertical axis) are left out.
        if (across_lo(c.bounds) <= across && across <= across_hi(c.bounds)) spanning.push_back(&c);
    }
    for (const auto* c : spanning) {
        // The nearest edge on each side wins. On a page from 0 to 600 with items at 100 to 200 and
        // 300 to 400, a point at 250 gives a gap from 200 to 300.
        if (hi(c->bounds) <= along) gap.low = std::max(gap.low, hi(c->bounds));
        if (lo(c->bounds) >= along) gap.high = std::min(gap.high, lo(c->bounds));
    }
    // A second pass is needed because `low` and `high` are final only after all spanning items
    // were seen. Edges within half a unit of the limit count as bordering too, so with `low` at
    // 200 an item ending at 199.7 moves along with the one that ends at 200.
    for (const auto* c : spanning) {
        if (std::fabs(hi(c->bounds) - gap.low) < 0.5) gap.before.push_back(c->id);
        if (std::fabs(lo(c->bounds) - gap.high) < 0.5) gap.after.push_back(c->id);
    }
    if (gap.before.empty() && gap.after.empty()) return std::nullopt;
    return gap;
}

// Turns the command layer's spread reference into the document's own type; any kind other than
// Parent is taken as a document spread.
velmora_doc::edit::SpreadRef spread_ref_for_gap(const cmd::SpreadRef& ref) {
    return ref.kind == cmd::SpreadRef::Kind::Parent ? velmora_doc::edit::SpreadRef::parent(ref.index)
                                                    : velmora_doc::edit::SpreadRef::doc(ref.index);
}

bool hidden_or_locked_layer(const Document& doc, const Item& item) {
    const auto& layers = *doc.layers;
    const auto layer = std::ranges::find(layers, item.layer, &velmora_doc::Layer::id);
    // An item whose layer id isn't in the list counts as visible and unlocked.
    return layer != layers.end() && (!layer->visible || layer->locked);
}

}  // namespace

// Forward and backward respect layers through `arrange_step`, while front and back move within the
// whole stacking list of the spread. Items inside a group aren't moved in either case.
Result arrange(Session& session, const Value& params) {
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const std::string to(str_param(params, "to").value_or("front"));
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (to == "forward" || to == "backward") {
            arrange_step(doc, *ids, to == "forward");
            return Value();
        }
        // Targets are handled one after another, so the last one ends up outermost: bringing a and
        // then b to the front of a b c gives b c a, then c a b. Each is found afresh, as the moves
        // before it change the indexes.
        for (const ItemId id : *ids) {
            const auto loc = doc.find(id);
            if (!loc || loc->path.size() != 1) continue;
            ItemList& items = doc.spread_mut(loc->spread)->items;
            const std::size_t at = loc->path.front();
            // `items.size()` is one past the last index once the item is taken out; `move_in_list`
            // cuts it back to the end.
            const std::size_t place = to == "front" ? items.size() : to == "back" ? 0 : (at == 0 ? 0 : at - 1);
            move_in_list(items, at, place);
        }
        return Value();
    });
}

Result bring_to_front(Session& session, const Value&) { return run_arrange_shortcut(session, "front"); }
Result bring_forward(Session& session, const Value&) { return run_arrange_shortcut(session, "forward"); }
Result send_backward(Session& session, const Value&) { return run_arrange_shortcut(session, "backward"); }
Result send_to_back(Session& session, const Value&) { return run_arrange_shortcut(session, "back"); }

Result group(Session& session, const Value& params) {
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    if (ids->size() < 2) return std::unexpected(bad("object.group", "select at least two objects"));
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        // The first target decides the spread; only wanted items at the top level of that spread
        // become members.
        const auto first = doc.find(ids->front());
        if (!first) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_item(ids->front())));
        const std::set<ItemId> wanted(ids->begin(), ids->end());
        std::vector<std::pair<std::size_t, ItemId>> members;  // (stacking index, id), back to front
        const ItemList& items = doc.spread(first->spread)->items;
        // Walking the stacking list rather than `ids` gives the members in back-to-front order,
        // whatever order they were selected in, and counts a repeated id once.
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (wanted.contains(items[i]->id)) members.emplace_back(i, items[i]->id);
        }
        // Can happen even with two ids, for instance when all of them lie inside a group and so
        // aren't in the spread's top-level list.
        if (members.empty()) return std::unexpected(bad("object.group", "nothing to group"));
        // The group takes the layer of its backmost member. Layer and place must be read before
        // the removals below change the list.
        const auto layer = items[members.front().first]->layer;
        // The group takes the place of its frontmost member, counted in the list without the
        // members. For members at 1, 3 and 4 that is 4 + 1 - 3 = 2: above the old items 0 and 2,
        // below the old item 5.
        const std::size_t place = members.back().first + 1 - members.size();
        std::vector<base::Shared<Item>> taken;
        for (const auto& [index, id] : members) {
            auto removed = remove_item_keep_story(doc, id);
            if (!removed) return std::unexpected(removed.error());
            taken.push_back(std::move(*removed));
        }
        auto made = Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Group, {});
        if (!made) return std::unexpected(EngineError::doc(made.error().text()));
        if (auto grouped = made->set_group(std::move(taken)); !grouped) {
            return std::unexpected(EngineError::doc(grouped.error().text()));
        }
        const ItemId id = made->id;
        if (auto inserted = doc.insert_item(first->spread, std::move(*made), place); !inserted) {
            return std::unexpected(EngineError::from(inserted.error()));
        }
        // The new group becomes the whole selection, replacing its members, which no longer stand
        // on their own in the spread's list.
        sel = Selection{};
        sel.items = {id};
        return Value(Object{{"id", Value(std::uint64_t{id})}});
    });
}

Result ungroup(Session& session, const Value& params) {
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        std::vector<ItemId> released;
        for (const ItemId id : *ids) {
            const auto loc = doc.find(id);
            // Only groups at the top level of a spread are opened; a group nested in another one
            // is skipped.
            if (!loc || loc->path.size() != 1) continue;
            ItemList& items = doc.spread_mut(loc->spread)->items;
            const std::size_t at = loc->path.front();
            const auto* content = items[at]->group();
            if (!content) continue;
            // Keeps the group's record alive after the erase, since `content` points into it and
            // its transform is still needed in the loop.
            const base::Shared<Item> holder = items[at];
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
            std::size_t place = at;
            // The member is copied as a shared handle, and `make_mut` gives it a record of its own
            // if others share it, so the old group's record stays unchanged.
            for (base::Shared<Item> member : content->items) {
                Item& own = member.make_mut();
                // Members are placed relative to the group. Multiplying the group's transform in
                // from the left keeps each one where it was on the page once the group is gone.
                if (auto set = own.set_xf(holder->xf * own.xf); !set) {
                    return std::unexpected(EngineError::doc(set.error().text()));
                }
                released.push_back(own.id);
                // Members fill the group's slot in their old order: a group of three at index 2
                // leaves them at 2, 3 and 4, and what lay above follows.
                items.insert(items.begin() + static_cast<std::ptrdiff_t>(place++), std::move(member));
            }
        }
        // The released members become the selection. When no target was a group, nothing was
        // released and the selection ends up empty.
        sel = Selection{};
        sel.items = std::move(released);
        return Value();
    });
}

Result align(Session& session, const Value& params) {
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const std::string edge(str_param(params, "edge").value_or("left"));
    // A single target aligns to the page unless told otherwise, as aligning it to its own bounds
    // would move nothing.
    const std::string to(str_param(params, "to").value_or(ids->size() < 2 ? "page" : "selection"));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::optional<ItemId> key = state->selection.key;
    return session.edit([&](Document& doc, Selection&) -> Result {
        // Each target's record and bounds, found once: the union and the
        // moves are worked out from them.
        struct Target {
            ItemId id;
            const Item* item;
            Rect bounds;
        };
        std::vector<Target> found;
        found.reserve(ids->size());
        std::optional<Rect> all;
        const std::vector<const Item*> items = doc.items(*ids);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item* item = items[i];
            // `items` runs parallel to `ids`, with null for an id that has no item, so the index
            // must not be shifted when one is skipped.
            if (!item) continue;
            found.push_back({(*ids)[i], item, item->bounds()});
            // Locked targets widen the union too; they help set the reference although the loop
            // below leaves them in place.
            all = all ? all->union_with(found.back().bounds) : found.back().bounds;
        }
        // The empty test comes first because `front()` on an empty list is undefined.
        const auto reference = ids->empty() ? std::nullopt : align_reference(doc, all, ids->front(), to, key);
        if (!reference) return std::unexpected(bad("object.align", "nothing to align"));
        // A group's bounds follow its members: with a group among the
        // targets, each target is read again as it stands when its turn comes.
        const bool groups = std::ranges::any_of(found, [](const Target& t) { return t.item->group() != nullptr; });
        for (const Target& target : found) {
            // The key object is what the others line up with, so it stays where it is.
            if (to == "keyObject" && key == target.id) continue;
            const Item* now = groups ? doc.item(target.id) : target.item;
            if (!now || now->locked) continue;
            auto by = align_move(edge, *reference, groups ? now->bounds() : target.bounds);
            if (!by) return std::unexpected(bad("object.align", fmt::format("unknown edge `{}`", edge)));
            if (shift_keeps(*now, *by)) continue;
            Item* item = doc.item_mut(target.id);
            // An id named again finds its item moved already: it moves from where it stands now.
            if (!same_place(*item, *now)) {
                by = align_move(edge, *reference, item->bounds());
                // For an id listed twice with the reference at 10 and the item at 50, the first
                // turn shifts it by -40. The second again works out -40 from the stored bounds,
                // sees that the item has moved, gets 0 from its present bounds and stops here.
                if (shift_keeps(*item, *by)) continue;
            }
            if (auto moved = shift_item(*item, *by); !moved) return std::unexpected(moved.error());
        }
        return Value();
    });
}

// Sorts the targets along one axis, works out where each should start, then shifts them. Either
// the centres are spread evenly between the first and last one, or the gaps between neighbours are
// made equal.
Result distribute(Session& session, const Value& params) {
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const bool has_spacing = params.is_object() && params.find("spacing") != nullptr;
    // Two objects without a given spacing are refused, as both would be the fixed ends; with a
    // spacing the second can be placed after the first.
    if (ids->size() <= 2 && !has_spacing) {
        return std::unexpected(bad("object.distribute", "select at least three objects"));
    }
    const bool vertical = str_param(params, "axis") == std::optional<std::string_view>("vertical");
    const bool by_spacing = str_param(params, "by") == std::optional<std::string_view>("spacing") || has_spacing;
    const std::optional<double> given_gap = number_of(params, "spacing");
    return session.edit([&](Document& doc, Selection&) -> Result {
        struct Entry {
            ItemId id;
            double lo;
            double hi;
        };
        std::vector<Entry> entries;
        for (const ItemId id : *ids) {
            const Item* item = doc.item(id);
            if (!item) continue;
            const Rect b = item->bounds();
            entries.push_back(vertical ? Entry{id, b.y0, b.y1} : Entry{id, b.x0, b.x1});
        }
        const std::size_t n = entries.size();
        // Ids without an item were skipped above, so the count is tested again; it also keeps `n -
        // 1` from being zero as a divisor.
        if (n < 2) return Value();
        // `strong_order` is a total order even for NaN, which a plain `<` isn't, and the sort
        // needs one. Items with equal starts keep the order of the targets.
        std::ranges::stable_sort(entries, [](const Entry& a, const Entry& b) { return std::strong_order(a.lo, b.lo) < 0; });
        std::vector<double> leading(n);
        if (!by_spacing) {
            const double c0 = 0.5 * (entries.front().lo + entries.front().hi);
            const double span = 0.5 * (entries.back().lo + entries.back().hi) - c0;
            for (std::size_t i = 0; i < n; ++i) {
                const double size = entries[i].hi - entries[i].lo;
                // For items at 0 to 10, 20 to 40 and 80 to 100 the centres run from 5 to 90, so
                // the middle centre goes to 47.5 and that item starts at 37.5.
                leading[i] = c0 + static_cast<double>(i) * span / static_cast<double>(n - 1) - size / 2;
            }
        } else {
            double sizes = 0;
            for (const Entry& e : entries) sizes += e.hi - e.lo;
            // Without a given gap the free room is shared out: for 0 to 10, 20 to 40 and 80 to 100
            // it is (100 - 0 - 50) / 2 = 25, giving starts at 0, 35 and 80. A given gap of 5 gives
            // 0, 15 and 40, so the last item moves too. The gap is negative when the items need
            // more room than there is.
            const double gap = given_gap.value_or((entries.back().hi - entries.front().lo - sizes) / static_cast<double>(n - 1));
            leading[0] = entries[0].lo;
            for (std::size_t i = 1; i < n; ++i) {
                leading[i] = leading[i - 1] + (entries[i - 1].hi - entries[i - 1].lo) + gap;
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            const double delta = leading[i] - entries[i].lo;
            const Point by = vertical ? Point{0, delta} : Point{delta, 0};
            const Item* found = doc.item(entries[i].id);
            // A locked item stays put, but its size and position have already counted towards the
            // places of the others. Testing the read-only record first avoids `item_mut` for items
            // that don't move.
            if (!found || found->locked || shift_keeps(*found, by)) continue;
            Item* item = doc.item_mut(entries[i].id);
            if (auto moved = shift_item(*item, by); !moved) {
                return std::unexpected(moved.error());
            }
        }
        return Value();
    });
}

// Finds the empty space around a point, on the page under it, and shifts the edges that border it
// by resizing the items there. Both sides move by the same distance, so the gap travels while its
// width stays, unless an item reaches its smallest size.
Result gap_move(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "gap.move";
    const auto at = point_param(params, "at");
    if (!at) return std::unexpected(bad(kCommand, "missing at"));
    const Point p{at->x, at->y};
    const auto spread_ref = spread_param(params, kCommand);
    if (!spread_ref) return std::unexpected(spread_ref.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    const auto* spread = doc.spread(spread_ref_for_gap(*spread_ref));
    const auto no_gap = [&] { return std::unexpected(bad(kCommand, "no gap there")); };
    if (!spread) return no_gap();
    const auto page_index = spread->page_at_x(p.x);
    if (!page_index) return no_gap();
    const auto& page = spread->pages[*page_index];
    const Rect page_rect{page.x, 0.0, page.x + page.width, page.height};
    std::vector<GapCandidate> candidates;
    for (const auto& item : spread->items) {
        if (item->hidden || item->locked || hidden_or_locked_layer(doc, *item)) continue;
        const Rect b = item->bounds();
        // A point on an item isn't in a gap. The far edges don't count as inside, so a point
        // exactly on an item's right or bottom edge can still find the gap beyond it.
        if (b.x0 <= p.x && p.x < b.x1 && b.y0 <= p.y && p.y < b.y1) return no_gap();
        candidates.push_back({item->id, b});
    }
    auto horizontal = find_gap(candidates, page_rect, p, true);
    auto vertical = find_gap(candidates, page_rect, p, false);
    if (!horizontal && !vertical) return no_gap();
    // Where both axes have a gap the narrower one is moved; on a tie it is the horizontal one.
    Gap gap = !vertical ? std::move(*horizontal)
              : !horizontal ? std::move(*vertical)
              : (vertical->high - vertical->low < horizontal->high - horizontal->low) ? std::move(*vertical)
                                                                                    : std::move(*horizontal);
    double d = 0;
    // `delta` applies along whichever axis was chosen and goes before `dx` or `dy`, of which only
    // the one for that axis is read. With none of them the distance stays 0.
    if (const auto delta = number_of(params, "delta")) {
        d = *delta;
    } else if (const auto along = number_of(params, gap.horizontal ? "dx" : "dy")) {
        d = *along;
    }
    return session.edit([&](Document& working, Selection&) -> Result {
        std::uint64_t changed = 0;
        for (const bool before : {true, false}) {
            for (const ItemId id : before ? gap.before : gap.after) {
                Item* item = working.item_mut(id);
                if (!item) continue;
                const Rect b = item->bounds();
                Rect n = b;
                // Refers to the edge of `n` that faces the gap: the far edge of an item before it,
                // the near edge of one after it. The opposite edge stays fixed.
                double& far_or_near = gap.horizontal ? (before ? n.x1 : n.x0) : (before ? n.y1 : n.y0);
                if (before) {
                    // Keeps the item at least one unit long: with an item from 100 to 200 and `d`
                    // of -150, the edge stops at 101 instead of passing the fixed edge to 50.
                    far_or_near = std::max(gap.horizontal ? b.x0 + 1 : b.y0 + 1, far_or_near + d);
                } else {
                    far_or_near = std::min(gap.horizontal ? b.x1 - 1 : b.y1 - 1, far_or_near + d);
                }
                // The lower limit keeps the division defined for an item of zero width or height,
                // such as a straight line.
                const double sx = n.width() / std::max(b.width(), 1e-9);
                const double sy = n.height() / std::max(b.height(), 1e-9);
                // Maps the old bounds onto the new ones. For 100 to 200 growing to 220, `sx` is
                // 1.2 and the offset 100 - 120 = -20, so 100 stays at 100 and 200 goes to 220.
                const Affine m = Affine::from_coeffs(sx, 0, 0, sy, n.x0 - sx * b.x0, n.y0 - sy * b.y0);
                // A group is resized through its transform, which carries its members along.
                if (item->group()) {
                    if (auto set = item->set_xf(m * item->xf); !set) {
                        return std::unexpected(EngineError::doc(set.error().text()));
                    }
                } else {
                    const auto inverse = item->xf.inverse();
                    if (!inverse) return std::unexpected(singular_transform(kCommand));
                    // `m` works in page space, so it is carried into the item's own coordinates:
                    // applying `xf` after this product equals applying `m` after `xf`. That needs
                    // the inverse, hence the error for a transform that has none.
                    bake(*item, *inverse * m * item->xf);
                }
                ++changed;
            }
        }
        return Value(Object{{"axis", Value(std::string(gap.horizontal ? "x" : "y"))},
                            {"changed", Value(changed)}});
    });
}

}  // namespace velmora_engine::cmd::object
