// Helpers shared by the hyphenation tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace velmora_compose::hyphen::testing {

// A raw deflate stream (no zlib or gzip header) of `data`.
inline std::vector<std::uint8_t> deflate_raw(std::string_view data) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A front-coded entry: the shared-prefix byte, the rest of the text, a line feed.
inline std::string entry(unsigned shared, std::string_view rest) {
    return std::string(1, static_cast<char>(shared)) + std::string(rest) + "\n";
}

}  // namespace velmora_compose::hyphen::testing
