// JSON text: the parser into the value tree, the streaming writer (compact or
// pretty) used by the record kit, and the shortest round-trip number texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/error.hpp"
#include "base/json/value.hpp"

namespace base::json {

// Deepest nesting of arrays and objects the parser accepts.
inline constexpr std::size_t kMaxDepth = 512;

// Parses one JSON value surrounded by white space only. Errors read
// "{what} at line {line} column {column}". Invalid UTF-8, lone surrogate escapes and
// nesting deeper than `max_depth` are refused.
std::expected<Value, Error> parse(std::string_view text, std::size_t max_depth = kMaxDepth);

// Shortest texts that read back to the same value at the number's own width:
// 1.0, 0.3, 0.0001, 1.5e-7, 1e16, -0.0. Non-finite values have no text; the
// caller must not pass them.
std::string format_f64(double value);
std::string format_f32(float value);
// Appends to `out`; returns false (and appends nothing) for a non-finite value.
bool append_f64(std::string& out, double value);
bool append_f32(std::string& out, float value);

// Appends a JSON string literal: only the quote, the backslash and control
// characters are escaped; everything else is written as UTF-8.
void append_quoted(std::string& out, std::string_view text);

enum class Style : std::uint8_t { Compact, Pretty };

// Streams JSON text. Pretty text puts each member of a non-empty container on a
// line of its own, indented two spaces deeper than the line that opened it, ": "
// after keys, empty containers as {} and [], and no newline at the end.
//
// A non-finite number is never written: the writer remembers the first one (with
// the key path that led to it) and `finish` reports it as an error.
class Writer {
public:
    explicit Writer(Style style = Style::Compact) : style_(style) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);

    void null();
    void boolean(bool b);
    void u64(std::uint64_t v);
    void i64(std::int64_t v);
    void f64(double v);
    void f32(float v);
    void string(std::string_view s);
    void value(const Value& v);

    [[nodiscard]] bool failed() const { return !failure_.empty(); }
    // The text written, or the error for the first non-finite number.
    std::expected<std::string, Error> finish() &&;

private:
    void before_value();
    void fail_non_finite();

    // An open container; the current key or index names it in failure texts.
    struct Level {
        bool object;
        bool empty = true;
        std::size_t index = 0;
        std::string key;
    };
    Style style_;
    std::string out_;
    std::vector<Level> stack_;
    bool after_key_ = false;
    std::string failure_;
};

// Whole-value conveniences.
std::expected<std::string, Error> to_compact(const Value& value);
std::expected<std::string, Error> to_pretty(const Value& value);

}  // namespace base::json
