// Sparse attribute records and their resolved form, driven by one table.
//
// A family of attributes (character, paragraph, cell, table, object style) is
// two records: the sparse one, whose members are each not set or set (held as
// the formatting somebody chose: std::optional<V>, or a three-state
// base::json::Nullable<V> where "set to none" switches a property off), and the
// resolved one, with every property holding a value (V, or std::optional<V> for
// the three-state ones). One table of slots lists the attributes in
// declaration order, each with its JSON key, its name for editing by key and
// its member in both records. From the table come:
//   - both records' JSON forms: the sparse record writes exactly the attributes
//     that are set (null for set to none), the resolved one every property
//     (sparse_form / resolved_form, given to BASE_JSON_DEFINE_CODEC_AS);
//   - count, merge, apply, delta, common and editing by key (AttrTable),
//     compiled once in slots.cpp for every family. Editing by key reads JSON
//     values: a family edited so builds its table with edited_attr_table
//     (slot_readers.hpp), and only its sources compile the value tree.
//
//   // sizes.hpp
//   struct SizeAttrs { std::optional<double> width; base::json::Nullable<double> limit; ... };
//   struct SizeProps { double width = 10; std::optional<double> limit; ... };
//   BASE_JSON_DECLARE_CODEC(SizeAttrs);
//   BASE_JSON_DECLARE_CODEC(SizeProps);
//   #define SIZE_SLOT(member) VELMORA_ATTR_SLOT(SizeAttrs, SizeProps, member)
//   inline constexpr auto kSizeSlots = attr_slots<SizeAttrs, SizeProps>(SIZE_SLOT(width), SIZE_SLOT(limit));
//   #undef SIZE_SLOT
//
//   // sizes.cpp
//   BASE_JSON_DEFINE_CODEC_AS(SizeAttrs, kSizeSlots.sparse_form("SizeAttrs"));
//   BASE_JSON_DEFINE_CODEC_AS(SizeProps, kSizeSlots.resolved_form("SizeProps"));
//   const AttrTable& size_table() { return attr_table<kSizeSlots>(); }
//   std::size_t SizeAttrs::count() const { return size_table().count(this); }
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/flat_tuple.hpp"
#include "base/json/error.hpp"
#include "base/json/fwd.hpp"
#include "base/json/record_form.hpp"

namespace velmora_doc::attrs {

// One attribute in both records.
template <class Sparse, class Resolved, class S, class R>
struct AttrSlot {
    using sparse_type = S;
    using resolved_type = R;

    std::string_view key;   // JSON key, lowerCamelCase
    std::string_view name;  // for editing by key, snake_case; `camel` of it is the key
    S Sparse::*sparse;
    R Resolved::*resolved;
};

namespace slot_detail {

// A sparse setting fits a resolved value: std::optional<V> over V, or a
// three-state value over std::optional<V>.
template <class S, class R>
constexpr bool fits() {
    if constexpr (base::json::detail::ThreeState<S>) {
        return std::is_same_v<R, std::optional<base::json::detail::three_state_value<S>>>;
    } else {
        return std::is_same_v<S, std::optional<R>>;
    }
}

}  // namespace slot_detail

template <class Sparse, class Resolved, class S, class R>
constexpr AttrSlot<Sparse, Resolved, S, R> attr_slot(std::string_view key, std::string_view name, S Sparse::*sparse,
                                                     R Resolved::*resolved) {
    static_assert(slot_detail::fits<S, R>(),
                  "a sparse attribute is std::optional<V> over a resolved V, or three-state over std::optional<V>");
    return AttrSlot<Sparse, Resolved, S, R>{key, name, sparse, resolved};
}

// The slot of `member`, a member of the same name in both records; its key is
// the name in lowerCamelCase.
#define VELMORA_ATTR_SLOT(Sparse, Resolved, member)                                                          \
    ::velmora_doc::attrs::attr_slot(::base::json::camel_key<#member>, std::string_view(#member), &Sparse::member, \
                                    &Resolved::member)

// The table: the slots in declaration order.
template <class Sparse, class Resolved, class... S>
struct AttrSlots {
    using sparse_record = Sparse;
    using resolved_record = Resolved;
    static constexpr std::size_t size = sizeof...(S);

