// Coverage masks of glyph outlines, kept between rasterisations.
//
// Filling a glyph's outline costs far more than compositing its coverage, and
// a page repeats few distinct glyphs at few sizes. A glyph fill is therefore
// drawn from masks: each outline's coverage at one linear transform and one
// subpixel position (a quarter of a device pixel in x and in y) is
// rasterised once, with the same anti-aliasing as a path fill, and then
// composited at every occurrence at a whole-pixel offset.
//
// The masks are found (and the missing ones made) before the bands are drawn;
// the bands only read them. The cache keeps at most a byte budget of masks,
// dropping the least recently used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "geom/affine.hpp"
#include "geom/bezier.hpp"
#include "render/raster/display_list.hpp"

namespace velmora_render::raster {

// Steps per device pixel at which glyph masks are placed.
inline constexpr int kGlyphSubpixels = 4;
// What the masks of one set of resources may take.
inline constexpr std::size_t kGlyphMaskBudget = std::size_t{64} << 20;

// The coverage of one outline: 8-bit rows of `stride` bytes (a multiple of
// 4), its top-left pixel at (x, y) from the whole device pixel where the
// glyph's origin falls.
struct GlyphMask {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> pixels;
};

// Where a glyph of the display list is drawn: its mask with the mask's
// top-left pixel at device pixel (x, y); no mask when none could be made
// (the glyph is then filled as a path).
struct MaskPlacement {
    std::shared_ptr<const GlyphMask> mask;
    int x = 0;
    int y = 0;
};

class GlyphMaskCache {
public:
    // Runs job(i) for every i below count, possibly in parallel.
    using Parallel = std::function<void(std::size_t count, const std::function<void(std::size_t)>& job)>;

    explicit GlyphMaskCache(std::size_t budget = kGlyphMaskBudget) : budget_(budget) {}

    // The placement of every glyph of the list, in its order; the masks not
    // yet cached are made (through `parallel`), then the cache is trimmed to
    // its budget. Placements hold their masks, so a mask dropped from the
    // cache stays valid for the rasterisation that asked for it.
    [[nodiscard]] std::vector<MaskPlacement> place(const DisplayList& list, const Parallel& parallel);

    [[nodiscard]] std::size_t size() const { return map_.size(); }
    // Drops every cached mask (and the outlines the cache holds for them).
    void clear() {
        map_.clear();
        ages_.clear();
        bytes_ = 0;
    }
    // Bytes of the cached masks.
    [[nodiscard]] std::size_t bytes() const { return bytes_; }

private:
    struct Key {
        const velmora_geom::BezierPath* outline = nullptr;
        double a = 0.0;
        double b = 0.0;
        double c = 0.0;
        double d = 0.0;
        int sub_x = 0;
        int sub_y = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    struct Entry {
        std::shared_ptr<const GlyphMask> mask;
        // Keeps the outline, and with it the address in the key, alive.
        std::shared_ptr<const velmora_geom::BezierPath> outline;
        std::list<Key>::iterator age;
        std::size_t bytes = 0;
        // While its mask is being made: its index among the missing masks.
        std::size_t pending = 0;
    };

    void trim();

    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::unordered_map<Key, Entry, KeyHash> map_;
    // Most recently used first.
    std::list<Key> ages_;
};

}  // namespace velmora_render::raster
