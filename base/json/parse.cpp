// The JSON parser: iterative (an explicit stack of open containers), so the
// depth of the input never reaches the machine stack.
//
// The items of open containers wait on two shared stacks, one of values (for
// arrays) and one of members (for objects); a container that closes takes its
// items in one block of exactly their number. Members whose keys come in
// ascending order, as in every text this system writes, go in as they are;
// others are sorted once, the last of repeated keys winning. Keys and strings
// without escapes are copied once, straight from the text.
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "base/json/carving.hpp"
#include "base/json/decimal.hpp"
#include "base/json/text.hpp"
#include "base/utf8.hpp"

namespace base::json {

namespace detail {

// Builds values in place from parsed parts.
struct TreeBuilder {
    // `slot` is null; `v` is left null.
    static void put(Value& slot, Value& v) noexcept {
        slot.take_bytes(v);
        v.make_null();
    }
    static void put_u64(Value& slot, std::uint64_t u) noexcept {
        slot.scalar_.u = u;
        slot.scalar_.kind = static_cast<unsigned char>(Kind::U64);
    }
    static void put_i64(Value& slot, std::int64_t i) noexcept {
        slot.scalar_.i = i;
        slot.scalar_.kind = static_cast<unsigned char>(Kind::I64);
    }
    static void put_f64(Value& slot, double d) noexcept {
        slot.scalar_.d = d;
        slot.scalar_.kind = static_cast<unsigned char>(Kind::F64);
    }
    static void put_bool(Value& slot, bool b) noexcept {
        slot.scalar_.b = b;
        slot.scalar_.kind = static_cast<unsigned char>(Kind::Bool);
    }
    // Long texts are boxed by the thread's carver. With `readable` (the bytes
    // after the text that may be read), a text that sits in place is copied
    // in whole words and cut to its length.
    static void put_string(Value& slot, std::string_view text, std::size_t readable) {
#ifdef __SSE2__
        if (text.size() <= String::kInPlace && readable >= 16) {
            const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            const __m128i keep = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(text.size())), index);
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(slot.string_.bytes_), _mm_and_si128(bytes, keep));
            slot.string_.bytes_[String::kInPlace] = static_cast<unsigned char>(String::kInPlace - text.size());
            slot.string_.bytes_[15] = static_cast<unsigned char>(Kind::String);
            return;
        }
#endif
        (void)readable;
        new (&slot.string_) String(text);
    }
    // The same for a member's key (a default key), with at least 8 bytes readable
    // from the text's start.
    static void put_key(Key& key, std::string_view text, std::size_t readable) {
        if (text.size() < Key::kInPlace && readable >= 8) {
            std::uint64_t bits;
            std::memcpy(&bits, text.data(), sizeof bits);
            bits &= (std::uint64_t{1} << (8 * text.size())) - 1;
            key.bits_ = bits | (std::uint64_t{Key::kInPlace - 1 - text.size()} << 56);
            return;
        }
        new (&key) Key(text);
    }
    // A key of up to 7 bytes placed from the word `bytes` holds them (zero after
    // the last).
    static void put_short_key(Key& key, std::uint64_t bytes, std::size_t size) noexcept {
        key.bits_ = bytes | (std::uint64_t{Key::kInPlace - 1 - size} << 56);
    }
    // Whether `key` comes before the short key of `bytes` and `size` (as above)
    // in byte order; false for a boxed `key`, which `known` then says.
    static bool placed_key_before(const Key& key, std::uint64_t bytes, std::size_t size, bool& known) noexcept {
        const auto last = static_cast<unsigned char>(key.bits_ >> 56);
        known = last != Key::kBoxed;
        if (!known) return false;
        const std::size_t key_size = last < Key::kInPlace ? Key::kInPlace - 1 - last : Key::kInPlace;
        // Zero fill after the shorter one's bytes and a zero byte tie: the
        // shorter text comes first.
        const std::uint64_t placed = key_size < Key::kInPlace ? key.bits_ & ~(std::uint64_t{0xFF} << 56) : key.bits_;
        const std::uint64_t a = std::byteswap(placed);
        const std::uint64_t b = std::byteswap(bytes);
        return a < b || (a == b && key_size < size);
    }
    static void put_array(Value& slot, Value* items, std::size_t size, bool carved) noexcept {
        new (&slot.array_) Array();
        slot.array_.data_ = items;
        slot.array_.size_ = static_cast<std::uint32_t>(size);
        slot.array_.carved_ = carved;
    }
    static void put_object(Value& slot, Object::Member* members, std::size_t size, bool carved) noexcept {
        new (&slot.object_) Object();
        slot.object_.data_ = members;
        slot.object_.size_ = static_cast<std::uint32_t>(size);
        slot.object_.carved_ = carved;
    }
};

}  // namespace detail

namespace {

using detail::TreeBuilder;

// A stack of items that move by their bytes (values hold no pointer into
// themselves), so growing it and handing its top on to a container's block
// moves no item one at a time. Items below `size()` are live.
template <class T>
class PendingStack {
public:
    PendingStack() = default;
    PendingStack(const PendingStack&) = delete;
    PendingStack& operator=(const PendingStack&) = delete;
    ~PendingStack() {
        for (std::size_t i = 0; i < size_; ++i) data_[i].~T();
        ::operator delete(data_);
    }

