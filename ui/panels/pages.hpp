// The Pages panel's own menu, shown first in the dock's tab menu of "pages".
#pragma once

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::panels::pages {

// The page commands for the active document and its current page, chosen as a menu would.
void panel_menu(VelmoraApp& app);

}  // namespace velmora_ui::panels::pages
