// Helpers for the paragraph attribute tests: JSON text in, records out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/json/record.hpp"
#include "base/json/text.hpp"

namespace para_test {

inline base::json::Value parse(std::string_view text) {
    auto v = base::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : base::json::Value();
}

// Reads a T from JSON text; the error text when it fails.
template <class T>
std::expected<T, std::string> read(std::string_view text) {
    auto r = base::json::read<T>(parse(text));
    if (!r) return std::unexpected(r.error().text());
    return *r;
}

template <class T>
std::string compact(const T& x) {
    auto r = base::json::write_compact(x);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
    return r ? *r : std::string();
}

// The value tree of a record, printed compactly (keys sorted, f32 widened).
template <class T>
std::string tree(const T& x) {
    auto v = base::json::to_value(x);
    EXPECT_TRUE(v.has_value());
    if (!v) return {};
    auto text = base::json::to_compact(*v);
    return text ? *text : std::string();
}

// Write in all three forms and read each back: every one must give `x` again.
template <class T>
void expect_round_trip(const T& x) {
    auto pretty = base::json::write_pretty(x);
    ASSERT_TRUE(pretty.has_value());
    auto compact_text = base::json::write_compact(x);
    ASSERT_TRUE(compact_text.has_value());
    auto value = base::json::to_value(x);
    ASSERT_TRUE(value.has_value());
    for (const std::string& text : {*pretty, *compact_text}) {
        auto back = read<T>(text);
        ASSERT_TRUE(back.has_value()) << back.error() << "\n" << text;
        EXPECT_TRUE(*back == x) << text;
    }
    auto from_tree = base::json::read<T>(*value);
    ASSERT_TRUE(from_tree.has_value()) << from_tree.error().text();
    EXPECT_TRUE(*from_tree == x);
}

}  // namespace para_test
