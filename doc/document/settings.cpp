#include "doc/document/settings.hpp"

namespace velmora_doc {

BASE_JSON_DEFINE_CODEC(DocSettings);

}  // namespace velmora_doc
