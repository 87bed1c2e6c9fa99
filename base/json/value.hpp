// The JSON value tree shared by the whole system: command parameters and results,
// control-port messages, preferences and the native file all pass through it.
//
// Objects keep their keys in ascending byte order with one value per key. Numbers
// keep the kind the text wrote them in: a non-negative integer is an unsigned
// 64-bit number, a negative integer a signed one, anything with a fraction or an
// exponent (or out of the 64-bit ranges) a 64-bit float.
//
// A value takes 16 bytes: numbers and booleans sit in it, an array or object is
// its pointer to one block of items and its size, a string of up to 14 bytes
// sits in it too and a longer one is a pointer to a box of its bytes. A member
// of an object takes 24 bytes: its key (of up to 7 bytes in place, a box for a
// longer one) and its value. The parser carves the blocks and boxes of a tree
// from large slabs (each slab freed when its last piece is), so a parsed
// container or string costs no allocation of its own and nothing in front of
// its items; a block of its own on the heap holds its capacity in front.
//
// A written value holds JSON text the writer wrote before (compact, exactly as
// the writer writes that value), shared between its copies; the writer puts its
// bytes out as they are. Only `write_ahead` makes one, so its text is always the
// writer's own. It is meant for an answer that is only written out (a report
// whose unchanged parts keep their text from one request to the next): it reads
// as no object, array or string (find() gives nothing), and a record cannot be
// read from it; equality and describe() treat it as the value its text holds.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iosfwd>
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

enum class Kind : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object, Written };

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

// Slabs are aligned to chunks of this size, and each chunk of a slab starts
// with the address of its slab; no piece crosses a chunk's start, so a piece
// finds its slab without keeping its address.
inline constexpr std::size_t kSlabChunk = 64 * 1024;
inline Slab* slab_of(const void* piece) noexcept {
    const auto chunk = reinterpret_cast<std::uintptr_t>(piece) & ~std::uintptr_t{kSlabChunk - 1};
    Slab* slab;
    std::memcpy(&slab, reinterpret_cast<const void*>(chunk), sizeof slab);
    return slab;
}

class SlabCarver;
// The carver of the innermost `Carving` scope open on this thread, if any.
inline thread_local SlabCarver* thread_carver = nullptr;
// A piece of `bytes` bytes from the thread's carver (which must be set); null
// when too large for a slab.
void* carve_on_thread(std::size_t bytes);

// A block of items. A block of its own on the heap has its capacity in front
// of the items; a carved one has nothing in front, its holder knows it is
// carved and counts its capacity as its size.
template <class T>
struct Block {
    // Containers count their items in 32 bits.
    static constexpr std::size_t kMaxItems = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::size_t kHeader = sizeof(std::size_t);

    // A block carved while a `Carving` scope is open on this thread, else one
    // of its own on the heap (none for no items).
    static T* allocate(std::size_t capacity, bool& carved) {
        carved = false;
        if (capacity == 0) return nullptr;
        if (capacity > kMaxItems) throw std::length_error("JSON container too large");
        if (thread_carver != nullptr) [[unlikely]] {
            if (void* raw = carve_on_thread(capacity * sizeof(T))) {
                carved = true;
                return static_cast<T*>(raw);
            }
        }
        return on_heap(capacity);
    }
    static T* on_heap(std::size_t capacity) {
        void* raw = ::operator new(kHeader + capacity * sizeof(T));
        new (raw) std::size_t(capacity);
        return reinterpret_cast<T*>(static_cast<char*>(raw) + kHeader);
    }
    static std::size_t capacity(const T* items, bool carved, std::size_t size) {
        if (carved || items == nullptr) return size;
        std::size_t capacity;
        std::memcpy(&capacity, reinterpret_cast<const char*>(items) - kHeader, sizeof capacity);
        return capacity;
    }
    static void release(T* items, bool carved) noexcept {
        if (!items) return;
        if (carved) release_slab_piece(slab_of(items));
        else ::operator delete(reinterpret_cast<char*>(items) - kHeader);
    }
};

// The text of written values, shared by their copies.
struct WrittenText {
    std::atomic<std::size_t> holders{1};
    std::string text;
};

// The bytes of a string or key too long to sit in its holder, NUL-terminated,
// after their count and whether the box was carved from a slab.
struct TextBox {
    std::uint32_t size;
    std::uint32_t carved;

