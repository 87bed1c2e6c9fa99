// PDF syntax pieces shared by the writer's sources: numbers, names, strings,
// deflate and the body hash.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovel_pdf::syntax {

// Appends a number in the shortest fixed form of at most four decimals
// ("0.5", "12", "-3.25"); answers false (and appends "0") when it is not finite.
bool append_number(std::string& out, double value);
// Appends `units` / 10^`places` (`places` at most 18) in the shortest fixed
// form: `append_number` of a number of at most that many decimals.
void append_decimal(std::string& out, long long units, int places);
// Appends a number in upper-case hexadecimal of at least `digits` digits ("00A7").
void append_hex(std::string& out, std::uint32_t value, int digits);
// A name with "/" and every byte outside the regular printable range written
// as "#xx".
[[nodiscard]] std::string name(std::string_view text);
// A text string: printable ASCII as a literal "(…)", anything else as
// UTF-16BE with a byte-order mark in hexadecimal "<FEFF…>".
[[nodiscard]] std::string text_string(std::string_view utf8);
// A literal byte string "(…)": the bytes unchanged, only parentheses,
// backslashes and control bytes escaped.
[[nodiscard]] std::string byte_string(std::string_view bytes);
// Zlib-wrapped deflate (the FlateDecode filter).
[[nodiscard]] std::string deflate(std::string_view data);
// A 128-bit hash of the bytes as 32 hexadecimal digits.
[[nodiscard]] std::string hash_hex(std::string_view data);
// Text for XML element content and attributes.
[[nodiscard]] std::string xml_escape(std::string_view text);

}  // namespace tovel_pdf::syntax
