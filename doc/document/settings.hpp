// The document setup: intent, page size, facing pages and binding, bleed and
// slug, ruler units, the baseline and document grids, pasteboard, guide
// colours, cursor-key increment, numbered lists, primary story, chapter
// number, light angle, superscript and subscript proportions, blend space and
// three switches.
//
// JSON: every key of every record here is optional on reading and takes the
// default of a default-constructed record; the settings leave out
// "rightToLeftBinding" when false, "lists" when empty and "primaryStory" when
// none, and write every other key. Lengths are points; colours [r, g, b].
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/record_form.hpp"
#include "doc/item/ids.hpp"
#include "geom/units.hpp"

namespace velmora_doc {

// A colour of guides, grids, layers and conditions: red, green, blue.
using Rgb = std::array<std::uint8_t, 3>;

// What the document is made for.
enum class Intent : std::uint8_t { Print, Web, Mobile };
// The colour space in which transparency is composited for output.
enum class BlendSpace : std::uint8_t { Cmyk, Rgb };
// The edge from which the baseline grid's start is measured.
enum class GridRelative : std::uint8_t { TopOfPage, TopMargin };

struct BaselineGrid {
    double start = 36.0;
    // Not above 0: frames that use the document grid have no baseline grid.
    double increment = 12.0;
    GridRelative relative_to = GridRelative::TopOfPage;
    Rgb color{140, 205, 230};
    // The canvas shows the grid from this view scale up (1 is actual size).
    double view_threshold = 0.75;

    friend bool operator==(const BaselineGrid&, const BaselineGrid&) = default;
};

struct DocumentGrid {
    double horizontal = 72.0;
    double vertical = 72.0;
    std::uint32_t subdivisions = 8;
    Rgb color{200, 200, 200};
    // Drawn behind the page items.
    bool in_back = true;

    friend bool operator==(const DocumentGrid&, const DocumentGrid&) = default;
};

// A named list whose paragraphs share their numbering.
struct NumberedList {
    std::string name;
    bool continue_across_stories = false;

    friend bool operator==(const NumberedList&, const NumberedList&) = default;
};

// Superscript and subscript size and shift, in percent of the font size.
struct AdvancedType {
    double superscript_size = 58.3;
    double superscript_position = 33.3;
    double subscript_size = 58.3;
    double subscript_position = 33.3;

    friend bool operator==(const AdvancedType&, const AdvancedType&) = default;
};

struct DocSettings {
    Intent intent = Intent::Print;
    double page_width = 612.0;
    double page_height = 792.0;
    bool facing_pages = true;
    bool right_to_left_binding = false;
    bool primary_text_frame = false;
    // Top, bottom, inside, outside.
    std::array<double, 4> bleed{};
    std::array<double, 4> slug{};
    velmora_geom::units::Unit horizontal_units = velmora_geom::units::Unit::picas;
    velmora_geom::units::Unit vertical_units = velmora_geom::units::Unit::picas;
    BaselineGrid baseline_grid;
    DocumentGrid grid;
    // Pasteboard beside the spreads: horizontal, vertical.
    std::array<double, 2> pasteboard{72.0, 72.0};
    Rgb margin_color{255, 56, 255};
    Rgb column_color{166, 40, 255};
    Rgb bleed_color{255, 72, 103};
    Rgb slug_color{100, 188, 221};
    double keyboard_increment = 1.0;
    std::vector<NumberedList> lists;
    // The story of the primary text frame.
    std::optional<ids::StoryId> primary_story;
    std::uint32_t chapter_number = 1;
    // Degrees.
    double global_light = 120.0;
    AdvancedType advanced_type;
    BlendSpace blend_space = BlendSpace::Cmyk;
    bool overprint_black = true;
    bool track_changes = false;
    // Missing characters come from fallback fonts; off: the missing-glyph box.
    // A file without the key opens with it on; new documents start with it off.
    bool glyph_fallback = true;

