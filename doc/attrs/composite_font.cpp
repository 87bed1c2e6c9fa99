#include "doc/attrs/composite_font.hpp"

namespace velmora_doc::cjk {

BASE_JSON_DEFINE_CODEC(CompositeFont);

}  // namespace velmora_doc::cjk
