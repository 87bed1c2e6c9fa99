// Flexible-layout containers: making them from objects or in place, their
// options, taking them away and reordering their children, and the sync that
// lays them out again after every edit.
#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <set>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "doc/document/changes.hpp"
#include "doc/vars/flex_zavedu.hpp"
#include "engine/cmd/layout.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace velmora_engine::cmd::flex {
namespace {

// Binds five command names to handlers that edit flex containers, with the condition that enables
// each one. A handler checks its parameters first and then works inside a `session.edit` callback,
// which returns either a JSON result or an error. The handlers change options, outlines and child
// lists but do not run the layout themselves: `sync` and `sync_changes` do that through
// `zavedu_all`, so a handler's effect on positions shows only after one of them has run. `detect`
// chooses the starting options for `add` and `convert`, and the order of a container's children is
// the order the layout works from, which is why `reorder` and `drop_in_container` move list
// entries and not coordinates.
constexpr CommandSpec kFlexSpecs[] = {
    {.name = "flex.add",
     .label = "Add to Flex Zavedu",
     .menu = menus::kMenuObjectFlexZavedu,
     .params = "{ids?} — the selected objects (top level, one spread) in a new Flex Zavedu container where they are; aligned objects get that direction, Auto size and Space Between, others a wrapping row of their width. One group or empty rectangle frame is converted instead (flex.convert) → {id}",
     .enabled = &cmd::has_selection,
     .run = &add,
     .record = true,
     .undo = true},
    {.name = "flex.convert",
     .label = "Convert to Flex Zavedu",
     .menu = menus::kMenuObjectFlexZavedu,
     .params = "{ids?} — a group (its objects) or a rectangle frame (with what is pasted into it) becomes a Flex Zavedu container → {id}",
     .enabled = &cmd::has_selection,
     .run = &convert,
     .record = true,
     .undo = true},
    {.name = "flex.remove",
     .label = "Remove Flex Zavedu",
     .menu = menus::kMenuObjectFlexZavedu,
     .params = "{ids?} — the container goes; its objects stay where they are, grouped when there are several (a container with its own fill or stroke stays as a frame holding them) → {ids}",
     .enabled = &cmd::flex::is_container,
     .run = &remove,
     .record = true,
     .undo = true},
    {.name = "flex.set",
     .label = "Flex Zavedu Options",
     .params = "{ids?, direction?: row|rowReverse|column|columnReverse, wrap?: bool, justify?: flexStart|center|flexEnd|spaceBetween|spaceAround|spaceEvenly, align?: start|center|end (across), cell?: 0..8 (the alignment grid, row by row from the top left: sets justification and alignment by direction), width?: auto|fixed|number, height?: auto|fixed|number, padding?: number|[top, left, bottom, right], gapH?, gapV?} → {changed}",
     .enabled = &cmd::flex::is_container,
     .run = &set,
     .record = true,
     .undo = true},
    {.name = "flex.reorder",
     .label = "Reorder in Flex Zavedu",
     .params = "{id (an object in a container), to?: index | by?: ±n} — its place in the container's order → {index}",
     .enabled = &cmd::has_doc,
     .run = &reorder,
     .record = true,
     .undo = true},
};


using base::json::Array;
using base::json::Kind;
using base::json::Object;
using base::json::Value;
using velmora_doc::flex::FlexAlign;
using velmora_doc::flex::FlexDirection;
using velmora_doc::flex::FlexJustify;
using velmora_doc::flex::FlexSize;
using velmora_doc::flex::FlexZavedu;
using velmora_doc::item::Item;
using velmora_doc::item::Shape;
using velmora_geom::Rect;

// Two edges closer than this count as lined up; objects may overlap this much and still follow each other.
constexpr double kFlexTolerance = 0.5;
// The largest padding, gap or size the options take.
constexpr double kFlexMostLength = 100000.0;

// Gives null both for a missing key and for parameters that are not an object, so callers need
// only one test.
const Value* flex_member(const Value& params, std::string_view key) {
    const auto* object = params.if_object();
    return object ? object->find(key) : nullptr;
}

// The direct parent of the item at `loc`, when every step down to it is a group.
const Item* flex_parent_of(const Document& doc, const velmora_doc::edit::ItemLoc& loc) {
    // `loc.path` holds one index per nesting level, the last being the item's own place among its
    // siblings. A path shorter than two is a top-level item, which has no parent.
    const velmora_doc::page::Spread* spread = doc.spread(loc.spread);
    if (!spread || loc.path.size() < 2) return nullptr;
    // Dropping the last index leaves the steps down to the parent. For a path of {4, 1, 2} the
    // chain must come back with two handles, for 4 and 1.
    const auto chain =
        velmora_doc::page::path_handles(*spread, std::span<const std::size_t>(loc.path).first(loc.path.size() - 1));
    // A chain that is too short means some step could not be followed. The length is tested first
    // because `back()` on an empty chain would be undefined.
    if (chain.size() + 1 != loc.path.size() || (*chain.back())->group() == nullptr) return nullptr;
    // The pointer is borrowed from the document. Callers that want to change the parent pass its
    // id to `doc.item_mut` and work on what that returns.
    return &**chain.back();
}

bool flex_horizontal(FlexDirection d) { return d == FlexDirection::Row || d == FlexDirection::RowReverse; }

// One axis of the detection: whether the rectangles follow each other along
// it (sorted by their near edge) and their mean gap.
struct FlexRun {
    // False also for fewer than two rectangles, since one object shows no direction.
    bool follows = false;
    // Never negative, and 0 when the rectangles do not follow each other.
    double gap = 0;
};

// The edges come as member pointers, so the same code tests x (`x0`, `x1`) and y (`y0`, `y1`).
// Spans 0..10, 20..30 and 34..44 follow each other with gaps 10 and 4, so the result is a gap of
// 7.
FlexRun flex_run(std::span<const Rect> rects, double Rect::*lo, double Rect::*hi) {
    if (rects.size() < 2) return {};
    std::vector<const Rect*> sorted;
    for (const Rect& r : rects) sorted.push_back(&r);
    // Sorting pointers leaves the caller's order alone. `strong_order` is a total order even with
    // NaN among the edges, whereas plain `<` would then break what the sort requires of its
    // comparison.
    std::ranges::stable_sort(sorted, [&](const Rect* a, const Rect* b) { return std::strong_order(a->*lo, b->*lo) < 0; });
    double total = 0;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        // The test is written as a negated `>=` so that a NaN edge fails it and the run is
        // refused. With a previous far edge of 10, a near edge of 9.5 still passes and 9.4 does
        // not.
        if (!(sorted[i]->*lo >= sorted[i - 1]->*hi - kFlexTolerance)) return {};
        total += sorted[i]->*lo - sorted[i - 1]->*hi;
    }
    // There is one gap fewer than there are rectangles, and the early return for fewer than two
    // keeps the divisor at 1 or more.
    const double mean = total / static_cast<double>(sorted.size() - 1);
    // Small allowed overlaps can make the mean negative, as when a single pair overlaps by 0.4;
    // the gap is then 0.
    return {true, std::isfinite(mean) && mean > 0 ? mean : 0.0};
}

