// The default style set, lookups by name and the style set's codec.
#include "doc/document/styles.hpp"

#include <algorithm>

namespace velmora_doc::styles {

namespace {

// Cell and table styles are held as plain JSON values, so a default one is an object with a single
// "name" key.
base::json::Value named_style_value(std::string_view name) {
    base::json::Object style;
    style.insert_or_assign("name", base::json::Value(name));
    return base::json::Value(std::move(style));
}

}  // namespace

Styles Styles::make_default() {
    Styles s;
    s.paragraph.push_back(ParagraphStyle{.name = "[No Paragraph Style]"});
    // The style names itself as its next style.
    s.paragraph.push_back(ParagraphStyle{.name = "[Basic Paragraph]", .next_style = "[Basic Paragraph]"});
    s.character.push_back(CharacterStyle{.name = "[None]"});
    s.object.push_back(ObjectStyle{.name = "[None]"});
    // The fill stays unset here and is left out of the JSON, whereas the text frame style below
    // sets an explicit fill of none.
    s.object.push_back(ObjectStyle{.name = "[Basic Graphics Frame]", .stroke = item::Stroke{}});
    s.object.push_back(ObjectStyle{.name = "[Basic Text Frame]",
                                   .fill = item::Fill::none(),
                                   .stroke = item::Stroke::none(),
                                   .paragraph_style = "[Basic Paragraph]"});
    s.cell.push_back(named_style_value("[None]"));
    s.table.push_back(named_style_value("[Basic Table]"));
    // These four names must match styles added above character for character, since the lookups
    // below compare names exactly.
    s.default_paragraph = "[Basic Paragraph]";
    s.default_character = "[None]";
    s.default_text_frame = "[Basic Text Frame]";
    s.default_graphic_frame = "[Basic Graphics Frame]";
    return s;
}

// The pointer refers to an element of the paragraph vector, so adding or removing styles can leave
// it dangling.
const ParagraphStyle* Styles::para(std::string_view name) const {
    auto it = std::find_if(paragraph.begin(), paragraph.end(), [&](const auto& p) { return p.name == name; });
    return it == paragraph.end() ? nullptr : &*it;
}

const ObjectStyle* Styles::object_style(std::string_view name) const {
    auto it = std::find_if(object.begin(), object.end(), [&](const auto& o) { return o.name == name; });
    return it == object.end() ? nullptr : &*it;
}

// Compares member by member, so two sets with the same styles in a different order are not equal.
bool operator==(const Styles&, const Styles&) = default;

BASE_JSON_DEFINE_CODEC(Styles);

}  // namespace velmora_doc::styles
