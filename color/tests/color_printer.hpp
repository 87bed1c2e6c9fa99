// Readable colours in test failures.
#pragma once

#include <ostream>

#include "color/color.hpp"

namespace velmora_color {

// GoogleTest finds this by argument-dependent lookup, so it must stay in Color's namespace; the
// colour's model decides which line prints.
inline void PrintTo(const Color& color, std::ostream* os) {
    if (const auto* v = color.if_rgb()) *os << "RGB(" << v->r << ", " << v->g << ", " << v->b << ")";
    if (const auto* v = color.if_cmyk()) *os << "CMYK(" << v->c << ", " << v->m << ", " << v->y << ", " << v->k << ")";
    if (const auto* v = color.if_gray()) *os << "Gray(" << v->k << ")";
}

}  // namespace velmora_color
