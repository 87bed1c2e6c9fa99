// The record kit: a record's JSON form is declared once, and generic code reads
// it from a value tree and writes it as text or into a value tree. Never write
// JSON code for a record by hand.
//
// A worked example
// ----------------
//   namespace velmora_doc {
//   enum class Side { Left, Right };
//   struct Manual { double value = 0; };            // kinds of an enumeration with data
//   struct Metrics {};
//   using Kerning = std::variant<Metrics, Manual>;
//   struct Page {
//       double width = 0;
//       std::array<double, 4> bleed{};
//       std::optional<std::string> parent;
//       std::vector<ItemId> items;
//       Side side = Side::Right;
//       Kerning kerning;
//   };
//
//   // In the record's own namespace (found through base::json::Tag<T>):
//   constexpr auto json_form(base::json::Tag<Side>) {
//       using namespace base::json;
//       return enumeration<Side>("Side", value("left", Side::Left), value("right", Side::Right));
//   }
//   constexpr auto json_form(base::json::Tag<Metrics>) {
//       return base::json::unit_variant<Metrics>("Kerning::Metrics");
//   }
//   constexpr auto json_form(base::json::Tag<Manual>) { return base::json::newtype(&Manual::value); }
//   constexpr auto json_form(base::json::Tag<Kerning>) {
//       using namespace base::json;
//       return adjacently_tagged<Kerning>("Kerning", "kind", "value",
//                                         alt<Metrics>("metrics"), alt<Manual>("manual"));
//   }
//   constexpr auto json_form(base::json::Tag<Page>) {
//       using namespace base::json;
//       return record<Page>("Page",
//           field("width", &Page::width),                                   // required
//           field("bleed", &Page::bleed).or_default().skip_if_default(),
//           field("parent", &Page::parent).skip_if_none(),                  // optional: missing → none
//           field("items", &Page::items).or_default().skip_if_empty(),
//           field("side", &Page::side).or_default(),
//           field("kerning", &Page::kerning).or_default());
//   }
//   }  // namespace velmora_doc
//
//   auto page = base::json::read<Page>(value);          // std::expected<Page, Error>
//   auto text = base::json::write_pretty(*page);        // keys in declaration order
//   auto tree = base::json::to_value(*page);            // keys sorted, f32 widened
//
// Fields
// ------
// field(key, &T::member), in declaration order. A field is required unless it
// has a default: .or_default() (the member's value in a default-constructed T,
// computed once), .defaults_to(fn) (fn() each time), or a std::optional member
// (missing → none; JSON null → none; null for anything else is a type error).
// Writers write every field except when its omission rule holds:
// .skip_if_default(), .skip_if_empty(), .skip_if_false(), .skip_if_zero(),
// .skip_if_none(), .skip_if(predicate). A rule on a field without a default
// does not compile (the key could not be read back), and neither do two fields
// with one key or two variants with one name. .buffered() reads the field as
// buffered content (see ReadOptions).
//
// Three-state fields: a std::optional<std::optional<T>> member, or one of a
// class derived from it such as Nullable<T>: a missing key is "not set", null
// is "set to none" (in the array form too), a value is "set". Writers leave
// "not set" out without being asked and write null for "set to none".
//
// Reading (read<T>(value, options))
// ---------------------------------
// A record reads from an object (keys in any order, exact case, unknown keys
// skipped) or from an array of its fields in declaration order (fields with
// defaults may be left off the end). The T is returned only when all of it read.
// Texts, all from record.cpp:
//   "missing field `width`"                     first missing required key, in declaration order
//   "invalid type: integer `5`, expected struct Page"
//   "invalid length 0, expected struct Page with 6 elements"   array ended before a required field;
//                                                              the length is that field's position
//   "invalid length 9, expected fewer elements in array"       any array longer than its form
//   "invalid length 63, expected 62 elements in sequence"      the same for a record declared
//                                                              .in_sequence_when_buffered(), read buffered
//   "invalid type: floating point `2.0`, expected u32"         integers take whole-number tokens only
//   "invalid value: integer `-1`, expected u32", "... `1e39`, expected f32" (never infinity)
//   "unknown variant `x`, expected one of `a`, `b`, `c`"       (`a` / `a` or `b` / there are no variants)
// The found part comes from describe(). Expectations of the built-in types: "a
// boolean", "u8".."u64", "i8".."i64", "f32", "f64", "a string", "a sequence"
// (std::vector), "an array of length N" (std::array), "a tuple of size 2"
// (std::pair), "a map" (std::map). expecting<T>() gives any type's.
//
// Built-in types
// --------------
// bool, fixed-width integers, float (written at 32-bit width: 0.3f is 0.3 in
// text, 0.30000001192092896 in a value tree), double, std::string,
// std::optional, three-state values (above), std::vector, std::array,
// std::pair (a 2-element array), std::map with std::string keys or integer
// keys (decimal keys, written in ascending numeric order: "2" before "10";
// other keys fail "invalid value: expected key to be a number in quotes"),
// base::Shared<T> (as T), Value (as is).
//
// Enumerations
// ------------
// Plain: enumeration<E>(name, value("normal", E::Normal), ...). Written as the
// name; read from the name or {"name": null}. Other JSON types fail with
// "expected string or map", objects without exactly one key with "invalid value:
// map, expected map with a single key", a non-null value under the key with
// "expected unit".
// With data: a std::variant whose alternatives are records (struct_variant for
// "struct variant Enum::Kind" errors, record for "struct Graphic"), data-less
// records (unit_variant, "unit variant Enum::Kind"), or any other type (its
// value is the payload; newtype(&M::value) writes a one-member struct as that
// member); the enumeration may also be a class derived from the std::variant
// (one with another default value). Every alternative is named, in the
// variant's order:
//   internally_tagged<V>("Content", "type", alt<A>("a"), ...)
//       {"type": "a", ...fields}, tag anywhere; array ["a", fields...]; a unit
//       kind ignores every other key; alternatives must be records.
//   adjacently_tagged<V>("Kerning", "kind", "value", alt<A>("a"), ...)
//       {"kind": "a", "value": payload}, either order; array ["a", payload]; a
//       unit kind has no "value" (or null). With .tag_as_enumeration() the
//       object's tag may also be {"a": null}, read as a plain enumeration.
//   externally_tagged<V>("Shape", alt<A>("a"), ...)
//       {"a": payload}; a unit kind as "a".
//
// ReadOptions::buffered
// ---------------------
// Buffered content (a record inside a parent read in one piece first) also
// accepts {} for the null of a data-less name, and a tag given as its index in
// declaration order. It is on for everything inside an internally tagged
// enumeration's content, for .buffered() fields, and when the caller asks.
//
// Writing
// -------
// write_pretty / write_compact give text with keys in declaration order;
// to_value gives a value tree; write(Writer&, x) streams into a writer so
// custom writers can nest records. Writers never write the array form. A
// number that is not finite fails the write with an error naming its key path
// ("cannot write a number that is not finite in `marks.1.weight`"): it is never
// written as null, which no reader would accept back.
//
// Custom codecs
// -------------
// For forms that fit nothing above (a colour also read from "#rrggbb"):
//   custom<T>("a colour", read_fn, write_fn, to_value_fn) with
//   std::expected<T, Error> read_fn(const Value&, const ReadOptions&),
//   void write_fn(Writer&, const T&), std::expected<Value, Error> to_value_fn(const T&).
// Build their errors with invalid_type / invalid_value / ... and expecting<T>().
// A form its header cannot declare (one built from a table that needs the
// record complete) is declared in the source file, and the three functions
// call read_as / write_as / to_value_as with it.
//
// Compiling a codec once
// ----------------------
// Each translation unit that reads or writes a record otherwise compiles the
// record's whole codec, and those of everything nested in it. For a large or
// widely used record, put BASE_JSON_DECLARE_CODEC(T); right after its
// json_form in the header, and BASE_JSON_DEFINE_CODEC(T); in a source file of
// its component, in the same namespace:
//   constexpr auto json_form(base::json::Tag<Page>) { ... }
//   BASE_JSON_DECLARE_CODEC(Page);                       // page.hpp
//   BASE_JSON_DEFINE_CODEC(Page);                        // page.cpp
// The reader, both writers and expecting<T>() then call functions compiled in
// page.cpp; a record nesting Page calls them too. The json_form stays in the
// header (enclosing forms look at it), and the JSON is exactly the same. The
// declaration must sit in the same header as the json_form, so that every
// translation unit sees both. An alternative of an internally tagged
// enumeration is read and written through its form by the enumeration's
// codec, so only the enumeration gains from the macros. Records without them
// are compiled where they are used, as before.
#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/error.hpp"
#include "base/json/text.hpp"
#include "base/json/value.hpp"
#include "base/shared.hpp"

