// The document's style set, as far as the document root needs it until the
// style subsystem takes it over: composite fonts and mojikumi tables, export
// tags, paragraph, character and object styles, the four default names, and
// the cell and table styles kept as the JSON values they were read as.
//
// JSON: keys in field order; "compositeFonts", "mojikumiTables" and
// "exportTags" only when not empty; the five style lists and the four default
// names always. Required on reading: "paragraph", "character", "object" and
// the four default names. A cell or table style is written back as read, with
// its object keys in byte order.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/composite_font.hpp"
#include "doc/attrs/mojikumi.hpp"
#include "doc/attrs/para_attrs.hpp"
#include "doc/item/fill.hpp"
#include "doc/item/frame_options.hpp"
#include "doc/item/stroke.hpp"

namespace velmora_doc::styles {

// The element and class under which exporters put text of a style.
struct ExportTag {
    std::string tag;
    std::string class_name;

    friend bool operator==(const ExportTag&, const ExportTag&) = default;
};

struct ParagraphStyle {
    std::string name;
    std::optional<std::string> based_on;
    std::optional<std::string> next_style;
    attrs::ParaAttrs para;
    attrs::CharAttrs chars;
    std::string shortcut;

    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

struct CharacterStyle {
    std::string name;
    std::optional<std::string> based_on;
    attrs::CharAttrs chars;
    std::string shortcut;

    friend bool operator==(const CharacterStyle&, const CharacterStyle&) = default;
};

struct ObjectStyle {
    std::string name;
    std::optional<std::string> based_on;
    std::optional<item::Fill> fill;
    std::optional<item::Stroke> stroke;
    std::optional<std::string> paragraph_style;
    std::optional<item::TextFrameOptions> text_frame;

    friend bool operator==(const ObjectStyle&, const ObjectStyle&) = default;
};

struct Styles {
    std::vector<cjk::CompositeFont> composite_fonts;
    std::vector<cjk::MojikumiTable> mojikumi_tables;
    // Keyed "p:{name}" for paragraph styles and "c:{name}" for character styles.
    std::map<std::string, ExportTag> export_tags;
    std::vector<ParagraphStyle> paragraph;
    std::vector<CharacterStyle> character;
    std::vector<ObjectStyle> object;
    std::vector<base::json::Value> cell;
    std::vector<base::json::Value> table;
    std::string default_paragraph;
    std::string default_character;
    std::string default_text_frame;
    std::string default_graphic_frame;

    // The style set of a new document: "[No Paragraph Style]" and "[Basic
    // Paragraph]"; "[None]"; "[None]", "[Basic Graphics Frame]" (default
    // stroke) and "[Basic Text Frame]" (no fill, no stroke, "[Basic
    // Paragraph]" text); cell style "[None]"; table style "[Basic Table]".
    [[nodiscard]] static Styles make_default();

    // The first style of that exact name, or null.
    [[nodiscard]] const ParagraphStyle* para(std::string_view name) const;
    [[nodiscard]] const ObjectStyle* object_style(std::string_view name) const;

    // Out of line: comparing every style list costs each includer compile time.
    friend bool operator==(const Styles&, const Styles&);
};

constexpr auto json_form(base::json::Tag<ExportTag>) {
    using base::json::field;
    return base::json::record<ExportTag>("ExportTag", field("tag", &ExportTag::tag).or_default(),
                                         field("class", &ExportTag::class_name).or_default());
}

constexpr auto json_form(base::json::Tag<ParagraphStyle>) {
    using base::json::field;
    using T = ParagraphStyle;
    return base::json::record<T>("ParagraphStyle", field("name", &T::name),
                                 field("basedOn", &T::based_on).skip_if_none(),
                                 field("nextStyle", &T::next_style).skip_if_none(),
                                 field("para", &T::para).or_default(), field("chars", &T::chars).or_default(),
                                 field("shortcut", &T::shortcut).or_default().skip_if_empty());
}

constexpr auto json_form(base::json::Tag<CharacterStyle>) {
    using base::json::field;
    using T = CharacterStyle;
    return base::json::record<T>("CharacterStyle", field("name", &T::name),
                                 field("basedOn", &T::based_on).skip_if_none(),
                                 field("chars", &T::chars).or_default(),
                                 field("shortcut", &T::shortcut).or_default().skip_if_empty());
}

constexpr auto json_form(base::json::Tag<ObjectStyle>) {
    using base::json::field;
    using T = ObjectStyle;
    return base::json::record<T>("ObjectStyle", field("name", &T::name).or_default(),
                                 field("basedOn", &T::based_on).skip_if_none(), field("fill", &T::fill).skip_if_none(),
                                 field("stroke", &T::stroke).skip_if_none(),
                                 field("paragraphStyle", &T::paragraph_style).skip_if_none(),
                                 field("textFrame", &T::text_frame).skip_if_none());
}

constexpr auto json_form(base::json::Tag<Styles>) {
    using base::json::field;
    using T = Styles;
    return base::json::record<T>(
        "Styles", field("compositeFonts", &T::composite_fonts).or_default().skip_if_empty(),
        field("mojikumiTables", &T::mojikumi_tables).or_default().skip_if_empty(),
        field("exportTags", &T::export_tags).or_default().skip_if_empty(), field("paragraph", &T::paragraph),
        field("character", &T::character), field("object", &T::object), field("cell", &T::cell).or_default(),
        field("table", &T::table).or_default(), field("defaultParagraph", &T::default_paragraph),
        field("defaultCharacter", &T::default_character), field("defaultTextFrame", &T::default_text_frame),
        field("defaultGraphicFrame", &T::default_graphic_frame));
}
BASE_JSON_DECLARE_CODEC(Styles);

}  // namespace velmora_doc::styles
