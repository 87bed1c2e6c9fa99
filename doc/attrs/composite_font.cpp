/*
 * Instantiates the JSON codec for CompositeFont that its header declares.
 */
#include "doc/attrs/composite_font.hpp"

#include "base/json/record.hpp"

namespace velmora_doc::cjk {

BASE_JSON_DEFINE_CODEC(CompositeFont);

}  // namespace velmora_doc::cjk