namespace base::json {

// The argument through which a record's `json_form` is found (by argument-
// dependent lookup in the record's own namespace).
template <class T>
struct Tag {};

struct ReadOptions {
    // Reading buffered content (a record inside a parent that is read in one
    // piece first): a data-less enumeration given as a one-key object may
    // carry {} instead of null, and the tag of an internally or adjacently
    // tagged enumeration may be its index in declaration order. The content of
    // an internally tagged enumeration is always read this way, and a field
    // declared `.buffered()` too. Nested reads inherit the setting.
    bool buffered = false;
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

struct Ctx {
    ReadOptions options;
    Error error;
};

// Turns buffered reading on for the life of the scope.
class BufferedScope {
public:
    explicit BufferedScope(Ctx& cx) : cx_(cx), saved_(cx.options.buffered) { cx.options.buffered = true; }
    ~BufferedScope() { cx_.options.buffered = saved_; }
    BufferedScope(const BufferedScope&) = delete;
    BufferedScope& operator=(const BufferedScope&) = delete;

private:
    Ctx& cx_;
    bool saved_;
};

enum class RecordKind : std::uint8_t { Struct, Variant };
enum class Tagging : std::uint8_t { External, Internal, Adjacent };
enum class Omit : std::uint8_t { Never, IfDefault, IfEmpty, IfFalse, IfZero, IfNone, If };

// Each of these stores an error in `cx` and returns false.
bool fail(Ctx& cx, Error error);
bool fail_missing_field(Ctx& cx, std::string_view key);
bool fail_invalid_type(Ctx& cx, const Value& found, std::string_view expected);
bool fail_record_type(Ctx& cx, const Value& found, RecordKind kind, std::string_view name);
bool fail_record_length(Ctx& cx, std::size_t length, RecordKind kind, std::string_view name, std::size_t fields);
bool fail_too_long(Ctx& cx, std::size_t length);
bool fail_in_sequence(Ctx& cx, std::size_t length, std::size_t fields);
bool fail_array_type(Ctx& cx, const Value& found, std::size_t n);
bool fail_array_length(Ctx& cx, std::size_t length, std::size_t n);
bool fail_tuple_type(Ctx& cx, const Value& found, std::size_t n);
bool fail_tuple_length(Ctx& cx, std::size_t length, std::size_t n);
bool fail_tagged_type(Ctx& cx, const Value& found, Tagging tagging, std::string_view name);
bool fail_tagged_length(Ctx& cx, std::size_t length, std::string_view name);
bool fail_unit_variant(Ctx& cx, const Value& found, std::string_view name);
bool fail_not_unit(Ctx& cx, std::string_view expected);

// Expectation texts.
std::string record_expecting(RecordKind kind, std::string_view name);
std::string tagged_expecting(Tagging tagging, std::string_view name);
std::string array_expecting(std::size_t n);
std::string tuple_expecting(std::size_t n);

// Writing a plain enumeration value that has no declared name.
Error unnamed_enum_value(std::string_view enumeration, long long value);

// Readers of the built-in types and of names and tags.
bool read_bool(const Value& v, bool& out, Ctx& cx);
bool read_unsigned(const Value& v, std::uint64_t max, std::string_view name, std::uint64_t& out, Ctx& cx);
bool read_signed(const Value& v, std::int64_t min, std::int64_t max, std::string_view name, std::int64_t& out,
                 Ctx& cx);
bool read_double(const Value& v, double& out, Ctx& cx);
bool read_float(const Value& v, float& out, Ctx& cx);
bool read_string(const Value& v, std::string& out, Ctx& cx);
// A decimal map key as a number value.
bool read_numeric_key(std::string_view key, Value& number, Ctx& cx);
// The tag of an internally or adjacently tagged enumeration: its name, or in
// buffered content its index.
bool read_tag(const Value& tag, std::span<const std::string_view> names, std::size_t& index, Ctx& cx);
// An externally tagged enumeration: its name as a string (`payload` null) or as
// the single key of an object (`payload` that key's value).
bool read_external(const Value& v, std::span<const std::string_view> names, std::size_t& index,
                   const Value*& payload, Ctx& cx);
// The payload of a data-less variant: absent or null (or {} in buffered content).
bool read_unit_payload(const Value* payload, Ctx& cx);

// Where written values go: a text Writer or a value tree. One interface keeps
// every record's writer instantiated once for both.
class Sink {
public:
    virtual void begin_object() = 0;
    virtual void end_object() = 0;
    virtual void begin_array() = 0;
    virtual void end_array() = 0;
    virtual void key(std::string_view name) = 0;
    virtual void null() = 0;
    virtual void boolean(bool b) = 0;
    virtual void u64(std::uint64_t v) = 0;
    virtual void i64(std::int64_t v) = 0;
    virtual void f64(double v) = 0;
    virtual void f32(float v) = 0;
    virtual void string(std::string_view s) = 0;
    virtual void value(const Value& v) = 0;
    // The text writer underneath, or null when building a value tree.
    virtual Writer* text() = 0;
    // Records the first failure other than a non-finite number.
    virtual void fail(Error error) = 0;

protected:
    ~Sink() = default;
};

class TextSink final : public Sink {
public:
    explicit TextSink(Writer& writer) : w_(writer) {}
    void begin_object() override;
    void end_object() override;
    void begin_array() override;
    void end_array() override;
    void key(std::string_view name) override;
    void null() override;
    void boolean(bool b) override;
    void u64(std::uint64_t v) override;
    void i64(std::int64_t v) override;
    void f64(double v) override;
    void f32(float v) override;
    void string(std::string_view s) override;
    void value(const Value& v) override;
    Writer* text() override { return &w_; }
    void fail(Error error) override;

