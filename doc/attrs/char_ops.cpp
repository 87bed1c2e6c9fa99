// Counting and merging sparse character attributes; applying them to,
// comparing and summarising resolved properties; editing them by key. All go
// attribute by attribute through the table of char_props.hpp.
#include <vector>

#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/char_props.hpp"
#include "doc/attrs/char_slots.hpp"
#include "doc/attrs/slot_readers.hpp"

namespace velmora_doc::attrs {

const AttrTable& char_attr_table() { return edited_attr_table<kCharAttrSlots>(); }

std::size_t CharAttrs::count() const { return char_attr_table().count(this); }

void CharAttrs::merge(const CharAttrs& other) { char_attr_table().merge(this, &other); }

void CharProps::apply(const CharAttrs& attrs) { char_attr_table().apply(this, &attrs); }

CharAttrs CharProps::delta(const CharProps& target) const {
    CharAttrs out;
    char_attr_table().delta(this, &target, &out);
    return out;
}

CharAttrs CharProps::common(std::span<const CharProps* const> records) {
    CharAttrs out;
    const std::vector<const void*> addresses(records.begin(), records.end());
    char_attr_table().common(addresses, &out);
    return out;
}

std::expected<void, CharEditError> CharAttrs::set_json(std::string_view key, const base::json::Value& value) {
    auto result = char_attr_table().set_json(this, key, value);
    if (!result) return std::unexpected(CharEditError{std::move(result.error())});
    return {};
}

}  // namespace velmora_doc::attrs
