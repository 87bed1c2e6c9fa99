/*
 * Escapes text for messages and fills message patterns, each in one pass from left to right. The
 * pattern filler hands "{:?}" arguments to the quoter, and text once appended is not scanned
 * again, so an argument that itself contains "{}" stays as it is.
 */
#include "base/debug_text.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace base {

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        // Decoding moves i past the character, the loop's only advance; start to i are its source
        // bytes.
        const char32_t c = utf8::decode(text, i);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0: out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                } else if (c == 0xFFFD && i - start == 1) {
                    // A malformed byte: keep it visible rather than silently replaced.
                    out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[start]));
                } else {
                    // Copies the source bytes, so a genuine U+FFFD, three bytes long, passes
                    // through unchanged.
                    out.append(text.substr(start, i - start));
                }
        }
    }
    out.push_back('"');
    return out;
}

std::string format_message(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    std::size_t i = 0;
    while (i < pattern.size()) {
        // Once the arguments run out both tests fail and the rest is copied literally; surplus
        // arguments are dropped.
        if (next != args.end() && pattern.substr(i, 2) == "{}") {
            out.append(*next++);
            i += 2;
        } else if (next != args.end() && pattern.substr(i, 4) == "{:?}") {
            out += debug_quoted(*next++);
            i += 4;
        } else {
            out.push_back(pattern[i++]);
        }
    }
    return out;
}

}  // namespace base
