/*
 * Writes a zip archive front to back into a sink, one entry at a time. begin puts out a local
 * header with empty CRC-32 and size fields, write passes the data through or deflates it, and end
 * goes back to fill those fields in and files the entry in a list. finish turns that list into the
 * central directory and closes the archive with the end records. The add functions are built on
 * begin and end. A sink failure is remembered and ends the writer's work, while an entry that
 * grows too large is cut off the sink again and the writer carries on.
 */
#include "base/zip/writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <optional>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "base/zip/layout.hpp"
#include "base/zip/packed.hpp"
#include "base/zip/reader.hpp"

namespace base::zip {

namespace {

using namespace layout;

constexpr std::uint16_t kWriterDosTime = 0x0000;
// The date packs day, month and years since 1980 as day + 32 * month + 512 * years: 1 + 32 + 0 =
// 0x21. It cannot be zero, as day and month count from 1. A fixed date keeps the clock out of the
// archive's bytes.
constexpr std::uint16_t kWriterDosDate = 0x0021;  // 1980-01-01
constexpr std::uint32_t kWriterExternalAttributes = 0100644u << 16;  // regular file, rw-r--r--
constexpr std::uint16_t kWriterMadeBy = (3u << 8) | 45u;           // Unix, application note 4.5
// The version a reader needs, times ten: 2.0 covers deflate, 4.5 adds zip64.
constexpr std::uint16_t kWriterNeeds = 20;
constexpr std::uint16_t kWriterNeedsZip64 = 45;
constexpr std::size_t kWriterBufferSize = std::size_t{128} << 10;
constexpr std::size_t kWriterDeflatePiece = std::size_t{1} << 30;  // zlib counts input in unsigned int
// Deflate never grows data by more than a few bytes per 16 KiB block, so below this
// size a deflated entry's compressed size stays under 4 GiB - 1 too.
constexpr std::uint64_t kWriterDeflateLargeFrom = 0xFF000000;

// Returns what is wrong with a name, or nothing. The length has to fit the header's 16-bit field,
// and the UTF-8 check is what allows begin to flag a non-ASCII name as UTF-8.
std::optional<std::string> writer_name_problem(std::string_view name) {
    if (name.size() > kMarker16) return fmt::format("entry name of {} bytes (at most 65535)", name.size());
    if (name.find('\0') != std::string_view::npos) return std::string("entry name holds a NUL byte");
    if (!utf8::is_valid(name)) return std::string("entry name is not UTF-8");
    return std::nullopt;
}

bool writer_is_ascii(std::string_view name) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A value that does not fit becomes the marker that sends readers to the zip64 record: 70,000
// entries are written as 65535.
std::uint16_t writer_clamp16(std::uint64_t v) { return v >= kMarker16 ? kMarker16 : static_cast<std::uint16_t>(v); }
std::uint32_t writer_clamp32(std::uint64_t v) { return v >= kMarker32 ? kMarker32 : static_cast<std::uint32_t>(v); }

}  // namespace

// The entry between begin and end. It stays at one heap address because zlib's state points back
// to its z_stream, so the struct must not be copied or moved. `deflating` is true exactly while
// the stream needs a deflateEnd.
struct Writer::Open {
    Written entry;
    z_stream stream{};
    bool deflating = false;
    std::vector<std::uint8_t> buffer;

