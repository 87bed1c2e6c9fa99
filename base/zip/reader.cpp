/*
 * Opens a ZIP archive from memory, a file or another Source and hands out its entries as checked
 * bytes. Opening finds the end record, bounds and parses the central directory, compares it with
 * the local headers and sorts an index of names; only then does an Archive exist. A read first
 * holds the declared size against the limit and the budget, then finds the data through the local
 * header, then copies or inflates it and compares the CRC-32. Inflating goes from fastest to
 * slowest: pieces on threads, one libdeflate call, then a zlib stream that names the failure. Raw
 * reads skip decoding and the CRC-32.
 */
#include "base/threads.hpp"
#include "base/zip/reader.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "base/zip/layout.hpp"

namespace base::zip {

namespace {

using namespace layout;

// 256 KiB: the most compressed input read at a time, the smallest step by which streamed output
// grows, and the size of the buffer that takes output past the declared size.
constexpr std::size_t kReaderChunk = std::size_t{256} << 10;
// Deflate codes a 258-byte match in no fewer than two bits, so no stream inflates
// to more than 1032 times its own size.
constexpr std::uint64_t kReaderDeflateMaxRatio = 1032;

// Where the directory is, after the end records.
struct ReaderDirectory {
    // As found in the end records. Nothing may be allocated from count or size until Archive::open
    // has held them against the limits and against each other.
    std::uint64_t count = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint64_t end = 0;  // where the end records begin: the directory must lie before
};

// Offset of the end of central directory record within `tail` (the archive's last
// bytes): the last one whose comment reaches exactly to the end, else the last
// one whose comment fits.
std::optional<std::size_t> reader_find_end_record(std::span<const std::uint8_t> tail) {
    // The scan runs backwards, so the first candidate stored here is the last one in the archive.
    // The caller must pass at least kEndSize bytes, or the start index wraps; a tail of exactly
    // kEndSize bytes tests offset 0 alone.
    std::optional<std::size_t> fitting;
    for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
        if (get32(tail, i) != kEndSignature) continue;
        const std::size_t reach = i + kEndSize + get16(tail, i + 20);
        // An exact reach wins even after a merely fitting record was seen further back, because
        // bytes inside a comment can look like a signature.
        if (reach == tail.size()) return i;
        if (reach < tail.size() && !fitting) fitting = i;
    }
    return fitting;
}

std::expected<ReaderDirectory, Error> reader_locate_directory(const Source& source) {
    const std::uint64_t size = source.size();
    if (size < kEndSize) return std::unexpected(Error::invalid("no end of central directory record"));
    // A comment is at most kMaxComment bytes long, so the record has to start within this tail. A
    // shorter archive is read whole.
    const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + kMaxComment));
    std::vector<std::uint8_t> tail(tail_size);
    if (auto done = source.read(size - tail_size, tail); !done) return std::unexpected(done.error());
    const auto found = reader_find_end_record(tail);
    if (!found) return std::unexpected(Error::invalid("no end of central directory record"));
    const std::uint64_t end_at = size - tail_size + *found;
    const auto end = std::span<const std::uint8_t>(tail).subspan(*found, kEndSize);

    // The 16-bit count and 32-bit size and offset of the plain record. They are the answer only
    // when no ZIP64 locator stands in front of it.
    ReaderDirectory dir{get16(end, 10), get32(end, 12), get32(end, 16), end_at};
    std::array<std::uint8_t, kZip64LocatorSize> locator{};
    bool has_locator = false;
    // The locator has a fixed place, directly before the end record. An archive with too little
    // room there has none, and the test keeps the subtraction from wrapping.
    if (end_at >= kZip64LocatorSize) {
        if (auto done = source.read(end_at - kZip64LocatorSize, locator); !done) return std::unexpected(done.error());
        has_locator = get32(locator, 0) == kZip64LocatorSignature;
    }
    if (!has_locator) {
        // Both disk numbers must be zero, and the entries on this disk must be all the entries.
        // This is asked only without a locator: with one, these short fields may hold markers, and
        // the ZIP64 record's own fields are tested instead.
        if (get16(end, 4) != 0 || get16(end, 6) != 0 || get16(end, 8) != get16(end, 10)) {
            return std::unexpected(Error::unsupported("multi-disk archive"));
        }
        return dir;
    }
    // The disk holding the ZIP64 record must be the first, and the number of disks 0 or 1.
    if (get32(locator, 4) != 0 || get32(locator, 16) > 1) {
        return std::unexpected(Error::unsupported("multi-disk archive"));
    }
    const std::uint64_t record_at = get64(locator, 8);
    const std::uint64_t locator_at = end_at - kZip64LocatorSize;
    // The record must lie whole before the locator. The first test keeps the subtraction from
    // wrapping: with the locator at 100 and a record of 56 bytes, record_at may be at most 44.
    if (locator_at < kZip64EndSize || record_at > locator_at - kZip64EndSize) {
        return std::unexpected(Error::invalid("ZIP64 end of central directory record outside the archive"));
    }
    std::array<std::uint8_t, kZip64EndSize> record{};
    if (auto done = source.read(record_at, record); !done) return std::unexpected(done.error());
    if (get32(record, 0) != kZip64EndSignature) {
        return std::unexpected(Error::invalid("damaged ZIP64 end of central directory record"));
    }
    if (get32(record, 16) != 0 || get32(record, 20) != 0 || get64(record, 24) != get64(record, 32)) {
        return std::unexpected(Error::unsupported("multi-disk archive"));
    }
    // The directory must now end before the ZIP64 record, not just before the plain end record, so
    // record_at becomes the end.
    return ReaderDirectory{get64(record, 32), get64(record, 40), get64(record, 48), record_at};
}

