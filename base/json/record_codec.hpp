// The record kit's machinery: the reading context, the sinks that writers
// write into, and the generic readers and writers of every kind of form. Part
// of the record kit; include record.hpp.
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
#include "base/json/record_form.hpp"
#include "base/json/value.hpp"
#include "base/json/writer.hpp"

namespace base::json::detail {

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
// A decimal map key as a number value. An integer key too large for any
// number type fails naming the key as written and `expected` (the key type's).
bool read_numeric_key(std::string_view key, Value& number, Ctx& cx, std::string_view expected);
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

template <class T>
inline constexpr bool always_false = false;

// The value of a default-constructed T, made once.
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

template <class T>
concept Declared = requires { json_form(Tag<T>{}); };

template <class T>
inline constexpr auto form_of = json_form(Tag<T>{});

// A type whose codec is compiled once, in its own source file
// (BASE_JSON_DECLARE_CODEC / BASE_JSON_DEFINE_CODEC): every other translation
// unit only calls it.
template <class T>
concept CompiledApart = requires(const Value& v, T& out, Ctx& cx, Sink& s, const T& x) {
    { json_codec_read(Tag<T>{}, v, out, cx) } -> std::same_as<bool>;
    json_codec_write(Tag<T>{}, s, x);
    { json_codec_expecting(Tag<T>{}) } -> std::same_as<std::string>;
};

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
//
// A record is read and written by generic code compiled once (record_codec.cpp)
// from a table of its fields: each field's key, where its member lies in the
// record, and the operations on a member of its type, which are compiled once
// per member type, however many records and fields use that type. A record's
// own code is only the building of its table.

// What the generic code does with a member it knows only by address.
struct MemberOps {
    bool (*read)(const Value& v, void* m, Ctx& cx);
    void (*write)(Sink& s, const void* m);
    void (*assign)(void* m, const void* from);
    // The omission rules that look at the value alone (empty, false, zero, none).
    bool (*omitted)(Omit rule, const void* m);
    // Optional and three-state members, null for the rest.
    void (*reset)(void* m);
    bool (*has_value)(const void* m);
    bool three_state;
};

template <class M>
bool read_member(const Value& v, void* m, Ctx& cx) {
    return Codec<M>::read(v, *static_cast<M*>(m), cx);
}

template <class M>
void write_member(Sink& s, const void* m) {
    Codec<M>::write(s, *static_cast<const M*>(m));
}

template <class M>
void assign_member(void* m, const void* from) {
    *static_cast<M*>(m) = *static_cast<const M*>(from);
}

template <class M>
bool member_omitted(Omit rule, const void* p) {
    const M& m = *static_cast<const M*>(p);
    switch (rule) {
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
        default: return false;
    }
}

template <class M>
void reset_member(void* m) {
    static_cast<M*>(m)->reset();
}

template <class M>
bool member_has_value(const void* m) {
    return static_cast<const M*>(m)->has_value();
}

template <class M>
constexpr void (*reset_of())(void*) {
    if constexpr (is_optional_member<M>) return &reset_member<M>;
    else return nullptr;
}

template <class M>
constexpr bool (*has_value_of())(const void*) {
    if constexpr (is_optional_member<M>) return &member_has_value<M>;
    else return nullptr;
}

template <class M>
inline constexpr MemberOps member_ops{
    &read_member<M>, &write_member<M>, &assign_member<M>, &member_omitted<M>, reset_of<M>(), has_value_of<M>(),
    ThreeState<M>,
};

// One field of a record's table: all of it but the member's place, which
// RecordTable::offsets gives.
struct FieldEntry {
    std::string_view key;
    const MemberOps* ops;
    const void* field;  // the Field declaration, for the calls below
    void (*assign_made)(const void* field, void* m);
    bool (*equals_made)(const void* field, const void* m);
    bool (*test)(const void* field, const void* m);
    bool (*equal)(const void*, const void*);
    Omit omit;
    bool defaulted;
    bool buffered;
};

struct RecordTable {
    std::string_view name;
    RecordKind kind;
    bool long_array_in_sequence;
    std::span<const FieldEntry> fields;
    const std::size_t* offsets;  // of each field's member from the start of the record
    const void* defaults;        // a default-constructed record
    const std::uint32_t* by_key;  // the fields' indices in the order of their keys
};

// Fills `order` with the indices of `fields` in the order of their keys (the
// order of an object's members).
void order_fields_by_key(std::span<const FieldEntry> fields, std::uint32_t* order);

// The generic readers and writers of records (record_codec.cpp). `out` and `x`
// are the record's address.
bool read_record(const RecordTable& table, const Value& v, void* out, Ctx& cx);
bool read_record_object(const RecordTable& table, const Object& obj, void* out, Ctx& cx);
// The array form: `elements` are the field values in declaration order;
// `length` is the whole JSON array's length (it may hold a tag first).
bool read_record_elements(const RecordTable& table, std::span<const Value> elements, std::size_t length, void* out,
                          Ctx& cx);
void write_record(const RecordTable& table, Sink& s, const void* x);
void write_record_fields(const RecordTable& table, Sink& s, const void* x);

template <class C, class M>
constexpr FieldEntry field_entry(const Field<C, M>& f) {
    return FieldEntry{f.key,  &member_ops<M>, &f,     f.assign_made, f.equals_made, f.test, f.equal,
                      f.omit, f.defaulted,    f.buffered_content};
}

// The entries of a form's fields, pointing into the form: a constant when the
// form is one.
template <class T, class... F>
constexpr std::array<FieldEntry, sizeof...(F)> field_entries(const RecordForm<T, F...>& form) {
    return flat_apply([](const auto&... f) { return std::array<FieldEntry, sizeof...(F)>{field_entry(f)...}; },
                      form.fields);
}

// Where each field's member lies, measured on the default instance: so the
// record must be default-constructible (as reading needs anyway) and must not
// keep its fields in a virtual base.
template <std::size_t N>
struct FieldOffsets {
    std::array<std::size_t, N> at{};