    base::FlatTuple<S...> slots;

    // fn(slot) for each slot in order.
    template <class Fn>
    constexpr void for_each(Fn&& fn) const {
        base::flat_apply([&](const auto&... slot) { (fn(slot), ...); }, slots);
    }

    // The names, in order.
    [[nodiscard]] constexpr std::array<std::string_view, size> names() const {
        return base::flat_apply([](const auto&... slot) { return std::array<std::string_view, size>{slot.name...}; },
                                slots);
    }

    // The sparse record's JSON form: an attribute is written only when set
    // (set to none as null); missing keys are not set.
    [[nodiscard]] constexpr auto sparse_form(std::string_view record_name) const {
        return base::flat_apply(
            [&](const auto&... slot) {
                return base::json::record<Sparse>(record_name, base::json::field(slot.key, slot.sparse).skip_if_none()...);
            },
            slots);
    }

    // The resolved record's JSON form: every property written; missing keys
    // take the defaults.
    [[nodiscard]] constexpr auto resolved_form(std::string_view record_name) const {
        return base::flat_apply(
            [&](const auto&... slot) {
                return base::json::defaulted_record<Resolved>(record_name, base::json::field(slot.key, slot.resolved)...);
            },
            slots);
    }
};

template <class Sparse, class Resolved, class... S>
    requires(std::is_same_v<S, AttrSlot<Sparse, Resolved, typename S::sparse_type, typename S::resolved_type>> && ...)
constexpr AttrSlots<Sparse, Resolved, S...> attr_slots(S... slots) {
    return AttrSlots<Sparse, Resolved, S...>{base::make_flat_tuple(slots...)};
}

// What the generic operations do with one attribute, given only the addresses
// of its members: compiled once per pair of member types.
struct SlotOps {
    bool (*is_set)(const void* s);
    void (*copy)(void* s, const void* from);     // sparse = sparse
    void (*apply)(void* r, const void* s);       // a set attribute onto the property
    bool (*same)(const void* a, const void* b);  // two properties equal (a NaN equals nothing)
    void (*set_to)(void* s, const void* r);      // the setting that makes the property `r`
    void (*clear)(void* s);
};

// Sets an attribute to a value read from JSON (never null); one for each slot
// of a family edited by key (slot_readers.hpp).
using SlotRead = std::expected<void, base::json::Error> (*)(void* s, const base::json::Value& v);

struct SlotEntry {
    std::string_view key;
    std::string_view name;
    std::size_t sparse_offset;
    std::size_t resolved_offset;
    const SlotOps* ops;
};

// The operations every family has, on records given by address (slots.cpp).
class AttrTable {
public:
    // `readers`: one for each entry, or none for a family not edited by key.
    explicit AttrTable(std::vector<SlotEntry> entries, std::vector<SlotRead> readers = {});

    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    // The snake_case names in declaration order.
    [[nodiscard]] std::span<const std::string_view> names() const { return names_; }

