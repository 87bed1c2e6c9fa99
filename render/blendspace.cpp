// Whether spreads blend through CMYK, their transparent areas, the CMYK →
// screen table and the kept blend-space view.
#include "render/blendspace.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <new>

#include "doc/document/changes.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/story.hpp"

namespace velmora_render::blendspace {

namespace {

using velmora_doc::Document;
using velmora_doc::item::Item;
using velmora_doc::page::Spread;
using velmora_geom::Rect;

// The last table built and the colour settings it was built for. Both change together under the
// mutex; a reader must hold it to compare the one and take the other.
struct SrgbSlot {
    std::mutex mutex;
    std::optional<velmora_color::cms::ColorSettings> settings;
    std::shared_ptr<const SrgbTable> table;
};

SrgbSlot& blendspace_srgb_slot() {
    static SrgbSlot slot;
    return slot;
}

// The layer of that id when it is drawn with these options; null when it
// does not exist or is not drawn.
const velmora_doc::Layer* blendspace_drawn_layer(const Document& document, velmora_doc::ids::LayerId id,
                                                 const RenderOptions& options) {
    for (const velmora_doc::Layer& layer : *document.layers) {
        if (layer.id != id) continue;
        // The first layer with the id settles the answer. A visible layer that is not printable
        // still counts as drawn on screen, and stops counting only when the options are for
        // printing.
        if (!layer.visible || (options.printing && !layer.printable)) return nullptr;
        return &layer;
    }
    return nullptr;
}

const Spread* blendspace_parent_by_id(const Document& document, velmora_doc::ids::SpreadId id) {
    for (std::size_t i = 0; i < document.parents.size(); ++i) {
        if (document.parents[i]->id == id) return &*document.parents[i];
    }
    return nullptr;
}

bool blendspace_non_separable(velmora_color::blend::BlendMode mode) {
    using M = velmora_color::blend::BlendMode;
    // These four modes work out a colour from all its channels together, so they cannot be
    // computed one ink plate at a time.
    return mode == M::Hue || mode == M::Saturation || mode == M::Color || mode == M::Luminosity;
}

std::uint64_t blendspace_clock_us() {
    const auto since =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    // A clock set before the epoch gives 0 instead of a huge unsigned number. This is wall time,
    // which can step back between two readings, so a difference must be guarded.
    return since.count() > 0 ? static_cast<std::uint64_t>(since.count()) : 0;
}

// A side of 0 becomes 1, and larger ones stop at kMaxBitmapSide.
std::uint32_t blendspace_side(std::uint32_t side) { return std::clamp<std::uint32_t>(side, 1, kMaxBitmapSide); }

// The options as far as they change a render: the background only when it
// is filled, the plate only in the separation view.
RenderOptions blendspace_compared(RenderOptions o) {
    // Two option sets that differ only in a field without effect become equal here, so such a
    // change does not cost a new render. Both sides of a comparison must go through this.
    if (!o.fill_background) o.background = {};
    if (!o.separations) o.plate = 0;
    return o;
}

}  // namespace

// The lock is held while the table is built, so a second caller waits for it instead of building
// its own. Changed settings replace the slot's table; callers that still hold the old one keep it
// alive through their shared pointer.
std::shared_ptr<const SrgbTable> srgb_table() {
    const velmora_color::cms::ColorSettings settings = velmora_color::cms::active_settings();
    SrgbSlot& slot = blendspace_srgb_slot();
    std::lock_guard lock(slot.mutex);
    if (slot.table && slot.settings == settings) return slot.table;
    const std::shared_ptr<const velmora_color::cms::Cms> engine = velmora_color::cms::active();
    auto table = std::make_shared<SrgbTable>();
    table->entries.resize(SrgbTable::kEntries);
    for (std::size_t i = 0; i < SrgbTable::kEntries; ++i) {
        // Takes the index apart into four base-9 digits, cyan the highest. Entry 1000 is 1 × 729 +
        // 3 × 81 + 3 × 9 + 1, so its inks are 0.125, 0.375, 0.375 and 0.125. srgb_in puts the
        // index together in the same order, and the two must stay in step.
        const velmora_color::cms::Cmyk4 inks{float(i / 729) * 0.125f, float(i / 81 % 9) * 0.125f,
                                             float(i / 9 % 9) * 0.125f, float(i % 9) * 0.125f};
        table->entries[i] = engine->cmyk_to_srgb_in(engine->cmyk_space(), inks, false);
    }
    slot.settings = settings;
    slot.table = std::move(table);
    return slot.table;
}

std::array<float, 3> srgb_in(const SrgbTable& table, std::array<float, 4> cmyk) {
    std::array<std::size_t, 4> cell{};
    std::array<float, 4> f{};
    for (std::size_t i = 0; i < 4; ++i) {
        // NaN counts as no ink; it has to be caught first, since clamp would let it through and
        // the conversion to an index would then be undefined.
        const float v = (std::isnan(cmyk[i]) ? 0.0f : std::clamp(cmyk[i], 0.0f, 1.0f)) * 8.0f;
        // The cell stops at 7 so that its upper neighbour, level 8, still exists. Ink 0.3 gives v
        // = 2.4, cell 2 and fraction 0.4; full ink gives v = 8, cell 7 and fraction 1, which lands
        // exactly on the last level.
        cell[i] = std::min<std::size_t>(static_cast<std::size_t>(std::floor(v)), 7);
        f[i] = v - float(cell[i]);
    }
    std::array<float, 3> out{};
    // Each of the 16 corners of the cell takes one bit per ink, the highest for cyan: a set bit
    // means the upper level, weighted by the fraction, a clear one the lower level, weighted by
    // the rest. The weights add up to 1.
    for (std::size_t corner = 0; corner < 16; ++corner) {
        float weight = 1.0f;
        std::size_t at = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t bit = corner >> (3 - i) & 1;
            weight *= bit ? f[i] : 1.0f - f[i];
            at = at * 9 + cell[i] + bit;
        }
        // Corners without weight are skipped, which spares work for inks that lie on a grid level.
        // The bounds test lets a table with too few entries add nothing instead of being read past
        // its end.
        if (weight == 0.0f || at >= table.entries.size()) continue;
        for (std::size_t c = 0; c < 3; ++c) out[c] += weight * table.entries[at][c];
    }
    return out;
}

