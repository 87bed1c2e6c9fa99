#include <algorithm>
#include <cmath>
#include <span>
#include <variant>
#include <vector>

#include "base/json/record.hpp"
#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "engine/session.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/panels/panels.hpp"

namespace velmora_ui::panels {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;

const Item* sel_first_item(const velmora_engine::DocState& state) {
    if (state.selection.items.empty()) return nullptr;
    return state.doc->item(state.selection.items.front());
}

bool sel_is_text_frame(const Item& item) { return std::holds_alternative<velmora_doc::item::TextFrame>(item.content); }

// A member of the "chars" attributes, or null.
const Value* sel_chars_member(const Value& attrs, std::string_view key) {
    const Value* chars = attrs.find("chars");
    return chars != nullptr ? chars->find(key) : nullptr;
}

float sel_chars_tint(const Value& attrs, std::string_view key) {
    const Value* found = sel_chars_member(attrs, key);
    return found != nullptr && found->is_number() ? static_cast<float>(found->as_f64()) : 1.0F;
}

// The union's rule: a coordinate that is not a number in the rectangle taken
// in is ignored; one in the union so far gives way to the new value.
double sel_union_min(double so_far, double next) {
    if (std::isnan(next)) return so_far;
    if (std::isnan(so_far)) return next;
    return std::min(so_far, next);
}
double sel_union_max(double so_far, double next) {
    if (std::isnan(next)) return so_far;
    if (std::isnan(so_far)) return next;
    return std::max(so_far, next);
}

// The spread (document spreads first, then parent spreads) that holds the item.
// Through the item index: a panel redrawn after each edit among a hundred
// thousand items looks the item up rather than walking the document.
const velmora_doc::page::Spread* sel_spread_of(const velmora_doc::Document& doc, velmora_doc::ids::ItemId id) {
    const auto loc = doc.find(id);
    return loc ? doc.spread(loc->spread) : nullptr;
}

std::string_view sel_kind_label(const Item& item) {
    using namespace velmora_doc::item;
    if (std::holds_alternative<TextFrame>(item.content)) return "<text frame>";
    if (std::holds_alternative<Graphic>(item.content)) return "<image>";
    if (std::holds_alternative<Group>(item.content)) return "<group>";
    switch (item.shape) {
        case Shape::Rectangle: return "<rectangle>";
        case Shape::Oval: return "<ellipse>";
        case Shape::Polygon: return "<polygon>";
        case Shape::GraphicLine: return "<line>";
        case Shape::Path:
        case Shape::Group: return "<path>";
    }
    return "<path>";
}

std::string_view sel_wrap_name(velmora_doc::item::WrapMode mode) {
    using velmora_doc::item::WrapMode;
    switch (mode) {
        case WrapMode::None: return "none";
        case WrapMode::BoundingBox: return "boundingBox";
        case WrapMode::Contour: return "contour";
        case WrapMode::JumpObject: return "jumpObject";
        case WrapMode::JumpToNextColumn: return "jumpToNextColumn";
    }
    return "none";
}

// The kind name of the stroke type as its JSON form writes it.
std::string sel_stroke_type_name(const velmora_doc::item::StrokeType& type) {
    const auto form = base::json::to_value(type);
    if (!form) return "solid";
    if (form->is_string()) return form->as_string();
    if (const Value* kind = form->find("kind"); kind != nullptr && kind->is_string()) return kind->as_string();
    return "solid";
}

// A selection of more than one item in this many of the spreads' top-level
// items is found in one walk over the document rather than by id.
constexpr std::size_t kWalkFromShare = 8;

}  // namespace

