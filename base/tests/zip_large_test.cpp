// Archives past 4 GiB, kept sparse: runs of zero bytes are counted, not stored, so
// the ZIP64 paths run for real in little memory.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/testing/zip_testing.hpp"
#include "base/zip/reader.hpp"
#include "base/zip/writer.hpp"

namespace base::zip {
namespace {

using testing::as_bytes;
using testing::as_text;
using testing::get_le;

// The first size that a 32-bit field cannot hold.
constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

// A sink that keeps only the pieces holding a non-zero byte.
class SparseZipSink final : public Sink {
public:
    [[nodiscard]] std::uint64_t size() const override { return size_; }
    std::expected<void, Error> append(std::span<const std::uint8_t> bytes) override {
        static const std::vector<std::uint8_t> zeros(1 << 20);
        // The length test has to come first, because memcmp would otherwise read past the 1 MiB of
        // zeros. A longer append is stored whole even when it is all zeros.
        const bool all_zero =
            bytes.size() <= zeros.size() && std::memcmp(bytes.data(), zeros.data(), bytes.size()) == 0;
        // The piece is keyed by the size before this append: 5 bytes appended at size 40 are
        // stored under 40, and the size becomes 45.
        if (!bytes.empty() && !all_zero) pieces_[size_].assign(bytes.begin(), bytes.end());
        size_ += bytes.size();
        return {};
    }
    std::expected<void, Error> overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        // upper_bound gives the first piece starting after offset, so the one before it is the
        // only candidate. With pieces at 0 and 100, offset 60 steps back from 100 to 0.
        auto it = pieces_.upper_bound(offset);
        if (it == pieces_.begin()) return std::unexpected(Error::io("rewrite of a zero run"));
        --it;
        // The rewrite has to lie within a single piece. One that runs into a zero run or into the
        // next piece is refused, even if the two pieces touch.
        if (offset + bytes.size() > it->first + it->second.size()) {
            return std::unexpected(Error::io("rewrite of a zero run"));
        }
        std::copy(bytes.begin(), bytes.end(), it->second.begin() + static_cast<std::ptrdiff_t>(offset - it->first));
        return {};
    }
    std::expected<void, Error> truncate(std::uint64_t size) override {
        // Pieces starting at or past the new size go whole, after which the last one left may
        // still reach over it. With a size of 100, a piece of 20 bytes at 90 is cut to 10.
        pieces_.erase(pieces_.lower_bound(size), pieces_.end());
        if (!pieces_.empty()) {
            auto& [at, piece] = *pieces_.rbegin();
            if (at + piece.size() > size) piece.resize(size - at);
        }
        // Truncating to a larger size leaves the size as it was.
        size_ = std::min(size_, size);
        return {};
    }

    [[nodiscard]] const std::map<std::uint64_t, std::vector<std::uint8_t>>& pieces() const { return pieces_; }

private:
    // Keyed by offset in the archive. Pieces do not overlap, since append places each at the
    // current end; whatever lies between them is zeros.
    std::map<std::uint64_t, std::vector<std::uint8_t>> pieces_;
    std::uint64_t size_ = 0;
};

// Reads what a SparseZipSink holds, zeros between its pieces.
class SparseZipSource final : public Source {
public:
    // Holds a reference, so the sink must outlive this source and an archive opened over it.
    explicit SparseZipSource(const SparseZipSink& sink) : sink_(sink) {}
    [[nodiscard]] std::uint64_t size() const override { return sink_.size(); }
    std::expected<void, Error> read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        // Zeros go in first and the overlapping parts of pieces are laid over them. Bytes past the
        // end of the sink therefore read as zeros, not as an error.
        std::fill(out.begin(), out.end(), std::uint8_t{0});
        for (const auto& [at, piece] : sink_.pieces()) {
            const std::uint64_t from = std::max(at, offset);
            const std::uint64_t to = std::min(at + piece.size(), offset + out.size());
            // For a piece of 10 bytes at 100 and a read at 105, from is 105 and to is 110, so the
            // last 5 bytes of the piece land at the start of out.
            if (from < to) std::copy_n(piece.begin() + (from - at), to - from, out.begin() + (from - offset));
        }
        return {};
    }

private:
    const SparseZipSink& sink_;
};

