/*
 * Keeps a pending cursor shape and a zoom factor as separate values beside a Dear ImGui context;
 * taking the shape empties it, while the zoom stays until set again.
 */
#include "ui-kit/cursor.hpp"

#include <utility>

#include "ui-kit/context.hpp"

namespace velmora_ui::kit {
namespace {

struct CursorRequest {
    std::optional<CursorShape> shape;
};

struct UiZoom {
    float zoom = 1;
};

}  // namespace

void request_cursor(ImGuiContext* context, CursorShape shape) {
    // Key and type must match those in `take_cursor`, or the request goes unseen.
    context_value<CursorRequest>(context, "cursor-request").shape = shape;
}

std::optional<CursorShape> take_cursor(ImGuiContext* context) {
    return std::exchange(context_value<CursorRequest>(context, "cursor-request").shape, std::nullopt);
}

float ui_zoom(ImGuiContext* context) {
    const UiZoom* found = find_context_value<UiZoom>(context, "ui-zoom");
    return found != nullptr ? found->zoom : 1.0F;
}

void set_ui_zoom(ImGuiContext* context, float zoom) { context_value<UiZoom>(context, "ui-zoom").zoom = zoom; }

}  // namespace velmora_ui::kit
