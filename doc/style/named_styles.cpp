/*
 * Emits the JSON codecs that the header declares for the three style records.
 */
#include "doc/style/named_styles.hpp"

#include "base/json/record.hpp"

namespace velmora_doc::styles {

BASE_JSON_DEFINE_CODEC(ParagraphStyle);
BASE_JSON_DEFINE_CODEC(CharacterStyle);
BASE_JSON_DEFINE_CODEC(ObjectStyle);

}  // namespace velmora_doc::styles
