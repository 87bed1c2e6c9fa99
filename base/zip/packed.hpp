// Entries compressed once and added to later archives as they are. A writer
// that saves the same document again and again (crash-recovery checkpoints on
// a timer) keeps the packed form of every large buffer that did not change, so
// an unchanged asset costs a copy, not a new deflate run.
//
//   base::zip::PackedCache cache;                         // lives between saves
//   auto packed = cache.get(asset.bytes, bytes, {.method = Method::Deflated});
//   if (!packed) return packed.error();
//   zip.add_packed(name, bytes, **packed);
//   ...
//   cache.sweep();                                        // after the archive
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/shared.hpp"
#include "base/zip/error.hpp"
#include "base/zip/writer.hpp"

namespace base::zip {

struct PackedEntry {
    Method method = Method::Deflated;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    // The raw deflate stream; empty for a stored entry, whose bytes are the data itself.
    std::vector<std::uint8_t> deflated;
    // A stream joined from pieces of kPackPieceSize bytes: the length of each
    // piece's part of it, in order (empty for one stream). The writer records
    // them in the entry, so that a reader can inflate the pieces side by side.
    std::vector<std::uint32_t> pieces;
};

// The CRC-32 of the data and, for a deflated entry, its deflate stream at the
// entry's level: exactly what Writer::add would put into the archive.
std::expected<PackedEntry, Error> pack(std::span<const std::uint8_t> data, EntryOptions options = {});

// The same for large data, faster: the data is cut into pieces of
// kPackPieceSize bytes, each deflated on its own (on up to `threads` threads)
// and ended on a byte boundary with an empty stored block, and the pieces are
// joined into one deflate stream, which any inflater reads as usual; a stored
// entry only has its CRC-32 computed in pieces. The result depends only on the
// data and the options, never on the number of threads; data of one piece, and
// any stored entry, gives exactly what pack() gives. Pieces cost a little
// compression (no match reaches back into the piece before).
inline constexpr std::size_t kPackPieceSize = std::size_t{1} << 20;
std::expected<PackedEntry, Error> pack_in_pieces(std::span<const std::uint8_t> data, EntryOptions options,
                                                 unsigned threads);

// The same, for data that is not whole yet: its pieces packed one by one as
// they come (each kPackPieceSize bytes but the last, which ends the stream,
// on any thread and in any order), then joined. Data of more than one piece
// gives exactly what pack_in_pieces gives; data of at most one piece goes to
// pack() instead.
struct PackedPiece {
    std::vector<std::uint8_t> deflated;
    std::uint32_t crc = 0;
    std::size_t size = 0;
    bool ok = false;
};
// `scratch` is a buffer of the caller's that the deflater writes into first;
// reused from piece to piece, it spares fresh memory for each.
void pack_piece(std::span<const std::uint8_t> piece, EntryOptions options, bool last, PackedPiece& out,
                std::vector<std::uint8_t>& scratch);
std::expected<PackedEntry, Error> join_pieces(std::span<const PackedPiece> pieces, EntryOptions options);
// Refused: a method or level that packing does not support.
std::expected<void, Error> check_pack_options(EntryOptions options);

// Packed entries keyed by the identity of a shared buffer (the very record,
// not equal bytes): a buffer that is still the same record still has the same
// bytes, because shared records never change. The cache holds each buffer it
// keys, so no other buffer can take its address. Not synchronised: one owner.
class PackedCache {
public:
    // The packed form of `bytes`, the content of `buffer`: reused when this
    // buffer was packed before in the same way, packed now otherwise. With
    // `piece_threads` above 0 a deflated entry is packed in pieces on that many
    // threads (pack_in_pieces), else as one stream (pack).
    template <class T>
    std::expected<const PackedEntry*, Error> get(const Shared<T>& buffer, std::span<const std::uint8_t> bytes,
                                                 EntryOptions options = {}, unsigned piece_threads = 0) {
        return get_keyed(&*buffer, [&] { return std::shared_ptr<const void>(std::make_shared<Shared<T>>(buffer)); },
                         bytes, options, piece_threads);
    }

    // The two halves of get, for a caller that packs its misses itself (several
    // at once, on threads of its own): the entry kept for this buffer, packed
    // in that way, or null (a hit counts as asked for); and keeping a fresh one.
    template <class T>
    const PackedEntry* find(const Shared<T>& buffer, std::size_t size, EntryOptions options, bool pieces) {
        return find_keyed(&*buffer, size, options, pieces);
    }
    template <class T>
    const PackedEntry* put(const Shared<T>& buffer, EntryOptions options, bool pieces, PackedEntry entry) {
        ++packed_count_;
        Slot& slot = slots_[&*buffer];
        slot = Slot{std::shared_ptr<const void>(std::make_shared<Shared<T>>(buffer)), options, pieces,
                    std::move(entry), true};
        return &slot.entry;
    }

    // Drops every entry that was not asked for since the last sweep.
    void sweep();
    [[nodiscard]] std::size_t size() const { return slots_.size(); }
    // Packing runs so far (what the cache did not spare).
    [[nodiscard]] std::uint64_t packed_count() const { return packed_count_; }

private:
    struct Slot {
        std::shared_ptr<const void> keep;
        EntryOptions options;
        bool pieces = false;
        PackedEntry entry;
        bool used = false;
    };
    template <class Keep>
    std::expected<const PackedEntry*, Error> get_keyed(const void* key, Keep keep, std::span<const std::uint8_t> bytes,
                                                       EntryOptions options, unsigned piece_threads) {
        const bool pieces = piece_threads > 0;
        if (const PackedEntry* found = find_keyed(key, bytes.size(), options, pieces)) return found;
        auto packed = pieces ? pack_in_pieces(bytes, options, piece_threads) : pack(bytes, options);
        if (!packed) return std::unexpected(packed.error());
        ++packed_count_;
        Slot& slot = slots_[key];
        slot = Slot{keep(), options, pieces, std::move(*packed), true};
        return &slot.entry;
    }

    const PackedEntry* find_keyed(const void* key, std::size_t size, EntryOptions options, bool pieces) {
        auto found = slots_.find(key);
        if (found == slots_.end() || found->second.options.method != options.method ||
            found->second.options.level != options.level || found->second.pieces != pieces ||
            found->second.entry.size != size) {
            return nullptr;
        }
        found->second.used = true;
        return &found->second.entry;
    }

    std::unordered_map<const void*, Slot> slots_;
    std::uint64_t packed_count_ = 0;
};

}  // namespace base::zip
