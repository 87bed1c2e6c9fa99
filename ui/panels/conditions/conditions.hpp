// The Conditional Text panel and the Track Changes, Liquid Zavedu and Page
// Transitions panels: bodies drawn once per frame while the panel is visible.
#pragma once

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::conditions {

// The document's conditions: visibility, whether the selected text carries
// each, its colour; new conditions and removal from the selection.
void show(PanelsApp& app);

}  // namespace velmora_ui::panels::conditions

namespace velmora_ui::panels::interactive {

// Change tracking and the tracked changes of all stories.
void track_changes(PanelsApp& app);
// The liquid rule of the target page, the selected object's constraints and the page's liquid guides.
void liquid(PanelsApp& app);
// The page transition of the spread in view.
void transitions(PanelsApp& app);

}  // namespace velmora_ui::panels::interactive