std::optional<std::vector<const Item*>> selected_items(const velmora_doc::Document& doc,
                                                       std::span<const velmora_doc::ids::ItemId> ids) {
    std::vector<const Item*> out;
    out.reserve(ids.size());
    // A selection that is small beside what the spreads hold is looked up by
    // id through the document's index: the walk would cost the whole document
    // for each new selection (a step and repeat into a page of 100,000).
    std::size_t top_level = 0;
    if (ids.size() > 4)
        for (const auto* list : {&doc.spreads, &doc.parents})
            for (const auto& spread : *list) top_level += spread->items.size();
    if (ids.size() <= 4 || ids.size() * kWalkFromShare < top_level) {
        for (const auto id : ids) {
            const Item* item = doc.item(id);
            if (item == nullptr) return std::nullopt;
            out.push_back(item);
        }
        return out;
    }
    // The wanted ids with their places in the selection, sorted by id once:
    // a flat list searched by halving stays in the cache where a hash map of
    // thousands of entries does not. Items met in ascending id order (a
    // document walked in the order its items were made) are found at the
    // entry after the last one, without a search.
    using Wanted = std::pair<velmora_doc::ids::ItemId, std::size_t>;
    std::vector<Wanted> wanted;
    wanted.reserve(ids.size());
    for (std::size_t at = 0; at < ids.size(); ++at) wanted.emplace_back(ids[at], at);
    if (!std::ranges::is_sorted(wanted)) std::ranges::sort(wanted);
    std::size_t left = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) left += i == 0 || wanted[i].first != wanted[i - 1].first ? 1 : 0;
    out.assign(ids.size(), nullptr);
    std::size_t next = 0;
    const auto take = [&](const Item* item) {
        std::size_t at = next;
        if (at >= wanted.size() || wanted[at].first != item->id) {
            const auto found = std::ranges::lower_bound(wanted, item->id, {}, &Wanted::first);
            if (found == wanted.end() || found->first != item->id) return;
            at = static_cast<std::size_t>(found - wanted.begin());
        }
        if (out[wanted[at].second] != nullptr) return;  // met before: the first one counts
        for (; at < wanted.size() && wanted[at].first == item->id; ++at) out[wanted[at].second] = item;
        next = at;
        --left;
    };
    std::vector<const Item*> stack;
    for (const auto* list : {&doc.spreads, &doc.parents}) {
        for (const auto& spread : *list) {
            for (auto it = spread->items.rbegin(); it != spread->items.rend(); ++it) stack.push_back(&**it);
            while (!stack.empty() && left > 0) {
                const Item* item = stack.back();
                stack.pop_back();
                take(item);
                if (const auto* group = item->group())
                    for (auto it = group->items.rbegin(); it != group->items.rend(); ++it) stack.push_back(&**it);
            }
            stack.clear();
            if (left == 0) break;
        }
        if (left == 0) break;
    }
    if (left > 0) return std::nullopt;
    return out;
}

namespace {

// A tint as JSON: the number, or null when it is not finite.
Value sel_tint_json(float tint) { return std::isfinite(tint) ? Value(static_cast<double>(tint)) : Value(nullptr); }

}  // namespace

// The attributes at the text selection with what they were read from; the snapshot is held, so its address
// cannot come back for another one.
struct TextAttrsMemo {
    base::Shared<velmora_doc::Document> snapshot;
    std::uint64_t serial = 0;
    std::uint64_t revision = 0;
    velmora_doc::selection::Selection selection;
    std::shared_ptr<const Value> attrs;
};

namespace {

std::shared_ptr<const Value> read_text_attrs(PanelsApp& app) {
    auto attrs = app.session.execute("type.selectionAttrs", Object{});
    if (!attrs || attrs->is_null()) return nullptr;
    return std::make_shared<const Value>(std::move(*attrs));
}

}  // namespace

std::shared_ptr<const Value> text_attrs(PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    // A format chosen at the caret for the next typed text is read afresh each time.
    if (state == nullptr || app.session.typing_format) {
        app.text_attrs_memo.reset();
        return read_text_attrs(app);
    }
    const TextAttrsMemo* memo = app.text_attrs_memo.get();
    if (memo != nullptr && memo->snapshot.ptr_eq(state->doc) && memo->serial == state->serial &&
        memo->revision == state->revision && memo->selection == state->selection)
        return memo->attrs;
    std::shared_ptr<const Value> attrs = read_text_attrs(app);
    app.text_attrs_memo = std::make_shared<TextAttrsMemo>(
        TextAttrsMemo{state->doc, state->serial, state->revision, state->selection, attrs});
    return attrs;
}