// Which fields of a central header are marked as held in its ZIP64 extra field.
struct ReaderZip64Marks {
    bool size = false;
    bool compressed_size = false;
    bool offset = false;
    bool disk = false;
    [[nodiscard]] bool any() const { return size || compressed_size || offset || disk; }
};

// Fills in the marked fields from the ZIP64 extra field, which holds them in this
// order: size, compressed size, offset (eight bytes each), disk (four).
std::expected<void, Error> reader_apply_zip64(std::span<const std::uint8_t> extra, const ReaderZip64Marks& marks,
                                              Entry& entry, std::uint32_t& disk) {
    // An extra field is a run of blocks, each a two-byte id and a two-byte length followed by that
    // many bytes. One to three bytes left at the end cannot hold a block and are ignored.
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const std::uint16_t id = get16(extra, at);
        const std::size_t length = get16(extra, at + 2);
        // A block that claims more bytes than remain ends the walk, and the entry then fails as
        // having no ZIP64 field.
        if (at + 4 + length > extra.size()) break;
        if (id != kZip64ExtraId) {
            at += 4 + length;
            continue;
        }
        const auto field = extra.subspan(at + 4, length);
        // Only marked fields are present, packed without gaps. With size and offset marked, 16
        // bytes are needed: size at 0 and offset at 8. A longer field is accepted and its rest
        // ignored.
        const std::size_t needed = (marks.size ? 8 : 0) + (marks.compressed_size ? 8 : 0) + (marks.offset ? 8 : 0) +
                                   (marks.disk ? 4 : 0);
        if (field.size() < needed) {
            return std::unexpected(Error::invalid(fmt::format("short ZIP64 extra field for {}", entry.name)));
        }
        std::size_t f = 0;
        auto next64 = [&] {
            const std::uint64_t v = get64(field, f);
            f += 8;
            return v;
        };
        // The order of these four lines is the order in the field; each call of next64 moves on by
        // eight bytes, so swapping two would swap their values.
        if (marks.size) entry.size = next64();
        if (marks.compressed_size) entry.compressed_size = next64();
        if (marks.offset) entry.header_offset = next64();
        if (marks.disk) disk = get32(field, f);
        return {};
    }
    return std::unexpected(Error::invalid(fmt::format("missing ZIP64 extra field for {}", entry.name)));
}

// The piece list of an entry's extra field, when there is a well-formed one;
// anything else in it is left alone.
void reader_take_pieces(std::span<const std::uint8_t> extra, Entry& entry) {
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const std::uint16_t id = get16(extra, at);
        const std::size_t length = get16(extra, at + 2);
        // No error here, unlike in reader_apply_zip64: the list only speeds up inflating, and an
        // entry without one is still read in the ordinary way.
        if (at + 4 + length > extra.size()) return;
        // The field is a four-byte piece size and then one four-byte compressed length for each
        // piece, so eight bytes is the least that names a piece. A length of 20 gives (20 - 4) / 4
        // = 4 pieces.
        if (id == kPieceIndexExtraId && length >= 8 && length % 4 == 0) {
            const auto field = extra.subspan(at + 4, length);
            entry.piece_size = get32(field, 0);
            entry.pieces.resize((length - 4) / 4);
            for (std::size_t i = 0; i < entry.pieces.size(); ++i) entry.pieces[i] = get32(field, 4 + 4 * i);
            return;
        }
        at += 4 + length;
    }
}

