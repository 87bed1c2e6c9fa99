// The page-layout services the zavedu, liquid and overrides modules share:
// parent references, page resizing with its placement rule, margin boxes and
// the objects following them, margins and columns of one page, liquid-layout
// adaptation, and the page an item stands on. All of them work on an edit's
// working copy of the document and never fail unless they say so. Also the
// handlers and shared readers of the ruler guides, the flexible-layout
// containers and the articles.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"
#include "engine/params.hpp"
#include "doc/flex/flex.hpp"
#include "geom/affine.hpp"
#include "geom/rect.hpp"

namespace velmora_engine::cmd::zavedu {

// What a parent reference given by the user names: nothing given (none), no
// parent (a present but empty inner value) or a parent spread.
using ParentChoice = std::optional<std::optional<velmora_doc::ids::SpreadId>>;

// Resolves `value` (null when the key is missing) against the parent spreads:
// missing or neither null nor a string → not given; null, "[None]", an
// unknown name or a document without parents → no parent; else the first
// parent whose prefix, or "{prefix}-{name}", equals the text.
[[nodiscard]] ParentChoice parent_ref(const velmora_doc::SpreadList& parents, const base::json::Value* value);

// The index over the document pages of the page under the horizontal centre
// of a top-level item of a document spread; none for anything else.
[[nodiscard]] std::optional<std::uint64_t> page_of_item(const Document& doc, ItemId id);

// Resizes the listed document pages (1-based; numbers past the last page are
// skipped) one after the other: each takes the given width and height (at
// least 1 point), its spread's pages are placed again, the items on the
// pages that moved follow them, the page's own items keep their place
// relative to the reference point `anchor` (0–8) and the page's liquid rule
// re-fits them.
void resize_pages_from(Document& doc, std::span<const std::uint64_t> pages, std::optional<double> width,
                       std::optional<double> height, std::uint32_t anchor);

// One page's margin rectangle in its spread's coordinates.
struct MarginBox {
    velmora_doc::edit::SpreadRef spread;
    velmora_doc::ids::PageId page = 0;
    velmora_geom::Rect rect;
};

// The margin box of every page: document spreads, then parent spreads.
[[nodiscard]] std::vector<MarginBox> margin_boxes(const Document& doc);
// Maps the items of every page whose margin box changed since `before` from
// the old box onto the new one.
void adjust_zavedu(Document& doc, std::span<const MarginBox> before);

// The page of a parent spread that serves a document page: its only page, or
// of two or more the last for a right page and the first otherwise; none
// for a spread without pages.
[[nodiscard]] std::optional<std::size_t> served_parent_page(const velmora_doc::page::Spread& parent,
                                                            const velmora_doc::page::Page& page);

// Maps a top-level item's outline on its spread by `m`: a group takes `m`
// after its transform; any other item keeps its transform and has its
// outline reshaped (a placed graphic moves with the frame and is fitted again
// by its own fitting rule). An item whose transform can't be inverted stays.
void map_outline(velmora_doc::item::Item& item, const velmora_geom::Affine& m);

// Sets a page's margins, column count and gutter from the parameters'
// "margins", "columns" and "gutter"; values that don't read are ignored.
void set_margins_columns(velmora_doc::page::Page& page, const base::json::Value& params);

}  // namespace velmora_engine::cmd::zavedu

namespace velmora_engine::cmd::liquid {

// The page rule under "rule" ("off" when missing); any other value fails
// with the invalid parameters of `command`.
[[nodiscard]] std::expected<velmora_doc::page::LiquidRule, EngineError> rule_param(const base::json::Value& params,
                                                                                   std::string_view command);

// Re-fits the items of page `page` of a spread, which already has its new
// size and place, from `previous` (the area whose content is mapped onto the
// page) by the page's liquid rule. Does nothing for a missing spread or
// page, a rule that is off or leads nowhere, or an unchanged rectangle.
void apply(Document& doc, const velmora_doc::edit::SpreadRef& spread, std::size_t page,
           const velmora_geom::Rect& previous);

}  // namespace velmora_engine::cmd::liquid

