// The JSON value tree shared by the whole system: command parameters and results,
// control-port messages, preferences and the native file all pass through it.
//
// Objects keep their keys in ascending byte order with one value per key. Numbers
// keep the kind the text wrote them in: a non-negative integer is an unsigned
// 64-bit number, a negative integer a signed one, anything with a fraction or an
// exponent (or out of the 64-bit ranges) a 64-bit float.
//
// A value takes 16 bytes: numbers and booleans sit in it, an array or object is
// its pointer to one block of items and its size, a string a pointer to its
// std::string. An array's or object's block holds its capacity in front of the
// items. The parser carves the blocks and strings of a tree from large slabs
// (each slab freed when its last piece is), so a parsed container or string
// costs no allocation of its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace base::json {

class Value;
class Array;
class Object;

enum class Kind : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };

namespace detail {

struct TreeBuilder;

// A slab that the parser carves blocks and strings from: it goes back to the
// heap once the parser is done with it and the last of its pieces is released,
// wherever the values that hold them went.
struct Slab {
    std::atomic<std::size_t> live;
};
// Releases one piece of a slab.
void release_slab_piece(Slab* slab) noexcept;

// What precedes every block of items: its capacity and the slab it was carved
// from (null for a block of its own on the heap).
struct BlockHeader {
    std::size_t capacity;
    Slab* slab;
};

// A piece carved from a slab, with that slab; `raw` is null when none was carved.
struct CarvedPiece {
    void* raw = nullptr;
    Slab* slab = nullptr;
};

class SlabCarver;
// The carver of the innermost `Carving` scope open on this thread, if any.
inline thread_local SlabCarver* thread_carver = nullptr;
// A piece of `bytes` bytes from the thread's carver (which must be set).
CarvedPiece carve_on_thread(std::size_t bytes);

// A block of items with its header in front of them.
template <class T>
struct Block {
    // Containers count their items in 32 bits.
    static constexpr std::size_t kMaxItems = std::numeric_limits<std::uint32_t>::max();

    static BlockHeader* header(const T* items) {
        return reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(const_cast<T*>(items)) - sizeof(BlockHeader));
    }
    // A block carved while a `Carving` scope is open on this thread, else one
    // of its own on the heap (none for no items).
    static T* allocate(std::size_t capacity) {
        if (capacity == 0) return nullptr;
        if (capacity > kMaxItems) throw std::length_error("JSON container too large");
        const std::size_t bytes = sizeof(BlockHeader) + capacity * sizeof(T);
        if (thread_carver != nullptr) [[unlikely]] {
            const CarvedPiece piece = carve_on_thread(bytes);
            if (piece.raw != nullptr) return adopt(piece.raw, capacity, piece.slab);
        }
        return adopt(::operator new(bytes), capacity, nullptr);
    }
    // Lays a header into `raw` and returns where the items go.
    static T* adopt(void* raw, std::size_t capacity, Slab* slab) {
        new (raw) BlockHeader{capacity, slab};
        return reinterpret_cast<T*>(static_cast<char*>(raw) + sizeof(BlockHeader));
    }
    static std::size_t capacity(const T* items) { return items ? header(items)->capacity : 0; }
    static void release(T* items) {
        if (!items) return;
        BlockHeader* h = header(items);
        if (h->slab) release_slab_piece(h->slab);
        else ::operator delete(h);
    }
};

// A string value's text, with the slab it was carved from in front of it
// (null for one of its own on the heap).
struct StringBox {
    Slab* slab;
    std::string text;

    static StringBox* of(const std::string* text) {
        return reinterpret_cast<StringBox*>(reinterpret_cast<char*>(const_cast<std::string*>(text)) -
                                            offsetof(StringBox, text));
    }
    static std::string* make(std::string&& text) {
        if (thread_carver != nullptr) [[unlikely]] {
            const CarvedPiece piece = carve_on_thread(sizeof(StringBox));
            if (piece.raw != nullptr) return &(new (piece.raw) StringBox{piece.slab, std::move(text)})->text;
        }
        return &(new (::operator new(sizeof(StringBox))) StringBox{nullptr, std::move(text)})->text;
    }
    static void release(std::string* text) noexcept {
        StringBox* box = of(text);
        Slab* slab = box->slab;
        box->~StringBox();
        if (slab) release_slab_piece(slab);
        else ::operator delete(box);
    }
};

// The string a string value keeps after it was moved from (constant-initialised
// by g++; not declared constinit, which clang rejects for std::string).
inline const std::string kMovedOutString{};

}  // namespace detail

