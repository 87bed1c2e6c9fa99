// The JSON writer: the streaming writer (compact or pretty) used by the record
// kit, the whole-value conveniences, and the shortest round-trip number texts.
// The parser is parse.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/error.hpp"
#include "base/json/fwd.hpp"

namespace base::json {

namespace detail {
// Sequences shorter than this are read on the reader's own thread: starting
// threads costs more than reading a few items.
inline constexpr std::size_t kFewestThreadedItems = 128;
// How many runs read_in_runs cuts `count` items into for `threads` threads.
std::size_t sequence_runs(std::size_t count, unsigned threads);
// Calls work(run, first, last) for every run of items, on up to `threads`
// threads besides this one; an exception thrown by a run is thrown here once
// all threads are done (the first run's that threw).
void read_in_runs(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t, std::size_t, std::size_t)>& work);
}  // namespace detail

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

namespace detail {
// The number texts above written at `p` (room for kMaxNumberText bytes);
// return the end. The value must be finite.
inline constexpr std::size_t kMaxNumberText = 40;
char* put_f64(char* p, double value);
char* put_f32(char* p, float value);
// How many leading bytes of `text` a string literal holds as they are.
std::size_t plain_prefix(std::string_view text);
// Bit 7 set in the lowest byte of `w` that a string literal escapes (a quote,
// a backslash or a control character), and zero exactly when there is none;
// bytes above the lowest one flagged may be flagged falsely.
constexpr std::uint64_t escaped_bytes(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const std::uint64_t quote = w ^ (ones * '"');
    const std::uint64_t slash = w ^ (ones * '\\');
    return ((w - ones * 0x20) | (quote - ones) | (slash - ones)) & ~w & highs;
}
// Large blocks (written texts, the parser's slabs) ask for huge pages where
// the system offers them on request: far fewer page faults as they fill.
void ask_for_huge_pages(char* data, std::size_t size);
// Has the system map in the pages of a large block of writable memory on up to
// `threads` threads (this one included), leaving its bytes as they are: the
// page faults of filling it are taken side by side. Nothing where the system
// cannot.
void map_in_on_threads(char* data, std::size_t size, unsigned threads);
}  // namespace detail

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

    void begin_object() {
        before_value();
        put('{');
        stack_.push_back(Level{true});
    }
    void end_object() { close('}'); }
    void begin_array() {
        before_value();
        put('[');
        stack_.push_back(Level{false});
    }
    void end_array() { close(']'); }
    void key(std::string_view name);

    void null() {
        before_value();
        put_literal("null");
    }
    void boolean(bool b) {
        before_value();
        if (b) put_literal("true");
        else put_literal("false");
    }
    void u64(std::uint64_t v);
    void i64(std::int64_t v);
    void f64(double v);
    void f32(float v);
    void string(std::string_view s) {
        before_value();
        quoted(s);
    }
    void value(const Value& v);

    // Hands the text on as it is written, in pieces of exactly `size` bytes,
    // each to `take` in order (valid during the call); finish() then gives the
    // rest: the whole text when no piece was handed on, else 1 to `size`
    // bytes. Set before writing.
    void hand_on_pieces(std::size_t size, std::function<void(std::string_view)> take) {
        piece_size_ = size;
        take_piece_ = std::move(take);
    }
    // Hands the text on as it is written in whole buffers, each given away to
    // `take` in order: the writer's own text whenever it holds `size` bytes or
    // more, and the text of each run that `items` wrote on another thread as
    // it is, so that no byte is copied on its way. finish() then gives the
    // rest, of any length. `spare`, where given, hands out a buffer to write
    // into next (one given away before, or an empty one): it is called from
    // the threads of `items` too. Set before writing; not with hand_on_pieces.
    void hand_on_buffers(std::size_t size, std::function<void(std::string&&)> take,
                         std::function<std::string()> spare = {}) {
        buffer_size_ = size;
        take_buffer_ = std::move(take);
        spare_buffer_ = std::move(spare);
    }
    // Threads besides this one that `items` may use (0, the default: none).
    void set_threads(unsigned threads) { threads_ = threads; }
    // The version of the file form being written, for records whose form in a
    // file differs from the one they have elsewhere (0, the default: not a
    // file). The writers of `items` runs write with it too. Set before writing.
    void set_form_version(std::uint32_t version) { form_version_ = version; }
    [[nodiscard]] std::uint32_t form_version() const { return form_version_; }
    // Whether records leave out every field that holds the value its reader
    // fills in when the key is missing (a file's compact form of a record and
    // of everything inside it, set and restored by that record's writer).
    void set_omits_defaults(bool omit) { omits_defaults_ = omit; }
    [[nodiscard]] bool omits_defaults() const { return omits_defaults_; }
    // Holding the text, inside an object: from hold() to its release() nothing
    // written is handed on, so that release(mark, true) takes back all that
    // was written since (a member that turned out to read as its default).
    // Holds nest.
    struct Mark {
        std::size_t pos;
        bool empty;
    };
    Mark hold() {
        ++holding_;
        return {pos_, stack_.back().empty};
    }
    [[nodiscard]] std::size_t held_size() const { return pos_; }
    [[nodiscard]] std::string_view held_since(std::size_t at) const { return {out_.data() + at, pos_ - at}; }
    void release(const Mark& mark, bool take_back) {
        --holding_;
        if (!take_back) return;
        pos_ = mark.pos;
        stack_.back().empty = mark.empty;
    }
    // In pretty text, the next value written goes whole on the line it starts
    // (compact inside it) until end_one_line().
    void begin_one_line() { one_line_below_ = stack_.size(); }
    void end_one_line() { one_line_below_ = kNoOneLine; }
    // Writes `count` items into the open array: items [first, last) by
    // write(writer, first, last). With threads, runs of items are written
    // into writers of their own side by side and joined in order: the text,
    // and the failure reported, are the same as written here one by one.
    void items(std::size_t count, const std::function<void(Writer&, std::size_t, std::size_t)>& write);

    [[nodiscard]] bool failed() const { return !failure_.empty(); }
    // The text written, or the error for the first non-finite number.
    std::expected<std::string, Error> finish() &&;

