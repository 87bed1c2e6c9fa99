// Sparse records that mirror a concrete record attribute for attribute: the
// edge stroke of a cell style against a cell's stroke, the alternating fills
// and strokes of a table style against a table's. Like the character and
// paragraph attributes (doc/attrs/char_props.hpp), each record has one table
// of slots, and merging, applying, emptiness and the JSON form all go slot by
// slot through it.
//
// A record declares its table with
//   constexpr auto sparse_slots(base::json::Tag<Attrs>) {
//       return std::tuple{sparse_slot("weight", &Attrs::weight, &Concrete::weight), ...};
//   }
// in its own namespace, in declaration order. A slot's sparse member is either
// a std::optional (set or not) or another sparse record (set where it is not
// empty; merged and applied attribute by attribute).
#pragma once

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "base/json/record.hpp"

namespace velmora_doc::styles {

// One attribute: its JSON key, its member in the sparse record and its member
// in the concrete record.
template <class Attrs, class Concrete, class Sparse, class Resolved>
struct SparseSlot {
    std::string_view key;
    Sparse Attrs::*sparse;
    Resolved Concrete::*resolved;
};

template <class Attrs, class Concrete, class Sparse, class Resolved>
constexpr SparseSlot<Attrs, Concrete, Sparse, Resolved> sparse_slot(std::string_view key, Sparse Attrs::*sparse,
                                                                    Resolved Concrete::*resolved) {
    return {key, sparse, resolved};
}

template <class Attrs>
concept SparseRecord = requires {
    sparse_slots(base::json::Tag<Attrs>{});
};

template <class Attrs>
inline constexpr auto kSparseSlots = sparse_slots(base::json::Tag<Attrs>{});

// Calls fn(slot) for each attribute of `Attrs` in declaration order.
template <class Attrs, class Fn>
constexpr void for_each_sparse_slot(Fn&& fn) {
    std::apply([&](const auto&... slot) { (fn(slot), ...); }, kSparseSlots<Attrs>);
}

template <SparseRecord Attrs>
[[nodiscard]] bool sparse_is_empty(const Attrs& attrs);

// Whether one attribute is set.
template <class M>
[[nodiscard]] bool sparse_value_set(const M& value) {
    if constexpr (SparseRecord<M>) return !sparse_is_empty(value);
    else return value.has_value();
}

// No attribute is set.
template <SparseRecord Attrs>
bool sparse_is_empty(const Attrs& attrs) {
    bool empty = true;
    for_each_sparse_slot<Attrs>([&](const auto& slot) { empty = empty && !sparse_value_set(attrs.*slot.sparse); });
    return empty;
}

// Lays `other` over `into`: every attribute set in `other` replaces the one of
// `into` (a nested record is merged attribute by attribute); the rest stay.
template <SparseRecord Attrs>
void sparse_merge(Attrs& into, const Attrs& other) {
    for_each_sparse_slot<Attrs>([&](const auto& slot) {
        using M = std::remove_cvref_t<decltype(other.*slot.sparse)>;
        if constexpr (SparseRecord<M>) {
            sparse_merge(into.*slot.sparse, other.*slot.sparse);
        } else if ((other.*slot.sparse).has_value()) {
            into.*slot.sparse = other.*slot.sparse;
        }
    });
}

// Writes every set attribute into the concrete record (a nested record
// attribute by attribute); the concrete record keeps the rest.
template <SparseRecord Attrs, class Concrete>
void sparse_apply(const Attrs& attrs, Concrete& target) {
    for_each_sparse_slot<Attrs>([&](const auto& slot) {
        using M = std::remove_cvref_t<decltype(attrs.*slot.sparse)>;
        if constexpr (SparseRecord<M>) {
            sparse_apply(attrs.*slot.sparse, target.*slot.resolved);
        } else if ((attrs.*slot.sparse).has_value()) {
            target.*slot.resolved = *(attrs.*slot.sparse);
        }
    });
}

// The sparse record with every attribute set to the concrete record's value.
template <SparseRecord Attrs, class Concrete>
[[nodiscard]] Attrs sparse_from(const Concrete& source) {
    Attrs out;
    for_each_sparse_slot<Attrs>([&](const auto& slot) {
        using M = std::remove_cvref_t<decltype(out.*slot.sparse)>;
        if constexpr (SparseRecord<M>) out.*slot.sparse = sparse_from<M>(source.*slot.resolved);
        else out.*slot.sparse = source.*slot.resolved;
    });
    return out;
}

// The JSON form: an object of the set attributes in declaration order (a
// nested record when not empty), {} when nothing is set; every key optional
// on reading, null reading as not set; also the array of the values.
template <SparseRecord Attrs>
constexpr auto sparse_form(std::string_view name) {
    return std::apply(
        [&](const auto&... slot) {
            auto one = [](const auto& s) {
                using M = std::remove_cvref_t<decltype(std::declval<const Attrs&>().*s.sparse)>;
                if constexpr (SparseRecord<M>) {
                    return base::json::field(s.key, s.sparse).or_default().skip_if([](const M& m) {
                        return sparse_is_empty(m);
                    });
                } else {
                    return base::json::field(s.key, s.sparse).skip_if_none();
                }
            };
            return base::json::record<Attrs>(name, one(slot)...);
        },
        kSparseSlots<Attrs>);
}

}  // namespace velmora_doc::styles
