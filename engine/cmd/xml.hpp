// The document's XML structure: tag names, the reading order of tagged items,
// the XML text written for the tagged content and the reading of XML for
// import, shared by the tag, export, import and DTD commands.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"

namespace velmora_doc::story {
struct Story;
}

namespace velmora_engine {
class Session;
}

namespace velmora_engine::cmd::xml {

// Not empty, a letter or "_" first, then letters, digits, "-", "." and "_".
[[nodiscard]] bool valid_name(std::string_view name);

// The tagged items of the document spreads in reading order: by page, then
// by top edge, then by left edge (in tenths of a point, spread coordinates),
// ties kept in stacking order with each group before its members.
[[nodiscard]] std::vector<ItemId> tagged(const Document& doc);
// The same items themselves, in the same order: looking each id up again
// walks the whole document per item.
[[nodiscard]] std::vector<const velmora_doc::item::Item*> tagged_items(const Document& doc);

// Escaped for element content and attribute values (&, <, >, ").
[[nodiscard]] std::string esc(std::string_view text);
// One paragraph's content [start, end) with its inline tags as elements.
[[nodiscard]] std::string para_xml(const velmora_doc::story::Story& story, std::size_t start, std::size_t end);
// The XML text of the document's tagged content.
[[nodiscard]] std::string export_xml(const Document& doc);

// The parameter "text", else the UTF-8 file named by "path", for `command`.
[[nodiscard]] std::expected<std::string, EngineError> text_or_path(const base::json::Value& params,
                                                                   std::string_view command);

// An element directly inside the root of an imported text.
struct Element {
    std::string name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> children;  // (name, text)
};

// The elements below the root of an XML text, or the reader's description of
// why it cannot be read.
[[nodiscard]] std::expected<std::vector<Element>, std::string> read_elements(std::string_view xml);

// "file.exportXml" and "file.importXml".
Result export_file(Session& session, const base::json::Value& params);
Result import_xml(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::xml
