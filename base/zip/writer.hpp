// The zip writer: entries in the order given, each stored or deflated, with the
// CRC-32 and both sizes in its local header (no data descriptor), no extra field
// unless ZIP64 needs one or the entry was packed in pieces (then the central
// directory lists the pieces, base/zip/layout.hpp), no comment, the date 1980-01-01 00:00:00 and the Unix
// mode rw-r--r--. The same entries give the same bytes.
//
//   base::zip::MemorySink out;
//   base::zip::Writer zip(out);
//   zip.add("mimetype", "application/epub+zip", {.method = base::zip::Method::Stored});
//   zip.add("OEBPS/content.opf", opf_text);
//   zip.finish();
//   std::vector<std::uint8_t> bytes = std::move(out).take();
//
// An entry's data goes straight to the sink (deflated through a small buffer), and
// its header is completed afterwards, so nothing is held twice. ZIP64 records
// appear only where a size, an offset or the entry count does not fit the classic
// fields: an entry whose local header starts at 4 GiB - 1 or later gets a ZIP64
// extra field in the central directory, an entry of 4 GiB or more gets one in
// both headers, and the end records get their ZIP64 forms when the directory's
// count, size or offset needs them.
//
// A sink failure ends the archive: every later call returns the same error. A
// refused entry (a bad or repeated name, an entry too large for its header) is left
// out, and the archive can go on and be finished with the entries before it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/zip/error.hpp"
#include "base/zip/sink.hpp"

namespace base::zip {

enum class Method : std::uint16_t { Stored = 0, Deflated = 8 };

struct PackedEntry;  // base/zip/packed.hpp
struct RawEntry;     // base/zip/reader.hpp

// zlib's default deflate level (6).
inline constexpr int kDefaultLevel = -1;

struct EntryOptions {
    Method method = Method::Deflated;
    // 0 to 9, or kDefaultLevel.
    int level = kDefaultLevel;
    // A streamed entry that may reach 4 GiB: its local header carries its sizes in a
    // ZIP64 extra field. Entries added whole are marked by their size alone.
    bool large = false;
};

struct WriterOptions {
    // Off: anything that would need a ZIP64 record (an entry or an archive of 4 GiB or
    // more, 65,535 entries or more) is refused instead.
    bool zip64 = true;
};

class Writer {
public:
    explicit Writer(Sink& sink, WriterOptions options = {});
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // One whole entry.
    std::expected<void, Error> add(std::string_view name, std::span<const std::uint8_t> data,
                                   EntryOptions options = {});
    std::expected<void, Error> add(std::string_view name, std::string_view text, EntryOptions options = {});

    // One whole entry packed before (base/zip/packed.hpp): `data` is what it was
    // packed from; a deflated entry's stream is copied, not compressed again.
    // The bytes are the same as add() with the options it was packed with.
    std::expected<void, Error> add_packed(std::string_view name, std::span<const std::uint8_t> data,
                                          const PackedEntry& packed);
    // The same for a deflated entry, whose packed form holds all that goes in.
    std::expected<void, Error> add_packed(std::string_view name, const PackedEntry& packed);

    // One entry copied as another archive stored it (Archive::read_raw): its method,
    // flags, CRC-32, size and data go in unchanged, damaged or not, except that the
    // sizes are in the local header and no data descriptor follows.
    std::expected<void, Error> add_raw(std::string_view name, const RawEntry& raw);

    // One entry in pieces: begin, any number of writes, end.
    std::expected<void, Error> begin(std::string_view name, EntryOptions options = {});
    std::expected<void, Error> write(std::span<const std::uint8_t> data);
    std::expected<void, Error> end();

    // Writes the central directory and the end records. An entry still open is ended first.
    std::expected<void, Error> finish();

    [[nodiscard]] std::size_t entry_count() const { return entries_.size(); }

private:
    struct Written {
        std::string name;
        std::uint64_t offset = 0;
        std::uint64_t compressed_size = 0;
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
        std::uint16_t method = 0;
        std::uint16_t flags = 0;
        bool large = false;
        // The compressed length of each piece of a stream packed in pieces.
        std::vector<std::uint32_t> pieces;
    };
    struct Open;

    std::expected<void, Error> fail(Error error);
    std::expected<void, Error> refuse_open(Error error);
    std::expected<void, Error> emit(std::span<const std::uint8_t> bytes);
    std::expected<void, Error> add_body(std::string_view name, const PackedEntry& packed,
                                        std::span<const std::uint8_t> body);
    std::expected<void, Error> deflate_step(std::span<const std::uint8_t> data, bool finish);
    std::expected<void, Error> check_open_sizes();

    Sink& sink_;
    WriterOptions options_;
    std::vector<Written> entries_;
    std::unordered_set<std::string> names_;
    std::unique_ptr<Open> open_;
    std::unique_ptr<Error> failed_;
    bool finished_ = false;
};

}  // namespace base::zip
