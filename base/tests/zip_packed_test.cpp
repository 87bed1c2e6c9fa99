// Deflating large data in pieces: one valid stream, the same bytes whatever the
// number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "base/testing/zip_testing.hpp"
#include "base/zip/packed.hpp"
#include "base/zip/reader.hpp"

namespace base::zip {
namespace {

// Text-like runs mixed with noise, so that both matches and literals occur.
std::vector<std::uint8_t> piece_test_data(std::size_t size) {
    // The fixed seed makes the data the same on each run.
    std::mt19937 random(3);
    std::vector<std::uint8_t> data(size);
    // In each 3000 bytes the first 2000 cycle through 'a' to 'g' and the other 1000 are noise:
    // index 2005 is random, index 3000 is text again.
    for (std::size_t i = 0; i < size; ++i) data[i] = i % 3000 < 2000 ? static_cast<std::uint8_t>('a' + i % 7) : random();
    return data;
}

// Wraps already packed data in an archive with the one entry "data". The original bytes are passed
// beside the packed form, whose deflated part is empty for a stored entry.
std::vector<std::uint8_t> archive_of(std::span<const std::uint8_t> data, const PackedEntry& packed) {
    MemorySink sink;
    Writer zip(sink);
    EXPECT_TRUE(zip.add_packed("data", data, packed));
    EXPECT_TRUE(zip.finish());
    return std::move(sink).take();
}

TEST(ZipPackInPieces, OneStreamWhateverTheThreads) {
    // The sizes cover no data, less than a piece, exactly one piece, one byte more, and three full
    // pieces with a remainder.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1000}, kPackPieceSize, kPackPieceSize + 1,
                                   3 * kPackPieceSize + 12345}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> data = piece_test_data(size);
        auto one = pack_in_pieces(data, {.level = 1}, 1);
        auto four = pack_in_pieces(data, {.level = 1}, 4);
        ASSERT_TRUE(one.has_value() && four.has_value());
        EXPECT_EQ(one->deflated, four->deflated);
        EXPECT_EQ(one->crc, four->crc);
        if (size <= kPackPieceSize) {
            // Up to one piece there is nothing to split, so the stream must equal what pack()
            // makes.
            EXPECT_EQ(one->deflated, pack(data, {.level = 1})->deflated);
        }
        // Stored: the CRC-32 in pieces is the CRC-32 of the whole.
        auto stored = pack_in_pieces(data, {.method = Method::Stored}, 4);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->crc, pack(data, {.method = Method::Stored})->crc);
        EXPECT_EQ(stored->crc, one->crc);
        EXPECT_TRUE(stored->deflated.empty());

        const auto bytes = archive_of(data, *four);
        auto archive = Archive::open(bytes);
        ASSERT_TRUE(archive.has_value());
        // The directory lists the pieces of a stream of several.
        EXPECT_EQ(archive->entries()[0].pieces, four->pieces);
        // Rounds up: one byte over a piece gives 2, three pieces and 12345 bytes give 4. Data that
        // fits in one piece has an empty list.
        EXPECT_EQ(four->pieces.size(), size > kPackPieceSize ? (size + kPackPieceSize - 1) / kPackPieceSize : 0);
        auto back = archive->read("data", size + 1);
        ASSERT_TRUE(back.has_value()) << back.error().text();
        EXPECT_TRUE(*back == data);
        if (testing::have_tool("python3") && size > kPackPieceSize) {
            testing::ScratchFile file;
            file.write(bytes);
            auto listing = testing::python_listing(file.path());
            ASSERT_TRUE(listing.has_value());
            // The 8 is the ZIP method number of deflate, followed by the CRC-32 as eight hex
            // digits.
            EXPECT_TRUE(listing->starts_with(fmt::format("data {} 8 {:08x}", size, four->crc))) << *listing;
        }
    }
}

