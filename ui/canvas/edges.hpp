// Frame edges and item overlays: the thin edges of frames, the cross of an
// empty graphics frame, the dashed edges of parent items on document pages,
// tagged-frame outlines and the flattener preview; and the two placements
// every canvas mark uses (an item's transform into the canvas, its outline on
// the screen).
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "doc/item/item.hpp"
#include "engine/document.hpp"
#include "geom/affine.hpp"
#include "tools/layout.hpp"
#include "ui/canvas/sketch.hpp"
#include "ui/state.hpp"

namespace velmora_ui::canvas {

using Polylines = std::vector<std::vector<ScreenPoint>>;

// The transform from an item's parent coordinates to canvas coordinates
// (identity slot for a spread not laid out); none when no spread holds it.
[[nodiscard]] std::optional<velmora_geom::Affine> item_canvas_xf(const velmora_engine::Document& doc,
                                                                 const velmora_tools::layout::CanvasZavedu& zavedu,
                                                                 velmora_doc::ids::ItemId id);

// An item's outline as screen polylines of two points or more; `parent` maps
// the item's parent coordinates to the canvas.
[[nodiscard]] Polylines path_screen(const velmora_doc::item::Item& item, const Xf& xf,
                                    const velmora_geom::Affine& parent);

// The opaque colour of a layer, or none when the document has no such layer.
[[nodiscard]] std::optional<std::array<std::uint8_t, 3>> layer_rgb(const velmora_engine::Document& doc,
                                                                   velmora_doc::ids::LayerId layer);

// The edge of one item, its members' edges for a group.
void draw_item_edges(Sketch& sketch, const Xf& xf, const velmora_engine::Document& doc,
                     const velmora_doc::item::Item& item, const velmora_geom::Affine& parent);

// The item edges of a spread worked out in earlier frames, by chunk of its
// item list: a frame after an edit works out only the chunks the edit
// changed. Kept while the view, the pixel size and the layers stay the same;
// a chunk is named by its address, so the lists that hold the chunks kept are
// held here too.
struct EdgeCache {
    struct Spread {
        velmora_doc::edit::SpreadRef spread;
        velmora_geom::Affine slot;
        velmora_doc::page::ItemList held;
        std::unordered_map<const void*, std::shared_ptr<const std::vector<Shape>>> chunks;
    };
    Xf xf;
    float pixel = 0;
    std::optional<velmora_doc::SharedVec<velmora_doc::Layer>> layers;
    std::vector<Spread> spreads;
};

// Parent-item edges, item edges and tagged-frame outlines of every spread laid
// out, or with `screen` of the spreads that may show in that rectangle; with
// `cache`, item edges worked out before are taken from it, and it is left
// holding those of this frame.
void draw_frames(Sketch& sketch, const UiState& ui, const velmora_engine::Document& doc,
                 const velmora_tools::layout::CanvasZavedu& zavedu, const Xf& xf,
                 const WindowRect* screen = nullptr, EdgeCache* cache = nullptr);

// The boxes of the items that involve transparency, when the preview is on.
void draw_flattener_preview(Sketch& sketch, const UiState& ui, const velmora_engine::Document& doc,
                            const velmora_tools::layout::CanvasZavedu& zavedu, const Xf& xf);

}  // namespace velmora_ui::canvas