    std::optional<Error> failure;

private:
    Writer& w_;
};

// Builds a value tree; a non-finite number fails with the same text (and key
// path) as the text writer gives.
class TreeSink final : public Sink {
public:
    void begin_object() override;
    void end_object() override;
    void begin_array() override;
    void end_array() override;
    void key(std::string_view name) override;
    void null() override;
    void boolean(bool b) override;
    void u64(std::uint64_t v) override;
    void i64(std::int64_t v) override;
    void f64(double v) override;
    void f32(float v) override;
    void string(std::string_view s) override;
    void value(const Value& v) override;
    Writer* text() override { return nullptr; }
    void fail(Error error) override;

    std::expected<Value, Error> finish() &&;

private:
    struct Frame {
        bool object;
        std::vector<Object::Member> members;
        Array items;
        std::string key;
    };
    void put(Value v);
    void fail_non_finite(const Value& v);

    std::vector<Frame> stack_;
    Value root_;
    std::optional<Error> failure_;
};

std::expected<std::string, Error> finish_text(Writer&& writer, TextSink& sink);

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

template <class T>
inline constexpr bool always_false = false;

template <class T>
const T& default_instance() {
    static const T instance{};
    return instance;
}

template <class T>
struct Codec {
    static_assert(always_false<T>,
                  "this type has no JSON form: declare `constexpr auto json_form(base::json::Tag<T>)` in its namespace");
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
    bool (*equal)(const M&, const M&) = nullptr;  // set by skip_if_default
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
        return f;
    }
    // Writers leave the key out when the value equals the default.
    constexpr Field skip_if_default() const
        requires std::equality_comparable<M>
    {
        Field f = with_omit(detail::Omit::IfDefault);
        f.equal = [](const M& a, const M& b) { return a == b; };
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
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*member) {
    return Field<C, M>{key, member};
}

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
    std::tuple<F...> fields;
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
    return RecordForm<T, F...>{name, kind, std::tuple<F...>{fields...}};
}
}  // namespace detail

