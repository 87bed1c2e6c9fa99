#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compose/hyphen/builtin_data.hpp"
#include "compose/hyphen/dict.hpp"
#include "compose/hyphen/tests/helpers.hpp"

namespace velmora_compose::hyphen::dict {
namespace {

using testing::deflate_raw;
using testing::entry;

std::expected<Dictionary, DictError> load_image(std::string_view image) { return Dictionary::from_bytes(deflate_raw(image)); }

// The dictionary of `image`, checked to hold `words` in order, each with its mask.
Dictionary expect_words(std::string_view image, const std::vector<std::pair<std::string, std::uint64_t>>& words) {
    auto dict = load_image(image);
    EXPECT_TRUE(dict.has_value()) << dict.error().text();
    if (!dict) return {};
    EXPECT_EQ(dict->size(), words.size());
    for (std::size_t i = 0; i < words.size() && i < dict->size(); ++i) {
        EXPECT_EQ(dict->word(i), words[i].first);
        EXPECT_EQ(dict->get(words[i].first), words[i].second);
    }
    return std::move(*dict);
}

TEST(Dictionary, ReadsFrontCodedEntries) {
    // abbey, ab-bot, ab-bre-vi-ate: each entry shares a prefix of the previous entry's text.
    const Dictionary dict =
        expect_words(std::string(kMagic) + entry(0, "abbey") + entry(2, "-bot") + entry(4, "re-vi-ate"),
                     {{"abbey", 0},
                      {"abbot", std::uint64_t{1} << 2},
                      {"abbreviate", (std::uint64_t{1} << 2) | (1u << 5) | (1u << 7)}});
    // Lookups are exact: no case folding, no prefixes.
    EXPECT_EQ(dict.get("Abbey"), std::nullopt);
    EXPECT_EQ(dict.get("abb"), std::nullopt);
    EXPECT_EQ(dict.get("abbreviates"), std::nullopt);
    EXPECT_EQ(dict.get(""), std::nullopt);
}

TEST(Dictionary, ReadsEntriesWhoseSharedPrefixEndsWithinACharacter) {
    // èx, then é-té sharing è's first byte, then é-yé-z sharing é.
    (void)expect_words(
        std::string(kMagic) + entry(0, "\xC3\xA8x") + entry(1, "\xA9-t\xC3\xA9") + entry(2, "-y\xC3\xA9-z"),
        {{"\xC3\xA8x", 0},
         {"\xC3\xA9t\xC3\xA9", std::uint64_t{1} << 1},
         {"\xC3\xA9y\xC3\xA9z", (std::uint64_t{1} << 1) | (1u << 3)}});
    // A character cut by the shared prefix and not completed is refused.
    const auto cut = load_image(std::string(kMagic) + entry(0, "\xC3\xA9") + entry(1, "x"));
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().text(), "hyphenation dictionary: bad utf-8");
}

TEST(Dictionary, RefusesBrokenImagesWithTheirMessages) {
    const std::string magic(kMagic);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"VMHYP", "hyphenation dictionary: bad header"},
        {"VMHYPH2\n" + entry(0, "a"), "hyphenation dictionary: bad header"},
        {magic + entry(0, "ab") + std::string(1, '\0') + "cd", "hyphenation dictionary: truncated"},
        {magic + entry(0, "ab") + std::string(1, '\0'), "hyphenation dictionary: truncated"},
        {magic + entry(0, "ab") + entry(3, "c"), "hyphenation dictionary: bad prefix"},
        {magic + entry(1, "ab"), "hyphenation dictionary: bad prefix"},
        {magic + entry(0, "a\xC3"), "hyphenation dictionary: bad utf-8"},
    };
    for (const auto& [image, message] : cases) {
        const auto dict = load_image(image);
        ASSERT_FALSE(dict.has_value()) << message;
        EXPECT_EQ(dict.error().text(), message);
    }
    const auto empty_image = load_image(magic);
    ASSERT_TRUE(empty_image.has_value());
    EXPECT_EQ(empty_image->size(), 0u);
}

TEST(Dictionary, ReportsInflaterFailures) {
    const std::vector<std::uint8_t> garbage = {0xFF, 0xFF, 0xFF, 0xFF};
    const auto bad = Dictionary::from_bytes(garbage);
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().text().starts_with("hyphenation dictionary: inflate failed: ")) << bad.error().text();

    std::vector<std::uint8_t> cut = deflate_raw(std::string(kMagic) + entry(0, "abbey"));
    cut.resize(cut.size() / 2);
    const auto short_stream = Dictionary::from_bytes(cut);
    ASSERT_FALSE(short_stream.has_value());
    EXPECT_TRUE(short_stream.error().text().starts_with("hyphenation dictionary: inflate failed: "));
}

TEST(Dictionary, FailedLoadLeavesAnEmptyList) {
    const Dictionary dict = Dictionary::load_or_empty(deflate_raw("VMHYPH1"));
    EXPECT_TRUE(dict.empty());
    EXPECT_EQ(dict.get("a"), std::nullopt);
}

TEST(Dictionary, ParsesHyphenatedEntries) {
    EXPECT_EQ(parse_hyphenated("hy-phen-ation").word, "hyphenation");
    EXPECT_EQ(parse_hyphenated("hy-phen-ation").mask, (std::uint64_t{1} << 2) | (1u << 6));
    // A hyphen before the first character sets nothing.
    EXPECT_EQ(parse_hyphenated("-ab").mask, 0u);
    // Characters count, not bytes.
    EXPECT_EQ(parse_hyphenated("\xC3\xA9-t\xC3\xA9").mask, std::uint64_t{1} << 1);
    // Bit 63 is the last one a word can set.
    const std::string long_word = std::string(63, 'a') + "-" + std::string(2, 'b') + "-b";
    const Hyphenated parsed = parse_hyphenated(long_word);
    EXPECT_EQ(parsed.word.size(), 66u);
    EXPECT_EQ(parsed.mask, std::uint64_t{1} << 63);
}