// A JSON array: a contiguous sequence of values with the interface of
// std::vector<Value>.
class Array {
public:
    using value_type = Value;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = Value&;
    using const_reference = const Value&;
    using pointer = Value*;
    using const_pointer = const Value*;
    using iterator = Value*;
    using const_iterator = const Value*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    Array() noexcept = default;
    explicit Array(size_type count);
    Array(size_type count, const Value& value);
    Array(std::initializer_list<Value> items);
    template <std::input_iterator It>
    Array(It first, It last) {
        for (; first != last; ++first) emplace_back(*first);
    }
    Array(const Array& other);
    Array(Array&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    Array& operator=(const Array& other);
    Array& operator=(Array&& other) noexcept;
    Array& operator=(std::initializer_list<Value> items);
    ~Array();

    [[nodiscard]] size_type size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] size_type capacity() const noexcept { return detail::Block<Value>::capacity(data_); }
    [[nodiscard]] static constexpr size_type max_size() noexcept { return detail::Block<Value>::kMaxItems; }

    [[nodiscard]] Value* data() noexcept { return data_; }
    [[nodiscard]] const Value* data() const noexcept { return data_; }
    iterator begin() noexcept { return data_; }
    iterator end() noexcept;
    const_iterator begin() const noexcept { return data_; }
    const_iterator end() const noexcept;
    const_iterator cbegin() const noexcept { return data_; }
    const_iterator cend() const noexcept { return end(); }
    // Defined where Value is complete: the iterator concepts need the item type.
    reverse_iterator rbegin() noexcept;
    reverse_iterator rend() noexcept;
    const_reverse_iterator rbegin() const noexcept;
    const_reverse_iterator rend() const noexcept;

    Value& operator[](size_type i) noexcept;
    const Value& operator[](size_type i) const noexcept;
    Value& at(size_type i);
    const Value& at(size_type i) const;
    Value& front() noexcept { return *data_; }
    const Value& front() const noexcept { return *data_; }
    Value& back() noexcept;
    const Value& back() const noexcept;

    void reserve(size_type count);
    void shrink_to_fit();
    void clear() noexcept;
    void push_back(const Value& value);
    void push_back(Value&& value);
    template <class... Args>
    Value& emplace_back(Args&&... args);
    void pop_back() noexcept;
    void resize(size_type count);
    void resize(size_type count, const Value& value);
    iterator insert(const_iterator pos, const Value& value);
    iterator insert(const_iterator pos, Value&& value);
    template <std::input_iterator It>
    iterator insert(const_iterator pos, It first, It last);
    iterator erase(const_iterator pos);
    iterator erase(const_iterator first, const_iterator last);
    void swap(Array& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

    friend bool operator==(const Array& a, const Array& b);

private:
    friend class Value;
    friend struct detail::TreeBuilder;

    // Room for `count` more values at index `at`; the gap holds no values yet.
    void make_gap(size_type at, size_type count);
    void grow_for(size_type count);

    Value* data_ = nullptr;
    std::uint32_t size_ = 0;
    [[maybe_unused]] unsigned char spare_[3] = {};
    // The value's kind when this array sits in a value (always Kind::Array).
    [[maybe_unused]] unsigned char kind_ = static_cast<unsigned char>(Kind::Array);
};

// A JSON object: members sorted by the bytes of their keys, one value per key.
class Object {
public:
    using Member = std::pair<std::string, Value>;
    using value_type = Member;
    using size_type = std::size_t;
    using const_iterator = const Member*;
    using iterator = Member*;

