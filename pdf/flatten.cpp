/*
 * Replaces artwork with rendered PNG pictures in a copy of the document, leaving the original
 * unchanged, and counts the replacements. One pass flattens transparency, spread by spread: whole
 * pages when a parent spread holds transparency, otherwise object by object with everything
 * beneath. Another renders objects with effects alone on a transparent background, and a third
 * swaps placed PDF pages for pictures with chosen layers hidden. The rendering passes read from
 * the original and write to the copy, matching objects by id because positions in the copy can
 * shift. An object that cannot be rendered on its own is left as it was.
 */
#include "pdf/flatten.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "compose/view/cache.hpp"
#include "render/cache_compositions.hpp"
#include "doc/item/item.hpp"
#include "geom/shapes.hpp"
#include "render/pdf/pdf_page.hpp"
#include "render/renderer.hpp"

namespace velmora_pdf::flatten {

namespace {

using velmora_doc::Document;
using velmora_doc::item::Item;
using velmora_geom::Rect;

// A pixel count along one side: ceil(length × scale), 1 to 2^32 − 1.
std::uint64_t flat_side(double length, double scale) {
    const double pixels = std::ceil(length * scale);
    // The negated test also sends NaN to 1. The upper bound keeps the cast defined and lets the
    // product of two sides fit in 64 bits, which the callers' size checks depend on.
    if (!(pixels >= 1.0)) return 1;
    return static_cast<std::uint64_t>(std::min(pixels, 4294967295.0));
}

// A text frame whose story runs through two or more frames.
bool flat_threaded(const Document& doc, const Item& item) {
    const auto* text = std::get_if<velmora_doc::item::TextFrame>(&item.content);
    if (text == nullptr) return false;
    const velmora_doc::story::Story* story = doc.story(text->story);
    return story != nullptr && story->frames.size() >= 2;
}

// Looks only at the spread's top level; an item inside a group is not found.
std::optional<std::size_t> flat_position(const velmora_doc::page::Spread& spread, velmora_doc::ids::ItemId id) {
    for (std::size_t k = 0; k < spread.items.size(); ++k) {
        if (spread.items[k]->id == id) return k;
    }
    return std::nullopt;
}

// Stores a PNG as a new embedded asset; its id.
velmora_doc::ids::AssetId flat_store_png(Document& doc, std::vector<std::uint8_t> png, std::uint32_t width,
                                         std::uint32_t height, const std::function<std::string(std::uint64_t)>& name) {
    velmora_doc::Asset asset;
    // The id is taken before the name, since the callback may build the name from it.
    asset.id = doc.take_id();
    asset.name = name(asset.id);
    asset.mime = "image/png";
    asset.pixels = std::pair{width, height};
    asset.page = 0;
    asset.bytes = velmora_doc::Bytes(std::move(png));
    // Copied out because the asset is moved away on the next line.
    const auto id = asset.id;
    doc.assets.insert_or_assign(id, base::Shared<velmora_doc::Asset>(std::move(asset)));
    return id;
}

// A picture frame over `region` showing an asset of `pixels` through `xf`.
std::optional<Item> flat_frame(Document& doc, const Rect& region, velmora_doc::ids::AssetId asset,
                               std::array<double, 2> pixels, const velmora_geom::Affine& xf,
                               velmora_doc::ids::LayerId layer) {
    // The item is only made here, with a fresh id; putting it into a spread is the caller's task.
    // A failed make gives nullopt.
    auto made = Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                           velmora_geom::shapes::rectangle(region));
    if (!made) return std::nullopt;
    velmora_doc::item::Graphic graphic;
    graphic.asset = asset;
    graphic.size = pixels;
    graphic.xf = xf;
    graphic.fit_align = 4;
    // Automatic fitting is off so that xf alone decides where the pixels land.
    graphic.auto_fit = velmora_doc::item::Fitting::None;
    made->content = graphic;
    return std::move(*made);
}

// The flattening pass's picture: the image covers exactly its region.
std::optional<Item> flat_picture(Document& doc, const Rect& region, const velmora_render::Rendered& image,
                                 velmora_doc::ids::LayerId layer) {
    // Also guards the divisions by width and height below.
    if (image.width == 0 || image.height == 0) return std::nullopt;
    std::vector<std::uint8_t> png = image.to_png();
    if (png.empty()) return std::nullopt;
    const auto asset = flat_store_png(doc, std::move(png), image.width, image.height,
                                      [](std::uint64_t id) { return fmt::format("flattened-{}.png", id); });
    // The scale comes from the real pixel count, which was rounded up, and not from the
    // resolution. A region 100.5 wide rendered as 101 pixels gets about 0.995 per pixel.
    const double sx = region.width() / image.width;
    const double sy = region.height() / image.height;
    return flat_frame(doc, region, asset, {double(image.width), double(image.height)},
                      velmora_geom::Affine::from_coeffs(sx, 0, 0, sy, region.x0, region.y0), layer);
}

// Renders a region of spread `index` of `doc` into a bitmap of the given size.
std::optional<velmora_render::Rendered> flat_render(const Document& doc, velmora_render::Compositions& compositions,
                                                    std::size_t index, const Rect& region, std::uint64_t width,
                                                    std::uint64_t height, double scale, bool paper) {
    velmora_render::Renderer renderer;
    renderer.threads = velmora_render::default_threads();
    velmora_render::RenderOptions options = velmora_render::RenderOptions::page_default();
    options.pages = paper;
    const velmora_render::Placed placed{velmora_doc::edit::SpreadRef::doc(index), velmora_geom::Affine::identity()};
    // The region's corner is moved to the origin first and then scaled, so it falls on pixel (0,
    // 0).
    const velmora_geom::Affine view = velmora_geom::Affine::scale(scale) *
                                      velmora_geom::Affine::translate({-region.x0, -region.y0});
    velmora_render::Rendered out = renderer.render(doc, compositions, std::span(&placed, 1),
                                                   static_cast<std::uint32_t>(width),
                                                   static_cast<std::uint32_t>(height), view, options);
    // The requested size was narrowed to 32 bits for the renderer, and a bitmap of another size
    // would not match the placement, so it is refused.
    if (out.width != width || out.height != height) return std::nullopt;
    return out;
}

// Whether a page shows a parent spread that holds transparency.
bool flat_parent_transparent(const Document& doc, const velmora_doc::page::Page& page) {
    // A parent that is assigned but not shown does not count, and neither does a parent id that no
    // spread carries.
    if (!page.show_parent_items || !page.parent) return false;
    for (const auto& parent : doc.parents) {
        if (parent->id != *page.parent) continue;
        return std::any_of(parent->items.begin(), parent->items.end(),
                           [](const auto& item) { return item->involves_transparency(); });
    }
    return false;
}

}  // namespace

