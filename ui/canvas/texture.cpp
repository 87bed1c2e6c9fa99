#include "ui/canvas/texture.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "compose/flow/prep_ahead.hpp"
#include "engine/session.hpp"
#include "render/blendspace.hpp"
#include "render/damage.hpp"
#include "render/images/cache.hpp"
#include "render/renderer.hpp"
#include "tools/layout.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/canvas_app.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/canvas/selection_marks.hpp"
#include "ui/canvas/text_select.hpp"
#include "ui/canvas/view_compositions.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/compositions.hpp"
#include "ui/state.hpp"
#include "ui/view.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::canvas {
namespace {

constexpr double kZoomSame = 1e-9;
// How long edits pause before the compositions' memos and the last patch's rows let go of what they keep for
// the next edit: a person who stops typing for that long gets the memory back, and the next keystroke after
// makes again what it needs.
constexpr std::chrono::milliseconds kCompactAfterPause{2000};
constexpr std::chrono::milliseconds kRetryPreviousDrop{100};

bool same_zoom(double a, double b) { return std::abs(a - b) < kZoomSame; }

// Rounds half away from zero into a pixel count; negatives and non-numbers give 0.
std::uint64_t texture_round_pixels(double value) {
    if (!(value > 0)) return 0;
    const double rounded = std::round(value);
    if (rounded >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint64_t>(rounded);
}

// A texture coordinate from a canvas one, saturating; `nan_as` for a non-number.
std::int64_t texture_saturate(double value, std::int64_t nan_as) {
    if (std::isnan(value)) return nan_as;
    if (value <= static_cast<double>(std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value);
}

std::int64_t texture_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

// The canvas's render options for a key.
velmora_render::RenderOptions texture_options(const CanvasApp& app, const TextureKey& key, double pixels_per_point) {
    const auto& prefs = app.session.prefs;
    const UiState& ui = app.ui;
    const bool preview = key.preview;
    velmora_render::RenderOptions options;
    options.greek_threshold = 3.0 * pixels_per_point;
    options.pages = true;
    options.printing = preview;
    options.page_shadows = false;
    options.highlight_substituted_fonts = !preview && prefs.highlight_substituted_fonts;
    options.highlight_hj = !preview && prefs.highlight_hj;
    options.highlight_keeps = !preview && prefs.highlight_keeps;
    options.highlight_custom_tracking = !preview && prefs.highlight_custom_tracking;
    options.condition_indicators = !preview;
    options.show_note_anchors = !preview && prefs.show_note_anchors;
    options.show_added_text = !preview && prefs.show_added_text;
    options.tag_markers = !preview && ui.tag_markers;
    options.rich_black = ui.rich_black;
    options.overprint_preview = ui.overprint_preview;
    options.quality = static_cast<velmora_render::DisplayQuality>(ui.display_quality);
    velmora_render::blendspace::apply_colour_view(options, key.colours);
    return options;
}

std::vector<velmora_render::Placed> texture_placements(const layout::CanvasZavedu& zavedu) {
    std::vector<velmora_render::Placed> placed;
    placed.reserve(zavedu.slots.size());
    for (const layout::SpreadSlot& slot : zavedu.slots) placed.push_back({slot.spread, slot.xf});
    return placed;
}

// The placements of the spreads a render through `window` of the texture pixels (`view` from the canvas) can
// draw: those whose pages come within the renderer's cull margin of it (a spread's slot is its pages turned and
// moved, so the margin holds on the canvas as in the spread). A long document places hundreds of spreads, of
// which a patch reaches one or two.
std::vector<velmora_render::Placed> texture_placements_near(const layout::CanvasZavedu& zavedu,
                                                            const velmora_geom::Affine& view,
                                                            const velmora_geom::PixelRect& window) {
    const std::optional<velmora_geom::Affine> to_canvas = view.inverse();
    if (!to_canvas) return texture_placements(zavedu);
    const velmora_geom::Rect reach =
        to_canvas
            ->transform_rect_bbox({double(window.x0), double(window.y0), double(window.x1), double(window.y1)})
            .inflate(velmora_render::kSpreadCullMargin + 1);
    std::vector<velmora_render::Placed> placed;
    for (const layout::SpreadSlot& slot : zavedu.slots) {
        const velmora_geom::Rect& r = slot.rect;
        // Not a number keeps the spread: the renderer decides.
        if (r.x1 < reach.x0 || r.x0 > reach.x1 || r.y1 < reach.y0 || r.y0 > reach.y1) continue;
        placed.push_back({slot.spread, slot.xf});
    }
    return placed;
}

// Canvas to texture pixels for a key: the one transform of whole renders and patches alike.
velmora_geom::Affine texture_view(const TextureKey& key, double pixels_per_point) {
    return velmora_geom::Affine::scale(key.zoom * pixels_per_point) *
           velmora_geom::Affine::translate({-key.origin.x, -key.origin.y});
}

bool texture_sync_asked() { return std::getenv("VELMORA_SYNC_RENDER") != nullptr; }

// The colour views of a drawn bitmap, then the straight alpha the window blends.
void texture_finish(velmora_render::Rendered& bitmap, const velmora_render::blendspace::ColourView& colours) {
    if (bitmap.pixels.size() < std::size_t{bitmap.width} * bitmap.height * 4) return;
    velmora_render::blendspace::finish_colour_view(bitmap.pixels, colours);
    unpremultiply(bitmap.pixels);
}

// The finished bitmap becomes the pane's texture, within the window's size
// limit; its pixels come back, for a renderer to draw the next bitmap into.
std::vector<std::uint8_t> texture_upload(CanvasApp& app, Frame& frame, velmora_render::Rendered bitmap) {
    CanvasCache& cache = app.canvas;
    if (bitmap.width == 0 || bitmap.height == 0 ||
        bitmap.pixels.size() < std::size_t{bitmap.width} * bitmap.height * 4) {
        cache.texture = 0;
        cache.opaque.clear();
        return {};
    }
    widgets::RgbaImage image{bitmap.width, bitmap.height, std::move(bitmap.pixels)};
    if (std::max(image.width, image.height) > frame.max_texture_side())
        image = widgets::fit_texture(image, frame.max_texture_side());
    cache.texture = frame.upload_rgba(kCanvasTexture + app.active_pane, image.width, image.height, image.rgba);
    cache.texture_width = image.width;
    cache.texture_height = image.height;
    if (cache.texture != 0) cache.opaque.found(image.width, image.height, image.rgba);
    else cache.opaque.clear();
    return std::move(image.rgba);
}

void texture_full_render(CanvasApp& app, Frame& frame, const TextureKey& wanted, double pixels_per_point) {
    CanvasCache& cache = app.canvas;
    const double t0 = now_ms();
    std::optional<RenderRequest> request = render_texture(app, wanted, pixels_per_point);
    if (!request) return;
    if (!cache.full_renderer) cache.full_renderer = std::make_unique<velmora_render::Renderer>();
    ViewCompositions compositions(app, texture_shows(*request->snapshot, wanted));
    velmora_render::Rendered drawn =
        cache.full_renderer->render(*request->snapshot, compositions, std::span(request->placed), request->width,
                                    request->height, request->xf, request->options);
    ++cache.sync_renders;
    cache.shown_tile_bands = cache.full_renderer->tile_bands;
    texture_finish(drawn, wanted.colours);
    cache.full_renderer->give_back(texture_upload(app, frame, std::move(drawn)));
    cache.shown = wanted;
    cache.shown_doc = request->snapshot;
    cache.pending.reset();
    cache.pending_doc.reset();
    app.render_ms = std::max(0.0, now_ms() - t0);
}

// A patch commit: the shown key takes the new document's identity.
void texture_commit(CanvasCache& cache, const TextureKey& wanted,
                    const base::Shared<velmora_engine::Document>& snapshot) {
    cache.shown->serial = wanted.serial;
    cache.shown->snapshot = wanted.snapshot;
    cache.shown->revision = wanted.revision;
    cache.shown->preview = wanted.preview;
    cache.shown_doc = snapshot;
    cache.pending.reset();
    cache.pending_doc.reset();
}

// A spread drawn through the CMYK blend space blends everything over its
// transparent items through the plates, which colour it a little otherwise:
// where an edit changes that area, the areas before and after are damaged
// too (added to `areas`). False when a damaged spread changes the way it is
// drawn (through the blend space or not, or the whole bitmap so), which only
// a whole render draws.
bool texture_blend_damage(const velmora_doc::Document& before, const velmora_doc::Document& after,
                          const velmora_render::RenderOptions& options,
                          std::vector<velmora_render::damage::Damage>& areas) {
    namespace blendspace = velmora_render::blendspace;
    std::vector<velmora_doc::edit::SpreadRef> seen;
    const std::size_t damaged = areas.size();
    for (std::size_t i = 0; i < damaged; ++i) {
        const velmora_doc::edit::SpreadRef ref = areas[i].spread;
        if (std::find(seen.begin(), seen.end(), ref) != seen.end()) continue;
        seen.push_back(ref);
        const velmora_doc::page::Spread* old_spread = before.spread(ref);
        const velmora_doc::page::Spread* new_spread = after.spread(ref);
        const std::uint8_t way = new_spread ? blendspace::pipeline(after, ref, options) : 0;
        if (way != (old_spread ? blendspace::pipeline(before, ref, options) : 0)) return false;
        if (way != 1) continue;
        const auto old_area = blendspace::cmyk_blend_area(before, *old_spread, ref, options);
        const auto new_area = blendspace::cmyk_blend_area(after, *new_spread, ref, options);
        if (old_area.has_value() != new_area.has_value()) return false;
        if (!old_area || *old_area == *new_area) continue;
        for (const velmora_geom::Rect& area : {*old_area, *new_area})
            if (area.x0 <= area.x1) areas.push_back({ref, area});
    }
    return true;
}

enum class PatchOutcome : std::uint8_t { Done, FullRender };

std::uint64_t box_area(const PixelBox& box) {
    return box.empty() ? 0 : static_cast<std::uint64_t>(box.x1 - box.x0) * static_cast<std::uint64_t>(box.y1 - box.y0);
}

PixelBox box_union(const PixelBox& a, const PixelBox& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Two boxes are drawn as one where that draws little more than the two: they
// overlap, or the box over both is at most this many pixels more than they are.
constexpr std::uint64_t kJoinSlack = 64 * 64;
// Past this many boxes, the box over all of them is drawn.
constexpr std::size_t kMostWindows = 48;

// The boxes a patch draws for damaged boxes in the texture (empty ones left
// out): boxes that lie close together joined, until no two more would join.
std::vector<PixelBox> patch_windows(const std::vector<PixelBox>& damaged) {
    std::vector<PixelBox> windows;
    for (const PixelBox& box : damaged) {
        if (box.empty()) continue;
        windows.push_back(box);
        // Whatever joins the new box may now join another: join until nothing does.
        for (bool joined = true; joined;) {
            joined = false;
            PixelBox& last = windows.back();
            for (std::size_t i = 0; i + 1 < windows.size(); ++i) {
                const PixelBox both = box_union(windows[i], last);
                if (box_area(both) > box_area(windows[i]) + box_area(last) + kJoinSlack) continue;
                last = both;
                windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(i));
                joined = true;
                break;
            }
        }
        if (windows.size() > kMostWindows) {
            PixelBox all = windows.front();
            for (const PixelBox& other : windows) all = box_union(all, other);
            for (const PixelBox& rest : damaged)
                if (!rest.empty()) all = box_union(all, rest);
            return {all};
        }
    }
    return windows;
}

// The spread-to-canvas transforms of a canvas layout by spread, found in one
// look-up (a spread placed twice takes its last place; one not placed, none).
class SpreadPlaces {
public:
    explicit SpreadPlaces(const layout::CanvasZavedu& zavedu) {
        for (const layout::SpreadSlot& slot : zavedu.slots)
            (slot.spread.is_parent() ? parent_ : doc_).insert_or_assign(slot.spread.position(), slot.xf);
    }
    [[nodiscard]] velmora_geom::Affine to_canvas(const velmora_doc::edit::SpreadRef& spread) const {
        const auto& places = spread.is_parent() ? parent_ : doc_;
        const auto found = places.find(spread.position());
        return found != places.end() ? found->second : velmora_geom::Affine();
    }

private:
    std::unordered_map<std::uint64_t, velmora_geom::Affine> doc_;
    std::unordered_map<std::uint64_t, velmora_geom::Affine> parent_;
};

PatchOutcome texture_patch(CanvasApp& app, Frame& frame, const TextureKey& wanted, double pixels_per_point) {
    CanvasCache& cache = app.canvas;
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr || !cache.shown_doc || !cache.shown || cache.texture == 0) return PatchOutcome::FullRender;
    const TextureKey shown = *cache.shown;
    if (shown.serial != wanted.serial || shown.preview != wanted.preview || shown.parents != wanted.parents ||
        !(shown.colours == wanted.colours))
        return PatchOutcome::FullRender;
    const std::uint64_t width = texture_round_pixels(double{shown.width} * pixels_per_point);
    const std::uint64_t height = texture_round_pixels(double{shown.height} * pixels_per_point);
    if (width != cache.texture_width || height != cache.texture_height) return PatchOutcome::FullRender;
    const auto zavedu = layout::CanvasZavedu::of(*state->doc, state->show_parents);
    const SpreadPlaces places(zavedu);
    // A damaged area's pixels in the texture; only those that reach into it
    // are drawn, so the frames of a long thread outside it are not compared.
    const auto pixels_of = [&](const velmora_render::damage::Damage& damage) {
        return damage_pixels(places.to_canvas(damage.spread).transform_rect_bbox(damage.rect), shown, pixels_per_point);
    };
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    const velmora_render::damage::Shown in_texture = [&](const velmora_render::damage::Damage& damage) {
        // The view's text markers reach up to two pixels past the composed areas, as the patch below allows.
        const PixelBox box = pixels_of(damage);
        return texture_add(box.x1, 2) > 0 && texture_add(box.x0, -2) < w && texture_add(box.y1, 2) > 0 &&
               texture_add(box.y0, -2) < h;
    };
    ViewCompositions compositions(app, texture_shows(*state->doc, shown));
    const auto damaged = velmora_render::damage::damage_with(*cache.shown_doc, state->doc, &compositions, in_texture);
    if (!damaged) return PatchOutcome::FullRender;
    const double t0 = now_ms();
    if (damaged->empty()) {
        texture_commit(cache, wanted, state->doc);
        return PatchOutcome::Done;
    }
    const velmora_render::RenderOptions options = texture_options(app, shown, pixels_per_point);
    std::vector<velmora_render::damage::Damage> areas = *damaged;
    if (!texture_blend_damage(**cache.shown_doc, *state->doc, options, areas)) return PatchOutcome::FullRender;
    // The damaged areas in texture pixels, gathered into a few boxes: edits far apart (rows of a step and
    // repeat down a page) are drawn each in its own, not in one box over all that lies between them.
    const auto grown = [](const PixelBox& box) {
        // The view's text markers reach up to two pixels past the composed areas (a condition's bar under the line).
        return PixelBox{texture_add(box.x0, -2), texture_add(box.y0, -2), texture_add(box.x1, 2), texture_add(box.y1, 2)};
    };
    const auto clipped_box = [&](const PixelBox& box) {
        return PixelBox{std::clamp<std::int64_t>(box.x0, 0, w), std::clamp<std::int64_t>(box.y0, 0, h),
                        std::clamp<std::int64_t>(box.x1, 0, w), std::clamp<std::int64_t>(box.y1, 0, h)};
    };
    std::vector<PixelBox> boxes;
    for (const auto& damage : areas) boxes.push_back(clipped_box(grown(pixels_of(damage))));
    const std::vector<PixelBox> windows = patch_windows(boxes);
    if (windows.empty()) {
        texture_commit(cache, wanted, state->doc);
        return PatchOutcome::Done;
    }
    std::uint64_t patch_area = 0;
    for (const PixelBox& box : windows) patch_area += box_area(box);
    if (patch_area * 2 > width * height) return PatchOutcome::FullRender;

    // The patch is drawn in the texture's own device space, as its pixels of
    // a whole render: the same transform, the same bands.
    if (!cache.patch_renderer) {
        cache.patch_renderer = std::make_unique<velmora_render::Renderer>();
        // The composition an edit replaced is freed in a later frame (see texture_pipeline), not before the
        // patch reaches the window.
        cache.patch_renderer->glyphs.defer_frees = true;
    }
    if (cache.shown_tile_bands) return PatchOutcome::FullRender;
    const velmora_geom::Affine view = texture_view(shown, pixels_per_point);
    for (const PixelBox& clipped : windows) {
        const auto patch_w = static_cast<std::uint32_t>(clipped.x1 - clipped.x0);
        const auto patch_h = static_cast<std::uint32_t>(clipped.y1 - clipped.y0);
        const velmora_geom::PixelRect window{static_cast<int>(clipped.x0), static_cast<int>(clipped.y0),
                                             static_cast<int>(clipped.x1), static_cast<int>(clipped.y1)};
        const auto placed = texture_placements_near(zavedu, view, window);
        velmora_render::Rendered drawn = cache.patch_renderer->render_window(
            *state->doc, compositions, std::span(placed), static_cast<std::uint32_t>(width),
            static_cast<std::uint32_t>(height), view, options, window);
        if (drawn.width != patch_w || drawn.height != patch_h ||
            drawn.pixels.size() < std::size_t{patch_w} * patch_h * 4)
            return PatchOutcome::FullRender;
        // Drawn in bands of whole tiles, where a whole render may not be.
        if (cache.patch_renderer->tile_bands) return PatchOutcome::FullRender;
        texture_finish(drawn, shown.colours);
        if (!frame.update_rgba(kCanvasTexture + app.active_pane, static_cast<std::uint32_t>(clipped.x0),
                               static_cast<std::uint32_t>(clipped.y0), patch_w, patch_h, drawn.pixels))
            return PatchOutcome::FullRender;
        cache.opaque.patched(static_cast<std::uint32_t>(clipped.x0), static_cast<std::uint32_t>(clipped.y0), patch_w,
                             patch_h, drawn.pixels);
    }
    texture_commit(cache, wanted, state->doc);
    ++cache.patch_count;
    ++app.patches;
    app.render_ms = std::max(0.0, now_ms() - t0);
    return PatchOutcome::Done;
}

}  // namespace

namespace {

// Whether `count` straight RGBA pixels from `px` all have full alpha: two pixels a word, their alphas
// gathered over the whole run and looked at once (every upload of the canvas texture scans it all).
bool all_opaque(const std::uint8_t* px, std::size_t count) {
    constexpr std::uint64_t kAlphas = 0xFF000000FF000000ULL;  // the alpha bytes of two pixels, little-endian
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t all = kAlphas;
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        std::uint64_t two = 0;
        std::memcpy(&two, px + i * 4, sizeof two);
        all &= two;
    }
    return (all & kAlphas) == kAlphas && (i == count || px[i * 4 + 3] == 255);
}

}  // namespace