    Object() noexcept = default;
    Object(const Object&);
    Object(Object&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    Object& operator=(const Object&);
    Object& operator=(Object&&) noexcept;
    ~Object();
    // A member of a braced list; its key and value are taken, not copied.
    struct Listed;
    Object(std::initializer_list<Listed> members);

    // Builds an object from members in any order; of repeated keys the last one wins.
    static Object from_members(std::vector<Member> members);

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

    [[nodiscard]] const Value* find(std::string_view key) const;
    [[nodiscard]] Value* find(std::string_view key);
    [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Sets the value of a key, replacing an earlier one; returns the stored value.
    Value& insert_or_assign(std::string key, Value value);
    Value& operator[](std::string_view key);  // inserts null when missing
    bool erase(std::string_view key);

    const_iterator begin() const noexcept { return data_; }
    const_iterator end() const noexcept;
    iterator begin() noexcept { return data_; }
    iterator end() noexcept;

    friend bool operator==(const Object&, const Object&);

private:
    friend class Value;
    friend struct detail::TreeBuilder;

    // The first member whose key is not less than `key`.
    [[nodiscard]] std::size_t lower_bound(std::string_view key) const;
    Member& insert_at(std::size_t at, std::string&& key, Value&& value);
    void destroy() noexcept;

    Member* data_ = nullptr;
    std::uint32_t size_ = 0;
    [[maybe_unused]] unsigned char spare_[3] = {};
    // The value's kind when this object sits in a value (always Kind::Object).
    [[maybe_unused]] unsigned char kind_ = static_cast<unsigned char>(Kind::Object);
};

class Value {
public:
    Value() noexcept : scalar_{} {}
    Value(std::nullptr_t) noexcept : scalar_{} {}
    Value(bool b) noexcept : scalar_{} {
        scalar_.b = b;
        scalar_.kind = static_cast<unsigned char>(Kind::Bool);
    }
    // Integers; non-negative signed ones are kept as unsigned, as the parser would.
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    Value(I v) noexcept : scalar_{} {
        if constexpr (std::is_signed_v<I>) {
            if (v < 0) {
                scalar_.i = static_cast<std::int64_t>(v);
                scalar_.kind = static_cast<unsigned char>(Kind::I64);
                return;
            }
        }
        scalar_.u = static_cast<std::uint64_t>(v);
        scalar_.kind = static_cast<unsigned char>(Kind::U64);
    }
    Value(double v) noexcept : scalar_{} {
        scalar_.d = v;
        scalar_.kind = static_cast<unsigned char>(Kind::F64);
    }
    // A 32-bit float becomes the 64-bit float of equal value.
    Value(float v) noexcept : Value(static_cast<double>(v)) {}
    Value(const char* s) : Value(std::string(s)) {}
    Value(std::string_view s) : Value(std::string(s)) {}
    Value(std::string s) : scalar_{} {
        scalar_.s = detail::StringBox::make(std::move(s));
        scalar_.kind = static_cast<unsigned char>(Kind::String);
    }
    Value(Array a) noexcept : array_(std::move(a)) {}
    Value(Object o) noexcept : object_(std::move(o)) {}

    Value(const Value& other);
    Value(Value&& other) noexcept {
        take_bytes(other);
        other.after_move_out();
    }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() { destroy(); }

    [[nodiscard]] Kind kind() const noexcept { return static_cast<Kind>(scalar_.kind); }
    [[nodiscard]] bool is_null() const { return kind() == Kind::Null; }
    [[nodiscard]] bool is_bool() const { return kind() == Kind::Bool; }
    [[nodiscard]] bool is_number() const;
    [[nodiscard]] bool is_integer() const { return kind() == Kind::U64 || kind() == Kind::I64; }
    [[nodiscard]] bool is_string() const { return kind() == Kind::String; }
    [[nodiscard]] bool is_array() const { return kind() == Kind::Array; }
    [[nodiscard]] bool is_object() const { return kind() == Kind::Object; }

    // Typed access; the caller checks the kind first (a wrong kind throws
    // std::bad_variant_access).
    [[nodiscard]] bool as_bool() const { return expect(Kind::Bool).scalar_.b; }
    [[nodiscard]] std::uint64_t as_u64() const { return expect(Kind::U64).scalar_.u; }
    [[nodiscard]] std::int64_t as_i64() const { return expect(Kind::I64).scalar_.i; }
    [[nodiscard]] double as_f64_exact() const { return expect(Kind::F64).scalar_.d; }
    [[nodiscard]] const std::string& as_string() const { return *expect(Kind::String).scalar_.s; }
    [[nodiscard]] const Array& as_array() const { return expect(Kind::Array).array_; }
    [[nodiscard]] Array& as_array() { return expect(Kind::Array).array_; }
    [[nodiscard]] const Object& as_object() const { return expect(Kind::Object).object_; }
    [[nodiscard]] Object& as_object() { return expect(Kind::Object).object_; }

    // Any number as a 64-bit float (integers convert with rounding).
    [[nodiscard]] double as_f64() const;

    // Optional access: null when the kind differs.
    [[nodiscard]] const std::string* if_string() const { return is_string() ? scalar_.s : nullptr; }
    [[nodiscard]] const Array* if_array() const { return is_array() ? &array_ : nullptr; }
    [[nodiscard]] const Object* if_object() const { return is_object() ? &object_ : nullptr; }
    [[nodiscard]] Object* if_object() { return is_object() ? &object_ : nullptr; }

    // Member of an object, or null when this is no object or the key is missing.
    [[nodiscard]] const Value* find(std::string_view key) const;

    friend bool operator==(const Value&, const Value&);

private:
    friend class Array;
    friend class Object;
    friend struct detail::TreeBuilder;

    // The bytes of a scalar or string value; the kind sits in the last byte,
    // where an array or object keeps its own copy of it.
    struct Scalar {
        union {
            std::uint64_t u;
            bool b;
            std::int64_t i;
            double d;
            std::string* s;
        };
        unsigned char spare[7];
        unsigned char kind;
    };

    const Value& expect(Kind k) const {
        if (kind() != k) [[unlikely]] throw std::bad_variant_access();
        return *this;
    }
    Value& expect(Kind k) {
        if (kind() != k) [[unlikely]] throw std::bad_variant_access();
        return *this;
    }
    // Copies the bytes of `other`: a value holds no pointer into itself, so its
    // bytes may move freely as long as exactly one copy is destroyed.
    void take_bytes(const Value& other) noexcept {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Value));
    }
    void make_null() noexcept { scalar_ = Scalar{}; }
    // What a moved-from value keeps: an empty container or string of its kind.
    void after_move_out() noexcept {
        switch (kind()) {
            case Kind::String: scalar_.s = const_cast<std::string*>(&detail::kMovedOutString); break;
            case Kind::Array:
                array_.data_ = nullptr;
                array_.size_ = 0;
                break;
            case Kind::Object:
                object_.data_ = nullptr;
                object_.size_ = 0;
                break;
            default: break;
        }
    }
    void destroy() noexcept {
        switch (kind()) {
            case Kind::String:
                if (scalar_.s != &detail::kMovedOutString) detail::StringBox::release(scalar_.s);
                break;
            case Kind::Array: array_.~Array(); break;
            case Kind::Object: object_.~Object(); break;
            default: break;
        }
    }