// How far the item's paint may reach beyond its bounds: the larger of shadow and glow, since they
// overlap, plus the stroke, plus extra. A shadow at distance 5 and size 10 reaches 22; with a
// stroke of 2 and an extra of 1 the margin is 25. Effects and stroke must be present, as both are
// read without a test.
double effect_margin(const Item& item, double extra) {
    const auto& fx = *item.effects;
    const double shadow = fx.drop_shadow.on ? std::abs(fx.drop_shadow.distance) + 1.6 * std::abs(fx.drop_shadow.size) + 1.0
                                            : 0.0;
    const double glow = fx.outer_glow.on ? 1.6 * std::abs(fx.outer_glow.size) + 1.0 : 0.0;
    const bool arrows = item.stroke->start != velmora_doc::item::Arrowhead::None ||
                        item.stroke->end != velmora_doc::item::Arrowhead::None;
    // Arrowheads stick out much further than the line: a weight of 2 counts as 11 with them.
    const double stroke = arrows ? std::max(item.stroke->weight, 0.5) * 5.5 : item.stroke->weight;
    const double margin = std::max(shadow, glow) + stroke + extra;
    // An infinite or NaN value anywhere in the sum leaves only extra, so the region stays usable.
    return std::isfinite(margin) ? margin : extra;
}

