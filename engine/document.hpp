// STAND-IN, TO BE REPLACED: the document model (velmora_doc::Document in
// doc/document/document.hpp and velmora_doc::selection::Selection beside it) is
// being built at the same time as the engine. Until it lands, the engine runs
// on this minimal record: enough of a document root, its settings, spreads,
// items, layers and stories for the session, the dispatcher, undo and the
// availability checks. Every engine file names the document only through
// `velmora_engine::Document` and `velmora_engine::Selection`, so replacing this
// header with the real model changes the two aliases below and the few
// accessors marked "model" in the engine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/record.hpp"
#include "base/shared.hpp"

namespace velmora_engine::standin {

using ItemId = std::uint64_t;
using StoryId = std::uint64_t;
using LayerId = std::uint64_t;

// Table address of a text selection inside a table cell, or inside a footnote
// when `table` is the largest unsigned value (then `row` is the footnote id).
struct CellAddr {
    std::uint64_t table = 0;
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    friend bool operator==(const CellAddr&, const CellAddr&) = default;
};
inline constexpr std::uint64_t kFootnoteTable = ~std::uint64_t{0};

struct TextSelection {
    StoryId story = 0;
    std::uint64_t anchor = 0;
    std::uint64_t focus = 0;
    std::optional<ItemId> frame;
    std::optional<CellAddr> cell;
    friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

struct Selection {
    std::vector<ItemId> items;
    std::optional<TextSelection> text;
    // A table-cell range: the table and the first and last cells.
    std::optional<CellAddr> cells;
    friend bool operator==(const Selection&, const Selection&) = default;
};

struct Item {
    ItemId id = 0;
    bool text_frame = false;
    bool group = false;
    bool locked = false;
    bool live_caption = false;
    bool flex_container = false;
    LayerId layer = 0;
    std::vector<Item> children;  // members of a group
    friend bool operator==(const Item&, const Item&) = default;
};

struct Spread {
    // Page names under section numbering ("i", "ii", "1", ...), one per page.
    std::vector<std::string> pages;
    std::vector<Item> items;
    friend bool operator==(const Spread&, const Spread&) = default;
};

struct Layer {
    LayerId id = 0;
    std::string name;
    friend bool operator==(const Layer&, const Layer&) = default;
};

struct Story {
    StoryId id = 0;
    std::string text;
    std::vector<ItemId> frames;
    friend bool operator==(const Story&, const Story&) = default;
};

enum class BlendSpace { Cmyk, Rgb };

struct Grid {
    double horizontal = 72;
    double vertical = 72;
    std::uint32_t subdivisions = 8;
    std::array<std::uint8_t, 3> color{204, 204, 204};
    bool in_back = true;
    friend bool operator==(const Grid&, const Grid&) = default;
};

// A few of the document settings: the ones the engine's own commands touch.
struct DocSettings {
    double page_width = 612;
    double page_height = 792;
    std::string horizontal_units = "points";
    std::string vertical_units = "points";
    double keyboard_increment = 1;
    Grid grid;
    std::array<double, 2> pasteboard{72, 72};
    std::array<std::uint8_t, 3> margin_color{255, 0, 255};
    bool overprint_black = true;
    bool glyph_fallback = false;
    BlendSpace blend_space = BlendSpace::Cmyk;
    std::optional<StoryId> primary_story;
    friend bool operator==(const DocSettings&, const DocSettings&) = default;
};

struct Document {
    std::string title = "Untitled";
    base::Shared<DocSettings> settings;
    base::Shared<std::vector<Spread>> spreads;
    base::Shared<std::vector<Spread>> parents;
    base::Shared<std::vector<Layer>> layers;
    base::Shared<std::vector<Story>> stories;
    std::uint64_t next_id = 0;
    // Stand-ins for the parts of the model that availability checks look at.
    std::optional<std::string> dtd;
    bool has_toc = false;
    bool has_index = false;
    friend bool operator==(const Document&, const Document&) = default;

    // The item with this id on document or parent spreads, inside groups too.
    [[nodiscard]] const Item* item(ItemId id) const;
    [[nodiscard]] const Story* story(StoryId id) const;
    [[nodiscard]] std::size_t page_count() const;
    // The name of a page counted from 0 over all document spreads.
    [[nodiscard]] std::string page_name(std::size_t index) const;
};

constexpr auto json_form(base::json::Tag<BlendSpace>) {
    using namespace base::json;
    return enumeration<BlendSpace>("BlendSpace", value("cmyk", BlendSpace::Cmyk), value("rgb", BlendSpace::Rgb));
}

constexpr auto json_form(base::json::Tag<Grid>) {
    using namespace base::json;
    return record<Grid>("Grid", field("horizontal", &Grid::horizontal).or_default(),
                        field("vertical", &Grid::vertical).or_default(),
                        field("subdivisions", &Grid::subdivisions).or_default(),
                        field("color", &Grid::color).or_default(), field("inBack", &Grid::in_back).or_default());
}

constexpr auto json_form(base::json::Tag<DocSettings>) {
    using namespace base::json;
    return record<DocSettings>(
        "DocSettings", field("pageWidth", &DocSettings::page_width).or_default(),
        field("pageHeight", &DocSettings::page_height).or_default(),
        field("horizontalUnits", &DocSettings::horizontal_units).or_default(),
        field("verticalUnits", &DocSettings::vertical_units).or_default(),
        field("keyboardIncrement", &DocSettings::keyboard_increment).or_default(),
        field("grid", &DocSettings::grid).or_default(), field("pasteboard", &DocSettings::pasteboard).or_default(),
        field("marginColor", &DocSettings::margin_color).or_default(),
        field("overprintBlack", &DocSettings::overprint_black).or_default(),
        field("glyphFallback", &DocSettings::glyph_fallback).or_default(),
        field("blendSpace", &DocSettings::blend_space).or_default(),
        field("primaryStory", &DocSettings::primary_story).skip_if_none());
}

}  // namespace velmora_engine::standin

namespace velmora_engine {
using Document = standin::Document;
using Selection = standin::Selection;
using ItemId = standin::ItemId;
using StoryId = standin::StoryId;
using LayerId = standin::LayerId;
}  // namespace velmora_engine
