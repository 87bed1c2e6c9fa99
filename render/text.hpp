// Text drawing: the composed text of a text frame painted into a render
// context, with the glyph cache that keeps each composed frame's glyph
// outlines ready in frame coordinates, grouped by drawing style, with its
// underline and strikethrough bars.
//
// The cache is keyed by the identity of the composed story's shared record:
// a recomposed story is a new record and simply misses. An entry holds its
// story record so that the address in its key cannot stand for another story
// while the entry exists. It has no lock: a renderer renders on one thread at
// a time.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "compose/flow/composed_story.hpp"
#include "geom/affine.hpp"
#include "geom/bezier.hpp"
#include "geom/rect.hpp"
#include "render/options.hpp"
#include "render/raster/context.hpp"

namespace velmora_doc {
struct Document;
}
namespace velmora_fonts::fontdb {
class FontDb;
struct ColorBitmap;
}

namespace velmora_render {
struct DrawPass;
}

namespace velmora_render::text {

using velmora_compose::ComposedStory;
using velmora_compose::FrameText;
using velmora_compose::Line;

// Eviction starts when the cached path elements exceed kEvictAbove and stops
// at kEvictTo or at the entries of the current render.
inline constexpr std::uint64_t kEvictAbove = 2'000'000;
inline constexpr std::uint64_t kEvictTo = 1'000'000;
// A bar extends the previous one when their tops and bottoms lie within
// kBarTolerance and the glyph starts less than kBarGap after its end.
inline constexpr double kBarTolerance = 1e-6;
inline constexpr double kBarGap = 0.5;

// An underline or strikethrough bar: its colour's swatch name and tint, and
// its rectangle in frame coordinates.
struct Bar {
    std::string swatch;
    float tint = 1.0f;
    velmora_geom::Rect rect;
    friend bool operator==(const Bar&, const Bar&) = default;
};

// A line's glyphs of one run style in glyph order: their shared outlines and
// placements, which the rasteriser's glyph masks draw. A run filled or
// stroked as one path places its outlines when it is drawn: most text is
// drawn from masks, and a run's path takes many times the room of its glyphs.
struct GlyphRun {
    std::uint32_t style = 0;
    std::vector<raster::GlyphOutline> glyphs;

    // The glyphs' outlines placed, one closed outline after another in glyph order.
    [[nodiscard]] velmora_geom::BezierPath path() const;
};

// A colour bitmap glyph (an emoji face's picture): the picture, the box it
// fills in font units and the glyph's placement from font units into the frame.
struct ColorGlyph {
    std::shared_ptr<const raster::Pixmap> pixmap;
    velmora_geom::Rect box;
    velmora_geom::Affine place;
};

// The picture of a face's colour bitmap glyph as the raster paints it; null when it is empty or too large.
[[nodiscard]] std::shared_ptr<const raster::Pixmap> color_glyph_pixmap(const velmora_fonts::fontdb::ColorBitmap& bitmap);
// Paints the glyph's picture into its box, through `m` (the frame to the context's space) and its placement;
// the context's paint is left as the picture's.
void paint_color_glyph(raster::RenderContext& ctx, const ColorGlyph& glyph, const velmora_geom::Affine& m);

struct LineGlyphs {
    // Everything the line paints (outlines grown by their stroke weight,
    // bars); none when it paints nothing.
    std::optional<velmora_geom::Rect> bounds;
    // One run per run style, in the order each style first occurs.
    std::vector<GlyphRun> runs;
    std::vector<Bar> underlines;
    std::vector<Bar> strikes;
    // Glyphs drawn as pictures, drawn over the runs.
    std::vector<ColorGlyph> pictures;
    // Glyphs whose outline was not empty, and pictures.
    std::uint64_t glyph_count = 0;
};

// A composed frame prepared for painting; immutable once built.
struct FrameGlyphs {
    std::vector<LineGlyphs> lines;  // the frame's line order
    // Path elements of the outlines in all runs of all lines.
    std::uint64_t cost = 0;
};

// The lines of a frame prepared with the outlines of `db`.
[[nodiscard]] FrameGlyphs build(velmora_fonts::fontdb::FontDb& db, const ComposedStory& story,
                                const FrameText& frame);
[[nodiscard]] LineGlyphs build_line(velmora_fonts::fontdb::FontDb& db, const ComposedStory& story, const Line& line,
                                    bool vertical);

class GlyphCache {
public:
    // A composition an entry holds (which keeps the keyed address taken),
    // counted among the holds of every glyph cache of the process: a
    // composition that only glyph caches hold, in whichever renderers, was
    // replaced or its document closed, and no entry of it is asked for again.
    class Held {
    public:
        Held() = default;
        explicit Held(std::shared_ptr<const ComposedStory> story);
        Held(const Held& other);
        Held(Held&& other) noexcept : story_(std::move(other.story_)) {}
        Held& operator=(Held other) noexcept {
            story_.swap(other.story_);
            return *this;
        }
        ~Held();

        [[nodiscard]] const ComposedStory* get() const { return story_.get(); }
        [[nodiscard]] const ComposedStory* operator->() const { return story_.get(); }
        [[nodiscard]] long use_count() const { return story_.use_count(); }

