// Editing paragraph attributes one key at a time, as the formatting commands
// do: the attribute named by a key set from a JSON value, and the names that
// editing knows. Only the sources that edit by key include this header.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json/fwd.hpp"
#include "doc/attrs/para_attrs.hpp"

namespace velmora_doc::attrs {

struct ParaProps;

// The error of editing an attribute by key: its display text.
struct ParaEditError {
    std::string message;
    [[nodiscard]] const std::string& text() const { return message; }
    friend bool operator==(const ParaEditError&, const ParaEditError&) = default;
};
static_assert(base::DisplayError<ParaEditError>);

// Sets or clears one attribute of `attrs` from a command's key and JSON value.
// The key matches an attribute name with underscores and ASCII letter case
// ignored ("left_indent", "leftIndent", "LEFT_INDENT"); null clears the
// attribute (never sets it to none). Fails, leaving the record unchanged, with
// the "unknown attribute" text or "{key}: {reading error}".
std::expected<void, ParaEditError> set_json(ParaAttrs& attrs, std::string_view key, const base::json::Value& value);

// As `set_json`, except that an object given for the rule above or below
// changes only the rule fields it names; the others keep their values in
// `current` (the resolved properties being edited).
std::expected<void, ParaEditError> set_json_over(ParaAttrs& attrs, std::string_view key,
                                                 const base::json::Value& value, const ParaProps& current);

// The snake_case names of the 80 attributes in declaration order: the keys that
// editing by key knows, and the list its "unknown attribute" message draws on.
std::span<const std::string_view> para_attribute_names();

}  // namespace velmora_doc::attrs
