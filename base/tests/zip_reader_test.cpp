/*
 * Builds archives in memory, damages chosen bytes and checks what the ZIP reader returns or
 * refuses. Opening already rejects a bad directory, too many entries, overlapping entries and
 * misnamed local headers; damage to a single entry shows up in check() or in a read. Reads are
 * bounded by a limit per call and, optionally, by a Budget that several reads share and draw down.
 * Most byte offsets are worked out from the fixed sizes of the ZIP records, 30 bytes for a local
 * header, 46 for a directory entry and 22 for the end record, plus the name lengths.
 */
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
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
using testing::build_archive;
using testing::central_offset;
using testing::get_le;
using testing::set_le;
using testing::TestEntry;

// Noise that deflate can hardly shrink, the same for the same seed.
std::string zip_noise(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

TEST(ZipReader, ReadsBackEveryEntryInOrderAndByExactName) {
    // The set holds an empty entry both stored and deflated, two names that differ in case alone,
    // and data that compresses badly and very well.
    const std::vector<TestEntry> entries{
        {"mimetype", "application/epub+zip", Method::Stored},
        {"empty", "", Method::Stored},
        {"empty-deflated", ""},
        {"one", "1"},
        {"word/document.xml", "lower"},
        {"Word/Document.xml", "upper"},
        {"noise.bin", zip_noise(300000, 5), Method::Stored},
        {"noise.deflated", zip_noise(300000, 6)},
        {"zeros", std::string(1 << 20, '\0')},
    };
    const auto bytes = build_archive(entries);
    auto archive = Archive::open(bytes);
    ASSERT_TRUE(archive) << archive.error().text();
    ASSERT_EQ(archive->size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = archive->entries()[i];
        EXPECT_EQ(entry.name, entries[i].name);
        EXPECT_EQ(entry.size, entries[i].data.size());
        EXPECT_EQ(entry.method, static_cast<std::uint16_t>(entries[i].method));
        // Compares addresses: find() points into the archive's own list of entries and does not
        // return a copy.
        EXPECT_EQ(archive->find(entries[i].name), &entry);
        // The limit is exactly the size of "zeros", the largest entry, so this also shows that a
        // read may reach its limit.
        auto data = archive->read(entry, 1 << 20);
        ASSERT_TRUE(data) << entry.name << ": " << data.error().text();
        EXPECT_TRUE(as_text(*data) == entries[i].data) << entry.name;
    }
    // Near misses: another case, one letter short, a trailing slash, an empty name, and a name
    // with a NUL byte behind it that a C string comparison would take for "zeros".
    const std::string absent[] = {"WORD/DOCUMENT.XML", "word/document.xm", "word/document.xml/", "",
                                  std::string("zeros\0", 6)};
    for (const std::string& name : absent) EXPECT_EQ(archive->find(name), nullptr) << name;
    auto missing = archive->read("missing", 10);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
    EXPECT_EQ(missing.error().text(), "specified file not found in archive");
}

TEST(ZipReader, OfRepeatedNamesFindGivesTheLast) {
    // The entries are written under different names and renamed afterwards. The new name has the
    // same length, so the offsets and sizes in the archive stay right.
    auto bytes = build_archive({{"a1", "first"}, {"b", "between"}, {"a2", "second"}});
    // Rename a2 to a1 in its local and central headers.
    for (std::size_t i = 0; i + 2 <= bytes.size(); ++i) {
        if (bytes[i] == 'a' && bytes[i + 1] == '2') bytes[i + 1] = '1';
    }
    auto archive = Archive::open(bytes);
    ASSERT_TRUE(archive) << archive.error().text();
    ASSERT_EQ(archive->size(), 3u);
    EXPECT_EQ(archive->find("a1"), &archive->entries()[2]);
    EXPECT_EQ(as_text(*archive->read("a1", 100)), "second");
    EXPECT_EQ(as_text(*archive->read(archive->entries()[0], 100)), "first");
}

// Archives of `count` empty entries, made once: the largest open, one more is refused.
const std::vector<std::uint8_t>& zip_archive_of_empty_entries(std::size_t count) {
    // References into a std::map stay valid when more keys are added, so an archive handed out
    // earlier survives a call with another count.
    static std::map<std::size_t, std::vector<std::uint8_t>> made;
    auto& bytes = made[count];
    // A finished archive has at least its end record, so empty bytes can only mean that this count
    // has not been built yet.
    if (bytes.empty()) {
        MemorySink out;
        Writer zip(out);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_TRUE(zip.add(fmt::format("e/{}", i), "", {.method = Method::Stored}));
        }
        EXPECT_TRUE(zip.finish());
        bytes = std::move(out).take();
    }
    return bytes;
}

