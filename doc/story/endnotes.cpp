/*
 * Defines the JSON codecs for the record forms given in the header.
 */
#include "doc/story/endnotes.hpp"

#include "base/json/record.hpp"

namespace velmora_doc::endnotes {

BASE_JSON_DEFINE_CODEC(EndnoteOptions);
BASE_JSON_DEFINE_CODEC(EditorialNote);

}  // namespace velmora_doc::endnotes
