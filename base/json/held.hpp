// A value carried by a type whose header names values but should not need the
// value tree (value.hpp) of everyone who includes it: the value sits behind a
// shared pointer, so the carrier is declared with the names of fwd.hpp alone.
//
// Copies share the value, which nobody changes through a `Held`; an empty one
// reads as null. Making one from a value and reading it need value.hpp where
// that is done, and only there.
#pragma once

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/json/fwd.hpp"

namespace base::json {

class Held {
public:
    Held() noexcept = default;
    // From a value or from anything a value is made of (an object, an array,
    // a number, a string ...).
    template <class V, class T = Value>
        requires(!std::same_as<std::remove_cvref_t<V>, Held> && std::constructible_from<T, V>)
    Held(V&& v) : value_(std::make_shared<const T>(std::forward<V>(v))) {}

    [[nodiscard]] const Value& get() const noexcept { return value_ ? *value_ : null_value(); }
    [[nodiscard]] const Value& operator*() const noexcept { return get(); }
    [[nodiscard]] const Value* operator->() const noexcept { return &get(); }
    // Where a value is asked for, a held one will do.
    operator const Value&() const noexcept { return get(); }

private:
    [[nodiscard]] static const Value& null_value() noexcept;
    std::shared_ptr<const Value> value_;
};

}  // namespace base::json
