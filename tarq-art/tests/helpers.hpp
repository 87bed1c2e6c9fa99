// Shared by the art's tests: a window-less Dear ImGui frame to paint into, and
// a small rasteriser that turns the frame's untextured triangles into pixels.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ui-kit/tests/helpers.hpp"

namespace art_test {

// Straight-alpha RGBA pixels, opaque.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Draws the list's triangles (vertex colours interpolated, textures ignored)
// over an opaque background, sampling each pixel at its centre.
inline Canvas rasterise(const ImDrawList& list, int width, int height, ImU32 background) {
    // The casts widen to std::size_t before multiplying, so the byte count is not computed in int.
    Canvas canvas{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (std::size_t i = 0; i < canvas.rgba.size(); i += 4) {
        // Dear ImGui's default packing keeps red in the lowest byte, so the shifts 0, 8 and 16
        // yield R, G, B. The background's own alpha is ignored; the canvas stays opaque
        // throughout.
        canvas.rgba[i] = background & 0xFF;
        canvas.rgba[i + 1] = (background >> 8) & 0xFF;
        canvas.rgba[i + 2] = (background >> 16) & 0xFF;
        canvas.rgba[i + 3] = 255;
    }
    const auto channel = [](ImU32 c, int shift) { return static_cast<float>((c >> shift) & 0xFF); };
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        // Indices come in triples. Both offsets of the command must be added: IdxOffset picks the
        // place in the index buffer, VtxOffset shifts the vertex that index names.
        for (unsigned e = 0; e + 2 < cmd.ElemCount + 0U; e += 3) {
            const ImDrawVert* v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = &list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + e) + k])];
            // Twice the signed area. The sign is kept on purpose: dividing the weights by it makes
            // them positive inside the triangle for either winding.
            const float area = (v[1]->pos.x - v[0]->pos.x) * (v[2]->pos.y - v[0]->pos.y) -
                               (v[2]->pos.x - v[0]->pos.x) * (v[1]->pos.y - v[0]->pos.y);
            // Degenerate triangles cover no pixel centre worth painting and would make the weights
            // divide by nearly zero.
            if (std::fabs(area) < 1e-12F) continue;
            // The scan box is the triangle's bounds cut by the clip rectangle and the canvas. The
            // canvas limits also keep the writes below inside the pixel buffer.
            const float lo_x = std::max({std::min({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}), cmd.ClipRect.x, 0.0F});
            const float hi_x = std::min({std::max({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}), cmd.ClipRect.z,
                                         static_cast<float>(width)});
            const float lo_y = std::max({std::min({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}), cmd.ClipRect.y, 0.0F});
            const float hi_y = std::min({std::max({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}), cmd.ClipRect.w,
                                         static_cast<float>(height)});
            for (int y = static_cast<int>(std::floor(lo_y)); y < static_cast<int>(std::ceil(hi_y)); ++y) {
                for (int x = static_cast<int>(std::floor(lo_x)); x < static_cast<int>(std::ceil(hi_x)); ++x) {
                    const float px = static_cast<float>(x) + 0.5F;
                    const float py = static_cast<float>(y) + 0.5F;
                    // Barycentric weights of the pixel centre: w0 is 1 at the first vertex and 0
                    // on the opposite edge. A weight of exactly zero still counts as inside.
                    const float w0 = ((v[1]->pos.x - px) * (v[2]->pos.y - py) - (v[2]->pos.x - px) * (v[1]->pos.y - py)) / area;
                    const float w1 = ((v[2]->pos.x - px) * (v[0]->pos.y - py) - (v[0]->pos.x - px) * (v[2]->pos.y - py)) / area;
                    const float w2 = 1 - w0 - w1;
                    if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                    const float alpha = (w0 * channel(v[0]->col, 24) + w1 * channel(v[1]->col, 24) +
                                         w2 * channel(v[2]->col, 24)) / 255;
                    std::uint8_t* out = &canvas.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
                    for (int c = 0; c < 3; ++c) {
                        const float src = w0 * channel(v[0]->col, c * 8) + w1 * channel(v[1]->col, c * 8) +
                                          w2 * channel(v[2]->col, c * 8);
                        // Source-over blending onto what earlier triangles left, so list order
                        // matters. White at alpha 0.5 over black gives 127.5, stored as 128.
                        out[c] = static_cast<std::uint8_t>(std::lround(src * alpha + out[c] * (1 - alpha)));
                    }
                }
            }
        }
    }
    return canvas;
}

// A frame of a fresh context whose style is Dear ImGui's dark one.
struct ArtFrame {
    // Being a member, the context exists before the constructor body runs and is destroyed only
    // after the destructor body.
    kit_test::GuiContext gui;
    ArtFrame() {
        velmora_ui::kit::set_font_definitions(gui.get(), kit_test::test_definitions());
        ImGui::StyleColorsDark();
        gui.begin_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        // With no decoration and no background the window adds no frame or fill of its own to the
        // pixels under test.
        ImGui::Begin("art", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    }
    // Closes the window while the context is still alive, since members are destroyed after this
    // body.
    ~ArtFrame() { ImGui::End(); }
    ImDrawList& draw() { return *ImGui::GetWindowDrawList(); }
};

}  // namespace art_test
