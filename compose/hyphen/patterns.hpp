// Liang hyphenation patterns in TeX notation ("a1b", ".ex5", "4ab3c").
//
// Letters get small codes: "." is 1, the others 2, 3, … in order of first
// appearance, up to 62. A pattern of k letters (1 <= k <= 9) is stored under a
// 64-bit key, its letter codes packed six bits each (first letter most
// significant) with k in bits 58 to 63, as its k + 1 position values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora_compose::hyphen::patterns {

class Patterns {
public:
    Patterns();

    // Reads pattern text: lines (a carriage return before the line feed is
    // dropped); blank lines and lines whose first non-blank character is "%" or
    // "#" are skipped; the others hold patterns separated by white space.
    // Patterns that break the limits are skipped.
    [[nodiscard]] static Patterns parse(std::string_view text);

    // Stores one pattern (UTF-8), replacing an earlier one with the same
    // letters; false when it was dropped (no letters, more than 9, or a letter
    // that would need a code above 62; codes given to its earlier letters stay).
    bool insert(std::string_view pattern);

    // The position values of a word: one per gap, the first before its first
    // letter and the last after its last letter (word length + 1 values); an odd
    // value at gap j allows a hyphen after the j-th letter. Nothing when a
    // character of the word has no code.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> values(std::u32string_view word) const;

    // The code of a letter, or nothing.
    [[nodiscard]] std::optional<std::uint8_t> code_of(char32_t c) const;

    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t longest() const { return longest_; }

    // The built-in US English patterns, parsed on first use (by one thread;
    // the others wait) and read without locking by whoever holds them.
    [[nodiscard]] static std::shared_ptr<const Patterns> en_us();

    // Lets the built-in patterns go once their last holder does; the next
    // `en_us` parses them again.
    static void release_en_us();
    // Whether the built-in instance is held now.
    [[nodiscard]] static bool en_us_held();

private:
    std::vector<std::pair<char32_t, std::uint8_t>> wide_letters_;  // letters above U+007F
    std::array<std::uint8_t, 127> ascii_letters_{};                // U+0001 … U+007F; 0 = no code
    std::uint8_t next_code_ = 2;
    std::size_t size_ = 0;  // patterns
    std::size_t longest_ = 0;

    // The patterns: an open-addressing table of every pattern's key and of the
    // keys of its leading letters (so `values` stops looking up a word's letters
    // from one place on as soon as no pattern begins with them), the patterns'
    // values one after another in `index_values_` (a replaced pattern's stay).
    struct IndexEntry {
        std::uint64_t key = 0;  // 0: empty (a key always holds its letter count)
        std::uint32_t at = 0;   // of its values in `index_values_`
        std::uint8_t count = 0;  // values; 0: the letters only begin longer patterns
    };
    [[nodiscard]] const IndexEntry* index_find(std::uint64_t key) const;
    IndexEntry& index_slot(std::uint64_t key);
    std::vector<IndexEntry> index_;
    std::size_t index_used_ = 0;
    std::vector<std::uint8_t> index_values_;
};

}  // namespace velmora_compose::hyphen::patterns
