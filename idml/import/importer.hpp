// The state of one IDML import: the document under construction and the maps
// from IDML "Self" identifiers to the model's names and ids. `make` sets it up,
// `run` reads the spliced designmap children in a fixed order of passes (each
// reader relies only on the maps filled before it), `finish` turns it into a
// checked-ready document.
//
// Ids come from the importer's one counter in reading order: layers, stories,
// the ids of all parent spreads, then the pages (and items) of each parent
// spread, then each document spread with its pages (and items). The
// document's `next_id` receives the last one handed out.
//
// Reading never fails on content: an absent, unparsable or unknown value takes
// its default, and every number is read through `El::finite_num`, so no NaN or
// infinity reaches the document.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/shared.hpp"
#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/kinsoku.hpp"
#include "doc/attrs/para_attrs.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"
#include "doc/style/cell_style.hpp"
#include "doc/style/table_style.hpp"
#include "doc/item/frame_options.hpp"
#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "geom/affine.hpp"
#include "idml/error.hpp"
#include "idml/names.hpp"
#include "idml/xml.hpp"

namespace velmora_idml::import {

namespace ids = velmora_doc::ids;
namespace page = velmora_doc::page;
using xml::El;

// The bytes of a linked file, or nothing.
using LinkReader = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view path)>;

enum class RulerOrigin : std::uint8_t { Spread, Page, Spine };

// Margins and columns of a "MarginPreference".
struct MarginSetup {
    page::Margins margins;
    page::Columns columns;
    friend bool operator==(const MarginSetup&, const MarginSetup&) = default;
};

// One text frame's threading as IDML records it ("n" where absent).
struct FrameLink {
    ids::ItemId frame = 0;
    std::string parent_story;
    std::string previous;
    std::string next;
};

// An index topic as page references name it.
struct IndexTopic {
    std::vector<std::string> path;
    std::vector<std::string> sort;
};

struct StoryBuilder;

// Where a spread's pages put the model's spread origin.
struct SpreadGeometry {
    // The pages' boxes in IDML spread coordinates: x0, y0, x1, y1.
    std::vector<std::array<double, 4>> pages;
    // The smallest left and top edges; (0, 0) without pages.
    double origin_x = 0.0;
    double origin_y = 0.0;
    // The smallest page offset from the origin above 0.000001; 0 without
    // facing pages.
    double spine = 0.0;
    // From IDML spread coordinates to the model's: (1, 0, 0, 1, −Ox, −Oy).
    [[nodiscard]] velmora_geom::Affine to_model() const {
        return velmora_geom::Affine::from_coeffs(1, 0, 0, 1, -origin_x, -origin_y);
    }
};