void OpaqueTiles::found(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    clear();
    if (width == 0 || height == 0 || rgba.size() / 4 / width < height) return;
    width_ = width;
    height_ = height;
    columns_ = (width + kSide - 1) / kSide;
    rows_ = (height + kSide - 1) / kSide;
    opaque_.assign(std::size_t{columns_} * rows_, true);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rgba.data() + std::size_t{y} * width * 4;
        const std::size_t tiles = std::size_t{y / kSide} * columns_;
        for (std::uint32_t column = 0; column < columns_; ++column) {
            if (!opaque_[tiles + column]) continue;
            const std::uint32_t x0 = column * kSide;
            if (!all_opaque(row + std::size_t{x0} * 4, std::min(kSide, width - x0))) opaque_[tiles + column] = false;
        }
    }
}

void OpaqueTiles::patched(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                          std::span<const std::uint8_t> rgba) {
    if (width == 0 || height == 0 || x >= width_ || y >= height_ || rgba.size() / 4 / width < height) return;
    const std::uint32_t x1 = std::min(width_, x + width);
    const std::uint32_t y1 = std::min(height_, y + height);
    for (std::uint32_t row = y / kSide; row * kSide < y1; ++row) {
        const std::uint32_t ty0 = row * kSide;
        const std::uint32_t ty1 = std::min(height_, ty0 + kSide);
        for (std::uint32_t column = x / kSide; column * kSide < x1; ++column) {
            const std::uint32_t tx0 = column * kSide;
            const std::uint32_t tx1 = std::min(width_, tx0 + kSide);
            const bool inside = tx0 >= x && tx1 <= x1 && ty0 >= y && ty1 <= y1;
            const std::size_t tile = std::size_t{row} * columns_ + column;
            if (!inside && !opaque_[tile]) continue;
            // The patch's part of the tile.
            const std::uint32_t px0 = std::max(tx0, x);
            const std::uint32_t px1 = std::min(tx1, x1);
            bool all = true;
            for (std::uint32_t py = std::max(ty0, y); all && py < std::min(ty1, y1); ++py)
                all = all_opaque(rgba.data() + (std::size_t{py - y} * width + (px0 - x)) * 4, px1 - px0);
            opaque_[tile] = all;
        }
    }
}

