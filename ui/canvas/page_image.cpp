/*
 * Keeps one picture of the spread in view as a texture and draws it again only when something it
 * depends on has changed. refresh_page_image picks the slot, works out a scale within the size
 * limit and compares a key of all inputs with the stored one; on a difference it renders, finishes
 * the colours, undoes the premultiplied alpha and uploads. Having nothing to show drops both key
 * and texture, so the next spread is drawn afresh.
 */
#include "ui/canvas/page_image.hpp"

#include <algorithm>
#include <cmath>

#include "render/renderer.hpp"
#include "ui/app.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/compositions.hpp"

namespace velmora_ui::canvas {
namespace {

// The pixels of a length at a scale: at least 1, at most the largest side.
std::uint32_t image_pixels(double length) {
    // The negated test also sends a length that is not a number to 1. The limit is applied before
    // the cast, as a value too large for the integer type could not be converted.
    if (!(length > 1.0)) return 1;
    return static_cast<std::uint32_t>(std::min(std::ceil(length), double{kPageImageMaxSide}));
}

// What the window shows: the view's own appearance of the spread, not the printed page.
velmora_render::RenderOptions window_options(const VelmoraApp& app,
                                             const velmora_render::blendspace::ColourView& colours) {
    velmora_render::RenderOptions options;
    options.pages = true;
    options.rich_black = app.session.prefs.rich_black_output;
    options.quality = velmora_render::DisplayQuality::Typical;
    velmora_render::blendspace::apply_colour_view(options, colours);
    return options;
}

}  // namespace

bool PageImageKey::same_as(const PageImageKey& other) const {
    // The snapshot is compared by identity, which spares a walk through the document; equal
    // content in another snapshot counts as a change.
    return snapshot.ptr_eq(other.snapshot) && spread == other.spread && parent == other.parent &&
           scale == other.scale && canvas_width == other.canvas_width && canvas_height == other.canvas_height &&
           colours == other.colours;
}

velmora_render::blendspace::ColourView colour_view(const UiState& ui) {
    return {ui.proof_colors, ui.proof_setup, ui.separation_plate, ui.ink_limit};
}

void unpremultiply(std::span<std::uint8_t> rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        // Alpha 0 would divide by zero, and at 255 the colours are already right.
        if (a == 0 || a == 255) continue;
        // Adding half the alpha rounds to the nearest value: 64 at alpha 128 gives (16320 + 64) /
        // 128 = 128. The cap holds a colour greater than its alpha at 255.
        for (std::size_t c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<std::uint8_t>(std::min((rgba[i + c] * 255u + a / 2) / a, 255u));
    }
}

void refresh_page_image(VelmoraApp& app, Frame& frame, const WindowRect& area, float pixel_ratio) {
    PageImage& image = app.canvas.page_image;
    const velmora_engine::DocState* state = app.session.active_doc();
    const View* view = app.view();
    if (state == nullptr || view == nullptr || !app.renderer) {
        image.key.reset();
        image.texture = 0;
        return;
    }
    const velmora_engine::Document& doc = *state->doc;
    const auto zavedu = layout::CanvasZavedu::of(doc, state->show_parents);
    if (zavedu.slots.empty()) {
        image.key.reset();
        image.texture = 0;
        return;
    }
    const layout::SpreadSlot& slot = zavedu.slots[slot_in_view(zavedu, *view, area)];
    const velmora_geom::Rect& rect = slot.rect;
    if (!(rect.width() > 0) || !(rect.height() > 0)) {
        image.key.reset();
        image.texture = 0;
        return;
    }

    // The view's scale in window pixels, smaller when the spread would be too large.
    const double ratio = pixel_ratio > 0 && std::isfinite(pixel_ratio) ? double{pixel_ratio} : 1.0;
    double scale = view->zoom * ratio;
    const double longest = std::max(rect.width(), rect.height()) * scale;
    // A spread twice as long as the limit is drawn at half the scale.
    if (longest > kPageImageMaxSide) scale *= kPageImageMaxSide / longest;
    if (!(scale > 0) || !std::isfinite(scale)) return;

    // The view's origin is not in the key, so panning causes a new drawing only once another slot
    // is in view.
    PageImageKey key{state->doc, slot.spread.position(), slot.spread.is_parent(), scale,
                     area.max_x - area.min_x, area.max_y - area.min_y, colour_view(app.ui)};
    if (image.key && image.key->same_as(key)) return;

    const std::uint32_t width = image_pixels(rect.width() * scale);
    const std::uint32_t height = image_pixels(rect.height() * scale);
    const velmora_render::Placed placed{slot.spread, slot.xf};
    // The box's corner is moved to zero first, then scaled. Using the rounded pixel sizes instead
    // of `scale` makes the spread fill the image to its edges.
    const velmora_geom::Affine to_pixels =
        velmora_geom::Affine::scale(static_cast<double>(width) / rect.width(),
                                    static_cast<double>(height) / rect.height()) *
        velmora_geom::Affine::translate({-rect.x0, -rect.y0});
    CacheCompositions compositions(app.session.cache);
    velmora_render::Rendered drawn =
        app.renderer->render(doc, compositions, std::span(&placed, 1), width, height, to_pixels,
                             window_options(app, key.colours));
    ++image.renders;
    // The key is stored before the result is checked, so a drawing that came out empty is not
    // tried again until an input changes.
    image.key = std::move(key);
    if (drawn.width == 0 || drawn.height == 0 || drawn.pixels.size() < std::size_t{drawn.width} * drawn.height * 4) {
        image.texture = 0;
        return;
    }
    velmora_render::blendspace::finish_colour_view(drawn.pixels, image.key->colours);
    unpremultiply(drawn.pixels);
    image.texture = frame.upload_rgba(kPageImageTexture + app.active_pane, drawn.width, drawn.height, drawn.pixels);
    image.width = drawn.width;
    image.height = drawn.height;
    image.rect = rect;
}

}  // namespace velmora_ui::canvas
