/*
 * Wraps PCRE2: a pattern is compiled once, then run by a matcher that holds its limits, step count
 * and match data. The order of calls is compile, construct the matcher, set_subject, find, then
 * group, which reads the bounds the latest find left in the match data. Compile options decide
 * what a matcher can do later: it counts steps and bounds match starts only if the pattern was
 * compiled for that. Failures come back as values, a compile error as text and a match error as a
 * RegexError.
 */
#include "compose/regex.hpp"

// Must come before pcre2.h, which uses it to choose the 8-bit functions; with 8-bit units, PCRE2's
// offsets are byte offsets.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace velmora_compose::regex {

namespace {

pcre2_code* as_code(const void* code) { return static_cast<pcre2_code*>(const_cast<void*>(code)); }

// Counts the matcher's steps (a callout before every pattern item) and stops it past the budget.
int regex_count_step(pcre2_callout_block*, void* data) {
    // `data` is the address of the matcher's own steps_, handed over in its constructor, so a
    // matcher must stay where it was built.
    auto* steps = static_cast<Matcher::Steps*>(data);
    // With a budget of 3 the fourth step stops the match. A negative result ends the whole call
    // with that code, while a positive one would only make the matcher backtrack and go on.
    return ++steps->used > steps->budget ? PCRE2_ERROR_CALLOUT : 0;
}

}  // namespace

RegexError RegexError::budget() { return RegexError(PCRE2_ERROR_CALLOUT); }

std::string RegexError::text() const {
    // PCRE2 leaves this code to callouts, and the callout here uses it for the budget alone.
    if (code_ == PCRE2_ERROR_CALLOUT) return "step budget exceeded";
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code_, buffer, sizeof buffer);
    if (n < 0) return "error " + std::to_string(code_);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

// Running out of memory counts as a limit too, so callers handle it like the configured ones.
bool RegexError::limit() const {
    return code_ == PCRE2_ERROR_MATCHLIMIT || code_ == PCRE2_ERROR_DEPTHLIMIT || code_ == PCRE2_ERROR_HEAPLIMIT ||
           code_ == PCRE2_ERROR_CALLOUT || code_ == PCRE2_ERROR_JIT_STACKLIMIT || code_ == PCRE2_ERROR_NOMEMORY;
}

bool RegexError::partial() const { return code_ == PCRE2_ERROR_PARTIAL; }

void CodeDeleter::operator()(void* code) const { pcre2_code_free(static_cast<pcre2_code*>(code)); }

std::expected<Pattern, std::string> Pattern::compile(std::string_view text, const Options& options) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    // UTF mode keeps matches on character boundaries; \C, which could split a character, is refused.
    std::uint32_t flags = PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C;
    if (options.caseless) flags |= PCRE2_CASELESS;
    if (options.multiline) flags |= PCRE2_MULTILINE;
    if (options.unicode_classes) flags |= PCRE2_UCP;
    if (options.count_steps) flags |= PCRE2_AUTO_CALLOUT;
    if (options.bounded_starts) flags |= PCRE2_USE_OFFSET_LIMIT;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), flags, &error, &offset, context);
    pcre2_compile_context_free(context);
    // Compile errors are positive codes and match errors negative, so one message lookup serves
    // both.
    if (!code) return std::unexpected(RegexError(error).text());
    // Machine code is only a speed-up: a pattern it cannot take runs in the interpreter.
    if (options.jit) (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    Pattern pattern;
    pattern.code_.reset(code);
    pattern.counts_steps_ = options.count_steps;
    pattern.bounds_starts_ = options.bounded_starts;
    return pattern;
}

std::uint32_t Pattern::capture_count() const {
    std::uint32_t count = 0;
    pcre2_pattern_info(as_code(code()), PCRE2_INFO_CAPTURECOUNT, &count);
    return count;
}