// Whether every neighbouring pair, in the given order, agrees within the tolerance on `edge`.
bool flex_lined_up(std::span<const Rect> rects, double (*edge)(const Rect&)) {
    // Only neighbours are compared, so a slow drift passes: edges at 0, 0.4 and 0.8 count as lined
    // up although the first and last differ by 0.8. A NaN edge fails the negated test.
    for (std::size_t i = 1; i < rects.size(); ++i) {
        if (!(std::fabs(edge(rects[i]) - edge(rects[i - 1])) <= kFlexTolerance)) return false;
    }
    return true;
}

// Finds the alignment across the main axis: `rows` true compares vertical edges, false compares
// horizontal ones. The order of the tests decides ties, so objects of equal size in line, which
// agree on all three edges, give Start. Start is also the answer when nothing lines up.
FlexAlign flex_cross_align(std::span<const Rect> rects, bool rows) {
    // The unary plus turns each lambda into a plain function pointer; without it the two branches
    // would have unrelated types and the conditional would not compile.
    const auto near = rows ? +[](const Rect& r) { return r.y0; } : +[](const Rect& r) { return r.x0; };
    const auto middle = rows ? +[](const Rect& r) { return (r.y0 + r.y1) / 2; } : +[](const Rect& r) { return (r.x0 + r.x1) / 2; };
    const auto far = rows ? +[](const Rect& r) { return r.y1; } : +[](const Rect& r) { return r.x1; };
    if (flex_lined_up(rects, near)) return FlexAlign::Start;
    if (flex_lined_up(rects, middle)) return FlexAlign::Center;
    if (flex_lined_up(rects, far)) return FlexAlign::End;
    return FlexAlign::Start;
}

// The union of the rectangles, passing over values that are not numbers; a zero rectangle when none is left.
Rect flex_union(std::span<const Rect> rects) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Starting from an inside-out rectangle lets the first real value win on each side. `fmin` and
    // `fmax` return the other operand when one is NaN, which is how such values are passed over.
    Rect out{kInf, kInf, -kInf, -kInf};
    for (const Rect& r : rects) {
        out.x0 = std::fmin(out.x0, r.x0);
        out.y0 = std::fmin(out.y0, r.y0);
        out.x1 = std::fmax(out.x1, r.x1);
        out.y1 = std::fmax(out.y1, r.y1);
    }
    // A side that is still infinite had no usable value, as with an empty list, or was given an
    // infinite one. In both cases the whole result falls back to the zero rectangle.
    if (!std::isfinite(out.x0) || !std::isfinite(out.y0) || !std::isfinite(out.x1) || !std::isfinite(out.y1)) {
        return Rect{};
    }
    return out;
}

