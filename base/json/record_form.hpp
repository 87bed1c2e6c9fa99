// The record kit's declaration API: what a record's `json_form` is made of
// (fields and their rules, records, enumerations, enumerations with data,
// custom codecs). The manual, with a worked example, is record.hpp's header
// comment. A header that declares forms includes this one: it names the value
// types without defining them, so the header's users do not compile the value
// tree; a source that reads or writes records includes record.hpp.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/flat_tuple.hpp"
#include "base/json/error.hpp"
#include "base/json/fwd.hpp"

namespace base::json {

struct ReadOptions {
    // Reading buffered content (a record inside a parent that is read in one
    // piece first): a data-less enumeration given as a one-key object may
    // carry {} instead of null, and the tag of an internally or adjacently
    // tagged enumeration may be its index in declaration order. The content of
    // an internally tagged enumeration is always read this way, and a field
    // declared `.buffered()` too. Nested reads inherit the setting.
    bool buffered = false;
    // Threads besides the reader's own that a long sequence of independent
    // items may be read on, where its codec offers it (read_sequence); its
    // items are read with none. A reader that keeps state per thread while
    // it reads (how deep it is) sets none for what it reads inside.
    unsigned threads = 0;
    // The tree is the reader's to let go of as it goes (read_letting_go): the
    // items of a sequence read in runs on threads are let go of by those
    // threads once read, while they are at hand. Never inherited.
    bool let_go_of_items = false;
    // When set, asked with the sequence and each item about to be let go of,
    // on the thread that read it (so on several threads at once): the item is
    // let go of only when the answer is true, and kept in the tree otherwise.
    const std::function<bool(const Array&, const Value&)>* before_letting_go = nullptr;
    // The version of the file form being read (Writer::set_form_version), for
    // records whose form in a file differs from the one they have elsewhere
    // (0: not a file). Nested reads inherit it.
    std::uint32_t form_version = 0;
};

// A three-state value: not set (empty), set to none (holding an empty
// optional), or set to a value. Any std::optional<std::optional<T>>, or class
// derived from one, has this JSON form; Nullable only names the states.
template <class T>
struct Nullable : std::optional<std::optional<T>> {
    using Base = std::optional<std::optional<T>>;
    using Base::Base;
    using Base::operator=;

    static constexpr Nullable none() { return Nullable(std::optional<T>()); }
    // Set to `value`, or to none when it is absent.
    static constexpr Nullable set(std::optional<T> value) { return Nullable(std::move(value)); }
    [[nodiscard]] constexpr bool is_none() const { return this->has_value() && !(*this)->has_value(); }

