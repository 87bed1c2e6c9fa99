// What the window's frame loop offers the application during a frame.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/cursor.hpp"
#include "ui-kit/input.hpp"

struct ImDrawList;

namespace velmora_ui {

// Asks the window for a frame; any thread may call it.
class Repainter {
public:
    virtual ~Repainter() = default;
    virtual void request_repaint() = 0;
};

class Frame {
public:
    virtual ~Frame() = default;
    // Seconds since the loop started, at this frame's input.
    [[nodiscard]] virtual double time() const = 0;
    // Another frame after `delay` (zero: as soon as this one is shown).
    virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;
    // This frame's layout is still settling: the next frame follows at once, and a frame that would be drawn
    // over the whole window may be left undrawn for it.
    virtual void layout_settling() { request_repaint_after(std::chrono::milliseconds(0)); }
    // Whether the window was asked to close (its close button, or a quit
    // request of the system) since the previous frame.
    [[nodiscard]] virtual bool close_requested() const = 0;
    // Closes the window: the loop ends after this frame.
    virtual void close() = 0;
    // A handle that other threads keep to ask for frames.
    virtual std::shared_ptr<Repainter> repainter() = 0;

    // Window commands: the window system carries them out after this frame.
    // Asks to close the window as its close button would (a close request
    // of the next frame).
    virtual void request_close() {}
    // Raises the window and gives it the keyboard.
    virtual void focus_window() {}
    // Refuses the close request of this frame: the window stays open.
    virtual void cancel_close() {}
    // Makes the window visible, and takes it out of the minimized state.
    virtual void show_window() {}
    virtual void restore_window() {}
    // A new size of the window's content area, in points.
    virtual void set_inner_size(float /*width*/, float /*height*/) {}
    // Captures the next frame shown on the screen; it comes back, tagged
    // with `number`, in a later frame's `take_screenshots`.
    virtual void request_screenshot(std::uint64_t /*number*/) {}
    // Forgets the request with `number` if no frame was captured for it yet.
    virtual void cancel_screenshot(std::uint64_t /*number*/) {}
    // The frames captured for earlier requests, delivered with this frame.
    virtual std::vector<CapturedFrame> take_screenshots() { return {}; }

    // The paths of the files dropped on the window since the previous frame, in order.
    virtual std::vector<std::string> take_dropped_files() { return {}; }
    // The input method's pre-edit texts since the previous frame, in order
    // (an empty text: the pre-edit was cleared).
    virtual std::vector<std::string> take_preedits() { return {}; }

    // Width and height of the window's content area, in points.
    [[nodiscard]] virtual std::array<float, 2> content_size() const { return {0, 0}; }
    // Whether a text field of the interface has the keyboard.
    [[nodiscard]] virtual bool text_field_focused() const { return false; }
    // A copy of this frame's key presses, in order, as the toolkit will see
    // them while the interface is drawn.
    [[nodiscard]] virtual std::vector<InputEvent> events() const { return {}; }
    // Takes the event at `index` of `events` out of this frame's input: no
    // widget drawn later in the frame reacts to it.
    virtual void consume(std::size_t /*index*/) {}
    // From now on, copies to the system clipboard are dropped whenever
    // `drop` answers true.
    virtual void filter_clipboard(std::function<bool()> /*drop*/) {}

    // Textures of the window: `rgba` (straight alpha, rows from the top,
    // width × height × 4 bytes) becomes the texture named `id`, replacing
    // what that id held. Answers the handle the toolkit draws it with
    // (an ImTextureID), 0 when the window keeps no textures.
    virtual std::uintptr_t upload_rgba(std::uint64_t /*id*/, std::uint32_t /*width*/, std::uint32_t /*height*/,
                                       std::span<const std::uint8_t> /*rgba*/) {
        return 0;
    }
    // Lets go of the texture named `id`, if any (an upload under the id later
    // makes a new one).
    virtual void drop_texture(std::uint64_t /*id*/) {}
    // Replaces the `width` × `height` pixels at (`x`, `y`) of the texture named
    // `id` with `rgba` (straight alpha, rows from the top). False when the
    // texture does not exist or the region does not lie inside it.
    virtual bool update_rgba(std::uint64_t /*id*/, std::uint32_t /*x*/, std::uint32_t /*y*/, std::uint32_t /*width*/,
                             std::uint32_t /*height*/, std::span<const std::uint8_t> /*rgba*/) {
        return false;
    }
    // Where text typed through an input method goes: the area taking text
    // and the caret in it (window points); `reset` ends a composition the
    // input method still shows.
    virtual void set_ime_area(std::array<float, 4> /*area*/, std::array<float, 4> /*caret*/, bool /*reset*/) {}
    // The pointer's shape for this frame (the last call wins); without a
    // call the window shows the toolkit's own choice.
    virtual void set_cursor(kit::CursorShape /*shape*/) {}
    // The toolkit's zoom factor: how large the whole interface is drawn (1 = 100 %).
    [[nodiscard]] virtual float zoom_factor() const { return 1; }
    virtual void set_zoom_factor(float /*factor*/) {}
    // Opens a web address in the system browser, in a new tab.
    virtual void open_url(std::string_view /*url*/) {}

    // Runs `then` once this frame is on the screen (at once where frames are not shown): work that can wait
    // for it and would take the cores from its drawing meanwhile.
    virtual void once_shown(std::function<void()> then) { then(); }

    // The largest side of a texture the window can keep.
    [[nodiscard]] virtual std::uint32_t max_texture_side() const { return 2048; }

    // Whether the window blinks a text caret itself. When it does, what is
    // drawn into `draw` between begin_caret and end_caret is the caret: the
    // window shows it from shown, in turns of 0.625 s, and at each turn
    // repaints only `box` (left, top, right, bottom in interface points) from
    // this frame's drawing, without a frame of the interface. When it does
    // not, the caller draws the caret in its shown turns and asks for frames.
    [[nodiscard]] virtual bool blinks_caret() const { return false; }
    virtual void begin_caret(ImDrawList& /*draw*/, std::array<float, 4> /*box*/) {}
    virtual void end_caret(ImDrawList& /*draw*/) {}

    // Whether the window draws what is added to `draw` from here until end_opaque without blending: each
    // pixel then takes the colour drawn, alpha and all, and the layers beneath it need not be drawn. Only
    // what is fully opaque where it shows may be drawn so, for it to look as blended.
    [[nodiscard]] virtual bool begin_opaque(ImDrawList& /*draw*/) { return false; }
    virtual void end_opaque(ImDrawList& /*draw*/) {}
};

}  // namespace velmora_ui
