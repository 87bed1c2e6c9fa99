#include "base/json/value.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "base/json/carving.hpp"
#include "base/json/held.hpp"
#include "base/json/text.hpp"

namespace base::json {

namespace {

using ValueBlock = detail::Block<Value>;
using MemberBlock = detail::Block<Object::Member>;

// Moves `count` values' bytes; the source bytes are no longer values afterwards.
void relocate_values(Value* to, Value* from, std::size_t count) {
    if (count) std::memmove(static_cast<void*>(to), static_cast<const void*>(from), count * sizeof(Value));
}

}  // namespace

void detail::release_slab_piece(Slab* slab) noexcept {
    if (slab->live.fetch_sub(1, std::memory_order_acq_rel) == 1) SlabCarver::free_slab(slab);
}

void* detail::carve_on_thread(std::size_t bytes) { return thread_carver->piece(bytes); }

detail::TextBox* detail::TextBox::make(std::string_view text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("JSON string too large");
    const std::size_t bytes = footprint(text.size());
    void* raw = thread_carver != nullptr ? carve_on_thread(bytes) : nullptr;
    const bool carved = raw != nullptr;
    if (!carved) raw = ::operator new(bytes);
    auto* box = new (raw) TextBox{static_cast<std::uint32_t>(text.size()), carved};
    char* to = static_cast<char*>(raw) + kBytesAt;
    std::memcpy(to, text.data(), text.size());
    to[text.size()] = '\0';
    return box;
}

void detail::TextBox::release(TextBox* box) noexcept {
    if (box->carved) release_slab_piece(slab_of(box));
    else ::operator delete(box);
}

void Key::set_box(detail::TextBox* b) {
    const auto address = reinterpret_cast<std::uintptr_t>(b);
    // Boxes are aligned to 8, and no address of this machine's heap reaches 2^59.
    if ((address & 7) != 0 || (address >> 59) != 0) [[unlikely]] {
        detail::TextBox::release(b);
        throw std::bad_alloc();
    }
    bits_ = (static_cast<std::uint64_t>(address) >> 3) | (std::uint64_t{kBoxed} << 56);
}

// ---- Array ----

Array::Array(size_type count) {
    reserve(count);
    for (size_type i = 0; i < count; ++i) new (data_ + i) Value();
    size_ = static_cast<std::uint32_t>(count);
}

Array::Array(size_type count, const Value& value) {
    reserve(count);
    for (; size_ < count; ++size_) new (data_ + size_) Value(value);
}

Array::Array(std::initializer_list<Value> items) {
    reserve(items.size());
    for (const Value& v : items) new (data_ + size_++) Value(v);
}

Array::Array(const Array& other) {
    reserve(other.size_);
    for (; size_ < other.size_; ++size_) new (data_ + size_) Value(other.data_[size_]);
}

Array& Array::operator=(const Array& other) {
    if (this != &other) {
        Array copy(other);
        swap(copy);
    }
    return *this;
}

Array& Array::operator=(Array&& other) noexcept {
    if (this != &other) {
        // `other` may be held by one of this array's values.
        Array taken(std::move(other));
        swap(taken);
    }
    return *this;
}

Array& Array::operator=(std::initializer_list<Value> items) {
    Array copy(items);
    swap(copy);
    return *this;
}

Value& Array::at(size_type i) {
    if (i >= size_) throw std::out_of_range("JSON array index out of range");
    return data_[i];
}

const Value& Array::at(size_type i) const {
    if (i >= size_) throw std::out_of_range("JSON array index out of range");
    return data_[i];
}

void Array::reserve(size_type count) {
    if (count <= capacity()) return;
    bool carved;
    Value* block = ValueBlock::allocate(count, carved);
    relocate_values(block, data_, size_);
    ValueBlock::release(data_, carved_);
    data_ = block;
    carved_ = carved;
}

void Array::shrink_to_fit() {
    if (size_ == capacity()) return;
    bool carved;
    Value* block = ValueBlock::allocate(size_, carved);
    relocate_values(block, data_, size_);
    ValueBlock::release(data_, carved_);
    data_ = block;
    carved_ = carved;
}

void Array::grow_for(size_type count) {
    const size_type needed = size_ + count;
    if (needed < size_ || needed > max_size()) throw std::length_error("JSON array too large");
    if (needed <= capacity()) return;
    reserve(std::min<size_type>(max_size(), std::max<size_type>({needed, 2 * capacity(), 4})));
}

void Array::clear() noexcept {
    for (std::uint32_t i = 0; i < size_; ++i) data_[i].~Value();
    size_ = 0;
}

void Array::resize(size_type count) {
    if (count < size_) {
        while (size_ > count) pop_back();
        return;
    }
    grow_for(count - size_);
    for (; size_ < count; ++size_) new (data_ + size_) Value();
}

void Array::resize(size_type count, const Value& value) {
    if (count < size_) {
        while (size_ > count) pop_back();
        return;
    }
    const Value copy(value);  // `value` may be one of ours
    grow_for(count - size_);
    for (; size_ < count; ++size_) new (data_ + size_) Value(copy);
}

void Array::make_gap(size_type at, size_type count) {
    grow_for(count);
    relocate_values(data_ + at + count, data_ + at, size_ - at);
    size_ += static_cast<std::uint32_t>(count);
}

Array::iterator Array::insert(const_iterator pos, const Value& value) { return insert(pos, Value(value)); }

Array::iterator Array::insert(const_iterator pos, Value&& value) {
    const auto at = static_cast<size_type>(pos - begin());
    Value taken(std::move(value));  // `value` may be one of ours
    make_gap(at, 1);
    new (data_ + at) Value(std::move(taken));
    return data_ + at;
}

Array::iterator Array::erase(const_iterator pos) { return erase(pos, pos + 1); }

Array::iterator Array::erase(const_iterator first, const_iterator last) {
    const auto from = static_cast<size_type>(first - begin());
    const auto to = static_cast<size_type>(last - begin());
    for (size_type i = from; i < to; ++i) data_[i].~Value();
    relocate_values(data_ + from, data_ + to, size_ - to);
    size_ -= static_cast<std::uint32_t>(to - from);
    return data_ + from;
}

bool operator==(const Array& a, const Array& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// ---- Object ----

Object::Object(const Object& other) {
    data_ = MemberBlock::allocate(other.size_, carved_);
    for (; size_ < other.size_; ++size_) new (data_ + size_) Member(other.data_[size_]);
}

Object& Object::operator=(const Object& other) {
    if (this != &other) {
        Object copy(other);
        swap(copy);
    }
    return *this;
}

Object& Object::operator=(Object&& other) noexcept {
    if (this != &other) {
        Object taken(std::move(other));  // `other` may be held by one of our values
        swap(taken);
    }
    return *this;
}

Object::~Object() { destroy(); }

void Object::destroy() noexcept {
    for (std::uint32_t i = 0; i < size_; ++i) data_[i].~Member();
    MemberBlock::release(data_, carved_);
    data_ = nullptr;
    carved_ = false;
    size_ = 0;
}

Object::Object(std::initializer_list<Listed> members) {
    // Keys written in ascending order without repeats, as most lists are, go
    // straight into the block; others take the sorting path.
    bool ascending = true;
    for (auto it = members.begin(); it != members.end() && it + 1 != members.end() && ascending; ++it)
        ascending = it->written < (it + 1)->written;
    if (!ascending) {
        std::vector<Member> sorted;
        sorted.reserve(members.size());
        for (const Listed& listed : members) sorted.emplace_back(listed.written, std::move(listed.value));
        *this = from_members(std::move(sorted));
        return;
    }
    data_ = MemberBlock::allocate(members.size(), carved_);
    for (const Listed& listed : members) {
        new (data_ + size_) Member(listed.written, std::move(listed.value));
        ++size_;
    }
}

Object Object::from_members(std::vector<Member> members) {
    // Stable sort keeps the given order among equal keys, so the last one wins.
    bool ascending = true;
    for (std::size_t i = 1; i < members.size() && ascending; ++i) ascending = members[i - 1].first < members[i].first;
    if (!ascending) {
        std::stable_sort(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return a.first < b.first; });
    }
    std::size_t unique = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 == members.size() || members[i].first != members[i + 1].first) ++unique;
    }
    Object result;
    result.data_ = MemberBlock::allocate(unique, result.carved_);
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i].first == members[i + 1].first) continue;
        new (result.data_ + result.size_) Member(std::move(members[i]));
        ++result.size_;
    }
    return result;
}