    T& push() {
        if (size_ == capacity_) grow();
        return *new (data_ + size_++) T();
    }
    [[nodiscard]] std::size_t size() const { return size_; }
    T* at(std::size_t i) { return data_ + i; }
    T& back() { return data_[size_ - 1]; }
    // Forgets the items from `from` on, whose bytes went elsewhere or which were destroyed.
    void forget_from(std::size_t from) { size_ = from; }

private:
    void grow() {
        const std::size_t capacity = capacity_ ? 2 * capacity_ : 64;
        T* block = static_cast<T*>(::operator new(capacity * sizeof(T)));
        if (size_) std::memcpy(static_cast<void*>(block), static_cast<const void*>(data_), size_ * sizeof(T));
        ::operator delete(data_);
        data_ = block;
        capacity_ = capacity;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;


std::uint64_t load_word(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
    return w;
}

constexpr std::uint64_t kTensUpTo8[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The eight bytes of `p` less '0' each (digits become 0..9), and how many of
// them, from the first, are digits: the lowest byte flagged is the first
// non-digit (a carry from a flagged byte only disturbs the bytes after it).
struct DigitWord {
    std::uint64_t t;
    int count;
};
[[gnu::always_inline]] inline DigitWord digit_word(const char* p) {
    const std::uint64_t t = load_word(p) ^ (kOnes * '0');
    const std::uint64_t other = (t | (t + kOnes * 6)) & (kOnes * 0xF0);
    return {t, other ? std::countr_zero(other) / 8 : 8};
}

// The value of `count` digits (1 to 8) in the lowest bytes of `t`, the bytes
// above them zero: moved up to the word's last bytes, as the last of eight
// digits with leading zeros, then pairs, fours and all eight formed in a few
// multiplications.
[[gnu::always_inline]] inline std::uint64_t digits_value(std::uint64_t t, int count) {
    std::uint64_t v = t << (8 * (8 - count));
    v = v * 10 + (v >> 8);
    return ((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
            ((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >> 32;
}

// The lowest `count` bytes (0 to 8) of `t`, the others zero.
[[gnu::always_inline]] inline std::uint64_t low_bytes(std::uint64_t t, int count) {
    return count == 8 ? t : t & ((std::uint64_t{1} << (8 * count)) - 1);
}

// Appends the digits from `p` (one at least) to `mantissa`, returning past them;
// the value wraps beyond 19 digits, where the caller reads the text again.
// Eight bytes at a time: the digits among them are found and their value
// formed in a few multiplications, without a branch per digit.
[[gnu::always_inline]] inline const char* read_digits(const char* p, const char* end, std::uint64_t& mantissa) {
    while (end - p >= 8) {
        const auto [t, count] = digit_word(p);
        if (count == 0) return p;
        mantissa = mantissa * kTensUpTo8[count] + digits_value(low_bytes(t, count), count);
        p += count;
        if (count < 8) return p;
    }
    while (p != end && static_cast<unsigned char>(*p - '0') < 10) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        ++p;
    }
    return p;
}

// Copies the items of a closing container (a multiple of 8 bytes) to their
// block: the few of most containers without a call.
inline void move_bytes(void* to, const void* from, std::size_t bytes) {
#ifdef __SSE2__
    if (bytes <= 128) {
        auto* out = static_cast<char*>(to);
        const auto* in = static_cast<const char*>(from);
        std::size_t i = 0;
        for (; i + 16 <= bytes; i += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        }
        if (i != bytes) std::memcpy(out + i, in + i, 8);
        return;
    }
#endif
    std::memcpy(to, from, bytes);
}

// Byte order of keys, without a call for the short keys objects have.
bool key_before(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
}

// A container two levels down in a long text, parsed apart on another thread.
struct ReadyPart {
    std::size_t start = 0;  // its opening bracket
    std::size_t end = 0;    // past its closing bracket
    bool ok = false;        // false: it did not parse alone, and is parsed in place
    Value value;
};
// The depth (open containers around them) of the parts parsed apart.
constexpr std::size_t kReadyDepth = 2;

constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

class Parser {
public:
    Parser(std::string_view text, std::size_t max_depth, detail::SlabCarver& carver,
           std::vector<ReadyPart>* ready = nullptr)
        : begin_(text.data()),
          p_(text.data()),
          end_(text.data() + text.size()),
          max_depth_(max_depth),
          carver_(carver),
          ready_(ready) {}

    // Long strings and keys are carved by this parser's carver.
    std::expected<Value, Error> run() {
        struct Scope {
            detail::SlabCarver* outer = detail::thread_carver;
            ~Scope() { detail::thread_carver = outer; }
        } scope;
        detail::thread_carver = &carver_;
        return read();
    }

private:
    std::expected<Value, Error> read();
    struct Frame {
        bool object;
        bool ascending;  // keys so far strictly ascending
        std::size_t first;  // the first item on the values' or members' stack
    };

    [[nodiscard]] bool at_end() const { return p_ == end_; }
    // Most tokens follow their neighbour directly or after one space. (Kept
    // inline by force, as the reading loop is too large for g++ to inline
    // its small steps by itself.)
    [[gnu::always_inline]] void skip_ws() {
        if (p_ != end_ && static_cast<unsigned char>(*p_) > ' ') return;
        if (end_ - p_ >= 2 && p_[0] == ' ' && static_cast<unsigned char>(p_[1]) > ' ') {
            ++p_;
            return;
        }
        skip_blank_run();
    }
    void skip_blank_run();

    // Errors carry the position of the offending byte (or of the end); they are
    // stored in `error_` and the readers return false.
    bool fail(std::string_view what) { return fail_at(what, static_cast<std::size_t>(p_ - begin_)); }
    bool fail_at(std::string_view what, std::size_t at);

    // The slot of a container that just closed.
    Value& closed_slot() {
        if (frames_.empty()) return root_;
        return frames_.back().object ? members_.back().second : values_.back();
    }

    // A string token from the opening quote: its bytes in the text (decoded =
    // false) or, when it had escapes, appended to `decoded_` from `at`.
    bool read_string(std::size_t& at, std::size_t& size, bool& decoded);
    // Moves p_ past the bytes of a string that stand for themselves and need
    // no check (plain ASCII), up to a few before the text's end.
    [[gnu::always_inline]] inline void skip_plain();
    bool read_escaped(const char* start, std::size_t& at, std::size_t& size);
    bool read_hex4(std::uint32_t& out);
    bool read_string_value(Value& slot);
    bool read_key();
    // The `:` after a key, and white space before it.
    [[gnu::always_inline]] inline bool read_colon();
    bool read_number(Value& slot);
    bool read_number_slowly(const char* start, bool is_float, bool negative, Value& slot);
    bool read_literal(Value& slot);
    // What reading a value did: read it whole, opened a container (an
    // object's first key read), or failed.
    enum class Read : std::uint8_t { Value, Object, Array, Failed };
    // The value at p_ (white space before it skipped) into `into`; `in_array`
    // where it is an array's item (a closing bracket there can only follow a
    // comma, as an empty array closes when it opens: a trailing comma).
    template <bool in_array>
    [[gnu::always_inline]] inline Read read_value(Value& into);
    Read open(Value& into);
    // What follows a value in an open array or object: a comma (passed, and
    // white space after it), the closing bracket (passed, and the container
    // closed), or neither.
    enum class Follow : std::uint8_t { Comma, Closed, Failed };
    template <bool in_object>
    [[gnu::always_inline]] inline Follow read_follow();
    // Puts the part parsed apart at the current position into `into`, if
    // there is one and it parsed.
    bool take_ready(Value& into);
    void close_array();
    void close_object();
    void close_unordered_object(const Frame& frame, std::size_t count);

    const char* const begin_;
    const char* p_;
    const char* const end_;
    std::size_t max_depth_;
    detail::SlabCarver& carver_;
    // Parts parsed apart, by position, and the first not passed yet.
    std::vector<ReadyPart>* ready_;
    std::size_t ready_at_ = 0;
    Value root_;
    std::vector<Frame> frames_;
    PendingStack<Value> values_;
    PendingStack<Object::Member> members_;
    std::string decoded_;
    std::vector<std::uint32_t> order_;
    Error error_;
};

bool Parser::fail_at(std::string_view what, std::size_t at) {
    const std::size_t text_size = static_cast<std::size_t>(end_ - begin_);
    std::size_t line = 1;
    std::size_t line_start = 0;
    const std::size_t end = std::min(at, text_size);
    for (std::size_t i = 0; i < end; ++i) {
        if (begin_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    // The column counts the bytes of the line up to and including the offending
    // one; at the end of the text it is the length of the last line.
    std::size_t column = at < text_size ? at - line_start + 1 : end - line_start;
    error_ = Error(fmt::format("{} at line {} column {}", what, line, column));
    return false;
}

void Parser::skip_blank_run() {
#ifdef __SSE2__
    // A line break and its indentation, sixteen bytes at a time.
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end_ - p_ >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
        const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, space), _mm_cmpeq_epi8(block, newline)),
                                           _mm_or_si128(_mm_cmpeq_epi8(block, tab), _mm_cmpeq_epi8(block, cr)));
        const auto other = static_cast<unsigned>(_mm_movemask_epi8(blank)) ^ 0xFFFFu;
        if (other != 0) {
            p_ += std::countr_zero(other);
            return;
        }
        p_ += 16;
    }
#endif
    while (p_ != end_) {
        const char c = *p_;
        if (c == ' ') {
            ++p_;
            // Indentation comes in runs of spaces.
            while (end_ - p_ >= 8 && load_word(p_) == 0x2020202020202020ull) p_ += 8;
            continue;
        }
        if (c != '\n' && c != '\t' && c != '\r') return;
        ++p_;
    }
}

bool Parser::read_hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        if (at_end()) return fail("EOF while parsing a string");
        const char c = *p_;
        std::uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else return fail("invalid escape");
        out = out * 16 + digit;
        ++p_;
    }
    return true;
}

void Parser::skip_plain() {
    // Eight at a time: none a quote, a backslash, a control character or part
    // of a multi-byte character.
    while (end_ - p_ >= 8) {
        const std::uint64_t w = load_word(p_);
        const std::uint64_t special = detail::escaped_bytes(w) | (w & kHighs);
        if (special) {
            p_ += std::countr_zero(special) / 8;
            return;
        }
        p_ += 8;
    }
}

bool Parser::read_string(std::size_t& at, std::size_t& size, bool& decoded) {
    ++p_;  // opening quote
    const char* const start = p_;
    while (true) {
        skip_plain();
        if (at_end()) return fail("EOF while parsing a string");
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            at = static_cast<std::size_t>(start - begin_);
            size = static_cast<std::size_t>(p_ - start);
            decoded = false;
            ++p_;
            return true;
        }
        if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
        if (c >= 0x80) {
            const std::size_t len = utf8::sequence_length(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
            if (len == 0) return fail("invalid unicode code point");
            p_ += len;
            continue;
        }
        if (c == '\\') {
            decoded = true;
            return read_escaped(start, at, size);
        }
        ++p_;
    }
}

bool Parser::read_escaped(const char* start, std::size_t& at, std::size_t& size) {
    at = decoded_.size();
    while (true) {
        skip_plain();
        if (at_end()) return fail("EOF while parsing a string");
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            decoded_.append(start, p_);
            size = decoded_.size() - at;
            ++p_;
            return true;
        }
        if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
        if (c >= 0x80) {
            const std::size_t len = utf8::sequence_length(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
            if (len == 0) return fail("invalid unicode code point");
            p_ += len;
            continue;
        }
        if (c != '\\') {
            ++p_;
            continue;
        }
        decoded_.append(start, p_);
        ++p_;
        if (at_end()) return fail("EOF while parsing a string");
        const char e = *p_;
        ++p_;
        switch (e) {
            case '"': decoded_.push_back('"'); break;
            case '\\': decoded_.push_back('\\'); break;
            case '/': decoded_.push_back('/'); break;
            case 'b': decoded_.push_back('\b'); break;
            case 'f': decoded_.push_back('\f'); break;
            case 'n': decoded_.push_back('\n'); break;
            case 'r': decoded_.push_back('\r'); break;
            case 't': decoded_.push_back('\t'); break;
            case 'u': {
                std::uint32_t unit;
                if (!read_hex4(unit)) return false;
                std::uint32_t code = unit;
                if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("lone leading surrogate in hex escape");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (at_end()) return fail("EOF while parsing a string");
                    if (std::string_view(p_, static_cast<std::size_t>(end_ - p_)).substr(0, 2) != "\\u") {
                        return fail("unexpected end of hex escape");
                    }
                    p_ += 2;
                    std::uint32_t low;
                    if (!read_hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
                    code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                utf8::append(decoded_, static_cast<char32_t>(code));
                break;
            }
            default: return fail_at("invalid escape", static_cast<std::size_t>(p_ - begin_) - 1);
        }
        start = p_;
    }
}

bool Parser::read_string_value(Value& slot) {
#ifdef __SSE2__
    // A string of up to 15 plain bytes ends within the sixteen bytes after its
    // opening quote: found there in one step.
    if (end_ - p_ > 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + 1));
        // Bytes from 0x80 up compare below a space too, as signed bytes.
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
            _mm_cmplt_epi8(block, _mm_set1_epi8(' ')));
        const auto size =
            static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(_mm_movemask_epi8(special)) | 0x10000u));
        if (size < 16 && p_[1 + size] == '"') {
            TreeBuilder::put_string(slot, std::string_view(p_ + 1, size), static_cast<std::size_t>(end_ - p_) - 1);
            p_ += size + 2;
            return true;
        }
    }