std::vector<PixelBox> OpaqueTiles::boxes() const {
    std::vector<PixelBox> out;
    std::vector<std::size_t> open;  // boxes ending at the row of tiles above, by index in `out`
    for (std::uint32_t row = 0; row < rows_; ++row) {
        std::vector<std::size_t> now;
        const auto y0 = std::int64_t{row} * kSide;
        const auto y1 = std::min<std::int64_t>(height_, y0 + kSide);
        for (std::uint32_t column = 0; column < columns_;) {
            if (!opaque(column, row)) {
                ++column;
                continue;
            }
            std::uint32_t end = column;
            while (end < columns_ && opaque(end, row)) ++end;
            const auto x0 = std::int64_t{column} * kSide;
            const auto x1 = std::min<std::int64_t>(width_, std::int64_t{end} * kSide);
            const auto above = std::find_if(open.begin(), open.end(), [&](std::size_t i) {
                return out[i].x0 == x0 && out[i].x1 == x1;
            });
            if (above != open.end()) {
                out[*above].y1 = y1;
                now.push_back(*above);
            } else {
                now.push_back(out.size());
                out.push_back({x0, y0, x1, y1});
            }
            column = end;
        }
        open = std::move(now);
    }
    return out;
}

CanvasCache::CanvasCache() = default;
CanvasCache::~CanvasCache() = default;
CanvasCache::CanvasCache(CanvasCache&&) noexcept = default;
CanvasCache& CanvasCache::operator=(CanvasCache&&) noexcept = default;

