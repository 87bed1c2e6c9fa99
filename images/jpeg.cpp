// JPEG decoding with libjpeg-turbo. Errors leave the library by longjmp to
// the frame that set it up, which holds no objects with destructors.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <new>

#include "images/codecs.hpp"

namespace velmora_images {

namespace {

// Progressive files can make the decoder go over the whole image once per
// scan; no real file has anywhere near this many.
constexpr int kMostJpegScans = 1000;

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

extern "C" void velmora_images_jpeg_error(j_common_ptr cinfo) {
    auto* failure = reinterpret_cast<JpegFailure*>(cinfo->err);
    std::longjmp(failure->jump, 1);
}

extern "C" void velmora_images_jpeg_message(j_common_ptr, int) {}
extern "C" void velmora_images_jpeg_output(j_common_ptr) {}

extern "C" void velmora_images_jpeg_progress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMostJpegScans) velmora_images_jpeg_error(cinfo);
    }
}

void set_up_jpeg_errors(JpegFailure& failure) {
    jpeg_std_error(&failure.manager);
    failure.manager.error_exit = velmora_images_jpeg_error;
    failure.manager.emit_message = velmora_images_jpeg_message;
    failure.manager.output_message = velmora_images_jpeg_output;
}

bool read_jpeg_header(Bytes bytes, std::uint32_t& width, std::uint32_t& height) {
    jpeg_decompress_struct cinfo;
    JpegFailure failure;
    set_up_jpeg_errors(failure);
    cinfo.err = &failure.manager;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    width = cinfo.image_width;
    height = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

using JpegAllocate = std::uint8_t* (*)(void* context, std::uint32_t width, std::uint32_t height);

// Decodes into 4 bytes a pixel: RGBA for colour and grey files, the four
// stored samples for CMYK ones (`cmyk` set).
bool read_jpeg_pixels(Bytes bytes, JpegAllocate allocate, void* context, bool& cmyk) {
    jpeg_decompress_struct cinfo;
    JpegFailure failure;
    jpeg_progress_mgr progress;
    set_up_jpeg_errors(failure);
    cinfo.err = &failure.manager;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The decoder's own buffers (whole-image coefficients of progressive
    // files among them) stay within the image budget: libjpeg-turbo has no
    // backing store, so asking for more fails.
    cinfo.mem->max_memory_to_use = static_cast<long>(kMaxImageBytes);
    progress.progress_monitor = velmora_images_jpeg_progress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4) velmora_images_jpeg_error(reinterpret_cast<j_common_ptr>(&cinfo));
    std::uint8_t* pixels = allocate(context, cinfo.output_width, cinfo.output_height);
    if (pixels == nullptr) velmora_images_jpeg_error(reinterpret_cast<j_common_ptr>(&cinfo));
    const std::size_t stride = std::size_t{cinfo.output_width} * 4;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + std::size_t{cinfo.output_scanline} * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

struct JpegTarget {
    std::optional<RgbaImage> image;
};

std::uint8_t* allocate_jpeg_target(void* context, std::uint32_t width, std::uint32_t height) {
    auto* target = static_cast<JpegTarget*>(context);
    if (!codecs::fits(width, height)) return nullptr;
    target->image = blank_image(width, height);
    return target->image ? target->image->pixels.data() : nullptr;
}

}  // namespace

namespace codecs {

std::optional<PixelSize> jpeg_size(Bytes bytes) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!read_jpeg_header(bytes, width, height)) return std::nullopt;
    return PixelSize{width, height};
}

std::optional<RgbaImage> decode_jpeg(Bytes bytes) {
    JpegTarget target;
    bool cmyk = false;
    if (!read_jpeg_pixels(bytes, allocate_jpeg_target, &target, cmyk) || !target.image) return std::nullopt;
    if (cmyk) {
        // Stored inverted (the Adobe convention: 255 is no ink), so each
        // colour is its sample times the black sample.
        for (std::size_t i = 0; i + 3 < target.image->pixels.size(); i += 4) {
            std::uint8_t* p = target.image->pixels.data() + i;
            const unsigned k = p[3];
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * k + 127) / 255);
            p[3] = 255;
        }
    }
    return std::move(target.image);
}

}  // namespace codecs

}  // namespace velmora_images