    template <class T, class... F>
    explicit FieldOffsets(const RecordForm<T, F...>& form) {
        const T& d = default_instance<T>();
        const auto* start = reinterpret_cast<const unsigned char*>(__builtin_addressof(d));
        std::size_t* out = at.data();
        flat_apply(
            [&](const auto&... f) {
                ((*out++ = static_cast<std::size_t>(
                      reinterpret_cast<const unsigned char*>(__builtin_addressof(d.*f.member)) - start)),
                 ...);
            },
            form.fields);
    }
};

// The entries of a constant form's fields, a constant.
template <const auto& Form>
inline constexpr auto constant_field_entries = field_entries(Form);

// Member I of a constant form.
template <const auto& Form, std::size_t I>
inline constexpr auto constant_member = flat_get<I>(Form.fields).member;

// The offsets of a constant form's fields. The members are constants here, so
// each field costs two instructions; nothing here reads or writes memory the
// sanitizers could catch, and their checks would be most of the code.
template <const auto& Form, class T, std::size_t... I>
__attribute__((no_sanitize("address", "undefined"))) void measure_offsets(const T& d, std::size_t* out,
                                                                           std::index_sequence<I...>) {
    const auto* start = reinterpret_cast<const unsigned char*>(__builtin_addressof(d));
    ((out[I] = static_cast<std::size_t>(
          reinterpret_cast<const unsigned char*>(__builtin_addressof(d.*constant_member<Form, I>)) - start)),
     ...);
}

// The table of a constant record form of T: its entries are a constant, the
// offsets are measured once.
template <class T, const auto& Form>
const RecordTable& constant_table() {
    constexpr std::size_t size = std::remove_cvref_t<decltype(Form)>::size;
    static const struct Built {
        std::array<std::size_t, size> offsets{};
        std::array<std::uint32_t, size> by_key{};
        RecordTable table;
        Built()
            : table{Form.name,
                    Form.kind,
                    Form.long_array_in_sequence,
                    std::span<const FieldEntry>(constant_field_entries<Form>),
                    offsets.data(),
                    &default_instance<T>(),
                    by_key.data()} {
            measure_offsets<Form>(default_instance<T>(), offsets.data(), std::make_index_sequence<size>{});
            order_fields_by_key(table.fields, by_key.data());
        }
    } built;
    return built.table;
}

// The table of T's declared form.
template <class T>
const RecordTable& table_of() {
    return constant_table<T, form_of<T>>();
}

// The table of a form given at run time (kept alive by its owner).
template <class T, class... F>
class RecordTableOf {
public:
    explicit RecordTableOf(const RecordForm<T, F...>& form)
        : entries_(field_entries(form)),
          offsets_(form),
          table_{form.name,       form.kind,  form.long_array_in_sequence, std::span<const FieldEntry>(entries_),
                 offsets_.at.data(), &default_instance<T>(), by_key_.data()} {
        order_fields_by_key(table_.fields, by_key_.data());
    }
    RecordTableOf(const RecordTableOf&) = delete;
    RecordTableOf& operator=(const RecordTableOf&) = delete;

