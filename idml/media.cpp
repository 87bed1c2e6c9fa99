/*
 * Wraps base64 for embedded data and recognises image formats by their leading bytes. sniff_image
 * tries one signature after another and reads sizes through small byte-order helpers that do no
 * bounds checks, so it tests the length before calling them.
 */
#include "idml/media.hpp"

#include <cstring>

#include "base/base64.hpp"

namespace velmora_idml {

namespace {

// The caller must make sure that at + 1 is inside b.
std::uint32_t media_be16(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 8) | b[at + 1];
}

std::uint32_t media_be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (media_be16(b, at) << 16) | media_be16(b, at + 2);
}

std::uint32_t media_le16(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at + 1]} << 8) | b[at];
}

// The length test comes first, so data too short for the signature gives false and is not read
// past its end.
bool media_starts(std::span<const std::uint8_t> b, std::size_t at, std::string_view signature) {
    return b.size() >= at + signature.size() && std::memcmp(b.data() + at, signature.data(), signature.size()) == 0;
}

}  // namespace

std::vector<std::uint8_t> base64_decode(std::string_view text) { return base::base64_decode(text); }

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    const std::string plain = base::base64_encode(bytes);
    std::string out;
    out.reserve(plain.size() + plain.size() / 76);
    // append clamps the last run to what is left: 100 bytes encode to 136 characters, written as
    // 76, a line feed and 60.
    for (std::size_t at = 0; at < plain.size(); at += 76) {
        if (at != 0) out.push_back('\n');
        out.append(plain, at, 76);
    }
    return out;
}

std::optional<SniffedImage> sniff_image(std::span<const std::uint8_t> b) {
    if (media_starts(b, 0, "\x89PNG\r\n\x1A\n")) {
        // Width and height sit at 16 and 20, after the 8-byte signature and the 8-byte chunk
        // header, so 24 bytes are needed.
        if (b.size() < 24) return SniffedImage{"image/png", std::nullopt};
        return SniffedImage{"image/png", std::pair{media_be32(b, 16), media_be32(b, 20)}};
    }
    if (b.size() < 2) return std::nullopt;
    if (b[0] == 0xFF && b[1] == 0xD8) {
        std::size_t at = 2;
        // Walks the segments after the two-byte start marker. The bound covers the furthest read,
        // at + 8.
        while (at + 9 < b.size()) {
            if (b[at] != 0xFF) {
                ++at;
                continue;
            }
            const std::uint8_t marker = b[at + 1];
            // C4, C8 and CC lie in the frame range but are not frame headers.
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            // JPEG stores height before width, hence the swapped offsets.
            if (frame) return SniffedImage{"image/jpeg", std::pair{media_be16(b, at + 7), media_be16(b, at + 5)}};
            // The stored length counts its own two bytes but not the marker's: length 16 advances
            // by 18.
            at += media_be16(b, at + 2) + 2;
        }
        return SniffedImage{"image/jpeg", std::nullopt};
    }
    if (b.size() < 4) return std::nullopt;
    if (b.size() >= 10 && media_starts(b, 0, "GIF8")) {
        return SniffedImage{"image/gif", std::pair{media_le16(b, 6), media_le16(b, 8)}};
    }
    if (b.size() >= 12 && media_starts(b, 0, "RIFF") && media_starts(b, 8, "WEBP")) {
        return SniffedImage{"image/webp", std::nullopt};
    }
    // The explicit length keeps the zero byte, which would otherwise end the literal.
    if (media_starts(b, 0, std::string_view("II*\0", 4)) || media_starts(b, 0, std::string_view("MM\0*", 4))) {
        return SniffedImage{"image/tiff", std::nullopt};
    }
    if (media_starts(b, 0, "%PDF")) return SniffedImage{"application/pdf", std::nullopt};
    return std::nullopt;
}

}  // namespace velmora_idml
