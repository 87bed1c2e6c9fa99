// The font menu and its pickers, and the paragraph style picker: what they
// list, how the keyboard, the search and the stars behave, and the commands
// a pick sends.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/tests/helpers.hpp"
#include "ui-kit/context.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/panels/style_picker.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::PanelHarness;
using velmora_fonts::fontdb::StyleTraits;
using velmora_fonts::group::FamilyInfo;
using velmora_fonts::group::FontGroup;
namespace panels = velmora_ui::panels;

// Adds fixture families to the process-wide fonts once: a hidden one, one
// with only "Book" and "Bold", and one with a Japanese second name.
void add_fixture_families() {
    // The initialiser of a function-local static runs once per process, so tests can call this in
    // any order without inserting the faces twice. The families then stay in the global database
    // for the tests that follow.
    static const bool added = [] {
        using namespace velmora_fonts::testing;
        auto& db = velmora_fonts::fontdb::FontDb::global();
        const velmora_fonts::fontdb::FontSource source = velmora_fonts::fontdb::FontSource::compiled_in();
        // The leading dot is what hides the first family from the menu. "Fixture Bookish" has no
        // "Regular" face, so picking it shows which style is chosen instead.
        for (const FixtureFont& font :
             {FixtureFont{.family = ".Fixture Hidden"}, FixtureFont{.family = "Fixture Bookish", .style = "Book", .weight_class = 400},
              FixtureFont{.family = "Fixture Bookish", .style = "Bold", .weight_class = 700},
              FixtureFont{.family = "Fixture Mincho", .extra_names = {{1, "SERIFU Mincho", 0x0411}}}})
            db.insert_faces(db.new_faces(make_font(font), source));
        return true;
    }();
    (void)added;
}

// The menu's body drawn every frame in a window of its own, with the families given.
struct MenuRig {
    PanelHarness h;
    std::vector<FamilyInfo> families;
    std::string current;
    // While this is false the window is not drawn at all; reopen uses it to close the menu.
    bool shown = true;
    // Collects the picks in order, so a test can also show that an action picked nothing.
    std::vector<std::string> picks;

    // The lambda keeps the address of this rig, so a rig must stay where it was built: a moved or
    // copied one would draw through the old address.
    explicit MenuRig(std::vector<FamilyInfo> listed) : families(std::move(listed)) {
        h.also_draw = [this] {
            if (!shown) return;
            // A fixed place and size keep the number of rows in view, and with it what the harness
            // records and clicks, the same from run to run.
            ImGui::SetNextWindowPos(ImVec2(300, 100));
            ImGui::SetNextWindowSize(ImVec2(420, 500));
            ImGui::Begin("font menu rig");
            if (auto picked = panels::font_menu_body(h.app, families, current, 320)) picks.push_back(*picked);
            ImGui::End();
        };
        // The menu has been drawn before the test sends its first input or reads its rows.
        h.steps(2);
    }
    // Takes the rows from what the harness recorded as drawn, so rows scrolled out of view are
    // missing. The prefix "font:" is 5 characters long, and the ids of the stars, "font_star:...",
    // do not start with it.
    [[nodiscard]] std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& item : h.drawn.items)
            if (item.id.starts_with("font:")) out.push_back(item.id.substr(5));
        return out;
    }
    // Reads the state the menu keeps with the ImGui context, under this type and key. It is
    // returned by value, so a test has to call this again after each input.
    [[nodiscard]] panels::FontMenuState state() {
        return velmora_ui::kit::context_value<panels::FontMenuState>(ImGui::GetCurrentContext(), "font_menu_state");
    }
    // The menu is not told that it closes; frames in which its body is not drawn are the sole sign
    // of it. Hence the steps while it is hidden, before it is shown again.
    void reopen() {
        shown = false;
        h.steps(2);
        shown = true;
        h.steps(2);
    }
};

