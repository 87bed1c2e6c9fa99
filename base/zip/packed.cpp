#include "base/zip/packed.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace base::zip {
namespace {

constexpr std::size_t kPackPiece = std::size_t{1} << 30;  // zlib counts in unsigned int

}  // namespace

std::expected<PackedEntry, Error> pack(std::span<const std::uint8_t> data, EntryOptions options) {
    PackedEntry out;
    out.method = options.method;
    out.size = data.size();
    uLong crc = 0;
    for (std::size_t at = 0; at < data.size(); at += kPackPiece) {
        const auto piece = data.subspan(at, std::min(kPackPiece, data.size() - at));
        crc = crc32_z(crc, piece.data(), piece.size());
    }
    out.crc = static_cast<std::uint32_t>(crc);
    if (options.method == Method::Stored) return out;
    if (options.method != Method::Deflated || options.level < kDefaultLevel || options.level > 9) {
        return std::unexpected(Error::unsupported("packing method or level"));
    }

    z_stream s{};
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
        const bool last = in_at + in_piece == data.size();
        do {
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

void PackedCache::sweep() {
    std::erase_if(slots_, [](const auto& slot) { return !slot.second.used; });
    for (auto& [key, slot] : slots_) slot.used = false;
}

}  // namespace base::zip
