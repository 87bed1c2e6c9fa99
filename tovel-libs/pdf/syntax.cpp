#include "tovel-libs/pdf/syntax.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <libdeflate.h>

#include "base/utf8.hpp"

namespace tovel_pdf::syntax {

bool append_number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += '0';
        return false;
    }
    const double units = std::round(value * 10000.0);
    if (std::abs(units) < 1e15) {
        // The number in ten-thousandths, exactly: what the fixed form below
        // writes for numbers this small (the error of dividing by 10,000
        // stays far below half a ten-thousandth), without its cost.
        append_decimal(out, static_cast<long long>(units), 4);
        return true;
    }
    const double rounded = units / 10000.0;
    // Room for the largest double in fixed notation (309 digits, a sign, a point, four decimals).
    char buffer[320];
    if (rounded == std::trunc(rounded) && std::abs(rounded) < 1e15) {
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(rounded));
        out.append(buffer, written.ptr);
        return true;
    }
    // Four decimals, then without trailing zeros or a bare point.
    char* end = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 4).ptr;
    while (end > buffer && end[-1] == '0') --end;
    if (end > buffer && end[-1] == '.') --end;
    if (end - buffer == 2 && buffer[0] == '-' && buffer[1] == '0') {
        out += '0';
        return true;
    }
    out.append(buffer, end);
    return true;
}

void append_decimal(std::string& out, long long units, int places) {
    const unsigned long long magnitude =
        units < 0 ? 0ULL - static_cast<unsigned long long>(units) : static_cast<unsigned long long>(units);
    unsigned long long scale = 1;
    for (int i = 0; i < places; ++i) scale *= 10;
    char digits[48];
    char* end = digits;
    if (units < 0) *end++ = '-';
    end = std::to_chars(end, digits + sizeof digits, magnitude / scale).ptr;
    unsigned long long fraction = magnitude % scale;
    if (fraction != 0) {
        *end++ = '.';
        while (fraction % 10 == 0) {
            fraction /= 10;
            --places;
        }
        for (int i = places - 1; i >= 0; --i) {
            end[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        end += places;
    }
    out.append(digits, end);
}

void append_hex(std::string& out, std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char buffer[8];
    int n = 0;
    do {
        buffer[n++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int i = n; i < digits; ++i) out += '0';
    while (n > 0) out += buffer[--n];
}

std::string name(std::string_view text) {
    std::string out = "/";
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        const bool delimiter = b == '(' || b == ')' || b == '<' || b == '>' || b == '[' || b == ']' || b == '{' ||
                               b == '}' || b == '/' || b == '%' || b == '#';
        if (b < 0x21 || b > 0x7E || delimiter) {
            fmt::format_to(std::back_inserter(out), "#{:02X}", b);
        } else {
            out += ch;
        }
    }
    return out;
}

std::string byte_string(std::string_view bytes) {
    std::string out = "(";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F) {
            out += fmt::format("\\{:03o}", b);
        } else {
            out += c;
        }
    }
    return out + ")";
}

std::string text_string(std::string_view utf8) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b < 0x7F;
    });
    if (ascii) {
        std::string out = "(";
        for (const char c : utf8) {
            if (c == '(' || c == ')' || c == '\\') out += '\\';
            out += c;
        }
        out += ')';
        return out;
    }
    std::string out = "<FEFF";
    std::size_t at = 0;
    while (at < utf8.size()) {
        char32_t c = base::utf8::decode(utf8, at);
        if (c >= 0x10000) {
            c -= 0x10000;
            fmt::format_to(std::back_inserter(out), "{:04X}{:04X}", 0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF));
        } else {
            fmt::format_to(std::back_inserter(out), "{:04X}", static_cast<std::uint32_t>(c));
        }
    }
    out += '>';
    return out;
}

// libdeflate at level 7 writes streams about 1 % smaller than zlib's level 6
// in about half its time (a book's pages and fonts). A compressor a thread,
// made once: making one takes longer than deflating a short stream.
std::string deflate(std::string_view data) {
    struct Compressor {
        libdeflate_compressor* c = libdeflate_alloc_compressor(7);
        Compressor() = default;
        Compressor(const Compressor&) = delete;
        Compressor& operator=(const Compressor&) = delete;
        ~Compressor() { libdeflate_free_compressor(c); }
    };
    thread_local const Compressor compressor;
    if (compressor.c == nullptr) return {};
    std::string out(libdeflate_zlib_compress_bound(compressor.c, data.size()), '\0');
    const std::size_t size = libdeflate_zlib_compress(compressor.c, data.data(), data.size(), out.data(), out.size());
    if (size == 0) return {};
    out.resize(size);
    return out;
}

std::string hash_hex(std::string_view data) {
    // Two FNV-1a passes with different offsets, the second over the bytes
    // in reverse, taken in one loop: each pass is a chain of multiplications,
    // one a byte, and the two chains then run side by side (a file's
    // identifier hashes the whole file, which waits for it).
    constexpr std::uint64_t kPrime = 0x100000001b3ULL;
    std::uint64_t a = 0xcbf29ce484222325ULL;
    std::uint64_t b = 0x84222325cbf29ce4ULL;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    for (std::size_t i = 0; i < n; ++i) {
        a = (a ^ bytes[i]) * kPrime;
        b = (b ^ bytes[n - 1 - i]) * kPrime;
    }
    return fmt::format("{:016X}{:016X}", a, b);
}

std::string xml_escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Control characters are not allowed in XML 1.0.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
        }
    }
    return out;
}

}  // namespace tovel_pdf::syntax
