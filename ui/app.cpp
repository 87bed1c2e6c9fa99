#include "ui/app.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "fonts/fontdb.hpp"

namespace velmora_ui {
namespace {

constexpr float kStatusBarHeight = 24.0F;
constexpr float kCanvasMargin = 24.0F;

// The first spread of the active document fitted into the canvas area, its
// pages side by side (a stand-in for the canvas until the page renderer draws
// the spread).
void draw_first_spread(const velmora_engine::Session& session, ImDrawList& draw, const WindowRect& area) {
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr || state->doc->spreads->empty()) return;
    const auto& doc = *state->doc;
    const std::size_t pages = std::max<std::size_t>(doc.spreads->front().pages.size(), 1);
    const double page_w = doc.settings->page_width;
    const double page_h = doc.settings->page_height;
    const double spread_w = page_w * static_cast<double>(pages);
    const double avail_w = area.max_x - area.min_x - 2 * kCanvasMargin;
    const double avail_h = area.max_y - area.min_y - 2 * kCanvasMargin;
    if (!(spread_w > 0) || !(page_h > 0) || avail_w <= 0 || avail_h <= 0) return;
    const double scale = std::min(avail_w / spread_w, avail_h / page_h);
    const auto w = static_cast<float>(spread_w * scale);
    const auto h = static_cast<float>(page_h * scale);
    const float x = (area.min_x + area.max_x - w) / 2;
    const float y = (area.min_y + area.max_y - h) / 2;
    draw.AddRectFilled(ImVec2(x + 3, y + 3), ImVec2(x + w + 3, y + h + 3), IM_COL32(0, 0, 0, 90));
    draw.AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + h), IM_COL32(255, 255, 255, 255));
    const auto page_px = static_cast<float>(page_w * scale);
    for (std::size_t i = 1; i < pages; ++i) {
        const float edge = x + page_px * static_cast<float>(i);
        draw.AddLine(ImVec2(edge, y), ImVec2(edge, y + h), IM_COL32(160, 160, 160, 255));
    }
    draw.AddRect(ImVec2(x, y), ImVec2(x + w, y + h), IM_COL32(110, 110, 110, 255));
}

}  // namespace

VelmoraApp::VelmoraApp(velmora_engine::Session s, Services svc, std::shared_ptr<ServiceLink> shared_link)
    : session(std::move(s)), services(std::move(svc)), link(std::move(shared_link)) {
    velmora_fonts::fontdb::FontDb::scan_in_background(velmora_fonts::fontdb::FontDb::global());
}

std::expected<base::json::Value, std::string> VelmoraApp::run(std::string_view name, const base::json::Value& params) {
    // The UI actions of the menu layer come first once they exist; everything
    // else is an engine command.
    auto result = session.execute(name, params);
    after_engine();
    if (!result) {
        ui.status = result.error().text();
        return std::unexpected(ui.status);
    }
    return std::move(*result);
}

std::expected<base::json::Value, std::string> VelmoraApp::open_file(std::string_view name,
                                                                     const base::json::Value& params) {
    return run(name, params);
}

void VelmoraApp::after_engine() {
    // Dialogs, view moves and picks the engine asks for are carried out by the
    // interface parts that own them; until they exist the requests are dropped.
    session.ui_requests.clear();
}

void VelmoraApp::logic(Frame& frame) {
    if (auto notice = link->take_notice()) ui.status = std::move(*notice);

    const double now = frame.time();
    const double dt = now - last_frame_time_;
    if (dt > 0) fps = 0.9 * fps + 0.1 * std::min(1.0 / dt, 240.0);
    last_frame_time_ = now;

    // Control requests are taken here, once per frame, when the control port is on.

    // A close request: the unsaved documents are preserved for recovery at
    // exit, so the window closes.
    if (frame.close_requested()) frame.close();
}

void VelmoraApp::ui_frame(Frame&) {
    const auto started = std::chrono::steady_clock::now();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoBackground;
    if (ImGui::Begin("##velmora-main", nullptr, flags)) {
        const ImVec2 origin = viewport->WorkPos;
        const ImVec2 size = viewport->WorkSize;
        const WindowRect area{origin.x, origin.y, origin.x + size.x,
                              std::max(origin.y, origin.y + size.y - kStatusBarHeight)};
        canvas_rect = area;
        ImDrawList& draw = *ImGui::GetWindowDrawList();
        draw.AddRectFilled(ImVec2(area.min_x, area.min_y), ImVec2(area.max_x, area.max_y), IM_COL32(82, 82, 86, 255));
        draw_first_spread(session, draw, area);

        draw.AddRectFilled(ImVec2(area.min_x, area.max_y), ImVec2(area.max_x, origin.y + size.y),
                           IM_COL32(45, 45, 48, 255));
        ImGui::SetCursorScreenPos(ImVec2(area.min_x + 8, area.max_y + 4));
        ImGui::TextUnformatted(ui.status.c_str());
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
    frame_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

std::optional<std::string> VelmoraApp::finish_confirmed_quit() {
    // The quit confirmation of unsaved documents is not part of the interface
    // yet, so no quit is ever confirmed.
    return std::nullopt;
}

bool VelmoraApp::has_unsaved_documents() const {
    return std::any_of(session.docs.begin(), session.docs.end(),
                       [](const velmora_engine::DocState& state) { return state.dirty(); });
}

}  // namespace velmora_ui
