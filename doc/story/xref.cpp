#include "doc/story/xref.hpp"

namespace velmora_doc::xref {

BASE_JSON_DEFINE_CODEC(XrefFormat);
BASE_JSON_DEFINE_CODEC(CrossRef);
BASE_JSON_DEFINE_CODEC(TextAnchor);

std::vector<XrefFormat> default_formats() {
    return {
        {"Full Paragraph & Page Number", "\"<fullPara />\" on page <pageNum />"},
        {"Full Paragraph", "\"<fullPara />\""},
        {"Paragraph Text & Page Number", "\"<paraText />\" on page <pageNum />"},
        {"Paragraph Text", "\"<paraText />\""},
        {"Paragraph Number & Page Number", "<paraNum /> on page <pageNum />"},
        {"Paragraph Number", "<paraNum />"},
        {"Text Anchor Name & Page Number", "\"<txtAnchrName />\" on page <pageNum />"},
        {"Text Anchor Name", "\"<txtAnchrName />\""},
        {"Page Number", "page <pageNum />"},
        {"Partial Paragraph & Page Number",
         "\"<partialPara delim=\":\" includeDelim=\"false\" />\" on page <pageNum />"},
        {"Partial Paragraph", "\"<partialPara delim=\":\" includeDelim=\"false\" />\""},
    };
}

}  // namespace velmora_doc::xref
