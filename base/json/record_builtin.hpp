// The record kit's codecs of the built-in types: bool, the fixed-width
// integers, float, double, std::string, Value, std::optional, three-state
// values, std::vector, std::array, std::pair, std::map, base::Shared,
// base::SharedList and base::CowVec (as a vector). Part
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

#include "base/json/record_codec.hpp"
#include "base/json/value.hpp"
#include "base/cow_vec.hpp"
#include "base/shared.hpp"
#include "base/shared_list.hpp"

namespace base::json::detail {

// The codecs here share one contract: read fills `out` and returns true, or returns false with the
// reason left in `cx.error`; write streams into the sink and returns nothing; expecting gives the
// type's name for error messages. Container codecs return at the first false, so the error that
// reaches the caller is the first one met, and `out` may by then be partly filled.
template <>
struct Codec<bool> {
    static bool read(const Value& v, bool& out, Ctx& cx) { return read_bool(v, out, cx); }
    static void write(Sink& s, bool x) { s.boolean(x); }
    static std::string expecting() { return "a boolean"; }
};

// bool is left out because it has its own codec, and the character types because they are not
// numbers in JSON. std::int8_t and std::uint8_t still pass: they are signed char and unsigned
// char, types distinct from plain char.
template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                  !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                  !std::same_as<T, char32_t>;

// Named by width and signedness, not by C++ type, so long and long long of equal size share a
// name.
template <class T>
constexpr std::string_view number_name() {
    // Tested first because std::is_signed_v is true for floating-point types as well: float would
    // otherwise come out as "i32".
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

// The value passes through a 64-bit integer in both directions, which is why wider integer types
// have no codec here.
template <Integer T>
    requires(sizeof(T) <= 8)
struct Codec<T> {
    static bool read(const Value& v, T& out, Ctx& cx) {
        if constexpr (std::is_unsigned_v<T>) {
            std::uint64_t u = 0;
            // T's own maximum goes along as the bound, and that is what makes the narrowing cast
            // below lossless: for a u8 the bound is 255, so 256 fails here instead of wrapping to
            // 0.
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
    // Any value is accepted, null included, so this read cannot fail and needs no context.
    static bool read(const Value& v, Value& out, Ctx&) {
        out = v;
        return true;
    }
    static void write(Sink& s, const Value& x) { s.value(x); }
    static std::string expecting() { return "any valid JSON value"; }
};

// An optional of an optional must not match here: this pattern is more specialized than the
// three-state codec below and would win, and null would then read as "not set" instead of "set to
// none".
template <class T>
    requires(!is_optional<T>)
struct Codec<std::optional<T>> {
    static bool read(const Value& v, std::optional<T>& out, Ctx& cx) {
        // Null is taken before T's codec sees it. A std::optional<Value> therefore reads null as
        // empty, never as a Value holding null.
        if (v.is_null()) {
            out.reset();
            return true;
        }
        // emplace() replaces any earlier content with a default-constructed T, which is then read
        // in place. After a failure `out` stays engaged, holding whatever was read.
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
    requires(ThreeState<M> && !Declared<M> && !CompiledApart<M>)
struct Codec<M> {
    using T = three_state_value<M>;
    static bool read(const Value& v, M& out, Ctx& cx) {
        // Engages the outer optional with an empty inner one, which is "set to none". Null stops
        // there; a value such as 5 goes on to engage the inner one too. "Not set" is never
        // produced here: it is the state a member keeps when its key is missing.
        out.emplace();
        if (v.is_null()) return true;
        return Codec<T>::read(v, out->emplace(), cx);
    }
    static void write(Sink& s, const M& x) {
        // The outer level has to be tested first, since `x->` on a disengaged optional is
        // undefined. A "not set" item inside a vector is written as null and so reads back as "set
        // to none".
        if (x.has_value() && x->has_value()) Codec<T>::write(s, **x);
        else s.null();
    }
    static std::string expecting() { return Codec<T>::expecting(); }
};

template <class T, class A>
struct Codec<std::vector<T, A>> {
    // Earlier contents are dropped once the value is known to be an array; for any other type
    // `out` is left as it was.
    static bool read(const Value& v, std::vector<T, A>& out, Ctx& cx) {
        const Array* arr = v.if_array();
        if (arr == nullptr) return fail_invalid_type(cx, v, "a sequence");
        out.clear();
        out.reserve(arr->size());
        for (const Value& item : *arr) {
            // std::vector<bool> packs its items and hands out proxies, so there is no bool& to
            // read into: the item goes through a local.
            if constexpr (std::same_as<T, bool>) {
                bool b = false;
                if (!read_bool(item, b, cx)) return false;
                out.push_back(b);
            } else {
                // The item is appended default-constructed and then filled in place, so T needs a
                // default constructor, and a failing item remains as the last element.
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

template <class T>
struct Codec<SharedList<T>> {
    static bool read(const Value& v, SharedList<T>& out, Ctx& cx) {
        const Array* arr = v.if_array();
        if (arr == nullptr) return fail_invalid_type(cx, v, "a sequence");
        out.clear();
        out.reserve(arr->size());
        for (const Value& item : *arr) {
            if (!Codec<T>::read(item, out.emplace_back(), cx)) return false;
        }
        return true;
    }
    static void write(Sink& s, const SharedList<T>& x) {
        s.begin_array();
        for (const T& item : x) Codec<T>::write(s, item);
        s.end_array();
    }
    static std::string expecting() { return "a sequence"; }
};

// Reads through a plain vector and assigns it only on success, so unlike the vector codec a failed
// read leaves `out` unchanged.
template <class T>
struct Codec<CowVec<T>> {
    static bool read(const Value& v, CowVec<T>& out, Ctx& cx) {
        std::vector<T> items;
        if (!Codec<std::vector<T>>::read(v, items, cx)) return false;
        out = std::move(items);
        return true;
    }
    static void write(Sink& s, const CowVec<T>& x) { Codec<std::vector<T>>::write(s, x.vec()); }
    static std::string expecting() { return Codec<std::vector<T>>::expecting(); }
};

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
    static bool read(const Value& v, std::array<T, N>& out, Ctx& cx) {
        const Array* arr = v.if_array();
        if (arr == nullptr) return fail_array_type(cx, v, N);
        // Caps the loop at the shorter of the two lengths, so neither side is indexed past its
        // end.
        const std::size_t n = arr->size() < N ? arr->size() : N;
        for (std::size_t i = 0; i < n; ++i) {
            if (!Codec<T>::read((*arr)[i], out[i], cx)) return false;
        }
        // Lengths are judged after the items, so a bad item is reported ahead of a wrong count:
        // for N = 4, an array of two whose second item has the wrong type gives that type error,
        // not "length 2". With five good items, four are read and then the array fails as too
        // long.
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
        // Length checks alternate with the reads so that errors come in element order: [] fails
        // with length 0, while a single item is read first and fails with length 1 only if it was
        // good.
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
                // The key's text becomes a number value first, then K's own codec reads it, so
                // keys obey the same range as values: "300" cannot become a u8 key.
                if (!read_numeric_key(text, number, cx, Codec<K>::expecting()) || !Codec<K>::read(number, key, cx)) {
                    return false;
                }
            }
            // Made anew for each entry, so nothing read for one key carries over to the next.
            V value{};
            if (!Codec<V>::read(item, value, cx)) return false;
            // Keys that the map's comparator C holds equal, such as two spellings under a
            // case-blind order, collapse into one entry with the value read last.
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
                // The longest 64-bit integer takes 20 characters, sign included
                // (-9223372036854775808), so to_chars has room and its error code is not looked
                // at. It writes no terminator, hence the length taken from `end`.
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
        // Read in place: the record is not moved into its handle afterwards.
        Shared<T> fresh;
        if (!Codec<T>::read(v, fresh.make_mut(), cx)) return false;
        // `out` receives the new handle only after the whole record has read, so a failure leaves
        // the handle it had.
        out = std::move(fresh);
        return true;
    }
    static void write(Sink& s, const Shared<T>& x) { Codec<T>::write(s, *x); }
    static std::string expecting() { return Codec<T>::expecting(); }
};

}  // namespace base::json::detail