private:
    // Room for `n` more bytes at the end of the text; the caller advances pos_.
    char* room(std::size_t n) {
        if (out_.size() - pos_ < n) grow(n);
        return out_.data() + pos_;
    }
    void grow(std::size_t n);
    // Hands on every whole piece but the last byte's: the text left is 1 to
    // piece_size_ bytes.
    void cut_pieces();
    // Keeps the current key of every open object apart from the text, which
    // is about to move.
    void keep_keys();
    // Gives the text written so far to take_buffer_ and starts afresh.
    void give_away_text();
    // The text of a writer of the same style, appended.
    void append_text(const Writer& other);
    void put(char c) {
        *room(1) = c;
        ++pos_;
    }
    template <std::size_t N>
    void put_literal(const char (&text)[N]) {
        std::memcpy(room(N - 1), text, N - 1);
        pos_ += N - 1;
    }
    // The comma before a member that is not the first, then in pretty text the
    // line break and the indentation of the innermost container's members.
    void separate(bool first) {
        const bool pretty = pretty_at(stack_.size());
        const std::size_t indent = pretty ? 2 * stack_.size() : 0;
        char* p = room(indent + 2);
        if (!first) *p++ = ',';
        if (pretty) {
            *p++ = '\n';
            std::memset(p, ' ', indent);
            p += indent;
        }
        pos_ = static_cast<std::size_t>(p - out_.data());
    }
    void before_value() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (stack_.empty()) return;
        Level& level = stack_.back();
        separate(level.empty);
        if (!level.empty) ++level.index;
        level.empty = false;
    }
    void close(char bracket) {
        const bool empty = stack_.back().empty;
        const bool pretty = pretty_at(stack_.size());
        stack_.pop_back();
        if (!empty && pretty) {
            const std::size_t indent = 2 * stack_.size();
            char* p = room(indent + 1);
            *p++ = '\n';
            std::memset(p, ' ', indent);
            pos_ += indent + 1;
        }
        put(bracket);
    }
    // Whether the members of a container `depth` levels deep are laid out on
    // lines of their own.
    [[nodiscard]] bool pretty_at(std::size_t depth) const {
        return style_ == Style::Pretty && depth <= one_line_below_;
    }
    // Writes a string literal; false when some character had to be escaped.
    bool quoted(std::string_view text);
    void quoted_rest(std::string_view text);
    void fail_non_finite();
    // The text of a written value: its bytes as they are, in pretty text the value it holds.
    void written(const Value& v);

    // An open container; the current key or index names it in failure texts.
    // A key written as it is stays in the text (key_at, key_size); one that
    // needed escapes is kept in `key`.
    struct Level {
        bool object;
        bool empty = true;
        bool key_kept = false;
        std::size_t index = 0;
        std::size_t key_at = 0;
        std::size_t key_size = 0;
        std::string key;
    };
    Style style_;
    // The text is out_'s first pos_ bytes; the rest is room to write into.
    std::string out_;
    std::size_t pos_ = 0;
    std::vector<Level> stack_;
    bool after_key_ = false;
    std::string failure_;
    std::size_t piece_size_ = 0;
    std::function<void(std::string_view)> take_piece_;
    std::size_t buffer_size_ = 0;
    std::function<void(std::string&&)> take_buffer_;
    std::function<std::string()> spare_buffer_;
    unsigned threads_ = 0;
    std::uint32_t form_version_ = 0;
    bool omits_defaults_ = false;
    static constexpr std::size_t kNoOneLine = static_cast<std::size_t>(-1);
    std::size_t one_line_below_ = kNoOneLine;
    std::size_t holding_ = 0;
};

// Whole-value conveniences.
std::expected<std::string, Error> to_compact(const Value& value);
std::expected<std::string, Error> to_pretty(const Value& value);

}  // namespace base::json
