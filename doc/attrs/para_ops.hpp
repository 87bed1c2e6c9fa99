// The 80 paragraph attributes as pairs of members: the sparse `ParaAttrs` member
// and the resolved `ParaProps` member of the same attribute, in declaration
// order. Taken from the two records' JSON forms, which list the same keys in the
// same order (checked below), so the operations that walk every attribute
// cannot drift from the records.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/flat_tuple.hpp"
#include "doc/attrs/para_props.hpp"

namespace velmora_doc::attrs::para_fields {

inline constexpr auto kSparse = json_form(base::json::Tag<ParaAttrs>{});
inline constexpr auto kResolved = json_form(base::json::Tag<ParaProps>{});
inline constexpr std::size_t kCount = std::remove_cvref_t<decltype(kSparse)>::size;

static_assert(kCount == 80 && std::remove_cvref_t<decltype(kResolved)>::size == kCount);

constexpr bool same_keys() {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return ((base::flat_get<I>(kSparse.fields).key == base::flat_get<I>(kResolved.fields).key) && ...);
    }(std::make_index_sequence<kCount>{});
}
static_assert(same_keys(), "ParaAttrs and ParaProps must list the same keys in the same order");

// Calls fn(sparse member pointer, resolved member pointer) for every attribute,
// in declaration order.
template <class Fn>
void for_each(Fn&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (fn(base::flat_get<I>(kSparse.fields).member, base::flat_get<I>(kResolved.fields).member), ...);
    }(std::make_index_sequence<kCount>{});
}

// Calls fn(sparse member pointer, resolved member pointer) for attribute `index`
// (below kCount) and returns its result.
template <class R, class Fn>
R visit(std::size_t index, Fn&& fn) {
    R result{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((index == I
                    ? (result = fn(base::flat_get<I>(kSparse.fields).member, base::flat_get<I>(kResolved.fields).member), true)
                    : false) ||
               ...);
    }(std::make_index_sequence<kCount>{});
    return result;
}

// The JSON key of attribute `index`.
constexpr std::string_view key(std::size_t index) {
    std::string_view out;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((index == I ? (out = base::flat_get<I>(kSparse.fields).key, true) : false) || ...);
    }(std::make_index_sequence<kCount>{});
    return out;
}

}  // namespace velmora_doc::attrs::para_fields
