// The parameters of a new document and the built-in page-size presets.
//
// JSON of a preset: {"name", "intent", "width", "height", "units"}, all written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json/record_form.hpp"
#include "doc/document/page.hpp"
#include "doc/document/settings.hpp"
#include "geom/units.hpp"

namespace velmora_doc::build {

// The most pages a document holds. New documents and page insertions that
// would go beyond it are refused.
inline constexpr std::uint64_t kMaxPages = 9'999;

// A page side is above 0 and at most 216 in (in points); new documents and
// documents read from files with other sizes are refused with this message.
inline constexpr double kLargestPageSide = 15552.0;
inline constexpr std::string_view kPageSizeOutOfRange = "page size out of range (0 < size \u2264 216 in)";
[[nodiscard]] constexpr bool page_side_fits(double side) { return side > 0 && side <= kLargestPageSide; }

struct Preset {
    std::string name;
    Intent intent = Intent::Print;
    // Points.
    double width = 0.0;
    double height = 0.0;
    // The unit in which the new document shows lengths.
    velmora_geom::units::Unit units = velmora_geom::units::Unit::points;

    friend bool operator==(const Preset&, const Preset&) = default;
};

// The seventeen presets, in their fixed order: Letter, Legal, Tabloid,
// Letter - Half, A3 to A6, B5, Business Card, Postcard, three web sizes and
// three mobile sizes. Millimetre sizes are millimetres × (72 / 25.4).
[[nodiscard]] std::span<const Preset> presets();

struct NewDocument {
    std::string title = "Untitled-1";
    double width = 612.0;
    double height = 792.0;
    // 0 is taken as 1; at most kMaxPages.
    std::uint64_t pages = 1;
    // Column gutter of the pages, the parent pages and the primary text frames.
    double gutter = 12.0;
    page::Margins margins = page::Margins::all(36.0);
    // Top, bottom, inside, outside.
    std::array<double, 4> bleed{};
    std::array<double, 4> slug{};
    // The number of the first page; 0 is taken as 1.
    std::uint32_t start_page = 1;
    // 0 is taken as 1.
    std::uint32_t columns = 1;
    bool facing_pages = true;
    // A text frame on every page, all threaded into one story.
    bool primary_text_frame = false;
    Intent intent = Intent::Print;
    velmora_geom::units::Unit units = velmora_geom::units::Unit::picas;

    // The parameters of the preset whose name equals `name` after folding
    // ASCII letters to lower case (no trimming); none for any other name.
    [[nodiscard]] static std::optional<NewDocument> from_preset(std::string_view name);

    friend bool operator==(const NewDocument&, const NewDocument&) = default;
};

constexpr auto json_form(base::json::Tag<Preset>) {
    using base::json::field;
    return base::json::record<Preset>("Preset", field("name", &Preset::name), field("intent", &Preset::intent),
                                      field("width", &Preset::width), field("height", &Preset::height),
                                      field("units", &Preset::units));
}
BASE_JSON_DECLARE_CODEC(Preset);

}  // namespace velmora_doc::build
