/*
 * Input bytes gather in tail_ until eight make a word, which compress mixes into the four state
 * words. length_ both places the next byte within tail_ and enters the final word, so every
 * feeding path must advance it.
 */
#include "compose/view/siphash.hpp"

#include <bit>

namespace velmora_compose::cache {

namespace {

void sip_round(std::uint64_t (&v)[4]) {
    v[0] += v[1];
    v[1] = std::rotl(v[1], 13);
    v[1] ^= v[0];
    v[0] = std::rotl(v[0], 32);
    v[2] += v[3];
    v[3] = std::rotl(v[3], 16);
    v[3] ^= v[2];
    v[0] += v[3];
    v[3] = std::rotl(v[3], 21);
    v[3] ^= v[0];
    v[2] += v[1];
    v[1] = std::rotl(v[1], 17);
    v[1] ^= v[2];
    v[2] = std::rotl(v[2], 32);
}

}  // namespace

SipHasher::SipHasher(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1)
    : v_{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
         k1 ^ 0x7465646279746573ULL},
      c_rounds_(c_rounds),
      d_rounds_(d_rounds) {}

void SipHasher::compress(std::uint64_t m) {
    v_[3] ^= m;
    for (int i = 0; i < c_rounds_; ++i) sip_round(v_);
    v_[0] ^= m;
}

void SipHasher::bytes(std::span<const std::uint8_t> data) {
    for (const std::uint8_t b : data) {
        // The shift uses the count before this byte: with length_ at 10, the byte lands at bit 16.
        tail_ |= std::uint64_t{b} << (8 * (length_ % 8));
        ++length_;
        if (length_ % 8 == 0) {
            compress(tail_);
            tail_ = 0;
        }
    }
}

void SipHasher::u32(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    bytes(b);
}

void SipHasher::u64(std::uint64_t v) {
    // At a boundary tail_ is zero, so compressing v directly gives the same state as feeding its
    // eight bytes.
    if (length_ % 8 == 0) {  // whole word at a word boundary: no byte loop
        length_ += 8;
        compress(v);
        return;
    }
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    bytes(b);
}

void SipHasher::text(std::string_view s) {
    bytes({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    // 0xFF never occurs in UTF-8, so "ab" then "c" hashes different bytes from "a" then "bc".
    u8(0xFF);
}

std::uint64_t SipHasher::finish() const {
    // Working on a copy leaves this hasher unchanged, so feeding can go on afterwards.
    SipHasher h = *this;
    // tail_ holds at most seven bytes here, which leaves the top byte free for the length modulo
    // 256.
    const std::uint64_t last = (static_cast<std::uint64_t>(h.length_ & 0xFF) << 56) | h.tail_;
    h.compress(last);
    h.v_[2] ^= 0xFF;
    for (int i = 0; i < h.d_rounds_; ++i) sip_round(h.v_);
    return h.v_[0] ^ h.v_[1] ^ h.v_[2] ^ h.v_[3];
}

}  // namespace velmora_compose::cache
