/*
 * Checks that a mapped font file can give up its memory and still read back the same. The test
 * writes a 4 MiB file, maps it, touches each byte through a checksum and compares the resident
 * size in Linux's /proc/self/smaps before and after let_go_of_mapped_pages().
 */
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "fonts/files.hpp"
#include "fonts/tests/helpers.hpp"

namespace velmora_fonts::files {
namespace {

using namespace velmora_fonts::testing;

// The resident bytes of the mapping of this process that holds `at`, as the system counts them.
std::uint64_t resident_bytes_at(const void* at) {
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    bool inside = false;
    while (std::getline(maps, line)) {
        std::uintptr_t low = 0, high = 0;
        char dash = 0;
        std::istringstream head(line);
        // A header line looks like "7f00-7f10 r--p ... 08:01", with its first space ahead of any
        // colon; a field line such as "Rss: 4 kB" has the colon first. Both tests are needed
        // because some field names begin with hex digits.
        if (head >> std::hex >> low >> dash >> high && dash == '-' && line.find(' ') != std::string::npos &&
            line.find(':') > line.find(' ')) {
            inside = address >= low && address < high;
            continue;
        }
        // The field is given in kB, hence the factor of 1024. A zero at the end means that no
        // mapping held the address.
        if (inside && line.rfind("Rss:", 0) == 0) return std::stoull(line.substr(4)) * 1024;
    }
    return 0;
}

std::uint64_t sum_of(std::span<const std::uint8_t> bytes) {
    std::uint64_t sum = 0;
    // The factor runs from 1 to 251 with the position, so the order of the bytes counts and not
    // just their total. Reading them also brings each page into memory.
    for (std::size_t i = 0; i < bytes.size(); ++i) sum += bytes[i] * (i % 251 + 1);
    return sum;
}

TEST(MappedFontFiles, PagesLetGoOfComeBackFromTheFileUnchanged) {
    TempDir dir;
    ByteVec bytes(4 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 2654435761U >> 13);
    write_file(dir / "big.ttf", bytes);
    std::optional<MappedFile> mapped = map_installed(dir / "big.ttf", bytes.size());
    if (!mapped) GTEST_SKIP() << "the file is this user's own, which is never mapped";
    const std::uint64_t wanted = sum_of(bytes);
    EXPECT_EQ(sum_of(mapped->bytes), wanted);
    EXPECT_GE(resident_bytes_at(mapped->bytes.data()), 4U << 20);

    // A mapping already let go of by its holders is passed over.
    std::optional<MappedFile> dropped = map_installed(dir / "big.ttf", bytes.size());
    ASSERT_TRUE(dropped);
    dropped.reset();

    let_go_of_mapped_pages();
    // Measured before the next checksum, because that read fills the pages again. The mapping
    // itself stays in place, so its span remains valid throughout.
    EXPECT_LT(resident_bytes_at(mapped->bytes.data()), 64U << 10);
    EXPECT_EQ(sum_of(mapped->bytes), wanted);
    EXPECT_GE(resident_bytes_at(mapped->bytes.data()), 4U << 20);
}

}  // namespace
}  // namespace velmora_fonts::files
