// The page item: every frame, shape, line, free path, group, placed graphic
// and text frame of a spread, of a group's members or of an anchored object.
// Its kind follows from its geometric shape and from its content.
//
// Plain data, with three guarantees kept where items are made and read:
//   - no number that is not finite enters an item's outline or transform
//     (`make`, `set_path` and `set_xf` refuse one; parsed JSON text holds none);
//   - groups nest at most kMaxGroupDepth levels: a member of a top-level
//     group lies 1 level deep, a member of that member 2, and so on
//     (`set_group` and `check_nesting` refuse more, and so does the reader);
//   - every walk over the members of groups is iterative, and so is freeing
//     a tree; the reader stops at the limit, and only writing and comparing
//     follow a tree's depth, which the checks above keep within it.
//
// Geometry is in points; a rectangle is (x0, y0, x1, y1). Wherever a minimum
// or maximum meets a NaN, the other number is taken.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/json/record_form.hpp"
#include "base/shared.hpp"
#include "color/blend.hpp"
#include "doc/flex/flex.hpp"
#include "doc/item/content.hpp"
#include "doc/item/effects.hpp"
#include "doc/item/fill.hpp"
#include "doc/item/ids.hpp"
#include "doc/item/interactive.hpp"
#include "doc/item/stroke.hpp"
#include "geom/affine.hpp"
#include "geom/corners.hpp"
#include "geom/path.hpp"
#include "geom/rect.hpp"

namespace velmora_doc::item {

// The deepest an item may lie inside groups. Half of the 64 levels that the
// document's asset walks follow: anchored objects' items start below their
// story, and stories nest in table cells and notes.
inline constexpr std::size_t kMaxGroupDepth = 32;

// Each group level takes three levels of JSON (the item, its content and the
// members' array); the deepest document must still parse, with room for the
// records around a top-level item and inside the deepest one.
static_assert(3 * kMaxGroupDepth + 128 <= base::json::kMaxDepth,
              "the JSON parser must accept the deepest nesting of groups that can be saved");

enum class Shape : std::uint8_t { Rectangle, Oval, Polygon, GraphicLine, Path, Group };

struct ItemError {
    enum class Kind : std::uint8_t { TooDeep, TransformNotFinite, OutlineNotFinite };
    Kind kind = Kind::TooDeep;

    [[nodiscard]] std::string text() const;
    friend bool operator==(const ItemError&, const ItemError&) = default;
};

// The pixel size of an embedded asset, or none when the document has no such
// asset or it does not know its size.
using AssetPixels = std::function<std::optional<std::pair<std::uint32_t, std::uint32_t>>(ids::AssetId)>;

// The records shared by every item made without a fill, without a stroke or
// with default effects.
[[nodiscard]] base::Shared<Fill> shared_no_fill();
[[nodiscard]] base::Shared<Stroke> shared_no_stroke();
[[nodiscard]] base::Shared<Effects> shared_default_effects();

struct Item {
    ids::ItemId id = 0;
    // Set by renaming the object; empty when it has none.
    std::string name;
    ids::LayerId layer = 0;
    Shape shape = Shape::Rectangle;
    // The outline in the item's own coordinates.
    velmora_geom::path::PathData path;
    // Maps the item's own coordinates into those of what holds it: the spread,
    // or the group whose member it is.
    velmora_geom::Affine xf;
    // The fill, stroke, effects and form field, which few edits change, are
    // shared between the versions of an item: copying one (for an undo step,
    // say) copies handles, and an edit reaches them through make_mut(), which
    // copies only a part that is shared.
    base::Shared<Fill> fill = shared_no_fill();
    base::Shared<Stroke> stroke = shared_no_stroke();
    velmora_geom::corners::CornerOptions corners;
    // Object opacity, 0 to 1.
    float opacity = 1.0f;
    velmora_color::blend::BlendMode blend;
    base::Shared<Effects> effects = shared_default_effects();
    TextWrap wrap;
    bool locked = false;
    bool hidden = false;
    // Left out of PDF export and of renderings made for output.
    bool nonprinting = false;
    // Items the system makes start with "[None]"; one read without it has "".
    std::string object_style;
    Content content;
    // On a page's local copy of a parent-spread item: that item's id.
    std::optional<ids::ItemId> overrides;
    // Free text by which scripts and agents find objects.
    std::string label;
    std::string alt_text;
    std::optional<ObjectLiquid> liquid;
    ExportOptions export_options;
    std::optional<base::Shared<FormField>> form_field;
    std::optional<LiveCaption> live_caption;
    // Layers of a placed PDF graphic to hide; empty keeps the file's own settings.
    std::vector<std::string> pdf_hidden_layers;
    std::optional<MediaOptions> media;
    std::optional<ButtonAction> button;
    // A multi-state object's state names, one per group member, in order;
    // only the member at `active_state` shows.
    std::vector<std::string> states;
    std::uint64_t active_state = 0;
    std::string xml_tag;
    // A group's members blend only with each other.
    bool isolate = false;
    // A group's members do not show through each other.
    bool knockout = false;
    // A flex container lays out its members by these settings.
    std::optional<velmora_doc::flex::FlexZavedu> flex;