// The list of pieces is only a hint: an archive whose list does not hold up
// against its data reads exactly as the same archive without a list, whether
// that read succeeds or fails.
TEST(ZipPackInPieces, AListThatDoesNotHoldReadsAsNoList) {
    const std::vector<std::uint8_t> data = piece_test_data(4 * kPackPieceSize + 777);
    const auto packed = pack_in_pieces(data, {.level = 1}, 4);
    ASSERT_TRUE(packed.has_value());
    ASSERT_EQ(packed->pieces.size(), 5u);
    // The archive is opened over the caller's bytes. A temporary passed in lives until the call
    // returns, and the result must not refer to it afterwards.
    const auto read_back = [](std::span<const std::uint8_t> bytes) {
        auto archive = Archive::open(bytes);
        EXPECT_TRUE(archive.has_value());
        return archive->read("data", 1u << 30);
    };
    // Takes the entry by value, so clearing the list leaves the caller's copy alone.
    const auto unlisted = [](PackedEntry entry) {
        entry.pieces.clear();
        return entry;
    };
    // Reads the entry with and without its list and wants the same outcome: equal bytes, or the
    // same error text. A failed ASSERT here leaves just the lambda, not the test.
    const auto same_read = [&](const PackedEntry& entry) {
        const auto listed = read_back(archive_of(data, entry));
        const auto plain = read_back(archive_of(data, unlisted(entry)));
        ASSERT_EQ(listed.has_value(), plain.has_value());
        if (listed) {
            EXPECT_TRUE(*listed == *plain);
        } else {
            EXPECT_EQ(listed.error().text(), plain.error().text());
        }
    };
    EXPECT_TRUE(*read_back(archive_of(data, *packed)) == data);

    const auto one_stream = pack(data, {.level = 1});
    ASSERT_TRUE(one_stream.has_value());
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below cannot capture. The single-stream entry
        // is passed in as an argument for that reason.
        void (*spoil)(PackedEntry&, const PackedEntry& one_stream);
        bool reads;
    };
    const Case cases[] = {
        {"a boundary moved", [](PackedEntry& e, const PackedEntry&) {
             // The sum of the lengths is unchanged, so a check of the total alone would not notice
             // that one cut is wrong.
             ++e.pieces[1];
             --e.pieces[2];
         }, true},
        {"lengths past the data", [](PackedEntry& e, const PackedEntry&) { ++e.pieces[0]; }, true},
        {"a piece left out", [](PackedEntry& e, const PackedEntry&) {
             // Merging the last two lengths keeps the total right but lists four pieces where the
             // data has five.
             e.pieces[3] += e.pieces[4];
             e.pieces.pop_back();
         }, true},
        {"a piece cut in two",
         [](PackedEntry& e, const PackedEntry&) {
             // The insert moves the old first length to index 1, and the next line takes the new
             // half off it. A length of 1001 becomes 500 and 501, with the total kept.
             e.pieces.insert(e.pieces.begin(), e.pieces[0] / 2);
             e.pieces[1] -= e.pieces[0];
         },
         true},
        {"one stream listed as cut evenly",
         [](PackedEntry& e, const PackedEntry& whole) {
             // The data becomes one continuous stream that has no piece boundaries, while the list
             // still claims five.
             e.deflated = whole.deflated;
             const auto fifth = static_cast<std::uint32_t>(whole.deflated.size() / 5);
             e.pieces.assign(5, fifth);
             // The last length takes what the division dropped: for 1003 bytes the list is four
             // times 200 and then 203.
             e.pieces.back() = static_cast<std::uint32_t>(whole.deflated.size() - 4 * fifth);
         },
         true},
        {"a damaged piece", [](PackedEntry& e, const PackedEntry&) { e.deflated[e.pieces[0] + e.pieces[1] + 100] ^= 0x5A; }, false},
        {"another CRC-32", [](PackedEntry& e, const PackedEntry&) { e.crc ^= 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case spoils a fresh copy, so damage does not add up from one case to the next.
        PackedEntry spoiled = *packed;
        c.spoil(spoiled, *one_stream);
        same_read(spoiled);
        const auto read = read_back(archive_of(data, spoiled));
        // same_read would also pass if both reads failed, so the expected outcome is checked on
        // its own.
        EXPECT_EQ(read.has_value(), c.reads);
        if (read && c.reads) {
            EXPECT_TRUE(*read == data);
        }
    }

    // The pieces' size, which only the written field holds.
    for (const std::uint32_t size : {std::uint32_t{0}, std::uint32_t{kPackPieceSize / 2}, std::uint32_t{kPackPieceSize + 1}}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> bytes = archive_of(data, *packed);
        // The last four bytes are the piece size with the low byte first: 0, 0, 0x10, 0 is
        // 0x100000, or 1 MiB.
        const std::array<std::uint8_t, 8> field{0x56, 0x4C, 24, 0, 0, 0, 0x10, 0};  // 5 pieces, 1 MiB each
        const auto at = std::search(bytes.begin(), bytes.end(), field.begin(), field.end());
        ASSERT_NE(at, bytes.end());
        // Overwrites those four bytes in place, low byte first, so no length or offset elsewhere
        // in the archive changes.
        for (std::size_t k = 0; k < 4; ++k) at[4 + k] = static_cast<std::uint8_t>(size >> (8 * k));
        // Confirms that the patched field is the one the archive reads; otherwise the read below
        // would prove nothing.
        ASSERT_EQ(Archive::open(bytes)->entries()[0].piece_size, size);
        const auto read = read_back(bytes);
        ASSERT_TRUE(read.has_value()) << read.error().text();
        EXPECT_TRUE(*read == data);
    }
}

// Reading into fresh memory answers what read() answers, and spends the
// budget alike, for every kind of entry, sound or not, within its cap or not.
TEST(ZipPackInPieces, ReadingIntoFreshMemoryIsTheRead) {
    const std::vector<std::uint8_t> data = piece_test_data(2 * kPackPieceSize + 5);
    PackedEntry pieces = *pack_in_pieces(data, {.level = 1}, 2);
    PackedEntry damaged = pieces;
    // The damage lies 50 bytes into the second piece, so the first one is still sound when the
    // read fails.
    damaged.deflated[damaged.pieces[0] + 50] ^= 0x5A;
    PackedEntry crc = pieces;
    crc.crc ^= 1;
    const struct {
        const char* what;
        PackedEntry entry;
    } cases[] = {
        {"in pieces", pieces},
        {"one stream", *pack(data, {.level = 1})},
        {"stored", *pack(data, {.method = Method::Stored})},
        {"damaged", damaged},
        {"another CRC-32", crc},
    };
    for (const auto& c : cases) {
        const auto bytes = archive_of(data, c.entry);
        auto archive = Archive::open(bytes);
        ASSERT_TRUE(archive.has_value());
        const Entry& entry = archive->entries()[0];
        // The limits are far above the size, exactly the size, and one byte too small, the last of
        // which must be refused.
        for (const std::uint64_t limit : {std::uint64_t{1} << 30, std::uint64_t{data.size()}, data.size() - 1}) {
            SCOPED_TRACE(fmt::format("{}, limit {}", c.what, limit));
            // Each way of reading gets its own budget. With a shared one, the first read would
            // leave too little for the second.
            Budget plain_budget(data.size() + 100);
            Budget fresh_budget(data.size() + 100);
            const auto plain = archive->read(entry, limit, &plain_budget);
            const auto fresh = archive->read_fresh(entry, limit, &fresh_budget);
            ASSERT_EQ(plain.has_value(), fresh.has_value());
            EXPECT_EQ(plain_budget.left(), fresh_budget.left());
            if (plain) {
                // The two results are different types, so they are compared element by element.
                EXPECT_TRUE(std::ranges::equal(*plain, fresh->bytes()));
            } else {
                EXPECT_EQ(plain.error().text(), fresh.error().text());
            }
        }
    }
}

}  // namespace
}  // namespace base::zip
