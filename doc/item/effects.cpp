#include "doc/item/effects.hpp"

namespace velmora_doc::item {

BASE_JSON_DEFINE_CODEC(Effects);

}  // namespace velmora_doc::item
