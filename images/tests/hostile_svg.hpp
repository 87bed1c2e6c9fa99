// SVG files that end, or nearly end, the program that reads them in its own
// process; shared by the tests of every component that draws placed SVG.
#pragma once

#include <string_view>

namespace velmora_images::testing {

// The SVG library panics drawing it: feTile's input is empty, since the
// feFlood subregion lies outside the filter region before the feOffset.
inline constexpr std::string_view kSvgPanicsOnTile =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)svg"
    R"svg(<filter id="f" filterUnits="userSpaceOnUse" x="0" y="0" width="100" height="100">)svg"
    R"svg(<feFlood flood-color="red" x="200" y="200" width="10" height="10" result="a"/>)svg"
    R"svg(<feOffset in="a" dx="1" dy="1" result="b"/><feTile in="b"/></filter>)svg"
    R"svg(<rect width="100" height="100" filter="url(#f)"/></svg>)svg";

// The library's text layout panics drawing it, as pixels and as PDF.
inline constexpr std::string_view kSvgHugeFontSize =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)svg"
    R"svg(<text x="10" y="50" font-size="4999999999990">A</text></svg>)svg";

// Quick at its own 200 pixels, most of a minute at 3,000.
inline constexpr std::string_view kSvgSlowMorphology =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200">)svg"
    R"svg(<filter id="m"><feMorphology operator="dilate" radius="8"/></filter>)svg"
    R"svg(<rect x="20" y="20" width="160" height="160" fill="teal" filter="url(#m)"/></svg>)svg";

// Slow at any size the view asks for: its own 3,000 pixels carry the filter,
// whatever scale the drawing is given.
inline constexpr std::string_view kSvgSlowLargeMorphology =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="3000" height="3000">)svg"
    R"svg(<filter id="m"><feMorphology operator="dilate" radius="8"/></filter>)svg"
    R"svg(<rect x="100" y="100" width="2800" height="2800" fill="teal" filter="url(#m)"/></svg>)svg";

}  // namespace velmora_images::testing
