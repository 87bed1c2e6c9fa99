#include "ui/chrome.hpp"

#include <imgui.h>

#include "ui/app.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/labels.hpp"
#include "ui/panel_docking.hpp"
#include "ui/panels/pages.hpp"
#include "ui/rtl.hpp"
#include "ui/kit/text.hpp"
#include "ui/theme.hpp"

namespace velmora_ui {
namespace {

theme::Tokens chrome_tokens() {
    return theme::Tokens::get(ImGui::GetCurrentContext());
}

void fill_strip(const WindowRect& strip, kit::Color32 colour) {
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(strip.min_x, strip.min_y), ImVec2(strip.max_x, strip.max_y),
                                              kit::to_imgui(colour));
}

}  // namespace

namespace chrome {

void app_bar(VelmoraApp&, UiRegion&) {}

void control_bar(VelmoraApp&, UiRegion&) {}

void status_bar(VelmoraApp& app, UiRegion& region) {
    const WindowRect strip = region.take_bottom(kStatusBarHeight);
    fill_strip(strip, chrome_tokens().panel);
    // The page in view; its popup lists the document's pages.
    if (const velmora_engine::DocState* state = app.session.active_doc()) {
        const std::string page = state->doc->page_name(canvas::current_page(app).value_or(0));
        ImGui::SetCursorScreenPos(ImVec2(strip.min_x + 4, strip.min_y + 2));
        if (ImGui::SmallButton((page + "##status_page").c_str())) ImGui::OpenPopup("##status_pages");
        if (ImGui::BeginPopup("##status_pages")) {
            labels::page_popup(app);
            ImGui::EndPopup();
        }
        ImGui::SameLine();
    } else {
        ImGui::SetCursorScreenPos(ImVec2(strip.min_x + 8, strip.min_y + 4));
    }
    if (app.ui.status.empty()) return;
    rtl::label(app.ui.status);
}

void start_screen(VelmoraApp& app, const WindowRect& area) {
    // An empty pasteboard; the canvas area is known even without a document.
    app.canvas_rect = area;
    fill_strip(area, chrome_tokens().canvas);
}

void doc_tabs(VelmoraApp&, WindowRect&) {}

}  // namespace chrome

namespace toolbar {

void show(VelmoraApp&, UiRegion& region) { fill_strip(region.take_left(kToolPanelWidth), chrome_tokens().panel); }

}  // namespace toolbar

}  // namespace velmora_ui
