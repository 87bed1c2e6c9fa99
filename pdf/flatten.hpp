// Rewrites of a private document copy before a PDF export, so that what the
// writer would not reproduce faithfully arrives as pictures: transparency
// flattened at a resolution, placed PDF pages with hidden layers, and objects
// with soft effects. Every picture is rendered from the input document; the
// input is never changed.
#pragma once

#include <cstdint>

#include "doc/document/document.hpp"
#include "geom/rect.hpp"

namespace velmora_compose::cache {
class Cache;
}
namespace velmora_doc::item {
struct Item;
}

namespace velmora_pdf::flatten {

// A pass's document (the input itself when nothing changed) and how many
// pictures it made.
struct Passed {
    velmora_doc::Document document;
    std::uint64_t count = 0;
};

// The most pixels of one flattened region and of one soft-effects picture.
inline constexpr std::uint64_t kMaxFlattenPixels = 80'000'000;
inline constexpr std::uint64_t kMaxEffectsPixels = 60'000'000;

// How far an object's effects and stroke reach beyond its bounds, plus
// `extra` points (1 for flattening, 2 for soft-effects pictures).
[[nodiscard]] double effect_margin(const velmora_doc::item::Item& item, double extra);
// The object's bounds grown by that margin.
[[nodiscard]] velmora_geom::Rect region_of(const velmora_doc::item::Item& item, double extra);
// Soft effects or knockout: what the soft-effects pass turns into pictures
// (opacity, blend modes and the gradient feather the writer keeps).
[[nodiscard]] bool rasterize_where(const velmora_doc::item::Item& item);
// The longer side in pixels of a placed PDF page shown with hidden layers.
[[nodiscard]] std::uint32_t hidden_layer_pixels(double width, double height);

// Spreads with transparency as pictures at `ppi` pixels per inch: whole pages
// when a shown parent page holds transparency, else the region of each
// transparent object with everything beneath it.
[[nodiscard]] Passed flatten(const velmora_doc::Document& doc, velmora_compose::cache::Cache& cache, double ppi);
// Placed PDF pages with hidden layers as 300 ppi PNG pictures.
[[nodiscard]] Passed hidden_layers(const velmora_doc::Document& doc);
// Objects with soft effects as 300 ppi pictures of themselves.
[[nodiscard]] Passed rasterize_effects(const velmora_doc::Document& doc, velmora_compose::cache::Cache& cache);

}  // namespace velmora_pdf::flatten
