// What the file commands share with the interface.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace velmora_engine::cmd::file {

// Standard Base64 with padding.
[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace velmora_engine::cmd::file
