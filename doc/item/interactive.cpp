/*
 * Defines the JSON codec for ButtonAction that the header only declares.
 */
#include "doc/item/interactive.hpp"

#include "base/json/record.hpp"

namespace velmora_doc::item {

BASE_JSON_DEFINE_CODEC(ButtonAction);

}  // namespace velmora_doc::item
