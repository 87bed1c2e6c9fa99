#include "doc/attrs/char_attrs.hpp"

#include <type_traits>

#include <fmt/format.h>

#include "doc/attrs/char_props.hpp"

namespace velmora_doc::attrs {

namespace {

template <class Sparse, class Resolved>
constexpr auto sparse_field(const CharAttrSlot<Sparse, Resolved>& slot) {
    if constexpr (std::is_same_v<Sparse, AutoNumber>) {
        return base::json::field(slot.key, slot.sparse).or_default().skip_if(+[](const AutoNumber& a) {
            return !a.has_value();
        });
    } else {
        return base::json::field(slot.key, slot.sparse).skip_if_none();
    }
}

}  // namespace

// The record form of the attributes; `CharAttrs`'s own form wraps it.
constexpr auto json_form(base::json::Tag<CharAttrValues>) {
    return std::apply(
        [](const auto&... slot) { return base::json::record<CharAttrValues>("CharAttrs", sparse_field(slot)...); },
        kCharAttrSlots);
}

namespace detail {

std::expected<AutoNumber, base::json::Error> read_auto_number(const base::json::Value& v,
                                                              const base::json::ReadOptions& options) {
    if (v.is_null()) return AutoNumber::automatic();
    auto number = base::json::read<double>(v, options);
    if (!number) return std::unexpected(std::move(number.error()));
    return AutoNumber(*number);
}

// Only set values reach the writers: the record leaves "not set" out.
void write_auto_number(base::json::Writer& w, const AutoNumber& a) {
    base::json::write(w, a.has_value() ? *a : std::optional<double>());
}

std::expected<base::json::Value, base::json::Error> auto_number_value(const AutoNumber& a) {
    return base::json::to_value(a.has_value() ? *a : std::optional<double>());
}

std::expected<CharAttrs, base::json::Error> read_char_attrs(const base::json::Value& v,
                                                            const base::json::ReadOptions& options) {
    if (options.buffered) {
        if (const base::json::Array* array = v.if_array(); array != nullptr && array->size() > kCharAttrCount) {
            return std::unexpected(
                base::json::invalid_length(array->size(), fmt::format("{} elements in sequence", kCharAttrCount)));
        }
    }
    auto values = base::json::read<CharAttrValues>(v, options);
    if (!values) return std::unexpected(std::move(values.error()));
    CharAttrs attrs;
    static_cast<CharAttrValues&>(attrs) = std::move(*values);
    return attrs;
}

void write_char_attrs(base::json::Writer& w, const CharAttrs& a) {
    base::json::write(w, static_cast<const CharAttrValues&>(a));
}

std::expected<base::json::Value, base::json::Error> char_attrs_value(const CharAttrs& a) {
    return base::json::to_value(static_cast<const CharAttrValues&>(a));
}

}  // namespace detail

}  // namespace velmora_doc::attrs
