// Endnote options and editorial notes.
//
// EndnoteOptions: the document's settings of the generated endnote story. JSON:
// all eight keys always written in field order; every key optional on reading
// (defaults below); also the array of the eight values.
//
// EditorialNote: a comment with its author at a U+E010 mark of a story. JSON:
// "id", "author" and "text", always written, all three required; also [id,
// author, text].
#pragma once

#include <cstdint>
#include <string>

#include "base/json/record_form.hpp"
#include "doc/attrs/para_enums.hpp"

namespace velmora_doc::endnotes {

struct EndnoteOptions {
    attrs::NumberStyle style = attrs::NumberStyle::Arabic;
    std::uint32_t start_at = 1;
    std::string prefix;
    std::string suffix;
    std::string heading = "Endnotes";
    std::string heading_style = "[Basic Paragraph]";
    std::string para_style = "[Basic Paragraph]";
    std::string separator = "\t";

    friend bool operator==(const EndnoteOptions&, const EndnoteOptions&) = default;
};

struct EditorialNote {
    std::uint64_t id = 0;  // local to its story
    std::string author;
    std::string text;

    friend bool operator==(const EditorialNote&, const EditorialNote&) = default;
};

constexpr auto json_form(base::json::Tag<EndnoteOptions>) {
    using namespace base::json;
    using E = EndnoteOptions;
    return record<E>("EndnoteOptions", field("style", &E::style).or_default(),
                     field("startAt", &E::start_at).or_default(), field("prefix", &E::prefix).or_default(),
                     field("suffix", &E::suffix).or_default(), field("heading", &E::heading).or_default(),
                     field("headingStyle", &E::heading_style).or_default(),
                     field("paraStyle", &E::para_style).or_default(),
                     field("separator", &E::separator).or_default());
}
BASE_JSON_DECLARE_CODEC(EndnoteOptions);

constexpr auto json_form(base::json::Tag<EditorialNote>) {
    using namespace base::json;
    using E = EditorialNote;
    return record<E>("EditorialNote", field("id", &E::id), field("author", &E::author), field("text", &E::text));
}
BASE_JSON_DECLARE_CODEC(EditorialNote);

}  // namespace velmora_doc::endnotes