// Already in menu order, with the Japanese family last. "ser" occurs in the family name "Alpha
// Serif" and in the second name "SERIFU Mincho", which the search test uses.
std::vector<FamilyInfo> small_list() {
    return {{"Alpha Serif", std::nullopt, FontGroup::Western},
            {"Beta Sans", std::nullopt, FontGroup::Western},
            {"Gamma", std::nullopt, FontGroup::Western},
            {"Fixture Mincho", "SERIFU Mincho", FontGroup::Japanese}};
}

TEST(FontMenu, DefaultStyleAndShownNames) {
    // The traits differ in name alone and share the weight 400, so the choice below can rest only
    // on the style name.
    const auto traits = [](std::vector<std::string> names) {
        std::vector<StyleTraits> out;
        for (auto& name : names) out.push_back({false, 400, std::move(name)});
        return out;
    };
    // "Regular" wins although it comes second. Without it "Book" is taken, and a family without
    // styles gives an empty name, not an error.
    EXPECT_EQ(panels::default_font_style(traits({"Bold", "Regular"})), "Regular");
    EXPECT_EQ(panels::default_font_style(traits({"Book", "Bold"})), "Book");
    EXPECT_EQ(panels::default_font_style(traits({})), "");

    const auto families = small_list();
    // No family shows as a dash, while a family missing from the list shows under the name it was
    // given, so text set in an absent font still reads properly.
    EXPECT_EQ(panels::font_shown_name(families, "", false), "\u2014");
    EXPECT_EQ(panels::font_shown_name(families, "Fixture Mincho", false), "SERIFU Mincho");
    EXPECT_EQ(panels::font_shown_name(families, "Fixture Mincho", true), "Fixture Mincho");
    EXPECT_EQ(panels::font_shown_name(families, "Not Installed", false), "Not Installed");
}

TEST(FontMenu, ListsTheDatabaseInMenuOrderWithoutHiddenFamilies) {
    add_fixture_families();
    PanelHarness h;
    // Copies the list out of the shared model, so the iterators below all refer to one list.
    const auto families = *panels::font_menu(h.app);
    EXPECT_TRUE(std::ranges::none_of(families, [](const FamilyInfo& f) { return f.family.starts_with('.'); }));
    const auto mincho = std::ranges::find(families, "Fixture Mincho", &FamilyInfo::family);
    // Stops the test before the end iterator could be dereferenced.
    ASSERT_NE(mincho, families.end());
    EXPECT_EQ(mincho->localised, std::optional<std::string>("SERIFU Mincho"));
    EXPECT_NE(std::ranges::find(families, "Source Serif 4", &FamilyInfo::family), families.end());
    // Compares neighbours by group alone. The order of names inside a group is not checked here.
    EXPECT_TRUE(std::ranges::is_sorted(families, {}, &FamilyInfo::group));
}

// The menu's families built from scratch for the fonts of `scope`.
std::vector<FamilyInfo> fresh_font_menu(std::uint32_t scope, bool english) {
    // Asks the database directly and keeps nothing, which makes it the yardstick for the shared
    // list. Filter and sort have to match what panels::font_menu does, since whole lists are
    // compared. Scope 0 stands for the fonts without those of a document.
    auto families = velmora_fonts::fontdb::FontDb::global().scoped(scope).family_infos();
    std::erase_if(families, [](const FamilyInfo& info) { return info.family.starts_with('.'); });
    velmora_fonts::group::sort_for_menu(families, english);
    return families;
}

