// The CMYK blend space: a document that blends transparency in CMYK shows
// its transparent areas blended as they will print. Here: whether a spread
// needs (and allows) drawing through CMYK plates, which of its items are
// transparent, the CMYK → screen table, the last such render kept for an
// unchanged repaint, and the views applied to finished bitmaps (soft proof,
// composite ink view with ink-limit marking).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "color/cms/cms.hpp"
#include "doc/document/document.hpp"
#include "doc/document/edit.hpp"
#include "doc/item/item.hpp"
#include "geom/affine.hpp"
#include "geom/pixel_rect.hpp"
#include "render/options.hpp"
#include "render/renderer.hpp"

namespace velmora_render::blendspace {

// Group levels below a spread's own item that are still looked into.
inline constexpr std::size_t kDeepestInspected = 63;
// The largest bitmap (width × height) kept as the blend-space view.
inline constexpr std::uint64_t kLargestKeptView = 16'777'216;

// CMYK → display sRGB on a grid of 9 levels per ink (step 0.125): entry
// c × 729 + m × 81 + y × 9 + k.
struct SrgbTable {
    static constexpr std::size_t kLevels = 9;
    static constexpr std::size_t kEntries = kLevels * kLevels * kLevels * kLevels;
    std::vector<std::array<float, 3>> entries;
};

// The table of the active colour settings, built once per setting and shared.
[[nodiscard]] std::shared_ptr<const SrgbTable> srgb_table();
// Quadrilinear interpolation of the table (inks clamped to 0..1).
[[nodiscard]] std::array<float, 3> srgb_in(const SrgbTable& table, std::array<float, 4> cmyk);

// Whether a spread goes through the CMYK blend space: 0 no, 1 yes, 2 it
// should but cannot (an item blends by hue, saturation, colour or
// luminosity, or lies too deep in groups).
[[nodiscard]] std::uint8_t pipeline(const velmora_doc::Document& document, const velmora_doc::edit::SpreadRef& spread,
                                    const RenderOptions& options);
// The area of a spread (its own coordinates) that a spread through the CMYK
// blend space draws through the plates: its transparent items and whatever
// overlaps them; kNoArea without any; none when a parent item shown on its
// pages is transparent (the whole bitmap is then drawn so).
[[nodiscard]] std::optional<velmora_geom::Rect> cmyk_blend_area(const velmora_doc::Document& document,
                                                                const velmora_doc::page::Spread& spread,
                                                                const velmora_doc::edit::SpreadRef& ref,
                                                                const RenderOptions& options);
// False when the item (or one inside it) cannot be blended in CMYK; sets
// `transparent` when it involves transparency. Items not drawn are accepted
// as they are.
[[nodiscard]] bool inspect_item(const velmora_doc::Document& document, const velmora_doc::item::Item& item,
                                const RenderOptions& options, std::size_t depth, bool& transparent);

// A render that went through the CMYK blend space, with all it depended on.
struct CachedView {
    struct Stats {
        std::uint64_t items_drawn = 0;
        std::uint64_t glyphs_drawn = 0;
        std::uint64_t elapsed_us = 0;
    };
    // The document's top level; its spreads, styles, stories and assets the
    // very records of the rendered snapshot.
    velmora_doc::Document document;
    velmora_color::cms::ColorSettings color_settings;
    RenderOptions options;
    std::vector<Placed> placed;
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    velmora_geom::Affine view_xf;
    Stats stats;
    std::uint16_t threads = 0;

    // Reads the active colour settings itself.
    [[nodiscard]] static CachedView make(const velmora_doc::Document& document, std::span<const Placed> placed,
                                         const velmora_geom::Affine& view, const RenderOptions& options,
                                         const Rendered& rendered, Stats stats, std::uint16_t threads);
    // Whether a render of these would give the kept pixels.
    [[nodiscard]] bool matches(const velmora_doc::Document& document, std::span<const Placed> placed,
                               std::uint32_t width, std::uint32_t height, const velmora_geom::Affine& view,
                               const RenderOptions& options, std::uint16_t threads) const;
};

// The same spreads, parent spreads, styles, stories and assets (by identity)
// and every other top-level field equal.
[[nodiscard]] bool same_document(const CachedView& view, const velmora_doc::Document& document);

// The renderer's part: the answer from its kept view when it matches (the
// counters set as they were, the duration that of this answer); the CMYK
// round trip of spreads that cannot blend in CMYK; keeping the view after a
// render that drew through the CMYK blend space.
[[nodiscard]] std::optional<Rendered> answer_from_view(Renderer& renderer, const velmora_doc::Document& document,
                                                       std::span<const Placed> placed, std::uint32_t width,
                                                       std::uint32_t height, const velmora_geom::Affine& view,
                                                       const RenderOptions& options, std::uint64_t started_us);
// `bitmap` holds the pixels of `window` of the bitmap the view draws into,
// or all of it without one.
void round_trip(const velmora_doc::Document& document, std::span<const Placed> placed,
                const velmora_geom::Affine& view, const RenderOptions& options, Rendered& bitmap,
                const std::optional<velmora_geom::PixelRect>& window = std::nullopt);
void keep_view(Renderer& renderer, const velmora_doc::Document& document, std::span<const Placed> placed,
               const velmora_geom::Affine& view, const RenderOptions& options, const Rendered& bitmap);

// ---- views of finished bitmaps --------------------------------------------------

// One premultiplied pixel (alpha not 0) through a soft-proof table.
[[nodiscard]] std::array<std::uint8_t, 4> proof_pixel(const velmora_color::cms::ProofLut& lut,
                                                      std::array<std::uint8_t, 4> rgba);
// Every pixel but the transparent ones through the proof of `setup`.
void proof_view(std::span<std::uint8_t> bitmap, const velmora_color::cms::ProofSetup& setup);
// The bitmap as an opaque ink view over white: with `show_plate` the grey of
// plate `plate` (0 cyan … 3 black), else the composite; with `mark`, pixels
// whose total ink (a sum of fractions) exceeds `limit` in (230, 40, 40).
void separation_view(std::span<std::uint8_t> bitmap, bool show_plate, std::uint8_t plate, bool mark, float limit);

// How the canvas shows colour: the soft proof and the separations preview.
struct ColourView {
    // Soft-proof to `proof_setup` (which turns the CMYK blend-space drawing off).
    bool proof_colors = false;
    velmora_color::cms::ProofSetup proof_setup;
    // The plate shown alone: 0 cyan, 1 magenta, 2 yellow, 3 black.
    std::optional<std::uint8_t> plate;
    // The total ink marked when exceeded, as a sum of fractions (3.0 for 300 %).
    std::optional<float> ink_limit;

    friend bool operator==(const ColourView&, const ColourView&) = default;
};

// The options the view decides: the CMYK blend-space drawing and the single plate.
void apply_colour_view(RenderOptions& options, const ColourView& view);
// A finished bitmap as the view shows it: soft-proofed when proofing, then,
// with all inks shown and an ink limit set, the composite ink view with the
// pixels over the limit marked.
void finish_colour_view(std::span<std::uint8_t> bitmap, const ColourView& view);

}  // namespace velmora_render::blendspace
