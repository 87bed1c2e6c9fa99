/*
 * Typesets LaTeX as SVG and either returns it or puts it in the document as a graphic. An
 * insertion checks its parameters and then takes one of three ways: it replaces the content of a
 * given item, anchors the graphic inline at the text caret, or places a frame on a spread. All
 * three build their graphic with the same helper, inside session.edit, so the new asset and the
 * item that shows it belong to one edit. The SVG command shares the parsing and typesetting but
 * never enters an edit.
 */
#include <algorithm>
#include <cmath>

#include "base/json/value.hpp"
#include "doc/document/assets.hpp"
#include "doc/document/errors.hpp"
#include "doc/story/story.hpp"
#include "engine/cmd/object/anchored.hpp"
#include "engine/cmd/place/mathexpr.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/math/math.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace velmora_engine::cmd::mathexpr {

using base::json::Object;
using base::json::Value;

// Adds the SVG to the document's assets and returns an item showing it, with its top-left corner
// at x, y. The item is not in the document yet; the caller must insert it, anchor it or take its
// parts. Call it inside an edit, because it takes ids and stores the asset even if making the item
// fails afterwards.
std::expected<velmora_doc::item::Item, EngineError> math_item(Document& doc, std::string_view latex, double size,
                                                              LayerId layer, double x, double y) {
    const ::velmora_engine::math::MathSvg typeset = ::velmora_engine::math::to_svg(latex, size);
    velmora_doc::Asset asset;
    asset.id = doc.take_id();
    asset.name = "math.svg";
    asset.mime = "image/svg+xml";
    // No link path is set, so the asset exists only in the document and links.update passes over
    // it.
    asset.bytes = velmora_doc::Bytes(std::vector<std::uint8_t>(typeset.svg.begin(), typeset.svg.end()));
    auto asset_id = velmora_doc::assets::insert_asset(doc.assets, std::move(asset));
    if (!asset_id) return std::unexpected(EngineError::from(asset_id.error()));
    // The frame fits the typeset size exactly: 40 by 15 placed at 36, 36 gives a rectangle from
    // 36, 36 to 76, 51.
    const velmora_geom::Rect rect{x, y, x + typeset.width, y + typeset.height};
    auto made = velmora_doc::item::Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                             velmora_geom::shapes::rectangle(rect));
    if (!made) return std::unexpected(EngineError::from(made.error()));
    velmora_doc::item::Graphic graphic;
    // Uses the id that insert_asset returned, not the one taken above, so the graphic refers to
    // whatever entry the asset list settled on.
    graphic.asset = *asset_id;
    graphic.size = {typeset.width, typeset.height};
    // Moves the graphic by the same x, y as the frame; without this it would stay at the origin
    // while the frame moved away.
    graphic.xf = velmora_geom::Affine::translate({x, y});
    made->content = std::move(graphic);
    made->name = "Math";
    // The LaTeX source is kept as the alternative text, and an edit overwrites it with the new
    // source.
    made->alt_text = std::string(latex);
    return std::move(*made);
}