TEST(FontMenu, FamiliesAreBuiltOnceAndAgainOnlyWhenTheFontsChange) {
    using namespace velmora_fonts::testing;
    add_fixture_families();
    auto& db = velmora_fonts::fontdb::FontDb::global();
    // Done before the first count, so that loading the catalogue later can't pass for a change of
    // the fonts.
    db.ensure_catalog();
    PanelHarness h;
    h.open_document();
    // Holds the model returned in the latest frame. It is a handle to the list, so comparing two
    // models asks whether they are the same list, and comparing what they point to asks whether
    // the contents agree.
    panels::FontMenuModel shown;
    h.also_draw = [&] {
        ImGui::Begin("menu model rig");
        // Three users of the list run in one frame, so a build per user would show up in the
        // count.
        shown = panels::font_menu(h.app);
        (void)panels::font_combo(h.app, "font_family", "", 220);
        (void)panels::font_popup_description(h.app, "Fixture Mincho");
        ImGui::End();
    };
    h.step();
    const panels::FontMenuModel first = shown;
    // The counter belongs to the process and earlier tests may have raised it, so the checks below
    // use differences.
    const std::uint64_t builds = panels::font_menu_builds();
    // Five frames with three users each ask for the list 15 times, and the count must not move.
    h.steps(5);
    EXPECT_EQ(panels::font_menu_builds(), builds) << "unchanged frames build nothing";
    EXPECT_EQ(shown, first) << "every menu shares one list";
    EXPECT_EQ(*first, fresh_font_menu(0, false));

    // A face added to the process-wide fonts, a document font folder opened, the
    // English-names preference turned on: each builds the list once more.
    db.insert_faces(db.new_faces(make_font({.family = "Fixture Menu Added"}),
                                 velmora_fonts::fontdb::FontSource::compiled_in()));
    // The change is followed by three frames but may cost one build: the first of them builds and
    // the others reuse it.
    h.steps(3);
    EXPECT_EQ(panels::font_menu_builds(), builds + 1);
    EXPECT_NE(std::ranges::find(*shown, "Fixture Menu Added", &FamilyInfo::family), shown->end());
    EXPECT_EQ(*shown, fresh_font_menu(0, false));

    TempDir dir;
    write_file(dir / "doc.ttf", make_font({.family = "Fixture Document Only"}));
    const auto loaded = db.load_document_fonts(dir.path(), [](const auto&) { return std::nullopt; });
    // A scope of 0 would mean that no document fonts were loaded, and the next build would prove
    // nothing.
    ASSERT_NE(loaded.scope, 0U);
    // Giving the document its scope is the change the menu has to notice here. The process-wide
    // list alone would not contain "Fixture Document Only".
    h.app.session.active_doc()->font_scope = std::make_shared<const velmora_engine::FontScope>(loaded.scope);
    h.steps(3);
    EXPECT_EQ(panels::font_menu_builds(), builds + 2);
    EXPECT_NE(std::ranges::find(*shown, "Fixture Document Only", &FamilyInfo::family), shown->end());
    EXPECT_EQ(*shown, fresh_font_menu(loaded.scope, false));

    // This changes no font, but the names decide the order, so the list has to be sorted anew.
    h.app.session.prefs.show_font_names_in_english = true;
    h.steps(3);
    EXPECT_EQ(panels::font_menu_builds(), builds + 3);
    EXPECT_EQ(*shown, fresh_font_menu(loaded.scope, true));
    // Locals are destroyed in reverse order, so the temporary folder goes before the harness with
    // its document. The reset lets go of the scope while the folder still exists.
    h.app.session.active_doc()->font_scope.reset();
}

// The character formats of a style dialog list the font menus' families:
// with the dialog open, frames build nothing, and a change of the fonts
// builds the list once more (the dialog draws no font menu of its own).
TEST(FontMenu, AStyleDialogOpenForManyFramesBuildsTheFamiliesOnlyWhenTheFontsChange) {
    using namespace velmora_fonts::testing;
    add_fixture_families();
    auto& db = velmora_fonts::fontdb::FontDb::global();
    PanelHarness h;
    h.open_document();
    velmora_ui::dialogs::open(h.app, velmora_ui::dialogs::Dialog::create("characterStyleOptions",
                                                                ui_test::json(R"({"new": true, "section": "chars"})")));
    // Lets the dialog appear and the first build happen before the count is taken.
    h.steps(2);
    ASSERT_TRUE(h.app.dialog.has_value());
    const std::uint64_t builds = panels::font_menu_builds();
    h.steps(5);
    EXPECT_EQ(panels::font_menu_builds(), builds) << "unchanged frames build nothing";
    db.insert_faces(db.new_faces(make_font({.family = "Fixture Dialog Added"}),
                                 velmora_fonts::fontdb::FontSource::compiled_in()));
    h.steps(3);
    EXPECT_EQ(panels::font_menu_builds(), builds + 1);
    // A second run of frames shows that the count has settled after that one build.
    h.steps(3);
    EXPECT_EQ(panels::font_menu_builds(), builds + 1);
}

