// How control methods read their parameters: named members of `params`,
// every member absent when `params` is no object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"

namespace velmora_ui::control::params {

// The member, or null.
[[nodiscard]] const base::json::Value* member(const base::json::Value& params, std::string_view key);
// A JSON string member.
[[nodiscard]] std::optional<std::string> text(const base::json::Value& params, std::string_view key);
// A JSON true or false member, else `otherwise`.
[[nodiscard]] bool flag(const base::json::Value& params, std::string_view key, bool otherwise = false);
// Whether the member is JSON true or false.
[[nodiscard]] bool has_flag(const base::json::Value& params, std::string_view key);
// Any JSON number as a 64-bit float.
[[nodiscard]] std::optional<double> number(const base::json::Value& params, std::string_view key);
// A non-negative JSON integer.
[[nodiscard]] std::optional<std::uint64_t> count(const base::json::Value& params, std::string_view key);
// A copy of the member, null when absent.
[[nodiscard]] base::json::Value value(const base::json::Value& params, std::string_view key);

}  // namespace velmora_ui::control::params
