// The body of an EPUB or HTML export: the reading order of stories and
// graphics, their markup, the registry of the files the markup refers to and
// the navigation entries.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "doc/document/records.hpp"
#include "doc/item/ids.hpp"

namespace velmora_doc {
struct Document;
namespace item {
struct Item;
}
}  // namespace velmora_doc

namespace velmora_epub {

struct StoryBlock {
    velmora_doc::ids::StoryId story = 0;
};
struct GraphicBlock {
    velmora_doc::ids::ItemId item = 0;
};
using Block = std::variant<StoryBlock, GraphicBlock>;

struct RegisteredFile {
    std::string mime;
    velmora_doc::Bytes bytes;  // the document's own buffer, not a copy
};
// Package path → media type and bytes, in byte order of the paths.
using AssetRegistry = std::map<std::string, RegisteredFile>;

struct NavEntry {
    std::string id;
    std::string text;
    std::uint8_t level = 1;
};

// (package path, media type, bytes) → the text of a src or poster attribute.
using HrefFunction =
    std::function<std::string(std::string_view path, std::string_view mime, std::span<const std::uint8_t> bytes)>;

struct Body {
    std::string markup;
    AssetRegistry assets;
    std::vector<NavEntry> nav;
};

// With `pages`, the page each block starts on, counted through the spreads
// (for the articles' order, the page of the article item it comes from).
[[nodiscard]] std::vector<Block> reading_order(const velmora_doc::Document& doc,
                                               std::vector<std::uint64_t>* pages = nullptr);
// The markup starts with `lead` (a page's head, which the body follows
// without being copied after it).
[[nodiscard]] Body body_html(const velmora_doc::Document& doc, const HrefFunction& href, bool epub,
                             std::string lead = {});
// The markup of a graphic frame and whether it is video or audio; none for
// anything else. Registers the files it refers to.
[[nodiscard]] std::optional<std::pair<std::string, bool>> graphic_html(const velmora_doc::Document& doc,
                                                                       const velmora_doc::item::Item& item,
                                                                       AssetRegistry& registry,
                                                                       const HrefFunction& href);
// Names of the images of the reading order without alternative text.
[[nodiscard]] std::vector<std::string> images_without_alt(const velmora_doc::Document& doc);
// A warning for each graphic of the reading order, or anchored in one of its
// stories, whose file has no bytes or is gone: the markup leaves it out.
[[nodiscard]] std::vector<std::string> missing_images(const velmora_doc::Document& doc);
// A parent spread's name as the user sees it ("A-Parent"; "page" for one without its record).
[[nodiscard]] std::string parent_spread_name(const velmora_doc::page::Spread* parent);
// A warning for each image on a parent spread: parent pages are not exported.
[[nodiscard]] std::vector<std::string> parent_page_images(const velmora_doc::Document& doc);
// Hashes text keys, found by views of text too.
struct AnchorHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
// Each element id of a book's chapters → the file of the chapter holding it.
using ChapterAnchors = std::unordered_map<std::string, std::string, AnchorHash, std::equal_to<>>;

// Fragment links to ids of other chapters get those chapters' file names;
// a chapter whose links all stay inside it is left as it is.
void link_across_chapters(std::string& chapter, std::string_view file, const ChapterAnchors& anchors);

}  // namespace velmora_epub