    static constexpr std::size_t kBytesAt = 2 * sizeof(std::uint32_t);
    // The bytes a box of `size` bytes takes, a multiple of 8.
    static constexpr std::size_t footprint(std::size_t size) { return (kBytesAt + size + 1 + 7) / 8 * 8; }

    [[nodiscard]] const char* bytes() const noexcept { return reinterpret_cast<const char*>(this) + kBytesAt; }
    [[nodiscard]] std::string_view view() const noexcept { return {bytes(), size}; }

    // A box holding `text`: carved while a `Carving` scope is open on this
    // thread, else of its own on the heap.
    static TextBox* make(std::string_view text);
    static void release(TextBox* box) noexcept;
};

// What strings and keys offer besides their bytes: the reading side of
// std::string, comparison by bytes, and conversion to std::string_view and
// std::string. `T` gives view().
template <class T>
class TextLike {
public:
    using size_type = std::size_t;
    using const_iterator = const char*;
    using iterator = const char*;
    static constexpr size_type npos = std::string_view::npos;

    operator std::string_view() const noexcept { return text(); }
    operator std::string() const { return std::string(text()); }
    [[nodiscard]] std::string str() const { return std::string(text()); }

    [[nodiscard]] size_type size() const noexcept { return text().size(); }
    [[nodiscard]] size_type length() const noexcept { return text().size(); }
    [[nodiscard]] bool empty() const noexcept { return text().empty(); }
    [[nodiscard]] const char* data() const noexcept { return text().data(); }
    [[nodiscard]] const char* begin() const noexcept { return text().data(); }
    [[nodiscard]] const char* end() const noexcept { return text().data() + text().size(); }
    [[nodiscard]] char operator[](size_type i) const noexcept { return text()[i]; }
    [[nodiscard]] char front() const noexcept { return text().front(); }
    [[nodiscard]] char back() const noexcept { return text().back(); }
    [[nodiscard]] std::string_view substr(size_type pos = 0, size_type count = npos) const {
        return text().substr(pos, count);
    }
    template <class... A>
    [[nodiscard]] size_type find(A&&... a) const noexcept {
        return text().find(std::forward<A>(a)...);
    }
    template <class... A>
    [[nodiscard]] size_type rfind(A&&... a) const noexcept {
        return text().rfind(std::forward<A>(a)...);
    }
    template <class... A>
    [[nodiscard]] size_type find_first_of(A&&... a) const noexcept {
        return text().find_first_of(std::forward<A>(a)...);
    }
    template <class... A>
    [[nodiscard]] size_type find_first_not_of(A&&... a) const noexcept {
        return text().find_first_not_of(std::forward<A>(a)...);
    }
    template <class... A>
    [[nodiscard]] size_type find_last_of(A&&... a) const noexcept {
        return text().find_last_of(std::forward<A>(a)...);
    }
    template <class A>
    [[nodiscard]] bool starts_with(A&& a) const noexcept {
        return text().starts_with(std::forward<A>(a));
    }
    template <class A>
    [[nodiscard]] bool ends_with(A&& a) const noexcept {
        return text().ends_with(std::forward<A>(a));
    }
    template <class A>
    [[nodiscard]] bool contains(A&& a) const noexcept {
        return text().find(std::forward<A>(a)) != npos;
    }
    [[nodiscard]] int compare(std::string_view other) const noexcept { return text().compare(other); }

    friend bool operator==(const T& a, const T& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const T& a, std::string_view b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const T& a, const T& b) noexcept { return a.view() <=> b.view(); }
    friend std::strong_ordering operator<=>(const T& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend bool operator==(const T& a, const char* b) noexcept { return a.view() == std::string_view(b); }
    friend std::strong_ordering operator<=>(const T& a, const char* b) noexcept { return a.view() <=> std::string_view(b); }
    friend std::string operator+(const T& a, std::string_view b) { return std::string(a.view()).append(b); }
    friend std::string operator+(std::string a, const T& b) { return a.append(b.view()); }
    friend std::string operator+(const char* a, const T& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(const T& a, const T& b) { return std::string(a.view()).append(b.view()); }
    friend std::string operator+(const T& a, const std::string& b) { return std::string(a.view()).append(b); }
    friend std::string operator+(const T& a, const char* b) { return std::string(a.view()).append(b); }
    template <class Traits>
    friend std::basic_ostream<char, Traits>& operator<<(std::basic_ostream<char, Traits>& out, const T& t) {
        return out << t.view();
    }

private:
    [[nodiscard]] std::string_view text() const noexcept { return static_cast<const T&>(*this).view(); }
};

}  // namespace detail

// The text of a string value, with the reading interface of std::string. Up
// to 14 bytes sit in the string itself (the 15th byte holds how many of them
// are unused, so a full one still ends in NUL); a longer text is a box. The
// last byte is the value's kind, so a string is a value's bytes as they are.
class String : public detail::TextLike<String> {
public:
    static constexpr std::size_t kInPlace = 14;

