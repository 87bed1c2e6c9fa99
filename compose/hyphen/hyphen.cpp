/*
 * Turns text into the character positions where a hyphen may go. The text is decoded and cut into
 * runs of letters and apostrophes; each run is folded and looked up by language, and its breaks
 * are shifted back to positions in the whole text. English tries the word list, then the word
 * without a common ending, then the patterns, then a vowel and consonant rule; the first source
 * that answers decides. A second pass finds the word around each position again and drops what the
 * paragraph's settings forbid. Loading ahead and releasing the English data share one lock and one
 * pair of futures.
 */
#include "compose/hyphen/hyphen.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "compose/hyphen/dict.hpp"
#include "compose/hyphen/letters.hpp"
#include "compose/hyphen/patterns.hpp"
#include "doc/attrs/language.hpp"

namespace velmora_compose::hyphen {

namespace {

// A mask is one 64-bit integer and shifting it by 64 or more is undefined, so a longer word gets
// no listed position past 63.
constexpr std::size_t kMaskBits = 64;

// Bits 1 ≤ i < min(length, 64) of a word-list mask, as positions.
std::vector<std::size_t> mask_positions(std::uint64_t mask, std::size_t length) {
    std::vector<std::size_t> positions;
    const std::size_t limit = std::min(length, kMaskBits);
    // Bit 0 would be a break before the first character, so the scan starts at 1. The mask 20
    // (binary 10100) with length 6 gives 2 and 4.
    for (std::size_t i = 1; i < limit; ++i) {
        if ((mask >> i) & 1) {
            positions.push_back(i);
        }
    }
    return positions;
}

// Expects folded characters: capital A to Z are not matched. From U+00AA on, every letter counts
// as a vowel, so é does, and so does ñ.
bool is_rule_vowel(char32_t c) {
    return c == U'a' || c == U'e' || c == U'i' || c == U'o' || c == U'u' || c == U'y' || (c >= 0xAA && is_letter(c));
}

// Consonant pairs that can begin a syllable; rule_split keeps them together.
bool is_onset_pair(char32_t a, char32_t b) {
    static constexpr std::array<std::string_view, 22> kOnsets{"ch", "gh", "ph", "sh", "th", "wh", "bl", "cl",
                                                              "fl", "gl", "kl", "pl", "sl", "br", "cr", "dr",
                                                              "fr", "gr", "kr", "pr", "tr", "sc"};
    static constexpr std::array<std::string_view, 3> kMoreOnsets{"sk", "sp", "st"};
    // Must come before the casts: cut down to a char, U+0163 would pass for 'c' (0x63).
    if (a > 0x7F || b > 0x7F) {
        return false;
    }
    const char pair[2] = {static_cast<char>(a), static_cast<char>(b)};
    const std::string_view text(pair, 2);
    return std::find(kOnsets.begin(), kOnsets.end(), text) != kOnsets.end() ||
           std::find(kMoreOnsets.begin(), kMoreOnsets.end(), text) != kMoreOnsets.end();
}

std::size_t utf8_length(std::u32string_view chars) {
    std::size_t bytes = 0;
    for (const char32_t c : chars) {
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return bytes;
}

// The rule-based vowel and consonant split of an English word of letters.
std::vector<std::size_t> rule_split(std::u32string_view c) {
    const std::size_t n = c.size();
    std::vector<bool> v(n + 1, false);  // one past the end reads as no vowel
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = is_rule_vowel(c[i]);
    }
    std::vector<std::size_t> positions;
    for (std::size_t k = 1; k < n; ++k) {
        bool yes = false;
        // Two vowels in a row are never split.
        if (v[k - 1] && v[k]) {
            yes = false;
        } else if (v[k - 1] && !v[k]) {
            // Vowel, consonant, vowel breaks before the consonant: in "paper" k = 2 gives pa-per.
            if (v[k + 1]) {
                yes = true;
            } else if (k + 2 < n && is_onset_pair(c[k], c[k + 1])) {
                // An onset pair moves whole to the next syllable if a vowel follows it: in "zebra"
                // k = 2 sees "br" and then 'a', giving ze-bra.
                yes = v[k + 2];
            }
        } else if (!v[k - 1] && !v[k] && k >= 2) {
            // Between two consonants after a vowel: "winter" breaks at 3 (win-ter) because "nt" is
            // no onset pair and a vowel follows. At k = 3 in "zebra" the pair "br" fails this
            // test, so the word is not broken a second time.
            if (v[k - 2] && v[k + 1] && !is_onset_pair(c[k - 1], c[k]) && c[k - 1] != c[k]) {
                yes = true;
            } else {
                // A doubled consonant is split after a vowel, as in sum-mit, whatever follows it.
                yes = c[k - 1] == c[k] && v[k - 2];
            }
        }
        if (!yes) {
            continue;
        }
        const bool vowel_before = std::any_of(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), [](bool b) { return b; });
        std::u32string_view after = c.substr(k);
        // A final "ed", "es" or "e" does not count as a syllable. In "baked" k = 2 passes the
        // tests above, but "ked" shrinks to "k", which has no vowel, so the break is dropped.
        if (after.ends_with(U"ed") || after.ends_with(U"es")) {
            after.remove_suffix(2);
        } else if (after.ends_with(U"e")) {
            after.remove_suffix(1);
        }
        const bool vowel_after = std::any_of(after.begin(), after.end(), is_rule_vowel);
        if (vowel_before && vowel_after && utf8_length(after) > 1) {
            positions.push_back(k);
        }
    }
    return positions;
}

}  // namespace

