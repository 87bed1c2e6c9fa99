// GIF decoding with giflib: the first frame, placed on the logical screen,
// transparent around it and where its transparent colour index stands.
#include <gif_lib.h>

#include <cstring>
#include <new>

#include "images/codecs.hpp"

namespace velmora_images {

namespace {

// The bytes giflib reads from and how far it has got. `at` stays at or below the size, which the
// subtraction in the read callback relies on.
struct GifSource {
    Bytes bytes;
    std::size_t at = 0;
};

// giflib calls this for more data. At the end it hands over fewer bytes than asked for, down to 0,
// and giflib takes the short count as a read error.
extern "C" int velmora_images_gif_read(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    if (length <= 0) return 0;
    const std::size_t n = std::min<std::size_t>(std::size_t(length), source->bytes.size() - source->at);
    std::memcpy(out, source->bytes.data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

// Closes the file when it goes out of scope.
struct GifFile {
    // Null when giflib could not open the data, so callers test it first. The class cannot be
    // copied, because two copies would close the same file twice.
    GifFileType* file = nullptr;
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;
    // giflib keeps the pointer to `source` for later reads, so the source must outlive this
    // object; callers declare it first.
    explicit GifFile(GifSource& source) {
        int error = 0;
        file = DGifOpen(&source, velmora_images_gif_read, &error);
    }
    ~GifFile() {
        if (file != nullptr) {
            int error = 0;
            DGifCloseFile(file, &error);
        }
    }
};

}  // namespace

namespace codecs {

// Opening the file already reads the logical screen's size, so no frame is decoded.
std::optional<PixelSize> gif_size(Bytes bytes) {
    GifSource source{bytes};
    GifFile gif(source);
    if (gif.file == nullptr) return std::nullopt;
    return PixelSize{static_cast<std::uint32_t>(gif.file->SWidth), static_cast<std::uint32_t>(gif.file->SHeight)};
}

// Walks the records up to the first image, noting the transparent index on the way, then copies
// that frame's rows onto a blank screen. A failed read on the way gives no picture at all, not a
// partial one.
std::optional<RgbaImage> decode_gif(Bytes bytes) {
    GifSource source{bytes};
    GifFile gif(source);
    if (gif.file == nullptr) return std::nullopt;
    GifFileType* file = gif.file;
    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(file, &record) != GIF_OK) return std::nullopt;
        if (record == TERMINATE_RECORD_TYPE) return std::nullopt;  // no frame at all
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(file, &code, &block) != GIF_OK) return std::nullopt;
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
                GraphicsControlBlock control;
                // The block's first byte is its length and the data follows. The index becomes -1
                // when the block names no transparent colour, and no pixel matches that.
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                    transparent = control.TransparentColor;
                }
            }
            // The extension's remaining blocks must be read off before giflib can find the next
            // record.
            while (block != nullptr) {
                if (DGifGetExtensionNext(file, &block) != GIF_OK) return std::nullopt;
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) return std::nullopt;
        if (DGifGetImageDesc(file) != GIF_OK) return std::nullopt;
        break;
    }
    const GifImageDesc& frame = file->Image;
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0) return std::nullopt;
    // A screen side given as 0 falls back to the frame's.
    const std::uint32_t width = file->SWidth > 0 ? std::uint32_t(file->SWidth) : std::uint32_t(frame.Width);
    const std::uint32_t height = file->SHeight > 0 ? std::uint32_t(file->SHeight) : std::uint32_t(frame.Height);
    // The frame is checked apart from the screen: it may be larger, and it sets the line buffer's
    // size and the number of rows to decode.
    if (!fits(width, height) || !fits(std::uint32_t(frame.Width), std::uint32_t(frame.Height))) return std::nullopt;
    // The frame's own colour table goes before the shared one.
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : file->SColorMap;
    if (colours == nullptr || colours->Colors == nullptr) return std::nullopt;
    std::optional<RgbaImage> image = blank_image(width, height);
    std::vector<GifPixelType> line;
    try {
        line.resize(std::size_t(frame.Width));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!image) return std::nullopt;
    // Rows of an interlaced frame come in four passes.
    constexpr int kPassStart[4] = {0, 4, 2, 1};
    // With 10 rows the passes bring rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
    constexpr int kPassStep[4] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? kPassStart[pass] : 0;
        const int step = frame.Interlace ? kPassStep[pass] : 1;
        for (int row = start; row < frame.Height; row += step) {
            // Rows come from one compressed stream, so a row below the screen must still be
            // decoded before it is skipped.
            if (DGifGetLine(file, line.data(), frame.Width) != GIF_OK) return std::nullopt;
            const std::uint64_t y = std::uint64_t(frame.Top) + std::uint64_t(row);
            if (y >= height) continue;
            std::uint8_t* out = image->pixels.data() + y * width * 4;
            for (int column = 0; column < frame.Width; ++column) {
                const std::uint64_t x = std::uint64_t(frame.Left) + std::uint64_t(column);
                if (x >= width) break;
                const int index = line[std::size_t(column)];
                // Transparent pixels, and indices past the colour table, keep the blank image's
                // zero alpha.
                if (index == transparent || index >= colours->ColorCount) continue;
                const GifColorType& c = colours->Colors[index];
                std::uint8_t* p = out + x * 4;
                p[0] = c.Red;
                p[1] = c.Green;
                p[2] = c.Blue;
                p[3] = 255;
            }
        }
    }
    return image;
}

}  // namespace codecs

}  // namespace velmora_images
