#include "doc/story/anchored.hpp"

namespace velmora_doc::anchored {

BASE_JSON_DEFINE_CODEC(AnchorPosition);
BASE_JSON_DEFINE_CODEC(AnchoredObject);

AnchoredObject AnchoredObject::make_default() { return AnchoredObject{}; }

}  // namespace velmora_doc::anchored
