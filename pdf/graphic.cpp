// Placed graphics on PDF pages: raster images (JPEG passed through, CMYK
// TIFF kept CMYK, others decoded), media posters' placeholders, and the ICC
// profile a raster file carries.
#include "pdf/graphic.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <fmt/format.h>
#include <zlib.h>

#include "doc/document/document.hpp"
#include "images/codecs.hpp"
#include "images/images.hpp"
#include "images/tiff.hpp"
#include "pdf/export.hpp"
#include "pdf/jpeg_encode.hpp"
#include "tovel-libs/pdf/syntax.hpp"

namespace velmora_pdf::export_ {

namespace {

using velmora_geom::Affine;

// Reads four bytes as a big-endian number; the caller must already know that all four lie in the
// buffer. The first three bytes are widened to 32 unsigned bits before the shift, so a top byte of
// 0x80 or more does not end up in the sign bit of an int. The bytes 00 00 01 02 give 258.
std::uint32_t graphic_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The zlib stream inflated, at most `limit` bytes; none when it is broken.
std::optional<std::vector<std::uint8_t>> graphic_inflate(std::span<const std::uint8_t> data, std::size_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[16384];
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    // A stream that is cut short ends the loop too: once no input is left and no progress is
    // possible, inflate returns Z_BUF_ERROR, and the result is none rather than half a profile.
    while (status == Z_OK) {
        z.next_out = buffer;
        z.avail_out = sizeof(buffer);
        status = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof(buffer) - z.avail_out));
        // Tested after the append, so `out` can pass the limit by up to one buffer before the loop
        // stops. The borrowed error status then overrides even a normal end of stream, so data
        // over the limit is refused, not cut.
        if (out.size() > limit) status = Z_MEM_ERROR;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

// 64 MiB: a bound on memory, since a few compressed bytes can inflate to a very large output.
constexpr std::size_t kMaxProfileBytes = 64u << 20;

// Walks the chunks that follow the 8-byte signature. A chunk is a 4-byte length, a 4-byte type,
// the data and a 4-byte checksum, so it takes 12 bytes besides its data; the checksum is not
// compared.
std::optional<std::vector<std::uint8_t>> png_icc(std::span<const std::uint8_t> b) {
    std::size_t at = 8;
    while (at + 12 <= b.size()) {
        const std::uint32_t length = graphic_be32(&b[at]);
        // The loop condition guarantees that the subtraction can't wrap, and the length read from
        // the file is compared before it is added to anything.
        if (length > b.size() - at - 12) return std::nullopt;
        const std::uint8_t* type = &b[at + 4];
        if (std::memcmp(type, "iCCP", 4) == 0) {
            const std::span<const std::uint8_t> chunk = b.subspan(at + 8, length);
            const auto name_end = std::find(chunk.begin(), chunk.end(), std::uint8_t{0});
            // The profile's name ends at the first zero byte and one byte for the compression
            // method follows it, hence the 2. For a name of two letters the zero is at 2 and the
            // zlib stream starts at 4.
            if (name_end == chunk.end() || name_end + 2 > chunk.end()) return std::nullopt;
            return graphic_inflate(chunk.subspan(static_cast<std::size_t>(name_end - chunk.begin()) + 2), kMaxProfileBytes);
        }
        // A PNG file keeps its profile ahead of the image data, so the search can end at the first
        // IDAT without walking the rest.
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return std::nullopt;
        at += 12 + length;
    }
    return std::nullopt;
}

// Steps from segment to segment after the two-byte start marker and gathers the pieces of a
// profile that was too long for one segment. The map is keyed by the sequence number, so pieces
// stored as 2, 1 are still joined as 1, 2; a repeated number replaces the earlier piece.
std::optional<std::vector<std::uint8_t>> jpeg_icc(std::span<const std::uint8_t> b) {
    std::map<std::uint8_t, std::vector<std::uint8_t>> parts;
    std::size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        const std::uint8_t marker = b[at + 1];
        // After a start of scan comes entropy-coded data, which can't be stepped over by segment
        // lengths.
        if (marker == 0xDA || marker == 0xD9) break;
        const std::size_t length = (std::size_t{b[at + 2]} << 8) | b[at + 3];
        // The length counts its own two bytes but not the marker, so less than 2 is malformed.
        // Leaving the loop keeps the pieces found so far.
        if (length < 2 || at + 2 + length > b.size()) break;
        // 16 is the least length that holds the length itself (2), the identifier with its closing
        // zero (12), the sequence number and the piece count (1 each). The profile data therefore
        // starts 18 bytes after the marker's first byte.
        if (marker == 0xE2 && length >= 16 && std::memcmp(&b[at + 4], "ICC_PROFILE\0", 12) == 0) {
            const std::uint8_t seq = b[at + 16];
            parts[seq].assign(b.begin() + static_cast<std::ptrdiff_t>(at + 18),
                              b.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        }
        at += 2 + length;
    }
    if (parts.empty()) return std::nullopt;
    std::vector<std::uint8_t> out;
    for (const auto& [seq, data] : parts) out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Looks for the profile in the file's first image directory; directories chained after it are not
// followed.
std::optional<std::vector<std::uint8_t>> tiff_icc(std::span<const std::uint8_t> b) {
    if (b.size() < 8) return std::nullopt;
    // Anything but 'I' is read as big-endian. A wrong choice does no harm, as the number 42 then
    // fails the test below.
    const bool le = b[0] == 'I';
    const auto u16 = [&](std::size_t p) -> std::uint32_t {
        return le ? (b[p] | (b[p + 1] << 8)) : ((b[p] << 8) | b[p + 1]);
    };
    const auto u32 = [&](std::size_t p) -> std::uint32_t {
        return le ? (b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (std::uint32_t{b[p + 3]} << 24)) : graphic_be32(&b[p]);
    };
    if (u16(2) != 42) return std::nullopt;
    const std::size_t ifd = u32(4);
    if (ifd + 2 > b.size()) return std::nullopt;
    const std::size_t count = u16(ifd);
    for (std::size_t i = 0; i < count; ++i) {
        // An entry is 12 bytes: tag (2), type (2), count (4), then the value or its offset (4).
        // Entry 0 of a directory at 8 thus starts at 10, entry 1 at 22.
        const std::size_t entry = ifd + 2 + i * 12;
        if (entry + 12 > b.size()) return std::nullopt;
        if (u16(entry) != 34675) continue;
        const std::size_t length = u32(entry + 4);
        // A value of up to four bytes sits in the entry itself; a longer one is found at an offset
        // from the start of the file. The count serves as a length in bytes.
        const std::size_t offset = length <= 4 ? entry + 8 : u32(entry + 8);
        // The offset is compared first, so the subtraction after it can't wrap.
        if (length == 0 || offset > b.size() || length > b.size() - offset) return std::nullopt;
        return std::vector<std::uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(offset),
                                         b.begin() + static_cast<std::ptrdiff_t>(offset + length));
    }
    return std::nullopt;
}

// The ICC data colour space (bytes 16–19): "RGB ", "GRAY", "CMYK".
std::string_view icc_space(const std::vector<std::uint8_t>& icc) {
    // The empty view equals none of the names the callers compare with, so a stub of a profile
    // counts as no match.
    if (icc.size() < 20) return {};
    // The view points into `icc` and must not outlive it.
    return std::string_view(reinterpret_cast<const char*>(icc.data()) + 16, 4);
}

}  // namespace

// The format is told from the content, not from a name or media type. The profile comes back as it
// was stored, so the callers here compare its colour space by `icc_space` before they attach it to
// pixels.
std::optional<std::vector<std::uint8_t>> embedded_icc(std::span<const std::uint8_t> bytes) {
    const auto format = velmora_images::codecs::guess(bytes);
    if (!format) return std::nullopt;
    switch (*format) {
        case velmora_images::codecs::Format::Png: return png_icc(bytes);
        case velmora_images::codecs::Format::Jpeg: return jpeg_icc(bytes);
        case velmora_images::codecs::Format::Tiff: return tiff_icc(bytes);
        default: return std::nullopt;
    }
}

// A placed video or sound: a dark box with a play mark, at the graphic's size.
void Exporter::media_placeholder(tovel_pdf::Surface& surface, const velmora_doc::item::Graphic& drawn) {
    const double w = drawn.size[0];
    const double h = drawn.size[1];
    const double s = std::isnan(h) ? w : std::min(w, h);
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    // Half the play mark's height. A box of 200 by 100 gives s = 100 and r = 18: the triangle runs
    // from x 89.2 to 118 and from y 32 to 68.
    const double r = 0.18 * s;
    const auto& c = drawn.xf.c;
    surface.push_transform(tovel_pdf::Transform::from_row(
        static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), static_cast<float>(c[3]),
        static_cast<float>(c[4]), static_cast<float>(c[5])));
    surface.set_stroke(std::nullopt);
    if (auto rect = tovel_pdf::PathBuilder::rect({0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)})) {
        // Gray under PDF/X-4, where RGB would break the CMYK output intent.
        const tovel_pdf::DeviceColor back = options.standard == Standard::PdfX4
                                                ? tovel_pdf::DeviceColor{tovel_pdf::Luma{48}}
                                                : tovel_pdf::DeviceColor{tovel_pdf::Rgb{48, 48, 52}};
        surface.set_fill(tovel_pdf::Fill{tovel_pdf::Color{back}, 1.0f, tovel_pdf::FillRule::NonZero});
        surface.draw_path(*rect);
    }
    tovel_pdf::PathBuilder tri;
    tri.move_to(static_cast<float>(cx - 0.6 * r), static_cast<float>(cy - r));
    tri.line_to(static_cast<float>(cx + r), static_cast<float>(cy));
    tri.line_to(static_cast<float>(cx - 0.6 * r), static_cast<float>(cy + r));
    tri.close();
    if (auto path = std::move(tri).finish()) {
        surface.set_fill(tovel_pdf::Fill{tovel_pdf::Color{tovel_pdf::DeviceColor{tovel_pdf::Luma{235}}}, 1.0f,
                                         tovel_pdf::FillRule::NonZero});
        surface.draw_path(*path);
    }
    surface.set_fill(std::nullopt);
    surface.pop();
}