std::expected<std::vector<Entry>, Error> reader_parse_directory(std::span<const std::uint8_t> dir,
                                                                std::uint64_t count) {
    std::vector<Entry> entries;
    // Archive::open has already limited count to what the directory's bytes can hold, so a made-up
    // count cannot cause a huge reservation here.
    entries.reserve(count);
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // The checks in each round keep `at` within the directory, so the subtraction does not
        // wrap. The signature is read only once a full fixed header is known to be there.
        if (dir.size() - at < kCentralSize || get32(dir, at) != kCentralSignature) {
            return std::unexpected(Error::invalid(fmt::format("damaged central directory at entry {}", i)));
        }
        const auto h = dir.subspan(at, kCentralSize);
        const std::size_t name_size = get16(h, 28);
        const std::size_t extra_size = get16(h, 30);
        const std::size_t comment_size = get16(h, 32);
        // Name, extra field and comment must all lie inside the directory before any of them is
        // sliced out. Three 16-bit lengths add up to at most 196,605, so the sum cannot overflow.
        if (dir.size() - at - kCentralSize < name_size + extra_size + comment_size) {
            return std::unexpected(Error::invalid(fmt::format("damaged central directory at entry {}", i)));
        }
        const auto name = dir.subspan(at + kCentralSize, name_size);
        // Code that takes the name as a C string would see it end at the NUL, and so see another
        // name than find() does.
        if (std::find(name.begin(), name.end(), std::uint8_t{0}) != name.end()) {
            return std::unexpected(Error::invalid(fmt::format("entry {} has a NUL byte in its name", i)));
        }
        Entry entry;
        entry.name.assign(name.begin(), name.end());
        entry.flags = get16(h, 8);
        entry.method = get16(h, 10);
        entry.crc = get32(h, 16);
        entry.compressed_size = get32(h, 20);
        entry.size = get32(h, 24);
        entry.header_offset = get32(h, 42);
        // Held in 32 bits although the header has 16, because the ZIP64 extra field stores the
        // disk in four bytes.
        std::uint32_t disk = get16(h, 34);
        // A field holding its largest value says that the real one is in the ZIP64 extra field. An
        // entry marked this way without such a field is refused, not read with the marker as its
        // value.
        const ReaderZip64Marks marks{entry.size == kMarker32, entry.compressed_size == kMarker32,
                                     entry.header_offset == kMarker32, disk == kMarker16};
        if (marks.any()) {
            const auto extra = dir.subspan(at + kCentralSize + name_size, extra_size);
            if (auto applied = reader_apply_zip64(extra, marks, entry, disk); !applied) {
                return std::unexpected(applied.error());
            }
        }
        // Tested after the ZIP64 field is applied, since a marker in the short field says nothing
        // about the real disk.
        if (disk != 0) return std::unexpected(Error::unsupported("multi-disk archive"));
        if (entry.method == kMethodDeflated) reader_take_pieces(dir.subspan(at + kCentralSize + name_size, extra_size), entry);
        entries.push_back(std::move(entry));
        at += kCentralSize + name_size + extra_size + comment_size;
    }
    return entries;
}

// Every entry's local header names the entry as the central directory does, and
// no two entries' records (local header and data) share a byte. Both hold in every
// archive a zip tool writes; an archive that breaks them points several entries at
// the same data, the known way to make a small file inflate to gigabytes, and is
// refused before anything is inflated. An entry whose local header cannot be found
// is left to fail when it is opened.
std::expected<void, Error> reader_check_layout(const Source& source, std::span<const Entry> entries,
                                               std::uint64_t directory_offset) {
    // The bytes from begin up to but not including end. The index leads back to the entry's name
    // after sorting has changed the order.
    struct Extent {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        std::size_t index = 0;
    };
    std::vector<Extent> extents;
    extents.reserve(entries.size());
    std::vector<std::uint8_t> header;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        // Archive::locate_data makes the same two tests and the signature test, so an entry
        // skipped here gets its error when it is read.
        if (directory_offset < kLocalSize || entry.header_offset > directory_offset - kLocalSize) continue;
        header.resize(kLocalSize);
        if (auto done = source.read(entry.header_offset, header); !done) return std::unexpected(done.error());
        if (get32(header, 0) != kLocalSignature) continue;
        // The lengths come from the local header, whose extra field may differ in size from the
        // one in the central directory. They are taken out now because the buffer is reused for
        // the name below.
        const std::uint64_t name_size = get16(header, 26);
        const std::uint64_t data_at = entry.header_offset + kLocalSize + name_size + get16(header, 28);
        const std::uint64_t name_at = entry.header_offset + kLocalSize;
        // Lengths are compared first, so a name of the wrong length is refused without another
        // read, and a name is read only if it ends before the directory.
        bool same_name = name_size == entry.name.size() && name_at + name_size <= directory_offset;
        if (same_name) {
            header.resize(name_size);
            if (auto done = source.read(name_at, header); !done) return std::unexpected(done.error());
            same_name = std::equal(header.begin(), header.end(), entry.name.begin(), entry.name.end(),
                                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
        }
        if (!same_name) {
            return std::unexpected(Error::invalid(fmt::format("the local header of {} names another entry", entry.name)));
        }
        // The end is cut off at the directory, which also keeps the addition from wrapping. With
        // the directory at 1000, data at 900 and 200 compressed bytes, 200 > 100 gives 1000. For
        // data starting past the directory, min() makes the room zero.
        const std::uint64_t data_end =
            entry.compressed_size > directory_offset - std::min(data_at, directory_offset)
                ? directory_offset
                : data_at + entry.compressed_size;
        extents.push_back(Extent{entry.header_offset, std::max(data_end, name_at + name_size), i});
    }
    std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
    // Once sorted by begin, comparing neighbours is enough: if two records overlap, some
    // neighbouring pair does too. Records that just touch, such as 0 to 50 and 50 to 80, pass. Two
    // entries sharing one local header are caught, as every extent covers at least that header.
    for (std::size_t k = 1; k < extents.size(); ++k) {
        if (extents[k].begin < extents[k - 1].end) {
            return std::unexpected(Error::invalid(fmt::format("entries {} and {} overlap",
                                                              entries[extents[k - 1].index].name,
                                                              entries[extents[k].index].name)));
        }
    }
    return {};
}

