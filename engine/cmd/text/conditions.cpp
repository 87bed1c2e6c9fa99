/*
 * Keeps the document's list of named conditions and the text they are applied to in step. Text
 * refers to a condition by name, in the character overrides of its runs, so renaming or deleting
 * one changes both the list and the text within the same session.edit; rename_everywhere does the
 * text half, with a new name or with none. Creating and renaming refuse a name that is already in
 * the list, which keeps the name usable as a key. Applying a condition leaves the list alone and
 * changes the formats of the selected text.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/json/record.hpp"
#include "base/utf8.hpp"
#include "doc/text/format_ops.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/text/story_walk.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::conditions {
namespace {

Result condition_list(Session& session, const base::json::Value& params);
Result condition_new(Session& session, const base::json::Value& params);
Result condition_options(Session& session, const base::json::Value& params);
Result condition_delete(Session& session, const base::json::Value& params);
Result condition_apply(Session& session, const base::json::Value& params);

// Applying needs text to work on and is enabled by has_text; the others need just a document.
// Listing changes nothing and sets neither `record` nor `undo`.
constexpr CommandSpec kConditionsSpecs[] = {
    {.name = "condition.list",
     .label = "Conditions",
     .params = "{} → [{name, color, visible}]",
     .enabled = &cmd::has_doc,
     .run = &condition_list},
    {.name = "condition.new",
     .label = "New Condition…",
     .menu = menus::kMenuWindowTypeTablesConditionalText,
     .params = "{name, color?: [r, g, b], visible?} → {name}",
     .enabled = &cmd::has_doc,
     .run = &condition_new,
     .record = true,
     .undo = true},
    {.name = "condition.options",
     .label = "Condition Options…",
     .params = "{name, to?: new name, color?: [r, g, b], visible?: bool}",
     .enabled = &cmd::has_doc,
     .run = &condition_options,
     .record = true,
     .undo = true},
    {.name = "condition.delete",
     .label = "Delete Condition",
     .params = "{name} — the text it was applied to stays (shown)",
     .enabled = &cmd::has_doc,
     .run = &condition_delete,
     .record = true,
     .undo = true},
    {.name = "condition.apply",
     .label = "Apply Condition",
     .params = "{name, on?: bool (default true), only?: bool (remove the others)} — to the selected text; `name: null` with `only` removes all",
     .enabled = &cmd::has_text,
     .run = &condition_apply,
     .record = true,
     .undo = true},
};

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::Condition;
using velmora_doc::Rgb;
using velmora_doc::story::CharFormat;
using velmora_doc::story::Story;

// A new condition's colour by how many conditions exist before it, modulo 6.
constexpr std::array<Rgb, 6> kConditionColors{{
    {79, 153, 255},
    {255, 79, 79},
    {79, 255, 79},
    {255, 179, 79},
    {179, 79, 255},
    {79, 230, 230},
}};

EngineError condition_exists(std::string_view command, std::string_view name) {
    return bad(command, fmt::format("a condition named `{}` exists", name));
}

EngineError no_condition(std::string_view command, std::string_view name) {
    return bad(command, fmt::format("no condition `{}`", name));
}

// Compares names exactly, so `Print` and `print` are two conditions.
bool has_condition(const Document& doc, std::string_view name) {
    return std::any_of(doc.conditions->begin(), doc.conditions->end(),
                       [&](const Condition& c) { return c.name == name; });
}

Result condition_list(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    Array out;
    for (const Condition& condition : *state->doc->conditions) {
        // One condition that cannot be written fails the whole command; a partial list is not
        // returned.
        auto written = base::json::to_value(condition);
        if (!written) return std::unexpected(EngineError::internal("condition.list", written.error().text()));
        out.push_back(std::move(*written));
    }
    return Value(std::move(out));
}

Result condition_new(Session& session, const Value& params) {
    // Trimmed first, so a name of white space alone is refused like an empty one.
    const std::string name(base::utf8::trim_white_space(text_param(params, "name")));
    if (name.empty()) return std::unexpected(bad("condition.new", "`name` required"));
    const std::optional<Rgb> color = color_param(params);
    const bool visible = bool_param(params, "visible").value_or(true);
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        if (has_condition(doc, name)) return std::unexpected(condition_exists("condition.new", name));
        auto& list = doc.conditions.make_mut();
        // The colour index uses the size before the push: the first condition takes entry 0, and
        // with seven in the list the next takes 7 % 6 = 1, {255, 79, 79}.
        list.push_back(Condition{name, color.value_or(kConditionColors[list.size() % kConditionColors.size()]),
                                 visible});
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value(Object{{"name", Value(name)}});
}

Result condition_options(Session& session, const Value& params) {
    const std::string name = text_param(params, "name");
    std::optional<std::string> to;
    if (auto given = str_param(params, "to")) {
        const std::string_view trimmed = base::utf8::trim_white_space(*given);
        // A blank `to` counts as not given, so it cannot leave a condition without a name.
        if (!trimmed.empty()) to = std::string(trimmed);
    }
    const std::optional<Rgb> color = color_param(params);
    const std::optional<bool> visible = bool_param(params, "visible");
    // A condition's own name as `to` is no rename; otherwise the check below would find the
    // condition itself and refuse.
    const bool renames = to && *to != name;
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        if (renames && has_condition(doc, *to)) return std::unexpected(condition_exists("condition.options", *to));
        auto& list = doc.conditions.make_mut();
        auto found = std::find_if(list.begin(), list.end(), [&](const Condition& c) { return c.name == name; });
        if (found == list.end()) return std::unexpected(no_condition("condition.options", name));
        if (color) found->color = *color;
        if (visible) found->visible = *visible;
        if (renames) {
            // List entry and text change in the same edit. `name` is a copy, so it still holds the
            // old name for the search after the entry is overwritten.
            found->name = *to;
            rename_everywhere(doc, name, *to);
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

Result condition_delete(Session& session, const Value& params) {
    const std::string name = text_param(params, "name");
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        // Without this check an unknown name would erase nothing and still answer success.
        if (!has_condition(doc, name)) return std::unexpected(no_condition("condition.delete", name));
        std::erase_if(doc.conditions.make_mut(), [&](const Condition& c) { return c.name == name; });
        // Without a new name the condition is taken off the runs that list it; the text itself is
        // not erased.
        rename_everywhere(doc, name, std::nullopt);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

Result condition_apply(Session& session, const Value& params) {
    const std::optional<std::string_view> name = str_param(params, "name");
    const bool on = bool_param(params, "on").value_or(true);
    const bool only = bool_param(params, "only").value_or(false);
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Applying a name that is not in the list would leave runs naming a condition that does not
    // exist, so it is refused, even when nothing is selected.
    if (name && !has_condition(*state->doc, *name)) return std::unexpected(no_condition("condition.apply", *name));
    const std::vector<text::Target> targets = text::format_targets(session);
    // Without a name and without `only`, or without any selected text, no run would change.
    const bool any_text = std::any_of(targets.begin(), targets.end(),
                                      [](const text::Target& t) { return t.start < t.end; });
    // These cases answer success without opening an edit.
    if ((!name && !only) || !any_text) return Value();
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        for (const text::Target& target : targets) {
            if (target.start >= target.end) continue;
            Story* story = text::text_story_mut(doc, target.story, target.cell);
            if (!story) continue;
            story->format_chars(target.start, target.end, [&](CharFormat& format) {
                velmora_doc::story::ops::apply_condition(format, name, on, only);
            });
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

}  // namespace

std::span<const CommandSpec> specs() { return kConditionsSpecs; }

// Answers nothing when `color` is absent, is no array, has fewer than three parts or has a part
// among the first three that is no number. Callers treat that as no colour given: condition_new
// takes one from the palette, condition_options keeps the old one. Parts after the third are
// ignored.
std::optional<velmora_doc::Rgb> color_param(const base::json::Value& params) {
    const Object* object = params.if_object();
    const Value* given = object ? object->find("color") : nullptr;
    const Array* array = given ? given->if_array() : nullptr;
    if (!array || array->size() < 3) return std::nullopt;
    Rgb color{};
    for (std::size_t i = 0; i < 3; ++i) {
        const Value& part = (*array)[i];
        if (!part.is_number()) return std::nullopt;
        // Limited to 0 … 255, then cut toward zero.
        color[i] = static_cast<std::uint8_t>(std::trunc(std::clamp(part.as_f64(), 0.0, 255.0)));
    }
    return color;
}

// Replaces the name `from` in the text by `to`, or removes it when `to` holds no value. The
// document's own list is not touched here; callers change it in the same edit.
void rename_everywhere(Document& doc, std::string_view from, std::optional<std::string_view> to) {
    const auto lists_name = [&](const Story& story) {
        for (const auto& run : story.chars) {
            // Runs without a conditions override hold no list, hence the test before the search.
            const auto& names = run->format().over.conditions;
            if (names && std::find(names->begin(), names->end(), from) != names->end()) return true;
        }
        return false;
    };
    story_walk::change_wanted(doc, lists_name, [&](Story& story) {
        // Covers the whole text of the story, since the test above tells that some run lists the
        // name but not which.
        story.format_chars(0, story.text.size(), [&](CharFormat& format) {
            if (to) {
                velmora_doc::story::ops::rename_condition(format, from, *to);
            } else {
                velmora_doc::story::ops::delete_condition(format, from);
            }
        });
    });
}

}  // namespace velmora_engine::cmd::conditions
