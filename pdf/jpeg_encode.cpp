/*
 * Compresses RGB rows into a JPEG in memory with libjpeg. The library's fatal errors arrive
 * through a callback that must not return, so it jumps back into the encoder, which frees
 * everything and returns an empty result; warnings are silenced.
 */
#include "pdf/jpeg_encode.hpp"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace velmora_pdf::export_ {

namespace {

struct JpegEncodeError {
    // Must stay the first member: the callback casts the library's pointer to it back to the whole
    // struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

extern "C" void jpeg_encode_fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegEncodeError*>(info->err)->jump, 1);
}

extern "C" void jpeg_encode_quiet(j_common_ptr, int) {}

}  // namespace

std::vector<std::uint8_t> encode_jpeg(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                                      int quality) {
    if (width == 0 || height == 0 || width > 65500 || height > 65500 ||
        rgb.size() != std::size_t{width} * height * 3) {
        return {};
    }
    jpeg_compress_struct info{};
    JpegEncodeError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_encode_fail;
    error.manager.emit_message = jpeg_encode_quiet;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Set before the first library call that can fail. The C++ vector is created only after
    // compression has finished, so the jump skips no destructor.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + std::size_t{info.next_scanline} * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

}  // namespace velmora_pdf::export_
