#include "doc/style/named_styles.hpp"

namespace velmora_doc::styles {

BASE_JSON_DEFINE_CODEC(ParagraphStyle);
BASE_JSON_DEFINE_CODEC(CharacterStyle);
BASE_JSON_DEFINE_CODEC(ObjectStyle);

}  // namespace velmora_doc::styles