#endif
    std::size_t at, size;
    bool decoded;
    if (!read_string(at, size, decoded)) return false;
    if (!decoded) {
        TreeBuilder::put_string(slot, std::string_view(begin_ + at, size), static_cast<std::size_t>(end_ - begin_) - at);
        return true;
    }
    TreeBuilder::put_string(slot, std::string_view(decoded_.data() + at, size), 0);
    decoded_.resize(at);
    return true;
}

bool Parser::read_key() {
    skip_ws();
    // A key of up to 7 plain bytes, as most are, is read, compared with the one
    // before it and placed from one word.
    if (end_ - p_ > 16 && *p_ == '"') {
        const std::uint64_t w = load_word(p_ + 1);
        const std::size_t size = static_cast<std::size_t>(std::countr_zero(detail::escaped_bytes(w) | (w & kHighs))) / 8;
        if (size < Key::kInPlace && p_[1 + size] == '"') {
            const std::uint64_t bytes = w & ((std::uint64_t{1} << (8 * size)) - 1);
            Frame& frame = frames_.back();
            if (frame.ascending && members_.size() > frame.first) {
                bool known;
                const bool before = TreeBuilder::placed_key_before(members_.back().first, bytes, size, known);
                frame.ascending = known ? before : key_before(members_.back().first.view(), std::string_view(p_ + 1, size));
            }
            TreeBuilder::put_short_key(members_.push().first, bytes, size);
            p_ += size + 2;
            return read_colon();
        }
    }
    if (at_end()) return fail("EOF while parsing an object");
    if (*p_ != '"') return fail("key must be a string");
    std::size_t at, size;
    bool decoded;
    if (!read_string(at, size, decoded)) return false;
    Frame& frame = frames_.back();
    const std::string_view key((decoded ? decoded_.data() : begin_) + at, size);
    if (frame.ascending && members_.size() > frame.first) {
        frame.ascending = key_before(members_.back().first.view(), key);
    }
    Object::Member& member = members_.push();
    if (decoded) {
        TreeBuilder::put_key(member.first, key, 0);
        decoded_.resize(at);
    } else {
        TreeBuilder::put_key(member.first, key, static_cast<std::size_t>(end_ - key.data()));
    }
    return read_colon();
}

