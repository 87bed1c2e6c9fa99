// The Pages panel: parent rows and page thumbnails of the active document,
// the page and page-size menus, and the buttons of its footer. Everything is
// read afresh from the active document each frame; every change is an engine
// command run through the application.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/text.hpp"

namespace velmora_doc {
struct Document;
}

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::pages {

// What is dragged in the panel: a page (its absolute index over the
// document spreads) or a parent row (its prefix; none for "[None]").
struct PageDrag {
    bool parent = false;
    std::uint64_t page = 0;
    std::optional<std::string> prefix;
    friend bool operator==(const PageDrag&, const PageDrag&) = default;
};

// The toolkit's payload type of a `PageDrag`.
inline constexpr const char* kPageDragType = "velmora.page_drag";
// Starts or refreshes the payload of a drag (inside a drag source).
void set_page_drag(const PageDrag& drag);
// The payload in flight when it is a `PageDrag`.
[[nodiscard]] std::optional<PageDrag> page_drag_in_flight();
// Takes a payload released over the last item (inside a drop target).
[[nodiscard]] std::optional<PageDrag> accept_page_drag();

// The panel body, drawn once a frame; nothing without an active document.
void show(PanelsApp& app);

// The label that follows the pointer during a drag.
void drag_ghost(std::string_view text);

// The context menu of the page `page` (absolute index) of spread `spread`.
void page_menu(PanelsApp& app, const velmora_doc::Document& doc, std::uint64_t page, std::size_t spread);
// The page menu for the page in view, as the panel's docking menu shows it;
// nothing without a document or past its last page.
void panel_menu(PanelsApp& app);

// The page-size menu of the page `page` (absolute index).
void page_size_menu(PanelsApp& app, const velmora_doc::Document& doc, std::uint64_t page);

// The delete, create and page-size buttons at the right of the footer line,
// for the page in view; `dragging` tells whether any payload is in flight.
void footer_buttons(PanelsApp& app, const velmora_doc::Document& doc, std::uint64_t current, bool dragging);

// The absolute index of the first page of each spread, with the total at the end.
[[nodiscard]] std::vector<std::uint64_t> first_pages(const velmora_doc::Document& doc);

}  // namespace velmora_ui::panels::pages
