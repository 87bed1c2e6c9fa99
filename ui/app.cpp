#include "ui/about.hpp"
#include "ui/app.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "color/cms/cms.hpp"
#include "engine/file_access.hpp"
#include "engine/recovery.hpp"
#include "fonts/fontdb.hpp"
#include "render/renderer.hpp"
#include "tools/layout.hpp"
#include "tools/tool.hpp"
#include "ui-kit/keys.hpp"
#include "ui-kit/stacks.hpp"
#include "ui-kit/cursor.hpp"
#include "ui/canvas/pointer.hpp"
#include "ui/canvas/sketch.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/canvas/show.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/canvas/view_compositions.hpp"
#include "ui/chrome.hpp"
#include "ui/control/params.hpp"
#include "ui/imports.hpp"
#include "ui/cursors.hpp"
#include "ui/dialogs/host.hpp"
#include "ui/dialogs/shortcuts.hpp"
#include "ui/panel_docking_area.hpp"
#include "ui/panels/panels.hpp"
#include "ui/menus/drawing.hpp"
#include "ui/menus/menus.hpp"
#include "ui/modal_drag.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/rtl.hpp"
#include "ui/story_editor.hpp"
#include "ui/toolbar/tools_panel.hpp"
#include "ui/theme.hpp"

namespace velmora_ui {
namespace {

// Screenshots: a capture waits this long after its request and this many
// frames; a reply waits at most this long for its captured frame.
constexpr double kCaptureDelayMs = 120.0;
constexpr std::uint32_t kCaptureAfterFrames = 3;
constexpr double kScreenshotDeadlineMs = 8000.0;
// A capture due while the worker draws the active document's first picture waits for it this much longer at most.
constexpr double kFirstPictureWaitMs = 4000.0;
constexpr std::chrono::milliseconds kScreenshotRepaint{16};
// While the fonts lack the system faces, a frame polls for the end of the font scan this often.
constexpr std::chrono::milliseconds kFontScanPoll{250};

// The interface scale the toolkit draws at, whatever the stored setting.
constexpr float kLeastUiScale = 0.5F;
constexpr float kMostUiScale = 3.0F;
// Recovery checkpoints come at most this often, in seconds.
constexpr double kLeastRecoveryInterval = 5.0;
// The second window's first inner size, in points.
constexpr float kSecondWindowWidth = 960.0F;
constexpr float kSecondWindowHeight = 720.0F;
// The split view's divider, in points.
constexpr float kSplitDivider = 2.0F;

double wall_clock_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A coordinate rounded to the nearest 1/32 point, halves away from zero.
float app_round_32nd(float value) { return std::round(value * 32.0F) / 32.0F; }

WindowRect app_rounded(const WindowRect& r) {
    return {app_round_32nd(r.min_x), app_round_32nd(r.min_y), app_round_32nd(r.max_x), app_round_32nd(r.max_y)};
}

// The layout-debugging line of a region, when VELMORA_DEBUG_ZAVEDU is set.
void app_debug_region(const char* label, const WindowRect& r) {
    static const bool wanted = std::getenv("VELMORA_DEBUG_ZAVEDU") != nullptr;
    if (!wanted) return;
    const WindowRect at = app_rounded(r);
    std::fputs(fmt::format("{} [[{} {}] - [{} {}]]\n", label, at.min_x, at.min_y, at.max_x, at.max_y).c_str(), stderr);
}

// Whether a pointer button went down in this frame, and where.
std::optional<ImVec2> app_pointer_press() {
    const ImGuiIO& io = ImGui::GetIO();
    for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) {
        if (io.MouseClicked[button] && ImGui::IsMousePosValid(&io.MouseClickedPos[button]))
            return io.MouseClickedPos[button];
    }
    return std::nullopt;
}

}  // namespace

