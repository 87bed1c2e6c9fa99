#include <variant>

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
    if (const auto* item = first_selected(*state)) {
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
