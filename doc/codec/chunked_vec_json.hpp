// The JSON form of a ChunkedVec: an array of the elements' own forms, read in
// runs on threads where the reader offers them. Kept apart from chunked_vec.hpp
// so that the many sources that hold lists do not compile the value tree and
// the record kit; a source that reads or writes a list of a record it compiles
// the codec of includes this one. The lists compiled once in the model
// (an extern template) have their JSON functions compiled here, in the codecs'
// library, through VELMORA_CHUNKED_VEC_JSON.
#pragma once

#include <cstddef>
#include <expected>
#include <utility>

#include "base/json/record.hpp"
#include "doc/story/chunked_vec.hpp"

namespace velmora_doc::story {

template <class E, class Measure>
std::expected<ChunkedVec<E, Measure>, base::json::Error> ChunkedVec<E, Measure>::read_json(
    const base::json::Value& v, const base::json::ReadOptions& options) {
    auto items = base::json::read_sequence<E>(v, options);
    if (!items) return std::unexpected(std::move(items.error()));
    return ChunkedVec(std::move(*items));
}

template <class E, class Measure>
void ChunkedVec<E, Measure>::write_json(base::json::Writer& w, const ChunkedVec& x) {
    w.begin_array();
    w.items(x.size(), [&x](base::json::Writer& into, std::size_t first, std::size_t last) {
        auto it = x.at(first);
        for (std::size_t i = first; i < last; ++i, ++it) base::json::write(into, *it);
    });
    w.end_array();
}

template <class E, class Measure>
std::expected<base::json::Value, base::json::Error> ChunkedVec<E, Measure>::json_value(const ChunkedVec& x) {
    base::json::Array out;
    out.reserve(x.size());
    for (const E& e : x) {
        auto value = base::json::to_value(e);
        if (!value) return std::unexpected(std::move(value.error()));
        out.push_back(std::move(*value));
    }
    return base::json::Value(std::move(out));
}

}  // namespace velmora_doc::story

// The JSON functions of `List`, a list whose class is compiled once in the model
// (its extern template is declared beside it): the class's explicit
// instantiation leaves them out, as it does not see them. `List` names the list
// without a comma (an alias), as a macro's argument must.
#define VELMORA_CHUNKED_VEC_JSON(List)                                                                  \
    template std::expected<List, ::base::json::Error> List::read_json(const ::base::json::Value&,        \
                                                                      const ::base::json::ReadOptions&); \
    template void List::write_json(::base::json::Writer&, const List&);                                 \
    template std::expected<::base::json::Value, ::base::json::Error> List::json_value(const List&)
