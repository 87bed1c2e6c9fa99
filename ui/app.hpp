// The application object: the editing session, the UI state and the platform
// services, driven by the window's frame loop (`logic`, then `ui`, every frame).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <unordered_map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/channel.hpp"
#include "base/json/value.hpp"
#include "engine/session.hpp"
#include "ui-kit/frame.hpp"
#include "ui-kit/input.hpp"
#include "ui/background.hpp"
#include "ui/canvas/canvas_app.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/chrome/chrome_app.hpp"
#include "ui/control/control.hpp"
#include "ui/control/control_app.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/menus/menus_app.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/pickers.hpp"
#include "ui/quit.hpp"
#include "ui/region.hpp"
#include "ui/services.hpp"
#include "ui/state.hpp"
#include "ui/taskbar/taskbar_app.hpp"
#include "ui/toolbar/toolbar_app.hpp"
#include "ui/view.hpp"

struct ImGuiContext;

namespace velmora_render {
class Renderer;
}

namespace velmora_ui {

// A window screenshot whose capture has not been asked for yet.
struct PendingCapture {
    std::uint64_t number = 0;
    double due_ms = 0;  // not before this wall-clock time
    std::uint32_t frames = 0;
};

// A window screenshot waiting for its captured frame.
struct PendingScreenshot {
    std::uint64_t number = 0;
    std::optional<std::string> path;
    control::ReplySender reply;
    double deadline_ms = 0;
};

using canvas::CanvasCache;

// The view key of a document in a pane: its serial number for pane 0, with
// the highest bit inverted for pane 1, so each pane keeps its own views.
[[nodiscard]] constexpr std::uint64_t view_key(std::uint64_t uid, std::uint8_t pane) {
    return pane == 0 ? uid : uid ^ (std::uint64_t{1} << 63);
}

namespace panels {
struct SelMemo;
struct TextAttrsMemo;
}
namespace canvas {
struct MarksMemo;
}

class VelmoraApp final : public canvas::CanvasApp,
                         public control::ControlApp,
                         public dialogs::DialogsApp,
                         public toolbar::ToolbarApp,
                         public taskbar::TaskbarApp,
                         public chrome::ChromeApp,
                         public menus::MenusApp,
                         public panels::PanelsApp {
public:
    using Outcome = std::expected<base::json::Value, std::string>;

    VelmoraApp(velmora_engine::Session session, Services services,
               std::shared_ptr<ServiceLink> link = std::make_shared<ServiceLink>());
    ~VelmoraApp();
    VelmoraApp(const VelmoraApp&) = delete;
    VelmoraApp& operator=(const VelmoraApp&) = delete;

    velmora_engine::Session session;
    UiState ui;
    Services services;
    // Shared with the services: the control flags and their notices.
    std::shared_ptr<ServiceLink> link;
    // The toolkit context, kept from the first frame on: copies reach the
    // system clipboard through it.
    ImGuiContext* context = nullptr;

    // The active pane's render state and canvas area (written by the canvas
    // every frame); the other pane's, once there has been a pane switch.
    CanvasCache canvas;
    std::optional<WindowRect> canvas_rect;
    // Where the last frame drew the bars and the dock ("appBar", "controlBar", "statusBar", "toolBar",
    // "dock", "docTabs"), and the area floating panels are kept in: the window less the bars, so that a
    // floating panel never lies under or across one.
    std::vector<std::pair<std::string, WindowRect>> bar_rects;
    WindowRect floating_area;
    // The address of the last document snapshot a long task made beside the
    // window (a file placed and flowed): the canvas has its picture composed
    // and drawn on the render worker, as a newly shown document's.
    std::uintptr_t made_beside = 0;
    std::optional<std::pair<CanvasCache, std::optional<WindowRect>>> other_pane;
    // Pane 0: the main window (or the split view's left half); pane 1: the
    // second window (or the right half). The pane last pressed becomes the
    // active one once both are drawn.
    std::uint8_t active_pane = 0;
    std::uint8_t wanted_pane = 0;
    bool split_view = false;
    bool second_window = false;
    // The view of every document in every pane, by `view_key`.
    std::unordered_map<std::uint64_t, View> views;
    // The power zoom of the Hand tool, while it lasts.
    PowerZoom power_zoom;
    // What the bars and panels, and the canvas's selection marks, worked out
    // over the selected items for one snapshot and selection, kept for the
    // frames that show the same ones.
    mutable std::shared_ptr<panels::SelMemo> sel_memo;
    // The text selection's attributes (`type.selectionAttrs`) for one snapshot and selection, which the
    // panels and bars of a frame read several times.
    std::shared_ptr<panels::TextAttrsMemo> text_attrs_memo;
    std::shared_ptr<canvas::MarksMemo> marks_memo;

    // The window is asked to close at the next frame.
    bool quit_requested = false;
    // The next close request closes the window without asking about unsaved documents.
    bool quit_without_asking = false;
    // Set once a native menu bar is installed; the in-window menu bar is then not drawn.
    bool native_menu = false;
    // What the in-window menu bar drew in the last frame, for the inspection report: its menus (name: the
    // untranslated menu name) and the items of the menus open (name: the item's untranslated path, with the
    // command it runs). Boxes are left, top, width, height in window points.
    using MenuBox = control::MenuBox;
    std::vector<MenuBox> menu_bar_boxes;
    std::vector<MenuBox> menu_item_boxes;
    // Widens the application bar's left margin (room for the window's own buttons).
    bool wide_left_inset = false;
    // The chrome of this frame is mirrored (a right-to-left interface language): decided once as the frame
    // begins, so a language switched during a frame changes the layout from the next frame on, whole.
    bool mirrored_chrome = false;
    std::set<std::string> native_shortcut_keys;
    // What the last object copy put on (or found on) the system clipboard;
    // pasting that same text pastes the copied objects instead.
    std::optional<std::string> last_copied;

    // Milliseconds of the last drawing pass and the smoothed frame rate.
    double frame_ms = 0;
    double fps = 0;
    // Partial canvas updates since start, and the milliseconds of the last one.
    std::uint64_t patches = 0;
    double render_ms = 0;
    // Toolkit time (seconds) of the previous frame and of the last recovery check.
    double last_frame_time = 0;
    double last_recovery_check = 0;

    // Long work on workers (exports): what runs, its progress and its ends.
    background::Runner tasks;
    // The file pickers shown beside the window and the work their answers start.
    pickers::Waiting picks;

    // The open modal dialog.
    std::optional<dialogs::Dialog> dialog;
    // The PDF file picked for the Place PDF dialog, until it is confirmed or cancelled.
    std::optional<dialogs::PendingPdfImport> pending_pdf_import;
    // The theme is applied again in the next frame.
    bool theme_dirty = false;
    // The saved colour settings were handed to colour management.
    bool colors_applied = false;
    // From the second frame on: the interface is drawn.
    bool started = false;
    // The interface language the fonts were last installed for; whether they
    // were installed at all, and whether that installation had every face.
    std::string font_language;
    bool fonts_installed = false;
    bool fonts_complete = false;
    // The page renderer of page images, and the document (its serial) it drew last: what it keeps for
    // its next render holds that document's stories.
    std::unique_ptr<velmora_render::Renderer> renderer;
    std::optional<std::uint64_t> renderer_drew;
    // The frame being drawn, while `ui_frame` runs (panels upload textures through it).
    Frame* drawing_frame = nullptr;
    // Window textures to let go of at the start of the next frame (those of
    // the canvas once no document is open).
    std::vector<std::uint64_t> dropped_textures;
    // Textures were dropped in the last frame: what the GL let go of once that frame was drawn goes back too.
    bool trim_after_dropped_textures = false;

    // The control port: the requests of the control server, the synthetic
    // input waiting for delivery, and the window screenshots under way.
    std::optional<base::Receiver<control::ControlRequest>> control_requests;
    // A request that came while the frame before waited for follow-ups and
    // must see that frame drawn: the first one the next frame serves.
    std::optional<control::ControlRequest> held_request;
    // After a control request is served, the frame waits this long for its
    // client's next request before it draws (while its waits add up to less
    // than four times as long, and it has spent less than `follow_up_serving`
    // on the port since it answered its first request, or the first that took
    // longer than that by itself): a report or a command
    // asked for right after an edit is answered at once instead of after the
    // drawing of the edit, however long the edit took.
    std::chrono::microseconds follow_up_wait{2000};
    std::chrono::microseconds follow_up_serving{100'000};
    InputQueue control_input;
    // Events the menus' edit actions queue for a focused text field; they
    // wait while control input is delivered.
    InputQueue forwarded_input;
    std::uint64_t screenshot_seq = 0;
    std::vector<PendingCapture> pending_captures;
    std::vector<PendingScreenshot> pending_screenshots;
    // Milliseconds since the Unix epoch (the wall clock; tests set their own).
    std::function<double()> clock;

    // The active pane's view of the active document; null when there is none yet.
    [[nodiscard]] const View* view() const override;
    // The same view, made with the defaults when missing; null without an active document.
    View* view_mut() override;
    // The active view as the tools see it: its zoom (1 without a view) and the snapping settings.
    [[nodiscard]] velmora_engine::tooling::ViewInfo view_info() const override;
    // Makes `pane` the active one: the panes exchange their render states.
    void switch_pane(std::uint8_t pane) override;

    // The one door from the interface to the engine: a UI action, else an
    // engine command followed by what it asked of the interface; a failure
    // also becomes the status message. Copies and pastes meet the system
    // clipboard here.
    std::expected<base::json::Value, std::string> run(std::string_view name, base::json::Value params) override;
    // Sees every call of `run` with its parameters and outcome (tests install it).
    std::function<void(std::string_view, const base::json::Value&, const std::expected<base::json::Value, std::string>&)>
        run_watch;
    // Runs a file command ("file.open", "file.place", ...); a failure becomes
    // a "Can't Open/Place the File" alert, import warnings an alert and the
    // status message. The result is the command's. A place, and with
    // `beside` an IDML package's open, run on a worker and answer that they run.
    std::expected<base::json::Value, std::string> open_file(std::string_view name, const base::json::Value& params,
                                                            bool beside = true) override;
    // "file.place" with "loadCursor": true.
    std::expected<base::json::Value, std::string> place_file(base::json::Value params) override;
    // A file dropped on the window at a window point (none: unknown):
    // swatches are loaded, documents opened, anything else placed there.
    std::expected<base::json::Value, std::string> open_dropped_at(const std::string& path,
                                                                  std::optional<canvas::ScreenPoint> at);
    // Carries out what the engine queued for the interface.
    void after_engine() override;
    // The text an object copy puts on the system clipboard: the copied text
    // frames' stories, one a line, or U+FFFC when they hold no text.
    [[nodiscard]] std::string copied_objects_text() const;
    // Lets the user pick a file of `kind` ("open", "place", ...) and opens or
    // places it; null when nothing was picked.
    std::expected<base::json::Value, std::string> pick_and_open(std::string_view kind) override;
    // Makes a tool current (a failure shows in the status bar) and closes the tool panel's flyout.
    void select_tool(std::string_view tool) override;

    // Per-frame work that draws nothing.
    void logic(Frame& frame);
    // Before the toolkit reads the frame's input: moves the next batch of
    // synthetic input into it.
    void raw_input_hook(RawInput& input);
    // Once: copies to the system clipboard are dropped while control input is delivered.
    void install_clipboard_guard(Frame& frame);
    // Draws the window.
    void ui_frame(Frame& frame);

    // The story the Story Editor shows; the window is open while it holds one.
    std::optional<std::uint64_t> story_editor;

    // The quit under way, if any.
    std::optional<QuitState> quit;
    // The first open document, in session order, with unsaved changes that
    // the quit has not approved at its current revision.
    [[nodiscard]] std::optional<UnapprovedDocument> next_unapproved_document() const;
    // The answer of the quit's Unsaved Changes dialog for `uid`: let it go
    // (`discard`) or save it. Null, or the error text of a save that failed.
    std::expected<base::json::Value, std::string> confirm_quit_document(std::uint64_t uid, bool discard);
    // Once every unsaved document is settled: closes all documents; the error
    // of a close that failed. Does nothing unless such a quit is under way.
    std::optional<std::string> finish_confirmed_quit();
    // Ends the quit under way; the document active when it began becomes active again.
    void cancel_quit();

    [[nodiscard]] bool has_unsaved_documents() const;

    // A text about to be shown in the window, a command's failure in it in the words of the window (ui/messages).
    [[nodiscard]] std::string shown(std::string_view text) const override;

    // What the canvas asks of the rest of the interface.
    [[nodiscard]] bool dialog_open() const override { return dialog.has_value(); }
    void show_task_bar(ImGuiContext* context, const WindowRect& selection, const WindowRect& canvas_area) override;
    bool release_closed_panels(const std::vector<std::uint64_t>& open) override;

    // What the control port asks of the rest of the interface (and the dialogs: a print beside the window).
    std::optional<Outcome> export_in_background(std::string_view command, const base::json::Value& params) override;
    std::optional<Outcome> place_beside(const base::json::Value& params, bool alerts) override;
    std::optional<Outcome> open_package_beside(std::string_view name, const base::json::Value& params,
                                               bool alerts) override;
    Outcome package_in_background(const base::json::Value& params) override;
    void activate_menu_item(std::string_view key) override;
    [[nodiscard]] std::vector<control::TaskSeen> tasks_seen() const override;
    [[nodiscard]] std::vector<const picker_window::State*> pickers_open() const override;
    std::optional<std::string> close_visible_panel() override;

    // What the dialogs ask of the rest of the interface.
    [[nodiscard]] bool can_pick(bool save) const override;
    Outcome ask_save(std::string_view suggested, dialogs::DialogsApp::Chosen chosen) override;
    void ask_for_dialog(dialogs::Dialog& working, const PickAsk& ask, Fill fill) override;
    bool draw_picker_over_dialog() override;
    Outcome export_pdf(const base::json::Value& params, Refused refused) override;
    std::optional<Outcome> export_in_background(std::string_view command, const base::json::Value& params,
                                                Refused refused) override;
    std::optional<Outcome> print_beside(const base::json::Value& params) override;
    Outcome confirm_stop(const dialogs::Dialog& dialog) override;
    Outcome confirm_quit_dialog(const dialogs::Dialog& dialog) override;
    Outcome confirm_pdf_import(std::uint64_t page, std::string_view box) override;
    std::expected<void, std::string> activate_place_target(std::uint64_t target) override;
    Outcome run_update_links(const base::json::Value& params) override;
    [[nodiscard]] panels::FontMenuModel font_menu() override;
    [[nodiscard]] std::optional<panels::SelInfo> sel_info() const override;

    // What the Tools panel and the colour operations ask of the rest of the interface.
    [[nodiscard]] std::optional<bool> ui_action_checked(std::string_view key) const override;
    [[nodiscard]] bool colors_go_to_text() const override;
    [[nodiscard]] std::optional<panels::ColorTarget> colour_target() override;
    [[nodiscard]] std::shared_ptr<const base::json::Value> selected_text_attrs() override;
    Outcome apply_swatch(bool stroke, std::string_view name, std::optional<float> tint) override;

    // What the task bar asks of the rest of the interface.
    std::optional<std::string> font_menu_pick(std::string_view current, float min_width) override;
    void apply_text_font_family(std::string_view family) override;

    // What the bars around the canvas ask of the rest of the interface.
    bool cancel_task(std::uint64_t id) override;
    void draw_menu_bar() override;
    [[nodiscard]] float menu_bar_width() const override;
    void close_document_at(std::optional<std::size_t> index) override;
    [[nodiscard]] std::uint64_t settled_preflight_errors() override;
    void object_swatch_picker(std::string_view id, std::optional<std::string_view> current,
                              std::string_view command) override;
    std::optional<std::string> font_family_combo(std::string_view id, std::string_view current, float width) override;
    void font_style_combo(std::string_view family, std::string_view current, float width) override;
    void para_style_combo(std::string_view current, bool overridden, float width) override;

    // What the menus ask of the rest of the interface.
    Outcome pick_to_open(std::string_view kind, menus::MenusApp::Chosen chosen) override;
    Outcome pick_to_save(std::string_view suggested, menus::MenusApp::Chosen chosen) override;
    [[nodiscard]] ImportRequest import_request(std::string_view kind) const override;
    std::uint64_t start_task(background::Spec spec, background::Body body, menus::MenusApp::Finish finish) override;
    std::optional<Outcome> run_beside(std::string_view command, const base::json::Value& params,
                                      background::Spec spec, menus::MenusApp::Finish then) override;
    void ask_to_stop(std::string_view then, std::optional<std::uint64_t> serial) override;
    void update_links(const base::json::Value& params) override;
    std::optional<Outcome> docking_command(std::string_view key, const base::json::Value& params) override;
    Outcome toggle_story_editor(const base::json::Value& params) override;

    // What the panels ask of the rest of the interface.
    Outcome pick_to_open(std::string_view kind, panels::PanelsApp::Chosen chosen) override;
    Outcome pick_to_save(std::string_view suggested, panels::PanelsApp::Chosen chosen) override;

private:
    std::expected<base::json::Value, std::string> run_unwatched(std::string_view name, base::json::Value params);
    // The control requests waiting in the channel, one after another; with
    // `answered`, the frame has answered one already (a task's), and waits for
    // its client's next request as after a request served here.
    void serve_control(Frame& frame, bool answered = false);
    // The spooler submission a control request handed over runs on a worker;
    // the request is answered with its result once the spooler has answered.
    // False when the request failed (its reply goes out as it is).
    bool spool_in_background(control::ControlRequest& request, const control::ControlOutcome& outcome,
                             ServiceLink::Submission submission);
    // The last step of a frame: the window's close request and the quit under way.
    void quit_sequence(Frame& frame);
    // Asks about the next unsaved document, or waits for the answer.
    void drive_quit(Frame& frame);
    // Answers captured screenshots, expires old ones, asks for new captures.
    void screenshot_steps(Frame& frame);
    // Installs the interface fonts when due and applies the theme when asked.
    void fonts_and_theme(Frame& frame);
    // Saves recovery data of changed documents once an interval has passed.
    void recovery_checkpoint(double now);
    // The canvas or start screen with the document tabs, in one or two panes.
    void central_area(Frame& frame, const WindowRect& area, bool presentation);
    // The active document in the second window (a window inside the main one).
    void second_window_frame(Frame& frame);
    // Gives pane 1 a copy of pane 0's view of the active document when it has none.
    void share_view_with_second_pane();
    void draw_canvas(Frame& frame, const WindowRect& area);
    // The open dialog as a movable modal window.
    void draw_dialog();
    // An alert about a file in place of the open dialog.
    void file_alert(std::string_view title, const std::string& file, const std::string& message);
    // Asks the current tool for its cursor while the pointer is over the canvas, and shows it.
    void canvas_cursor(const canvas::Xf& xf, const WindowRect& area);

    bool guard_installed_ = false;
    std::shared_ptr<Repainter> repainter_;
};

}  // namespace velmora_ui
