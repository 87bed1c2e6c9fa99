// Base64 text for bytes that travel inside text: command parameters and
// results, the control port, and the older single-text form of the native
// document file.
//
// The encoder writes plain RFC 4648 Base64: the standard alphabet, "=" padding,
// no line breaks. The decoder is tolerant and never fails: it reads the
// standard ("+", "/") and URL-safe ("-", "_") alphabets at once and skips every
// other byte ("=", spaces, line breaks, anything else), so wrapped, padded,
// unpadded and mixed texts all decode. Padding is no end marker: two padded
// texts back to back decode as their characters run together. Bits left over at
// the end (one lone character, or the spare bits of a short last group) are
// dropped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::vector<std::uint8_t> base64_decode(std::string_view text);

}  // namespace base