TEST(FontMenu, SearchMatchesEitherNameInAnyCaseAndClearingListsAll) {
    MenuRig rig(small_list());
    EXPECT_EQ(rig.rows().size(), 4U);
    // Nothing is clicked first, so this also relies on the search field holding the keyboard focus
    // as soon as the menu is up.
    rig.h.type("sEr");
    EXPECT_EQ(rig.rows(), (std::vector<std::string>{"Alpha Serif", "Fixture Mincho"}));
    EXPECT_EQ(rig.state().highlight, std::optional<std::size_t>(0)) << "a new search marks the first row";
    // One Backspace for each letter of "sEr". The highlight set by the search has to go as well,
    // so that Enter can't pick a row the user never chose.
    for (int i = 0; i < 3; ++i) rig.h.press_key(ImGuiKey_Backspace);
    EXPECT_EQ(rig.rows().size(), 4U);
    EXPECT_FALSE(rig.state().highlight.has_value());
}

TEST(FontMenu, ArrowsStopAtTheEndsAndEnterPicks) {
    MenuRig rig(small_list());
    rig.h.press_key(ImGuiKey_UpArrow);
    EXPECT_FALSE(rig.state().highlight.has_value()) << "ArrowUp without a highlight does nothing";
    rig.h.press_key(ImGuiKey_DownArrow);
    EXPECT_EQ(rig.state().highlight, std::optional<std::size_t>(0));
    // Already at the first row, so the highlight stays at 0 and neither wraps round nor
    // disappears.
    rig.h.press_key(ImGuiKey_UpArrow);
    EXPECT_EQ(rig.state().highlight, std::optional<std::size_t>(0));
    // Five presses from row 0 would reach 5, but four rows end at index 3.
    for (int i = 0; i < 5; ++i) rig.h.press_key(ImGuiKey_DownArrow);
    EXPECT_EQ(rig.state().highlight, std::optional<std::size_t>(3));
    rig.h.press_key(ImGuiKey_Enter);
    // The pick is the family name, although the row shows "SERIFU Mincho".
    EXPECT_EQ(rig.picks, (std::vector<std::string>{"Fixture Mincho"}));
}

TEST(FontMenu, FavoritesOnlyWithNoneListsNothingAndReopeningKeepsTheToggle) {
    MenuRig rig(small_list());
    rig.h.type("a");
    // There are rows that match "a" but no favorites, so the filter leaves nothing, and the Enter
    // that follows has nothing to pick.
    rig.h.click("Favorites");
    EXPECT_TRUE(rig.state().favorites_only);
    EXPECT_TRUE(rig.rows().empty());
    rig.h.press_key(ImGuiKey_Enter);
    EXPECT_TRUE(rig.picks.empty());

    rig.reopen();
    // The two parts of the state live for different times: the search ends with the menu, the
    // toggle outlasts it.
    EXPECT_EQ(rig.state().search, "") << "the search starts empty in a reopened menu";
    EXPECT_TRUE(rig.state().favorites_only);
    EXPECT_TRUE(rig.h.item("Favorites").selected);
}

