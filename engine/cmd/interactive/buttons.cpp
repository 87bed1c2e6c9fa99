// Buttons and form fields: page items that act when clicked in an exported
// interactive PDF, and the fields of its form. Both are optional parts of the
// item; the PDF exporter and the Buttons and Forms panel read them.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/json/record.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::buttons {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::item::ButtonAction;
using velmora_doc::item::FieldKind;
using velmora_doc::item::FormField;

// Ties a kind's name in the command parameters to its enum value.
struct FieldKindName {
    std::string_view name;
    FieldKind kind;
    std::string_view label;  // what generated field names start with
};
// `form_set` takes the first entry when no `kind` is given, so the text field must stay in front.
// A new kind also belongs in the error text and the `params` text of `form.set`, which spell the
// names out.
constexpr std::array<FieldKindName, 5> kFieldKinds{{
    {"textField", FieldKind::TextField, "Text Field"},
    {"checkBox", FieldKind::CheckBox, "Check Box"},
    {"comboBox", FieldKind::ComboBox, "Combo Box"},
    {"listBox", FieldKind::ListBox, "List Box"},
    {"signature", FieldKind::Signature, "Signature"},
}};

// A value that cannot be converted becomes a default `Value`, so one such entry does not fail a
// whole list.
template <class T>
Value buttons_json(const T& value) {
    auto tree = base::json::to_value(value);
    return tree ? std::move(*tree) : Value();
}

// Turns the parameters into one optional action first and writes it to the targets afterwards, so
// a wrong parameter is answered before `session.edit` is entered. A missing `action` means
// `nextPage`.
Result button_set(Session& session, const Value& params) {
    constexpr std::string_view kName = "button.set";
    auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const std::string action(str_param(params, "action").value_or("nextPage"));
    // Stays empty only for `none`, as the branches below otherwise set it or return an error; an
    // empty value removes the button.
    std::optional<ButtonAction> next;
    namespace it = velmora_doc::item;
    if (action == "page") {
        const auto page = id_param(params, "page");
        if (!page) return std::unexpected(bad(kName, "`page` (0-based) required"));
        next = it::GoToPage{*page};
    } else if (action == "firstPage") {
        next = it::GoToFirstPage{};
    } else if (action == "lastPage") {
        next = it::GoToLastPage{};
    } else if (action == "nextPage") {
        next = it::GoToNextPage{};
    } else if (action == "previousPage") {
        next = it::GoToPreviousPage{};
    } else if (action == "url") {
        const auto url = str_param(params, "url");
        if (!url) return std::unexpected(bad(kName, "`url` required"));
        next = it::GoToUrl{std::string(*url)};
    } else if (action != "none") {
        return std::unexpected(bad(kName, fmt::format("unknown action `{}`", action)));
    }
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (const ItemId id : *ids) {
            if (doc.item(id) == nullptr) continue;
            // Clearing an item that is no button has nothing to do, and skipping it avoids asking
            // for a changeable item.
            if (!next && !doc.item(id)->button) continue;
            doc.item_mut(id)->button = next;
        }
        // Counts the targets, including skipped ones: three ids of which one has no item still
        // answer 3.
        return Value(Object{{"buttons", Value(std::uint64_t{ids->size()})}});
    });
}

// Hands over to `button.set` with the action `none`, so the choice of targets and the removal are
// kept in one place.
Result button_clear(Session& session, const Value& params) {
    return session.execute("button.set", with_param(params, "action", Value("none")));
}

// The smallest "{label} {n}" not among `taken`.
std::string buttons_fresh_field_name(std::string_view label, const std::set<std::string, std::less<>>& taken) {
    // Ends because `taken` is finite. With `Check Box 1` and `Check Box 3` taken, the label `Check
    // Box` gives `Check Box 2`.
    for (std::uint64_t n = 1;; ++n) {
        std::string name = fmt::format("{} {}", label, n);
        if (!taken.contains(name)) return name;
    }
}