    // The number of attributes set (set to none counts).
    [[nodiscard]] std::size_t count(const void* sparse) const;
    // Every attribute set in `overlay` replaces `sparse`'s whole.
    void merge(void* sparse, const void* overlay) const;
    // Every property whose attribute is set takes its value; set to none makes
    // an optional property absent.
    void apply(void* resolved, const void* sparse) const;
    // Into `out` (an empty sparse record): the settings that take `from` to
    // `to`, for exactly the properties that differ.
    void delta(const void* from, const void* to, void* out) const;
    // Into `out` (an empty sparse record): the settings on whose values all the
    // records agree; nothing for no records.
    void common(std::span<const void* const> records, void* out) const;
    // Sets or clears one attribute from a key matching a name with underscores
    // and ASCII letter case ignored; null clears it. Fails, leaving the record
    // unchanged, with the "unknown attribute" text or "{key}: {reading error}".
    // Only a table built with readers sets attributes.
    [[nodiscard]] std::expected<void, std::string> set_json(void* sparse, std::string_view key,
                                                            const base::json::Value& value) const;
    // The index of the attribute a key names (as set_json matches it).
    [[nodiscard]] std::optional<std::size_t> find(std::string_view key) const;

private:
    std::vector<SlotEntry> entries_;
    std::vector<SlotRead> readers_;
    std::vector<std::string_view> names_;
    std::vector<std::string> normalized_;  // names without underscores
};

namespace slot_detail {

template <class S>
bool is_set(const void* s) {
    return static_cast<const S*>(s)->has_value();
}

template <class S>
void copy(void* s, const void* from) {
    *static_cast<S*>(s) = *static_cast<const S*>(from);
}

template <class S, class R>
void apply(void* r, const void* s) {
    *static_cast<R*>(r) = **static_cast<const S*>(s);
}

template <class R>
bool same(const void* a, const void* b) {
    return *static_cast<const R*>(a) == *static_cast<const R*>(b);
}

template <class S, class R>
void set_to(void* s, const void* r) {
    static_cast<S*>(s)->emplace(*static_cast<const R*>(r));
}

template <class S>
void clear(void* s) {
    static_cast<S*>(s)->reset();
}

template <class S, class R>
inline constexpr SlotOps slot_ops{&is_set<S>, &copy<S>, &apply<S, R>, &same<R>, &set_to<S, R>, &clear<S>};

// Slot I of a table, a constant.
template <const auto& Slots, std::size_t I>
inline constexpr auto slot_at = base::flat_get<I>(Slots.slots);

template <const auto& Slots, std::size_t I>
using SlotAt = std::remove_cvref_t<decltype(slot_at<Slots, I>)>;

// The entries of a table, measuring the members' places on two default
// records. The members are constants here; nothing reads or writes memory the
// sanitizers could catch, and their checks would be most of the code.
template <const auto& Slots, class Sparse, class Resolved, std::size_t... I>
__attribute__((no_sanitize("address", "undefined"))) void fill_entries(const Sparse& sparse, const Resolved& resolved,
                                                                        SlotEntry* out, std::index_sequence<I...>) {
    const auto* s0 = reinterpret_cast<const unsigned char*>(__builtin_addressof(sparse));
    const auto* r0 = reinterpret_cast<const unsigned char*>(__builtin_addressof(resolved));
    ((out[I] = SlotEntry{
          slot_at<Slots, I>.key, slot_at<Slots, I>.name,
          static_cast<std::size_t>(
              reinterpret_cast<const unsigned char*>(__builtin_addressof(sparse.*slot_at<Slots, I>.sparse)) - s0),
          static_cast<std::size_t>(
              reinterpret_cast<const unsigned char*>(__builtin_addressof(resolved.*slot_at<Slots, I>.resolved)) - r0),
          &slot_ops<typename SlotAt<Slots, I>::sparse_type, typename SlotAt<Slots, I>::resolved_type>}),
     ...);
}

// The entries of the family whose table is `Slots`.
template <const auto& Slots>
std::vector<SlotEntry> entries() {
    using Table = std::remove_cvref_t<decltype(Slots)>;
    const typename Table::sparse_record sparse{};
    const typename Table::resolved_record resolved{};
    std::vector<SlotEntry> out(Table::size);
    fill_entries<Slots>(sparse, resolved, out.data(), std::make_index_sequence<Table::size>{});
    return out;
}

}  // namespace slot_detail

// The operations of the family whose table is `Slots`, built once; a family
// edited by key builds its table with edited_attr_table (slot_readers.hpp)
// instead. Call it in the family's source files only: it compiles every slot's
// operations.
template <const auto& Slots>
const AttrTable& attr_table() {
    static const AttrTable table(slot_detail::entries<Slots>());
    return table;
}

}  // namespace velmora_doc::attrs
