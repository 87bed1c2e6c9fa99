// Images as the writer embeds them: reading a JPEG file's frame header.
#include "tovel-libs/pdf/document.hpp"

namespace tovel_pdf {

// Walks the marker segments up to the first supported frame header and takes size and component
// count from it. The pixels are not decoded: the whole file is copied as the image data. Broken
// structure, or an end before such a frame, answers nothing.
std::optional<ImageData> jpeg_image(std::span<const std::uint8_t> bytes, std::optional<std::vector<std::uint8_t>> icc,
                                    bool interpolate) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    ImageData out;
    bool adobe = false;
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = bytes[at + 1];
        // Extra FF bytes may pad a marker; one step on, the last of them is read as its start.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone, without a length field to skip by.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker's. A frame header with three
        // components has length 17, so the next marker is 19 bytes on.
        const std::size_t length = (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (length < 2 || at + 2 + length > bytes.size()) return std::nullopt;
        const std::uint8_t* segment = bytes.data() + at + 4;
        if (marker == 0xEE && length >= 14 && std::equal(segment, segment + 5, "Adobe")) adobe = true;
        // Baseline, extended and progressive Huffman frames.
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // Two length bytes plus the six read below.
            if (length < 8) return std::nullopt;
            if (segment[0] != 8) return std::nullopt;
            out.height = (std::uint32_t{segment[1]} << 8) | segment[2];
            out.width = (std::uint32_t{segment[3]} << 8) | segment[4];
            out.components = segment[5];
            if (out.width == 0 || out.height == 0) return std::nullopt;
            if (out.components != 1 && out.components != 3 && out.components != 4) return std::nullopt;
            out.kind = ImageData::Kind::Jpeg;
            out.inverted = adobe && out.components == 4;
            out.data.assign(bytes.begin(), bytes.end());
            out.icc = std::move(icc);
            out.interpolate = interpolate;
            // An Adobe marker may follow the frame header.
            for (std::size_t i = at + 2 + length; !out.inverted && i + 9 < bytes.size() && i < at + 65536; ++i) {
                if (bytes[i] == 0xFF && bytes[i + 1] == 0xEE && std::equal(bytes.data() + i + 4, bytes.data() + i + 9, "Adobe")) {
                    out.inverted = out.components == 4;
                }
                // Entropy-coded data follows the scan header, so the search for the marker ends
                // here.
                if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) break;
            }
            return out;
        }
        // A scan or the end of the image before a frame leaves the size unknown.
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace tovel_pdf
