#include "doc/attrs/mojikumi.hpp"

namespace velmora_doc::cjk {

BASE_JSON_DEFINE_CODEC(MojikumiTable);

}  // namespace velmora_doc::cjk