    friend constexpr bool operator==(const Nullable&, const Nullable&) = default;
};

// The reader's error texts, for custom codecs that need them.
[[nodiscard]] Error missing_field(std::string_view key);
[[nodiscard]] Error unknown_variant(std::string_view found, std::span<const std::string_view> expected);
[[nodiscard]] Error invalid_type(const Value& found, std::string_view expected);
[[nodiscard]] Error invalid_value(const Value& found, std::string_view expected);
[[nodiscard]] Error invalid_length(std::size_t length, std::string_view expected);

namespace detail {

enum class RecordKind : std::uint8_t { Struct, Variant };
enum class Tagging : std::uint8_t { External, Internal, Adjacent };
enum class Omit : std::uint8_t { Never, IfDefault, IfEmpty, IfFalse, IfZero, IfNone, If };

// Declaration mistakes: these are never defined as constant expressions, so a
// json_form that reaches one does not compile, and the function's name says why.
void omission_rule_on_a_field_without_default();
void two_fields_with_the_same_key();
void two_names_that_are_the_same();

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// Three-state values: std::optional<std::optional<T>> or a class derived from
// one (Nullable<T> included).
template <class T>
T three_state_probe(const std::optional<std::optional<T>>*);
template <class M>
concept ThreeState = requires { three_state_probe(static_cast<const M*>(nullptr)); };
template <class M>
using three_state_value = decltype(three_state_probe(static_cast<const M*>(nullptr)));

// A member that a missing key leaves empty: optional or three-state.
template <class M>
inline constexpr bool is_optional_member = is_optional<M> || ThreeState<M>;

// The std::variant a tagged enumeration is, or derives from.
template <class... A>
std::variant<A...> variant_probe(const std::variant<A...>*);
template <class V>
using variant_of = decltype(variant_probe(static_cast<const V*>(nullptr)));

// Compares two values given by address.
template <class M>
bool equal_values(const void* a, const void* b) {
    return *static_cast<const M*>(a) == *static_cast<const M*>(b);
}

// "first_line_indent" → "firstLineIndent": underscores dropped, the letter
// after one upper-cased; a trailing underscore (a member named after a C++
// keyword) is dropped too.
template <std::size_t N>
struct MemberName {
    char text[N]{};
    constexpr MemberName(const char (&name)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
    }
};

template <MemberName Name>
struct CamelKey {
    static constexpr auto storage = [] {
        std::array<char, sizeof(Name.text)> out{};
        std::size_t n = 0;
        bool upper = false;
        for (char c : Name.text) {
            if (c == '\0') break;
            if (c == '_') {
                upper = n > 0;
                continue;
            }
            out[n++] = upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            upper = false;
        }
        return std::pair{out, n};
    }();
    static constexpr std::string_view key{storage.first.data(), storage.second};
};

template <std::size_t N>
constexpr void check_distinct(const std::array<std::string_view, N>& names, bool keys) {
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = i + 1; j < N; ++j) {
            if (names[i] == names[j]) {
                if (keys) two_fields_with_the_same_key();
                else two_names_that_are_the_same();
            }
        }
    }
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Fields of records.

template <class C, class M>
struct Field {
    using Class = C;
    using Member = M;

    std::string_view key;
    M C::*member;
    M (*make_default)() = nullptr;
    bool (*predicate)(const M&) = nullptr;
    // For the kit's generic code, which knows a member only by address and
    // this field by its own: compares two M (skip_if_default); sets a member to
    // make_default() (defaults_to), compares one with it, tests one with
    // predicate (skip_if).
    bool (*equal)(const void*, const void*) = nullptr;
    void (*assign_made)(const void* field, void* m) = nullptr;
    bool (*equals_made)(const void* field, const void* m) = nullptr;
    bool (*test)(const void* field, const void* m) = nullptr;
    bool defaulted = false;
    bool buffered_content = false;
    detail::Omit omit = detail::Omit::Never;

    // Missing keys take the member's value in a default-constructed record.
    constexpr Field or_default() const {
        Field f = *this;
        f.defaulted = true;
        return f;
    }
    // Missing keys take `make()`.
    constexpr Field defaults_to(M (*make)()) const {
        Field f = *this;
        f.defaulted = true;
        f.make_default = make;
        f.assign_made = &assign_made_member;
        f.equals_made = &member_equals_made;
        return f;
    }
    // Writers leave the key out when the value equals the default.
    constexpr Field skip_if_default() const
        requires std::equality_comparable<M>
    {
        Field f = with_omit(detail::Omit::IfDefault);
        f.equal = &detail::equal_values<M>;
        return f;
    }
    constexpr Field skip_if_empty() const
        requires requires(const M& m) {
            { m.empty() } -> std::convertible_to<bool>;
        }
    {
        return with_omit(detail::Omit::IfEmpty);
    }
    constexpr Field skip_if_false() const
        requires std::same_as<M, bool>
    {
        return with_omit(detail::Omit::IfFalse);
    }
    constexpr Field skip_if_zero() const
        requires(std::is_arithmetic_v<M> && !std::same_as<M, bool>)
    {
        return with_omit(detail::Omit::IfZero);
    }
    constexpr Field skip_if_none() const
        requires detail::is_optional_member<M>
    {
        return with_omit(detail::Omit::IfNone);
    }
    constexpr Field skip_if(bool (*holds)(const M&)) const {
        Field f = with_omit(detail::Omit::If);
        f.predicate = holds;
        f.test = &test_member;
        return f;
    }
    // The value is read as buffered content (see ReadOptions).
    constexpr Field buffered() const {
        Field f = *this;
        f.buffered_content = true;
        return f;
    }

private:
    constexpr Field with_omit(detail::Omit rule) const {
        Field f = *this;
        f.omit = rule;
        return f;
    }
    static void assign_made_member(const void* field, void* m) {
        *static_cast<M*>(m) = static_cast<const Field*>(field)->make_default();
    }
    static bool member_equals_made(const void* field, const void* m) {
        const Field& f = *static_cast<const Field*>(field);
        const M made = f.make_default();
        return f.equal(m, &made);
    }
    static bool test_member(const void* field, const void* m) {
        return static_cast<const Field*>(field)->predicate(*static_cast<const M*>(m));
    }
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*member) {
    return Field<C, M>{key, member};
}

// The key made from a member's name at compile time: lowerCamelCase, as
// BASE_JSON_FIELD makes it (camel_key<"first_line_indent"> is "firstLineIndent").
template <detail::MemberName Name>
inline constexpr std::string_view camel_key = detail::CamelKey<Name>::key;

// field("firstLineIndent", &Type::first_line_indent): the key is the member's
// name in lowerCamelCase, made at compile time. Give the key with field(...)
// where it is anything else.
#define BASE_JSON_FIELD(Type, member) ::base::json::field(::base::json::camel_key<#member>, &Type::member)

namespace detail {
template <class F>
inline constexpr bool is_field = false;
template <class C, class M>
inline constexpr bool is_field<Field<C, M>> = true;
}  // namespace detail

// ---------------------------------------------------------------------------
// Forms.

template <class T, class... F>
struct RecordForm {
    std::string_view name;
    detail::RecordKind kind;
    FlatTuple<F...> fields;  // walk with base::flat_apply
    bool long_array_in_sequence = false;
    static constexpr std::size_t size = sizeof...(F);