    Open() = default;
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    ~Open() {
        if (deflating) deflateEnd(&stream);
    }
};

Writer::Writer(Sink& sink, WriterOptions options) : sink_(sink), options_(options) {}

// Does not finish the archive: without a call to finish there is no central directory.
Writer::~Writer() = default;

// Ends the writer for good: begin, write, end and finish return the kept error from here on. It
// frees the open entry, so references into it are dead after this call.
std::expected<void, Error> Writer::fail(Error error) {
    failed_ = std::make_unique<Error>(error);
    open_.reset();
    return std::unexpected(std::move(error));
}

// Drops one entry and leaves the writer usable. Cutting the sink back to the entry's start removes
// its header and data, and its name is still free because end had not recorded it. Only when the
// cut fails does the whole writer fail.
std::expected<void, Error> Writer::refuse_open(Error error) {
    const std::uint64_t start = open_->entry.offset;
    open_.reset();
    if (auto dropped = sink_.truncate(start); !dropped) return fail(dropped.error());
    return std::unexpected(std::move(error));
}

std::expected<void, Error> Writer::emit(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return {};
    if (auto done = sink_.append(bytes); !done) return fail(done.error());
    return {};
}

std::expected<void, Error> Writer::add(std::string_view name, std::span<const std::uint8_t> data,
                                       EntryOptions options) {
    // A stored entry's compressed size is its size, so the exact limit serves. A deflated one may
    // grow: the lower limit leaves 16 MiB below 4 GiB, about 64 spare bytes for each of its
    // 261,120 blocks of 16 KiB.
    const std::uint64_t large_from = options.method == Method::Stored ? kMarker32 : kWriterDeflateLargeFrom;
    options.large = options.large || data.size() >= large_from;
    if (auto begun = begin(name, options); !begun) return begun;
    if (auto written = write(data); !written) return written;
    return end();
}

std::expected<void, Error> Writer::add(std::string_view name, std::string_view text, EntryOptions options) {
    return add(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), options);
}

std::expected<void, Error> Writer::add_packed(std::string_view name, std::span<const std::uint8_t> data,
                                              const PackedEntry& packed) {
    // Only the sizes are compared; the CRC-32 is taken from `packed` as it is, so the caller must
    // pass the very data that was packed.
    if (packed.size != data.size()) return std::unexpected(Error::invalid("a packed entry of other data"));
    return add_body(name, packed, packed.method == Method::Stored ? data : std::span(packed.deflated));
}

std::expected<void, Error> Writer::add_packed(std::string_view name, const PackedEntry& packed) {
    if (packed.method == Method::Stored) return std::unexpected(Error::invalid("a stored entry without its data"));
    return add_body(name, packed, packed.deflated);
}

std::expected<void, Error> Writer::add_body(std::string_view name, const PackedEntry& packed,
                                            std::span<const std::uint8_t> body) {
    EntryOptions options{.method = packed.method};
    options.large = packed.size >= kMarker32 || body.size() >= kMarker32;
    if (auto begun = begin(name, options); !begun) return begun;
    // The body is deflated already. With the stream left open, end would flush it and append the
    // close of a second, empty stream after the body.
    if (open_->deflating) {
        deflateEnd(&open_->stream);
        open_->deflating = false;
    }
    Written& e = open_->entry;
    e.crc = packed.crc;
    e.size = packed.size;
    e.compressed_size = body.size();
    // The piece list goes into an extra field with a 16-bit length, so a longer list is left out.
    // The entry still reads without it, as the list is only a hint.
    if (packed.method == Method::Deflated && packed.pieces.size() <= kPieceIndexMostPieces) e.pieces = packed.pieces;
    if (auto done = emit(body); !done) return fail(Error::write(done.error().detail));
    return end();
}

std::expected<void, Error> Writer::add_raw(std::string_view name, const RawEntry& raw) {
    // Begun as stored so that begin accepts it and sets up no deflater; the real method and flags
    // are patched in below.
    EntryOptions options{.method = Method::Stored};
    options.large = raw.size >= kMarker32 || raw.data.size() >= kMarker32;
    if (auto begun = begin(name, options); !begun) return begun;
    Written& e = open_->entry;
    e.method = raw.method;
    // The UTF-8 bit follows the name given here, not the old one. The descriptor bit is cleared
    // because CRC-32 and sizes go into the header and nothing follows the data. Other bits, such
    // as encryption, stay as they were.
    e.flags = static_cast<std::uint16_t>((e.flags & kFlagUtf8) | (raw.flags & ~(kFlagUtf8 | kFlagDescriptor)));
    std::vector<std::uint8_t> fields;
    put16(fields, e.flags);
    put16(fields, e.method);
    // Flags and method sit side by side after the 4-byte signature and the 2-byte version, hence
    // offset 6.
    if (auto patched = sink_.overwrite(e.offset + 6, fields); !patched) return fail(patched.error());
    e.crc = raw.crc;
    e.size = raw.size;
    e.compressed_size = raw.data.size();
    // emit has already recorded the sink's own error; this second fail replaces it with a write
    // error of the same detail.
    if (auto done = emit(raw.data); !done) return fail(Error::write(done.error().detail));
    return end();
}

