/*
 * Decodes the first image of a TIFF held in memory to RGBA, to a palette with its indices
 * resolved, or to raw CMYK samples. Each entry point opens the bytes with tiff_decoder, which
 * checks the signature and gives libtiff callbacks over a TiffStream; TiffDecoder keeps stream and
 * handle together until close. The palette and CMYK paths check the tags from tiff_shape and fetch
 * packed rows with tiff_samples, while decode_tiff leaves the conversion to libtiff's RGBA reader.
 * first_ifd_entry reads the directory without libtiff, since the palette path needs stored types,
 * counts and byte positions. Refused input gives nullopt, or false from is_cmyk_tiff.
 */
#include "images/tiff.hpp"

#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <new>

#include "images/codecs.hpp"

namespace velmora_images {

// The bytes libtiff reads and its position in them.
struct detail::TiffStream {
    Bytes bytes;
    std::uint64_t at = 0;
};

namespace {

detail::TiffStream* tiff_stream(thandle_t handle) { return static_cast<detail::TiffStream*>(handle); }

// Copies at most what is left after the position and advances by that much, so a read near the end
// is short and one at or past the end gives 0. With 10 bytes and the position at 8, a request for
// 4 returns 2. The test of the position comes first because the subtraction below it is unsigned.
extern "C" tmsize_t velmora_images_tiff_read(thandle_t handle, void* out, tmsize_t length) {
    detail::TiffStream* s = tiff_stream(handle);
    if (length <= 0 || s->at >= s->bytes.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(std::uint64_t(length), s->bytes.size() - s->at);
    std::memcpy(out, s->bytes.data() + s->at, n);
    s->at += n;
    return static_cast<tmsize_t>(n);
}

extern "C" tmsize_t velmora_images_tiff_write(thandle_t, void*, tmsize_t) { return 0; }

// The offset is unsigned, so a negative one arrives as a huge value and fails the overflow test
// unless the base is 0. Landing past the end is allowed: the position is stored as given and the
// next read returns 0.
extern "C" toff_t velmora_images_tiff_seek(thandle_t handle, toff_t offset, int whence) {
    detail::TiffStream* s = tiff_stream(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = s->at;
    else if (whence == SEEK_END) base = s->bytes.size();
    if (offset > std::numeric_limits<std::uint64_t>::max() - base) return static_cast<toff_t>(-1);
    s->at = base + offset;
    return s->at;
}

// Nothing to release here: the stream belongs to the TiffDecoder, which frees it after the handle
// is closed.
extern "C" int velmora_images_tiff_close(thandle_t) { return 0; }

extern "C" toff_t velmora_images_tiff_size(thandle_t handle) {
    return tiff_stream(handle)->bytes.size();
}

extern "C" int velmora_images_tiff_map(thandle_t handle, void** base, toff_t* size) {
    detail::TiffStream* s = tiff_stream(handle);
    *base = const_cast<std::uint8_t*>(s->bytes.data());
    *size = s->bytes.size();
    return 1;
}

extern "C" void velmora_images_tiff_unmap(thandle_t, void*, toff_t) {}

// Returning 1 tells libtiff that the message has been dealt with, so its global handlers, which
// may print to stderr, are not called.
extern "C" int velmora_images_tiff_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The version number is 42 for classic TIFF and 43 for BigTIFF, stored in the byte order named by
// the first two bytes. The four-byte minimum also lets ifd_layout read its header fields once this
// has passed.
bool has_tiff_signature(Bytes bytes) {
    if (bytes.size() < 4) return false;
    const bool little = bytes[0] == 'I' && bytes[1] == 'I' && (bytes[2] == 42 || bytes[2] == 43) && bytes[3] == 0;
    const bool big = bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && (bytes[3] == 42 || bytes[3] == 43);
    return little || big;
}

// One entry of the first image file directory, found by walking it by hand
// (libtiff normalises what it reads, so the stored type and count are only
// seen here).
struct IfdEntry {
    std::uint16_t type = 0;
    std::uint64_t count = 0;
    // Where the entry starts in the file.
    std::size_t at = 0;
};

struct IfdLayout {
    bool little = true;
    bool big_tiff = false;
};

// Assembles size bytes into a number by shifting each to its place: the bytes 42, 0 give 42 when
// little-endian, and 0, 42 give the same when big-endian. The caller checks that the range lies
// inside the bytes, and size must not exceed 8.
std::uint64_t tiff_read_uint(Bytes bytes, std::size_t at, std::size_t size, bool little) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint64_t b = bytes[at + i];
        v |= little ? b << (8 * i) : b << (8 * (size - 1 - i));
    }
    return v;
}

// Needs at least four bytes, which callers check first. Anything but "II" counts as big-endian, so
// the signature should have been tested elsewhere.
IfdLayout ifd_layout(Bytes bytes) {
    IfdLayout layout;
    layout.little = bytes[0] == 'I' && bytes[1] == 'I';
    layout.big_tiff = tiff_read_uint(bytes, 2, 2, layout.little) == 43;
    return layout;
}

// Returns the first entry with the tag, without relying on the entries being sorted. Classic files
// have a 4-byte directory offset, a 2-byte entry count and 12-byte entries; BigTIFF has 8, 8 and
// 20. An entry found lies wholly inside the file, so callers may touch its value field without
// another bounds test.
std::optional<IfdEntry> first_ifd_entry(Bytes bytes, std::uint16_t tag) {
    if (bytes.size() < 4) return std::nullopt;
    const IfdLayout layout = ifd_layout(bytes);
    const std::size_t offset_at = layout.big_tiff ? 8 : 4;
    const std::size_t offset_size = layout.big_tiff ? 8 : 4;
    if (bytes.size() < offset_at + offset_size) return std::nullopt;
    const std::uint64_t ifd = tiff_read_uint(bytes, offset_at, offset_size, layout.little);
    const std::size_t count_size = layout.big_tiff ? 8 : 2;
    const std::size_t entry_size = layout.big_tiff ? 20 : 12;
    // Compared by subtraction, since adding to an offset taken from the file could wrap around.
    if (ifd > bytes.size() || bytes.size() - ifd < count_size) return std::nullopt;
    const std::uint64_t entries = tiff_read_uint(bytes, std::size_t(ifd), count_size, layout.little);
    const std::uint64_t first = ifd + count_size;
    // The entry count comes from the file and may be absurdly large; the loop still ends, because
    // the first entry that would run past the end of the bytes stops it.
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t at = first + i * entry_size;
        if (at > bytes.size() || bytes.size() - at < entry_size) return std::nullopt;
        if (tiff_read_uint(bytes, std::size_t(at), 2, layout.little) != tag) continue;
        IfdEntry entry;
        entry.type = static_cast<std::uint16_t>(tiff_read_uint(bytes, std::size_t(at) + 2, 2, layout.little));
        // The count follows the 2-byte tag and 2-byte type, so it starts at offset 4 in both
        // layouts.
        entry.count = tiff_read_uint(bytes, std::size_t(at) + 4, layout.big_tiff ? 8 : 4, layout.little);
        entry.at = std::size_t(at);
        return entry;
    }
    return std::nullopt;
}

// The decoded samples of the first image, rows padded to whole bytes and
// packed one after another: from strips or from tiles, contiguous planes
// only. None when the file cannot be read so.
std::optional<std::vector<std::uint8_t>> tiff_samples(TIFF* tif, std::uint32_t width, std::uint32_t height,
                                                      std::uint16_t channels, std::uint16_t bits) {
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // Separate planes would put each channel in strips of its own. With a single channel the two
    // arrangements are the same, so that case passes.
    if (planar != PLANARCONFIG_CONTIG && channels > 1) return std::nullopt;
    const std::uint64_t row_bits = std::uint64_t{width} * channels * bits;
    // Rows are rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. The
    // product of one 32-bit and two 16-bit values fits in 64 bits, so the sum cannot overflow.
    const std::uint64_t row = (row_bits + 7) / 8;
    // Dividing the limit by the height keeps row * height from overflowing before it is compared.
    // Every later offset into the output is below that product.
    if (row == 0 || height == 0 || row > kMaxImageBytes / height) return std::nullopt;
    std::vector<std::uint8_t> out;
    try {
        // Zero-filled so that a strip which decodes to fewer bytes than expected leaves its
        // missing part as zeros.
        out.assign(static_cast<std::size_t>(row * height), 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!TIFFIsTiled(tif)) {
        const tmsize_t strip_size = TIFFStripSize(tif);
        std::uint32_t rows_per_strip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
        if (strip_size <= 0 || rows_per_strip == 0) return std::nullopt;
        std::vector<std::uint8_t> strip;
        try {
            strip.resize(std::size_t(strip_size));
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        const std::uint32_t strips = TIFFNumberOfStrips(tif);
        for (std::uint32_t s = 0; s < strips; ++s) {
            // Strips follow one another down the image, the last one cut to the rows left. With
            // height 10 and 4 rows a strip they start at 0, 4 and 8, and the third supplies 2
            // rows. A file without the tag gets libtiff's very large default, so strip 0 covers
            // the whole image. Strips starting below the image are ignored.
            const std::uint64_t y0 = std::uint64_t{s} * rows_per_strip;
            if (y0 >= height) break;
            const tmsize_t got = TIFFReadEncodedStrip(tif, s, strip.data(), strip_size);
            if (got < 0) return std::nullopt;
            const std::uint64_t rows = std::min<std::uint64_t>(rows_per_strip, height - y0);
            // Bounded by what was really decoded, so stale bytes of the previous strip in the
            // reused buffer are never copied.
            const std::uint64_t want = std::min<std::uint64_t>(rows * row, std::uint64_t(got));
            std::memcpy(out.data() + y0 * row, strip.data(), std::size_t(want));
        }
        return out;
    }
    std::uint32_t tile_w = 0;
    std::uint32_t tile_h = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_w);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_h);
    const tmsize_t tile_size = TIFFTileSize(tif);
    const tmsize_t tile_row = TIFFTileRowSize(tif);
    if (tile_w == 0 || tile_h == 0 || tile_size <= 0 || tile_row <= 0) return std::nullopt;
    std::vector<std::uint8_t> tile;
    try {
        tile.resize(std::size_t(tile_size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const std::uint64_t pixel_bits = std::uint64_t{channels} * bits;
    for (std::uint32_t ty = 0; ty < height; ty += tile_h) {
        for (std::uint32_t tx = 0; tx < width; tx += tile_w) {
            if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0) return std::nullopt;
            // Whole bytes only: tiles of packed samples start on a byte.
            if ((std::uint64_t{tx} * pixel_bits) % 8 != 0) return std::nullopt;
            // Tiles in the last column reach past the image edge, so the copy is cut to what is
            // left of the row. For 8-bit grey, width 100 and tiles 64 wide, the second column
            // starts at byte 64 and copies min(64, 36) = 36 bytes. Tiles in the bottom row are cut
            // by the ty + r test below.
            const std::uint64_t x_byte = std::uint64_t{tx} * pixel_bits / 8;
            const std::uint64_t copy = std::min<std::uint64_t>(std::uint64_t(tile_row), row - x_byte);
            for (std::uint32_t r = 0; r < tile_h && ty + r < height; ++r) {
                if (std::uint64_t{r} * std::uint64_t(tile_row) + copy > tile.size()) return std::nullopt;
                std::memcpy(out.data() + std::uint64_t{ty + r} * row + x_byte,
                            tile.data() + std::uint64_t{r} * std::uint64_t(tile_row), std::size_t(copy));
            }
            // Leaves before tx + tile_w would wrap past 32 bits, which would bring tx back below
            // the width and repeat the loop. The outer loop does the same for ty.
            if (tx > std::numeric_limits<std::uint32_t>::max() - tile_w) break;
        }
        if (ty > std::numeric_limits<std::uint32_t>::max() - tile_h) break;
    }
    return out;
}

// Tags of the first image as libtiff reports them. The initial 1 for channels and bits matches the
// TIFF defaults for those tags.
struct TiffShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t photometric = 0;
    std::uint16_t channels = 1;
    std::uint16_t bits = 1;
};

// Width, height and photometric must be present; samples per pixel and bits per sample fall back
// to their defaults. Zero sizes and unusual depths pass through, so callers check them.
std::optional<TiffShape> tiff_shape(TIFF* tif) {
    TiffShape shape;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &shape.width) != 1) return std::nullopt;
    if (TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &shape.height) != 1) return std::nullopt;
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &shape.photometric) != 1) return std::nullopt;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &shape.channels);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &shape.bits);
    return shape;
}

}  // namespace

