// Paragraph rules (the lines above and below a paragraph) and column spans.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "base/json/record_form.hpp"

namespace velmora_doc::attrs {

// A paragraph rule. A default-constructed rule is the default rule: off, one
// point, the text colour, full tint, as wide as the column.
struct Rule {
    bool on = false;
    double weight = 1.0;                // points
    std::string color = "Text Color";   // a swatch name; "Text Color" paints with the text's fill
    float tint = 1.0f;                  // 1 is the full colour
    bool column_width = true;           // false: as wide as the text
    double offset = 0.0;                // points
    double left_indent = 0.0;           // points
    double right_indent = 0.0;          // points

    friend bool operator==(const Rule&, const Rule&) = default;
};

constexpr auto json_form(base::json::Tag<Rule>) {
    using namespace base::json;
    return defaulted_record<Rule>("Rule", BASE_JSON_FIELD(Rule, on), BASE_JSON_FIELD(Rule, weight),
                                  BASE_JSON_FIELD(Rule, color), BASE_JSON_FIELD(Rule, tint),
                                  BASE_JSON_FIELD(Rule, column_width), BASE_JSON_FIELD(Rule, offset),
                                  BASE_JSON_FIELD(Rule, left_indent), BASE_JSON_FIELD(Rule, right_indent));
}
BASE_JSON_DECLARE_CODEC(Rule);

namespace span_columns {

// The paragraph stays in its column.
struct Single {
    friend bool operator==(const Single&, const Single&) = default;
};
// The paragraph spans `columns` columns of its frame (0: all of them).
struct Span {
    std::uint32_t columns = 0;
    friend bool operator==(const Span&, const Span&) = default;
};
// The paragraph is split into `columns` sub-columns inside its column.
struct Split {
    std::uint32_t columns = 0;
    friend bool operator==(const Split&, const Split&) = default;
};

constexpr auto json_form(base::json::Tag<Single>) { return base::json::unit_variant<Single>("SpanColumns::Single"); }
constexpr auto json_form(base::json::Tag<Span>) { return base::json::newtype(&Span::columns); }
constexpr auto json_form(base::json::Tag<Split>) { return base::json::newtype(&Split::columns); }

}  // namespace span_columns

using SpanColumns = std::variant<span_columns::Single, span_columns::Span, span_columns::Split>;

namespace span_columns {
// Found through the alternatives' namespace.
constexpr auto json_form(base::json::Tag<SpanColumns>) {
    using namespace base::json;
    return adjacently_tagged<SpanColumns>("SpanColumns", "kind", "columns", alt<Single>("single"),
                                          alt<Span>("span"), alt<Split>("split"));
}
BASE_JSON_DECLARE_CODEC(SpanColumns);
}  // namespace span_columns

}  // namespace velmora_doc::attrs