    friend bool operator==(const DocSettings&, const DocSettings&) = default;
};

constexpr auto json_form(base::json::Tag<Intent>) {
    using base::json::value;
    return base::json::enumeration<Intent>("Intent", value("print", Intent::Print), value("web", Intent::Web),
                                           value("mobile", Intent::Mobile));
}

constexpr auto json_form(base::json::Tag<BlendSpace>) {
    using base::json::value;
    return base::json::enumeration<BlendSpace>("BlendSpace", value("cmyk", BlendSpace::Cmyk),
                                               value("rgb", BlendSpace::Rgb));
}

constexpr auto json_form(base::json::Tag<GridRelative>) {
    using base::json::value;
    return base::json::enumeration<GridRelative>("GridRelative", value("topOfPage", GridRelative::TopOfPage),
                                                 value("topMargin", GridRelative::TopMargin));
}

constexpr auto json_form(base::json::Tag<BaselineGrid>) {
    using base::json::field;
    using T = BaselineGrid;
    return base::json::record<T>("BaselineGrid", field("start", &T::start).or_default(),
                                 field("increment", &T::increment).or_default(),
                                 field("relativeTo", &T::relative_to).or_default(),
                                 field("color", &T::color).or_default(),
                                 field("viewThreshold", &T::view_threshold).or_default());
}

constexpr auto json_form(base::json::Tag<DocumentGrid>) {
    using base::json::field;
    using T = DocumentGrid;
    return base::json::record<T>("DocumentGrid", field("horizontal", &T::horizontal).or_default(),
                                 field("vertical", &T::vertical).or_default(),
                                 field("subdivisions", &T::subdivisions).or_default(),
                                 field("color", &T::color).or_default(), field("inBack", &T::in_back).or_default());
}

constexpr auto json_form(base::json::Tag<NumberedList>) {
    using base::json::field;
    using T = NumberedList;
    return base::json::record<T>("NumberedList", field("name", &T::name).or_default(),
                                 field("continueAcrossStories", &T::continue_across_stories).or_default());
}

constexpr auto json_form(base::json::Tag<AdvancedType>) {
    using base::json::field;
    using T = AdvancedType;
    return base::json::record<T>("AdvancedType", field("superscriptSize", &T::superscript_size).or_default(),
                                 field("superscriptPosition", &T::superscript_position).or_default(),
                                 field("subscriptSize", &T::subscript_size).or_default(),
                                 field("subscriptPosition", &T::subscript_position).or_default());
}

constexpr auto json_form(base::json::Tag<DocSettings>) {
    using base::json::field;
    using T = DocSettings;
    return base::json::record<T>(
        "DocSettings", field("intent", &T::intent).or_default(), field("pageWidth", &T::page_width).or_default(),
        field("pageHeight", &T::page_height).or_default(), field("facingPages", &T::facing_pages).or_default(),
        field("rightToLeftBinding", &T::right_to_left_binding).or_default().skip_if_false(),
        field("primaryTextFrame", &T::primary_text_frame).or_default(), field("bleed", &T::bleed).or_default(),
        field("slug", &T::slug).or_default(), field("horizontalUnits", &T::horizontal_units).or_default(),
        field("verticalUnits", &T::vertical_units).or_default(),
        field("baselineGrid", &T::baseline_grid).or_default(), field("grid", &T::grid).or_default(),
        field("pasteboard", &T::pasteboard).or_default(), field("marginColor", &T::margin_color).or_default(),
        field("columnColor", &T::column_color).or_default(), field("bleedColor", &T::bleed_color).or_default(),
        field("slugColor", &T::slug_color).or_default(),
        field("keyboardIncrement", &T::keyboard_increment).or_default(),
        field("lists", &T::lists).or_default().skip_if_empty(),
        field("primaryStory", &T::primary_story).skip_if_none(),
        field("chapterNumber", &T::chapter_number).or_default(),
        field("globalLight", &T::global_light).or_default(),
        field("advancedType", &T::advanced_type).or_default(), field("blendSpace", &T::blend_space).or_default(),
        field("overprintBlack", &T::overprint_black).or_default(),
        field("trackChanges", &T::track_changes).or_default(),
        field("glyphFallback", &T::glyph_fallback).or_default());
}
BASE_JSON_DECLARE_CODEC(DocSettings);

}  // namespace velmora_doc
