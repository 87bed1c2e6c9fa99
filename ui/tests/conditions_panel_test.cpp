// The Conditional Text panel: the condition rows, applying by a click on a
// name, the new-condition field and removal from the selection.
#include <gtest/gtest.h>

#include "ui/panels/conditions/conditions.hpp"
#include "ui/tests/scripted_answers.hpp"

namespace {

using ui_test::Object;
using ui_test::PanelUnderTest;
using ui_test::Value;
using ui_test::json;

// Puts the condition list panel through scripted clicks and typing, and checks both what is drawn
// and which commands go out with which JSON. Most tests let conditions_document build the
// conditions, a text frame and the selection, then act through p.h and read the calls of one
// command with p.sent. That helper empties the call log last, so a test starts counting from zero.
// After a command changes the document, the tests mostly step the harness before they look at
// drawn items again.
PanelUnderTest conditions_panel() {
    return PanelUnderTest([](velmora_ui::VelmoraApp& app) { velmora_ui::panels::conditions::show(app); });
}

// A document with a text frame holding "Hello world" and the conditions
// named; "Hello" selected when `select` is set. The story's id.
Value conditions_document(ui_test::PanelHarness& h, std::initializer_list<std::string_view> names, bool select) {
    h.open_document();
    // A refused name is reported but does not stop the set-up: gtest's ASSERT macros return
    // without a value, so a helper that returns one has to use EXPECT.
    for (std::string_view name : names)
        EXPECT_TRUE(h.app.run("condition.new", Object{{"name", std::string(name)}}).has_value()) << name;
    auto frame = h.app.run("frame.create",
                           json(R"({"rect": [36, 36, 300, 300], "content": "text", "text": "Hello world"})"));
    EXPECT_TRUE(frame.has_value());
    // The story id comes from the command's result. If the frame was not made, an empty Value
    // stands in, so the failed expectation above is reported without dereferencing an empty
    // result.
    const Value story = frame ? *frame->find("story") : Value();
    if (select) {
        // Offsets 0 to 5 cover the five letters of "Hello", a real range and not a bare caret.
        EXPECT_TRUE(h.app.run("text.select", Object{{"story", story}, {"anchor", 0}, {"focus", 5}}).has_value());
    } else {
        EXPECT_TRUE(h.app.run("selection.set", json(R"({"ids": []})")).has_value());
    }
    // Steps first, clears second: the panel is redrawn with the final selection and the log is
    // empty when the test takes over.
    h.steps(2);
    h.calls.clear();
    return story;
}

TEST(ConditionsPanel, WithoutADocumentNothingIsDrawn) {
    auto p = conditions_panel();
    EXPECT_FALSE(p.h.has("new_condition_name"));
    EXPECT_FALSE(p.h.has("cond_none"));
}

TEST(ConditionsPanel, AnEmptyListOffersTheNewRowButNoRemoval) {
    auto p = conditions_panel();
    // Text is selected here, so the missing removal button can only be due to the missing
    // conditions.
    conditions_document(p.h, {}, true);
    EXPECT_EQ(p.h.item("cond_none").text, "No conditions. Create one, then select text and click it to apply.");
    EXPECT_TRUE(p.h.has("new_condition_name"));
    EXPECT_TRUE(p.h.has("New"));
    EXPECT_FALSE(p.h.has("Remove Conditions from Selection"));
}

TEST(ConditionsPanel, TheEyeSendsTheOtherVisibility) {
    auto p = conditions_panel();
    conditions_document(p.h, {"Draft", "Print"}, false);
    ASSERT_TRUE(p.h.app.run("condition.options", json(R"({"name": "Print", "visible": false})")).has_value());
    p.h.steps(2);
    // The set-up used the same command that is compared below as a complete list, so the log must
    // be empty before the click.
    p.h.calls.clear();
    EXPECT_TRUE(p.h.item("cond_eye:Draft").selected) << "a visible condition shows its eye";
    EXPECT_FALSE(p.h.item("cond_eye:Print").selected) << "a hidden one shows none";
    p.h.click("cond_eye:Print");
    EXPECT_EQ(p.sent("condition.options"), std::vector<std::string>{R"({"name":"Print","visible":true})"});
    p.h.click("cond_eye:Draft");
    // Draft was visible, so its click sends false. The log already holds Print's call, hence
    // back().
    EXPECT_EQ(p.sent("condition.options").back(), R"({"name":"Draft","visible":false})");
    p.h.hover("cond_eye:Draft");
    EXPECT_EQ(p.h.drawn.tooltips, std::vector<std::string>{"Show / hide text with this condition"});
}

TEST(ConditionsPanel, ANameClickTogglesTheConditionOnTheSelectedText) {
    auto p = conditions_panel();
    conditions_document(p.h, {"Draft", "Print"}, true);
    EXPECT_FALSE(p.h.item("cond_name:Draft").selected);
    EXPECT_FALSE(p.h.has("Remove Conditions from Selection")) << "the text carries no condition yet";
    p.h.click("cond_name:Draft");
    EXPECT_EQ(p.sent("condition.apply"), std::vector<std::string>{R"({"name":"Draft","on":true})"});
    ASSERT_TRUE(p.h.calls.back().ok) << p.h.calls.back().outcome;
    p.h.steps(2);
    EXPECT_TRUE(p.h.item("cond_name:Draft").selected) << "the applied condition shows its tick";
    EXPECT_FALSE(p.h.item("cond_name:Print").selected);

    p.h.click("cond_name:Draft");
    EXPECT_EQ(p.sent("condition.apply").back(), R"({"name":"Draft","on":false})");
    // The second click took Draft off again, so Print is applied to give the removal button
    // something to remove. The steps let that button be drawn before it is clicked.
    p.h.click("cond_name:Print");
    p.h.steps(2);
    p.h.click("Remove Conditions from Selection");
    // Removal is the apply command too, with a null name and "only" set.
    EXPECT_EQ(p.sent("condition.apply").back(), R"({"name":null,"only":true})");
    p.h.steps(2);
    EXPECT_FALSE(p.h.item("cond_name:Print").selected);
    EXPECT_FALSE(p.h.has("Remove Conditions from Selection"));
}

TEST(ConditionsPanel, WithoutATextSelectionANameClickOnlyExplains) {
    auto p = conditions_panel();
    conditions_document(p.h, {"Draft"}, false);
    p.h.click("cond_name:Draft");
    EXPECT_TRUE(p.sent("condition.apply").empty());
    EXPECT_EQ(p.h.app.ui.status, "Select text to apply a condition");
    EXPECT_FALSE(p.h.has("Remove Conditions from Selection"));
}

TEST(ConditionsPanel, NewNamesAreTrimmedAndFailuresKeepTheText) {
    auto p = conditions_panel();
    conditions_document(p.h, {"Draft"}, false);
    p.h.click("new_condition_name");
    p.h.type("   ");
    p.h.click("New");
    EXPECT_TRUE(p.sent("condition.new").empty()) << "spaces only";

    p.h.click("new_condition_name");
    p.h.type("  Web  ");
    p.h.click("New");
    // Both ends are trimmed: the seven typed characters go out as the three of "Web".
    EXPECT_EQ(p.sent("condition.new"), std::vector<std::string>{R"({"name":"Web"})"});
    EXPECT_EQ(p.h.item("new_condition_name").text, "");
    EXPECT_TRUE(p.h.has("cond_name:Web"));

    // A name in use is refused: the message says where it came from and the text stays.
    p.h.click("new_condition_name");
    p.h.type("Draft");
    p.h.click("New");
    // One call for "Web" and one for "Draft"; the attempt with spaces added none.
    ASSERT_EQ(p.sent("condition.new").size(), 2U);
    EXPECT_FALSE(p.h.calls.back().ok);
    EXPECT_TRUE(p.h.app.ui.status.starts_with("Conditional Text: ")) << p.h.app.ui.status;
    EXPECT_EQ(p.h.item("new_condition_name").text, "Draft");
}

TEST(ConditionsPanel, TheRowMenuDeletesTheCondition) {
    auto p = conditions_panel();
    conditions_document(p.h, {"Draft", "Print"}, false);
    p.h.right_click("cond_name:Print");
    p.h.click("Delete Condition");
    EXPECT_EQ(p.sent("condition.delete"), std::vector<std::string>{R"({"name":"Print"})"});
    p.h.steps(2);
    EXPECT_FALSE(p.h.has("cond_name:Print"));
    EXPECT_FALSE(p.h.has("Delete Condition")) << "the menu closed";
}

}  // namespace
