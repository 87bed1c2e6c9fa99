// The slide exporter: one page at a time into the shapes, groups and pictures
// of a slide's shape tree, with the slide's image relationships; the media,
// font registry and warnings of the whole export; and the shared conversions
// of DrawingML (percentages, angles, colours, transform boxes, geometry).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doc/item/ids.hpp"
#include "geom/affine.hpp"
#include "geom/bezier.hpp"
#include "geom/rect.hpp"
#include "pptx/fonts.hpp"
#include "pptx/package.hpp"
#include "pptx/text.hpp"

namespace velmora_doc {
struct Document;
namespace story {
struct Story;
}
namespace item {
struct Item;
struct Graphic;
struct Fill;
struct Stroke;
}  // namespace item
}  // namespace velmora_doc
namespace velmora_compose::cache {
class Cache;
}

namespace velmora_pptx::slide {

// A fraction as a DrawingML percentage (thousandths of a percent): rounded
// half away from zero, within ±100,000,000, 0 when not finite.
[[nodiscard]] std::int64_t pct(double fraction);
// Degrees as a DrawingML angle (60,000ths of a degree) in [0, 21,600,000).
[[nodiscard]] std::int64_t angle(double degrees);
// The widest line DrawingML accepts, in EMU (1584 points).
inline constexpr std::int64_t kMaxLineWidth = 20'116'800;

// The placement of one shape on the slide, in slide points.
struct XfrmBox {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    // Degrees, clockwise on the slide, about the box's centre.
    double rot = 0.0;
    bool flip_h = false;
    bool flip_v = false;

    [[nodiscard]] std::string xml() const;
};

struct BoxOf {
    XfrmBox box;
    double rotation = 0.0;
    double x_scale = 0.0;
    double y_scale = 0.0;
    double shear = 0.0;
};

// The box of `rect` (in a local space) under `transform`; none when the transform shears.
[[nodiscard]] std::optional<BoxOf> box_of(const velmora_geom::Rect& rect, const velmora_geom::Affine& transform);
// `a:srgbClr` of display RGB (0 … 1) with an alpha element below 0.999.
[[nodiscard]] std::string srgb(const std::array<float, 3>& rgb, double alpha);
// The shape's name: the item's own, else a kind word and the id.
[[nodiscard]] std::string name_of(const velmora_doc::item::Item& item, std::uint32_t id);

struct Geometry {
    std::string xml;
    XfrmBox box;
};
// The outline of an item as a preset or custom geometry, and its box, under
// `transform` (the item's own coordinates to slide coordinates).
[[nodiscard]] Geometry geometry(const velmora_doc::item::Item& item, const velmora_geom::Affine& transform);
// `a:custGeom` of a path drawn in a box `width` × `height` points from its top-left corner.
[[nodiscard]] std::string custom_geometry(const velmora_geom::BezierPath& path, bool closed, double width,
                                          double height);

// Whether a slide cannot show the item as shapes (some effects, type on a
// path, placed PDF/EPS graphics, or such an item inside a group).
[[nodiscard]] bool needs_raster(const velmora_doc::Document& doc, const velmora_doc::item::Item& item);
// An 8-bit RGBA PNG; none when the buffer is too short or the sizes overflow.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> rgba,
                                                                  std::uint32_t width, std::uint32_t height);
// Premultiplied RGBA to straight alpha, in place.
void unpremultiply(std::span<std::uint8_t> rgba);

using text::LinkSpan;

// Where a hyperlink leads: an address outside the package, or a slide.
struct LinkTarget {
    std::string address;
    std::optional<std::size_t> slide;  // 1-based
    bool written = false;              // some slide holds it
};

// A link on the text of a footnote or a table cell, and the story that holds the note or the table.
struct NestedLink {
    std::size_t link = 0;
    std::string name;
    velmora_doc::ids::StoryId story = 0;
};

class Exporter {
public:
    Exporter(const velmora_doc::Document& doc, velmora_compose::cache::Cache& cache, const PptxOptions& options);

