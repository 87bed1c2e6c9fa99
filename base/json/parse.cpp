// The JSON parser: iterative (an explicit stack of open containers), so the
// depth of the input never reaches the machine stack.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "base/json/text.hpp"
#include "base/utf8.hpp"

namespace base::json {

namespace {

class Parser {
public:
    Parser(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

    std::expected<Value, Error> run();

private:
    struct Frame {
        bool object;
        Array items;
        std::vector<Object::Member> members;
        std::string key;
    };

    [[nodiscard]] bool eof() const { return pos_ >= text_.size(); }
    [[nodiscard]] char peek() const { return text_[pos_]; }
    void skip_ws() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
            ++pos_;
        }
    }

    // Errors carry the position of the offending byte (or of the end).
    std::unexpected<Error> fail(std::string_view what) const { return fail_at(what, pos_); }
    std::unexpected<Error> fail_at(std::string_view what, std::size_t at) const;

    std::expected<std::string, Error> parse_string();
    std::expected<Value, Error> parse_number();
    std::expected<Value, Error> parse_literal();
    std::expected<void, Error> parse_hex4(std::uint32_t& out);

    std::string_view text_;
    std::size_t max_depth_;
    std::size_t pos_ = 0;
};

std::unexpected<Error> Parser::fail_at(std::string_view what, std::size_t at) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    const std::size_t end = std::min(at, text_.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    // The column counts the bytes of the line up to and including the offending
    // one; at the end of the text it is the length of the last line.
    std::size_t column = at < text_.size() ? at - line_start + 1 : end - line_start;
    return std::unexpected(Error(fmt::format("{} at line {} column {}", what, line, column)));
}

std::expected<void, Error> Parser::parse_hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        if (eof()) return fail("EOF while parsing a string");
        char c = peek();
        std::uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else return fail("invalid escape");
        out = out * 16 + digit;
        ++pos_;
    }
    return {};
}

std::expected<std::string, Error> Parser::parse_string() {
    ++pos_;  // opening quote
    std::string out;
    std::size_t start = pos_;
    while (true) {
        if (eof()) return fail("EOF while parsing a string");
        auto c = static_cast<unsigned char>(peek());
        if (c == '"') {
            out.append(text_.data() + start, pos_ - start);
            ++pos_;
            return out;
        }
        if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
        if (c >= 0x80) {
            std::size_t len = utf8::sequence_length(text_.substr(pos_));
            if (len == 0) return fail("invalid unicode code point");
            pos_ += len;
            continue;
        }
        if (c != '\\') {
            ++pos_;
            continue;
        }
        out.append(text_.data() + start, pos_ - start);
        ++pos_;
        if (eof()) return fail("EOF while parsing a string");
        char e = peek();
        ++pos_;
        switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                std::uint32_t unit;
                if (auto r = parse_hex4(unit); !r) return std::unexpected(r.error());
                std::uint32_t code = unit;
                if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    return fail("lone leading surrogate in hex escape");
                }
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (eof()) return fail("EOF while parsing a string");
                    if (text_.substr(pos_, 2) != "\\u") return fail("unexpected end of hex escape");
                    pos_ += 2;
                    std::uint32_t low;
                    if (auto r = parse_hex4(low); !r) return std::unexpected(r.error());
                    if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
                    code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                utf8::append(out, static_cast<char32_t>(code));
                break;
            }
            default: return fail_at("invalid escape", pos_ - 1);
        }
        start = pos_;
    }
}

std::expected<Value, Error> Parser::parse_number() {
    const std::size_t start = pos_;
    const bool negative = peek() == '-';
    if (negative) ++pos_;
    auto is_digit = [&] { return !eof() && peek() >= '0' && peek() <= '9'; };
    auto need_digit = [&]() -> std::expected<void, Error> {
        if (eof()) return fail("EOF while parsing a value");
        if (!is_digit()) return fail("invalid number");
        return {};
    };
    if (auto r = need_digit(); !r) return std::unexpected(r.error());
    if (peek() == '0') {
        ++pos_;
        if (is_digit()) return fail("invalid number");
    } else {
        while (is_digit()) ++pos_;
    }
    bool is_float = false;
    if (!eof() && peek() == '.') {
        is_float = true;
        ++pos_;
        if (auto r = need_digit(); !r) return std::unexpected(r.error());
        while (is_digit()) ++pos_;
    }
    if (!eof() && (peek() == 'e' || peek() == 'E')) {
        is_float = true;
        ++pos_;
        if (!eof() && (peek() == '+' || peek() == '-')) ++pos_;
        if (auto r = need_digit(); !r) return std::unexpected(r.error());
        while (is_digit()) ++pos_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (!is_float) {
        if (!negative) {
            std::uint64_t u;
            auto r = std::from_chars(first, last, u);
            if (r.ec == std::errc()) return Value(u);
        } else {
            std::int64_t i;
            auto r = std::from_chars(first, last, i);
            // "-0" is the float -0.0, as it has no signed-integer form.
            if (r.ec == std::errc() && i != 0) return Value(i);
        }
        // Out of the 64-bit ranges (or -0): fall through to a float.
    }
    double d;
    auto r = std::from_chars(first, last, d);
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as a (signed) zero or subnormal; overflow is refused.
        d = std::strtod(std::string(first, last).c_str(), nullptr);
        if (std::isinf(d)) return fail_at("number out of range", pos_ - 1);
    } else if (r.ec != std::errc()) {
        return fail_at("invalid number", start);
    }
    return Value(d);
}

