// The error of JSON parsing, record reading and record writing: a display text.
#pragma once

#include <string>
#include <utility>

#include "base/error.hpp"

namespace base::json {

struct Error {
    std::string message;

    Error() = default;
    explicit Error(std::string text) : message(std::move(text)) {}

    [[nodiscard]] const std::string& text() const { return message; }
    friend bool operator==(const Error&, const Error&) = default;
};
static_assert(base::DisplayError<Error>);

}  // namespace base::json