TEST(ZipReader, EntryCountIsCheckedBeforeTheDirectoryIsRead) {
    auto largest = Archive::open(zip_archive_of_empty_entries(100000));
    ASSERT_TRUE(largest) << largest.error().text();
    EXPECT_EQ(largest->size(), 100000u);
    EXPECT_EQ(largest->entries().back().name, "e/99999");

    // A copy, not a reference: the bytes are ruined below and the cached archive must stay whole.
    auto bytes = zip_archive_of_empty_entries(100001);
    auto refused = Archive::open(bytes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::TooManyEntries);
    EXPECT_EQ(refused.error().count, 100001u);
    EXPECT_EQ(refused.error().limit, 100000u);
    EXPECT_EQ(refused.error().text(), "100001 entries (at most 100000)");

    // The refusal comes from the end records alone: a ruined directory changes nothing.
    const std::size_t dir = central_offset(bytes);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(dir), bytes.begin() + static_cast<std::ptrdiff_t>(dir) + 4096,
              std::uint8_t{0xEE});
    // The count is still what gets refused. With the limit raised on the next line the reader goes
    // on to the ruined directory, and the error changes to Invalid.
    EXPECT_EQ(Archive::open(bytes).error().kind, ErrorKind::TooManyEntries);
    EXPECT_EQ(Archive::open(bytes, {.max_entries = 200000}).error().kind, ErrorKind::Invalid);

    // A count the directory's size cannot hold is refused without allocating for it.
    auto small = build_archive({{"x", "y"}});
    // Without a comment the end record is the last 22 bytes, with its two entry counts at 8 and
    // 10. 65534 stays below 0xFFFF, the ZIP64 marker, and below the default limit, so the size of
    // the directory is what rules it out.
    set_le(small, small.size() - 22 + 8, 0xFFFE, 2);
    set_le(small, small.size() - 22 + 10, 0xFFFE, 2);
    auto impossible = Archive::open(small);
    ASSERT_FALSE(impossible);
    EXPECT_EQ(impossible.error().kind, ErrorKind::Invalid);
}

TEST(ZipReader, DeclaredSizeOverTheCapIsRefusedBeforeInflating) {
    const std::string text(1000, 'q');
    auto bytes = build_archive({{"doc", text}, {"asset", text, Method::Stored}});
    // Ruin the deflate data: a read that got as far as inflating would fail otherwise.
    bytes[30 + 3] ^= 0xFF;
    auto archive = Archive::open(bytes);
    ASSERT_TRUE(archive);
    // One byte under the declared 1000. TooLarge, not Invalid, shows that the ruined data was not
    // inflated.
    auto over = archive->read("doc", 999);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, ErrorKind::TooLarge);
    EXPECT_EQ(over.error().text(), "doc is larger than the 999-byte limit");
    EXPECT_EQ(archive->read("doc", 1000).error().kind, ErrorKind::Invalid) << "damaged, not too large";
    EXPECT_EQ(as_text(*archive->read("asset", 1000)), text) << "exactly the cap";

    // A budget shared by reads: the cap is what is left, the error names the entry's own limit.
    Budget budget(1500);
    // The budget starts at 1500 and the entry takes 1000, leaving 500.
    ASSERT_TRUE(archive->read("asset", 4096, &budget));
    EXPECT_EQ(budget.left(), 500u);
    // The entry fits its own limit of 4096 but not the 500 left. The message gives the 1500 the
    // budget began with.
    auto spent = archive->read("asset", 4096, &budget);
    ASSERT_FALSE(spent);
    EXPECT_EQ(spent.error().text(),
              "asset is larger than the 4096-byte limit (or the archive is larger than 1500 bytes)");
    // Refused on its declared size, the read spends nothing.
    EXPECT_EQ(budget.left(), 500u);
}

