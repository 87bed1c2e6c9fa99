// The Character and Paragraph panels: what they show of the text selection
// and the commands their controls send, driven by identity through the harness.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::json;
using ui_test::PanelHarness;
namespace properties = velmora_ui::panels::properties;

// One of the panels drawn every frame in its own window, over a text frame with a caret.
struct CpPanelRig {
    PanelHarness h{1440, 1400};

    // The panel is drawn from the start, before a document exists. With with_text false the rig
    // stops at the open document, so the panel has no text to work on.
    explicit CpPanelRig(void (*body)(velmora_ui::panels::PanelsApp&), bool with_text = true) {
        h.draw_in_window(body, ImVec2(900, 200), ImVec2(480, 1000), "character paragraph rig");
        h.open_document();
        if (!with_text) return;
        auto made = h.app.run("frame.create", json(R"({"rect": [20, 20, 220, 120], "content": "text", "text": "Hello"})"));
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
        settle();
    }
    // Two frames let the panel take up the new state; then the recorded calls are dropped, so
    // sent() reports only what the test's own clicks and entries cause.
    void settle() {
        h.steps(2);
        h.calls.clear();
    }
    // Sets character attributes by command, not through the panel. attrs is pasted into the
    // request as it is, so it must be a complete JSON object. A failed ASSERT here leaves this
    // helper only, not the test that called it.
    void chars(std::string_view attrs) {
        auto done = h.app.run("type.char", json(std::string(R"({"attrs": )") + std::string(attrs) + "}"));
        ASSERT_TRUE(done.has_value()) << done.error();
        settle();
    }
    // The paragraph counterpart of chars; it also settles, so calls recorded before it are gone
    // afterwards.
    void para(std::string_view attrs) {
        auto done = h.app.run("type.para", json(std::string(R"({"attrs": )") + std::string(attrs) + "}"));
        ASSERT_TRUE(done.has_value()) << done.error();
        settle();
    }
    void enter(std::string_view id, std::string_view text) { h.enter(id, text); }
    std::vector<std::string> sent(std::string_view name) const { return h.sent(name); }
};

TEST(CharacterPanel, WithoutTextItAsksForText) {
    CpPanelRig r(properties::character_panel, false);
    EXPECT_TRUE(r.h.has("Select text or a text frame."));
}

// Small caps and subscript are other values of the attributes behind the two buttons, so neither
// button is lit, and a click replaces the value instead of clearing it. The three clicks run
// without a settle between them, so their commands pile up in order for one comparison.
TEST(CharacterPanel, ToggleButtonsSendTheOppositeOfWhatTheyShow) {
    CpPanelRig r(properties::character_panel);
    r.chars(R"({"capitalization": "smallCaps", "position": "subscript"})");
    EXPECT_FALSE(r.h.item("TT").selected);
    EXPECT_FALSE(r.h.item("T¹").selected);
    EXPECT_FALSE(r.h.has("Underline Options"));
    r.h.click("TT");
    r.h.click("T¹");
    r.h.click("U");
    EXPECT_EQ(r.sent("type.char"),
              (std::vector<std::string>{R"({"attrs":{"capitalization":"allCaps"}})",
                                        R"({"attrs":{"position":"superscript"}})", R"({"attrs":{"underline":true}})"}));
    // The commands are carried out as well as recorded: two frames later the panel shows their
    // effect.
    r.h.steps(2);
    EXPECT_TRUE(r.h.item("TT").selected);
    EXPECT_TRUE(r.h.has("Underline Options")) << "underline on shows its options";
}

TEST(CharacterPanel, TheDigitsRowShowsForRightToLeftOrOtherShapes) {
    struct Case {
        const char* digits;
        const char* direction;
        bool shown;
        const char* label;
    };
    for (const Case& c : {Case{"default", "leftToRight", false, ""}, Case{"default", "rightToLeft", true, "Default"},
                          Case{"arabic", "leftToRight", true, "Arabic"}}) {
        SCOPED_TRACE(std::string(c.digits) + " " + c.direction);
        // A new rig for each case keeps the digits and direction of one case out of the next.
        CpPanelRig r(properties::character_panel);
        r.chars(std::string(R"({"digits": ")") + c.digits + "\"}");
        r.para(std::string(R"({"direction": ")") + c.direction + "\"}");
        EXPECT_EQ(r.h.has("char_digits"), c.shown);
        if (c.shown) {
            EXPECT_EQ(r.h.item("char_digits").text, c.label);
        }
    }
    // A digit shape the label function does not know falls back to the default label.
    EXPECT_EQ(properties::digits_label("thai"), "Default");
}

