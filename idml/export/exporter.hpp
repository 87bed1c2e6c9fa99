// IDML export: one document to the bytes of an IDML package (a zip archive of
// XML parts). `Ex` is the state every part writer shares: the document, the
// options, the Self ids of the swatches, the links between threaded frames and
// the counter of generated ids.
//
//   auto bytes = export_::export_idml_with(doc, {.embed_images = true});
//   if (!bytes) return bytes.error();   // "cannot write the IDML package: ..."
//
// Self ids: objects with a document id are "u" and the id in lower-case hex;
// objects without one draw "u" and the next value of `next_id`; named
// resources are a kind, "/" and the name escaped by `names::escape_id`.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/document/document.hpp"
#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/para_attrs.hpp"
#include "doc/item/item.hpp"
#include "idml/xml.hpp"

namespace velmora_idml::export_ {

inline constexpr std::string_view kPackagingNs = "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging";
inline constexpr std::string_view kDomVersion = "16.0";
inline constexpr std::string_view kMimetype = "application/vnd.adobe.indesign-idml-package";
inline constexpr std::string_view kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

struct IdmlExportOptions {
    // Placed images with stored bytes are embedded; otherwise images with a
    // link path are written as links.
    bool embed_images = true;
};

// The neighbours of a text frame in its story's thread.
struct FrameLink {
    std::optional<std::uint64_t> prev;
    std::optional<std::uint64_t> next;
    friend bool operator==(const FrameLink&, const FrameLink&) = default;
};

// (part name, part text) in package order, after "mimetype".
using PartList = std::vector<std::pair<std::string, std::string>>;

struct Ex {
    const velmora_doc::Document& doc;
    const IdmlExportOptions& options;
    // Read only through `sw`.
    std::unordered_map<std::string, std::string> swatch_ids;
    std::unordered_map<std::uint64_t, FrameLink> frame_links;
    std::uint64_t next_id = 0;
    std::map<std::string, std::set<std::string>> fonts_used;
    std::map<std::vector<std::string>, std::string> index_topics;
    std::vector<std::pair<std::string, std::uint64_t>> xref_sources;
    struct IndexXref {
        std::vector<std::string> topic;
        std::string kind;
        std::string referenced;
    };
    std::vector<IndexXref> index_xrefs;

    // `next_id` at the document's nextId + 256 (saturating), all else empty.
    Ex(const velmora_doc::Document& document, const IdmlExportOptions& export_options);

    // The Self id of every swatch: the four reserved names first, then each
    // swatch in list order under its kind word and escaped name, numbered
    // " 2", " 3", ... where the id is taken; a repeated name keeps the first.
    void assign_swatch_ids();
    // Each story's frames linked to their neighbours, stories by ascending id.
    void link_frames();

    // The Self id of a swatch name, "Swatch/None" for an unknown one.
    [[nodiscard]] std::string sw(std::string_view name) const;
    // A generated id: `next_id` advanced and written as prefix + "u" + hex.
    [[nodiscard]] std::string mint(std::string_view prefix = "");

    // Resources/Graphic.xml.
    [[nodiscard]] std::string graphic_part();
    // The "Spread" element of a document or parent spread: its pages with
    // their margins and guides, in IDML spread coordinates (x 0 at the spine,
    // y 0 at half the tallest page). `first_page` is the document-wide index
    // of its first page (0 for a parent spread).
    // The element of a page item, `xf` mapping its own coordinates into
    // those of what holds it.
    [[nodiscard]] xml::El item_el(const velmora_doc::item::Item& item, const velmora_geom::Affine& xf);
    // An item's stroke as attributes of `el`.
    void stroke_attrs(xml::El& el, const velmora_doc::item::Stroke& stroke) const;
    // The Image (or PDF) element of a placed graphic, with its link; draws
    // two ids.
    [[nodiscard]] xml::El image_el(const velmora_doc::Asset& asset, const velmora_doc::item::Graphic& graphic);
    // The set keys of a character attribute set as attributes of `el`, and
    // AppliedFont and Leading appended to `props`; records the fonts used.
    void char_attrs(xml::El& el, std::vector<xml::El>& props, const velmora_doc::attrs::CharAttrs& attrs);
    // The set keys of a paragraph attribute set as attributes of `el` and
    // property children in `props`; `style` is the paragraph style they
    // override, whose resolved values complete the drop cap's settings.
    void para_attrs(xml::El& el, std::vector<xml::El>& props, const velmora_doc::attrs::ParaAttrs& attrs,
                    std::optional<std::string_view> style) const;
    // A paragraph rule under the prefix "RuleAbove" or "RuleBelow".
    void rule(xml::El& el, std::vector<xml::El>& props, std::string_view prefix,
              const velmora_doc::attrs::Rule& rule) const;
    [[nodiscard]] xml::El spread_common(const velmora_doc::page::Spread& spread, bool is_parent,
                                        std::uint64_t first_page);
};

// "u" and the id in lower-case hexadecimal.
[[nodiscard]] std::string self_id(std::uint64_t id);
// The root of a package part: "idPkg:{kind}" with the packaging namespace
// and the DOM version.
[[nodiscard]] xml::El pkg_root(std::string_view kind);
// The element with a first child "Properties" holding `props`, when any.
[[nodiscard]] xml::El with_props(xml::El el, std::vector<xml::El> props);
// The six numbers of a transform joined by spaces.
[[nodiscard]] std::string affine_s(const velmora_geom::Affine& xf);
// The TextFramePreference element of a frame's options; `rule_color` is the
// reference of the column rule's swatch.
[[nodiscard]] xml::El text_frame_pref(const velmora_doc::item::TextFrameOptions& options, std::string_view rule_color);
// The URI of an asset's file: a link with a scheme as it is, else "file:"
// and the path with "\" as "/" and space, "#" and "%" escaped.
[[nodiscard]] std::string link_uri(const velmora_doc::Asset& asset);
// The MarginPreference element of a page.
[[nodiscard]] xml::El margin_el(const velmora_doc::page::Page& page);
// The declaration line and the root at depth 0.
[[nodiscard]] std::string part_text(const xml::El& root);

// The zip archive: "mimetype" stored, then the parts deflated, in order. A
// refused entry or a failed close is an error, never a short package.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> write_package(const PartList& parts);

// The whole export.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> export_idml_with(
    const velmora_doc::Document& doc, const IdmlExportOptions& options);

}  // namespace velmora_idml::export_