bool release_closed_text_attrs(PanelsApp& app) {
    const TextAttrsMemo* memo = app.text_attrs_memo.get();
    if (memo == nullptr) return false;
    for (const velmora_engine::DocState& state : app.session.docs)
        if (memo->snapshot.ptr_eq(state.doc)) return false;
    app.text_attrs_memo.reset();
    return true;
}

namespace {

// The summary worked out over every selected item: nothing when an item is
// missing or has no spread.
std::optional<SelInfo> sel_summary(const velmora_engine::DocState* state, bool with_stroke) {
    const velmora_doc::Document& doc = *state->doc;
    const auto items = selected_items(doc, state->selection.items);
    if (!items) return std::nullopt;
    SelInfo info;
    bool first = true;
    // The items lie far apart in memory: their paths are asked for a few
    // items ahead (the item's own fields first, then the anchors they point
    // to) so that the loads overlap instead of waiting one after another.
    const std::vector<const Item*>& found = *items;
    constexpr std::size_t kSelAhead = 8;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i + 2 * kSelAhead < found.size()) {
            const Item* later = found[i + 2 * kSelAhead];
            __builtin_prefetch(&later->path);
            __builtin_prefetch(&later->xf);
            __builtin_prefetch(&later->stroke);
        }
        if (i + kSelAhead < found.size()) {
            const auto& subpaths = found[i + kSelAhead]->path.subpaths;
            if (!subpaths.empty() && !subpaths.front().anchors.empty()) {
                const auto* anchors = reinterpret_cast<const char*>(subpaths.front().anchors.data());
                const std::size_t bytes = subpaths.front().anchors.size() * sizeof(velmora_geom::path::Anchor);
                for (std::size_t at = 0; at < bytes && at < 256; at += 64) __builtin_prefetch(anchors + at);
            }
        }
        const Item* item = found[i];
        const velmora_geom::Rect r = with_stroke ? item->visible_bounds() : item->bounds();
        if (first) {
            info.bounds = r;
            first = false;
            continue;
        }
        info.bounds = {sel_union_min(info.bounds.x0, r.x0), sel_union_min(info.bounds.y0, r.y0),
                       sel_union_max(info.bounds.x1, r.x1), sel_union_max(info.bounds.y1, r.y1)};
    }
    const Item& item = *items->front();
    const velmora_doc::page::Spread* spread = sel_spread_of(doc, item.id);
    if (spread == nullptr) return std::nullopt;
    double offset = 0;
    if (const auto page = spread->page_at_x((info.bounds.x0 + info.bounds.x1) / 2)) offset = spread->pages[*page].x;
    info.bounds.x0 -= offset;
    info.bounds.x1 -= offset;

    info.count = state->selection.items.size();
    info.fill = item.fill->swatch;
    info.stroke = item.stroke->swatch;
    info.stroke_type = sel_stroke_type_name(item.stroke->type);
    info.stroke_weight = item.stroke->weight;
    info.stroke_align = item.stroke->align;
    info.opacity = item.opacity;
    info.corner_shape = item.corners.corners[0].shape;
    info.corner_size = item.corners.corners[0].size;
    info.wrap_mode = sel_wrap_name(item.wrap.mode);
    info.wrap_offsets = item.wrap.offsets;
    info.wrap_invert = item.wrap.invert;
    info.shadow = item.effects->drop_shadow.on;
    info.locked = item.locked;
    info.kind = sel_kind_label(item);
    if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item.content)) {
        info.is_text = true;
        info.columns = frame->options.columns;
    }
    info.is_graphic = std::holds_alternative<velmora_doc::item::Graphic>(item.content);
    return info;
}

}  // namespace

// The last summary with what it was worked out from. It holds the snapshot
// itself: a bare address could be reused by a later snapshot once this one is
// freed, and would then answer a stale summary.
struct SelMemo {
    base::Shared<velmora_doc::Document> snapshot;
    std::vector<velmora_doc::ids::ItemId> items;
    bool with_stroke = false;
    std::optional<SelInfo> info;
    // The first selected item holding a flex zavedu, once asked for.
    std::optional<std::optional<velmora_doc::ids::ItemId>> flex_container;
};