bool Parser::read_colon() {
    skip_ws();
    if (at_end()) return fail("EOF while parsing an object");
    if (*p_ != ':') return fail("expected `:`");
    ++p_;
    return true;
}

bool Parser::read_number(Value& slot) {
    // Scans with a local cursor (kept in a register), stored back before any exit.
    const char* const start = p_;
    const char* p = p_;
    const char* const end = end_;
    auto digit_at = [end](const char* q) { return q != end && static_cast<unsigned char>(*q - '0') < 10; };
    auto no_digit = [&](const char* q) {
        p_ = q;
        return fail(q == end ? "EOF while parsing a value" : "invalid number");
    };
    const bool negative = *p == '-';
    if (negative) ++p;
    if (!digit_at(p)) return no_digit(p);
    // The digits before and after the point as one integer, exact while there
    // are at most 19 of them.
    std::uint64_t mantissa = 0;
    int digits = 0;
    bool is_float = false;
    int fraction_digits = 0;
    // Most numbers have fewer than eight digits before any point: those are
    // read from the word they start, and the digits after the point from the
    // word after it (one value for both sides where they fit one word).
    if (end - p >= 17) {
        const auto [whole, whole_count] = digit_word(p);
        if (whole_count < 8 && (*p != '0' || whole_count == 1)) {
            if (p[whole_count] != '.') {
                mantissa = digits_value(low_bytes(whole, whole_count), whole_count);
                digits = whole_count;
                p += whole_count;
                goto exponent_part;
            }
            const char* const first = p + whole_count + 1;
            const auto [part, part_count] = digit_word(first);
            if (part_count > 0) {
                is_float = true;
                if (whole_count + part_count <= 8) {
                    mantissa = digits_value(low_bytes(whole, whole_count) | (low_bytes(part, part_count) << (8 * whole_count)),
                                            whole_count + part_count);
                    p = first + part_count;
                } else {
                    mantissa = digits_value(low_bytes(whole, whole_count), whole_count) * kTensUpTo8[part_count] +
                               digits_value(low_bytes(part, part_count), part_count);
                    p = first + part_count;
                    if (part_count == 8) p = read_digits(p, end, mantissa);
                }
                fraction_digits = static_cast<int>(p - first);
                digits = whole_count + fraction_digits;
                goto exponent_part;
            }
        }
    }
    if (*p == '0') {
        ++p;
        digits = 1;
        if (digit_at(p)) {
            p_ = p;
            return fail("invalid number");
        }
    } else {
        const char* const first = p;
        p = read_digits(p, end, mantissa);
        digits = static_cast<int>(p - first);
    }
    if (p != end && *p == '.') {
        is_float = true;
        ++p;
        if (!digit_at(p)) return no_digit(p);
        const char* const first = p;
        p = read_digits(p, end, mantissa);
        fraction_digits = static_cast<int>(p - first);
        digits += fraction_digits;
    }
exponent_part:
    int exponent = 0;
    bool exponent_large = false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        is_float = true;
        ++p;
        bool exponent_negative = false;
        if (p != end && (*p == '+' || *p == '-')) {
            exponent_negative = *p == '-';
            ++p;
        }
        if (!digit_at(p)) return no_digit(p);
        do {
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
            else exponent_large = true;
            ++p;
        } while (digit_at(p));
        if (exponent_negative) exponent = -exponent;
    }
    p_ = p;
    if (digits > 19 || exponent_large) return read_number_slowly(start, is_float, negative, slot);
    if (!is_float) {
        if (!negative) {
            TreeBuilder::put_u64(slot, mantissa);
        } else if (mantissa != 0 && mantissa <= (std::uint64_t{1} << 63)) {
            TreeBuilder::put_i64(slot, static_cast<std::int64_t>(0 - mantissa));
        } else {
            // "-0" is the float -0.0, as it has no signed-integer form; below the
            // signed range the number is a float too.
            return read_number_slowly(start, true, negative, slot);
        }
        return true;
    }
    // Where both the digits and the power of ten are exact doubles one
    // multiplication or division rounds correctly (the short decimals most
    // numbers are); other numbers are rounded from their digits' product with
    // the power.
    const int power = exponent - fraction_digits;
    double d;
    if (mantissa <= (std::uint64_t{1} << 53) && power >= 0 && power <= 22) {
        d = static_cast<double>(mantissa) * kExactPowers[power];
    } else if (mantissa <= (std::uint64_t{1} << 53) && power < 0 && power >= -22) {
        d = static_cast<double>(mantissa) / kExactPowers[-power];
    } else if (!detail::nearest_double(mantissa, power, d)) {
        return read_number_slowly(start, true, negative, slot);
    }
    TreeBuilder::put_f64(slot, negative ? -d : d);
    return true;
}

