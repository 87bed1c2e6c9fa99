#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "base/json/text.hpp"

namespace base::json {

void detail::ask_for_huge_pages(char* data, std::size_t size) {
#ifdef __linux__
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (size < 2 * kHuge) return;
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void detail::map_in_on_threads(char* data, std::size_t size, unsigned threads) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // In pieces of whole huge pages, so that no huge page is split between threads.
    constexpr std::uintptr_t kPiece = std::uintptr_t{4} << 20;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (end <= start || end - start < 2 * kPiece || threads < 2) return;
    const std::uintptr_t first = start & ~(kPiece - 1);
    const std::size_t pieces = (end - first + kPiece - 1) / kPiece;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < pieces; i = next++) {
            const std::uintptr_t from = std::max(start, first + i * kPiece);
            const std::uintptr_t to = std::min(end, first + (i + 1) * kPiece);
            // A failure leaves the pages to be faulted in as they are filled.
            if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads && i < pieces; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
#else
    (void)data;
    (void)size;
    (void)threads;
#endif
}

void Writer::grow(std::size_t n) {
    if (holding_ == 0 && take_buffer_ && pos_ >= buffer_size_) give_away_text();
    if (holding_ == 0 && take_piece_ && pos_ > piece_size_) {
        cut_pieces();
        if (out_.size() - pos_ >= n) return;
    }
    const std::size_t size = std::max({pos_ + n, 2 * out_.size(), buffer_size_, std::size_t{256}});
    std::string next;
    if (spare_buffer_) next = spare_buffer_();
    // A spare buffer is written over as far as it reaches, without being cleared.
    const bool fresh = next.capacity() < size;
    if (fresh) next = std::string();
    next.resize_and_overwrite(fresh ? size : next.capacity(), [&](char* data, std::size_t count) {
        if (fresh) detail::ask_for_huge_pages(data, count);
        std::memcpy(data, out_.data(), pos_);
        return count;
    });
    out_ = std::move(next);
}

void Writer::cut_pieces() {
    const std::size_t count = (pos_ - 1) / piece_size_;
    for (std::size_t i = 0; i < count; ++i) take_piece_(std::string_view(out_.data() + i * piece_size_, piece_size_));
    keep_keys();
    const std::size_t cut = count * piece_size_;
    std::memmove(out_.data(), out_.data() + cut, pos_ - cut);
    pos_ -= cut;
}

void Writer::give_away_text() {
    keep_keys();
    out_.resize(pos_);
    take_buffer_(std::move(out_));
    out_ = std::string();
    pos_ = 0;
}

void Writer::keep_keys() {
    for (Level& level : stack_) {
        if (!level.object || level.key_kept) continue;
        level.key.assign(out_.data() + level.key_at, level.key_size);
        level.key_kept = true;
    }
}

void Writer::append_text(const Writer& other) {
    // In slices, so that pieces are handed on as the text passes.
    const std::size_t slice = std::max<std::size_t>(piece_size_, std::size_t{1} << 20);
    for (std::size_t at = 0; at < other.pos_; at += slice) {
        const std::size_t size = std::min(slice, other.pos_ - at);
        std::memcpy(room(size), other.out_.data() + at, size);
        pos_ += size;
    }
}

void Writer::items(std::size_t count, const std::function<void(Writer&, std::size_t, std::size_t)>& write) {
    // Starting threads costs more than writing a few items.
    constexpr std::size_t kFewestItems = 128;
    if (threads_ == 0 || count < kFewestItems || after_key_ || stack_.empty() || stack_.back().object) {
        write(*this, 0, count);
        return;
    }
    // Runs of items small enough that the first ones come back early (and
    // pieces of text go on while the rest is written), large enough to be few.
    const std::size_t runs = std::min<std::size_t>(count, 64 * std::size_t{threads_});
    keep_keys();
    // What each run's writer starts from: the open containers as here.
    const std::vector<Level> open_levels = stack_;
    const bool was_empty = stack_.back().empty;
    const std::size_t base = was_empty ? 0 : stack_.back().index + 1;
    struct Run {
        std::unique_ptr<Writer> writer;
        // Handing on buffers: those the run's writer gave away, in order, before its own text.
        std::vector<std::string> given;
        std::exception_ptr error;
        bool done = false;
    };
    // Handing on buffers, what is written so far goes first.
    if (take_buffer_ && pos_ > 0) give_away_text();
    std::vector<Run> made(runs);
    // The thread that took a run waits on the run's own while it is a window ahead.
    std::vector<std::condition_variable> opened(runs);
    std::mutex lock;
    // The joining thread waits on `ready` for the run it joins next.
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};
    // Runs are written at most `window` ahead of the one joined next, into
    // the buffers of runs joined before: the text held at once stays small,
    // and fresh memory is rarely needed.
    const std::size_t window = 4 * std::size_t{threads_};
    std::size_t joined_runs = 0;
    bool abandoned = false;
    std::vector<std::string> spare;
    const auto first_of = [&](std::size_t run) { return count * run / runs; };
    const auto work = [&] {
        for (std::size_t run = next++; run < runs; run = next++) {
            auto writer = std::make_unique<Writer>(style_);
            writer->form_version_ = form_version_;
            writer->omits_defaults_ = omits_defaults_;
            std::vector<std::string> given;
            if (take_buffer_) {
                writer->buffer_size_ = buffer_size_;
                writer->take_buffer_ = [&given](std::string&& text) { given.push_back(std::move(text)); };
                writer->spare_buffer_ = spare_buffer_;
            }
            {
                std::unique_lock held(lock);
                opened[run].wait(held, [&] { return abandoned || run < joined_runs + window; });
                if (abandoned) return;
                if (!spare.empty()) {
                    writer->out_ = std::move(spare.back());
                    spare.pop_back();
                }
            }
            std::exception_ptr error;
            try {
                // The array at the run's first item.
                writer->stack_ = open_levels;
                Level& open = writer->stack_.back();
                const std::size_t first = first_of(run);
                open.empty = was_empty && first == 0;
                open.index = open.empty ? 0 : base + first - 1;
                write(*writer, first, first_of(run + 1));
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard held(lock);
                writer->take_buffer_ = nullptr;
                made[run].writer = std::move(writer);
                made[run].given = std::move(given);
                made[run].error = error;
                made[run].done = true;
            }
            ready.notify_one();
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned i = 0; i < threads_; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (helpers.empty()) {
        write(*this, 0, count);
        return;
    }
    // Joins the helpers on every way out; runs not begun yet are not begun.
    struct Joined {
        std::vector<std::thread>& threads;
        std::mutex& lock;
        std::vector<std::condition_variable>& opened;
        bool& abandoned;
        ~Joined() {
            {
                const std::lock_guard held(lock);
                abandoned = true;
            }
            for (std::condition_variable& one : opened) one.notify_all();
            for (std::thread& t : threads) t.join();
        }
    } joined{helpers, lock, opened, abandoned};
    for (std::size_t run = 0; run < runs; ++run) {
        Run taken;
        {
            std::unique_lock held(lock);
            ready.wait(held, [&] { return made[run].done; });
            taken = std::move(made[run]);
        }
        if (taken.error) std::rethrow_exception(taken.error);
        if (take_buffer_) {
            for (std::string& text : taken.given) take_buffer_(std::move(text));
            Writer& run_writer = *taken.writer;
            if (run_writer.pos_ > 0) {
                run_writer.out_.resize(run_writer.pos_);
                take_buffer_(std::move(run_writer.out_));
            }
        } else {
            append_text(*taken.writer);
        }
        if (failure_.empty()) failure_ = std::move(taken.writer->failure_);
        {
            const std::lock_guard held(lock);
            if (!take_buffer_) spare.push_back(std::move(taken.writer->out_));
            joined_runs = run + 1;
        }
        // The one run this lets go.
        if (run + window < runs) opened[run + window].notify_one();
    }
    stack_.back().empty = false;
    stack_.back().index = base + count - 1;
}

namespace {

// A string literal of the `n` bytes at `s`, `Word`'s size to twice that, put
// at `p` in two words that overlap unless none of its bytes needs an escape.
template <class Word>
bool quote_in_words(char* p, const char* s, std::size_t n) {
    Word first, last;
    std::memcpy(&first, s, sizeof(Word));
    std::memcpy(&last, s + n - sizeof(Word), sizeof(Word));
    const std::uint64_t escaped = sizeof(Word) == 8
                                      ? detail::escaped_bytes(first) | detail::escaped_bytes(last)
                                      : detail::escaped_bytes(first | (std::uint64_t{last} << 32));
    if (escaped != 0) return false;
    p[0] = '"';
    std::memcpy(p + 1, &first, sizeof(Word));
    std::memcpy(p + 1 + n - sizeof(Word), &last, sizeof(Word));
    p[n + 1] = '"';
    return true;
}

// The same for up to three bytes: the first, middle and last (some the
// same), tested in a word whose other bytes are plain letters.
bool quote_in_bytes(char* p, const char* s, std::size_t n) {
    const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(s[i])}; };
    const std::uint64_t word =
        n == 0 ? 0x4141414141414141ULL : byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16 | 0x4141414141000000ULL;
    if (detail::escaped_bytes(word) != 0) return false;
    p[0] = '"';
    if (n > 0) {
        p[1] = s[0];
        p[1 + n / 2] = s[n / 2];
        p[n] = s[n - 1];
    }
    p[n + 1] = '"';
    return true;
}

}  // namespace

