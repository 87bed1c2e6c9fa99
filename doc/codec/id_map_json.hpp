// The JSON form of an IdMap: an object whose keys are the ids in decimal, in
// ascending numeric order. Kept apart from id_map.hpp so that the sources that
// hold a document do not compile the value tree and the record kit; a source
// that compiles the codec of a record holding a map includes this one.
#pragma once

#include <charconv>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/record.hpp"
#include "doc/document/id_map.hpp"
#include "doc/codec/chunked_vec_json.hpp"

namespace velmora_doc {

template <class T>
std::expected<IdMap<T>, base::json::Error> IdMap<T>::read_json(const base::json::Value& v,
                                                               const base::json::ReadOptions& options) {
    auto read = base::json::read<std::map<std::uint64_t, base::Shared<T>>>(v, options);
    if (!read) return std::unexpected(std::move(read.error()));
    std::vector<Entry> entries;
    entries.reserve(read->size());
    for (auto& [id, value] : *read) entries.push_back(Entry{id, std::move(value)});
    IdMap out;
    out.entries_ = story::ChunkedVec<Entry>(std::span<const Entry>(entries));
    return out;
}

template <class T>
void IdMap<T>::write_json(base::json::Writer& w, const IdMap& x) {
    w.begin_object();
    for (const Entry& e : x.entries_) {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, e.id).ptr;
        w.key(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
        base::json::write(w, *e.value);
    }
    w.end_object();
}

template <class T>
std::expected<base::json::Value, base::json::Error> IdMap<T>::json_value(const IdMap& x) {
    std::vector<base::json::Object::Member> members;
    members.reserve(x.size());
    for (const Entry& e : x.entries_) {
        auto value = base::json::to_value(*e.value);
        if (!value) return std::unexpected(std::move(value.error()));
        members.emplace_back(std::to_string(e.id), std::move(*value));
    }
    return base::json::Value(base::json::Object::from_members(std::move(members)));
}

}  // namespace velmora_doc
