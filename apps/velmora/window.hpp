// The native runner: one SDL2 window with an OpenGL 3.3 core context and Dear
// ImGui, and the frame loop that drives the application's hooks.
//
// Input the application adds to a frame (the raw-input hook) reaches Dear
// ImGui after the window system's own events. ImGui reads the state of keys
// and buttons once per frame rather than a list of events, so a press and
// the release of the same key or button are given to it in two frames; the
// application's own handlers see the frame's events in their order.
//
// The real pointer is placed by the window's own motion and button events,
// never by the global pointer state (which, on X11, can stay at the press
// point while a button holds the pointer captured). A button change and the
// pointer event after it reach the toolkit in two frames, so a press is seen
// where it happened and a drag from there.
//
// A screenshot is the back buffer read after ImGui has drawn and before the
// buffers are swapped (rows flipped, alpha 255), delivered with the next
// frame; a hidden or minimised window presents nothing and captures nothing.
//
// The loop sleeps in the event queue until an event arrives or the next
// requested frame is due, so an idle window costs no processor time. Frames
// are drawn into a framebuffer of the loop's own and copied to the window; a
// blinking caret (Frame::begin_caret) turns without a frame of the
// interface: the last frame's drawing is drawn again within the caret's box
// alone and, where GLX can copy a part of the back buffer, only that box
// reaches the window. A window that appears in a frame (measured there by
// Dear ImGui, shown in the next) asks for the next frame itself. A
// repaint request from any thread is an SDL user event. The window's close
// button and a quit request of the system (SIGINT, SIGTERM, the session
// ending) reach the application as a close request; only the application
// closes the window.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/frame.hpp"

namespace velmora::window {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes PNG bytes into RGBA pixels; fails with the decoder's message.
std::expected<Image, std::string> decode_png(std::span<const std::uint8_t> bytes);

struct Options {
    std::string title;
    std::string app_id;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    std::optional<Image> icon;
    bool drag_and_drop = true;
};

// What the graphics driver says of itself.
struct GpuInfo {
    std::string renderer;
    std::string vendor;
    std::string version;
};

struct CreationContext {
    std::optional<GpuInfo> gpu;
    std::shared_ptr<velmora_ui::Repainter> repainter;
};

// The application as the loop drives it.
class Hooks {
public:
    virtual ~Hooks() = default;
    // Before the frame's input reaches the toolkit: events to add to it.
    virtual void raw_input_hook(velmora_ui::RawInput& /*input*/) {}
    virtual void logic(velmora_ui::Frame& frame) = 0;
    virtual void ui(velmora_ui::Frame& frame) = 0;
    // Once, when the loop has ended.
    virtual void on_exit() = 0;
};

using CreationStep = std::function<std::unique_ptr<Hooks>(CreationContext& context)>;

// Why no window can be opened on the video driver SDL settled on: a driver
// that shows nothing ("offscreen", "dummy": SDL falls back to one when there
// is no display) is refused unless the SDL_VIDEODRIVER value `requested` asked
// for it by name. Nothing for any other driver.
std::optional<std::string> headless_refusal(std::string_view driver, const char* requested);

// Opens the window, calls the creation step once and runs frames until the
// application closes the window. Fails with a description when the window or
// its graphics cannot be set up.
std::expected<void, std::string> run_native(Options options, const CreationStep& create);

}  // namespace velmora::window
