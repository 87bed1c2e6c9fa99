// Modal windows the user can move by their title strip: the toolkit's popup
// modal (dimmed backdrop, input blocked) anchored at the centre of the window
// plus an offset that a drag of the title strip adds to. The offset lives as
// long as the modal stays open, and is kept so that the title strip can
// always be reached again; reopening or resizing the window centres it again. Its size changing (a
// section shown, a field grown) never moves it back to the centre.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui-kit/text.hpp"

struct ImGuiContext;

namespace velmora_ui::modal_drag {

// Kept per placement id in the context's temporary memory. The modal opens centred; once its size has
// settled (the same two passes running) its top-left corner stays where it is as its size changes, moving
// only as far as keeps the modal whole in the window.
struct Placement {
    std::array<float, 2> offset{};
    std::uint64_t last_pass = 0;
    std::array<float, 2> content_size{};
    float title_bottom = 0;
    // The size of the pass before, and the top-left corner (before the drag's offset) once settled.
    std::array<float, 2> last_size{};
    std::optional<std::array<float, 2>> top_left;
};

// The top-left corner (before the drag's offset) the modal takes this pass for its size `size` (zero when not
// yet measured), updating the record; none while it is still finding its size and stays centred.
std::optional<std::array<float, 2>> corner(Placement& placement, std::array<float, 2> size, const kit::Rect& content);

// The placement stored under `id` (made with zeroes on first use).
Placement& placement(ImGuiContext* context, std::uint32_t id);

// The placement id of a kind of modal: the area's id combined with the kind's name.
[[nodiscard]] std::uint32_t placement_id(std::string_view area, std::string_view kind);

// The offset to use this pass, updating the record: `size` is the modal's
// last known size (zero when not yet measured), `content` the window's
// content rectangle, `pass` the toolkit's frame count.
std::array<float, 2> settle(Placement& placement, std::uint64_t pass, std::array<float, 2> size,
                            const kit::Rect& content);

// Configures the next popup modal named `area` for this frame: its anchor,
// no dragging by the toolkit, the backdrop. The caller then begins the modal
// (ImGui::BeginPopupModal(area)), draws it and ends it.
void modal(ImGuiContext* context, std::string_view area, std::uint32_t placement_id);

// Makes the strip `strip` (screen points) of the modal being drawn drag the
// modal; call it every frame the modal is shown.
void title_drag(std::uint32_t placement_id, const kit::Rect& strip);

}  // namespace velmora_ui::modal_drag