TEST(Dictionary, BuiltInListLoads) {
    const auto held = Dictionary::en_us();
    const Dictionary& dict = *held;
    ASSERT_GT(dict.size(), 50000u);
    EXPECT_EQ(held, Dictionary::en_us());
    std::size_t hyphenated = 0;
    for (std::size_t i = 1; i < dict.size(); ++i) {
        ASSERT_LT(dict.word(i - 1), dict.word(i)) << i;  // ascending and unique
        hyphenated += dict.get(dict.word(i)).value() != 0 ? 1 : 0;
    }
    EXPECT_GT(hyphenated, dict.size() / 2);
    EXPECT_TRUE(dict.get("hyphenation").has_value());
}

// The list the build lays out is the one its image reads as, word for word,
// looked up the same, and read the same while it is let go (its pages dropped
// from the process come back from the program file).
TEST(Dictionary, BuiltInListIsWhatItsImageReadsAs) {
    const auto held = Dictionary::en_us();
    ASSERT_TRUE(held->reads_laid_out());
    const auto image = Dictionary::from_bytes(builtin::en_us_dictionary());
    ASSERT_TRUE(image.has_value()) << image.error().text();
    ASSERT_FALSE(image->reads_laid_out());
    Dictionary::release_en_us();
    ASSERT_EQ(held->size(), image->size());
    for (std::size_t i = 0; i < image->size(); ++i) {
        ASSERT_EQ(held->word(i), image->word(i)) << i;
        const auto mask = held->get(image->word(i));
        ASSERT_TRUE(mask.has_value()) << image->word(i);
        ASSERT_EQ(mask, image->get(image->word(i))) << image->word(i);
    }
    for (const std::string_view missing : {"", "hyphenationx", "Hyphenation", "zzzzzzzzzz"}) {
        EXPECT_FALSE(held->get(missing).has_value()) << missing;
        EXPECT_FALSE(image->get(missing).has_value()) << missing;
    }
}

// How many pages of [data, data + bytes) are in this process's memory now; none when that cannot be read.
std::optional<std::size_t> resident_pages(const void* data, std::size_t bytes) {
    const int map = open("/proc/self/pagemap", O_RDONLY);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    if (map < 0) return std::nullopt;
    std::optional<std::size_t> resident = 0;
    for (std::uintptr_t at = begin / page; page > 0 && bytes > 0 && at <= (begin + bytes - 1) / page; ++at) {
        std::uint64_t entry = 0;
        if (pread(map, &entry, sizeof entry, static_cast<off_t>(at * sizeof entry)) != sizeof entry) {
            resident.reset();
            break;
        }
        *resident += (entry >> 63) & 1;  // present
    }
    close(map);
    return resident;
}

// Letting the built-in list go drops the pages of the program it read from
// the process, but for those it shares with other data at its ends; a holder
// reads on, the pages coming back.
TEST(Dictionary, LettingTheBuiltInListGoDropsThePagesItRead) {
    const auto held = Dictionary::en_us();
    const builtin::LaidOutWords words = builtin::en_us_words();
    for (std::size_t i = 0; i < held->size(); ++i) ASSERT_TRUE(held->get(held->word(i)).has_value());
    const auto read = resident_pages(words.index.data(), words.index.size_bytes());
    if (!read) GTEST_SKIP() << "this system does not tell which pages are in memory";
    const std::size_t pages = words.index.size_bytes() / static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    ASSERT_GT(pages, 8u);
    EXPECT_GE(*read, pages * 9 / 10);
    Dictionary::release_en_us();
    EXPECT_LE(resident_pages(words.index.data(), words.index.size_bytes()).value(), 2u);
    EXPECT_LE(resident_pages(words.masks.data(), words.masks.size_bytes()).value(), 2u);
    EXPECT_TRUE(held->get("hyphenation").has_value());
}

// A list read from an image, copied or moved, reads its own words (an
// empty one keeps none), whatever becomes of the one it came from.
TEST(Dictionary, CopiesAndMovesReadTheirOwnWords) {
    const std::string image = std::string(kMagic) + entry(0, "ab-c") + entry(0, "b-c-d") + entry(0, "ca-t");
    const auto fresh = [&] { return std::make_unique<Dictionary>(load_image(image).value()); };
    auto original = fresh();
    Dictionary copied = *original;
    original = fresh();
    Dictionary assigned;
    assigned = *original;
    original = fresh();
    Dictionary moved = std::move(*original);
    original.reset();
    for (const Dictionary* dict : {&copied, &assigned, &moved}) {
        ASSERT_EQ(dict->size(), 3u);
        EXPECT_EQ(dict->word(1), "bcd");
        EXPECT_EQ(dict->get("bcd"), 0b110u);
        EXPECT_EQ(dict->get("cat"), 0b100u);
        EXPECT_FALSE(dict->get("ab").has_value());
    }
    EXPECT_TRUE(Dictionary(std::move(moved)).get("abc").has_value());
    EXPECT_TRUE(moved.empty());  // NOLINT: read after the move, which left it empty
}

}  // namespace
}  // namespace velmora_compose::hyphen::dict