    // The slide of a page (0-based in document page order).
    [[nodiscard]] std::expected<package::Slide, PptxError> slide(std::uint64_t page_index);
    // Writes an item and everything inside it; `transform` maps its parent's
    // coordinates to spread coordinates, `opacity` is the enclosing groups'.
    void item(const velmora_doc::item::Item& item, const velmora_geom::Affine& transform, double opacity);
    // The item as one `p:sp`, with a text body or none.
    void shape(const velmora_doc::item::Item& item, const velmora_geom::Affine& transform,
               const std::optional<std::string>& text_body, double opacity);
    void rect_shape(const XfrmBox& box, std::string_view fill_xml, std::string_view name);
    void picture(const velmora_doc::item::Item& item, const velmora_doc::item::Graphic& graphic,
                 const velmora_geom::Affine& transform, double opacity);

    [[nodiscard]] std::string fill(const velmora_doc::item::Fill& fill, bool closed, double opacity);
    [[nodiscard]] std::string line(const velmora_doc::item::Stroke& stroke, double opacity);
    [[nodiscard]] std::string effects(const velmora_doc::item::Item& item, double opacity);
    [[nodiscard]] std::optional<std::string> color(std::string_view swatch, double tint, double alpha) const;
    // The id of the slide's image relationship to `target`.
    [[nodiscard]] std::string rel(std::string_view target);
    // Sorts the document's hyperlinks into text spans and linked items for
    // the slides of `pages` (0-based page indices, in slide order); warns of
    // those a slide can't hold.
    void gather_links(std::span<const std::uint64_t> pages);
    // The text links of a story (empty for a story without any).
    [[nodiscard]] std::span<const LinkSpan> links_of(const velmora_doc::story::Story* story) const;
    // `a:hlinkClick` of a link target, with its relationship on the current slide.
    [[nodiscard]] std::string hlink_click(std::size_t link);
    // The end of an item's `p:cNvPr`: its link when it has one.
    [[nodiscard]] std::string cnvpr_end(const velmora_doc::item::Item& item);
    // Warns of each link in a footnote or a table cell of a story some slide
    // shows that no slide holds: in text laid out again by PowerPoint or
    // set vertically, where notes and tables are not written.
    void warn_links_left_out();
    void warn(std::string text);
    // The next shape id (saturating).
    std::uint32_t take_id();

    std::optional<std::uint64_t> parent_page;
    std::vector<std::string> warnings;
    std::vector<package::Media> media;
    fonts::Fonts fonts;
    std::string xml;
    std::vector<package::Rel> rels;

    const velmora_doc::Document& doc;
    velmora_compose::cache::Cache& cache;
    const PptxOptions& options;

    // Per asset: the media name and the SVG's second name; none for an unusable asset.
    std::unordered_map<velmora_doc::ids::AssetId, std::optional<std::pair<std::string, std::optional<std::string>>>>
        media_by_asset;
    std::unordered_map<std::string, std::string> rel_by_target;
    std::vector<LinkTarget> link_targets;
    std::unordered_map<const velmora_doc::story::Story*, std::vector<LinkSpan>> text_links;
    std::unordered_map<velmora_doc::ids::ItemId, std::size_t> item_links;
    std::vector<NestedLink> nested_links;
    // The stories whose text some slide shows.
    std::unordered_set<velmora_doc::ids::StoryId> stories_shown;
    // Story texts copied once per export, for the frames of a thread.
    std::unordered_map<velmora_doc::ids::StoryId, std::string> story_texts;
    // Colours already resolved in this export, by swatch, tint and alpha.
    mutable std::unordered_map<std::string, std::optional<std::string>> colors_seen;
    velmora_geom::Affine page_xf;
    velmora_geom::Rect page_area;
    std::uint32_t next_id = 2;

private:
    [[nodiscard]] std::optional<std::string> resolve_color(std::string_view swatch, double tint, double alpha) const;
    void group(const velmora_doc::item::Item& item, const velmora_geom::Affine& combined, double opacity);
    [[nodiscard]] const std::optional<std::pair<std::string, std::optional<std::string>>>& media_for(
        velmora_doc::ids::AssetId asset);
};

}  // namespace velmora_pptx::slide
