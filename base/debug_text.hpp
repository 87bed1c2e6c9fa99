// Message texts: "{}" placeholders go through fmt::format; "{:?}" placeholders
// show a text in debug form, quoted, with quotes, backslashes and control
// characters escaped.
#pragma once

#include <string>
#include <string_view>

namespace base {

// The debug form of a text: "a\"b" for a"b, "\n" for a line feed, "\u{1}" for
// other control characters.
std::string debug_quoted(std::string_view text);

// Fills a message template: each "{}" takes the next argument as it stands, each
// "{:?}" takes it in debug form. Surplus placeholders stay as they are.
std::string format_message(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace base
