// The Data Merge panel over a real data source of five records: the source
// row, the fields, the record navigation and the merge options.
#include <gtest/gtest.h>

#include "ui/panels/datamerge/datamerge_panel.hpp"
#include "ui/tests/scripted_answers.hpp"

namespace {

using ui_test::PanelUnderTest;
using ui_test::json;

// Drives the Data Merge panel through a harness and checks both what it shows and which commands
// its controls send. A test builds the panel, opens a document or loads the shared five-record
// source, then clicks items by id and compares the recorded parameters as exact JSON texts. State
// is prepared by running real commands through the app or by writing the session's document
// directly. The panel is stepped after such a change so that its items catch up, and the recorded
// calls are cleared so that the preparation does not count as something the panel sent.
PanelUnderTest merge_panel() {
    return PanelUnderTest([](velmora_ui::VelmoraApp& app) { velmora_ui::panels::datamerge::show(app); });
}

// A document whose source "people.csv" holds the fields Name and @Photo and five records.
void merge_five_records(ui_test::PanelHarness& h) {
    h.open_document();
    auto selected = h.app.run("data.source.select",
                              json(R"({"name": "people.csv", "bytes":
                                   "TmFtZSxAUGhvdG8KQSxhLnBuZwpCLGIucG5nCkMsYy5wbmcKRCxkLnBuZwpFLGUucG5nCg=="})"));
    ASSERT_TRUE(selected.has_value()) << selected.error();
    h.steps(2);
    // Dropping the calls made so far lets a test compare the whole list of sent commands without
    // the selection made here.
    h.calls.clear();
}

// Types a number into a drag value (a double click turns it into a text field).
void merge_type_into_drag(ui_test::PanelHarness& h, std::string_view id, std::string_view typed) {
    h.double_click(id);
    h.type(typed);
    // Enter ends the text edit, so the new value is taken over and the panel can send its command.
    h.press_key(ImGuiKey_Enter);
}

TEST(DataMergePanel, WithoutADocumentOnlyTheNoSourceLabel) {
    auto p = merge_panel();
    EXPECT_EQ(p.h.item("dm_source").text, "No data source");
    EXPECT_FALSE(p.h.has("Update"));
    EXPECT_FALSE(p.h.has("Preview"));
}

TEST(DataMergePanel, ADocumentWithoutASource) {
    auto p = merge_panel();
    p.h.open_document();
    EXPECT_EQ(p.h.item("dm_source").text, "No data source");
    // With a document but no source these two buttons exist and are disabled, whereas without a
    // document Update is not there at all.
    EXPECT_FALSE(p.h.item("Update").enabled);
    EXPECT_FALSE(p.h.item("Remove").enabled);
    EXPECT_EQ(p.h.item("dm_hint").text, "Pass csv, rows, or bytes from the control channel.");
    EXPECT_EQ(p.h.item("dm_record").text, "1");
    EXPECT_FALSE(p.h.item("Next").enabled) << "navigation waits for a preview";
    p.h.click("Select Data Source…");
    // The test has not yet installed a file picker, so the click only puts the hint into the
    // status line and sends no command.
    EXPECT_EQ(p.h.app.ui.status, "Pass csv, rows, or bytes from the control channel.");
    EXPECT_TRUE(p.sent("data.source.select").empty());
    p.h.app.services.pick_file = [](std::string_view kind) -> std::optional<std::string> {
        EXPECT_EQ(kind, "dataMerge");
        return std::string("/d/people.csv");
    };
    // The same click now goes through the picker, and the path it returns becomes the one
    // parameter of the command.
    p.h.click("Select Data Source…");
    EXPECT_EQ(p.sent("data.source.select"), std::vector<std::string>{R"({"path":"/d/people.csv"})"});
}

TEST(DataMergePanel, FieldsShowTheirKindAndPlaceThemselves) {
    auto p = merge_panel();
    merge_five_records(p.h);
    EXPECT_EQ(p.h.item("dm_source").text, "people.csv");
    EXPECT_TRUE(p.h.item("Update").enabled);
    // The list is odd on purpose: "Name" has an unknown kind and no use count, and the third entry
    // is a bare number. Row 1 therefore falls back to a text field with 0 uses, and row 2 keeps an
    // empty label.
    p.answer("data.fields", R"([{"name": "Photo", "kind": "image", "uses": 2}, {"name": "Name", "kind": "odd"}, 3])");
    EXPECT_EQ(p.h.item("dm_icon:0").text, "image");
    EXPECT_EQ(p.h.item("dm_uses:0").text, "2");
    EXPECT_EQ(p.h.item("dm_place:0").text, "Bind to frame");
    EXPECT_EQ(p.h.item("dm_place:1").text, "Insert field");
    EXPECT_EQ(p.h.item("dm_uses:1").text, "0");
    EXPECT_EQ(p.h.item("dm_field:2").text, "") << "an entry that is no object";
    p.h.click("dm_place:0");
    p.h.click("dm_place:1");
    // An image field is sent without a role, while the field of unknown kind is sent with the role
    // "text".
    EXPECT_EQ(p.sent("data.placeholder.add"),
              (std::vector<std::string>{R"({"field":"Photo"})", R"({"field":"Name","role":"text"})"}));
}

TEST(DataMergePanel, RecordNavigationSendsOnlyOtherRecords) {
    auto p = merge_panel();
    merge_five_records(p.h);
    p.h.click("Preview");
    EXPECT_EQ(p.sent("data.preview"), std::vector<std::string>{R"({"record":1})"});
    // The preview stands at record 1, so Previous has nowhere lower to go and First is where it
    // already is.
    p.h.click("Previous");
    p.h.click("First");
    EXPECT_EQ(p.sent("data.preview").size(), 1U) << "record 1 is already shown";
    ASSERT_TRUE(p.h.app.run("data.preview", json(R"({"record": 3})")).has_value());
    p.h.steps(2);
    p.h.calls.clear();
    p.h.click("Next");
    p.h.click("Last");
    // From record 3, Next asks for 4 and Last asks for 5, the number of records in the source.
    EXPECT_EQ(p.sent("data.preview"), (std::vector<std::string>{R"({"record":4})", R"({"record":5})"}));
    p.h.calls.clear();
    // Writing the field directly bypasses the command, which puts 9 where there are five records.
    // The display clamps it to 5, yet Last still sends record 5, because the stored 9 differs from
    // it.
    p.h.app.session.active_doc()->merge_preview = 9;
    p.h.steps(2);
    EXPECT_EQ(p.h.item("dm_record").text, "5") << "a stored record past the end shows the last";
    p.h.click("Last");
    EXPECT_EQ(p.sent("data.preview"), std::vector<std::string>{R"({"record":5})"});
    // While a preview is active the same button ends it.
    p.h.click("Preview");
    EXPECT_EQ(p.h.call_names().back(), "data.preview.stop");
}

TEST(DataMergePanel, OptionsSendOneKeyAndOnlyChanges) {
    auto p = merge_panel();
    merge_five_records(p.h);
    EXPECT_FALSE(p.h.has("dm_arrange")) << "single record per page";
    EXPECT_FALSE(p.h.has("dm_inset:0"));
    EXPECT_FALSE(p.h.has("dm_row_spacing"));
    EXPECT_TRUE(p.h.has("dm_fitting"));
    EXPECT_TRUE(p.h.has("Link images"));
    EXPECT_TRUE(p.h.has("dm_limit"));
    // These commands set the starting values. With several records per page the inset fields
    // appear, and a limit of 3 makes the later 0 a real change.
    ASSERT_TRUE(p.h.app.run("data.options", json(R"({"records": "one"})")).has_value());
    ASSERT_TRUE(p.h.app.run("data.options", json(R"({"perPage": "multiple"})")).has_value());
    ASSERT_TRUE(p.h.app.run("data.options", json(R"({"limit": 3})")).has_value());
    p.h.steps(2);
    p.h.calls.clear();
    EXPECT_EQ(p.h.item("dm_records").text, "One record");
    p.h.click("dm_records");
    p.h.click("dm_records:one");
    EXPECT_TRUE(p.sent("data.options").empty()) << "the current choice sends nothing";
    ASSERT_TRUE(p.h.has("dm_inset:0"));
    // Editing one inset sends all four, here 12 with the other three still at 36. A limit of 0 is
    // sent as null, not as a number.
    merge_type_into_drag(p.h, "dm_inset:0", "12");
    merge_type_into_drag(p.h, "dm_limit", "0");
    EXPECT_EQ(p.sent("data.options"),
              (std::vector<std::string>{R"({"insets":[12.0,36.0,36.0,36.0]})", R"({"limit":null})"}));
}

}  // namespace
