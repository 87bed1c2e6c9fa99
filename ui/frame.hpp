// What the window's frame loop offers the application during a frame.
#pragma once

#include <chrono>
#include <memory>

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
    // Whether the window was asked to close (its close button, or a quit
    // request of the system) since the previous frame.
    [[nodiscard]] virtual bool close_requested() const = 0;
    // Closes the window: the loop ends after this frame.
    virtual void close() = 0;
    // A handle that other threads keep to ask for frames.
    virtual std::shared_ptr<Repainter> repainter() = 0;
};

}  // namespace velmora_ui
