// Making items, the nesting limit of groups and freeing deep trees.
#include "doc/item/item.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace velmora_doc::item {

namespace {

// One NaN or infinity in an anchor's point, in or out value fails the whole outline; an outline
// without anchors passes.
bool outline_is_finite(const velmora_geom::path::PathData& outline) {
    for (const auto& sub : outline.subpaths) {
        for (const auto& a : sub.anchors) {
            if (!a.p.is_finite() || !a.in.is_finite() || !a.out.is_finite()) return false;
        }
    }
    return true;
}

}  // namespace

std::string ItemError::text() const {
    switch (kind) {
        case Kind::TooDeep: return fmt::format("groups nest more than {} levels deep", kMaxGroupDepth);
        case Kind::TransformNotFinite: return "the transform holds a number that is not finite";
        case Kind::OutlineNotFinite: return "the outline holds a number that is not finite";
    }
    return {};
}

// The static handle is built on the first call, so an Item made while other statics initialise
// still gets a finished one.
base::Shared<Fill> shared_no_fill() {
    static const base::Shared<Fill> none;
    return none;
}

base::Shared<Stroke> shared_no_stroke() {
    // A default-constructed Stroke has the swatch "[Black]", so the shared record must be built
    // from none().
    static const base::Shared<Stroke> none(Stroke::none());
    return none;
}

base::Shared<Effects> shared_default_effects() {
    static const base::Shared<Effects> none;
    return none;
}

Item::Item() = default;
Item::Item(const Item&) = default;
Item::Item(Item&&) noexcept = default;
Item& Item::operator=(const Item&) = default;
Item& Item::operator=(Item&&) noexcept = default;
Item::~Item() = default;

bool operator==(const Item& a, const Item& b) = default;

std::expected<Item, ItemError> Item::make(ids::ItemId id, ids::LayerId layer, Shape shape,
                                          velmora_geom::path::PathData path) {
    if (!outline_is_finite(path)) return std::unexpected(ItemError{ItemError::Kind::OutlineNotFinite});
    Item item;
    item.id = id;
    item.layer = layer;
    item.shape = shape;
    item.path = std::move(path);
    item.object_style = "[None]";
    return item;
}

std::expected<void, ItemError> Item::set_path(velmora_geom::path::PathData outline) {
    if (!outline_is_finite(outline)) return std::unexpected(ItemError{ItemError::Kind::OutlineNotFinite});
    path = std::move(outline);
    return {};
}

std::expected<void, ItemError> Item::set_xf(const velmora_geom::Affine& transform) {
    if (!transform.is_finite()) return std::unexpected(ItemError{ItemError::Kind::TransformNotFinite});
    xf = transform;
    return {};
}

// Every member is checked before content changes. The shape is left alone, so is_group() stays
// false unless it is already Shape::Group.
std::expected<void, ItemError> Item::set_group(std::vector<base::Shared<Item>> members, std::size_t level) {
    for (const auto& member : members) {
        // Members lie one level below this item: at level 0, a member with a nesting depth of 31
        // fits (1 + 31 = 32) and one with 32 is refused.
        if (auto fits = check_nesting(*member, level + 1); !fits) return fits;
    }
    content = Group{GroupMembers(std::move(members))};
    return {};
}

// Walks with an explicit stack of items and their levels. A rectangle in a group inside this group
// gives levels 0, 1 and 2, so the result is 2; an empty group adds nothing.
std::size_t Item::nesting_depth() const {
    std::size_t deepest = 0;
    std::vector<std::pair<const Item*, std::size_t>> stack{{this, 0}};
    while (!stack.empty()) {
        const auto [item, level] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, level);
        if (const Group* g = item->group()) {
            for (const auto& member : g->items) stack.emplace_back(&*member, level + 1);
        }
    }
    return deepest;
}

std::expected<void, ItemError> check_nesting(const Item& item, std::size_t level) {
    // The level is tested first because the subtraction is unsigned and would wrap for a level
    // above 32. At level 30, a depth of 2 passes and 3 is refused.
    if (level > kMaxGroupDepth || item.nesting_depth() > kMaxGroupDepth - level) {
        return std::unexpected(ItemError{ItemError::Kind::TooDeep});
    }
    return {};
}

bool operator==(const Group& a, const Group& b) { return a.items == b.items; }

// Frees the members' trees with a work list: each item that this list alone
// holds hands its own members over before it goes, so no destructor runs
// inside another one more than one level deep.
GroupMembers::~GroupMembers() {
    if (empty()) return;
    std::vector<base::Shared<Item>> pending;
    // After the swap this list is empty, so the vector's own destruction has no members left to
    // release.
    pending.swap(*this);
    while (!pending.empty()) {
        base::Shared<Item> item = std::move(pending.back());
        pending.pop_back();
        if (item.use_count() != 1) continue;  // another snapshot still holds it
        // The item has a single holder here, so make_mut() reaches its content without copying.
        if (auto* g = std::get_if<Group>(&item.make_mut().content)) {
            for (auto& member : g->items) pending.push_back(std::move(member));
            // With its list emptied, the nested group's destructor returns at once when the item
            // is released.
            g->items.clear();
        }
    }
}

}  // namespace velmora_doc::item
