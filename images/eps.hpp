// Encapsulated PostScript without a PostScript interpreter: recognising the
// file, reading its bounding box from the structuring comments, and a raster
// that stands for it (the TIFF preview of a DOS EPS file, a picture painted
// from flat-colour rectangle fills, or a grey placeholder with a cross).
//
// Runs in the program's own process: no PostScript is interpreted, only the
// comments and a handful of fill operators are scanned with bounds-checked
// reads, and the preview goes through the TIFF decoder (images.hpp); the
// images_eps_fuzz target runs it over any bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "images/images.hpp"

namespace velmora_images::eps {

// In PostScript points; always finite, lower-left strictly below and left of
// upper-right.
struct BoundingBox {
    double llx = 0.0;
    double lly = 0.0;
    double urx = 0.0;
    double ury = 0.0;

    friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

// A PNG file (or the embedded TIFF file, unchanged) with the bounding box's
// size in points, which is not the bytes' pixel size.
struct Proxy {
    std::vector<std::uint8_t> bytes;
    double width = 0.0;
    double height = 0.0;
    // The grey placeholder: nothing of the file could be painted.
    bool placeholder = false;
};

// Limits of the painted proxy.
inline constexpr double kLongestCanvasSide = 4000.0;
inline constexpr double kMostPixelsPerPoint = 8.0;
inline constexpr std::size_t kMostTokens = 2'000'000;
inline constexpr std::uint64_t kMostFills = 200'000;

[[nodiscard]] bool is_eps(Bytes bytes);
// From the first usable "%%HiResBoundingBox:" line of the first 65,536 bytes
// of the PostScript, else the first usable "%%BoundingBox:" line.
[[nodiscard]] std::optional<BoundingBox> bounding_box(Bytes bytes);
// None only without a usable bounding box (or when not even the placeholder
// can be encoded).
[[nodiscard]] std::optional<Proxy> eps_proxy(Bytes bytes);

}  // namespace velmora_images::eps