// All checks come before the first byte is written, so a refused entry leaves the sink and the
// writer as they were.
std::expected<void, Error> Writer::begin(std::string_view name, EntryOptions options) {
    if (failed_) return std::unexpected(*failed_);
    if (finished_) return std::unexpected(Error::invalid("the archive is already finished"));
    if (open_) return std::unexpected(Error::invalid("an entry is still open"));
    if (auto problem = writer_name_problem(name)) return std::unexpected(Error::invalid(*problem));
    if (names_.contains(std::string(name))) {
        return std::unexpected(Error::invalid(fmt::format("duplicate entry name {}", name)));
    }
    if (options.method != Method::Stored && options.method != Method::Deflated) {
        return std::unexpected(
            Error::unsupported(fmt::format("compression method {}", static_cast<unsigned>(options.method))));
    }
    if (options.method == Method::Deflated && (options.level < kDefaultLevel || options.level > 9)) {
        return std::unexpected(Error::unsupported(fmt::format("deflate level {}", options.level)));
    }
    const std::uint64_t offset = sink_.size();
    if (!options_.zip64) {
        if (options.large) {
            return std::unexpected(Error::unsupported(fmt::format("{}: an entry of 4 GiB or more", name)));
        }
        if (offset >= kMarker32) return std::unexpected(Error::unsupported("an archive of 4 GiB or more"));
        // 65535 in the end record's count field means zip64, so without zip64 an archive stops at
        // 65,534 entries.
        if (entries_.size() + 1 >= kMarker16) return std::unexpected(Error::unsupported("65535 entries or more"));
    }

    auto open = std::make_unique<Open>();
    open->entry.name = std::string(name);
    open->entry.offset = offset;
    open->entry.method = static_cast<std::uint16_t>(options.method);
    open->entry.flags = writer_is_ascii(name) ? 0 : kFlagUtf8;
    open->entry.large = options.large;
    if (options.method == Method::Deflated) {
        // Negative window bits give a bare deflate stream, without the zlib header and checksum
        // that zip does not use.
        if (deflateInit2(&open->stream, options.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            return std::unexpected(Error::io("out of memory"));
        }
        open->deflating = true;
        open->buffer.resize(kWriterBufferSize);
    }

    const Written& e = open->entry;
    const bool zip64 = e.large || offset >= kMarker32;
    std::vector<std::uint8_t> header;
    header.reserve(kLocalSize + name.size() + 20);
    put32(header, kLocalSignature);
    put16(header, zip64 ? kWriterNeedsZip64 : kWriterNeeds);
    put16(header, e.flags);
    put16(header, e.method);
    put16(header, kWriterDosTime);
    put16(header, kWriterDosDate);
    put32(header, 0);  // CRC-32, sizes: filled in when the entry ends
    put32(header, e.large ? kMarker32 : 0);
    put32(header, e.large ? kMarker32 : 0);
    put16(header, static_cast<std::uint16_t>(name.size()));
    // Room for the 64-bit sizes has to be set aside now, as nothing can be inserted once data
    // follows: 4 bytes of id and length, then two sizes of 8. A far offset alone needs no room
    // here, since only the central directory holds offsets.
    put16(header, e.large ? 20 : 0);
    header.insert(header.end(), name.begin(), name.end());
    if (e.large) {
        put16(header, kZip64ExtraId);
        put16(header, 16);
        put64(header, 0);
        put64(header, 0);
    }
    open_ = std::move(open);
    return emit(header);
}

std::expected<void, Error> Writer::check_open_sizes() {
    const Written& e = open_->entry;
    // The header's form was fixed in begin, so an entry not begun as large cannot take sizes from
    // the 32-bit marker up. A refusal frees open_, so callers must return at once.
    if (!e.large && (e.size >= kMarker32 || e.compressed_size >= kMarker32)) {
        return refuse_open(Error::unsupported(
            fmt::format("{}: an entry of 4 GiB or more must be begun as a large entry", e.name)));
    }
    return {};
}

std::expected<void, Error> Writer::write(std::span<const std::uint8_t> data) {
    if (failed_) return std::unexpected(*failed_);
    if (!open_) return std::unexpected(Error::invalid("no entry is open"));
    Written& e = open_->entry;
    e.crc = crc32_update(e.crc, data);
    e.size += data.size();
    // Checked before anything is written. For a stored entry this covers the compressed size too,
    // since both are equal.
    if (auto fits = check_open_sizes(); !fits) return fits;
    if (!open_->deflating) {
        e.compressed_size += data.size();
        if (auto done = emit(data); !done) return fail(Error::write(done.error().detail));
        return {};
    }
    return deflate_step(data, false);
}

// Runs data through the deflater and writes out what it yields. write calls it without finishing;
// end calls it with no data to flush the rest, which is why the outer loop runs at least once.
// Input of 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB.
std::expected<void, Error> Writer::deflate_step(std::span<const std::uint8_t> data, bool finish) {
    z_stream& s = open_->stream;
    std::vector<std::uint8_t>& buffer = open_->buffer;
    std::size_t at = 0;
    do {
        const std::size_t piece = std::min(kWriterDeflatePiece, data.size() - at);
        s.next_in = const_cast<Bytef*>(data.data() + at);
        s.avail_in = static_cast<uInt>(piece);
        at += piece;
        const int flush = finish && at == data.size() ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            s.next_out = buffer.data();
            s.avail_out = static_cast<uInt>(buffer.size());
            const int rc = deflate(&s, flush);
            // Z_BUF_ERROR is no failure: it only says that a call had nothing to do, as when the
            // previous output filled the buffer exactly.
            if (rc == Z_STREAM_ERROR) return fail(Error::io("the deflate stream broke down"));
            const std::size_t produced = buffer.size() - s.avail_out;
            open_->entry.compressed_size += produced;
            if (auto fits = check_open_sizes(); !fits) return fits;
            if (auto done = emit(std::span(buffer).first(produced)); !done) {
                return fail(Error::write(done.error().detail));
            }
            // A full buffer may hide pending output, so the piece is done only when its input is
            // used up and space remains. When finishing, only Z_STREAM_END tells that the last
            // block is out.
            const bool drained = flush == Z_FINISH ? rc == Z_STREAM_END : s.avail_in == 0 && s.avail_out != 0;
            if (drained) break;
        }
    } while (at < data.size());
    return {};
}

