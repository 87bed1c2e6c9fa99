// SipHash: the keyed 64-bit hash the composition cache uses for the small
// document settings that go into its signatures. The cache hashes with
// SipHash-1-3 under an all-zero key; the 2-4 variant is here too so that the
// implementation can be checked against the published test vectors.
//
// Integers are fed as their little-endian bytes at the width written; a text
// is fed as its UTF-8 bytes followed by one byte 0xFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velmora_compose::cache {

class SipHasher {
public:
    // Compression and finalisation rounds (1 and 3 for SipHash-1-3) and the two key halves.
    SipHasher(int c_rounds, int d_rounds, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

    void bytes(std::span<const std::uint8_t> data);
    void u8(std::uint8_t v) { bytes({&v, 1}); }
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void boolean(bool v) { u8(v ? 1 : 0); }
    void text(std::string_view s);

    [[nodiscard]] std::uint64_t finish() const;

private:
    void compress(std::uint64_t m);

    std::uint64_t v_[4];
    std::uint64_t tail_ = 0;  // bytes not yet making a whole word, little-endian
    std::size_t length_ = 0;
    int c_rounds_;
    int d_rounds_;
};

// SipHash-1-3 with a zero key: the hash of every signature word that is not an identity.
class Hash13 : public SipHasher {
public:
    Hash13() : SipHasher(1, 3) {}
};

}  // namespace velmora_compose::cache