struct Importer {
    velmora_doc::DocSettings settings;
    std::optional<MarginSetup> default_margins;
    std::vector<velmora_color::swatch::Swatch> swatches;
    // Swatch "Self" → swatch name.
    std::unordered_map<std::string, std::string> swatch_names;
    std::vector<velmora_doc::ColorGroup> color_groups;
    std::vector<velmora_doc::Condition> conditions;
    velmora_doc::InkManager inks;
    std::vector<velmora_doc::item::StrokeStyleDef> stroke_styles;
    velmora_doc::styles::Styles styles;
    std::vector<velmora_doc::NumberedList> lists;
    std::vector<velmora_doc::Layer> layers;
    // Layer "Self" → id.
    std::unordered_map<std::string, ids::LayerId> layer_map;
    std::map<ids::StoryId, velmora_doc::story::Story> stories;
    // Story "Self" → id.
    std::unordered_map<std::string, ids::StoryId> story_map;
    std::vector<page::Spread> parents;
    // MasterSpread "Self" → id.
    std::unordered_map<std::string, ids::SpreadId> parent_map;
    std::vector<page::Spread> spreads;
    // Document Page "Self" → page index (from 0 over the document spreads).
    std::unordered_map<std::string, std::uint64_t> page_index_map;
    // Page item "Self" → id.
    std::unordered_map<std::string, ids::ItemId> item_map;
    velmora_doc::AssetMap assets;
    std::vector<FrameLink> frame_links;
    std::vector<page::Section> sections;
    velmora_doc::notes::FootnoteOptions footnote_options;
    std::vector<velmora_doc::xref::XrefFormat> xref_formats;
    std::optional<velmora_doc::Toc> toc;
    LinkReader link_reader;
    // Colour "Self" → colour, for colours that get a swatch only when used.
    std::unordered_map<std::string, velmora_color::Color> unnamed_colors;
    // Gradient "Self" → its swatch, named when first used.
    std::unordered_map<std::string, velmora_color::swatch::Swatch> unnamed_gradients;
    // Condition "Self" → condition name.
    std::unordered_map<std::string, std::string> condition_map;
    // Paragraph and character style "Self" → model style name.
    std::unordered_map<std::string, std::string> para_style_map;
    std::unordered_map<std::string, std::string> char_style_map;
    // Kinsoku table "Self" → set.
    std::unordered_map<std::string, velmora_doc::cjk::Kinsoku> kinsoku_tables;
    // Object style "Self" → model style name, and → a copy of its element
    // (for the attribute fallback of items).
    std::unordered_map<std::string, std::string> object_style_map;
    std::unordered_map<std::string, El> object_style_elements;
    // Cell and table style "Self" → model style name.
    std::unordered_map<std::string, std::string> cell_style_map;
    std::unordered_map<std::string, std::string> table_style_map;
    // Text destination "Self" → anchor id.
    std::unordered_map<std::string, std::uint64_t> destination_map;
    // Cross-reference source "Self" → story id and position among its cross-references.
    std::unordered_map<std::string, std::pair<ids::StoryId, std::uint64_t>> xref_source_map;
    // Hyperlink text source "Self" → its range of a document story; the
    // sources met in notes and table cells, which no hyperlink can name.
    std::unordered_map<std::string, velmora_doc::hyperlink::TextSource> link_source_map;
    std::set<std::string> nested_link_sources;
    std::vector<velmora_doc::Hyperlink> hyperlinks;
    // Linked files the link reader could not find, each named once in `warnings`.
    std::set<std::string> missing_links;
    // Cross-reference format "Self" → format name.
    std::unordered_map<std::string, std::string> xref_format_map;
    // Topic "Self" → topic.
    std::unordered_map<std::string, IndexTopic> topic_map;
    // See and see-also references of index topics, placed once stories are read.
    std::vector<velmora_doc::index::IndexRef> pending_index_refs;
    // (link path, page) → the asset read through the link reader.
    std::map<std::pair<std::string, std::uint32_t>, ids::AssetId> linked_assets;
    std::uint64_t id_counter = 0;
    // Levels of stories open while reading: 1 inside a document story, 2
    // inside a note or cell of one, ...
    std::size_t story_depth = 0;
    bool japanese_composer = false;
    RulerOrigin ruler_origin = RulerOrigin::Spread;
    // What the reading changed to keep the document drawable, for the user.
    std::vector<std::string> warnings;
    // `n` brought within [low, high]; a number moved is said once in
    // `warnings` as "{what} {n} was set to {kept}".
    double kept_in_range(std::string_view what, double n, double low, double high);

    // A fresh importer: the locked default swatches and their four reserved
    // names, the default styles without paragraph based-on links, the starting
    // settings, the default footnote options and cross-reference formats.
    [[nodiscard]] static Importer make(LinkReader link_reader);

    // The next id of the one counter.
    ids::ItemId take_id() { return ++id_counter; }

    // Reads the spliced children of the designmap's root, in passes; stops
    // early when asked to (base::cancel::ending). Each story and spread read
    // is a step of `built` (steps done, steps in all), when set.
    void run(std::span<const El> children,
             const std::function<void(std::size_t, std::size_t)>& built = {});
    // The document; fails only without document spreads ("document has no
    // spreads"). `root_attrs` are the designmap root's attributes (its "Name"
    // gives the title).
    [[nodiscard]] std::expected<velmora_doc::Document, IdmlError> finish(
        std::span<const std::pair<std::string, std::string>> root_attrs) &&;

    // --- document preferences, layers, sections, threads ---

    void preference(const El& el);
    void layer(const El& el);
    void default_layer();
    void section(const El& el);
    void finish_sections();
    // Gives every story with text frames its frames in thread order.
    void link_threads();
    // The story shown by the text frame (or text on a path) of this id: the
    // document spreads first, then the parent spreads.
    [[nodiscard]] std::optional<ids::StoryId> frame_story(ids::ItemId id) const;

    // --- spreads and pages ---

