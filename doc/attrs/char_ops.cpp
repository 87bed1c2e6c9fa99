// Counting and merging sparse attributes; applying them to, comparing and
// summarising resolved properties. All go attribute by attribute through the
// table of char_props.hpp.
#include <type_traits>

#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/char_props.hpp"

namespace velmora_doc::attrs {

namespace {

// The sparse setting that makes a property `value`.
template <class Sparse, class Resolved>
Sparse setting_of(const Resolved& value) {
    if constexpr (std::is_same_v<Sparse, AutoNumber>) return AutoNumber::set(value);
    else return Sparse(value);
}

}  // namespace

std::size_t CharAttrs::count() const {
    std::size_t n = 0;
    for_each_char_attr([&](const auto& slot) { n += (this->*slot.sparse).has_value() ? 1 : 0; });
    return n;
}

void CharAttrs::merge(const CharAttrs& other) {
    for_each_char_attr([&](const auto& slot) {
        if ((other.*slot.sparse).has_value()) this->*slot.sparse = other.*slot.sparse;
    });
}

void CharProps::apply(const CharAttrs& attrs) {
    for_each_char_attr([&](const auto& slot) {
        const auto& setting = attrs.*slot.sparse;
        if (setting.has_value()) this->*slot.resolved = *setting;
    });
}

CharAttrs CharProps::delta(const CharProps& target) const {
    CharAttrs out;
    for_each_char_attr([&](const auto& slot) {
        using Sparse = std::remove_cvref_t<decltype(out.*slot.sparse)>;
        const auto& to = target.*slot.resolved;
        if (!(this->*slot.resolved == to)) out.*slot.sparse = setting_of<Sparse>(to);
    });
    return out;
}

CharAttrs CharProps::common(std::span<const CharProps* const> records) {
    CharAttrs out;
    if (records.empty()) return out;
    const CharProps& first = *records.front();
    for_each_char_attr([&](const auto& slot) {
        using Sparse = std::remove_cvref_t<decltype(out.*slot.sparse)>;
        const auto& value = first.*slot.resolved;
        for (const CharProps* other : records.subspan(1))
            if (!(other->*slot.resolved == value)) return;
        out.*slot.sparse = setting_of<Sparse>(value);
    });
    return out;
}

}  // namespace velmora_doc::attrs