std::expected<void, Error> Writer::end() {
    if (failed_) return std::unexpected(*failed_);
    if (!open_) return std::unexpected(Error::invalid("no entry is open"));
    if (open_->deflating) {
        if (auto done = deflate_step({}, true); !done) return done;
    }
    Written& e = open_->entry;
    std::vector<std::uint8_t> fields;
    put32(fields, e.crc);
    // The CRC-32 follows the signature (4 bytes) and five 2-byte fields, at 14; the 32-bit sizes
    // come right after it, at 18.
    if (auto patched = sink_.overwrite(e.offset + 14, fields); !patched) return fail(patched.error());
    fields.clear();
    std::uint64_t sizes_at = e.offset + 18;
    if (e.large) {
        // Skips the fixed header, the name and the extra field's id and length: 30 + 5 + 4 = 39
        // for a name of 5 bytes. The order differs between the forms: the zip64 field has the
        // uncompressed size first, the plain header the compressed one.
        sizes_at = e.offset + kLocalSize + e.name.size() + 4;
        put64(fields, e.size);
        put64(fields, e.compressed_size);
    } else {
        put32(fields, static_cast<std::uint32_t>(e.compressed_size));
        put32(fields, static_cast<std::uint32_t>(e.size));
    }
    if (auto patched = sink_.overwrite(sizes_at, fields); !patched) return fail(patched.error());
    // The name is copied before the entry is moved from.
    names_.insert(e.name);
    entries_.push_back(std::move(e));
    open_.reset();
    return {};
}