// An entry of `zeros` zero bytes, deflated, that declares `declared` bytes.
std::vector<std::uint8_t> zip_lying_archive(std::uint64_t zeros, std::uint32_t declared) {
    MemorySink out;
    Writer zip(out);
    EXPECT_TRUE(zip.begin("bomb", {.level = 1}));
    const std::vector<std::uint8_t> chunk(1 << 20);
    // Written in chunks of 1 MiB, so the test itself does not hold all the zeros at once.
    for (std::uint64_t left = zeros; left > 0; left -= std::min<std::uint64_t>(left, chunk.size())) {
        EXPECT_TRUE(zip.write(std::span(chunk).first(std::min<std::uint64_t>(left, chunk.size()))));
    }
    EXPECT_TRUE(zip.finish());
    auto bytes = std::move(out).take();
    // The uncompressed size is at 22 in the local header, which starts at byte 0 for the first
    // entry, and at 24 in the directory entry. Both are changed, so the two agree on the false
    // size.
    set_le(bytes, 22, declared, 4);
    set_le(bytes, central_offset(bytes) + 24, declared, 4);
    return bytes;
}

// The peak resident size of the process, which Linux gives in KiB. It does not fall when memory is
// freed, so a rise can be measured only from a low start.
long zip_peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(ZipReader, LyingSizesFailWithBoundedMemory) {
    const auto bomb = zip_lying_archive(std::uint64_t{256} << 20, 10);
    auto archive = Archive::open(bomb);
    ASSERT_TRUE(archive);
    EXPECT_LT(bomb.size(), 2u << 20);

    // The declared 10 bytes pass the limit, so the refusal has to come while inflating, once the
    // output goes past 64 MiB.
    auto capped = archive->read("bomb", 64 << 20);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().kind, ErrorKind::TooLarge);
    EXPECT_EQ(capped.error().limit, 64u << 20);
    // The real 256 MiB fit under 1 GiB, so this time the mismatch with the declared size is the
    // error.
    auto past_declared = archive->read("bomb", 1 << 30);
    ASSERT_FALSE(past_declared);
    EXPECT_EQ(past_declared.error().kind, ErrorKind::Invalid) << past_declared.error().text();

    // What a failed read inflated is spent too: reading the entry again and again
    // cannot inflate more than the budget.
    Budget budget(std::uint64_t{300} << 20);
    EXPECT_EQ(archive->read("bomb", 1 << 30, &budget).error().kind, ErrorKind::Invalid);
    // 300 MiB less the 256 MiB inflated by the failed read.
    EXPECT_EQ(budget.left(), std::uint64_t{44} << 20);
    // The declared 10 bytes still fit the 44 MiB left, so inflating starts again and stops when
    // the budget runs out.
    auto again = archive->read("bomb", 1 << 30, &budget);
    EXPECT_EQ(again.error().kind, ErrorKind::TooLarge);
    EXPECT_EQ(again.error().limit, 1u << 30) << "the entry's own limit, not what was left";
    EXPECT_EQ(budget.left(), 0u);

    // In a child process, whose peak starts at its size when forked: inflating 256 MiB
    // past a declared 10 bytes must not hold them.
    EXPECT_EXIT(
        {
            const long before = zip_peak_rss_kib();
            auto result = archive->read("bomb", 1 << 30);
            std::exit(!result && zip_peak_rss_kib() - before < 32 * 1024 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // Declaring more than the data holds fails too.
    const auto short_data = zip_lying_archive(100, 200);
    EXPECT_EQ(Archive::open(short_data)->read("bomb", 1000).error().kind, ErrorKind::Invalid);
}

TEST(ZipReader, DamagedEntriesFailCleanly) {
    const auto good = build_archive({{"stored", "stored data", Method::Stored}, {"deflated", std::string(4000, 'd')}});
    const std::size_t dir = central_offset(good);
    // Skips the first directory entry: 46 fixed bytes and the 6 letters of "stored". This holds as
    // long as that entry has no extra field or comment.
    const std::size_t second_central = dir + 46 + 6;
    // The offset of an entry's local header is at 42 in its directory entry.
    const std::size_t second_local = get_le(good, second_central + 42, 4);
    struct Damage {
        const char* what;
        const char* entry;
        std::size_t at;
        std::uint32_t value;
        int width;
        ErrorKind kind;
        bool at_open;  // found by check() already
    };
    // In a directory entry the flags are at 8, the method at 10, the CRC-32 at 16, the compressed
    // size at 20 and the local header offset at 42. Data starts 30 bytes plus the name after the
    // local header, so 30 + 6 is the first byte of "stored data".
    const Damage damages[] = {
        {"stored data changed", "stored", 30 + 6, 'S', 1, ErrorKind::Invalid, false},
        {"CRC-32 changed", "deflated", second_central + 16, 0x12345678, 4, ErrorKind::Invalid, false},
        {"deflate data ruined", "deflated", second_local + 30 + 8, 0xFFFFFFFF, 4, ErrorKind::Invalid, false},
        {"deflate data cut short", "deflated", second_central + 20, 5, 4, ErrorKind::Invalid, false},
        {"stored sizes differ", "stored", dir + 20, 3, 4, ErrorKind::Invalid, false},
        {"local signature", "deflated", second_local, 0x04034b51, 4, ErrorKind::Invalid, true},
        {"local header past the directory", "deflated", second_central + 42, 0x7FFFFFFF, 4, ErrorKind::Invalid, true},
        {"data past the directory", "deflated", second_central + 20, 0x00FFFFFF, 4, ErrorKind::Invalid, true},
        {"unknown method", "deflated", second_central + 10, 14, 2, ErrorKind::Unsupported, true},
        {"encrypted", "stored", dir + 8, 1, 2, ErrorKind::Unsupported, true},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        auto bytes = good;
        set_le(bytes, d.at, d.value, d.width);
        auto archive = Archive::open(bytes);
        // None of these faults stops the archive from opening; each stays with its own entry.
        ASSERT_TRUE(archive) << archive.error().text();
        const Entry* entry = archive->find(d.entry);
        ASSERT_NE(entry, nullptr);
        // check() does not look at the data, so a wrong CRC-32 or ruined deflate data passes it
        // and fails only in the read.
        EXPECT_EQ(archive->check(*entry).has_value(), !d.at_open);
        auto data = archive->read(*entry, 1 << 20);
        ASSERT_FALSE(data);
        EXPECT_EQ(data.error().kind, d.kind) << data.error().text();
        // The other entry is still readable.
        const Entry& other = archive->entries()[entry == &archive->entries()[0] ? 1 : 0];
        EXPECT_TRUE(archive->read(other, 1 << 20)) << "the other entry";
        // Read from a file (not held in memory), the same error and bytes.
        testing::ScratchFile file;
        file.write(bytes);
        auto from_file = Archive::open_file(file.path());
        ASSERT_TRUE(from_file) << from_file.error().text();
        // The error text must not depend on whether the bytes come from memory or from a file.
        EXPECT_EQ(from_file->read(d.entry, 1 << 20).error().text(), data.error().text());
        EXPECT_EQ(*from_file->read(other.name, 1 << 20), *archive->read(other, 1 << 20));
    }
}

// A sound deflated entry is inflated whole in one call; one whose data inflates to
// another size than declared fails as the streaming inflater says, spending what it inflated.
TEST(ZipReader, EntriesInflatingToAnotherSizeFailWithTheirReason) {
    // 3000 bytes of noise and 5000 repeated letters make the 8000 bytes the cases below are built
    // around.
    const std::string text = zip_noise(3000, 5) + std::string(5000, 'd');
    const auto good = build_archive({{"deflated", text}});
    const std::size_t size_at = central_offset(good) + 24;
    struct Case {
        std::uint32_t declared;
        const char* reason;
    };
    // The true size, one byte less and one byte more. An empty reason marks the sound case.
    for (const Case& c : {Case{8000, ""}, Case{7999, "inflates past its declared size"},
                          Case{8001, "inflates to less than its declared size"}}) {
        SCOPED_TRACE(c.declared);
        auto bytes = good;
        // Only the directory's copy of the size is changed, so the failures show that the reader
        // goes by that one.
        set_le(bytes, size_at, c.declared, 4);
        auto archive = Archive::open(bytes);
        ASSERT_TRUE(archive) << archive.error().text();
        Budget budget(1 << 20);
        auto data = archive->read("deflated", 1 << 20, &budget);
        // 8000 bytes are spent in all three cases, also when 7999 were declared: the budget counts
        // what was inflated, not what was promised.
        EXPECT_EQ(budget.left(), (1u << 20) - 8000) << "the inflated bytes are spent";
        if (*c.reason == 0) {
            ASSERT_TRUE(data) << data.error().text();
            EXPECT_EQ(as_text(*data), text);
            continue;
        }
        ASSERT_FALSE(data);
        EXPECT_EQ(data.error().kind, ErrorKind::Invalid);
        EXPECT_NE(data.error().text().find(c.reason), std::string::npos) << data.error().text();
    }
}

// Archives whose entries share bytes or whose local headers name other entries:
// refused when opened, before any entry is read.
TEST(ZipReader, HostileLayoutsAreRefusedWhenOpened) {
    const std::string kernel(5000, 'k');
    const auto good = build_archive({{"a1", kernel}, {"a2", "second", Method::Stored}, {"c", "third"}});
    const std::size_t dir = central_offset(good);
    const std::size_t second_central = dir + 46 + 2;
    const std::size_t second_local = get_le(good, second_central + 42, 4);
    // The third directory entry follows the second one's 46 bytes and two-letter name; its local
    // header offset is again at 42.
    const std::size_t third_local = get_le(good, second_central + 46 + 2 + 42, 4);
    // An entry "b" stored inside the first entry's data, behind a local header of its own.
    std::string forged = std::string("PK\x03\x04", 4) + std::string(22, '\0') + std::string("\x01\0\0\0", 4) + "b";
    // The contents of "a" begin with a well-formed local header for "b", while the real "b"
    // follows as an entry of its own. As it stands this archive is valid, and a case below
    // redirects the directory to the header inside.
    const auto quoted_bytes = build_archive({{"a", forged + kernel, Method::Stored}, {"b", "", Method::Stored}});
    struct Hostile {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    std::vector<Hostile> cases;
    {
        auto bytes = good;  // both a1 and a2 renamed a1, the second pointing at the first record
        for (std::size_t i = 0; i + 2 <= bytes.size(); ++i) {
            if (bytes[i] == 'a' && bytes[i + 1] == '2') bytes[i + 1] = '1';
        }
        // Offset 0 is the first entry's local header. With the names made equal, the check of
        // local names has nothing to object to, which leaves the overlap as the error.
        set_le(bytes, second_central + 42, 0, 4);
        cases.push_back({"two entries, one record", bytes, "invalid Zip archive: entries a1 and a1 overlap"});
    }
    {
        auto bytes = good;
        // Changes the second letter of the local name, so the header says a9 where the directory
        // says a2.
        bytes[second_local + 30 + 1] = '9';
        cases.push_back({"local header names another entry", bytes,
                         "invalid Zip archive: the local header of a2 names another entry"});
    }
    {
        auto bytes = good;
        // The name length is at 26 in the local header. 0xFFFF does not match the two letters in
        // the directory and reaches far past the name.
        set_le(bytes, second_local + 26, 0xFFFF, 2);
        cases.push_back({"local name runs long", bytes,
                         "invalid Zip archive: the local header of a2 names another entry"});
    }
    {
        auto bytes = good;  // a2's data reaches over c's local header
        // The data of a2 begins 30 + 2 bytes after its local header. The distance from there to
        // c's header, plus 40, ends 40 bytes into c's record.
        const std::uint32_t reach = static_cast<std::uint32_t>(third_local - (second_local + 32) + 40);
        // Both sizes get the same value, because a stored entry whose sizes differ would be wrong
        // for another reason.
        set_le(bytes, second_central + 20, reach, 4);
        set_le(bytes, second_central + 24, reach, 4);
        cases.push_back({"data over the next record", bytes, "invalid Zip archive: entries a2 and c overlap"});
    }
    {
        auto bytes = quoted_bytes;  // the directory's "b" moved to the header inside a's data
        const std::size_t b_central = central_offset(bytes) + 46 + 1;
        // The header inside the data of "a" starts at 31, after that entry's 30 bytes of local
        // header and one-letter name.
        set_le(bytes, b_central + 42, 30 + 1, 4);
        cases.push_back({"entry inside another's data", bytes, "invalid Zip archive: entries a and b overlap"});
    }
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.what);
        auto archive = Archive::open(h.bytes);
        ASSERT_FALSE(archive);
        EXPECT_EQ(archive.error().kind, ErrorKind::Invalid);
        EXPECT_EQ(archive.error().text(), h.message);
    }
    // The unchanged archives open, so each refusal above comes from the bytes changed in its case.
    EXPECT_TRUE(Archive::open(good));
    EXPECT_TRUE(Archive::open(quoted_bytes));
}

// Entries that cannot be read are kept as stored and copied into another
// archive unchanged; a sound entry copied so reads back as before.
TEST(ZipReader, RawEntriesCopyUnchanged) {
    auto bytes = build_archive({{"sound", std::string(3000, 's')}, {"broken", std::string(4000, 'b')},
                                {"odd", "odd method", Method::Stored}});
    const std::size_t dir = central_offset(bytes);
    const std::size_t broken_central = dir + 46 + 5;
    const std::size_t broken_local = get_le(bytes, broken_central + 42, 4);
    // Past the local header and the six-letter name, four bytes into the deflate stream.
    set_le(bytes, broken_local + 30 + 6 + 4, 0xFFFFFFFF, 4);           // ruined deflate data
    // The entry for "odd" follows the 46 bytes and six letters of "broken" in the directory; its
    // method is at 10.
    set_le(bytes, broken_central + 46 + 6 + 10, 14, 2);                // "odd": method 14
    auto archive = Archive::open(bytes);
    ASSERT_TRUE(archive) << archive.error().text();
    MemorySink out;
    Writer copy(out);
    std::vector<RawEntry> raws;
    for (const Entry& entry : archive->entries()) {
        auto raw = archive->read_raw(entry, 1 << 20);
        ASSERT_TRUE(raw) << entry.name << ": " << raw.error().text();
        // The raw data is the stored form, so its length is the compressed size.
        EXPECT_EQ(raw->data.size(), entry.compressed_size);
        EXPECT_EQ(raw->method, entry.method);
        ASSERT_TRUE(copy.add_raw(entry.name, *raw));
        // Moved only after add_raw has used it; kept to compare with what the copy holds.
        raws.push_back(std::move(*raw));
    }
    ASSERT_TRUE(copy.finish());
    const auto copied_bytes = std::move(out).take();
    auto copied = Archive::open(copied_bytes);
    ASSERT_TRUE(copied) << copied.error().text();
    for (std::size_t i = 0; i < raws.size(); ++i) {
        EXPECT_EQ(copied->read_raw(copied->entries()[i], 1 << 20).value(), raws[i]) << copied->entries()[i].name;
    }
    EXPECT_EQ(as_text(*copied->read("sound", 1 << 20)), std::string(3000, 's'));
    // The faults travel with the entries: the ruined data is still invalid in the copy and method
    // 14 still unsupported.
    EXPECT_EQ(copied->read("broken", 1 << 20).error().kind, ErrorKind::Invalid);
    EXPECT_EQ(copied->read("odd", 1 << 20).error().kind, ErrorKind::Unsupported);

    // Limits and budgets count the stored bytes.
    Budget budget(5);
    EXPECT_EQ(archive->read_raw(*archive->find("broken"), 1 << 20, &budget).error().kind, ErrorKind::TooLarge);
    // The entry stores 10 bytes, over the limit of 5. Its unknown method does not matter to a raw
    // read.
    EXPECT_EQ(archive->read_raw(*archive->find("odd"), 5).error().kind, ErrorKind::TooLarge);
    auto ruined = bytes;
    set_le(ruined, broken_local, 0x04034b51, 4);
    auto damaged = Archive::open(ruined);
    ASSERT_TRUE(damaged);
    // A raw read still has to find the data through the local header, so a ruined signature fails
    // it although the archive opens.
    EXPECT_EQ(damaged->read_raw(*damaged->find("broken"), 1 << 20).error().kind, ErrorKind::Invalid);
}

TEST(ZipReader, RefusesNamesWithNul) {
    auto bytes = build_archive({{"ok", "1"}, {"bad", "2"}});
    // Skips the entry for "ok" (46 + 2) and the fixed part of the next one (46), then hits the
    // second letter of "bad". The message counts entries from 0, so this is entry 1.
    set_le(bytes, central_offset(bytes) + 46 + 2 + 46 + 1, 0, 1);
    auto archive = Archive::open(bytes);
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error().kind, ErrorKind::Invalid);
    EXPECT_EQ(archive.error().text(), "invalid Zip archive: entry 1 has a NUL byte in its name");
}

