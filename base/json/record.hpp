// The record kit: a record's JSON form is declared once, and generic code reads
// it from a value tree and writes it as text or into a value tree. Never write
// JSON code for a record by hand.
//
// A source that reads or writes records includes this header. It holds this
// manual and the entry points (read, write_pretty, to_value, ...); the rest of
// the kit is in headers it includes: record_form.hpp, the declaration API a
// json_form is written in (fields, records, enumerations, custom forms);
// record_codec.hpp, the machinery that reads and writes any form;
// record_builtin.hpp, the codecs of the built-in types; fwd.hpp, the names of
// the value types and BASE_JSON_DECLARE_CODEC.
//
// A header that declares a record's form includes record_form.hpp only, and
// one that only names values (a function taking or giving one, a record whose
// codec is compiled apart) fwd.hpp: neither brings the value tree, the parser,
// the writer or the codecs, so touching those compiles again only the sources
// that use them.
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
//   // A record whose fields all have defaults, keys made from the member names:
//   struct Margins { double top_inset = 0; double bottom_inset = 0; };
//   constexpr auto json_form(base::json::Tag<Margins>) {
//       return base::json::defaulted_record<Margins>("Margins",
//           BASE_JSON_FIELD(Margins, top_inset),                            // "topInset"
//           BASE_JSON_FIELD(Margins, bottom_inset).skip_if_default());      // "bottomInset"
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
// defaulted_record<T>(name, fields...) is record<T> with .or_default() on
// every field (one with .defaults_to(fn) keeps fn; an optional member takes
// its default-constructed value, none, as before).
// BASE_JSON_FIELD(T, member) is field(key, &T::member) with the key made from
// the member's name at compile time, in lowerCamelCase: underscores dropped
// and the letter after each raised ("first_line_indent" → "firstLineIndent",
// "h_scale" → "hScale"); a trailing underscore, as on a member named after a
// C++ keyword, is dropped. Where a key is anything else, write field(key, ...).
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
// read_into(value, t) reads into an existing T instead (cheaper to compile
// than a std::expected<T> per type; on failure t may be partly read).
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
// read_as / write_as / to_value_as read and write a T through a form given to
// them in place of T's json_form.
//
// Compiling a codec once
// ----------------------
// A record is read and written by generic code compiled once in the kit, from
// a table of its fields built at first use; what each translation unit that
// reads or writes the record compiles is the building of that table and the
// codecs of its member types (each member type's once). For a large or widely
// used record, put BASE_JSON_DECLARE_CODEC(T); right after its json_form in
// the header, and BASE_JSON_DEFINE_CODEC(T); in a source file of its
// component (the document model's records: of their codecs' library,
// doc/codec, so that the model's own sources never compile the value tree),
// in the same namespace:
//   constexpr auto json_form(base::json::Tag<Page>) { ... }
//   BASE_JSON_DECLARE_CODEC(Page);                       // doc/document/page.hpp
//   BASE_JSON_DEFINE_CODEC(Page);                        // doc/codec/document.cpp
// The reader, both writers and expecting<T>() then call functions compiled in
// doc/codec/document.cpp; a record nesting Page calls them too. The json_form stays in the
// header (enclosing forms look at it), and the JSON is exactly the same. The
// declaration must sit in the same header as the json_form, so that every
// translation unit sees both. An alternative of an internally tagged
// enumeration is read and written through its form by the enumeration's
// codec, so only the enumeration gains from the macros. Records without them
// are compiled where they are used.
//
// A form built in a source file
// -----------------------------
// A form its header cannot declare (one built from a table that needs other
// records complete), or one that only its source file should pay for: the
// header has BASE_JSON_DECLARE_CODEC(T); and no json_form, and one source
// file gives the form, a constant expression:
//   BASE_JSON_DECLARE_CODEC(CharAttrs);                                  // char_attrs.hpp
//   BASE_JSON_DEFINE_CODEC_AS(CharAttrs, record<CharAttrs>("CharAttrs", ...));  // char_attrs.cpp
// T then reads and writes like any declared type, except that no other form
// can look into it: it cannot be an alternative of an internally tagged
// enumeration.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json/error.hpp"
#include "base/json/fwd.hpp"
#include "base/json/record_builtin.hpp"
#include "base/json/record_codec.hpp"
#include "base/json/record_form.hpp"
#include "base/json/value.hpp"
#include "base/json/writer.hpp"

