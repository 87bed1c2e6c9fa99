// The Page Transitions panel: the kind of the spread in view, its speed and
// direction, and the same transition for every spread.
#include <gtest/gtest.h>


#include "ui/canvas/navigation.hpp"
#include "ui/panels/conditions/conditions.hpp"
#include "ui/tests/scripted_answers.hpp"

namespace {

using ui_test::Object;
using ui_test::PanelUnderTest;
using ui_test::Value;
using ui_test::json;

// Checks the panel against a document of facing pages: commands store a transition on a spread,
// the panel shows it after a step, and clicks send `page.transition` back. What the panel sends is
// a full record of target, kind, duration and direction, even when a single field was changed.
// Expected commands are therefore written out whole and compared as compact JSON.
PanelUnderTest transitions_panel() {
    return PanelUnderTest([](velmora_ui::VelmoraApp& app) { velmora_ui::panels::interactive::transitions(app); });
}

// Six facing pages (spreads of 1, 2, 2 and 1 pages) with the page `page` in view.
void transitions_document(ui_test::PanelHarness& h, std::size_t page) { h.open_facing_pages(6, page); }

// Two clicks in a fixed order: the first opens the list and the second hits an entry, which exists
// only while the list is open. Entry ids join the control's id and the kind, as in
// `transition_kind:fade`.
void transitions_pick(ui_test::PanelHarness& h, std::string_view kind) {
    h.click("transition_kind");
    h.click("transition_kind:" + std::string(kind));
}

// Parses the expected text and writes it out again, so spacing and number format match what the
// session's JSON writer gives and the literals can stay readable.
std::string transitions_json(std::string_view text) { return ui_test::compact(json(text)); }

TEST(TransitionsPanel, WithoutADocumentNothingIsDrawn) {
    auto p = transitions_panel();
    EXPECT_FALSE(p.h.has("transition_kind"));
    EXPECT_FALSE(p.h.has("Apply to All Spreads"));
}

TEST(TransitionsPanel, PickingAKindSendsItAtOnceForTheSpreadInView) {
    auto p = transitions_panel();
    // Page indexes count from 0, so the spreads hold pages 0, 1–2, 3–4 and 5. Page 3 lies in the
    // third spread, which the panel labels "Spread 3" but commands address as index 2.
    transitions_document(p.h, 3);
    EXPECT_EQ(p.h.item("transition_spread").text, "Spread 3");
    EXPECT_EQ(p.h.item("transition_kind").text, "None");
    // With no transition there is nothing to time or to aim, so both controls are left out.
    EXPECT_FALSE(p.h.has("transition_speed"));
    EXPECT_FALSE(p.h.has("transition_direction"));

    transitions_pick(p.h, "fade");
    // Nothing was stored on this spread before, so duration 1.0 and `horizontal` false are the
    // values the panel fills in itself.
    EXPECT_EQ(p.sent("page.transition"),
              std::vector<std::string>{
                  transitions_json(R"({"spread": 2, "kind": "fade", "duration": 1.0, "horizontal": false})")});
    EXPECT_EQ(p.h.item("transition_kind").text, "Fade");
    EXPECT_TRUE(p.h.has("transition_speed"));
    EXPECT_FALSE(p.h.has("transition_direction")) << "a fade has no direction";

    // The stored kind again: nothing to send.
    p.h.calls.clear();
    // The log was emptied just before, as the first pick would otherwise still be in it and hide
    // whether this one sent anything.
    transitions_pick(p.h, "fade");
    EXPECT_TRUE(p.sent("page.transition").empty());

    // None keeps the stored speed and direction in what it sends.
    ASSERT_TRUE(p.h.app.run("page.transition",
                            json(R"({"spread": 2, "kind": "wipe", "duration": 2.5, "horizontal": true})"))
                    .has_value());
    p.h.steps(2);
    p.h.calls.clear();
    transitions_pick(p.h, "none");
    // The panel hides speed and direction for None but still passes on the stored 2.5 and true, so
    // they are not replaced by 1.0 and false.
    EXPECT_EQ(p.sent("page.transition"),
              std::vector<std::string>{
                  transitions_json(R"({"spread": 2, "kind": "none", "duration": 2.5, "horizontal": true})")});
}

TEST(TransitionsPanel, OnlyBlindsBoxAndSplitHaveADirection) {
    auto p = transitions_panel();
    transitions_document(p.h, 0);
    // An empty label means that the kind must have no direction control. The label depends on the
    // kind: box reads "Inward" where blinds and split read "Horizontal".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"box", "Inward"}, {"blinds", "Horizontal"}, {"split", "Horizontal"}, {"push", ""}, {"zoomIn", ""}};
    for (const auto& [kind, label] : cases) {
        ASSERT_TRUE(p.h.app.run("page.transition", Object{{"spread", 0}, {"kind", kind}}).has_value()) << kind;
        p.h.steps(2);
        if (label.empty()) {
            EXPECT_FALSE(p.h.has("transition_direction")) << kind;
        } else {
            EXPECT_EQ(p.h.item("transition_direction").text, label) << kind;
        }
    }
    // The loop ended on `zoomIn`, which has no direction control to click, so box is stored again.
    ASSERT_TRUE(p.h.app.run("page.transition", json(R"({"spread": 0, "kind": "box"})")).has_value());
    p.h.steps(2);
    p.h.calls.clear();
    p.h.click("transition_direction");
    // The click turns `horizontal` from false to true and resends kind and duration unchanged.
    EXPECT_EQ(p.sent("page.transition"),
              std::vector<std::string>{
                  transitions_json(R"({"spread": 0, "kind": "box", "duration": 1.0, "horizontal": true})")});
}

TEST(TransitionsPanel, ApplyToAllSpreadsAlsoSendsNone) {
    auto p = transitions_panel();
    transitions_document(p.h, 1);
    p.h.click("Apply to All Spreads");
    // `all` takes the place of the `spread` index. None is sent although no spread has a
    // transition yet, unlike picking the stored kind again, which sends nothing.
    EXPECT_EQ(p.sent("page.transition"),
              std::vector<std::string>{
                  transitions_json(R"({"all": true, "kind": "none", "duration": 1.0, "horizontal": false})")});
    EXPECT_EQ(p.h.item("transition_note").text, "Transitions play in interactive PDF (full-screen mode).");
}

TEST(TransitionsPanel, TheSpeedStaysWithinItsRange) {
    // Typed text and the seconds expected from it: 50 is pulled down to 10.0, 0 is raised to 0.1,
    // and 2.5 lies inside the range and passes as it is.
    const std::vector<std::pair<std::string_view, double>> cases = {{"50", 10.0}, {"0", 0.1}, {"2.5", 2.5}};
    for (const auto& [typed, seconds] : cases) {
        auto p = transitions_panel();
        transitions_document(p.h, 0);
        // The starting value 9.5 differs from all three results, so each case has a real change to
        // send.
        ASSERT_TRUE(
            p.h.app.run("page.transition", json(R"({"spread": 0, "kind": "fade", "duration": 9.5})")).has_value());
        p.h.steps(2);
        p.h.calls.clear();
        // A double click turns the drag value into a text field.
        p.h.double_click("transition_speed");
        p.h.type(typed);
        p.h.press_key(ImGuiKey_Enter);
        const auto sent = p.sent("page.transition");
        ASSERT_FALSE(sent.empty()) << typed;
        // The last command counts, since one edit may send several on its way to the final value.
        EXPECT_NEAR(json(sent.back()).find("duration")->as_f64(), seconds, 1e-9) << typed;
    }
}

}  // namespace
