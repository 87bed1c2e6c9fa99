/*
 * Hashes a name to a stable id, then uploads pixels under that id through the frame being drawn.
 */
#include "ui/panels/panel_textures.hpp"

#include "ui/panels/panels_app.hpp"
#include "ui-kit/frame.hpp"

namespace velmora_ui::panels {

std::uint64_t panel_texture_id(std::string_view name) {
    // FNV-1a, with the top bit set.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : name) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001b3ULL;
    }
    // Ids are thus 2^63 or more, clear of the thumbnail names counting up from 2^40.
    return hash | (std::uint64_t{1} << 63);
}

std::uintptr_t upload_panel_texture(PanelsApp& app, std::string_view name, std::uint32_t width,
                                    std::uint32_t height, std::span<const std::uint8_t> rgba) {
    if (app.drawing_frame == nullptr || width == 0 || height == 0) return 0;
    // Widened first so the product is taken in size_t; 16 by 8 pixels need 512 bytes, and a longer
    // span passes.
    if (rgba.size() < std::size_t{width} * height * 4) return 0;
    return app.drawing_frame->upload_rgba(panel_texture_id(name), width, height, rgba);
}

}  // namespace velmora_ui::panels
