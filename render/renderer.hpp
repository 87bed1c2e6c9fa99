// The page renderer: draws spreads of a document snapshot, or one page, into
// a premultiplied RGBA bitmap.
//
// Drawing conventions: spread coordinates are points, x to the right, y
// downwards, the pages of a spread side by side from their x with their tops
// at 0. A placed spread maps spread to canvas coordinates and the view maps
// the canvas to bitmap pixels. Colours reach the rasteriser only through
// paint.hpp; opacity, blend modes, clips and knockout are rasteriser layers,
// and every drawing function pops what it pushes.
//
// One thread uses a renderer at a time; its rasteriser may draw the bitmap in
// bands on worker threads (`threads`, from VELMORA_RENDER_THREADS).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document/document.hpp"
#include "doc/document/edit.hpp"
#include "doc/item/item.hpp"
#include "geom/affine.hpp"
#include "geom/bezier.hpp"
#include "geom/pixel_rect.hpp"
#include "geom/rect.hpp"
#include "render/compositions.hpp"
#include "render/item_chunks.hpp"
#include "render/options.hpp"
#include "render/raster/context.hpp"
#include "render/raster/resources.hpp"
#include "render/text.hpp"

namespace velmora_render {

namespace fx {
struct EffectTrace;
}
namespace blendspace {
struct CachedView;
}

// The largest side of a bitmap; a larger side is cut to it, 0 becomes 1.
inline constexpr std::uint32_t kMaxBitmapSide = 65'024;
// The most pixels of a bitmap; a larger render is refused.
inline constexpr std::uint64_t kMaxBitmapPixels = 536'870'912;
// How far beyond its pages a spread may reach and still be drawn, in points.
inline constexpr double kSpreadCullMargin = 2000.0;

// Most rasteriser workers; a larger VELMORA_RENDER_THREADS is cut to this.
inline constexpr std::uint16_t kMaxRenderThreads = 64;

// The worker count: VELMORA_RENDER_THREADS when it is an unsigned 16-bit
// decimal with at most one leading "+" (at most kMaxRenderThreads, logged
// once when cut), else the online processors less one, at most 8; 0 when the
// system does not say.
[[nodiscard]] std::uint16_t default_threads();

// One spread to draw and its place: spread to canvas coordinates.
struct Placed {
    velmora_doc::edit::SpreadRef spread;
    velmora_geom::Affine xf;
};

// What drawing reads of a document besides its spreads.
[[nodiscard]] DocView doc_view(const velmora_doc::Document& document);

// Whether any item of the spread, or else of any parent spread, at any depth
// of groups, has a blend mode other than Normal.
[[nodiscard]] bool spread_blends(const velmora_doc::Document& document, const velmora_doc::page::Spread& spread);

// The drawing pass of one placed spread, read by every drawing function.
struct DrawPass {
    // The snapshot; absent when items are drawn on their own.
    const velmora_doc::Document* document = nullptr;
    DocView doc;
    Compositions* cache = nullptr;
    const RenderOptions* options = nullptr;
    // Spread to device pixels.
    velmora_geom::Affine xf;
    // The part of the spread visible in the bitmap, in spread coordinates.
    velmora_geom::Rect clip;
    // One device pixel in spread units.
    double pixel = 1.0;
    // The render context has worker threads.
    bool threaded = false;
    // When set, the items drawn are counted here rather than in the
    // renderer's items_drawn (a part of a spread recorded on another thread).
    std::uint64_t* items_drawn = nullptr;
};

class Renderer {
public:
    Renderer();

    // --- rendering -----------------------------------------------------------

    // The placed spreads, in order (later ones on top), through `view`
    // (canvas to bitmap pixels) into a bitmap of width × height, each side
    // limited to 1..kMaxBitmapSide. A bitmap of more than kMaxBitmapPixels is
    // refused with a warning: the result is then empty (0 × 0).
    [[nodiscard]] Rendered render(const velmora_doc::Document& document, Compositions& cache,
                                  std::span<const Placed> placed, std::uint32_t width, std::uint32_t height,
                                  const velmora_geom::Affine& view, const RenderOptions& options);
    // The pixels of `window` (within the bitmap) of what render draws, byte
    // for byte, into a bitmap of the window's size: only the items that
    // reach the window are drawn, in the bitmap's own device space. Empty
    // (0 × 0), with a warning, for a window that is empty or not within the
    // bitmap.
    [[nodiscard]] Rendered render_window(const velmora_doc::Document& document, Compositions& cache,
                                         std::span<const Placed> placed, std::uint32_t width, std::uint32_t height,
                                         const velmora_geom::Affine& view, const RenderOptions& options,
                                         const velmora_geom::PixelRect& window);
    // Takes back the pixels of an earlier render that the caller is done
    // with: the next render of as many bytes draws into that memory instead
    // of new memory, which the system would first fault in and clear. Pixels
    // of another size are let go of by that render; empty ones let go of any
    // kept now.
    void give_back(std::vector<std::uint8_t> pixels) { spare_pixels_ = std::move(pixels); }
    // Lets go of all the memory kept between renders for the next one (the
    // last recording, the pixels given back, effects' pixmaps, the
    // rasteriser's blocks, glyph masks and every prepared glyph outline, see
    // `GlyphCache::release_all`), as when the document it drew is closed.
    // The next render draws the same.
    void release_kept();
    // One page (by its index among the pages of the document spreads) at
    // `scale` pixels a point, on white, with the document's bleed around it
    // when asked. None past the last page, or (with a warning) at a scale that
    // is not above 0 or when the bitmap would be too large.
    [[nodiscard]] std::optional<Rendered> render_page(const velmora_doc::Document& document, Compositions& cache,
                                                      std::uint64_t page, bool bleed, double scale,
                                                      const RenderOptions& options);