VelmoraApp::VelmoraApp(velmora_engine::Session s, Services svc, std::shared_ptr<ServiceLink> shared_link)
    : canvas::CanvasApp({.session = session,
                         .ui = ui,
                         .canvas = canvas,
                         .canvas_rect = canvas_rect,
                         .other_pane = other_pane,
                         .active_pane = active_pane,
                         .wanted_pane = wanted_pane,
                         .made_beside = made_beside,
                         .power_zoom = power_zoom,
                         .marks_memo = marks_memo,
                         .renderer = renderer,
                         .renderer_drew = renderer_drew,
                         .dropped_textures = dropped_textures,
                         .patches = patches,
                         .render_ms = render_ms,
                         .native_menu = native_menu}),
      control::ControlApp({.session = session,
                           .ui = ui,
                           .services = services,
                           .dialog = dialog,
                           .control_input = control_input,
                           .forwarded_input = forwarded_input,
                           .quit_without_asking = quit_without_asking,
                           .canvas_rect = canvas_rect,
                           .bar_rects = bar_rects,
                           .floating_area = floating_area,
                           .native_menu = native_menu,
                           .menu_bar_boxes = menu_bar_boxes,
                           .menu_item_boxes = menu_item_boxes,
                           .frame_ms = frame_ms,
                           .fps = fps,
                           .patches = patches,
                           .render_ms = render_ms,
                           .renderer = renderer,
                           .renderer_drew = renderer_drew,
                           .canvas_app = *this,
                           .dialogs_app = *this}),
      dialogs::DialogsApp({.session = session,
                           .ui = ui,
                           .dialog = dialog,
                           .pending_pdf_import = pending_pdf_import,
                           .canvas_app = *this}),
      toolbar::ToolbarApp({.session = session, .ui = ui, .dialog = dialog}),
      taskbar::TaskbarApp({.session = session,
                           .ui = ui,
                           .dialog = dialog,
                           .active_pane = active_pane,
                           .wanted_pane = wanted_pane}),
      chrome::ChromeApp({.session = session,
                         .ui = ui,
                         .tasks = tasks,
                         .canvas = canvas,
                         .link = link,
                         .drawing_frame = drawing_frame,
                         .clock = clock,
                         .canvas_app = *this,
                         .native_menu = native_menu,
                         .wide_left_inset = wide_left_inset}),
      menus::MenusApp({.session = session,
                       .ui = ui,
                       .services = services,
                       .dialog = dialog,
                       .tasks = tasks,
                       .canvas = canvas,
                       .canvas_rect = canvas_rect,
                       .other_pane = other_pane,
                       .wanted_pane = wanted_pane,
                       .split_view = split_view,
                       .second_window = second_window,
                       .forwarded_input = forwarded_input,
                       .menu_bar_boxes = menu_bar_boxes,
                       .menu_item_boxes = menu_item_boxes,
                       .mirrored_chrome = mirrored_chrome,
                       .native_shortcut_keys = native_shortcut_keys,
                       .theme_dirty = theme_dirty,
                       .quit_requested = quit_requested,
                       .canvas_app = *this,
                       .dialogs_app = *this,
                       .toolbar_app = *this}),
      panels::PanelsApp({.session = session,
                         .ui = ui,
                         .services = services,
                         .dialog = dialog,
                         .views = views,
                         .drawing_frame = drawing_frame,
                         .sel_memo = sel_memo,
                         .text_attrs_memo = text_attrs_memo,
                         .render_ms = render_ms,
                         .canvas_app = *this,
                         .dialogs_app = *this}),
      session(std::move(s)),
      services(std::move(svc)),
      link(std::move(shared_link)),
      renderer(std::make_unique<velmora_render::Renderer>()),
      clock(wall_clock_ms) {
    // The system's fonts are found (and the interface's fallback faces chosen) in the background.
    theme::global_font_source().scan_in_background();
    // Spooler submissions of control requests run on workers (see background_print).
    link->takes_submissions = true;
    // The canvas tools; the session's first tool was made before they were installed.
    velmora_tools::install();
    session.tool = velmora_engine::tooling::create_tool(session.tool ? session.tool->id() : "selection");
}

// A count still under way reads the composer's and the fonts' statics, which
// go right after the application at the process's end: the end waits for it.
VelmoraApp::~VelmoraApp() { panels::end_preflight_count(*this); }

const View* VelmoraApp::view() const {
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr) return nullptr;
    auto found = views.find(view_key(state->serial, active_pane));
    return found != views.end() ? &found->second : nullptr;
}

View* VelmoraApp::view_mut() {
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr) return nullptr;
    return &views[view_key(state->serial, active_pane)];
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
    info.stroke_active = ui.stroke_in_front;
    return info;
}

