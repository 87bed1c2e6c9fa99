#include <gtest/gtest.h>

#include "ui/i18n/i18n.hpp"
#include "ui/i18n/tables.hpp"

namespace {

using velmora_ui::i18n::tr;

TEST(I18nTest, EnglishAndUnknownCodesGiveTheKey) {
    for (std::string_view code : {"", "en", "DE", "pt-BR", "xx"}) {
        const std::string_view key = "Window";
        EXPECT_EQ(tr(code, key).data(), key.data()) << "the caller's own key, for code `" << code << "`";
    }
    EXPECT_EQ(tr("de", "No such text"), "No such text");
}

TEST(I18nTest, LookupOrderPerLanguage) {
    // Only in the five-language table: German finds it through its column, Italian has no entry.
    EXPECT_EQ(tr("de", "Quick Apply"), "Schnell anwenden");
    EXPECT_EQ(tr("it", "Quick Apply"), "Quick Apply");
    // The German table comes before the German column.
    EXPECT_EQ(tr("de", "Close"), "Schließen");
    // A French column holding the English text is found and gives English.
    EXPECT_EQ(tr("fr", "Medium Dark"), "Medium Dark");
    const std::pair<std::string_view, std::string_view> five[] = {
        {"de", "Fenster"}, {"fr", "Fenêtre"}, {"es", "Ventana"}, {"ja", "ウィンドウ"}, {"zh", "窗口"},
        {"ar", "نافذة"},  {"pt-br", "Janela"}, {"it", "Finestra"}, {"uk", "Вікно"}, {"ka", "ფანჯარა"},
    };
    for (const auto& [code, text] : five) EXPECT_EQ(tr(code, "Window"), text) << code;
    // The Arabic pairs win over a gap line of the same key; gap lines add new keys.
    EXPECT_EQ(tr("ar", "Close"), "إغلاق");
    EXPECT_EQ(tr("ar", "de"), "الألمانية");
    EXPECT_EQ(tr("ar", "Deselect All"), "إلغاء تحديد الكل") << "a CR before the line feed belongs to the break";
    EXPECT_EQ(tr("ar", "Quick Apply"), "تطبيق سريع") << "a last line without a line feed counts";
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
}

TEST(I18nTest, EveryTableKeepsPlaceholdersAndHasNoEmptyValue) {
    namespace tables = velmora_ui::i18n::tables;
    const auto keeps = [](std::string_view key, std::string_view value) {
        for (std::string_view mark : {"{count}", "{missing}", "{name}", "{pages}", "{spreads}", "{label}", "{text}", "{range}",
                                      "{page}", "{least}", "{most}", "{}"}) {
            if ((key.find(mark) != std::string_view::npos) != (value.find(mark) != std::string_view::npos)) return false;
        }
        return !value.empty();
    };
    for (const auto& row : tables::five_languages())
        for (std::size_t c = 1; c < row.size(); ++c) EXPECT_TRUE(keeps(row[0], row[c])) << row[0] << " → " << row[c];
    for (auto table : {tables::german(), tables::japanese(), tables::arabic(), tables::brazilian_portuguese(),
                       tables::italian(), tables::ukrainian(), tables::georgian()})
        for (const auto& [key, value] : table) EXPECT_TRUE(keeps(key, value)) << key << " → " << value;
    for (std::string_view code : {"de", "fr", "es", "ja", "zh", "ar", "pt-br", "it", "uk", "ka"}) {
        const std::string_view text = tr(code, "{pages} Pages in {spreads} Spreads");
        EXPECT_NE(text.find("{pages}"), std::string_view::npos) << code;
        EXPECT_NE(text.find("{spreads}"), std::string_view::npos) << code;
    }
}

}  // namespace
