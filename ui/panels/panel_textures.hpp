// Textures the panels draw (font previews, glyph grids): uploaded to the
// window of the frame being drawn under a name of their own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels {

// The window texture id of a panel texture name; panel names never meet the
// small fixed ids of the canvas.
[[nodiscard]] std::uint64_t panel_texture_id(std::string_view name);

// Uploads straight-alpha RGBA pixels as the texture named `name`, replacing
// what the name held; the handle to draw it with, 0 outside a drawn frame or
// when the window keeps no textures.
std::uintptr_t upload_panel_texture(PanelsApp& app, std::string_view name, std::uint32_t width,
                                    std::uint32_t height, std::span<const std::uint8_t> rgba);

}  // namespace velmora_ui::panels
