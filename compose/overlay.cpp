/*
 * Works out which byte ranges of one paragraph get extra styling. Nested styles come first, laid
 * end to end from the paragraph's start, each beginning where the last one stopped; then each GREP
 * pattern is searched for over the whole paragraph. Both append to one list, so it runs in order
 * of source rather than position, and a GREP range can overlap a nested one. Compiled patterns are
 * kept per thread and need no lock, while the record of patterns already warned about is shared by
 * all threads behind a mutex.
 */
#include "compose/overlay.hpp"

#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include <unicode/uchar.h>

#include "base/debug_text.hpp"
#include "base/utf8.hpp"
#include "compose/regex.hpp"
#include "fonts/log.hpp"

namespace velmora_compose::overlay {

namespace {

using velmora_doc::attrs::GrepStyle;
using velmora_doc::attrs::NestedStyle;
namespace until = velmora_doc::attrs::nested_until;

constexpr std::string_view kOverlayLogTarget = "velmora_compose::overlay";

bool overlay_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

// Decoding moves `at` past each character, so the loop header has no step of its own. An empty set
// matches nothing.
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
                // The mark counts only at the end of the range or before white space: in "3.5 m.
                // Next" the first dot is passed over and the second ends the sentence. The look
                // ahead uses a copy of the offset.
                if (c != U'.' && c != U'!' && c != U'?') return false;
                if (next >= end) return true;
                std::size_t after = next;
                return overlay_space(base::utf8::decode(text, after));
            } else if constexpr (std::is_same_v<K, until::Words>) {
                // Only the first space after a non-space counts, so a run of spaces ends one word,
                // and spaces at the start of the stretch end none.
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
    // The drop cap's end is held within [p, end]; without `through` the stretch is empty and the
    // next style starts at the same place.
    if (std::holds_alternative<until::Dropcap>(style.until)) {
        return style.through ? std::min(end, std::max(drop_cap_end, p)) : p;
    }
    // A count of 0 is taken as 1.
    const std::uint32_t count = std::max<std::uint32_t>(style.count, 1);
    std::uint32_t found = 0;
    std::optional<char32_t> previous;
    for (std::size_t at = p; at < end;) {
        const std::size_t from = at;
        const char32_t c = base::utf8::decode(text, at);
        // `found` goes up only on a delimiter, and by then `at` is already past it. For two words
        // in "ab cd ef" the second space is at 5, so the result is 6 with `through` and 5 without.
        if (is_delimiter(style.until, text, at, end, c, previous) && ++found == count) {
            return style.through ? at : from;
        }
        previous = c;
    }
    // With fewer delimiters than the count asks for, the stretch takes the rest of the paragraph.
    return end;
}

// --- GREP patterns ---

namespace rx = velmora_compose::regex;

// A compiled GREP style pattern with its matcher (limits, step counter and
// working memory kept from paragraph to paragraph).
struct CompiledPattern {
    // Must stay declared before `matcher`, which is built from this member after the argument has
    // been moved into it.
    rx::Pattern pattern;
    rx::Matcher matcher;

    explicit CompiledPattern(rx::Pattern compiled)
        : pattern(std::move(compiled)),
          matcher(pattern, rx::Limits{.match = kMatchLimit, .depth = kDepthLimit, .heap_kib = kHeapLimitKiB}) {}
};

// Being transparent, together with std::equal_to<>, lets the cache be searched by string_view
// without building a std::string.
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

std::size_t& compiled_count() {
    thread_local std::size_t COMPILED = 0;
    return COMPILED;
}

// A failed compile is stored as null too, so a bad pattern is tried, and counted, once per thread.
// Entries are never removed and sit behind unique_ptr, so the returned pointer outlives a rehash.
CompiledPattern* compiled(std::string_view pattern) {
    PatternCache& cache = patterns();
    if (const auto it = cache.find(pattern); it != cache.end()) return it->second.get();
    ++compiled_count();
    auto code = rx::Pattern::compile(pattern, rx::Options{.count_steps = true});
    auto entry = code ? std::make_unique<CompiledPattern>(std::move(*code)) : nullptr;
    return cache.emplace(std::string(pattern), std::move(entry)).first->second.get();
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
    CompiledPattern* pattern = compiled(style.pattern);
    if (!pattern) return;
    rx::Matcher& matcher = pattern->matcher;
    // The pattern sees the paragraph alone, and its offsets count from the paragraph's start,
    // which is why `start` is added to each range.
    const std::string_view subject = text.substr(start, end - start);
    matcher.set_subject(subject);
    // Set once per paragraph rather than before each find, and larger for longer text.
    matcher.reset_steps(kStepBudget + kStepBudgetPerByte * subject.size());
    // A limit, invalid UTF-8 or another failure: nothing more.
    auto stop = [&](const rx::RegexError& error) {
        // Ranges found before the failure stay in `out`; only a limit is logged.
        if (error.limit()) log_limit_once(style.pattern);
    };
    std::size_t at = 0;
    // Reaching the size itself is allowed, since a pattern can still match emptily at the very
    // end.
    while (at <= subject.size()) {
        auto found = matcher.find(at);
        if (!found) return stop(found.error());
        if (!*found) return;
        const auto [from, to] = *matcher.group(0);
        const bool empty = to <= from;
        if (!empty) out.push_back({start + from, start + to, style.style});
        // An empty match further on only moves `at` there; the next round finds it again at `at`
        // and goes on to the retry below. With x* on "abxx", offsets 0 and 1 give only empty
        // matches, then [2, 4) is added, and the empty match at 4 ends the search.
        if (!empty || to > at) {
            at = std::max(to, at);
            continue;
        }
        // An empty match: look for a non-empty one at the same place, then move on by a character.
        auto again = matcher.find(at, {.not_empty_at_start = true, .anchored = true});
        if (!again) return stop(again.error());
        const auto bounds = *again ? matcher.group(0) : std::nullopt;
        if (bounds && bounds->second > bounds->first && bounds->first >= at) {
            out.push_back({start + bounds->first, start + bounds->second, style.style});
            at = bounds->second;
        } else {
            if (at >= subject.size()) return;
            // Steps over a whole character, so that the next search does not begin inside a UTF-8
            // sequence.
            at = base::utf8::next_boundary(subject, at);
        }
    }
}

}  // namespace

std::vector<Overlay> overlays(std::string_view text, std::size_t start, std::size_t end,
                              std::span<const NestedStyle> nested, std::span<const GrepStyle> grep,
                              std::size_t drop_cap_end) {
    std::vector<Overlay> out;
    // Clamped before the loop below reads text[end - 1].
    end = std::min(end, text.size());
    while (end > start && text[end - 1] == '\n') --end;
    std::size_t p = start;
    for (const NestedStyle& style : nested) {
        if (p >= end) break;
        const std::size_t stop = nested_end(style, text, p, end, drop_cap_end);
        // A style with nothing to apply adds no range but still uses up its stretch, so it can
        // serve to skip text before the next one.
        if (stop > p && !style.style.empty()) out.push_back({p, stop, style.style});
        p = std::max(p, stop);
    }
    for (const GrepStyle& style : grep) {
        // Checked first, so a pattern that could style nothing is not compiled.
        if (style.style.empty() || style.pattern.empty()) continue;
        grep_matches(style, text, start, end, out);
    }
    return out;
}

// Covers the calling thread only; lookups answered from the cache do not raise it.
std::size_t thread_compile_count() { return compiled_count(); }

}  // namespace velmora_compose::overlay