// A length limited to 0..kFlexMostLength; a value that is not finite counts as 0.
double flex_length(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, kFlexMostLength) : 0.0; }

// Whether an item may become a container in place: a rectangle with nothing
// placed in it or with objects pasted in, or a group.
bool flex_convertible(const Item& item) {
    // An existing container is refused here, so converting it cannot overwrite its options. In
    // `add` the same answer means that a single selected container is wrapped in a new one.
    if (item.flex) return false;
    if (item.shape == Shape::Rectangle) {
        return std::holds_alternative<velmora_doc::item::Unassigned>(item.content) || item.group() != nullptr;
    }
    return item.is_group();
}

// Assigning a fresh `Selection` first clears the rest of the old selection state along with its
// items.
void flex_select_only(Selection& sel, std::vector<ItemId> ids) {
    sel = Selection{};
    sel.items = std::move(ids);
}

// The options "flex.set" was given; none means unchanged.
struct FlexOptions {
    std::optional<FlexDirection> direction;
    std::optional<FlexJustify> justify;
    std::optional<FlexAlign> align;
    // Kept as a raw grid cell because its meaning depends on the direction, which is known only
    // per container when the options are applied.
    std::optional<std::uint64_t> cell;
    std::optional<velmora_geom::Tlbr> padding;
    // Separate from `width` because "auto" and "fixed" set a kind without a number, while a number
    // sets both.
    std::optional<FlexSize> width_kind;
    std::optional<FlexSize> height_kind;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> gap_h;
    std::optional<double> gap_v;
    std::optional<bool> wrap;
};

// Has three outcomes: an empty optional when the key is absent, a value when it is known, and an
// error otherwise. Callers must therefore test the outer `expected` before they look at the
// optional.
template <class E>
std::expected<std::optional<E>, EngineError> flex_enum(const Value& params, std::string_view key) {
    const Value* value = flex_member(params, key);
    if (!value) return std::nullopt;
    // The value must be a string as well as readable as the enum, so a number is refused whatever
    // the reader makes of it.
    if (auto read = base::json::read<E>(*value); read && value->is_string()) return *read;
    // `text` is itself a result that can fail, hence the "?" in the message.
    const auto text = base::json::to_compact(*value);
    return std::unexpected(bad("flex.set", fmt::format("`{}`: unknown value {}", key, text ? *text : "?")));
}

// A size kind or a fixed size: (kind, size).
std::expected<std::pair<std::optional<FlexSize>, std::optional<double>>, EngineError> flex_size(const Value& params,
                                                                                                  std::string_view key) {
    // An absent key gives a pair of empty optionals, which `set` takes as no change to either the
    // kind or the outline.
    const Value* value = flex_member(params, key);
    if (!value) return std::pair<std::optional<FlexSize>, std::optional<double>>{};
    if (const auto* text = value->if_string()) {
        if (*text == "auto") return std::pair{std::optional(FlexSize::Auto), std::optional<double>()};
        if (*text == "fixed") return std::pair{std::optional(FlexSize::Fixed), std::optional<double>()};
    } else if (value->is_number()) {
        const double size = value->as_f64();
        // Zero, negative numbers and NaN count as not given and raise no error. The negated
        // comparison is what catches NaN.
        if (!(size > 0)) return std::pair<std::optional<FlexSize>, std::optional<double>>{};
        // A number also switches the side to Fixed. 250000 is cut to 100000.
        return std::pair{std::optional(FlexSize::Fixed), std::optional(std::fmin(size, kFlexMostLength))};
    }
    const auto text = base::json::to_compact(*value);
    return std::unexpected(
        bad("flex.set", fmt::format("`{}`: auto, fixed or a size, not {}", key, text ? *text : "?")));
}

