/*
 * Defines the JSON codec for Toc that the header declares.
 */
#include "doc/document/toc.hpp"

#include "base/json/record.hpp"

namespace velmora_doc {

BASE_JSON_DEFINE_CODEC(Toc);

}  // namespace velmora_doc