    // Read as buffered content, an array longer than the record fails with
    // "invalid length {n}, expected {size} elements in sequence" (n counts the
    // record's elements), not with "fewer elements in array".
    constexpr RecordForm in_sequence_when_buffered() const {
        RecordForm form = *this;
        form.long_array_in_sequence = true;
        return form;
    }
};

namespace detail {
// A key left out by a writer must read back: omission needs a default.
template <class C, class M>
constexpr void check_field(const Field<C, M>& f) {
    if (f.omit != Omit::Never && !f.defaulted && !is_optional_member<M>) omission_rule_on_a_field_without_default();
}

template <class T, class... F>
constexpr RecordForm<T, F...> make_record(std::string_view name, RecordKind kind, F... fields) {
    static_assert((is_field<F> && ...), "a record is made of field(...) declarations");
    static_assert((std::is_base_of_v<typename F::Class, T> && ...), "a field names a member of another type");
    (check_field(fields), ...);
    check_distinct(std::array<std::string_view, sizeof...(F)>{fields.key...}, true);
    return RecordForm<T, F...>{name, kind, make_flat_tuple(fields...)};
}

template <class F>
constexpr F defaulted(F f) {
    if constexpr (is_field<F>) f.defaulted = true;
    return f;
}
}  // namespace detail

// A record: "struct {name}" in errors.
template <class T, class... F>
constexpr RecordForm<T, F...> record(std::string_view name, F... fields) {
    return detail::make_record<T>(name, detail::RecordKind::Struct, fields...);
}

// A record whose fields all take their defaults: as record(...) with
// .or_default() on every field (a field with .defaults_to(fn) keeps fn).
template <class T, class... F>
constexpr RecordForm<T, F...> defaulted_record(std::string_view name, F... fields) {
    return detail::make_record<T>(name, detail::RecordKind::Struct, detail::defaulted(fields)...);
}

// A record that is one alternative of an enumeration with data, named
// "Enum::Variant": "struct variant Enum::Variant" in errors.
template <class T, class... F>
constexpr RecordForm<T, F...> struct_variant(std::string_view qualified_name, F... fields) {
    return detail::make_record<T>(qualified_name, detail::RecordKind::Variant, fields...);
}

// An alternative without data: "unit variant Enum::Variant" in errors.
template <class T>
constexpr RecordForm<T> unit_variant(std::string_view qualified_name) {
    return detail::make_record<T>(qualified_name, detail::RecordKind::Variant);
}

// A type written as its one member's value.
template <class C, class M>
struct NewtypeForm {
    M C::*member;
};

template <class C, class M>
constexpr NewtypeForm<C, M> newtype(M C::*member) {
    return NewtypeForm<C, M>{member};
}

// Plain enumerations.
template <class E>
struct EnumValue {
    std::string_view name;
    E value;
};

template <class E>
    requires std::is_enum_v<E>
constexpr EnumValue<E> value(std::string_view name, E v) {
    return EnumValue<E>{name, v};
}

template <class E, std::size_t N>
struct EnumForm {
    std::string_view name;
    std::array<std::string_view, N> names;
    std::array<E, N> values;
};

template <class E, class... V>
    requires(std::same_as<V, EnumValue<E>> && ...)
constexpr EnumForm<E, sizeof...(V)> enumeration(std::string_view name, V... values) {
    EnumForm<E, sizeof...(V)> form{name, {values.name...}, {values.value...}};
    detail::check_distinct(form.names, false);
    return form;
}

// Enumerations with data: a std::variant whose alternatives have JSON forms of
// their own, each given its name with alt<A>("name").
template <class A>
struct Alt {
    std::string_view name;
};

template <class A>
constexpr Alt<A> alt(std::string_view name) {
    return Alt<A>{name};
}

template <class V, detail::Tagging G>
struct TaggedForm {
    std::string_view name;
    std::string_view tag;
    std::string_view content;
    std::array<std::string_view, std::variant_size_v<detail::variant_of<V>>> names;
    bool tag_as_enumeration_too = false;

