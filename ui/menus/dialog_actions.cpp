// The menu actions that open a modal dialog filled from the document, the
// selection or an engine query, after checking that the selection suits it.
#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

#include "base/json/record.hpp"
#include "doc/item/content.hpp"
#include "doc/story/story.hpp"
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

// The success outcome holds an empty Value, so the caller learns that the dialog was opened and
// nothing of what is entered in it.
Outcome dialog_action_open(MenusApp& app, std::string_view kind, Value fields) {
    dialogs::open(app.dialogs_app, dialogs::Dialog::create(kind, std::move(fields)));
    return Value();
}

// A bare caret passes as well as a range: the test is whether a text selection exists, not whether
// it covers any characters.
bool dialog_action_text_selected(const MenusApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    return state != nullptr && state->selection.text.has_value();
}

// Frame Fitting Options' fields from the graphic of the first selected item;
// nothing when that item holds no placed graphic.
std::optional<Value> dialog_action_fitting_fields(const MenusApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    // The emptiness test must come before `front()` below. Items selected after the first are not
    // looked at, even when one of them holds a graphic.
    if (state == nullptr || state->selection.items.empty()) return std::nullopt;
    const velmora_doc::item::Item* item = state->doc->item(state->selection.items.front());
    // An item that is not found and an item with another kind of content both end as a null
    // `graphic`, so one test below covers the two.
    const auto* graphic = item != nullptr ? std::get_if<velmora_doc::item::Graphic>(&item->content) : nullptr;
    if (graphic == nullptr) return std::nullopt;
    auto fitting = base::json::to_value(graphic->auto_fit);
    const auto crop = [graphic](std::size_t side) {
        return Value(velmora_geom::units::format_measure_prec(graphic->crop[side], velmora_geom::units::Unit::points, 3));
    };
    // `autoFit` and `fitting` come from the same member: the first says whether it differs from
    // `None`, the second gives its serialized name, or "none" when the conversion fails or gives
    // no string. The crops are formatted text in points, indexed top, left, bottom, right.
    return Value(Object{{"autoFit", graphic->auto_fit != velmora_doc::item::Fitting::None},
                        {"fitting", fitting && fitting->is_string() ? std::move(*fitting) : Value("none")},
                        {"align", static_cast<std::uint64_t>(graphic->fit_align)},
                        {"cropTop", crop(0)},
                        {"cropLeft", crop(1)},
                        {"cropBottom", crop(2)},
                        {"cropRight", crop(3)}});
}

// The ruby reading of the character run at the text selection: the run after
// the selection's start (the one just before a caret); empty without a
// selection or a reading.
std::string dialog_action_ruby_text(const MenusApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr || !state->selection.text) return {};
    const auto& text = *state->selection.text;
    const velmora_doc::story::Story* story = state->doc->story(text.story);
    if (story == nullptr) return {};
    const auto runs = story->runs();
    // `runs.back()` below needs at least one run.
    if (runs.empty()) return {};
    // Selections made backwards count from their lower end. With runs 0–4 and 4–9, a selection
    // from 4 to 7 gives position 5 and takes the second run, while a caret at 4 keeps position 4
    // and takes the first, which ends there.
    const std::uint64_t position = std::min(text.anchor, text.focus) + (text.anchor != text.focus ? 1 : 0);
    // Stays the choice when the position lies beyond the end of the last run.
    const velmora_doc::story::CharRun* taken = runs.back().run;
    for (const auto& span : runs) {
        const std::uint64_t end = span.start + span.run->len;
        // The start test passes over an empty run standing exactly at the position, since it holds
        // no character before the caret.
        if (end > position || (end == position && span.start < position)) {
            taken = span.run;
            break;
        }
    }
    return taken->format().over.ruby.value_or(std::string());
}

}  // namespace

