#include <gtest/gtest.h>

#include "base/json/text.hpp"
#include "ui/state.hpp"

namespace {

using velmora_ui::UiState;

TEST(UiStateTest, ReadsTheFileFormAndRefusesWrongValuesWhole) {
    struct Case {
        const char* text;
        bool reads;
    };
    const Case cases[] = {
        {"{}", true},
        {R"({"rulers": "yes"})", false},
        {R"({"refPoint": 9})", true},
        {R"({"refPoint": 256})", false},
        {R"({"refPoint": -1})", false},
        {R"({"refPoint": 1.5})", false},
        {R"({"uiScale": 7})", true},
        {R"({"screenMode": {"bleed": null}})", true},
        {R"({"screenMode": "Bleed"})", false},
        {R"({"unknown": [1, {"x": null}], "about": true})", true},
        {R"({"guides": true, "guides": false})", true},
        {"[\"Light\"]", true},
        {"nonsense", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UiState::from_preferences_json(c.text).has_value(), c.reads) << c.text;
    }
    EXPECT_EQ(UiState::from_preferences_json(R"({"uiScale": 7})")->ui_scale, 7.0F);
    EXPECT_EQ(UiState::from_preferences_json(R"({"screenMode": {"bleed": null}})")->screen_mode,
              velmora_ui::ScreenMode::Bleed);
    EXPECT_FALSE(UiState::from_preferences_json(R"({"guides": true, "guides": false})")->guides);
    EXPECT_EQ(UiState::from_preferences_json("[\"Light\"]")->brightness, velmora_ui::theme::Brightness::Light);
}

TEST(UiStateTest, TheDefaultStateWritesAndReadsBack) {
    UiState state;
    state.shortcuts = {{"file.save", "Cmd+S"}};
    state.status = "not written";
    auto text = velmora_ui::ui_state_text(state);
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->ends_with('\n'));
    EXPECT_NE(text->find("\n  \"storyEditorSize\": 14.0,\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("\"openPanel\": null"), std::string::npos);
    auto back = UiState::from_preferences_json(*text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->shortcuts, state.shortcuts);
    EXPECT_EQ(back->status, "");
    EXPECT_EQ(*velmora_ui::ui_state_text(*back), *text);

    const auto scripts = velmora_ui::default_scripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0].second.size(), 234u);
    EXPECT_EQ(scripts[1].second.size(), 112u);
}

}  // namespace