// A record: "struct {name}" in errors.
template <class T, class... F>
constexpr RecordForm<T, F...> record(std::string_view name, F... fields) {
    return detail::make_record<T>(name, detail::RecordKind::Struct, fields...);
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

// ---------------------------------------------------------------------------
// The generic readers and writers.

namespace detail {

template <class T>
concept Declared = requires { json_form(Tag<T>{}); };

template <class T>
inline constexpr auto form_of = json_form(Tag<T>{});

template <class F>
inline constexpr bool is_record_form = false;
template <class T, class... F>
inline constexpr bool is_record_form<RecordForm<T, F...>> = true;

template <class F>
inline constexpr bool is_newtype_form = false;
template <class C, class M>
inline constexpr bool is_newtype_form<NewtypeForm<C, M>> = true;

template <class F>
struct newtype_member {
    using type = void;
};
template <class C, class M>
struct newtype_member<NewtypeForm<C, M>> {
    using type = M;
};

template <class A>
constexpr bool is_record_type() {
    if constexpr (Declared<A>) return is_record_form<std::remove_cvref_t<decltype(form_of<A>)>>;
    else return false;
}

// An alternative without data: a record without fields.
template <class A>
constexpr bool is_unit_type() {
    if constexpr (is_record_type<A>()) return std::remove_cvref_t<decltype(form_of<A>)>::size == 0;
    else return false;
}

// A value that a missing key leaves as none.
template <class A>
constexpr bool is_optional_like() {
    if constexpr (is_optional<A>) {
        return true;
    } else if constexpr (Declared<A>) {
        using F = std::remove_cvref_t<decltype(form_of<A>)>;
        if constexpr (is_newtype_form<F>) return is_optional<typename newtype_member<F>::type>;
        else return false;
    } else {
        return false;
    }
}

// --- records ---

template <class T, class C, class M>
bool fill_default(const Field<C, M>& f, M& m) {
    if (f.make_default) {
        m = f.make_default();
        return true;
    }
    if (f.defaulted) {
        m = default_instance<T>().*f.member;
        return true;
    }
    if constexpr (is_optional_member<M>) {
        m.reset();
        return true;
    }
    return false;
}

template <class C, class M>
bool read_field_value(const Field<C, M>& f, const Value& v, M& m, Ctx& cx) {
    if (!f.buffered_content) return Codec<M>::read(v, m, cx);
    BufferedScope scope(cx);
    return Codec<M>::read(v, m, cx);
}

template <class T, class... F>
bool read_record_object(const RecordForm<T, F...>& form, const Object& obj, T& out, Ctx& cx) {
    const std::string_view* missing = nullptr;
    auto one = [&](const auto& f) {
        if (const Value* v = obj.find(f.key)) return read_field_value(f, *v, out.*f.member, cx);
        if (!fill_default<T>(f, out.*f.member) && missing == nullptr) missing = &f.key;
        return true;
    };
    bool ok = std::apply([&](const auto&... f) { return (one(f) && ...); }, form.fields);
    if (!ok) return false;
    if (missing != nullptr) return fail_missing_field(cx, *missing);
    return true;
}

// The array form: `elements` are the field values in declaration order;
// `length` is the whole JSON array's length (it may hold a tag first).
template <class T, class... F>
bool read_record_elements(const RecordForm<T, F...>& form, std::span<const Value> elements, std::size_t length,
                          T& out, Ctx& cx) {
    std::size_t i = 0;
    auto one = [&](const auto& f) {
        const std::size_t at = i++;
        if (at < elements.size()) return read_field_value(f, elements[at], out.*f.member, cx);
        if (fill_default<T>(f, out.*f.member)) return true;
        return fail_record_length(cx, at, form.kind, form.name, form.size);
    };
    bool ok = std::apply([&](const auto&... f) { return (one(f) && ...); }, form.fields);
    if (!ok) return false;
    if (elements.size() > form.size) {
        if (form.long_array_in_sequence && cx.options.buffered) {
            return fail_in_sequence(cx, elements.size(), form.size);
        }
        return fail_too_long(cx, length);
    }
    return true;
}

template <class T, class... F>
bool read_form(const RecordForm<T, F...>& form, const Value& v, T& out, Ctx& cx) {
    if (const Object* obj = v.if_object()) return read_record_object(form, *obj, out, cx);
    if (const Array* arr = v.if_array()) {
        return read_record_elements(form, std::span<const Value>(*arr), arr->size(), out, cx);
    }
    return fail_record_type(cx, v, form.kind, form.name);
}

template <class T, class C, class M>
bool omitted(const Field<C, M>& f, const M& m) {
    switch (f.omit) {
        case Omit::Never: return false;
        case Omit::IfDefault:
            if (f.make_default) return f.equal(m, f.make_default());
            if (f.defaulted) return f.equal(m, default_instance<T>().*f.member);
            if constexpr (is_optional_member<M>) return !m.has_value();
            return false;
        case Omit::IfEmpty:
            if constexpr (requires { m.empty(); }) return m.empty();
            else return false;
        case Omit::IfFalse:
            if constexpr (std::same_as<M, bool>) return !m;
            else return false;
        case Omit::IfZero:
            if constexpr (std::is_arithmetic_v<M>) return m == M{};
            else return false;
        case Omit::IfNone:
            if constexpr (is_optional_member<M>) return !m.has_value();
            else return false;
        case Omit::If: return f.predicate(m);
    }
    return false;
}

template <class T, class... F>
void write_record_fields(const RecordForm<T, F...>& form, Sink& s, const T& x) {
    auto one = [&](const auto& f) {
        const auto& m = x.*f.member;
        using M = std::remove_cvref_t<decltype(m)>;
        if constexpr (ThreeState<M>) {
            if (!m.has_value()) return;  // not set has no JSON form
        }
        if (f.omit != Omit::Never && omitted<T>(f, m)) return;
        s.key(f.key);
        Codec<M>::write(s, m);
    };
    std::apply([&](const auto&... f) { (one(f), ...); }, form.fields);
}

template <class T, class... F>
void write_form(const RecordForm<T, F...>& form, Sink& s, const T& x) {
    s.begin_object();
    write_record_fields(form, s, x);
    s.end_object();
}

template <class T, class... F>
std::string expecting_form(const RecordForm<T, F...>& form) {
    return record_expecting(form.kind, form.name);
}

// --- newtypes ---

template <class T, class C, class M>
bool read_form(const NewtypeForm<C, M>& form, const Value& v, T& out, Ctx& cx) {
    return Codec<M>::read(v, out.*form.member, cx);
}

template <class T, class C, class M>
void write_form(const NewtypeForm<C, M>& form, Sink& s, const T& x) {
    Codec<M>::write(s, x.*form.member);
}

template <class C, class M>
std::string expecting_form(const NewtypeForm<C, M>&) {
    return Codec<M>::expecting();
}

// --- plain enumerations ---

template <class E, std::size_t N>
bool read_form(const EnumForm<E, N>& form, const Value& v, E& out, Ctx& cx) {
    std::size_t index = 0;
    const Value* payload = nullptr;
    if (!read_external(v, form.names, index, payload, cx)) return false;
    if (!read_unit_payload(payload, cx)) return false;
    out = form.values[index];
    return true;
}

template <class E, std::size_t N>
void write_form(const EnumForm<E, N>& form, Sink& s, E x) {
    for (std::size_t i = 0; i < N; ++i) {
        if (form.values[i] == x) {
            s.string(form.names[i]);
            return;
        }
    }
    s.fail(unnamed_enum_value(form.name, static_cast<long long>(x)));
    s.null();
}

template <class E, std::size_t N>
std::string expecting_form(const EnumForm<E, N>&) {
    return "string or map";
}

// --- enumerations with data ---

// Calls fn(std::integral_constant<std::size_t, I>) for I == index.
template <class V, class Fn>
bool with_alternative(std::size_t index, Fn&& fn) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        bool ok = false;
        (void)((index == I ? (ok = fn(std::integral_constant<std::size_t, I>{}), true) : false) || ...);
        return ok;
    }(std::make_index_sequence<std::variant_size_v<variant_of<V>>>{});
}

