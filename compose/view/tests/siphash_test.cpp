#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compose/view/siphash.hpp"

namespace velmora_compose::cache {
namespace {

std::uint64_t sip(int c, int d, std::uint64_t k0, std::uint64_t k1, std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    SipHasher h(c, d, k0, k1);
    h.bytes(bytes);
    return h.finish();
}

// Key 00 01 .. 0f, message 00 01 .. (length − 1).
constexpr std::uint64_t kK0 = 0x0706050403020100ULL;
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ULL;

TEST(SipHash, TwoFourMatchesThePublishedVectors) {
    // From the SipHash paper's reference vectors (vectors.h), read as little-endian words.
    EXPECT_EQ(sip(2, 4, kK0, kK1, 0), 0x726fdb47dd0e0e31ULL);
    EXPECT_EQ(sip(2, 4, kK0, kK1, 15), 0xa129ca6149be45e5ULL);
    EXPECT_EQ(sip(2, 4, kK0, kK1, 63), 0x958a324ceb064572ULL);
}

TEST(SipHash, OneThreeMatchesAnIndependentComputation) {
    // Computed once by a separate Python implementation that reproduces the
    // 2-4 vectors above; the keyed empty-message value also equals the SipHash-1-3
    // vector other implementations publish (bytes dc c4 0f 05 58 01 ac ab).
    struct Case {
        std::size_t length;
        std::uint64_t zero_key;
        std::uint64_t keyed;
    };
    const Case cases[] = {
        {0, 0xd1fba762150c532cULL, 0xabac0158050fc4dcULL},  {1, 0x68a914128e01e473ULL, 0xc9f49bf37d57ca93ULL},
        {7, 0x2f098ab0c751325aULL, 0xd3927d989bb11140ULL},  {8, 0xead411e67ebe2eeaULL, 0x369095118d299a8eULL},
        {9, 0x75927f9d95124362ULL, 0x25a48eb36c063de4ULL},  {15, 0xf30eb725bb91c9eaULL, 0xd320d86d2a519956ULL},
        {16, 0x8972188433a5c5b7ULL, 0xcc4fdd1a7d908b66ULL}, {63, 0x385d3e39e5f37359ULL, 0x9d199062b7bbb3a8ULL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sip(1, 3, 0, 0, c.length), c.zero_key) << c.length;
        EXPECT_EQ(sip(1, 3, kK0, kK1, c.length), c.keyed) << c.length;
    }
}

TEST(SipHash, FeedingByWidthEqualsFeedingBytes) {
    // Integers go in little-endian at their width, texts with a closing 0xFF,
    // whatever the alignment of what came before.
    Hash13 by_parts;
    by_parts.u8(1);
    by_parts.u32(0x05040302);
    by_parts.u64(0x0d0c0b0a09080706ULL);
    by_parts.text("ab");
    by_parts.boolean(true);
    Hash13 by_bytes;
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 'a', 'b', 0xFF, 1};
    by_bytes.bytes(bytes);
    EXPECT_EQ(by_parts.finish(), by_bytes.finish());
    Hash13 aligned;  // a whole word at a word boundary takes the fast path
    aligned.u64(0x0807060504030201ULL);
    Hash13 aligned_bytes;
    const std::uint8_t word[] = {1, 2, 3, 4, 5, 6, 7, 8};
    aligned_bytes.bytes(word);
    EXPECT_EQ(aligned.finish(), aligned_bytes.finish());
}

}  // namespace
}  // namespace velmora_compose::cache
