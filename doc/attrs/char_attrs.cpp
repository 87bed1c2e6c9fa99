#include "doc/attrs/char_attrs.hpp"

#include <tuple>

#include "doc/attrs/char_props.hpp"

namespace velmora_doc::attrs {

namespace {

// The record form: an attribute is written only when set (automatic as null),
// and an array longer than 62 read as a character run's buffered "over" fails
// expecting "62 elements in sequence".
constexpr auto kForm = std::apply(
    [](const auto&... slot) {
        return base::json::record<CharAttrs>("CharAttrs", base::json::field(slot.key, slot.sparse).skip_if_none()...)
            .in_sequence_when_buffered();
    },
    kCharAttrSlots);

}  // namespace

namespace detail {

std::expected<CharAttrs, base::json::Error> read_char_attrs(const base::json::Value& v,
                                                            const base::json::ReadOptions& options) {
    return base::json::read_as<CharAttrs>(kForm, v, options);
}

void write_char_attrs(base::json::Writer& w, const CharAttrs& a) { base::json::write_as(kForm, w, a); }

std::expected<base::json::Value, base::json::Error> char_attrs_value(const CharAttrs& a) {
    return base::json::to_value_as(kForm, a);
}

}  // namespace detail

BASE_JSON_DEFINE_CODEC(CharProps);

}  // namespace velmora_doc::attrs
