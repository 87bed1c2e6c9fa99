// The Layers panel: the layers of the active document from the last to the
// first, each with its visibility, lock and selection controls, expandable
// into the items of the spread in view that lie on it; a footer names the
// page in view and counts the layers.
#pragma once

#include <string>

namespace velmora_doc {
struct Document;
namespace item {
struct Item;
}
}  // namespace velmora_doc

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::layers {

// The panel body, drawn once a frame; nothing without an active document.
void show(PanelsApp& app);

// The text of an item's row: its name, else a short description in angle
// brackets ("<rectangle>", "<Hello world…>", "<photo.jpg>", ...).
[[nodiscard]] std::string item_label(const velmora_doc::Document& doc, const velmora_doc::item::Item& item);

}  // namespace velmora_ui::panels::layers