// The member is filled without a lock, so one EnglishData must not be used by two threads at once.
// The reference is good for as long as `list` keeps its pointer.
const dict::Dictionary& EnglishData::words() {
    if (!list) list = dict::Dictionary::en_us();
    return *list;
}

const patterns::Patterns& EnglishData::pattern_set() {
    if (!patterns) patterns = patterns::Patterns::en_us();
    return *patterns;
}

namespace {

// Candidate positions of one folded English word.
std::vector<std::size_t> english_breaks(std::u32string_view word, EnglishData& data) {
    const dict::Dictionary& list = data.words();
    const std::string bytes = encode_chars(word);
    // A listed word is final: even when its mask holds no position, neither the endings nor the
    // patterns are tried.
    if (const auto mask = list.get(bytes)) {
        return mask_positions(*mask, word.size());
    }
    // Tried in this order, and the first stem found on the list wins: "boxes" is looked up as
    // "boxe" before "box". Folding has already made every apostrophe U+0027, so "'s" also matches
    // a curly one.
    static constexpr std::array<std::u32string_view, 5> kEndings{U"'s", U"s", U"es", U"ed", U"d"};
    for (const std::u32string_view ending : kEndings) {
        // The subtraction cannot wrap, as it is reached only when the word ends with the ending.
        // Stems of one character are not looked up.
        if (!word.ends_with(ending) || word.size() - ending.size() < 2) {
            continue;
        }
        const std::u32string_view stem = word.substr(0, word.size() - ending.size());
        if (const auto mask = list.get(encode_chars(stem))) {
            // The stem is a prefix of the word, so its positions hold for the word unchanged. The
            // bound is the stem's length, so no break falls between stem and ending.
            return mask_positions(*mask, stem.size());
        }
    }
    const patterns::Patterns& patterns = data.pattern_set();
    if (!patterns.empty()) {
        // There are no values when some character of the word occurs in no pattern; only then, or
        // with an empty pattern set, does the word go on to the rule below.
        if (const auto values = patterns.values(word)) {
            std::vector<std::size_t> positions;
            for (std::size_t k = 1; k < word.size(); ++k) {
                // Element k belongs to the gap before character k. An odd value allows a break
                // there, an even one forbids it.
                if ((*values)[k] % 2 == 1) {
                    positions.push_back(k);
                }
            }
            return positions;
        }
    }
    // The rule knows only letters, so a word with an inner apostrophe ends here without breaks, as
    // does one of fewer than four characters.
    if (word.size() >= 4 && std::all_of(word.begin(), word.end(), is_letter)) {
        return rule_split(word);
    }
    return {};
}

// Candidate positions of one word (characters of the text, apostrophes trimmed).
void add_word_breaks(std::u32string_view raw, std::size_t start, Lang lang, std::vector<std::size_t>& out,
                     EnglishData& english) {
    if (raw.size() < 2) {
        return;
    }
    std::u32string word(raw);
    for (char32_t& ch : word) {
        // Folding replaces one character by exactly one, which is why a position in the folded
        // word is also a position in the text.
        ch = fold_char(ch);
    }
    std::vector<std::size_t> positions;
    if (lang == Lang::English) {
        // Unlike the pattern hyphenator used for the other languages, the English lookup accepts
        // words with inner apostrophes.
        positions = english_breaks(word, english);
    } else if (word.find(U'\'') == std::u32string::npos) {
        positions = pattern_syllables(lang, word);
    }
    for (const std::size_t k : positions) {
        // Whatever the source, a break at either end of the word or beside an apostrophe is
        // dropped: in "don't" neither 3 nor 4 could pass.
        if (k > 0 && k < word.size() && word[k - 1] != U'\'' && word[k] != U'\'') {
            out.push_back(start + k);
        }
    }
}

bool is_word_char(char32_t c) { return is_letter(c) || is_apostrophe(c); }

// The loads `load_data_ahead` started, if any: the word list's and the patterns'.
struct LoadAhead {
    std::mutex lock;
    std::future<void> running;
    std::future<void> patterns;

