/*
 * Instantiates here the JSON codec that the header declares for Selection.
 */
#include "doc/document/selection.hpp"

#include "base/json/record.hpp"

namespace velmora_doc::selection {

BASE_JSON_DEFINE_CODEC(Selection);

}  // namespace velmora_doc::selection
