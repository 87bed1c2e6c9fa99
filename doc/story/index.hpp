// Index marks and the settings of the generated index.
//
// IndexRef: one index mark, held by its story at a U+E00D mark. JSON:
// "topics" (required), "sort" (left out when empty), "range"; or [topics,
// sort, range].
//
// IndexRange: what a mark contributes, adjacently tagged by "type" with the
// payload under "value" ({"type": "see", "value": "Fruit"}); payload-free
// kinds carry no "value" (null is accepted); also [type, value].
//
// IndexSpec: all nine keys always written; every key optional on reading;
// also the array of the nine values.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/json/record_form.hpp"

namespace velmora_doc::index {

struct CurrentPage {
    friend bool operator==(const CurrentPage&, const CurrentPage&) = default;
};
struct ToEndOfStory {
    friend bool operator==(const ToEndOfStory&, const ToEndOfStory&) = default;
};
// The page span extended over this many following paragraphs.
struct NextParagraphs {
    std::uint32_t count = 0;
    friend bool operator==(const NextParagraphs&, const NextParagraphs&) = default;
};
struct SuppressPageRange {
    friend bool operator==(const SuppressPageRange&, const SuppressPageRange&) = default;
};
// A "See " cross-reference to a topic, and no page.
struct See {
    std::string topic;
    friend bool operator==(const See&, const See&) = default;
};
// A "See also " cross-reference to a topic, and the mark's pages.
struct SeeAlso {
    std::string topic;
    friend bool operator==(const SeeAlso&, const SeeAlso&) = default;
};

// The kinds in declaration order; a new index mark takes the first.
using IndexRange = std::variant<CurrentPage, ToEndOfStory, NextParagraphs, SuppressPageRange, See, SeeAlso>;

struct IndexRef {
    std::vector<std::string> topics;  // outermost level first
    std::vector<std::string> sort;    // sort keys by level; empty entries sort by topic
    IndexRange range;

    friend bool operator==(const IndexRef&, const IndexRef&) = default;
};

struct IndexSpec {
    std::uint64_t story = 0;  // the story that receives the generated index
    std::string title = "Index";
    bool section_headings = true;
    bool run_in = false;
    std::string following_topic = "  ";
    std::string between_pages = ", ";
    std::string page_range = "\u2013";
    std::string between_entries = "; ";
    std::string before_cross_ref = ". ";

    friend bool operator==(const IndexSpec&, const IndexSpec&) = default;
};

constexpr auto json_form(base::json::Tag<CurrentPage>) { return base::json::unit_variant<CurrentPage>("IndexRange::CurrentPage"); }
constexpr auto json_form(base::json::Tag<ToEndOfStory>) {
    return base::json::unit_variant<ToEndOfStory>("IndexRange::ToEndOfStory");
}
constexpr auto json_form(base::json::Tag<NextParagraphs>) { return base::json::newtype(&NextParagraphs::count); }
constexpr auto json_form(base::json::Tag<SuppressPageRange>) {
    return base::json::unit_variant<SuppressPageRange>("IndexRange::SuppressPageRange");
}
constexpr auto json_form(base::json::Tag<See>) { return base::json::newtype(&See::topic); }
constexpr auto json_form(base::json::Tag<SeeAlso>) { return base::json::newtype(&SeeAlso::topic); }

constexpr auto json_form(base::json::Tag<IndexRange>) {
    using namespace base::json;
    return adjacently_tagged<IndexRange>("IndexRange", "type", "value", alt<CurrentPage>("currentPage"),
                                         alt<ToEndOfStory>("toEndOfStory"), alt<NextParagraphs>("nextParagraphs"),
                                         alt<SuppressPageRange>("suppressPageRange"), alt<See>("see"),
                                         alt<SeeAlso>("seeAlso"));
}

constexpr auto json_form(base::json::Tag<IndexRef>) {
    using namespace base::json;
    return record<IndexRef>("IndexRef", field("topics", &IndexRef::topics),
                            field("sort", &IndexRef::sort).or_default().skip_if_empty(),
                            field("range", &IndexRef::range).or_default());
}
BASE_JSON_DECLARE_CODEC(IndexRef);

constexpr auto json_form(base::json::Tag<IndexSpec>) {
    using namespace base::json;
    using S = IndexSpec;
    return record<S>("IndexSpec", field("story", &S::story).or_default(), field("title", &S::title).or_default(),
                     field("sectionHeadings", &S::section_headings).or_default(),
                     field("runIn", &S::run_in).or_default(),
                     field("followingTopic", &S::following_topic).or_default(),
                     field("betweenPages", &S::between_pages).or_default(),
                     field("pageRange", &S::page_range).or_default(),
                     field("betweenEntries", &S::between_entries).or_default(),
                     field("beforeCrossRef", &S::before_cross_ref).or_default());
}
BASE_JSON_DECLARE_CODEC(IndexSpec);

}  // namespace velmora_doc::index
