// The Paragraph and Character Styles panels: the header, the rows and group
// sections, the clicks, the context menu with its Move to Group submenu, and
// creating a style from the selection.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/session.hpp"
#include "ui-kit/context.hpp"
#include "ui/panels/styles/styles.hpp"
#include "ui/tests/text_frame_fixture.hpp"

namespace {

using ui_test::json;
using ui_test::PanelHarness;
namespace styles = velmora_ui::panels::styles;

// The panel drawn every frame in a window of its own.
struct StylesRig {
    // Holds the app and the record of what was drawn and which commands ran; the tests read their
    // results from it.
    PanelHarness h;
    // Read anew in each frame, so a test can switch to the character panel after construction; the
    // change shows at the next step.
    bool paragraph = true;

    // The drawing callback captures this object's address, so the rig must stay where it was
    // built; the tests keep it as a local variable. The step at the end draws one frame before any
    // document is open.
    StylesRig() {
        h.also_draw = [this] {
            // The window covers x 300 to 600 and y 60 to 820, which leaves the point (5, 890)
            // outside it for clicks that close a menu.
            ImGui::SetNextWindowPos(ImVec2(300, 60));
            ImGui::SetNextWindowSize(ImVec2(300, 760));
            ImGui::Begin("styles rig");
            styles::list(h.app, paragraph);
            ImGui::End();
        };
        h.step();
    }
    // Only runs the command; the new row appears after the next step. A failed ASSERT here leaves
    // this helper but not the calling test.
    void create(std::string_view name, bool para = true) {
        auto made = h.app.run(para ? "style.paragraph.create" : "style.character.create",
                              ui_test::Object{{"name", std::string(name)}});
        ASSERT_TRUE(made.has_value()) << made.error();
    }
    // The ids of the drawn rows and sections, top to bottom.
    [[nodiscard]] std::vector<std::string> layout() const {
        // Keeps the drawing order, so the result shows the order of the rows as well as their
        // presence.
        std::vector<std::string> out;
        for (const auto& item : h.drawn.items)
            if (item.id.starts_with("style:") || item.id.starts_with("style_group:")) out.push_back(item.id);
        return out;
    }
    // The text being typed lives in the ImGui context under a key for each kind, so it can be read
    // while no menu is open.
    [[nodiscard]] std::string new_group_text(bool para) {
        return velmora_ui::kit::context_value<std::string>(ImGui::GetCurrentContext(),
                                                           para ? "new_style_group:p" : "new_style_group:c");
    }
};

// The frame drawn by the constructor is enough: without a document even the header and the plus
// button are missing.
TEST(StylesPanel, NothingWithoutADocument) {
    StylesRig rig;
    EXPECT_FALSE(rig.h.has("styles_header"));
    EXPECT_FALSE(rig.h.has("plus"));
}

TEST(StylesPanel, GroupsAreSectionsInByteOrderAfterTheUngroupedRows) {
    StylesRig rig;
    rig.h.open_document();
    // The names are created out of order, so a sorted result can't come from the order of
    // creation.
    for (const char* name : {"Heads/Title", "alpha/One", "Heads/Sub", "Body", "A/B/C", "Zeta/Two"}) rig.create(name);
    rig.h.step();
    // Groups sort by byte value, which puts "Zeta" before "alpha" because capitals come first.
    // Inside a group the order of creation stays: Title before Sub.
    EXPECT_EQ(rig.layout(), (std::vector<std::string>{"style:[Basic Paragraph]", "style:Body", "style_group:A/B",
                                                      "style:A/B/C", "style_group:Heads", "style:Heads/Title",
                                                      "style:Heads/Sub", "style_group:Zeta", "style:Zeta/Two",
                                                      "style_group:alpha", "style:alpha/One"}));
    // The name is split at its last slash: "A/B/C" lies in group "A/B" and its row shows "C",
    // while the row's id keeps the full name.
    EXPECT_EQ(rig.h.item("style:A/B/C").text, "C");
    EXPECT_EQ(rig.h.item("styles_header").text, "No text selected");
}

TEST(StylesPanel, HeaderAndHighlightFollowTheTextAndClicksApply) {
    StylesRig rig;
    ui_test::text_frame_with_caret(rig.h, "Hello");
    rig.create("Body");
    ASSERT_TRUE(rig.h.app.run("style.paragraph.apply", json(R"({"name": "Body"})")));
    rig.h.step();
    EXPECT_EQ(rig.h.item("styles_header").text, "Body");
    EXPECT_TRUE(rig.h.item("style:Body").selected);
    // Gives the paragraph settings that differ from its style, which the header marks with a plus
    // sign.
    ASSERT_TRUE(rig.h.app.run("type.para", json(R"({"attrs": {"spaceBefore": 6, "spaceAfter": 4}})")));
    rig.h.step();
    EXPECT_EQ(rig.h.item("styles_header").text, "Body+");

    // Forgets the apply command run above, so that only the two clicks are counted.
    rig.h.calls.clear();
    rig.h.click("style:[Basic Paragraph]");
    // The key is set straight in ImGui's input state and must be released again, or later clicks
    // would also count as Alt clicks. Alt makes the click clear the overrides.
    ImGui::GetIO().KeyAlt = true;
    rig.h.click("style:Body");
    ImGui::GetIO().KeyAlt = false;
    const auto applied = rig.h.calls_of("style.paragraph.apply");
    ASSERT_EQ(applied.size(), 2U);
    EXPECT_EQ(applied[0].params, R"({"clearOverrides":false,"name":"[Basic Paragraph]"})");
    EXPECT_EQ(applied[1].params, R"({"clearOverrides":true,"name":"Body"})");
    EXPECT_EQ(rig.h.item("styles_header").text, "Body") << "the style is now the paragraph's, overrides cleared";

    // Only the shown name is translated. The command and the row's id keep the stored name "[Basic
    // Paragraph]".
    rig.h.app.ui.language = "de";
    ASSERT_TRUE(rig.h.app.run("style.paragraph.apply", json(R"({"name": "[Basic Paragraph]"})")));
    rig.h.step();
    EXPECT_EQ(rig.h.item("styles_header").text, "[Einfacher Absatz]");
    EXPECT_TRUE(rig.h.item("style:[Basic Paragraph]").selected);
}

// The caret's paragraph still uses "[Basic Paragraph]", so that row can break the link. Being
// built in, it offers neither move nor delete.
TEST(StylesPanel, ContextMenuEntriesDependOnTheStyle) {
    StylesRig rig;
    ui_test::text_frame_with_caret(rig.h, "Hello");
    rig.create("Body");
    rig.h.step();
    rig.h.right_click("style:[Basic Paragraph]");
    EXPECT_EQ(rig.h.item("style_edit").text, "Edit \"[Basic Paragraph]\"\u2026");
    EXPECT_TRUE(rig.h.has("style_break_link")) << "the paragraph's own style";
    EXPECT_FALSE(rig.h.has("style_move"));
    EXPECT_FALSE(rig.h.has("style_delete"));

    // Clicks outside the panel to close the first menu, so its entries can't be mistaken for those
    // of the next one.
    rig.h.click_at(5, 890);
    rig.h.right_click("style:Body");
    EXPECT_FALSE(rig.h.has("style_break_link"));
    EXPECT_EQ(rig.h.item("style_apply").text, "Apply \"Body\"");
    rig.h.calls.clear();
    rig.h.click("style_apply");
    // Apply from the menu sends no "clearOverrides", unlike a click on the row, which always sends
    // it.
    EXPECT_EQ(rig.h.calls_of("style.paragraph.apply").at(0).params, R"({"name":"Body"})");
    EXPECT_FALSE(rig.h.has("style_apply")) << "the menu closes";

    rig.h.right_click("style:Body");
    // Choosing delete opens the dialog for the replacement; the style isn't removed yet.
    rig.h.click("style_delete");
    ASSERT_TRUE(rig.h.app.dialog.has_value());
    EXPECT_EQ(rig.h.app.dialog->id, "deleteParagraphStyle");
}

TEST(StylesPanel, DeleteAndDoubleClickCarryTheFullName) {
    StylesRig rig;
    rig.h.open_document();
    rig.create("Heads/Title");
    rig.h.step();
    rig.h.right_click("style:Heads/Title");
    rig.h.click("style_delete");
    ASSERT_TRUE(rig.h.app.dialog.has_value());
    EXPECT_EQ(rig.h.app.dialog->id, "deleteParagraphStyle");
    // The row shows just "Title", but the dialog needs the name with its group to find the style.
    EXPECT_EQ(rig.h.app.dialog->s("name"), "Heads/Title");
    // Drops the delete dialog and draws a frame without it, so the double click reaches the panel
    // and the dialog checked next is a new one.
    rig.h.app.dialog.reset();
    rig.h.step();
    rig.h.double_click("style:Heads/Title");
    ASSERT_TRUE(rig.h.app.dialog.has_value());
    EXPECT_EQ(rig.h.app.dialog->id, "paragraphStyleOptions");
    EXPECT_EQ(rig.h.app.dialog->s("name"), "Heads/Title");
}

TEST(StylesPanel, CharacterPanelListsNoneWhichOpensNothing) {
    StylesRig rig;
    // The constructor has already drawn the paragraph panel; the step below draws the character
    // panel in its place.
    rig.paragraph = false;
    rig.h.open_document();
    rig.h.step();
    EXPECT_TRUE(rig.h.has("style:[None]"));
    rig.h.double_click("style:[None]");
    EXPECT_FALSE(rig.h.app.dialog.has_value());
    rig.h.right_click("style:[None]");
    // "[None]" can be applied but has no settings to edit, so its menu lacks that entry and a
    // double click opens nothing.
    EXPECT_FALSE(rig.h.has("style_edit"));
    EXPECT_TRUE(rig.h.has("style_apply"));
}

TEST(StylesPanel, MoveToGroupOffersOtherGroupsAndANewOne) {
    StylesRig rig;
    rig.h.open_document();
    for (const char* name : {"Heads/Title", "Body", "Notes/Small"}) rig.create(name);
    rig.create("Emphasis", false);
    rig.h.step();

    rig.h.right_click("style:Heads/Title");
    // Hovering opens the submenu, and one more frame is drawn so that its entries are there to
    // check.
    rig.h.hover("style_move");
    rig.h.step();
    EXPECT_TRUE(rig.h.has("[No Group]"));
    EXPECT_TRUE(rig.h.has("move_to:Notes"));
    // The style's own group is left out, since moving there would change nothing.
    EXPECT_FALSE(rig.h.has("move_to:Heads"));
    rig.h.click("[No Group]");
    // An empty group name takes the style out of its group.
    EXPECT_EQ(rig.h.calls_of("style.group").at(0).params, R"({"group":"","kind":"paragraph","names":["Heads/Title"]})");

    rig.h.right_click("style:Body");
    rig.h.hover("style_move");
    rig.h.step();
    // Body is in no group, so there is none to leave.
    EXPECT_FALSE(rig.h.has("[No Group]"));
    rig.h.click("new_style_group");
    rig.h.press_key(ImGuiKey_Enter);
    EXPECT_EQ(rig.h.calls_of("style.group").size(), 1U) << "an empty field sends nothing";
    rig.h.click("new_style_group");
    rig.h.type("  Display  ");
    // The field keeps the spaces as typed; they are trimmed only when the command is sent, which
    // then names the group "Display".
    EXPECT_EQ(rig.new_group_text(true), "  Display  ");
    EXPECT_EQ(rig.new_group_text(false), "") << "the character panel keeps its own text";
    rig.h.press_key(ImGuiKey_Enter);
    ASSERT_EQ(rig.h.calls_of("style.group").size(), 2U);
    EXPECT_EQ(rig.h.calls_of("style.group")[1].params, R"({"group":"Display","kind":"paragraph","names":["Body"]})");
    // Sending clears the kept text, so the next new group starts with an empty field.
    EXPECT_EQ(rig.new_group_text(true), "");
    EXPECT_FALSE(rig.h.has("new_style_group")) << "the menu closes";
    EXPECT_TRUE(rig.h.has("style:Display/Body"));
}

// The text is kept for the panel and not for each row: typed for Body and left without Enter, it
// is still there in the menu of Caption.
TEST(StylesPanel, TheNewGroupTextIsSharedByTheParagraphRows) {
    StylesRig rig;
    rig.h.open_document();
    for (const char* name : {"Body", "Caption"}) rig.create(name);
    rig.h.step();
    rig.h.right_click("style:Body");
    rig.h.hover("style_move");
    rig.h.step();
    rig.h.click("new_style_group");
    rig.h.type("Shared");
    rig.h.click_at(5, 890);
    rig.h.right_click("style:Caption");
    rig.h.hover("style_move");
    rig.h.step();
    EXPECT_EQ(rig.h.item("new_style_group").text, "Shared");
}

TEST(StylesPanel, PlusCreatesUniquelyNamedStyles) {
    StylesRig rig;
    rig.h.open_document();
    rig.h.click("plus");
    // The first style already exists by now, so this click has to find another free name.
    rig.h.click("plus");
    EXPECT_EQ(rig.h.calls_of("style.paragraph.create").at(0).params, R"({"fromSelection":true,"name":"Paragraph Style 1"})");
    const auto& paragraph = rig.h.app.session.active_doc()->doc->styles->paragraph;
    std::vector<std::string> names;
    for (const auto& style : paragraph) names.push_back(style.name);
    EXPECT_NE(std::ranges::find(names, "Paragraph Style 1"), names.end());
    // "[Basic Paragraph]" begins with a bracket and isn't counted, so the two are the styles made
    // by the clicks.
    EXPECT_EQ(std::ranges::count_if(names, [](const std::string& n) { return n.starts_with("Paragraph Style"); }), 2);
}

}  // namespace