namespace {

// The memo of the active document's snapshot and selection, made again when
// either (or the stroke preference) changed; null without a selected item.
SelMemo* sel_memo(const PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr || state->selection.items.empty()) {
        app.sel_memo.reset();  // the snapshot it holds is not kept alive
        return nullptr;
    }
    const bool with_stroke = app.session.prefs.dimensions_include_stroke;
    SelMemo* memo = app.sel_memo.get();
    if (memo != nullptr && memo->snapshot.ptr_eq(state->doc) && memo->with_stroke == with_stroke &&
        memo->items == state->selection.items)
        return memo;
    app.sel_memo = std::make_shared<SelMemo>(
        SelMemo{state->doc, state->selection.items, with_stroke, sel_summary(state, with_stroke), std::nullopt});
    return app.sel_memo.get();
}

}  // namespace

std::optional<SelInfo> sel_info(const PanelsApp& app) {
    const SelMemo* memo = sel_memo(app);
    return memo != nullptr ? memo->info : std::nullopt;
}

std::optional<velmora_doc::ids::ItemId> first_flex_container(const PanelsApp& app) {
    SelMemo* memo = sel_memo(app);
    if (memo == nullptr) return std::nullopt;
    if (!memo->flex_container) {
        memo->flex_container.emplace();
        if (const auto items = selected_items(*memo->snapshot, memo->items)) {
            for (const Item* found : *items) {
                if (found->flex) {
                    *memo->flex_container = found->id;
                    break;
                }
            }
        }
    }
    return *memo->flex_container;
}

bool colors_affect_text(const PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return false;
    if (state->selection.text) return true;
    if (!app.ui.formatting_affects_text) return false;
    for (const auto id : state->selection.items)
        if (const auto* item = state->doc->item(id); item != nullptr && sel_is_text_frame(*item)) return true;
    return false;
}

std::optional<ColorTarget> color_target(PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::nullopt;
    if (colors_affect_text(app)) {
        const auto attrs = text_attrs(app);
        if (!attrs) return std::nullopt;
        const Value* fill = sel_chars_member(*attrs, "fill");
        const Value* stroke = sel_chars_member(*attrs, "stroke");
        if (fill == nullptr || !fill->is_string() || stroke == nullptr || !stroke->is_string()) return std::nullopt;
        return ColorTarget{fill->as_string(), sel_chars_tint(*attrs, "fillTint"), stroke->as_string(),
                           sel_chars_tint(*attrs, "strokeTint")};
    }
    auto info = sel_info(app);
    if (!info) return std::nullopt;
    ColorTarget target{std::move(info->fill), 1, std::move(info->stroke), 1};
    if (const Item* item = sel_first_item(*state)) {
        target.fill_tint = item->fill->tint;
        target.stroke_tint = item->stroke->tint;
    }
    return target;
}

std::expected<Value, std::string> apply_swatch(PanelsApp& app, bool stroke, std::string_view name,
                                               std::optional<float> tint) {
    remember_swatch(app, name);
    if (colors_affect_text(app)) {
        Object attrs{{stroke ? "stroke" : "fill", std::string(name)}};
        if (tint) attrs.insert_or_assign(stroke ? "strokeTint" : "fillTint", sel_tint_json(*tint));
        return app.run("type.char", Object{{"attrs", std::move(attrs)}});
    }
    Object params{{"swatch", std::string(name)}};
    if (tint) params.insert_or_assign("tint", sel_tint_json(*tint));
    return app.run(stroke ? "object.stroke" : "object.fill", std::move(params));
}

void remember_swatch(PanelsApp& app, std::string_view name) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr || name == "[None]") return;
    const auto& swatches = *state->doc->swatches;
    for (const auto& swatch : swatches) {
        if (swatch.name != name) continue;
        if (std::holds_alternative<velmora_color::swatch::SwatchValue::Gradient>(swatch.value.value)) {
            app.ui.last_gradient = std::string(name);
            return;
        }
        break;
    }
    if (velmora_color::swatch::resolve(swatches, name, 1.0F)) app.ui.last_color = std::string(name);
}

}  // namespace velmora_ui::panels
