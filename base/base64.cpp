/*
 * Converts between bytes and Base64 text through one alphabet string: the encoder indexes it, and
 * the decoder looks characters up in an inverse table built from it at compile time.
 */
#include "base/base64.hpp"

#include <array>

namespace base {
namespace {

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kBase64Skip = 0xFF;

// Byte → 6-bit value, or kBase64Skip for a byte of neither alphabet.
constexpr std::array<std::uint8_t, 256> base64_values() {
    std::array<std::uint8_t, 256> table{};
    // Zero can't mark an unused entry, because it is the value of 'A'.
    table.fill(kBase64Skip);
    for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) {
        table[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    table['-'] = 62;
    table['_'] = 63;
    return table;
}
constexpr std::array<std::uint8_t, 256> kBase64Values = base64_values();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    // Each started group of three bytes takes four characters, so 4 bytes give (4 + 2) / 3 * 4 =
    // 8. The '=' fill is the padding: a short last group just leaves its final positions
    // unwritten.
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    std::size_t o = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) |
                                    (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
        out[o] = kBase64Alphabet[(group >> 18) & 63];
        out[o + 1] = kBase64Alphabet[(group >> 12) & 63];
        if (left > 1) out[o + 2] = kBase64Alphabet[(group >> 6) & 63];
        if (left > 2) out[o + 3] = kBase64Alphabet[group & 63];
        o += 4;
    }
    return out;
}

std::vector<std::uint8_t> base64_decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + text.size() % 4 * 3 / 4);
    std::uint32_t accumulator = 0;
    unsigned pending = 0;
    for (const char c : text) {
        const std::uint8_t value = kBase64Values[static_cast<unsigned char>(c)];
        if (value == kBase64Skip) continue;
        accumulator = (accumulator << 6) | value;
        // Counts the bits not yet output; over four characters it goes 6, 4, 2, 0, and three bytes
        // come out. Older bits stay above them in the accumulator until the cast or the shift
        // drops them.
        if (pending < 2) {
            pending += 6;
        } else {
            pending -= 2;
            out.push_back(static_cast<std::uint8_t>(accumulator >> pending));
        }
    }
    return out;
}

}  // namespace base
