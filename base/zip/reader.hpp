// The zip reader. Archives come from outside and are never trusted: the entry
// count is checked against the caller's limit before the central directory is
// read, every declared size against the caller's cap before anything is inflated,
// and inflating stops one byte past the cap, so memory stays bounded whatever an
// archive claims.
//
//   auto archive = base::zip::Archive::open(bytes);          // at most 100,000 entries
//   if (!archive) return archive.error();
//   base::zip::Budget budget(4ull << 30);                    // shared by the reads of one load
//   if (const auto* entry = archive->find("document.json")) {
//       auto text = archive->read(*entry, 256u << 20, &budget);
//       ...
//   }
//
// Names are the stored bytes, compared exactly. Entries keep the central
// directory's order. Stored and deflated entries are read; encrypted entries and
// other methods are refused when the entry is opened, not when the archive is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/zip/error.hpp"
#include "base/zip/source.hpp"

namespace base::zip {

struct Entry {
    std::string name;
    // The uncompressed size the central directory declares.
    std::uint64_t size = 0;
    std::uint64_t compressed_size = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint64_t header_offset = 0;
    // A deflated entry whose stream was joined from pieces that inflate on
    // their own, as the central directory lists them: the uncompressed size of
    // every piece but the last, and the compressed length of each. Empty when
    // it lists none. Only a hint: checked against the data before it is used.
    std::uint32_t piece_size = 0;
    std::vector<std::uint32_t> pieces;
};

// An entry as it is stored: its method, flags, CRC-32 and uncompressed size as its
// headers declare them, and its data neither inflated nor checked. Keeps an entry
// that cannot be read (a damaged deflate stream, a CRC-32 mismatch, a method or an
// encryption we do not read) so that it can be written into another archive unchanged
// (Writer::add_raw).
struct RawEntry {
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> data;

    friend bool operator==(const RawEntry&, const RawEntry&) = default;
};

// An entry's bytes in memory that nothing clears before they are written: for
// a large entry read once (the document's text), whose inflater threads then
// take their own parts of fresh memory side by side.
struct EntryBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;

    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
};

struct Limits {
    // Most entries the central directory may list.
    std::uint64_t max_entries = 100'000;
    // Most bytes of central directory read into memory.
    std::uint64_t max_directory_bytes = std::uint64_t{256} << 20;
};

// What a load may read in all, shared by its reads: each read's cap is the smaller
// of its own limit and what is left. Every byte a read takes out of the archive is
// spent, also when the read then fails (a damaged entry, a false size), so no run of
// reads inflates much more than the budget.
class Budget {
public:
    explicit Budget(std::uint64_t total) : total_(total), left_(total) {}

    [[nodiscard]] std::uint64_t total() const { return total_; }
    [[nodiscard]] std::uint64_t left() const { return left_; }
    void spend(std::uint64_t bytes) { left_ -= std::min(bytes, left_); }

private:
    std::uint64_t total_;
    std::uint64_t left_;
};

class Archive {
public:
    // Opens the caller's bytes, which must outlive the archive.
    static std::expected<Archive, Error> open(std::span<const std::uint8_t> bytes, const Limits& limits = {});
    static std::expected<Archive, Error> open_file(const std::filesystem::path& path, const Limits& limits = {});
    static std::expected<Archive, Error> open(std::unique_ptr<const Source> source, const Limits& limits = {});

    // Entries in central-directory order.
    [[nodiscard]] std::span<const Entry> entries() const { return entries_; }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

    // The entry of exactly this name; of several, the last in directory order.
    [[nodiscard]] const Entry* find(std::string_view name) const;

    // Whether an entry can be read: stored or deflated, not encrypted, with a sound
    // local header and its data inside the archive.
    [[nodiscard]] std::expected<void, Error> check(const Entry& entry) const;

    // The entry's bytes, at most `limit` of them, and no more than what `budget` has
    // left (which the read then spends). TooLarge when the declared size or the
    // inflated data exceeds that cap; Invalid when the data is damaged, its CRC-32
    // differs, or it inflates to another size than declared. A read without a budget
    // inflates at most limit + 1 bytes; pass one when reading many entries.
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> read(const Entry& entry, std::uint64_t limit,
                                                                       Budget* budget = nullptr) const;
    // The entry's data as stored, at most `limit` bytes of it and no more than what
    // `budget` has left (which the read spends), whatever its method or encryption.
    // Invalid when its local header is damaged or its data lies outside the archive;
    // TooLarge when its stored size exceeds the cap.
    [[nodiscard]] std::expected<RawEntry, Error> read_raw(const Entry& entry, std::uint64_t limit,
                                                          Budget* budget = nullptr) const;
    // What read() answers, the bytes held as EntryBytes, and the budget spent alike.
    [[nodiscard]] std::expected<EntryBytes, Error> read_fresh(const Entry& entry, std::uint64_t limit,
                                                              Budget* budget = nullptr) const;
    // The same by name; NotFound when there is no such entry.
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> read(std::string_view name, std::uint64_t limit,
                                                                       Budget* budget = nullptr) const;

private:
    Archive() = default;
    std::expected<std::uint64_t, Error> data_offset(const Entry& entry) const;
    // Where the entry's data begins, whatever its method and encryption.
    std::expected<std::uint64_t, Error> locate_data(const Entry& entry) const;
    std::expected<void, Error> read_stored(const Entry& entry, std::uint64_t data_at, std::vector<std::uint8_t>& out,
                                           std::uint64_t& taken) const;
    // Inflates a sound entry into `out`, of its declared size, in one go: its pieces
    // side by side where it lists them and they hold up, else in one call. False
    // when the data does not inflate so (the streaming inflater then tells how it
    // fails); `result` and `produced` tell how it ended otherwise.
    bool inflate_at_once(const Entry& entry, std::uint64_t data_at, std::span<std::uint8_t> out,
                         std::expected<void, Error>& result, std::uint64_t& produced) const;
    // Inflates at most cap + 1 bytes, keeping no more than the declared size;
    // `produced` counts them all.
    std::expected<void, Error> inflate_into(const Entry& entry, std::uint64_t data_at, std::uint64_t cap,
                                            std::vector<std::uint8_t>& out, std::uint64_t& produced) const;

    std::unique_ptr<const Source> source_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> by_name_;  // entry indexes sorted by name, then by index
    std::uint64_t directory_offset_ = 0;
};

}  // namespace base::zip
