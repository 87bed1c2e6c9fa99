// The codec of a frame's flex settings.
#include "base/json/record.hpp"
#include "doc/flex/flex.hpp"

namespace velmora_doc::flex {

BASE_JSON_DEFINE_CODEC(FlexZavedu);

}  // namespace velmora_doc::flex