// A raster image's bytes made ready to be written: passed through where the
// file allows it, else converted or decoded and encoded again; `note` says
// what was changed, as the export's warnings tell it.
std::optional<tovel_pdf::ImageData> Exporter::raster_image(const velmora_doc::Asset& asset,
                                                           const std::vector<std::uint8_t>& bytes,
                                                           std::optional<std::string>& note) {
    const bool x4 = options.standard == Standard::PdfX4;
    // PDF/A forbids the interpolation flag on images; it is left off here under every standard,
    // not just that one.
    const bool interp = interpolate && options.standard == Standard::None;
    const auto format = velmora_images::codecs::guess(bytes);
    std::optional<tovel_pdf::ImageData> image;
    // A CMYK JPEG can't pass through where CMYK is converted to RGB (PDF/A):
    // it is decoded and converted as a CMYK TIFF is.
    bool cmyk_jpeg = false;
    // A JPEG that doesn't decode whole is never passed on broken, nor one that
    // asks to be turned upright: what decoded is written again, upright.
    const bool damaged = velmora_images::jpeg_damaged(bytes);
    // Either case closes the pass-through branch below and asks for a new JPEG even when
    // `compress_images` is off.
    const bool reencoded = damaged || velmora_images::jpeg_turned(bytes);
    if (damaged) {
        note = std::string("the JPEG file is damaged (it does not decode whole): what decoded was written");
        warn(fmt::format("{}: {}", asset.name, *note));
    }
    if (format == velmora_images::codecs::Format::Jpeg && !reencoded) {
        image = tovel_pdf::jpeg_image(bytes, std::nullopt, interp);
        // Four components are known only after the file has been parsed, so the image is made
        // first and dropped again; `cmyk_jpeg` then sends the file down the decoding branch.
        cmyk_jpeg = image && cmyk_to_rgb && image->components == 4;
        if (cmyk_jpeg) image.reset();
    }
    if (format == velmora_images::codecs::Format::Jpeg && !cmyk_jpeg && !reencoded) {
        // Passed through. Under PDF/X-4 the file's own profile goes with it
        // when its colour space matches the JPEG's components, sRGB only with
        // three components; CMYK and gray JPEGs without one stay device colour.
        if (image && x4) {
            const std::optional<std::vector<std::uint8_t>> own = embedded_icc(bytes);
            const std::string_view space = own ? icc_space(*own) : std::string_view();
            const bool matches = (image->components == 3 && space == "RGB ") ||
                                 (image->components == 1 && space == "GRAY") ||
                                 (image->components == 4 && space == "CMYK");
            // A CMYK profile is not attached even when it matches: such an image stays device
            // CMYK, which the output intent describes. A three-component JPEG with a gray or CMYK
            // profile falls to sRGB below, and a gray one without a match gets no profile.
            if (own && matches && image->components != 4) {
                image->icc = own;
            } else if (image->components == 3) {
                image->icc = tovel_pdf::write::srgb_profile();
            }
        }
    } else {
        bool done = false;
        if (cmyk_jpeg || (cmyk_to_rgb && format == velmora_images::codecs::Format::Tiff &&
                          velmora_images::is_cmyk_tiff(bytes))) {
            note_converted();
        }
        if (cmyk_jpeg) {
            note = std::string("a CMYK JPEG was converted to RGB");
            warn(fmt::format("{}: {}", asset.name, *note));
        }
        // While CMYK is kept, a CMYK TIFF doesn't reach the JPEG step below, whatever
        // `compress_images` says: it is written as CMYK samples or, failing that, as lossless RGB.
        // With `cmyk_to_rgb` it is treated like other files.
        if (format == velmora_images::codecs::Format::Tiff && !cmyk_to_rgb && velmora_images::is_cmyk_tiff(bytes)) {
            image = cmyk_tiff(bytes, interp);
            if (!image) {
                note = std::string(
                    "converted to RGB (a CMYK TIFF that is planar, has premultiplied alpha, uses other inks or is over "
                    "256 MiB)");
                warn(fmt::format("{}: {}", asset.name, *note));
                image = lossless(bytes, interp, x4);
            }
            done = true;
        }
        if (!done && (options.compress_images || reencoded)) {
            if (auto decoded = velmora_images::decode_rgba(bytes)) {
                bool opaque = true;
                // The alpha values are bytes 3, 7, 11 and so on. JPEG has no alpha channel, so a
                // single value under 255 leaves `done` false and sends the image to `lossless`,
                // which keeps the transparency.
                for (std::size_t i = 3; i < decoded->pixels.size(); i += 4) opaque = opaque && decoded->pixels[i] == 255;
                if (opaque) {
                    std::vector<std::uint8_t> rgb;
                    rgb.reserve(decoded->pixels.size() / 4 * 3);
                    for (std::size_t i = 0; i + 3 < decoded->pixels.size(); i += 4) {
                        rgb.insert(rgb.end(), decoded->pixels.begin() + static_cast<std::ptrdiff_t>(i),
                                   decoded->pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
                    }
                    const std::vector<std::uint8_t> jpeg = encode_jpeg(rgb, decoded->width, decoded->height, 90);
                    // The encoder returns nothing for sizes it can't take, for example a side over
                    // 65500 pixels; the lossless path then takes over.
                    if (!jpeg.empty()) {
                        std::optional<std::vector<std::uint8_t>> icc;
                        if (x4) {
                            icc = embedded_icc(bytes);
                            // The pixels are RGB by now, so a gray or CMYK profile from the source
                            // file would describe the wrong components.
                            if (!icc || icc_space(*icc) != "RGB ") icc = tovel_pdf::write::srgb_profile();
                        }
                        image = tovel_pdf::jpeg_image(jpeg, icc, interp);
                        done = image.has_value();
                    }
                }
            }
        }
        // Reached with compression off, with transparency, or when decoding or encoding failed
        // above. It decodes from the file's bytes again.
        if (!done) image = lossless(bytes, interp, x4);
    }
    return image;
}

// Sorts the graphic by kind, and the order of the tests matters: media by its MIME type first,
// then PDF and SVG by their bytes, and whatever is left is taken for a raster image. Rasters pass
// two caches, one by asset id and one by a hash of the bytes, before `raster_image` does the
// costly work.
void Exporter::graphic(tovel_pdf::Surface& surface, const velmora_doc::item::Graphic& drawn) {
    const auto* found = document.assets.find(drawn.asset);
    if (found == nullptr) return;
    const velmora_doc::Asset& asset = **found;
    const std::vector<std::uint8_t>& bytes = *asset.bytes;
    const double w = drawn.size[0];
    const double h = drawn.size[1];
    const auto draw_at_size = [&](auto&& body) {
        // A zero or negative size is raised to 0.001, but NaN passes through std::max when it is
        // the first argument. The finite test catches it before a transform is pushed, so push and
        // pop stay paired.
        const float fw = static_cast<float>(std::max(w, 0.001));
        const float fh = static_cast<float>(std::max(h, 0.001));
        if (!std::isfinite(fw) || !std::isfinite(fh)) return;
        const auto& c = drawn.xf.c;
        surface.push_transform(tovel_pdf::Transform::from_row(
            static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), static_cast<float>(c[3]),
            static_cast<float>(c[4]), static_cast<float>(c[5])));
        body(fw, fh);
        surface.pop();
    };

    if (asset.mime.starts_with("video/") || asset.mime.starts_with("audio/")) {
        media_placeholder(surface, drawn);
        return;
    }

    // Placed PDF pages and SVG drawings.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "%PDF", 4) == 0) {
        draw_at_size([&](float fw, float fh) { placed_pdf(surface, asset, bytes, fw, fh); });
        return;
    }
    if (velmora_images::is_svg(bytes)) {
        // The graphic's own scale in its frame: an SVG drawn as an image is drawn for the size it prints at.
        const auto& c = drawn.xf.c;
        // The root of the determinant is the geometric mean of the two axis scales: 2 across and 8
        // down give 4. Rotation and mirroring don't change it.
        const double scale = std::sqrt(std::abs(c[0] * c[3] - c[1] * c[2]));
        draw_at_size([&](float fw, float fh) { placed_svg(surface, asset, bytes, fw, fh, scale); });
        return;
    }

    // Raster images.
    if (auto cached = image_cache.find(asset.id); cached != image_cache.end()) {
        // A null entry marks an asset that failed earlier. It is skipped without another warning.
        if (cached->second) draw_at_size([&](float fw, float fh) { surface.draw_image(cached->second, {0, 0, fw, fh}); });
        return;
    }
    // Hashing the content lets two assets with the same bytes share one converted image.
    const std::string key =
        tovel_pdf::syntax::hash_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (auto converted = conversions.find(key); converted != conversions.end()) {
        // The note was told under the first asset's name when the conversion ran; it is repeated
        // here for this one.
        if (converted->second.second) warn(fmt::format("{}: {}", asset.name, *converted->second.second));
        image_cache[asset.id] = converted->second.first;
        draw_at_size([&](float fw, float fh) { surface.draw_image(converted->second.first, {0, 0, fw, fh}); });
        return;
    }
    std::optional<std::string> note;
    std::optional<tovel_pdf::ImageData> image = raster_image(asset, bytes, note);
    if (!image) {
        if (!bytes.empty()) {
            warn(fmt::format("image `{}` could not be decoded and was skipped", asset.name));
        } else {
            warn(fmt::format("image `{}` is missing{} and was skipped", asset.name,
                             asset.link ? fmt::format(" ({})", *asset.link) : std::string()));
        }
        // Remembers the failure, so placing the same asset again costs no second attempt.
        image_cache[asset.id] = nullptr;
        return;
    }
    tovel_pdf::ImageRef shared = std::make_shared<const tovel_pdf::ImageData>(std::move(*image));
    // The note is stored even when empty, so that a later asset with equal bytes gets both the
    // image and its warning.
    conversions.emplace(key, std::pair{shared, note});
    image_cache[asset.id] = shared;
    draw_at_size([&](float fw, float fh) { surface.draw_image(shared, {0, 0, fw, fh}); });
}