    // The tag of the object form may also be given as a plain enumeration's
    // name is, {"name": null} ({} for the null in buffered content), with the
    // plain enumeration's errors. The array form's tag stays a string (or an
    // index in buffered content).
    constexpr TaggedForm tag_as_enumeration() const
        requires(G == detail::Tagging::Adjacent)
    {
        TaggedForm form = *this;
        form.tag_as_enumeration_too = true;
        return form;
    }
};

namespace detail {
template <class V, Tagging G, class... A>
constexpr TaggedForm<V, G> make_tagged(std::string_view name, std::string_view tag, std::string_view content,
                                       Alt<A>... alts) {
    static_assert(std::is_same_v<variant_of<V>, std::variant<A...>>,
                  "list every alternative of the variant with alt<A>(name), in the variant's order");
    TaggedForm<V, G> form{name, tag, content, {alts.name...}};
    check_distinct(form.names, false);
    return form;
}
}  // namespace detail

// {"tag": "name", ...the alternative's fields}; array form ["name", fields...].
template <class V, class... A>
constexpr TaggedForm<V, detail::Tagging::Internal> internally_tagged(std::string_view name, std::string_view tag,
                                                                     Alt<A>... alts) {
    return detail::make_tagged<V, detail::Tagging::Internal>(name, tag, {}, alts...);
}

// {"tag": "name", "content": payload}; array form ["name", payload].
template <class V, class... A>
constexpr TaggedForm<V, detail::Tagging::Adjacent> adjacently_tagged(std::string_view name, std::string_view tag,
                                                                     std::string_view content, Alt<A>... alts) {
    return detail::make_tagged<V, detail::Tagging::Adjacent>(name, tag, content, alts...);
}

// {"name": payload}, or "name" alone for an alternative without data.
template <class V, class... A>
constexpr TaggedForm<V, detail::Tagging::External> externally_tagged(std::string_view name, Alt<A>... alts) {
    return detail::make_tagged<V, detail::Tagging::External>(name, {}, {}, alts...);
}

// The escape hatch for JSON forms that fit none of the above.
template <class T>
struct CustomForm {
    std::string_view expecting;
    std::expected<T, Error> (*read)(const Value&, const ReadOptions&);
    void (*write)(Writer&, const T&);
    std::expected<Value, Error> (*to_value)(const T&);
};

template <class T>
constexpr CustomForm<T> custom(std::string_view expecting,
                               std::expected<T, Error> (*read)(const Value&, const ReadOptions&),
                               void (*write)(Writer&, const T&), std::expected<Value, Error> (*to_value)(const T&)) {
    return CustomForm<T>{expecting, read, write, to_value};
}
}  // namespace base::json
