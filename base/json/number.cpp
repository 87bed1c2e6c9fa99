// Shortest round-trip number texts.
//
// The digits come from std::to_chars (shortest digits that read back at the
// value's own width); the layout around them is fixed:
//   - integral values up to `wide` digits keep ".0"            1234e7  -> 12340000000.0
//   - a decimal point inside the digits up to `wide` digits    1234e-2 -> 12.34
//   - small values down to 10^-small with leading zeros       1234e-6 -> 0.001234
//   - everything else in scientific form without "+" or padding: 1e16, 1.5e-7
// with wide = 16, small = 5 for 64-bit floats and wide = 13, small = 6 for 32-bit ones.
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/json/writer.hpp"

namespace base::json {

namespace {

template <class F>
char* put_float(char* out, F value, int wide, int small) {
    if (std::signbit(value)) *out++ = '-';
    if (value == 0) {
        std::memcpy(out, "0.0", 3);
        return out + 3;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    // buf holds "d[.ddd]e[+-]xx"
    char digits[32];
    int length = 0;
    const char* p = buf;
    for (; p < res.ptr && *p != 'e'; ++p) {
        if (*p != '.') digits[length++] = *p;
    }
    int exponent = 0;
    const bool negative = p[1] == '-';
    for (const char* e = p + 2; e < res.ptr; ++e) exponent = 10 * exponent + (*e - '0');
    if (negative) exponent = -exponent;
    const int kk = exponent + 1;  // 10^(kk-1) <= |value| < 10^kk
    const int k = kk - length;    // value = digits * 10^k

    if (k >= 0 && kk <= wide) {
        std::memcpy(out, digits, static_cast<std::size_t>(length));
        out += length;
        std::memset(out, '0', static_cast<std::size_t>(k));
        out += k;
        std::memcpy(out, ".0", 2);
        return out + 2;
    }
    if (kk > 0 && kk <= wide) {
        std::memcpy(out, digits, static_cast<std::size_t>(kk));
        out += kk;
        *out++ = '.';
        std::memcpy(out, digits + kk, static_cast<std::size_t>(length - kk));
        return out + (length - kk);
    }
    if (kk > -small && kk <= 0) {
        std::memcpy(out, "0.", 2);
        out += 2;
        std::memset(out, '0', static_cast<std::size_t>(-kk));
        out += -kk;
        std::memcpy(out, digits, static_cast<std::size_t>(length));
        return out + length;
    }
    *out++ = digits[0];
    if (length > 1) {
        *out++ = '.';
        std::memcpy(out, digits + 1, static_cast<std::size_t>(length - 1));
        out += length - 1;
    }
    *out++ = 'e';
    return std::to_chars(out, out + 8, kk - 1).ptr;
}

template <class F>
bool append_float(std::string& out, F value, int wide, int small) {
    if (!std::isfinite(value)) return false;
    char buf[detail::kMaxNumberText];
    out.append(buf, put_float(buf, value, wide, small));
    return true;
}

}  // namespace

namespace detail {

char* put_f64(char* p, double value) { return put_float(p, value, 16, 5); }
char* put_f32(char* p, float value) { return put_float(p, value, 13, 6); }

std::size_t plain_prefix(std::string_view text) {
    const char* s = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, s + i, 8);
        if (escaped_bytes(w) != 0) break;
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == '"' || c == '\\') break;
    }
    return i;
}

}  // namespace detail

bool append_f64(std::string& out, double value) { return append_float(out, value, 16, 5); }
bool append_f32(std::string& out, float value) { return append_float(out, value, 13, 6); }

std::string format_f64(double value) {
    std::string out;
    append_f64(out, value);
    return out;
}

std::string format_f32(float value) {
    std::string out;
    append_f32(out, value);
    return out;
}

void append_quoted(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + start, i - start);
        start = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
        }
    }
    out.append(text.data() + start, text.size() - start);
    out.push_back('"');
}

}  // namespace base::json
