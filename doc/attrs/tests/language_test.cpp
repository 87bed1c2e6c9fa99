#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "doc/attrs/language.hpp"

namespace {

using namespace velmora_doc::attrs;

struct Case {
    std::string_view name;
    std::optional<std::string_view> tag;
};

void expect_tags(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(language_tag(c.name), c.tag) << '"' << c.name << '"';
}

TEST(LanguageTag, CharacterPanelNames) {
    expect_tags({
        {"English: USA", "en-US"},     {"English: UK", "en-GB"},
        {"English: Canadian", "en-CA"}, {"German: 2006 Reform", "de"},
        {"German: Swiss 2006 Reform", "de-CH"}, {"French", "fr"},
        {"French: Canadian", "fr-CA"},  {"Spanish", "es"},
        {"Italian", "it"},              {"Portuguese", "pt"},
        {"Portuguese: Brazilian", "pt-BR"}, {"Dutch: 2005 Reform", "nl"},
        {"Danish", "da"},               {"Swedish", "sv"},
        {"Norwegian: Bokmål", "nb"},    {"Finnish", "fi"},
        {"Polish", "pl"},               {"Czech", "cs"},
        {"Hungarian", "hu"},            {"Greek", "el"},
        {"Russian", "ru"},              {"Ukrainian", "uk"},
        {"Georgian", "ka"},             {"Turkish", "tr"},
        {"Japanese", "ja"},             {"Chinese", "zh"},
        {"Chinese: Simplified", "zh-Hans"}, {"Chinese: Traditional", "zh-Hant"},
        {"Korean", "ko"},               {"Arabic", "ar"},
        {"Hebrew", "he"},               {"[No Language]", std::nullopt},
    });
}

TEST(LanguageTag, NormalisingNames) {
    expect_tags({
        {"$ID/English: USA", "en-US"},
        {"$id/English: USA", std::nullopt},  // the prefix is exact; "id" becomes a word
        {"ENGLISH: USA", "en-US"},
        {"English, USA", "en-US"},
        {"English-USA", "en-US"},
        {"  English :  USA \t", "en-US"},
        {"\u3000English: USA\u00a0", "en-US"},  // Unicode white space around the name
        {"English: USA extra", "en"},
        {"NORWEGIAN: BOKMÅL", "nb"},
        {"Norwegian Bokmal", "nb"},
        {"Norwegian", "no"},
        {"norwegian nynorsk", "nn"},
        {"Farsi", "fa"},
        {"Persian", "fa"},
        {"Italian: Swiss", "it-CH"},
        {"Spanish: Castilian", "es-ES"},
        {"Hindi", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"::", std::nullopt},
        {"Éenglish", std::nullopt},  // "é" belongs to the word
        {"\u212Aorean", "ko"},       // KELVIN SIGN lower-cases to "k"
    });
}

// Full lower-casing and the Unicode letter and digit classes decide the words.
TEST(LanguageTag, UnicodeWords) {
    expect_tags({
        {"ENGL\u0130SH: USA", std::nullopt},  // U+0130 lower-cases to "i" and a combining dot, which splits the word
        {"de-de-\u0661\u0669\u0669\u0666", std::nullopt},  // Arabic-Indic digits belong to the word
        {"en\U0001D400", std::nullopt},       // a letter beyond the BMP belongs to the word
        {"en\U0001F600us", "en-US"},          // a symbol beyond the BMP separates words
        {"English\xff\xfeUSA", "en-US"},     // malformed bytes separate words
    });
}

TEST(LanguageTag, Chinese) {
    expect_tags({
        {"zh tw", "zh-Hant"},
        {"zh_TW", "zh-Hant"},
        {"zh-hans-tw", "zh-Hans"},
        {"Chinese HK", "zh-Hant"},
        {"Chinese: Hong Kong", "zh"},
        {"zh", "zh"},
        {"zh-CN", "zh-Hans"},
        {"Chinese Singapore SG", "zh-Hans"},
        {"zh-Hant", "zh-Hant"},
        {"Chinese: Macao MO", "zh-Hant"},
    });
}

TEST(LanguageTag, TagShapedTexts) {
    expect_tags({
        {"en", "en"},
        {"en-us", "en-US"},
        {"EN_us", "en-US"},
        {"es-419", "es-419"},
        {"pt br", "pt-BR"},
        {"de-de-1996", "de-DE"},
        {"sr-Latn", std::nullopt},
        {"de-de-199", std::nullopt},
        {"ast", "ast"},
        {"e", std::nullopt},
        {"en-us-1996-x", std::nullopt},
        {"fr 12", std::nullopt},
    });
}

TEST(LanguageTag, BuiltTagsAreStoredOnce) {
    const auto first = language_tag("qx-qy");
    const auto second = language_tag("QX QY");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, "qx-QY");
    EXPECT_EQ(first->data(), second->data());
    EXPECT_EQ(intern_tag("qx-QY")->data(), first->data());
}

TEST(LanguageTag, StoreIsBounded) {
    detail::TagStore store(3);
    const auto a = store.intern("aa");
    EXPECT_TRUE(store.intern("bb") && store.intern("cc"));
    EXPECT_EQ(store.size(), 3u);
    EXPECT_EQ(store.intern("dd"), std::nullopt);  // the fourth distinct text
    EXPECT_EQ(store.intern("aa")->data(), a->data());
    EXPECT_EQ(store.size(), 3u);
}

TEST(LanguageTag, StoreUnderConcurrentUse) {
    detail::TagStore store(kMaxInternedTags);
    std::vector<std::vector<const char*>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 600; ++i) {
                auto s = store.intern("t" + std::to_string(i));
                seen[t].push_back(s ? s->data() : nullptr);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(store.size(), kMaxInternedTags);
    for (std::size_t t = 1; t < seen.size(); ++t) EXPECT_EQ(seen[t], seen[0]);
    // The 512 tags first stored are kept; the rest were refused.
    EXPECT_EQ(std::count(seen[0].begin(), seen[0].end(), nullptr), 600 - static_cast<long>(kMaxInternedTags));
}

// Fills the process-wide store with three-letter tags, then exits with 0 when a
// new tag is refused while the tables and the stored tags still answer.
[[noreturn]] void fill_store_and_check() {
    for (int i = 0; i < 26 * 26; ++i) {
        const std::string word{static_cast<char>('a' + i / 26), static_cast<char>('a' + i % 26), 'x'};
        (void)language_tag(word);
    }
    const bool refused = !language_tag("zz-ZZ").has_value();
    const bool tables = language_tag("English: UK") == "en-GB" && language_tag("Greek") == "el" &&
                        language_tag("Chinese: Simplified") == "zh-Hans";
    const bool stored = language_tag("aax").has_value();
    std::_Exit(refused && tables && stored ? 0 : 1);
}

// Runs in a child process, so that the other tests keep their store.
TEST(LanguageTag, FullProcessStoreStillGivesTableTags) {
    EXPECT_EXIT(fill_store_and_check(), ::testing::ExitedWithCode(0), "");
}

TEST(LanguageSubtag, PrimarySubtag) {
    EXPECT_EQ(language_subtag("en-US"), "en");
    EXPECT_EQ(language_subtag("zh-Hant"), "zh");
    EXPECT_EQ(language_subtag("es-419"), "es");
    EXPECT_EQ(language_subtag("nb"), "nb");
    EXPECT_EQ(language_subtag(""), "");
    EXPECT_EQ(language_subtag(*language_tag("Korean")), "ko");
}

}  // namespace