    // Call with `lock` held. Waiting on a future without a state is undefined, hence the valid()
    // checks. Since wait() is used and not get(), an exception from a load is not rethrown here
    // but goes with the future.
    void wait() {
        if (running.valid()) running.wait();
        if (patterns.valid()) patterns.wait();
        running = {};
        patterns = {};
    }
};

LoadAhead& load_ahead() {
    // The data's own slots are made first, so that at the process's end this
    // goes (waiting for a load under way) before they do.
    (void)dict::Dictionary::en_us_held();
    (void)patterns::Patterns::en_us_held();
    // Function-local statics are destroyed in reverse order of construction, and destroying a
    // future from std::async blocks until its task ends.
    static LoadAhead ahead;
    return ahead;
}

}  // namespace

void load_data_ahead() {
    LoadAhead& ahead = load_ahead();
    const std::lock_guard guard(ahead.lock);
    // A wait of zero seconds only polls, so the caller is not held up by a running load.
    const auto under_way = [](const std::future<void>& load) {
        return load.valid() && load.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    };
    // Both futures are empty or finished past this line. Assigning over a running std::async
    // future would block until its task ended.
    if (under_way(ahead.running) || under_way(ahead.patterns)) return;
    if (english_data_loaded()) return;
    // Each on a thread of its own: the first paragraphs hyphenated wait for both, and
    // the word list takes about twice as long as the patterns.
    try {
        ahead.running = std::async(std::launch::async, [] { (void)dict::Dictionary::en_us(); });
        ahead.patterns = std::async(std::launch::async, [] { (void)patterns::Patterns::en_us(); });
    } catch (const std::system_error&) {
        // No thread to spare: the first use loads what is not under way, as without this.
    }
}

bool english_data_loaded() { return dict::Dictionary::en_us_held() && patterns::Patterns::en_us_held(); }

void release_loaded_data() {
    {
        // A load under way would hold the data again after the release.
        LoadAhead& ahead = load_ahead();
        const std::lock_guard guard(ahead.lock);
        // The wait happens under the lock, so a `load_data_ahead` on another thread cannot start a
        // load until these have ended.
        ahead.wait();
    }
    dict::Dictionary::release_en_us();
    patterns::Patterns::release_en_us();
    release_pattern_files();
}

std::optional<Lang> Lang::for_language(std::string_view name) {
    if (name.starts_with("English")) {
        return Lang::English;
    }
    const std::optional<std::string_view> tag = velmora_doc::attrs::language_tag(name);
    if (!tag) {
        return std::nullopt;
    }
    const std::string_view subtag = velmora_doc::attrs::language_subtag(*tag);
    if (subtag == "en") {
        return Lang::English;
    }
    if (subtag == "nb" || subtag == "nn" || subtag == "no") {
        return Lang::Norwegian;
    }
    if (subtag == "pt") {
        return Lang::Portuguese;
    }
    if (subtag == "es") {
        return Lang::Spanish;
    }
    return std::nullopt;
}