// Reads all options before any edit starts, so a bad value is reported without a container having
// been touched. Parameters that are not an object give an empty set of options.
std::expected<FlexOptions, EngineError> flex_options(const Value& params) {
    FlexOptions o;
    if (!params.is_object()) return o;
    auto direction = flex_enum<FlexDirection>(params, "direction");
    if (!direction) return std::unexpected(direction.error());
    o.direction = *direction;
    auto justify = flex_enum<FlexJustify>(params, "justify");
    if (!justify) return std::unexpected(justify.error());
    o.justify = *justify;
    auto align = flex_enum<FlexAlign>(params, "align");
    if (!align) return std::unexpected(align.error());
    o.align = *align;
    // Only an unsigned whole number is taken as a cell; another kind of value is passed over,
    // while a number above 8 is an error. The limit matters because `flex_apply_cell` uses the
    // derived row and column as array indexes.
    if (const Value* cell = flex_member(params, "cell"); cell && cell->kind() == Kind::U64) {
        if (cell->as_u64() > 8) return std::unexpected(bad("flex.set", "`cell` is 0..8"));
        o.cell = cell->as_u64();
    }
    if (const Value* padding = flex_member(params, "padding")) {
        const auto* sides = padding->if_array();
        if (padding->is_number()) {
            // One number is used for all four sides, after the same limit that the array form
            // applies to each side.
            const double all = flex_length(padding->as_f64());
            o.padding = velmora_geom::Tlbr::of(all, all, all, all);
        } else if (sides && sides->size() == 4 && std::ranges::all_of(*sides, [](const Value& v) { return v.is_number(); })) {
            o.padding = velmora_geom::Tlbr::of(flex_length((*sides)[0].as_f64()), flex_length((*sides)[1].as_f64()),
                                               flex_length((*sides)[2].as_f64()), flex_length((*sides)[3].as_f64()));
        } else {
            return std::unexpected(bad("flex.set", "`padding`: a number or [top, left, bottom, right]"));
        }
    }
    auto width = flex_size(params, "width");
    if (!width) return std::unexpected(width.error());
    std::tie(o.width_kind, o.width) = *width;
    auto height = flex_size(params, "height");
    if (!height) return std::unexpected(height.error());
    std::tie(o.height_kind, o.height) = *height;
    // Unlike padding, a gap that is not a number is ignored without an error. A negative gap
    // becomes 0.
    if (const Value* gap = flex_member(params, "gapH"); gap && gap->is_number()) o.gap_h = flex_length(gap->as_f64());
    if (const Value* gap = flex_member(params, "gapV"); gap && gap->is_number()) o.gap_v = flex_length(gap->as_f64());
    o.wrap = bool_param(params, "wrap");
    return o;
}

// Justification and alignment from a cell of the 3 × 3 alignment grid.
void flex_apply_cell(FlexZavedu& flex, std::uint64_t cell) {
    const std::uint64_t row = cell / 3;
    const std::uint64_t column = cell % 3;
    const bool horizontal = flex_horizontal(flex.direction);
    // The main axis runs along the columns of the grid for a horizontal direction and along its
    // rows for a vertical one; the cross axis takes the other.
    std::uint64_t main = horizontal ? column : row;
    const std::uint64_t cross = horizontal ? row : column;
    // In a reversed direction the start lies at the right or bottom, so the main index is
    // mirrored: 0 and 2 change places and 1 stays.
    if (flex.direction == FlexDirection::RowReverse || flex.direction == FlexDirection::ColumnReverse) main = 2 - main;
    // The spacing justifications (SpaceBetween and the like) are kept, and for them the cell
    // changes only the alignment.
    if (flex.justify == FlexJustify::FlexStart || flex.justify == FlexJustify::Center ||
        flex.justify == FlexJustify::FlexEnd) {
        constexpr FlexJustify kMain[] = {FlexJustify::FlexStart, FlexJustify::Center, FlexJustify::FlexEnd};
        flex.justify = kMain[main];
    }
    constexpr FlexAlign kCross[] = {FlexAlign::Start, FlexAlign::Center, FlexAlign::End};
    flex.align = kCross[cross];
}

// A whole number of `key` as a signed 64-bit value (saturated), or none for anything else.
std::optional<std::int64_t> flex_integer(const Value& params, std::string_view key) {
    const Value* value = flex_member(params, key);
    if (!value) return std::nullopt;
    if (value->kind() == Kind::U64) {
        // Limiting the value before the cast keeps a huge unsigned number from turning negative;
        // it becomes the largest signed value, which `reorder` later cuts to the last place.
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(value->as_u64(), std::numeric_limits<std::int64_t>::max()));
    }
    if (value->kind() == Kind::I64) return value->as_i64();
    return std::nullopt;
}

}  // namespace

std::span<const CommandSpec> specs() { return kFlexSpecs; }

// Guesses container options from where the objects lie. A row is tried before a column, so objects
// stepping down diagonally without overlap on either axis become a row. Fewer than two rectangles
// match neither test and end as the wrapping row.
FlexZavedu detect(std::span<const Rect> rects) {
    FlexZavedu out;
    if (const FlexRun row = flex_run(rects, &Rect::x0, &Rect::x1); row.follows) {
        out.direction = FlexDirection::Row;
        out.justify = FlexJustify::SpaceBetween;
        out.align = flex_cross_align(rects, true);
        out.width = FlexSize::Auto;
        out.height = FlexSize::Auto;
        // Only the gap along the detected direction is set; the other keeps its default.
        out.gap_h = row.gap;
        return out;
    }
    if (const FlexRun column = flex_run(rects, &Rect::y0, &Rect::y1); column.follows) {
        out.direction = FlexDirection::Column;
        out.justify = FlexJustify::SpaceBetween;
        out.align = flex_cross_align(rects, false);
        out.width = FlexSize::Auto;
        out.height = FlexSize::Auto;
        out.gap_v = column.gap;
        return out;
    }
    // Neither axis is free of overlaps, as in a grid of objects. The width is fixed so that the
    // wrapping has a limit to break at, while the height follows the content.
    out.direction = FlexDirection::Row;
    out.wrap = true;
    out.justify = FlexJustify::FlexStart;
    out.align = FlexAlign::Start;
    out.width = FlexSize::Fixed;
    out.height = FlexSize::Auto;
    return out;
}

