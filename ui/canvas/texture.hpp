// The canvas texture: the visible part of the active document plus a margin,
// drawn by the page renderer and kept in one window texture. Small edits are
// patched in place, view changes are drawn by the render worker while the old
// picture follows the view, everything else is drawn at once.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/shared.hpp"
#include "engine/document.hpp"
#include "geom/affine.hpp"
#include "render/blendspace.hpp"
#include "tools/layout.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/canvas/input.hpp"
#include "ui/canvas/table_frags.hpp"
#include "ui/render_worker.hpp"
#include "ui/view.hpp"

namespace velmora_render {
class Renderer;
}
namespace velmora_compose {
struct ComposedStory;
}

namespace velmora_ui {
class Frame;
struct UiState;
}  // namespace velmora_ui

namespace velmora_ui::canvas {

class CanvasApp;

// The window texture of pane 0's canvas; pane 1 uses the next id.
inline constexpr std::uint64_t kCanvasTexture = 1;

// What a canvas bitmap shows. Equal keys: every field equal, the zoom within 1e-9.
struct TextureKey {
    CanvasPoint origin;
    double zoom = 1;
    float width = 0;  // extent in window points
    float height = 0;
    std::uint64_t serial = 0;
    std::uint64_t snapshot = 0;  // address of the shared document snapshot
    std::uint64_t revision = 0;
    bool preview = false;
    bool parents = false;
    // The count of placed graphics drawn in the background when the bitmap was
    // drawn: a later count may turn placeholders into pictures.
    std::uint64_t graphics = 0;
    // The soft proof and separations preview the bitmap was finished with.
    velmora_render::blendspace::ColourView colours;

    [[nodiscard]] bool same_as(const TextureKey& other) const;
};

// A rectangle of texture pixels: [x0, x1) × [y0, y1).
struct PixelBox {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    [[nodiscard]] bool empty() const { return x1 <= x0 || y1 <= y0; }
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// Which square tiles of a pane's texture hold fully opaque pixels only, in the texture's pixels as uploaded.
// Over those the canvas draws the texture once more without blending: the very pixels blending gives there,
// and the window's GL driver may then skip what lies beneath instead of blending every layer of it.
class OpaqueTiles {
public:
    static constexpr std::uint32_t kSide = 16;

    // Every tile found from a whole texture of `width` × `height` pixels (straight RGBA rows).
    void found(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
    // After `rgba` (`width` × `height` pixels) replaced the texture's pixels from (`x`, `y`): a tile wholly
    // inside is found again; one partly inside stays opaque only if it was and its new part is.
    void patched(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                 std::span<const std::uint8_t> rgba);
    void clear() { *this = {}; }

    [[nodiscard]] std::uint32_t width() const { return width_; }
    [[nodiscard]] std::uint32_t height() const { return height_; }
    [[nodiscard]] bool opaque(std::uint32_t column, std::uint32_t row) const {
        return column < columns_ && row < rows_ && opaque_[std::size_t{row} * columns_ + column];
    }
    // Boxes of texture pixels that together cover the opaque tiles and nothing else: runs of them along each
    // row of tiles, each joined with the same run in the rows below.
    [[nodiscard]] std::vector<PixelBox> boxes() const;

private:
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t columns_ = 0;
    std::uint32_t rows_ = 0;
    std::vector<bool> opaque_;
};

// The render state of one canvas pane.
struct CanvasCache {
    CanvasCache();
    ~CanvasCache();
    CanvasCache(CanvasCache&&) noexcept;
    CanvasCache& operator=(CanvasCache&&) noexcept;

