// Editing paragraph attributes one key at a time.
#include <string>

#include <fmt/format.h>

#include "base/json/record.hpp"
#include "doc/attrs/edit_key.hpp"
#include "doc/attrs/para_edit.hpp"
#include "doc/attrs/para_props.hpp"
#include "doc/attrs/slots.hpp"

namespace velmora_doc::attrs {

namespace json = base::json;

namespace {

ParaEditError error(std::string message) { return ParaEditError{std::move(message)}; }

}  // namespace

std::span<const std::string_view> para_attribute_names() { return para_attr_table().names(); }

std::expected<void, ParaEditError> set_json(ParaAttrs& attrs, std::string_view key, const json::Value& value) {
    auto result = para_attr_table().set_json(&attrs, key, value);
    if (!result) return std::unexpected(error(std::move(result.error())));
    return {};
}

std::expected<void, ParaEditError> set_json_over(ParaAttrs& attrs, std::string_view key, const json::Value& value,
                                                 const ParaProps& current) {
    const std::string normalized = normalize_key(key);
    const json::Object* fields = value.if_object();
    const bool above = normalized == "ruleabove";
    // Null and arrays are not objects, so they take the plain path too, where null clears the
    // rule.
    if (fields == nullptr || (!above && normalized != "rulebelow")) return set_json(attrs, key, value);

    // Starts from the resolved rule because an override replaces a rule whole: the fields the
    // command leaves out must be written with it. An empty object therefore stores the current
    // rule as an override.
    auto whole = json::to_value(above ? current.rule_above : current.rule_below);
    if (!whole) return std::unexpected(error(fmt::format("{}: {}", key, whole.error().text())));
    json::Object& rule = whole->as_object();
    // The object keeps its keys in byte order, so the first unknown field in
    // byte order is the one reported.
    for (const auto& [field, field_value] : *fields) {
        json::Value* slot = rule.find(field);
        // Relies on the converted rule listing its fields. Edits go into this copy, so returning
        // here leaves `attrs` untouched even after earlier fields were accepted.
        if (slot == nullptr) return std::unexpected(error(fmt::format("{}: unknown rule field `{}`", key, field)));
        *slot = field_value;
    }
    // Values are checked only now, when the merged rule is read back as a whole, so a bad one is
    // reported under the rule's key.
    return set_json(attrs, key, *whole);
}

}  // namespace velmora_doc::attrs
