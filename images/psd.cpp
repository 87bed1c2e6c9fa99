/*
 * Turns a Photoshop file into 8-bit RGBA by reading only its merged composite. decode checks the
 * fixed header, then steps over the length-prefixed sections with PsdCursor, keeping the palette
 * and the layer section on the way. ImageData then confirms that the needed channels are present
 * before the pixel buffer is allocated, and hands out one row at a time, unpacked through
 * unpack_bits where compressed. fill spreads each row into the interleaved buffer, still in the
 * document's own colour mode. A last pass over the pixels undoes the matte, converts to RGB in
 * place and writes the alpha.
 */
#include "images/psd.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include "color/cms/lab.hpp"

namespace velmora_images::psd {

namespace {

// Big-endian: the bytes 01 2C give 300. Nothing is checked here, so the caller must know that at +
// size lies within b; size is at most 8.
std::uint64_t psd_be(Bytes b, std::size_t at, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v = v << 8 | b[at + i];
    return v;
}

enum PsdMode : std::uint16_t {
    kBitmap = 0,
    kGrayscale = 1,
    kIndexed = 2,
    kRgb = 3,
    kCmyk = 4,
    kDuotone = 8,
    kLab = 9,
};

// What decode needs to know of a colour mode. The first `matted` channels are the ones blended
// with the matte, and the matte values are on the 0..255 scale that fill produces, whatever the
// file's depth.
struct PsdModeInfo {
    std::uint32_t base_channels = 0;
    bool matte = false;
    // The matte value of each matted channel.
    std::array<float, 4> matte_values{};
    std::uint32_t matted = 0;
};

// None for a mode and depth that are not decoded together, such as 32-bit samples or 16-bit
// indexed colour. Each matte is white in its own mode: full ink samples mean no ink in CMYK, and
// 255, 128, 128 is L 100 with a and b at 0 in Lab.
std::optional<PsdModeInfo> psd_mode_info(std::uint16_t mode, std::uint16_t depth) {
    const bool deep = depth == 8 || depth == 16;
    switch (mode) {
        case kBitmap:
            if (depth != 1) return std::nullopt;
            return PsdModeInfo{1, false, {}, 0};
        case kGrayscale:
        case kDuotone:
            if (!deep) return std::nullopt;
            return PsdModeInfo{1, true, {255, 0, 0, 0}, 1};
        case kIndexed:
            if (depth != 8) return std::nullopt;
            return PsdModeInfo{1, false, {}, 0};
        case kRgb:
            if (!deep) return std::nullopt;
            return PsdModeInfo{3, true, {255, 255, 255, 0}, 3};
        case kCmyk:
            if (!deep) return std::nullopt;
            return PsdModeInfo{4, true, {255, 255, 255, 255}, 4};
        case kLab:
            if (!deep) return std::nullopt;
            return PsdModeInfo{3, true, {255, 128, 128, 0}, 3};
        default:
            return std::nullopt;
    }
}

// To the nearest whole number, halves away from zero, limited to 0..255.
std::uint8_t psd_nearest(float x) {
    const float r = std::round(x);
    // Written as a negation so that NaN also ends here and never reaches the cast.
    if (!(r > 0.0f)) return 0;
    if (r >= 255.0f) return 255;
    return static_cast<std::uint8_t>(r);
}

// Reads sections front to back; every read checks that it fits.
struct PsdCursor {
    Bytes bytes;
    std::size_t at = 0;