bool Parser::read_number_slowly(const char* start, bool is_float, bool negative, Value& slot) {
    const char* first = start;
    const char* last = p_;
    Value number;
    if (!is_float) {
        if (!negative) {
            std::uint64_t u;
            auto r = std::from_chars(first, last, u);
            if (r.ec == std::errc()) number = Value(u);
        } else {
            std::int64_t i;
            auto r = std::from_chars(first, last, i);
            // "-0" is the float -0.0, as it has no signed-integer form.
            if (r.ec == std::errc() && i != 0) number = Value(i);
        }
        // Out of the 64-bit ranges (or -0): a float.
    }
    if (number.is_null()) {
        double d;
        auto r = std::from_chars(first, last, d);
        if (r.ec == std::errc::result_out_of_range) {
            // Underflow reads as a (signed) zero or subnormal; overflow is refused.
            d = std::strtod(std::string(first, last).c_str(), nullptr);
            if (std::isinf(d)) return fail_at("number out of range", static_cast<std::size_t>(p_ - begin_) - 1);
        } else if (r.ec != std::errc()) {
            return fail_at("invalid number", static_cast<std::size_t>(start - begin_));
        }
        number = Value(d);
    }
    TreeBuilder::put(slot, number);
    return true;
}

bool Parser::read_literal(Value& slot) {
    const char c = *p_;
    const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
    if (static_cast<std::size_t>(end_ - p_) >= word.size() && std::memcmp(p_, word.data(), word.size()) == 0) {
        p_ += word.size();
    } else {
        for (char w : word) {
            if (at_end()) return fail("EOF while parsing a value");
            if (*p_ != w) return fail("expected ident");
            ++p_;
        }
    }
    if (c != 'n') TreeBuilder::put_bool(slot, c == 't');
    return true;
}

