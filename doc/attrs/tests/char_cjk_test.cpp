/*
 * Checks the JSON names of the CJK and Arabic character enumerations, the forms their readers
 * refuse, and their place in the character records. The enumerations are tested alone through
 * `reread`, which gives back either the rewritten text or an `error: ` message, and then as fields
 * of `CharProps` and `CharAttrs`. The tests share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/testing/json_testing.hpp"
#include "doc/attrs/tests/helpers.hpp"
#include "doc/attrs/char_props.hpp"
#include "doc/attrs/cjk.hpp"

namespace {

using namespace velmora_doc;
using base::json::testing::parse_json;
using base::json::testing::reread;

using velmora_doc::attrs::testing::expect_names;

TEST(CjkCharSettings, NamesInDeclarationOrder) {
    expect_names<cjk::LeadingModel>({"roman", "akiBelow", "akiAbove", "center", "centerDown"});
    expect_names<cjk::CharacterAlignment>({"baseline", "emTop", "emCenter", "emBottom", "icfTop", "icfBottom"});
    expect_names<cjk::WarichuAlignment>({"auto", "left", "center", "right", "justify"});
}

// Names are matched exactly, including case, with no snake form and no numbers. Besides the plain
// string, a map with one key is accepted as a name, provided its value is a unit: `null`, or `{}`
// when the content is buffered.
TEST(CjkCharSettings, RefusedForms) {
    EXPECT_EQ(reread<cjk::LeadingModel>(R"("AkiBelow")"),
              "error: unknown variant `AkiBelow`, expected one of `roman`, `akiBelow`, `akiAbove`, `center`, "
              "`centerDown`");
    EXPECT_EQ(reread<cjk::LeadingModel>(R"("aki_below")"),
              "error: unknown variant `aki_below`, expected one of `roman`, `akiBelow`, `akiAbove`, `center`, "
              "`centerDown`");
    EXPECT_EQ(reread<cjk::LeadingModel>("2"), "error: invalid type: integer `2`, expected string or map");
    EXPECT_EQ(reread<cjk::CharacterAlignment>(R"({"icfTop":1})"), "error: invalid type: integer `1`, expected unit");
    // Two keys are refused even though both are valid names, since the map would then not say
    // which one is meant.
    EXPECT_EQ(reread<cjk::CharacterAlignment>(R"({"icfTop":null,"icfBottom":null})"),
              "error: invalid value: map, expected map with a single key");
    EXPECT_EQ(reread<cjk::WarichuAlignment>(R"("middle")"),
              "error: unknown variant `middle`, expected one of `auto`, `left`, `center`, `right`, `justify`");
    EXPECT_EQ(reread<cjk::WarichuAlignment>(R"({"center":{}})", true), R"("center")");
    EXPECT_EQ(reread<cjk::WarichuAlignment>(R"({"center":{}})"), "error: invalid type: map, expected unit");
}

TEST(CharArabicSettings, NamesAndDisplayNames) {
    expect_names<arabic::CharacterDirection>({"default", "leftToRight", "rightToLeft"});
    expect_names<arabic::DiacriticPosition>(
        {"default", "openType", "openTypeFromBaseline", "loose", "medium", "tight"});
    const std::vector<std::string_view> display{"Default", "OpenType", "OpenTypeFromBaseline", "Loose", "Medium", "Tight"};
    // The index is cast straight to the enumeration, so `display` has to list the names in the
    // order of the enumerators.
    for (std::size_t i = 0; i < display.size(); ++i)
        EXPECT_EQ(arabic::display_name(static_cast<arabic::DiacriticPosition>(i)), display[i]);
    // A display name does not read back: the reader knows `openTypeFromBaseline`, not the
    // capitalized form.
    EXPECT_EQ(reread<arabic::DiacriticPosition>(R"("OpenTypeFromBaseline")"),
              "error: unknown variant `OpenTypeFromBaseline`, expected one of `default`, `openType`, "
              "`openTypeFromBaseline`, `loose`, `medium`, `tight`");
    EXPECT_EQ(reread<arabic::CharacterDirection>("2"), "error: invalid type: integer `2`, expected string or map");
    EXPECT_EQ(reread<arabic::CharacterDirection>(R"("ltr")"),
              "error: unknown variant `ltr`, expected one of `default`, `leftToRight`, `rightToLeft`");
}

// The five settings in the resolved and sparse character records.
TEST(CjkCharSettings, InCharacterRecords) {
    // A default `CharProps` writes all five settings, while the sparse record below writes only
    // those it was given.
    const base::json::Value props = base::json::to_value(attrs::CharProps{}).value();
    EXPECT_EQ(*props.find("leadingModel"), base::json::Value("roman"));
    EXPECT_EQ(*props.find("characterAlignment"), base::json::Value("baseline"));
    EXPECT_EQ(*props.find("warichuAlignment"), base::json::Value("auto"));
    EXPECT_EQ(*props.find("characterDirection"), base::json::Value("default"));
    EXPECT_EQ(*props.find("diacriticPosition"), base::json::Value("default"));

    // A preset without offsets stays as it is; no offset keys appear.
    EXPECT_EQ(reread<attrs::CharAttrs>(R"({"diacriticPosition":"tight"})"), R"({"diacriticPosition":"tight"})");
    // The map form is accepted on reading but not kept: the record writes the plain name.
    EXPECT_EQ(reread<attrs::CharAttrs>(R"({"characterDirection":{"rightToLeft":null}})"),
              R"({"characterDirection":"rightToLeft"})");
    // A character run's "over" is buffered content.
    EXPECT_EQ(reread<attrs::CharAttrs>(R"({"warichuAlignment":{"center":{}}})", true), R"({"warichuAlignment":"center"})");
    EXPECT_EQ(reread<attrs::CharAttrs>(R"({"warichuAlignment":{"center":{}}})"), "error: invalid type: map, expected unit");
}

}  // namespace