// The stream sits behind a unique_ptr because libtiff holds its address: moving the decoder must
// not move the stream.
TiffDecoder::TiffDecoder(std::unique_ptr<detail::TiffStream> stream, tiff* handle)
    : stream_(std::move(stream)), tiff_(handle) {}
// The source's handle becomes null, so exactly one object closes the file.
TiffDecoder::TiffDecoder(TiffDecoder&& other) noexcept
    : stream_(std::move(other.stream_)), tiff_(std::exchange(other.tiff_, nullptr)) {}
TiffDecoder& TiffDecoder::operator=(TiffDecoder&& other) noexcept {
    if (this != &other) {
        // Close comes before the stream is replaced, as libtiff may still call back into the old
        // stream while closing.
        if (tiff_ != nullptr) TIFFClose(tiff_);
        stream_ = std::move(other.stream_);
        tiff_ = std::exchange(other.tiff_, nullptr);
    }
    return *this;
}
TiffDecoder::~TiffDecoder() {
    // Runs before the members are destroyed, so the stream is still alive during the close.
    if (tiff_ != nullptr) TIFFClose(tiff_);
}

std::optional<TiffDecoder> tiff_decoder(Bytes bytes) {
    if (!has_tiff_signature(bytes)) return std::nullopt;
    auto stream = std::make_unique<detail::TiffStream>();
    stream->bytes = bytes;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return std::nullopt;
    // Caps any single allocation libtiff makes, so sizes claimed in the tags cannot make it
    // request more than an image is allowed.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxImageBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(options, velmora_images_tiff_quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, velmora_images_tiff_quiet, nullptr);
    // The "m" in the mode turns memory mapping off, so libtiff gets its data through the read and
    // seek callbacks. The options are needed just for this call and are freed whether or not it
    // succeeds.
    TIFF* tif = TIFFClientOpenExt("velmora", "rm", static_cast<thandle_t>(stream.get()), velmora_images_tiff_read,
                                  velmora_images_tiff_write, velmora_images_tiff_seek, velmora_images_tiff_close,
                                  velmora_images_tiff_size, velmora_images_tiff_map, velmora_images_tiff_unmap, options);
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) return std::nullopt;
    return TiffDecoder(std::move(stream), tif);
}

