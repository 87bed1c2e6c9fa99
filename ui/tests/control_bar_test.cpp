// The control bar: when it is drawn, which control set it shows, and the
// page, text and object controls driven through the panel harness.
#include <gtest/gtest.h>

#include <vector>

#include "doc/document/document.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::json;
using ui_test::PanelHarness;
using velmora_doc::page::Page;
using velmora_doc::page::PageSide;
using velmora_ui::chrome::ControlSet;

velmora_doc::Document& ctl_doc(PanelHarness& h) { return h.app.session.active_doc()->doc.make_mut(); }

// Commits `text` in the numeric field `id`.
void ctl_commit(PanelHarness& h, std::string_view id, std::string_view text) {
    h.click(id);
    h.type(text);
    h.press_key(ImGuiKey_Enter);
}

TEST(ControlBar, IsDrawnOnlyWithADocumentTheBarOnAndNothingHidden) {
    PanelHarness h;
    h.app.ui.control_bar = true;
    h.step();
    EXPECT_FALSE(h.has("control_bar")) << "no document";
    h.open_document();
    EXPECT_TRUE(h.has("control_bar"));
    EXPECT_FLOAT_EQ(ui_test::height_of(h.item("control_bar").rect), 59);
    EXPECT_FLOAT_EQ(h.item("control_bar").rect.min_y, 43) << "right under the application bar";
    for (const std::uint8_t hidden : {1, 2}) {
        h.app.ui.hidden_panels = hidden;
        h.step();
        EXPECT_FALSE(h.has("control_bar")) << int(hidden);
    }
    h.app.ui.hidden_panels = 0;
    h.app.ui.screen_mode = velmora_ui::ScreenMode::Presentation;
    h.step();
    EXPECT_FALSE(h.has("control_bar"));
    h.app.ui.screen_mode = velmora_ui::ScreenMode::Normal;
    h.app.ui.control_bar = false;
    h.step();
    EXPECT_FALSE(h.has("control_bar"));
}

TEST(ControlBar, TheToolAndTheTextSelectionChooseTheControlSet) {
    struct Case {
        const char* tool;
        bool text;
        ControlSet want;
    };
    const Case cases[] = {
        {"page", true, ControlSet::Page},         {"page", false, ControlSet::Page},
        {"type", false, ControlSet::Text},        {"verticalType", false, ControlSet::Text},
        {"selection", true, ControlSet::Text},    {"directSelection", true, ControlSet::Text},
        {"selection", false, ControlSet::Object}, {"rectangle", false, ControlSet::Object},
    };
    for (const Case& c : cases)
        EXPECT_EQ(velmora_ui::chrome::control_set(c.tool, c.text), c.want) << c.tool << " " << c.text;

    PanelHarness h;
    h.app.ui.control_bar = true;
    h.open_document();
    h.app.select_tool("page");
    h.step();
    EXPECT_TRUE(h.has("cpw"));
    h.app.select_tool("selection");
    h.step();
    EXPECT_FALSE(h.has("cpw"));
    EXPECT_TRUE(h.has("cx")) << "object controls with nothing selected";
}

TEST(ControlBar, ANarrowWindowScrollsTheRowSidewaysAlsoWithAVerticalWheel) {
    PanelHarness h(520, 600);
    h.app.ui.control_bar = true;
    h.open_document();
    h.app.select_tool("page");
    h.step();
    const float before = h.item("cpw").rect.min_x;
    const auto& bar = h.item("control_bar").rect;
    h.point_at(bar.min_x + 200, (bar.min_y + bar.max_y) / 2);
    ImGui::GetIO().MouseWheel = -2;
    h.step();
    h.step();
    EXPECT_LT(h.item("cpw").rect.min_x, before);
    EXPECT_FLOAT_EQ(ui_test::height_of(h.item("Show Parent Page Overlay").rect), 21) << "labels never wrap";
}

// --- page controls -----------------------------------------------------------------

Page ctl_page(double x, double width, PageSide side) {
    Page p;
    p.x = x;
    p.width = width;
    p.height = 792;
    p.side = side;
    return p;
}

TEST(ControlBarPage, XIsMeasuredFromTheSpreadsOrigin) {
    using velmora_ui::chrome::page_reference_xy;
    const std::vector<Page> facing = {ctl_page(0, 612, PageSide::Left), ctl_page(612, 612, PageSide::Right)};
    EXPECT_EQ(page_reference_xy(facing, facing[1], 0)[0], 0);
    EXPECT_EQ(page_reference_xy(facing, facing[0], 0)[0], -612);
    EXPECT_EQ(page_reference_xy(facing, facing[1], 2)[0], 612);
    const auto bottom_right = page_reference_xy(facing, facing[1], 8);
    EXPECT_EQ(bottom_right[0], 612);
    EXPECT_EQ(bottom_right[1], 792);
    EXPECT_EQ(page_reference_xy(facing, facing[1], 200)[1], 792) << "beyond 8 counts as 8";

    const std::vector<Page> single = {ctl_page(0, 612, PageSide::Single)};
    EXPECT_EQ(page_reference_xy(single, single[0], 0)[0], -306);
    EXPECT_EQ(page_reference_xy(single, single[0], 1)[0], 0);

    const std::vector<Page> lefts = {ctl_page(0, 500, PageSide::Left), ctl_page(500, 400, PageSide::Left)};
    EXPECT_EQ(page_reference_xy(lefts, lefts[0], 0)[0], -900);
    EXPECT_EQ(page_reference_xy(lefts, lefts[1], 0)[0], -400);
}