// The same margin is added on all four sides, whatever direction the shadow falls in.
Rect region_of(const Item& item, double extra) {
    const Rect b = item.bounds();
    const double m = effect_margin(item, extra);
    return {b.x0 - m, b.y0 - m, b.x1 + m, b.y1 + m};
}

// Tests the item's own settings and does not look into a group's members. A NaN feather counts as
// none.
bool rasterize_where(const Item& item) {
    const auto& fx = *item.effects;
    return item.knockout || fx.drop_shadow.on || fx.inner_shadow.on || fx.outer_glow.on || fx.inner_glow.on ||
           fx.bevel.on || fx.satin.on || fx.directional_feather.on || fx.feather > 0.0;
}

// The longer side at 300 pixels per inch, kept within 64 to 8000. A page of 612 by 792 points
// gives 3300; a size that is not finite gives 64.
std::uint32_t hidden_layer_pixels(double width, double height) {
    const double side = std::max(width, height) * 300.0 / 72.0;
    const double clamped = std::isfinite(side) ? std::clamp(side, 64.0, 8000.0) : 64.0;
    return static_cast<std::uint32_t>(std::llround(clamped));
}

// Geometry and rendering come from doc throughout, so a picture already placed in the copy is
// never rendered into a later one.
Passed flatten(const Document& doc, velmora_compose::cache::Cache& cache, double ppi) {
    const double s = ppi / 72.0;
    velmora_render::CacheCompositions compositions(cache);
    Passed out{doc, 0};
    Document& w = out.document;
    std::uint64_t pages_before = 0;
    for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
        const velmora_doc::page::Spread& spread = *doc.spreads[i];
        // The renderer counts pages across the whole document, so the running total has to advance
        // for each spread, before any continue can skip the rest.
        const std::uint64_t first_page = pages_before;
        pages_before += spread.pages.size();
        const auto ref = velmora_doc::edit::SpreadRef::doc(i);

        // Parent items are not in the spread's own list, so the object loop below cannot reach
        // them. One such page is enough to render the whole spread.
        const bool whole = std::any_of(spread.pages.begin(), spread.pages.end(),
                                       [&](const auto& page) { return flat_parent_transparent(doc, page); });
        if (whole) {
            std::vector<std::pair<Rect, velmora_render::Rendered>> rendered;
            velmora_render::Renderer renderer;
            renderer.threads = velmora_render::default_threads();
            for (std::size_t p = 0; p < spread.pages.size(); ++p) {
                const auto& page = spread.pages[p];
                auto image = renderer.render_page(doc, compositions, first_page + p, false, s,
                                                  velmora_render::RenderOptions::page_default());
                if (!image) continue;
                // The pages of a spread share one coordinate space, each starting at its own x and
                // at y 0.
                rendered.emplace_back(Rect{page.x, 0.0, page.x + page.width, page.height}, std::move(*image));
            }
            if (velmora_doc::page::Spread* target = w.spread_mut(ref)) {
                // The pictures replace every item; a text frame whose story
                // goes on in other frames stays, left out of the output, so
                // the text after it still starts where it did.
                target->items.remove_if([&](const base::Shared<Item>& item) { return !flat_threaded(w, *item); });
                target->items.for_each_mut([](base::Shared<Item>& kept) { kept.make_mut().nonprinting = true; });
                // The pictures already show the parent items, which would otherwise be drawn a
                // second time.
                for (auto& page : target->pages) page.show_parent_items = false;
            }
            const velmora_doc::ids::LayerId layer = w.layers->empty() ? 0 : w.layers->front().id;
            for (const auto& [region, image] : rendered) {
                if (auto picture = flat_picture(w, region, image, layer)) {
                    (void)w.insert_item(ref, std::move(*picture), std::nullopt);
                    ++out.count;
                }
            }
            // The page pictures include the spread's objects, so the loop over single objects must
            // not run as well.
            continue;
        }

        for (std::size_t k = 0; k < spread.items.size(); ++k) {
            const Item& item = *spread.items[k];
            // Hidden objects stay untouched in the copy.
            if (item.hidden || !item.involves_transparency()) continue;
            const Rect region = region_of(item, 1.0);
            const std::uint64_t width = flat_side(region.width(), s);
            const std::uint64_t height = flat_side(region.height(), s);
            // An object whose picture would be too large keeps its transparency; the rest of the
            // spread is still processed.
            if (width * height > kMaxFlattenPixels) continue;
            // The object over everything beneath it, down to the paper.
            Document beneath = doc;
            if (velmora_doc::page::Spread* cut = beneath.spread_mut(ref)) {
                // Objects 0 to k remain, so the picture shows the object blended with what lies
                // under it and nothing from above.
                cut->items.erase(cut->items.begin() + static_cast<std::ptrdiff_t>(k + 1), cut->items.end());
            }
            const auto image = flat_render(beneath, compositions, i, region, width, height, s, true);
            if (!image) continue;
            auto picture = flat_picture(w, region, *image, item.layer);
            if (!picture) continue;
            velmora_doc::page::Spread* target = w.spread_mut(ref);
            // The index k is valid only in the original. If a threaded frame at 0 gained a picture
            // at 1, the object that was at 1 is now at 2, so it is looked up by id.
            const auto at = target != nullptr ? flat_position(*target, item.id) : std::nullopt;
            if (!at) continue;
            // A frame in a longer story has to stay, or the text in its other frames would flow
            // differently. The picture goes directly above it and covers it; other objects are
            // replaced where they stand, which keeps the stacking order.
            if (flat_threaded(w, *target->items[*at])) {
                (void)w.insert_item(ref, std::move(*picture), *at + 1);
            } else {
                target->items[*at] = base::Shared<Item>(std::move(*picture));
            }
            ++out.count;
        }
    }
    return out;
}