// Walks the item and what it contains, depth first, and stops at the first one that fails.
// `transparent` is only ever set, never cleared, so a caller can pass the same flag for many
// items; after a false result it may not reflect the items that were not reached.
bool inspect_item(const Document& document, const Item& item, const RenderOptions& options, std::size_t depth,
                  bool& transparent) {
    // The tests for items that are not drawn come before those that can fail, so a hidden item
    // with a hue blend does not keep its spread out of CMYK.
    if (item.hidden) return true;
    if (std::find(options.skip_items.begin(), options.skip_items.end(), item.id) != options.skip_items.end()) {
        return true;
    }
    if (options.printing && item.nonprinting) return true;
    // A spread's own item has depth 0, so depth 63 is still accepted and 64 fails. Objects
    // anchored in a story count as a level just as group members do, which also bounds the
    // recursion.
    if (depth > kDeepestInspected) return false;
    if (blendspace_non_separable(item.blend)) return false;
    const velmora_doc::item::Effects& fx = *item.effects;
    if (item.opacity < 1.0f || item.blend != velmora_color::blend::BlendMode::Normal || fx.drop_shadow.on ||
        fx.feather > 0.0 || fx.inner_shadow.on || fx.outer_glow.on || fx.gradient_feather.on || fx.inner_glow.on ||
        fx.bevel.on || fx.satin.on || fx.directional_feather.on || item.knockout) {
        transparent = true;
    }
    if (const auto* text = std::get_if<velmora_doc::item::TextFrame>(&item.content)) {
        // A frame whose story is not found has no inline objects to look at and is judged by its
        // own attributes alone.
        if (const velmora_doc::story::Story* story = document.story(text->story)) {
            for (const auto& object : story->objects) {
                if (!inspect_item(document, object->item, options, depth + 1, transparent)) return false;
            }
        }
    }
    if (item.group() != nullptr) {
        for (const base::Shared<Item>& member : item.shown_children()) {
            if (!inspect_item(document, *member, options, depth + 1, transparent)) return false;
        }
    }
    return true;
}

