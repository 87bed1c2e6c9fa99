#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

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
    const std::size_t size = std::max({pos_ + n, 2 * out_.size(), std::size_t{256}});
    std::string next;
    next.resize_and_overwrite(size, [&](char* data, std::size_t count) {
        detail::ask_for_huge_pages(data, count);
        std::memcpy(data, out_.data(), pos_);
        return count;
    });
    out_ = std::move(next);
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
