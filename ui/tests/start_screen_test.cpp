// The start screen, its community card, and the credits' sort list.
#include <gtest/gtest.h>

#include "ui/chrome.hpp"
#include "ui/credits.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::PanelHarness;
using ui_test::width_of;
using ui_test::height_of;


// The tests look these labels up as items on the screen, and the drawn sheets carry them behind a
// prefix, as in "page:Legal". The page count of 11 in the first test has to follow the length of
// this list.
const char* const kPrintPresets[] = {"Letter", "Legal", "Tabloid", "Letter - Half", "A3",       "A4",
                                     "A5",     "A6",    "B5",      "Business Card", "Postcard"};

TEST(StartScreen, ShowsThePrintPresetsAsPagesOfEightyPoints) {
    PanelHarness h;
    std::size_t pages = 0;
    // Sheets are picked out by the prefix of their id. The count matters as much as the size
    // check: with no such item drawn, the loop would pass without testing anything.
    for (const auto& item : h.drawn.items) {
        if (!item.id.starts_with("page:")) continue;
        ++pages;
        // Comparing the longer side gives upright and landscape sheets one rule. A Letter sheet of
        // 8.5 by 11 inches is 80 high and about 61.8 wide.
        EXPECT_FLOAT_EQ(std::max(width_of(item.rect), height_of(item.rect)), 80) << item.id;
    }
    EXPECT_EQ(pages, 11U);
    for (const char* name : kPrintPresets) EXPECT_TRUE(h.has(name)) << name;
    for (const char* web : {"Web 1920 \u00D7 1080", "Mobile 390 \u00D7 844", "Tablet 1024 \u00D7 1366"})
        EXPECT_FALSE(h.has(web)) << web;
    for (const char* landscape : {"page:Business Card", "page:Postcard"}) {
        EXPECT_FLOAT_EQ(width_of(h.item(landscape).rect), 80) << landscape;
        EXPECT_LT(height_of(h.item(landscape).rect), 80) << landscape;
    }
    // Both sheets are 8.5 inches wide, but Legal is 14 inches long against 11. Scaling the long
    // side to 80 leaves Legal about 48.6 wide and Letter about 61.8.
    EXPECT_LT(width_of(h.item("page:Legal").rect), width_of(h.item("page:Letter").rect));
}

TEST(StartScreen, ACardMakesItsDocumentAtOnceAndNewFileAsksFirst) {
    PanelHarness h;
    h.click("A4");
    // A single recorded call means the click went straight to file.new, with no dialog command
    // before it.
    ASSERT_EQ(h.calls.size(), 1U);
    EXPECT_EQ(h.calls[0].name, "file.new");
    EXPECT_EQ(h.calls[0].params, R"({"preset":"A4"})");
    EXPECT_TRUE(h.calls[0].ok) << h.calls[0].outcome;
    EXPECT_FALSE(h.app.dialog.has_value());
    const auto* state = h.app.session.active_doc();
    ASSERT_NE(state, nullptr);
    const auto& page = state->doc->spreads.front()->pages.front();
    // A4 is 210 by 297 mm and the page is held in points, 72 to the inch: about 595.28 by 841.89.
    EXPECT_NEAR(page.width, 210 * 72 / 25.4, 0.01);
    EXPECT_NEAR(page.height, 297 * 72 / 25.4, 0.01);
    EXPECT_FALSE(h.has("A4")) << "the start screen gives way to the document";

    // A second harness is needed because the first now shows its document, and the start screen's
    // button is gone with the screen.
    PanelHarness fresh;
    fresh.click("app.newDocumentDialog");
    ASSERT_EQ(fresh.calls_of("app.newDocumentDialog").size(), 1U);
    ASSERT_TRUE(fresh.app.dialog.has_value());
    EXPECT_EQ(fresh.app.dialog->id, "newDocument");
    EXPECT_EQ(fresh.app.session.docs.size(), 0U);
}

