// Page images and window screenshots as PNG.
#include <cmath>
#include <fmt/format.h>

#include "engine/cmd/file/file.hpp"
#include "engine/file_access.hpp"
#include "engine/session.hpp"
#include "render/renderer.hpp"
#include "ui/canvas/canvas_app.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/canvas/view_compositions.hpp"
#include "ui/compositions.hpp"
#include "ui/control/control.hpp"
#include "ui/control/control_app.hpp"
#include "ui/control/methods.hpp"
#include "ui/control/params.hpp"
#include "ui/services.hpp"
#include "ui/state.hpp"

namespace velmora_ui::control {
namespace {

using base::json::Object;
using base::json::Value;

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The frames a page drawn for the port composes first: those of its spread and, while the canvas shows this
// document, those of the canvas texture too. After an edit, the window's next frame then finds what it draws
// among the frames this drawing had set, and need not wait for the rest of the thread.
canvas::Shows render_shows(const ControlApp& app, const velmora_engine::DocState& state,
                           std::optional<std::size_t> spread) {
    canvas::Shows page = spread ? canvas::spread_shows(*spread) : canvas::Shows();
    const std::optional<canvas::TextureKey>& shown = app.canvas_app.canvas.shown;
    if (!shown || shown->serial != state.serial) return page;
    canvas::Shows window = canvas::texture_shows(*state.doc, *shown);
    if (!page) return window;
    return [page = std::move(page), window = std::move(window)](const velmora_render::damage::Damage& frame) {
        return page(frame) || window(frame);
    };
}

}  // namespace

std::expected<std::size_t, std::string> page_index(const Value& params, std::size_t fallback, std::size_t count) {
    std::size_t index = fallback;
    if (const Value* page = params::member(params, "page")) {
        if (page->kind() != base::json::Kind::U64 || page->as_u64() > std::numeric_limits<std::size_t>::max())
            return std::unexpected(std::string("`page` must be a nonnegative integer representable as a page index"));
        index = static_cast<std::size_t>(page->as_u64());
    }
    if (index >= count)
        return std::unexpected(
            fmt::format("no page {} (the document has {} pages, indices are 0-based)", index, count));
    return index;
}

std::expected<double, std::string> render_scale(const Value& params, double fallback) {
    const Value* given = params::member(params, "scale");
    if (given == nullptr) return fallback;
    const std::optional<double> scale = given->is_number() ? std::optional(given->as_f64()) : std::nullopt;
    if (!scale || !std::isfinite(*scale) || !(*scale > 0.0))
        return std::unexpected(std::string("`scale` must be a number of pixels per point above 0"));
    return *scale;
}

std::string page_too_large(std::size_t index, double scale) {
    return fmt::format("page {} at {} px/pt is too large to render", index, scale);
}

Value render(ControlApp& app, const Value& params) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return err("no document");
    const auto index = page_index(params, canvas::current_page(app.canvas_app).value_or(0), state->doc->page_count());
    if (!index) return err(index.error());
    const auto scale = render_scale(params, 1.0);
    if (!scale) return err(scale.error());
    const bool bleed = params::flag(params, "bleed");
    // A long thread is drawn once the frames on the page are set, as the canvas draws them; the rest of it is
    // composed on, and every command after this one reads the whole of it.
    const std::optional<std::pair<std::size_t, std::size_t>> at = state->doc->locate_page(*index);
    canvas::ViewCompositions compositions(app.canvas_app, render_shows(app, *state, at ? std::optional(at->first) : std::nullopt));
    const auto image = app.renderer->render_page(*state->doc, compositions, *index, bleed, *scale,
                                                 velmora_render::RenderOptions::page_default());
    app.renderer_drew = state->serial;
    if (!image) return err(page_too_large(*index, *scale));
    const std::vector<std::uint8_t> png = image->to_png();
    if (png.empty()) return err("the page could not be encoded as PNG");
    const auto path = params::text(params, "path");
    if (!path) {
        return ok(Object{{"width", image->width},
                         {"height", image->height},
                         {"pngBase64", velmora_engine::cmd::file::base64_encode(png)}});
    }
    if (auto allowed = velmora_engine::file_access::check_write(*path); !allowed) return err(allowed.error());
    if (!app.services.write_file) return err("no writer");
    if (auto written = app.services.write_file(*path, as_text(png)); !written) return err(written.error());
    return ok(Object{{"path", *path}, {"width", image->width}, {"height", image->height}});
}

Value save_screenshot(const CapturedFrame& frame, ControlApp& app, const std::optional<std::string>& path) {
    if (!path) return ok(Object{{"width", frame.width}, {"height", frame.height}});
    // Captured frames are opaque, so their colours need no premultiplying.
    const velmora_render::Rendered image{frame.rgba, frame.width, frame.height};
    const std::vector<std::uint8_t> png = image.to_png();
    if (png.empty()) return err("the screenshot could not be encoded as PNG");
    if (auto allowed = velmora_engine::file_access::check_write(*path); !allowed) return err(allowed.error());
    if (!app.services.write_file) return err("no writer configured");
    if (auto written = app.services.write_file(*path, as_text(png)); !written) return err(written.error());
    return ok(Object{{"height", frame.height}, {"path", *path}, {"width", frame.width}});
}

}  // namespace velmora_ui::control
