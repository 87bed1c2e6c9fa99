#include "geom/qr.hpp"

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <qrcodegen/qrcodegen.hpp>

namespace velmora_geom::qr {

namespace {

// No QR Code holds more than 7,089 characters (numeric mode, level L); a longer
// text is refused before the encoder builds its bit buffers.
constexpr std::size_t kMaxQrTextLength = 7089;

std::optional<qrcodegen::QrCode> encode(std::string_view text) {
    if (text.size() > kMaxQrTextLength) return std::nullopt;
    try {
        std::vector<qrcodegen::QrSegment> segments;
        if (text.find('\0') != std::string_view::npos) {
            // The segment builder reads a C string; keep every byte instead.
            segments.push_back(qrcodegen::QrSegment::makeBytes(std::vector<std::uint8_t>(text.begin(), text.end())));
        } else {
            segments = qrcodegen::QrSegment::makeSegments(std::string(text).c_str());
        }
        return qrcodegen::QrCode::encodeSegments(segments, qrcodegen::QrCode::Ecc::MEDIUM,
                                                 qrcodegen::QrCode::MIN_VERSION,
                                                 qrcodegen::QrCode::MAX_VERSION, -1,
                                                 /*boostEcl=*/false);
    } catch (const std::exception&) {
        return std::nullopt;  // data_too_long, or a length the encoder refuses
    }
}

}  // namespace

std::optional<int> qr_modules(std::string_view text) {
    const std::optional<qrcodegen::QrCode> code = encode(text);
    if (!code) return std::nullopt;
    return code->getSize();
}

std::optional<path::PathData> qr_path(std::string_view text, const Rect& rect) {
    const std::optional<qrcodegen::QrCode> code = encode(text);
    if (!code) return std::nullopt;

    const int n = code->getSize();
    const double s = std::fmin(rect.x1 - rect.x0, rect.y1 - rect.y0);
    const double m = s / (n + 4);
    const double ox = (rect.x0 + rect.x1) / 2 - s / 2 + 2 * m;
    const double oy = (rect.y0 + rect.y1) / 2 - s / 2 + 2 * m;

    path::PathData result;
    for (int y = 0; y < n; ++y) {
        const double top = oy + y * m;
        const double bottom = oy + (y + 1) * m;
        for (int i = 0; i < n;) {
            if (!code->getModule(i, y)) {
                ++i;
                continue;
            }
            int j = i + 1;
            while (j < n && code->getModule(j, y)) ++j;
            const double left = ox + i * m;
            const double right = ox + j * m;
            path::SubPath run;
            run.anchors = {path::Anchor::corner({left, top}), path::Anchor::corner({right, top}),
                           path::Anchor::corner({right, bottom}), path::Anchor::corner({left, bottom})};
            run.closed = true;
            result.subpaths.push_back(std::move(run));
            i = j;
        }
    }
    return result;
}

}  // namespace velmora_geom::qr
