// How the word list holds an entry and files its words by hash, so that a
// lookup finds a word without a binary search. The build's packer lays the
// built-in list out this way ahead of time (gen/hyphen_data_gen.cpp), and a
// list read from an image builds its own the same way; both use this header
// alone.
//
// The table is open addressing over a power of two of slots, at least twice
// the words: a slot holds 1 + the word's number, 0 when empty; a word goes to
// the first empty slot from its hash on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora_compose::hyphen::dict {

// Appends the word of an entry's text (valid UTF-8) to `text` and gives its
// mask: characters other than "-" make up the word; a "-" after the word's
// i-th character sets bit i when 1 <= i <= 63. (A hyphen is ASCII, never a
// byte of another character, and a character is counted at its first byte.)
inline std::uint64_t append_hyphenated(std::string_view entry, std::string& text) {
    std::uint64_t mask = 0;
    std::size_t chars = 0;
    for (const char byte : entry) {
        if (byte == '-') {
            if (chars >= 1 && chars <= 63) mask |= std::uint64_t{1} << chars;
            continue;
        }
        text.push_back(byte);
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++chars;
    }
    return mask;
}

// FNV-1a over the word's bytes, mixed so that its low bits, which pick the slot, depend on all of them.
[[nodiscard]] constexpr std::uint64_t word_hash(std::string_view word) {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (const char c : word) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ULL;
    }
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 29);
}

// The slots of the table for `words` words.
[[nodiscard]] constexpr std::size_t index_slots(std::size_t words) {
    std::size_t slots = 16;
    while (slots < 2 * words) slots *= 2;
    return slots;
}

// The table of `count` words, `word(i)` giving word i.
template <class WordOf>
[[nodiscard]] std::vector<std::uint32_t> word_index(std::size_t count, WordOf word) {
    std::vector<std::uint32_t> index(index_slots(count), 0);
    const std::size_t mask = index.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t slot = word_hash(word(i)) & mask;
        while (index[slot] != 0) slot = (slot + 1) & mask;
        index[slot] = static_cast<std::uint32_t>(i + 1);
    }
    return index;
}

}  // namespace velmora_compose::hyphen::dict