TEST(FontMenu, StarsAppendAndUnstarRemovesEveryCopy) {
    MenuRig rig(small_list());
    // "Gamma" is listed twice on purpose. Adding a star must leave the duplicates as they are, and
    // taking the star away must remove both.
    rig.h.app.session.prefs.favorite_fonts = {"Gamma", "Beta Sans", "Gamma"};
    // Draws a frame with the new favorites, so the stars that are clicked next reflect them.
    rig.h.step();
    rig.h.click("font_star:Alpha Serif");
    ASSERT_EQ(rig.h.calls_of("prefs.set").size(), 1U);
    EXPECT_EQ(rig.h.calls_of("prefs.set")[0].params, R"({"favoriteFonts":["Gamma","Beta Sans","Gamma","Alpha Serif"]})");
    EXPECT_TRUE(rig.picks.empty()) << "a star is no pick";
    rig.h.click("font_star:Gamma");
    // Here the preferences themselves are read, not the logged call: prefs.set has really run
    // against the session.
    EXPECT_EQ(rig.h.app.session.prefs.favorite_fonts, (std::vector<std::string>{"Beta Sans", "Alpha Serif"}));
    EXPECT_TRUE(rig.h.item("font_star:Beta Sans").selected);
    // Star and row are separate targets with ids of their own, and a click on the row is what
    // picks.
    rig.h.click("font:Beta Sans");
    EXPECT_EQ(rig.picks, (std::vector<std::string>{"Beta Sans"}));
}

TEST(FontMenu, SecondNamesShowTheFamilyNameAsTooltipUnlessNamesAreInEnglish) {
    MenuRig rig(small_list());
    rig.h.hover("font:Fixture Mincho");
    EXPECT_EQ(rig.h.item("font:Fixture Mincho").text, "SERIFU Mincho");
    // The row shows the second name, so the tooltip is where the user finds the family name that a
    // pick would send.
    EXPECT_NE(std::ranges::find(rig.h.drawn.tooltips, "Fixture Mincho"), rig.h.drawn.tooltips.end());
    rig.h.app.session.prefs.show_font_names_in_english = true;
    rig.h.step();
    EXPECT_EQ(rig.h.item("font:Fixture Mincho").text, "Fixture Mincho");
    // The mouse has not moved since the hover, so the tooltip is gone because of the preference
    // and not because the pointer left the row.
    EXPECT_TRUE(rig.h.drawn.tooltips.empty());
}

TEST(FontMenu, PreviewsAreRenderedOnceForRowsInView) {
    std::vector<FamilyInfo> many;
    // Sixty rows are more than the 500 high window can show, which pushes the last row out of
    // view. They share one family, so a preview kept per row would render many times.
    for (int i = 0; i < 60; ++i) many.push_back({"Source Serif 4", std::nullopt, FontGroup::Western});
    many.push_back({"Source Sans 3", std::nullopt, FontGroup::Western});
    // Taken before the rig exists, because its constructor already draws two frames.
    const std::uint64_t before = panels::font_preview_renders();
    MenuRig rig(many);
    rig.h.steps(3);
    // A second render would mean either that the rows do not share their preview or that the last
    // family was rendered unseen.
    EXPECT_EQ(panels::font_preview_renders() - before, 1U) << "rows of one family share a preview";
    EXPECT_FALSE(rig.h.has("font:Source Sans 3")) << "a row out of view is not painted";
}

TEST(FontPickers, ComboAndStylePickerSendTheirCommands) {
    add_fixture_families();
    PanelHarness h;
    h.open_document();
    std::optional<std::string> picked;
    // Left empty throughout: the rig does not feed the pick back, so the combo goes on showing a
    // dash.
    std::string current;
    h.also_draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(300, 100));
        ImGui::SetNextWindowSize(ImVec2(420, 120));
        ImGui::Begin("picker rig");
        // The combo returns the pick and leaves it to the caller, whereas the style picker below
        // sends its command itself.
        if (auto p = panels::font_combo(h.app, "font_family", current, 220)) picked = p;
        panels::font_style_picker(h.app, "Fixture Bookish", "", 150);
        ImGui::End();
    };
    h.step();
    EXPECT_EQ(h.item("font_family").text, "\u2014");
    EXPECT_EQ(h.item("font_style").text, "\u2014");

    // A new family is sent together with a style that it has. "Fixture Bookish" offers no
    // "Regular", so "Book" goes with it, while "Source Serif 4" goes with "Regular".
    panels::apply_font_family(h.app, "Fixture Bookish");
    panels::apply_font_family(h.app, "Source Serif 4");
    const auto sent = h.calls_of("type.char");
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].params, R"({"attrs":{"fontFamily":"Fixture Bookish","fontStyle":"Book"}})");
    EXPECT_EQ(sent[1].params, R"({"attrs":{"fontFamily":"Source Serif 4","fontStyle":"Regular"}})");

    // The first click opens the list, and the second finds its item only because the list is open
    // by then.
    h.click("font_style");
    h.click("font_style:Bold");
    // The style goes alone, so the family of the text is left untouched. back() skips the two
    // family calls made above.
    EXPECT_EQ(h.calls_of("type.char").back().params, R"({"attrs":{"fontStyle":"Bold"}})");

    h.click("font_family");
    h.type("source serif 4");
    h.click("font:Source Serif 4");
    EXPECT_EQ(picked, std::optional<std::string>("Source Serif 4"));
    EXPECT_FALSE(h.has("font:Source Serif 4")) << "a pick closes the menu";
}