bool TextureKey::same_as(const TextureKey& other) const {
    return origin == other.origin && same_zoom(zoom, other.zoom) && width == other.width && height == other.height &&
           serial == other.serial && snapshot == other.snapshot && revision == other.revision &&
           preview == other.preview && parents == other.parents && graphics == other.graphics &&
           colours == other.colours;
}

double texture_margin(double visible, double most) {
    const double room = (most - visible) / 2;
    const double quarter = visible / 4;
    if (std::isnan(room)) return std::max(0.0, quarter);
    return std::max(0.0, std::min(quarter, room));
}

std::uint32_t bitmap_side(double points, double pixels_per_point) {
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, texture_round_pixels(points * pixels_per_point)));
}

std::optional<TextureKey> wanted_key(const CanvasApp& app, float width, float height, double pixels_per_point,
                                     std::uint32_t max_side) {
    const velmora_engine::DocState* state = app.session.active_doc();
    const View* view = app.view();
    if (state == nullptr || view == nullptr) return std::nullopt;
    const double most = pixels_per_point > 0 ? max_side / pixels_per_point : std::numeric_limits<double>::quiet_NaN();
    // Whole pixels: the picture's pixels fall on the window's.
    const double ppp = pixels_per_point > 0 ? pixels_per_point : 1;
    const double mx = std::floor(texture_margin(width, most) * ppp) / ppp;
    const double my = std::floor(texture_margin(height, most) * ppp) / ppp;
    TextureKey key;
    key.origin = {view->origin.x - mx / view->zoom, view->origin.y - my / view->zoom};
    key.zoom = view->zoom;
    key.width = static_cast<float>(width + 2 * mx);
    key.height = static_cast<float>(height + 2 * my);
    key.serial = state->serial;
    key.snapshot = reinterpret_cast<std::uintptr_t>(&*state->doc);
    key.revision = state->revision;
    key.preview = app.ui.screen_mode == ScreenMode::Preview || app.ui.screen_mode == ScreenMode::Presentation;
    key.parents = state->show_parents;
    key.graphics = velmora_render::images::svg_generation();
    key.colours = colour_view(app.ui);
    return key;
}

