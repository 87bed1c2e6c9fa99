// The named web pages the Help menu opens.
#pragma once

#include <optional>
#include <string_view>

namespace velmora_engine::links {

// The address of the page called `name` (exact, case-sensitive), or nothing.
[[nodiscard]] std::optional<std::string_view> get(std::string_view name);

}  // namespace velmora_engine::links
