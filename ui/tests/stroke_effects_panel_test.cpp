// The Stroke and Effects panels: what they show of the first selected item
// and the commands their controls send, driven by identity through the harness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::json;
using ui_test::PanelHarness;
namespace properties = velmora_ui::panels::properties;
namespace item = velmora_doc::item;

// One of the panels drawn every frame in its own window.
struct SePanelRig : ui_test::WindowedPanel {
    // The panel's draw function is passed in, so the same rig serves the Stroke and the Effects
    // tests.
    explicit SePanelRig(void (*body)(velmora_ui::panels::PanelsApp&))
        : WindowedPanel(body, ImVec2(900, 300), ImVec2(420, 600), "stroke effects rig") {}
};

TEST(StrokePanel, FloatedThroughTheGatewayItShowsTheRowsAndSendsEveryClick) {
    PanelHarness h(1440, 1200);
    h.open_document();
    auto made = h.app.run("frame.create", json(R"({"rect": [10, 10, 110, 60]})"));
    ASSERT_TRUE(made.has_value()) << made.error();
    ASSERT_TRUE(h.app.run("object.stroke", json(R"({"weight": 2})")).has_value());
    ASSERT_TRUE(h.app.run("window.panel.float", json(R"({"panel": "stroke"})")).has_value());
    // The floated panel has to be drawn before its rows can be looked up, so some frames run
    // first.
    h.steps(3);
    EXPECT_TRUE(h.has("Weight:"));
    EXPECT_TRUE(h.has("Cap:"));
    // The record is emptied after the setup, which used the same object.stroke command that the
    // clicks are about to send.
    h.calls.clear();
    h.click("cap_round");
    h.click("cap_round");
    std::vector<std::string> caps;
    for (const auto& call : h.calls_of("object.stroke")) caps.push_back(call.params);
    EXPECT_EQ(caps, (std::vector<std::string>{R"({"cap":"round"})", R"({"cap":"round"})"}))
        << "the current cap clicked again is sent again";
    const auto* stored = h.app.session.active_doc()->doc->item(velmora_doc::ids::ItemId(made->find("id")->as_u64()));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->stroke->cap, item::Cap::Round);
}

TEST(StrokePanel, NothingSelectedAsksForAnObject) {
    SePanelRig r(properties::stroke_panel);
    EXPECT_TRUE(r.h.has("Select an object."));
}

