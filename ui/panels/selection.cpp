#include <cmath>
#include <variant>
#include <vector>

#include "base/json/record.hpp"
#include "doc/document/document.hpp"

#include "color/swatch.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/panels/panels.hpp"

namespace velmora_ui::panels {
namespace {

using base::json::Object;
using base::json::Value;

const velmora_doc::item::Item* first_selected(const velmora_engine::DocState& state) {
    if (state.selection.items.empty()) return nullptr;
    return state.doc->item(state.selection.items.front());
}

bool is_text_frame(const velmora_doc::item::Item& item) {
    return std::holds_alternative<velmora_doc::item::TextFrame>(item.content);
}

// A string member of the "chars" attributes, or nothing.
std::optional<std::string> chars_text(const Value& attrs, std::string_view key) {
    const Value* chars = attrs.find("chars");
    const Value* found = chars != nullptr ? chars->find(key) : nullptr;
    if (found == nullptr || !found->is_string()) return std::nullopt;
    return found->as_string();
}

float chars_tint(const Value& attrs, std::string_view key) {
    const Value* chars = attrs.find("chars");
    const Value* found = chars != nullptr ? chars->find(key) : nullptr;
    return found != nullptr && found->is_number() ? static_cast<float>(found->as_f64()) : 1.0F;
}

std::string_view summary_kind_label(const velmora_doc::item::Item& item) {
    using namespace velmora_doc::item;
    if (std::holds_alternative<TextFrame>(item.content)) return "<text frame>";
    if (std::holds_alternative<Graphic>(item.content)) return "<image>";
    if (std::holds_alternative<Group>(item.content)) return "<group>";
    switch (item.shape) {
        case Shape::Rectangle: return "<rectangle>";
        case Shape::Oval: return "<ellipse>";
        case Shape::Polygon: return "<polygon>";
        case Shape::GraphicLine: return "<line>";
        default: return "<path>";
    }
}

std::string summary_stroke_type(const velmora_doc::item::StrokeType& type) {
    const auto form = base::json::to_value(type);
    if (!form) return "solid";
    if (form->is_string()) return form->as_string();
    if (const Value* kind = form->find("kind"); kind != nullptr && kind->is_string()) return kind->as_string();
    return "solid";
}

const velmora_doc::page::Spread* summary_spread_of(const velmora_doc::Document& doc, velmora_doc::ids::ItemId id) {
    std::vector<std::size_t> path;
    for (const auto* list : {&doc.spreads, &doc.parents})
        for (const auto& spread : *list) {
            path.clear();
            if (velmora_doc::edit::find_in(spread->items, id, path)) return &spread.get();
        }
    return nullptr;
}

}  // namespace

std::optional<Value> text_attrs(VelmoraApp& app) {
    auto attrs = app.session.execute("type.selectionAttrs", Object{});
    if (!attrs || attrs->is_null()) return std::nullopt;
    return std::move(*attrs);
}

std::optional<SelInfo> sel_info(const VelmoraApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr || state->selection.items.empty()) return std::nullopt;
    SelInfo info;
    info.count = state->selection.items.size();
    const bool with_stroke = app.session.prefs.dimensions_include_stroke;
    bool first_bounds = true;
    for (const auto id : state->selection.items) {
        const velmora_doc::item::Item* item = state->doc->item(id);
        if (item == nullptr) return std::nullopt;
        const velmora_geom::Rect r = with_stroke ? item->visible_bounds() : item->bounds();
        if (first_bounds) {
            info.bounds = r;
            first_bounds = false;
            continue;
        }
        info.bounds = {std::fmin(info.bounds.x0, r.x0), std::fmin(info.bounds.y0, r.y0), std::fmax(info.bounds.x1, r.x1),
                       std::fmax(info.bounds.y1, r.y1)};
    }
    const velmora_doc::page::Spread* spread = summary_spread_of(*state->doc, state->selection.items.front());
    if (spread == nullptr) return std::nullopt;
    if (const auto page = spread->page_at_x((info.bounds.x0 + info.bounds.x1) / 2)) {
        info.bounds.x0 -= spread->pages[*page].x;
        info.bounds.x1 -= spread->pages[*page].x;
    }
    if (const auto* item = first_selected(*state)) {
        info.kind = summary_kind_label(*item);
        info.is_text = std::holds_alternative<velmora_doc::item::TextFrame>(item->content);
        info.is_graphic = std::holds_alternative<velmora_doc::item::Graphic>(item->content);
        info.stroke_type = summary_stroke_type(item->stroke.type);
        info.corner_shape = item->corners.corners[0].shape;
        info.corner_size = item->corners.corners[0].size;
        info.locked = item->locked;
        if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item->content)) {
            info.text_frame = true;
            info.columns = frame->options.columns;
        }
        info.graphic_frame = std::holds_alternative<velmora_doc::item::Graphic>(item->content);
        info.fill = item->fill.swatch;
        info.fill_tint = item->fill.tint;
        info.stroke = item->stroke.swatch;
        info.stroke_tint = item->stroke.tint;
        info.stroke_weight = item->stroke.weight;
        info.opacity = item->opacity;
        info.shadow = item->effects.drop_shadow.on;
    }
    return info;
}

bool colors_affect_text(const VelmoraApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return false;
    if (state->selection.text) return true;
    if (!app.ui.formatting_affects_text) return false;
    for (const auto id : state->selection.items)
        if (const auto* item = state->doc->item(id); item != nullptr && is_text_frame(*item)) return true;
    return false;
}

std::optional<ColorTarget> color_target(VelmoraApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::nullopt;
    if (state->selection.text) {
        const auto attrs = text_attrs(app);
        if (!attrs) return std::nullopt;
        return ColorTarget{chars_text(*attrs, "fill").value_or(std::string()), chars_tint(*attrs, "fillTint"),
                           chars_text(*attrs, "stroke").value_or(std::string()), chars_tint(*attrs, "strokeTint")};
    }
    const auto* item = first_selected(*state);
    if (item == nullptr) return std::nullopt;
    return ColorTarget{item->fill.swatch, item->fill.tint, item->stroke.swatch, item->stroke.tint};
}

std::expected<Value, std::string> apply_swatch(VelmoraApp& app, bool stroke, std::string_view name,
                                               std::optional<float> tint) {
    std::expected<Value, std::string> outcome;
    if (colors_affect_text(app)) {
        Object attrs{{stroke ? "stroke" : "fill", std::string(name)}};
        if (tint) attrs.insert_or_assign(stroke ? "strokeTint" : "fillTint", static_cast<double>(*tint));
        outcome = app.run("type.char", Object{{"attrs", std::move(attrs)}});
    } else {
        Object params{{"swatch", std::string(name)}};
        if (tint) params.insert_or_assign("tint", static_cast<double>(*tint));
        outcome = app.run(stroke ? "object.stroke" : "object.fill", std::move(params));
    }
    remember_swatch(app, name);
    return outcome;
}

void remember_swatch(VelmoraApp& app, std::string_view name) {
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