template <class V>
bool read_form(const TaggedForm<V, Tagging::Internal>& form, const Value& v, V& out, Ctx& cx) {
    const Value* tag = nullptr;
    const Array* arr = nullptr;
    const Object* obj = v.if_object();
    if (obj != nullptr) {
        tag = obj->find(form.tag);
        if (tag == nullptr) return fail_missing_field(cx, form.tag);
    } else if ((arr = v.if_array()) != nullptr) {
        if (arr->empty()) return fail_missing_field(cx, form.tag);
        tag = &arr->front();
    } else {
        return fail_tagged_type(cx, v, Tagging::Internal, form.name);
    }
    std::size_t index = 0;
    if (!read_tag(*tag, form.names, index, cx)) return false;
    return with_alternative<V>(index, [&](auto I) {
        using A = std::variant_alternative_t<I, variant_of<V>>;
        static_assert(is_record_type<A>(), "an alternative of an internally tagged enumeration must be a record");
        A& a = out.template emplace<I>();
        if constexpr (is_unit_type<A>()) {
            (void)a;
            if (arr != nullptr && arr->size() > 1) return fail_too_long(cx, arr->size());
            return true;
        } else {
            BufferedScope scope(cx);
            if (obj != nullptr) return read_record_object(form_of<A>, *obj, a, cx);
            return read_record_elements(form_of<A>, std::span<const Value>(*arr).subspan(1), arr->size(), a, cx);
        }
    });
}

template <class V>
bool read_form(const TaggedForm<V, Tagging::Adjacent>& form, const Value& v, V& out, Ctx& cx) {
    const Value* tag = nullptr;
    const Value* content = nullptr;
    const Array* arr = nullptr;
    if (const Object* obj = v.if_object()) {
        tag = obj->find(form.tag);
        content = obj->find(form.content);
        if (tag == nullptr) return fail_missing_field(cx, form.tag);
    } else if ((arr = v.if_array()) != nullptr) {
        if (arr->empty()) return fail_tagged_length(cx, 0, form.name);
        tag = &(*arr)[0];
    } else {
        return fail_tagged_type(cx, v, Tagging::Adjacent, form.name);
    }
    std::size_t index = 0;
    if (arr == nullptr && form.tag_as_enumeration_too && tag->is_object()) {
        const Value* unit = nullptr;
        if (!read_external(*tag, form.names, index, unit, cx) || !read_unit_payload(unit, cx)) return false;
    } else if (!read_tag(*tag, form.names, index, cx)) {
        return false;
    }
    if (arr != nullptr) {
        if (arr->size() < 2) return fail_tagged_length(cx, 1, form.name);
        content = &(*arr)[1];
    }
    bool ok = with_alternative<V>(index, [&](auto I) {
        using A = std::variant_alternative_t<I, variant_of<V>>;
        A& a = out.template emplace<I>();
        if constexpr (is_unit_type<A>()) {
            (void)a;
            if (content != nullptr && !content->is_null()) return fail_unit_variant(cx, *content, form_of<A>.name);
            return true;
        } else {
            if (content == nullptr) {
                if constexpr (is_optional_like<A>()) return true;  // freshly made: none
                else return fail_missing_field(cx, form.content);
            }
            return Codec<A>::read(*content, a, cx);
        }
    });
    if (!ok) return false;
    if (arr != nullptr && arr->size() > 2) return fail_too_long(cx, arr->size());
    return true;
}