TEST(StrokePanel, TheTypeListMarksTheCurrentTypeByItsLabel) {
    // Holds the stroke type given to the item, the styles defined in the document, the text
    // expected on the closed control, the entries expected to be marked, and whether a separator
    // is drawn.
    struct Case {
        const char* name;
        item::StrokeType type;
        std::vector<std::string> styles;
        std::string shown;
        std::vector<std::string> selected;
        bool separator;
    };
    // Entries are marked by comparing labels. A custom style called "Dashed" therefore marks two
    // entries, the built-in one and its own, while "Rope" marks one. Stripes have a label for the
    // closed control but no entry in the list, so nothing is marked.
    const std::vector<Case> cases{
        {"custom Rope", item::StrokeType::style("Rope"), {"Rope"}, "Rope", {"style:Rope"}, true},
        {"custom Dashed", item::StrokeType::style("Dashed"), {"Dashed"}, "Dashed", {"Dashed", "style:Dashed"}, true},
        {"stripes", item::StrokeType::stripes({{0, 0.5}}), {}, "Stripes", {}, false},
        {"solid", item::StrokeType{}, {}, "Solid", {"Solid"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SePanelRig r(properties::stroke_panel);
        const auto id = r.frame(R"({"rect": [10, 10, 110, 60]})");
        // The document is changed directly and not by commands, so the record of calls stays free
        // of setup.
        auto& doc = r.h.app.session.active_doc()->doc.make_mut();
        std::vector<item::StrokeStyleDef> defs;
        for (const auto& name : c.styles) defs.push_back({name, item::StrokeType{}});
        doc.stroke_styles = velmora_doc::SharedVec<item::StrokeStyleDef>(std::move(defs));
        r.mut(id).stroke.make_mut().type = c.type;
        r.select({id});
        EXPECT_EQ(r.h.item("stype").text, c.shown);
        r.h.click("stype");
        std::vector<std::string> selected;
        std::size_t builtin = 0;
        for (const auto& drawn : r.h.drawn.items) {
            // Other controls of the panel can be selected too, such as the current cap, so only
            // ids that belong to the type list are taken.
            const bool listed = drawn.id.starts_with("style:") || drawn.id == "Solid" || drawn.id == "Dashed" ||
                                drawn.id == "Stripes";
            if (drawn.selected && listed) selected.push_back(drawn.id);
            // Just the first and the last built-in entry are counted, which is why the expected
            // number is 2 although the list is longer.
            if (drawn.id == "Straight Hash" || drawn.id == "Solid") ++builtin;
        }
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(builtin, 2U) << "eleven built-in entries, from Solid to Straight Hash";
        EXPECT_FALSE(r.h.has("Stripes")) << "stripes are not offered";
        // The separator sets the custom styles apart from the built-in ones, so it is absent in
        // the cases that define no style.
        EXPECT_EQ(r.h.has("stype_separator"), c.separator);
    }
}

TEST(StrokePanel, PicksGoToEverySelectedItem) {
    SePanelRig r(properties::stroke_panel);
    const auto a = r.frame(R"({"rect": [10, 10, 110, 60]})");
    const auto b = r.frame(R"({"rect": [10, 100, 110, 160]})");
    const auto c = r.frame(R"({"rect": [10, 200, 110, 260]})");
    // The first item is already dashed, with a pattern of its own. Picking "Dashed" again still
    // sends the standard pattern of 12 and 4 in place of 3 and 3.
    r.mut(a).stroke.make_mut().type = item::StrokeType::dashed({3, 3});
    r.select({a, b, c});

    r.h.click("stype");
    r.h.click("Dashed");
    r.h.click("end");
    r.h.click("Triangle");
    // Three items are selected, yet each pick sends one command. The loop below shows that this
    // one command reached all three.
    EXPECT_EQ(r.sent("object.stroke"),
              (std::vector<std::string>{R"({"type":{"kind":"dashed","pattern":[12,4]}})", R"({"end":"triangle"})"}));
    for (const auto id : {a, b, c}) {
        const auto* stored = r.h.app.session.active_doc()->doc->item(velmora_doc::ids::ItemId(id));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->stroke->end, item::Arrowhead::Triangle);
    }
}

TEST(StrokePanel, FieldsShowTheStrokeAndSendWhatIsTyped) {
    SePanelRig r(properties::stroke_panel);
    const auto id = r.frame(R"({"rect": [10, 10, 110, 60]})");
    r.mut(id).stroke.make_mut().weight = 0.5;
    r.select({id});
    // The fields show the item's stroke with its unit: a weight of 0.5 reads "0.5 pt" and the
    // untouched miter limit "4 x".
    EXPECT_EQ(r.h.item("sw").text, "0.5 pt");
    EXPECT_EQ(r.h.item("smiter").text, "4 x");
    r.enter("smiter", "10.6");
    // The typed number is sent without rounding, and the weight is left out because it did not
    // change.
    EXPECT_EQ(r.sent("object.stroke"), std::vector<std::string>{R"({"miterLimit":10.6})"});
}

TEST(EffectsPanel, TheSummaryNamesTheItemBlendAndOpacity) {
    SePanelRig r(properties::effects_panel);
    const auto a = r.frame(R"({"rect": [10, 10, 110, 60]})");
    r.select({a});
    EXPECT_EQ(r.h.item("effects_summary").text, "Object: Normal 100%");
    // The click lands on a control that is switched off, so the proof is that no command follows.
    r.h.click("Isolate Blending");
    EXPECT_TRUE(r.sent("object.transparencyGroup").empty()) << "the group options are off for a rectangle";

    const auto b = r.frame(R"({"rect": [10, 100, 110, 160]})");
    // Grouping puts one group in place of the two selected rectangles, which switches the group
    // options on and changes the first word of the summary.
    r.select({a, b});
    auto grouped = r.h.app.run("object.group", base::json::Object{});
    ASSERT_TRUE(grouped.has_value()) << grouped.error();
    ASSERT_TRUE(r.h.app.run("object.opacity", json(R"({"opacity": 0.5, "blend": "Multiply"})")).has_value());
    // The commands ran outside the panel, so frames are drawn to bring its fields up to date
    // before they are read.
    r.h.steps(2);
    r.h.calls.clear();
    EXPECT_EQ(r.h.item("blend").text, "Multiply");
    EXPECT_EQ(r.h.item("eop").text, "50%");
    EXPECT_EQ(r.h.item("effects_summary").text, "Group: Multiply 50%");
    r.h.click("Knockout Group");
    // Only the option that was clicked is sent; the isolate option is not repeated.
    EXPECT_EQ(r.sent("object.transparencyGroup"), std::vector<std::string>{R"({"knockout":true})"});
}

TEST(EffectsPanel, OpacitiesAreLimitedAndSentAsStored) {
    SePanelRig r(properties::effects_panel);
    const auto id = r.frame(R"({"rect": [10, 10, 110, 60]})");
    // The opacity is a float. The nearest float to 0.8, widened to a double, prints as
    // 0.800000011920929, and that stored value is what goes along with the new blend mode.
    r.mut(id).opacity = 0.8F;
    r.select({id});
    r.h.click("blend");
    r.h.click("Screen");
    EXPECT_EQ(r.sent("object.opacity"),
              std::vector<std::string>{R"({"blend":"Screen","opacity":0.800000011920929})"});
    r.h.calls.clear();
    // The field takes percent and the command a fraction: 150 would be 1.5 and is cut to 1.0, and
    // -20 would be -0.2 and is raised to 0.0.
    r.enter("eop", "150");
    r.enter("eop", "-20");
    EXPECT_EQ(r.sent("object.opacity"), (std::vector<std::string>{R"({"opacity":1.0})", R"({"opacity":0.0})"}));
}

TEST(EffectsPanel, TheShadowAngleFollowsGlobalLightAndItsOpacityStaysInRange) {
    SePanelRig r(properties::effects_panel);
    const auto id = r.frame(R"({"rect": [10, 10, 110, 60]})");
    r.select({id});
    // The shadow's fields are drawn only while the shadow is on, so the angle field has to be
    // missing at first.
    EXPECT_FALSE(r.h.has("dsa"));
    r.h.click("Drop Shadow");
    EXPECT_EQ(r.sent("object.dropShadow"), std::vector<std::string>{R"({"on":true})"});
    r.h.steps(2);
    r.h.calls.clear();

    r.enter("dsa", "45");
    // While the shadow has its own angle, the typed value goes to the shadow, together with the
    // flag that keeps it on.
    EXPECT_EQ(r.sent("object.dropShadow"), std::vector<std::string>{R"({"angle":45.0,"on":true})"});
    r.h.click("Use Global Light");
    r.h.steps(2);
    r.h.calls.clear();
    r.enter("dsa", "45");
    // With the global light in use, the same 45 typed into the same field goes to the document's
    // light. The shadow must get no command of its own, as the next check shows.
    EXPECT_EQ(r.sent("object.globalLight"), std::vector<std::string>{R"({"angle":45.0})"});
    EXPECT_TRUE(r.sent("object.dropShadow").empty());

    // A shadow above full opacity would be kept as such.
    r.h.calls.clear();
    r.enter("dso", "150");
    EXPECT_EQ(r.sent("object.dropShadow"), std::vector<std::string>{R"({"on":true,"opacity":1.0})"});
    const auto* stored = r.h.app.session.active_doc()->doc->item(velmora_doc::ids::ItemId(id));
    ASSERT_NE(stored, nullptr);
    // The stored value is checked as well as the command, since the limit has to hold in the
    // document.
    EXPECT_FLOAT_EQ(stored->effects->drop_shadow.opacity, 1.0F);
}

}  // namespace

