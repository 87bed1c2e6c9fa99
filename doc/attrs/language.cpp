#include "doc/attrs/language.hpp"

#include <array>
#include <vector>

#include <locale.h>
#include <wctype.h>

#include "base/utf8.hpp"

namespace velmora_doc::attrs {

namespace {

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

constexpr bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim(std::string_view text) {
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

// The C library's Unicode character tables (C.UTF-8), for letters beyond ASCII.
locale_t unicode_ctype() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// Appends the lower-case form of a character: the simple mapping plus the one
// unconditional full mapping that differs from it (U+0130 gives "i" and U+0307).
void append_lower(std::u32string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c);
    } else if (c == 0x0130) {
        out.push_back(U'i');
        out.push_back(0x0307);
    } else if (locale_t l = unicode_ctype()) {
        out.push_back(static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)));
    } else {
        out.push_back(c);
    }
}

// Letters and digits. Without the tables every non-ASCII character counts as a
// letter, which keeps words such as "bokmål" whole.
bool is_alphanumeric(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    if (locale_t l = unicode_ctype()) return iswalnum_l(static_cast<wint_t>(c), l) != 0;
    return true;
}

// Lower-cased words: maximal runs of letters and digits.
std::vector<std::string> words_of(std::string_view text) {
    std::u32string lower;
    std::size_t offset = 0;
    while (offset < text.size()) append_lower(lower, base::utf8::decode(text, offset));
    std::vector<std::string> words;
    bool in_word = false;
    for (char32_t c : lower) {
        if (!is_alphanumeric(c)) {
            in_word = false;
            continue;
        }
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

std::optional<std::string_view> chinese(const std::vector<std::string>& words) {
    auto has = [&](std::initializer_list<std::string_view> wanted) {
        for (const std::string& w : words)
            for (std::string_view x : wanted)
                if (w == x) return true;
        return false;
    };
    if (has({"hans"})) return "zh-Hans";
    if (has({"hant"})) return "zh-Hant";
    if (has({"cn", "sg", "simplified"})) return "zh-Hans";
    if (has({"tw", "hk", "mo", "traditional"})) return "zh-Hant";
    return "zh";
}

// A tag built from words shaped like one, or none.
std::optional<std::string> tag_from_shape(const std::vector<std::string>& words) {
    if (words.empty() || words.size() > 3 || !letters(words[0], 2, 3)) return std::nullopt;
    if (words.size() == 1) return words[0];
    const std::string& region = words[1];
    if (!letters(region, 2, 2) && !digits(region, 3)) return std::nullopt;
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
    for (const std::string& stored : texts_)
        if (stored == tag) return std::string_view(stored);
    if (texts_.size() >= capacity_) return std::nullopt;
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
    if (text.starts_with("$ID/")) text.remove_prefix(4);
    const std::vector<std::string> words = words_of(text);
    if (words.empty()) return std::nullopt;

    bool is_chinese = words[0] == "zh";
    for (const std::string& w : words) is_chinese = is_chinese || w == "chinese";
    if (is_chinese) return chinese(words);

    if (std::optional<std::string> tag = tag_from_shape(words)) return intern_tag(std::move(*tag));

    std::string joined = words[0];
    for (std::size_t i = 1; i < words.size(); ++i) joined += " " + words[i];
    for (const NameTag& row : kFullNames)
        if (row.name == joined) return row.tag;
    for (const NameTag& row : kLanguageWords)
        if (row.name == words[0]) return row.tag;
    return std::nullopt;
}

std::string_view language_subtag(std::string_view tag) { return tag.substr(0, tag.find('-')); }

}  // namespace velmora_doc::attrs