bool covers(const TextureKey& key, const View& view, float width, float height, double slack) {
    const double dx = (view.origin.x - key.origin.x) * key.zoom;
    const double dy = (view.origin.y - key.origin.y) * key.zoom;
    return dx >= -slack && dy >= -slack && dx + width <= key.width + slack && dy + height <= key.height + slack;
}

PixelBox damage_pixels(const velmora_geom::Rect& canvas, const TextureKey& key, double pixels_per_point) {
    const double s = key.zoom * pixels_per_point;
    return {texture_add(texture_saturate(std::floor((canvas.x0 - key.origin.x) * s), -1), -1),
            texture_add(texture_saturate(std::floor((canvas.y0 - key.origin.y) * s), -1), -1),
            texture_add(texture_saturate(std::ceil((canvas.x1 - key.origin.x) * s), 1), 1),
            texture_add(texture_saturate(std::ceil((canvas.y1 - key.origin.y) * s), 1), 1)};
}

std::optional<RenderRequest> render_texture(const CanvasApp& app, const TextureKey& key, double pixels_per_point) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::nullopt;
    RenderRequest request;
    request.placed = texture_placements(layout::CanvasZavedu::of(*state->doc, state->show_parents));
    request.snapshot = state->doc;
    request.xf = texture_view(key, pixels_per_point);
    request.width = bitmap_side(key.width, pixels_per_point);
    request.height = bitmap_side(key.height, pixels_per_point);
    request.options = texture_options(app, key, pixels_per_point);
    return request;
}

