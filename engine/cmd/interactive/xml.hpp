// The document's XML structure: tag names, the reading order of tagged items,
// the XML text written for the tagged content and the reading of XML for
// import, shared by the tag, export, import and DTD commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The root element's name: the settings' root, "Root" when none is set.
[[nodiscard]] std::string root_name(const velmora_doc::XmlSettings& settings);

// What the last reading of the structure was worked out from, kept by the
// session so that the next reading works out again only what changed. Each
// record read is held here, and a held record is never changed in place (an
// edit copies a record that another holder shares): a spread or story whose
// handle is still the one held has the same content, and what was worked out
// from it stands.
struct StructureMemo {
    struct TextSpan {
        std::size_t at = 0;
        std::size_t size = 0;
    };
    // A tagged item of a spread with its key in the reading order (the page
    // counted within the spread) and what its element shows.
    struct Tagged {
        std::uint64_t page = 0;
        std::int64_t top = 0;
        std::int64_t left = 0;
        const velmora_doc::item::Item* item = nullptr;
        // The item's id, kind ("text", "graphic" or "object") and tag, read
        // once: the answer is made from these without visiting every item.
        ItemId id = 0;
        std::string_view kind;
        std::string tag;
        std::optional<StoryId> story;  // a text frame's story
        // A text frame's plain text as its story in `stories` reads, a span of
        // `texts` shared by the frames of one story; none for other items and
        // missing stories.
        std::optional<TextSpan> text;
    };
    struct SpreadOrder {
        base::Shared<velmora_doc::page::Spread> spread;
        std::vector<Tagged> tagged;  // by key, ties in walk order
    };
    std::vector<SpreadOrder> spreads;
    // The stories as the last reading found them.
    velmora_doc::StoryMap stories;
    // The texts read, one after another: a story read again is appended, and
    // the texts still shown are gathered into a new pool once the texts left
    // behind outweigh them (`gathered`: the bytes of the last gathering).
    std::string texts;
    std::size_t gathered = 0;
};

// The answer of "xml.structure" for `doc`: {root, elements} in reading order,
// worked out through `memo`.
[[nodiscard]] base::json::Value structure(const Document& doc, StructureMemo& memo);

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
