// Editing paragraph attributes one key at a time.
#include <array>
#include <string>

#include <fmt/format.h>

#include "doc/attrs/edit_key.hpp"
#include "doc/attrs/para_ops.hpp"

namespace velmora_doc::attrs {

namespace json = base::json;

namespace {

// "leftIndent" → "left_indent".
std::string snake(std::string_view camel_key) {
    std::string out;
    for (char c : camel_key) {
        if (c >= 'A' && c <= 'Z') {
            out += '_';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

struct NameTable {
    std::array<std::string, para_fields::kCount> snake;
    std::array<std::string_view, para_fields::kCount> views;
    std::array<std::string, para_fields::kCount> normalized;  // without underscores

    NameTable() {
        for (std::size_t i = 0; i < para_fields::kCount; ++i) {
            snake[i] = attrs::snake(para_fields::key(i));
            views[i] = snake[i];
            normalized[i] = normalize_key(snake[i]);
        }
    }
};

const NameTable& names() {
    static const NameTable table;
    return table;
}

ParaEditError error(std::string message) { return ParaEditError{std::move(message)}; }

}  // namespace

std::span<const std::string_view> para_attribute_names() { return names().views; }

std::expected<void, ParaEditError> ParaAttrs::set_json(std::string_view key, const json::Value& value) {
    const NameTable& table = names();
    const std::string normalized = normalize_key(key);
    std::size_t index = para_fields::kCount;
    for (std::size_t i = 0; i < para_fields::kCount; ++i) {
        if (table.normalized[i] == normalized) {
            index = i;
            break;
        }
    }
    if (index == para_fields::kCount) return std::unexpected(error(unknown_attribute(key, table.views)));

    using Result = std::expected<void, ParaEditError>;
    return para_fields::visit<Result>(index, [&](auto sparse, auto) -> Result {
        auto& attribute = this->*sparse;
        if (value.is_null()) {
            attribute.reset();
            return {};
        }
        // For the attributes that can be set to none the value type is itself
        // optional; a null never reaches it, so a value always sets a value.
        using Value = typename std::remove_cvref_t<decltype(attribute)>::value_type;
        auto read = json::read<Value>(value);
        if (!read) return std::unexpected(error(fmt::format("{}: {}", key, read.error().text())));
        attribute.emplace(std::move(*read));
        return {};
    });
}

std::expected<void, ParaEditError> ParaAttrs::set_json_over(std::string_view key, const json::Value& value,
                                                            const ParaProps& current) {
    const std::string normalized = normalize_key(key);
    const json::Object* fields = value.if_object();
    const bool above = normalized == "ruleabove";
    if (fields == nullptr || (!above && normalized != "rulebelow")) return set_json(key, value);

    auto whole = json::to_value(above ? current.rule_above : current.rule_below);
    if (!whole) return std::unexpected(error(fmt::format("{}: {}", key, whole.error().text())));
    json::Object& rule = whole->as_object();
    // The object keeps its keys in byte order, so the first unknown field in
    // byte order is the one reported.
    for (const auto& [field, field_value] : *fields) {
        json::Value* slot = rule.find(field);
        if (slot == nullptr) return std::unexpected(error(fmt::format("{}: unknown rule field `{}`", key, field)));
        *slot = field_value;
    }
    return set_json(key, *whole);
}

}  // namespace velmora_doc::attrs