std::size_t Object::lower_bound(std::string_view key) const {
    std::size_t low = 0, count = size_;
    while (count > 0) {
        const std::size_t half = count / 2;
        if (data_[low + half].first.view() < key) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return low;
}

const Value* Object::find(std::string_view key) const {
    const std::size_t at = lower_bound(key);
    return at < size_ && data_[at].first == key ? &data_[at].second : nullptr;
}

Value* Object::find(std::string_view key) {
    const std::size_t at = lower_bound(key);
    return at < size_ && data_[at].first == key ? &data_[at].second : nullptr;
}

Object::Member& Object::insert_at(std::size_t at, Key&& key, Value&& value) {
    const std::size_t capacity = MemberBlock::capacity(data_, carved_, size_);
    if (size_ < capacity) {
        if (at == size_) {
            new (data_ + size_) Member(std::move(key), std::move(value));
        } else {
            new (data_ + size_) Member(std::move(data_[size_ - 1]));
            std::move_backward(data_ + at, data_ + size_ - 1, data_ + size_);
            data_[at] = Member(std::move(key), std::move(value));
        }
        ++size_;
        return data_[at];
    }
    if (static_cast<std::size_t>(size_) + 1 > MemberBlock::kMaxItems) throw std::length_error("JSON object too large");
    const std::size_t grown = std::min<std::size_t>(MemberBlock::kMaxItems, std::max<std::size_t>(4, 2 * capacity));
    bool carved;
    Member* block = MemberBlock::allocate(grown, carved);
    new (block + at) Member(std::move(key), std::move(value));
    for (std::size_t i = 0; i < at; ++i) new (block + i) Member(std::move(data_[i]));
    for (std::size_t i = at; i < size_; ++i) new (block + i + 1) Member(std::move(data_[i]));
    const std::uint32_t count = size_ + 1;
    destroy();
    data_ = block;
    size_ = count;
    carved_ = carved;
    return data_[at];
}

Value& Object::insert_or_assign(std::string_view key, Value value) {
    const std::size_t at = lower_bound(key);
    if (at < size_ && data_[at].first == key) {
        data_[at].second = std::move(value);
        return data_[at].second;
    }
    return insert_at(at, Key(key), std::move(value)).second;
}

Value& Object::operator[](std::string_view key) {
    const std::size_t at = lower_bound(key);
    if (at < size_ && data_[at].first == key) return data_[at].second;
    return insert_at(at, Key(key), Value()).second;
}

bool Object::erase(std::string_view key) {
    const std::size_t at = lower_bound(key);
    if (at >= size_ || data_[at].first != key) return false;
    std::move(data_ + at + 1, data_ + size_, data_ + at);
    --size_;
    data_[size_].~Member();
    return true;
}

bool operator==(const Object& a, const Object& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// ---- Value ----

Value::Value(const Value& other) {
    switch (other.kind()) {
        case Kind::String: new (&string_) String(other.string_); break;
        case Kind::Array: new (&array_) Array(other.array_); break;
        case Kind::Object: new (&object_) Object(other.object_); break;
        case Kind::Written:
            take_bytes(other);
            written()->holders.fetch_add(1, std::memory_order_relaxed);
            break;
        default: take_bytes(other); break;
    }
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        Value copy(other);  // `other` may live inside this value
        destroy();
        take_bytes(copy);
        copy.make_null();
    }
    return *this;
}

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

namespace {

// The value a written value's text holds; null when the text does not parse
// (bytes that are not UTF-8 in a string), which the caller compares as text.
std::optional<Value> value_of_written(const Value& value) {
    auto parsed = parse(value.written_text());
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
    if (a.is_written() || b.is_written()) {
        if (a.is_written() && b.is_written() && a.written_text() == b.written_text()) return true;
        const std::optional<Value> first = a.is_written() ? value_of_written(a) : std::optional<Value>(std::nullopt);
        const std::optional<Value> second = b.is_written() ? value_of_written(b) : std::optional<Value>(std::nullopt);
        if ((a.is_written() && !first) || (b.is_written() && !second)) {
            const auto text_of = [](const Value& v) -> std::optional<std::string> {
                if (v.is_written()) return std::string(v.written_text());
                auto text = to_compact(v);
                return text ? std::optional<std::string>(std::move(*text)) : std::nullopt;
            };
            return text_of(a) == text_of(b);
        }
        return (first ? *first : a) == (second ? *second : b);
    }
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Kind::Null: return true;
        case Kind::Bool: return a.scalar_.b == b.scalar_.b;
        case Kind::U64: return a.scalar_.u == b.scalar_.u;
        case Kind::I64: return a.scalar_.i == b.scalar_.i;
        case Kind::F64: return a.scalar_.d == b.scalar_.d;
        case Kind::String: return a.string_.view() == b.string_.view();
        case Kind::Array: return a.array_ == b.array_;
        case Kind::Object: return a.object_ == b.object_;
        case Kind::Written: break;
    }
    return false;
}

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
        case Kind::Written: {
            const std::optional<Value> held = value_of_written(value);
            return held ? describe(*held) : "written JSON text";
        }
    }
    return "value";
}

const Value& Held::null_value() noexcept {
    static const Value null;
    return null;
}

}  // namespace base::json
