/*
 * Defines the JSON codecs that links.hpp declares for hyperlinks and bookmarks.
 */
#include "doc/document/links.hpp"

#include "base/json/record.hpp"

namespace velmora_doc {

BASE_JSON_DEFINE_CODEC(Hyperlink);
BASE_JSON_DEFINE_CODEC(Bookmark);

}  // namespace velmora_doc