Result add(Session& session, const Value& params) {
    constexpr std::string_view kName = "flex.add";
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    if (ids->empty()) return std::unexpected(bad(kName, "select the objects to put in a Flex Zavedu"));
    // A single group or suitable frame can become the container itself. The hand-over happens
    // before this function opens its own edit, so the two edits do not nest. A single object of
    // another sort goes on below and gets a container around it.
    if (ids->size() == 1) {
        const DocState* state = session.active_doc();
        if (!state) return std::unexpected(EngineError::no_document());
        const Item* only = state->doc->item(ids->front());
        if (only && flex_convertible(*only)) return convert(session, params);
    }
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        const auto first = doc.find(ids->front());
        if (!first) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_item(ids->front())));
        // The set serves lookup only; the order of the ids given plays no part from here on, since
        // the loop gathers them in stacking order.
        const std::set<ItemId> wanted(ids->begin(), ids->end());
        std::vector<ItemId> gathered;  // bottom first
        std::size_t topmost = 0;
        const auto& items = doc.spread(first->spread)->items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!wanted.contains(items[i]->id)) continue;
            gathered.push_back(items[i]->id);
            topmost = i;
        }
        // Only top-level items of the first object's spread are gathered. A smaller count means
        // that some id lies on another spread or inside a group.
        if (gathered.size() != ids->size()) {
            return std::unexpected(bad(kName, "select objects on one spread, not inside a group or frame"));
        }
        // Turns the topmost object's index into one that holds after the removals. With objects 1,
        // 3 and 4 taken from 0..5, the place is 4 + 1 - 3 = 2, between the old items 2 and 5.
        const std::size_t place = topmost + 1 - gathered.size();
        // Read before the loop below takes the objects out, because afterwards `doc.item` could no
        // longer find them. The container gets the layer of the bottommost object.
        const auto layer = doc.item(gathered.front())->layer;
        std::vector<base::Shared<Item>> taken;
        std::vector<Rect> rects;
        for (const ItemId id : gathered) {
            // Removal goes by id, as indexes shift with every object taken out. `rects` and
            // `taken` grow together, so the same index means the same object in both.
            auto removed = object::remove_item_keep_story(doc, id);
            if (!removed) return std::unexpected(removed.error());
            rects.push_back((*removed)->bounds());
            taken.push_back(std::move(*removed));
        }
        // Works on the rectangles in stacking order, before the members are sorted; `flex_run`
        // does its own sorting.
        FlexZavedu detected = detect(rects);
        // Rows left to right, columns and wrapping rows in reading order; equal keys keep the stacking order.
        const bool by_left = flex_horizontal(detected.direction) != detected.wrap;
        // Sorts indexes and not the objects, since the comparison needs `rects` to stay matched to
        // `taken`.
        std::vector<std::size_t> order(taken.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
            const Rect& ra = rects[a];
            const Rect& rb = rects[b];
            const auto first_key = by_left ? std::strong_order(ra.x0, rb.x0) : std::strong_order(ra.y0, rb.y0);
            if (first_key != 0) return first_key < 0;
            return (by_left ? std::strong_order(ra.y0, rb.y0) : std::strong_order(ra.x0, rb.x0)) < 0;
        });
        std::vector<base::Shared<Item>> members;
        for (const std::size_t i : order) members.push_back(std::move(taken[i]));

        const ItemId id = doc.take_id();
        // The outline covers the objects where they are now, which also supplies the width for the
        // wrapping case, whose width is fixed.
        auto made = Item::make(id, layer, Shape::Rectangle, velmora_geom::shapes::rectangle(flex_union(rects)));
        if (!made) return std::unexpected(EngineError::doc(made.error().text()));
        if (auto grouped = made->set_group(std::move(members)); !grouped) {
            return std::unexpected(EngineError::doc(grouped.error().text()));
        }
        made->flex = detected;
        if (auto inserted = doc.insert_item(first->spread, std::move(*made), place); !inserted) {
            return std::unexpected(EngineError::from(inserted.error()));
        }
        flex_select_only(sel, {id});
        return Value(Object{{"id", Value(id)}});
    });
}

