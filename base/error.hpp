// The one vocabulary of errors. Failures are values (std::expected<T, E>), and
// every error type E in the system gives the text the user sees, its display
// text, as `text()`; generic code (logging, command replies, test helpers)
// relies on that through DisplayError. A type may carry more (a kind, the
// offending input) under other names.
#pragma once

#include <concepts>
#include <string>

namespace base {

template <class E>
concept DisplayError = requires(const E& e) {
    { e.text() } -> std::convertible_to<std::string>;
};

}  // namespace base
