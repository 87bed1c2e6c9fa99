// PNG encoding of a rendered bitmap with libpng, row by row: each row is
// un-premultiplied into a buffer of its own as it is written.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <fmt/format.h>

#include "render/log.hpp"
#include "render/options.hpp"

namespace velmora_render {

namespace {

struct PngSink {
    std::vector<std::uint8_t>* bytes = nullptr;
    bool out_of_memory = false;
    char message[256] = {};
};

// libpng's callbacks are C: no exception may leave them, and an error
// returns through longjmp to the encoder below.
extern "C" void velmora_png_write(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        sink->bytes->insert(sink->bytes->end(), data, data + length);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        sink->out_of_memory = true;
        png_error(png, "out of memory");
    }
}

extern "C" void velmora_png_flush(png_structp) {}

extern "C" void velmora_png_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

extern "C" void velmora_png_warning(png_structp, png_const_charp) {}

// One row of straight RGBA from premultiplied pixels (missing ones are 0).
void straight_row(const std::vector<std::uint8_t>& pixels, std::size_t offset, std::size_t length, std::uint8_t* row) {
    const std::size_t available = offset < pixels.size() ? std::min(length, pixels.size() - offset) : 0;
    if (available > 0) std::memcpy(row, pixels.data() + offset, available);
    std::memset(row + available, 0, length - available);
    for (std::size_t i = 0; i + 3 < length; i += 4) {
        const unsigned a = row[i + 3];
        if (a == 0 || a == 255) continue;
        for (std::size_t c = 0; c < 3; ++c) {
            row[i + c] = static_cast<std::uint8_t>(std::min((row[i + c] * 255u + a / 2) / a, 255u));
        }
    }
}

// The encoder; kept free of objects with destructors, since an error leaves
// it by longjmp. Answers whether it succeeded.
bool encode_png(const Rendered& image, PngSink& sink, std::uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, velmora_png_error, velmora_png_warning);
    if (png == nullptr) {
        std::snprintf(sink.message, sizeof sink.message, "cannot start the encoder");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(sink.message, sizeof sink.message, "cannot start the encoder");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, velmora_png_write, velmora_png_flush);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t stride = std::size_t{4} * image.width;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        straight_row(image.pixels, std::size_t{y} * stride, stride, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<std::uint8_t> Rendered::to_png() const {
    // width × height always fits in 64 bits; four bytes a pixel may not.
    if (std::uint64_t{width} * height > std::numeric_limits<std::uint64_t>::max() / 4) {
        log::error(fmt::format("PNG encode: {}×{} image is too large", width, height));
        return {};
    }
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> row;
    try {
        row.resize(std::size_t{4} * width);
    } catch (const std::bad_alloc&) {
        log::error(fmt::format("PNG encode: {}", "out of memory"));
        return {};
    }
    PngSink sink;
    sink.bytes = &bytes;
    if (!encode_png(*this, sink, row.data())) {
        log::error(fmt::format("PNG encode: {}", sink.message));
        return {};
    }
    return bytes;
}

}  // namespace velmora_render
