/*
 * Compresses data into raw deflate streams, either in one run or as pieces that are packed
 * independently and then joined. Piece packing hands out indexes through a shared counter, lets
 * every worker fill its own result slots, and joins them in order after the threads have ended. A
 * piece's failure is kept in its `ok` flag and becomes an error at the join. The cache's sweep
 * lives here too.
 */
#include "base/zip/packed.hpp"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <optional>
#include <system_error>
#include <thread>

#include "base/zip/layout.hpp"

namespace base::zip {
namespace {

constexpr std::size_t kPackPiece = std::size_t{1} << 30;  // zlib counts in unsigned int

}  // namespace

std::expected<PackedEntry, Error> pack(std::span<const std::uint8_t> data, EntryOptions options) {
    PackedEntry out;
    out.method = options.method;
    out.size = data.size();
    out.crc = layout::crc32_update(0, data);
    // A stored entry leaves `deflated` empty, and its level is not checked on this path.
    if (options.method == Method::Stored) return out;
    if (options.method != Method::Deflated || options.level < kDefaultLevel || options.level > 9) {
        return std::unexpected(Error::unsupported("packing method or level"));
    }

    z_stream s{};
    // Negative window bits give a raw stream without zlib header or checksum, the form a zip entry
    // holds.
    if (deflateInit2(&s, options.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::unexpected(Error::io("out of memory"));
    }
    out.deflated.resize(std::max<std::size_t>(deflateBound(&s, data.size()), 64));
    std::size_t in_at = 0;
    std::size_t out_at = 0;
    int rc = Z_OK;
    do {
        const std::size_t in_piece = std::min(kPackPiece, data.size() - in_at);
        s.next_in = const_cast<Bytef*>(data.data() + in_at);
        s.avail_in = static_cast<uInt>(in_piece);
        // True at once for empty data, so the loop still runs once with Z_FINISH and produces a
        // valid empty stream.
        const bool last = in_at + in_piece == data.size();
        do {
            // Grows the output when it is full; `out_at` is an offset, so it stays valid when the
            // buffer moves, and next_out is set again on each pass.
            if (out_at == out.deflated.size()) out.deflated.resize(out.deflated.size() * 2);
            const std::size_t room = std::min<std::size_t>(out.deflated.size() - out_at, UINT_MAX);
            s.next_out = out.deflated.data() + out_at;
            s.avail_out = static_cast<uInt>(room);
            rc = deflate(&s, last ? Z_FINISH : Z_NO_FLUSH);
            out_at += room - s.avail_out;
            if (rc == Z_STREAM_ERROR) {
                deflateEnd(&s);
                return std::unexpected(Error::io("the deflate stream broke down"));
            }
        } while (last ? rc != Z_STREAM_END : s.avail_in != 0);
        in_at += in_piece;
    } while (in_at < data.size());
    deflateEnd(&s);
    out.deflated.resize(out_at);
    out.deflated.shrink_to_fit();
    return out;
}

namespace {

// Deflates one piece with a fresh stream into `out`: a piece that is not the
// last ends with a sync flush (an empty stored block, so the next piece starts
// on a byte boundary, and no final-block bit); the last one ends the stream.
// Returns the bytes written, or nothing when the stream broke down.
std::optional<std::size_t> pack_one_piece(std::span<const std::uint8_t> piece, int level, bool last,
                                          std::vector<std::uint8_t>& out) {
    z_stream s{};
    if (deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    const std::size_t room = deflateBound(&s, piece.size()) + 64;  // room for the flush marker too
    // Grown without being cleared: the deflater writes before anything is read.
    if (out.size() < room) {
        // Emptying the buffer before the resize keeps its old contents from being copied into the
        // new allocation.
        out.clear();
        out.shrink_to_fit();
        out.resize(room);
    }
    s.next_in = const_cast<Bytef*>(piece.data());
    s.avail_in = static_cast<uInt>(piece.size());
    s.next_out = out.data();
    // Offers `room` bytes even when a reused buffer is larger, because the count written is worked
    // out from `room` below.
    s.avail_out = static_cast<uInt>(room);
    const int rc = deflate(&s, last ? Z_FINISH : Z_SYNC_FLUSH);
    // A sync flush counts as complete only if output space is left over: a full buffer may mean
    // that part of the flush is still pending.
    const bool done = last ? rc == Z_STREAM_END : rc == Z_OK && s.avail_in == 0 && s.avail_out != 0;
    const std::size_t written = room - s.avail_out;
    deflateEnd(&s);
    if (!done) return std::nullopt;
    return written;
}

}  // namespace

std::expected<void, Error> check_pack_options(EntryOptions options) {
    if ((options.method != Method::Stored && options.method != Method::Deflated) || options.level < kDefaultLevel ||
        options.level > 9) {
        return std::unexpected(Error::unsupported("packing method or level"));
    }
    return {};
}

// Deflates into `scratch`, then copies just the bytes written, so the result does not hold on to
// the larger work buffer. A stored piece gets its size and checksum alone.
void pack_piece(std::span<const std::uint8_t> piece, EntryOptions options, bool last, PackedPiece& out,
                std::vector<std::uint8_t>& scratch) {
    out.size = piece.size();
    out.crc = layout::crc32_update(0, piece);
    out.deflated.clear();
    if (options.method != Method::Deflated) {
        out.ok = true;
        return;
    }
    const auto written = pack_one_piece(piece, options.level, last, scratch);
    out.ok = written.has_value();
    if (out.ok) out.deflated.assign(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(*written));
}

std::expected<PackedEntry, Error> join_pieces(std::span<const PackedPiece> pieces, EntryOptions options) {
    if (auto checked = check_pack_options(options); !checked) return std::unexpected(checked.error());
    PackedEntry out;
    out.method = options.method;
    std::size_t total = 0;
    for (const PackedPiece& piece : pieces) {
        // One failed piece fails the whole entry, since the joined stream would have a gap.
        if (!piece.ok) return std::unexpected(Error::io("the deflate stream broke down"));
        total += piece.deflated.size();
        out.size += piece.size;
    }
    out.deflated.reserve(total);
    // The pieces are told only when all but the last hold kPackPieceSize bytes,
    // which is where a reader expects them to end.
    const bool told = options.method == Method::Deflated && pieces.size() > 1 &&
                      std::all_of(pieces.begin(), pieces.end() - 1,
                                  [](const PackedPiece& piece) { return piece.size == kPackPieceSize; }) &&
                      pieces.back().size <= kPackPieceSize;
    uLong crc = 0;
    for (const PackedPiece& piece : pieces) {
        // Combines the checksums without reading the data again, which needs each piece's
        // uncompressed size and the original order. Starting from 0, the first step yields the
        // first piece's own checksum.
        crc = crc32_combine(crc, piece.crc, static_cast<z_off_t>(piece.size));
        out.deflated.insert(out.deflated.end(), piece.deflated.begin(), piece.deflated.end());
        if (told) out.pieces.push_back(static_cast<std::uint32_t>(piece.deflated.size()));
    }
    out.crc = static_cast<std::uint32_t>(crc);
    return out;
}

std::expected<PackedEntry, Error> pack_in_pieces(std::span<const std::uint8_t> data, EntryOptions options,
                                                 unsigned threads) {
    if (data.size() <= kPackPieceSize) return pack(data, options);
    if (auto checked = check_pack_options(options); !checked) return std::unexpected(checked.error());
    // Rounds up: 2.5 MiB gives 3 pieces, the last of 0.5 MiB.
    const std::size_t count = (data.size() + kPackPieceSize - 1) / kPackPieceSize;
    std::vector<PackedPiece> pieces(count);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        std::vector<std::uint8_t> scratch;
        // The atomic increment gives each index to one worker, so no two write the same element of
        // `pieces` and no lock is needed.
        for (std::size_t i = next++; i < count; i = next++) {
            const auto piece = data.subspan(i * kPackPieceSize, std::min(kPackPieceSize, data.size() - i * kPackPieceSize));
            pack_piece(piece, options, i + 1 == count, pieces[i], scratch);
        }
    };
    std::vector<std::thread> helpers;
    // The calling thread works too, hence the minus one: 4 threads and 3 pieces start 2 helpers,
    // while 0 or 1 threads start none.
    const std::size_t wanted = std::min<std::size_t>(std::max(threads, 1u), count) - 1;
    for (std::size_t i = 0; i < wanted; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // The workers already running, and the calling thread, take the remaining indexes from
            // the counter.
            break;  // fewer threads: the pieces are the same
        }
    }
    work();
    // Helpers use this function's locals by reference, so they must end before the pieces are read
    // or the function returns.
    for (std::thread& helper : helpers) helper.join();
    return join_pieces(pieces, options);
}

void PackedCache::sweep() {
    // Erasing must come before the flags are cleared, or every slot would go. An erased slot also
    // releases its hold on the buffer, and pointers to its entry become invalid.
    std::erase_if(slots_, [](const auto& slot) { return !slot.second.used; });
    for (auto& [key, slot] : slots_) slot.used = false;
}

}  // namespace base::zip
