// Editing character attributes one key at a time, as commands do.
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/char_props.hpp"
#include "doc/attrs/edit_key.hpp"

namespace velmora_doc::attrs {

namespace {

// Whether `name` (snake_case) equals a normalised key once its underscores
// are dropped.
bool matches(std::string_view normalized, std::string_view name) {
    std::size_t i = 0;
    for (char c : name) {
        if (c == '_') continue;
        if (i == normalized.size() || normalized[i] != c) return false;
        ++i;
    }
    return i == normalized.size();
}

// The type a value of the attribute is read as.
template <class Sparse>
struct ValueOf {
    using type = typename Sparse::value_type;
};
template <>
struct ValueOf<AutoNumber> {
    using type = double;
};

template <class Sparse>
std::expected<void, CharEditError> set_one(Sparse& setting, std::string_view key, const base::json::Value& value) {
    if (value.is_null()) {
        setting.reset();
        return {};
    }
    auto read = base::json::read<typename ValueOf<Sparse>::type>(value);
    if (!read) return std::unexpected(CharEditError{fmt::format("{}: {}", key, read.error().text())});
    setting = Sparse(std::move(*read));
    return {};
}

}  // namespace

std::expected<void, CharEditError> CharAttrs::set_json(std::string_view key, const base::json::Value& value) {
    const std::string normalized = normalize_key(key);
    std::size_t index = 0;
    while (index < kCharAttrCount && !matches(normalized, kCharAttrNames[index])) ++index;
    if (index == kCharAttrCount) return std::unexpected(CharEditError{unknown_attribute(key, kCharAttrNames)});

    std::expected<void, CharEditError> result;
    std::size_t at = 0;
    for_each_char_attr([&](const auto& slot) {
        if (at++ == index) result = set_one(this->*slot.sparse, key, value);
    });
    return result;
}

}  // namespace velmora_doc::attrs