void VelmoraApp::switch_pane(std::uint8_t pane) {
    if (pane == active_pane) return;
    std::pair<CanvasCache, std::optional<WindowRect>> other =
        other_pane ? std::move(*other_pane) : std::pair<CanvasCache, std::optional<WindowRect>>{};
    other_pane.emplace(std::move(canvas), canvas_rect);
    canvas = std::move(other.first);
    canvas_rect = other.second;
    active_pane = pane;
}

void VelmoraApp::share_view_with_second_pane() {
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr || views.contains(view_key(state->serial, 1))) return;
    View copy;
    if (auto first = views.find(view_key(state->serial, 0)); first != views.end()) {
        copy = first->second;
        // Marked fitted so that the canvas keeps the copied zoom and origin instead of fitting anew.
        copy.fitted = true;
    }
    views.emplace(view_key(state->serial, 1), copy);
}

void VelmoraApp::fonts_and_theme(Frame& frame) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr) return;
    if (!fonts_installed) {
        ImGui::GetIO().FontAllowUserScaling = false;  // no zoom of the toolkit's own on Ctrl and the wheel
        fonts_complete = theme::install_fonts(context, ui.language);
        font_language = ui.language;
        fonts_installed = true;
        theme_dirty = true;
    } else {
        // Again after a language change, or once the font scan has found the faces that were missing.
        if (ui.language != font_language ||
            (!fonts_complete && !theme::global_font_source().scan_pending())) {
            fonts_complete = theme::install_fonts(context, ui.language);
            font_language = ui.language;
        }
        started = true;
    }
    if (!fonts_complete) frame.request_repaint_after(kFontScanPoll);
    if (theme_dirty) {
        theme::apply(context, theme::Tokens::for_brightness(ui.brightness));
        theme_dirty = false;
    }
}

void VelmoraApp::logic(Frame& frame) {
    if (context == nullptr) context = ImGui::GetCurrentContext();
    if (!repainter_) repainter_ = frame.repainter();
    if (auto notice = link->take_notice()) ui.status = std::move(*notice);

    // The saved colour settings, once; colour management keeps its own when they fail.
    if (!colors_applied) {
        colors_applied = true;
        if (ui.color_settings) (void)velmora_color::cms::set_active(*ui.color_settings);
    }

    // The stored scale stays as it is; the toolkit draws within 0.5 to 3.
    const float scale = std::clamp(std::isfinite(ui.ui_scale) ? ui.ui_scale : 1.0F, kLeastUiScale, kMostUiScale);
    if (std::abs(frame.zoom_factor() - scale) > 0.001F) frame.set_zoom_factor(scale);

    fonts_and_theme(frame);

    const double now = frame.time();
    recovery_checkpoint(now);
    const double dt = now - last_frame_time;
    if (dt > 0) fps = 0.9 * fps + 0.1 * std::min(1.0 / dt, 240.0);
    last_frame_time = now;

    serve_control(frame);
    (void)canvas::drop_closed_pictures(*this);
    tasks.step(*this, frame);
    // A long task that answered its request (a large file opened) is followed by its client's next request,
    // which need not wait for the drawing of what the task did.
    if (tasks.answered()) serve_control(frame, true);
    background::escape_cancels(*this, frame);
    imports::import_step(*this);
    pickers::step(*this, frame);
    // Dropped files: all of one drop land at the same point.
    if (std::vector<std::string> dropped = frame.take_dropped_files(); !dropped.empty()) {
        const ImVec2 pointer = ImGui::GetIO().MousePos;
        const std::optional<canvas::ScreenPoint> at =
            ImGui::IsMousePosValid(&pointer) ? std::optional(canvas::ScreenPoint{pointer.x, pointer.y}) : std::nullopt;
        for (const std::string& path : dropped)
            if (!path.empty()) (void)open_dropped_at(base::utf8::lossy(path), at);
    }
    if (!control_input.empty() || !forwarded_input.empty()) frame.request_repaint_after(std::chrono::milliseconds(0));
    screenshot_steps(frame);

    quit_sequence(frame);
    menus::shortcuts(*this, frame);
    chrome::status_lifetime(*this, frame);
}

