/*
 * Defines the JSON codec for FlexZavedu that the header declares.
 */
#include "doc/flex/flex.hpp"

#include "base/json/record.hpp"

namespace velmora_doc::flex {

BASE_JSON_DEFINE_CODEC(FlexZavedu);

}  // namespace velmora_doc::flex
