#include "base/json/value.hpp"

#include <algorithm>
#include <cmath>

#include "base/json/text.hpp"

namespace base::json {

namespace {

bool key_less(const Object::Member& m, std::string_view key) { return m.first < key; }

}  // namespace

Object::Object() = default;
Object::Object(const Object&) = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(const Object&) = default;
Object& Object::operator=(Object&&) noexcept = default;
Object::~Object() = default;

Object::Object(std::initializer_list<Member> members)
    : Object(from_members(std::vector<Member>(members))) {}

Object Object::from_members(std::vector<Member> members) {
    // Stable sort keeps the text's order among equal keys, so the last one wins.
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.first < b.first; });
    Object result;
    result.members_.reserve(members.size());
    for (auto& m : members) {
        if (!result.members_.empty() && result.members_.back().first == m.first) {
            result.members_.back().second = std::move(m.second);
        } else {
            result.members_.push_back(std::move(m));
        }
    }
    return result;
}

const Value* Object::find(std::string_view key) const {
    auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
    return it != members_.end() && it->first == key ? &it->second : nullptr;
}

Value* Object::find(std::string_view key) {
    auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
    return it != members_.end() && it->first == key ? &it->second : nullptr;
}

Value& Object::insert_or_assign(std::string key, Value value) {
    auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
    if (it != members_.end() && it->first == key) {
        it->second = std::move(value);
        return it->second;
    }
    return members_.emplace(it, std::move(key), std::move(value))->second;
}

Value& Object::operator[](std::string_view key) {
    auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
    if (it != members_.end() && it->first == key) return it->second;
    return members_.emplace(it, std::string(key), Value())->second;
}

bool Object::erase(std::string_view key) {
    auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
    if (it == members_.end() || it->first != key) return false;
    members_.erase(it);
    return true;
}

bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

bool Value::is_number() const {
    auto k = kind();
    return k == Kind::U64 || k == Kind::I64 || k == Kind::F64;
}

double Value::as_f64() const {
    switch (kind()) {
        case Kind::U64: return static_cast<double>(as_u64());
        case Kind::I64: return static_cast<double>(as_i64());
        case Kind::F64: return as_f64_exact();
        default: return 0.0;
    }
}

const Value* Value::find(std::string_view key) const {
    const Object* o = if_object();
    return o ? o->find(key) : nullptr;
}

bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

std::string describe(const Value& value) {
    switch (value.kind()) {
        case Kind::Null: return "null";
        case Kind::Bool: return value.as_bool() ? "boolean `true`" : "boolean `false`";
        case Kind::U64: return "integer `" + std::to_string(value.as_u64()) + "`";
        case Kind::I64: return "integer `" + std::to_string(value.as_i64()) + "`";
        case Kind::F64: {
            double d = value.as_f64_exact();
            std::string text = std::isfinite(d) ? format_f64(d) : (std::isnan(d) ? "NaN" : (d > 0 ? "inf" : "-inf"));
            return "floating point `" + text + "`";
        }
        case Kind::String: {
            std::string out = "string ";
            append_quoted(out, value.as_string());
            return out;
        }
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    return "value";
}

}  // namespace base::json
