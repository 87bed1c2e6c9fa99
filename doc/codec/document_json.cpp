// The document root's codec and its reading defaults.
#include "base/json/record.hpp"
#include "doc/document/document.hpp"
#include "doc/codec/id_map_json.hpp"

namespace velmora_doc {

namespace document_json {

SharedVec<vars::TextVariable> standard_variables() { return SharedVec<vars::TextVariable>(vars::defaults()); }

SharedVec<xref::XrefFormat> standard_formats() { return SharedVec<xref::XrefFormat>(xref::default_formats()); }

}  // namespace document_json

// Returns what the codec reads without calling check() itself; a caller that relies on a
// consistent document runs that separately.
std::expected<Document, base::json::Error> Document::from_json(const base::json::Value& value) {
    return base::json::read<Document>(value);
}

// Writing can fail too, so test the result before using the text.
std::expected<std::string, base::json::Error> Document::to_pretty_json() const {
    return base::json::write_pretty(*this);
}

BASE_JSON_DEFINE_CODEC(Document);

}  // namespace velmora_doc