namespace velmora_engine::cmd::zavedu {

// --- handlers ------------------------------------------------------------------

// Pages, spreads, parents and sections (zavedu.cpp).
Result pages_insert(Session& session, const base::json::Value& params);
Result pages_delete(Session& session, const base::json::Value& params);
Result pages_move(Session& session, const base::json::Value& params);
Result pages_to_spread(Session& session, const base::json::Value& params);
Result spread_shuffle(Session& session, const base::json::Value& params);
Result rotate_spread_view(Session& session, const base::json::Value& params);
Result select_page(Session& session, const base::json::Value& params);
Result apply_parent(Session& session, const base::json::Value& params);
Result parents_new(Session& session, const base::json::Value& params);
Result parents_edit(Session& session, const base::json::Value& params);
Result section(Session& session, const base::json::Value& params);
Result duplicate_spread(Session& session, const base::json::Value& params);

// Layers (zavedu_layers.cpp).
Result layer_new(Session& session, const base::json::Value& params);
Result layer_set(Session& session, const base::json::Value& params);
Result layer_move(Session& session, const base::json::Value& params);
Result layer_delete(Session& session, const base::json::Value& params);
Result layer_merge(Session& session, const base::json::Value& params);
Result layer_delete_unused(Session& session, const base::json::Value& params);
Result layer_others(Session& session, const base::json::Value& params);
Result layer_select_items(Session& session, const base::json::Value& params);
Result layer_activate(Session& session, const base::json::Value& params);

// Page size, options, margins and columns, document setup (zavedu_geometry.cpp).
Result page_size(Session& session, const base::json::Value& params);
Result page_options(Session& session, const base::json::Value& params);
Result margins_and_columns(Session& session, const base::json::Value& params);
Result document_setup(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::zavedu

namespace velmora_engine::cmd::liquid {

Result page_rule(Session& session, const base::json::Value& params);
Result object_rule(Session& session, const base::json::Value& params);
Result guide_liquid(Session& session, const base::json::Value& params);
Result create_alternate(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::liquid

namespace velmora_engine::cmd::overrides {

Result override_parent_items(Session& session, const base::json::Value& params);
Result remove_overrides(Session& session, const base::json::Value& params);
Result detach_all(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::zavedu

namespace velmora_engine::cmd::guides {

// --- parameter readers (every error is an invalid-parameters error of `command`) ---

// The number under `key`: none when absent (or the parameters are no
// object); any present value that is not a finite number fails with
// "`{key}` must be a finite number".
[[nodiscard]] std::expected<std::optional<double>, EngineError> finite_number(const base::json::Value& params,
                                                                              std::string_view key,
                                                                              std::string_view command);
// The page index under "page": none when absent; anything but a non-negative
// integer written without fraction or exponent fails.
[[nodiscard]] std::expected<std::optional<std::size_t>, EngineError> optional_usize(const base::json::Value& params,
                                                                                    std::string_view command);

// One guide: its spread, the page's index in the spread and the guide's index
// in the page's list.
struct GuideRef {
    SpreadRef spread;
    std::size_t page = 0;
    std::size_t index = 0;
};
// "page" and "index" (both required), then "spread" (the first document spread when absent).
[[nodiscard]] std::expected<GuideRef, EngineError> guide_ref(const base::json::Value& params,
                                                             std::string_view command);
// Fails with "no such guide" or "the guide or its layer is locked or hidden".
[[nodiscard]] std::expected<void, EngineError> check_editable(const Document& doc, const GuideRef& ref,
                                                              std::string_view command);

// --- guide grids ---------------------------------------------------------------

inline constexpr std::uint64_t kMostDivisions = 1000;
inline constexpr double kWidestGutter = 1000000.0;
inline constexpr std::uint64_t kMostGridGuides = 10000;

// Rows or columns under `key`: 0 when absent, at most kMostDivisions.
[[nodiscard]] std::expected<std::uint64_t, EngineError> guide_divisions(const base::json::Value& params,
                                                                        std::string_view key);
// A gutter under `key`: 12 when absent, 0 to kWidestGutter points.
[[nodiscard]] std::expected<double, EngineError> guide_gutter(const base::json::Value& params, std::string_view key);
// How many guides one run of `n` divisions makes: none for 0 or 1, else
// n − 1, doubled when there is a gutter.
[[nodiscard]] std::expected<std::uint64_t, EngineError> guide_count(std::uint64_t n, double gutter);
// The guide positions dividing [a, b] into `n` equal cells `gutter` apart:
// the two sides of every gutter, or the cell borders without one; the outer
// edges get none.
[[nodiscard]] std::expected<std::vector<double>, EngineError> grid_positions(std::uint64_t n, double a, double b,
                                                                             double gutter);

// --- handlers --------------------------------------------------------------------

Result add(Session& session, const base::json::Value& params);
Result move_guide(Session& session, const base::json::Value& params);
Result delete_(Session& session, const base::json::Value& params);
Result delete_all(Session& session, const base::json::Value& params);
Result list(Session& session, const base::json::Value& params);
Result create_guides(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::guides

namespace velmora_engine::cmd::flex {

// The layout that keeps objects of these rectangles (in order) where they
// are as far as it can: a row or column with its mean gap and the common
// alignment across, or else a wrapping row.
[[nodiscard]] velmora_doc::flex::FlexZavedu detect(std::span<const velmora_geom::Rect> rects);

Result add(Session& session, const base::json::Value& params);
Result convert(Session& session, const base::json::Value& params);
Result set(Session& session, const base::json::Value& params);
Result remove(Session& session, const base::json::Value& params);
Result reorder(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::flex

namespace velmora_engine::cmd::articles {

Result list(Session& session, const base::json::Value& params);
Result new_article(Session& session, const base::json::Value& params);
Result add(Session& session, const base::json::Value& params);
Result remove(Session& session, const base::json::Value& params);
Result options(Session& session, const base::json::Value& params);
Result delete_(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::articles
