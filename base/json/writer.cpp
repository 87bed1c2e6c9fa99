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

void Writer::grow(std::size_t n) {
    if (take_piece_ && pos_ > piece_size_) {
        cut_pieces();
        if (out_.size() - pos_ >= n) return;
    }
    const std::size_t size = std::max({pos_ + n, 2 * out_.size(), std::size_t{256}});
    std::string next;
    next.resize_and_overwrite(size, [&](char* data, std::size_t count) {
        detail::ask_for_huge_pages(data, count);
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
        std::exception_ptr error;
        bool done = false;
    };
    std::vector<Run> made(runs);
    std::mutex lock;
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
            {
                std::unique_lock held(lock);
                ready.wait(held, [&] { return abandoned || run < joined_runs + window; });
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
                made[run].writer = std::move(writer);
                made[run].error = error;
                made[run].done = true;
            }
            ready.notify_all();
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
        std::condition_variable& ready;
        bool& abandoned;
        ~Joined() {
            {
                const std::lock_guard held(lock);
                abandoned = true;
            }
            ready.notify_all();
            for (std::thread& t : threads) t.join();
        }
    } joined{helpers, lock, ready, abandoned};
    for (std::size_t run = 0; run < runs; ++run) {
        Run taken;
        {
            std::unique_lock held(lock);
            ready.wait(held, [&] { return made[run].done; });
            taken = std::move(made[run]);
        }
        if (taken.error) std::rethrow_exception(taken.error);
        append_text(*taken.writer);
        if (failure_.empty()) failure_ = std::move(taken.writer->failure_);
        {
            const std::lock_guard held(lock);
            spare.push_back(std::move(taken.writer->out_));
            joined_runs = run + 1;
        }
        ready.notify_all();
    }
    stack_.back().empty = false;
    stack_.back().index = base + count - 1;
}

bool Writer::quoted(std::string_view text) {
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
    level.key_at = pos_ + 1;
    level.key_size = name.size();
    level.key_kept = !quoted(name);
    if (level.key_kept) level.key.assign(name);
    if (style_ == Style::Pretty) put_literal(": ");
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
    }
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
