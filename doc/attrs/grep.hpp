// Nested line styles and GREP styles: character styles applied automatically to
// the first lines of a paragraph and to the text a pattern matches.
#pragma once

#include <cstdint>
#include <string>

#include "base/json/record_form.hpp"

namespace velmora_doc::attrs {

// A character style for the first `lines` lines of the paragraph.
struct NestedLineStyle {
    std::string style;
    std::uint32_t lines = 1;

    friend bool operator==(const NestedLineStyle&, const NestedLineStyle&) = default;
};

// A character style for every match of a regular expression in the paragraph.
//
// `pattern` comes from documents and is kept exactly as written: nothing here
// compiles or checks it. Whoever runs it must do so with match, depth and heap
// limits (PCRE2's match limit, depth limit and heap limit), since a hostile
// pattern can otherwise take unbounded time or memory.
struct GrepStyle {
    std::string style;
    std::string pattern;

    friend bool operator==(const GrepStyle&, const GrepStyle&) = default;
};

constexpr auto json_form(base::json::Tag<NestedLineStyle>) {
    using namespace base::json;
    return defaulted_record<NestedLineStyle>("NestedLineStyle", BASE_JSON_FIELD(NestedLineStyle, style),
                                             BASE_JSON_FIELD(NestedLineStyle, lines));
}

constexpr auto json_form(base::json::Tag<GrepStyle>) {
    using namespace base::json;
    return defaulted_record<GrepStyle>("GrepStyle", BASE_JSON_FIELD(GrepStyle, style),
                                       BASE_JSON_FIELD(GrepStyle, pattern));
}

}  // namespace velmora_doc::attrs
