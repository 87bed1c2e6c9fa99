/*
 * Defines the JSON codecs that the header declares for the data-merge state and its records.
 */
#include "doc/vars/datamerge.hpp"

#include "base/json/record.hpp"

namespace velmora_doc::datamerge {

BASE_JSON_DEFINE_CODEC(DataSource);
BASE_JSON_DEFINE_CODEC(Placeholder);
BASE_JSON_DEFINE_CODEC(MergeOptions);
BASE_JSON_DEFINE_CODEC(DataMerge);

}  // namespace velmora_doc::datamerge
