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

// Whether the frame's points are its pixels (no scale, no offset), as drawing the areas alone needs.
[[nodiscard]] bool plain_pixels(const ImDrawData& data);


// The renderer's scissor box of a clip rectangle in a framebuffer `height` pixels high (plain pixels), rows
// counted from the top: its corner and its size truncated, as the renderer turns them into GL's.
[[nodiscard]] PixelRect scissor_of(const ImVec4& clip, int height);

// Disjoint rectangles covering the pixels of `keep` that are in none of `drop`.
[[nodiscard]] std::vector<PixelRect> subtracted(const std::vector<PixelRect>& keep, const std::vector<PixelRect>& drop);

// The callbacks that mark the commands drawn without blending (an opaque run begins, and ends).
struct OpaqueMarks {
    ImDrawCallback begins = nullptr;
    ImDrawCallback ends = nullptr;
};

// A frame's commands narrowed to the changed areas, for one pass of the renderer: each command drawn once in
// every part of the areas it can touch, so the renderer takes the frame's vertices once however many areas
// there are; and nothing drawn where a later command covers the pixels whatever lies beneath (an upright
// rectangle drawn without blending over the whole of its scissor box), so a page of text drawn opaque is not
// drawn over the canvas, its shadow and the blended page beneath. The callbacks stay, once each, in their
// places. The draw data's own commands come back when this ends.
class AreaDraw {
public:
    // `frame` is `data` as recorded; `areas` may overlap.
    AreaDraw(ImDrawData& data, const DrawnFrame& frame, const std::vector<PixelRect>& areas, int height,
             const OpaqueMarks& marks);
    ~AreaDraw();
    AreaDraw(const AreaDraw&) = delete;
    AreaDraw& operator=(const AreaDraw&) = delete;

    // The parts of the areas that no covering command draws over: these are cleared before the pass.
    [[nodiscard]] const std::vector<PixelRect>& uncovered() const { return uncovered_; }

private:
    ImDrawData& data_;
    std::vector<ImVector<ImDrawCmd>> kept_;
    std::vector<PixelRect> uncovered_;
};

// The rectangle in pixels of a box in interface points, widened to whole pixels.
[[nodiscard]] PixelRect pixels_of(const ImRect& box, const ImDrawData& data);

}  // namespace velmora::window::redraw
