#include "ui/app.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>

#include "engine/file_access.hpp"
#include "fonts/fontdb.hpp"
#include "render/renderer.hpp"
#include "tools/layout.hpp"
#include "tools/tool.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/cursors.hpp"
#include "ui/dialogs/host.hpp"
#include "ui/kit/cursor.hpp"
#include "ui/menus/menus.hpp"
#include "ui/modal_drag.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"

namespace velmora_ui {
namespace {

constexpr float kStatusBarHeight = 24.0F;
// Screenshots: a capture waits this long after its request and this many
// frames; a reply waits at most this long for its captured frame.
constexpr double kCaptureDelayMs = 120.0;
constexpr std::uint32_t kCaptureAfterFrames = 3;
constexpr double kScreenshotDeadlineMs = 8000.0;
constexpr std::chrono::milliseconds kScreenshotRepaint{16};
// While the fonts lack the system faces, a frame polls for the end of the font scan this often.
constexpr std::chrono::milliseconds kFontScanPoll{250};

double wall_clock_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

VelmoraApp::VelmoraApp(velmora_engine::Session s, Services svc, std::shared_ptr<ServiceLink> shared_link)
    : session(std::move(s)),
      services(std::move(svc)),
      link(std::move(shared_link)),
      renderer(std::make_unique<velmora_render::Renderer>()),
      clock(wall_clock_ms) {
    velmora_fonts::fontdb::FontDb::scan_in_background(velmora_fonts::fontdb::FontDb::global());
    // The canvas tools; the session's first tool was made before they were installed.
    velmora_tools::install();
    session.tool = velmora_engine::tooling::create_tool(session.tool ? session.tool->id() : "selection");
}

VelmoraApp::~VelmoraApp() = default;

std::expected<base::json::Value, std::string> VelmoraApp::run(std::string_view name, const base::json::Value& params) {
    if (auto outcome = menus::run_ui(*this, name, params)) return std::move(*outcome);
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

const View* VelmoraApp::view() const {
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr) return nullptr;
    auto found = views.find(state->serial);
    return found != views.end() ? &found->second : nullptr;
}

View* VelmoraApp::view_mut() {
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr) return nullptr;
    return &views[state->serial];
}

velmora_engine::tooling::ViewInfo VelmoraApp::view_info() const {
    velmora_engine::tooling::ViewInfo info;
    if (const View* shown = view()) info.zoom = shown->zoom;
    info.snapping.snap_zone = ui.snap_zone;
    info.snapping.snap_to_guides = ui.snap_to_guides;
    info.snapping.snap_to_document_grid = ui.snap_to_document_grid;
    info.snapping.guides_visible = ui.guides;
    info.snapping.smart_guides = ui.smart_guides;
    info.snapping.align_edges = ui.align_edges;
    info.snapping.align_centers = ui.align_centers;
    info.snapping.smart_dimensions = ui.smart_dimensions;
    info.snapping.smart_spacing = ui.smart_spacing;
    info.units = ui.units;
    return info;
}

void VelmoraApp::fonts_and_theme(Frame& frame) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr) return;
    const bool due = !fonts_installed || ui.language != font_language ||
                     (!fonts_complete && !velmora_fonts::fontdb::FontDb::global().catalog_pending());
    if (due) {
        fonts_complete = theme::install_fonts(context, ui.language);
        font_language = ui.language;
        fonts_installed = true;
        theme_request = true;
    }
    if (!fonts_complete) frame.request_repaint_after(kFontScanPoll);
    if (theme_request) {
        theme::apply(context, theme::Tokens::for_brightness(ui.brightness));
        theme_request = false;
    }
}

void VelmoraApp::logic(Frame& frame) {
    if (auto notice = link->take_notice()) ui.status = std::move(*notice);
    fonts_and_theme(frame);

    const double now = frame.time();
    const double dt = now - last_frame_time_;
    if (dt > 0) fps = 0.9 * fps + 0.1 * std::min(1.0 / dt, 240.0);
    last_frame_time_ = now;

    serve_control(frame);
    screenshot_steps(frame);
    if (!control_input.empty()) frame.request_repaint_after(std::chrono::milliseconds(0));

    // A close request: the unsaved documents are preserved for recovery at
    // exit, so the window closes.
    if (frame.close_requested()) frame.close();
}

