// Spread drawing: page shadows and paper, then the layers from the bottom
// up, on each the parent items shown on the document pages and then the
// spread's own items.
#include <algorithm>

#include "color/swatch.hpp"
#include "render/blendspace.hpp"
#include "render/item_chunks.hpp"
#include "render/paint.hpp"
#include "render/renderer.hpp"

namespace velmora_render {

namespace {

using velmora_doc::page::Page;
using velmora_doc::page::Spread;
using velmora_geom::Affine;
using velmora_geom::Rect;

// Only blend modes count here: an item at half opacity with a Normal blend gives false. The search
// covers items nested inside each top item, and it can stop early only between top items.
bool any_item_blends(const Spread& spread) {
    for (const base::Shared<velmora_doc::item::Item>& top : spread.items) {
        bool found = false;
        top->walk([&found](const velmora_doc::item::Item& item) {
            found = found || item.blend != velmora_color::blend::BlendMode::Normal;
        });
        if (found) return true;
    }
    return false;
}

// The page index of a document spread's first page.
std::uint64_t first_page_of(const velmora_doc::Document& document, std::size_t spread) {
    return document.first_page_of(spread);
}

// Null means that no parent spread has the id; draw_spread then skips the parent items of that
// page.
const Spread* parent_by_id(const velmora_doc::Document& document, velmora_doc::ids::SpreadId id) {
    for (std::size_t i = 0; i < document.parents.size(); ++i) {
        if (document.parents[i]->id == id) return &*document.parents[i];
    }
    return nullptr;
}

}  // namespace

// The view holds pointers into the document, and its asset callback captures the document by
// reference, so the document must outlive the view.
DocView doc_view(const velmora_doc::Document& document) {
    DocView view;
    view.swatches = &*document.swatches;
    view.index_swatches();
    view.stroke_styles = &*document.stroke_styles;
    view.overprint_black = document.settings->overprint_black;
    view.asset_pixels =
        [&document](velmora_doc::ids::AssetId id) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
        const auto* asset = document.assets.find(id);
        if (asset == nullptr) return std::nullopt;
        return (*asset)->pixels;
    };
    return view;
}

// Checks the document's whole list of parent spreads, not just those this spread's pages use, so
// true can come from a parent that is not shown here.
bool spread_blends(const velmora_doc::Document& document, const Spread& spread) {
    if (any_item_blends(spread)) return true;
    for (std::size_t i = 0; i < document.parents.size(); ++i) {
        if (any_item_blends(*document.parents[i])) return true;
    }
    return false;
}

void Renderer::draw_spread(raster::RenderContext& ctx, const DrawPass& pass, const velmora_doc::edit::SpreadRef& ref) {
    if (pass.document == nullptr) return;
    const velmora_doc::Document& document = *pass.document;
    const Spread* spread = document.spread(ref);
    if (spread == nullptr) return;
    const RenderOptions& o = *pass.options;

    if (o.pages && !spread->pages.empty()) {
        const velmora_color::Color paper = velmora_color::swatch::resolve(*document.swatches, "[Paper]", 1.0f)
                                               .value_or(velmora_color::Color::rgb(1, 1, 1));
        ctx.set_transform(pass.xf);
        if (o.page_shadows) {
            // With pass.pixel at 0.5 the offset is 1.5, so a page 600 wide at x 0 gets a shadow
            // from 1.5 to 601.5.
            const double p = 3.0 * pass.pixel;
            ctx.set_paint(raster::Rgba{0.0f, 0.0f, 0.0f, 90.0f / 255.0f});
            for (const Page& page : spread->pages)
                ctx.fill_rect({page.x + p, p, page.x + page.width + p, page.height + p});
        }
        ctx.set_paint(color_of(paper, 1.0f));
        bool uneven = false;
        for (std::size_t i = 1; i < spread->pages.size(); ++i) {
            uneven = uneven || spread->pages[i].height != spread->pages[i - 1].height;
        }
        // With neighbouring pages 800 and 600 high, a single rectangle would put paper below the
        // shorter one, so each page is then filled by itself.
        if (uneven) {
            for (const Page& page : spread->pages) ctx.fill_rect({page.x, 0.0, page.x + page.width, page.height});
        } else {
            ctx.fill_rect(spread->bounds());
        }
    }
    // Only answer 1 leaves the drawing to draw_cmyk_spread, by now over finished paper; answers 0
    // and 2 both go on below.
    if (blendspace::pipeline(document, ref, o) == 1) {
        draw_cmyk_spread(ctx, pass, ref);
        return;
    }

    // Items that blend are drawn into a group opened after the paper, and only when pages are
    // drawn. The push and the pop test the same flag, so no return may be added between them.
    bool isolate = false;
    if (o.pages) {
        isolate = chunk_facts_.any_blends(spread->items);
        for (std::size_t i = 0; i < document.parents.size() && !isolate; ++i) {
            isolate = chunk_facts_.any_blends(document.parents[i]->items);
        }
    }
    // The runs of the spread's items that may draw into the clip: the items
    // of the others would each be culled.
    std::vector<std::span<const base::Shared<velmora_doc::item::Item>>> near;
    // Gathered once and reused for each layer. The spans point into the spread's item list, which
    // must not change while drawing goes on.
    chunk_facts_.each(spread->items, [&](std::size_t, auto items, const ChunkFacts& facts) {
        if (facts.may_reach(pass.clip)) near.push_back(items);
    });
    if (isolate) ctx.push_layer({});
    const std::vector<velmora_doc::Layer>& layers = *document.layers;
    const std::uint64_t first_page = ref.is_parent() ? 0 : first_page_of(document, ref.position());
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        if (!layer->visible || (o.printing && !layer->printable)) continue;
        if (!ref.is_parent()) {
            for (std::size_t i = 0; i < spread->pages.size(); ++i) {
                const Page& page = spread->pages[i];
                if (!page.show_parent_items || !page.parent) continue;
                const Spread* parent = parent_by_id(document, *page.parent);
                if (parent == nullptr || parent->pages.empty()) continue;
                // A right page takes the last page of a parent that has two or more; other pages
                // take the first.
                const std::size_t used = parent->pages.size() >= 2 && page.side == velmora_doc::page::PageSide::Right
                                             ? parent->pages.size() - 1
                                             : 0;
                // If the document page is at x 0 and the parent page used is at 600, the items
                // move by -600.
                const Affine shift = Affine::translate({page.x - parent->pages[used].x, 0.0});
                for (const base::Shared<velmora_doc::item::Item>& item : parent->items) {
                    if (item->layer != layer->id) continue;
                    if (std::find(page.overridden.begin(), page.overridden.end(), item->id) != page.overridden.end()) {
                        continue;
                    }
                    // The item's centre decides its parent page. A centre on no page leaves `on`
                    // empty, which never equals `used`, so a parent of several pages drops the
                    // item, while a parent of one page shows it anyway.
                    const std::optional<std::size_t> on = parent->page_at_x(velmora_doc::page::centre_x(*item));
                    if (on != used && parent->pages.size() > 1) continue;
                    draw_item(ctx, pass, *item, shift, true, first_page + i);
                }
            }
        }
        std::vector<const velmora_doc::item::Item*> shown;
        for (const auto items : near) {
            for (const base::Shared<velmora_doc::item::Item>& item : items) {
                if (item->layer == layer->id) shown.push_back(&*item);
            }
        }
        draw_items(ctx, pass, shown);
    }
    if (isolate) ctx.pop_layer();
}

}  // namespace velmora_render
