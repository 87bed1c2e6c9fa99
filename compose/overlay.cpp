#include "compose/overlay.hpp"

#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/uchar.h>

#include "base/debug_text.hpp"
#include "base/utf8.hpp"
#include "fonts/log.hpp"

namespace velmora_compose::overlay {

namespace {

using velmora_doc::attrs::GrepStyle;
using velmora_doc::attrs::NestedStyle;
namespace until = velmora_doc::attrs::nested_until;

constexpr std::string_view kOverlayLogTarget = "velmora_compose::overlay";

bool overlay_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

bool contains_char(std::string_view chars, char32_t c) {
    for (std::size_t at = 0; at < chars.size();) {
        if (base::utf8::decode(chars, at) == c) return true;
    }
    return false;
}

// Whether the character at [at, next) ends a stretch under a condition; `previous` is
// the character before it within the stretch, when there is one.
bool is_delimiter(const velmora_doc::attrs::NestedUntil& condition, std::string_view text, std::size_t next,
                  std::size_t end, char32_t c, std::optional<char32_t> previous) {
    return std::visit(
        [&](const auto& kind) -> bool {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, until::Sentences>) {
                if (c != U'.' && c != U'!' && c != U'?') return false;
                if (next >= end) return true;
                std::size_t after = next;
                return overlay_space(base::utf8::decode(text, after));
            } else if constexpr (std::is_same_v<K, until::Words>) {
                return overlay_space(c) && previous && !overlay_space(*previous);
            } else if constexpr (std::is_same_v<K, until::Characters>) {
                return c != U'\n';
            } else if constexpr (std::is_same_v<K, until::Letters>) {
                return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
            } else if constexpr (std::is_same_v<K, until::Digits>) {
                const auto type = u_charType(static_cast<UChar32>(c));
                return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
            } else if constexpr (std::is_same_v<K, until::Tab>) {
                return c == U'\t';
            } else if constexpr (std::is_same_v<K, until::ForcedLineBreak>) {
                return c == U'\u2028';
            } else if constexpr (std::is_same_v<K, until::EmSpace>) {
                return c == U'\u2003';
            } else if constexpr (std::is_same_v<K, until::EnSpace>) {
                return c == U'\u2002';
            } else if constexpr (std::is_same_v<K, until::Chars>) {
                return contains_char(kind.chars, c);
            } else {
                return false;  // the drop cap is measured apart
            }
        },
        static_cast<const until::Condition&>(condition));
}

// The end of a nested style's stretch starting at p.
std::size_t nested_end(const NestedStyle& style, std::string_view text, std::size_t p, std::size_t end,
                       std::size_t drop_cap_end) {
    if (std::holds_alternative<until::Dropcap>(style.until)) {
        return style.through ? std::min(end, std::max(drop_cap_end, p)) : p;
    }
    const std::uint32_t count = std::max<std::uint32_t>(style.count, 1);
    std::uint32_t found = 0;
    std::optional<char32_t> previous;
    for (std::size_t at = p; at < end;) {
        const std::size_t from = at;
        const char32_t c = base::utf8::decode(text, at);
        if (is_delimiter(style.until, text, at, end, c, previous) && ++found == count) {
            return style.through ? at : from;
        }
        previous = c;
    }
    return end;
}

// --- GREP patterns ---

struct MatchSteps {
    std::uint64_t used = 0;
    std::uint64_t budget = 0;
};

// Counts the matcher's steps (a callout before every pattern item) and stops it past the budget.
int count_step(pcre2_callout_block*, void* data) {
    auto* steps = static_cast<MatchSteps*>(data);
    return ++steps->used > steps->budget ? PCRE2_ERROR_CALLOUT : 0;
}

struct CompiledPattern {
    pcre2_code* code = nullptr;

    explicit CompiledPattern(pcre2_code* c) : code(c) {}
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;
    ~CompiledPattern() { pcre2_code_free(code); }
};

// This thread's matching context: the limits, the step counter and one match
// block for every pattern (only the whole match is read, and the matcher's
// working memory is kept once per thread rather than once per pattern).
struct MatchSetup {
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    pcre2_compile_context* compile = pcre2_compile_context_create(nullptr);
    MatchSteps steps;
    std::size_t compiled = 0;