namespace {

// What one of a spread's own items adds to the answer of `pipeline`.
struct OwnItem {
    bool fails = false;
    bool transparent = false;
    // Whether the answer may read a story (a text frame's inline objects).
    bool reads_stories = false;
};

// An item on a layer that is not drawn contributes nothing at all, not even as a story reader.
// That holds only for the same layers and printing option, which is why kept counts are tied to
// both.
OwnItem own_item(const Document& document, const Item& item, const RenderOptions& options) {
    if (blendspace_drawn_layer(document, item.layer, options) == nullptr) return {};
    OwnItem out;
    // A group counts as a story reader without a look inside, since a text frame may lie at any
    // level in it. At worst this makes the stories be compared needlessly.
    out.reads_stories = item.group() != nullptr || std::holds_alternative<velmora_doc::item::TextFrame>(item.content);
    out.fails = !inspect_item(document, item, options, 0, out.transparent);
    return out;
}

// How many of a spread's own items fail and how many are transparent.
struct Counts {
    std::size_t failing = 0;
    std::size_t transparent = 0;
    // Those whose answer may read a story.
    std::size_t reading_stories = 0;

    // Taking an item off must undo an earlier addition made with the same answer; otherwise the
    // unsigned counts would wrap below zero.
    void add(const OwnItem& item, bool adding) {
        const auto step = [adding](std::size_t& n, bool counted) {
            if (counted) n = adding ? n + 1 : n - 1;
        };
        step(failing, item.fails);
        step(transparent, item.transparent);
        step(reading_stories, item.reads_stories);
    }
};

// The counts of a spread kept with the spread record (held, so that it
// stays as it was) and all else they read: the layers, the options and,
// where an item reads them, the stories. A later spread that shares most of
// its item records with it is counted again only where the two part.
struct KeptCounts {
    base::Shared<Spread> spread;
    // Tells the counts of a parent spread from those of an ordinary one, so that neither is taken
    // for the other.
    bool parent = false;
    velmora_doc::SharedVec<velmora_doc::Layer> layers;
    velmora_doc::StoryMap stories;
    bool printing = false;
    std::vector<velmora_doc::ids::ItemId> skip_items;
    Counts counts;
};

// Spreads with fewer items are counted afresh each time.
constexpr std::size_t kCountsKeptFrom = 512;
// When this many are kept, the least recently used one makes room for the next.
constexpr std::size_t kCountsKept = 4;

struct CountsStore {
    std::mutex mutex;
    std::vector<KeptCounts> kept;  // the most recently used last
};

CountsStore& counts_store() {
    static CountsStore store;
    return store;
}

// Counts are kept, not just a yes or no, because items can then be taken off again: when the only
// transparent item of a large spread goes, the count falls from 1 to 0 without a look at the
// others.
Counts count_own_items(const Document& document, const base::Shared<Spread>& spread, bool parent,
                       const RenderOptions& options) {
    const auto& items = spread->items;
    Counts counts;
    const auto count_all = [&] {
        for (const base::Shared<Item>& item : items) counts.add(own_item(document, *item, options), true);
    };
    // Small spreads touch neither the store nor its lock.
    if (items.size() < kCountsKeptFrom) {
        count_all();
        return counts;
    }
    CountsStore& store = counts_store();
    std::lock_guard lock(store.mutex);
    auto& kept = store.kept;
    // Looks for the same spread by id, not by record, since an edited spread has a new record.
    // Layers are compared by identity, so an equal copy merely misses. Stories matter only if a
    // counted item may read one; items that joined since are counted against the current document
    // anyway.
    const auto same = std::find_if(kept.begin(), kept.end(), [&](const KeptCounts& k) {
        return k.parent == parent && k.spread->id == spread->id && k.layers.ptr_eq(document.layers) &&
               k.printing == options.printing && k.skip_items == options.skip_items &&
               (k.counts.reading_stories == 0 || k.stories.shares_all(document.stories));
    });
    if (same == kept.end()) {
        count_all();
    } else {
        const velmora_doc::changes::Parting part = velmora_doc::changes::parting(same->spread->items, items);
        // Each differing item costs one inspection on its side, so past half the spread a fresh
        // count is preferred. With 1000 items and one replaced, 1 + 1 = 2 is below 500 and two
        // inspections stand in for 1000.
        if ((part.before_end - part.first) + (part.after_end - part.first) >= items.size() / 2) {
            count_all();
        } else {
            // Only the items one of the two holds alone count again: the
            // others count as they did, since all they read is the same.
            counts = same->counts;
            // The old records are still there because the kept entry holds its spread. They are
            // judged against the current document, which gives the answers first added, as all
            // they read was found unchanged above.
            const auto& old = same->spread->items;
            for (std::size_t k = part.first; k < part.before_end; ++k)
                counts.add(own_item(document, *old[k], options), false);
            for (std::size_t k = part.first; k < part.after_end; ++k)
                counts.add(own_item(document, *items[k], options), true);
        }
        // Ends the life of `same` and of everything reached through it, so the counts are copied
        // out before. The entry comes back at the end of the list with the new spread, as the most
        // recently used.
        kept.erase(same);
    }
    if (kept.size() >= kCountsKept) kept.erase(kept.begin());
    kept.push_back({spread, parent, document.layers, document.stories, options.printing, options.skip_items, counts});
    return counts;
}

}  // namespace

