/*
 * Makes lengths and text fit for the slide XML: emu() turns points into bounded whole numbers, and
 * esc() walks the text one code point at a time, replacing, dropping or copying it.
 */
#include "pptx/xml.hpp"

#include <cmath>

#include "base/utf8.hpp"

namespace velmora_pptx {

std::int64_t emu(double points) {
    if (!std::isfinite(points)) return 0;
    constexpr double kLimit = 27'273'042'316'900.0;
    double v = points * static_cast<double>(kEmuPerPoint);
    // The largest double below 0.5. Adding 0.5 itself would lift 0.49999999999999994 to 1, while
    // an exact 0.5 still reaches 1 with this value.
    v += std::copysign(0.49999999999999994, v);
    v = std::trunc(v);
    if (v > kLimit) v = kLimit;
    if (v < -kLimit) v = -kLimit;
    return static_cast<std::int64_t>(v);
}

}  // namespace velmora_pptx

namespace velmora_pptx::xml {

std::string esc(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        const char32_t c = base::utf8::decode(text, at);
        switch (c) {
            case '"': out += "&quot;"; continue;
            case '&': out += "&amp;"; continue;
            case '\'': out += "&apos;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '\t':
            case '\n':
            case '\r': out += static_cast<char>(c); continue;
            default: break;
        }
        // XML 1.0 does not allow these even as entities; the permitted tab and line ends were
        // handled above.
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) continue;
        if (c == 0xFFFD) {
            base::utf8::append(out, c);  // an invalid sequence is written as the replacement character
            continue;
        }
        out.append(text.substr(start, at - start));
    }
    return out;
}

}  // namespace velmora_pptx::xml
