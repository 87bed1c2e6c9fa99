// The state of the window's frame loop, shared by the loop (window.cpp), the
// code that turns the window system's input into the toolkit's
// (window_input.cpp) and the code that shows drawn frames (window_present.cpp):
// the window, what is due, the real and the application's pointer and keys,
// the frame target and the caret it blinks.
#pragma once

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/velmora/redraw.hpp"
#include "apps/velmora/window.hpp"
#include "ui-kit/cursor.hpp"

namespace velmora::window {

using LoopClock = std::chrono::steady_clock;

class SdlRepainter final : public velmora_ui::Repainter {
public:
    explicit SdlRepainter(Uint32 event_type) : event_type_(event_type) {}
    void request_repaint() override {
        SDL_Event event{};
        event.type = event_type_;
        SDL_PushEvent(&event);  // thread-safe; a full queue already holds a frame's worth of events
    }

private:
    Uint32 event_type_;
};

// The state of the running loop.
struct Loop {
    SDL_Window* window = nullptr;
    Uint32 repaint_event = 0;
    LoopClock::time_point started = LoopClock::now();
    std::optional<LoopClock::time_point> deadline;
    bool frame_due = true;
    int settle_frames = 3;  // the first frames are drawn one after the other
    bool close_requested = false;
    bool close_asked = false;  // by the application, for the next frame
    bool closing = false;
    std::shared_ptr<SdlRepainter> repainter;

    // Input the application added, waiting for ImGui; the pointer it last
    // placed and the buttons it holds, kept until the real pointer moves.
    std::deque<velmora_ui::InputEvent> synthetic;
    std::optional<ImVec2> synthetic_pointer;
    std::array<bool, 3> synthetic_buttons{};

    // The real pointer as the window's own events place it (window points; none while it is outside the window
    // with no button held), the buttons they hold and the presses since the last frame, so a click shorter than
    // a frame still shows as a press. The global pointer state is not read: while a button holds the pointer
    // captured it can stay where the press was.
    std::optional<ImVec2> pointer;
    std::array<bool, 3> pointer_held{};
    std::array<bool, 3> pointer_pressed{};
    // Whether this frame took a button change: the toolkit sees one place and one button state a frame, so
    // the pointer event after a button change waits for the next frame (see `held`).
    bool pointer_button_taken = false;

    // Screenshots asked for, and the frames captured for them.
    std::vector<std::uint64_t> capture_requests;
    std::vector<velmora_ui::CapturedFrame> captured;

    // Copies to the system clipboard are dropped while this answers true.
    std::function<bool()> clipboard_drop;
    void (*set_clipboard)(void*, const char*) = nullptr;

    // The textures the application uploaded, by its names for them, and the interface atlas's.
    std::map<std::uint64_t, GLuint> textures;
    GLuint atlas_texture = 0;
    // Files dropped on the window since the last frame, in order.
    std::vector<std::string> dropped;
    // Pre-edit texts of the input method since the last frame.
    std::vector<std::string> preedits;
    // Their pixel sizes, for region updates.
    std::map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> texture_sizes;

    // The interface's zoom factor: ImGui lays out in points of this many window points.
    float zoom = 1;

    // The least size of the window (window points). Without a window manager to keep it, a window made smaller
    // asks for it again, once: a window manager that then insists on less has its way.
    int min_width = 0;
    int min_height = 0;
    bool minimum_asked = false;
    bool minimum_refused = false;

    // The caret the last frame drew for the loop to blink: its box (interface points), the turn being drawn and
    // when the next turn is due. Frames are drawn into `target`, so a turn repaints the caret's box alone.
    std::optional<ImRect> caret_box;
    bool caret_shown = true;
    std::optional<LoopClock::time_point> caret_turn;
    bool caret_due = false;
    // Where GLX offers it (GLX_MESA_copy_sub_buffer), a part of the back buffer can reach the window without a
    // swap of the whole: a software renderer copies a whole window in about 10 ms, and the frames need no copy
    // from a framebuffer of their own into the back buffer first.
    struct RegionCopy {
        void* display = nullptr;
        unsigned long drawable = 0;
        void (*copy)(void*, unsigned long, int, int, int, int) = nullptr;
        // The X server's present size of the window (Xlib's XGetGeometry), when it could be looked up.
        int (*geometry)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*,
                        unsigned*) = nullptr;
    };
    std::optional<RegionCopy> copy_region;
    // The framebuffer that keeps the frames: the window's back buffer where regions of it are copied (never
    // swapped then), else one of the loop's own.
    struct Target {
        GLuint framebuffer = 0;
        GLuint colour = 0;
        int width = 0;
        int height = 0;
        bool back_buffer = false;
        bool resized = false;  // the back buffer's size changed: it reaches the window by a swap
    } target;
    // The frame `target` holds, as drawn (none: draw the next one whole), with its caret's box and turn; the
    // textures whose pixels changed since; whether the window shows something else than `target` (a dialog's
    // frames, an exposure), so the next frame reaches it whole. VELMORA_FULL_REDRAW draws every frame whole.
    std::optional<redraw::DrawnFrame> drawn;
    std::optional<ImRect> drawn_caret_box;
    bool drawn_caret_shown = true;
    redraw::TextureChanges texture_changes;
    bool window_stale = true;
    // This frame's layout is settling (the next follows at once); the last such frame was left undrawn.
    bool settling = false;
    bool skipped_settling = false;
    bool full_redraw = std::getenv("VELMORA_FULL_REDRAW") != nullptr;

    // The pointer shape the application asked for in this frame, and the system cursors made so far.
    std::optional<velmora_ui::kit::CursorShape> cursor;
    std::map<SDL_SystemCursor, SDL_Cursor*> system_cursors;

    // The toolkit sees each key as it stands when a frame begins, and one set of modifiers for the frame.
    // A key that changes a second time within a frame (a quick press and release), or a modifier that
    // changes after a key went down in it, waits for the next frame with every event after it, in order; so
    // does the pointer event after a button change.
    std::deque<SDL_Event> held;
    std::map<int, bool> keys_this_frame;        // scan code -> down, as this frame's events left it
    std::optional<Uint16> chord_modifiers;      // the modifiers of this frame's key presses
    // The modifiers each key went down with: its press's own, whatever came before or after it.
    std::map<int, velmora_ui::Modifiers> pressed_with;

    // The key presses as they come from the window, before any waits: the last key (other than a modifier)
    // that went down, and when each went down afresh (SDL's ticks), to tell a key held down repeating from
    // a release the back end took for a repeat (see `split_merged_press`).
    std::optional<SDL_Scancode> last_pressed;
    std::map<int, Uint32> fresh_press_at;
};

}  // namespace velmora::window
