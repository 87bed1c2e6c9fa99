// PNG decoding and encoding with libpng. libpng reports errors by longjmp,
// so the functions that call it hold no objects with destructors, and no
// exception ever leaves a callback.
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <new>

#include "images/codecs.hpp"

namespace velmora_images {

namespace {

// A read position over bytes that the caller keeps alive. `at` stays at or below `bytes.size()`,
// which the read callback's subtraction relies on.
struct PngSource {
    Bytes bytes;
    std::size_t at = 0;
};

// libpng asks for an exact count, so a request past the end fails as a whole instead of giving a
// short read. With 100 bytes, `at` = 96 and `length` = 8, only 4 remain and the decode ends in the
// error handler.
extern "C" void velmora_images_png_read(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->bytes.size() - source->at) png_error(png, "truncated");
    std::memcpy(out, source->bytes.data() + source->at, length);
    source->at += length;
}

// The message is dropped and control lands in the `setjmp` branch of the function that made `png`,
// which destroys the structs and answers false. A `png_error` call therefore doesn't return to the
// line after it.
extern "C" void velmora_images_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Without a handler of our own libpng would print warnings to stderr; here they are ignored and
// decoding goes on.
extern "C" void velmora_images_png_warning(png_structp, png_const_charp) {}

// Keeps libpng's own allocations (ancillary chunks, the decompression of
// text) within the image budget.
void limit_png_reader(png_structp png) {
    // This lifts libpng's default limit on each side to the largest the format allows, leaving the
    // decision on size to `codecs::fits`.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_cache_max(png, 1000);
    // 64 << 20 is 67,108,864 bytes, the most that one chunk may make libpng allocate.
    png_set_chunk_malloc_max(png, 64u << 20);
}

// Reads the header; answers the size, or false on an error.
bool read_png_header(PngSource& source, std::uint32_t& width, std::uint32_t& height) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, velmora_images_png_error, velmora_images_png_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // The jump target has to be set before the first call that can fail. The branch serves both a
    // failed info struct and later errors, hence the null check on `info` in the cleanup.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    limit_png_reader(png);
    png_set_read_fn(png, &source, velmora_images_png_read);
    // Stops in front of the first image data, so a file with damaged pixel data can still give its
    // size.
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The decoder proper: the caller allocates rows once the size is known,
// through `allocate`, which answers null when the image is too large.
using PngAllocate = std::uint8_t* (*)(void* context, std::uint32_t width, std::uint32_t height);

// `rows_storage` and the pixels belong to the caller, because a `longjmp` out of libpng would skip
// the destructor of a vector held in this frame. When this answers false, the caller's target may
// already hold a partly decoded image.
bool read_png_pixels(PngSource& source, PngAllocate allocate, void* context, png_bytep* rows_storage,
                     std::size_t rows_capacity) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, velmora_images_png_error, velmora_images_png_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    limit_png_reader(png);
    png_set_read_fn(png, &source, velmora_images_png_read);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colour = png_get_color_type(png, info);
    // Guards the writes to `rows_storage` below: the caller sized that array from a separate
    // reading of the header.
    if (height > rows_capacity) png_error(png, "too many rows");
    // Everything to 8-bit RGBA: palettes and low bit depths expanded,
    // transparency chunks made alpha, 16 bits scaled with rounding, grey
    // replicated, missing alpha filled with 255.
    png_set_expand(png);
    png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // The filler goes to pixels that still have no alpha; those with an alpha channel, or one made
    // from a transparency chunk, keep theirs.
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Has to follow the transformations above, as it makes the row size reported by libpng that of
    // the converted rows. A 1-bit grey row of 100 pixels takes 13 bytes in the file but 400 after
    // conversion.
    png_read_update_info(png, info);
    // Last check before libpng writes through the row pointers: each one has room for exactly 4 ×
    // width bytes.
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) png_error(png, "unexpected row size");
    std::uint8_t* pixels = allocate(context, width, height);
    if (pixels == nullptr) png_error(png, "too large");
    // All the row pointers are needed at once because an interlaced image goes over its rows in
    // several passes. At a width of 3, row 2 starts at byte 24.
    for (png_uint_32 y = 0; y < height; ++y) rows_storage[y] = pixels + std::size_t{y} * width * 4;
    png_read_image(png, rows_storage);
    // Reads on to the end chunk, so a file cut off after its pixel data fails as well.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct PngTarget {
    std::optional<RgbaImage> image;
};