    // Defined out of line: a record this large costs every includer seconds
    // of compile time when its copies and comparison are inline.
    Item();
    Item(const Item&);
    Item(Item&&) noexcept;
    Item& operator=(const Item&);
    Item& operator=(Item&&) noexcept;
    ~Item();

    // A new item: the id, layer, shape and outline given, an identity
    // transform, no fill, no stroke, default effects, object style "[None]",
    // unassigned content. Refuses an outline that is not finite.
    [[nodiscard]] static std::expected<Item, ItemError> make(ids::ItemId id, ids::LayerId layer, Shape shape,
                                                             velmora_geom::path::PathData path);

    // Replace the outline or the transform; a value that is not finite is
    // refused and the item stays as it was.
    std::expected<void, ItemError> set_path(velmora_geom::path::PathData outline);
    std::expected<void, ItemError> set_xf(const velmora_geom::Affine& transform);
    // Makes the content a group of `members`, for an item that lies `level`
    // groups deep itself; refused, the item unchanged, when a member would
    // then lie deeper than kMaxGroupDepth.
    std::expected<void, ItemError> set_group(std::vector<base::Shared<Item>> members, std::size_t level = 0);

    // The group content, or null when the content is no group.
    [[nodiscard]] const Group* group() const { return std::get_if<Group>(&content); }
    // A group for the measuring operations: shape "group" and group content.
    [[nodiscard]] bool is_group() const { return shape == Shape::Group && group() != nullptr; }

    // How many groups deep the deepest item inside this one lies below it: 0
    // when it holds no members.
    [[nodiscard]] std::size_t nesting_depth() const;

    // In the parent's coordinates, stroke excluded: a group unites its
    // members' bounds (every member, hidden ones and every state) mapped
    // through its transform; any other item, its outline mapped. (0, 0, 0, 0)
    // for an empty group or an outline without anchors.
    [[nodiscard]] velmora_geom::Rect bounds() const;
    // The bounds grown by the part of the item's own stroke outside the path
    // (arrowheads on open paths included), in the parent's coordinates.
    [[nodiscard]] velmora_geom::Rect visible_bounds() const;
    // In the item's own coordinates: its outline's bounds, or for a group the
    // union of its shown, not hidden members at every depth.
    [[nodiscard]] velmora_geom::Rect feather_bounds() const;
    // The members of the group content that show: with states, only the one
    // at `active_state` (none when there is no such member); else all.
    // Hidden members are not filtered out.
    [[nodiscard]] std::span<const base::Shared<Item>> shown_children() const;
    // Where a text frame sets its text, in the item's own coordinates: the
    // outline's bounds less the inner part of the stroke and, for a text
    // frame, its insets; never inverted.
    [[nodiscard]] velmora_geom::Rect text_area() const;
    // Opacity below 1, a blend mode, an effect that is on, a feather, a
    // knockout group, or a member at any depth that involves transparency.
    [[nodiscard]] bool involves_transparency() const;