// Frees a one-call decompressor however the read ends.
struct ReaderDecompressorGuard {
    // Owned by the guard. A copy of the guard would free it a second time.
    libdeflate_decompressor* decompressor;
    ~ReaderDecompressorGuard() { libdeflate_free_decompressor(decompressor); }
};

// Whether an entry is inflated in one call into a buffer of its declared size. Its
// compressed bytes are then held whole, so only when there are not many more of them
// than a deflate stream of that size can have (stored blocks add five bytes in 65,535).
bool reader_inflate_whole(const Entry& entry, std::uint64_t cap) {
    // For 1,000,000 declared bytes, at most 1,000,000 + 976 + 1024 = 1,002,000 compressed bytes
    // qualify. The bound of half of size_t makes the casts to size_t lossless and keeps this sum
    // from overflowing. Empty entries go to the streaming inflater.
    return entry.size > 0 && entry.size <= cap && entry.size <= std::numeric_limits<std::size_t>::max() / 2 &&
           entry.compressed_size <= entry.size + entry.size / 1024 + 1024;
}

// Inflates an entry whose stream was joined from pieces (Entry::pieces) on
// threads, each piece on its own into its part of `out`. True only when every
// piece inflates to exactly its size from exactly its bytes, each but the last
// ending with an empty stored block and no final block, and the whole has the
// entry's CRC-32: then the result is what inflating the stream whole gives.
// False, with `out` in any state, for anything else.
bool reader_inflate_pieces(const Entry& entry, std::span<const std::uint8_t> input, std::span<std::uint8_t> out) {
    const std::size_t count = entry.pieces.size();
    const std::uint64_t piece_size = entry.piece_size;
    if (count < 2 || piece_size == 0 || out.size() != entry.size) return false;
    // All pieces but the last are full, and the last holds at most piece_size. For 2500 bytes in
    // pieces of 1000, three pieces leave 500 and pass; two would leave 1500 and are refused.
    if ((count - 1) * piece_size > out.size() || out.size() - (count - 1) * piece_size > piece_size) return false;
    // Summed in 64 bits. The lengths must add up to exactly the input, which is what keeps each
    // piece's subspan below in bounds.
    std::uint64_t packed = 0;
    for (const std::uint32_t length : entry.pieces) packed += length;
    if (packed != input.size()) return false;
    // A piece's stream has no final block; this one, an empty stored block,
    // ends it. Read from anywhere but a byte boundary it is refused.
    constexpr std::array<std::uint8_t, 5> kFinalBlock{0x01, 0x00, 0x00, 0xFF, 0xFF};
    constexpr std::array<std::uint8_t, 4> kSyncEnd{0x00, 0x00, 0xFF, 0xFF};

    // Where each piece begins in the input, as running sums: lengths 40, 30 and 50 give 0, 40 and
    // 70.
    std::vector<std::size_t> starts(count);
    for (std::size_t i = 1; i < count; ++i) starts[i] = starts[i - 1] + entry.pieces[i - 1];
    // One slot for each piece, written only by the thread that took the piece and read only after
    // the joins, so it needs no lock.
    std::vector<std::uint32_t> crcs(count);
    // Adding one atomically gives each index to a single thread, so no two threads write the same
    // part of `out`.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> sound{true};
    // Runs on the helpers and on the calling thread alike. It refers to the locals of this call,
    // so every helper must be joined before the function returns. Each thread has its own
    // decompressor, as one cannot serve two threads at once.
    const auto work = [&] {
        libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
        if (decompressor == nullptr) {
            sound = false;
            return;
        }
        ReaderDecompressorGuard freed{decompressor};
        std::vector<std::uint8_t> scratch;
        // Once any thread clears `sound`, the others stop after the piece they are on.
        for (std::size_t i = next++; i < count && sound; i = next++) {
            const bool last = i + 1 == count;
            auto bytes = input.subspan(starts[i], entry.pieces[i]);
            const auto into = out.subspan(i * piece_size, last ? out.size() - i * piece_size : piece_size);
            if (!last) {
                // The length is tested first, because stepping back four bytes from the end of a
                // shorter piece would leave it.
                if (bytes.size() < kSyncEnd.size() ||
                    !std::equal(kSyncEnd.begin(), kSyncEnd.end(), bytes.end() - kSyncEnd.size())) {
                    sound = false;
                    return;
                }
                // An exception leaving a thread's function ends the program, so running out of
                // memory is turned into a failed attempt, after which the caller inflates the
                // entry another way.
                try {
                    scratch.assign(bytes.begin(), bytes.end());
                    scratch.insert(scratch.end(), kFinalBlock.begin(), kFinalBlock.end());
                } catch (const std::bad_alloc&) {
                    sound = false;
                    return;
                }
                bytes = scratch;
            }
            std::size_t used = 0;
            std::size_t got = 0;
            // The _ex call reports how much input it used. A piece with a final block of its own
            // stops there and leaves the appended block unread, so `used` falls short and the
            // piece is refused. A match reaching back into an earlier piece fails as well, since
            // the decompressor knows only this piece's output.
            const libdeflate_result rc = libdeflate_deflate_decompress_ex(decompressor, bytes.data(), bytes.size(),
                                                                          into.data(), into.size(), &used, &got);
            if (rc != LIBDEFLATE_SUCCESS || used != bytes.size() || got != into.size()) {
                sound = false;
                return;
            }
            crcs[i] = crc32_update(0, into);
        }
    };
    // One fewer than the threads wanted, because the calling thread works too. If cores_up_to
    // gives 8 and there are 3 pieces, two helpers start.
    const std::size_t wanted = std::min<std::size_t>(base::cores_up_to(8), count) - 1;
    std::vector<std::thread> helpers;
    helpers.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads take the same pieces
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    if (!sound) return false;
    // Joins the pieces' checksums in order without reading the output again. crc32_combine needs
    // the length of the part being added: 1000, 1000 and 500 for 2500 bytes in pieces of 1000.
    uLong crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t size = i + 1 == count ? out.size() - i * piece_size : piece_size;
        crc = crc32_combine(crc, crcs[i], static_cast<z_off_t>(size));
    }
    return crc == entry.crc;
}