    MatchSetup() {
        pcre2_set_match_limit(context, kMatchLimit);
        pcre2_set_depth_limit(context, kDepthLimit);
        pcre2_set_heap_limit(context, kHeapLimitKiB);
        pcre2_set_callout(context, count_step, &steps);
    }
    MatchSetup(const MatchSetup&) = delete;
    MatchSetup& operator=(const MatchSetup&) = delete;
    ~MatchSetup() {
        pcre2_match_data_free(data);
        pcre2_compile_context_free(compile);
        pcre2_match_context_free(context);
    }
};

MatchSetup& match_setup() {
    thread_local MatchSetup setup;
    return setup;
}

struct PatternHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// PATTERNS: this thread's compiled patterns by text; null for a pattern that does not compile.
using PatternCache = std::unordered_map<std::string, std::unique_ptr<CompiledPattern>, PatternHash, std::equal_to<>>;

PatternCache& patterns() {
    thread_local PatternCache PATTERNS;
    return PATTERNS;
}

const CompiledPattern* compiled(std::string_view pattern) {
    PatternCache& cache = patterns();
    if (const auto it = cache.find(pattern); it != cache.end()) return it->second.get();
    MatchSetup& setup = match_setup();
    ++setup.compiled;
    int error = 0;
    PCRE2_SIZE offset = 0;
    // UTF mode keeps matches on character boundaries; \C, which could split a character, is refused.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C | PCRE2_AUTO_CALLOUT, &error, &offset,
                                     setup.compile);
    auto entry = code ? std::make_unique<CompiledPattern>(code) : nullptr;
    return cache.emplace(std::string(pattern), std::move(entry)).first->second.get();
}

bool limit_reached(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
           rc == PCRE2_ERROR_CALLOUT;
}

void log_limit_once(std::string_view pattern) {
    static std::mutex lock;
    static std::set<std::string, std::less<>> logged;
    {
        std::lock_guard guard(lock);
        if (logged.contains(pattern)) return;
        logged.emplace(pattern);
    }
    velmora_fonts::log(velmora_fonts::LogLevel::Warn, kOverlayLogTarget,
                       base::format_message("GREP style pattern {:?} reached a matching limit; it styles no "
                                            "further text in that paragraph",
                                            {pattern}));
}

// The non-empty matches of a pattern in the paragraph text[start, end), in order.
void grep_matches(const GrepStyle& style, std::string_view text, std::size_t start, std::size_t end,
                  std::vector<Overlay>& out) {
    const CompiledPattern* pattern = compiled(style.pattern);
    if (!pattern) return;
    MatchSetup& setup = match_setup();
    const std::string_view subject = text.substr(start, end - start);
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
    setup.steps = {0, kStepBudget + kStepBudgetPerByte * subject.size()};
    PCRE2_SIZE at = 0;
    std::uint32_t options = 0;  // the subject's UTF-8 is checked by the first call only
    while (at <= subject.size()) {
        const int rc = pcre2_match(pattern->code, bytes, subject.size(), at, options, setup.data, setup.context);
        if (rc == PCRE2_ERROR_NOMATCH) return;
        if (rc < 0) {  // a limit, invalid UTF-8 or another failure: nothing more
            if (limit_reached(rc)) log_limit_once(style.pattern);
            return;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(setup.data);
        const PCRE2_SIZE from = ovector[0];
        const PCRE2_SIZE to = ovector[1];
        const bool empty = to <= from;
        if (!empty) out.push_back({start + from, start + to, style.style});
        if (!empty || to > at) {
            at = std::max(to, at);
            options = PCRE2_NO_UTF_CHECK;
            continue;
        }
        // An empty match: look for a non-empty one at the same place, then move on by a character.
        const int again = pcre2_match(pattern->code, bytes, subject.size(), at,
                                      PCRE2_NO_UTF_CHECK | PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED, setup.data,
                                      setup.context);
        if (again >= 0) {
            const PCRE2_SIZE* again_vector = pcre2_get_ovector_pointer(setup.data);
            if (again_vector[1] > again_vector[0] && again_vector[0] >= at) {
                out.push_back({start + again_vector[0], start + again_vector[1], style.style});
                at = again_vector[1];
            } else {
                if (at >= subject.size()) return;
                at = base::utf8::next_boundary(subject, at);
            }
        } else if (again == PCRE2_ERROR_NOMATCH) {
            if (at >= subject.size()) return;
            at = base::utf8::next_boundary(subject, at);
        } else {
            if (limit_reached(again)) log_limit_once(style.pattern);
            return;
        }
        options = PCRE2_NO_UTF_CHECK;
    }
}

}  // namespace

std::vector<Overlay> overlays(std::string_view text, std::size_t start, std::size_t end,
                              std::span<const NestedStyle> nested, std::span<const GrepStyle> grep,
                              std::size_t drop_cap_end) {
    std::vector<Overlay> out;
    end = std::min(end, text.size());
    while (end > start && text[end - 1] == '\n') --end;
    std::size_t p = start;
    for (const NestedStyle& style : nested) {
        if (p >= end) break;
        const std::size_t stop = nested_end(style, text, p, end, drop_cap_end);
        if (stop > p && !style.style.empty()) out.push_back({p, stop, style.style});
        p = std::max(p, stop);
    }
    for (const GrepStyle& style : grep) {
        if (style.style.empty() || style.pattern.empty()) continue;
        grep_matches(style, text, start, end, out);
    }
    return out;
}

std::size_t thread_compile_count() { return match_setup().compiled; }

}  // namespace velmora_compose::overlay