    // Calls `visit` with this item, then with every item inside its groups,
    // depth-first in pre-order (every member, hidden ones and every state).
    template <std::invocable<const Item&> F>
    void walk(F&& visit) const {
        visit(*this);
        const Group* own = group();
        if (own == nullptr || own->items.empty()) return;
        std::vector<const Item*> stack;
        auto push_members = [&stack](const Group& g) {
            for (auto it = g.items.rbegin(); it != g.items.rend(); ++it) stack.push_back(&**it);
        };
        push_members(*own);
        while (!stack.empty()) {
            const Item* item = stack.back();
            stack.pop_back();
            visit(*item);
            if (const Group* g = item->group()) push_members(*g);
        }
    }

    // The graphic drawn for a graphic frame: a media poster whose pixel size
    // the document knows stands in for the placed graphic over the same area.
    // None when the content is no graphic.
    [[nodiscard]] std::optional<Graphic> drawn_graphic(const AssetPixels& pixels_of) const;

    friend bool operator==(const Item& a, const Item& b);
};

// Succeeds when `item`, placed `level` groups deep, keeps every item inside
// it within kMaxGroupDepth.
[[nodiscard]] std::expected<void, ItemError> check_nesting(const Item& item, std::size_t level);

constexpr auto json_form(base::json::Tag<Shape>) {
    using base::json::value;
    using S = Shape;
    return base::json::enumeration<S>("Shape", value("rectangle", S::Rectangle), value("oval", S::Oval),
                                      value("polygon", S::Polygon), value("graphicLine", S::GraphicLine),
                                      value("path", S::Path), value("group", S::Group));
}

// The first native file version whose items are written compact: an item, and
// every record inside it, writes only the keys whose values differ from what
// reading fills in. Older files, value trees and every other writer keep the
// full form below.
inline constexpr std::uint32_t kCompactItemsVersion = 4;

// "id", "layer" and "path" are required; every other key takes the value of a
// default-constructed item. Always written in the full form: the seventeen keys
// from "id" to "content" but "name"; the rest only when they differ from
// "nothing set".
constexpr auto json_form(base::json::Tag<Item>) {
    using base::json::field;
    using T = Item;
    return base::json::record<T>(
        "Item", field("id", &T::id), field("name", &T::name).or_default().skip_if_empty(), field("layer", &T::layer),
        field("shape", &T::shape).or_default(), field("path", &T::path), field("xf", &T::xf).or_default(),
        field("fill", &T::fill).or_default(), field("stroke", &T::stroke).or_default(),
        field("corners", &T::corners).or_default(), field("opacity", &T::opacity).or_default(),
        field("blend", &T::blend).or_default(), field("effects", &T::effects).or_default(),
        field("wrap", &T::wrap).or_default(), field("locked", &T::locked).or_default(),
        field("hidden", &T::hidden).or_default(), field("nonprinting", &T::nonprinting).or_default(),
        field("objectStyle", &T::object_style).or_default(), field("content", &T::content).or_default(),
        field("overrides", &T::overrides).skip_if_none(), field("label", &T::label).or_default().skip_if_empty(),
        field("altText", &T::alt_text).or_default().skip_if_empty(), field("liquid", &T::liquid).skip_if_none(),
        field("exportOptions", &T::export_options).or_default().skip_if_default(),
        field("formField", &T::form_field).skip_if_none(), field("liveCaption", &T::live_caption).skip_if_none(),
        field("pdfHiddenLayers", &T::pdf_hidden_layers).or_default().skip_if_empty(),
        field("media", &T::media).skip_if_none(), field("button", &T::button).skip_if_none(),
        field("states", &T::states).or_default().skip_if_empty(),
        field("activeState", &T::active_state).or_default().skip_if_zero(),
        field("xmlTag", &T::xml_tag).or_default().skip_if_empty(),
        field("isolate", &T::isolate).or_default().skip_if_false(),
        field("knockout", &T::knockout).or_default().skip_if_false(), field("flex", &T::flex).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(Item);

}  // namespace velmora_doc::item