TEST(ZipReader, GarbageGivesErrors) {
    // The lengths are given where a string holds NUL bytes, which would otherwise cut it short.
    // The 22-byte input is a complete end record that claims one entry in a 46-byte directory at
    // 0x7FFFFFFF, far outside the input.
    const std::string inputs[] = {
        "",
        "P",
        "PK",
        std::string("PK\x03\x04", 4),
        std::string("PK\x05\x06", 4) + std::string(16, '\0') + "\x05" + '\0' + "x",  // comment cut short
        std::string("PK\x05\x06\0\0\0\0\x01\0\x01\0\x2e\0\0\0\xff\xff\xff\x7f\0\0", 22),
        zip_noise(1000, 9),
        std::string(70000, '\0'),
    };
    for (const std::string& input : inputs) {
        auto archive = Archive::open(as_bytes(input));
        EXPECT_FALSE(archive) << input.size() << " bytes";
        if (!archive) {
            EXPECT_EQ(archive.error().kind, ErrorKind::Invalid) << archive.error().text();
            EXPECT_TRUE(archive.error().text().starts_with("invalid Zip archive: "));
        }
    }
    // Every prefix of a good archive loses its end record; every suffix keeps it but
    // points outside what is left.
    const auto good = build_archive({{"a", "alpha"}, {"b", std::string(300, 'b')}});
    // Stops one byte short of the whole archive, which would open.
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(Archive::open(std::span(good).first(n))) << "prefix " << n;
        // The suffix from 0 is the whole archive as well, so it is left out.
        if (n > 0) {
            EXPECT_FALSE(Archive::open(std::span(good).subspan(n))) << "suffix from " << n;
        }
    }
}

TEST(ZipReader, OpensFiles) {
    testing::ScratchFile file;
    file.write(build_archive({{"a", "alpha"}, {"b", std::string(70000, 'b'), Method::Stored}}));
    auto archive = Archive::open_file(file.path());
    ASSERT_TRUE(archive) << archive.error().text();
    EXPECT_EQ(as_text(*archive->read("a", 100)), "alpha");
    EXPECT_EQ(as_text(*archive->read("b", 100000)), std::string(70000, 'b'));

    auto missing = Archive::open_file(file.path().string() + ".missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::Io);
    EXPECT_EQ(missing.error().text(), "i/o error");
    // A directory is an existing path but not a readable archive file, and gives an I/O error, not
    // a format error.
    EXPECT_EQ(Archive::open_file(std::filesystem::temp_directory_path()).error().kind, ErrorKind::Io);
}

}  // namespace
}  // namespace base::zip
