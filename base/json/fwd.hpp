// The names of the JSON kit for headers that only mention them: the value
// types and the writer (declared, not defined), the argument through which a
// record's `json_form` is found, the parser's nesting limit, and the
// declaration of a codec compiled apart (BASE_JSON_DECLARE_CODEC). A header
// that declares functions taking or giving values, or a record whose codec is
// compiled in a source file, needs no more; the value tree is value.hpp, the
// parser parse.hpp, the writer writer.hpp, the declaration API of forms
// record_form.hpp and the readers and writers of records record.hpp.
#pragma once

#include <cstddef>
#include <string>

#include "base/json/error.hpp"

namespace base::json {

class Value;
class Array;
class Object;
class String;
class Key;
class Writer;
struct ReadOptions;

// Deepest nesting of arrays and objects the parser accepts.
inline constexpr std::size_t kMaxDepth = 512;

// The argument through which a record's `json_form` is found (by argument-
// dependent lookup in the record's own namespace).
template <class T>
struct Tag {};

namespace detail {
struct Ctx;
class Sink;
}  // namespace detail

}  // namespace base::json

// A record's codec compiled once (see "Compiling a codec once" in record.hpp).
// It goes in the record's own namespace; the type may carry a qualifier
// (Outer::Inner).
#define BASE_JSON_DECLARE_CODEC(...)                                                                     \
    bool json_codec_read(::base::json::Tag<__VA_ARGS__>, const ::base::json::Value& v, __VA_ARGS__& out, \
                         ::base::json::detail::Ctx& cx);                                                 \
    void json_codec_write(::base::json::Tag<__VA_ARGS__>, ::base::json::detail::Sink& s,                 \
                          const __VA_ARGS__& x);                                                         \
    std::string json_codec_expecting(::base::json::Tag<__VA_ARGS__>)