    private:
        std::shared_ptr<const ComposedStory> story_;
    };
    // How many entries of all glyph caches hold the composition.
    [[nodiscard]] static std::size_t holds_of(const ComposedStory* story);

    struct Entry {
        Held story;
        std::shared_ptr<const FrameGlyphs> glyphs;
        std::uint64_t used = 0;
    };

    GlyphCache() = default;
    // A cache with other eviction limits.
    GlyphCache(std::uint64_t evict_above, std::uint64_t evict_to) : evict_above_(evict_above), evict_to_(evict_to) {}

    // The prepared glyphs of a frame of the story, built with the process-wide
    // font database on a miss. A key that is present is trusted.
    [[nodiscard]] std::shared_ptr<const FrameGlyphs> get(const std::shared_ptr<const ComposedStory>& story,
                                                         const FrameText& frame);
    // Drops entries oldest first until `total` is at most the lower limit; never
    // an entry used in the current render.
    void evict();
    // Drops the entries whose story record nothing but glyph caches holds
    // any more (a story recomposed since, or a closed document's), this
    // cache's or another renderer's: a caller names an entry by a record it
    // holds, so these would never be found again.
    void drop_unheld();
    // Frees what `drop_unheld` kept back while `defer_frees` was set.
    void free_dropped();
    // ... on a thread of its own, which frees them after this returns.
    void release_dropped();
    // Lets go of every entry, and of what `drop_unheld` kept back, on that
    // thread, which then gives the freed memory back to the system: for a
    // closed document, whose stories are never drawn again.
    void release_all();

    [[nodiscard]] std::size_t size() const { return map_.size(); }
    [[nodiscard]] bool contains(const ComposedStory* story, velmora_doc::ids::ItemId frame) const {
        return map_.contains(Key{reinterpret_cast<std::uintptr_t>(story), frame});
    }

    // Path elements of all entries.
    std::uint64_t total = 0;
    // The render generation: one more at the start of every render.
    std::uint64_t tick = 0;
    // `drop_unheld` keeps the entries it drops, and the story records only
    // they hold, for `free_dropped`: a replaced composition of a long story
    // is freed after the frame that shows the edit rather than within it.
    // One render's worth is kept at most.
    bool defer_frees = false;

private:
    struct Key {
        std::uintptr_t story = 0;
        velmora_doc::ids::ItemId frame = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            return std::hash<std::uintptr_t>()(k.story) ^ (std::hash<std::uint64_t>()(k.frame) * 0x9E3779B97F4A7C15ull);
        }
    };
    std::unordered_map<Key, Entry, KeyHash> map_;
    // What each render's `drop_unheld` kept back, the oldest first.
    std::deque<std::vector<Entry>> dropped_;
    std::uint64_t evict_above_ = kEvictAbove;
    std::uint64_t evict_to_ = kEvictTo;
};

// The paint of a text fill or stroke: none, a solid colour as shown, or a
// gradient swatch (its name and a tint) laid over a box when painted.
struct TextPaint {
    struct Gradient {
        std::string swatch;
        float tint = 1.0f;
        friend bool operator==(const Gradient&, const Gradient&) = default;
    };
    std::variant<std::monostate, raster::Rgba, Gradient> paint;

    [[nodiscard]] bool none() const { return std::holds_alternative<std::monostate>(paint); }
    // A gradient swatch of that exact name is a gradient; otherwise the
    // resolved colour, or none.
    [[nodiscard]] static TextPaint of(const DocView& doc, std::string_view swatch, float tint);
    friend bool operator==(const TextPaint&, const TextPaint&) = default;
};

// A fill: its paint and whether it overprints (a multiply layer).
struct TextFill {
    TextPaint paint;
    bool overprint = false;
};

// Fills and strokes glyph outlines `path` (in the context's current
// transform); gradients are laid over `box`. A stroke behind the fill is
// drawn at twice the width with the fill over its inner half (without a fill,
// the inner half and the glyphs' insides are erased).
void paint_glyphs(raster::RenderContext& ctx, const DocView& doc, const velmora_geom::Rect& box,
                  const velmora_geom::BezierPath& path, const std::optional<TextFill>& fill,
                  const std::optional<TextPaint>& stroke, double stroke_width, bool stroke_behind);
// The same for the glyphs of a run: a fill may be drawn from glyph masks, and
// the run's path is placed only when something draws it.
void paint_glyphs(raster::RenderContext& ctx, const DocView& doc, const velmora_geom::Rect& box, const GlyphRun& run,
                  const std::optional<TextFill>& fill, const std::optional<TextPaint>& stroke, double stroke_width,
                  bool stroke_behind);

// The box over which gradient fills and strokes of a frame's text are laid:
// the frame's outline bounds in text coordinates, or for a frame not found
// (or no document) the union of its line boxes, else (0, 0, 1, 1).
[[nodiscard]] velmora_geom::Rect text_area(const velmora_doc::Document* document, const FrameText& frame);

// The view highlights and markers of a frame, drawn under its glyphs with the
// context transform `m` (frame to device pixels).
void draw_markers(raster::RenderContext& ctx, const DrawPass& pass, const ComposedStory& story, const FrameText& frame,
                  const velmora_geom::Affine& m);

}  // namespace velmora_render::text
