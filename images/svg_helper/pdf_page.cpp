/*
 * Turns one page of an in-memory PDF into tightly packed RGBA pixels. The size is checked first,
 * then document, page and surface are opened in turn, and one owner struct holds them so that an
 * early return releases whatever was opened so far. Failures come back as nullopt, without the
 * library's own error text.
 */
#include "images/svg_helper/pdf_page.hpp"

#include <cairo.h>
#include <glib.h>
#include <poppler.h>

#include <algorithm>

namespace velmora_svg_helper {

namespace {

// Poppler's document over bytes the caller keeps alive.
struct PageDrawing {
    GBytes* bytes = nullptr;
    PopplerDocument* document = nullptr;
    PopplerPage* page = nullptr;
    cairo_surface_t* surface = nullptr;
    // Releases in reverse order of opening, so the byte wrapper goes last; null members are steps
    // that were not reached.
    ~PageDrawing() {
        if (surface != nullptr) cairo_surface_destroy(surface);
        if (page != nullptr) g_object_unref(page);
        if (document != nullptr) g_object_unref(document);
        if (bytes != nullptr) g_bytes_unref(bytes);
    }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> draw_pdf_page(velmora_images::Bytes bytes, std::uint32_t page,
                                                       std::uint32_t width, std::uint32_t height, double scale) {
    // cairo's image surfaces stop at 32,767 pixels a side.
    if (width == 0 || height == 0 || width > 32'767 || height > 32'767) return std::nullopt;
    PageDrawing poppler;
    poppler.bytes = g_bytes_new_static(bytes.data(), bytes.size());
    GError* error = nullptr;
    poppler.document = poppler_document_new_from_bytes(poppler.bytes, "", &error);
    if (error != nullptr) g_error_free(error);
    if (poppler.document == nullptr) return std::nullopt;
    // A 3-page file accepts 0 to 2, and a count of 0 or less refuses all pages. Passing this check
    // also keeps the cast to int below in range.
    if (page >= static_cast<std::uint32_t>(std::max(poppler_document_get_n_pages(poppler.document), 0))) {
        return std::nullopt;
    }
    poppler.page = poppler_document_get_page(poppler.document, static_cast<int>(page));
    if (poppler.page == nullptr) return std::nullopt;
    poppler.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    if (cairo_surface_status(poppler.surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    cairo_t* cr = cairo_create(poppler.surface);
    // At scale 2 a 100-point side covers 200 pixels; what falls beyond the surface is clipped.
    cairo_scale(cr, scale, scale);
    poppler_page_render(poppler.page, cr);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!drawn) return std::nullopt;
    // cairo may hold drawing back, so the flush has to come before the pixels are read directly.
    cairo_surface_flush(poppler.surface);
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    velmora_images::argb32_to_rgba(cairo_image_surface_get_data(poppler.surface),
                                   static_cast<std::size_t>(cairo_image_surface_get_stride(poppler.surface)), width,
                                   height, pixels.data());
    return pixels;
}

}  // namespace velmora_svg_helper
