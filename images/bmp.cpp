// Our own BMP reader: Windows and OS/2 headers, 1, 4, 8, 16, 24 and 32 bits a
// pixel, uncompressed, bit fields (with alpha) and run-length (RLE4, RLE8),
// bottom-up and top-down.
#include <bit>
#include <cstring>
#include <new>

#include "images/codecs.hpp"

namespace velmora_images {

namespace {

constexpr std::uint32_t kBmpRgb = 0;
constexpr std::uint32_t kBmpRle8 = 1;
constexpr std::uint32_t kBmpRle4 = 2;
constexpr std::uint32_t kBmpBitFields = 3;
constexpr std::uint32_t kBmpAlphaBitFields = 6;

// Little-endian, without a bounds check: the caller must have made sure that at + 3 is inside the
// data. The bytes are widened first, so that shifting by 24 stays unsigned.
std::uint32_t bmp_u32(Bytes b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}
std::uint16_t bmp_u16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

// Cuts one channel out of a pixel. The mask 0x03E0 gives shift 5 and max 31.
struct BmpChannelMask {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    static BmpChannelMask of(std::uint32_t mask) {
        BmpChannelMask m;
        m.mask = mask;
        // A zero mask means the channel is absent. It must return here, since countr_zero would
        // give 32 and a shift by 32 is undefined.
        if (mask == 0) return m;
        m.shift = std::countr_zero(mask);
        const std::uint32_t bits = mask >> m.shift;
        m.max = bits;
        return m;
    }
    // The channel scaled to 8 bits, or `absent` without a mask.
    [[nodiscard]] std::uint8_t value(std::uint32_t pixel, std::uint8_t absent) const {
        if (mask == 0 || max == 0) return absent;
        const std::uint64_t v = (pixel & mask) >> shift;
        // Rounds to nearest: 16 of 31 gives (16 * 255 + 15) / 31 = 132. The product is 64 bits
        // wide because a mask of many bits would overflow 32.
        return static_cast<std::uint8_t>(std::min<std::uint64_t>((v * 255 + max / 2) / max, 255));
    }
};

struct BmpHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool top_down = false;
    std::uint16_t bits = 0;
    std::uint32_t compression = kBmpRgb;
    std::uint32_t data_offset = 0;
    std::size_t palette_at = 0;
    std::size_t palette_entry = 4;
    std::uint32_t palette_count = 0;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
    bool has_masks = false;
};

// A returned header has non-zero sizes, one of the bit depths in the switch below and a
// compression that goes with it. The palette and pixel data are not checked here; decode_bmp does
// that.
std::optional<BmpHeader> read_bmp_header(Bytes b) {
    // 26 bytes are the 14-byte file header and the smallest, 12-byte info header, which covers
    // every read up to the end of that branch.
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
    BmpHeader h;
    h.data_offset = bmp_u32(b, 10);
    const std::uint32_t info = bmp_u32(b, 14);
    // The short header has unsigned 16-bit sizes and no compression field, so such a file is
    // uncompressed and bottom-up, with palette entries of three bytes.
    if (info == 12) {
        h.width = bmp_u16(b, 18);
        h.height = bmp_u16(b, 20);
        h.bits = bmp_u16(b, 24);
        h.palette_entry = 3;
    } else if (info >= 40 && info <= 1024) {
        // With the whole info header present, the fixed offsets below are in range: 40 bytes reach
        // to 54, 52 to 66 and 56 to 70.
        if (b.size() < 14 + std::size_t{info}) return std::nullopt;
        const auto w = static_cast<std::int32_t>(bmp_u32(b, 18));
        const auto ht = static_cast<std::int32_t>(bmp_u32(b, 22));
        // The lowest 32-bit value has no positive counterpart, so negating it would overflow.
        if (w <= 0 || ht == 0 || ht == std::numeric_limits<std::int32_t>::min()) return std::nullopt;
        h.width = static_cast<std::uint32_t>(w);
        // A negative height means the top row is stored first: -200 is 200 rows, top-down.
        h.top_down = ht < 0;
        h.height = static_cast<std::uint32_t>(ht < 0 ? -ht : ht);
        h.bits = bmp_u16(b, 28);
        h.compression = bmp_u32(b, 30);
        h.palette_count = bmp_u32(b, 46);
        if (info >= 52) {
            h.masks = {bmp_u32(b, 54), bmp_u32(b, 58), bmp_u32(b, 62), info >= 56 ? bmp_u32(b, 66) : 0};
        }
    } else {
        return std::nullopt;
    }
    h.palette_at = 14 + std::size_t{info};
    if (h.compression == kBmpBitFields || h.compression == kBmpAlphaBitFields) {
        if (h.bits != 16 && h.bits != 32) return std::nullopt;
        if (info == 40) {
            // The masks follow the header.
            const std::size_t n = h.compression == kBmpAlphaBitFields ? 4 : 3;
            if (b.size() < h.palette_at + 4 * n) return std::nullopt;
            for (std::size_t i = 0; i < n; ++i) h.masks[i] = bmp_u32(b, h.palette_at + 4 * i);
            // The palette position moves past the masks, from 54 to 66 with three of them or to 70
            // with four.
            h.palette_at += 4 * n;
        }
        h.has_masks = true;
    } else if (h.compression == kBmpRle8) {
        // Run-length data is accepted bottom-up only; unpack_bmp_rle counts its rows from the
        // bottom.
        if (h.bits != 8 || h.top_down) return std::nullopt;
    } else if (h.compression == kBmpRle4) {
        if (h.bits != 4 || h.top_down) return std::nullopt;
    } else if (h.compression != kBmpRgb) {
        return std::nullopt;
    }
    switch (h.bits) {
        case 1:
        case 4:
        case 8:
            // Zero stands for a full palette, and a larger count is cut to what the bits can
            // index, 16 entries at 4 bits.
            if (h.palette_count == 0 || h.palette_count > (1u << h.bits)) h.palette_count = 1u << h.bits;
            break;
        case 16:
            // Five bits a channel by default. The zero alpha mask makes the pixels opaque.
            if (!h.has_masks) h.masks = {0x7C00, 0x03E0, 0x001F, 0};
            h.has_masks = true;
            break;
        case 24:
            break;
        case 32:
            // Without bit fields the fourth byte is padding.
            if (!h.has_masks) h.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
            h.has_masks = true;
            break;
        default:
            return std::nullopt;
    }
    // Catches the short header, whose sizes have not been tested yet.
    if (h.width == 0 || h.height == 0) return std::nullopt;
    return h;
}

// Colour index runs of RLE8 and RLE4 into one index a pixel (-1 where the
// data leaves a pixel out); false on malformed data.
bool unpack_bmp_rle(Bytes data, const BmpHeader& h, std::vector<std::int16_t>& indices) {
    // Expects `indices` to hold width * height entries, all -1, and writes just the pixels the
    // data names.
    const bool four = h.compression == kBmpRle4;
    std::uint64_t x = 0;
    std::uint64_t y = 0;  // from the bottom
    std::size_t at = 0;
    const auto put = [&](unsigned index) {
        // Row 0 of the data lands in the last row of the image. Pixels beyond the edge are dropped
        // but still advance x, so a long run does not wrap into the next row.
        if (x < h.width && y < h.height) indices[(h.height - 1 - y) * std::uint64_t{h.width} + x] = std::int16_t(index);
        ++x;
    };
    // Data that ends without an end mark is accepted, and the remaining pixels stay -1.
    while (at + 1 < data.size()) {
        const unsigned count = data[at];
        const unsigned value = data[at + 1];
        at += 2;
        if (count > 0) {
            // In RLE4 the two halves of the byte alternate: count 5 with value 0x3A gives 3, 10,
            // 3, 10, 3.
            for (unsigned i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // delta
            if (at + 1 >= data.size()) return false;
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {  // absolute run of `value` pixels, padded to 2 bytes
            // Five RLE4 pixels take 3 bytes and one byte of padding.
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            if (bytes > data.size() - at) return false;
            for (unsigned i = 0; i < value; ++i) {
                const unsigned byte = data[at + (four ? i / 2 : i)];
                put(four ? (i % 2 == 0 ? byte >> 4 : byte & 15) : byte);
            }
            // The padding may carry `at` one past the end, when the last byte is left out; the
            // loop condition then stops.
            at += bytes + (bytes % 2);
        }
        if (y >= h.height) return true;
    }
    return true;
}

}  // namespace

namespace codecs {

// Reads the header alone, so it can give a size for a file whose palette or pixels decode_bmp
// refuses.
std::optional<PixelSize> bmp_size(Bytes bytes) {
    const auto h = read_bmp_header(bytes);
    if (!h) return std::nullopt;
    return PixelSize{h->width, h->height};
}

std::optional<RgbaImage> decode_bmp(Bytes bytes) {
    const auto h = read_bmp_header(bytes);
    if (!h || !fits(h->width, h->height)) return std::nullopt;
    std::vector<std::array<std::uint8_t, 4>> palette;
    if (h->bits <= 8) {
        // The first test keeps the subtraction from wrapping, and dividing by the entry size
        // avoids a product. Once it passes, every palette read below is in range.
        if (h->palette_at > bytes.size() || (bytes.size() - h->palette_at) / h->palette_entry < h->palette_count) {
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < h->palette_count; ++i) {
            const std::size_t at = h->palette_at + i * h->palette_entry;
            // Entries are stored blue, green, red; a fourth byte, if there is one, is ignored and
            // the colour is opaque.
            palette.push_back({bytes[at + 2], bytes[at + 1], bytes[at], 255});
        }
    }
    if (h->data_offset > bytes.size()) return std::nullopt;
    const Bytes data = bytes.subspan(h->data_offset);
    std::optional<RgbaImage> image = blank_image(h->width, h->height);
    if (!image) return std::nullopt;
    std::uint8_t* out = image->pixels.data();

    if (h->compression == kBmpRle4 || h->compression == kBmpRle8) {
        std::vector<std::int16_t> indices;
        try {
            // Sixteen bits, because an index runs from 0 to 255 and -1 is needed for a missing
            // pixel.
            indices.assign(std::size_t{h->width} * h->height, -1);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        if (!unpack_bmp_rle(data, *h, indices)) return std::nullopt;
        for (std::size_t i = 0; i < indices.size(); ++i) {
            // Missing pixels and indices past the palette keep what blank_image put there.
            if (indices[i] < 0 || std::size_t(indices[i]) >= palette.size()) continue;
            std::memcpy(out + 4 * i, palette[std::size_t(indices[i])].data(), 4);
        }
        return image;
    }

    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 15 bytes and give a stride of 16.
    const std::uint64_t stride = (std::uint64_t{h->width} * h->bits + 31) / 32 * 4;
    // This one test covers every row, so the loops below read without further checks.
    if (stride * h->height > data.size()) return std::nullopt;
    const std::array<BmpChannelMask, 4> masks{BmpChannelMask::of(h->masks[0]), BmpChannelMask::of(h->masks[1]),
                                              BmpChannelMask::of(h->masks[2]), BmpChannelMask::of(h->masks[3])};
    for (std::uint32_t row = 0; row < h->height; ++row) {
        const std::uint32_t y = h->top_down ? row : h->height - 1 - row;
        const std::uint8_t* in = data.data() + std::uint64_t{row} * stride;
        std::uint8_t* o = out + std::uint64_t{y} * h->width * 4;
        for (std::uint32_t x = 0; x < h->width; ++x, o += 4) {
            switch (h->bits) {
                case 1:
                case 4:
                case 8: {
                    const unsigned per_byte = 8 / h->bits;
                    // The leftmost pixel sits in the highest bits: at 4 bits x = 0 shifts by 4 and
                    // x = 1 by 0.
                    const unsigned shift = 8 - h->bits * (x % per_byte + 1);
                    const unsigned index = (in[x / per_byte] >> shift) & ((1u << h->bits) - 1);
                    if (index < palette.size()) std::memcpy(o, palette[index].data(), 4);
                    else o[3] = 255;  // an index past the palette is black
                    break;
                }
                case 24:
                    o[0] = in[3 * x + 2];
                    o[1] = in[3 * x + 1];
                    o[2] = in[3 * x];
                    o[3] = 255;
                    break;
                // Just 16 and 32 bits arrive here, and read_bmp_header has set masks for both.
                default: {
                    const std::uint32_t px = h->bits == 16 ? bmp_u16(Bytes(in, stride), 2 * x)
                                                           : bmp_u32(Bytes(in, stride), 4 * x);
                    o[0] = masks[0].value(px, 0);
                    o[1] = masks[1].value(px, 0);
                    o[2] = masks[2].value(px, 0);
                    o[3] = masks[3].value(px, 255);
                    break;
                }
            }
        }
    }
    return image;
}

}  // namespace codecs

}  // namespace velmora_images
