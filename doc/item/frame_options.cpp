/*
 * Defines the JSON codec that the header declares for text-frame options.
 */
#include "doc/item/frame_options.hpp"

#include "base/json/record.hpp"

namespace velmora_doc::item {

BASE_JSON_DEFINE_CODEC(TextFrameOptions);

}  // namespace velmora_doc::item