    [[nodiscard]] const RecordTable& table() const { return table_; }

private:
    std::array<FieldEntry, sizeof...(F)> entries_;
    FieldOffsets<sizeof...(F)> offsets_;
    std::array<std::uint32_t, sizeof...(F)> by_key_{};
    RecordTable table_;
};

template <class T, class... F>
bool read_form(const RecordForm<T, F...>& form, const Value& v, T& out, Ctx& cx) {
    const RecordTableOf<T, F...> table(form);
    return read_record(table.table(), v, std::addressof(out), cx);
}

template <class T, class... F>
void write_form(const RecordForm<T, F...>& form, Sink& s, const T& x) {
    const RecordTableOf<T, F...> table(form);
    write_record(table.table(), s, std::addressof(x));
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
//
// Read and written by generic code too (record_codec.cpp), from a table of the
// alternatives: each one's name and how to make, reach, read and write it.

struct AltOps {
    void* (*emplace)(void* variant);  // makes the alternative, default-constructed
    const void* (*get)(const void* variant);
    bool (*read)(const Value& v, void* a, Ctx& cx);
    void (*write)(Sink& s, const void* a);
    std::string (*expecting)();
    const RecordTable& (*table)();  // records, null for the rest
    std::string_view unit_name;     // "Enum::Kind" of an alternative without data
    bool unit;
    bool optional_like;
};

struct TaggedTable {
    std::string_view name;
    std::string_view tag;
    std::string_view content;
    Tagging tagging;
    bool tag_as_enumeration;
    std::span<const std::string_view> names;
    std::span<const AltOps> alts;
    std::size_t (*index)(const void* variant);  // std::variant_npos when valueless
};

bool read_tagged(const TaggedTable& table, const Value& v, void* out, Ctx& cx);
void write_tagged(const TaggedTable& table, Sink& s, const void* x);

template <class V, std::size_t I>
void* emplace_alternative(void* v) {
    return std::addressof(static_cast<V*>(v)->template emplace<I>());
}

template <class V, std::size_t I>
const void* get_alternative(const void* v) {
    return std::addressof(std::get<I>(*static_cast<const V*>(v)));
}

template <class V>
std::size_t variant_index(const void* v) {
    return static_cast<const V*>(v)->index();
}

template <class A>
const RecordTable& alternative_table() {
    return table_of<A>();
}

template <class A>
constexpr std::string_view unit_name() {
    if constexpr (is_unit_type<A>()) return form_of<A>.name;
    else return {};
}

template <class V, Tagging G, std::size_t I>
constexpr AltOps alt_ops() {
    using A = std::variant_alternative_t<I, variant_of<V>>;
    static_assert(G != Tagging::Internal || is_record_type<A>(),
                  "an alternative of an internally tagged enumeration must be a record");
    const RecordTable& (*table)() = nullptr;
    if constexpr (G == Tagging::Internal) table = &alternative_table<A>;
    return AltOps{&emplace_alternative<V, I>, &get_alternative<V, I>, &read_member<A>,   &write_member<A>,
                  &Codec<A>::expecting,       table,                     unit_name<A>(),     is_unit_type<A>(),
                  is_optional_like<A>()};
}

template <class V, Tagging G>
inline constexpr auto alt_ops_of = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<AltOps, sizeof...(I)>{alt_ops<V, G, I>()...};
}(std::make_index_sequence<std::variant_size_v<variant_of<V>>>{});

template <class V, Tagging G>
constexpr TaggedTable tagged_table(const TaggedForm<V, G>& form) {
    return TaggedTable{form.name,
                       form.tag,
                       form.content,
                       G,
                       form.tag_as_enumeration_too,
                       std::span<const std::string_view>(form.names),
                       std::span<const AltOps>(alt_ops_of<V, G>),
                       &variant_index<V>};
}

template <class V, Tagging G>
bool read_form(const TaggedForm<V, G>& form, const Value& v, V& out, Ctx& cx) {
    return read_tagged(tagged_table(form), v, std::addressof(out), cx);
}

template <class V, Tagging G>
void write_form(const TaggedForm<V, G>& form, Sink& s, const V& x) {
    write_tagged(tagged_table(form), s, std::addressof(x));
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

// --- declared types ---

// T through a constant form: records through their table, built once,
// enumerations with data through theirs, a constant.
template <class T, const auto& Form>
bool read_constant(const Value& v, T& out, Ctx& cx) {
    using F = std::remove_cvref_t<decltype(Form)>;
    if constexpr (is_record_form<F>) return read_record(constant_table<T, Form>(), v, std::addressof(out), cx);
    else return read_form(Form, v, out, cx);
}

template <class T, const auto& Form>
void write_constant(Sink& s, const T& x) {
    using F = std::remove_cvref_t<decltype(Form)>;
    if constexpr (is_record_form<F>) write_record(constant_table<T, Form>(), s, std::addressof(x));
    else write_form(Form, s, x);
}

template <class T>
bool read_declared(const Value& v, T& out, Ctx& cx) {
    return read_constant<T, form_of<T>>(v, out, cx);
}

template <class T>
void write_declared(Sink& s, const T& x) {
    write_constant<T, form_of<T>>(s, x);
}

// Writes `x` by `write`, in a text written for file version `version` or later
// with every record inside it leaving out the fields that hold their defaults.
void write_compact_from(std::uint32_t version, Sink& s, const void* x, void (*write)(Sink&, const void*));

template <class T>
void write_declared_compact_from(std::uint32_t version, Sink& s, const T& x) {
    write_compact_from(version, s, std::addressof(x),
                       [](Sink& sink, const void* p) { write_declared(sink, *static_cast<const T*>(p)); });
}

template <class T>
std::string expecting_declared() {
    return expecting_form(form_of<T>);
}

// The form of BASE_JSON_DEFINE_CODEC_AS, seen only in its source file.
template <class T>
inline constexpr auto apart_form = json_codec_form(Tag<T>{});

template <class T>
    requires(Declared<T> || CompiledApart<T>)
struct Codec<T> {
    static bool read(const Value& v, T& out, Ctx& cx) {
        if constexpr (CompiledApart<T>) return json_codec_read(Tag<T>{}, v, out, cx);
        else return read_declared(v, out, cx);
    }
    static void write(Sink& s, const T& x) {
        if constexpr (CompiledApart<T>) json_codec_write(Tag<T>{}, s, x);
        else write_declared(s, x);
    }
    static std::string expecting() {
        if constexpr (CompiledApart<T>) return json_codec_expecting(Tag<T>{});
        else return expecting_declared<T>();
    }
};

}  // namespace base::json::detail