// Called from `read_png_pixels` once the size is known. The image is stored in the caller's
// target, outside the frame that libpng's errors jump to, so it is still freed normally after a
// failure.
std::uint8_t* allocate_png_target(void* context, std::uint32_t width, std::uint32_t height) {
    auto* target = static_cast<PngTarget*>(context);
    if (!codecs::fits(width, height)) return nullptr;
    target->image = blank_image(width, height);
    return target->image ? target->image->pixels.data() : nullptr;
}

// Borrows the output vector of the encoding function, which discards the partial bytes when
// writing fails.
struct PngSink {
    std::vector<std::uint8_t>* bytes = nullptr;
};

extern "C" void velmora_images_png_write(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    // The failure is noted here and raised after the catch block has ended: a `longjmp` from
    // inside the handler would skip the clean-up of the caught exception.
    bool failed = false;
    try {
        sink->bytes->insert(sink->bytes->end(), data, data + length);
    } catch (...) {
        failed = true;
    }
    if (failed) png_error(png, "out of memory");
}

// The bytes are already in the vector, so there is nothing to flush. A null function would make
// libpng use its stdio flush, which takes the io pointer for a `FILE`.
extern "C" void velmora_images_png_flush(png_structp) {}

// `row` is scratch space of 4 × `width` bytes, owned by the caller and filled anew by `row_fn` for
// each row, from the top down.
bool write_png_rows(PngSink& sink, std::uint32_t width, std::uint32_t height, detail::RowFn row_fn, void* context,
                    std::uint8_t* row) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, velmora_images_png_error, velmora_images_png_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &sink, velmora_images_png_write, velmora_images_png_flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y) {
        row_fn(context, y, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The colours of an image as palette entries, or none past 256 of them.
struct PngPalette {
    std::vector<std::uint32_t> colours;  // RGBA bytes packed, in the order first met
    std::vector<std::uint8_t> indices;   // one a pixel
};

// Red is in the low byte whatever the machine's byte order: {1, 2, 3, 255} gives 0xFF030201.
// Widening before the shift keeps alpha out of an `int`'s sign bit.
std::uint32_t png_packed(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Looks each pixel up in an open-addressed hash table whose slots hold indices into `out.colours`.
// At most 256 of the 4096 slots are ever filled, so probing always meets a match or a free slot.
// On false, `out` is left partly filled.
bool png_palette_of(const RgbaImage& image, PngPalette& out) {
    const std::size_t count = std::size_t{image.width} * image.height;
    out.indices.resize(count);
    // The colours met so far, by a hash of their bytes; pixels mostly repeat the one before.
    std::array<std::int16_t, 4096> slots;
    // -1 marks a free slot; used ones hold 0 to 255.
    slots.fill(-1);
    std::uint32_t last = 0;
    std::uint8_t last_index = 0;
    // Zero is also a real pixel value (transparent black), so `last` can't be trusted until one
    // pixel has been looked up.
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t c = png_packed(image.pixels.data() + 4 * i);
        if (any && c == last) {
            out.indices[i] = last_index;
            continue;
        }
        // The product wraps at 32 bits and its top 12 bits give a slot from 0 to 4095; `c` = 1
        // lands in slot 2531.
        std::size_t slot = (c * 2654435761u) >> 20;
        while (slots[slot] >= 0 && out.colours[static_cast<std::size_t>(slots[slot])] != c) slot = (slot + 1) % slots.size();
        if (slots[slot] < 0) {
            // Exactly 256 colours still pass; the 257th distinct one ends the search.
            if (out.colours.size() == 256) return false;
            slots[slot] = static_cast<std::int16_t>(out.colours.size());
            out.colours.push_back(c);
        }
        last = c;
        last_index = static_cast<std::uint8_t>(slots[slot]);
        any = true;
        out.indices[i] = last_index;
    }
    return true;
}

// Stops at the first pixel that one grey byte can't stand for: {90, 90, 90, 255} passes, {90, 90,
// 90, 254} does not.
bool png_opaque_grey(const RgbaImage& image) {
    const std::size_t bytes = std::size_t{image.width} * image.height * 4;
    for (std::size_t i = 0; i < bytes; i += 4) {
        const std::uint8_t* p = image.pixels.data() + i;
        if (p[3] != 255 || p[0] != p[1] || p[1] != p[2]) return false;
    }
    return true;
}

// Writes `height` rows of `row_bytes` bytes from `data` in the form that
// `colour_type` names, with the palette and its alphas for a palette image.
bool write_png_form(PngSink& sink, std::uint32_t width, std::uint32_t height, int colour_type, const std::uint8_t* data,
                    std::size_t row_bytes, const png_color* palette, int palette_size, const png_byte* alphas,
                    int alpha_count) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, velmora_images_png_error, velmora_images_png_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &sink, velmora_images_png_write, velmora_images_png_flush);
    // The depth is 8 bits for each form, so a grey sample or a palette index takes one byte.
    png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette and its alphas must be set before `png_write_info`, which writes them ahead of
    // the image data.
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, palette_size);
        if (alpha_count > 0) png_set_tRNS(png, info, alphas, alpha_count, nullptr);
    }
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, data + std::size_t{y} * row_bytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// Tries grey first, then the palette, then RGBA. A form that fits but can't be written gives an
// empty result instead of falling through, so partial bytes in `bytes` are not returned or added
// to.
std::vector<std::uint8_t> encode_png_lossless_small(const RgbaImage& image) {
    const std::size_t count = std::size_t{image.width} * image.height;
    // The width limit keeps 4 × width within 31 bits. The size check lets the helpers index
    // `pixels` by width and height without further bounds checks.
    if (image.width == 0 || image.height == 0 || image.width > 0x7fffffffu / 4 || image.pixels.size() != 4 * count)
        return {};
    std::vector<std::uint8_t> bytes;
    PngSink sink{&bytes};
    // Covers the buffers made here and in `png_palette_of`; growth of the output is caught in the
    // write callback.
    try {
        if (png_opaque_grey(image)) {
            std::vector<std::uint8_t> grey(count);
            for (std::size_t i = 0; i < count; ++i) grey[i] = image.pixels[4 * i];
            if (!write_png_form(sink, image.width, image.height, PNG_COLOR_TYPE_GRAY, grey.data(), image.width, nullptr,
                                0, nullptr, 0))
                return {};
            return bytes;
        }
        PngPalette palette;
        if (png_palette_of(image, palette)) {
            std::array<png_color, 256> colours{};
            std::array<png_byte, 256> alphas{};
            int alpha_count = 0;
            for (std::size_t i = 0; i < palette.colours.size(); ++i) {
                const std::uint32_t c = palette.colours[i];
                // Undoes `png_packed`, each cast keeping the low byte: 0x80030201 gives red 1,
                // green 2, blue 3 and, below, alpha 128.
                colours[i] = {static_cast<png_byte>(c), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c >> 16)};
                alphas[i] = static_cast<png_byte>(c >> 24);
                // Entries beyond the count are read as opaque. Alphas of 255, 128, 255, 255 give a
                // count of 2, and a fully opaque palette gives 0, which writes no transparency
                // chunk.
                if (alphas[i] != 255) alpha_count = static_cast<int>(i) + 1;  // trailing opaque entries left out
            }
            if (!write_png_form(sink, image.width, image.height, PNG_COLOR_TYPE_PALETTE, palette.indices.data(),
                                image.width, colours.data(), static_cast<int>(palette.colours.size()), alphas.data(),
                                alpha_count))
                return {};
            return bytes;
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
    return encode_png(image);
}

namespace codecs {

std::optional<PixelSize> png_size(Bytes bytes) {
    PngSource source{bytes};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!read_png_header(source, width, height)) return std::nullopt;
    return PixelSize{width, height};
}

// Parses the header twice: the first pass gives the height, so that the row pointers can be
// allocated outside the libpng frame, and the second starts again from byte 0 and decodes.
std::optional<RgbaImage> decode_png(Bytes bytes) {
    const auto size = png_size(bytes);
    // An oversized header is turned away before the row array is allocated.
    if (!size || !fits(size->width, size->height)) return std::nullopt;
    std::vector<png_bytep> rows;
    try {
        rows.resize(size->height);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    PngSource source{bytes};
    PngTarget target;
    if (!read_png_pixels(source, allocate_png_target, &target, rows.data(), rows.size())) return std::nullopt;
    return std::move(target.image);
}

}  // namespace codecs

namespace detail {

std::vector<std::uint8_t> encode_png_rows(std::uint32_t width, std::uint32_t height, RowFn row_fn, void* context) {
    // PNG allows neither a zero side nor one above 0x7fffffff; dividing by 4 also keeps the bytes
    // of an RGBA row within that bound.
    if (width == 0 || height == 0 || width > 0x7fffffffu / 4 || height > 0x7fffffffu) return {};
    std::vector<std::uint8_t> bytes;
    // Held here and passed down as a bare pointer, since `write_png_rows` may be left by
    // `longjmp`.
    std::vector<std::uint8_t> row;
    try {
        row.resize(std::size_t{4} * width);
    } catch (const std::bad_alloc&) {
        return {};
    }
    PngSink sink{&bytes};
    if (!write_png_rows(sink, width, height, row_fn, context, row.data())) return {};
    return bytes;
}

}  // namespace detail

}  // namespace velmora_images
