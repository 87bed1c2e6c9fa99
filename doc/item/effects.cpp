/*
 * Defines the JSON codec that the header declares for the effects.
 */
#include "doc/item/effects.hpp"

#include "base/json/record.hpp"

namespace velmora_doc::item {

BASE_JSON_DEFINE_CODEC(Effects);

}  // namespace velmora_doc::item