bool Writer::quoted(std::string_view text) {
    // Texts of up to 16 bytes (most keys and names) are tested and copied in
    // whole words: room for the quotes and 16 bytes is asked for, whatever is
    // written beyond the text's end being written over after it.
    const std::size_t n = text.size();
    if (n <= 16) {
        const char* s = text.data();
        char* p = room(18);
        const bool plain = n >= 8   ? quote_in_words<std::uint64_t>(p, s, n)
                           : n >= 4 ? quote_in_words<std::uint32_t>(p, s, n)
                                    : quote_in_bytes(p, s, n);
        if (plain) {
            pos_ += n + 2;
            return true;
        }
    }
    const std::size_t plain = detail::plain_prefix(text);
    char* p = room(plain + 2);
    *p++ = '"';
    std::memcpy(p, text.data(), plain);
    pos_ += plain + 1;
    if (plain == text.size()) {
        put('"');
        return true;
    }
    quoted_rest(text.substr(plain));
    return false;
}

void Writer::quoted_rest(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.front());
        char* p = room(6);
        *p++ = '\\';
        switch (c) {
            case '"': *p++ = '"'; break;
            case '\\': *p++ = '\\'; break;
            case '\b': *p++ = 'b'; break;
            case '\f': *p++ = 'f'; break;
            case '\n': *p++ = 'n'; break;
            case '\r': *p++ = 'r'; break;
            case '\t': *p++ = 't'; break;
            default:
                std::memcpy(p, "u00", 3);
                p += 3;
                *p++ = hex[c >> 4];
                *p++ = hex[c & 0xF];
        }
        pos_ = static_cast<std::size_t>(p - out_.data());
        text.remove_prefix(1);
        const std::size_t plain = detail::plain_prefix(text);
        std::memcpy(room(plain), text.data(), plain);
        pos_ += plain;
        text.remove_prefix(plain);
    }
    put('"');
}