    // A spread or parent spread whose id the caller took.
    [[nodiscard]] page::Spread spread(const El& el, ids::SpreadId id, bool parent);
    // The guides among a page's children; `left` and `top` are the page's
    // edges in model spread coordinates, `spine` the spread's spine offset.
    [[nodiscard]] std::vector<page::Guide> guides_of(const El& page_el, double left, double top, double spine) const;
    // Whether an item of that id lies on a parent spread read so far, at any
    // depth of grouping.
    [[nodiscard]] bool is_parent_item(ids::ItemId id) const;
    // --- colours ---

    // Colours, tints, stroke styles, inks, gradients and colour groups.
    void graphics(std::span<const El> children);
    // The swatch name of an IDML colour reference; "[None]" for one that names
    // nothing. May add a swatch for an unnamed colour or gradient.
    [[nodiscard]] std::string swatch_ref(std::string_view ref);

    // --- styles ---

    // Conditions, numbered lists and the five kinds of named styles.
    void styles_pass(std::span<const El> children);
    // The based-on name of a paragraph (`paragraph`) or character style element.
    [[nodiscard]] std::optional<std::string> based_on(const El& el, bool paragraph) const;
    // The object-style elements an item falls back on, nearest first, ending
    // with the "[None]" object style when the package defines it.
    [[nodiscard]] std::vector<const El*> object_style_chain(const El& item_el) const;
    // The item's own attribute, else that of the first style of its chain
    // that has it.
    [[nodiscard]] std::optional<std::string_view> attr_or_style(const El& item_el, std::string_view name) const;
    [[nodiscard]] std::string table_style_ref(std::string_view ref) const;
    [[nodiscard]] std::string cell_style_ref(std::string_view ref) const;

    // --- long documents and CJK composition ---

    // Composite fonts, kinsoku and mojikumi tables.
    void cjk_pass(std::span<const El> children);
    // The first footnote option element, replacing the footnote options.
    void footnote_pass(std::span<const El> children);
    // Cross-reference formats, replacing built-in ones of the same name.
    void xref_format_pass(std::span<const El> children);
    // The topic tree of the first index, and its see and see-also references.
    void index_pass(std::span<const El> children);
    // The table of contents of the first TOC style that a story applies.
    void toc_pass(std::span<const El> children);
    // The topics' references at the start of the first story with text.
    void place_topic_xrefs();
    // Cross-reference targets from hyperlinks whose source is a cross-reference.
    // An anchored object's settings: its object style's with its own
    // attributes over them; none when neither has any.
    [[nodiscard]] std::optional<El> anchor_setting_of(const El& item_el) const;
    void hyperlink_pass(std::span<const El> children);
    // The document's hyperlinks (web, mail and page destinations, from text
    // or page items), once pages and items have their ids.
    void link_pass(std::span<const El> children);

    // --- item appearance ---

    // The stroke an element's attributes describe; with `fallback`, each
    // attribute the element lacks comes from its object styles.
    [[nodiscard]] velmora_doc::item::Stroke stroke_from(const El& el, bool fallback);
    // Fill, stroke, gradients and corners (not for groups), transparency and
    // text wrap of a page item.
    void appearance(const El& el, velmora_doc::item::Item& out);
    // A text frame's options from its own preferences and its object styles'.
    [[nodiscard]] velmora_doc::item::TextFrameOptions frame_options(const El& el);

    // --- tables ---

    // The sparse stroke under a property prefix ("TopEdge", "TopBorder", ...).
    [[nodiscard]] velmora_doc::styles::CellStrokeAttrs cell_stroke_attrs(const El& el, std::string_view prefix);
    [[nodiscard]] velmora_doc::styles::EdgeAttrs edge_stroke_attrs(const El& el,
                                                                  const std::array<std::string_view, 4>& prefixes);
    // Alternating fills and strokes of the axis "Row" or "Column".
    [[nodiscard]] velmora_doc::styles::AltFillsAttrs alt_fill_attrs(const El& el, std::string_view axis);
    [[nodiscard]] velmora_doc::styles::AltStrokesAttrs alt_stroke_attrs(const El& el, std::string_view axis);
    // A "Table" element; none when its grid is too large to hold.
    [[nodiscard]] std::optional<velmora_doc::table::Table> table(const El& el);

    // --- attributes ---

