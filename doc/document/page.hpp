// Spreads, pages and their small records: margins, columns, ruler guides,
// liquid page rules, page transitions, parent-spread information and the
// page-numbering sections.
//
// Geometry is in points, in spread coordinates: x to the right, y downwards
// from the top edge of the spread's pages; a page covers (x, 0) to
// (x + width, height) of its spread. A page's "inside" margin is on the
// binding side: the right edge of a left page, the left edge of a right or
// single page.
//
// JSON: keys in field order; the omission rules are written beside each form.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json/record_form.hpp"
#include "base/shared.hpp"
#include "doc/attrs/para_enums.hpp"
#include "doc/item/ids.hpp"
#include "doc/item/item.hpp"
#include "doc/story/chunked_vec.hpp"
#include "geom/rect.hpp"

namespace velmora_doc::page {

// The most columns a page or an area is divided into.
inline constexpr std::uint32_t kMaxColumns = 216;

struct Margins {
    double top = 0.0;
    double bottom = 0.0;
    double inside = 0.0;
    double outside = 0.0;

    [[nodiscard]] static constexpr Margins all(double m) { return {m, m, m, m}; }
    friend bool operator==(const Margins&, const Margins&) = default;
};

struct Columns {
    std::uint32_t count = 1;
    double gutter = 12.0;
    // Kept with the record; the column geometry uses count and gutter only.
    std::optional<std::vector<double>> positions;

    friend bool operator==(const Columns&, const Columns&) = default;
};

enum class PageSide : std::uint8_t { Single, Left, Right };
enum class Orientation : std::uint8_t { Horizontal, Vertical };

struct Guide {
    Orientation orientation = Orientation::Horizontal;
    // The y of a horizontal guide, the x of a vertical one.
    double position = 0.0;
    // A spread guide rather than one of its page alone.
    bool spread = false;
    bool locked = false;
    std::optional<ids::LayerId> layer;
    // Drawn by the Page tool; the guide-based liquid rule works with these.
    bool liquid = false;

    friend bool operator==(const Guide&, const Guide&) = default;
};

// How a page's objects follow a change of its size.
enum class LiquidRule : std::uint8_t { Off, Scale, ReCenter, GuideBased, ObjectBased, ControlledByParent };

enum class TransitionKind : std::uint8_t {
    Blinds,
    Box,
    Comb,
    Cover,
    Dissolve,
    Fade,
    Push,
    Split,
    Uncover,
    Wipe,
    ZoomIn,
    ZoomOut,
};

struct PageTransition {
    TransitionKind kind = TransitionKind::Blinds;
    // Seconds.
    double duration = 1.0;
    // Horizontal rather than vertical motion, for the kinds with a direction.
    bool horizontal = false;

    friend bool operator==(const PageTransition&, const PageTransition&) = default;
};

// A page-numbering section, from the page at index `start` (0-based among all
// pages of the document) up to the next section.
struct Section {
    std::uint64_t start = 0;
    // The number of the section's first page; none continues the numbering.
    std::optional<std::uint32_t> start_number;
    attrs::NumberStyle style = attrs::NumberStyle::Arabic;
    std::string prefix;
    std::string marker;
    // Page names carry the prefix.
    bool include_prefix = false;

    friend bool operator==(const Section&, const Section&) = default;
};

// The naming of a parent spread.
struct ParentInfo {
    std::string prefix;
    std::string name;
    std::optional<ids::SpreadId> based_on;

    friend bool operator==(const ParentInfo&, const ParentInfo&) = default;
};

struct Page {
    ids::PageId id = 0;
    double width = 0.0;
    double height = 0.0;
    // The page's left edge in its spread.
    double x = 0.0;
    Margins margins;
    Columns columns;
    // The applied parent spread.
    std::optional<ids::SpreadId> parent;
    PageSide side = PageSide::Single;
    // The applied parent's items overridden on this page.
    std::vector<ids::ItemId> overridden;
    std::vector<Guide> guides;
    bool show_parent_items = true;
    LiquidRule liquid = LiquidRule::Off;
    bool show_parent_overlay = false;
    std::optional<PageTransition> transition;
    // Quarter turns clockwise in which the spread is shown (on its first page).
    std::uint8_t view_rotation = 0;

    // The margin area in spread coordinates, never inverted: margins wider
    // than the page give a zero-width (or zero-height) rectangle.
    [[nodiscard]] velmora_geom::Rect margin_rect() const;
    // The columns inside the margin area, left to right.
    [[nodiscard]] std::vector<velmora_geom::Rect> column_rects() const;

    friend bool operator==(const Page&, const Page&) = default;
};

// `count` columns (0 taken as 1, at most kMaxColumns) of equal width, `gutter`
// apart, across `area` from x0 and as high as it; a width that would be
// negative or not a number is 0. The area is not normalised first.
[[nodiscard]] std::vector<velmora_geom::Rect> column_rects(const velmora_geom::Rect& area, std::uint32_t count,
                                                           double gutter);

}  // namespace velmora_doc::page