// Ends an inflate stream however the read ends.
struct ReaderInflateGuard {
    // Must point to a stream that inflateInit2 has set up; the guard is made only after that call
    // succeeds.
    z_stream* stream;
    ~ReaderInflateGuard() { inflateEnd(stream); }
};

}  // namespace

std::expected<Archive, Error> Archive::open(std::span<const std::uint8_t> bytes, const Limits& limits) {
    return open(std::make_unique<MemorySource>(bytes), limits);
}

std::expected<Archive, Error> Archive::open_file(const std::filesystem::path& path, const Limits& limits) {
    auto source = FileSource::open(path);
    if (!source) return std::unexpected(source.error());
    return open(std::move(*source), limits);
}

// Both other ways of opening end here. The order matters: count, place and size of the directory
// are checked before memory is allocated for it, and the Archive is filled in only after the
// layout check passes.
std::expected<Archive, Error> Archive::open(std::unique_ptr<const Source> source, const Limits& limits) {
    auto dir = reader_locate_directory(*source);
    if (!dir) return std::unexpected(dir.error());
    if (dir->count > limits.max_entries) {
        return std::unexpected(Error::too_many_entries(dir->count, limits.max_entries));
    }
    // Comparing offset with end first keeps the subtraction from wrapping. With end at 1000 and
    // offset at 900, size may be at most 100.
    if (dir->offset > dir->end || dir->size > dir->end - dir->offset) {
        return std::unexpected(Error::invalid("central directory outside the archive"));
    }
    if (dir->size > limits.max_directory_bytes) {
        return std::unexpected(Error::unsupported(
            fmt::format("central directory of {} bytes (at most {})", dir->size, limits.max_directory_bytes)));
    }
    // Dividing cannot overflow, whereas multiplying a made-up count could. At 46 bytes for a fixed
    // header, 460 bytes hold at most 10 entries.
    if (dir->count > dir->size / kCentralSize) {
        return std::unexpected(Error::invalid(
            fmt::format("central directory of {} bytes cannot hold {} entries", dir->size, dir->count)));
    }
    std::vector<std::uint8_t> bytes(dir->size);
    if (auto done = source->read(dir->offset, bytes); !done) return std::unexpected(done.error());
    auto entries = reader_parse_directory(bytes, dir->count);
    if (!entries) return std::unexpected(entries.error());
    // Gives the directory's memory back before the layout check. The entries have copied their
    // names and keep no view into it.
    bytes = {};
    if (auto sound = reader_check_layout(*source, *entries, dir->offset); !sound) {
        return std::unexpected(sound.error());
    }

    Archive archive;
    archive.source_ = std::move(source);
    archive.entries_ = std::move(*entries);
    archive.directory_offset_ = dir->offset;
    // Positions in entries_ sorted by name, so that entries_ itself stays in directory order. The
    // sort is stable: entries of the same name keep their directory order, which find() relies on.
    archive.by_name_.resize(archive.entries_.size());
    std::iota(archive.by_name_.begin(), archive.by_name_.end(), std::uint32_t{0});
    std::stable_sort(archive.by_name_.begin(), archive.by_name_.end(), [&](std::uint32_t a, std::uint32_t b) {
        return archive.entries_[a].name < archive.entries_[b].name;
    });
    return archive;
}

// Returns the last entry in directory order when several share the name. In a, b, b, c,
// upper_bound for b lands on c, and one step back is the second b. Returns null when nothing
// matches. The pointer leads into entries_ and is good only as long as that is.
const Entry* Archive::find(std::string_view name) const {
    auto it = std::upper_bound(by_name_.begin(), by_name_.end(), name,
                               [&](std::string_view n, std::uint32_t i) { return n < entries_[i].name; });
    if (it == by_name_.begin()) return nullptr;
    --it;
    return entries_[*it].name == name ? &entries_[*it] : nullptr;
}

