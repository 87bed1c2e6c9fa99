// JSON text in and out of records, for tests: parse a text and read a record,
// write one as compact, pretty or value-tree text. A text that does not parse
// and a write that fails fail the calling test.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.hpp"
#include "base/json/text.hpp"
#include "base/json/value.hpp"

namespace base::json::testing {

// The value tree of `text` (null when it does not parse).
inline Value parse_json(std::string_view text) {
    auto value = parse(text);
    EXPECT_TRUE(value.has_value()) << text << ": " << (value ? "" : value.error().text());
    return value ? std::move(*value) : Value();
}

// The warnings a command's reply lists, in order (none when it lists none).
inline std::vector<std::string> warnings_of(const Value& reply) {
    std::vector<std::string> out;
    if (const Value* listed = reply.find("warnings"))
        for (const Value& one : listed->as_array()) out.push_back(one.as_string());
    return out;
}

// Reads a T from `text`: the T, or the display text of the reading error.
template <class T>
std::expected<T, std::string> read_json(std::string_view text, bool buffered = false) {
    auto value = parse(text);
    EXPECT_TRUE(value.has_value()) << text << ": " << (value ? "" : value.error().text());
    if (!value) return std::unexpected(value.error().text());
    auto out = read<T>(*value, ReadOptions{.buffered = buffered});
    if (!out) return std::unexpected(out.error().text());
    return std::move(*out);
}

// The reading error of `text` as a T, or "(read)" when it reads.
template <class T>
std::string read_error(std::string_view text, bool buffered = false) {
    auto out = read_json<T>(text, buffered);
    return out ? std::string("(read)") : out.error();
}

// The compact text of x.
template <class T>
std::string compact(const T& x) {
    auto text = write_compact(x);
    EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().text());
    return text ? std::move(*text) : std::string();
}

// The pretty text of x.
template <class T>
std::string pretty(const T& x) {
    auto text = write_pretty(x);
    EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().text());
    return text ? std::move(*text) : std::string();
}

// The value tree of x printed compactly: keys sorted, 32-bit floats widened.
template <class T>
std::string tree(const T& x) {
    auto value = to_value(x);
    EXPECT_TRUE(value.has_value()) << (value ? "" : value.error().text());
    if (!value) return {};
    auto text = to_compact(*value);
    EXPECT_TRUE(text.has_value());
    return text ? std::move(*text) : std::string();
}

// The compact text of what `text` reads as a T, or "error: " and the reading error.
template <class T>
std::string reread(std::string_view text, bool buffered = false) {
    auto x = read_json<T>(text, buffered);
    if (!x) return "error: " + x.error();
    return compact(*x);
}

// Writes x as pretty text, compact text and a value tree: each must read back
// as x, the two texts must hold the same values, and a record's tree the same
// keys as the texts.
template <class T>
void expect_round_trip(const T& x) {
    auto pretty_text = write_pretty(x);
    auto compact_text = write_compact(x);
    auto value = to_value(x);
    ASSERT_TRUE(pretty_text && compact_text && value);
    auto from_pretty = parse(*pretty_text);
    auto from_compact = parse(*compact_text);
    ASSERT_TRUE(from_pretty && from_compact) << *compact_text;
    EXPECT_EQ(*from_pretty, *from_compact);
    auto a = read<T>(*from_pretty);
    auto b = read<T>(*from_compact);
    auto c = read<T>(*value);
    ASSERT_TRUE(a && b && c) << *compact_text;
    EXPECT_TRUE(*a == x) << *pretty_text;
    EXPECT_TRUE(*b == x) << *compact_text;
    EXPECT_TRUE(*c == x) << *compact_text;
    if (from_compact->is_object()) {
        ASSERT_TRUE(value->is_object()) << *compact_text;
        std::vector<std::string> tree_keys, text_keys;
        for (const auto& [key, member] : value->as_object()) tree_keys.push_back(key);
        for (const auto& [key, member] : from_compact->as_object()) text_keys.push_back(key);
        EXPECT_EQ(tree_keys, text_keys);
    }
}

}  // namespace base::json::testing
