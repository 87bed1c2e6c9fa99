// The application's page renderer as the control port and the PNG export use
// it: one page of a document snapshot into an RGBA bitmap, and that bitmap
// as a PNG file.
//
// Until the document model and its renderer replace the engine's stand-in
// document, a page is drawn as its paper: white, at the document's page size.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/document.hpp"

namespace velmora_ui {

// A rendered bitmap: premultiplied RGBA, row by row from the top.
struct PageImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // The bitmap as the bytes of a PNG file (8-bit RGBA, not premultiplied);
    // empty when it cannot be encoded.
    [[nodiscard]] std::vector<std::uint8_t> to_png() const;
};

// What a page image shows.
struct PageOptions {
    bool pages = true;          // the page's paper
    bool printing = true;       // printing view: nonprinting items left out
    bool high_quality = true;   // full-resolution placed graphics and effects
    bool markers = false;       // highlights, indicators and tag markers
    bool fill_background = false;
    bool rich_black = false;    // 100% black shown as rich black

    // The choice of a page exported as PNG from the menus, which the control
    // port shares.
    static PageOptions page_default() { return {}; }
};

// The largest side of a bitmap, and the most pixels of one.
inline constexpr std::uint32_t kMostBitmapSide = 65'024;
inline constexpr std::uint64_t kMostBitmapPixels = 536'870'912;

class PageRenderer {
public:
    // One page (absolute index over the document's spreads) at `scale`
    // pixels a point, with the bleed when asked; none past the last page or
    // for a bitmap larger than the limits.
    [[nodiscard]] std::optional<PageImage> render_page(const velmora_engine::Document& doc, std::uint64_t page,
                                                       bool bleed, double scale, const PageOptions& options);
};

}  // namespace velmora_ui
