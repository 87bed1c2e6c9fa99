// A placed page's device colours turned into the output intent's space: its
// device RGB into CMYK under PDF/X-4, its device CMYK into RGB under PDF/A-2b.
// The colour operators of its content and of the forms and patterns it uses,
// and its 8-bit images, are converted. What this does not reach (named device
// spaces, shadings, indexed images, inline images) is left as it is, for the
// conformance check to name.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <qpdf/QPDFObjectHandle.hh>

namespace velmora_pdf::export_ {

// Red, green and blue (0..1) as cyan, magenta, yellow and black (0..1).
using RgbToCmyk = std::function<std::array<float, 4>(float, float, float)>;

// One device space into another: the names and operators of both, and the
// colour function (components 0..1, `from_n` in, `to_n` out).
struct DeviceConversion {
    std::string_view from_space;   // "/DeviceRGB"
    std::string_view from_short;   // its inline-image abbreviation, "/RGB"
    std::string_view to_space;     // "/DeviceCMYK"
    std::string_view from_fill;    // "rg"
    std::string_view from_stroke;  // "RG"
    std::string_view to_fill;      // "k"
    std::string_view to_stroke;    // "K"
    std::size_t from_n = 3;
    std::size_t to_n = 4;
    std::function<void(std::span<const float> from, std::span<float> to)> convert;
};

// Device RGB into CMYK through `to_cmyk`.
[[nodiscard]] DeviceConversion rgb_into_cmyk(RgbToCmyk to_cmyk);
// Device CMYK into RGB through `to_rgb` (c, m, y, k to r, g, b).
[[nodiscard]] DeviceConversion cmyk_into_rgb(std::function<std::array<float, 3>(float, float, float, float)> to_rgb);

// The content with the source space's colour operators ("r g b rg", "RG") written in the target's ("c m y k k",
// "K"), and "/DeviceRGB cs" (CS) as "/DeviceCMYK cs" with the colours its "sc" and "scn" (SC, SCN) then set; none
// when the content can't be read. `converted`, when given, is set when anything was rewritten.
[[nodiscard]] std::optional<std::string> convert_content(std::string_view content, const DeviceConversion& conversion,
                                                         bool* converted = nullptr);
// The same for an RGB content under a CMYK intent.
[[nodiscard]] std::optional<std::string> cmyk_content(std::string_view content, const RgbToCmyk& to_cmyk);

// The pixels of a source-space image of 8 bits a component (a /Decode of plain or inverted ranges only, not a
// mask) in the target space, one byte a component; none for any other image or one whose data can't be decoded.
[[nodiscard]] std::optional<std::string> convert_image_data(QPDFObjectHandle image, const DeviceConversion& conversion);

}  // namespace velmora_pdf::export_