std::optional<TiffPalette> palette_tiff(Bytes bytes) {
    const auto decoder = tiff_decoder(bytes);
    if (!decoder) return std::nullopt;
    TIFF* tif = decoder->handle();
    const auto shape = tiff_shape(tif);
    // The photometric tag must be found in the directory itself, not merely reported by libtiff,
    // because decode_palette_tiff rewrites that entry.
    if (!shape || !first_ifd_entry(bytes, TIFFTAG_PHOTOMETRIC) || shape->photometric != PHOTOMETRIC_PALETTE) {
        return std::nullopt;
    }
    if (shape->channels != 1) return std::nullopt;
    const std::uint16_t bits = shape->bits;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return std::nullopt;
    const std::uint64_t colours = std::uint64_t{1} << bits;
    const auto map = first_ifd_entry(bytes, TIFFTAG_COLORMAP);
    // The map holds all reds, then all greens, then all blues, so its stored count must be 3 *
    // 2^bits: 6 for 1 bit, 768 for 8. Checking it here backs the loop below, which reads 2^bits
    // values from each array.
    if (!map || map->type != TIFF_SHORT || map->count != 3 * colours) return std::nullopt;
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || red == nullptr || green == nullptr ||
        blue == nullptr) {
        return std::nullopt;
    }
    TiffPalette palette;
    palette.width = shape->width;
    palette.height = shape->height;
    palette.bits = static_cast<std::uint8_t>(bits);
    palette.colours.resize(colours);
    // The three arrays belong to the libtiff handle, so the colours are copied out before the
    // decoder is destroyed. Taking the high byte maps 65535 to 255 and 32768 to 128.
    for (std::size_t i = 0; i < colours; ++i) {
        palette.colours[i] = {static_cast<std::uint8_t>(red[i] >> 8), static_cast<std::uint8_t>(green[i] >> 8),
                              static_cast<std::uint8_t>(blue[i] >> 8)};
    }
    return palette;
}

