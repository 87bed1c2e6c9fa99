// Filling one data record into a template: field tokens and text
// placeholders take the record's values, image placeholders get the files the
// cells name, QR placeholders a code of the cell, hyperlink placeholders a
// link. Filling never fails: problems become warnings and missing-image
// entries. Also the two ways of mapping template objects to the objects being
// filled: in place, or copies with fresh identities.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "doc/document/links.hpp"
#include "doc/vars/datamerge.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"

namespace velmora_engine::cmd::datamerge::fill {

// Template object → the object standing for it in the record being filled.
struct Maps {
    std::unordered_map<ItemId, ItemId> items;
    std::map<StoryId, StoryId> stories;
    // The document spread each filled item lies on, where known: a filled
    // item is then found without searching the whole document.
    std::unordered_map<ItemId, std::size_t> spreads;
};

struct MissingImage {
    std::uint32_t record = 0;
    std::string field;
    std::string path;  // the cell text as it stood
};

struct FillResult {
    std::vector<MissingImage> missing;
    std::vector<std::string> warnings;
};

// Image files read during one merge, so that a file named by many records is
// read and measured once.
struct ImageCache {
    struct Entry {
        std::optional<velmora_doc::Bytes> bytes;  // none: unreadable
        std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    };
    std::unordered_map<std::string, Entry> files;
};

struct FillContext {
    std::uint32_t record = 1;  // counted from 1, for messages
    const velmora_doc::datamerge::MergeOptions* options = nullptr;
    const Maps* maps = nullptr;
    std::optional<std::string> source_folder;
    std::optional<std::string> document_folder;
    ImageCache* images = nullptr;  // optional
};

inline constexpr std::string_view kParentUnfilled = "A parent-page placeholder was left unfilled.";

[[nodiscard]] FillResult fill_row(Document& doc, std::span<const velmora_doc::datamerge::DataField> fields,
                                  std::span<const std::string> row, const FillContext& ctx);
// Every item of the spreads (group members at any depth) and every text
// frame's story mapped to itself.
[[nodiscard]] Maps identity_map(const velmora_doc::SpreadList& spreads);
// Copies a template item with everything inside it onto a spread of `dest`,
// moved by (dx, dy), with fresh identities recorded in `maps`.
[[nodiscard]] std::expected<void, EngineError> copy_item(Document& dest, const Document& tmpl,
                                                         const velmora_doc::item::Item& item,
                                                         const velmora_doc::edit::SpreadRef& spread, double dx,
                                                         double dy, Maps& maps);
// Fresh identities for a copied item and everything inside it; its stories
// and assets are brought over from the template.
void renumber(Document& dest, const Document& tmpl, velmora_doc::item::Item& item, Maps& maps);
// A cell's text as a link destination: web or e-mail address; none for an
// empty text or a scheme other than http, https, ftp and mailto.
[[nodiscard]] std::optional<velmora_doc::HyperlinkDest> classify_link(std::string_view text);
// Whether a placeholder's item, or every frame of its story, lies on a parent spread.
[[nodiscard]] bool anchor_is_parent(const Document& doc, const velmora_doc::datamerge::PlaceholderAnchor& anchor);

}  // namespace velmora_engine::cmd::datamerge::fill
