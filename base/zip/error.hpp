// The error of the zip reader and writer: a kind the callers map onto their own
// messages, with the details each kind needs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace base::zip {

enum class ErrorKind : std::uint8_t {
    Io,              // reading the source or writing the sink failed: "i/o error"
    Write,           // writing an entry's data into the sink failed: the system's own text
    Invalid,         // the archive or entry is damaged: "invalid Zip archive: {}"
    Unsupported,     // the archive or entry uses what we do not read or write: "unsupported Zip archive: {}"
    NotFound,        // no entry of that name: "specified file not found in archive"
    TooManyEntries,  // the directory lists more entries than the caller allows
    TooLarge,        // an entry is larger than the caller's limit or what is left of its budget
};

struct Error {
    ErrorKind kind = ErrorKind::Invalid;
    // Invalid and Unsupported: the reason; Io and Write: the system's text; TooLarge: the entry name.
    std::string detail;
    // TooManyEntries: the number the archive lists.
    std::uint64_t count = 0;
    // TooManyEntries: the most entries allowed; TooLarge: the entry's own limit (never what was
    // left of the budget).
    std::uint64_t limit = 0;
    // TooLarge: the whole budget the entry was read under, 0 when it had none.
    std::uint64_t budget = 0;

    static Error io(std::string system_text) { return {ErrorKind::Io, std::move(system_text)}; }
    static Error write(std::string system_text) { return {ErrorKind::Write, std::move(system_text)}; }
    static Error invalid(std::string reason) { return {ErrorKind::Invalid, std::move(reason)}; }
    static Error unsupported(std::string reason) { return {ErrorKind::Unsupported, std::move(reason)}; }
    static Error not_found() { return {ErrorKind::NotFound, {}}; }
    static Error too_many_entries(std::uint64_t count, std::uint64_t most) {
        return {ErrorKind::TooManyEntries, {}, count, most};
    }
    static Error too_large(std::string entry, std::uint64_t limit, std::uint64_t budget) {
        return {ErrorKind::TooLarge, std::move(entry), 0, limit, budget};
    }

    // The display text: "i/o error", the system's text of a failed entry write,
    // "invalid Zip archive: {}", "unsupported Zip archive: {}", "specified file not found in
    // archive", "{} entries (at most {})", "{} is larger than the {}-byte limit" (with
    // " (or the archive is larger than {} bytes)" under a budget).
    [[nodiscard]] std::string text() const;

    friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace base::zip