    // --- drawing -------------------------------------------------------------

    // The paper, shadows and items of one spread; nothing for a spread that
    // does not exist.
    void draw_spread(raster::RenderContext& ctx, const DrawPass& pass, const velmora_doc::edit::SpreadRef& spread);
    // --- drawing -------------------------------------------------------------

    // One page item and, for a group, its members. `parent` maps the item's
    // parent into the spread; `page` is the absolute page a parent item is
    // shown on (read only when `parent_item`).
    void draw_item(raster::RenderContext& ctx, const DrawPass& pass, const velmora_doc::item::Item& item,
                   const velmora_geom::Affine& parent, bool parent_item, std::uint64_t page);
    // Fill, content, form-field placeholder and stroke of one ordinary item;
    // `outline` has its corner effects, `m` maps the item into the spread.
    void draw_body(raster::RenderContext& ctx, const DrawPass& pass, const velmora_doc::item::Item& item,
                   const velmora_geom::BezierPath& outline, const velmora_geom::Affine& m, bool parent_item,
                   std::uint64_t page);
    // The stroke of an item: its line or shaped outline, gap colour,
    // alignment and arrowheads. Leaves the context transform at the identity.
    void draw_stroke(raster::RenderContext& ctx, const DrawPass& pass, const velmora_doc::item::Item& item,
                     const velmora_geom::BezierPath& outline, const velmora_geom::Affine& x);

    // The composed text of one text frame; `f` maps the frame's text
    // coordinates into the spread. Leaves the context's transform and paint
    // changed.
    void draw_text(raster::RenderContext& ctx, const DrawPass& pass, const std::shared_ptr<const ComposedStory>& story,
                   const text::FrameText& frame, const velmora_geom::Affine& f);
    // The tables of a frame's text, as draw_text draws them inside the view `v`
    // (in the frame's coordinates).
    void draw_text_tables(raster::RenderContext& ctx, const DrawPass& pass, const text::FrameText& frame,
                          const velmora_geom::Affine& f, const velmora_geom::Rect& v);
    // The composed text of a frame set along its outline (type on a path);
    // `to_device` maps the frame's coordinates onto the device.
    void draw_path_text(raster::RenderContext& ctx, const DrawPass& pass, const ComposedStory& story,
                        const text::FrameText& frame, const velmora_geom::BezierPath& outline,
                        const velmora_doc::item::PathType& path, const velmora_geom::Affine& to_device);

    // --- effects and the CMYK blend space ---------------------------------------

    // A drawing of an effect on a context with a drawing pass.
    using EffectDrawing = std::function<void(raster::RenderContext&, const DrawPass&)>;
    // Runs `draw`: on `ctx` with `pass` when the blur of deviation `sigma`
    // (spread units) may be drawn directly, else on offscreen contexts
    // covering `area` (spread coordinates) whose picture is then
    // painted onto `ctx` (fx.hpp). `effect` names it in `fx_trace`. `clear`,
    // when given, is a device rectangle where the picture is known to stay
    // transparent: an offscreen picture at full size is then drawn as the
    // bands around it. The picture is blended onto `ctx` with `mix` (each
    // band in a layer of its own).
    void with_filters(raster::RenderContext& ctx, const DrawPass& pass, const velmora_geom::Rect& area,
                      const EffectDrawing& draw, double sigma, std::string_view effect,
                      const std::optional<velmora_geom::Rect>& clear = std::nullopt,
                      raster::BlendMode mix = raster::BlendMode::Normal);
    // When set, every effect drawn adds how it was drawn.
    std::vector<fx::EffectTrace>* fx_trace = nullptr;
    // Draws the offscreen effects that drawing with a threaded pass set
    // aside, several at once; to be called before a context drawn with such
    // a pass is rasterised (render does).
    void finish_effects();

    // Per visible item of a spread, in stacking order: the area it paints
    // (spread coordinates, with its effects and stroke) and whether it
    // involves transparency.
    [[nodiscard]] static std::vector<std::pair<velmora_geom::Rect, bool>> transparent_area(
        const velmora_doc::Document& document, const velmora_doc::page::ItemList& items,
        const RenderOptions& options);
    // The last render that went through the CMYK blend space, kept to answer
    // the same request again; null when there is none.
    std::shared_ptr<blendspace::CachedView> blend_view;

    // --- the state of the last render ----------------------------------------

