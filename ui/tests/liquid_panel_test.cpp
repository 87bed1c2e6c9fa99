// The Liquid Zavedu panel: the rule of the target page, the selected object's
// auto-fit and constraints, and the page's liquid guides.
#include <gtest/gtest.h>

#include "ui/canvas/navigation.hpp"
#include "ui/panels/conditions/conditions.hpp"
#include "ui/tests/scripted_answers.hpp"

namespace {

using ui_test::Object;
using ui_test::PanelUnderTest;
using ui_test::Value;
using ui_test::json;

// Each test builds its own panel through this wrapper. The lambda draws just the Liquid Zavedu
// panel in a frame, p.h clicks and reads its items, and p.sent lists the parameters of the
// commands a click caused.
PanelUnderTest liquid_panel() {
    return PanelUnderTest([](velmora_ui::VelmoraApp& app) { velmora_ui::panels::interactive::liquid(app); });
}

// Eight facing pages (spreads of 1, 2, 2, 2 and 1 pages) with `page` in view.
void liquid_document(ui_test::PanelHarness& h, std::size_t page) { h.open_facing_pages(8, page); }

// Runs a setup command directly, without the panel. The two steps let the panel redraw from the
// changed document, and the cleared calls keep the setup out of what p.sent reports later. A
// failed ASSERT leaves this helper but not the calling test, which goes on.
void liquid_run(ui_test::PanelHarness& h, std::string_view name, std::string_view params) {
    auto done = h.app.run(name, json(params));
    ASSERT_TRUE(done.has_value()) << name << ": " << done.error();
    h.steps(2);
    h.calls.clear();
}

// Opens the list, then clicks the entry, whose id ends in the rule as the command spells it
// ("reCenter"), not in the label shown ("Scale").
void liquid_pick(ui_test::PanelHarness& h, std::string_view rule) {
    h.click("liquid_rule");
    h.click("liquid_rule:" + std::string(rule));
}

// Looked up by their visible labels. Auto-Fit is kept out because it depends on the placed
// graphic, while these six depend on the page's rule and the selected object.
constexpr std::array<std::string_view, 6> kLiquidBoxes{"Width", "Height", "Top", "Bottom", "Left", "Right"};

TEST(LiquidPanel, WithoutADocumentOnlySaysSo) {
    auto p = liquid_panel();
    EXPECT_EQ(p.h.item("liquid_no_document").text, "No document.");
    EXPECT_FALSE(p.h.has("liquid_rule"));
}

TEST(LiquidPanel, TheRuleOfTheTargetPage) {
    auto p = liquid_panel();
    liquid_document(p.h, 1);
    // Commands count pages from 1 while the harness counts from 0, so page index 1 in view is page
    // 2 here and in the label.
    liquid_run(p.h, "liquid.pageRule", R"({"rule": "controlledByParent", "pages": [2]})");
    EXPECT_EQ(p.h.item("liquid_page").text, "Page: 2");
    EXPECT_EQ(p.h.item("liquid_rule").text, "Off") << "a rule from the parent reads as Off";
    p.h.click("liquid_rule");
    // The button reads Off, yet the entry is not marked as chosen, because the page still holds
    // controlledByParent. Clicking Off is therefore a real change and must send a command.
    EXPECT_FALSE(p.h.item("liquid_rule:off").selected);
    p.h.click("liquid_rule:off");
    EXPECT_EQ(p.sent("liquid.pageRule"), std::vector<std::string>{R"({"pages":[2],"rule":"off"})"});
    p.h.steps(2);

    // The page's own rule again sends nothing; another one names the page.
    p.h.calls.clear();
    liquid_pick(p.h, "off");
    EXPECT_TRUE(p.sent("liquid.pageRule").empty());
    liquid_pick(p.h, "scale");
    EXPECT_EQ(p.sent("liquid.pageRule"), std::vector<std::string>{R"({"pages":[2],"rule":"scale"})"});
    p.h.steps(2);
    EXPECT_EQ(p.h.item("liquid_rule").text, "Scale");

    // A page chosen with the Page tool wins over the page in view.
    liquid_run(p.h, "zavedu.selectPage", R"({"page": 5})");
    // The view has not moved from page index 1, so the 5 can come from nowhere but the Page tool's
    // choice. The command below must name that page too.
    EXPECT_EQ(p.h.item("liquid_page").text, "Page: 5");
    liquid_pick(p.h, "reCenter");
    EXPECT_EQ(p.sent("liquid.pageRule"), std::vector<std::string>{R"({"pages":[5],"rule":"reCenter"})"});
}

TEST(LiquidPanel, ConstraintsApplyToAnObjectOnAnObjectBasedPage) {
    auto p = liquid_panel();
    liquid_document(p.h, 0);
    liquid_run(p.h, "liquid.pageRule", R"({"rule": "objectBased", "pages": [1]})");
    // Clears the selection explicitly, so that the disabled boxes below are due to the missing
    // object and not to the page, which is object-based by now.
    liquid_run(p.h, "selection.set", R"({"ids": []})");
    // Nothing selected: every box off and disabled.
    EXPECT_FALSE(p.h.item("Auto-Fit").enabled);
    for (std::string_view box : kLiquidBoxes) {
        EXPECT_FALSE(p.h.item(box).enabled) << box;
        EXPECT_FALSE(p.h.item(box).selected) << box;
    }

    // Run directly instead of through liquid_run, because the new frame's id is needed from the
    // result to select it.
    auto made = p.h.app.run("frame.create", json(R"({"spread": 0, "rect": [100, 100, 200, 200]})"));
    ASSERT_TRUE(made.has_value()) << made.error();
    liquid_run(p.h, "selection.set", (R"({"ids": [)" + ui_test::compact(*made->find("id")) + "]}").c_str());
    EXPECT_FALSE(p.h.item("Auto-Fit").enabled) << "no graphic in the frame";
    // A new frame starts with its width and height boxes on and its four pins off, so clicking Top
    // below turns a pin on.
    EXPECT_TRUE(p.h.item("Width").selected);
    EXPECT_TRUE(p.h.item("Height").selected);
    for (std::string_view box : {"Top", "Bottom", "Left", "Right"}) EXPECT_FALSE(p.h.item(box).selected) << box;
    ASSERT_TRUE(p.h.item("Top").enabled);
    p.h.click("Top");
    // The command carries the changed member alone. The other constraints are not repeated, and
    // the object is not named.
    EXPECT_EQ(p.sent("liquid.object"), std::vector<std::string>{R"({"pinTop":true})"});

    // The same object seen from a page where it does not lie: nothing applies.
    liquid_run(p.h, "zavedu.selectPage", R"({"page": 2})");
    for (std::string_view box : kLiquidBoxes) EXPECT_FALSE(p.h.item(box).enabled) << box;
}

TEST(LiquidPanel, ATextFrameHasNoAutoFit) {
    auto p = liquid_panel();
    liquid_document(p.h, 0);
    liquid_run(p.h, "frame.create", R"({"spread": 0, "rect": [100, 100, 200, 200], "content": "text"})");
    liquid_run(p.h, "text.exitToFrame", "{}");
    // Guards the checks below: with an empty selection Auto-Fit would be disabled anyway, and the
    // test would prove nothing about text frames.
    ASSERT_FALSE(p.h.app.session.active_doc()->selection.items.empty());
    EXPECT_FALSE(p.h.item("Auto-Fit").enabled);
    EXPECT_FALSE(p.h.item("Auto-Fit").selected);
    EXPECT_FALSE(p.h.item("Width").enabled) << "a page that is not object-based";
}

TEST(LiquidPanel, AutoFitFollowsThePlacedGraphic) {
    auto p = liquid_panel();
    liquid_document(p.h, 0);
    // A one-pixel PNG placed into a new frame, which placing selects.
    liquid_run(p.h, "file.place",
               R"({"base64": "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==", "name": "dot.png", "x": 100, "y": 100, "width": 50})");
    // No rule was set on this page, so Auto-Fit, unlike the six constraint boxes, does not wait
    // for an object-based page.
    ASSERT_TRUE(p.h.item("Auto-Fit").enabled);
    EXPECT_FALSE(p.h.item("Auto-Fit").selected);
    p.h.click("Auto-Fit");
    EXPECT_EQ(p.sent("object.fittingOptions"), std::vector<std::string>{R"({"autoFit":true})"});
    // The box shows the frame's own option, so it reads as selected once the command has run and
    // the panel is drawn again.
    p.h.steps(2);
    EXPECT_TRUE(p.h.item("Auto-Fit").selected);
}

TEST(LiquidPanel, GuidesOfThePageAreListedWithTheirLocation) {
    auto p = liquid_panel();
    // Page index 6 is the second page of spread index 3: the spreads hold pages 0, 1-2, 3-4, 5-6
    // and 7. That is why the guides are added to spread 3.
    liquid_document(p.h, 6);
    EXPECT_FALSE(p.h.has("Liquid guides")) << "a page without guides";
    for (const char* at : {"700", "800", "900"})
        liquid_run(p.h, "guide.add", (std::string(R"({"orientation": "vertical", "spread": 3, "position": )") + at + "}").c_str());
    EXPECT_TRUE(p.h.has("Liquid guides"));
    EXPECT_EQ(p.h.item("liquid_guide:2").text, "Vertical at 900.0");
    EXPECT_FALSE(p.h.item("liquid_guide:2").selected);
    p.h.click("liquid_guide:2");
    // All three numbers count from 0: the third guide, on the second page of the fourth spread.
    // The page is counted within its spread, not within the document, where it would be 6.
    EXPECT_EQ(p.sent("guide.liquid"), std::vector<std::string>{R"({"index":2,"on":true,"page":1,"spread":3})"});
    p.h.steps(2);
    EXPECT_TRUE(p.h.item("liquid_guide:2").selected);
}

}  // namespace
