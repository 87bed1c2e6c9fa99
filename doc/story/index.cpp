/*
 * Defines the codecs of both index records; IndexRange gets none here.
 */
#include "doc/story/index.hpp"

#include "base/json/record.hpp"

namespace velmora_doc::index {

BASE_JSON_DEFINE_CODEC(IndexRef);
BASE_JSON_DEFINE_CODEC(IndexSpec);

}  // namespace velmora_doc::index
