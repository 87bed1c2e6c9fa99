/*
 * Defines the JSON codec that the header declares for MojikumiTable.
 */
#include "doc/attrs/mojikumi.hpp"

#include "base/json/record.hpp"

namespace velmora_doc::cjk {

BASE_JSON_DEFINE_CODEC(MojikumiTable);

}  // namespace velmora_doc::cjk