namespace {

// A frame that draws nothing new lets go of what the last patches replaced, and of the compositions older than
// the one shown (the next edit is told from this one); once edits have paused, of what was kept for the next one.
void let_go_while_idle(CanvasApp& app, Frame& frame) {
    CanvasCache& cache = app.canvas;
    if (cache.patch_renderer) cache.patch_renderer->glyphs.release_dropped();
    const auto shown_at = cache.shown_doc ? reinterpret_cast<std::uintptr_t>(&**cache.shown_doc) : 0;
    const auto now = std::chrono::steady_clock::now();
    if (shown_at != 0 && shown_at != cache.previous_dropped_for && app.session.cache) {
        if (app.session.cache->drop_previous_before(**cache.shown_doc)) {
            cache.previous_dropped_for = shown_at;
            cache.compact_at = now + kCompactAfterPause;
        } else {
            // A story of it is still being composed: asked again shortly, whatever wakes the window.
            frame.request_repaint_after(kRetryPreviousDrop);
        }
    }
    if (!cache.compact_at) return;
    if (now < *cache.compact_at) {
        frame.request_repaint_after(std::chrono::ceil<std::chrono::milliseconds>(*cache.compact_at - now));
        return;
    }
    // The compositions let go of above count as held until a worker frees them, and the renderers would
    // keep their glyphs (and so them): asked again shortly, once the worker has.
    if (velmora_compose::letting_go()) {
        frame.request_repaint_after(kRetryPreviousDrop);
        return;
    }
    cache.compact_at.reset();
    if (app.session.cache) app.session.cache->compact_memos();
    if (cache.patch_renderer) cache.patch_renderer->resources().release_window_rows();
    // The renderers that drew the document whole last (the window's and the one behind `ui.render`) hold its
    // compositions of then (all their lines) through the glyphs they prepared: those nothing else holds go.
    if (cache.full_renderer) cache.full_renderer->glyphs.drop_unheld();
    if (cache.worker) cache.worker->drop_unheld();
    if (app.renderer) app.renderer->glyphs.drop_unheld();
    // The one that drew the edits' patches keeps the glyphs of the frames it last patched for the next
    // keystroke (and so those frames' compositions): once edits have paused they all go, and the next patch
    // prepares again the glyphs of the frames it draws.
    if (cache.patch_renderer) cache.patch_renderer->glyphs.release_all();
}

}  // namespace