    // The character and paragraph attributes an element sets itself.
    [[nodiscard]] velmora_doc::attrs::CharAttrs char_attrs(const El& el);
    [[nodiscard]] velmora_doc::attrs::ParaAttrs para_attrs(const El& el);
    // A rule above or below a paragraph, by its property prefix.
    [[nodiscard]] std::optional<velmora_doc::attrs::Rule> rule(const El& el, std::string_view prefix);
    // Model style names of IDML style references.
    [[nodiscard]] std::string para_style_ref(std::string_view ref) const;
    [[nodiscard]] std::string char_style_ref(std::string_view ref) const;

    // --- stories ---

    [[nodiscard]] velmora_doc::story::Story story_with_para(ids::StoryId id, const El& el,
                                                            const velmora_doc::story::ParaFormat& para);
    // A note's story: id 0, the default paragraph format.
    [[nodiscard]] velmora_doc::story::Story story(const El& el);
    void walk_story(const El& el, StoryBuilder& b, const velmora_doc::story::ParaFormat& para,
                    const velmora_doc::attrs::CharAttrs& base, const velmora_doc::story::CharFormat& format,
                    std::optional<std::string_view> break_kind, std::size_t depth);
    [[nodiscard]] velmora_doc::story::CharFormat range_format(const El& el, const velmora_doc::attrs::CharAttrs& base);

    // --- placed graphics ---

    // The graphic of a frame's placed-graphic element, its asset made or shared.
    [[nodiscard]] velmora_doc::item::Graphic placed_graphic(const El& frame, const El& graphic);

    // The pages' geometry of a spread element.
    [[nodiscard]] SpreadGeometry spread_geometry(const El& el) const;
    // A page item of a spread, in model spread coordinates through
    // `parent_xf`; none for an element that is no item.
    [[nodiscard]] std::optional<base::Shared<velmora_doc::item::Item>> item(const El& el,
                                                                         const velmora_geom::Affine& parent_xf,
                                                                         std::size_t depth = 0);
};

// The view-box size of an SVG whose root declares no absolute width and height.
[[nodiscard]] std::optional<std::pair<double, double>> svg_viewbox_size(std::span<const std::uint8_t> bytes);

// The tint of an IDML percentage: below 0 or not a number 1.0, else
// min(value ÷ 100, 1).
[[nodiscard]] float tint_rule(std::optional<double> value);
// A whole text parsed as a finite decimal number, untrimmed.
[[nodiscard]] std::optional<double> finite_number(std::string_view text);
// A style reference mapped to a model name: the map's entry for the text,
// else the text without its leading prefixes, unescaped, through the table.
[[nodiscard]] std::string style_ref_in(const std::unordered_map<std::string, std::string>& map,
                                       std::string_view prefix, names::StyleTable table, std::string_view ref);

// Four edge strokes as one stroke, when all four set every attribute alike.
[[nodiscard]] std::optional<velmora_doc::table::CellStroke> uniform_cell_stroke(
    const velmora_doc::styles::EdgeAttrs& edges);
// Text-frame options from preference elements, highest priority first: for
// each property the first element that has it decides.
[[nodiscard]] velmora_doc::item::TextFrameOptions text_frame_options(std::span<const El* const> prefs);
// A number property by the same first-holder rule; none when absent,
// unparsable or not finite.
[[nodiscard]] std::optional<double> prefs_num(std::span<const El* const> prefs, std::string_view name);

// The margins and columns of a "MarginPreference" element.
[[nodiscard]] MarginSetup margins_of(const El& el);

// Every number of a white-space-separated list; tokens that are not numbers,
// and NaN and infinities, are skipped.
[[nodiscard]] std::vector<double> number_list(std::string_view text);
// The tokens of a text between runs of Unicode white space.
[[nodiscard]] std::vector<std::string_view> split_white_space(std::string_view text);

// Whether the paragraph style of that name hands down a drop-cap character
// style along its based-on chain.
[[nodiscard]] bool inherits_drop_cap_style(const velmora_doc::styles::Styles& styles,
                                           const std::optional<std::string>& name);
// Paragraph styles with nested styles but no drop-cap style of their own that
// would inherit one get "[None]".
void clear_inherited_drop_cap_styles(velmora_doc::styles::Styles& styles);
// The same for the paragraphs of a story, its table cells and notes, down to
// depth 32.
void clear_story_drop_cap_styles(const velmora_doc::styles::Styles& styles, velmora_doc::story::Story& story,
                                 int depth);

}  // namespace velmora_idml::import
