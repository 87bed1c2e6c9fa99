#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "ui/i18n/i18n.hpp"
#include "ui/i18n/tables.hpp"
#include "ui/tests/drawn_words.hpp"

namespace {

using velmora_ui::i18n::tr;

TEST(I18nTest, EnglishAndUnknownCodesGiveTheKey) {
    for (std::string_view code : {"", "en", "DE", "pt-BR", "xx"}) {
        const std::string_view key = "Window";
        EXPECT_EQ(tr(code, key).data(), key.data()) << "the caller's own key, for code `" << code << "`";
    }
    EXPECT_EQ(tr("de", "No such text"), "No such text");
}

TEST(I18nTest, EveryLanguageFindsTheRowsAndArabicItsGapLines) {
    const std::pair<std::string_view, std::string_view> window[] = {
        {"de", "Fenster"}, {"fr", "Fenêtre"}, {"es", "Ventana"}, {"ja", "ウィンドウ"}, {"zh", "窗口"},
        {"ar", "نافذة"},  {"pt-br", "Janela"}, {"it", "Finestra"}, {"uk", "Вікно"}, {"ka", "ფანჯარა"},
    };
    for (const auto& [code, text] : window) EXPECT_EQ(tr(code, "Window"), text) << code;
    // A text the language writes as English does is found, and gives the English text.
    EXPECT_EQ(tr("it", "File"), "File");
    // The rows win over a gap line of the same key; gap lines add new keys.
    EXPECT_EQ(tr("ar", "Close"), "إغلاق");
    EXPECT_EQ(tr("ar", "de"), "الألمانية");
    EXPECT_EQ(tr("ja", "⌘"), "⌘");
}

TEST(I18nTest, GapLineRules) {
    const auto pairs = velmora_ui::i18n::gap_lines(
        "# comment\tx\ty\n"
        "lead\tkey\tvalue\n"
        "\tone tab only\n"
        "\n"
        "\tempty value\t\n"
        "\tkept\tvalue\twith tab\r\n"
        "\tlast\tline");
    const std::vector<std::pair<std::string_view, std::string_view>> wanted = {{"kept", "value\twith tab"},
                                                                               {"last", "line"}};
    EXPECT_EQ(pairs, wanted);
}

TEST(I18nTest, CountsContextsAndWorkspaces) {
    EXPECT_EQ(velmora_ui::i18n::count_label("uk", "errors", 3), "Помилки: 3");
    EXPECT_EQ(velmora_ui::i18n::count_label("de", "errors", 3), "3 Fehler");
    EXPECT_EQ(velmora_ui::i18n::count_label("", "objects", 3), "3 objects");
    EXPECT_EQ(velmora_ui::i18n::tr_context("de", "Group", "selection"), tr("de", "Group"));
    EXPECT_NE(velmora_ui::i18n::tr_context("uk", "Group", "selection"), tr("uk", "Group"));
    EXPECT_NE(velmora_ui::i18n::tr_context("uk", "Columns", "table"), tr("uk", "Columns"));
    EXPECT_EQ(velmora_ui::i18n::tr_context("uk", "Columns", "selection"), tr("uk", "Columns"));
    EXPECT_EQ(velmora_ui::i18n::workspace_name("de", "Book"), "Buch");
    EXPECT_EQ(velmora_ui::i18n::workspace_name("de", "Book Layouts"), "Book Layouts");
    EXPECT_EQ(velmora_ui::i18n::workspace_name("de", "Window"), "Window") << "a user workspace named like a key";
    // Built-in names in brackets are translated; a user's own name, even one spelt like a key, stays.
    EXPECT_EQ(velmora_ui::i18n::builtin_name("de", "[Black]"), "[Schwarz]");
    EXPECT_EQ(velmora_ui::i18n::builtin_name("de", "Black"), "Black");
    EXPECT_EQ(velmora_ui::i18n::builtin_name("de", "[Mine]"), "[Mine]");
}

// The placeholders of a text ("{count}", "{}"), in order; braces around words with spaces between them are
// text (a hint that shows how a record is written), not a placeholder.
std::vector<std::string_view> placeholders(std::string_view text) {
    std::vector<std::string_view> marks;
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open);
        if (close == std::string_view::npos) break;
        const std::string_view mark = text.substr(open, close - open + 1);
        if (mark.find(' ') == std::string_view::npos) marks.push_back(mark);
    }
    std::ranges::sort(marks);
    return marks;
}

// Every key has a text of its own in every language, but for the few kept as English on purpose, and that list
// names only texts that really are the English ones.
TEST(I18nTest, EveryKeyHasATextInEachLanguage) {
    namespace tables = velmora_ui::i18n::tables;
    const auto& languages = velmora_ui::i18n::languages();
    ASSERT_EQ(languages.size(), tables::ElevenRow().size());
    std::set<std::string_view> keys;
    for (const tables::ElevenRow& row : tables::every_language()) {
        EXPECT_TRUE(keys.insert(row[0]).second) << "a key twice: " << row[0];
        for (std::size_t c = 1; c < row.size(); ++c) {
            const std::string_view code = languages[c].first;
            EXPECT_FALSE(row[c].empty()) << row[0] << " in " << code;
            EXPECT_EQ(row[c] == row[0], ui_test::kept_as_english_in(code, row[0]))
                << "“" << row[0] << "” in " << code << " is “" << row[c] << "”";
            EXPECT_EQ(tr(code, row[0]), row[c]) << row[0] << " in " << code;
        }
    }
    for (const auto& [key, codes] : tables::same_as_english()) EXPECT_TRUE(keys.contains(key)) << key;
}

// What the caller fills in or relies on stays: placeholders, a closing ellipsis, the spaces around a text;
// and no text carries marks that steer the bidirectional algorithm (the face may not have them).
TEST(I18nTest, TranslationsKeepPlaceholdersEllipsesAndSpaces) {
    namespace tables = velmora_ui::i18n::tables;
    for (const tables::ElevenRow& row : tables::every_language()) {
        const std::string_view key = row[0];
        for (std::size_t c = 1; c < row.size(); ++c) {
            const std::string_view text = row[c];
            EXPECT_EQ(placeholders(text), placeholders(key)) << key << " → " << text;
            EXPECT_EQ(text.ends_with("…"), key.ends_with("…")) << key << " → " << text;
            EXPECT_EQ(text.starts_with(' '), key.starts_with(' ')) << key << " → " << text;
            EXPECT_EQ(text.ends_with(' '), key.ends_with(' ')) << key << " → " << text;
            for (std::string_view mark : {"\u200E", "\u200F", "\u061C", "\u202A", "\u202B", "\u202C", "\u202D",
                                          "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"})
                EXPECT_EQ(text.find(mark), std::string_view::npos) << key << " → " << text;
        }
    }
    for (std::string_view code : {"de", "fr", "es", "ja", "zh", "ar", "pt-br", "it", "uk", "ka"}) {
        const std::string_view text = tr(code, "{pages} Pages in {spreads} Spreads");
        EXPECT_NE(text.find("{pages}"), std::string_view::npos) << code;
        EXPECT_NE(text.find("{spreads}"), std::string_view::npos) << code;
    }
}

}  // namespace
