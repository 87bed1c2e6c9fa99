// Cross-reference records: the named formats a document keeps, the
// cross-references that stories hold at their U+E00C marks, and the text
// anchors they point at (U+E00B marks).
//
// JSON: each record is an object with both of its keys, always written and
// both required ("missing field `target`" before `format`), or an array of the
// two values in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record_form.hpp"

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

// What a cross-reference can show of its destination. The document fills
// all but the page number, which the composer knows.
struct XrefValues {
    std::string para_text;    // the cleaned text of the paragraph holding the anchor
    std::string para_num;     // its list number as shown, or empty
    std::string page_num;     // the destination's page
    std::string anchor_name;  // the anchor's name
    std::string chap_num;     // the chapter number in decimal
    std::string file_name;    // the document's title
    friend bool operator==(const XrefValues&, const XrefValues&) = default;
};

// A format definition with its building blocks ("<fullPara />",
// "<pageNum />", ...) replaced by the values, then its straight double
// quotation marks turned into opening and closing ones. Unknown tags are
// copied as they stand; a "<" without a closing ">" ends the expansion with
// the rest of the definition copied unchanged (and the quotation marks left
// straight). Never fails.
std::string expand(std::string_view definition, const XrefValues& values);

// The value of name="value" in a tag's text (a plain substring search, so
// it also matches the end of a longer attribute name); none when missing or
// unterminated.
std::optional<std::string> attr(std::string_view tag, std::string_view name);

// Story text as plain text: marker characters (U+E000 to U+E1FF) dropped,
// tabs and line separators turned into spaces, white space trimmed at both
// ends.
std::string clean(std::string_view text);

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
