// The operations of sparse attribute records, slot by slot, for every family.
#include "doc/attrs/slots.hpp"

#include <fmt/format.h>

#include "base/json/value.hpp"
#include "doc/attrs/edit_key.hpp"

namespace velmora_doc::attrs {

namespace {

// Finds a member by the byte offset that `fill_entries` measured on a default record. Nothing
// checks the type behind `void*`, so `record` must be the sparse record this table was built for.
void* sparse_member(void* record, const SlotEntry& e) { return static_cast<unsigned char*>(record) + e.sparse_offset; }

const void* sparse_member(const void* record, const SlotEntry& e) {
    return static_cast<const unsigned char*>(record) + e.sparse_offset;
}

void* resolved_member(void* record, const SlotEntry& e) {
    return static_cast<unsigned char*>(record) + e.resolved_offset;
}

const void* resolved_member(const void* record, const SlotEntry& e) {
    return static_cast<const unsigned char*>(record) + e.resolved_offset;
}

}  // namespace

// `names_`, `normalized_` and, when given, `readers_` run parallel to `entries_`, so one index
// from `find` serves them all.
AttrTable::AttrTable(std::vector<SlotEntry> entries, std::vector<SlotRead> readers)
    : entries_(std::move(entries)), readers_(std::move(readers)) {
    names_.reserve(entries_.size());
    normalized_.reserve(entries_.size());
    for (const SlotEntry& e : entries_) {
        names_.push_back(e.name);
        normalized_.push_back(normalize_key(e.name));
    }
}

std::size_t AttrTable::count(const void* sparse) const {
    std::size_t n = 0;
    for (const SlotEntry& e : entries_) n += e.ops->is_set(sparse_member(sparse, e)) ? 1 : 0;
    return n;
}

void AttrTable::merge(void* sparse, const void* overlay) const {
    for (const SlotEntry& e : entries_) {
        const void* from = sparse_member(overlay, e);
        // An attribute set to none counts as set, so it also replaces the value in `sparse`; an
        // unset one leaves `sparse` as it was.
        if (e.ops->is_set(from)) e.ops->copy(sparse_member(sparse, e), from);
    }
}

void AttrTable::apply(void* resolved, const void* sparse) const {
    for (const SlotEntry& e : entries_) {
        const void* setting = sparse_member(sparse, e);
        // The slot's `apply` dereferences the setting, so the `is_set` test must come first.
        if (e.ops->is_set(setting)) e.ops->apply(resolved_member(resolved, e), setting);
    }
}

// Equal properties are skipped, not cleared, which is why `out` has to start empty. If only
// `hyph_limit` differs, 3 against 4, `out` gets that one attribute, set to 4.
void AttrTable::delta(const void* from, const void* to, void* out) const {
    for (const SlotEntry& e : entries_) {
        const void* target = resolved_member(to, e);
        // "Not the same" rather than "different", so that a NaN always differs.
        if (!e.ops->same(resolved_member(from, e), target)) e.ops->set_to(sparse_member(out, e), target);
    }
}

void AttrTable::common(std::span<const void* const> records, void* out) const {
    if (records.empty()) return;
    for (const SlotEntry& e : entries_) {
        // Comparing each record with the first is enough. A single record is compared with
        // nothing, so even a NaN is set; with two or more, a NaN is never shared.
        const void* value = resolved_member(records.front(), e);
        bool shared = true;
        for (const void* other : records.subspan(1)) {
            if (!e.ops->same(resolved_member(other, e), value)) {
                shared = false;
                break;
            }
        }
        if (shared) e.ops->set_to(sparse_member(out, e), value);
    }
}

// Both sides pass through `normalize_key`, so `leftIndent` finds `left_indent`.
std::optional<std::size_t> AttrTable::find(std::string_view key) const {
    const std::string normalized = normalize_key(key);
    for (std::size_t i = 0; i < normalized_.size(); ++i) {
        if (normalized_[i] == normalized) return i;
    }
    return std::nullopt;
}

std::expected<void, std::string> AttrTable::set_json(void* sparse, std::string_view key,
                                                     const base::json::Value& value) const {
    const std::optional<std::size_t> index = find(key);
    if (!index) return std::unexpected(unknown_attribute(key, names_));
    const SlotEntry& e = entries_[*index];
    void* setting = sparse_member(sparse, e);
    // Null is handled before the readers are needed, so clearing works on a table without them. It
    // leaves the attribute not set, which differs from set to none.
    if (value.is_null()) {
        e.ops->clear(setting);
        return {};
    }
    if (readers_.size() != entries_.size()) return std::unexpected(fmt::format("`{}` is not edited by key", key));
    // The reader fills a local value and stores it only on success, so a failed read keeps the old
    // setting.
    auto read = readers_[*index](setting, value);
    if (!read) return std::unexpected(fmt::format("{}: {}", key, read.error().text()));
    return {};
}

}  // namespace velmora_doc::attrs