TEST(StartScreen, KeepsItsMarginAndRunsFromTheRightInArabic) {
    for (const float width : {1440.0F, 700.0F}) {
        PanelHarness h(width, 900);
        const float left = h.item("tools").rect.max_x + 48;
        const float right = width - velmora_ui::dock::kDockWidth - 48;
        EXPECT_FLOAT_EQ(h.item("app.newDocumentDialog").rect.min_x, left) << width;
        for (const char* name : kPrintPresets) EXPECT_LE(h.item(name).rect.max_x, right + 0.01F) << name << " " << width;
        // The card keeps 760 points of content however narrow the column.
        EXPECT_GE(width_of(h.item("community_card").rect), 760.0F + 28) << width;

        h.app.ui.language = "ar";
        // The frames are drawn again after the switch, so the rectangles read below belong to the
        // mirrored layout and not to the last left-to-right one.
        h.steps(3);
        // The chrome is mirrored: the column ends 48 points before the Tools panel, now at the right.
        // (A narrow column scrolls, and its scroll bar takes its room from the right.)
        const float bar = width < 1000 ? ImGui::GetStyle().ScrollbarSize : 0.0F;
        const float mirrored_right = h.item("tools").rect.min_x - 48;
        EXPECT_FLOAT_EQ(h.item("app.newDocumentDialog").rect.max_x, mirrored_right - bar) << width;
        EXPECT_LT(h.item("app.openDialog").rect.max_x, h.item("app.newDocumentDialog").rect.min_x);
        EXPECT_FLOAT_EQ(h.item("Letter").rect.max_x, mirrored_right - bar) << width;
        EXPECT_LT(h.item("Legal").rect.max_x, h.item("Letter").rect.min_x);
        EXPECT_GT(h.item("mark").rect.min_x, h.item("help.discord").rect.max_x) << "the mark at the right end";
        EXPECT_EQ(h.item("help.appPage").text, "Ambrel Zavedu page");
    }
    // The text gets the card's width less 190 and 16, but at least 120: a width of 100 would come
    // to -106 and is raised to 120, while 1000 gives 794.
    EXPECT_FLOAT_EQ(velmora_ui::chrome::card_text_width(100), 120);
    EXPECT_FLOAT_EQ(velmora_ui::chrome::card_text_width(1000), 1000 - 190 - 16);
}

TEST(CommunityCard, LinksAndTheSupportButtonRunTheHelpActions) {
    PanelHarness h;
    for (const char* action : {"help.appPage", "help.website", "help.discord"}) {
        // Emptying the record on every pass lets the size check count this click alone.
        h.calls.clear();
        h.click(action);
        ASSERT_EQ(h.calls.size(), 1U) << action;
        EXPECT_EQ(h.calls[0].name, action);
        EXPECT_EQ(h.calls[0].params, "{}");
    }
    h.hover("help.website");
    ASSERT_FALSE(h.drawn.tooltips.empty());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the tooltip begins with the scheme.
    EXPECT_EQ(h.drawn.tooltips.back().rfind("https://", 0), 0U);
}

TEST(CreditsSort, PickingAColumnSortsItInItsOwnDirection) {
    using velmora_ui::credits::SortKey;
    PanelHarness h;
    velmora_ui::credits::View view;
    // The list is drawn in every later frame and holds the view by reference, so a pick made by a
    // click lands in the local that the test reads.
    h.also_draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(300, 100));
        ImGui::Begin("##sort_list_test", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        velmora_ui::chrome::credits_sort_list(view);
        ImGui::End();
    };
    h.steps(2);
    EXPECT_TRUE(h.item("First commit").selected);
    h.click("Commits");
    EXPECT_EQ(view.sort_key, SortKey::Commits);
    EXPECT_FALSE(view.ascending);
    h.click("Name (A\u2013Z)");
    EXPECT_EQ(view.sort_key, SortKey::Name);
    EXPECT_TRUE(view.ascending);
    view.ascending = false;  // the direction button
    h.click("Name (A\u2013Z)");
    EXPECT_TRUE(view.ascending) << "picking the current column again resets its direction";
    const std::vector<velmora_ui::credits::Contributor> rows = {
        {.username = "few", .commits = 2}, {.username = "many", .commits = 9}};
    // Commits sort downwards by default, which puts 9 before 2. An ascending default would bring
    // "few" to the front.
    const auto sorted = velmora_ui::credits::sorted(rows, velmora_ui::credits::NameMode::Username, SortKey::Commits,
                                                    velmora_ui::credits::key_info(SortKey::Commits).ascending);
    EXPECT_EQ(sorted.front()->username, "many");
}

}  // namespace