void Writer::key(std::string_view name) {
    Level& level = stack_.back();
    separate(level.empty);
    level.empty = false;
    // Room for the key as it is and what follows it, so that the text does not
    // move on (nor go on in pieces) between here and the key's end.
    room(name.size() + 4);
    level.key_at = pos_ + 1;
    level.key_size = name.size();
    level.key_kept = !quoted(name);
    if (level.key_kept) level.key.assign(name);
    if (pretty_at(stack_.size())) put_literal(": ");
    else put(':');
    after_key_ = true;
}

void Writer::u64(std::uint64_t v) {
    before_value();
    char* p = room(24);
    pos_ = static_cast<std::size_t>(std::to_chars(p, p + 24, v).ptr - out_.data());
}

void Writer::i64(std::int64_t v) {
    before_value();
    char* p = room(24);
    pos_ = static_cast<std::size_t>(std::to_chars(p, p + 24, v).ptr - out_.data());
}

void Writer::fail_non_finite() {
    if (!failure_.empty()) return;
    std::string where;
    for (const auto& level : stack_) {
        if (!where.empty()) where.push_back('.');
        if (!level.object) where += std::to_string(level.index);
        else if (level.key_kept) where += level.key;
        else where.append(out_.data() + level.key_at, level.key_size);
    }
    failure_ = where.empty() ? "cannot write a number that is not finite"
                             : fmt::format("cannot write a number that is not finite in `{}`", where);
}

