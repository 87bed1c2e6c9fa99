// Placed graphics as pictures: each asset made a media file once per export,
// cropped to its frame where DrawingML can express the crop.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "images/images.hpp"
#include "images/svg_process.hpp"
#include "pptx/slide.hpp"

namespace velmora_pptx::slide {
namespace {

using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Rect;

// Writes placed graphics as p:pic elements and tells which items hold something a slide can't show
// as objects. picture() asks media_for() for the asset's media file, which is made on first use
// and remembered for the whole export, even when the asset proved unusable. PNG, JPEG and GIF
// bytes are passed on unchanged, SVG is stored beside a rendered PNG, and other decodable formats
// become PNG. Without a medium only the frame is drawn; otherwise the image is cropped to its
// frame, or placed whole when its transform rules out a crop. Relationships belong to the current
// slide, while media are shared by all slides.
bool pptx_own_raster(const velmora_doc::Document& doc, const Item& item) {
    const auto& fx = *item.effects;
    if (fx.gradient_feather.on || fx.inner_glow.on || fx.bevel.on || fx.satin.on || fx.directional_feather.on) {
        return true;
    }
    if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item.content)) {
        if (frame->options.path) return true;
    }
    if (const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item.content)) {
        if (const auto* asset = doc.assets.find(graphic->asset)) {
            const std::string& mime = (*asset)->mime;
            if (mime == "application/pdf" || mime.find("postscript") != std::string::npos ||
                mime.find("illustrator") != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// The visitor can't end the walk, so `found` merely spares the remaining items the test. item()
// uses the answer only to warn; the item is still written.
bool needs_raster(const velmora_doc::Document& doc, const Item& item) {
    bool found = false;
    item.walk([&](const Item& each) {
        if (!found && pptx_own_raster(doc, each)) found = true;
    });
    return found;
}

std::optional<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                    std::uint32_t height) {
    std::uint64_t row = 0;
    std::uint64_t total = 0;
    // The width in bytes can't overflow 64 bits, but its product with the height can, and a
    // wrapped total would let a short buffer pass. A 3 × 2 image needs 24 bytes; a longer buffer
    // is accepted and its tail ignored.
    if (__builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{4}, &row) ||
        __builtin_mul_overflow(row, std::uint64_t{height}, &total) || rgba.size() < total) {
        return std::nullopt;
    }
    // The encoder fetches the image row by row through this callback. The size test above is what
    // keeps the copy within the buffer.
    std::vector<std::uint8_t> png = velmora_images::encode_png(width, height, [&](std::uint32_t y, std::uint8_t* out) {
        std::memcpy(out, rgba.data() + y * row, row);
    });
    // An empty result from the encoder is its failure signal, and becomes an empty optional for
    // the callers.
    if (png.empty()) return std::nullopt;
    return png;
}

void unpremultiply(std::span<std::uint8_t> rgba) {
    for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
        const unsigned alpha = rgba[i + 3];
        // Alpha 0 would divide by zero, and at 255 both forms are identical.
        if (alpha == 0 || alpha == 255) continue;
        for (std::size_t k = 0; k < 3; ++k) {
            // Adding half of alpha rounds to nearest: a channel of 64 at alpha 128 gives (16320 +
            // 64) / 128 = 128. The cap is for channels larger than their alpha, such as 200 at
            // 100, which would come to 510 and wrap in a byte.
            rgba[i + k] = static_cast<std::uint8_t>(std::min(255u, (rgba[i + k] * 255u + alpha / 2) / alpha));
        }
    }
}