std::uint8_t pipeline(const Document& document, const velmora_doc::edit::SpreadRef& ref, const RenderOptions& options) {
    if (!options.blend_space_preview || options.separations ||
        document.settings->blend_space == velmora_doc::BlendSpace::Rgb) {
        return 0;
    }
    const velmora_doc::SpreadList& list = ref.is_parent() ? document.parents : document.spreads;
    // A reference past the end of its list, such as one to a spread that is gone, is answered as
    // needing no blend space.
    if (ref.position() >= list.size()) return 0;
    const base::Shared<Spread>& handle = list[ref.position()];
    const Spread* spread = &*handle;
    const Counts own = count_own_items(document, handle, ref.is_parent(), options);
    // One failing item outweighs any transparency: the answer is 2 for the whole spread, and the
    // parent items need no look.
    if (own.failing > 0) return 2;
    bool transparent = own.transparent > 0;
    if (!ref.is_parent()) {
        for (const velmora_doc::page::Page& page : spread->pages) {
            if (!page.show_parent_items || !page.parent) continue;
            const Spread* parent = blendspace_parent_by_id(document, *page.parent);
            // A page whose parent id matches no parent spread, or one without pages, takes no
            // items from it.
            if (parent == nullptr || parent->pages.empty()) continue;
            // A right-hand page takes the last page of a parent with two or more; other pages, and
            // any page of a one-page parent, take the first.
            const std::size_t used = parent->pages.size() >= 2 && page.side == velmora_doc::page::PageSide::Right
                                         ? parent->pages.size() - 1
                                         : 0;
            for (const base::Shared<Item>& item : parent->items) {
                // The override holds for this page alone; another page with the same parent still
                // counts the item.
                if (std::find(page.overridden.begin(), page.overridden.end(), item->id) != page.overridden.end()) {
                    continue;
                }
                if (blendspace_drawn_layer(document, item->layer, options) == nullptr) continue;
                // An item belongs to the parent page its centre lies on, so one that reaches
                // across two pages is counted for only one of them.
                if (parent->pages.size() >= 2 && parent->page_at_x(velmora_doc::page::centre_x(*item)) != used) {
                    continue;
                }
                // The flag already carries the result of the spread's own items, and parent items
                // can only add to it.
                if (!inspect_item(document, *item, options, 0, transparent)) return 2;
            }
        }
    }
    return transparent ? 1 : 0;
}

}  // namespace velmora_render::blendspace

