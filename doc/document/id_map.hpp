// A map from document ids to shared records (the document's stories and
// assets), ordered by id and held in shared chunks: copying the map copies a
// handle per 64 entries, and changing one record clones only its chunk and,
// through make_mut, the record itself. A snapshot taken before never sees it.
//
// JSON: an object whose keys are the ids in decimal, written in ascending
// numeric order ("2" before "10"); each value in the record's own form.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "base/json/record_form.hpp"
#include "base/shared.hpp"
#include "doc/story/chunked_vec.hpp"

namespace velmora_doc {

template <class T>
struct IdEntry {
    std::uint64_t id = 0;
    base::Shared<T> value;

    friend bool operator==(const IdEntry& a, const IdEntry& b) { return a.id == b.id && a.value == b.value; }
};

template <class T>
class IdMap {
public:
    using Entry = IdEntry<T>;

    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }
    [[nodiscard]] auto begin() const { return entries_.begin(); }
    [[nodiscard]] auto end() const { return entries_.end(); }
    [[nodiscard]] const Entry& at_index(std::size_t i) const { return entries_[i]; }

    [[nodiscard]] bool contains(std::uint64_t id) const { return find(id) != nullptr; }
    // The record under `id`, or null.
    [[nodiscard]] const base::Shared<T>* find(std::uint64_t id) const {
        const std::size_t i = lower_bound(id);
        return i < entries_.size() && entries_[i].id == id ? &entries_[i].value : nullptr;
    }
    // The handle under `id` for change (its chunk made private first), or null.
    [[nodiscard]] base::Shared<T>* find_mut(std::uint64_t id) {
        const std::size_t i = lower_bound(id);
        if (i >= entries_.size() || entries_[i].id != id) return nullptr;
        return &entries_.mut(i).value;
    }
    void insert_or_assign(std::uint64_t id, base::Shared<T> value) {
        const std::size_t i = lower_bound(id);
        if (i < entries_.size() && entries_[i].id == id) {
            entries_.mut(i).value = std::move(value);
            return;
        }
        entries_.insert(i, Entry{id, std::move(value)});
    }
    // The removed record, or none.
    std::optional<base::Shared<T>> erase(std::uint64_t id) {
        const std::size_t i = lower_bound(id);
        if (i >= entries_.size() || entries_[i].id != id) return std::nullopt;
        base::Shared<T> removed = entries_[i].value;
        entries_.erase(i);
        return removed;
    }
    [[nodiscard]] std::vector<std::uint64_t> keys() const {
        std::vector<std::uint64_t> out;
        out.reserve(size());
        for (const Entry& e : entries_) out.push_back(e.id);
        return out;
    }
    // The largest id, or 0 when empty.
    [[nodiscard]] std::uint64_t last_id() const { return empty() ? 0 : entries_.back().id; }

    // Whether both maps hold the very same chunks.
    [[nodiscard]] bool shares_all(const IdMap& other) const { return entries_.shares_all(other.entries_); }

    friend bool operator==(const IdMap&, const IdMap&) = default;

    friend constexpr auto json_form(base::json::Tag<IdMap>) {
        return base::json::custom<IdMap>("a map", &read_json, &write_json, &json_value);
    }

private:
    [[nodiscard]] std::size_t lower_bound(std::uint64_t id) const {
        std::size_t lo = 0;
        std::size_t hi = entries_.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (entries_[mid].id < id) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

    // The JSON form's parts, defined in doc/codec/id_map_json.hpp.
    static std::expected<IdMap, base::json::Error> read_json(const base::json::Value& v,
                                                             const base::json::ReadOptions& options);
    static void write_json(base::json::Writer& w, const IdMap& x);
    static std::expected<base::json::Value, base::json::Error> json_value(const IdMap& x);

    story::ChunkedVec<Entry> entries_;
};

}  // namespace velmora_doc