    String() noexcept { make_empty(); }
    // A literal, as where a default stands beside a value's text.
    String(const char* text) : String(std::string_view(text)) {}
    explicit String(std::string_view text) {
        if (text.size() <= kInPlace) {
            place(text);
        } else {
            make_empty();
            set_box(detail::TextBox::make(text));
        }
    }
    String(const String& other) : String(other.view()) {}
    String(String&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.make_empty();
    }
    String& operator=(const String& other) {
        if (this != &other) {
            String copy(other);
            swap(copy);
        }
        return *this;
    }
    String& operator=(String&& other) noexcept {
        if (this != &other) {
            String taken(std::move(other));
            swap(taken);
        }
        return *this;
    }
    ~String() {
        if (boxed()) detail::TextBox::release(box());
    }

    [[nodiscard]] std::string_view view() const noexcept {
        if (boxed()) return box()->view();
        return {reinterpret_cast<const char*>(bytes_), kInPlace - bytes_[kInPlace]};
    }
    // The bytes, NUL-terminated.
    [[nodiscard]] const char* c_str() const noexcept { return data(); }
    // Whether the text is a box carved from a slab.
    [[nodiscard]] bool carved() const noexcept { return boxed() && box()->carved != 0; }
    void swap(String& other) noexcept {
        unsigned char held[sizeof bytes_];
        std::memcpy(held, bytes_, sizeof bytes_);
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        std::memcpy(other.bytes_, held, sizeof bytes_);
    }

private:
    friend class Value;
    friend struct detail::TreeBuilder;
    static constexpr unsigned char kBoxed = 0xFF;

    void make_empty() noexcept {
        std::memset(bytes_, 0, sizeof bytes_);
        bytes_[kInPlace] = kInPlace;
        bytes_[15] = static_cast<unsigned char>(Kind::String);
    }
    // `text` fits in place.
    void place(std::string_view text) noexcept {
        make_empty();
        if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
        bytes_[kInPlace] = static_cast<unsigned char>(kInPlace - text.size());
    }
    [[nodiscard]] bool boxed() const noexcept { return bytes_[kInPlace] == kBoxed; }
    [[nodiscard]] detail::TextBox* box() const noexcept {
        detail::TextBox* b;
        std::memcpy(&b, bytes_, sizeof b);
        return b;
    }
    void set_box(detail::TextBox* b) noexcept {
        std::memcpy(bytes_, &b, sizeof b);
        bytes_[kInPlace] = kBoxed;
    }

    unsigned char bytes_[16];
};

// The key of an object's member, with the reading interface of std::string
// (its bytes are not NUL-terminated). Up to 8 bytes sit in the key itself: the
// 8th byte of a shorter key holds how many of the first 7 are unused, which a
// key of 8 bytes tells apart by an 8th byte from 8 to 0xFE. Any other key is a
// box, its address kept shifted by the 8 it is aligned to in the first 7 bytes.
class Key : public detail::TextLike<Key> {
public:
    static constexpr std::size_t kInPlace = 8;

    Key() noexcept { make_empty(); }
    explicit Key(std::string_view text) {
        if (text.size() < kInPlace ||
            (text.size() == kInPlace && static_cast<unsigned char>(text.back()) >= kInPlace &&
             static_cast<unsigned char>(text.back()) != kBoxed)) {
            place(text);
        } else {
            set_box(detail::TextBox::make(text));
        }
    }
    Key(const Key& other) : Key(other.view()) {}
    Key(Key&& other) noexcept : bits_(other.bits_) { other.make_empty(); }
    Key& operator=(const Key& other) {
        if (this != &other) {
            Key copy(other);
            std::swap(bits_, copy.bits_);
        }
        return *this;
    }
    Key& operator=(Key&& other) noexcept {
        if (this != &other) {
            Key taken(std::move(other));
            std::swap(bits_, taken.bits_);
        }
        return *this;
    }
    ~Key() {
        if (boxed()) detail::TextBox::release(box());
    }