namespace velmora_render {

// Gives one entry per drawn top-level item, in their order: the bounds enlarged by all it may
// paint outside them, and whether it involves transparency. Items on undrawn layers are left out,
// so positions need not match those in `items`.
std::vector<std::pair<velmora_geom::Rect, bool>> Renderer::transparent_area(
    const velmora_doc::Document& document, const velmora_doc::page::ItemList& items,
    const RenderOptions& options) {
    std::vector<std::pair<velmora_geom::Rect, bool>> out;
    for (const base::Shared<velmora_doc::item::Item>& top : items) {
        if (blendspace::blendspace_drawn_layer(document, top->layer, options) == nullptr) continue;
        double margin = 0.0;
        // Takes the largest reach of the items walked and applies it to the top item's bounds, so
        // an inner item with a wide shadow widens the whole entry.
        top->walk([&margin](const velmora_doc::item::Item& item) {
            const auto& fx = *item.effects;
            double effect = 0.0;
            if (fx.drop_shadow.on) {
                effect = std::abs(fx.drop_shadow.size) * 1.6 + std::abs(fx.drop_shadow.distance) + 1.0;
            }
            // Shadow and glow both start from the item, so the larger one decides and they are not
            // added. A shadow of size 5 at distance 7 reaches 8 + 7 + 1 = 16, a glow of size 10
            // reaches 16 + 1 = 17; the effect is 17.
            if (fx.outer_glow.on) effect = std::max(effect, std::abs(fx.outer_glow.size) * 1.6 + 1.0);
            double stroke = item.stroke->weight;
            if (item.stroke->start != velmora_doc::item::Arrowhead::None ||
                item.stroke->end != velmora_doc::item::Arrowhead::None) {
                // Arrowheads are wider than the line, and thin lines count as at least 0.5 here:
                // weight 0.2 reaches 2.75, weight 2 reaches 11.
                stroke = std::max(stroke, 0.5) * 5.5;
            }
            const double reach = effect + stroke;
            if (reach > margin) margin = reach;
        });
        bool transparent = false;
        (void)blendspace::inspect_item(document, *top, options, 0, transparent);
        // The further 2.0 is added even to an item without effects or stroke.
        out.emplace_back(top->bounds().inflate(margin + 2.0), transparent);
    }
    return out;
}

}  // namespace velmora_render

namespace velmora_render::blendspace {

CachedView CachedView::make(const Document& document, std::span<const Placed> placed, const velmora_geom::Affine& view,
                            const RenderOptions& options, const Rendered& rendered, Stats stats,
                            std::uint16_t threads) {
    CachedView out;
    out.document = document;
    out.color_settings = velmora_color::cms::active_settings();
    out.options = options;
    out.placed.assign(placed.begin(), placed.end());
    out.pixels = rendered.pixels;
    out.width = rendered.width;
    out.height = rendered.height;
    out.view_xf = view;
    out.stats = stats;
    out.threads = threads;
    return out;
}

// Goes from cheap tests to dear ones, with the document last, so that most changes of view or size
// are noticed without comparing records.
bool CachedView::matches(const Document& doc, std::span<const Placed> asked, std::uint32_t w, std::uint32_t h,
                         const velmora_geom::Affine& view, const RenderOptions& o, std::uint16_t thread_count) const {
    // The asked size is clamped before it is compared with the bitmap's, so a request for width 0
    // can match a kept bitmap 1 pixel wide.
    if (blendspace_side(w) != width || blendspace_side(h) != height) return false;
    for (std::size_t i = 0; i < 6; ++i) {
        // Exact comparison: the slightest change of the view misses, and a NaN never matches, not
        // even itself.
        if (!(view.c[i] == view_xf.c[i])) return false;
    }
    if (!(blendspace_compared(o) == blendspace_compared(options))) return false;
    if (asked.size() != placed.size()) return false;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // The order of the placed spreads matters as well; the same ones in another order do not
        // match.
        if (!(asked[i].spread == placed[i].spread)) return false;
        for (std::size_t k = 0; k < 6; ++k) {
            if (!(asked[i].xf.c[k] == placed[i].xf.c[k])) return false;
        }
    }
    if (thread_count != threads) return false;
    if (!(velmora_color::cms::active_settings() == color_settings)) return false;
    return same_document(*this, doc);
}