    // `at` never passes the end, so the subtraction cannot wrap. Comparing at + n with the size
    // instead could overflow for a 64-bit length read from the file.
    [[nodiscard]] bool has(std::uint64_t n) const { return n <= bytes.size() - at; }
    std::optional<std::uint64_t> number(std::size_t size) {
        if (!has(size)) return std::nullopt;
        const std::uint64_t v = psd_be(bytes, at, size);
        at += size;
        return v;
    }
    // A section of `length_size` bytes of length, then that many bytes.
    std::optional<Bytes> section(std::size_t length_size) {
        // If the length reads but its bytes do not fit, the cursor stays just past the length.
        // Callers give up on none rather than read on.
        const auto length = number(length_size);
        if (!length || !has(*length)) return std::nullopt;
        const Bytes out = bytes.subspan(at, std::size_t(*length));
        at += std::size_t(*length);
        return out;
    }
};

// The block keys whose length takes 8 bytes in a PSB. The answer matters for that variant only; in
// a PSD these blocks have 4-byte lengths too.
bool psd_long_length_key(std::string_view key) {
    static constexpr std::array<std::string_view, 13> kKeys{"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                                            "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
    return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

std::int16_t psd_i16(Bytes b, std::size_t at) { return static_cast<std::int16_t>(psd_be(b, at, 2)); }

}  // namespace

std::optional<std::int16_t> layer_count(Bytes section, bool psb) {
    const std::size_t length_size = psb ? 8 : 4;
    PsdCursor cursor{section};
    const auto info = cursor.section(length_size);
    if (!info) return std::nullopt;
    if (info->size() >= 2) return psd_i16(*info, 0);
    // A single byte can neither hold the count nor pass for empty layer information.
    if (info->size() == 1) return std::nullopt;
    // Empty layer information: the count is in the additional layer
    // information that follows the global layer mask.
    if (!cursor.section(4)) return std::nullopt;
    // Skips zero padding, then reads one tagged block a turn. Each turn either returns or moves on
    // by at least 12 bytes, so the loop ends.
    for (;;) {
        while (cursor.at < section.size() && section[cursor.at] == 0) ++cursor.at;
        // Signature, key and the shortest length field: 4 + 4 + 4. An 8-byte length is checked
        // again by section.
        if (!cursor.has(12)) return std::nullopt;
        const Bytes signature = section.subspan(cursor.at, 4);
        if (std::memcmp(signature.data(), "8BIM", 4) != 0 && std::memcmp(signature.data(), "8B64", 4) != 0) {
            return std::nullopt;
        }
        const std::string_view key(reinterpret_cast<const char*>(section.data() + cursor.at + 4), 4);
        cursor.at += 8;
        const auto data = cursor.section(psb && psd_long_length_key(key) ? 8 : 4);
        if (!data) return std::nullopt;
        if (key == "Layr" || key == "Lr16" || key == "Lr32") {
            if (data->size() >= 2) return psd_i16(*data, 0);
            return std::nullopt;
        }
    }
}

// A control byte n from 0 to 127 copies the next n + 1 bytes; from -127 to -1 it repeats the next
// byte 1 - n times. With 5 expected, FE 41 01 42 43 gives 41 41 41 42 43.
std::optional<std::vector<std::uint8_t>> unpack_bits(Bytes encoded, std::size_t expected) {
    std::vector<std::uint8_t> out;
    try {
        // The output never grows past `expected`, so this is the one allocation and the inserts
        // below do not reallocate.
        out.reserve(expected);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::size_t at = 0;
    while (at < encoded.size()) {
        const auto n = static_cast<std::int8_t>(encoded[at++]);
        // -128 is a filler with no data byte; taken as a run it would repeat the next byte 129
        // times.
        if (n == -128) continue;
        if (n < 0) {
            if (at >= encoded.size()) return std::nullopt;
            const std::size_t count = std::size_t(1 - n);
            if (count > expected - out.size()) return std::nullopt;
            out.insert(out.end(), count, encoded[at++]);
        } else {
            const std::size_t count = std::size_t(n) + 1;
            if (count > encoded.size() - at || count > expected - out.size()) return std::nullopt;
            out.insert(out.end(), encoded.begin() + std::ptrdiff_t(at), encoded.begin() + std::ptrdiff_t(at + count));
            at += count;
        }
    }
    if (out.size() != expected) return std::nullopt;
    return out;
}

// Stops at the end of either row. Padding bits after the last pixel of a 1-bit row are thus
// ignored, and a short sample row leaves the rest of `out` as it was.
void fill(std::span<std::uint8_t> out, std::size_t first, std::size_t step, Bytes samples, std::uint16_t depth) {
    std::size_t i = 0;
    for (std::size_t o = first; o < out.size(); o += step, ++i) {
        switch (depth) {
            case 1:
                if (i / 8 >= samples.size()) return;
                // The highest bit is the leftmost pixel: 0x80 gives one 0 followed by seven 255s.
                out[o] = (samples[i / 8] >> (7 - i % 8) & 1) != 0 ? 0 : 255;
                break;
            case 8:
                if (i >= samples.size()) return;
                out[o] = samples[i];
                break;
            case 16: {
                if (2 * i >= samples.size()) return;
                // Half a sample at the end counts as 0.
                if (2 * i + 1 >= samples.size()) {
                    out[o] = 0;
                    break;
                }
                const std::uint32_t v = std::uint32_t{samples[2 * i]} << 8 | samples[2 * i + 1];
                // Rounds to nearest rather than dropping the low byte: 32768 becomes 128 and 65535
                // becomes 255. The product stays far below 32 bits.
                out[o] = static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
                break;
            }
            default:
                return;
        }
    }
}

// `channels` must be the file's full channel count, not just those wanted, because the row table
// covers all of them and its size fixes where the packed rows begin.
ImageData::ImageData(Bytes data, bool run_length, bool psb, std::uint32_t channels, std::uint32_t height,
                     std::uint64_t row)
    : data_(data), run_length_(run_length), psb_(psb), channels_(channels), height_(height), row_(row) {}

std::uint64_t ImageData::table_size() const {
    return std::uint64_t{channels_} * height_ * (psb_ ? 4 : 2);
}

// `row` counts through all channels: row y of channel c is c × height + y. Callers compare
// table_size() with the data first, as this read checks nothing.
std::uint64_t ImageData::count_at(std::uint64_t row) const {
    const std::size_t size = psb_ ? 4 : 2;
    return psd_be(data_, std::size_t(row * size), size);
}

bool ImageData::holds(std::uint32_t channels) const {
    if (channels > channels_) return false;
    if (!run_length_) return std::uint64_t{channels} * height_ * row_ <= data_.size();
    if (table_size() > data_.size()) return false;
    // Two packed bytes yield at most 128, so a 300-byte row needs at least 3 packets, or 6 bytes.
    // Rows that could not possibly decode are refused here, before any pixel memory is taken.
    const std::uint64_t least = 2 * ((row_ + 127) / 128);
    std::uint64_t total = 0;
    for (std::uint64_t r = 0; r < std::uint64_t{channels} * height_; ++r) {
        const std::uint64_t count = count_at(r);
        if (count < least) return false;
        total += count;
    }
    return total <= data_.size() - table_size();
}

bool ImageData::channel(std::uint32_t index, const std::function<bool(Bytes row)>& sink) const {
    if (!run_length_) {
        const std::uint64_t start = std::uint64_t{index} * height_ * row_;
        if (start > data_.size() || std::uint64_t{height_} * row_ > data_.size() - start) return false;
        for (std::uint32_t y = 0; y < height_; ++y) {
            if (!sink(data_.subspan(std::size_t(start + y * row_), std::size_t(row_)))) return false;
        }
        return true;
    }
    if (index >= channels_ || table_size() > data_.size()) return false;
    std::uint64_t at = table_size();
    // Packed rows differ in length, so a channel's start is found by adding up the counts of all
    // rows before it.
    for (std::uint64_t r = 0; r < std::uint64_t{index} * height_; ++r) at += count_at(r);
    for (std::uint32_t y = 0; y < height_; ++y) {
        const std::uint64_t count = count_at(std::uint64_t{index} * height_ + y);
        if (at > data_.size() || count > data_.size() - at) return false;
        const auto row = unpack_bits(data_.subspan(std::size_t(at), std::size_t(count)), std::size_t(row_));
        // The unpacked row lives for this turn only; the sink must use or copy it before
        // returning.
        if (!row || !sink(*row)) return false;
        at += count;
    }
    return true;
}

std::optional<RgbaImage> decode(Bytes bytes) {
    PsdCursor cursor{bytes};
    // The 26 bytes cover all the fixed-offset header reads below, which do not check for
    // themselves.
    if (!cursor.has(26) || std::memcmp(bytes.data(), "8BPS", 4) != 0) return std::nullopt;
    const std::uint64_t version = psd_be(bytes, 4, 2);
    if (version != 1 && version != 2) return std::nullopt;
    const bool psb = version == 2;
    const auto channels = static_cast<std::uint32_t>(psd_be(bytes, 12, 2));
    const auto height = static_cast<std::uint32_t>(psd_be(bytes, 14, 4));
    const auto width = static_cast<std::uint32_t>(psd_be(bytes, 18, 4));
    const auto depth = static_cast<std::uint16_t>(psd_be(bytes, 22, 2));
    const auto mode = static_cast<std::uint16_t>(psd_be(bytes, 24, 2));
    const std::uint32_t most_side = psb ? 300'000 : 30'000;
    if (channels < 1 || channels > 56) return std::nullopt;
    if (height < 1 || height > most_side || width < 1 || width > most_side) return std::nullopt;
    // Both sides can be within their limit and still multiply past 32 bits, hence the 64-bit
    // product.
    if (std::uint64_t{width} * height > kMaxPixels) return std::nullopt;
    const auto info = psd_mode_info(mode, depth);
    if (!info || channels < info->base_channels) return std::nullopt;
    cursor.at = 26;

    const auto colour_data = cursor.section(4);
    if (!colour_data) return std::nullopt;
    // The palette is 256 reds, then 256 greens, then 256 blues. With 768 bytes present, any 8-bit
    // index can be looked up without a further check.
    if (mode == kIndexed && colour_data->size() < 768) return std::nullopt;
    if (!cursor.section(4)) return std::nullopt;  // image resources
    const auto layers = cursor.section(psb ? 8 : 4);
    if (!layers) return std::nullopt;
    const auto compression = cursor.number(2);
    // 0 is raw and 1 is run-length; the ZIP methods are not decoded.
    if (!compression || *compression > 1) return std::nullopt;

    bool alpha = false;
    // An extra channel may be a mere saved selection, so it counts as transparency only when the
    // layer count is negative. With no readable count the image is opaque.
    if (channels > info->base_channels) {
        const auto count = layer_count(*layers, psb);
        alpha = count && *count < 0;
    }
    // Whole bytes a row: 10 pixels take 2 bytes at 1 bit and 20 bytes at 16 bits.
    const std::uint64_t row = (std::uint64_t{depth} * width + 7) / 8;
    const ImageData data(bytes.subspan(cursor.at), *compression == 1, psb, channels, height, row);
    const std::uint32_t wanted = info->base_channels + (alpha ? 1 : 0);
    if (!data.holds(wanted)) return std::nullopt;

    std::optional<RgbaImage> image = blank_image(width, height);
    if (!image) return std::nullopt;
    // Alpha gets a plane of its own because CMYK fills all four bytes of a pixel, with black in
    // the alpha's place until the last pass.
    std::vector<std::uint8_t> alpha_plane;
    try {
        if (alpha) alpha_plane.assign(std::size_t{width} * height, 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const std::size_t stride = std::size_t{width} * 4;
    for (std::uint32_t c = 0; c < info->base_channels; ++c) {
        std::uint32_t y = 0;
        const bool read = data.channel(c, [&](Bytes samples) {
            fill(std::span(image->pixels).subspan(y * stride, stride), c, 4, samples, depth);
            ++y;
            return true;
        });
        if (!read) return std::nullopt;
    }
    if (alpha) {
        std::uint32_t y = 0;
        const bool read = data.channel(info->base_channels, [&](Bytes samples) {
            fill(std::span(alpha_plane).subspan(std::size_t{y} * width, width), 0, 1, samples, depth);
            ++y;
            return true;
        });
        if (!read) return std::nullopt;
    }

    std::uint8_t* p = image->pixels.data();
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i, p += 4) {
        const std::uint8_t a = alpha ? alpha_plane[i] : 255;
        // Must come before the colour conversion, since the matte was blended in the document's
        // own mode. Alpha 0 would divide by zero, and at 255 there is no matte to remove.
        if (info->matte && a > 0 && a < 255) {
            for (std::uint32_t c = 0; c < info->matted; ++c) {
                const float m = info->matte_values[c];
                // A sample of 191 over white 255 at alpha 128 gives -64 × 255 / 128 + 255 = 127.5,
                // stored as 128.
                p[c] = psd_nearest((float(p[c]) - m) * 255.0f / float(a) + m);
            }
        }
        switch (mode) {
            case kIndexed: {
                // Kept aside because the next line overwrites the index.
                const std::uint8_t s = p[0];
                p[0] = (*colour_data)[s];
                p[1] = (*colour_data)[256 + s];
                p[2] = (*colour_data)[512 + s];
                break;
            }
            case kRgb:
                break;
            case kCmyk: {
                // Samples are stored inverted, 255 meaning no ink, so colour and black simply
                // multiply: 128 with black 128 gives 64.
                const float k = float(p[3]) / 255.0f;
                for (int c = 0; c < 3; ++c) p[c] = psd_nearest(255.0f * (float(p[c]) / 255.0f) * k);
                break;
            }
            case kLab: {
                // Samples become L in 0..100 and a and b around 0. Lab reaches colours outside
                // sRGB, so the result is clamped before scaling.
                const velmora_color::cms::lab::Rgb rgb = velmora_color::cms::lab::lab_to_srgb(
                    {float(p[0]) * 100.0f / 255.0f, float(p[1]) - 128.0f, float(p[2]) - 128.0f});
                for (int c = 0; c < 3; ++c) p[c] = psd_nearest(std::clamp(rgb[std::size_t(c)], 0.0f, 1.0f) * 255.0f);
                break;
            }
            default:  // bitmap, grayscale, duotone
                p[1] = p[0];
                p[2] = p[0];
                break;
        }
        // Last, because in CMYK this byte holds black until the conversion above has read it.
        p[3] = a;
    }
    return image;
}

}  // namespace velmora_images::psd