// The result refers to an entry of media_by_asset, which stays valid when other assets are added.
// An empty optional is cached too, so an unusable asset is tried and warned about once, however
// often it is placed. An id that the document doesn't know gives an empty entry without a warning.
const std::optional<std::pair<std::string, std::optional<std::string>>>& Exporter::media_for(
    velmora_doc::ids::AssetId id) {
    if (const auto found = media_by_asset.find(id); found != media_by_asset.end()) return found->second;
    std::optional<std::pair<std::string, std::optional<std::string>>> made;
    const auto* shared = doc.assets.find(id);
    if (shared != nullptr) {
        const velmora_doc::Asset& asset = **shared;
        const std::span<const std::uint8_t> bytes(asset.bytes->data(), asset.bytes->size());
        const auto add = [this](std::string_view ext, std::vector<std::uint8_t> data) {
            // The number follows the count of media already held, so the first file is image1.
            // Entries must not be removed from `media` during the export, or names would repeat.
            std::string name = fmt::format("image{}.{}", media.size() + 1, ext);
            media.push_back({name, std::move(data)});
            return name;
        };
        const auto unreadable = [&] { warn(fmt::format("`{}` could not be read; left out", asset.name)); };
        if (bytes.empty()) {
            warn(fmt::format("`{}` is missing (linked file not found); left out", asset.name));
        } else {
            // The format is determined from the bytes themselves, not from the mime type stored
            // with the asset, which is what pptx_own_raster reads.
            const std::string_view type = velmora_images::mime(bytes);
            if (type == "image/png" || type == "image/jpeg" || type == "image/gif") {
                // Dropping the six characters of "image/" leaves the extension: "image/jpeg" gives
                // "jpeg".
                made.emplace(add(type.substr(6), {bytes.begin(), bytes.end()}), std::nullopt);
            } else if (type == "image/svg+xml") {
                auto pixels = velmora_images::render_svg(bytes, 2048);
                std::optional<std::vector<std::uint8_t>> png;
                if (pixels) {
                    // PNG stores straight alpha, so the premultiplied render has to be converted
                    // first or half-transparent edges would come out too dark.
                    unpremultiply(pixels->pixels);
                    png = encode_png(pixels->pixels, pixels->width, pixels->height);
                }
                if (png) {
                    // Two separate statements fix the numbering, PNG before SVG; as arguments of
                    // one call they could be evaluated in either order.
                    std::string first = add("png", std::move(*png));
                    std::string second = add("svg", {bytes.begin(), bytes.end()});
                    made.emplace(std::move(first), std::move(second));
                } else {
                    unreadable();
                }
            } else if (type == "application/pdf" || type == "application/octet-stream") {
                warn(fmt::format("`{}` (PDF, EPS or an unknown format) can't be placed in PowerPoint; rasterise it "
                                 "(Object Export Options) to include it",
                                 asset.name));
            } else {
                const auto rgba = velmora_images::decode_rgba(bytes);
                std::optional<std::vector<std::uint8_t>> png;
                if (rgba) png = encode_png(rgba->pixels, rgba->width, rgba->height);
                if (png) {
                    made.emplace(add("png", std::move(*png)), std::nullopt);
                } else {
                    unreadable();
                }
            }
        }
    }
    return media_by_asset.emplace(id, std::move(made)).first->second;
}

