// Table-of-contents settings: the story that holds the generated table, its
// title, whether entries carry page numbers, and one rule per level.
//
// JSON: "story", "title" and "entries" are required, "pageNumbers" defaults
// to false; "titleStyle" is written only when present. An entry rule needs
// "style"; "level" defaults to 1 and "pageNumber" to "after"; "entryStyle"
// and "separator" are written only when present.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/record_form.hpp"
#include "doc/item/ids.hpp"

namespace velmora_doc {

// Where an entry's page number stands.
enum class TocPageNumber : std::uint8_t { After, Before, None };

struct TocEntry {
    // The paragraph style whose paragraphs become entries.
    std::string style;
    std::uint8_t level = 1;
    // The style of the generated entries; absent: "TOC Level n" (level 0 as 1).
    std::optional<std::string> entry_style;
    TocPageNumber page_number = TocPageNumber::After;
    // Between entry text and page number; absent: one tab.
    std::optional<std::string> separator;

    friend bool operator==(const TocEntry&, const TocEntry&) = default;
};

struct Toc {
    ids::StoryId story = 0;
    // An empty title gives no title paragraph.
    std::string title;
    std::vector<TocEntry> entries;
    bool page_numbers = false;
    // Absent: "TOC Title".
    std::optional<std::string> title_style;

    friend bool operator==(const Toc&, const Toc&) = default;
};

constexpr auto json_form(base::json::Tag<TocPageNumber>) {
    using base::json::value;
    return base::json::enumeration<TocPageNumber>("TocPageNumber", value("after", TocPageNumber::After),
                                                  value("before", TocPageNumber::Before),
                                                  value("none", TocPageNumber::None));
}

constexpr auto json_form(base::json::Tag<TocEntry>) {
    using base::json::field;
    using T = TocEntry;
    return base::json::record<T>("TocEntry", field("style", &T::style), field("level", &T::level).or_default(),
                                 field("entryStyle", &T::entry_style).skip_if_none(),
                                 field("pageNumber", &T::page_number).or_default(),
                                 field("separator", &T::separator).skip_if_none());
}

constexpr auto json_form(base::json::Tag<Toc>) {
    using base::json::field;
    using T = Toc;
    return base::json::record<T>("Toc", field("story", &T::story), field("title", &T::title),
                                 field("entries", &T::entries), field("pageNumbers", &T::page_numbers).or_default(),
                                 field("titleStyle", &T::title_style).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(Toc);

}  // namespace velmora_doc