bool Parser::take_ready(Value& into) {
    const auto at = static_cast<std::size_t>(p_ - begin_);
    std::vector<ReadyPart>& ready = *ready_;
    while (ready_at_ < ready.size() && ready[ready_at_].start < at) ++ready_at_;
    if (ready_at_ == ready.size() || ready[ready_at_].start != at || !ready[ready_at_].ok) return false;
    // A part that parsed alone is exactly what reading on from here gives: the
    // same value, then only white space up to its end.
    ReadyPart& part = ready[ready_at_++];
    TreeBuilder::put(into, part.value);
    p_ = begin_ + part.end;
    return true;
}

void Parser::close_array() {
    const Frame frame = frames_.back();
    frames_.pop_back();
    const std::size_t count = values_.size() - frame.first;
    bool carved;
    Value* items = carver_.block<Value>(count, carved);
    if (count) {
        move_bytes(items, values_.at(frame.first), count * sizeof(Value));
    }
    values_.forget_from(frame.first);
    TreeBuilder::put_array(closed_slot(), items, count, carved);
}

void Parser::close_object() {
    const Frame frame = frames_.back();
    frames_.pop_back();
    const std::size_t count = members_.size() - frame.first;
    if (!frame.ascending) {
        close_unordered_object(frame, count);
        return;
    }
    bool carved;
    Object::Member* members = carver_.block<Object::Member>(count, carved);
    if (count) {
        move_bytes(members, members_.at(frame.first), count * sizeof(Object::Member));
    }
    members_.forget_from(frame.first);
    TreeBuilder::put_object(closed_slot(), members, count, carved);
}

void Parser::close_unordered_object(const Frame& frame, std::size_t count) {
    Object::Member* pending = members_.at(frame.first);
    order_.resize(count);
    for (std::size_t i = 0; i < count; ++i) order_[i] = static_cast<std::uint32_t>(i);
    // Stable: among equal keys the text's order stays, so the last one wins.
    // The few members of a record's object are sorted in place, without a call
    // per comparison or a buffer per object.
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        return key_before(pending[a].first.view(), pending[b].first.view());
    };
    if (count <= 32) {
        for (std::size_t i = 1; i < count; ++i) {
            const std::uint32_t moving = order_[i];
            std::size_t j = i;
            for (; j > 0 && before(moving, order_[j - 1]); --j) order_[j] = order_[j - 1];
            order_[j] = moving;
        }
    } else {
        std::stable_sort(order_.begin(), order_.end(), before);
    }
    auto shadowed = [&](std::size_t i) {
        return i + 1 < count && pending[order_[i]].first == pending[order_[i + 1]].first;
    };
    std::size_t unique = 0;
    for (std::size_t i = 0; i < count; ++i) unique += shadowed(i) ? 0 : 1;
    bool carved;
    Object::Member* members = carver_.block<Object::Member>(unique, carved);
    std::size_t made = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Object::Member& from = pending[order_[i]];
        if (shadowed(i)) {
            from.~Member();
            continue;
        }
        std::memcpy(static_cast<void*>(members + made), static_cast<const void*>(&from), sizeof(Object::Member));
        ++made;
    }
    members_.forget_from(frame.first);
    TreeBuilder::put_object(closed_slot(), members, unique, carved);
}

// How a value starts, by its first byte.
enum class ValueStart : std::uint8_t { Other, Open, String, Literal, Number };
constexpr auto kValueStarts = [] {
    std::array<ValueStart, 256> starts{};
    starts['{'] = starts['['] = ValueStart::Open;
    starts['"'] = ValueStart::String;
    starts['t'] = starts['f'] = starts['n'] = ValueStart::Literal;
    starts['-'] = ValueStart::Number;
    for (int c = '0'; c <= '9'; ++c) starts[c] = ValueStart::Number;
    return starts;
}();

template <bool in_array>
Parser::Read Parser::read_value(Value& into) {
    if (at_end()) [[unlikely]] {
        fail("EOF while parsing a value");
        return Read::Failed;
    }
    bool ok;
    switch (kValueStarts[static_cast<unsigned char>(*p_)]) {
        case ValueStart::Number: ok = read_number(into); break;
        case ValueStart::String: ok = read_string_value(into); break;
        case ValueStart::Open: return open(into);
        case ValueStart::Literal: ok = read_literal(into); break;
        default:
            fail(in_array && *p_ == ']' ? "trailing comma" : "expected value");
            return Read::Failed;
    }
    return ok ? Read::Value : Read::Failed;
}

Parser::Read Parser::open(Value& into) {
    if (ready_ != nullptr && frames_.size() == kReadyDepth && take_ready(into)) return Read::Value;
    if (frames_.size() >= max_depth_) {
        fail("recursion limit exceeded");
        return Read::Failed;
    }
    const bool object = *p_ == '{';
    ++p_;
    skip_ws();
    if (!at_end() && *p_ == (object ? '}' : ']')) {
        ++p_;
        if (object) TreeBuilder::put_object(into, nullptr, 0, false);
        else TreeBuilder::put_array(into, nullptr, 0, false);
        return Read::Value;
    }
    frames_.push_back(Frame{object, true, object ? members_.size() : values_.size()});
    if (!object) return Read::Array;
    return read_key() ? Read::Object : Read::Failed;
}

template <bool in_object>
Parser::Follow Parser::read_follow() {
    skip_ws();
    if (at_end()) [[unlikely]] {
        fail(in_object ? "EOF while parsing an object" : "EOF while parsing a list");
        return Follow::Failed;
    }
    const char c = *p_;
    if (c == ',') {
        ++p_;
        skip_ws();
        return Follow::Comma;
    }
    if (c == (in_object ? '}' : ']')) {
        ++p_;
        if constexpr (in_object) close_object();
        else close_array();
        return Follow::Closed;
    }
    fail(in_object ? "expected `,` or `}`" : "expected `,` or `]`");
    return Follow::Failed;
}