std::expected<Value, Error> Parser::parse_literal() {
    auto expect_word = [&](std::string_view word) -> std::expected<void, Error> {
        for (char w : word) {
            if (eof()) return fail("EOF while parsing a value");
            if (peek() != w) return fail("expected ident");
            ++pos_;
        }
        return {};
    };
    switch (peek()) {
        case 't':
            if (auto r = expect_word("true"); !r) return std::unexpected(r.error());
            return Value(true);
        case 'f':
            if (auto r = expect_word("false"); !r) return std::unexpected(r.error());
            return Value(false);
        default:
            if (auto r = expect_word("null"); !r) return std::unexpected(r.error());
            return Value();
    }
}

std::expected<Value, Error> Parser::run() {
    std::vector<Frame> stack;
    Value done;

    // Each turn of the loop reads one value (opening a container pushes a frame
    // and reads its first member on a later turn), then closes every container
    // that this value completed.
    while (true) {
        skip_ws();
        if (eof()) return fail("EOF while parsing a value");
        Value value;
        bool have_value = true;
        switch (peek()) {
            case '{':
            case '[': {
                if (stack.size() >= max_depth_) return fail("recursion limit exceeded");
                const bool object = peek() == '{';
                ++pos_;
                skip_ws();
                if (!eof() && peek() == (object ? '}' : ']')) {
                    ++pos_;
                    value = object ? Value(Object()) : Value(Array());
                    break;
                }
                stack.push_back(Frame{object, {}, {}, {}});
                have_value = false;
                break;
            }
            case '"': {
                auto s = parse_string();
                if (!s) return std::unexpected(s.error());
                value = Value(std::move(*s));
                break;
            }
            case 't':
            case 'f':
            case 'n': {
                auto v = parse_literal();
                if (!v) return v;
                value = std::move(*v);
                break;
            }
            default: {
                char c = peek();
                if (c != '-' && (c < '0' || c > '9')) return fail("expected value");
                auto v = parse_number();
                if (!v) return v;
                value = std::move(*v);
            }
        }

        // Place the value and close what it completes.
        while (have_value) {
            if (stack.empty()) {
                done = std::move(value);
                skip_ws();
                if (!eof()) return fail("trailing characters");
                return done;
            }
            Frame& top = stack.back();
            if (top.object) top.members.emplace_back(std::move(top.key), std::move(value));
            else top.items.push_back(std::move(value));
            skip_ws();
            const char close = top.object ? '}' : ']';
            if (eof()) return fail(top.object ? "EOF while parsing an object" : "EOF while parsing a list");
            if (peek() == close) {
                ++pos_;
                value = top.object ? Value(Object::from_members(std::move(top.members)))
                                   : Value(std::move(top.items));
                stack.pop_back();
                continue;
            }
            if (peek() != ',') return fail(top.object ? "expected `,` or `}`" : "expected `,` or `]`");
            ++pos_;
            skip_ws();
            if (!eof() && peek() == close) return fail("trailing comma");
            have_value = false;
        }

        // Inside an object, the next member starts with its key.
        if (!stack.empty() && stack.back().object) {
            skip_ws();
            if (eof()) return fail("EOF while parsing an object");
            if (peek() != '"') return fail("key must be a string");
            auto key = parse_string();
            if (!key) return std::unexpected(key.error());
            stack.back().key = std::move(*key);
            skip_ws();
            if (eof()) return fail("EOF while parsing an object");
            if (peek() != ':') return fail("expected `:`");
            ++pos_;
        }
    }
}

}  // namespace

std::expected<Value, Error> parse(std::string_view text, std::size_t max_depth) {
    return Parser(text, max_depth).run();
}

}  // namespace base::json