Result convert(Session& session, const Value& params) {
    constexpr std::string_view kName = "flex.convert";
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    if (ids->size() != 1) return std::unexpected(bad(kName, "select one group or rectangle frame"));
    const ItemId id = ids->front();
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        const auto loc = doc.find(id);
        const Item* found = loc ? doc.item(id) : nullptr;
        if (!found) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_item(id)));
        if (!flex_convertible(*found)) return std::unexpected(bad(kName, "select one group or rectangle frame"));
        Item& item = *doc.item_mut(id);
        std::vector<base::Shared<Item>> children;
        // Copies the handles out of the group, because `set_group` further down replaces the
        // item's content. An empty frame leaves the list empty.
        if (const auto* group = item.group()) children.assign(group->items.begin(), group->items.end());
        std::vector<Rect> rects;
        for (const auto& child : children) rects.push_back(child->bounds());
        // A group has no frame of its own, so it gets one around its children. A rectangle frame
        // skips this and keeps its own outline.
        if (item.shape == Shape::Group) {
            item.shape = Shape::Rectangle;
            if (auto set = item.set_path(velmora_geom::shapes::rectangle(flex_union(rects))); !set) {
                return std::unexpected(EngineError::doc(set.error().text()));
            }
        }
        // With nothing inside there is nothing to detect, so the default options are used. The
        // children keep their existing order here; `add` sorts them by position.
        item.flex = children.empty() ? FlexZavedu{} : detect(rects);
        // The second argument is the item's nesting depth: 0 for a top-level item, 1 for one
        // inside a top-level group.
        if (auto grouped = item.set_group(std::move(children), loc->path.size() - 1); !grouped) {
            return std::unexpected(EngineError::doc(grouped.error().text()));
        }
        flex_select_only(sel, {id});
        return Value(Object{{"id", Value(id)}});
    });
}

Result set(Session& session, const Value& params) {
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const auto options = flex_options(params);
    if (!options) return std::unexpected(options.error());
    const FlexOptions& o = *options;
    return session.edit([&](Document& doc, Selection&) -> Result {
        std::uint64_t changed = 0;
        for (const ItemId id : *ids) {
            const Item* found = doc.item(id);
            // Selected items that are not containers are passed over and not counted, so a mixed
            // selection works.
            if (!found || !found->flex) continue;
            Item* item = doc.item_mut(id);
            FlexZavedu& flex = *item->flex;
            // The order matters: the cell is read against the direction, so a direction given in
            // the same call must be in place first. The cell comes after `align` and therefore
            // wins over it, but a spacing `justify` from the same call survives.
            if (o.direction) flex.direction = *o.direction;
            if (o.wrap) flex.wrap = *o.wrap;
            if (o.justify) flex.justify = *o.justify;
            if (o.align) flex.align = *o.align;
            if (o.cell) flex_apply_cell(flex, *o.cell);
            if (o.padding) flex.padding = *o.padding;
            if (o.gap_h) flex.gap_h = *o.gap_h;
            if (o.gap_v) flex.gap_v = *o.gap_v;
            if (o.width_kind) flex.width = *o.width_kind;
            if (o.height_kind) flex.height = *o.height_kind;
            // Resizes from the top left corner, which stays put: a frame from x 10 to 110 given
            // width 50 ends at 60. An outline without bounds is treated as a zero rectangle at the
            // origin.
            if (o.width || o.height) {
                const Rect before = item->path.bounds().value_or(Rect{});
                Rect after = before;
                if (o.width) after.x1 = after.x0 + *o.width;
                if (o.height) after.y1 = after.y0 + *o.height;
                const bool not_numbers = std::isnan(before.x0) || std::isnan(before.y0) || std::isnan(before.x1) ||
                                         std::isnan(before.y1);
                // The path is rewritten only when a side moves, so setting the present size leaves
                // the outline as it was. A NaN in the old bounds always causes a rewrite.
                if (after.x1 != before.x1 || after.y1 != before.y1 || not_numbers) {
                    if (auto reshaped = item->set_path(velmora_geom::shapes::rectangle(after)); !reshaped) {
                        return std::unexpected(EngineError::doc(reshaped.error().text()));
                    }
                }
            }
            // Counts the containers visited, including those whose options already had the given
            // values.
            ++changed;
        }
        return Value(Object{{"changed", Value(changed)}});
    });
}