TEST(CharacterPanel, GridAndLineOptionsSendTheirAttributes) {
    CpPanelRig r(properties::character_panel);
    r.chars(R"({"size": 10, "underline": true})");
    r.para(R"({"autoLeading": 1.2})");
    // The automatic leading is the size times the factor: 10 × 1.2 = 12.
    EXPECT_EQ(r.h.item("pcl").text, "12 (auto)");
    r.h.click("Underline Options");
    // The click opens the options; settling draws them before their fields are looked up.
    r.settle();
    EXPECT_TRUE(r.h.has("underlinec")) << "the colour row of the underline";
    // A weight cannot go below zero, so −3 is sent as 0.0, whereas an offset may be negative and
    // −2 passes through.
    r.enter("underlinew", "-3");
    r.enter("underlineo", "-2");
    r.enter("pcs", "14");
    EXPECT_EQ(r.sent("type.char"),
              (std::vector<std::string>{R"({"attrs":{"underlineWeight":0.0}})", R"({"attrs":{"underlineOffset":-2.0}})",
                                        R"({"attrs":{"size":14.0}})"}));
}

TEST(CharacterPanel, VariableStyleNamesFollowTheAxesOrder) {
    using Values = std::vector<std::pair<std::string, float>>;
    struct Case {
        const char* style;
        Values values;
        const char* name;
    };
    // Values are rounded to whole numbers with halves going away from zero: 99.5 gives 100 and
    // −0.5 gives −1. An axis list already in the style name is replaced, not extended, and the
    // axes keep the order they are passed in, which is why wdth comes first in the last case.
    const std::vector<Case> cases{
        {"Bold", {{"wght", 712}, {"wdth", 100}}, "Bold {wght:712,wdth:100}"},
        {"Regular {wght:650}", {{"wght", 99.5F}}, "Regular {wght:100}"},
        {"Regular", {{"wdth", -0.5F}, {"wght", 400}}, "Regular {wdth:-1,wght:400}"},
    };
    for (const Case& c : cases) EXPECT_EQ(properties::variable_style_name(c.style, c.values), c.name);
}

// Turning the direction around swaps left and right, while the centred alignments stay. The new
// alignment and direction travel in one command. For centerJustified none of the five buttons is
// lit.
TEST(ParagraphPanel, AlignmentButtonsAndDirectionMirroring) {
    struct Case {
        const char* align;
        const char* lit;
        const char* sent;
    };
    for (const Case& c : {Case{"centerJustified", "", "centerJustified"}, Case{"left", "align-left", "right"},
                          Case{"center", "align-center", "center"}}) {
        SCOPED_TRACE(c.align);
        CpPanelRig r(properties::paragraph_panel);
        r.para(std::string(R"({"align": ")") + c.align + R"(", "direction": "leftToRight"})");
        // Collects the lit button's icon; it stays empty when none of the five is selected.
        std::string lit;
        for (const char* icon : {"align-left", "align-center", "align-right", "align-justify", "align-justify-all"})
            if (r.h.item(icon).selected) lit = icon;
        EXPECT_EQ(lit, c.lit);
        r.h.click("Left to Right");
        EXPECT_TRUE(r.sent("type.para").empty()) << "the current direction clicked again sends nothing";
        r.h.click("Right to Left");
        EXPECT_EQ(r.sent("type.para"),
                  std::vector<std::string>{std::string(R"({"attrs":{"align":")") + c.sent +
                                           R"(","direction":"rightToLeft"}})"});
    }
    // The swap works in the other direction too, from right to left.
    EXPECT_EQ(properties::mirrored_align("right"), "left");
}

TEST(ParagraphPanel, OptionsShadingAndBorderSendLimitedValues) {
    CpPanelRig r(properties::paragraph_panel);
    r.para(R"({"gridAlign": "firstLineOnly", "shadingTint": 0.35})");
    EXPECT_EQ(r.h.item("pshtint").text, "35%");
    EXPECT_FALSE(r.h.has("pbo")) << "no offsets while shading and border are off";
    // From firstLineOnly the button goes to allLines; it does not switch the grid off.
    r.h.click("Align to baseline grid");
    // The tint is typed in percent and sent as a fraction held between 0 and 1: 150 becomes 1.0
    // and −10 becomes 0.0. The one border width field sets all four sides, here limited from −2 to
    // 0.
    r.enter("pshtint", "150");
    r.enter("pshtint", "-10");
    r.enter("pbw", "-2");
    EXPECT_EQ(r.sent("type.para"),
              (std::vector<std::string>{R"({"attrs":{"gridAlign":"allLines"}})", R"({"attrs":{"shadingTint":1.0}})",
                                        R"({"attrs":{"shadingTint":0.0}})",
                                        R"({"attrs":{"borderWeights":[0.0,0.0,0.0,0.0]}})"}));
    // Turning the border on brings up the offset field, and para() empties the record for the next
    // comparison.
    r.para(R"({"borderOn": true})");
    // One entry sets the offsets of the border and of the shading together, on all four sides,
    // even though only the border is on.
    r.enter("pbo", "4");
    EXPECT_EQ(r.sent("type.para"),
              std::vector<std::string>{
                  R"({"attrs":{"borderOffsets":[4.0,4.0,4.0,4.0],"shadingOffsets":[4.0,4.0,4.0,4.0]}})"});
}

}  // namespace
