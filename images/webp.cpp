// WebP decoding with libwebp: the first frame (through the demuxer, so that
// animated files decode too), placed on the canvas.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "images/codecs.hpp"

namespace velmora_images {

namespace {

// Deletes the demuxer when it goes out of scope.
struct WebPDemuxed {
    WebPDemuxer* demux = nullptr;
    // A copy would delete the same demuxer twice.
    WebPDemuxed(const WebPDemuxed&) = delete;
    WebPDemuxed& operator=(const WebPDemuxed&) = delete;
    explicit WebPDemuxed(Bytes bytes) {
        // The demuxer keeps pointing into these bytes, so they must outlive it. On unreadable data
        // demux stays null, which callers test and WebPDemuxDelete accepts.
        const WebPData data{bytes.data(), bytes.size()};
        demux = WebPDemux(&data);
    }
    ~WebPDemuxed() { WebPDemuxDelete(demux); }
};

}  // namespace

namespace codecs {

std::optional<PixelSize> webp_size(Bytes bytes) {
    WebPDemuxed file(bytes);
    if (file.demux == nullptr) return std::nullopt;
    // The canvas size, which may be larger than the first frame; decode_webp returns images of
    // this size too.
    return PixelSize{WebPDemuxGetI(file.demux, WEBP_FF_CANVAS_WIDTH), WebPDemuxGetI(file.demux, WEBP_FF_CANVAS_HEIGHT)};
}

std::optional<RgbaImage> decode_webp(Bytes bytes) {
    WebPDemuxed file(bytes);
    if (file.demux == nullptr) return std::nullopt;
    const std::uint32_t width = WebPDemuxGetI(file.demux, WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t height = WebPDemuxGetI(file.demux, WEBP_FF_CANVAS_HEIGHT);
    if (!fits(width, height)) return std::nullopt;
    WebPIterator frame;
    // Frames are numbered from 1; 0 would ask for the last one.
    if (!WebPDemuxGetFrame(file.demux, 1, &frame)) return std::nullopt;
    const int fw = frame.width;
    const int fh = frame.height;
    const int fx = frame.x_offset;
    const int fy = frame.y_offset;
    // Points into the input bytes, so it stays valid after the iterator is released.
    const WebPData fragment = frame.fragment;
    WebPDemuxReleaseIterator(&frame);
    // Summed in 64 bits so a large offset cannot wrap; the frame must lie wholly on the canvas.
    if (fw <= 0 || fh <= 0 || fx < 0 || fy < 0 || std::uint64_t(fx) + std::uint64_t(fw) > width ||
        std::uint64_t(fy) + std::uint64_t(fh) > height) {
        return std::nullopt;
    }
    std::optional<RgbaImage> image = blank_image(width, height);
    if (!image) return std::nullopt;
    const std::size_t stride = std::size_t{width} * 4;
    // Decoding straight into the canvas, with the canvas stride, leaves pixels outside the frame
    // as blank_image made them. On a 100 × 50 canvas a frame at (30, 5) starts at 5 * 400 + 120 =
    // 2120, leaving 17880 bytes.
    std::uint8_t* origin = image->pixels.data() + std::size_t(fy) * stride + std::size_t(fx) * 4;
    const std::size_t size = image->pixels.size() - (std::size_t(fy) * stride + std::size_t(fx) * 4);
    if (WebPDecodeRGBAInto(fragment.bytes, fragment.size, origin, size, static_cast<int>(stride)) == nullptr) {
        return std::nullopt;
    }
    return image;
}

}  // namespace codecs

}  // namespace velmora_images