Result remove(Session& session, const Value& params) {
    const auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        std::vector<ItemId> reported;
        for (const ItemId id : *ids) {
            // Each id is looked up afresh, because earlier rounds may have replaced items in the
            // document.
            const auto loc = doc.find(id);
            const Item* found = loc ? doc.item(id) : nullptr;
            if (!found || !found->flex) continue;
            const auto* group = found->group();
            // A stroke counts only with both a swatch and a weight above 0; a fill counts by its
            // swatch alone.
            const bool painted = found->fill->swatch != "[None]" ||
                                 (found->stroke->swatch != "[None]" && found->stroke->weight > 0);
            // These containers only lose their flex options. The frame and its content stay, and
            // so does the id, at any nesting depth.
            if (painted || !group || group->items.empty()) {
                doc.item_mut(id)->flex.reset();
                reported.push_back(id);
                continue;
            }
            // The code below replaces an entry in the spread's own item list, which works only for
            // a top-level container.
            if (loc->path.size() != 1) {
                return std::unexpected(bad("flex.remove", "a Flex Zavedu inside a group or another container keeps its "
                                                          "objects; remove the outer one first"));
            }
            auto& items = doc.spread_mut(loc->spread)->items;
            const std::size_t at = loc->path.front();
            // This handle keeps the old container alive while its slot is overwritten; `children`
            // refers into it and would otherwise dangle.
            const base::Shared<Item> holder = items[at];
            const auto& children = holder->group()->items;
            if (children.size() == 1) {
                base::Shared<Item> child = children.front();
                Item& own = child.make_mut();
                // The child's transform was relative to the container, so the container's is
                // multiplied in on the left. Without this the object would jump when it moves up a
                // level.
                if (auto placed = own.set_xf(holder->xf * own.xf); !placed) {
                    return std::unexpected(EngineError::doc(placed.error().text()));
                }
                reported.push_back(own.id);
                // One entry replaces one entry, so the other top-level items keep their places and
                // their stacking.
                items[at] = std::move(child);
                continue;
            }
            // The new group takes over the container's id and layer, so that the id still finds
            // it. Its transform is copied too, which lets the children keep theirs unchanged.
            auto made = Item::make(holder->id, holder->layer, Shape::Group, {});
            if (!made) return std::unexpected(EngineError::doc(made.error().text()));
            if (auto placed = made->set_xf(holder->xf); !placed) {
                return std::unexpected(EngineError::doc(placed.error().text()));
            }
            if (auto grouped = made->set_group(std::vector<base::Shared<Item>>(children.begin(), children.end())); !grouped) {
                return std::unexpected(EngineError::doc(grouped.error().text()));
            }
            reported.push_back(holder->id);
            items[at] = base::Shared<Item>(std::move(*made));
        }
        Array out;
        // The ids are copied into the result before the next line moves the list into the
        // selection. Where a lone child took its container's place, the child's id is the one
        // reported.
        for (const ItemId id : reported) out.push_back(Value(id));
        flex_select_only(sel, std::move(reported));
        return Value(Object{{"ids", Value(std::move(out))}});
    });
}

Result reorder(Session& session, const Value& params) {
    constexpr std::string_view kName = "flex.reorder";
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(kName, "missing `id`"));
    const auto to = flex_integer(params, "to");
    const auto by = flex_integer(params, "by");
    // Both may be given; `to` then wins, since it is applied last.
    if (!to && !by) return std::unexpected(bad(kName, "give `to` or `by`"));
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        const auto loc = doc.find(*id);
        if (!loc) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_item(*id)));
        const Item* parent = flex_parent_of(doc, *loc);
        if (!parent || !parent->flex || !parent->group()) {
            return std::unexpected(bad(kName, "the object isn't in a Flex Zavedu"));
        }
        Item* holder = doc.item_mut(parent->id);
        auto* group = holder ? std::get_if<velmora_doc::item::Group>(&holder->content) : nullptr;
        // The last index of the path is the object's present place among the container's children.
        const std::size_t k = loc->path.back();
        if (!group || k >= group->items.size()) return std::unexpected(bad(kName, "the object isn't in a Flex Zavedu"));
        auto& children = group->items;
        // Cannot go below 0, because the test above has shown that the list holds at least the
        // object itself.
        const auto last = static_cast<std::int64_t>(children.size() - 1);
        std::int64_t index = static_cast<std::int64_t>(k);
        if (by) {
            std::int64_t moved = 0;
            // An offset too large for the addition ends at the extreme in its own direction, and
            // the clamp below brings it to the first or last place.
            index = __builtin_add_overflow(index, *by, &moved)
                        ? (*by < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max())
                        : moved;
        }
        if (to) index = *to;
        // With four children and the object at 1, `by` 5 gives 6 and is cut to 3.
        index = std::clamp<std::int64_t>(index, 0, last);
        base::Shared<Item> item = children[k];
        // Erasing first makes the index mean the final place. Moving A to 2 in A, B, C, D leaves
        // B, C, D and then gives B, C, A, D. The last index equals the shortened list's size, so
        // the insert appends.
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(k));
        children.insert(children.begin() + index, std::move(item));
        flex_select_only(sel, {*id});
        return Value(Object{{"index", Value(index)}});
    });
}

// One container anywhere in the selection is enough, which fits `set` and `remove` passing over
// the other items. It looks at the selection only, not at ids a caller may pass.
Availability is_container(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    if (state->selection.items.empty()) return std::unexpected("nothing selected");
    for (ItemId id : state->selection.items) {
        const auto* item = state->doc->item(id);
        if (item && item->flex) return {};
    }
    return std::unexpected("select a Flex Zavedu container");
}

