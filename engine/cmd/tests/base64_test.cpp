/*
 * Checks the encoder on inputs of zero to six bytes, which cover both padding lengths and none,
 * and on bytes above 0x7f with a zero byte.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "engine/cmd/file/file.hpp"

namespace velmora_engine::cmd::file {
namespace {

TEST(Base64Test, KnownVectorsWithPadding) {
    // The last input states its length of 3, because a view built from the bare literal would stop
    // at the zero byte.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string_view("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [plain, encoded] : cases) {
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size());
        EXPECT_EQ(base64_encode(bytes), encoded) << plain;
    }
}

}  // namespace
}  // namespace velmora_engine::cmd::file