void texture_pipeline(CanvasApp& app, Frame& frame, float width, float height, double pixels_per_point) {
    // The canvas never waits for a placed graphic's helper process: it shows
    // what is drawn so far and draws again when more is.
    const velmora_render::images::NoWaitScope no_wait;
    // Once this frame is on the screen, the rest of a thread whose frames in view were composed first for it
    // goes on: before, it would take the cores from the frame's drawing and presentation.
    if (app.session.cache)
        frame.once_shown([cache = app.session.cache] { cache->view_drawn(); });
    const View* view = app.view();
    const std::optional<TextureKey> wanted = wanted_key(app, width, height, pixels_per_point, frame.max_texture_side());
    if (!wanted || view == nullptr) return;
    CanvasCache& cache = app.canvas;

    // Results of the worker: the newest counts, and only when it is the job awaited.
    if (cache.worker && cache.pending) {
        std::optional<render_worker::Done> newest;
        while (auto done = cache.worker->take()) newest = std::move(done);
        if (newest && newest->id == cache.pending_id) {
            cache.spare_pixels = texture_upload(app, frame, std::move(newest->bitmap));
            // A renderer without workers may have drawn it in bands of whole tiles.
            cache.shown_tile_bands = velmora_render::default_threads() == 0;
            cache.shown = cache.pending;
            cache.shown_doc = std::move(cache.pending_doc);
            cache.pending.reset();
            cache.pending_doc.reset();
            app.render_ms = newest->ms;
        }
    }

    const std::optional<TextureKey>& shown = cache.shown;
    const bool same_document = shown && shown->serial == wanted->serial && shown->snapshot == wanted->snapshot &&
                               shown->revision == wanted->revision && shown->preview == wanted->preview &&
                               shown->parents == wanted->parents && shown->colours == wanted->colours &&
                               shown->graphics == wanted->graphics;
    if (same_document && same_zoom(shown->zoom, wanted->zoom) && covers(*shown, *view, width, height, 0.5)) {
        let_go_while_idle(app, frame);
        return;
    }
    const bool document_changed =
        shown && same_zoom(shown->zoom, wanted->zoom) &&
        (shown->serial != wanted->serial || shown->snapshot != wanted->snapshot ||
         shown->revision != wanted->revision || shown->preview != wanted->preview);
    const bool parents_changed = shown && shown->parents != wanted->parents;
    const bool colours_changed = shown && !(shown->colours == wanted->colours);

    if (!cache.worker_checked) {
        cache.worker_checked = true;
        // Graphics drawn in the background ask for a frame, which draws them in.
        velmora_render::images::set_ready_callback([repainter = frame.repainter()] {
            if (repainter) repainter->request_repaint();
        });
        if (!texture_sync_asked()) {
            cache.worker = render_worker::Worker::spawn([repainter = frame.repainter()] {
                if (repainter) repainter->request_repaint();
            });
        }
    }

    // The worker draws the picture: the pane keeps what it shows until then.
    const auto to_worker = [&] {
        if (cache.pending && cache.pending->same_as(*wanted) && covers(*cache.pending, *view, width, height, 0))
            return;
        std::optional<RenderRequest> request = render_texture(app, *wanted, pixels_per_point);
        if (!request) return;
        cache.pending_doc = request->snapshot;
        ++cache.jobs;
        // A long thread composed nowhere yet (a document just opened) has the frames the picture shows set first,
        // and the rest composed after it on the cache's worker: nothing the window reads meanwhile waits for it.
        const velmora_engine::DocState* state = app.session.active_doc();
        auto compositions = std::make_shared<ViewCompositions>(
            app.session.cache, request->snapshot,
            state != nullptr ? state->selection.text : std::nullopt, texture_shows(*request->snapshot, *wanted));
        repaint_after_rest(app, frame);
        cache.worker->submit(render_worker::Job{
            std::move(*request), app.session.cache, std::move(compositions), cache.jobs,
            [colours = wanted->colours](velmora_render::Rendered& bitmap) { texture_finish(bitmap, colours); },
            false, std::move(cache.spare_pixels)});
        cache.pending_id = cache.jobs;
        cache.pending = wanted;
    };
    // A document the pane has not shown yet (just opened, or another tab) composes and draws its first picture
    // on the worker, its pages blank paper meanwhile: a large one would hold the window for the whole of it.
    if (cache.worker && !shows_document(cache, wanted->serial)) {
        to_worker();
        return;
    }
    // What a long task made beside the window may hold a story composed nowhere yet, as long as the task's
    // own composition took: the pane keeps its last picture until the worker's arrives.
    if (cache.worker && wanted->snapshot == app.made_beside) {
        to_worker();
        return;
    }
    // The rest of the thread an earlier edit moved is being composed still: the
    // picture stays until it is done, when the window draws again.
    if (document_changed && waits_for_rest(app)) return;
    if (document_changed && !colours_changed) {
        if (texture_patch(app, frame, *wanted, pixels_per_point) == PatchOutcome::Done) return;
    } else if (cache.worker && !document_changed && !parents_changed && !colours_changed && shown) {
        to_worker();
        return;
    }
    texture_full_render(app, frame, *wanted, pixels_per_point);
}

