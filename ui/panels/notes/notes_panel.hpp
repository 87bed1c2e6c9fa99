// The Notes panel: the editorial notes anchored in the active document's
// stories, listed afresh every frame, with a field for the next note.
#pragma once

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::panels::notes {

// The panel body, drawn once per frame while the panel is visible.
void show(VelmoraApp& app);

}  // namespace velmora_ui::panels::notes
