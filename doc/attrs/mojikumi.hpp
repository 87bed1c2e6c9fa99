// Mojikumi tables: named sets of CJK inter-character spacing rows, kept so
// that they survive every exchange unchanged (the composer does not apply them).
//
// JSON: every key always written in field order; every key optional on
// reading; also the arrays of the values. Classes and priorities are 16-bit
// integers; spacings any number, stored as given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json/record_form.hpp"

namespace velmora_doc::cjk {

struct MojikumiAki {
    std::int16_t target_class = 0;  // class of the character whose spacing the row sets
    std::int16_t side_class = 0;    // class of the neighbouring character
    bool after = false;             // the neighbour follows the target character
    double minimum = 0.0;
    double desired = 0.0;
    double maximum = 0.0;
    std::int16_t priority = 0;
    bool does_not_float = false;
    friend bool operator==(const MojikumiAki&, const MojikumiAki&) = default;
};

struct MojikumiTable {
    std::string name;
    std::string based_on;  // empty: based on none
    std::vector<MojikumiAki> overrides;
    friend bool operator==(const MojikumiTable&, const MojikumiTable&) = default;
};

constexpr auto json_form(base::json::Tag<MojikumiAki>) {
    using namespace base::json;
    using A = MojikumiAki;
    return record<A>("MojikumiAki", field("targetClass", &A::target_class).or_default(),
                     field("sideClass", &A::side_class).or_default(), field("after", &A::after).or_default(),
                     field("minimum", &A::minimum).or_default(), field("desired", &A::desired).or_default(),
                     field("maximum", &A::maximum).or_default(), field("priority", &A::priority).or_default(),
                     field("doesNotFloat", &A::does_not_float).or_default());
}

constexpr auto json_form(base::json::Tag<MojikumiTable>) {
    using namespace base::json;
    using T = MojikumiTable;
    return record<T>("MojikumiTable", field("name", &T::name).or_default(),
                     field("basedOn", &T::based_on).or_default(), field("overrides", &T::overrides).or_default());
}
BASE_JSON_DECLARE_CODEC(MojikumiTable);

}  // namespace velmora_doc::cjk