// Decodes the file and splits the RGBA pixels into RGB samples and, if some pixel is not opaque, a
// separate alpha plane. Opaque images leave the plane empty.
std::optional<tovel_pdf::ImageData> Exporter::lossless(std::span<const std::uint8_t> bytes, bool interp, bool x4) {
    std::optional<velmora_images::RgbaImage> decoded = velmora_images::decode_rgba(bytes);
    if (!decoded) return std::nullopt;
    tovel_pdf::ImageData out;
    out.kind = tovel_pdf::ImageData::Kind::Samples;
    out.width = decoded->width;
    out.height = decoded->height;
    out.interpolate = interp;
    const std::size_t pixels = std::size_t{decoded->width} * decoded->height;
    // The loops below index by width and height, so a shorter buffer must be refused before they
    // run.
    if (decoded->pixels.size() < pixels * 4) return std::nullopt;
    // Gray files that have no colour stay gray; others are RGB.
    bool translucent = false;
    for (std::size_t i = 0; i < pixels; ++i) translucent = translucent || decoded->pixels[i * 4 + 3] != 255;
    out.components = 3;
    out.data.resize(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) std::memcpy(&out.data[i * 3], &decoded->pixels[i * 4], 3);
    if (translucent) {
        out.alpha.resize(pixels);
        for (std::size_t i = 0; i < pixels; ++i) out.alpha[i] = decoded->pixels[i * 4 + 3];
    }
    if (x4) {
        const std::optional<std::vector<std::uint8_t>> own = embedded_icc(bytes);
        // A source profile for another colour space no longer fits the decoded RGB samples, so
        // sRGB stands in for it.
        out.icc = own && icc_space(*own) == "RGB " ? *own : tovel_pdf::write::srgb_profile();
    }
    return out;
}

// Keeps the ink values as they were decoded. None makes `raster_image` fall back to RGB with a
// note.
std::optional<tovel_pdf::ImageData> Exporter::cmyk_tiff(std::span<const std::uint8_t> bytes, bool interp) {
    std::optional<velmora_images::CmykRaster> raster = velmora_images::decode_cmyk_tiff(bytes);
    if (!raster) return std::nullopt;
    const std::size_t pixels = std::size_t{raster->width} * raster->height;
    // Four bytes a pixel and one alpha byte: 2 by 3 pixels need exactly 24 and 6.
    if (raster->cmyk.size() != pixels * 4) return std::nullopt;
    if (raster->alpha && raster->alpha->size() != pixels) return std::nullopt;
    tovel_pdf::ImageData out;
    out.kind = tovel_pdf::ImageData::Kind::Samples;
    out.width = raster->width;
    out.height = raster->height;
    out.components = 4;
    out.data = std::move(raster->cmyk);
    if (raster->alpha) out.alpha = std::move(*raster->alpha);
    out.interpolate = interp;
    return out;
}

}  // namespace velmora_pdf::export_