std::uint32_t Pattern::max_lookbehind() const {
    std::uint32_t chars = 0;
    pcre2_pattern_info(as_code(code()), PCRE2_INFO_MAXLOOKBEHIND, &chars);
    return chars;
}

std::optional<std::uint32_t> Pattern::group_number(std::string_view name) const {
    // The engine reads the name up to a zero byte, so "ab\0c" would otherwise find the group "ab".
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string terminated(name);
    const int n = pcre2_substring_number_from_name(as_code(code()), reinterpret_cast<PCRE2_SPTR>(terminated.c_str()));
    if (n < 0) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

Matcher::Matcher(const Pattern& pattern, const Limits& limits)
    : code_(pattern.code()), bounds_starts_(pattern.bounds_starts()) {
    auto* context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, limits.match);
    pcre2_set_depth_limit(context, limits.depth);
    pcre2_set_heap_limit(context, limits.heap_kib);
    steps_.budget = limits.steps;
    // Without a callout function set, the automatic callouts in a pattern do nothing.
    if (pattern.counts_steps()) pcre2_set_callout(context, regex_count_step, &steps_);
    context_ = context;
    // Sized from the pattern, so every group's bounds fit.
    data_ = pcre2_match_data_create_from_pattern(as_code(pattern.code()), nullptr);
}

Matcher::~Matcher() {
    pcre2_match_data_free(static_cast<pcre2_match_data*>(data_));
    pcre2_match_context_free(static_cast<pcre2_match_context*>(context_));
}

void Matcher::set_subject(std::string_view subject) {
    subject_ = subject;
    checked_ = false;
}

std::expected<bool, RegexError> Matcher::find(std::size_t from, MatchFlags flags) {
    // An offset equal to the size is allowed, since an empty match can stand at the very end.
    if (from > subject_.size()) return false;
    std::uint32_t options = 0;
    // Checking the whole text again on every call would make a loop of finds quadratic. PCRE2 then
    // no longer checks `from` either, so it must lie on a character boundary.
    if (checked_) options |= PCRE2_NO_UTF_CHECK;
    if (flags.not_empty_at_start) options |= PCRE2_NOTEMPTY_ATSTART;
    if (flags.anchored) options |= PCRE2_ANCHORED;
    // The machine code is built for complete matches only, so these calls run in the interpreter.
    if (flags.more_follows) options |= PCRE2_PARTIAL_HARD;
    if (flags.not_line_start) options |= PCRE2_NOTBOL;
    auto* context = static_cast<pcre2_match_context*>(context_);
    if (bounds_starts_) {
        // Set on every call, because the context would keep the bound of the call before. PCRE2
        // refuses a bound on a pattern compiled without the flag, hence the test above.
        pcre2_set_offset_limit(context, flags.last_start >= subject_.size() ? PCRE2_UNSET : flags.last_start);
    }
    const int rc = pcre2_match(as_code(code_), reinterpret_cast<PCRE2_SPTR>(subject_.data()),
                               subject_.size(), from, options, static_cast<pcre2_match_data*>(data_), context);
    // Past the first call the UTF-8 is known good (a bad subject fails every call alike).
    if (rc >= 0 || rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL) checked_ = true;
    // "No match" is a negative code as well, so it must be taken out before the error test.
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) return std::unexpected(RegexError(rc));
    return true;
}

std::optional<std::pair<std::size_t, std::size_t>> Matcher::group(std::uint32_t n) const {
    auto* data = static_cast<pcre2_match_data*>(data_);
    if (n >= pcre2_get_ovector_count(data)) return std::nullopt;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    // For `(a)|(b)` on "b", group 1 is unset and group 2 is 0 to 1.
    if (ovector[2 * n] == PCRE2_UNSET || ovector[2 * n + 1] == PCRE2_UNSET) return std::nullopt;
    return std::pair<std::size_t, std::size_t>(ovector[2 * n], ovector[2 * n + 1]);
}

}  // namespace velmora_compose::regex