    [[nodiscard]] std::string_view view() const noexcept {
        if (boxed()) return box()->view();
        const auto last = static_cast<unsigned char>(bits_ >> 56);
        return {reinterpret_cast<const char*>(&bits_), last < kInPlace ? kInPlace - 1 - last : kInPlace};
    }

private:
    friend class Object;
    friend struct detail::TreeBuilder;
    static constexpr unsigned char kBoxed = 0xFF;
    static constexpr std::uint64_t kAddressBits = (std::uint64_t{1} << 56) - 1;

    void make_empty() noexcept { bits_ = std::uint64_t{kInPlace - 1} << 56; }
    // `text` fits in place.
    void place(std::string_view text) noexcept {
        static_assert(std::endian::native == std::endian::little);
        bits_ = 0;
        if (!text.empty()) std::memcpy(&bits_, text.data(), text.size());
        if (text.size() < kInPlace) bits_ |= std::uint64_t{kInPlace - 1 - text.size()} << 56;
    }
    [[nodiscard]] bool boxed() const noexcept { return (bits_ >> 56) == kBoxed; }
    [[nodiscard]] detail::TextBox* box() const noexcept {
        return reinterpret_cast<detail::TextBox*>(static_cast<std::uintptr_t>((bits_ & kAddressBits) << 3));
    }
    void set_box(detail::TextBox* b);

    std::uint64_t bits_;
};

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
    Array(Array&& other) noexcept : data_(other.data_), size_(other.size_), carved_(other.carved_) {
        other.data_ = nullptr;
        other.size_ = 0;
        other.carved_ = false;
    }
    Array& operator=(const Array& other);
    Array& operator=(Array&& other) noexcept;
    Array& operator=(std::initializer_list<Value> items);
    ~Array();

    [[nodiscard]] size_type size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] size_type capacity() const noexcept { return detail::Block<Value>::capacity(data_, carved_, size_); }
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
        std::swap(carved_, other.carved_);
    }
    // Whether the items were carved from a slab.
    [[nodiscard]] bool carved() const noexcept { return carved_; }

    friend bool operator==(const Array& a, const Array& b);

private:
    friend class Value;
    friend struct detail::TreeBuilder;

    // Room for `count` more values at index `at`; the gap holds no values yet.
    void make_gap(size_type at, size_type count);
    void grow_for(size_type count);

    Value* data_ = nullptr;
    std::uint32_t size_ = 0;
    bool carved_ = false;
    [[maybe_unused]] unsigned char spare_[2] = {};
    // The value's kind when this array sits in a value (always Kind::Array).
    [[maybe_unused]] unsigned char kind_ = static_cast<unsigned char>(Kind::Array);
};

// A JSON object: members sorted by the bytes of their keys, one value per key.
class Object {
public:
    struct Member;
    using value_type = Member;
    using size_type = std::size_t;
    using const_iterator = const Member*;
    using iterator = Member*;

