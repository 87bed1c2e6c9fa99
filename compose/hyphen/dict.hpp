// The built-in US English word list with hyphenation points.
//
// The list travels as a raw deflate stream of a front-coded image: the magic
// "VMHYPH1\n", then one entry after another, each a byte P (how many leading
// bytes it shares with the previous entry's text), the rest of its text and a
// line feed. An entry's text is a lowercase word with "-" where it may be
// hyphenated; entries ascend in byte order of the word without its hyphens.
//
// In memory the words sit in one text buffer with 32-bit start offsets and one
// 64-bit mask per word (bit i: a hyphen may follow the word's i-th character,
// 1 <= i <= 63). The list is also the spelling commands' word list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora_compose::hyphen::dict {

inline constexpr std::string_view kMagic = "VMHYPH1\n";

// Why an image could not be loaded: "hyphenation dictionary: …".
struct DictError {
    std::string message;
    [[nodiscard]] const std::string& text() const { return message; }
    friend bool operator==(const DictError&, const DictError&) = default;
};

// One entry's word without its hyphens and its hyphenation mask.
struct Hyphenated {
    std::string word;
    std::uint64_t mask = 0;
};

// Splits an entry text (valid UTF-8): characters other than "-" make up the word; a "-"
// after the word's i-th character sets bit i when 1 <= i <= 63.
[[nodiscard]] Hyphenated parse_hyphenated(std::string_view entry);

class Dictionary {
public:
    Dictionary() = default;  // no words

    // Inflates a raw deflate stream and reads the image in it.
    [[nodiscard]] static std::expected<Dictionary, DictError> from_bytes(std::span<const std::uint8_t> compressed);

    // `from_bytes`, or, when it fails, an empty dictionary after the failure
    // went to the error log.
    [[nodiscard]] static Dictionary load_or_empty(std::span<const std::uint8_t> compressed);

    // The built-in list, loaded on first use (by one thread; the others wait)
    // and read without locking by whoever holds it.
    [[nodiscard]] static std::shared_ptr<const Dictionary> en_us();

    // Lets the built-in list go once its last holder does; the next `en_us`
    // loads it again.
    static void release_en_us();
    // Whether the built-in instance is held now.
    [[nodiscard]] static bool en_us_held();

    // The mask of a word (bytes compared exactly: the entries are lowercase).
    [[nodiscard]] std::optional<std::uint64_t> get(std::string_view word) const;

    // Word i without its hyphens.
    [[nodiscard]] std::string_view word(std::size_t index) const;

    [[nodiscard]] std::size_t size() const { return masks_.size(); }
    [[nodiscard]] bool empty() const { return masks_.empty(); }

private:
    // Files every word under its hash when the words ascend strictly (as the built-in
    // list does), so that `get` finds a word without a binary search.
    void build_index();

    std::string text_;                   // every word, concatenated
    std::vector<std::uint32_t> starts_{0};  // offset of each word in text_, and the end
    std::vector<std::uint64_t> masks_;
    std::vector<std::uint32_t> index_;  // open addressing by hash: 1 + word number, 0 empty; empty: none
};

}  // namespace velmora_compose::hyphen::dict
