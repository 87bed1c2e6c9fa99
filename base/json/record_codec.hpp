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
#include "base/json/text.hpp"
#include "base/json/value.hpp"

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
        return fail_record_length(cx, elements.size(), form.kind, form.name, form.size);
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

}  // namespace base::json::detail