void VelmoraApp::serve_control(Frame& frame) {
    if (!control_requests) return;
    // Out of the application while requests are handled: a handler cannot reach it.
    base::Receiver<control::ControlRequest> requests = std::move(*control_requests);
    control_requests.reset();
    while (true) {
        auto next = requests.try_recv();
        auto* request = std::get_if<control::ControlRequest>(&next);
        if (request == nullptr) break;
        install_clipboard_guard(frame);
        const bool serving = link->serving_control.exchange(true);
        control::ControlOutcome outcome;
        {
            // Files a request names are confined to the automation roots.
            velmora_engine::file_access::Scope roots(velmora_engine::file_access::configured());
            outcome = control::handle_request(*this, frame, *request);
        }
        link->serving_control.store(serving);
        if (auto* reply = std::get_if<control::Reply>(&outcome)) {
            request->reply.send(std::move(reply->reply));  // a client that stopped waiting is ignored
        } else {
            auto& shot = std::get<control::Screenshot>(outcome);
            const double now = clock();
            const std::uint64_t number = ++screenshot_seq;
            pending_captures.push_back({number, now + kCaptureDelayMs, 0});
            pending_screenshots.push_back({number, std::move(shot.path), std::move(request->reply),
                                           now + kScreenshotDeadlineMs});
        }
    }
    control_requests = std::move(requests);
}

void VelmoraApp::screenshot_steps(Frame& frame) {
    // Every captured frame is taken, so that none outlives its request (frames captured
    // for requests already answered are freed here).
    for (const CapturedFrame& captured : frame.take_screenshots()) {
        auto waiting = std::find_if(pending_screenshots.begin(), pending_screenshots.end(),
                                    [&](const PendingScreenshot& entry) { return entry.number == captured.number; });
        if (waiting == pending_screenshots.end()) continue;
        PendingScreenshot entry = std::move(*waiting);
        pending_screenshots.erase(waiting);
        velmora_engine::file_access::Scope roots(velmora_engine::file_access::configured());
        entry.reply.send(control::save_screenshot(captured, *this, entry.path));
    }
    const double now = clock();
    std::erase_if(pending_screenshots, [&](PendingScreenshot& entry) {
        if (now < entry.deadline_ms) return false;
        entry.reply.send(control::err("no frame was presented (screen locked or window hidden); use ui.render"));
        frame.cancel_screenshot(entry.number);
        std::erase_if(pending_captures, [&](const PendingCapture& capture) { return capture.number == entry.number; });
        return true;
    });
    std::erase_if(pending_captures, [&](PendingCapture& entry) {
        ++entry.frames;
        if (entry.frames < kCaptureAfterFrames || now < entry.due_ms) return false;
        frame.request_screenshot(entry.number);
        return true;
    });
    if (!pending_captures.empty() || !pending_screenshots.empty()) frame.request_repaint_after(kScreenshotRepaint);
}

void VelmoraApp::raw_input_hook(RawInput& input) {
    link->control_input.store(!control_input.empty());
    if (control_input.empty()) return;
    std::vector<InputEvent> batch = control_input.take_batch();
    // A pointer event comes after a move to its place.
    if (const auto* button = std::get_if<ButtonEvent>(&batch.front())) {
        input.events.emplace_back(PointerMoved{button->x, button->y});
    } else if (const auto* moved = std::get_if<PointerMoved>(&batch.front())) {
        input.events.emplace_back(*moved);
    }
    for (InputEvent& event : batch) input.events.push_back(std::move(event));
}

void VelmoraApp::install_clipboard_guard(Frame& frame) {
    if (guard_installed_) return;
    guard_installed_ = true;
    frame.filter_clipboard([shared = link] { return shared->control_input.load(); });
}

