// The XML of IDML exchange: every part of a package is parsed whole into the
// shared element tree (base/xml/tree.hpp), read through its queries and, for
// export, built in memory and written back out.
//
// An IDML tree keeps names exactly as written (prefixes included; "xmlns"
// declarations are ordinary attributes), attributes in document order,
// character data (adjacent texts, references and CDATA sections merged into
// one text) and the processing instructions inside elements. Comments, the
// XML declaration and document type declarations are dropped; no entity is
// ever declared or expanded.
//
//   auto root = xml::parse(bytes);                    // the root element, or an error text
//   for (const xml::El& story : root->elements()) ... // child elements only
//   std::optional<double> top = el.num("Top");        // attribute, else Properties/Top
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "base/xml/tree.hpp"

namespace velmora_idml::xml {

using base::xml::CData;
using base::xml::document_with_pi;
using base::xml::El;
using base::xml::ElementRange;
using base::xml::escape_into;
using base::xml::Node;
using base::xml::parse_number;
using base::xml::Pi;
using base::xml::push_text;
using base::xml::Text;

// The most elements open at once that `parse` accepts.
inline constexpr std::size_t kMaxDepth = 512;

// The root element of a whole part, or the error text: "XML error at {}: {}"
// (bytes consumed, the reader's description) for malformed XML, elements
// nested deeper than kMaxDepth included; "cannot decode input using UTF-8: {}";
// the reader's description alone for malformed attributes and character
// references that name no character; "unexpected end of document"; "empty
// document". Only the first element at the top level is kept.
[[nodiscard]] std::expected<El, std::string> parse(std::string_view bytes);

}  // namespace velmora_idml::xml
