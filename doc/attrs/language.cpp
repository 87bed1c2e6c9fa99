/*
 * Turns a language name or tag-like text into a BCP 47 tag. The input is trimmed, lower-cased
 * through ICU and cut into words; those words are then tried as Chinese, as a tag shape, as a full
 * name and finally by their first word, and the first step that applies decides. Tags from the
 * tables are literals, while tags built from the input go into a bounded process-wide store, so
 * both kinds of view stay valid. The store's lock guards the only shared mutable state.
 */
#include "doc/attrs/language.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "base/utf8.hpp"

namespace velmora_doc::attrs {

namespace {

// Both views refer to literals, so a tag taken from a row can be returned without being copied.
struct NameTag {
    std::string_view name;
    std::string_view tag;
};

// Whole normalised names: words joined by single spaces.
constexpr std::array<NameTag, 13> kFullNames{{
    {"english uk", "en-GB"},
    {"english usa", "en-US"},
    {"english canadian", "en-CA"},
    {"german swiss", "de-CH"},
    {"german swiss 2006 reform", "de-CH"},
    {"french swiss", "fr-CH"},
    {"french canadian", "fr-CA"},
    {"italian swiss", "it-CH"},
    {"spanish castilian", "es-ES"},
    {"portuguese brazilian", "pt-BR"},
    {"norwegian bokmal", "nb"},
    {"norwegian bokm\u00e5l", "nb"},
    {"norwegian nynorsk", "nn"},
}};

// First words of names.
constexpr std::array<NameTag, 34> kLanguageWords{{
    {"arabic", "ar"},     {"bulgarian", "bg"},  {"catalan", "ca"},    {"croatian", "hr"},  {"czech", "cs"},
    {"danish", "da"},     {"dutch", "nl"},      {"english", "en"},    {"farsi", "fa"},     {"finnish", "fi"},
    {"french", "fr"},     {"georgian", "ka"},   {"german", "de"},     {"greek", "el"},     {"hebrew", "he"},
    {"hungarian", "hu"},  {"italian", "it"},    {"japanese", "ja"},   {"korean", "ko"},    {"lithuanian", "lt"},
    {"macedonian", "mk"}, {"norwegian", "no"},  {"persian", "fa"},    {"polish", "pl"},    {"portuguese", "pt"},
    {"romanian", "ro"},   {"russian", "ru"},    {"serbian", "sr"},    {"slovak", "sk"},    {"spanish", "es"},
    {"swedish", "sv"},    {"turkish", "tr"},    {"ukrainian", "uk"},  {"urdu", "ur"},
}};

// The code points with the Unicode White_Space property, no-break spaces included.
constexpr bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim(std::string_view text) {
    // Starting at the size means "no visible character seen yet", since no character can begin
    // there. For " en " begin ends as 1 and end as 3; a text of spaces alone leaves begin above
    // end and gives an empty view.
    std::size_t begin = text.size();
    std::size_t end = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t at = offset;
        if (!is_unicode_space(base::utf8::decode(text, offset))) {
            if (begin == text.size()) begin = at;
            end = offset;
        }
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

// The text as UTF-16, for ICU; a malformed sequence becomes U+FFFD.
std::u16string utf16_of(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const char32_t c = base::utf8::decode(text, offset);
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    return out;
}

// Full Unicode lower-casing with the root locale's rules (no Turkish or
// Lithuanian tailoring): U+0130 gives "i" and U+0307, a final capital sigma
// gives U+03C2. Absent only for a text too long for ICU.
std::optional<std::u16string> lower_case(const std::u16string& text) {
    constexpr auto kMaxLength = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    // ICU takes its lengths as signed 32-bit numbers, so the size must be checked before the casts
    // below.
    if (text.size() > kMaxLength) return std::nullopt;
    const auto length = static_cast<std::int32_t>(text.size());
    std::u16string out(text.size(), u'\0');
    // Lower-casing rarely lengthens a text; the second round has the exact size.
    for (int round = 0; round < 2; ++round) {
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t needed = u_strToLower(out.data(), static_cast<std::int32_t>(out.size()), text.data(),
                                                 length, "", &status);
        // On overflow ICU reports the length it needs, and the buffer is refilled at that size for
        // the second round. A result that fills the buffer exactly, with no room for a terminator,
        // is only a warning and passes as success.
        if (status == U_BUFFER_OVERFLOW_ERROR && needed > 0) {
            out.assign(static_cast<std::size_t>(needed), u'\0');
            continue;
        }
        if (U_FAILURE(status) || needed < 0) return std::nullopt;
        out.resize(static_cast<std::size_t>(needed));
        return out;
    }
    return std::nullopt;
}

// Lower-cased words: maximal runs of letters and digits (general categories L
// and Nd), so "å" and "é" belong to words.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    const std::optional<std::u16string> lower = lower_case(utf16_of(text));
    if (!lower) return words;
    bool in_word = false;
    std::size_t i = 0;
    while (i < lower->size()) {
        char32_t c = (*lower)[i++];
        // Joins a surrogate pair into one code point, so letters outside the BMP are classified
        // whole. A lone surrogate is left as it is and doesn't count as a letter.
        if (U16_IS_LEAD(c) && i < lower->size() && U16_IS_TRAIL((*lower)[i]))
            c = static_cast<char32_t>(U16_GET_SUPPLEMENTARY(c, (*lower)[i++]));
        if (!u_isalnum(static_cast<UChar32>(c))) {
            in_word = false;
            continue;
        }
        // A word is opened only at its first letter or digit, so runs of punctuation create no
        // empty words: "German: Swiss 2006 Reform" gives "german", "swiss", "2006", "reform".
        if (!in_word) words.emplace_back();
        in_word = true;
        base::utf8::append(words.back(), c);
    }
    return words;
}

bool all_of(std::string_view s, char lo, char hi) {
    for (char c : s)
        if (c < lo || c > hi) return false;
    return true;
}
bool letters(std::string_view s, std::size_t min, std::size_t max) {
    return s.size() >= min && s.size() <= max && all_of(s, 'a', 'z');
}
bool digits(std::string_view s, std::size_t n) { return s.size() == n && all_of(s, '0', '9'); }

// Picks the script from any of the words, in any position. The result is always present.
std::optional<std::string_view> chinese(const std::vector<std::string>& words) {
    auto has = [&](std::initializer_list<std::string_view> wanted) {
        for (const std::string& w : words)
            for (std::string_view x : wanted)
                if (w == x) return true;
        return false;
    };
    // An explicit script is tested before the regions, so "zh-Hant-CN" gives "zh-Hant" although
    // "cn" alone would mean simplified.
    if (has({"hans"})) return "zh-Hans";
    if (has({"hant"})) return "zh-Hant";
    if (has({"cn", "sg", "simplified"})) return "zh-Hans";
    if (has({"tw", "hk", "mo", "traditional"})) return "zh-Hant";
    return "zh";
}

// A tag built from words shaped like one, or none.
std::optional<std::string> tag_from_shape(const std::vector<std::string>& words) {
    // Only the shape is checked, not whether the language exists: "foo" passes and becomes a tag.
    // The names in the tables start with words of four letters or more, so they can't be taken for
    // tags here.
    if (words.empty() || words.size() > 3 || !letters(words[0], 2, 3)) return std::nullopt;
    if (words.size() == 1) return words[0];
    const std::string& region = words[1];
    if (!letters(region, 2, 2) && !digits(region, 3)) return std::nullopt;
    // A third word must be four digits, such as a spelling reform's year. It is accepted but left
    // out of the tag: "de-DE-1996" gives "de-DE".
    if (words.size() == 3 && !digits(words[2], 4)) return std::nullopt;
    std::string tag = words[0] + "-";
    for (char c : region) tag.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return tag;
}

detail::TagStore& tags() {
    // Never destroyed: tags stay valid for threads still running at exit.
    static detail::TagStore* const store = new detail::TagStore(kMaxInternedTags);
    return *store;
}

}  // namespace

namespace detail {

std::optional<std::string_view> TagStore::intern(std::string tag) {
    std::lock_guard lock(mutex_);
    // Searched before the capacity test, so a full store still answers for the tags it holds.
    // Search and insertion share one lock, which keeps two threads from storing the same tag
    // twice.
    for (const std::string& stored : texts_)
        if (stored == tag) return std::string_view(stored);
    if (texts_.size() >= capacity_) return std::nullopt;
    // The view points into the stored string itself, and short strings hold their characters
    // inside the object. The container must therefore never move its elements, as a vector would
    // when growing.
    return std::string_view(texts_.emplace_back(std::move(tag)));
}

std::size_t TagStore::size() const {
    std::lock_guard lock(mutex_);
    return texts_.size();
}

}  // namespace detail

std::optional<std::string_view> intern_tag(std::string tag) { return tags().intern(std::move(tag)); }

std::optional<std::string_view> language_tag(std::string_view name) {
    std::string_view text = trim(name);
    // Trimmed first so that the prefix is found after leading spaces. If it stayed, "id" would
    // become the first word and "$ID/en" would be read as "id-EN".
    if (text.starts_with("$ID/")) text.remove_prefix(4);
    const std::vector<std::string> words = words_of(text);
    if (words.empty()) return std::nullopt;

    // "zh" counts only as the first word, "chinese" anywhere. This has to come before the tag
    // shape, which would turn "zh_TW" into "zh-TW" instead of "zh-Hant".
    bool is_chinese = words[0] == "zh";
    for (const std::string& w : words) is_chinese = is_chinese || w == "chinese";
    if (is_chinese) return chinese(words);

    // Once the words have a tag's shape the search ends here, even when the store is full and the
    // answer is absent.
    if (std::optional<std::string> tag = tag_from_shape(words)) return intern_tag(std::move(*tag));

    std::string joined = words[0];
    for (std::size_t i = 1; i < words.size(); ++i) joined += " " + words[i];
    // Whole names go before first words: "English: USA" gives "en-US", while an unlisted variant
    // of English falls through to plain "en".
    for (const NameTag& row : kFullNames)
        if (row.name == joined) return row.tag;
    for (const NameTag& row : kLanguageWords)
        if (row.name == words[0]) return row.tag;
    return std::nullopt;
}

// Without a hyphen, find returns npos and substr keeps everything. The view refers to the caller's
// text, so it lives only as long as that does.
std::string_view language_subtag(std::string_view tag) { return tag.substr(0, tag.find('-')); }

}  // namespace velmora_doc::attrs