std::optional<RgbaImage> decode_palette_tiff(Bytes bytes) {
    const auto palette = palette_tiff(bytes);
    if (!palette || bytes.size() < 4) return std::nullopt;
    // The palette indices are read as grey samples: the photometric entry is
    // rewritten to BlackIsZero in a copy, so that the decoder applies no
    // palette of its own.
    const auto photometric = first_ifd_entry(bytes, TIFFTAG_PHOTOMETRIC);
    if (!photometric || photometric->type != TIFF_SHORT || photometric->count != 1) return std::nullopt;
    const IfdLayout layout = ifd_layout(bytes);
    std::vector<std::uint8_t> copy;
    try {
        copy.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // The value field follows tag, type and count: 2 + 2 + 4 = 8 bytes in, or 2 + 2 + 8 = 12 for
    // BigTIFF. A single SHORT is stored in the field's first two bytes in either byte order, and
    // BlackIsZero is 1.
    const std::size_t value = photometric->at + (layout.big_tiff ? 12 : 8);
    copy[value] = layout.little ? 1 : 0;
    copy[value + 1] = layout.little ? 0 : 1;
    // The decoder refers to copy without owning it, so copy must be declared first and stay
    // unchanged while the decoder lives.
    const auto decoder = tiff_decoder(copy);
    if (!decoder) return std::nullopt;
    const auto shape = tiff_shape(decoder->handle());
    // The patched copy is opened afresh, so its shape is compared with the palette's before any
    // index is looked up: a different depth would let an index run past the colours.
    if (!shape || shape->channels != 1 || shape->bits != palette->bits || shape->width != palette->width ||
        shape->height != palette->height || !codecs::fits(shape->width, shape->height)) {
        return std::nullopt;
    }
    const auto samples = tiff_samples(decoder->handle(), shape->width, shape->height, 1, shape->bits);
    if (!samples) return std::nullopt;
    const std::uint64_t bits = palette->bits;
    const std::uint64_t row = (bits * shape->width + 7) / 8;
    if (row == 0 || samples->size() < row * shape->height) return std::nullopt;
    std::optional<RgbaImage> image = blank_image(shape->width, shape->height);
    if (!image) return std::nullopt;
    const std::uint64_t per_byte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    std::uint8_t* out = image->pixels.data();
    for (std::uint32_t y = 0; y < shape->height; ++y) {
        const std::uint8_t* in = samples->data() + y * row;
        for (std::uint32_t x = 0; x < shape->width; ++x) {
            const unsigned byte = in[x / per_byte];
            // Pixels fill each byte from the high bits down. At 2 bits, x = 5 lies in byte 5 / 4 =
            // 1 with shift 8 - 2 * (1 + 1) = 4, its second pair of bits. The mask keeps the index
            // below 2^bits, which is the size of the palette.
            const unsigned shift = unsigned(8 - bits * (x % per_byte + 1));
            const auto& colour = palette->colours[(byte >> shift) & mask];
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
            out[3] = 255;
            out += 4;
        }
    }
    return image;
}

// True does not promise that decode_cmyk_tiff will succeed: depth, sample format, ink set and the
// kind of alpha are not looked at here.
bool is_cmyk_tiff(Bytes bytes) {
    const auto decoder = tiff_decoder(bytes);
    if (!decoder) return false;
    const auto shape = tiff_shape(decoder->handle());
    return shape && shape->photometric == PHOTOMETRIC_SEPARATED && (shape->channels == 4 || shape->channels == 5);
}

std::optional<CmykRaster> decode_cmyk_tiff(Bytes bytes) {
    const auto decoder = tiff_decoder(bytes);
    if (!decoder) return std::nullopt;
    TIFF* tif = decoder->handle();
    const auto shape = tiff_shape(tif);
    if (!shape || shape->photometric != PHOTOMETRIC_SEPARATED) return std::nullopt;
    if (shape->channels != 4 && shape->channels != 5) return std::nullopt;
    if (shape->bits != 8 && shape->bits != 16) return std::nullopt;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (format != SAMPLEFORMAT_UINT) return std::nullopt;
    const bool alpha = shape->channels == 5;
    std::uint16_t ink_set = INKSET_CMYK;
    // A file without an InkSet tag is taken as CMYK; one that names another ink set is refused.
    if (TIFFGetField(tif, TIFFTAG_INKSET, &ink_set) == 1 && ink_set != INKSET_CMYK) return std::nullopt;
    if (alpha) {
        std::uint16_t count = 0;
        std::uint16_t* kinds = nullptr;
        if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) != 1 || count == 0 || kinds == nullptr ||
            kinds[0] != EXTRASAMPLE_UNASSALPHA) {
            return std::nullopt;
        }
    }
    const std::uint64_t pixels = std::uint64_t{shape->width} * shape->height;
    // Bounds the decoded size by division, so the products below cannot overflow; 5 channels of 16
    // bits make 10 bytes a pixel. Zero pixels are refused too.
    if (pixels == 0 || pixels > kMaxImageBytes / (std::uint64_t{shape->channels} * (shape->bits / 8))) {
        return std::nullopt;
    }
    const auto samples = tiff_samples(tif, shape->width, shape->height, shape->channels, shape->bits);
    if (!samples) return std::nullopt;
    const std::uint64_t count = pixels * shape->channels;
    // At 8 and 16 bits rows have no padding, so the size must match exactly. The lambda below
    // relies on this and does no bounds test.
    if (samples->size() != count * (shape->bits / 8)) return std::nullopt;
    CmykRaster raster;
    raster.width = shape->width;
    raster.height = shape->height;
    try {
        raster.cmyk.resize(pixels * 4);
        if (alpha) raster.alpha.emplace(pixels);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const auto sample = [&](std::uint64_t i) -> std::uint8_t {
        if (shape->bits == 8) return (*samples)[i];
        std::uint16_t v = 0;
        std::memcpy(&v, samples->data() + 2 * i, 2);
        // Scales 16 bits to 8, rounding to nearest: 128 gives 0, 129 gives 1, 32768 gives 128 and
        // 65535 gives 255. libtiff has already put the samples in the machine's byte order, and
        // memcpy avoids an unaligned read.
        return static_cast<std::uint8_t>((std::uint32_t{v} * 255 + 32767) / 65535);
    };
    bool opaque = true;
    for (std::uint64_t p = 0; p < pixels; ++p) {
        const std::uint64_t at = p * shape->channels;
        for (std::uint64_t c = 0; c < 4; ++c) raster.cmyk[p * 4 + c] = sample(at + c);
        if (alpha) {
            const std::uint8_t a = sample(at + 4);
            (*raster.alpha)[p] = a;
            opaque = opaque && a == 255;
        }
    }
    if (alpha && opaque) raster.alpha.reset();
    return raster;
}

