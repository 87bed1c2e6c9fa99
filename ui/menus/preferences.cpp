// The Preferences dialog's field map: the engine preferences, the active
// document's preferences and the interface settings in one flat object.
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "geom/units.hpp"
#include "ui/menus/menus_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/menus/menus.hpp"

namespace velmora_ui::menus {

namespace {

using base::json::Object;
using base::json::Value;
using velmora_geom::units::Unit;

// The shortest decimal text that reads back as `value`, never with an exponent.
std::string prefs_plain_decimal(double value) {
    // Fixed notation can need over 300 characters: 1e300 has 301 digits and 5e-324 needs 324
    // decimals. A buffer of 400 holds any finite double.
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (written.ec != std::errc()) return "0";
    // to_chars writes no terminating zero, so the end of the text comes from the returned pointer.
    // 58.3 gives "58.3" and 33.0 gives "33".
    return std::string(text, written.ptr);
}

double prefs_number(const Value* value, double fallback) {
    return value != nullptr && value->is_number() ? value->as_f64() : fallback;
}

// Accepts null and non-objects so that lookups can be chained without checks: a missing
// "baselineGrid" makes the lookup of "start" inside it null too. The result points into `object`
// and lasts only as long as it does.
const Value* prefs_member(const Value* object, std::string_view key) {
    return object != nullptr && object->is_object() ? object->find(key) : nullptr;
}

// A missing member becomes an empty Value, so the dialog still gets the field's key.
Value prefs_copy(const Value* object, std::string_view key) {
    const Value* found = prefs_member(object, key);
    return found != nullptr ? *found : Value();
}

// A missing or non-numeric length is formatted as 0 in the given unit.
std::string prefs_measure(const Value* value, Unit unit) {
    return velmora_geom::units::format_measure_prec(prefs_number(value, 0), unit, 3);
}

}  // namespace

// Fills one object in layers: engine preferences first, then the active document's, then the
// interface's. Later layers use insert_or_assign, so on an equal key the later one wins. Without
// an active document the middle layer's keys are not added.
Value preference_fields(MenusApp& app) {
    Object fields;
    // Run with an empty object, the command sets no member and its result serves as the starting
    // set of fields. If it fails or returns something else, the fields start empty.
    if (auto engine = app.session.execute("prefs.set", Value(Object{})); engine && engine->is_object())
        fields = engine->as_object();

    if (const velmora_engine::DocState* state = app.session.active_doc()) {
        // Taken from the document itself rather than from the command's result, so lengths are
        // formatted in the right unit even if that command fails.
        const Unit units = state->doc->settings->horizontal_units;
        auto doc_result = app.session.execute("document.preferences", Value(Object{}));
        const Value prefs = doc_result ? std::move(*doc_result) : Value();
        // The member pointers taken below lead into `prefs`, which must therefore stay alive and
        // unchanged to the end of this block.
        const Value* p = &prefs;
        fields.insert_or_assign("horizontalUnits", prefs_copy(p, "horizontalUnits"));
        fields.insert_or_assign("overprintBlack", prefs_copy(p, "overprintBlack"));
        fields.insert_or_assign("glyphFallback", prefs_copy(p, "glyphFallback"));
        const Value* advanced = prefs_member(p, "advancedType");
        // These four are handed over as text, not numbers, with "0" for a missing one. The "adv."
        // prefix keeps them apart from the other layers in the flat object.
        for (const auto& [field, key] : {std::pair{"adv.superscriptSize", "superscriptSize"},
                                         std::pair{"adv.superscriptPosition", "superscriptPosition"},
                                         std::pair{"adv.subscriptSize", "subscriptSize"},
                                         std::pair{"adv.subscriptPosition", "subscriptPosition"}})
            fields.insert_or_assign(field, prefs_plain_decimal(prefs_number(prefs_member(advanced, key), 0)));
        fields.insert_or_assign("verticalUnits", prefs_copy(p, "verticalUnits"));
        std::string words;
        if (auto listed = app.session.execute("spelling.words", Value(Object{})); listed && listed->is_array())
            for (const Value& word : listed->as_array()) {
                if (!word.is_string()) continue;
                // The separator goes before every word but the first, so there is no trailing
                // newline: "foo", 7, "bar" becomes foo and bar on two lines, with the number
                // skipped.
                if (!words.empty()) words += '\n';
                words += word.as_string();
            }
        fields.insert_or_assign("userWords", std::move(words));
        // Unlike the lengths below, this one is shown in points whatever the document's unit, and
        // a missing value counts as 1 rather than 0.
        fields.insert_or_assign(
            "keyboardIncrement",
            velmora_geom::units::format_measure_prec(prefs_number(prefs_member(p, "keyboardIncrement"), 1), Unit::points, 3));
        const Value* grid = prefs_member(p, "baselineGrid");
        fields.insert_or_assign("bg.start", prefs_measure(prefs_member(grid, "start"), units));
        fields.insert_or_assign("bg.increment", prefs_measure(prefs_member(grid, "increment"), units));
        fields.insert_or_assign("bg.relativeTo", prefs_copy(grid, "relativeTo"));
        const Value* threshold = prefs_member(grid, "viewThreshold");
        // Stored as a fraction and shown as a whole percentage: 0.5 becomes 50. A missing
        // threshold shows as 75.
        fields.insert_or_assign("bg.viewThreshold",
                                threshold != nullptr && threshold->is_number() ? std::round(threshold->as_f64() * 100) : 75.0);
        fields.insert_or_assign("bg.color", prefs_copy(grid, "color"));
        const Value* doc_grid = prefs_member(p, "grid");
        fields.insert_or_assign("grid.horizontal", prefs_measure(prefs_member(doc_grid, "horizontal"), units));
        fields.insert_or_assign("grid.vertical", prefs_measure(prefs_member(doc_grid, "vertical"), units));
        for (const char* key : {"subdivisions", "inBack", "color"})
            fields.insert_or_assign(std::string("grid.") + key, prefs_copy(doc_grid, key));
        for (const char* key : {"marginColor", "columnColor", "bleedColor", "slugColor"})
            fields.insert_or_assign(key, prefs_copy(p, key));
        const Value* pasteboard = prefs_member(p, "pasteboard");
        // Returns null for a missing, non-array or too short pasteboard, which prefs_measure then
        // shows as 0. Index 0 is the horizontal and 1 the vertical measure.
        const auto board = [pasteboard](std::size_t i) -> const Value* {
            if (pasteboard == nullptr || !pasteboard->is_array() || pasteboard->as_array().size() <= i) return nullptr;
            return &pasteboard->as_array()[i];
        };
        fields.insert_or_assign("pasteboard.h", prefs_measure(board(0), units));
        fields.insert_or_assign("pasteboard.v", prefs_measure(board(1), units));
    }

    const UiState& ui = app.ui;
    fields.insert_or_assign("snap.alignEdges", ui.align_edges);
    fields.insert_or_assign("snap.alignCenters", ui.align_centers);
    fields.insert_or_assign("snap.dimensions", ui.smart_dimensions);
    fields.insert_or_assign("snap.spacing", ui.smart_spacing);
    // JSON has no infinity or NaN, so a zone that is not finite is given as an empty Value.
    fields.insert_or_assign("snap.zone", std::isfinite(ui.snap_zone) ? Value(ui.snap_zone) : Value());
    constexpr std::string_view kQualities[] = {"fast", "typical", "high"};
    // The enum's numeric value indexes the table, so the names must stay in the enum's order; the
    // remainder keeps an unexpected value inside the array.
    fields.insert_or_assign("displayQuality", std::string(kQualities[static_cast<std::size_t>(ui.display_quality) % 3]));
    // Rounding also removes float error: a scale of 1.1F times 100 is slightly above 110 as a
    // double, and the field gets 110.
    fields.insert_or_assign("uiScale", std::round(static_cast<double>(ui.ui_scale) * 100));
    fields.insert_or_assign("richBlack", ui.rich_black);
    fields.insert_or_assign("dynamicSpelling", ui.dynamic_spelling);
    fields.insert_or_assign("storyEditorSize", static_cast<double>(ui.story_editor_size));
    std::string pairs;
    for (const auto& [typed, replacement] : app.session.prefs.autocorrect_list) {
        if (!pairs.empty()) pairs += '\n';
        // One pair to a line, such as "teh → the". Code that reads this text back has to split on
        // the same arrow and newlines.
        pairs += typed + " \u2192 " + replacement;
    }
    fields.insert_or_assign("autocorrectText", std::move(pairs));
    fields.insert_or_assign("section", "general");
    return Value(std::move(fields));
}

Outcome open_preferences(MenusApp& app) {
    dialogs::Dialog dialog = dialogs::Dialog::create("preferences", preference_fields(app));
    // Lengths typed without a unit are in the document's unit, as the fields show them.
    if (const velmora_engine::DocState* state = app.session.active_doc())
        dialog.unit = state->doc->settings->horizontal_units;
    // The dialog is moved away here, so its unit has to be set before this call. Without an active
    // document it keeps the unit it was created with.
    dialogs::open(app.dialogs_app, std::move(dialog));
    return Value();
}

}  // namespace velmora_ui::menus