std::expected<void, Error> Writer::finish() {
    if (failed_) return std::unexpected(*failed_);
    if (finished_) return {};
    if (open_) {
        if (auto ended = end(); !ended) return ended;
    }
    const std::uint64_t directory_offset = sink_.size();
    std::vector<std::uint8_t> out;
    out.reserve(kWriterBufferSize + kCentralSize + kMarker16 + 28);
    for (const Written& e : entries_) {
        // Follows how the entry was begun, not its final size: a large entry of 10 bytes still
        // gets 64-bit sizes, in line with its local header.
        const bool sizes64 = e.large;
        const bool offset64 = e.offset >= kMarker32;
        // Counts the 4 bytes of id and length plus the values present: 20 for large sizes, 12 for
        // a far offset alone, 28 for both. The values must be just those whose 32-bit fields hold
        // the marker, in the order size, compressed size, offset.
        const std::size_t zip64_extra = (sizes64 || offset64 ? 4 : 0) + (sizes64 ? 16 : 0) + (offset64 ? 8 : 0);
        // Id and length, the piece size, then 4 bytes a piece: three pieces take 8 + 12 = 20, and
        // the length field says 16.
        const std::size_t piece_extra = e.pieces.empty() ? 0 : 8 + 4 * e.pieces.size();
        const auto extra = static_cast<std::uint16_t>(zip64_extra + piece_extra);
        put32(out, kCentralSignature);
        put16(out, kWriterMadeBy);
        put16(out, sizes64 || offset64 ? kWriterNeedsZip64 : kWriterNeeds);
        put16(out, e.flags);
        put16(out, e.method);
        put16(out, kWriterDosTime);
        put16(out, kWriterDosDate);
        put32(out, e.crc);
        put32(out, sizes64 ? kMarker32 : static_cast<std::uint32_t>(e.compressed_size));
        put32(out, sizes64 ? kMarker32 : static_cast<std::uint32_t>(e.size));
        put16(out, static_cast<std::uint16_t>(e.name.size()));
        put16(out, extra);
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, kWriterExternalAttributes);
        put32(out, offset64 ? kMarker32 : static_cast<std::uint32_t>(e.offset));
        out.insert(out.end(), e.name.begin(), e.name.end());
        if (zip64_extra != 0) {
            put16(out, kZip64ExtraId);
            put16(out, static_cast<std::uint16_t>(zip64_extra - 4));
            if (sizes64) {
                put64(out, e.size);
                put64(out, e.compressed_size);
            }
            if (offset64) put64(out, e.offset);
        }
        if (piece_extra != 0) {
            put16(out, kPieceIndexExtraId);
            put16(out, static_cast<std::uint16_t>(piece_extra - 4));
            put32(out, static_cast<std::uint32_t>(kPackPieceSize));
            for (const std::uint32_t length : e.pieces) put32(out, length);
        }
        // Sent in batches, so a long directory is not held whole in memory.
        if (out.size() >= kWriterBufferSize) {
            if (auto done = emit(out); !done) return done;
            out.clear();
        }
    }
    // The rest must go out before the directory's size is measured from the sink.
    if (auto done = emit(out); !done) return done;
    out.clear();

    const std::uint64_t count = entries_.size();
    const std::uint64_t directory_size = sink_.size() - directory_offset;
    const bool zip64 = count >= kMarker16 || directory_size >= kMarker32 || directory_offset >= kMarker32;
    if (zip64) {
        // begin keeps the entry count and offsets in range, but where the directory starts and how
        // long it gets is known only here.
        if (!options_.zip64) return fail(Error::unsupported("a central directory beyond 4 GiB"));
        const std::uint64_t record_offset = sink_.size();
        put32(out, kZip64EndSignature);
        // The record's size leaves out the signature and this field itself, 4 + 8 bytes.
        put64(out, kZip64EndSize - 12);
        put16(out, kWriterMadeBy);
        put16(out, kWriterNeedsZip64);
        put32(out, 0);  // this disk
        put32(out, 0);  // the directory's disk
        put64(out, count);
        put64(out, count);
        put64(out, directory_size);
        put64(out, directory_offset);
        put32(out, kZip64LocatorSignature);
        put32(out, 0);
        put64(out, record_offset);
        put32(out, 1);  // disks in all
    }
    put32(out, kEndSignature);
    put16(out, 0);
    put16(out, 0);
    put16(out, writer_clamp16(count));
    put16(out, writer_clamp16(count));
    put32(out, writer_clamp32(directory_size));
    put32(out, writer_clamp32(directory_offset));
    put16(out, 0);  // comment
    if (auto done = emit(out); !done) return done;
    finished_ = true;
    return {};
}

}  // namespace base::zip
