#include "doc/document/toc.hpp"

namespace velmora_doc {

BASE_JSON_DEFINE_CODEC(Toc);

}  // namespace velmora_doc
