// The JSON value tree shared by the whole system: command parameters and results,
// control-port messages, preferences and the native file all pass through it.
//
// Objects keep their keys in ascending byte order with one value per key. Numbers
// keep the kind the text wrote them in: a non-negative integer is an unsigned
// 64-bit number, a negative integer a signed one, anything with a fraction or an
// exponent (or out of the 64-bit ranges) a 64-bit float.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace base::json {

class Value;

using Array = std::vector<Value>;

// A JSON object: members sorted by the bytes of their keys, one value per key.
class Object {
public:
    using Member = std::pair<std::string, Value>;
    using const_iterator = std::vector<Member>::const_iterator;
    using iterator = std::vector<Member>::iterator;

    // The special members are defined where Value is complete.
    Object();
    Object(const Object&);
    Object(Object&&) noexcept;
    Object& operator=(const Object&);
    Object& operator=(Object&&) noexcept;
    ~Object();
    Object(std::initializer_list<Member> members);

    // Builds an object from members in any order; of repeated keys the last one wins.
    static Object from_members(std::vector<Member> members);

    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const;

    [[nodiscard]] const Value* find(std::string_view key) const;
    [[nodiscard]] Value* find(std::string_view key);
    [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Sets the value of a key, replacing an earlier one; returns the stored value.
    Value& insert_or_assign(std::string key, Value value);
    Value& operator[](std::string_view key);  // inserts null when missing
    bool erase(std::string_view key);

    const_iterator begin() const;
    const_iterator end() const;
    iterator begin();
    iterator end();

    friend bool operator==(const Object&, const Object&);

private:
    std::vector<Member> members_;
};

enum class Kind : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    // Integers; non-negative signed ones are kept as unsigned, as the parser would.
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    Value(I v) {
        if constexpr (std::is_signed_v<I>) {
            if (v < 0) {
                data_ = static_cast<std::int64_t>(v);
                return;
            }
        }
        data_ = static_cast<std::uint64_t>(v);
    }
    Value(double v) : data_(v) {}
    // A 32-bit float becomes the 64-bit float of equal value.
    Value(float v) : data_(static_cast<double>(v)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(Array a) : data_(std::move(a)) {}
    Value(Object o) : data_(std::move(o)) {}

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(data_.index()); }
    [[nodiscard]] bool is_null() const { return kind() == Kind::Null; }
    [[nodiscard]] bool is_bool() const { return kind() == Kind::Bool; }
    [[nodiscard]] bool is_number() const;
    [[nodiscard]] bool is_integer() const { return kind() == Kind::U64 || kind() == Kind::I64; }
    [[nodiscard]] bool is_string() const { return kind() == Kind::String; }
    [[nodiscard]] bool is_array() const { return kind() == Kind::Array; }
    [[nodiscard]] bool is_object() const { return kind() == Kind::Object; }

    // Typed access; the caller checks the kind first.
    [[nodiscard]] bool as_bool() const { return std::get<bool>(data_); }
    [[nodiscard]] std::uint64_t as_u64() const { return std::get<std::uint64_t>(data_); }
    [[nodiscard]] std::int64_t as_i64() const { return std::get<std::int64_t>(data_); }
    [[nodiscard]] double as_f64_exact() const { return std::get<double>(data_); }
    [[nodiscard]] const std::string& as_string() const { return std::get<std::string>(data_); }
    [[nodiscard]] const Array& as_array() const { return std::get<Array>(data_); }
    [[nodiscard]] Array& as_array() { return std::get<Array>(data_); }
    [[nodiscard]] const Object& as_object() const { return std::get<Object>(data_); }
    [[nodiscard]] Object& as_object() { return std::get<Object>(data_); }

    // Any number as a 64-bit float (integers convert with rounding).
    [[nodiscard]] double as_f64() const;

    // Optional access: null when the kind differs.
    [[nodiscard]] const std::string* if_string() const { return std::get_if<std::string>(&data_); }
    [[nodiscard]] const Array* if_array() const { return std::get_if<Array>(&data_); }
    [[nodiscard]] const Object* if_object() const { return std::get_if<Object>(&data_); }
    [[nodiscard]] Object* if_object() { return std::get_if<Object>(&data_); }

    // Member of an object, or null when this is no object or the key is missing.
    [[nodiscard]] const Value* find(std::string_view key) const;

    friend bool operator==(const Value&, const Value&);

private:
    std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>
        data_;
};

inline std::size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline Object::const_iterator Object::begin() const { return members_.begin(); }
inline Object::const_iterator Object::end() const { return members_.end(); }
inline Object::iterator Object::begin() { return members_.begin(); }
inline Object::iterator Object::end() { return members_.end(); }

// Short description of a value for error texts: "null", "boolean `true`",
// "integer `5`", "floating point `2.5`", "string \"abc\"", "sequence", "map".
std::string describe(const Value& value);

}  // namespace base::json
