// What one render shows and what it produces: the render options, the
// display quality, a rendered bitmap, and the view of the document that the
// drawing reads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <span>
#include <string_view>
#include <vector>

#include "base/json/record_form.hpp"
#include "color/swatch.hpp"
#include "doc/item/ids.hpp"
#include "doc/item/item.hpp"
#include "doc/item/stroke_type.hpp"

namespace velmora_render {

// Display quality of placed graphics and effects.
enum class DisplayQuality : std::uint8_t { Fast = 0, Typical = 1, High = 2 };

constexpr auto json_form(base::json::Tag<DisplayQuality>) {
    using base::json::value;
    return base::json::enumeration<DisplayQuality>("DisplayQuality", value("fast", DisplayQuality::Fast),
                                                   value("typical", DisplayQuality::Typical),
                                                   value("high", DisplayQuality::High));
}

struct RenderOptions {
    // Items that are not drawn.
    std::vector<velmora_doc::ids::ItemId> skip_items;
    // Greeking threshold of text lines in device pixels; 0 never greeks.
    double greek_threshold = 0.0;
    // Separation view: every colour shown as the grey of one ink plate.
    bool separations = false;
    // 0 cyan, 1 magenta, 2 yellow, 3 black.
    std::uint8_t plate = 0;
    bool fill_background = false;
    // R, G, B, A, straight alpha.
    std::array<std::uint8_t, 4> background{};
    // Page paper (and with `page_shadows` their shadows); allows the spread
    // isolation of blend modes.
    bool pages = false;
    // Printing view: nonprinting items, layers that do not print and
    // form-field placeholders are left out.
    bool printing = false;
    bool page_shadows = false;
    bool highlight_substituted_fonts = false;
    bool highlight_hj = false;
    bool highlight_keeps = false;
    bool highlight_custom_tracking = false;
    bool condition_indicators = false;
    bool show_note_anchors = false;
    bool show_added_text = false;
    bool tag_markers = false;
    // 100% black shown as pure black.
    bool rich_black = false;
    // Overprinting fills and strokes simulated with a multiply layer.
    bool overprint_preview = false;
    // A document blending in CMYK shown with CMYK blending.
    bool blend_space_preview = false;
    DisplayQuality quality = DisplayQuality::Fast;

    // A page as an image file shows it (the PNG export of the menus, the
    // control port's page images): its paper, the printing view, high
    // quality, no markers or highlights, no background fill.
    static RenderOptions page_default() {
        RenderOptions options;
        options.pages = true;
        options.printing = true;
        options.quality = DisplayQuality::High;
        return options;
    }

    friend bool operator==(const RenderOptions&, const RenderOptions&) = default;
};

// A rendered bitmap: premultiplied RGBA, row by row from the top.
struct Rendered {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // The bitmap as the bytes of a PNG file (8-bit RGBA, not premultiplied);
    // empty, with an error logged, when it cannot be encoded.
    [[nodiscard]] std::vector<std::uint8_t> to_png() const;
    // The same pixels as a PNG in its smallest lossless form (grey, a
    // palette, else RGBA); empty when it cannot be encoded.
    [[nodiscard]] std::vector<std::uint8_t> to_small_png() const;
};

// What drawing reads of a document snapshot besides its spreads: the
// swatches, the stroke styles and the overprinting of black.
struct DocView {
    const std::vector<velmora_color::swatch::Swatch>* swatches = nullptr;
    const std::vector<velmora_doc::item::StrokeStyleDef>* stroke_styles = nullptr;
    bool overprint_black = true;
    // The pixel sizes of the document's assets (none without a document).
    velmora_doc::item::AssetPixels asset_pixels;

    // The first swatch of each name, built once per render by `index_swatches`
    // (without it, lookups scan the list).
    std::shared_ptr<const std::unordered_map<std::string_view, const velmora_color::swatch::Swatch*>> swatch_index;

    // Builds `swatch_index` over `swatches`, which must outlive this view.
    void index_swatches();
    // The first swatch of that name, or null.
    [[nodiscard]] const velmora_color::swatch::Swatch* swatch(std::string_view name) const;
    // The colour of a swatch name at a tint (velmora_color::swatch::resolve).
    [[nodiscard]] std::optional<velmora_color::Color> resolve(std::string_view name, float tint) const;
    // The stroke type to draw: a style reference becomes the kind of the
    // stroke style of that name; one naming no style, or a style whose kind
    // is itself a reference, is solid.
    [[nodiscard]] velmora_doc::item::StrokeType stroke_kind(const velmora_doc::item::StrokeType& type) const;
};

}  // namespace velmora_render