namespace {

// A weight or miter limit the engine refuses: the field shows the stroke's value again and the status line
// says why, in a person's words.
TEST(StrokePanel, ARefusedValueSaysWhyInTheStatusLine) {
    SePanelRig r(properties::stroke_panel);
    r.select({r.frame(R"({"rect": [10, 10, 110, 60]})")});
    // Names a field, a value outside its range and the range that the message has to state.
    struct Case {
        const char* field;
        const char* typed;
        const char* range;
    };
    // One value is too high and the other too low: 2000 passes the greatest weight of 1000, and 0
    // is below the least miter limit of 1. A weight of 0 would be accepted, so each field needs
    // its own limit tested.
    for (const Case& c : {Case{"sw", "2000", "0 to 1000 pt"}, Case{"smiter", "0", "1 to 500"}}) {
        const std::string before = r.h.item(c.field).text;
        // The status is emptied first, so the message read below comes from this entry and not
        // from the previous pass.
        r.h.app.ui.status.clear();
        r.enter(c.field, c.typed);
        r.h.steps(2);
        EXPECT_EQ(r.h.item(c.field).text, before) << c.field;
        // The status is passed through the app's display step, so the checks run on the words a
        // person sees.
        const std::string said = r.h.app.shown(r.h.app.ui.status);
        EXPECT_NE(said.find(c.range), std::string::npos) << c.field << ": " << said;
        // A backquote, the command's name or the engine's phrase for bad parameters would show
        // that the raw error got through.
        for (std::string_view technical : {"`", "object.stroke", "invalid parameters"})
            EXPECT_EQ(said.find(technical), std::string::npos) << c.field << ": " << said;
    }
}

}  // namespace