namespace base::json {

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

// read<T> from a tree its owner no longer needs: the items of the long
// sequences read on threads are let go of as they are read (left null), so
// that less of the tree is left to let go of afterwards.
template <class T>
[[nodiscard]] std::expected<T, Error> read_letting_go(Value& v, ReadOptions options = {}) {
    options.let_go_of_items = true;
    return read<T>(v, options);
}

// Reads a T from a value tree into `out`. On failure `out` may hold part of
// what was read; read into a fresh value where that matters.
template <class T>
[[nodiscard]] std::expected<void, Error> read_into(const Value& v, T& out, ReadOptions options = {}) {
    detail::Ctx cx{options, {}};
    if (!detail::Codec<T>::read(v, out, cx)) return std::unexpected(std::move(cx.error));
    return {};
}

// An array of T, like read<std::vector<T>>, its items read in runs on
// `options.threads` threads when there are many: the same items, and the
// same error (the first failing item's), as read one by one.
template <class T>
[[nodiscard]] std::expected<std::vector<T>, Error> read_sequence(const Value& v, ReadOptions options = {}) {
    const Array* items = v.if_array();
    if (options.threads == 0 || items == nullptr || items->size() < detail::kFewestThreadedItems) {
        return read<std::vector<T>>(v, options);
    }
    const std::size_t runs = detail::sequence_runs(items->size(), options.threads);
    const unsigned threads = options.threads;
    const bool let_go = options.let_go_of_items;
    const auto* const before_letting_go = options.before_letting_go;
    options.threads = 0;
    options.let_go_of_items = false;
    options.before_letting_go = nullptr;
    std::vector<T> out(items->size());
    std::vector<std::optional<Error>> failed(runs);
    detail::read_in_runs(items->size(), threads, [&](std::size_t run, std::size_t first, std::size_t last) {
        detail::Ctx cx{options, {}};
        for (std::size_t i = first; i < last; ++i) {
            if (!detail::Codec<T>::read((*items)[i], out[i], cx)) {
                failed[run] = std::move(cx.error);
                return;
            }
            // The tree is not constant: its owner handed it over (read_letting_go).
            if (let_go && (before_letting_go == nullptr || (*before_letting_go)(*items, (*items)[i]))) {
                const_cast<Value&>((*items)[i]) = Value();
            }
        }
    });
    for (std::optional<Error>& error : failed) {
        if (error) return std::unexpected(std::move(*error));
    }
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

// Text with the keys in declaration order, through a writer the caller set up
// (its style, pieces handed on, threads).
template <class T>
[[nodiscard]] std::expected<std::string, Error> write_with(Writer writer, const T& x) {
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

// BASE_JSON_DECLARE_CODEC, the declaration of a codec compiled once (see
// "Compiling a codec once" above), is in fwd.hpp.

// The three functions of a declared record's codec, writing through `write`
// (a call on the sink `s` and the record `x`); `macro` names the caller in
// the check that the header declared the codec.
#define BASE_JSON_DETAIL_DEFINE_DECLARED_CODEC(macro, write, ...)                                       \
    bool json_codec_read(::base::json::Tag<__VA_ARGS__>, const ::base::json::Value& v, __VA_ARGS__& out, \
                         ::base::json::detail::Ctx& cx) {                                                \
        return ::base::json::detail::read_declared(v, out, cx);                                          \
    }                                                                                                    \
    void json_codec_write(::base::json::Tag<__VA_ARGS__>, ::base::json::detail::Sink& s,                 \
                          const __VA_ARGS__& x) {                                                        \
        write;                                                                                           \
    }                                                                                                    \
    std::string json_codec_expecting(::base::json::Tag<__VA_ARGS__>) {                                   \
        return ::base::json::detail::expecting_declared<__VA_ARGS__>();                                  \
    }                                                                                                    \
    static_assert(::base::json::detail::CompiledApart<__VA_ARGS__>,                                      \
                  macro " needs BASE_JSON_DECLARE_CODEC in the header, in this namespace")

#define BASE_JSON_DEFINE_CODEC(...)                                                                      \
    BASE_JSON_DETAIL_DEFINE_DECLARED_CODEC("BASE_JSON_DEFINE_CODEC", ::base::json::detail::write_declared(s, x), \
                                           __VA_ARGS__)

// BASE_JSON_DEFINE_CODEC for a record whose form in files of version `version`
// and later (Writer::set_form_version) is compact: the record, and every
// record inside it, leaves out each field that holds its default, and the
// record is written on one line of pretty text. Readers fill
// the defaults in, so the same record reads back; a value tree and any text
// written for no file, or for an older one, keep the full form.
#define BASE_JSON_DEFINE_CODEC_COMPACT_IN_FILES(version, ...)                                            \
    BASE_JSON_DETAIL_DEFINE_DECLARED_CODEC("BASE_JSON_DEFINE_CODEC_COMPACT_IN_FILES",                    \
                                           ::base::json::detail::write_declared_compact_from(version, s, x), \
                                           __VA_ARGS__)

// The codec of a type without a json_form, from a form that only this source
// file sees (see "A form built in a source file" above); `Type` has
// BASE_JSON_DECLARE_CODEC in its header. The form is a constant expression.
#define BASE_JSON_DEFINE_CODEC_AS(Type, ...)                                                            \
    static_assert(!::base::json::detail::Declared<Type>,                                                \
                  "a type with a json_form defines its codec with BASE_JSON_DEFINE_CODEC");             \
    constexpr auto json_codec_form(::base::json::Tag<Type>) { return __VA_ARGS__; }                     \
    bool json_codec_read(::base::json::Tag<Type>, const ::base::json::Value& v, Type& out,              \
                         ::base::json::detail::Ctx& cx) {                                               \
        return ::base::json::detail::read_constant<Type, ::base::json::detail::apart_form<Type>>(v, out, \
                                                                                                 cx);   \
    }                                                                                                   \
    void json_codec_write(::base::json::Tag<Type>, ::base::json::detail::Sink& s, const Type& x) {      \
        ::base::json::detail::write_constant<Type, ::base::json::detail::apart_form<Type>>(s, x);       \
    }                                                                                                   \
    std::string json_codec_expecting(::base::json::Tag<Type>) {                                         \
        return ::base::json::detail::expecting_form(::base::json::detail::apart_form<Type>);            \
    }                                                                                                   \
    static_assert(::base::json::detail::CompiledApart<Type>,                                            \
                  "BASE_JSON_DEFINE_CODEC_AS needs BASE_JSON_DECLARE_CODEC in the header, in this namespace")