// Gathers the ids first, including graphics nested in groups, and edits the copy afterwards.
// Without such graphics the copy is returned unchanged with a count of 0.
Passed hidden_layers(const Document& doc) {
    std::vector<velmora_doc::ids::ItemId> wanted;
    for (const auto& spread : doc.spreads) {
        for (const auto& top : spread->items) {
            top->walk([&](const Item& item) {
                if (!item.pdf_hidden_layers.empty() && std::holds_alternative<velmora_doc::item::Graphic>(item.content)) {
                    wanted.push_back(item.id);
                }
            });
        }
    }
    Passed out{doc, 0};
    if (wanted.empty()) return out;
    Document& w = out.document;
    for (const velmora_doc::ids::ItemId id : wanted) {
        const Item* item = w.item(id);
        const auto* graphic = item != nullptr ? std::get_if<velmora_doc::item::Graphic>(&item->content) : nullptr;
        if (graphic == nullptr) continue;
        const auto* stored = w.assets.find(graphic->asset);
        if (stored == nullptr) continue;
        const velmora_doc::Asset& asset = **stored;
        const std::vector<std::uint8_t>& bytes = *asset.bytes;
        // The content decides and not the stored type: data that does not begin with the PDF
        // signature is skipped, and the length is tested first so that four bytes can be read.
        if (bytes.size() < 4 || std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) != "%PDF") continue;
        const std::uint32_t side = hidden_layer_pixels(graphic->size[0], graphic->size[1]);
        auto png = velmora_render::pdf_page_png(bytes, asset.page, side, item->pdf_hidden_layers);
        if (!png) continue;
        const auto size = velmora_render::image_size(*png);
        // Copied because asset refers into the map that flat_store_png is about to change.
        const std::string name = asset.name;
        // The picture's real dimensions are recorded; if they cannot be read, the requested side
        // stands in for both.
        const auto stored_id = flat_store_png(w, std::move(*png), size ? size->first : side, size ? size->second : side,
                                              [&](std::uint64_t) { return name + ".png"; });
        Item* target = w.item_mut(id);
        if (auto* g = target != nullptr ? std::get_if<velmora_doc::item::Graphic>(&target->content) : nullptr) {
            // Only the asset is exchanged. The graphic keeps its size and transform, and the PDF
            // asset stays stored, since other graphics may still use it.
            g->asset = stored_id;
            ++out.count;
        }
    }
    return out;
}