// For callers that will decode the data: refuses encryption and methods other than stored and
// deflated before touching the source. read_raw calls locate_data directly and so can take such
// entries as they are.
std::expected<std::uint64_t, Error> Archive::data_offset(const Entry& entry) const {
    if (entry.flags & kFlagEncrypted) {
        return std::unexpected(Error::unsupported(fmt::format("{} is encrypted", entry.name)));
    }
    if (entry.method != kMethodStored && entry.method != kMethodDeflated) {
        return std::unexpected(
            Error::unsupported(fmt::format("compression method {} of {}", entry.method, entry.name)));
    }
    return locate_data(entry);
}

std::expected<std::uint64_t, Error> Archive::locate_data(const Entry& entry) const {
    if (directory_offset_ < kLocalSize || entry.header_offset > directory_offset_ - kLocalSize) {
        return std::unexpected(Error::invalid(fmt::format("local header of {} outside the archive", entry.name)));
    }
    std::array<std::uint8_t, kLocalSize> header{};
    if (auto done = source_->read(entry.header_offset, header); !done) return std::unexpected(done.error());
    if (get32(header, 0) != kLocalSignature) {
        return std::unexpected(Error::invalid(fmt::format("damaged local header of {}", entry.name)));
    }
    // Uses the local header's own name and extra lengths, since the data follows those and not the
    // central directory's copies.
    const std::uint64_t data_at = entry.header_offset + kLocalSize + get16(header, 26) + get16(header, 28);
    // The whole compressed range must end by the start of the directory. The read functions depend
    // on this and do not test the range again.
    if (data_at > directory_offset_ || entry.compressed_size > directory_offset_ - data_at) {
        return std::unexpected(Error::invalid(fmt::format("data of {} runs past the central directory", entry.name)));
    }
    return data_at;
}

// Tells whether the entry's data can be located and its method decoded. The data is not read, so
// damage inside it goes unnoticed here.
std::expected<void, Error> Archive::check(const Entry& entry) const {
    auto at = data_offset(entry);
    if (!at) return std::unexpected(at.error());
    return {};
}

// Returns the compressed bytes untouched, with the method, flags, CRC-32 and size from the
// directory. Limit and budget therefore count compressed bytes here, and the CRC-32 is passed on
// without being compared.
std::expected<RawEntry, Error> Archive::read_raw(const Entry& entry, std::uint64_t limit, Budget* budget) const {
    const std::uint64_t cap = std::min(limit, budget != nullptr ? budget->left() : limit);
    if (entry.compressed_size > cap) {
        return std::unexpected(Error::too_large(entry.name, limit, budget != nullptr ? budget->total() : 0));
    }
    auto data_at = locate_data(entry);
    if (!data_at) return std::unexpected(data_at.error());
    RawEntry raw{entry.method, entry.flags, entry.crc, entry.size, {}};
    raw.data.resize(static_cast<std::size_t>(entry.compressed_size));
    // Charged before the source is read, so a failed read counts too.
    if (budget != nullptr) budget->spend(entry.compressed_size);
    if (auto done = source_->read(*data_at, raw.data); !done) return std::unexpected(done.error());
    return raw;
}

std::expected<std::vector<std::uint8_t>, Error> Archive::read(std::string_view name, std::uint64_t limit,
                                                              Budget* budget) const {
    const Entry* entry = find(name);
    if (entry == nullptr) return std::unexpected(Error::not_found());
    return read(*entry, limit, budget);
}

std::expected<std::vector<std::uint8_t>, Error> Archive::read(const Entry& entry, std::uint64_t limit,
                                                              Budget* budget) const {
    const std::uint64_t cap = std::min(limit, budget != nullptr ? budget->left() : limit);
    const std::uint64_t whole = budget != nullptr ? budget->total() : 0;
    // Refuses on the declared size before any data is read or memory allocated. A stream that
    // really holds more than declared is stopped in inflate_into.
    if (entry.size > cap) return std::unexpected(Error::too_large(entry.name, limit, whole));
    auto data_at = data_offset(entry);
    if (!data_at) return std::unexpected(data_at.error());

    // Every byte taken out of the archive counts against the budget, whether the read
    // succeeds or not, so damaged entries cannot make a load inflate more than its budget.
    std::vector<std::uint8_t> out;
    std::uint64_t taken = 0;
    auto result = entry.method == kMethodStored ? read_stored(entry, *data_at, out, taken)
                                                : inflate_into(entry, *data_at, cap, out, taken);
    if (budget != nullptr) budget->spend(taken);
    if (!result) {
        // inflate_into knows only the combined cap, so its error is made again here with the
        // caller's limit and the budget's total.
        if (result.error().kind == ErrorKind::TooLarge) {
            return std::unexpected(Error::too_large(entry.name, limit, whole));
        }
        return std::unexpected(result.error());
    }
    return out;
}

