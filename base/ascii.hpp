// ASCII-only text comparisons, for protocol and scheme names.
#pragma once

#include <string>
#include <string_view>

namespace base::ascii {

// `text` with the letters A to Z in lower case; every other byte as it is.
inline std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Whether `text` starts with `prefix`, letters compared without case;
// `prefix` is given in lower case.
inline bool prefix_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace base::ascii
