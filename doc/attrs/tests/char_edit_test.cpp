/*
 * Exercises `CharAttrs::set_json`, which sets or clears one attribute chosen by a text key. A
 * table of edits runs through `edit`, which starts from the same small record every time and
 * returns the resulting text or the error, so that rows do not depend on each other. Two further
 * tests walk the attribute slots: one for the message listing every key, one to prove that each
 * key reaches its own attribute.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/testing/json_testing.hpp"
#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/char_props.hpp"
#include "doc/attrs/char_slots.hpp"
#include "doc/attrs/tests/char_fixtures.hpp"

namespace {

using namespace velmora_doc::attrs;
using base::json::testing::compact;
using base::json::testing::parse_json;

// A record with a few values, so that a failed edit can be seen to leave it.
CharAttrs start() {
    CharAttrs a;
    a.size = 9;
    a.leading_aki = 3.0;
    a.otf_features = std::vector<std::string>{"kern"};
    return a;
}

// The record after the edit, or "error: " and the message.
std::string edit(std::string_view key, std::string_view value) {
    CharAttrs a = start();
    auto result = a.set_json(key, parse_json(value));
    // `set_json` must work all or nothing. The row `["liga",1]` fails only at its second element,
    // and `otf_features` must still hold `kern` afterwards.
    if (!result) {
        EXPECT_EQ(a, start()) << "a failed edit changed the record: " << key;
        return "error: " + result.error().text();
    }
    return compact(a);
}

TEST(CharEdit, SetJson) {
    struct Case {
        std::string_view key;
        std::string_view value;
        std::string expected;
    };
    // Keys match without regard to case or underscores, so `font_fam_ily` finds `fontFamily`, but
    // a hyphen is not skipped. `null` clears the attribute, even `leadingAki`, where reading a
    // whole record takes it as automatic. Unusual amounts are not refused: a size of -4.5 and a
    // tint of 2 are stored. Errors repeat the key as the caller spelled it. For `a_scale`,
    // `hScale` and `vScale` are each one letter away, and the one declared first is suggested.
    const Case cases[] = {
        {"FONT_FAMILY", R"("Source Serif 4")", R"({"fontFamily":"Source Serif 4","size":9.0,"leadingAki":3.0,"otfFeatures":["kern"]})"},
        {"fontfamily", R"("")", R"({"fontFamily":"","size":9.0,"leadingAki":3.0,"otfFeatures":["kern"]})"},
        {"font_fam_ily", R"("X")", R"({"fontFamily":"X","size":9.0,"leadingAki":3.0,"otfFeatures":["kern"]})"},
        {"Size", "11", R"({"size":11.0,"leadingAki":3.0,"otfFeatures":["kern"]})"},
        {"size", "-4.5", R"({"size":-4.5,"leadingAki":3.0,"otfFeatures":["kern"]})"},
        {"size", R"("12")", "error: size: invalid type: string \"12\", expected f64"},
        {"size", "null", R"({"leadingAki":3.0,"otfFeatures":["kern"]})"},
        {"leadingAki", "null", R"({"size":9.0,"otfFeatures":["kern"]})"},
        {"leading_aki", "0.5", R"({"size":9.0,"leadingAki":0.5,"otfFeatures":["kern"]})"},
        {"warichu_lines", "2.5", "error: warichu_lines: invalid type: floating point `2.5`, expected u32"},
        {"warichu_lines", "-1", "error: warichu_lines: invalid value: integer `-1`, expected u32"},
        {"warichu_lines", "3", R"({"size":9.0,"leadingAki":3.0,"warichuLines":3,"otfFeatures":["kern"]})"},
        {"fill_tint", "2", R"({"size":9.0,"leadingAki":3.0,"fillTint":2.0,"otfFeatures":["kern"]})"},
        {"underline", "1", "error: underline: invalid type: integer `1`, expected a boolean"},
        {"otf_features", R"(["liga","ss01"])", R"({"size":9.0,"leadingAki":3.0,"otfFeatures":["liga","ss01"]})"},
        {"otf_features", R"(["liga",1])", "error: otf_features: invalid type: integer `1`, expected a string"},
        {"conditions", R"(["a","a",""])", R"({"size":9.0,"leadingAki":3.0,"otfFeatures":["kern"],"conditions":["a","a",""]})"},
        {"leading", "14", "error: leading: invalid type: integer `14`, expected adjacently tagged enum Leading"},
        {"leading", R"("auto")", "error: leading: invalid type: string \"auto\", expected adjacently tagged enum Leading"},
        {"leading", R"({"kind":"auto"})", R"({"size":9.0,"leading":{"kind":"auto"},"leadingAki":3.0,"otfFeatures":["kern"]})"},
        {"Kerning", R"({"kind":"manual","value":-5})", R"({"size":9.0,"kerning":{"kind":"manual","value":-5.0},"leadingAki":3.0,"otfFeatures":["kern"]})"},
        {"character_alignment", R"({"icfTop":null})", R"({"size":9.0,"leadingAki":3.0,"characterAlignment":"icfTop","otfFeatures":["kern"]})"},
        {"warichu_alignment", R"({"center":{}})", "error: warichu_alignment: invalid type: map, expected unit"},
        {"diacriticPosition", R"("OpenType")", "error: diacriticPosition: unknown variant `OpenType`, expected one of `default`, `openType`, `openTypeFromBaseline`, `loose`, `medium`, `tight`"},
        {"change", R"("deleted")", R"({"size":9.0,"leadingAki":3.0,"otfFeatures":["kern"],"change":"deleted"})"},
        {"fontFamly", R"("x")", "error: unknown attribute `fontFamly`; did you mean `fontFamily`?"},
        {"weight", "1", "error: unknown attribute `weight`; did you mean `strokeWeight`?"},
        {"color", R"("Red")", "error: unknown attribute `color`; did you mean `underlineColor`?"},
        {"a_scale", "1", "error: unknown attribute `a_scale`; did you mean `hScale`?"},
        {"font-family", R"("x")", "error: unknown attribute `font-family`; did you mean `fontFamily`?"},
    };
    for (const Case& c : cases) EXPECT_EQ(edit(c.key, c.value), c.expected) << c.key << " = " << c.value;
}

TEST(CharEdit, UnknownKeyWithoutSuggestionListsEveryKey) {
    std::string all;
    for_each_char_attr([&](const auto& slot) {
        if (!all.empty()) all += ", ";
        all += slot.key;
    });
    // The list is built from the same slots that are being tested, so its two ends are pinned by
    // hand to catch a change of order or a lost entry there.
    EXPECT_TRUE(all.starts_with("fontFamily, fontStyle, size, "));
    EXPECT_TRUE(all.ends_with(", change, xmlTag"));
    // None of these is given a suggestion, and the key is echoed unchanged even when it is empty
    // or not ASCII.
    for (std::string_view key : {"fontSize", "ab", "", "日本"}) {
        CharAttrs a;
        auto result = a.set_json(key, parse_json("1"));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().text(), "unknown attribute `" + std::string(key) + "`; the attributes are: " + all);
    }
}

// Every key, in camel and snake form, reaches its own attribute and reads its
// value type: the value taken from a full record is set back as exactly that.
TEST(CharEdit, EveryKeySetsItsOwnAttribute) {
    char_test::Random random(5);
    for (int round = 0; round < 4; ++round) {
        const CharProps props = random.props();
        const CharAttrs full = CharProps::common(std::vector<const CharProps*>{&props});
        const base::json::Value tree = base::json::to_value(full).value();
        for_each_char_attr([&](const auto& slot) {
            for (std::string_view key : {slot.key, slot.name}) {
                CharAttrs a;
                // The tree holds only the camel keys, so the lookup uses `slot.key` even when the
                // edit is made with `slot.name`.
                const base::json::Value* value = tree.find(slot.key);
                // A failed `ASSERT` in here returns from the lambda, not from the test, so it ends
                // the work on this slot only.
                ASSERT_NE(value, nullptr);
                auto result = a.set_json(key, *value);
                // An automatic value is written as `null`, and setting `null` clears, so the fresh
                // record has to stay empty.
                if (value->is_null()) {  // clears: automatic is never set by key
                    ASSERT_TRUE(result.has_value()) << key;
                    EXPECT_TRUE(a.is_empty()) << key;
                    continue;
                }
                ASSERT_TRUE(result.has_value()) << key << ": " << result.error().text();
                // A count of one shows that no other attribute was touched; the typed comparison
                // after it shows that the right one was.
                EXPECT_EQ(a.count(), 1u) << key;
                EXPECT_EQ(a.*slot.sparse, full.*slot.sparse) << key;
            }
        });
    }
}

}  // namespace
