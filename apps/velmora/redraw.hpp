// What a frame of the interface changed on the window, found from its draw data: the loop keeps its frames
// in a framebuffer of its own and draws again only the rectangles where this frame's draw commands differ
// from the last one's (or show a texture whose pixels changed). A pixel outside them is covered by the same
// commands in the same order as before, so it keeps its value.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "geom/pixel_rect.hpp"

namespace velmora::window::redraw {

// A rectangle of framebuffer pixels.
using PixelRect = velmora_geom::PixelRect;

// One draw command as drawn: a digest of everything that decides its pixels but the texture's contents, and
// the pixels it can touch.
struct DrawnCommand {
    std::uint64_t digest = 0;
    PixelRect box;
    // What the command draws with (clip, texture, callback): two commands alike in it can be compared triangle
    // by triangle.
    std::uint64_t state = 0;
    // A command that covers much of the frame keeps its triangles, each as a digest of its vertices and the
    // pixels it can touch, so a change within it damages only where the changed triangles lie.
    struct Triangle {
        std::uint64_t digest = 0;
        PixelRect box;
    };
    std::vector<Triangle> triangles;
};

// A frame as drawn: its size in pixels and its commands, list by list.
struct DrawnFrame {
    int width = 0;
    int height = 0;
    std::vector<std::vector<DrawnCommand>> lists;
};

// The part of a texture whose pixels changed, in texture coordinates (0..1), and the size of one texel there.
struct TextureChange {
    ImRect uv;
    ImVec2 texel;
};
using TextureChanges = std::map<ImTextureID, std::vector<TextureChange>>;

// The frame's commands as they will be drawn into a framebuffer of `width` × `height` pixels.
[[nodiscard]] DrawnFrame record(const ImDrawData& data, int width, int height);

// The rectangles that can differ between the frame drawn last and this one (`now`, recorded from `data`),
// given the textures changed in between; none when the whole frame must be drawn.
[[nodiscard]] std::optional<std::vector<PixelRect>> changed(const DrawnFrame& last, const DrawnFrame& now,
                                                            const ImDrawData& data, const TextureChanges& textures);

// At most `most` rectangles covering `rects`: overlapping ones joined, then the pair whose union adds least.
[[nodiscard]] std::vector<PixelRect> merged(std::vector<PixelRect> rects, std::size_t most);

// Whether the frame's points are its pixels (no scale, no offset), as `clip_to` needs.
[[nodiscard]] bool plain_pixels(const ImDrawData& data);

// Narrows each draw command's clip rectangle to `area` of a framebuffer `height` pixels high, so the renderer's
// scissor box is its scissor box of the whole frame within `area`; gives back the rectangles it had.
[[nodiscard]] std::vector<ImVec4> clip_to(ImDrawData& data, const PixelRect& area, int height);
void restore_clips(ImDrawData& data, const std::vector<ImVec4>& clips);

// The rectangle in pixels of a box in interface points, widened to whole pixels.
[[nodiscard]] PixelRect pixels_of(const ImRect& box, const ImDrawData& data);

}  // namespace velmora::window::redraw
