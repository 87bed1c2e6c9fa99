// Spelling: the check with suggestions, changing a misspelt word, the
// document's user dictionary and its hyphenation exceptions.
#include "engine/cmd/text/spelling.hpp"

#include <algorithm>
#include <array>

#include <unicode/uchar.h>

#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "doc/attrs/language.hpp"
#include "doc/document/errors.hpp"
#include "doc/style/styles.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "fonts/text.hpp"

namespace velmora_engine::cmd::spelling {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_compose::hyphen::dict::Dictionary;
using velmora_doc::story::Story;

// The list holds no word longer than this many characters.
constexpr std::size_t kLongestListedWord = 63;

// Decides what a word is made of. ASCII is settled by range, so digits, hyphens and underscores
// end a word; anything from 0x80 up is a letter if Unicode calls it alphabetic.
bool spelling_letter(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return true;
    return c >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool spelling_uppercase(char32_t c) {
    if (c < 0x80) return c >= U'A' && c <= U'Z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE) != 0;
}

// Lowers a word into `out`, reusing its storage: plain ASCII words (nearly all
// of them in English text) need no trip through ICU.
void spelling_lower_into(std::string_view word, std::string& out) {
    // `word` must not view into `out`, which is overwritten here. At the first byte outside ASCII
    // the half-lowered copy is thrown away and the whole word is lowered again from the original.
    out.assign(word);
    for (char& ch : out) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            out = velmora_fonts::text::to_lower(word);
            return;
        }
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
}

// Accepts a language name that begins with "English", whatever follows it, or one whose tag has
// the language part "en".
bool language_is_english(std::string_view language) {
    if (language.starts_with("English")) return true;
    const auto tag = velmora_doc::attrs::language_tag(language);
    return tag && velmora_doc::attrs::language_subtag(*tag) == "en";
}

// The byte ranges of the runs whose language is not English, in text order.
std::vector<std::pair<std::size_t, std::size_t>> foreign_ranges(const Document& doc, const Story& story) {
    // The language of a run is a matter of styles: the paragraph's are resolved first, then the
    // run's own format on top. A story without paragraphs has nothing to resolve against and gives
    // no ranges.
    std::vector<std::pair<std::size_t, std::size_t>> out;
    if (story.paras.empty()) return out;
    const auto& styles = *doc.styles;
    for (const Story::RunSpan& span : story.runs()) {
        const std::size_t start = story.adjust(std::min(span.start, story.text.size()));
        // The number of line feeds before the run is the index of its paragraph: in "a\nb", a run
        // starting at 2 has one before it and lies in paragraph 1. The cap keeps the index inside
        // the list.
        const std::size_t para = std::min(story.marks_before(U'\n', start), story.paras.size() - 1);
        const auto resolved = styles.resolve_para(*story.paras[para]);
        const auto chars = styles.resolve_char(resolved.second, span.run->format());
        if (!language_is_english(chars.language)) {
            // Ranges are half-open and follow the order of the runs; the binary search in
            // `starts_in` needs them sorted.
            out.emplace_back(span.start, span.start + static_cast<std::size_t>(span.run->len));
        }
    }
    return out;
}

// `ranges` must be sorted and free of overlaps. The search finds the first range that starts after
// the offset, so only the one before it can hold the offset. With 5–9 and 12–20, offset 12 is
// inside, while 9 is not because ends are excluded.
bool starts_in(const std::vector<std::pair<std::size_t, std::size_t>>& ranges, std::size_t offset) {
    auto after = std::upper_bound(ranges.begin(), ranges.end(), offset,
                                  [](std::size_t at, const auto& range) { return at < range.first; });
    return after != ranges.begin() && offset < std::prev(after)->second;
}

bool in_list(const Dictionary& list, std::string_view word) { return list.get(word).has_value(); }

// Compares whole characters, not bytes, so it also works for letters of several bytes. "runn"
// gives true; a text of one character gives false.
bool ends_with_same_character_twice(std::string_view text) {
    if (text.empty()) return false;
    const std::size_t last = base::utf8::prev_boundary(text, text.size());
    if (last == 0) return false;
    const std::size_t before = base::utf8::prev_boundary(text, last);
    return text.substr(before, last - before) == text.substr(last);
}

// An ending to take off and what to put in its place. `count` says how many of the replacements
// apply; the entries beyond it are filler.
struct SuffixRule {
    std::string_view suffix;
    std::array<std::string_view, 2> replacements;
    std::size_t count;
};

// Lets inflected words pass when the list holds their base form: "studies" becomes "study" through
// the first rule, "making" becomes "mak" and then "make" through the fifth. `known` tries each
// rule whose ending fits, so "ies", "es" and "s" are all tried on "studies" until one succeeds.
constexpr std::array<SuffixRule, 9> kSuffixRules{{
    {"ies", {"y", ""}, 1},
    {"es", {"", "e"}, 2},
    {"s", {"", ""}, 1},
    {"ed", {"", "e"}, 2},
    {"ing", {"", "e"}, 2},
    {"ly", {"", ""}, 1},
    {"er", {"", "e"}, 2},
    {"est", {"", "e"}, 2},
    {"ness", {"", ""}, 1},
}};

Value entry_of(StoryId story, std::size_t start, std::size_t end, std::string word, Array suggestions) {
    return Value(Object{{"story", story},
                        {"start", start},
                        {"end", end},
                        {"word", std::move(word)},
                        {"suggestions", Value(std::move(suggestions))}});
}

Result add_exception(Session& session, const Value& params) {
    const auto given = str_param(params, "word");
    const std::string_view word = given ? base::utf8::trim_white_space(*given) : std::string_view();
    const std::string identity = velmora_doc::hyphenation_identity(word);
    if (!given || identity.empty()) return std::unexpected(bad("hyphenation.addException", "missing word"));
    // An entry with the same identity is removed before the new one is appended, so adding a word
    // again with other break points replaces the old entry and moves it to the end.
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        auto& entries = doc.hyphenation_exceptions.make_mut();
        std::erase_if(entries, [&](const std::string& e) { return velmora_doc::hyphenation_identity(e) == identity; });
        entries.emplace_back(word);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

Result remove_exception(Session& session, const Value& params) {
    // Not trimmed: white space at either end matches no entry.
    const std::string word = text_param(params, "word");
    // The break marks are dropped first, so a word can be removed whether or not it is given with
    // them.
    std::string plain;
    for (const char c : word) {
        if (c != '~') plain.push_back(c);
    }
    // Tested after the marks are gone, so that "~ word" counts as padded just like " word".
    const bool padded = !plain.empty() && base::utf8::trim_white_space(plain).size() != plain.size();
    const std::string identity = velmora_doc::hyphenation_identity(plain);
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        // A padded word succeeds without changing anything, as an unknown word does.
        if (padded) return {};
        auto& entries = doc.hyphenation_exceptions.make_mut();
        std::erase_if(entries, [&](const std::string& e) { return velmora_doc::hyphenation_identity(e) == identity; });
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

Result list_exceptions(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    Array out;
    for (const std::string& entry : *state->doc->hyphenation_exceptions) out.push_back(Value(entry));
    return Value(std::move(out));
}

// Replaces the whole dictionary. Elements that are not strings and words that are blank after
// trimming are skipped without an error, so the returned count can be lower than the number given:
// ["Foo", " foo ", 3, "bar"] stores "bar" and "foo" and answers 2.
Result set_words(Session& session, const Value& params) {
    const Value* given = params.find("words");
    if (!given || !given->is_array()) return std::unexpected(bad("spelling.setWords", "`words` required"));
    std::vector<std::string> words;
    for (const Value& element : given->as_array()) {
        const auto* text = element.if_string();
        if (!text) continue;
        // Stored in lower case because `misspellings` lowers each word before looking it up.
        std::string lowered = velmora_fonts::text::to_lower(base::utf8::trim_white_space(*text));
        if (!lowered.empty()) words.push_back(std::move(lowered));
    }
    // `unique` drops only equal neighbours, so the words must be sorted first.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    // Counted now, as the edit below moves the words away.
    const std::size_t count = words.size();
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        doc.user_words.make_mut() = std::move(words);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value(Object{{"words", count}});
}

Result list_words(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    Array out;
    for (const std::string& word : *state->doc->user_words) out.push_back(Value(word));
    return Value(std::move(out));
}

Result add_word(Session& session, const Value& params) {
    const auto given = str_param(params, "word");
    if (!given) return std::unexpected(bad("spelling.addWord", "missing word"));
    std::string word = velmora_fonts::text::to_lower(*given);
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        const auto& words = *doc.user_words;
        // A new word goes to the end, so the dictionary is not always sorted even though
        // `set_words` sorts it. Lookups must therefore stay linear. `make_mut` is called only when
        // there is something to add.
        if (std::find(words.begin(), words.end(), word) == words.end()) doc.user_words.make_mut().push_back(word);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

// Replaces a byte range, normally one reported by `check`. Offsets that are not given count as 0.
// The text may have changed since the check, so the range is fitted to the present text and not
// compared with the old word.
Result change_word(Session& session, const Value& params) {
    const auto id = id_param(params, "story");
    if (!id) return std::unexpected(bad("spelling.change", "missing story"));
    const std::uint64_t start = id_param(params, "start").value_or(0);
    const std::uint64_t end = id_param(params, "end").value_or(0);
    const std::string to = text_param(params, "to");
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<void, EngineError> {
        if (!doc.story(*id)) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_story(*id)));
        Story* story = doc.story_mut(*id);
        const std::size_t size = story->text.size();
        // Capped at the text size while still 64 bits wide, so that the cast can't cut a large
        // offset down to a small valid one.
        const std::size_t from = story->adjust(static_cast<std::size_t>(std::min<std::uint64_t>(start, size)));
        const std::size_t until = story->adjust(static_cast<std::size_t>(std::min<std::uint64_t>(end, size)));
        // An end before the start gives an empty range at the start: 8 and 3 become 8 and 8, and
        // `to` is inserted there.
        if (auto put = story->replace(from, std::max(from, until), to); !put) {
            return std::unexpected(EngineError::from(put.error()));
        }
        // The selection stays where it was, but on a character start within the text.
        clamp_selection(doc, sel);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

// The commands that only read, the check and the two listings, carry neither `record` nor `undo`;
// those that edit the document carry both.
constexpr CommandSpec kSpellingSpecs[] = {
    {.shortcut = "Cmd+I",
     .name = "spelling.check",
     .label = "Check Spelling…",
     .menu = menus::kMenuEditSpelling,
     .params = "{story?, suggestions?: true} → [{story, start, end, word, suggestions}]",
     .enabled = &cmd::has_doc,
     .run = &check},
    {.name = "hyphenation.addException",
     .label = "Add Hyphenation Exception",
     .menu = menus::kMenuEditSpellingUserDictionary,
     .params = "{word: \"ex~am~ple\" (breaks only at ~) or a word with no ~ (never hyphenated)}",
     .enabled = &cmd::has_doc,
     .run = &add_exception,
     .record = true,
     .undo = true},
    {.name = "hyphenation.removeException",
     .label = "Remove Hyphenation Exception",
     .params = "{word} (with or without ~)",
     .enabled = &cmd::has_doc,
     .run = &remove_exception,
     .record = true,
     .undo = true},
    {.name = "hyphenation.list",
     .label = "Hyphenation Exceptions",
     .params = "{} → [word]",
     .enabled = &cmd::has_doc,
     .run = &list_exceptions},
    {.name = "spelling.setWords",
     .label = "User Dictionary",
     .params = "{words: [word]} — replace the document's user dictionary",
     .enabled = &cmd::has_doc,
     .run = &set_words,
     .record = true,
     .undo = true},
    {.name = "spelling.words",
     .label = "User Dictionary Words",
     .params = "{} → [word]",
     .enabled = &cmd::has_doc,
     .run = &list_words},
    {.name = "spelling.addWord",
     .label = "Add to Dictionary",
     .menu = menus::kMenuEditSpelling,
     .params = "{word}",
     .enabled = &cmd::has_doc,
     .run = &add_word,
     .record = true,
     .undo = true},
    {.name = "spelling.change",
     .label = "Change",
     .params = "{story, start, end, to}",
     .enabled = &cmd::has_doc,
     .run = &change_word,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kSpellingSpecs; }

// Returns half-open byte ranges in text order. The text is cut into words by hand, and each word
// goes through the skips for short capitals and foreign runs before the costlier lookup in
// `known`. `user_words` must be in lower case, since the words are lowered before they are
// compared.
std::vector<std::pair<std::size_t, std::size_t>> misspellings(const Document& doc, const Story& story,
                                                              std::span<const std::string> user_words) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    // Kept in a local for the whole scan, because `list` refers to what it holds.
    const auto held_list = Dictionary::en_us();
    const Dictionary& list = *held_list;
    const auto foreign = foreign_ranges(doc, story);
    const std::string text = story.text.str();
    std::string lowered;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        // `decode` moves `at` past the character it reads, so a character that starts no word is
        // skipped by the `continue` alone.
        const char32_t first = base::utf8::decode(text, at);
        if (!spelling_letter(first)) continue;
        std::size_t chars = 1;
        bool all_upper = spelling_uppercase(first);
        // Holds for a word that runs to the end of the text; otherwise the loop below sets the
        // real end.
        std::size_t end = text.size();
        while (at < text.size()) {
            const std::size_t here = at;
            const char32_t c = base::utf8::decode(text, at);
            if (spelling_letter(c)) {
                ++chars;
                all_upper = all_upper && spelling_uppercase(c);
                continue;
            }
            // An apostrophe, straight or curly, belongs to the word only when a letter follows.
            // "don't" is one word of 5 characters, while "dogs' " ends before the mark.
            if ((c == U'\'' || c == U'\u2019') && at < text.size()) {
                std::size_t next = at;
                const char32_t following = base::utf8::decode(text, next);
                if (spelling_letter(following)) {
                    // Counts the apostrophe and the letter after it, which has already been read
                    // and is stepped over.
                    chars += 2;
                    all_upper = false;  // an apostrophe is no capital
                    at = next;
                    continue;
                }
            }
            // `here` is the start of the character that ended the word, so that character stays
            // out of the range and the outer loop reads it again.
            end = here;
            at = here;
            break;
        }
        // Short words in capitals are taken as abbreviations: "NASA" with 4 characters is skipped,
        // "LONDON" with 6 is checked.
        if (all_upper && chars < 6) continue;
        // Only the word's first byte counts, so a word that begins in English and runs on into a
        // foreign run is still checked.
        if (starts_in(foreign, start)) continue;
        spelling_lower_into(std::string_view(text).substr(start, end - start), lowered);
        if (!known(list, user_words, lowered)) out.emplace_back(start, end);
    }
    return out;
}

// Expects a word in lower case and tries the cheapest match first: the word as it is, then the
// user dictionary, then without a possessive, and last with its ending changed by the suffix
// rules. User words match only as a whole; no ending is taken off to reach one.
bool known(const Dictionary& list, std::span<const std::string> user_words, std::string_view word) {
    // Measured in bytes: a single ASCII letter always passes, but a lone accented letter takes two
    // bytes and must be found.
    if (word.size() <= 1) return true;
    if (in_list(list, word)) return true;
    if (std::find(user_words.begin(), user_words.end(), word) != user_words.end()) return true;
    // A view that is shortened in place; `word` itself stays whole. Repeated possessive endings
    // are all taken off.
    std::string_view stem = word;
    while (stem.ends_with("'s")) stem.remove_suffix(2);
    while (stem.ends_with("\u2019s")) stem.remove_suffix(std::string_view("\u2019s").size());
    if (in_list(list, stem)) return true;
    std::string candidate;
    for (const SuffixRule& rule : kSuffixRules) {
        if (!stem.ends_with(rule.suffix)) continue;
        const std::string_view base = stem.substr(0, stem.size() - rule.suffix.size());
        for (std::size_t i = 0; i < rule.count; ++i) {
            candidate.assign(base);
            candidate.append(rule.replacements[i]);
            // A rest of one byte proves nothing: "xs" without its "s" would leave "x", so it is
            // not looked up.
            if (candidate.size() > 1 && in_list(list, candidate)) return true;
        }
        // Undoes a doubled last letter. "running" loses "ing" and leaves "runn"; neither "runn"
        // nor "runne" is listed, so one "n" is dropped and "run" is found.
        if (base.size() > 2 && ends_with_same_character_twice(base) &&
            in_list(list, base.substr(0, base::utf8::prev_boundary(base, base.size())))) {
            return true;
        }
    }
    return false;
}

// Offers listed words that are one edit away: two neighbours swapped, a letter replaced, one left
// out, or one put in. The kinds are tried in that order, which is also the order of the result,
// and the work stops at six finds. Letters put in are a to z, so `word` should be in lower case.
std::vector<std::string> suggest(const Dictionary& list, std::string_view word) {
    std::vector<std::string> out;
    std::u32string chars;
    for (std::size_t at = 0; at < word.size();) chars.push_back(base::utf8::decode(word, at));
    // Every candidate is at least one character shorter than a word this long,
    // and still longer than any word of the list.
    if (chars.size() > kLongestListedWord + 1) return out;
    constexpr std::size_t kMostSuggestions = 6;
    std::string candidate;
    // Different edits can make the same word, for instance dropping either "l" of "hello", and a
    // swap of equal letters gives the word back. Both are filtered out before the list is asked.
    auto offer = [&](const std::u32string& made) {
        candidate.clear();
        for (const char32_t c : made) base::utf8::append(candidate, c);
        if (candidate == word || std::find(out.begin(), out.end(), candidate) != out.end()) return;
        if (in_list(list, candidate)) out.push_back(candidate);
    };
    std::u32string made;
    const std::size_t n = chars.size();
    // Written as `i + 1 < n` because `n - 1` would wrap round for an empty word.
    for (std::size_t i = 0; i + 1 < n && out.size() < kMostSuggestions; ++i) {
        made = chars;
        std::swap(made[i], made[i + 1]);
        offer(made);
    }
    for (std::size_t i = 0; i < n && out.size() < kMostSuggestions; ++i) {
        // One copy per position is enough here, since each letter overwrites the one before it.
        made = chars;
        for (char32_t letter = U'a'; letter <= U'z' && out.size() < kMostSuggestions; ++letter) {
            made[i] = letter;
            offer(made);
        }
    }
    for (std::size_t i = 0; i < n && out.size() < kMostSuggestions; ++i) {
        made = chars;
        made.erase(i, 1);
        offer(made);
    }
    // Runs up to and including `n`, so that a letter can also be added at the end: "appl" becomes
    // "apple" at position 4.
    for (std::size_t i = 0; i <= n && out.size() < kMostSuggestions; ++i) {
        for (char32_t letter = U'a'; letter <= U'z' && out.size() < kMostSuggestions; ++letter) {
            // Each insertion lengthens the word, so each letter needs a fresh copy.
            made = chars;
            made.insert(made.begin() + static_cast<std::ptrdiff_t>(i), letter);
            offer(made);
        }
    }
    return out;
}

// Reads the document without editing it. A `story` id that matches none gives an empty list, not
// an error.
Result check(Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::optional<StoryId> only = id_param(params, "story");
    const bool with_suggestions = bool_param(params, "suggestions").value_or(true);
    const Document& doc = *state->doc;
    const auto held_list = Dictionary::en_us();
    const Dictionary& list = *held_list;
    const std::span<const std::string> user_words = *doc.user_words;
    Array out;
    for (const auto& entry : doc.stories) {
        if (only && entry.id != *only) continue;
        const Story& story = *entry.value;
        const auto found = misspellings(doc, story, user_words);
        if (found.empty()) continue;
        // The text is copied out only for stories with something to report.
        const std::string text = story.text.str();
        for (const auto& [start, end] : found) {
            // The word is reported as it stands in the text, but the suggestions are looked up in
            // lower case and come back that way: "Teh" may be answered with "the". When
            // suggestions are turned off the field is still there, as an empty array.
            std::string word = text.substr(start, end - start);
            Array suggestions;
            if (with_suggestions) {
                for (std::string& s : suggest(list, velmora_fonts::text::to_lower(word))) {
                    suggestions.push_back(Value(std::move(s)));
                }
            }
            out.push_back(entry_of(entry.id, start, end, std::move(word), std::move(suggestions)));
        }
    }
    return Value(std::move(out));
}

}  // namespace velmora_engine::cmd::spelling