template <class V>
bool read_form(const TaggedForm<V, Tagging::External>& form, const Value& v, V& out, Ctx& cx) {
    std::size_t index = 0;
    const Value* payload = nullptr;
    if (!read_external(v, form.names, index, payload, cx)) return false;
    return with_alternative<V>(index, [&](auto I) {
        using A = std::variant_alternative_t<I, variant_of<V>>;
        A& a = out.template emplace<I>();
        if constexpr (is_unit_type<A>()) {
            (void)a;
            return read_unit_payload(payload, cx);
        } else {
            if (payload == nullptr) return fail_not_unit(cx, Codec<A>::expecting());
            return Codec<A>::read(*payload, a, cx);
        }
    });
}

template <class V, Tagging G>
void write_form(const TaggedForm<V, G>& form, Sink& s, const V& x) {
    if (x.valueless_by_exception()) {
        s.null();
        return;
    }
    with_alternative<V>(x.index(), [&](auto I) {
        using A = std::variant_alternative_t<I, variant_of<V>>;
        const A& a = std::get<I>(x);
        const std::string_view name = form.names[I];
        if constexpr (G == Tagging::Internal) {
            static_assert(is_record_type<A>(), "an alternative of an internally tagged enumeration must be a record");
            s.begin_object();
            s.key(form.tag);
            s.string(name);
            write_record_fields(form_of<A>, s, a);
            s.end_object();
        } else if constexpr (G == Tagging::Adjacent) {
            s.begin_object();
            s.key(form.tag);
            s.string(name);
            if constexpr (!is_unit_type<A>()) {
                s.key(form.content);
                Codec<A>::write(s, a);
            }
            s.end_object();
        } else if constexpr (is_unit_type<A>()) {
            s.string(name);
        } else {
            s.begin_object();
            s.key(name);
            Codec<A>::write(s, a);
            s.end_object();
        }
        return true;
    });
}

template <class V, Tagging G>
std::string expecting_form(const TaggedForm<V, G>& form) {
    return tagged_expecting(G, form.name);
}

// --- custom codecs ---

template <class T>
bool read_form(const CustomForm<T>& form, const Value& v, T& out, Ctx& cx) {
    auto result = form.read(v, cx.options);
    if (!result) return fail(cx, std::move(result.error()));
    out = std::move(*result);
    return true;
}

template <class T>
void write_form(const CustomForm<T>& form, Sink& s, const T& x) {
    if (Writer* w = s.text()) {
        form.write(*w, x);
        return;
    }
    auto result = form.to_value(x);
    if (result) {
        s.value(*result);
    } else {
        s.fail(std::move(result.error()));
        s.null();
    }
}

template <class T>
std::string expecting_form(const CustomForm<T>& form) {
    return std::string(form.expecting);
}

// --- codecs of the built-in types ---

// A declared type whose codec is compiled once, in its own source file
// (BASE_JSON_DECLARE_CODEC / BASE_JSON_DEFINE_CODEC): every other translation
// unit only calls it.
template <class T>
concept CompiledApart = requires(const Value& v, T& out, Ctx& cx, Sink& s, const T& x) {
    { json_codec_read(Tag<T>{}, v, out, cx) } -> std::same_as<bool>;
    json_codec_write(Tag<T>{}, s, x);
    { json_codec_expecting(Tag<T>{}) } -> std::same_as<std::string>;
};

template <class T>
    requires Declared<T>
struct Codec<T> {
    static bool read(const Value& v, T& out, Ctx& cx) {
        if constexpr (CompiledApart<T>) return json_codec_read(Tag<T>{}, v, out, cx);
        else return read_form(form_of<T>, v, out, cx);
    }
    static void write(Sink& s, const T& x) {
        if constexpr (CompiledApart<T>) json_codec_write(Tag<T>{}, s, x);
        else write_form(form_of<T>, s, x);
    }
    static std::string expecting() {
        if constexpr (CompiledApart<T>) return json_codec_expecting(Tag<T>{});
        else return expecting_form(form_of<T>);
    }
};

template <>
struct Codec<bool> {
    static bool read(const Value& v, bool& out, Ctx& cx) { return read_bool(v, out, cx); }
    static void write(Sink& s, bool x) { s.boolean(x); }
    static std::string expecting() { return "a boolean"; }
};

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                  !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                  !std::same_as<T, char32_t>;

template <class T>
constexpr std::string_view number_name() {
    if constexpr (std::is_floating_point_v<T>) {
        return sizeof(T) == 4 ? "f32" : "f64";
    } else if constexpr (std::is_signed_v<T>) {
        switch (sizeof(T)) {
            case 1: return "i8";
            case 2: return "i16";
            case 4: return "i32";
            default: return "i64";
        }
    } else {
        switch (sizeof(T)) {
            case 1: return "u8";
            case 2: return "u16";
            case 4: return "u32";
            default: return "u64";
        }
    }
}

template <Integer T>
    requires(sizeof(T) <= 8)
struct Codec<T> {
    static bool read(const Value& v, T& out, Ctx& cx) {
        if constexpr (std::is_unsigned_v<T>) {
            std::uint64_t u = 0;
            if (!read_unsigned(v, std::numeric_limits<T>::max(), number_name<T>(), u, cx)) return false;
            out = static_cast<T>(u);
        } else {
            std::int64_t i = 0;
            if (!read_signed(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), number_name<T>(), i, cx))
                return false;
            out = static_cast<T>(i);
        }
        return true;
    }
    static void write(Sink& s, T x) {
        if constexpr (std::is_unsigned_v<T>) s.u64(x);
        else s.i64(x);
    }
    static std::string expecting() { return std::string(number_name<T>()); }
};

