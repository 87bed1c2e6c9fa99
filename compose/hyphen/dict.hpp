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
// 1 <= i <= 63), filed by hash (word_index.hpp). The list is also the spelling
// commands' word list.
//
// The built-in list is not read from an image: the build lays its text,
// offsets, masks and table out in the program itself (builtin_data.hpp), and
// the list reads them where they lie. Taking it costs nothing, and the pages it
// reads are the program file's, which the system may drop and read again.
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
    Dictionary(const Dictionary& other) { *this = other; }
    Dictionary(Dictionary&& other) noexcept { *this = std::move(other); }
    Dictionary& operator=(const Dictionary& other);
    Dictionary& operator=(Dictionary&& other) noexcept;

    // Inflates a raw deflate stream and reads the image in it.
    [[nodiscard]] static std::expected<Dictionary, DictError> from_bytes(std::span<const std::uint8_t> compressed);

    // `from_bytes`, or, when it fails, an empty dictionary after the failure
    // went to the error log.
    [[nodiscard]] static Dictionary load_or_empty(std::span<const std::uint8_t> compressed);

    // A list that reads words laid out as an image's are in memory, where they
    // lie (they must outlive it): `starts` holds one more entry than `masks`,
    // and `index` is their table as word_index.hpp files them (empty: looked
    // up by binary search).
    [[nodiscard]] static Dictionary laid_out(std::string_view text, std::span<const std::uint32_t> starts,
                                             std::span<const std::uint64_t> masks,
                                             std::span<const std::uint32_t> index);

    // The built-in list, taken on first use (by one thread; the others wait)
    // and read without locking by whoever holds it.
    [[nodiscard]] static std::shared_ptr<const Dictionary> en_us();

    // Lets the built-in list go once its last holder does, and the pages of
    // the program it read with it; the next `en_us` takes it again.
    static void release_en_us();
    // Whether the built-in instance is held now.
    [[nodiscard]] static bool en_us_held();

    // The mask of a word (bytes compared exactly: the entries are lowercase).
    [[nodiscard]] std::optional<std::uint64_t> get(std::string_view word) const;

    // Word i without its hyphens.
    [[nodiscard]] std::string_view word(std::size_t index) const;

    [[nodiscard]] std::size_t size() const { return masks_.size(); }
    [[nodiscard]] bool empty() const { return masks_.empty(); }

    // Whether the words are read where they were laid out (`laid_out`), not from memory of its own.
    [[nodiscard]] bool reads_laid_out() const { return !owned_ && !masks_.empty(); }

private:
    // Files every word under its hash when the words ascend strictly (as the built-in
    // list does), so that `get` finds a word without a binary search.
    void build_index();
    // Points the views at the memory of its own.
    void view_own();

    // What the list reads: its own memory below, or words laid out elsewhere.
    std::string_view text_;                // every word, concatenated
    std::span<const std::uint32_t> starts_;  // offset of each word in text_, and the end
    std::span<const std::uint64_t> masks_;
    std::span<const std::uint32_t> index_;  // by hash (word_index.hpp); empty: none
    // The memory of a list read from an image (`owned_`).
    bool owned_ = false;
    std::vector<char> own_text_;
    std::vector<std::uint32_t> own_starts_;
    std::vector<std::uint64_t> own_masks_;
    std::vector<std::uint32_t> own_index_;
};

}  // namespace velmora_compose::hyphen::dict