bool shows_document(const CanvasCache& cache, std::uint64_t serial) {
    return cache.texture != 0 && cache.shown && cache.shown->serial == serial;
}

std::size_t drop_closed_pictures(CanvasApp& app) {
    if (!app.session.docs.empty()) return 0;
    std::size_t dropped = 0;
    for (CanvasCache* cache : {&app.canvas, app.other_pane ? &app.other_pane->first : nullptr}) {
        if (cache == nullptr || !cache->worker) continue;
        while (cache->worker->take()) ++dropped;
        cache->pending.reset();
        cache->pending_doc.reset();
    }
    return dropped;
}

void release_closed(CanvasApp& app) {
    std::vector<std::uint64_t> open;
    for (const velmora_engine::DocState& state : app.session.docs) open.push_back(state.serial);
    const auto closed = [&](const std::optional<TextureKey>& key) {
        return key && std::find(open.begin(), open.end(), key->serial) == open.end();
    };
    bool released = false;
    const auto release_pane = [&](CanvasCache& cache) {
        // The places of a closed document's frames hold its spreads.
        if (std::find(open.begin(), open.end(), cache.story_frames.serial) == open.end()) cache.story_frames = {};
        // Once for each picture: the key of a closed document's picture stays until the next picture replaces
        // it (the worker may draw a reopened document's first one for a while), and every command meanwhile
        // comes here; trimming the heap again then would hold each of them up.
        const bool shown_closed = closed(cache.shown) && (cache.shown_doc || !cache.misspelt.empty());
        const bool pending_closed = closed(cache.pending) && cache.pending_doc;
        if (!shown_closed && !pending_closed) return;
        released = true;
        ++cache.releases;
        if (shown_closed) {
            cache.shown_doc.reset();
            cache.misspelt.clear();
        }
        if (pending_closed) cache.pending_doc.reset();
        for (velmora_render::Renderer* renderer : {cache.full_renderer.get(), cache.patch_renderer.get()}) {
            if (renderer == nullptr) continue;
            // What it keeps for its next render, its prepared glyphs whole: each cache's entries hold the
            // closed document's stories for the others.
            renderer->release_kept();
        }
        std::vector<std::uint8_t>().swap(cache.spare_pixels);  // `= {}` would keep their memory
        if (cache.worker) cache.worker->release();
    };
    release_pane(app.canvas);
    if (app.other_pane) release_pane(app.other_pane->first);
    if (released && open.empty()) {
        // With no document left, the canvas textures show nothing, nor do those of the text selection's
        // highlight: the window lets go of them.
        for (CanvasCache* cache : {&app.canvas, app.other_pane ? &app.other_pane->first : nullptr})
            if (cache) {
                cache->texture = 0;
                cache->inverse_texture = 0;
                cache->inverse_key = 0;
            }
        for (std::uint64_t pane = 0; pane < 2; ++pane) {
            app.dropped_textures.push_back(kCanvasTexture + pane);
            app.dropped_textures.push_back(kInverseSelectionTexture + pane);
        }
    }
    if (app.renderer && app.renderer_drew && std::find(open.begin(), open.end(), *app.renderer_drew) == open.end()) {
        app.renderer->release_kept();
        app.renderer_drew.reset();
        released = true;
    }
    if (app.renderer) app.renderer->glyphs.drop_unheld();
    // The memos of what the canvas and the panels last showed hold that snapshot: a closed document's goes.
    const bool marks = release_closed_marks(app);
    const bool panel_memos = app.release_closed_panels(open);
    if ((marks || panel_memos) && open.empty()) velmora_engine::give_back_memory();
    if (released) {
        // The canvas layout and the frame areas kept for a long document hold its spreads.
        velmora_tools::layout::CanvasZavedu::forget_kept();
        forget_frame_areas();
        velmora_engine::give_back_memory();
    }
}

velmora_render::blendspace::ColourView colour_view(const UiState& ui) {
    return {ui.proof_colors, ui.proof_setup, ui.separation_plate, ui.ink_limit};
}

void unpremultiply(std::span<std::uint8_t> rgba) {
    std::uint8_t* p = rgba.data();
    const std::size_t whole = rgba.size() & ~std::size_t{3};
    for (std::size_t i = 0; i < whole; i += 4) {
        const unsigned a = p[i + 3];
        if (a == 0 || a == 255) continue;
        for (std::size_t c = 0; c < 3; ++c)
            p[i + c] = static_cast<std::uint8_t>(std::min((p[i + c] * 255u + a / 2) / a, 255u));
    }
}

}  // namespace velmora_ui::canvas