// Lays out every top-level item on all spreads and parents, whether or not it changed.
// `sync_changes` is the narrower form for when an already laid-out document is at hand.
void sync(Document& doc) {
    for (velmora_doc::SpreadList* list : {&doc.spreads, &doc.parents}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const auto& items = (*list)[i]->items;
            // The check only reads, so a spread without containers is never opened for change.
            const bool needs_layout = std::any_of(items.begin(), items.end(), [](const auto& item) {
                return velmora_doc::flex::contains_flex(*item);
            });
            if (!needs_layout) continue;
            auto& spread_items = list->mut(i).make_mut().items;
            // The layout works on a separate list of handles, which can then be compared with the
            // spread's own list to see what moved.
            std::vector<base::Shared<Item>> laid = spread_items.to_vector();
            velmora_doc::flex::zavedu_all(laid);
            // Items the layout left as they were keep their chunks.
            if (laid.size() != spread_items.size()) {
                // With a different count the places no longer match one to one, so the whole list
                // is replaced.
                spread_items = std::move(laid);
                continue;
            }
            for (std::size_t k = 0; k < laid.size(); ++k) {
                // Compares handles and not contents. `as_const` selects the read-only access, so
                // that looking at an entry does not count as changing it.
                if (!laid[k].ptr_eq(std::as_const(spread_items)[k])) spread_items.set(k, laid[k]);
            }
        }
    }
}

// Lays out only the top-level items that differ from `synced`. That document must have been laid
// out already, because items equal to its own are skipped as they stand.
void sync_changes(Document& doc, const Document& synced) {
    for (const auto list : {&Document::spreads, &Document::parents}) {
        velmora_doc::SpreadList& spreads = doc.*list;
        // The places of the changed items holding a flex container, spread by spread.
        std::vector<std::pair<std::size_t, std::size_t>> places;
        velmora_doc::changes::each_changed_top(synced.*list, spreads, [&](std::size_t i, std::size_t k) {
            if (velmora_doc::flex::contains_flex(*spreads[i]->items[k])) places.emplace_back(i, k);
        });
        for (const auto& [i, k] : places) {
            // Top-level items are laid out each on its own.
            auto& items = spreads.mut(i).make_mut().items;
            // `zavedu_all` takes a list, so the item travels in a list of one and is taken back
            // from its front.
            std::vector<base::Shared<Item>> one{items[k]};
            velmora_doc::flex::zavedu_all(one);
            items[k] = std::move(one.front());
        }
    }
}

// Moves an item within its container's order to suit where it now lies. Does nothing when the item
// is unknown or its direct parent is not a flex container.
void drop_in_container(Document& doc, std::uint64_t id) {
    const auto loc = doc.find(id);
    if (!loc) return;
    const Item* parent = flex_parent_of(doc, *loc);
    if (!parent || !parent->flex) return;
    velmora_doc::item::Item* holder = doc.item_mut(parent->id);
    auto* group = holder ? std::get_if<velmora_doc::item::Group>(&holder->content) : nullptr;
    const std::size_t at = loc->path.back();
    if (!holder || !holder->flex || !group || at >= group->items.size()) return;

    const auto direction = holder->flex->direction;
    auto& children = group->items;
    base::Shared<velmora_doc::item::Item> moved = children[at];
    // The item is taken out before the search, otherwise it would be its own nearest neighbour at
    // distance 0.
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
    const velmora_geom::Point c = moved->bounds().center();

    // Stays 0 when the item was the only child, which puts it straight back.
    std::size_t index = 0;
    if (!children.empty()) {
        std::size_t nearest = 0;
        velmora_geom::Point n = children[0]->bounds().center();
        double best = std::hypot(n.x - c.x, n.y - c.y);
        for (std::size_t i = 1; i < children.size(); ++i) {
            const velmora_geom::Point centre = children[i]->bounds().center();
            const double distance = std::hypot(centre.x - c.x, centre.y - c.y);
            // Strictly less, so of two children equally far away the earlier one in the order is
            // kept.
            if (std::strong_order(distance, best) < 0) {
                best = distance;
                nearest = i;
                n = centre;
            }
        }
        using velmora_doc::flex::FlexDirection;
        const bool horizontal = direction == FlexDirection::Row || direction == FlexDirection::RowReverse;
        const bool reverse = direction == FlexDirection::RowReverse || direction == FlexDirection::ColumnReverse;
        const double cm = horizontal ? c.x : c.y;
        const double nm = horizontal ? n.x : n.y;
        // In a row with centres 10, 50 and 90, a drop at 60 is nearest to 50 and goes after it, to
        // index 2. In RowReverse the list runs 90, 50, 10, so the same drop goes before 50, to
        // index 1. An exact tie falls on the same side of the page in both cases, hence `<=` in
        // one and `<` in the other.
        const bool before = reverse ? nm <= cm : cm < nm;
        index = before ? nearest : nearest + 1;
    }
    index = std::min(index, children.size());
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), std::move(moved));
}

}  // namespace velmora_engine::cmd::flex