Passed rasterize_effects(const Document& doc, velmora_compose::cache::Cache& cache) {
    std::vector<std::pair<std::size_t, velmora_doc::ids::ItemId>> wanted;
    for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
        for (const auto& item : doc.spreads[i]->items) {
            // Threaded frames are left out because replacing one would take it out of its story.
            // Only top-level items are considered, so a group is rendered as one picture or not at
            // all.
            if (item->hidden || !rasterize_where(*item) || flat_threaded(doc, *item)) continue;
            wanted.emplace_back(i, item->id);
        }
    }
    return rasterize_items(doc, cache, wanted, 300.0 / 72.0);
}

// Each pair is a spread index and the id of a top-level item; pairs that do not match the document
// are skipped. A pair given twice takes effect once, because after the first replacement its id is
// no longer in the copy.
Passed rasterize_items(const Document& doc, velmora_compose::cache::Cache& cache,
                       std::span<const std::pair<std::size_t, velmora_doc::ids::ItemId>> items, double scale) {
    Passed out{doc, 0};
    if (items.empty()) return out;
    velmora_render::CacheCompositions compositions(cache);
    Document& w = out.document;
    for (const auto& [index, id] : items) {
        if (index >= doc.spreads.size()) continue;
        const auto ref = velmora_doc::edit::SpreadRef::doc(index);
        const auto at = flat_position(*doc.spreads[index], id);
        if (!at) continue;
        const Item& item = *doc.spreads[index]->items[*at];
        const Rect region = region_of(item, 2.0);
        // The object and its effects alone on a transparent background.
        Document alone = doc;
        if (velmora_doc::page::Spread* only = alone.spread_mut(ref)) {
            // With the list cut to this one item and the parent items off, nothing else can show
            // through the transparent parts of the picture.
            only->items = velmora_doc::page::ItemList{doc.spreads[index]->items[*at]};
            for (auto& page : only->pages) page.show_parent_items = false;
        }
        const std::uint64_t width = flat_side(region.width(), scale);
        const std::uint64_t height = flat_side(region.height(), scale);
        if (width * height > kMaxEffectsPixels) continue;
        // Rendered without the paper, so that the picture can lie over the live objects beneath
        // it.
        const auto image = flat_render(alone, compositions, index, region, width, height, scale, false);
        if (!image) continue;
        std::vector<std::uint8_t> png = image->to_png();
        if (png.empty()) continue;
        const auto asset = flat_store_png(w, std::move(png), image->width, image->height,
                                          [id](std::uint64_t) { return fmt::format("effects-{}.png", id); });
        // A pixel keeps its exact size here and is not stretched to the region. At 300 pixels per
        // inch it measures 0.24 points, and the rounded-up last row and column may reach a
        // fraction of that past the frame.
        auto picture = flat_frame(w, region, asset, {double(image->width), double(image->height)},
                                  velmora_geom::Affine::from_coeffs(1.0 / scale, 0, 0, 1.0 / scale, region.x0, region.y0),
                                  item.layer);
        if (!picture) continue;
        // The picture is a new item, so the description and export options have to be carried over
        // or they would be lost with the original.
        picture->alt_text = item.alt_text;
        picture->export_options = item.export_options;
        velmora_doc::page::Spread* target = w.spread_mut(ref);
        const auto place = target != nullptr ? flat_position(*target, id) : std::nullopt;
        if (!place) continue;
        // Taking over the same slot preserves the stacking order.
        target->items[*place] = base::Shared<Item>(std::move(*picture));
        ++out.count;
    }
    return out;
}

}  // namespace velmora_pdf::flatten
