// Regular expressions over UTF-8 text (PCRE2), always run under limits.
//
// Patterns come from documents, users, scripts and the control port, so no
// match may run unbounded: every call has a match limit (backtracking steps
// from one call), a depth limit and a heap limit, and a Matcher may also count
// the matcher's steps over all its calls against one budget (a callout before
// every pattern item). Reaching any of them fails the call with an error whose
// `limit()` is true. Offsets are byte offsets into the subject.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora_compose::regex {

struct Options {
    bool caseless = false;
    // "^" and "$" at every line (lines end at U+000A only).
    bool multiline = false;
    // Unicode properties for \w, \d, \s, \b and the POSIX classes (else ASCII only).
    bool unicode_classes = false;
    // Compiled with a callout before every item, so that a Matcher can count steps.
    bool count_steps = false;
    // Compiled to machine code as well, when the platform allows it.
    bool jit = false;
    // Compiled so that a call may bound where its match starts (MatchFlags::last_start).
    bool bounded_starts = false;
};

struct Limits {
    std::uint32_t match = 200'000;    // backtracking steps from one call
    std::uint32_t depth = 100'000;    // nested backtracking points
    std::uint32_t heap_kib = 65'536;  // backtracking memory
    // Steps over every call of one Matcher (patterns compiled with `count_steps`).
    std::uint64_t steps = UINT64_MAX;
};

// A failed compile or match: the engine's own description in `text()`.
class RegexError {
public:
    explicit RegexError(int code) : code_(code) {}
    // The error of a search stopped by its caller's own bound over many calls
    // (as a Matcher's step budget stops it).
    [[nodiscard]] static RegexError budget();
    [[nodiscard]] std::string text() const;
    // A match, depth, heap, step or machine-stack limit was reached.
    [[nodiscard]] bool limit() const;
    // The match needs text beyond the subject's end (MatchFlags::more_follows).
    [[nodiscard]] bool partial() const;
    [[nodiscard]] int code() const { return code_; }

private:
    int code_;
};

struct CodeDeleter {
    void operator()(void* code) const;
};

class Pattern {
public:
    // The compiled pattern (UTF mode, \C refused, newline LF), or the
    // engine's message for a pattern that does not compile.
    [[nodiscard]] static std::expected<Pattern, std::string> compile(std::string_view text, const Options& options);

    [[nodiscard]] std::uint32_t capture_count() const;
    // The number of the group with that name, or none.
    [[nodiscard]] std::optional<std::uint32_t> group_number(std::string_view name) const;
    // The characters the longest lookbehind (\b included) looks back.
    [[nodiscard]] std::uint32_t max_lookbehind() const;
    [[nodiscard]] bool counts_steps() const { return counts_steps_; }
    [[nodiscard]] bool bounds_starts() const { return bounds_starts_; }
    [[nodiscard]] const void* code() const { return code_.get(); }

private:
    std::unique_ptr<void, CodeDeleter> code_;
    bool counts_steps_ = false;
    bool bounds_starts_ = false;
};

struct MatchFlags {
    // An empty match at the start offset does not count.
    bool not_empty_at_start = false;
    // The match must start at the start offset.
    bool anchored = false;
    // The subject goes on past its end: a match that reaches the end, or
    // could be longer with more text, fails with an error whose `partial()` holds.
    bool more_follows = false;
    // The subject does not begin a line: "^" does not match at its start.
    bool not_line_start = false;
    // The match must start at or before this offset (patterns compiled with
    // `bounded_starts`; ignored by others), so that one call tries only so
    // many starting points.
    std::size_t last_start = SIZE_MAX;
};

// One pattern's matching state: the limits, the step count and the match
// data (with the matcher's working memory, kept from call to call). The
// pattern must outlive it. Not shared between threads.
class Matcher {
public:
    Matcher(const Pattern& pattern, const Limits& limits);
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;
    ~Matcher();

    // The subject of the following calls; its UTF-8 is checked by the first
    // call only.
    void set_subject(std::string_view subject);
    // Whether there is a match starting at or after `from`; the text before
    // `from` is seen by lookbehinds, "\b" and "^".
    [[nodiscard]] std::expected<bool, RegexError> find(std::size_t from, MatchFlags flags = {});
    // The bounds of a group of the last match (0 for the whole match); none
    // for a group that took no part or does not exist.
    [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> group(std::uint32_t n) const;
    [[nodiscard]] std::uint64_t steps_used() const { return steps_.used; }
    // Starts a new count of steps against `budget`.
    void reset_steps(std::uint64_t budget) { steps_ = {0, budget}; }

    struct Steps {
        std::uint64_t used = 0;
        std::uint64_t budget = 0;
    };

private:
    const void* code_;
    bool bounds_starts_ = false;
    void* context_ = nullptr;
    void* data_ = nullptr;
    Steps steps_;
    std::string_view subject_;
    bool checked_ = false;
};

}  // namespace velmora_compose::regex
