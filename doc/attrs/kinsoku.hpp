// Kinsoku sets: the line-breaking prohibitions of Chinese, Japanese and Korean
// text, and the kinsoku hanging mode.
//
// A paragraph holds its set by value (name and the four character texts), so
// two paragraphs with equal sets compare equal whatever their origin. The
// built-in sets are kinsoku_sets.hpp, which only their users include.
#pragma once

#include <cstdint>
#include <string>

#include "base/json/record_form.hpp"

namespace velmora_doc::cjk {

struct Kinsoku {
    std::string name;
    std::string no_start;     // characters that may not begin a line
    std::string no_end;       // characters that may not end a line
    std::string inseparable;  // characters that may not be separated from one another
    std::string hanging;      // characters that may hang past the end of a line

    friend bool operator==(const Kinsoku&, const Kinsoku&) = default;
};

enum class KinsokuHang : std::uint8_t { None, Regular, Force };

constexpr auto json_form(base::json::Tag<Kinsoku>) {
    using namespace base::json;
    return defaulted_record<Kinsoku>("Kinsoku", BASE_JSON_FIELD(Kinsoku, name), BASE_JSON_FIELD(Kinsoku, no_start),
                                     BASE_JSON_FIELD(Kinsoku, no_end), BASE_JSON_FIELD(Kinsoku, inseparable),
                                     BASE_JSON_FIELD(Kinsoku, hanging));
}

constexpr auto json_form(base::json::Tag<KinsokuHang>) {
    using namespace base::json;
    return enumeration<KinsokuHang>("KinsokuHang", value("none", KinsokuHang::None),
                                    value("regular", KinsokuHang::Regular), value("force", KinsokuHang::Force));
}

}  // namespace velmora_doc::cjk