std::expected<void, Error> Archive::read_stored(const Entry& entry, std::uint64_t data_at,
                                                std::vector<std::uint8_t>& out, std::uint64_t& taken) const {
    // locate_data bounded compressed_size, while the copy below takes entry.size bytes. Only
    // because the two are equal does that bound cover the copy.
    if (entry.compressed_size != entry.size) {
        return std::unexpected(Error::invalid(fmt::format("stored entry {} has two sizes", entry.name)));
    }
    // Set before the copy, so that a failed read or a wrong CRC-32 is still charged by read().
    taken = entry.size;
    // Copied once from memory, rather than into bytes cleared first.
    if (const auto bytes = source_->in_memory(data_at, entry.size)) {
        out.assign(bytes->begin(), bytes->end());
    } else {
        out.resize(entry.size);
        if (auto done = source_->read(data_at, out); !done) return std::unexpected(done.error());
    }
    if (crc32_update(0, out) != entry.crc) return std::unexpected(Error::invalid(fmt::format("CRC-32 mismatch in {}", entry.name)));
    return {};
}

// True means that `result` is final, be it success or an error. False means that this way did not
// work out: `out` may hold anything, `produced` is unchanged, and the caller should try a slower
// way. `out` must be exactly entry.size bytes.
bool Archive::inflate_at_once(const Entry& entry, std::uint64_t data_at, std::span<std::uint8_t> out,
                              std::expected<void, Error>& result, std::uint64_t& produced) const {
    // The compressed bytes where they are, when in memory.
    std::vector<std::uint8_t> copy;
    std::span<const std::uint8_t> input;
    if (const auto bytes = source_->in_memory(data_at, entry.compressed_size)) {
        input = *bytes;
    } else {
        copy.resize(static_cast<std::size_t>(entry.compressed_size));
        if (auto done = source_->read(data_at, copy); !done) {
            result = std::unexpected(done.error());
            return true;
        }
        input = copy;
    }
    // A stream joined from pieces that inflate on their own: side by side, when its
    // list of pieces holds up against the data.
    if (reader_inflate_pieces(entry, input, out)) {
        produced = entry.size;
        result = {};
        return true;
    }
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    // Not reported as an error, as the streaming inflater may still manage.
    if (decompressor == nullptr) return false;
    ReaderDecompressorGuard freed{decompressor};
    std::size_t got = 0;
    const libdeflate_result rc =
        libdeflate_deflate_decompress(decompressor, input.data(), input.size(), out.data(), out.size(), &got);
    // libdeflate also reports success when the stream ends before the buffer is full, so the
    // length has to be compared as well.
    if (rc != LIBDEFLATE_SUCCESS || got != out.size()) return false;
    // Set before the CRC-32 is compared: the bytes were inflated, so they count against the budget
    // even if they turn out wrong.
    produced = entry.size;
    result = {};
    if (crc32_update(0, out) != entry.crc) {
        result = std::unexpected(Error::invalid(fmt::format("CRC-32 mismatch in {}", entry.name)));
    }
    return true;
}

// Like read(), but for large deflated entries it inflates straight into an array that is not
// cleared first, saving a pass over the memory.
std::expected<EntryBytes, Error> Archive::read_fresh(const Entry& entry, std::uint64_t limit, Budget* budget) const {
    const std::uint64_t cap = std::min(limit, budget != nullptr ? budget->left() : limit);
    if (entry.method == kMethodDeflated && entry.size <= cap && reader_inflate_whole(entry, cap)) {
        // A failure here is not returned at once: read() below meets the same one and reports it.
        if (auto data_at = data_offset(entry)) {
            const auto size = static_cast<std::size_t>(entry.size);
            EntryBytes fresh{std::make_unique_for_overwrite<std::uint8_t[]>(size), size};
            // Asked for before anything writes to the array, as pages already touched would have
            // been handed out.
            json::detail::ask_for_huge_pages(reinterpret_cast<char*>(fresh.data.get()), size);
            std::expected<void, Error> result;
            std::uint64_t produced = 0;
            // On false, nothing has been charged yet and the array is dropped. read() then starts
            // over and does the charging, so the entry is not counted twice.
            if (inflate_at_once(entry, *data_at, std::span(fresh.data.get(), size), result, produced)) {
                if (budget != nullptr) budget->spend(produced);
                if (!result) return std::unexpected(result.error());
                return fresh;
            }
        }
    }
    // Anything else as read() takes it, then moved over.
    auto bytes = read(entry, limit, budget);
    if (!bytes) return std::unexpected(bytes.error());
    // Both copies exist until the return, so this path briefly needs twice the entry's size.
    EntryBytes fresh{std::make_unique_for_overwrite<std::uint8_t[]>(bytes->size()), bytes->size()};
    std::copy(bytes->begin(), bytes->end(), fresh.data.get());
    return fresh;
}

