// Deflating large data in pieces: one valid stream, the same bytes whatever the
// number of threads.
#include <gtest/gtest.h>

#include <random>

#include "base/testing/zip_testing.hpp"
#include "base/zip/packed.hpp"
#include "base/zip/reader.hpp"

namespace base::zip {
namespace {

TEST(ZipPackInPieces, OneStreamWhateverTheThreads) {
    std::mt19937 random(3);
    for (const std::size_t size : {std::size_t{0}, std::size_t{1000}, kPackPieceSize, kPackPieceSize + 1,
                                   3 * kPackPieceSize + 12345}) {
        SCOPED_TRACE(size);
        // Text-like runs mixed with noise, so that both matches and literals occur.
        std::vector<std::uint8_t> data(size);
        for (std::size_t i = 0; i < size; ++i) data[i] = i % 3000 < 2000 ? static_cast<std::uint8_t>('a' + i % 7) : random();
        auto one = pack_in_pieces(data, {.level = 1}, 1);
        auto four = pack_in_pieces(data, {.level = 1}, 4);
        ASSERT_TRUE(one.has_value() && four.has_value());
        EXPECT_EQ(one->deflated, four->deflated);
        EXPECT_EQ(one->crc, four->crc);
        if (size <= kPackPieceSize) {
            EXPECT_EQ(one->deflated, pack(data, {.level = 1})->deflated);
        }
        // Stored: the CRC-32 in pieces is the CRC-32 of the whole.
        auto stored = pack_in_pieces(data, {.method = Method::Stored}, 4);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->crc, pack(data, {.method = Method::Stored})->crc);
        EXPECT_EQ(stored->crc, one->crc);
        EXPECT_TRUE(stored->deflated.empty());

        MemorySink sink;
        Writer zip(sink);
        ASSERT_TRUE(zip.add_packed("data", data, *four));
        ASSERT_TRUE(zip.finish());
        const auto bytes = std::move(sink).take();
        auto archive = Archive::open(bytes);
        ASSERT_TRUE(archive.has_value());
        auto back = archive->read("data", size + 1);
        ASSERT_TRUE(back.has_value()) << back.error().text();
        EXPECT_TRUE(*back == data);
        if (testing::have_tool("python3") && size > kPackPieceSize) {
            testing::ScratchFile file;
            file.write(bytes);
            auto listing = testing::python_listing(file.path());
            ASSERT_TRUE(listing.has_value());
            EXPECT_TRUE(listing->starts_with(fmt::format("data {} 8 {:08x}", size, four->crc))) << *listing;
        }
    }
}

}  // namespace
}  // namespace base::zip
