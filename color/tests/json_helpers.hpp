// Reading and writing records through the JSON text in tests.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <ostream>
#include <string>
#include <string_view>

#include "base/json/record.hpp"
#include "base/json/text.hpp"
#include "color/color.hpp"

namespace velmora_color {

// Readable colours in test failures.
inline void PrintTo(const Color& color, std::ostream* os) {
    if (const auto* v = color.if_rgb()) *os << "RGB(" << v->r << ", " << v->g << ", " << v->b << ")";
    if (const auto* v = color.if_cmyk()) *os << "CMYK(" << v->c << ", " << v->m << ", " << v->y << ", " << v->k << ")";
    if (const auto* v = color.if_gray()) *os << "Gray(" << v->k << ")";
}

}  // namespace velmora_color

namespace velmora_color::testing {

// Parses the text and reads a T; a parse failure fails the test.
template <class T>
std::expected<T, std::string> read_json(std::string_view text, bool buffered = false) {
    auto value = base::json::parse(text);
    EXPECT_TRUE(value) << text;
    if (!value) return std::unexpected(value.error().message);
    auto out = base::json::read<T>(*value, base::json::ReadOptions{buffered});
    if (!out) return std::unexpected(out.error().message);
    return *out;
}

template <class T>
std::string write_json(const T& x) {
    auto text = base::json::write_compact(x);
    EXPECT_TRUE(text);
    return text ? *text : std::string();
}

}  // namespace velmora_color::testing
