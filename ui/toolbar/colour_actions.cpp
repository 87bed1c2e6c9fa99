/*
 * Turns the fill and stroke actions into commands for the app and hands back their outcomes, so a
 * failed command reaches the caller as its error text. `colors_go_to_text` decides between text
 * and object commands, while `stroke_in_front` in the interface state picks the side a colour or
 * gradient lands on. The remembered colour and gradient are only names, so they are looked up
 * among the document's swatches again before use. Making a new gradient takes several commands in
 * a fixed order, because creating it also changes the fills of the selected objects.
 */
#include "ui/toolbar/colour_actions.hpp"

#include <map>
#include <variant>
#include <vector>

#include "color/swatch.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/toolbar/toolbar_app.hpp"

namespace velmora_ui::toolbar {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

bool colour_is_gradient(const velmora_color::swatch::Swatch& swatch) {
    return std::holds_alternative<velmora_color::swatch::SwatchValue::Gradient>(swatch.value.value);
}

// The document's gradient swatch called `name`, or else its first gradient
// swatch (`any`), or nothing.
std::optional<std::string> colour_gradient_named(const velmora_engine::DocState& state, std::string_view name) {
    // A swatch of that name that is no longer a gradient is passed over, and apply_gradient then
    // falls back to the first gradient.
    for (const auto& swatch : *state.doc->swatches)
        if (swatch.name == name && colour_is_gradient(swatch)) return swatch.name;
    return std::nullopt;
}

std::optional<std::string> colour_first_gradient(const velmora_engine::DocState& state) {
    for (const auto& swatch : *state.doc->swatches)
        if (colour_is_gradient(swatch)) return swatch.name;
    return std::nullopt;
}

// Each selected object's fill, grouped by swatch and tint, so it can be given back.
using ColourFills = std::map<std::pair<std::string, float>, std::vector<std::uint64_t>>;

// Selected ids without an item in the document are skipped. Objects 3 and 7 with the same swatch
// and tint and object 9 with another make two groups, and so two commands when the fills are given
// back.
ColourFills colour_selected_fills(const velmora_engine::DocState& state) {
    ColourFills fills;
    for (const auto id : state.selection.items)
        if (const auto* item = state.doc->item(id)) fills[{item->fill->swatch, item->fill->tint}].push_back(id);
    return fills;
}

}  // namespace

ColourOutcome default_fill_stroke(ToolbarApp& app) {
    if (app.colors_go_to_text())
        return app.run("type.char", Object{{"fill", "[Black]"}, {"fillTint", 1.0}, {"stroke", "[None]"}, {"strokeTint", 1.0}});
    return app.run("object.defaultFillStroke", Object{});
}

ColourOutcome swap_fill_stroke(ToolbarApp& app) {
    return app.run(app.colors_go_to_text() ? "type.swapFillStroke" : "object.swapFillStroke", Object{});
}

ColourOutcome toggle_fill_stroke(ToolbarApp& app) {
    // Only interface state changes, so this works without a document.
    app.ui.stroke_in_front = !app.ui.stroke_in_front;
    return Value(Object{{"strokeFront", app.ui.stroke_in_front}});
}

ColourOutcome apply_color(ToolbarApp& app) {
    // Stays in force when no colour is remembered, no document is open or the document no longer
    // has the swatch.
    std::string name = "[Black]";
    const velmora_engine::DocState* state = app.session.active_doc();
    if (app.ui.last_color && state != nullptr)
        for (const auto& swatch : *state->doc->swatches)
            if (swatch.name == *app.ui.last_color) name = swatch.name;
    return app.apply_swatch(app.ui.stroke_in_front, name, std::nullopt);
}

ColourOutcome apply_gradient(ToolbarApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::unexpected(std::string("no document"));
    const bool stroke = app.ui.stroke_in_front;
    std::optional<std::string> found;
    if (app.ui.last_gradient) found = colour_gradient_named(*state, *app.ui.last_gradient);
    if (!found) found = colour_first_gradient(*state);
    if (found) return app.apply_swatch(stroke, *found, std::nullopt);
    if (app.colors_go_to_text())
        return std::unexpected(std::string("no gradient to apply yet: make one in the Gradient panel"));

    // The new gradient lands on the fills; with the stroke in front every
    // object then gets its own fill back, not the first object's.
    const ColourFills fills = stroke ? colour_selected_fills(*state) : ColourFills{};
    // The fills were recorded above because object.gradient overwrites them. The map holds its own
    // copies of names and ids, so `state` is not needed after the command has run.
    Array stops;
    stops.emplace_back(Object{{"location", 0}, {"color", "#ffffff"}});
    stops.emplace_back(Object{{"location", 100}, {"color", "#000000"}});
    auto made = app.run("object.gradient", Object{{"stops", std::move(stops)}});
    if (!made) return made;
    const Value* swatch = made->is_object() ? made->find("swatch") : nullptr;
    const std::string name = swatch != nullptr && swatch->is_string() ? swatch->as_string() : std::string();
    // Remembered so that the next call finds this swatch by name and makes no second one.
    app.ui.last_gradient = name;
    if (!stroke) return made;
    if (auto applied = app.apply_swatch(true, name, std::nullopt); !applied) return applied;
    // One command per group, naming its ids explicitly so that each object gets its own swatch and
    // tint.
    for (const auto& [fill, ids] : fills) {
        Array targets;
        for (const auto id : ids) targets.emplace_back(id);
        auto restored = app.run("object.fill", Object{{"swatch", fill.first},
                                                      {"tint", static_cast<double>(fill.second)},
                                                      {"ids", std::move(targets)}});
        if (!restored) return restored;
    }
    // The caller gets the outcome of creating the gradient, not that of the later steps.
    return made;
}

}  // namespace velmora_ui::toolbar