std::vector<std::size_t> word_breaks_in(std::string_view text, Lang lang) {
    // Lives for this call only, so the slots are visited again on every call. Code that goes
    // through many words should pass its own EnglishData to the other overload.
    EnglishData english;
    return word_breaks_in(text, lang, english);
}

std::vector<std::size_t> word_breaks_in(std::string_view text, Lang lang, EnglishData& english) {
    const std::u32string chars = decode_chars(text);
    std::vector<std::size_t> out;
    std::size_t i = 0;
    while (i < chars.size()) {
        if (!is_word_char(chars[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        // Apostrophes belong to the run, so "don't" is looked up as one word.
        while (end < chars.size() && is_word_char(chars[end])) {
            ++end;
        }
        std::size_t first = i;
        std::size_t last = end;
        // Apostrophes at the ends are quotation marks to the lookup. In "'winter'" the word starts
        // at 1, so a break at 3 within it is reported as 4. A run of nothing but apostrophes
        // becomes empty and yields no breaks.
        while (first < last && is_apostrophe(chars[first])) {
            ++first;
        }
        while (last > first && is_apostrophe(chars[last - 1])) {
            --last;
        }
        add_word_breaks(std::u32string_view(chars).substr(first, last - first), first, lang, out, english);
        i = end;
    }
    return out;
}

std::vector<std::size_t> hyphen_points_in(std::string_view text, const HyphKey& settings, Lang lang) {
    EnglishData english;
    return hyphen_points_in(text, settings, lang, english);
}

std::vector<std::size_t> hyphen_points_in(std::string_view text, const HyphKey& settings, Lang lang,
                                          EnglishData& english) {
    const std::vector<std::size_t> candidates = word_breaks_in(text, lang, english);
    if (candidates.empty()) {
        return {};
    }
    // Decoded the same way as in word_breaks_in, so the candidates index the same characters.
    const std::u32string chars = decode_chars(text);
    // Settings of 0, 1 and 2 all mean two letters, the least that a hyphen can divide.
    const std::size_t min_letters = settings.min_word < 3 ? 2 : settings.min_word;
    // A setting of 0 counts as 1, so at least one letter stays on each side of the hyphen.
    const std::size_t need_before = std::max<std::uint32_t>(settings.after_first, 1);
    const std::size_t need_after = std::max<std::uint32_t>(settings.before_last, 1);
    std::vector<std::size_t> kept;
    for (const std::size_t n : candidates) {
        std::size_t first = n;
        // A candidate lies inside a word, so walking out from it both ways finds the same run that
        // word_breaks_in cut out.
        while (first > 0 && is_word_char(chars[first - 1])) {
            --first;
        }
        std::size_t last = n;
        while (last < chars.size() && is_word_char(chars[last])) {
            ++last;
        }
        while (first < last && is_apostrophe(chars[first])) {
            ++first;
        }
        while (last > first && is_apostrophe(chars[last - 1])) {
            --last;
        }
        std::size_t before = 0;
        std::size_t after = 0;
        for (std::size_t k = first; k < last; ++k) {
            // Only letters count towards the limits: "don't" has four. For "paper" at 2 there are
            // 2 before and 3 after, which the default settings (5, 2, 2) just allow; a
            // `before_last` of 4 would drop it.
            if (is_letter(chars[k])) {
                (k < n ? before : after) += 1;
            }
        }
        if (before + after < min_letters) {
            continue;
        }
        // Only the first character after the trimmed apostrophes is tested; capitals further in do
        // not matter.
        if (!settings.capitalized && first < last && is_capital(chars[first])) {
            continue;
        }
        if (before >= need_before && after >= need_after) {
            kept.push_back(n);
        }
    }
    return kept;
}

}  // namespace velmora_compose::hyphen
