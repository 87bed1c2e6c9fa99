// The word rules and suggestions on a small word list, and hyphenation
// exceptions as the composer sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>
#include <string>
#include <vector>

#include "base/zip/packed.hpp"
#include "compose/glyph.hpp"
#include "compose/hyphenation_points.hpp"
#include "doc/attrs/para_props.hpp"
#include "engine/cmd/text/spelling.hpp"
#include "engine/cmd/tests/helpers.hpp"

namespace {

using velmora_compose::hyphen::dict::Dictionary;
namespace spelling = velmora_engine::cmd::spelling;

// A word list of the given words (sorted here), each without hyphenation points.
Dictionary word_list(std::vector<std::string> words) {
    std::sort(words.begin(), words.end());
    std::string image(velmora_compose::hyphen::dict::kMagic);
    // A record is one zero byte, the word and a newline, so "box" takes five bytes. The zero byte
    // is built with an explicit count because a "\0" literal would append nothing.
    for (const std::string& word : words) image += std::string(1, '\0') + word + "\n";
    const auto packed = base::zip::pack(std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
    EXPECT_TRUE(packed.has_value());
    auto list = Dictionary::from_bytes(packed->deflated);
    // The message is streamed only when the check fails, so error() is not called on a list that
    // loaded. The failure does not end the function, hence the fallback to an empty Dictionary
    // below.
    EXPECT_TRUE(list.has_value()) << list.error().text();
    return list ? std::move(*list) : Dictionary();
}

TEST(SpellingKnown, SuffixesPossessivesAndUserWords) {
    const Dictionary list = word_list({"bake", "box", "dog", "fly", "kind", "quick", "run", "stop"});
    const std::vector<std::string> user{"zork"};
    // Each word but the last two must be traced back to a listed stem: "flies" to "fly", "baked"
    // to "bake", "stopped" to "stop" past the doubled p. Both apostrophe forms count, and
    // "dog's's" shows that possessives may repeat. "x" is in neither list, and "zork" passes only
    // as a user word.
    for (const char* word : {"flies", "boxes", "baked", "bakes", "stopped", "running", "runner", "quickly", "kindness",
                             "dog's", "dog’s", "dog's's", "dogs", "x", "zork"}) {
        EXPECT_TRUE(spelling::known(list, user, word)) << word;
    }
    // The stem is not compared with the user words; two bytes are looked up.
    for (const char* word : {"zork's", "é", "stopd", "kindy", "quickz", "dg"}) {
        EXPECT_FALSE(spelling::known(list, user, word)) << word;
    }
}

TEST(SpellingSuggest, AtMostSixNeverTheWordInOrderOfMaking) {
    // Nine listed words are one edit from "cat", so the limit of six cuts off "oat", "pat" and
    // "rat". "cat" itself is listed but must not be offered.
    const Dictionary list = word_list({"bat", "cat", "eat", "fat", "hat", "mat", "oat", "pat", "rat", "act"});
    // The swap (act) comes before the replacements of the first letter.
    EXPECT_EQ(spelling::suggest(list, "cat"), (std::vector<std::string>{"act", "bat", "eat", "fat", "hat", "mat"}));
    const Dictionary words = word_list({"world", "would", "word"});
    // Swapping r and o gives "world"; "would" and "word" are more than one edit away.
    EXPECT_EQ(spelling::suggest(words, "wrold"), (std::vector<std::string>{"world"}));
    EXPECT_EQ(spelling::suggest(words, "wor"), (std::vector<std::string>{"word"}));
    EXPECT_TRUE(spelling::suggest(words, "").empty());
}

TEST(SpellingSuggest, AWordLongerThanAnyListedAnswersAtOnce) {
    // About 54 lookups per character of 100,000-byte candidates would hang.
    EXPECT_TRUE(spelling::suggest(*Dictionary::en_us(), std::string(100'000, 'a')).empty());
    // 64 characters: deleting one can still reach a listed length.
    const std::string long_word(63, 'q');
    const Dictionary list = word_list({long_word});
    // Deleting any of the 64 letters gives the same candidate, yet it must be reported once.
    EXPECT_EQ(spelling::suggest(list, long_word + "q"), (std::vector<std::string>{long_word}));
}

// Returns the composer's break flags for "example" under the document's current exceptions. Flag i
// stands for a break after letter i.
std::vector<bool> example_breaks(const velmora_engine::Document& doc) {
    const std::string text = "example";
    std::vector<velmora_compose::shape::Glyph> glyphs;
    for (std::uint32_t i = 0; i < text.size(); ++i) {
        velmora_compose::shape::Glyph glyph;
        // The text is ASCII, so one glyph per byte is also one per character, and i serves as the
        // byte offset.
        glyph.ch = glyph.text_ch = static_cast<char32_t>(text[i]);
        glyph.start = i;
        glyph.len = 1;
        glyph.advance = 5.0;
        glyphs.push_back(glyph);
    }
    velmora_compose::HyphExceptions exceptions;
    for (auto& [word, positions] : doc.hyphenation_exception_map()) exceptions.emplace(word, positions);
    velmora_doc::attrs::ParaProps props;
    props.hyph_after_first = 2;
    props.hyph_before_last = 2;
    return velmora_compose::hyphenation_points(text, glyphs, props, exceptions, {});
}

TEST(HyphenationExceptions, AnAddedExceptionChangesTheBreaks) {
    auto session = engine_cmd_test::session_with_document();
    // Must be taken before the command runs, since the command changes this same document.
    const auto before = example_breaks(*session.active_doc()->doc);
    ASSERT_TRUE(session.execute("hyphenation.addException", engine_cmd_test::json(R"({"word": " EXA~mple "})")));
    const auto after = example_breaks(*session.active_doc()->doc);
    // Shows that the expected breaks below come from the exception and not from the default
    // hyphenation.
    EXPECT_NE(before, after);
    // The whole vector is compared, so the exception has to replace the usual breaks, not add to
    // them.
    std::vector<bool> expected(7, false);
    expected[2] = true;  // exa-mple
    EXPECT_EQ(after, expected);
    // The command's identity is the key the composer looks words up by.
    const auto map = session.active_doc()->doc->hyphenation_exception_map();
    // Fatal on mismatch, because the next line dereferences begin().
    ASSERT_EQ(map.size(), 1U);
    EXPECT_EQ(map.begin()->first, velmora_doc::hyphenation_identity(" EXA~mple "));
    // Spaces and the tilde go, and the last capital sigma becomes the plain σ, not the word-final
    // ς.
    EXPECT_EQ(velmora_doc::hyphenation_identity(" ΣΟ~ΦΟΣ "), "σοφοσ");
}

// The built-in list against the system word list it is made from, judged by
// grep rather than our own reader: a plain a-z word is listed exactly when
// `grep -Fxi` finds it there.
TEST(SpellingKnown, PlainWordsAgreeWithGrepOverTheSystemList) {
    const std::filesystem::path system_list = "/usr/share/dict/american-english";
    if (!std::filesystem::exists(system_list)) GTEST_SKIP() << "no system word list";
    std::vector<std::string> candidates;
    {
        std::ifstream in(system_list);
        std::string line;
        for (std::size_t n = 0; std::getline(in, line); ++n) {
            if (n % 53 != 0 || line.empty()) continue;
            // Keeps only ASCII letters, which the case folding below relies on: setting bit 0x20
            // turns 'A' (0x41) into 'a' (0x61) but would alter other characters.
            if (!std::all_of(line.begin(), line.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); })) continue;
            std::string lower = line;
            for (char& c : lower) c = static_cast<char>(c | 0x20);
            candidates.push_back(lower);                                  // listed
            candidates.push_back(lower + "q");                            // mostly not
            // Rounding up keeps the prefix from being empty: a one-letter word yields itself, a
            // five-letter word its first three letters.
            candidates.push_back(lower.substr(0, (lower.size() + 1) / 2));  // sometimes
        }
    }
    ASSERT_GT(candidates.size(), 1000u);
    // The process id keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("velmora-grep-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir / "candidates");
        for (const std::string& word : candidates) out << word << '\n';
    }
    const std::string command = "grep -Fxi -f '" + (dir / "candidates").string() + "' " + system_list.string();
    std::set<std::string> found;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            std::string word(buffer);
            while (!word.empty() && (word.back() == '\n' || word.back() == '\r')) word.pop_back();
            // grep -i prints the list's own spelling, so capitals are folded to match the
            // lower-case candidates.
            for (char& c : word) c = static_cast<char>(c | 0x20);
            found.insert(word);
        }
        ::pclose(pipe);
    }
    std::filesystem::remove_all(dir);
    // Also catches a pipe that failed to open, which leaves the set empty.
    ASSERT_FALSE(found.empty()) << "grep found nothing";
    const auto held_list = Dictionary::en_us();
    const Dictionary& list = *held_list;
    std::size_t listed = 0;
    for (const std::string& word : candidates) {
        // Looks the word up directly and not through spelling::known, whose suffix rules would
        // accept words that grep does not find.
        const bool in_list = list.get(word).has_value();
        listed += in_list ? 1 : 0;
        EXPECT_EQ(in_list, found.contains(word)) << word;
    }
    // At least one candidate must be missing, or a reader that accepts everything could go
    // unnoticed.
    EXPECT_LT(listed, candidates.size());
}

}  // namespace
