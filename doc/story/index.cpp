#include "doc/story/index.hpp"

namespace velmora_doc::index {

BASE_JSON_DEFINE_CODEC(IndexRef);
BASE_JSON_DEFINE_CODEC(IndexSpec);

}  // namespace velmora_doc::index
