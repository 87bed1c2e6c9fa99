// Placed PDF pages: how many pages a file has, the size of a page, the
// rectangle of one of its boxes and its pixels, plus the two measuring entry
// points (`image_size`, `natural_size`) every placed file goes through.
//
// Every operation is a pure function of the bytes: it opens its own copy of
// the file with an empty password and gives none when the file cannot be
// opened (unreadable or protected by a password), when the page is beyond the
// last one, or when rendering fails. Nothing is cached here (the renderer's
// image cache keeps what was drawn). Pages are drawn by Poppler in the helper
// process; a page whose drawing fails is noted as a bad graphic of its page
// (velmora_images::bad_graphic).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/raster/types.hpp"

namespace velmora_render {

using PdfBytes = std::span<const std::uint8_t>;

// At least 4 bytes beginning with "%PDF".
[[nodiscard]] bool is_pdf(PdfBytes bytes);

// A page box in points (times the page's user unit), relative to the
// top-left corner of the page's visible box, x to the right and y downwards.
struct PdfBox {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    friend bool operator==(const PdfBox&, const PdfBox&) = default;
};

// The longest side a placed page or SVG file is rasterised to for display.
inline constexpr std::uint32_t kPlacedLargestSide = 3000;
// Pages are never rendered more finely than this many pixels a point.
inline constexpr float kPdfMostPixelsPerPoint = 8.0f;

[[nodiscard]] std::optional<std::uint32_t> pdf_page_count(PdfBytes bytes);
// The page's render size in points: its visible box (the crop box limited
// to the media box, each side at least 1) times its user unit, exchanged for
// pages turned by 90 or 270 degrees; A4 when the visible box is empty.
[[nodiscard]] std::optional<std::pair<double, double>> pdf_page_size(PdfBytes bytes, std::uint32_t page);
// The render size of every page in order, the file read once; none when it cannot be read.
[[nodiscard]] std::optional<std::vector<std::pair<double, double>>> pdf_page_sizes(PdfBytes bytes);
// The rectangle of "art", "trim", "bleed" or "media"; any other name is the
// visible box. Boxes are never exchanged for turned pages.
[[nodiscard]] std::optional<PdfBox> pdf_page_box(PdfBytes bytes, std::uint32_t page, std::string_view box);
// The time the helper may take to draw one page.
inline constexpr std::uint32_t kPdfPageMilliseconds = 30'000;
// The page rendered so that its longer side is `largest_side` pixels (at
// most 8 pixels a point), premultiplied; else why not.
[[nodiscard]] std::expected<raster::Pixmap, std::string> draw_pdf_page(PdfBytes bytes, std::uint32_t page,
                                                                       std::uint32_t largest_side);
// The same, without the reason.
[[nodiscard]] std::optional<raster::Pixmap> render_pdf_page(PdfBytes bytes, std::uint32_t page,
                                                            std::uint32_t largest_side);
// A PNG of the page with the named layers hidden.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> pdf_page_png(PdfBytes bytes, std::uint32_t page,
                                                                    std::uint32_t largest_side,
                                                                    const std::vector<std::string>& hidden);

// The pixel size recorded for a placed file: a PDF's first page and an SVG's
// document size in points, rounded, at least 1; a raster's pixels.
[[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size(PdfBytes bytes);
// The size in points of a placed file (page `page` of a PDF).
[[nodiscard]] std::optional<std::pair<double, double>> natural_size(PdfBytes bytes, std::uint32_t page);

}  // namespace velmora_render
