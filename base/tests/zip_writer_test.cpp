/*
 * Checks the ZIP writer from the bytes up: one archive is walked field by field, then whole
 * entries, uneven pieces, a file sink and entries packed beforehand must all give identical bytes.
 * Both steps share one entry list and build_archive, so what the walk proves about the layout
 * carries over to the other ways of writing. The remaining tests cover reuse of packed data,
 * deflate levels, refused entries, failing sinks and the entry count at which ZIP64 begins.
 */
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/zip_testing.hpp"
#include "base/zip/packed.hpp"
#include "base/zip/reader.hpp"
#include "base/zip/writer.hpp"

namespace base::zip {
namespace {

using testing::as_bytes;
using testing::as_text;
using testing::build_archive;
using testing::get_le;
using testing::TestEntry;

// The standard fixes the output of mt19937 for a given seed, so each run gets the same bytes. Only
// the low eight bits of each number are kept, so the result may hold zero bytes and invalid UTF-8.
std::string zip_random_text(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

std::uint32_t zip_crc_of(std::string_view data) {
    return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

// Built once and shared by reference. mimetype has to stay first because the layout test reads it
// at fixed offsets; the empty deflated entry covers a stream without input.
const std::vector<TestEntry>& zip_layout_entries() {
    static const std::vector<TestEntry> entries{
        {"mimetype", "application/vnd.velmora+zip", Method::Stored},
        {"meta.json", R"({"format":"velmora","generator":"Velmora 0.8.0","version":2})"},
        {"document.json", std::string(5000, 'x')},
        {"assets/1.png", zip_random_text(3000, 1), Method::Stored},
        {"assets/2.bin", "", Method::Deflated},
        {"OEBPS/fonts/\xC3\x9C" "ber.otf", "font", Method::Deflated},
    };
    return entries;
}

// Walks the archive record by record, as a reader that trusts nothing would: every
// local header must be followed by its data and then directly by the next header.
TEST(ZipWriter, EveryEntryHasTheFixedLayout) {
    const auto& entries = zip_layout_entries();
    const auto bytes = build_archive(entries);
    // A 30-byte header and the 8-byte name put the data at 38, and the media type is 27 bytes
    // long. The check must stop the test, since subspan past the end is undefined.
    ASSERT_GE(bytes.size(), 38u + 27u);
    EXPECT_EQ(get_le(bytes, 0, 4), 0x04034b50u);
    EXPECT_EQ(as_text(std::span(bytes).subspan(30, 8)), "mimetype");
    EXPECT_EQ(as_text(std::span(bytes).subspan(38, 27)), "application/vnd.velmora+zip");

    std::size_t at = 0;
    std::vector<std::size_t> offsets;
    for (const TestEntry& e : entries) {
        SCOPED_TRACE(e.name);
        const bool utf8 = e.name.find('\xC3') != std::string::npos;
        offsets.push_back(at);
        EXPECT_EQ(get_le(bytes, at, 4), 0x04034b50u);
        EXPECT_EQ(get_le(bytes, at + 6, 2), utf8 ? 0x0800u : 0u) << "flags";
        EXPECT_EQ(get_le(bytes, at + 8, 2), static_cast<std::uint32_t>(e.method));
        EXPECT_EQ(get_le(bytes, at + 10, 2), 0u) << "DOS time";
        EXPECT_EQ(get_le(bytes, at + 12, 2), 0x21u) << "DOS date";
        EXPECT_EQ(get_le(bytes, at + 14, 4), zip_crc_of(e.data));
        // The deflated size is not known beforehand, so it is taken from the header and tested
        // indirectly: a wrong value leads the walk to a place without the next signature.
        const std::uint32_t compressed = get_le(bytes, at + 18, 4);
        EXPECT_EQ(get_le(bytes, at + 22, 4), e.data.size());
        if (e.method == Method::Stored) {
            EXPECT_EQ(compressed, e.data.size());
        }
        EXPECT_EQ(get_le(bytes, at + 26, 2), e.name.size());
        EXPECT_EQ(get_le(bytes, at + 28, 2), 0u) << "extra field";
        EXPECT_EQ(as_text(std::span(bytes).subspan(at + 30, e.name.size())), e.name);
        // For mimetype this is 30 + 8 + 27 = 65, where the header of meta.json must begin. A data
        // descriptor or padding between entries would break the walk.
        at += 30 + e.name.size() + compressed;
    }
    const std::size_t directory = at;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TestEntry& e = entries[i];
        SCOPED_TRACE(e.name);
        const bool utf8 = e.name.find('\xC3') != std::string::npos;
        EXPECT_EQ(get_le(bytes, at, 4), 0x02014b50u);
        EXPECT_EQ(get_le(bytes, at + 5, 1), 3u) << "made on Unix";
        EXPECT_EQ(get_le(bytes, at + 8, 2), utf8 ? 0x0800u : 0u);
        EXPECT_EQ(get_le(bytes, at + 10, 2), static_cast<std::uint32_t>(e.method));
        // Time and date read as one little-endian value: time 0 in the low half and date 0x0021 in
        // the high half, which is 1 January 1980, the first day the format can hold.
        EXPECT_EQ(get_le(bytes, at + 12, 4), 0x00210000u);
        EXPECT_EQ(get_le(bytes, at + 16, 4), zip_crc_of(e.data));
        EXPECT_EQ(get_le(bytes, at + 24, 4), e.data.size());
        EXPECT_EQ(get_le(bytes, at + 28, 2), e.name.size());
        // Two 16-bit lengths read at once. With both zero the record is 46 bytes plus the name,
        // which the step at the end of the loop relies on.
        EXPECT_EQ(get_le(bytes, at + 30, 4), 0u) << "extra field and comment";
        EXPECT_EQ(get_le(bytes, at + 38, 4), 0100644u << 16) << "external attributes";
        EXPECT_EQ(get_le(bytes, at + 42, 4), offsets[i]);
        at += 46 + e.name.size();
    }
    // The end record, and nothing after it: no ZIP64 records, no comment.
    EXPECT_EQ(get_le(bytes, at, 4), 0x06054b50u);
    EXPECT_EQ(get_le(bytes, at + 8, 2), entries.size());
    EXPECT_EQ(get_le(bytes, at + 10, 2), entries.size());
    EXPECT_EQ(get_le(bytes, at + 12, 4), at - directory);
    EXPECT_EQ(get_le(bytes, at + 16, 4), directory);
    EXPECT_EQ(get_le(bytes, at + 20, 2), 0u);
    EXPECT_EQ(at + 22, bytes.size());

    // An archive of nothing is its end record alone.
    EXPECT_EQ(build_archive({}).size(), 22u);
}

TEST(ZipWriter, SameEntriesGiveTheSameBytesHoweverTheyAreWritten) {
    const auto& entries = zip_layout_entries();
    const auto whole = build_archive(entries);
    EXPECT_EQ(build_archive(entries), whole);

    // The same data streamed in uneven pieces.
    MemorySink pieces;
    Writer streamed(pieces);
    for (const TestEntry& e : entries) {
        ASSERT_TRUE(streamed.begin(e.name, {.method = e.method}));
        const auto data = as_bytes(e.data);
        // step runs 1, 4, 13, 40, 121, 364, 93 and so on and stays between 1 and 1000, so the loop
        // always advances. at grows by the old step before step changes. The empty entry gets no
        // write at all.
        for (std::size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 1000 + 1) {
            ASSERT_TRUE(streamed.write(data.subspan(at, std::min(step, data.size() - at))));
        }
        ASSERT_TRUE(streamed.end());
    }
    ASSERT_TRUE(streamed.finish());
    EXPECT_EQ(pieces.bytes(), whole);

    // The same archive written into a file.
    testing::ScratchFile file;
    auto sink = FileSink::create(file.path());
    ASSERT_TRUE(sink) << sink.error().text();
    Writer to_file(*sink);
    for (const TestEntry& e : entries) ASSERT_TRUE(to_file.add(e.name, e.data, {.method = e.method}));
    ASSERT_TRUE(to_file.finish());
    ASSERT_TRUE(sink->close());
    std::ifstream in(file.path(), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> read_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read_back, whole);

    // The same entries packed first and added as they are.
    MemorySink packed_sink;
    Writer packed(packed_sink);
    for (const TestEntry& e : entries) {
        auto entry = pack(as_bytes(e.data), {.method = e.method});
        ASSERT_TRUE(entry) << entry.error().text();
        // The method was given to pack alone, so it has to come from the packed entry here.
        ASSERT_TRUE(packed.add_packed(e.name, as_bytes(e.data), *entry));
    }
    ASSERT_TRUE(packed.finish());
    EXPECT_EQ(packed_sink.bytes(), whole);
}

TEST(ZipPackedCache, PacksABufferOnceWhileItIsTheSameRecord) {
    using Bytes = std::vector<std::uint8_t>;
    const std::string text = zip_random_text(100, 3) + std::string(10000, 'a');
    const base::Shared<Bytes> first(Bytes(text.begin(), text.end()));
    const base::Shared<Bytes> equal(Bytes(text.begin(), text.end()));
    PackedCache cache;
    auto a = cache.get(first, *first);
    ASSERT_TRUE(a);
    EXPECT_LT((*a)->deflated.size(), text.size());
    ASSERT_TRUE(cache.get(first, *first));
    EXPECT_EQ(cache.packed_count(), 1u);
    ASSERT_TRUE(cache.get(equal, *equal));  // equal bytes, another record: packed again
    // The options count too: the same record with another method is a third packing.
    ASSERT_TRUE(cache.get(first, *first, {.method = Method::Stored}));
    EXPECT_EQ(cache.packed_count(), 3u);

    // This sweep must keep what was asked for before it, or the Stored request that follows would
    // be a fourth packing. packed_count is a running total that sweeping does not lower.
    cache.sweep();
    ASSERT_TRUE(cache.get(first, *first, {.method = Method::Stored}));
    cache.sweep();  // `equal` was not asked for since the last sweep
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.packed_count(), 3u);
}

TEST(ZipWriter, EveryDeflateLevelReadsBack) {
    // The random part hardly shrinks and the run of a shrinks greatly, so each level meets both
    // kinds; the tail would show a stream cut short.
    const std::string text = zip_random_text(2000, 3) + std::string(20000, 'a') + "tail";
    for (const int level : {0, 1, 9, kDefaultLevel}) {
        SCOPED_TRACE(level);
        MemorySink out;
        Writer zip(out);
        ASSERT_TRUE(zip.add("t", text, {.level = level}));
        ASSERT_TRUE(zip.finish());
        auto archive = Archive::open(out.bytes());
        ASSERT_TRUE(archive);
        auto data = archive->read("t", 1 << 20);
        ASSERT_TRUE(data) << data.error().text();
        EXPECT_EQ(as_text(*data), text);
    }
}

TEST(ZipWriter, RefusedEntriesLeaveTheArchiveUsable) {
    MemorySink out;
    Writer zip(out);
    ASSERT_TRUE(zip.add("first", "one"));
    struct Refusal {
        std::string name;
        EntryOptions options;
        ErrorKind kind;
    };
    // The explicit length keeps the first name from ending at its zero byte. 65536 is one more
    // than the 16-bit name length can hold, 0xFF never occurs in UTF-8, first is already taken,
    // and deflate levels end at 9.
    const Refusal refusals[] = {
        {std::string("a\0b", 3), {}, ErrorKind::Invalid},
        {std::string(65536, 'n'), {}, ErrorKind::Invalid},
        {"bad\xFF" "utf8", {}, ErrorKind::Invalid},
        {"first", {}, ErrorKind::Invalid},
        {"level", {.level = 10}, ErrorKind::Unsupported},
        {"method", {.method = static_cast<Method>(12)}, ErrorKind::Unsupported},
    };
    for (const Refusal& r : refusals) {
        auto added = zip.add(r.name, "data", r.options);
        ASSERT_FALSE(added) << r.name.substr(0, 20);
        EXPECT_EQ(added.error().kind, r.kind) << added.error().text();
    }
    EXPECT_FALSE(zip.write(as_bytes("no entry is open")));
    ASSERT_TRUE(zip.begin("second", {.method = Method::Stored}));
    EXPECT_FALSE(zip.begin("third")) << "an entry is still open";
    ASSERT_TRUE(zip.write(as_bytes("two")));
    ASSERT_TRUE(zip.finish()) << "ends the open entry";
    EXPECT_EQ(zip.entry_count(), 2u);
    EXPECT_FALSE(zip.add("late", "x"));

    auto archive = Archive::open(out.bytes());
    ASSERT_TRUE(archive) << archive.error().text();
    ASSERT_EQ(archive->size(), 2u);
    EXPECT_EQ(as_text(*archive->read("second", 10)), "two");
}

// A sink that fails once `room` bytes are in.
class ShortSink final : public Sink {
public:
    explicit ShortSink(std::uint64_t room) : room_(room) {}
    [[nodiscard]] std::uint64_t size() const override { return inner_.size(); }
    std::expected<void, Error> append(std::span<const std::uint8_t> bytes) override {
        // An append either fits whole or leaves the sink as it was: with 90 of 100 bytes used, 10
        // more pass and 11 fail. The failure is not remembered, so a later, smaller append can
        // succeed.
        if (inner_.size() + bytes.size() > room_) return std::unexpected(Error::io("No space left on device"));
        return inner_.append(bytes);
    }
    std::expected<void, Error> overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        return inner_.overwrite(offset, bytes);
    }
    std::expected<void, Error> truncate(std::uint64_t size) override { return inner_.truncate(size); }

private:
    MemorySink inner_;
    std::uint64_t room_;
};

TEST(ZipWriter, SinkFailureEndsTheArchive) {
    // Failing while an entry's data goes out gives the system's own text...
    ShortSink full_in_data(100);
    Writer zip(full_in_data);
    // The 35 bytes of header and name fit into 100 but the 500 bytes of data do not, so the
    // failure falls in the data.
    auto added = zip.add("entry", std::string(500, 'z'), {.method = Method::Stored});
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().kind, ErrorKind::Write);
    EXPECT_EQ(added.error().text(), "No space left on device");
    // ...and every later call gives the same error.
    EXPECT_EQ(zip.add("next", "x").error(), added.error());
    EXPECT_EQ(zip.finish().error(), added.error());

