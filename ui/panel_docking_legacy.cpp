// The drag that turns the older arrangement into a docking layout in one
// gesture, and its undo when the drag is abandoned.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "base/json/record.hpp"
#include "tovel-libs/ui/docking/json.hpp"
#include "tovel-libs/ui/context.hpp"
#include "tovel-libs/ui/docking/surface.hpp"
#include "ui-kit/keys.hpp"
#include "ui/app.hpp"
#include "ui/panel_docking.hpp"
#include "ui/panel_docking_area.hpp"

namespace velmora_ui::panel_docking {
namespace {

namespace surface = tovel_ui::docking::surface;

// Where a drag begun on the older arrangement started from.
struct LegacyOrigin {
    std::optional<DockingLayout> docking;
    std::vector<std::pair<std::string, std::array<float, 2>>> floating;
    std::optional<std::string> open_panel;
    // Value of app.ui.docking_generation when the drag began; cancel_legacy_drag restores the
    // saved state only while the two still agree.
    std::uint64_t generation = 0;
};

// Per toolkit context: the drag's origin and the generation seen last frame.
struct LegacyMemory {
    std::optional<LegacyOrigin> origin;
    // Kept apart from the origin's generation because it is refreshed every frame, drag or no
    // drag; empty until legacy_frame_start first runs for the context.
    std::optional<std::uint64_t> generation;
};

LegacyMemory& legacy_memory(ImGuiContext* context) {
    return tovel_ui::context_value<LegacyMemory>(context, "velmora-panel-docking/legacy-origin");
}

bool legacy_escape_pressed() {
    return kit::key_pressed(ImGuiKey_Escape, false);
}

}  // namespace

// Call directly after submitting the tab's item: the context menu, the active test and the
// rectangle below all refer to the last item. Every early return leaves app.ui as it was.
void legacy_tab(VelmoraApp& app, const WindowRect& area, std::string_view panel) {
    const auto id = normalize(panel);
    if (!id) return;
    if (ImGui::BeginPopupContextItem("panel-menu")) {
        panel_menu(app, *id);
        ImGui::EndPopup();
    }
    ImGuiContext* context = ImGui::GetCurrentContext();
    // The 2-point threshold keeps a plain click on the tab from converting the arrangement.
    if (!ImGui::IsItemActive() || !ImGui::IsMouseDragging(ImGuiMouseButton_Left, 2.0F)) return;
    if (surface::current_drag(context, kSurfaceId)) return;
    tovel_ui::docking::model::Zavedu base;
    if (app.ui.docking) {
        auto read = base::json::read<tovel_ui::docking::model::Zavedu>(app.ui.docking->value);
        if (!read) return;
        base = std::move(*read);
    } else {
        // With no stored layout, the older arrangement is translated into one, so the drag has a
        // layout to work on.
        base = legacy(app);
    }
    const ImVec2 top = ImGui::GetItemRectMin();
    // The dragged rectangle starts at the area's left edge and the tab's top, with its size
    // clamped: an area 180 wide and 900 high gives 240 by 600.
    const float width = std::clamp(area.width(), 240.0F, 600.0F);
    const float height = std::clamp(area.height(), 200.0F, 600.0F);
    const surface::Rect source{area.min_x, top.y, area.min_x + width, top.y + height};
    if (ensure(base, *id)) return;
    if (!surface::begin_drag(context, kSurfaceId, std::string(*id), source)) return;
    auto written = base::json::to_value(base);
    // The surface's drag has already begun here, so a failed conversion must cancel it as well as
    // return.
    if (!written) {
        surface::cancel_drag(context, kSurfaceId);
        return;
    }
    // Saved before the two assignments below; afterwards the origin would hold the new layout and
    // the undo would restore nothing.
    legacy_memory(context).origin =
        LegacyOrigin{app.ui.docking, app.ui.floating, app.ui.open_panel, app.ui.docking_generation};
    app.ui.docking = DockingLayout{std::move(*written)};
    app.ui.open_panel.reset();
}

// Returns true only when the earlier arrangement was put back. The origin is moved out and cleared
// first, so a second call finds nothing to undo.
bool cancel_legacy_drag(VelmoraApp& app, ImGuiContext* context) {
    LegacyMemory& memory = legacy_memory(context);
    if (!memory.origin) return false;
    LegacyOrigin origin = std::move(*memory.origin);
    memory.origin.reset();
    surface::cancel_drag(context, kSurfaceId);
    // A changed generation means the layout was replaced during the drag; the drag still ends, but
    // the newer state is not overwritten.
    if (origin.generation != app.ui.docking_generation) return false;
    app.ui.open_panel = std::move(origin.open_panel);
    app.ui.floating = std::move(origin.floating);
    app.ui.docking = std::move(origin.docking);
    return true;
}

void legacy_frame_start(VelmoraApp& app, ImGuiContext* context) {
    LegacyMemory& memory = legacy_memory(context);
    const std::optional<std::uint64_t> seen = std::exchange(memory.generation, app.ui.docking_generation);
    // If the last frame saw 4 and this one sees 5, the drag and its origin are dropped without
    // restoring anything. On the first frame there is nothing to compare.
    if (seen && *seen != app.ui.docking_generation) {
        surface::cancel_drag(context, kSurfaceId);
        memory.origin.reset();
    }
    if (!memory.origin) return;
    bool held = false;
    bool released = false;
    for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) {
        held = held || ImGui::IsMouseDown(button);
        released = released || ImGui::IsMouseReleased(button);
    }
    // No button held and none released means the release was missed, so the drag is undone. The
    // frame of the release itself is left for legacy_release to settle.
    if (!surface::window_focused(context) || legacy_escape_pressed() || (!held && !released))
        (void)cancel_legacy_drag(app, context);
}

// Does nothing until a mouse button is released. A landed drop forgets the origin and so keeps the
// new layout; any other release undoes it, and true reports that the old arrangement is back.
bool legacy_release(VelmoraApp& app, ImGuiContext* context, bool landed) {
    bool released = false;
    for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) released = released || ImGui::IsMouseReleased(button);
    if (!released) return false;
    if (!landed) return cancel_legacy_drag(app, context);
    legacy_memory(context).origin.reset();
    return false;
}

}  // namespace velmora_ui::panel_docking
