/*
 * Feeds preference text to UiState::from_preferences_json and compares the state it yields with
 * what ui_state_text writes. An object is read by key, with absent keys left at their defaults and
 * unknown ones ignored, while an array is read by position. A wrong value fails the whole read,
 * except in the docking keys of the object form, where the damaged part alone is dropped. The
 * tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "base/json/text.hpp"
#include "ui/state.hpp"

namespace {

using velmora_ui::UiState;

TEST(UiStateTest, ReadsTheFileFormAndRefusesWrongValuesWhole) {
    // The flag says whether the text gives a state at all. The values that come out are checked
    // after the loop.
    struct Case {
        const char* text;
        bool reads;
    };
    // The refPoint rows mark out a whole number that fits one unsigned byte: 9 reads, while 256,
    // -1 and 1.5 fail. Enum names are matched by case, so "Bleed" is refused, and the same value
    // may also come as an object with one null member. The marksWeight row fails because that
    // setting is text, "0.25" by default, and not a number. An array may stop early, as in the
    // "Light" row, but a bare 5 is valid JSON of neither accepted form.
    const Case cases[] = {
        {"{}", true},
        {R"({"rulers": "yes"})", false},
        {R"({"rulers": "yes", "guides": false})", false},
        {R"({"refPoint": 9})", true},
        {R"({"refPoint": 256})", false},
        {R"({"refPoint": -1})", false},
        {R"({"refPoint": 1.5})", false},
        {R"({"uiScale": 7})", true},
        {R"({"screenMode": {"bleed": null}})", true},
        {R"({"screenMode": "Bleed"})", false},
        {R"({"unknown": [1, {"x": null}], "other": null, "about": true})", true},
        {R"({"guides": true, "guides": false})", true},
        {R"({"colorSettings": null})", true},
        {R"({"colorSettings": {"rgb": "sRGB IEC61966-2.1"}})", false},
        {R"({"proofSetup": {"target": {"kind": "srgb"}, "intent": "perceptual"}})", true},
        {R"({"proofSetup": {"target": {"kind": "paper"}, "intent": "perceptual"}})", false},
        {R"({"pdfExport": {}})", true},
        {R"({"pdfExport": {"marksWeight": 0.5}})", false},
        {R"({"customWorkspaces": {}})", false},
        {R"({"customWorkspaces": []})", true},
        {R"({"customWorkspaces": ["Mine"]})", false},
        {R"({"customWorkspaces": [null]})", false},
        {R"({"customWorkspaces": [{"name": "Mine", "controlBar": 1}]})", false},
        {R"({"iconGroups": [["pages", "layers"], []]})", true},
        {R"({"iconGroups": "pages"})", false},
        {"[\"Light\"]", true},
        {"nonsense", false},
        {"5", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UiState::from_preferences_json(c.text).has_value(), c.reads) << c.text;
    }
    // Numbers come back as they were written: reading limits neither the scale of 7 nor the
    // reference point of 9.
    EXPECT_EQ(UiState::from_preferences_json(R"({"uiScale": 7})")->ui_scale, 7.0F);
    EXPECT_EQ(UiState::from_preferences_json(R"({"refPoint": 9})")->ref_point, 9);
    EXPECT_EQ(UiState::from_preferences_json(R"({"screenMode": {"bleed": null}})")->screen_mode,
              velmora_ui::ScreenMode::Bleed);
    // When a key appears twice the later value wins, so true followed by false reads as false.
    EXPECT_FALSE(UiState::from_preferences_json(R"({"guides": true, "guides": false})")->guides);
    EXPECT_EQ(UiState::from_preferences_json("[\"Light\"]")->brightness, velmora_ui::theme::Brightness::Light);
}

TEST(UiStateTest, AnEmptyObjectIsTheDefaultState) {
    auto read = UiState::from_preferences_json("{}");
    ASSERT_TRUE(read);
    // Comparing the written texts covers every written key in one step, so a new key with a wrong
    // default shows up here without a check of its own.
    EXPECT_EQ(*velmora_ui::ui_state_text(*read), *velmora_ui::ui_state_text(UiState{}));
    ASSERT_EQ(read->scripts.size(), 2U);
    EXPECT_EQ(read->scripts[0].first, "Number the pages");
    // The lengths stand in for the script texts. A change to a default script that alters its
    // length has to be followed here.
    EXPECT_EQ(read->scripts[0].second.size(), 234U);
    EXPECT_EQ(read->scripts[1].second.size(), 112U);
    EXPECT_EQ(read->pdf_export, velmora_ui::PdfExportSettings{});
    EXPECT_EQ(read->pdf_export.preset, "Desktop Printing");
    EXPECT_FALSE(read->color_settings);
    EXPECT_FALSE(read->docking);
    EXPECT_TRUE(read->custom_workspaces.empty());

    // The export settings' own defaults, key by key.
    auto pdf = base::json::to_compact(*base::json::to_value(velmora_ui::PdfExportSettings{}));
    // This route gives the keys in alphabetical order, unlike the pretty text of the whole state,
    // which keeps table order. The offset and the weight are strings, so "6" and "0.25" carry
    // quotes.
    EXPECT_EQ(*pdf, R"({"bleed":true,"compressImages":false,"flatten":"","marksBleed":false,"marksCrop":false,)"
                    R"("marksOffset":"6","marksPageInfo":false,"marksWeight":"0.25","preset":"Desktop Printing",)"
                    R"("spreads":false,"standard":"none","tagged":true})");
}

TEST(UiStateTest, TheDefaultStateWritesFiftyFiveKeysInOrderAndReadsBack) {
    UiState state;
    // A shortcut is set so that the round trip carries something besides defaults. The status is
    // set to show the opposite: it is left out of the text and comes back empty.
    state.shortcuts = {{"file.save", "Cmd+S"}};
    state.status = "not written";
    auto text = velmora_ui::ui_state_text(state);
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->ends_with('\n'));
    // The line break and the two spaces pin the key to the top level, and 14.0 shows that a whole
    // number keeps its decimal part.
    EXPECT_NE(text->find("\n  \"storyEditorSize\": 14.0,\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("\"openPanel\": null"), std::string::npos);
    EXPECT_NE(text->find("\"colorSettings\": null"), std::string::npos);
    EXPECT_NE(text->find("\"proofSetup\": {\n    \"target\": {\n      \"kind\": \"workingCmyk\"\n    },\n"
                         "    \"intent\": \"relativeColorimetric\",\n    \"simulatePaper\": false\n  }"),
              std::string::npos)
        << *text;

    auto value = base::json::parse(*text);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->as_object().size(), 55U);
    // These three keys are written only when they hold something, which is why the default state
    // has 55 keys while the array form has room for 58.
    for (const char* absent : {"docking", "dockingHidden", "iconGroups"}) EXPECT_EQ(value->find(absent), nullptr);
    // Table order around the added keys.
    const char* ordered[] = {"\"hiddenPanels\"", "\"colorSettings\"", "\"proofColors\"", "\"proofSetup\"",
                             "\"flattener\"",    "\"pdfExport\"",     "\"displayQuality\"", "\"floating\"",
                             "\"dockExpanded\"", "\"units\"",         "\"workspace\"",    "\"customWorkspaces\"",
                             "\"refPoint\""};
    std::size_t at = 0;
    for (const char* key : ordered) {
        // The quotes are part of the search text, so a key is not found inside a longer name. Each
        // key has to start after the one before it.
        const std::size_t found = text->find(key);
        ASSERT_NE(found, std::string::npos) << key;
        EXPECT_GT(found, at) << key;
        at = found;
    }

    auto back = UiState::from_preferences_json(*text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->shortcuts, state.shortcuts);
    EXPECT_EQ(back->status, "");
    // Writing the state a second time compares every written field, including those without a
    // check of their own above.
    EXPECT_EQ(*velmora_ui::ui_state_text(*back), *text);
}

TEST(UiStateTest, TheArrayFormTakesValuesInKeyOrder) {
    // All 58 values: the default record's, with "docking" (34), "dockingHidden" (35) and "iconGroups" (37) added.
    auto value = base::json::to_value(UiState{});
    auto text = velmora_ui::ui_state_text(UiState{});
    ASSERT_TRUE(value && text);
    // The pretty text keeps table order: its top-level keys in that order.
    std::vector<std::string> keys;
    // The pattern is four characters long: a line break, two spaces and a quote. Adding 4 moves to
    // the first letter of the key. Nested keys are indented further, so the pattern passes over
    // them.
    for (std::size_t at = 0; (at = text->find("\n  \"", at)) != std::string::npos;) {
        at += 4;
        keys.push_back(text->substr(at, text->find('"', at) - at));
    }
    ASSERT_EQ(keys.size(), 55U);
    base::json::Array values;
    for (const std::string& key : keys) {
        // The optional keys are missing from the default text and have to be put in at their
        // places: two values go before dockExpanded and one before units. Without them, each later
        // value would be read into the wrong field.
        if (key == "dockExpanded") {
            values.emplace_back(base::json::Object{{"root", nullptr}, {"floating", base::json::Array{}}});
            values.emplace_back(base::json::Object{});
        }
        if (key == "units") values.emplace_back(base::json::Array{base::json::Array{"pages"}});
        // The value is looked up by name, because the order of the list comes from the text and
        // not from this object.
        values.push_back(*value->find(key));
    }
    ASSERT_EQ(values.size(), 58U);
    auto read = base::json::read<UiState>(base::json::Value(values));
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_TRUE(read->docking);
    ASSERT_TRUE(read->icon_groups);
    EXPECT_EQ(read->icon_groups->at(0).at(0), "pages");

    // The list was full at 58 values, so a 59th has no field to go to and the read fails.
    values.emplace_back(true);
    EXPECT_FALSE(base::json::read<UiState>(base::json::Value(values)));
    // In the array form a damaged layout is not repaired: it fails.
    EXPECT_FALSE(UiState::from_preferences_json(R"(["Dark", "normal", true, true, true, false, false, false, false,
        false, [], false, [], false, 0, null, false, {"target": {"kind": "workingCmyk"}, "intent": "perceptual"},
        false, 14.0, "", "", {}, "high", 1.0, true, false, {}, false, false, "properties", null, [], 5])"));
}

TEST(UiStateTest, DamagedDockingKeysAreDroppedNotFailed) {
    const char* text = R"({
        "docking": 5,
        "dockingHidden": {"pages": 3, "layers": {"dock": 0}},
        "customWorkspaces": [
            {"name": "Mine", "docking": null, "dockingHidden": [1], "iconGroups": [["pages"]]},
            {"name": "Kept", "docking": {"root": null, "floating": []}}
        ]
    })";
    auto read = UiState::from_preferences_json(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->docking);
    // The hidden panels are judged one by one: the entry for "pages" is a bare 3 and is dropped,
    // while "layers" is kept.
    ASSERT_EQ(read->docking_hidden.size(), 1U);
    EXPECT_TRUE(read->docking_hidden.contains("layers"));
    ASSERT_EQ(read->custom_workspaces.size(), 2U);
    EXPECT_FALSE(read->custom_workspaces[0].docking);
    // Here the hidden panels are a list where an object is expected, so nothing of them is kept,
    // yet the workspace itself survives.
    EXPECT_TRUE(read->custom_workspaces[0].docking_hidden.empty());
    EXPECT_TRUE(read->custom_workspaces[1].docking);

    // A workspace holding only its name: both bars off, no pin, the dock collapsed.
    const velmora_ui::SavedWorkspace& mine = read->custom_workspaces[0];
    EXPECT_EQ(mine.name, "Mine");
    EXPECT_FALSE(mine.control_bar || mine.task_bar || mine.dock_expanded || mine.task_bar_pin);
    EXPECT_EQ(mine.dock_tab, "");

    // Written back, a workspace without a layout leaves the docking keys out; the kept layout returns as it was.
    auto written = velmora_ui::ui_state_text(*read);
    ASSERT_TRUE(written);
    auto again = UiState::from_preferences_json(*written);
    ASSERT_TRUE(again);
    // The comparison is made with the repaired state and not with the first text, since the
    // damaged parts are not written back.
    EXPECT_EQ(again->custom_workspaces, read->custom_workspaces);
    EXPECT_EQ(again->docking_hidden, read->docking_hidden);
    auto workspace = base::json::to_value(velmora_ui::SavedWorkspace{.name = "Plain"});
    EXPECT_EQ(*base::json::to_compact(*workspace),
              R"({"controlBar":false,"dockExpanded":false,"dockTab":"","floating":[],"name":"Plain",)"
              R"("openPanel":null,"taskBar":false,"taskBarPin":null,"toolsDoubleColumn":false})");
    // A one-element array reads as an empty workspace of that name; too many values fail.
    EXPECT_EQ(base::json::read<velmora_ui::SavedWorkspace>(*base::json::parse(R"(["Solo"])"))->name, "Solo");
    // The nine keys written above and the three docking keys make twelve values; this list has
    // thirteen.
    EXPECT_FALSE(base::json::read<velmora_ui::SavedWorkspace>(
        *base::json::parse(R"(["a", false, false, null, false, "", false, null, [], null, {}, null, 1])")));
}

}  // namespace