    // Failing on a header or the directory is an input or output failure.
    ShortSink full_in_directory(60);
    Writer zip2(full_in_directory);
    // Header, name and data take 30 + 5 + 5 = 40 of the 60 bytes. The directory record needs 46 +
    // 5 = 51 more, so add succeeds and finish fails.
    ASSERT_TRUE(zip2.add("entry", "small", {.method = Method::Stored}));
    auto finished = zip2.finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().kind, ErrorKind::Io);
    EXPECT_EQ(finished.error().text(), "i/o error");
}

TEST(ZipWriter, Zip64RecordsOnlyWhereTheCountNeedsThem) {
    auto has_zip64_end = [](const std::vector<std::uint8_t>& bytes) {
        // The 20-byte ZIP64 locator stands directly before the 22-byte end record; with the
        // 56-byte ZIP64 end record that makes 98. The size test comes first because the
        // subtraction would wrap around for an archive of 22 bytes.
        return bytes.size() >= 98 && get_le(bytes, bytes.size() - 22 - 20, 4) == 0x07064b50u;
    };
    // Adds empty entries named 0, 1, 2 and so on, stops at the first refusal and still expects
    // finish to succeed. refused_at keeps the caller's value unless an entry is refused.
    auto many = [](std::size_t count, WriterOptions options, std::size_t* refused_at) {
        MemorySink out;
        Writer zip(out, options);
        for (std::size_t i = 0; i < count; ++i) {
            if (!zip.add(std::to_string(i), "", {.method = Method::Stored})) {
                *refused_at = i;
                break;
            }
        }
        EXPECT_TRUE(zip.finish());
        return std::move(out).take();
    };
    std::size_t refused_at = 0;
    // 65534 is the largest count the classic record can state, because 0xFFFF is the mark that
    // sends readers to the ZIP64 records.
    EXPECT_FALSE(has_zip64_end(many(65534, {}, &refused_at)));
    const auto needs_zip64 = many(65535, {}, &refused_at);
    EXPECT_TRUE(has_zip64_end(needs_zip64));
    EXPECT_EQ(get_le(needs_zip64, needs_zip64.size() - 22 + 10, 2), 0xFFFFu) << "the classic count is marked";
    auto archive = Archive::open(needs_zip64);
    ASSERT_TRUE(archive) << archive.error().text();
    EXPECT_EQ(archive->size(), 65535u);
    EXPECT_EQ(archive->entries().back().name, "65534");

    // Without ZIP64 the entry that would need it is refused and the rest is kept.
    const auto classic = many(65535, {.zip64 = false}, &refused_at);
    // Index 65534 is the 65535th entry, so 65534 entries remain, which still fits the classic
    // record.
    EXPECT_EQ(refused_at, 65534u);
    EXPECT_FALSE(has_zip64_end(classic));
    MemorySink out;
    Writer zip(out, {.zip64 = false});
    // The large flag alone calls for ZIP64, so begin refuses before any data is given.
    auto large = zip.begin("large", {.large = true});
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().kind, ErrorKind::Unsupported);
}

}  // namespace
}  // namespace base::zip