extern template class velmora_doc::story::ChunkedVec<base::Shared<velmora_doc::item::Item>>;

namespace velmora_doc::page {

// A spread's top-level items in stacking order, index 0 at the back. Held in
// shared chunks: a page may hold a hundred thousand items and every edit
// makes a snapshot, which then copies and frees only the chunk it changes.
// Read through a list that is not const, an element's chunk is made private
// first (as `mut` does), so that writing through it reaches no snapshot.
class ItemList : public story::ChunkedVec<base::Shared<item::Item>> {
    using Base = story::ChunkedVec<base::Shared<item::Item>>;

public:
    using Base::Base;
    ItemList() = default;
    explicit ItemList(Base list) : Base(std::move(list)) {}
    ItemList& operator=(std::vector<base::Shared<item::Item>>&& items) {
        Base::operator=(Base(std::move(items)));
        return *this;
    }

    using Base::operator[];
    using Base::back;
    using Base::front;
    [[nodiscard]] base::Shared<item::Item>& operator[](std::size_t i) { return mut(i); }
    [[nodiscard]] base::Shared<item::Item>& front() { return mut(0); }
    [[nodiscard]] base::Shared<item::Item>& back() { return mut(size() - 1); }

    // The JSON form's parts (with the codecs, doc/codec/document.cpp).
    [[nodiscard]] static std::expected<ItemList, base::json::Error> read_list(const base::json::Value& v,
                                                                             const base::json::ReadOptions& options);
    static void write_list(base::json::Writer& w, const ItemList& x);
    [[nodiscard]] static std::expected<base::json::Value, base::json::Error> list_value(const ItemList& x);
};

constexpr auto json_form(base::json::Tag<ItemList>) {
    return base::json::custom<ItemList>("a sequence", &ItemList::read_list, &ItemList::write_list,
                                        &ItemList::list_value);
}

struct Spread {
    ids::SpreadId id = 0;
    std::vector<Page> pages;
    // Top-level items in stacking order, index 0 at the back.
    ItemList items;
    // Present exactly on parent spreads.
    std::optional<ParentInfo> parent;
    // False keeps a spread of two or more pages whole through repagination.
    bool allow_shuffle = true;

    // A spread of two or more pages that repagination keeps whole.
    [[nodiscard]] bool kept() const { return !allow_shuffle && pages.size() >= 2; }
    // Sets the pages' x: a right page followed by a left page as the only two
    // pages swap places (the left one at 0); otherwise side by side in order.
    void arrange_pages();
    // The page under x: the first whose [x, x + width) holds it; else the
    // leftmost page when x lies left of it, the rightmost otherwise. None
    // without pages.
    [[nodiscard]] std::optional<std::size_t> page_at_x(double x) const;
    // The pages' extent: from the smallest x to the largest right edge, from
    // 0 to the tallest page; all 0 without pages.
    [[nodiscard]] velmora_geom::Rect bounds() const;