std::expected<Value, Error> Parser::read() {
    // The reading moves between the states below. Which container is open
    // decides where a value goes and what may follow it, so the code for each
    // knows it without asking; only closing a container asks what is open
    // around it.
    skip_ws();
    Read read = read_value<false>(root_);
    if (read == Read::Value) goto after_root;
    goto opened;

array_item:
    // At an item's first byte, after `[` or `,` and white space.
    read = read_value<true>(values_.push());
    if (read != Read::Value) goto opened;
array_next:
    switch (read_follow<false>()) {
        case Follow::Comma: goto array_item;
        case Follow::Closed: goto closed;
        case Follow::Failed: return std::unexpected(std::move(error_));
    }

member_value:
    // After a member's key and its `:`.
    skip_ws();
    read = read_value<false>(members_.back().second);
    if (read != Read::Value) goto opened;
member_next:
    switch (read_follow<true>()) {
        case Follow::Comma:
            if (!at_end() && *p_ == '}') {
                fail("trailing comma");
                return std::unexpected(std::move(error_));
            }
            if (!read_key()) return std::unexpected(std::move(error_));
            goto member_value;
        case Follow::Closed: goto closed;
        case Follow::Failed: return std::unexpected(std::move(error_));
    }

opened:
    // A value that opened a container, or failed.
    if (read == Read::Object) goto member_value;
    if (read == Read::Array) goto array_item;
    return std::unexpected(std::move(error_));

closed:
    // A container closed: on with what holds it.
    if (frames_.empty()) goto after_root;
    if (frames_.back().object) goto member_next;
    goto array_next;

after_root:
    skip_ws();
    if (!at_end()) {
        fail("trailing characters");
        return std::unexpected(std::move(error_));
    }
    return std::move(root_);
}

}  // namespace

std::expected<Value, Error> parse(std::string_view text, std::size_t max_depth) {
    detail::SlabCarver carver;
    return Parser(text, max_depth, carver).run();
}

namespace {

// The brackets of a stretch of text that starts on a new line (so outside
// any string, in a text that parses), with the depth before each opening and
// after each closing counted from the stretch's start. Only brackets within
// two levels of the lowest depth reached so far are kept: that takes in every
// bracket at depth kReadyDepth whatever the depth the stretch starts at, and
// leaves out the many deep ones.
struct StretchScan {
    std::ptrdiff_t depth = 0;  // at the end
    std::vector<std::pair<std::size_t, std::ptrdiff_t>> opens;
    std::vector<std::pair<std::size_t, std::ptrdiff_t>> closes;
};

void scan_stretch(std::string_view text, std::size_t from, std::size_t to, StretchScan& out) {
    std::ptrdiff_t depth = 0;
    std::ptrdiff_t lowest = 0;
    bool in_string = false;
    std::size_t escaped_until = 0;  // bytes before this are escaped in a string
    const auto on = [&](std::size_t i) {
        if (i < escaped_until) return;
        const char c = text[i];
        if (in_string) {
            if (c == '"') in_string = false;
            else if (c == '\\') escaped_until = i + 2;
            return;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '{':
            case '[':
                if (depth <= lowest + 2) out.opens.emplace_back(i, depth);
                ++depth;
                break;
            case '}':
            case ']':
                --depth;
                lowest = std::min(lowest, depth);
                if (depth <= lowest + 2) out.closes.emplace_back(i + 1, depth);
                break;
            default: break;
        }
    };
    std::size_t i = from;
#ifdef __SSE2__
    // Sixteen bytes at a time, stopping only at quotes, backslashes and
    // brackets ('[' and ']' are '{' and '}' without bit 5).
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i bit5 = _mm_set1_epi8(0x20);
    for (; i + 16 <= to; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i folded = _mm_or_si128(block, bit5);
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
            _mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
            on(i + static_cast<std::size_t>(std::countr_zero(mask)));
        }
    }
#endif
    for (; i < to; ++i) on(i);
    out.depth = depth;
}

// Texts shorter than this are parsed on one thread.
constexpr std::size_t kFewestThreadedBytes = std::size_t{4} << 20;

// A line of a pretty text two levels in: where it opens a part (its last byte
// an opening bracket) or where a part it closes ends (its first byte after the
// indentation a closing bracket).
struct IndentedLine {
    std::size_t at = 0;
    bool opens = false;
};

// The lines indented by `indent` spaces, exactly, that start in [from, to).
void indented_lines(std::string_view text, std::size_t from, std::size_t to, std::size_t indent,
                    std::vector<IndentedLine>& out) {
    const auto on_line = [&](std::size_t line) {
        const std::size_t first = line + indent;
        if (first >= text.size() || text[first] == ' ') return;
        for (std::size_t i = line; i < first; ++i) {
            if (text[i] != ' ') return;
        }
        const char c = text[first];
        if (c == '}' || c == ']') {
            out.push_back({first + 1, false});
            return;
        }
        const std::size_t end = std::min(text.find('\n', first), text.size());
        const char last = text[end - 1];
        if (last == '{' || last == '[') out.push_back({end - 1, true});
    };
    if (from == 0) on_line(0);
    // The line breaks in [from - 1, to - 1): each starts a line in [from, to).
    std::size_t i = from == 0 ? 0 : from - 1;
    const std::size_t last = to - 1;
#ifdef __SSE2__
    // Sixteen line breaks at a time, stopping only where the line's indentation
    // ends `indent` bytes in.
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i space = _mm_set1_epi8(' ');
    for (; i + 16 <= last && i + indent + 17 <= text.size(); i += 16) {
        const char* p = text.data() + i;
        const __m128i breaks = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), newline);
        const __m128i end_of_indent =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + indent)), space);
        const __m128i after = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + indent + 1)), space);
        const __m128i hits = _mm_andnot_si128(after, _mm_and_si128(breaks, end_of_indent));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
            on_line(i + static_cast<std::size_t>(std::countr_zero(mask)) + 1);
        }
    }
