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
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <array>
#include <span>

#include "doc/document/document.hpp"
#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/para_attrs.hpp"
#include "doc/item/item.hpp"
#include "idml/xml.hpp"

namespace velmora_doc::story {
struct Story;
struct CharFormat;
}  // namespace velmora_doc::story
namespace velmora_doc::table {
struct Table;
struct CellStroke;
}  // namespace velmora_doc::table
namespace velmora_doc::styles {
struct CellStrokeAttrs;
struct AltFillsAttrs;
struct AltStrokesAttrs;
}  // namespace velmora_doc::styles
namespace velmora_doc::xref {
struct XrefFormat;
}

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

// The five kinds of named style, each its own name space.
enum class StyleKind : std::uint8_t { Character, Paragraph, Cell, Table, Object };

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
    // The document's hyperlinks: each written one's source Self by its index
    // in the document's list, and the linked text ranges of each story.
    struct TextLink {
        std::size_t start = 0;
        std::size_t end = 0;
        std::string self;
        std::string name;
    };
    std::map<std::size_t, std::string> link_sources;
    std::map<const velmora_doc::story::Story*, std::vector<TextLink>> text_links;
    struct IndexXref {
        std::vector<std::string> topic;
        std::string kind;
        std::string referenced;
    };
    std::vector<IndexXref> index_xrefs;
    // Read only through `style_ref`.
    std::array<std::unordered_map<std::string, std::string>, 5> style_ids;

    // `next_id` at the document's nextId + 256 (saturating), all else empty.
    Ex(const velmora_doc::Document& document, const IdmlExportOptions& export_options);

    // The Self id of every swatch: the four reserved names first, then each
    // swatch in list order under its kind word and escaped name, numbered
    // " 2", " 3", ... where the id is taken; a repeated name keeps the first.
    void assign_swatch_ids();
    // Each story's frames linked to their neighbours, stories by ascending id.
    void link_frames();
    // The Self id of every style, kind by kind in list order (object styles
    // followed by the defaults the document lacks): the IDML name's id,
    // numbered " 2", " 3", ... where another style already took it, so two
    // names such as A/B and A:B never share one. A repeated name keeps the
    // first; the fixed "[None]" cell style and the two fixed table styles
    // are reserved first.
    void assign_style_ids();
    // The Self id of a style by kind and name; a name no style has gets the
    // id of its IDML name.
    [[nodiscard]] std::string style_ref(StyleKind kind, std::string_view name) const;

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
    // Steps of para_attrs that refer to styles or swatches: the nested, line
    // and GREP styles with the drop cap's style (`named` the resolved style
    // the attributes override, or none), and the shading and border.
    void nested_style_attrs(std::vector<xml::El>& props, const velmora_doc::attrs::ParaAttrs& attrs,
                            const std::function<const velmora_doc::attrs::ParaProps*()>& named) const;
    void shading_border_attrs(xml::El& el, std::vector<xml::El>& props,
                              const velmora_doc::attrs::ParaAttrs& attrs) const;
    [[nodiscard]] xml::El spread_common(const velmora_doc::page::Spread& spread, bool is_parent,
                                        std::uint64_t first_page);

    // The sources of the document's hyperlinks, their Self ids minted.
    void gather_hyperlinks();
    // The ParagraphStyleRange elements of a story's text, one per paragraph;
    // records cross-reference sources and index topics as it goes.
    [[nodiscard]] std::vector<xml::El> story_paras(const velmora_doc::story::Story& story);
    // Its steps for the marks that write elements of their own, each given
    // the mark's offset in the story: a footnote's range, a cross-reference's
    // source, an index mark's page reference, an anchored object.
    [[nodiscard]] std::optional<xml::El> footnote_range_el(const velmora_doc::story::Story& story, std::size_t offset,
                                                           const velmora_doc::story::CharFormat& format);
    [[nodiscard]] std::optional<xml::El> xref_source_el(const velmora_doc::story::Story& story, std::size_t offset,
                                                        const velmora_doc::story::CharFormat& format);
    [[nodiscard]] std::optional<xml::El> page_reference_el(const velmora_doc::story::Story& story, std::size_t offset);
    [[nodiscard]] std::optional<xml::El> anchored_object_el(const velmora_doc::story::Story& story, std::size_t offset);
    // A CharacterStyleRange of a character format, without content.
    [[nodiscard]] xml::El csr_el(const velmora_doc::story::CharFormat& format);
    // The Table element with its rows, columns and cells; its Self is minted.
    [[nodiscard]] xml::El table_el(const velmora_doc::table::Table& table);
    // The four stroke attributes of a cell stroke under `prefix`.
    void cell_stroke_attrs(xml::El& el, std::string_view prefix, const velmora_doc::table::CellStroke& stroke) const;
    // The same for the set fields of a sparse stroke.
    void partial_cell_stroke_attrs(xml::El& el, std::string_view prefix,
                                   const velmora_doc::styles::CellStrokeAttrs& stroke) const;
    // Sparse alternating fills and strokes of the pattern "Row" or "Column".
    void partial_alt_fill_attrs(xml::El& el, std::string_view pattern,
                                const velmora_doc::styles::AltFillsAttrs& fills) const;
    void partial_alt_stroke_attrs(xml::El& el, std::string_view pattern,
                                  const velmora_doc::styles::AltStrokesAttrs& strokes) const;
    // Resources/Styles.xml.
    [[nodiscard]] std::string styles_part();
    // Its steps, one per kind of style group and the table of contents.
    [[nodiscard]] xml::El character_styles_el();
    [[nodiscard]] xml::El paragraph_styles_el();
    [[nodiscard]] xml::El cell_styles_el();
    [[nodiscard]] xml::El table_styles_el();
    [[nodiscard]] xml::El object_styles_el();
    [[nodiscard]] std::optional<xml::El> toc_style_el();
    // The Index element with its topic tree, or none without index marks.
    [[nodiscard]] std::optional<xml::El> index_el();
    // designmap.xml, listing the parts already built.
    [[nodiscard]] std::string designmap(const PartList& parents, const PartList& spreads, const PartList& stories);
    // Its steps, one per family of elements: the CJK composition sets, the
    // conditions, the layers, the sections, the hyperlinks and the root colour
    // group.
    void add_cjk_sets(xml::El& root) const;
    void add_conditions(xml::El& root) const;
    void add_layers(xml::El& root) const;
    void add_sections(xml::El& root);
    void add_hyperlinks(xml::El& root);
    [[nodiscard]] xml::El root_color_group_el();
    // Resources/Fonts.xml and Resources/Preferences.xml.
    [[nodiscard]] std::string fonts_part();
    [[nodiscard]] std::string preferences_part();
    // Every part but "mimetype", in package order.
    [[nodiscard]] PartList build();
};

// The Self id of an index topic: "ix" and "Topicn" with each escaped level.
[[nodiscard]] std::string topic_self(std::span<const std::string> path);
// The CrossReferenceFormat element of the format at `position` of the
// document's list, with the building blocks of its definition.
[[nodiscard]] xml::El xref_format_el(const velmora_doc::xref::XrefFormat& format, std::size_t position);
// The IDML reference of a stroke type ("StrokeStyle/$ID/Solid", ...).
[[nodiscard]] std::string stroke_type_name(const velmora_doc::item::StrokeType& type);
// "TopAlign", "CenterAlign", "BottomAlign" or "JustifyAlign".
[[nodiscard]] std::string vertical_justification_name(velmora_doc::item::VerticalJustification vj);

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
// reference of the column rule's swatch. A column rule left at its defaults
// is not written unless `write_rule` (its applied object style sets another).
[[nodiscard]] xml::El text_frame_pref(const velmora_doc::item::TextFrameOptions& options, std::string_view rule_color,
                                      bool write_rule = false);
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