template <>
struct Codec<double> {
    static bool read(const Value& v, double& out, Ctx& cx) { return read_double(v, out, cx); }
    static void write(Sink& s, double x) { s.f64(x); }
    static std::string expecting() { return "f64"; }
};

template <>
struct Codec<float> {
    static bool read(const Value& v, float& out, Ctx& cx) { return read_float(v, out, cx); }
    static void write(Sink& s, float x) { s.f32(x); }
    static std::string expecting() { return "f32"; }
};

template <>
struct Codec<std::string> {
    static bool read(const Value& v, std::string& out, Ctx& cx) { return read_string(v, out, cx); }
    static void write(Sink& s, const std::string& x) { s.string(x); }
    static std::string expecting() { return "a string"; }
};

template <>
struct Codec<Value> {
    static bool read(const Value& v, Value& out, Ctx&) {
        out = v;
        return true;
    }
    static void write(Sink& s, const Value& x) { s.value(x); }
    static std::string expecting() { return "any valid JSON value"; }
};

template <class T>
    requires(!is_optional<T>)
struct Codec<std::optional<T>> {
    static bool read(const Value& v, std::optional<T>& out, Ctx& cx) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        return Codec<T>::read(v, out.emplace(), cx);
    }
    static void write(Sink& s, const std::optional<T>& x) {
        if (x) Codec<T>::write(s, *x);
        else s.null();
    }
    static std::string expecting() { return Codec<T>::expecting(); }
};

// Three-state values: null is "set to none". Record fields leave "not set" out;
// anywhere else it has no form of its own and is written as null too.
template <class M>
    requires(ThreeState<M> && !Declared<M>)
struct Codec<M> {
    using T = three_state_value<M>;
    static bool read(const Value& v, M& out, Ctx& cx) {
        out.emplace();
        if (v.is_null()) return true;
        return Codec<T>::read(v, out->emplace(), cx);
    }
    static void write(Sink& s, const M& x) {
        if (x.has_value() && x->has_value()) Codec<T>::write(s, **x);
        else s.null();
    }
    static std::string expecting() { return Codec<T>::expecting(); }
};

template <class T, class A>
struct Codec<std::vector<T, A>> {
    static bool read(const Value& v, std::vector<T, A>& out, Ctx& cx) {
        const Array* arr = v.if_array();
        if (arr == nullptr) return fail_invalid_type(cx, v, "a sequence");
        out.clear();
        out.reserve(arr->size());
        for (const Value& item : *arr) {
            if constexpr (std::same_as<T, bool>) {
                bool b = false;
                if (!read_bool(item, b, cx)) return false;
                out.push_back(b);
            } else {
                if (!Codec<T>::read(item, out.emplace_back(), cx)) return false;
            }
        }
        return true;
    }
    static void write(Sink& s, const std::vector<T, A>& x) {
        s.begin_array();
        for (const auto& item : x) Codec<T>::write(s, item);
        s.end_array();
    }
    static std::string expecting() { return "a sequence"; }
};

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
    static bool read(const Value& v, std::array<T, N>& out, Ctx& cx) {
        const Array* arr = v.if_array();
        if (arr == nullptr) return fail_array_type(cx, v, N);
        const std::size_t n = arr->size() < N ? arr->size() : N;
        for (std::size_t i = 0; i < n; ++i) {
            if (!Codec<T>::read((*arr)[i], out[i], cx)) return false;
        }
        if (arr->size() < N) return fail_array_length(cx, arr->size(), N);
        if (arr->size() > N) return fail_too_long(cx, arr->size());
        return true;
    }
    static void write(Sink& s, const std::array<T, N>& x) {
        s.begin_array();
        for (const auto& item : x) Codec<T>::write(s, item);
        s.end_array();
    }
    static std::string expecting() { return array_expecting(N); }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
    static bool read(const Value& v, std::pair<A, B>& out, Ctx& cx) {
        const Array* arr = v.if_array();
        if (arr == nullptr) return fail_tuple_type(cx, v, 2);
        if (arr->empty()) return fail_tuple_length(cx, 0, 2);
        if (!Codec<A>::read((*arr)[0], out.first, cx)) return false;
        if (arr->size() < 2) return fail_tuple_length(cx, 1, 2);
        if (!Codec<B>::read((*arr)[1], out.second, cx)) return false;
        if (arr->size() > 2) return fail_too_long(cx, arr->size());
        return true;
    }
    static void write(Sink& s, const std::pair<A, B>& x) {
        s.begin_array();
        Codec<A>::write(s, x.first);
        Codec<B>::write(s, x.second);
        s.end_array();
    }
    static std::string expecting() { return tuple_expecting(2); }
};

// Maps keyed by text, or by integers written as decimal keys ("2" before "10"
// in text, as the map orders them).
template <class K, class V, class C, class A>
    requires(std::same_as<K, std::string> || Integer<K>)