void VelmoraApp::recovery_checkpoint(double now) {
    for (const std::string& failure : velmora_engine::recovery::take_background_failures())
        ui.status = fmt::format("Couldn't write recovery data: {}", failure);
    if (!session.recovery_dir) return;
    const double minutes = session.prefs.recovery_minutes;
    const double interval = std::isfinite(minutes) ? std::max(minutes * 60.0, kLeastRecoveryInterval)
                                                   : kLeastRecoveryInterval;
    if (!(now - last_recovery_check > interval)) return;
    last_recovery_check = now;
    if (!has_unsaved_documents()) return;
    // Straight to the engine: a checkpoint is no action of the user's. Its files
    // are written behind the frames, which a long document would hold up.
    session.checkpoints_in_background = true;
    auto saved = session.execute("file.recovery.save", base::json::Value(base::json::Object{}));
    session.checkpoints_in_background = false;
    if (!saved) ui.status = fmt::format("Couldn't write recovery data: {}", saved.error().text());
}

namespace {

// Requests that work on the session alone, never on what a frame draws, and
// queue no input: the document's report, the commands and the drawing of a
// page the request names (only the page in view depends on the window). They
// may be answered before the frame in which they arrive is drawn, as requests
// queued together always were.
bool answers_before_drawing(const control::ControlRequest& request) {
    const std::string_view method = request.method;
    if (method == "ui.render") return control::params::member(request.params, "page") != nullptr;
    return method == "document.inspect" || method == "engine.execute" || method == "command" ||
           method == "engine.commands";
}

}  // namespace

namespace {

// What a control request found of the active document.
struct Abandoned {
    std::uint64_t serial = 0;
    base::Shared<velmora_engine::Document> doc;
    velmora_engine::Selection selection;
    base::Shared<velmora_engine::History> history;
    std::uint64_t revision = 0;
};

std::optional<Abandoned> abandoned_state(const velmora_engine::Session& session) {
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr) return std::nullopt;
    return Abandoned{state->serial, state->doc, state->selection, state->history, state->revision};
}

// The document as the request found it, when the request changed it.
void put_back(velmora_engine::Session& session, const Abandoned& before) {
    for (velmora_engine::DocState& state : session.docs) {
        if (state.serial != before.serial || state.doc.ptr_eq(before.doc)) continue;
        state.install(before.doc, before.selection);
        state.history = before.history;
        state.revision = before.revision;
        base::log::info("velmora_ui", "a control request was given up while it ran; its changes were undone");
    }
}

}  // namespace

bool VelmoraApp::spool_in_background(control::ControlRequest& request, const control::ControlOutcome& outcome,
                                     ServiceLink::Submission submission) {
    const auto* answered = std::get_if<control::Reply>(&outcome);
    const base::json::Value* ok = answered != nullptr ? answered->reply.find("ok") : nullptr;
    const base::json::Value* result = answered != nullptr ? answered->reply.find("result") : nullptr;
    if (ok == nullptr || !ok->is_bool() || !ok->as_bool() || result == nullptr) return false;
    const velmora_engine::DocState* state = session.active_doc();
    background::Spec spec{"Printing", "", state != nullptr ? std::optional(state->serial) : std::nullopt, std::nullopt};
    // Cancel stops the spooler while it can: the task then ends with what
    // happened to the job, "cancelled; nothing was sent" or, when the spooler
    // already had it, a reply that says so.
    auto body = [submission = std::move(submission)](background::Work& work) -> background::Outcome {
        base::cancel::RequestScope stop(&work.stop);
        auto sent = submission();
        if (!sent && work.cancelled()) return std::unexpected(sent.error());
        if (!sent) return std::unexpected(velmora_engine::EngineError::invalid_params("file.print", sent.error()).text());
        if (work.cancelled()) return base::json::Value(base::json::Object{{"cancel", std::string(background::kPrinterHasJob)}});
        return base::json::Value();
    };
    auto finish = [answer = *result](VelmoraApp& app, background::Outcome outcome) -> background::Outcome {
        if (!outcome) {
            app.ui.status = outcome.error();
            return outcome;
        }
        base::json::Value reply = answer;
        if (const base::json::Value* late = outcome->find("cancel"); late != nullptr && reply.is_object()) {
            app.ui.status = late->as_string();
            reply.as_object().insert_or_assign("cancel", *late);
        }
        return reply;
    };
    tasks.serving(&request);
    tasks.start_answering_cancel(std::move(spec), std::move(body), std::move(finish));
    tasks.serving(nullptr);
    return tasks.took_reply();
}

