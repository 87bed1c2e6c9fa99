#include <cmath>

#include <fmt/format.h>

#include "base/json/text.hpp"

namespace base::json {

void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (stack_.empty()) return;
    Level& level = stack_.back();
    if (!level.empty) out_.push_back(',');
    if (style_ == Style::Pretty) {
        out_.push_back('\n');
        out_.append(2 * stack_.size(), ' ');
    }
    if (!level.empty) ++level.index;
    level.empty = false;
}

void Writer::key(std::string_view name) {
    Level& level = stack_.back();
    if (!level.empty) out_.push_back(',');
    if (style_ == Style::Pretty) {
        out_.push_back('\n');
        out_.append(2 * stack_.size(), ' ');
    }
    level.key.assign(name);
    level.empty = false;
    append_quoted(out_, name);
    out_ += style_ == Style::Pretty ? ": " : ":";
    after_key_ = true;
}

void Writer::begin_object() {
    before_value();
    out_.push_back('{');
    stack_.push_back(Level{true});
}

void Writer::begin_array() {
    before_value();
    out_.push_back('[');
    stack_.push_back(Level{false});
}

void Writer::end_object() {
    const bool empty = stack_.back().empty;
    stack_.pop_back();
    if (!empty && style_ == Style::Pretty) {
        out_.push_back('\n');
        out_.append(2 * stack_.size(), ' ');
    }
    out_.push_back('}');
}

void Writer::end_array() {
    const bool empty = stack_.back().empty;
    stack_.pop_back();
    if (!empty && style_ == Style::Pretty) {
        out_.push_back('\n');
        out_.append(2 * stack_.size(), ' ');
    }
    out_.push_back(']');
}

void Writer::null() {
    before_value();
    out_ += "null";
}

void Writer::boolean(bool b) {
    before_value();
    out_ += b ? "true" : "false";
}

void Writer::u64(std::uint64_t v) {
    before_value();
    fmt::format_to(std::back_inserter(out_), "{}", v);
}

void Writer::i64(std::int64_t v) {
    before_value();
    fmt::format_to(std::back_inserter(out_), "{}", v);
}

void Writer::fail_non_finite() {
    if (!failure_.empty()) return;
    std::string where;
    for (const auto& level : stack_) {
        if (!where.empty()) where.push_back('.');
        where += level.object ? level.key : std::to_string(level.index);
    }
    failure_ = where.empty() ? "cannot write a number that is not finite"
                             : fmt::format("cannot write a number that is not finite in `{}`", where);
}

void Writer::f64(double v) {
    before_value();
    if (!append_f64(out_, v)) {
        fail_non_finite();
        out_ += "null";
    }
}

void Writer::f32(float v) {
    before_value();
    if (!append_f32(out_, v)) {
        fail_non_finite();
        out_ += "null";
    }
}

void Writer::string(std::string_view s) {
    before_value();
    append_quoted(out_, s);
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