bool same_document(const CachedView& view, const Document& document) {
    const Document& kept = view.document;
    for (auto lists : {&Document::spreads, &Document::parents}) {
        const velmora_doc::SpreadList& a = kept.*lists;
        const velmora_doc::SpreadList& b = document.*lists;
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Identity, not content: a spread rebuilt with equal content counts as changed, which
            // costs a render but never shows old pixels.
            if (!a[i].ptr_eq(b[i])) return false;
        }
    }
    if (!kept.styles.ptr_eq(document.styles)) return false;
    // Steps through both maps side by side, which the equal sizes make possible without a second
    // end test. Ids are compared as well as records, so one record kept under another id is a
    // difference.
    const auto same_map = [](const auto& a, const auto& b) {
        if (a.size() != b.size()) return false;
        auto j = b.begin();
        for (auto i = a.begin(); i != a.end(); ++i, ++j) {
            if (i->id != j->id || !i->value.ptr_eq(j->value)) return false;
        }
        return true;
    };
    if (!same_map(kept.stories, document.stories) || !same_map(kept.assets, document.assets)) return false;
    // Everything else by value; the heavy records, already known to be the
    // same, are taken from the kept copy so that they compare at once.
    Document rest = document;
    rest.spreads = kept.spreads;
    rest.parents = kept.parents;
    rest.styles = kept.styles;
    rest.stories = kept.stories;
    rest.assets = kept.assets;
    return rest == kept;
}

// An empty answer means the caller has to render. A match copies the pixels and leaves the view in
// place for the next repaint.
std::optional<Rendered> answer_from_view(Renderer& renderer, const Document& document, std::span<const Placed> placed,
                                         std::uint32_t width, std::uint32_t height, const velmora_geom::Affine& view,
                                         const RenderOptions& options, std::uint64_t started_us) {
    if (!renderer.blend_view) return std::nullopt;
    const CachedView& kept = *renderer.blend_view;
    if (!kept.matches(document, placed, width, height, view, options, renderer.threads)) {
        // A view that no longer matches is dropped at once, which frees its pixels before the new
        // render. `kept` refers into it and must not be used after this.
        renderer.blend_view.reset();
        return std::nullopt;
    }
    Rendered out;
    try {
        out.pixels = kept.pixels;
    } catch (const std::bad_alloc&) {
        // Without memory for a copy the view is given up too, so that its memory is free for the
        // render that follows.
        renderer.blend_view.reset();
        return std::nullopt;
    }
    out.width = kept.width;
    out.height = kept.height;
    renderer.items_drawn = kept.stats.items_drawn;
    renderer.glyphs_drawn = kept.stats.glyphs_drawn;
    const std::uint64_t now = blendspace_clock_us();
    // The wall clock may have been set back since the start; the duration is then 0 instead of
    // wrapping to a huge number.
    renderer.elapsed_us = now > started_us ? now - started_us : 0;
    return out;
}

void keep_view(Renderer& renderer, const Document& document, std::span<const Placed> placed,
               const velmora_geom::Affine& view, const RenderOptions& options, const Rendered& bitmap) {
    // Widened to 64 bits before the product, as 65536 × 65536 would wrap to 0 in 32 bits and pass.
    // A 4096 × 4096 bitmap is exactly at the limit and is kept. Returning here leaves any earlier
    // view as it is.
    if (!renderer.blend_space_used || std::uint64_t{bitmap.width} * bitmap.height > kLargestKeptView) return;
    try {
        // Copies the bitmap, so it needs as much memory again. Failing to get it only loses the
        // view: the finished render is untouched and the next repaint draws anew.
        renderer.blend_view = std::make_shared<CachedView>(CachedView::make(
            document, placed, view, options, bitmap,
            {renderer.items_drawn, renderer.glyphs_drawn, renderer.elapsed_us}, renderer.threads));
    } catch (const std::bad_alloc&) {
        renderer.blend_view.reset();
    }
}

}  // namespace velmora_render::blendspace