    union {
        Scalar scalar_;
        Array array_;
        Object object_;
    };
};

static_assert(sizeof(Value) == 16 && sizeof(Array) == 16 && sizeof(Object) == 16);

// A braced list hands out its items as constants; the value sits in a
// mutable member so that building an object moves it out, and a list that
// holds a large array or object costs no copy of it. A key written as a
// literal is copied once, straight into the object's member. The items are
// temporaries of the list's own, never seen again.
struct Object::Listed {
    Listed(const char* key_text, Value member_value) noexcept
        : written(key_text), value(std::move(member_value)) {}
    Listed(std::string_view key_text, Value member_value) noexcept
        : written(key_text), value(std::move(member_value)) {}
    Listed(std::string key_text, Value member_value) noexcept
        : owned(std::move(key_text)), written(owned), value(std::move(member_value)) {}
    Listed(const Listed&) = delete;
    Listed& operator=(const Listed&) = delete;

    // The key: `written`, which views `owned` when the key came as a string.
    mutable std::string owned;
    std::string_view written;
    mutable Value value;
};

inline Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        // `other` may live inside this value: take it out before letting go.
        Value taken(std::move(other));
        destroy();
        take_bytes(taken);
        taken.make_null();
    }
    return *this;
}

inline Array::iterator Array::end() noexcept { return data_ + size_; }
inline Array::const_iterator Array::end() const noexcept { return data_ + size_; }
inline Array::reverse_iterator Array::rbegin() noexcept { return reverse_iterator(end()); }
inline Array::reverse_iterator Array::rend() noexcept { return reverse_iterator(begin()); }
inline Array::const_reverse_iterator Array::rbegin() const noexcept { return const_reverse_iterator(end()); }
inline Array::const_reverse_iterator Array::rend() const noexcept { return const_reverse_iterator(begin()); }
inline Value& Array::operator[](size_type i) noexcept { return data_[i]; }
inline const Value& Array::operator[](size_type i) const noexcept { return data_[i]; }
inline Value& Array::back() noexcept { return data_[size_ - 1]; }
inline const Value& Array::back() const noexcept { return data_[size_ - 1]; }
inline Object::iterator Object::end() noexcept { return data_ + size_; }
inline Object::const_iterator Object::end() const noexcept { return data_ + size_; }

template <std::input_iterator It>
Array::iterator Array::insert(const_iterator pos, It first, It last) {
    const auto at = static_cast<size_type>(pos - begin());
    Array tail(first, last);
    make_gap(at, tail.size());
    std::memcpy(static_cast<void*>(data_ + at), static_cast<const void*>(tail.data_), tail.size_ * sizeof(Value));
    tail.size_ = 0;  // relocated
    return data_ + at;
}

inline Array::~Array() {
    for (std::uint32_t i = 0; i < size_; ++i) data_[i].~Value();
    detail::Block<Value>::release(data_);
}

inline void Array::push_back(const Value& value) { emplace_back(value); }
inline void Array::push_back(Value&& value) { emplace_back(std::move(value)); }

template <class... Args>
Value& Array::emplace_back(Args&&... args) {
    if (size_ == capacity()) {
        // Made before growing: the arguments may refer to values of this array.
        Value made(std::forward<Args>(args)...);
        grow_for(1);
        Value* slot = new (data_ + size_) Value(std::move(made));
        ++size_;
        return *slot;
    }
    Value* slot = new (data_ + size_) Value(std::forward<Args>(args)...);
    ++size_;
    return *slot;
}

inline void Array::pop_back() noexcept {
    --size_;
    data_[size_].~Value();
}

// Short description of a value for error texts: "null", "boolean `true`",
// "integer `5`", "floating point `2.5`", "string \"abc\"", "sequence", "map".
std::string describe(const Value& value);

}  // namespace base::json