struct Codec<std::map<K, V, C, A>> {
    static bool read(const Value& v, std::map<K, V, C, A>& out, Ctx& cx) {
        const Object* obj = v.if_object();
        if (obj == nullptr) return fail_invalid_type(cx, v, "a map");
        out.clear();
        for (const auto& [text, item] : *obj) {
            K key{};
            if constexpr (std::same_as<K, std::string>) {
                key = text;
            } else {
                Value number;
                if (!read_numeric_key(text, number, cx) || !Codec<K>::read(number, key, cx)) return false;
            }
            V value{};
            if (!Codec<V>::read(item, value, cx)) return false;
            out.insert_or_assign(std::move(key), std::move(value));
        }
        return true;
    }
    static void write(Sink& s, const std::map<K, V, C, A>& x) {
        s.begin_object();
        for (const auto& [key, item] : x) {
            if constexpr (std::same_as<K, std::string>) {
                s.key(key);
            } else {
                char buffer[24];
                auto end = std::to_chars(buffer, buffer + sizeof buffer, key).ptr;
                s.key(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
            }
            Codec<V>::write(s, item);
        }
        s.end_object();
    }
    static std::string expecting() { return "a map"; }
};

template <class T>
struct Codec<Shared<T>> {
    static bool read(const Value& v, Shared<T>& out, Ctx& cx) {
        T record{};
        if (!Codec<T>::read(v, record, cx)) return false;
        out = Shared<T>(std::move(record));
        return true;
    }
    static void write(Sink& s, const Shared<T>& x) { Codec<T>::write(s, *x); }
    static std::string expecting() { return Codec<T>::expecting(); }
};

}  // namespace detail

// ---------------------------------------------------------------------------
// The entry points.

// Reads a T from a value tree; the T is returned only when every part of it read.
template <class T>
[[nodiscard]] std::expected<T, Error> read(const Value& v, ReadOptions options = {}) {
    detail::Ctx cx{options, {}};
    T out{};
    if (!detail::Codec<T>::read(v, out, cx)) return std::unexpected(std::move(cx.error));
    return out;
}

// Streams a T into a writer (for nesting inside custom writers). A failure
// shows in `writer.finish()` only for non-finite numbers; the whole-value
// functions below report every failure.
template <class T>
void write(Writer& writer, const T& x) {
    detail::TextSink sink(writer);
    detail::Codec<T>::write(sink, x);
}

// Text with the keys in declaration order.
template <class T>
[[nodiscard]] std::expected<std::string, Error> write_pretty(const T& x) {
    Writer writer(Style::Pretty);
    detail::TextSink sink(writer);
    detail::Codec<T>::write(sink, x);
    return detail::finish_text(std::move(writer), sink);
}

template <class T>
[[nodiscard]] std::expected<std::string, Error> write_compact(const T& x) {
    Writer writer(Style::Compact);
    detail::TextSink sink(writer);
    detail::Codec<T>::write(sink, x);
    return detail::finish_text(std::move(writer), sink);
}

// A value tree: the same keys and values, object keys sorted, 32-bit floats
// widened to the 64-bit float of equal value.
template <class T>
[[nodiscard]] std::expected<Value, Error> to_value(const T& x) {
    detail::TreeSink sink;
    detail::Codec<T>::write(sink, x);
    return std::move(sink).finish();
}

// What a T's reader names as expected in a type error ("struct Page", "a
// sequence", "u32", ...), for custom codecs composing errors.
template <class T>
[[nodiscard]] std::string expecting() {
    return detail::Codec<T>::expecting();
}

// Reading and writing a T through a form given here instead of T's json_form:
// the three functions of a custom codec whose form lives in a source file.
template <class T, class Form>
[[nodiscard]] std::expected<T, Error> read_as(const Form& form, const Value& v, ReadOptions options = {}) {
    detail::Ctx cx{options, {}};
    T out{};
    if (!detail::read_form(form, v, out, cx)) return std::unexpected(std::move(cx.error));
    return out;
}

template <class T, class Form>
void write_as(const Form& form, Writer& writer, const T& x) {
    detail::TextSink sink(writer);
    detail::write_form(form, sink, x);
}

template <class T, class Form>
[[nodiscard]] std::expected<Value, Error> to_value_as(const Form& form, const T& x) {
    detail::TreeSink sink;
    detail::write_form(form, sink, x);
    return std::move(sink).finish();
}

}  // namespace base::json

// A record's codec compiled once (see "Compiling a codec once" above). Both go
// in the record's own namespace; the type may carry a qualifier (Outer::Inner).
#define BASE_JSON_DECLARE_CODEC(...)                                                                     \
    bool json_codec_read(::base::json::Tag<__VA_ARGS__>, const ::base::json::Value& v, __VA_ARGS__& out, \
                         ::base::json::detail::Ctx& cx);                                                 \
    void json_codec_write(::base::json::Tag<__VA_ARGS__>, ::base::json::detail::Sink& s,                 \
                          const __VA_ARGS__& x);                                                         \
    std::string json_codec_expecting(::base::json::Tag<__VA_ARGS__>)

#define BASE_JSON_DEFINE_CODEC(...)                                                                      \
    bool json_codec_read(::base::json::Tag<__VA_ARGS__>, const ::base::json::Value& v, __VA_ARGS__& out, \
                         ::base::json::detail::Ctx& cx) {                                                \
        return ::base::json::detail::read_form(::base::json::detail::form_of<__VA_ARGS__>, v, out, cx); \
    }                                                                                                    \
    void json_codec_write(::base::json::Tag<__VA_ARGS__>, ::base::json::detail::Sink& s,                 \
                          const __VA_ARGS__& x) {                                                        \
        ::base::json::detail::write_form(::base::json::detail::form_of<__VA_ARGS__>, s, x);             \
    }                                                                                                    \
    std::string json_codec_expecting(::base::json::Tag<__VA_ARGS__>) {                                   \
        return ::base::json::detail::expecting_form(::base::json::detail::form_of<__VA_ARGS__>);        \
    }                                                                                                    \
    static_assert(::base::json::detail::CompiledApart<__VA_ARGS__>,                                      \
                  "BASE_JSON_DEFINE_CODEC needs BASE_JSON_DECLARE_CODEC in the header, in this namespace")