    Object() noexcept = default;
    Object(const Object&);
    Object(Object&& other) noexcept : data_(other.data_), size_(other.size_), carved_(other.carved_) {
        other.data_ = nullptr;
        other.size_ = 0;
        other.carved_ = false;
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
    Value& insert_or_assign(std::string_view key, Value value);
    Value& operator[](std::string_view key);  // inserts null when missing
    bool erase(std::string_view key);

    const_iterator begin() const noexcept { return data_; }
    const_iterator end() const noexcept;
    iterator begin() noexcept { return data_; }
    iterator end() noexcept;

    friend bool operator==(const Object&, const Object&);
    // Whether the members were carved from a slab.
    [[nodiscard]] bool carved() const noexcept { return carved_; }

private:
    friend class Value;
    friend struct detail::TreeBuilder;

    // The first member whose key is not less than `key`.
    [[nodiscard]] std::size_t lower_bound(std::string_view key) const;
    Member& insert_at(std::size_t at, Key&& key, Value&& value);
    void destroy() noexcept;
    void swap(Object& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(carved_, other.carved_);
    }

    Member* data_ = nullptr;
    std::uint32_t size_ = 0;
    bool carved_ = false;
    [[maybe_unused]] unsigned char spare_[2] = {};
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
    Value(const char* s) : Value(std::string_view(s)) {}
    Value(std::string_view s) : string_(s) {}
    Value(const std::string& s) : string_(std::string_view(s)) {}
    Value(String s) noexcept : string_(std::move(s)) {}
    Value(const Key& key) : string_(key.view()) {}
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
    [[nodiscard]] bool is_written() const { return kind() == Kind::Written; }
    // The compact text of a written value (empty for any other).
    [[nodiscard]] std::string_view written_text() const noexcept {
        return is_written() ? std::string_view(written()->text) : std::string_view();
    }

    // Typed access; the caller checks the kind first (a wrong kind throws
    // std::bad_variant_access).
    [[nodiscard]] bool as_bool() const { return expect(Kind::Bool).scalar_.b; }
    [[nodiscard]] std::uint64_t as_u64() const { return expect(Kind::U64).scalar_.u; }
    [[nodiscard]] std::int64_t as_i64() const { return expect(Kind::I64).scalar_.i; }
    [[nodiscard]] double as_f64_exact() const { return expect(Kind::F64).scalar_.d; }
    [[nodiscard]] const String& as_string() const { return expect(Kind::String).string_; }
    [[nodiscard]] const Array& as_array() const { return expect(Kind::Array).array_; }
    [[nodiscard]] Array& as_array() { return expect(Kind::Array).array_; }
    [[nodiscard]] const Object& as_object() const { return expect(Kind::Object).object_; }
    [[nodiscard]] Object& as_object() { return expect(Kind::Object).object_; }

    // Any number as a 64-bit float (integers convert with rounding).
    [[nodiscard]] double as_f64() const;

    // Optional access: null when the kind differs.
    [[nodiscard]] const String* if_string() const { return is_string() ? &string_ : nullptr; }
    [[nodiscard]] const Array* if_array() const { return is_array() ? &array_ : nullptr; }
    [[nodiscard]] const Object* if_object() const { return is_object() ? &object_ : nullptr; }
    [[nodiscard]] Object* if_object() { return is_object() ? &object_ : nullptr; }

    // Member of an object, or null when this is no object or the key is missing.
    [[nodiscard]] const Value* find(std::string_view key) const;

    friend bool operator==(const Value&, const Value&);
    friend Value write_ahead(const Value& value);

private:
    friend class Array;
    friend class Object;
    friend struct detail::TreeBuilder;

    // A written value holding `text` (which the writer wrote).
    explicit Value(detail::WrittenText* text) noexcept : scalar_{} {
        std::memcpy(&scalar_.u, &text, sizeof text);
        scalar_.kind = static_cast<unsigned char>(Kind::Written);
    }
    [[nodiscard]] detail::WrittenText* written() const noexcept {
        detail::WrittenText* text;
        std::memcpy(&text, &scalar_.u, sizeof text);
        return text;
    }

    // The bytes of a scalar or string value; the kind sits in the last byte,
    // where an array or object keeps its own copy of it.
    struct Scalar {
        union {
            std::uint64_t u;
            bool b;
            std::int64_t i;
            double d;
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
            case Kind::String: string_.make_empty(); break;
            case Kind::Array:
                array_.data_ = nullptr;
                array_.size_ = 0;
                array_.carved_ = false;
                break;
            case Kind::Object:
                object_.data_ = nullptr;
                object_.size_ = 0;
                object_.carved_ = false;
                break;
            case Kind::Written: make_null(); break;
            default: break;
        }
    }
    void destroy() noexcept {
        switch (kind()) {
            case Kind::String: string_.~String(); break;
            case Kind::Array: array_.~Array(); break;
            case Kind::Object: object_.~Object(); break;
            case Kind::Written:
                if (detail::WrittenText* text = written(); text->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
                    delete text;
                break;
            default: break;
        }
    }

    union {
        Scalar scalar_;
        String string_;
        Array array_;
        Object object_;
    };
};

static_assert(sizeof(Value) == 16 && sizeof(Array) == 16 && sizeof(Object) == 16 && sizeof(String) == 16);

// A member of an object: its key and its value.
struct Object::Member {
    Member() = default;
    Member(std::string_view key, Value value) : first(key), second(std::move(value)) {}
    Member(Key key, Value value) noexcept : first(std::move(key)), second(std::move(value)) {}

    Key first;
    Value second;

    friend bool operator==(const Member& a, const Member& b) { return a.first == b.first && a.second == b.second; }
};

static_assert(sizeof(Object::Member) == 24);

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
    detail::Block<Value>::release(data_, carved_);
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

// `value` written out now: a written value holding its compact text, or a
// copy of `value` itself when the writer cannot write it (a number that is not
// finite). Either writes the same text as `value`.
Value write_ahead(const Value& value);

// Short description of a value for error texts: "null", "boolean `true`",
// "integer `5`", "floating point `2.5`", "string \"abc\"", "sequence", "map".
std::string describe(const Value& value);

}  // namespace base::json