// Writes in chunks of at most 1 MiB, the longest run the sink can recognise as zeros, and stops at
// the first refusal. 4 GiB takes 4096 chunks.
std::expected<void, Error> zip_write_zeros(Writer& zip, std::uint64_t count) {
    static const std::vector<std::uint8_t> zeros(1 << 20);
    for (std::uint64_t left = count; left > 0;) {
        const std::uint64_t n = std::min<std::uint64_t>(left, zeros.size());
        if (auto done = zip.write(std::span(zeros).first(n)); !done) return done;
        left -= n;
    }
    return {};
}

TEST(ZipLarge, SizesAndOffsetsPastFourGiB) {
    SparseZipSink sink;
    Writer zip(sink);
    ASSERT_TRUE(zip.add("mimetype", "application/vnd.velmora+zip", {.method = Method::Stored}));

    // A streamed entry not begun as large is refused when it reaches 4 GiB, and what
    // it wrote is taken back.
    const std::uint64_t before = sink.size();
    ASSERT_TRUE(zip.begin("unmarked", {.method = Method::Stored}));
    auto refused = zip_write_zeros(zip, kFourGiB);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::Unsupported) << refused.error().text();
    EXPECT_EQ(sink.size(), before);

    ASSERT_TRUE(zip.begin("big", {.method = Method::Stored, .large = true}));
    ASSERT_TRUE(zip_write_zeros(zip, kFourGiB));
    ASSERT_TRUE(zip.write(as_bytes("tail!")));
    ASSERT_TRUE(zip.end());
    ASSERT_TRUE(zip.add("after.txt", "after the big one"));
    ASSERT_TRUE(zip.finish());

    // The bytes: ZIP64 extra fields where the sizes and the offset need them, the ZIP64
    // end records, and the classic fields marked.
    const auto& end = sink.pieces().rbegin()->second;
    // The last piece must hold at least the ZIP64 end record (56 bytes), its locator (20) and the
    // classic end record (22), in that order.
    ASSERT_GE(end.size(), 22u + 20u + 56u);
    EXPECT_EQ(get_le(end, end.size() - 22, 4), 0x06054b50u);
    // All ones in the classic offset field sends a reader to the ZIP64 end record for the real
    // value.
    EXPECT_EQ(get_le(end, end.size() - 22 + 16, 4), 0xFFFFFFFFu) << "directory offset";
    EXPECT_EQ(get_le(end, end.size() - 22 - 20, 4), 0x07064b50u);

    auto archive = Archive::open(std::make_unique<SparseZipSource>(sink));
    ASSERT_TRUE(archive) << archive.error().text();
    ASSERT_EQ(archive->size(), 3u);
    const Entry& big = archive->entries()[1];
    EXPECT_EQ(big.name, "big");
    EXPECT_EQ(big.size, kFourGiB + 5);
    EXPECT_EQ(big.compressed_size, kFourGiB + 5);
    // The entry starts where the refused one had started, so the rollback left no gap.
    EXPECT_EQ(big.header_offset, before);
    EXPECT_TRUE(archive->check(big));
    EXPECT_EQ(archive->read(big, 1 << 20).error().kind, ErrorKind::TooLarge);
    const Entry& after = archive->entries()[2];
    EXPECT_GT(after.header_offset, kFourGiB);
    auto text = archive->read(after, 100);
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_EQ(as_text(*text), "after the big one");

    // python3's zipfile agrees, reading the archive as a sparse file.
    if (!testing::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
    testing::ScratchFile file;
    const int fd = ::open(file.path().c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    for (const auto& [at, piece] : sink.pieces()) {
        // Writing at the pieces' own offsets leaves holes between them, which read back as zeros.
        ASSERT_EQ(::pwrite(fd, piece.data(), piece.size(), static_cast<off_t>(at)), static_cast<ssize_t>(piece.size()));
    }
    // Sets the length explicitly, as pwrite would not reach the end of a sink that finished with a
    // zero run.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(sink.size())), 0);
    ::close(fd);
    const auto listing = testing::run_tool(
        "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "print([(i.filename, i.file_size, i.header_offset) for i in z.infolist()], z.read(\"after.txt\").decode())' " +
        file.quoted());
    EXPECT_EQ(listing, fmt::format("[('mimetype', 27, 0), ('big', {}, {}), ('after.txt', 17, {})] after the big one\n",
                                   big.size, big.header_offset, after.header_offset));
}

}  // namespace
}  // namespace base::zip