void Writer::f64(double v) {
    before_value();
    if (!std::isfinite(v)) {
        fail_non_finite();
        put_literal("null");
        return;
    }
    char* p = room(detail::kMaxNumberText);
    pos_ = static_cast<std::size_t>(detail::put_f64(p, v) - out_.data());
}

void Writer::f32(float v) {
    before_value();
    if (!std::isfinite(v)) {
        fail_non_finite();
        put_literal("null");
        return;
    }
    char* p = room(detail::kMaxNumberText);
    pos_ = static_cast<std::size_t>(detail::put_f32(p, v) - out_.data());
}

void Writer::value(const Value& v) {
    switch (v.kind()) {
        case Kind::Null: null(); break;
        case Kind::Bool: boolean(v.as_bool()); break;
        case Kind::U64: u64(v.as_u64()); break;
        case Kind::I64: i64(v.as_i64()); break;
        case Kind::F64: f64(v.as_f64_exact()); break;
        case Kind::String: string(v.as_string()); break;
        case Kind::Array:
            begin_array();
            for (const auto& item : v.as_array()) value(item);
            end_array();
            break;
        case Kind::Object:
            begin_object();
            for (const auto& [k, item] : v.as_object()) {
                key(k);
                value(item);
            }
            end_object();
            break;
        case Kind::Written: written(v); break;
    }
}

void Writer::written(const Value& v) {
    const std::string_view text = v.written_text();
    if (pretty_at(stack_.size() + 1)) {
        // The text is compact: written again from the value it holds.
        if (auto held = parse(text)) {
            value(*held);
            return;
        }
    }
    before_value();
    // In slices, so that pieces are handed on as the text passes.
    const std::size_t slice = std::max<std::size_t>(piece_size_, std::size_t{1} << 20);
    for (std::size_t at = 0; at < text.size(); at += slice) {
        const std::size_t size = std::min(slice, text.size() - at);
        std::memcpy(room(size), text.data() + at, size);
        pos_ += size;
    }
}

Value write_ahead(const Value& value) {
    auto text = to_compact(value);
    if (!text) return value;
    auto* held = new detail::WrittenText;
    held->text = std::move(*text);
    return Value(held);
}

std::expected<std::string, Error> Writer::finish() && {
    if (!failure_.empty()) return std::unexpected(Error(std::move(failure_)));
    if (take_piece_ && pos_ > piece_size_) cut_pieces();
    out_.resize(pos_);
    return std::move(out_);
}

std::expected<std::string, Error> to_compact(const Value& value) {
    Writer w(Style::Compact);
    w.value(value);
    return std::move(w).finish();
}

std::expected<std::string, Error> to_pretty(const Value& value) {
    Writer w(Style::Pretty);
    w.value(value);
    return std::move(w).finish();
}

}  // namespace base::json