TEST(ParaStylePicker, ShowsTranslatedNamesAndAppliesKeepingOverrides) {
    PanelHarness h;
    h.open_document();
    // A style of the user's own, named like the built-in one but without brackets. It shows below
    // that just the bracketed name is translated.
    ASSERT_TRUE(h.app.run("style.paragraph.create", ui_test::json(R"({"name": "Basic Paragraph"})")).has_value());
    h.app.ui.language = "de";
    // Captured by reference with overridden, so an assignment followed by a step is enough to
    // redraw the box for another style.
    std::string current = "[Basic Paragraph]";
    bool overridden = true;
    h.also_draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(300, 100));
        ImGui::SetNextWindowSize(ImVec2(300, 80));
        ImGui::Begin("style picker rig");
        panels::para_style_picker(h.app, current, overridden, 200);
        ImGui::End();
    };
    h.step();
    // The plus sign after the name marks text with overrides on top of its style; it is gone once
    // overridden is false.
    EXPECT_EQ(h.item("para_style").text, "[Einfacher Absatz]+");
    current = "[No Paragraph Style]";
    overridden = false;
    h.step();
    EXPECT_EQ(h.item("para_style").text, "[Kein Absatzformat]") << "shown though never listed";

    h.click("para_style");
    EXPECT_FALSE(h.has("para_style:[No Paragraph Style]"));
    EXPECT_EQ(h.item("para_style:[Basic Paragraph]").text, "[Einfacher Absatz]");
    // The same words as the built-in style, yet shown untranslated, as a user's style name must
    // be.
    EXPECT_EQ(h.item("para_style:Basic Paragraph").text, "Basic Paragraph");
    h.click("para_style:Basic Paragraph");
    ASSERT_EQ(h.calls_of("style.paragraph.apply").size(), 1U);
    // The command carries the stored name, not the shown one, and "clearOverrides" is false, so a
    // plain pick leaves local formatting alone.
    EXPECT_EQ(h.calls_of("style.paragraph.apply")[0].params, R"({"clearOverrides":false,"name":"Basic Paragraph"})");

    // A right-to-left name is laid out for the closed box; picking still works.
    current = "عنوان";
    h.steps(2);
    // The item reports the name in its stored character order, whatever order the box draws it in.
    EXPECT_EQ(h.item("para_style").text, current);
}

TEST(ParaStylePicker, WithoutADocumentListsNothing) {
    PanelHarness h;
    h.also_draw = [&] {
        ImGui::Begin("style picker rig");
        panels::para_style_picker(h.app, "", false, 200);
        ImGui::End();
    };
    h.step();
    // Opens the list with no document behind it, which must neither fail nor offer a row.
    h.click("para_style");
    // The closed box has the id "para_style" without a colon, so it does not match; an entry of
    // the list would.
    for (const auto& item : h.drawn.items) EXPECT_FALSE(item.id.starts_with("para_style:")) << item.id;
}

}  // namespace