    friend bool operator==(const Spread&, const Spread&) = default;
};

// The handles of the items along an index path through a spread's items and
// the members of the groups on the way, from the top-level item down; fewer
// than the path's steps where it leaves the items.
template <class Index>
[[nodiscard]] std::vector<const base::Shared<item::Item>*> path_handles(const Spread& spread,
                                                                       std::span<const Index> path) {
    std::vector<const base::Shared<item::Item>*> out;
    if (path.empty() || path.front() >= spread.items.size()) return out;
    out.push_back(&spread.items[path.front()]);
    for (const Index i : path.subspan(1)) {
        const item::Group* g = (*out.back())->group();
        if (g == nullptr || i >= g->items.size()) break;
        out.push_back(&g->items[i]);
    }
    return out;
}

// The item at the end of an index path made private to the spread along the
// path (each item on it cloned when shared), or null when the path does not fit.
template <class Index>
[[nodiscard]] item::Item* item_on_path_mut(Spread& spread, std::span<const Index> path) {
    if (path.empty() || path.front() >= spread.items.size()) return nullptr;
    item::Item* found = &spread.items.mut(path.front()).make_mut();
    for (const Index i : path.subspan(1)) {
        auto* g = std::get_if<item::Group>(&found->content);
        if (g == nullptr || i >= g->items.size()) return nullptr;
        found = &g->items[i].make_mut();
    }
    return found;
}

// The item at the end of an index path, or null when the path does not fit.
template <class Index>
[[nodiscard]] const item::Item* item_on_path(const Spread& spread, std::span<const Index> path) {
    const auto chain = path_handles(spread, path);
    return chain.empty() || chain.size() != path.size() ? nullptr : &**chain.back();
}

// The horizontal centre of an item's bounds, which decides its page.
[[nodiscard]] double centre_x(const item::Item& item);

// --- JSON forms ----------------------------------------------------------------

constexpr auto json_form(base::json::Tag<Margins>) {
    using base::json::field;
    return base::json::record<Margins>("Margins", field("top", &Margins::top), field("bottom", &Margins::bottom),
                                       field("inside", &Margins::inside), field("outside", &Margins::outside));
}

constexpr auto json_form(base::json::Tag<Columns>) {
    using base::json::field;
    return base::json::record<Columns>("Columns", field("count", &Columns::count), field("gutter", &Columns::gutter),
                                       field("positions", &Columns::positions).skip_if_none());
}

constexpr auto json_form(base::json::Tag<PageSide>) {
    using base::json::value;
    return base::json::enumeration<PageSide>("PageSide", value("single", PageSide::Single),
                                             value("left", PageSide::Left), value("right", PageSide::Right));
}

constexpr auto json_form(base::json::Tag<Orientation>) {
    using base::json::value;
    return base::json::enumeration<Orientation>("Orientation", value("horizontal", Orientation::Horizontal),
                                                value("vertical", Orientation::Vertical));
}

constexpr auto json_form(base::json::Tag<Guide>) {
    using base::json::field;
    using T = Guide;
    return base::json::record<T>("Guide", field("orientation", &T::orientation), field("position", &T::position),
                                 field("spread", &T::spread).or_default(), field("locked", &T::locked).or_default(),
                                 field("layer", &T::layer).skip_if_none(),
                                 field("liquid", &T::liquid).or_default().skip_if_false());
}

constexpr auto json_form(base::json::Tag<LiquidRule>) {
    using base::json::value;
    using L = LiquidRule;
    return base::json::enumeration<L>("LiquidRule", value("off", L::Off), value("scale", L::Scale),
                                      value("reCenter", L::ReCenter), value("guideBased", L::GuideBased),
                                      value("objectBased", L::ObjectBased),
                                      value("controlledByParent", L::ControlledByParent));
}

constexpr auto json_form(base::json::Tag<TransitionKind>) {
    using base::json::value;
    using K = TransitionKind;
    return base::json::enumeration<K>("TransitionKind", value("blinds", K::Blinds), value("box", K::Box),
                                      value("comb", K::Comb), value("cover", K::Cover), value("dissolve", K::Dissolve),
                                      value("fade", K::Fade), value("push", K::Push), value("split", K::Split),
                                      value("uncover", K::Uncover), value("wipe", K::Wipe),
                                      value("zoomIn", K::ZoomIn), value("zoomOut", K::ZoomOut));
}

constexpr auto json_form(base::json::Tag<PageTransition>) {
    using base::json::field;
    using T = PageTransition;
    return base::json::record<T>("PageTransition", field("kind", &T::kind),
                                 field("duration", &T::duration).or_default(),
                                 field("horizontal", &T::horizontal).or_default());
}

constexpr auto json_form(base::json::Tag<Section>) {
    using base::json::field;
    using T = Section;
    return base::json::record<T>("Section", field("start", &T::start),
                                 field("startNumber", &T::start_number).skip_if_none(),
                                 field("style", &T::style).or_default(),
                                 field("prefix", &T::prefix).or_default().skip_if_empty(),
                                 field("marker", &T::marker).or_default().skip_if_empty(),
                                 field("includePrefix", &T::include_prefix).or_default());
}
BASE_JSON_DECLARE_CODEC(Section);

constexpr auto json_form(base::json::Tag<ParentInfo>) {
    using base::json::field;
    using T = ParentInfo;
    return base::json::record<T>("ParentInfo", field("prefix", &T::prefix), field("name", &T::name),
                                 field("basedOn", &T::based_on).skip_if_none());
}

constexpr auto json_form(base::json::Tag<Page>) {
    using base::json::field;
    using T = Page;
    return base::json::record<T>(
        "Page", field("id", &T::id), field("width", &T::width), field("height", &T::height), field("x", &T::x),
        field("margins", &T::margins), field("columns", &T::columns), field("parent", &T::parent).skip_if_none(),
        field("side", &T::side).or_default(), field("overridden", &T::overridden).or_default().skip_if_empty(),
        field("guides", &T::guides).or_default().skip_if_empty(),
        field("showParentItems", &T::show_parent_items).or_default(),
        field("liquid", &T::liquid).or_default().skip_if_default(),
        field("showParentOverlay", &T::show_parent_overlay).or_default().skip_if_false(),
        field("transition", &T::transition).skip_if_none(),
        field("viewRotation", &T::view_rotation).or_default().skip_if_zero());
}
BASE_JSON_DECLARE_CODEC(Page);

constexpr auto json_form(base::json::Tag<Spread>) {
    using base::json::field;
    using T = Spread;
    return base::json::record<T>("Spread", field("id", &T::id), field("pages", &T::pages), field("items", &T::items),
                                 field("parent", &T::parent).skip_if_none(),
                                 field("allowShuffle", &T::allow_shuffle).or_default());
}
BASE_JSON_DECLARE_CODEC(Spread);

}  // namespace velmora_doc::page
