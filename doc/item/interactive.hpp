// Four optional traits of a page item: the PDF form field it carries, the
// action of a button, how it follows a page resized under the object-based
// liquid rule, and its choices for tagged PDF, EPUB, HTML and PowerPoint.
//
// Plain data: no value is tested against a range or a list ("align" outside
// its three names, a negative font size, a page past the last one stay as read).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/json/record_form.hpp"

namespace velmora_doc::item {

enum class FieldKind : std::uint8_t { TextField, CheckBox, ComboBox, ListBox, Signature };

struct FormField {
    FieldKind kind = FieldKind::TextField;
    std::string name;
    // A text field's text, a combo or list box's chosen entry; a check box is
    // ticked unless this is empty or "Off".
    std::string value;
    // The entries of a combo or list box.
    std::vector<std::string> options;
    bool multiline = false;
    bool required = false;
    // Points; 0 or less is the PDF form's automatic size.
    double font_size = 0.0;

    friend bool operator==(const FormField&, const FormField&) = default;
};

// What a button does on release in interactive PDF. Pages are 0-based
// positions among all pages of the document.
struct GoToPage {
    std::uint64_t page = 0;
    friend bool operator==(const GoToPage&, const GoToPage&) = default;
};
struct GoToFirstPage {
    friend bool operator==(const GoToFirstPage&, const GoToFirstPage&) = default;
};
struct GoToLastPage {
    friend bool operator==(const GoToLastPage&, const GoToLastPage&) = default;
};
struct GoToNextPage {
    friend bool operator==(const GoToNextPage&, const GoToNextPage&) = default;
};
struct GoToPreviousPage {
    friend bool operator==(const GoToPreviousPage&, const GoToPreviousPage&) = default;
};
struct GoToUrl {
    std::string url;
    friend bool operator==(const GoToUrl&, const GoToUrl&) = default;
};
using ButtonAction = std::variant<GoToPage, GoToFirstPage, GoToLastPage, GoToNextPage, GoToPreviousPage, GoToUrl>;

// How the object follows a page that changes size under the object-based
// liquid rule. Along each axis the resize flag works with that axis's two pins.
struct ObjectLiquid {
    bool resize_width = false;
    bool resize_height = false;
    bool pin_top = false;
    bool pin_bottom = false;
    bool pin_left = false;
    bool pin_right = false;

    friend bool operator==(const ObjectLiquid&, const ObjectLiquid&) = default;
};

struct ExportOptions {
    // A decoration (an artifact) in tagged PDF, not content.
    bool artifact = false;
    // EPUB and PowerPoint export put the object in as a picture.
    bool rasterize = false;
    // "left", "center" or "right" for the object's block in EPUB and HTML; empty for none.
    std::string align;
    bool page_break_before = false;

    friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

constexpr auto json_form(base::json::Tag<FieldKind>) {
    using base::json::value;
    using K = FieldKind;
    return base::json::enumeration<K>("FieldKind", value("textField", K::TextField), value("checkBox", K::CheckBox),
                                      value("comboBox", K::ComboBox), value("listBox", K::ListBox),
                                      value("signature", K::Signature));
}

constexpr auto json_form(base::json::Tag<FormField>) {
    using base::json::field;
    using T = FormField;
    return base::json::record<T>("FormField", field("kind", &T::kind), field("name", &T::name),
                                 field("value", &T::value).or_default().skip_if_empty(),
                                 field("options", &T::options).or_default().skip_if_empty(),
                                 field("multiline", &T::multiline).or_default().skip_if_false(),
                                 field("required", &T::required).or_default().skip_if_false(),
                                 field("fontSize", &T::font_size).or_default());
}

constexpr auto json_form(base::json::Tag<GoToPage>) {
    return base::json::struct_variant<GoToPage>("ButtonAction::GoToPage", base::json::field("page", &GoToPage::page));
}
constexpr auto json_form(base::json::Tag<GoToFirstPage>) {
    return base::json::unit_variant<GoToFirstPage>("ButtonAction::GoToFirstPage");
}
constexpr auto json_form(base::json::Tag<GoToLastPage>) {
    return base::json::unit_variant<GoToLastPage>("ButtonAction::GoToLastPage");
}
constexpr auto json_form(base::json::Tag<GoToNextPage>) {
    return base::json::unit_variant<GoToNextPage>("ButtonAction::GoToNextPage");
}
constexpr auto json_form(base::json::Tag<GoToPreviousPage>) {
    return base::json::unit_variant<GoToPreviousPage>("ButtonAction::GoToPreviousPage");
}
constexpr auto json_form(base::json::Tag<GoToUrl>) {
    return base::json::struct_variant<GoToUrl>("ButtonAction::GoToUrl", base::json::field("url", &GoToUrl::url));
}

// {"kind": "goToPage", "page": 2}, the tag anywhere among the keys; array form
// ["goToUrl", "https://…"].
constexpr auto json_form(base::json::Tag<ButtonAction>) {
    using base::json::alt;
    return base::json::internally_tagged<ButtonAction>(
        "ButtonAction", "kind", alt<GoToPage>("goToPage"), alt<GoToFirstPage>("goToFirstPage"),
        alt<GoToLastPage>("goToLastPage"), alt<GoToNextPage>("goToNextPage"), alt<GoToPreviousPage>("goToPreviousPage"),
        alt<GoToUrl>("goToUrl"));
}
BASE_JSON_DECLARE_CODEC(ButtonAction);

constexpr auto json_form(base::json::Tag<ObjectLiquid>) {
    using base::json::field;
    using T = ObjectLiquid;
    return base::json::record<T>(
        "ObjectLiquid", field("resizeWidth", &T::resize_width).or_default(),
        field("resizeHeight", &T::resize_height).or_default(), field("pinTop", &T::pin_top).or_default(),
        field("pinBottom", &T::pin_bottom).or_default(), field("pinLeft", &T::pin_left).or_default(),
        field("pinRight", &T::pin_right).or_default());
}

constexpr auto json_form(base::json::Tag<ExportOptions>) {
    using base::json::field;
    using T = ExportOptions;
    return base::json::record<T>("ExportOptions", field("artifact", &T::artifact).or_default(),
                                 field("rasterize", &T::rasterize).or_default(), field("align", &T::align).or_default(),
                                 field("pageBreakBefore", &T::page_break_before).or_default());
}

}  // namespace velmora_doc::item
