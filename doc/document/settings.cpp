/*
 * Instantiates here the JSON codec that the header declares for DocSettings.
 */
#include "doc/document/settings.hpp"

#include "base/json/record.hpp"

namespace velmora_doc {

BASE_JSON_DEFINE_CODEC(DocSettings);

}  // namespace velmora_doc