    std::unique_ptr<velmora_render::Renderer> full_renderer;
    std::unique_ptr<velmora_render::Renderer> patch_renderer;
    // The window's texture handle (0 until the first upload) and its pixel size.
    std::uintptr_t texture = 0;
    std::uint32_t texture_width = 0;
    std::uint32_t texture_height = 0;
    // The texture's opaque tiles, kept with every upload and patch.
    OpaqueTiles opaque;
    std::optional<render_worker::Worker> worker;
    // The pixels of the last worker picture uploaded, sent with the next job
    // for its bitmap.
    std::vector<std::uint8_t> spare_pixels;
    std::optional<TextureKey> shown;
    std::uint64_t pending_id = 0;
    std::optional<TextureKey> pending;
    std::uint64_t jobs = 0;
    std::optional<base::Shared<velmora_engine::Document>> shown_doc;
    std::optional<base::Shared<velmora_engine::Document>> pending_doc;
    // The shown snapshot for which the composition cache let go of the
    // compositions before its own (its identity; 0: none yet).
    std::uintptr_t previous_dropped_for = 0;
    // When what was kept only for quicker edits goes, once edits have paused (see `kCompactAfterPause`).
    std::optional<std::chrono::steady_clock::time_point> compact_at;
    std::uint64_t patch_count = 0;
    // The texture may have been drawn in bands of whole tiles (see
    // Renderer::tile_bands): a patch drawn otherwise would not be its bytes.
    bool shown_tile_bands = false;
    bool worker_checked = false;
    // Full renders drawn on the interface thread (for measurements).
    std::uint64_t sync_renders = 0;
    // Times what the pane kept for closed documents was let go of (for measurements).
    std::uint64_t releases = 0;
    // The canvas input's memory between frames.
    CanvasInputMemory input;
    // The item edges of the last frame, by chunk of each spread's items.
    EdgeCache edges;
    // The inverse-video selection texture and the key it was drawn for.
    std::uint64_t inverse_key = 0;
    std::uintptr_t inverse_texture = 0;
    // The misspelt byte ranges of a story record at a user-dictionary size;
    // the record is held so that its address names it while it is kept.
    struct Misspelt {
        base::Shared<velmora_doc::story::Story> story;
        std::size_t words = 0;
        std::shared_ptr<const std::vector<std::pair<std::size_t, std::size_t>>> ranges;
    };
    std::vector<Misspelt> misspelt;
    // Where the frames of the text selection's story stand on the canvas: the
    // frames whose items are placed, in the story's order, with their
    // item-to-canvas transforms and canvas boxes. They hold while the
    // document's spreads and parent spreads are the very ones they were found
    // in (an edit of text leaves them so) and the story is set in the same
    // frames.
    struct StoryFrames {
        struct Place {
            std::size_t frame = 0;  // index in the composition's frames
            velmora_geom::Affine to_canvas;
            velmora_geom::Rect box;
        };
        std::uint64_t serial = 0;
        bool parents = false;
        velmora_doc::SpreadList spreads;
        velmora_doc::SpreadList parent_spreads;
        std::array<double, 2> pasteboard{};
        std::vector<velmora_doc::ids::ItemId> frames;  // the composition's frames, in order
        std::vector<Place> places;
    };
    StoryFrames story_frames;
    // The fragments of the table the text selection is in, for the last composition drawn.
    TableFrags table_frags;
    // Where the task bar follows the selection this frame (screen box).
    std::optional<std::array<ScreenPoint, 2>> task_bar_anchor;
    // Misspellings worked out (for measurements).
    std::uint64_t spelling_checks = 0;
};

// The texture's margin along one axis: up to a quarter of the visible length,
// never beyond the largest texture side (`most`, in points).
[[nodiscard]] double texture_margin(double visible, double most);

// The key the view wants: the visible area `width` × `height` (points) plus margins.
[[nodiscard]] std::optional<TextureKey> wanted_key(const CanvasApp& app, float width, float height,
                                                   double pixels_per_point, std::uint32_t max_side);

// Whether `key` covers the visible area of `view` (size in points) within `slack` points.
[[nodiscard]] bool covers(const TextureKey& key, const View& view, float width, float height, double slack);

// A canvas rectangle in the pixels of a texture showing `key`, one pixel
// grown on each side; a coordinate that is not a number spreads outwards.
[[nodiscard]] PixelBox damage_pixels(const velmora_geom::Rect& canvas, const TextureKey& key, double pixels_per_point);

// The bitmap size in pixels of `points` at `pixels_per_point`: rounded, at least 1.
[[nodiscard]] std::uint32_t bitmap_side(double points, double pixels_per_point);

// The render request for `key`; none without an active document.
[[nodiscard]] std::optional<RenderRequest> render_texture(const CanvasApp& app, const TextureKey& key,
                                                          double pixels_per_point);

// Keeps the active pane's texture current for a visible area of `width` ×
// `height` points: collects worker results, patches, submits jobs or draws
// at once. Nothing without an active document with a view.
void texture_pipeline(CanvasApp& app, Frame& frame, float width, float height, double pixels_per_point);

// Whether the pane's texture is a picture of the document `serial` (it may be of another zoom or place).
[[nodiscard]] bool shows_document(const CanvasCache& cache, std::uint64_t serial);

// Lets go of what the panes and renderers keep for documents no longer open:
// the snapshots of pictures drawn from them, the glyph outlines of
// compositions only a renderer still holds (the render threads' renderers
// too) and the page thumbnails.
void release_closed(CanvasApp& app);

// With no document open, drops the pictures the panes' workers finished for a
// document closed while they drew it (nothing else would take them, and each
// holds a pane's pixels); how many it dropped.
std::size_t drop_closed_pictures(CanvasApp& app);

// Straight RGBA from premultiplied RGBA, in place (the window blends straight alpha).
void unpremultiply(std::span<std::uint8_t> rgba);

// The view's soft proof and separations preview, from the interface state.
[[nodiscard]] velmora_render::blendspace::ColourView colour_view(const UiState& ui);

}  // namespace velmora_ui::canvas
