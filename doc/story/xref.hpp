// Cross-reference records: the named formats a document keeps, the
// cross-references that stories hold at their U+E00C marks, and the text
// anchors they point at (U+E00B marks).
//
// JSON: each record is an object with both of its keys, always written and
// both required ("missing field `target`" before `format`), or an array of the
// two values in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json/record.hpp"

namespace velmora_doc::xref {

// A named cross-reference format: literal text with building blocks such as
// "<fullPara />" or "<pageNum />".
struct XrefFormat {
    std::string name;
    std::string definition;
    friend bool operator==(const XrefFormat&, const XrefFormat&) = default;
};

// A cross-reference: the text anchor it shows and the name of its format.
struct CrossRef {
    std::uint64_t target = 0;
    std::string format;
    friend bool operator==(const CrossRef&, const CrossRef&) = default;
};

// A named text anchor. Its identifier is the holding story's identifier times
// 2^24 plus the anchor's number in that story (see Story::next_anchor_id);
// 0 never names an anchor.
struct TextAnchor {
    std::uint64_t id = 0;
    std::string name;
    friend bool operator==(const TextAnchor&, const TextAnchor&) = default;
};

// The eleven built-in formats, in their fixed order; a new list on every call.
std::vector<XrefFormat> default_formats();

constexpr auto json_form(base::json::Tag<XrefFormat>) {
    using namespace base::json;
    return record<XrefFormat>("XrefFormat", field("name", &XrefFormat::name),
                              field("definition", &XrefFormat::definition));
}
BASE_JSON_DECLARE_CODEC(XrefFormat);

constexpr auto json_form(base::json::Tag<CrossRef>) {
    using namespace base::json;
    return record<CrossRef>("CrossRef", field("target", &CrossRef::target), field("format", &CrossRef::format));
}
BASE_JSON_DECLARE_CODEC(CrossRef);

constexpr auto json_form(base::json::Tag<TextAnchor>) {
    using namespace base::json;
    return record<TextAnchor>("TextAnchor", field("id", &TextAnchor::id), field("name", &TextAnchor::name));
}
BASE_JSON_DECLARE_CODEC(TextAnchor);

}  // namespace velmora_doc::xref
