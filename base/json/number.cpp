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

#include "base/json/text.hpp"

namespace base::json {

namespace {

template <class F>
bool append_float(std::string& out, F value, int wide, int small) {
    if (!std::isfinite(value)) return false;
    if (std::signbit(value)) out.push_back('-');
    if (value == 0) {
        out += "0.0";
        return true;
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
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, exponent);
    const int kk = exponent + 1;  // 10^(kk-1) <= |value| < 10^kk
    const int k = kk - length;    // value = digits * 10^k

    if (k >= 0 && kk <= wide) {
        out.append(digits, length);
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= wide) {
        out.append(digits, kk);
        out.push_back('.');
        out.append(digits + kk, length - kk);
    } else if (kk > -small && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out.append(digits, length);
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(digits + 1, length - 1);
        }
        out.push_back('e');
        out += std::to_string(kk - 1);
    }
    return true;
}

}  // namespace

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
