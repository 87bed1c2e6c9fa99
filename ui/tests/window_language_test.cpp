// The window in a language other than English: the menu bar, every menu and
// submenu, every panel and the bars around the document, read back from what
// the frames drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "ui/menu_tables/menu_tree.hpp"
#include "ui/tests/drawn_words.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::PanelHarness;
namespace menus = velmora_ui::menus;

// The texts with an English word in them the last frame drew, each with where the sweep was. Words of what the
// user and the document own are no interface texts: `owned` holds them.
struct EnglishFound {
    std::map<std::string, std::string> texts;
    std::set<std::string, std::less<>> owned;
    void collect(const std::string& where) {
        for (const std::string& text : ui_test::drawn_texts())
            for (std::string_view word : ui_test::english_words("ar", text))
                if (!owned_word(word)) texts.try_emplace(text, where);
    }
    // An owned word, or the start of one that a row too narrow for it cut.
    [[nodiscard]] bool owned_word(std::string_view word) const {
        return std::ranges::any_of(owned, [&](const std::string& whole) { return whole.starts_with(word); });
    }
    void own(std::string_view text) {
        for (std::string_view word : ui_test::latin_words(text)) owned.emplace(word);
    }
    [[nodiscard]] std::string listing() const {
        std::string out;
        for (const auto& [text, where] : texts) out += "\n  “" + text + "” in " + where;
        return out;
    }
};

// Hovers every submenu of `items` in turn, deepest first, collecting what each draws.
void sweep_submenus(PanelHarness& h, EnglishFound& found, const std::vector<menus::Item>& items, const std::string& path) {
    for (const menus::Item& item : items) {
        const menus::Item::Submenu* sub = item.submenu();
        if (sub == nullptr || !h.has(sub->name)) continue;
        h.hover(sub->name);
        h.steps(2);
        found.collect(path + "/" + sub->name);
        sweep_submenus(h, found, sub->children, path + "/" + sub->name);
    }
}

// Shows every panel in turn, collecting what each draws under `state`.
void sweep_panels(PanelHarness& h, EnglishFound& found, std::string_view state) {
    for (const auto& [panel, label] : menus::panel_catalog()) {
        (void)h.app.run("window.panel", base::json::Object{{"panel", std::string(panel)}});
        h.steps(3);
        found.collect(std::string(label) + " " + std::string(state));
    }
}

TEST(WindowLanguage, MenusPanelsAndBarsDrawNoEnglishInArabic) {
    PanelHarness h;
    h.app.ui.language = "ar";
    h.steps(3);
    EnglishFound found;
    // The documents' own names (a parent page, layer, page size, font, XML root and text), the font's names of its
    // stylistic sets, the product's address and the user's scripts.
    for (std::string_view name : {"A-Parent", "Layer 1", "Letter", "Source Serif 4 Regular", "Root",
                                  "Lorem ipsum dolor sit amet", "Cyrillic: Bulgarian and Serbian and Macedonian alternates (ss01)",
                                  "ambrel.example"})
        found.own(name);
    for (const auto& [name, code] : h.app.ui.scripts) {
        found.own(name);
        found.own(code);
    }
    found.collect("the start screen");
    h.open_document();
    h.steps(3);
    found.collect("the window");
    for (const auto& [menu, items] : menus::menu_tree()) {
        h.click(menu);
        h.steps(2);
        found.collect(menu);
        sweep_submenus(h, found, items, menu);
        h.click(menu);
    }
    sweep_panels(h, found, "without a selection");
    // A frame selected (the task bar and the object's panels), then a text frame with its text.
    ASSERT_TRUE(h.app.run("frame.create", ui_test::json(R"({"rect": [72, 72, 216, 216]})")).has_value());
    h.steps(3);
    found.collect("the window with a frame selected");
    sweep_panels(h, found, "with a frame selected");
    ASSERT_TRUE(h.app.run("frame.create", ui_test::json(R"({"rect": [72, 288, 360, 432], "content": "text",
                                                          "text": "Lorem ipsum dolor sit amet"})")).has_value());
    h.steps(3);
    found.collect("the window with a text frame selected");
    sweep_panels(h, found, "with a text frame selected");
    EXPECT_TRUE(found.texts.empty()) << found.texts.size() << " texts drawn in English:" << found.listing();
}

// The tooltips of everything the window draws with a text frame selected, each hovered in turn.
TEST(WindowLanguage, TheTooltipsOfWhatTheWindowDrawsAreInArabic) {
    PanelHarness h;
    h.app.ui.language = "ar";
    h.open_document();
    ASSERT_TRUE(h.app.run("frame.create", ui_test::json(R"({"rect": [72, 288, 360, 432], "content": "text",
                                                          "text": "Lorem ipsum"})")).has_value());
    h.steps(3);
    std::vector<std::string> ids;
    for (const velmora_ui::kit::probe::Item& item : h.drawn.items) ids.push_back(item.id);
    std::map<std::string, std::string> english;
    for (const std::string& id : ids) {
        if (!h.has(id)) continue;
        h.hover(id);
        h.steps(2);
        for (const std::string& tip : h.drawn.tooltips)
            if (!ui_test::english_words("ar", tip).empty()) english.try_emplace(tip, id);
    }
    std::string listing;
    for (const auto& [tip, id] : english) listing += "\n  “" + tip + "” over " + id;
    EXPECT_TRUE(english.empty()) << english.size() << " tooltips in English:" << listing;
}

}  // namespace