void Exporter::picture(const Item& it, const velmora_doc::item::Graphic& frame_graphic, const Affine& transform,
                       double opacity) {
    // A copy, because an item with media may swap in another graphic below, and the caller's
    // graphic must stay as it is.
    velmora_doc::item::Graphic graphic = frame_graphic;
    if (it.media) {
        const auto drawn = it.drawn_graphic([this](velmora_doc::ids::AssetId id)
                                                -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
            const auto* asset = doc.assets.find(id);
            if (asset == nullptr) return std::nullopt;
            return (*asset)->pixels;
        });
        if (drawn) graphic = *drawn;
    }
    const auto medium = media_for(graphic.asset);
    if (!medium) {
        // The frame is still drawn with its fill, stroke and effects, so a missing image doesn't
        // take its frame with it.
        shape(it, transform, std::nullopt, opacity);
        return;
    }
    const auto& m = graphic.xf.c;
    // The image's box in the frame's own coordinates, the same space as the path bounds, so the
    // two can be compared directly for the crop.
    const Rect image = graphic.xf.transform_rect_bbox({0.0, 0.0, graphic.size[0], graphic.size[1]});
    const Rect frame = it.path.bounds().value_or(Rect{});
    const bool closed = !it.path.subpaths.empty() &&
                        std::all_of(it.path.subpaths.begin(), it.path.subpaths.end(),
                                    [](const auto& s) { return s.closed; });
    std::string source;
    std::string placed;
    std::string outline;
    std::string stroke;
    // A crop only works on an upright, unmirrored image: the off-diagonal terms must vanish,
    // within rounding, and both scales be positive. The size tests protect the divisions below.
    if (std::abs(m[1]) < 1e-9 && std::abs(m[2]) < 1e-9 && m[0] > 0 && m[3] > 0 && image.width() > 0 &&
        image.height() > 0) {
        // Each value is the part of the image cut off at that side. For an image from 0 to 200 in
        // a frame from 50 to 150, l and r are both 25000. Where the frame reaches beyond the image
        // the value is negative, which leaves a margin instead of cutting.
        source = fmt::format("<a:srcRect l=\"{}\" t=\"{}\" r=\"{}\" b=\"{}\"/>",
                             pct((frame.x0 - image.x0) / image.width()), pct((frame.y0 - image.y0) / image.height()),
                             pct((image.x1 - frame.x1) / image.width()), pct((image.y1 - frame.y1) / image.height()));
        const Geometry geo = geometry(it, page_xf * transform);
        placed = geo.box.xml();
        outline = geo.xml;
        stroke = line(*it.stroke, opacity);
    } else {
        warn("images rotated, skewed or flipped inside their frames are not cropped to the frame");
        // The frame is written before the picture and so lies behind it. It carries the stroke,
        // which is why the picture itself gets no line in this branch.
        shape(it, transform, std::nullopt, opacity);
        const Affine whole = page_xf * transform * graphic.xf;
        const Rect natural{0.0, 0.0, graphic.size[0], graphic.size[1]};
        XfrmBox box;
        if (const auto boxed = box_of(natural, whole)) {
            box = boxed->box;
        } else {
            // box_of gives nothing for a sheared transform; the image is then stretched over the
            // upright bounding box of its sheared outline.
            const Rect b = whole.transform_rect_bbox(natural);
            box = {b.x0, b.y0, b.x1, b.y1, 0.0, false, false};
        }
        placed = box.xml();
        outline = "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
        stroke = "<a:ln><a:noFill/></a:ln>";
    }
    const std::string embed = rel(fmt::format("../media/{}", medium->first));
    std::string svg;
    // The blip embeds the PNG, and this extension points to the SVG, so programs that don't know
    // the extension still show the PNG. The doubled braces are fmt's escape for literal ones.
    if (medium->second) {
        const std::string second = rel(fmt::format("../media/{}", *medium->second));
        svg = fmt::format(
            "<a:extLst><a:ext uri=\"{{96DAC541-7B7A-43D3-8B79-37D633B846F1}}\"><asvg:svgBlip "
            "xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" r:embed=\"{}\"/></a:ext>"
            "</a:extLst>",
            second);
    }
    std::string alpha;
    // Image pixels take no colour alpha, so the opacity goes in as an effect on the blip: 0.5 is
    // written as 50000. The threshold is the one srgb() uses.
    if (opacity < 0.999) alpha = fmt::format("<a:alphaModFix amt=\"{}\"/>", pct(opacity));
    const std::string paint = fill(*it.fill, closed, opacity);
    const std::string fx = effects(it, opacity);
    const std::uint32_t id = take_id();
    std::string descr;
    if (!it.alt_text.empty()) descr = fmt::format(" descr=\"{}\"", xml::esc(it.alt_text));
    // The p:cNvPr tag is left open here and closed by cnvpr_end(), which adds the item's link if
    // it has one. `source` is empty for an uncropped image and otherwise has to stand between the
    // blip and the stretch.
    xml += fmt::format(
        "<p:pic><p:nvPicPr><p:cNvPr id=\"{}\" name=\"{}\"{}{}<p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/>"
        "</p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"{}\">{}{}</a:blip>{}<a:stretch><a:fillRect/>"
        "</a:stretch></p:blipFill><p:spPr>{}{}{}{}{}</p:spPr></p:pic>",
        id, xml::esc(name_of(it, id)), descr, cnvpr_end(it), embed, alpha, svg, source, placed, outline, paint, stroke, fx);
}

}  // namespace velmora_pptx::slide