namespace codecs {

// Reads two tags without decoding pixels or applying the size limits, so a size given here may
// still be refused by decode_tiff.
std::optional<PixelSize> tiff_size(Bytes bytes) {
    const auto decoder = tiff_decoder(bytes);
    if (!decoder) return std::nullopt;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (TIFFGetField(decoder->handle(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(decoder->handle(), TIFFTAG_IMAGELENGTH, &height) != 1) {
        return std::nullopt;
    }
    return PixelSize{width, height};
}

std::optional<RgbaImage> decode_tiff(Bytes bytes) {
    const auto decoder = tiff_decoder(bytes);
    if (!decoder) return std::nullopt;
    TIFF* tif = decoder->handle();
    char message[1024] = {};
    if (TIFFRGBAImageOK(tif, message) != 1) return std::nullopt;
    TIFFRGBAImage reader;
    // The 0 asks libtiff not to stop at a read error, so a damaged file can still give a partial
    // image. The message buffer has the 1024 bytes libtiff requires, and its text is dropped.
    if (TIFFRGBAImageBegin(&reader, tif, 0, message) != 1) return std::nullopt;
    const std::uint32_t width = reader.width;
    const std::uint32_t height = reader.height;
    std::optional<RgbaImage> image;
    if (fits(width, height)) image = blank_image(width, height);
    // Once the reader has begun it must be ended, so failures up to TIFFRGBAImageEnd are carried
    // in this flag instead of returning early.
    bool ok = false;
    if (image) {
        // libtiff's raster starts at the bottom left by default; this asks for rows from the top.
        reader.req_orientation = ORIENTATION_TOPLEFT;
        ok = TIFFRGBAImageGet(&reader, reinterpret_cast<std::uint32_t*>(image->pixels.data()), width, height) == 1;
    }
    const bool has_alpha = reader.alpha != 0;
    TIFFRGBAImageEnd(&reader);
    if (!ok) return std::nullopt;
    // Packed as A, B, G, R from the high byte down; libtiff hands alpha
    // premultiplied, which is undone.
    std::uint8_t* p = image->pixels.data();
    // Converts in place: the four bytes are read as one packed value before any is overwritten.
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i, p += 4) {
        std::uint32_t packed = 0;
        std::memcpy(&packed, p, 4);
        std::uint8_t r = static_cast<std::uint8_t>(TIFFGetR(packed));
        std::uint8_t g = static_cast<std::uint8_t>(TIFFGetG(packed));
        std::uint8_t b = static_cast<std::uint8_t>(TIFFGetB(packed));
        const std::uint8_t a = static_cast<std::uint8_t>(TIFFGetA(packed));
        if (has_alpha && a != 255) {
            const auto straight = [a](std::uint8_t v) -> std::uint8_t {
                // Divides by alpha with rounding: 64 at alpha 128 gives (64 * 255 + 64) / 128 =
                // 128. A colour value above its alpha would exceed 255 and is clamped, and alpha 0
                // gives 0 instead of dividing by zero.
                return a == 0 ? 0 : static_cast<std::uint8_t>(std::min<unsigned>((v * 255u + a / 2) / a, 255));
            };
            r = straight(r);
            g = straight(g);
            b = straight(b);
        }
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
    return image;
}

}  // namespace codecs

}  // namespace velmora_images