std::expected<void, Error> Archive::inflate_into(const Entry& entry, std::uint64_t data_at, std::uint64_t cap,
                                                 std::vector<std::uint8_t>& out, std::uint64_t& produced) const {
    // A sound entry inflates in one call, at several times the streaming rate, to the same
    // bytes. Anything else (damaged data, another size than declared) goes on to the
    // streaming inflater, which tells how it fails and counts what it took.
    if (reader_inflate_whole(entry, cap)) {
        // A large entry (the document's text) fills fresh memory: on huge pages where the
        // system offers them, far fewer page faults.
        out.reserve(static_cast<std::size_t>(entry.size));
        // Has to stand between reserve and resize: resize clears the bytes and so touches the
        // pages.
        json::detail::ask_for_huge_pages(reinterpret_cast<char*>(out.data()), out.capacity());
        out.resize(static_cast<std::size_t>(entry.size));
        std::expected<void, Error> result;
        if (inflate_at_once(entry, data_at, out, result, produced)) return result;
        // Drops whatever the attempt wrote but keeps the memory. The loop below measures its
        // growth from out.size(), so it has to begin with an empty vector.
        out.clear();
    }
    z_stream s{};
    // Negative window bits select raw deflate, as ZIP entries carry no zlib header or trailer.
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return std::unexpected(Error::io("out of memory"));
    ReaderInflateGuard guard{&s};

    const std::uint64_t declared = entry.size;
    // Bounds the reservation by what the input could yield. 1000 compressed bytes allow 1,032,000
    // + 262,144 = 1,294,144, however large the declared size. Below 2^48 the product fits in 64
    // bits; from there on the declared size is used.
    const std::uint64_t possible = entry.compressed_size < (std::uint64_t{1} << 48)
                                       ? entry.compressed_size * kReaderDeflateMaxRatio + kReaderChunk
                                       : declared;
    out.reserve(std::min(declared, possible));
    std::vector<std::uint8_t> input(std::min<std::uint64_t>(entry.compressed_size, kReaderChunk));
    std::vector<std::uint8_t> spill;  // output past the declared size: counted, then dropped
    std::uint64_t in_at = data_at;
    std::uint64_t in_left = entry.compressed_size;
    produced = 0;
    std::uint32_t crc = 0;
    for (;;) {
        // Refilled only once zlib has used up the buffer, since the read overwrites it from the
        // start.
        if (s.avail_in == 0 && in_left > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(in_left, input.size()));
            if (auto done = source_->read(in_at, std::span(input).first(n)); !done) {
                return std::unexpected(done.error());
            }
            s.next_in = input.data();
            s.avail_in = static_cast<uInt>(n);
            in_at += n;
            in_left -= n;
        }
        std::uint8_t* target = nullptr;
        std::size_t room = 0;
        if (produced < declared) {
            // Doubles up to the declared size, so that memory follows what the stream really
            // yields: 1,000,000 declared bytes grow as 262,144, 524,288, 1,000,000.
            if (produced == out.size()) {
                const std::uint64_t grown = std::max<std::uint64_t>(out.size() * 2, kReaderChunk);
                out.resize(static_cast<std::size_t>(std::min(declared, grown)));
            }
            target = out.data() + produced;
            room = out.size() - static_cast<std::size_t>(produced);
        } else {
            // With all declared bytes out, zlib may still need calls to reach the end of the
            // stream, and it needs room to show whether more follows. An entry declared empty
            // comes here at once.
            spill.resize(kReaderChunk);
            target = spill.data();
            room = spill.size();
        }
        // avail_out is an unsigned int, so a larger room would be cut to a wrong value by the
        // cast.
        room = std::min<std::size_t>(room, UINT_MAX);
        s.next_out = target;
        s.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&s, Z_NO_FLUSH);
        const std::size_t got = room - s.avail_out;
        // Must come before `produced` is advanced. A call that starts below the declared size
        // writes only into `out`, so the CRC-32 covers the declared bytes and none of the spill.
        if (produced < declared) crc = crc32_update(crc, std::span<const std::uint8_t>(target, got));
        produced += got;
        // Checked in every round, so a stream that runs on is stopped at most one buffer past the
        // cap. `produced` keeps the true count for read() to charge.
        if (produced > cap) return std::unexpected(Error::too_large(entry.name, cap, 0));
        if (rc == Z_STREAM_END) break;
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) {
            return std::unexpected(Error::invalid(
                fmt::format("damaged deflate data in {}: {}", entry.name, s.msg != nullptr ? s.msg : "bad data")));
        }
        if (rc == Z_MEM_ERROR) return std::unexpected(Error::io("out of memory"));
        // A round without output is not yet a failure, as zlib may only want more input. It is one
        // when the input is used up as well, which also ends the loop for an entry with no
        // compressed bytes.
        if (s.avail_in == 0 && in_left == 0 && got == 0) {
            return std::unexpected(Error::invalid(fmt::format("deflate data of {} ends early", entry.name)));
        }
    }
    // The sizes are compared before the CRC-32, so a stream of the wrong length is reported as
    // that and not as a mismatch.
    if (produced > declared) {
        return std::unexpected(Error::invalid(fmt::format("{} inflates past its declared size", entry.name)));
    }
    if (produced < declared) {
        return std::unexpected(Error::invalid(fmt::format("{} inflates to less than its declared size", entry.name)));
    }
    if (crc != entry.crc) return std::unexpected(Error::invalid(fmt::format("CRC-32 mismatch in {}", entry.name)));
    return {};
}

}  // namespace base::zip