TEST(ControlBarPage, PresetNamesMatchWithinAHalfPointInEitherOrientation) {
    using velmora_ui::chrome::page_preset_name;
    EXPECT_EQ(page_preset_name(612, 792), "Letter");
    EXPECT_EQ(page_preset_name(792, 612), "Letter");
    EXPECT_EQ(page_preset_name(612.5, 792), "Letter");
    EXPECT_EQ(page_preset_name(613, 792), "Custom");
    EXPECT_EQ(page_preset_name(595.276, 841.89), "A4");
    EXPECT_EQ(page_preset_name(252, 144), "US Business Card");
}

struct PageBar {
    PanelHarness h;
    PageBar() {
        h.app.ui.control_bar = true;
        h.open_document("Letter");
        h.app.select_tool("page");
        h.app.session.active_doc()->selection.page = 0;
        h.steps(2);
        h.calls.clear();
    }
};

TEST(ControlBarPage, SizeFieldsPresetsAndOrientationSendOnePageSize) {
    PageBar b;
    PanelHarness& h = b.h;
    EXPECT_EQ(h.item("ctl_page_preset").text, "Letter");
    EXPECT_TRUE(h.item("orient-portrait").selected);
    ctl_commit(h, "cpw", "700pt");
    ASSERT_EQ(h.calls_of("zavedu.pageSize").size(), 1U);
    EXPECT_EQ(h.calls_of("zavedu.pageSize")[0].params, R"({"anchor":0,"pages":[1],"width":700.0})");
    h.calls.clear();

    // Back to Letter, then the landscape toggle swaps the sides once.
    ASSERT_TRUE(h.app.run("zavedu.pageSize", json(R"({"pages": [1], "width": 612, "height": 792})")));
    h.step();
    h.calls.clear();
    h.click("orient-landscape");
    ASSERT_EQ(h.calls_of("zavedu.pageSize").size(), 1U);
    EXPECT_EQ(h.calls_of("zavedu.pageSize")[0].params, R"({"anchor":0,"height":612.0,"pages":[1],"width":792.0})");
    EXPECT_TRUE(h.item("orient-landscape").selected);
    EXPECT_EQ(h.item("ctl_page_preset").text, "Letter");
    h.calls.clear();
    h.click("orient-landscape");
    EXPECT_TRUE(h.calls_of("zavedu.pageSize").empty()) << "the toggle that is on does nothing";

    // A preset on a landscape page keeps the orientation.
    h.click("ctl_page_preset");
    h.click("A4");
    ASSERT_EQ(h.calls_of("zavedu.pageSize").size(), 1U);
    EXPECT_EQ(h.calls_of("zavedu.pageSize")[0].params, R"({"anchor":0,"height":595.276,"pages":[1],"width":841.89})");
}

TEST(ControlBarPage, XAndYNeverSendAndLengthsShowInTheDocumentsUnit) {
    PageBar b;
    PanelHarness& h = b.h;
    ctl_doc(h).settings.horizontal_units = velmora_geom::units::Unit::millimeters;
    h.app.ui.ref_point = 8;
    h.step();
    EXPECT_FALSE(h.item("cpx").enabled);
    EXPECT_FALSE(h.item("cpy").enabled);
    EXPECT_EQ(h.item("cph").text, "279.4 mm");
    EXPECT_EQ(h.item("cpy").text, "279.4 mm") << "Y at the bottom row is the page height";
    h.click("cpx");
    h.type("5");
    h.press_key(ImGuiKey_Enter);
    EXPECT_TRUE(h.calls.empty());
    // A click on the picker moves the anchor at once.
    h.click("refpt:4");
    EXPECT_EQ(h.app.ui.ref_point, 4);
    EXPECT_EQ(h.item("cpy").text, "139.7 mm");
}

TEST(ControlBarPage, TheLiquidRuleAndTheParentOverlay) {
    PageBar b;
    PanelHarness& h = b.h;
    ctl_doc(h).spreads.mut(0).make_mut().pages[0].liquid = velmora_doc::page::LiquidRule::ControlledByParent;
    h.step();
    EXPECT_EQ(h.item("ctl_page_rule").text, "Off");
    h.click("ctl_page_rule");
    EXPECT_FALSE(h.item("Off").selected) << "a rule controlled by the parent is not offered";
    h.click("Off");
    ASSERT_EQ(h.calls_of("liquid.pageRule").size(), 1U);
    EXPECT_EQ(h.calls_of("liquid.pageRule")[0].params, R"({"pages":[1],"rule":"off"})");
    h.calls.clear();
    h.click("ctl_page_rule");
    h.click("Off");
    EXPECT_TRUE(h.calls.empty()) << "picking the page's own rule sends nothing";

    h.click("Show Parent Page Overlay");
    ASSERT_EQ(h.calls_of("zavedu.pageOptions").size(), 1U);
    EXPECT_EQ(h.calls_of("zavedu.pageOptions")[0].params, R"({"pages":[1],"showParentOverlay":true})");
}

}  // namespace