// Checks the parameters first, then builds or updates one field per target. An optional left empty
// keeps the field's present value, so a call on an existing field changes just what it names;
// `kind` is the exception and is written each time.
Result form_set(Session& session, const Value& params) {
    constexpr std::string_view kName = "form.set";
    auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const FieldKindName* kind = kFieldKinds.data();
    if (const Value* given = params.find("kind")) {
        const auto* text = given->if_string();
        // A `kind` that is no string is led to the same end position as an unknown name, so one
        // test below rejects both.
        const auto at = text ? std::ranges::find(kFieldKinds, std::string_view(*text), &FieldKindName::name)
                             : kFieldKinds.end();
        if (at == kFieldKinds.end()) {
            return std::unexpected(bad(kName, "`kind`: textField|checkBox|comboBox|listBox|signature"));
        }
        kind = &*at;
    }
    const auto name = str_param(params, "name");
    const auto value = str_param(params, "value");
    std::optional<std::vector<std::string>> options;
    if (const Value* given = params.find("options"); given && given->is_array()) {
        // Makes an empty array count as given: it clears the options, while a missing one keeps
        // them. Entries that are no strings are dropped, so `A`, 3, `B` gives `A`, `B`.
        options.emplace();
        for (const Value& entry : given->as_array()) {
            if (const auto* text = entry.if_string()) options->push_back(*text);
        }
    }
    std::optional<double> font_size;
    if (const Value* given = params.find("fontSize"); given && given->is_number()) {
        // A negative size is raised to 0, so -4 is stored as 0.
        font_size = std::max(given->as_f64(), 0.0);
    }
    const auto multiline = bool_param(params, "multiline");
    const auto required = bool_param(params, "required");
    return session.edit([&](Document& doc, Selection&) -> Result {
        // Gathers field names from the whole document, not just the targets, so that a generated
        // name meets none of them.
        std::set<std::string, std::less<>> taken;
        for (const ItemId id : doc.all_items()) {
            if (const auto* item = doc.item(id); item && item->form_field) taken.insert((*item->form_field)->name);
        }
        std::size_t position = 0;
        for (const ItemId id : *ids) {
            // Counts before the check for a missing item, so the numbers follow the place in
            // `ids`. For three ids and the name `Size`, a missing second item leaves `Size1` and
            // `Size3`.
            ++position;
            if (doc.item(id) == nullptr) continue;
            velmora_doc::item::Item& item = *doc.item_mut(id);
            // Works on a copy of the existing field, or on a fresh one, and stores it back once it
            // is complete.
            FormField field = item.form_field ? **item.form_field : FormField{};
            field.kind = kind->kind;
            if (name) field.name = ids->size() == 1 ? std::string(*name) : fmt::format("{}{}", *name, position);
            if (field.name.empty()) field.name = buttons_fresh_field_name(kind->label, taken);
            // Must happen before the next target, or two unnamed fields would get the same name.
            // With `Signature 1` taken, two new signatures become `Signature 2` and `Signature 3`.
            taken.insert(field.name);
            if (value) field.value = std::string(*value);
            if (options) field.options = *options;
            if (font_size) field.font_size = *font_size;
            if (multiline) field.multiline = *multiline;
            if (required) field.required = *required;
            item.form_field = std::move(field);
        }
        return Value(Object{{"fields", Value(std::uint64_t{ids->size()})}});
    });
}

Result form_clear(Session& session, const Value& params) {
    auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (const ItemId id : *ids) {
            // Looks at the item read-only first, so `item_mut` is called just for items that carry
            // a field; missing and plain items pass without error.
            if (const auto* item = doc.item(id); item && item->form_field) doc.item_mut(id)->form_field.reset();
        }
        return Value();
    });
}

Result form_list(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    Array out;
    for (const ItemId id : doc.all_items()) {
        const auto* item = doc.item(id);
        if (item == nullptr || !item->form_field) continue;
        const FormField& field = **item->form_field;
        Array options;
        for (const std::string& option : field.options) options.emplace_back(option);
        // The name is the field's own, whereas `button_list` gives the name of the item.
        out.emplace_back(Object{{"id", Value(std::uint64_t{id})},
                                {"kind", buttons_json(field.kind)},
                                {"name", Value(field.name)},
                                {"value", Value(field.value)},
                                {"options", Value(std::move(options))}});
    }
    return Value(std::move(out));
}

Result button_list(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    Array out;
    for (const ItemId id : doc.all_items()) {
        const auto* item = doc.item(id);
        if (item == nullptr || !item->button) continue;
        out.emplace_back(Object{{"id", Value(std::uint64_t{id})},
                                {"name", Value(item->name)},
                                {"action", buttons_json(*item->button)}});
    }
    return Value(std::move(out));
}

// Stands after the handlers because they are defined in this unnamed namespace and must be
// declared before their address is taken. The two lists need just a document, the other entries a
// selection.
constexpr CommandSpec kButtonsSpecs[] = {
    {.name = "button.set",
     .label = "Convert to Button",
     .menu = menus::kMenuObjectInteractive,
     .params = "{ids?, action: page|firstPage|lastPage|nextPage|previousPage|url|none, page?, url?} — the selected objects act on release in interactive PDF",
     .enabled = &cmd::has_selection,
     .run = &button_set,
     .record = true,
     .undo = true},
    {.name = "button.clear",
     .label = "Convert to Object",
     .menu = menus::kMenuObjectInteractive,
     .params = "{ids?}",
     .enabled = &cmd::has_selection,
     .run = &button_clear,
     .record = true,
     .undo = true},
    {.name = "form.set",
     .label = "Convert to Form Field",
     .menu = menus::kMenuObjectInteractive,
     .params = "{ids?, kind: textField|checkBox|comboBox|listBox|signature, name?, value?, options?: [string], multiline?, required?, fontSize?} — interactive PDF form fields",
     .enabled = &cmd::has_selection,
     .run = &form_set,
     .record = true,
     .undo = true},
    {.name = "form.clear",
     .label = "Convert to Object",
     .params = "{ids?} — no longer a form field",
     .enabled = &cmd::has_selection,
     .run = &form_clear,
     .record = true,
     .undo = true},
    {.name = "form.list",
     .label = "Form Fields",
     .params = "{} → [{id, kind, name, value, options}]",
     .enabled = &cmd::has_doc,
     .run = &form_list},
    {.name = "button.list",
     .label = "Buttons",
     .params = "{} → [{id, name, action}]",
     .enabled = &cmd::has_doc,
     .run = &button_list},
};

}  // namespace

std::span<const CommandSpec> specs() { return kButtonsSpecs; }

}  // namespace velmora_engine::cmd::buttons