#endif
    for (; i < last; ++i) {
        if (text[i] == '\n') on_line(i + 1);
    }
}

// The parts of a text written with its depth in its indentation, as this
// system's pretty writer writes: a line indented two levels (twice the
// indentation of the text's second line) that ends in an opening bracket opens
// a part, and the next line as indented that starts with a closing bracket
// closes it. This only guesses: a part is taken where the parser meets it two
// levels down and only when it parses alone, so the guess of a text indented
// otherwise can cost time but never changes the value. `starts` are the
// stretches' starts, then the text's end.
std::vector<ReadyPart> indented_parts(std::string_view text, const std::vector<std::size_t>& starts,
                                      unsigned threads) {
    const std::size_t second = text.find('\n');
    if (second == std::string_view::npos) return {};
    const std::size_t unit = text.find_first_not_of(' ', second + 1) - (second + 1);
    if (unit == 0 || unit > 16) return {};
    const std::size_t stretches = starts.size() - 1;
    std::vector<std::vector<IndentedLine>> lines(stretches);
    detail::read_in_runs(stretches, threads, [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) indented_lines(text, starts[k], starts[k + 1], 2 * unit, lines[k]);
    });
    std::vector<ReadyPart> parts;
    std::size_t open = std::string_view::npos;
    for (const std::vector<IndentedLine>& some : lines) {
        for (const IndentedLine& line : some) {
            if (line.opens) {
                open = line.at;
            } else if (open != std::string_view::npos) {
                parts.emplace_back().start = open;
                parts.back().end = line.at;
                open = std::string_view::npos;
            }
        }
    }
    return parts;
}

// The containers two levels down in a text that parses, found exactly from its
// brackets; none for a text that does not parse.
std::vector<ReadyPart> bracketed_parts(std::string_view text, const std::vector<std::size_t>& starts,
                                       unsigned threads) {
    const std::size_t stretches = starts.size() - 1;
    std::vector<StretchScan> scans(stretches);
    detail::read_in_runs(stretches, threads, [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) scan_stretch(text, starts[k], starts[k + 1], scans[k]);
    });
    // Each opening at kReadyDepth is followed by its closing; anything else (a
    // text that does not parse) leaves the whole text to one parser.
    std::vector<ReadyPart> ready;
    std::size_t closed = 0;
    std::ptrdiff_t depth = 0;  // at the start of the stretch
    constexpr auto kAt = static_cast<std::ptrdiff_t>(kReadyDepth);
    for (const StretchScan& scan : scans) {
        // In the order of the text; a closing ends the part opened last.
        std::size_t o = 0;
        std::size_t c = 0;
        while (o < scan.opens.size() || c < scan.closes.size()) {
            if (c < scan.closes.size() && (o == scan.opens.size() || scan.closes[c].first <= scan.opens[o].first)) {
                const auto [at, after] = scan.closes[c++];
                if (depth + after != kAt) continue;
                if (closed + 1 != ready.size()) return {};
                ready.back().end = at;
                ++closed;
            } else {
                const auto [at, before] = scan.opens[o++];
                if (depth + before != kAt) continue;
                if (closed != ready.size()) return {};
                ready.emplace_back().start = at;
            }
        }
        depth += scan.depth;
    }
    if (closed != ready.size()) return {};
    return ready;
}

}  // namespace

std::expected<Value, Error> parse_on_threads(std::string_view text, unsigned threads, std::size_t max_depth) {
    if (threads == 0 || text.size() < kFewestThreadedBytes || max_depth <= kReadyDepth) return parse(text, max_depth);
    // Stretches that start on a new line: a line break is never inside a
    // string, so each stretch starts outside one (in any text that parses).
    const std::size_t wanted = 4 * (std::size_t{threads} + 1);
    std::vector<std::size_t> starts{0};
    for (std::size_t k = 1; k < wanted; ++k) {
        const std::size_t line = text.find('\n', std::max(starts.back(), text.size() * k / wanted));
        if (line == std::string_view::npos) break;
        if (line + 1 > starts.back()) starts.push_back(line + 1);
    }
    if (starts.size() < 2) return parse(text, max_depth);
    starts.push_back(text.size());
    std::vector<ReadyPart> ready = indented_parts(text, starts, threads);
    if (ready.size() < 2) ready = bracketed_parts(text, starts, threads);
    if (ready.size() < 2) return parse(text, max_depth);
    // The parts, in runs of about equal length, each run carved from slabs of its own.
    detail::read_in_runs(ready.size(), threads, [&](std::size_t, std::size_t first, std::size_t last) {
        detail::SlabCarver carver;
        for (std::size_t i = first; i < last; ++i) {
            ReadyPart& part = ready[i];
            auto value = Parser(text.substr(part.start, part.end - part.start), max_depth - kReadyDepth, carver).run();
            if (!value) continue;
            part.value = std::move(*value);
            part.ok = true;
        }
    });
    detail::SlabCarver carver;
    return Parser(text, max_depth, carver, &ready).run();
}

}  // namespace base::json
