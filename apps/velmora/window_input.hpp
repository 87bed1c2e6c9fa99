// What a key or a pointer event of the window means to the interface.
//
// The toolkit reads keys, modifiers, the pointer and its buttons as they
// stand when a frame begins, not as a list of events; these are the rules by
// which the window's events (and the input the application adds, which comes
// after them) are given to it so that no press, release or movement is lost:
// - A key that changes a second time within a frame (a quick press and
//   release), or a modifier that changes after a key went down in it, waits
//   for the next frame with every event after it, in order.
// - A press carries the modifiers it came with, not those held when the event
//   is read (which may already include later releases).
// - The real pointer is placed by the window's own motion and button events,
//   never by the global pointer state. A button change and the pointer event
//   after it reach the toolkit in two frames, so a press is seen where it
//   happened and a drag from there; a click shorter than a frame shows as a
//   press in one frame and its release in the next.
// - SDL takes a release followed within 2 ms by a press of the same key for
//   the system's auto-repeat and drops it (a busy X server hands over queued
//   input in bursts). A repeat is the system's only when its key was the last
//   one pressed and came later than any repeat delay after that key's own
//   press; any other is a release and a fresh press.
// - The real pointer moving or pressing takes the pointer back from the
//   application's input; the application's events are given in order until
//   one would undo a key or button that changed in this frame.
#pragma once

#include <SDL.h>

#include "apps/velmora/window_loop.hpp"
#include "ui-kit/input.hpp"

namespace velmora::window::input {

// Takes an event from the window now, or holds it for the next frame behind
// the events held already; a merged press as the release and the fresh press
// it stands for.
void take_window_event(Loop& loop, const SDL_Event& event);
// Takes an event held for this frame, or holds it again.
void take_or_hold(Loop& loop, const SDL_Event& event);
// After the SDL back end has read the frame's input: the pointer and its
// buttons as the window's events left them.
void apply_real_pointer(Loop& loop);
// Gives the toolkit the application's events of this frame, after the back
// end has read the real input.
void apply_synthetic_input(Loop& loop);
// The SDL scan code of one of the interface's keys.
SDL_Scancode scancode_of(velmora_ui::Key key);

}  // namespace velmora::window::input
