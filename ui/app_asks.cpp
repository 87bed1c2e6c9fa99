// What the canvas asks of the rest of the interface, carried out by the
// application, which alone knows the panels and the task bar.
#include "ui/app.hpp"
#include "ui/panels/pages/thumbs.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/taskbar/taskbar.hpp"

namespace velmora_ui {

void VelmoraApp::show_task_bar(ImGuiContext* context, const WindowRect& selection, const WindowRect& canvas_area) {
    taskbar::show(*this, context, selection, canvas_area);
}

bool VelmoraApp::release_closed_panels(const std::vector<std::uint64_t>& open) {
    panels::pages::drop_thumbnails_except(open);
    panels::release_preflight_count(*this);
    const bool attrs = panels::release_closed_text_attrs(*this);
    const bool names = panels::properties::release_closed_page_names(*this);
    return attrs || names;
}

}  // namespace velmora_ui
