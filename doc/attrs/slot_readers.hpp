// Editing a family's attributes by key: each slot's reader, which sets its
// attribute from a JSON value. Only the sources of the families edited by key
// (characters, paragraphs) include it: it compiles the value tree and a reader
// for every slot.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json/record.hpp"
#include "doc/attrs/slots.hpp"

namespace velmora_doc::attrs {

namespace slot_detail {

// The value a JSON value other than null sets: a three-state attribute is set
// to a value, never to none.
template <class S>
struct SetValue {
    using type = typename S::value_type;
};
template <base::json::detail::ThreeState S>
struct SetValue<S> {
    using type = base::json::detail::three_state_value<S>;
};

template <class S>
std::expected<void, base::json::Error> read(void* s, const base::json::Value& v) {
    using Value = typename SetValue<S>::type;
    Value value{};
    auto read = base::json::read_into(v, value);
    if (!read) return read;
    if constexpr (base::json::detail::ThreeState<S>) {
        static_cast<S*>(s)->emplace(std::optional<Value>(std::move(value)));
    } else {
        static_cast<S*>(s)->emplace(std::move(value));
    }
    return {};
}

template <const auto& Slots, std::size_t... I>
std::vector<SlotRead> readers(std::index_sequence<I...>) {
    return {&read<typename SlotAt<Slots, I>::sparse_type>...};
}

}  // namespace slot_detail

// attr_table<Slots>() with editing by key (AttrTable::set_json), built once.
template <const auto& Slots>
const AttrTable& edited_attr_table() {
    using Table = std::remove_cvref_t<decltype(Slots)>;
    static const AttrTable table(slot_detail::entries<Slots>(),
                                 slot_detail::readers<Slots>(std::make_index_sequence<Table::size>{}));
    return table;
}

}  // namespace velmora_doc::attrs