    // Items drawn (past culling), glyphs drawn and the duration in
    // microseconds of the last render.
    std::uint64_t items_drawn = 0;
    std::uint64_t glyphs_drawn = 0;
    std::uint64_t elapsed_us = 0;
    // Rasteriser workers; 0 draws on the calling thread.
    std::uint16_t threads = 0;
    // A spread went through the CMYK blend-space drawing in this render.
    bool blend_space_used = false;
    // The last render's recording had filtered layers (drawn directly, as a
    // renderer without workers draws effects), so its bitmap was drawn in
    // bands of whole tiles rather than of a few rows.
    bool tile_bands = false;

    // Prepared glyph outlines of composed frames, kept between renders.
    text::GlyphCache glyphs;

    [[nodiscard]] raster::Resources& resources() { return resources_; }

private:
    // The drawing of render and render_window.
    Rendered draw(const velmora_doc::Document& document, Compositions& cache, std::span<const Placed> placed,
                  std::uint32_t width, std::uint32_t height, const velmora_geom::Affine& view,
                  const RenderOptions& options, const std::optional<velmora_geom::PixelRect>& window,
                  std::uint64_t t0);
    void draw_group(raster::RenderContext& ctx, const DrawPass& pass, const velmora_doc::item::Item& group,
                    const velmora_geom::Affine& m, bool parent_item, std::uint64_t page);
    // The items of a spread (not of a parent), in order, as draw_item draws
    // each. With workers, many items that draw nothing but shapes (no text,
    // graphic or effect, at any depth) are recorded in parts on the workers
    // and the parts put one after the other: the same recording.
    void draw_items(raster::RenderContext& ctx, const DrawPass& pass,
                    std::span<const velmora_doc::item::Item* const> items);
    // The item with its transparency effects; drawn by the effects module.
    void draw_item_fx(raster::RenderContext& ctx, const DrawPass& pass, const velmora_doc::item::Item& item,
                      const velmora_geom::BezierPath& outline, const velmora_geom::Affine& m, bool parent_item,
                      std::uint64_t page);
    // The item an effect draws, with the effects' bounds on the pass.
    struct FxTarget {
        const velmora_doc::item::Item& item;
        const velmora_geom::BezierPath& outline;
        const velmora_geom::Affine& x;
        bool parent_item;
        std::uint64_t page;
        velmora_geom::Rect bounds;
    };
    // The steps of draw_item_fx, in drawing order: the outer glow and drop
    // shadow; the body with its feathers; the inner effects of a closed outline.
    void draw_fx_outer(raster::RenderContext& ctx, const DrawPass& pass, const FxTarget& t);
    void draw_fx_body(raster::RenderContext& ctx, const DrawPass& pass, const FxTarget& t);
    void draw_fx_inner(raster::RenderContext& ctx, const DrawPass& pass, const FxTarget& t);
    // A spread through the CMYK blend space: the region holding
    // transparency drawn as plates, recombined and converted to the screen.
    void draw_cmyk_spread(raster::RenderContext& ctx, const DrawPass& pass, const velmora_doc::edit::SpreadRef& ref);
    // One plate pass (4: cyan, magenta and yellow; 3: black) of the region.
    std::optional<raster::Pixmap> cmyk_plate_pass(const DrawPass& region, std::uint16_t width, std::uint16_t height,
                                                  const velmora_doc::edit::SpreadRef& ref, std::uint8_t plate);
    // The placed graphic of a graphic frame; drawn by the placed-graphics
    // module.
    void draw_graphic(raster::RenderContext& ctx, const DrawPass& pass, const velmora_doc::item::Graphic& graphic,
                      const velmora_geom::Affine& m);
    // The composed story of a text frame, fetched once per render and key.
    std::shared_ptr<const ComposedStory> composed(const DrawPass& pass, velmora_doc::ids::StoryId story,
                                                  std::optional<std::uint64_t> page);

    // An offscreen effect recorded and waiting to be drawn into its pixmap,
    // which the context it is painted on already shows.
    struct DeferredEffect {
        std::unique_ptr<raster::RenderContext> context;
        std::shared_ptr<raster::Pixmap> pixmap;
        std::string effect;
    };
    std::vector<DeferredEffect> deferred_effects_;
    // The pixmaps of the effects drawn last; their memory is drawn into again
    // once nothing shows them.
    std::vector<std::shared_ptr<raster::Pixmap>> drawn_effects_;
    std::optional<raster::RenderContext> context_;
    // The contexts that record parts of a spread's items on the workers,
    // kept between renders (with the dashes of their strokes).
    std::vector<raster::RenderContext> part_contexts_;
    raster::Resources resources_;
    // Pixels given back for the next render's bitmap.
    std::vector<std::uint8_t> spare_pixels_;
    std::map<std::pair<velmora_doc::ids::StoryId, std::optional<std::uint64_t>>, std::shared_ptr<const ComposedStory>>
        stories_;
    // How deeply draw_text is nested (table cells, notes, anchored text).
    int text_depth_ = 0;
    // The facts of the chunks of the spreads' item lists drawn lately.
    ChunkFactsKeeper chunk_facts_;
};

}  // namespace velmora_render
