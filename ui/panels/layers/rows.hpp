// The pieces of the Layers panel that act on one row: the visibility and
// lock cells, the selection square, the context menu of a layer, the
// tooltips of those controls, and the lists the panel derives each frame
// from the selection and the spread in view.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/shared.hpp"
#include "doc/item/ids.hpp"
#include "ui-kit/text.hpp"

namespace velmora_doc {
struct Document;
struct Layer;
namespace item {
struct Item;
}
}  // namespace velmora_doc

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::layers {

// A row's key: ("layer" or "item", id). It names the row's cells to the
// toolkit and to the probe record ("eye:layer:3", "lock:item:12", ...).
using RowKey = std::pair<std::string_view, std::uint64_t>;

// The untranslated tooltips of the row controls.
[[nodiscard]] std::string_view eye_tooltip(bool visible);
[[nodiscard]] std::string_view lock_tooltip(bool locked);
inline constexpr std::string_view kSelectTooltip = "Select";

// The visibility and lock cells at the left of a row whose top-left corner
// is (x, y): the eye drawn when visible, the lock when locked, dimmed icons
// on a hidden layer. Whether each cell was clicked with the primary button.
struct EyeLockClicks {
    bool eye = false;
    bool lock = false;
};
EyeLockClicks eye_lock(std::string_view language, bool visible, bool locked, bool dimmed, float x, float y,
                       RowKey key);

// The selection square at the right of `row`: filled in `colour`, or
// outlined while hovered. Whether it was clicked with the primary button.
bool selection_square(std::string_view language, const kit::Rect& row, kit::Color32 colour, bool filled,
                      bool item_row, RowKey key);

// The context menu of a layer, drawn into an open popup.
void layer_menu(PanelsApp& app, const velmora_doc::Layer& layer);

// For each selected id found anywhere in the document, its layer, in
// selection order; duplicates stay.
[[nodiscard]] std::vector<velmora_doc::ids::LayerId> selection_layers(std::span<const velmora_doc::ids::ItemId> ids,
                                                                      const velmora_doc::Document& doc);
// Each selected id replaced by its outermost group, or kept as it is.
[[nodiscard]] std::vector<velmora_doc::ids::ItemId> top_level_selection(std::span<const velmora_doc::ids::ItemId> ids,
                                                                        const velmora_doc::Document& doc);
// The ids of the items on `layer`, in the given order.
template <class Items>
[[nodiscard]] std::vector<std::uint64_t> items_on_layer(const Items& items, velmora_doc::ids::LayerId layer) {
    std::vector<std::uint64_t> out;
    for (const auto& item : items)
        if (item->layer == layer) out.push_back(item->id);
    return out;
}

}  // namespace velmora_ui::panels::layers