void VelmoraApp::serve_control(Frame& frame, bool answered) {
    if (!control_requests) return;
    // Out of the application while requests are handled: a handler cannot reach it.
    base::Receiver<control::ControlRequest> requests = std::move(*control_requests);
    control_requests.reset();
    // The frame waits for follow-ups while its waits add up to less than
    // `most`, and while it has spent less than `serving_for` on the port since
    // it answered its first request (or the first that took longer than that
    // by itself), so that a client sending request after request still sees
    // the window drawn now and then. The time requests take counts only
    // against the latter: the next command after one that took long (an open)
    // is not held up by the drawing of a frame in between.
    using Duration = std::chrono::steady_clock::duration;
    const auto started = std::chrono::steady_clock::now();
    const Duration most = 4 * follow_up_wait;
    const Duration serving_for = std::max<Duration>(follow_up_serving, most);
    std::optional<std::chrono::steady_clock::time_point> began_serving;
    if (answered) began_serving = std::chrono::steady_clock::now();
    bool long_served = false;
    Duration waited{0};
    bool following = false;  // the frame has waited for a follow-up
    while (true) {
        std::optional<control::ControlRequest> taken = std::exchange(held_request, std::nullopt);
        if (!taken && began_serving && std::chrono::steady_clock::now() - *began_serving >= serving_for) {
            // The time is spent: a request already waiting is answered after
            // the window draws, as a later one would be, however soon it came.
            frame.request_repaint_after(std::chrono::milliseconds(0));
            break;
        }
        if (!taken) {
            auto next = requests.try_recv();
            if (auto* request = std::get_if<control::ControlRequest>(&next)) taken = std::move(*request);
        }
        if (!taken) {
            // A client's next request comes a moment after its reply: the
            // frame waits for it a little while. Input waiting for delivery
            // needs the frame drawn first.
            const auto now = std::chrono::steady_clock::now();
            if (!began_serving || !control_input.empty() || !forwarded_input.empty() || waited >= most ||
                now - *began_serving >= serving_for)
                break;
            following = true;
            const Duration wait = std::min({Duration(follow_up_wait), most - waited, serving_for - (now - *began_serving)});
            auto next = requests.recv_for(wait);
            waited += std::chrono::steady_clock::now() - now;
            auto* request = std::get_if<control::ControlRequest>(&next);
            if (request == nullptr) break;
            taken = std::move(*request);
        }
        // Once the frame has waited, or has answered a request and finds one
        // made since it began, a request on the session alone is answered
        // before it draws; any other waits for the next frame, as it would
        // have, so that it sees what this frame draws. (A quick client's
        // follow-up may be waiting each time the frame looks.)
        const bool follow_up = following || (began_serving && taken->made >= started);
        if (follow_up && !answers_before_drawing(*taken)) {
            held_request = std::move(taken);
            frame.request_repaint_after(std::chrono::milliseconds(0));
            break;
        }
        control::ControlRequest* request = &*taken;
        // A request whose client has gone is not carried out; nobody reads the reply.
        if (request->gone->load()) continue;
        install_clipboard_guard(frame);
        const auto handling = std::chrono::steady_clock::now();
        const bool serving = link->serving_control.exchange(true);
        link->scripted.store(true);
        control::ControlOutcome outcome;
        bool took = false;
        // The document and history as the request found them: let go of only after the reply has gone,
        // so that a client does not wait while an undo branch the request dropped (every item of a
        // large selection, say) is freed.
        std::optional<Abandoned> before;
        {
            // Files a request names are confined to the automation roots.
            velmora_engine::file_access::Scope roots(velmora_engine::file_access::configured());
            // Long work stops when the client goes while it runs.
            base::cancel::RequestScope stop(request->gone.get());
            // A task the request starts takes over its reply.
            tasks.serving(request);
            before = abandoned_state(session);
            outcome = control::handle_request(*this, frame, *request);
            tasks.serving(nullptr);
            took = tasks.took_reply();
            if (auto submission = link->take_submission(); submission && !took)
                took = spool_in_background(*request, outcome, std::move(*submission));
            // A request whose client gave up on it (gone, or told it timed out)
            // while it ran leaves the document as it found it.
            if (!took && request->gone->load() && before) put_back(session, *before);
        }
        link->serving_control.store(serving);
        if (took) {
            // The task answers when it ends.
        } else if (auto* reply = std::get_if<control::Reply>(&outcome)) {
            request->reply.send(std::move(reply->reply));  // a client that stopped waiting is ignored
        } else {
            auto& shot = std::get<control::Screenshot>(outcome);
            const double now = clock();
            const std::uint64_t number = ++screenshot_seq;
            pending_captures.push_back({number, now + kCaptureDelayMs, 0});
            pending_screenshots.push_back({number, std::move(shot.path), std::move(request->reply),
                                           now + kScreenshotDeadlineMs});
        }
        const auto handled = std::chrono::steady_clock::now();
        const bool long_request = handled - handling >= serving_for;
        if (!began_serving || (long_request && !long_served)) began_serving = handled;
        long_served = long_served || long_request;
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
    // A screenshot shows the document's pictures, not the blank paper shown until the first one is drawn.
    const velmora_engine::DocState* active = session.active_doc();
    const bool first_picture_due = active != nullptr && canvas.pending && !canvas::shows_document(canvas, active->serial);
    std::erase_if(pending_captures, [&](PendingCapture& entry) {
        ++entry.frames;
        if (entry.frames < kCaptureAfterFrames || now < entry.due_ms) return false;
        if (first_picture_due && now < entry.due_ms + kFirstPictureWaitMs) return false;
        frame.request_screenshot(entry.number);
        return true;
    });
    if (!pending_captures.empty() || !pending_screenshots.empty()) frame.request_repaint_after(kScreenshotRepaint);
}

void VelmoraApp::raw_input_hook(RawInput& input) {
    // Copies made by control input never reach the system clipboard; those
    // of forwarded menu edits do.
    link->control_input.store(!control_input.empty());
    InputQueue& source = control_input.empty() ? forwarded_input : control_input;
    if (source.empty()) return;
    std::vector<InputEvent> batch = source.take_batch();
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
    canvas::show(*this, frame, area);
    const View* shown = view();
    if (session.active_doc() == nullptr || shown == nullptr || !canvas_rect) return;
    const WindowRect physical = canvas::canvas_frame(area, ui.screen_mode, true, shown->rotation % 4, ui.rulers).physical;
    canvas_cursor(canvas::Xf::of(*shown, *canvas_rect), physical);
}

void VelmoraApp::canvas_cursor(const canvas::Xf& xf, const WindowRect& area) {
    // The current tool's cursor while the pointer is over the canvas (and no window lies over it).
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 pointer = io.MousePos;
    if (!ImGui::IsMousePosValid(&pointer) || pointer.x < area.min_x || pointer.x > area.max_x ||
        pointer.y < area.min_y || pointer.y > area.max_y || !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
        return;
    // A guide being dragged keeps its resize arrow.
    if (canvas.input.guide_drag) return;
    const CanvasPoint at = xf.to_canvas({pointer.x, pointer.y});
    velmora_engine::tooling::Mods mods;
    mods.shift = io.KeyShift;
    mods.alt = io.KeyAlt;
    mods.ctrl = io.KeyCtrl;
    mods.cmd = io.KeySuper;
    canvas::PointerState state;
    state.wants_text = session.wants_text();
    state.down = canvas.input.pointer_down;
    state.grab = canvas.input.alt_hand || ImGui::IsMouseDown(ImGuiMouseButton_Middle);
    state.space = kit::key_down(ImGuiKey_Space);
    state.alt = io.KeyAlt;
    const auto kind = canvas::canvas_cursor_kind(state, [&] { return session.cursor(mods, view_info(), {at.x, at.y}); });
    ImGuiContext* context = ImGui::GetCurrentContext();
    kit::request_cursor(context, cursors::show(context, kind, {pointer.x, pointer.y}));
    canvas::Sketch badge;
    canvas::draw_cursor_badge(badge, kind, {pointer.x, pointer.y});
    canvas::paint(*ImGui::GetForegroundDrawList(), badge);
}

void VelmoraApp::ui_frame(Frame& frame) {
    drawing_frame = &frame;
    const std::unique_ptr<VelmoraApp, void (*)(VelmoraApp*)> forget_frame(this,
                                                                         [](VelmoraApp* app) { app->drawing_frame = nullptr; });
    if (std::exchange(trim_after_dropped_textures, false)) velmora_engine::give_back_memory();
    if (!dropped_textures.empty()) {
        for (const std::uint64_t id : std::exchange(dropped_textures, {})) frame.drop_texture(id);
        velmora_engine::give_back_memory();  // the textures' pixels
        trim_after_dropped_textures = true;
        frame.request_repaint_after(std::chrono::milliseconds(0));
    }
    if (!started) {
        // The fonts and the theme are in place from the next frame on.
        frame.request_repaint_after(std::chrono::milliseconds(0));
        return;
    }
    const auto began = std::chrono::steady_clock::now();
    canvas::compose_in_view(*this, frame);
    // A click on a value field that can also be dragged puts the caret in it for typing; a drag scrubs.
    ImGui::GetIO().ConfigDragClickToInputText = true;
    const bool presentation = ui.screen_mode == ScreenMode::Presentation;
    const bool has_document = session.active_doc() != nullptr;

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoBackground;
    if (ImGui::Begin("##velmora-main", nullptr, flags)) {
        mirrored_chrome = chrome::mirrored(ui.language);
        UiRegion region{{viewport->WorkPos.x, viewport->WorkPos.y, viewport->WorkPos.x + viewport->WorkSize.x,
                         viewport->WorkPos.y + viewport->WorkSize.y},
                        mirrored_chrome};
        app_debug_region("root start", region.available);
        bar_rects.clear();
        // Each bar's strip: what it took from the region.
        const auto drawn = [&](const char* name, const WindowRect& before) {
            const WindowRect& after = region.available;
            WindowRect taken = before;
            if (after.min_y > before.min_y) taken.max_y = after.min_y;
            else if (after.max_y < before.max_y) taken.min_y = after.max_y;
            else if (after.min_x > before.min_x) taken.max_x = after.min_x;
            else if (after.max_x < before.max_x) taken.min_x = after.max_x;
            else return;
            bar_rects.emplace_back(name, taken);
        };
        if (!presentation) {
            WindowRect before = region.available;
            chrome::app_bar(*this, region);
            drawn("appBar", before);
            app_debug_region("after app bar", region.available);
            before = region.available;
            if (ui.control_bar && has_document && ui.hidden_panels == 0) chrome::control_bar(*this, region);
            drawn("controlBar", before);
            before = region.available;
            chrome::status_bar(*this, region);
            drawn("statusBar", before);
            app_debug_region("after status", region.available);
            before = region.available;
            if (ui.hidden_panels != 1) toolbar::show(*this, region);
            drawn("toolBar", before);
            // Floating panels keep to what the bars leave, below the document tabs; they may lie over the dock.
            floating_area = region.available;
            if (has_document) floating_area.min_y = std::min(floating_area.max_y, floating_area.min_y + chrome::kDocTabsHeight);
            before = region.available;
            if (ui.hidden_panels == 0 && !panel_docking::show(*this, region)) dock::show(*this, region);
            drawn("dock", before);
        } else {
            floating_area = region.available;
        }
        central_area(frame, region.available, presentation);
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
    // A language switched during this frame lays the chrome out anew in the very next one.
    if (chrome::mirrored(ui.language) != mirrored_chrome) frame.request_repaint_after(std::chrono::milliseconds(0));
    if (second_window && !presentation && has_document) second_window_frame(frame);

    dock::flyout(*this);
    dock::floating(*this);
    story_editor::show(*this, ImGui::GetCurrentContext());
    dialogs::shortcut_keys(*this, frame);
    draw_dialog();
    (void)pickers::draw(*this, false);
    if (const auto again = about::show(*this, ImGui::GetCurrentContext())) frame.request_repaint_after(*again);
    // The palette is the last thing drawn, over everything else.
    menus::palette(*this, ImGui::GetCurrentContext());
    menus::menus_frame_end();
    if (kit::layout_settling(*ImGui::GetCurrentContext())) frame.layout_settling();
    for (const std::string& url : std::exchange(ui.pending_urls, {})) frame.open_url(url);
    if (auto shape = kit::take_cursor(ImGui::GetCurrentContext())) frame.set_cursor(*shape);
    frame_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

void VelmoraApp::central_area(Frame& frame, const WindowRect& whole, bool presentation) {
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    draw.AddRectFilled(ImVec2(whole.min_x, whole.min_y), ImVec2(whole.max_x, whole.max_y), kit::to_imgui(tokens.canvas));
    if (session.active_doc() == nullptr) {
        // The start screen takes the canvas's place.
        canvas_rect = whole;
        chrome::start_screen(*this, whole);
        return;
    }
    WindowRect area = whole;
    if (!presentation) {
        chrome::doc_tabs(*this, area);
        bar_rects.emplace_back("docTabs", WindowRect{whole.min_x, whole.min_y, whole.max_x, area.min_y});
    }
    const std::optional<ImVec2> press = app_pointer_press();

    if (split_view && !presentation) {
        if (auto halves = split_side_by_side(app_rounded(area), 0.5F, kSplitDivider)) {
            const auto& [left, divider, right] = *halves;
            draw.AddRectFilled(ImVec2(divider.min_x, divider.min_y), ImVec2(divider.max_x, divider.max_y),
                               kit::to_imgui(tokens.divider));
            if (press && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) {
                if (left.contains(press->x, press->y)) {
                    wanted_pane = 0;
                } else if (right.contains(press->x, press->y)) {
                    wanted_pane = 1;
                }
            }
            for (std::uint8_t pane = 0; pane < 2; ++pane) {
                switch_pane(pane);
                if (pane == 1) share_view_with_second_pane();
                const WindowRect& half = pane == 0 ? left : right;
                ImGui::SetCursorScreenPos(ImVec2(half.min_x, half.min_y));
                const ImGuiWindowFlags child_flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                                     ImGuiWindowFlags_NoBackground;
                if (ImGui::BeginChild(pane == 0 ? "##velmora-pane-0" : "##velmora-pane-1",
                                      ImVec2(half.width(), half.height()), false, child_flags)) {
                    draw_canvas(frame, half);
                }
                ImGui::EndChild();
            }
            switch_pane(wanted_pane);
            return;
        }
    }
    switch_pane(0);
    if (!second_window) {
        wanted_pane = 0;
    } else if (press && area.contains(press->x, press->y) && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) {
        wanted_pane = 0;
    }
    draw_canvas(frame, area);
}

void VelmoraApp::second_window_frame(Frame& frame) {
    const std::string title =
        fmt::format("{} \u2014 2###velmora_second_window", session.active_doc()->doc->title);
    ImGui::SetNextWindowSize(ImVec2(kSecondWindowWidth, kSecondWindowHeight), ImGuiCond_FirstUseEver);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    bool open = true;
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin(title.c_str(), &open, flags)) {
        const ImVec2 lo = ImGui::GetCursorScreenPos();
        const ImVec2 size = ImGui::GetContentRegionAvail();
        const WindowRect area{lo.x, lo.y, lo.x + std::max(size.x, 0.0F), lo.y + std::max(size.y, 0.0F)};
        switch_pane(1);
        share_view_with_second_pane();
        const std::optional<ImVec2> press = app_pointer_press();
        if (press && area.contains(press->x, press->y) && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) wanted_pane = 1;
        draw_canvas(frame, area);
    }
    ImGui::End();
    ImGui::PopStyleVar();
    if (!open) {
        second_window = false;
        wanted_pane = 0;
    }
    if (wanted_pane != active_pane) switch_pane(wanted_pane);
}

void VelmoraApp::draw_dialog() { (void)dialogs::show(*this, ImGui::GetCurrentContext()); }

bool VelmoraApp::has_unsaved_documents() const {
    return std::any_of(session.docs.begin(), session.docs.end(),
                       [](const velmora_engine::DocState& state) { return state.dirty(); });
}

}  // namespace velmora_ui
