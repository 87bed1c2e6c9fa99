// A placed page's device RGB turned into CMYK, for exports under a CMYK output
// intent (PDF/X-4): the colour operators of its content and its 8-bit RGB
// images. What this does not reach (named RGB spaces, shadings, inline images,
// the content of nested forms) is left as it is, for the PDF/X check to name.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <qpdf/QPDFObjectHandle.hh>

namespace velmora_pdf::export_ {

// Red, green and blue (0..1) as cyan, magenta, yellow and black (0..1).
using RgbToCmyk = std::function<std::array<float, 4>(float, float, float)>;

// The content with "r g b rg" and "RG" as "c m y k k" and "K", and "/DeviceRGB cs" (CS) as "/DeviceCMYK cs"
// with the colours its "sc" and "scn" (SC, SCN) then set; none when the content can't be read.
[[nodiscard]] std::optional<std::string> cmyk_content(std::string_view content, const RgbToCmyk& to_cmyk);

// The pixels of a device RGB image of 8 bits a component (no /Decode, not a mask) as CMYK, one byte a
// component; none for any other image or one whose data can't be decoded.
[[nodiscard]] std::optional<std::string> cmyk_image_data(QPDFObjectHandle image, const RgbToCmyk& to_cmyk);

}  // namespace velmora_pdf::export_
