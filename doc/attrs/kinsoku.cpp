/*
 * Builds a kinsoku set by value from a reference to one of the built-in names. The reference loses
 * its prefixes, the rest is looked up exactly in a small table, and the row's flag decides whether
 * the stricter characters join the base ones. The character texts are shared by all rows, so sets
 * differ only in their name and in that addition.
 */
#include "doc/attrs/kinsoku_sets.hpp"

#include <array>

namespace velmora_doc::cjk {

namespace {

// Characters that may not begin a line, in both sets.
constexpr std::string_view kBaseNoStart =
    "\u3001\u3002\uFF0C\uFF0E\u30FB\uFF1A\uFF1B\uFF1F\uFF01\uFF09\u300D\u300F\u3011\u3015\u3009\u300B\uFF5D\uFF3D"
    "\u3019\u3017\u2019\u201D!),.:;?]}";
// Further characters that may not begin a line in the hard set: the prolonged
// sound mark, small kana and iteration marks.
constexpr std::string_view kHardExtra =
    "\u30FC\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3"
    "\u30E5\u30E7\u30EE\u30F5\u30F6\u3005\u303B\u309D\u309E\u30FD\u30FE";
constexpr std::string_view kNoEnd =
    "\uFF08\u300C\u300E\u3010\u3014\u3008\u300A\uFF5B\uFF3B\u3018\u3016\u2018\u201C([{";
constexpr std::string_view kHanging = "\u3001\u3002\uFF0C\uFF0E,.";

struct Builtin {
    std::string_view name;
    bool hard;
};

// Each set is listed under two names. Rows marked false all get the same characters, whatever
// their language.
constexpr std::array<Builtin, 10> kBuiltins{{
    {"HardKinsoku", true},
    {"kHardKinsokuName", true},
    {"SoftKinsoku", false},
    {"kSoftKinsokuName", false},
    {"KoreanKinsoku", false},
    {"kKoreanKinsokuName", false},
    {"SimplifiedChineseKinsoku", false},
    {"kSimpChineseKinsokuName", false},
    {"TraditionalChineseKinsoku", false},
    {"kTradChineseKinsokuName", false},
}};

// The prefix must not be empty: the loop would then never shorten the text and never end.
std::string_view strip_all(std::string_view s, std::string_view prefix) {
    while (s.starts_with(prefix)) s.remove_prefix(prefix.size());
    return s;
}

}  // namespace

std::optional<Kinsoku> named_kinsoku(std::string_view reference) {
    // The order matters: "KinsokuTable/$ID/SoftKinsoku" becomes "SoftKinsoku", but with the two
    // prefixes swapped the table prefix would remain and nothing would match.
    const std::string_view name = strip_all(strip_all(reference, "KinsokuTable/"), "$ID/");
    for (const Builtin& builtin : kBuiltins) {
        if (builtin.name != name) continue;
        Kinsoku set;
        // The name is kept as it was matched, so the two names of one set give values that compare
        // unequal. The inseparable text stays empty.
        set.name = std::string(name);
        set.no_start = std::string(kBaseNoStart);
        if (builtin.hard) set.no_start += kHardExtra;
        set.no_end = std::string(kNoEnd);
        set.hanging = std::string(kHanging);
        return set;
    }
    return std::nullopt;
}

}  // namespace velmora_doc::cjk
