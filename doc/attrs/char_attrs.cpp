// The JSON forms of the character attributes and properties, both from the
// attribute table of char_props.hpp.
#include "doc/attrs/char_attrs.hpp"

#include "base/json/record.hpp"
#include "doc/attrs/char_props.hpp"
#include "doc/attrs/char_slots.hpp"

namespace velmora_doc::attrs {

// An attribute is written only when set (automatic as null), and an array
// longer than 62 read as a character run's buffered "over" fails expecting
// "62 elements in sequence".
BASE_JSON_DEFINE_CODEC_AS(CharAttrs, kCharAttrSlots.sparse_form("CharAttrs").in_sequence_when_buffered());
BASE_JSON_DEFINE_CODEC_AS(CharProps, kCharAttrSlots.resolved_form("CharProps"));

}  // namespace velmora_doc::attrs