// The result has three forms: `nullopt` when the key is none of those handled here, an error text
// when the key is known but the action is refused, and a value once its dialog is opened.
std::optional<Outcome> dialog_action(MenusApp& app, std::string_view key, const Value& params) {
    const bool has_doc = app.session.active_doc() != nullptr;
    // Copies the text into the outcome, so a message may come from a temporary string.
    const auto fail = [](std::string_view text) { return Outcome(std::unexpected(std::string(text))); };
    if (key == "app.qrCode") return dialog_action_open(app, "qrCode", Object{});
    if (key == "app.userDictionary") return dialog_action_open(app, "userDictionary", Object{{"word", ""}});
    if (key == "app.findChange") {
        // A new search starts from scratch.
        app.session.find.reset();
        return dialog_action_open(app, "findChange", Object{});
    }
    if (key == "app.insertTableDialog") {
        if (!dialog_action_text_selected(app))
            return fail("place the insertion point in a text frame to create a table");
        // The caller's parameters become the dialog's fields unchanged.
        return dialog_action_open(app, "insertTable", params);
    }
    if (key == "app.footnoteOptionsDialog") {
        if (!has_doc) return fail("no document open");
        auto fields = base::json::to_value(*app.session.active_doc()->doc->footnote_options);
        // A failed conversion does not refuse the action: the dialog opens with an empty Value.
        return dialog_action_open(app, "footnoteOptions", fields ? std::move(*fields) : Value());
    }
    if (key == "app.fittingOptions") {
        auto fields = dialog_action_fitting_fields(app);
        // One message answers for a missing document, an empty selection and a first item without
        // a graphic.
        if (!fields) return fail("select a frame with a placed graphic");
        return dialog_action_open(app, "fittingOptions", std::move(*fields));
    }
    if (key == "app.rubyDialog") {
        if (!has_doc) return fail("no document open");
        // Only a document is required; without a text selection the dialog opens with an empty
        // reading.
        return dialog_action_open(app, "ruby", Object{{"text", dialog_action_ruby_text(app)}});
    }
    if (key == "app.findFontDialog") {
        if (!has_doc) return fail("no document open");
        return dialog_action_open(app, "findFont", Object{});
    }
    if (key == "app.insertXrefDialog") {
        if (!dialog_action_text_selected(app))
            return fail("place the insertion point in text to insert a cross-reference");
        return dialog_action_open(app, "insertXref", Object{});
    }
    if (key == "app.paragraphRulesDialog") {
        const auto attrs = app.selected_text_attrs();
        if (!attrs) return fail("select text or a text frame");
        const Value* rule = params.is_object() ? params.find("rule") : nullptr;
        // Anything but the exact string "ruleBelow" selects the rule above, including parameters
        // that are no object or a `rule` that is no string.
        const bool below = rule != nullptr && rule->is_string() && rule->as_string() == "ruleBelow";
        const Value* para = attrs->find("para");
        // `para` points into `attrs`, so the values are copied out while it lives; a missing one
        // becomes an empty Value.
        const auto member = [para](std::string_view name) {
            const Value* found = para != nullptr ? para->find(name) : nullptr;
            return found != nullptr ? *found : Value();
        };
        return dialog_action_open(
            app, "paragraphRules",
            Object{{"rule", below ? "ruleBelow" : "ruleAbove"},
                   {"current", Object{{"ruleAbove", member("ruleAbove")}, {"ruleBelow", member("ruleBelow")}}}});
    }
    // These two ask the engine directly: nothing for the interface is drained.
    if (key == "app.colorSettings") {
        auto settings = app.session.execute("color.settings", Value(Object{}));
        // A failed query still opens the dialog, with an empty Value, whereas the layer query
        // below passes its error on and opens nothing.
        return dialog_action_open(app, "colorSettings", settings ? std::move(*settings) : Value());
    }
    if (key == "app.layerOptions") {
        auto layers = app.session.execute("object.pdfLayers", Value(Object{}));
        if (!layers) return fail(layers.error().text());
        return dialog_action_open(app, "layerOptions", Object{{"layers", std::move(*layers)}});
    }
    return std::nullopt;
}

}  // namespace velmora_ui::menus