void VelmoraApp::draw_canvas(Frame& frame, const WindowRect& area) {
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    draw.AddRectFilled(ImVec2(area.min_x, area.min_y), ImVec2(area.max_x, area.max_y), kit::to_imgui(tokens.canvas));
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr) {
        page_image = {};
        return;
    }
    const View* shown = view();
    if (shown == nullptr || !shown->fitted) canvas::fit(*this, area, "spread");
    shown = view();
    if (shown == nullptr) return;
    canvas::refresh_page_image(*this, frame, area, ImGui::GetIO().DisplayFramebufferScale.x);
    // Every page is its paper; the spread in view carries the renderer's image on top.
    const velmora_engine::Document& doc = *state->doc;
    const canvas::Xf xf = canvas::Xf::of(*shown, area);
    draw.PushClipRect(ImVec2(area.min_x, area.min_y), ImVec2(area.max_x, area.max_y), true);
    for (const auto& slot : velmora_tools::layout::CanvasZavedu::of(doc, state->show_parents).slots) {
        const auto* spread = doc.spread(slot.spread);
        if (spread == nullptr) continue;
        for (const auto& page : spread->pages) {
            const velmora_geom::Rect box = slot.xf.transform_rect_bbox({page.x, 0, page.x + page.width, page.height});
            const canvas::ScreenPoint a = xf.to_screen({box.x0, box.y0});
            const canvas::ScreenPoint b = xf.to_screen({box.x1, box.y1});
            const ImVec2 lo(std::min(a.x, b.x), std::min(a.y, b.y));
            const ImVec2 hi(std::max(a.x, b.x), std::max(a.y, b.y));
            draw.AddRectFilled(ImVec2(lo.x + 3, lo.y + 3), ImVec2(hi.x + 3, hi.y + 3), IM_COL32(0, 0, 0, 90));
            draw.AddRectFilled(lo, hi, IM_COL32(255, 255, 255, 255));
            draw.AddRect(lo, hi, IM_COL32(110, 110, 110, 255));
        }
    }
    if (page_image.texture != 0) {
        const velmora_geom::Rect& r = page_image.rect;
        auto at = [&](double x, double y) {
            const canvas::ScreenPoint p = xf.to_screen({x, y});
            return ImVec2(p.x, p.y);
        };
        // The corners one by one, so that a turned view turns the image with it.
        draw.AddImageQuad(reinterpret_cast<ImTextureID>(page_image.texture), at(r.x0, r.y0), at(r.x1, r.y0),
                          at(r.x1, r.y1), at(r.x0, r.y1));
    }
    draw.PopClipRect();
    canvas_cursor(xf, area);
}

void VelmoraApp::canvas_cursor(const canvas::Xf& xf, const WindowRect& area) {
    // The current tool's cursor while the pointer is over the canvas (and no window lies over it).
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 pointer = io.MousePos;
    if (!ImGui::IsMousePosValid(&pointer) || pointer.x < area.min_x || pointer.x >= area.max_x ||
        pointer.y < area.min_y || pointer.y >= area.max_y || !ImGui::IsWindowHovered())
        return;
    const CanvasPoint at = xf.to_canvas({pointer.x, pointer.y});
    velmora_engine::tooling::Mods mods;
    mods.shift = io.KeyShift;
    mods.alt = io.KeyAlt;
    mods.ctrl = io.KeyCtrl;
    mods.cmd = io.KeySuper;
    const auto kind = session.cursor(mods, view_info(), {at.x, at.y});
    ImGuiContext* context = ImGui::GetCurrentContext();
    kit::request_cursor(context, cursors::show(context, kind, {pointer.x, pointer.y}));
}

void VelmoraApp::ui_frame(Frame& frame) {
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
        draw_canvas(frame, area);

        ImDrawList& draw = *ImGui::GetWindowDrawList();
        const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
        draw.AddRectFilled(ImVec2(area.min_x, area.max_y), ImVec2(area.max_x, origin.y + size.y),
                           kit::to_imgui(tokens.panel));
        ImGui::SetCursorScreenPos(ImVec2(area.min_x + 8, area.max_y + 4));
        rtl::label(ui.status);
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
    draw_dialog();
    if (auto shape = kit::take_cursor(ImGui::GetCurrentContext())) frame.set_cursor(*shape);
    frame_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

void VelmoraApp::draw_dialog() { (void)dialogs::show(*this, ImGui::GetCurrentContext()); }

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
