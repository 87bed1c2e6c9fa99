// The error of a file operation: the system's error number (or the one that
// best names our own refusal: EINVAL for invalid input, EACCES for a refused
// access) and the display text.
#pragma once

#include <string>
#include <utility>

namespace base {

struct IoError {
    int code = 0;
    std::string message;
    // The text names the path itself ("{path}: not a file path"), so callers
    // that name the path add nothing (text_for).
    bool names_path = false;

    // The system's own text for an error number ("No such file or directory").
    static IoError system(int code);
    static IoError with_text(int code, std::string text) { return IoError{code, std::move(text)}; }
    static IoError naming_path(int code, std::string text) { return IoError{code, std::move(text), true}; }

    [[nodiscard]] const std::string& text() const { return message; }
    // "{path}: {text}", or the text alone when it names the path already.
    [[nodiscard]] std::string text_for(const std::string& path) const {
        return names_path ? message : path + ": " + message;
    }
    friend bool operator==(const IoError&, const IoError&) = default;
};

}  // namespace base
