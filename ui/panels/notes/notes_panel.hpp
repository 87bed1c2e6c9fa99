// The Notes panel: the editorial notes anchored in the active document's
// stories, listed afresh every frame, with a field for the next note.
#pragma once

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::notes {

// The panel body, drawn once per frame while the panel is visible.
void show(PanelsApp& app);

}  // namespace velmora_ui::panels::notes
