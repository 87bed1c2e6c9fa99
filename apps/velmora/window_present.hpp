// How a frame of the loop reaches the window. The loop's frames are kept for
// the caret's turns and for the next frame, which draws again only the areas
// that changed. Where GLX can copy a part of the back buffer, the frames are
// drawn into the back buffer itself, which is then swapped only when the
// window's size changed (a swap leaves it undefined; the driver sizes it
// afresh at one): only the changed areas are copied to the window, or the
// whole back buffer when the window needs all of it. Elsewhere they
// are drawn into a framebuffer of the loop's own, copied whole to the back
// buffer and the buffers swapped. A blinking caret turns without a frame of
// the interface: the last frame's drawing is drawn again within the caret's
// box alone. A screenshot is the back buffer read once the frame is drawn.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <optional>

#include "apps/velmora/window_loop.hpp"

namespace velmora::window::present {

// The draw callbacks around the caret's commands: between them nothing
// reaches the pixels while the caret is hidden.
void caret_begins(const ImDrawList* list, const ImDrawCmd* command);
void caret_drawn(const ImDrawList* list, const ImDrawCmd* command);
// Those around commands drawn without blending (Frame::begin_opaque).
void opaque_begins(const ImDrawList* list, const ImDrawCmd* command);
void opaque_ends(const ImDrawList* list, const ImDrawCmd* command);

// Whether a frame is left undrawn: one that would be drawn over the whole window (`whole`, into the loop's kept
// framebuffer) while its layout settles (the next frame follows at once), unless the last was left undrawn so
// or a capture waits for it. A frame left undrawn leaves no record of what the framebuffer holds: the next one
// is drawn whole.
bool leave_undrawn(Loop& loop, bool settling, bool whole, bool kept);
// Renders the toolkit's frame and shows it, through the loop's framebuffer,
// with the caret's turn and the screenshots asked for.
void present_frame(SDL_Window* window, Loop* loop);
// A turn of the caret without a frame of the interface; a whole frame is asked
// for instead when the window's size changed since the last one.
void repaint_caret(SDL_Window* window, Loop& loop);

// The region copy of GLX for the current context and drawable, when the X
// server's GLX offers it; also keeps a refused image of a shrunk window from
// ending the program.
std::optional<Loop::RegionCopy> glx_region_copy();
// Drops the loop's framebuffer and the record of what it holds.
void forget_drawn(Loop& loop);

}  // namespace velmora::window::present
