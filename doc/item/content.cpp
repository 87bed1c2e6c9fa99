// Fitting placed graphics, the graphic drawn for a frame and media types.
#include "doc/item/content.hpp"

#include <algorithm>
#include <cmath>

#include "doc/item/item.hpp"

namespace velmora_doc::item {

namespace {

// Folds only A to Z, whatever the locale; other bytes must match exactly. The sizes are compared
// first because std::equal reads as many characters from `b` as `a` has.
bool same_ascii_letters(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

// Returns the transform from the graphic's own coordinates to the frame's. None means there is
// nothing to apply: no rule, an empty graphic or area, or a result that is not finite.
std::optional<velmora_geom::Affine> Graphic::fitted(const velmora_geom::Rect& frame, Fitting rule) const {
    const double w = size[0];
    const double h = size[1];
    // Written as negations so that NaN is rejected along with zero and negative sizes.
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    const double top = crop[0], left = crop[1], bottom = crop[2], right = crop[3];
    // Positive crops enlarge the area beyond the frame: x from 0 to 100 with 10 cropped left and
    // right gives an area from -10, 120 wide.
    const velmora_geom::Point origin{frame.x0 - left, frame.y0 - top};
    const double area_w = frame.x1 - frame.x0 + left + right;
    const double area_h = frame.y1 - frame.y0 + top + bottom;
    if (!(area_w > 0) || !(area_h > 0)) return std::nullopt;

    static constexpr double kAlignFactor[3] = {0.0, 0.5, 1.0};
    // `fit_align` numbers a 3 by 3 grid row by row: 0 is top left, 4 the centre, 8 bottom right.
    // So 5 gives ax = 1 and ay = 0.5.
    const double ax = kAlignFactor[fit_align % 3];
    const double ay = kAlignFactor[std::min(fit_align / 3, 2)];
    const double sx = area_w / w;
    const double sy = area_h / h;
    auto uniform = [&](double s) {
        return velmora_geom::Affine::from_coeffs(s, 0, 0, s, origin.x + ax * (area_w - w * s),
                                                 origin.y + ay * (area_h - h * s));
    };

    velmora_geom::Affine result;
    switch (rule) {
        case Fitting::None: return std::nullopt;
        // A 200 by 100 graphic in a 100 by 100 area has sx = 0.5 and sy = 1. Filling uses 1 and,
        // centred, overhangs by 50 on each side; fitting uses 0.5 and leaves 25 above and below.
        case Fitting::FillProportionally: result = uniform(std::fmax(sx, sy)); break;
        case Fitting::FitProportionally: result = uniform(std::fmin(sx, sy)); break;
        case Fitting::FitContentToFrame:
            result = velmora_geom::Affine::from_coeffs(sx, 0, 0, sy, origin.x, origin.y);
            break;
        // Keeps the present scale and rotation and only shifts the bounding box to the position
        // `fit_align` names, which is the centre just for 4.
        case Fitting::CenterContent: {
            const velmora_geom::Rect placed = xf.transform_rect_bbox({0, 0, w, h});
            result = xf;
            result.c[4] += origin.x + ax * (area_w - placed.width()) - placed.x0;
            result.c[5] += origin.y + ay * (area_h - placed.height()) - placed.y0;
            break;
        }
    }
    // A transform that is not finite never reaches a graphic.
    if (!result.is_finite()) return std::nullopt;
    return result;
}

// Gives none for an item whose content is not a graphic. A poster replaces the placed graphic only
// if its pixel size is known; otherwise the graphic itself is drawn.
std::optional<Graphic> Item::drawn_graphic(const AssetPixels& pixels_of) const {
    const Graphic* placed = std::get_if<Graphic>(&content);
    if (placed == nullptr) return std::nullopt;
    if (media && media->poster && pixels_of) {
        if (const auto pixels = pixels_of(*media->poster)) {
            // At least 1, since both sizes are divisors below.
            const double width = std::max<double>(pixels->first, 1);
            const double height = std::max<double>(pixels->second, 1);
            Graphic poster = *placed;
            poster.asset = *media->poster;
            poster.size = {width, height};
            // Stretches the poster over the box of the placed graphic: 960 by 540 standing in for
            // 1920 by 1080 is scaled by 2 first.
            poster.xf = placed->xf * velmora_geom::Affine::scale(placed->size[0] / width, placed->size[1] / height);
            if (poster.xf.is_finite()) return poster;
        }
    }
    return *placed;
}

std::optional<std::string_view> media_mime(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // Without a dot the whole name counts as the extension, so "mp4" and "clip.MP4" both give
    // "video/mp4", while "clip." gives none.
    const std::string_view extension = dot == std::string_view::npos ? name : name.substr(dot + 1);
    if (extension.empty()) return std::nullopt;
    struct Row {
        std::string_view extension;
        std::string_view mime;
    };
    // Static, so the returned view outlives the call and does not depend on `name`.
    static constexpr Row kTable[] = {
        {"mp4", "video/mp4"},  {"m4v", "video/mp4"}, {"mov", "video/quicktime"}, {"ogv", "video/ogg"},
        {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"}, {"wav", "audio/wav"},       {"ogg", "audio/ogg"},
        {"oga", "audio/ogg"},  {"aac", "audio/aac"}, {"webm", "video/webm"},
    };
    for (const Row& row : kTable) {
        if (same_ascii_letters(extension, row.extension)) return row.mime;
    }
    return std::nullopt;
}

}  // namespace velmora_doc::item
