// The compact JSON text of the record lists a layout depends on beyond its
// story (text variables, cross-reference formats, footnote options): every
// field of every element in order, so equal texts lay out alike. Caches key
// on it without taking in the JSON kit themselves.
#pragma once

#include <string>
#include <vector>

namespace velmora_doc {

namespace vars {
struct TextVariable;
}
namespace xref {
struct XrefFormat;
}
namespace notes {
struct FootnoteOptions;
}

// The list's compact JSON; a list the writer refuses gives "!" and its error.
[[nodiscard]] std::string record_text(const std::vector<vars::TextVariable>& list);
[[nodiscard]] std::string record_text(const std::vector<xref::XrefFormat>& list);
// The options as a list of one.
[[nodiscard]] std::string record_text(const notes::FootnoteOptions& options);

}  // namespace velmora_doc