namespace {

constexpr double kMathDefaultSize = 12.0;

// Success also proves that params is an object, which the callers rely on when they look up
// further members. An empty string passes here; the insertion tests for that itself.
std::expected<std::string, EngineError> mathexpr_latex(const Value& params, std::string_view command) {
    const Value* latex = params.is_object() ? params.find("latex") : nullptr;
    if (!latex || !latex->is_string()) return std::unexpected(bad(command, "`latex` required"));
    return latex->as_string();
}

// Orders the two ends, since a selection made backwards has its focus before its anchor, and
// limits both to the text. With 10 units of text, anchor 14 and focus 6 give 6 and 10.
std::pair<std::size_t, std::size_t> mathexpr_range(const velmora_doc::story::Story& story, const TextSel& sel) {
    const std::size_t length = story.text.size();
    return {static_cast<std::size_t>(std::min<std::uint64_t>(std::min(sel.anchor, sel.focus), length)),
            static_cast<std::size_t>(std::min<std::uint64_t>(std::max(sel.anchor, sel.focus), length))};
}

// Replaces the outline, content and alternative text of an existing item, which keeps its id,
// layer, name and transform. The size is not read from the old item: a call that gives none sets
// the expression at the default.
Result mathexpr_edit(Session& session, ItemId id, const std::string& latex, double size, LayerId layer) {
    return session.edit([&](Document& doc, Selection&) -> std::expected<Value, EngineError> {
        const velmora_doc::item::Item* found = doc.item(id);
        if (!found) return std::unexpected(bad("math.insert", "no such object"));
        // The new outline starts at the old one's top-left corner in the
        // item's own coordinates: the item keeps its transform, so the corner
        // stays where it was on the page.
        velmora_geom::Rect box = found->bounds();
        // A group, or an item whose path has no bounds, falls back to the bounds of the whole
        // item.
        if (!found->is_group()) {
            if (const auto own = found->path.bounds()) box = *own;
        }
        // Only the path and the content of this temporary item are used, so its own id and layer
        // never reach the document.
        auto made = math_item(doc, latex, size, layer, box.x0, box.y0);
        if (!made) return std::unexpected(made.error());
        // Looked up again for writing, because math_item has changed the document since `found`
        // was fetched.
        velmora_doc::item::Item* item = doc.item_mut(id);
        if (!item) return std::unexpected(bad("math.insert", "no such object"));
        if (auto set = item->set_path(made->path); !set) return std::unexpected(EngineError::from(set.error()));
        item->content = std::move(made->content);
        item->alt_text = latex;
        Object out;
        out.insert_or_assign("id", Value(id));
        return Value(std::move(out));
    });
}

Result mathexpr_insert(Session& session, const Value& params) {
    constexpr std::string_view kName = "math.insert";
    auto latex = mathexpr_latex(params, kName);
    if (!latex) return std::unexpected(latex.error());
    // An expression of nothing but white space would make an empty frame.
    if (latex->find_first_not_of(" \t\r\n") == std::string::npos) return std::unexpected(bad(kName, "`latex` is empty"));
    // Out-of-range sizes are pulled in rather than refused: 1 becomes 2 and 1000 becomes 400.
    const double size = std::clamp(f64_or(params, "size", kMathDefaultSize), 2.0, 400.0);
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const LayerId layer = state->active_layer;
    // An id takes precedence over the caret, and x, y and spread are then ignored.
    if (const auto id = id_param(params, "id")) return mathexpr_edit(session, *id, *latex, size, layer);

    std::optional<TextSel> caret = state->selection.text;
    // A caret with a cell set is not used for inline placement; the expression becomes a frame on
    // the spread instead.
    if (caret && caret->cell) caret.reset();
    auto spread = spread_param(params, kName);
    if (!spread) return std::unexpected(spread.error());
    const Value* given_x = params.find("x");
    const Value* given_y = params.find("y");

    if (caret) {
        return session.edit([&](Document& doc, Selection& sel) -> std::expected<Value, EngineError> {
            // Built before the selected text is erased, so a failure here comes before any text is
            // removed. The given x and y play no part inline.
            auto made = math_item(doc, *latex, size, layer, 0.0, 0.0);
            if (!made) return std::unexpected(made.error());
            std::size_t at = static_cast<std::size_t>(std::min(caret->anchor, caret->focus));
            if (velmora_doc::story::Story* story = doc.story_mut(caret->story)) {
                const auto [lo, hi] = mathexpr_range(*story, *caret);
                // The expression replaces the selection: with 3 to 7 selected, four units go and
                // the item is anchored at 3. A bare caret has equal ends and erases nothing.
                story->erase(lo, hi);
                at = lo;
            }
            std::vector<velmora_doc::item::Item> items;
            items.push_back(std::move(*made));
            auto pos = anchored::anchor_items(doc, caret->story, at, std::move(items),
                                              velmora_doc::anchored::Inline{});
            if (!pos) return std::unexpected(pos.error());
            TextSel placed = *caret;
            // Collapses the selection to the position anchor_items returned, so the caret does not
            // keep pointing at erased text.
            placed.anchor = placed.focus = *pos;
            sel.text = placed;
            Object out;
            out.insert_or_assign("inline", Value(true));
            out.insert_or_assign("pos", Value(static_cast<std::uint64_t>(*pos)));
            return Value(std::move(out));
        });
    }

    return session.edit([&](Document& doc, Selection& sel) -> std::expected<Value, EngineError> {
        const velmora_doc::edit::SpreadRef where = spread->kind == SpreadRef::Kind::Doc
                                                       ? velmora_doc::edit::SpreadRef::doc(spread->index)
                                                       : velmora_doc::edit::SpreadRef::parent(spread->index);
        // The position is settled in steps: 36, 36 if the spread has no page, else the margin
        // corner of its first page, then x and y where given. Each overrides alone, so giving only
        // x keeps y at the margin.
        double x = 36.0;
        double y = 36.0;
        if (const velmora_doc::page::Spread* target = doc.spread(where); target && !target->pages.empty()) {
            const velmora_geom::Rect margins = target->pages.front().margin_rect();
            x = margins.x0;
            y = margins.y0;
        }
        if (given_x && given_x->is_number()) x = given_x->as_f64();
        if (given_y && given_y->is_number()) y = given_y->as_f64();
        auto made = math_item(doc, *latex, size, layer, x, y);
        if (!made) return std::unexpected(made.error());
        // Read now because the item is moved into the document on the next line, and the id is
        // still needed for the selection and the result.
        const ItemId id = made->id;
        auto placed = doc.insert_item(where, std::move(*made), std::nullopt);
        if (!placed) return std::unexpected(EngineError::from(placed.error()));
        // Clears the old selection, text caret included, so that only the new frame is selected.
        sel = Selection{};
        sel.items = {id};
        Object out;
        out.insert_or_assign("id", Value(id));
        return Value(std::move(out));
    });
}

Result mathexpr_svg(Session& session, const Value& params) {
    constexpr std::string_view kName = "math.svg";
    auto latex = mathexpr_latex(params, kName);
    if (!latex) return std::unexpected(latex.error());
    if (!session.active_doc()) return std::unexpected(EngineError::no_document());
    // The size is not clamped above, but a size that is zero, negative or not
    // finite would give an SVG without a drawable extent.
    const double size = f64_or(params, "size", kMathDefaultSize);
    if (!std::isfinite(size) || size <= 0.0) return std::unexpected(bad(kName, "`size` must be a positive number"));
    const ::velmora_engine::math::MathSvg typeset = ::velmora_engine::math::to_svg(*latex, size);
    // JSON has no infinity or NaN, so a measure that is not finite is returned as null.
    const auto number = [](double v) { return std::isfinite(v) ? Value(v) : Value(); };
    Object out;
    out.insert_or_assign("svg", Value(typeset.svg));
    out.insert_or_assign("width", number(typeset.width));
    out.insert_or_assign("height", number(typeset.height));
    return Value(std::move(out));
}

// math.svg changes nothing in the document, so its row has no record or undo flag, and no menu.
constexpr CommandSpec kMathexprSpecs[] = {
    {.name = "math.insert",
     .label = "Insert Math Expression…",
     .menu = menus::kMenuType,
     .params = "{latex, size?: points (12), x?, y?, spread?} — at the text insertion point (inline), else as a frame; or {id, latex} to edit one",
     .enabled = &cmd::has_doc,
     .run = &mathexpr_insert,
     .record = true,
     .undo = true},
    {.name = "math.svg",
     .label = "Math Expression SVG",
     .params = "{latex, size?} → {svg, width, height} — typeset without placing",
     .enabled = &cmd::has_doc,
     .run = &mathexpr_svg},
};

}  // namespace

std::span<const CommandSpec> specs() { return kMathexprSpecs; }

}  // namespace velmora_engine::cmd::mathexpr
