// The style module's shared operations: finding styles by name, the colour
// parameters every colour command reads, the hidden swatches that hold
// colours applied without a swatch of their own, colouring items, and
// sampling the pixels of placed images. The command table and the style
// handlers are in style.cpp; the colour operations and handlers in
// style_color.cpp.
//
// Styles are known by name alone: names compare as exact byte strings and a
// lookup takes the first style of that name in list order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "color/color.hpp"
#include "color/gradient.hpp"
#include "doc/style/chain.hpp"
#include "doc/document/edit.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"
#include "geom/affine.hpp"
#include "geom/point.hpp"

namespace velmora_doc::styles {
struct Styles;
}
namespace velmora_doc::attrs {
struct ParaAttrs;
}

namespace velmora_engine::cmd::style {

// --- styles by name ------------------------------------------------------------

// The first style of the list whose name is exactly `name`, or null. Serves
// every style kind (paragraph, character, object, cell and table styles).
template <class S>
[[nodiscard]] const S* find_style(std::span<const S> list, std::string_view name) {
    return velmora_doc::styles::first_named(list, name);
}
template <class S>
[[nodiscard]] const S* find_style(const base::SharedList<S>& list, std::string_view name) {
    return velmora_doc::styles::first_named(list, name);
}

// {"cell", "character", "object", "paragraph", "table"}: the names of every
// style of each kind in list order, built-in names included.
[[nodiscard]] base::json::Value style_names(const velmora_doc::styles::Styles& styles);

// --- colour parameters and unnamed colours ----------------------------------------

// A colour parameter: "#rrggbb" text (and the other texts Color::from_hex
// reads); [r, g, b] as 0..1, or 0..255 when any of the three exceeds 1;
// {c, m, y, k} in percent; or a colour in its own tagged JSON form {model, …}
// with components 0..1. The error is empty when the value is no colour (or
// does not fit a 32-bit float) and names the component otherwise, when one
// is outside its form's range (0..255, 0..100, 0..1): a colour never enters a
// document outside the range it can be drawn and written in.
[[nodiscard]] std::expected<velmora_color::Color, std::string> read_color(const base::json::Value& value);
// The same, without the reason.
[[nodiscard]] std::optional<velmora_color::Color> parse_color(const base::json::Value& value);

// The name a colour's value gives it: "C={} M={} Y={} K={}" (percent, whole
// numbers) for CMYK, "R={} G={} B={}" (0..255 of the display colour) for RGB
// and gray.
[[nodiscard]] std::string value_name(const velmora_color::Color& color);

// The name of the first process colour swatch holding exactly this colour;
// without one, a new hidden unnamed swatch appended under the colour's value
// name (made unique). Runs on the document copy of an edit.
std::string color_swatch(Document& doc, const velmora_color::Color& color);
// Brings into `doc` the swatches (tints with their bases) and the paragraph,
// character and object styles (with their based-on chains and the swatches
// they name) that the items and texts taken from `source` name and `doc`
// lacks. Where `doc` has a different definition under one of the names, its
// own is kept: those come back as (kind, name), kind "swatch",
// "paragraphStyle", "characterStyle" or "objectStyle".
std::vector<std::pair<std::string, std::string>> adopt_named(Document& doc, const Document& source,
                                                             std::span<const velmora_doc::item::Item* const> items,
                                                             std::span<const velmora_doc::story::Story* const> stories);

// Whether a page item, a text, a style, a tint swatch or the ink settings name
// the swatch (colour groups are not uses).
[[nodiscard]] bool swatch_in_use(const Document& doc, std::string_view name);

// Sets the fill (or, with `stroke`, the stroke) of every listed item to the
// swatch at tint 1; ids naming no item are skipped.
void color_items(Document& doc, std::span<const ItemId> ids, std::string_view swatch, bool stroke);

// --- sampling placed images ------------------------------------------------------

// Groups are searched this many levels deep at most.
inline constexpr std::size_t kMaxSampleDepth = 64;

struct Sample {
    ItemId frame = 0;
    velmora_color::Color color;
};

// The colour of the image pixel under a spread point in one item (groups
// searched front member first), given the transform of what holds it; none
// where the item shows no opaque image pixel there.
[[nodiscard]] std::optional<Sample> sample_item(const Document& doc, const velmora_doc::item::Item& item,
                                                const velmora_geom::Affine& parent, std::size_t depth,
                                                velmora_geom::Point point);
// The frontmost image pixel under the point on a document or parent spread,
// items taken layer by layer from the first-listed layer, front to back;
// items on hidden layers are passed over.
[[nodiscard]] std::optional<Sample> image_color_at(const Document& doc, const velmora_doc::edit::SpreadRef& spread,
                                                   velmora_geom::Point point);

// --- following style names through a document ----------------------------------------

// The two kinds of style whose names texts carry.
enum class StyleKind : std::uint8_t { Paragraph, Character };

// Calls `visit` on every name field of the document, outside the style lists'
// own names and based-on links and outside the texts, that names a style of
// the kind: next styles, object and cell styles' paragraph styles, drop-cap,
// nested, nested-line and GREP styles of paragraph styles, the style set's
// default, footnote and endnote styles, contents entries, running headers
// and XML style mappings. Export tags are keyed by name and handled apart.
void visit_style_refs(Document& doc, StyleKind kind, const std::function<void(std::string&)>& visit);

// The character-style names of one paragraph-attribute record (drop-cap,
// nested, nested-line and GREP styles) that equal `from` become `to`.
void rename_char_refs(velmora_doc::attrs::ParaAttrs& para, std::string_view from, std::string_view to);

// Every use of the style name `from` of the kind becomes `to`: based-on
// links (a style named `to` that was based on `from` takes the parent of the
// first style named `from` instead), every field `visit_style_refs` visits,
// the export tag (moved to the new key unless that one has its own), and the
// paragraph and run formats of every text, each text's `rev` raised by one.
// Adds and removes no style.
void redirect_style_refs(Document& doc, StyleKind kind, std::string_view from, std::string_view to);

// Every style of the kind named `from` is named `to`; then every use follows
// (redirect_style_refs). Checks nothing: callers refuse names first.
void rename_style(Document& doc, StyleKind kind, std::string_view from, std::string_view to);

// Whether a new name for a style of the kind would be refused: empty, built
// in (begins with "["), or borne by a style of the kind already.
[[nodiscard]] bool refused_style_name(const velmora_doc::styles::Styles& styles, StyleKind kind, std::string_view name);

// --- renaming a swatch throughout the document ---------------------------------------

// Texts nested deeper than this below a document's story stop a rename.
inline constexpr std::size_t kMaxSwatchStoryDepth = 32;

// The paints of the item, and of every item inside it when it is a group,
// that name `old_name` take `new_name`; the members on the way are copied.
void rename_in(velmora_doc::item::Item& item, std::string_view old_name, std::string_view new_name);
// Every swatch reference of a text and of the texts nested in it (table
// cells, footnotes, endnotes) that names `old_name` takes `new_name`: run and
// paragraph colours, table options and cell fills and strokes, and the
// objects anchored in the text. Answers whether anything changed (the
// story's `rev` then rises by one); fails for texts nested deeper than
// kMaxSwatchStoryDepth below depth 0.
std::expected<bool, EngineError> rename_in_story(velmora_doc::story::Story& story, std::string_view old_name,
                                                 std::string_view new_name, std::size_t depth);

// The JSON of a gradient as the gradient commands answer it: {"swatch",
// "kind", "stops": [{"location", "color": "#rrggbb", "opacity", "midpoint"}]}.
[[nodiscard]] base::json::Value gradient_json(std::string_view swatch,
                                              const velmora_color::gradient::Gradient& gradient);

// --- handlers ------------------------------------------------------------------------

// "style.paragraph.apply" and "style.character.apply".
Result apply_para(Session& session, const base::json::Value& params);
Result apply_char(Session& session, const base::json::Value& params);
// "style.list".
Result list_styles(Session& session, const base::json::Value& params);
// "object.color".
Result apply_color(Session& session, const base::json::Value& params);
// "color.sample".
Result sample_color(Session& session, const base::json::Value& params);

// "style.paragraph.delete" and "style.character.delete".
Result delete_para(Session& session, const base::json::Value& params);
Result delete_char(Session& session, const base::json::Value& params);
// "style.paragraph.create" and "style.paragraph.edit".
Result create_para(Session& session, const base::json::Value& params);
Result edit_para(Session& session, const base::json::Value& params);
// "style.character.create" and "style.character.edit".
Result create_char(Session& session, const base::json::Value& params);
Result edit_char(Session& session, const base::json::Value& params);
// "style.group".
Result group_styles(Session& session, const base::json::Value& params);
// "style.object.apply" and "style.object.create".
Result apply_object(Session& session, const base::json::Value& params);
Result create_object(Session& session, const base::json::Value& params);
// "style.exportTag", "style.compositeFont.list" and "style.compositeFont.set".
Result export_tag(Session& session, const base::json::Value& params);
Result list_composite_fonts(Session& session, const base::json::Value& params);
Result set_composite_font(Session& session, const base::json::Value& params);

// "swatch.create", "swatch.addToSwatches", "swatch.addUnnamed", "swatch.delete".
Result create_swatch(Session& session, const base::json::Value& params);
Result add_to_swatches(Session& session, const base::json::Value& params);
Result add_unnamed(Session& session, const base::json::Value& params);
Result delete_swatch(Session& session, const base::json::Value& params);
// "swatch.newColorGroup", "swatch.moveToGroup", "swatch.ungroupColorGroup",
// "swatch.renameColorGroup".
Result new_color_group(Session& session, const base::json::Value& params);
Result move_to_group(Session& session, const base::json::Value& params);
Result ungroup_color_group(Session& session, const base::json::Value& params);
Result rename_color_group(Session& session, const base::json::Value& params);
// "ink.list" and "ink.options".
Result list_inks(Session& session, const base::json::Value& params);
Result ink_options(Session& session, const base::json::Value& params);
// "object.gradient".
Result apply_gradient(Session& session, const base::json::Value& params);
// "swatch.load" and "swatch.save".
Result load_swatches(Session& session, const base::json::Value& params);
Result save_swatches(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::style
