// Where a word may be hyphenated: the hyphenation languages, the candidate
// positions of a text (word list, stems, patterns and a rule-based split for
// English; published patterns through the pattern hyphenator for Norwegian,
// Portuguese and Spanish), and those positions filtered by a paragraph's
// hyphenation settings.
//
// Positions are character indices into the text passed: position k lies
// between characters k − 1 and k. Everything here is pure apart from the
// first-use loading of the built-in data, and runs on any thread.
//
// The built-in data (word list, patterns, pattern files; several MB in all)
// stays loaded until `release_loaded_data`, which lets it go once nothing
// reads it any more; the next use loads it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora_compose {

// A paragraph's hyphenation settings as hyphenation uses them.
struct HyphKey {
    std::uint32_t min_word = 5;     // `hyphMinWord`: fewest letters of a word that may be hyphenated
    std::uint32_t after_first = 2;  // `hyphAfterFirst`: fewest letters before a hyphen
    std::uint32_t before_last = 2;  // `hyphBeforeLast`: fewest letters after a hyphen
    bool capitalized = true;        // `hyphCapitalized`: words that start with a capital may be hyphenated

    friend bool operator==(const HyphKey&, const HyphKey&) = default;
};

}  // namespace velmora_compose

namespace velmora_compose::hyphen {

// A hyphenation language; the absence of one means no hyphenation.
class Lang {
public:
    enum Value : std::uint8_t { English, Norwegian, Portuguese, Spanish };

    constexpr Lang(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // The language of a language name as stored in the character attribute
    // `language`: names that begin with "English" are English; otherwise the
    // primary subtag of the name's tag decides ("en"; "nb", "nn", "no"; "pt";
    // "es"). Nothing for any other language or a name without a tag.
    [[nodiscard]] static std::optional<Lang> for_language(std::string_view name);

private:
    Value value_;
};

namespace dict {
class Dictionary;
}
namespace patterns {
class Patterns;
}

// The English word list and patterns, taken from their slots on first use and
// then kept for all the words hyphenated with it (a paragraph's): taking them
// locks the slot and counts the data up and down, which threads hyphenating
// at once would wait on at every word. What it took stays in memory while it
// lives, past `release_loaded_data`.
struct EnglishData {
    std::shared_ptr<const dict::Dictionary> list;
    std::shared_ptr<const patterns::Patterns> patterns;

    const dict::Dictionary& words();
    const patterns::Patterns& pattern_set();
};

// The sorted candidate positions of a text in a language; with `english`, the
// data it took already (or takes now) is used.
[[nodiscard]] std::vector<std::size_t> word_breaks_in(std::string_view text, Lang lang);
[[nodiscard]] std::vector<std::size_t> word_breaks_in(std::string_view text, Lang lang, EnglishData& english);

// The positions of `word_breaks_in` that the settings allow.
[[nodiscard]] std::vector<std::size_t> hyphen_points_in(std::string_view text, const HyphKey& settings, Lang lang);
[[nodiscard]] std::vector<std::size_t> hyphen_points_in(std::string_view text, const HyphKey& settings, Lang lang,
                                                        EnglishData& english);

// The syllable boundaries that the published patterns give a lowercase word
// without apostrophes, with at least one character on each side (running
// character counts). English has none here.
[[nodiscard]] std::vector<std::size_t> pattern_syllables(Lang lang, std::u32string_view word);

// Lets the loaded pattern files of `pattern_syllables` go.
void release_pattern_files();

// Lets all the loaded built-in data go: for when no document is open. A load
// started by `load_data_ahead` is finished first, so nothing stays held.
void release_loaded_data();

// Loads the English word list and patterns on a thread of its own, unless they
// are loaded or being loaded already: for when they will soon be needed (a
// document opens), so that the first composition does not wait for them.
void load_data_ahead();

// Whether the English word list and patterns are both held now.
[[nodiscard]] bool english_data_loaded();

}  // namespace velmora_compose::hyphen
