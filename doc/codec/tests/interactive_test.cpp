/*
 * Checks the JSON forms of the records that make an item interactive or steer its layout and
 * export: form fields, button actions, liquid layout flags and export options. Most checks read a
 * text, write the result compactly and compare it with the expected text or error. The form field
 * and the button action have required keys, while the other two records can be read from an empty
 * object. The tests share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/testing/json_testing.hpp"
#include "doc/item/interactive.hpp"

namespace {

using namespace velmora_doc::item;
using base::json::testing::compact;
using base::json::testing::read_error;
using base::json::testing::read_json;
using base::json::testing::reread;
using base::json::testing::tree;

TEST(FormFieldJson, RequiredKeysDefaultsAndOmissions) {
    // The keys arrive in the other order and are written with the kind first. Value, options and
    // the two flags are left out while empty or false, but the font size is written even at zero.
    EXPECT_EQ(reread<FormField>(R"({"name": "email", "kind": "textField"})"),
              R"({"kind":"textField","name":"email","fontSize":0.0})");
    // The elements stand for kind, name, value, options, multiline, required and font size, in
    // that order.
    EXPECT_EQ(reread<FormField>(R"(["comboBox", "size", "M", ["S", "M"], true, true, 9])"),
              R"({"kind":"comboBox","name":"size","value":"M","options":["S","M"],"multiline":true,)"
              R"("required":true,"fontSize":9.0})");
    EXPECT_EQ(read_error<FormField>(R"({"kind": "checkBox"})"), "missing field `name`");
    EXPECT_EQ(read_error<FormField>(R"({"name": "a"})"), "missing field `kind`");
    // A short array reports its length, while an object without the same field names the missing
    // key.
    EXPECT_EQ(read_error<FormField>(R"(["checkBox"])"), "invalid length 1, expected struct FormField with 7 elements");
    EXPECT_EQ(read_error<FormField>(R"({"kind": "radio", "name": "a"})"),
              "unknown variant `radio`, expected one of `textField`, `checkBox`, `comboBox`, `listBox`, `signature`");
    EXPECT_EQ(read_error<FormField>("[]"), "invalid length 0, expected struct FormField with 7 elements");
    // The kind alone, as commands exchange it.
    EXPECT_EQ(tree(FieldKind::Signature), R"("signature")");
    EXPECT_EQ(read_json<FieldKind>(R"("listBox")"), FieldKind::ListBox);
}

// The "kind" key selects the action and may stand after the action's own keys, so a reader cannot
// count on seeing it first.
TEST(ButtonActionJson, TaggedByKindAnywhere) {
    struct Case {
        std::string_view text;
        std::string_view written;  // or the error
    };
    // In the array form the tag comes first and is not counted: ["goToPage"] reports length 0,
    // since no element is left for the page. A key the chosen action does not use, such as "page"
    // beside "goToNextPage", is dropped. An empty address is a value and is kept, while a missing
    // one is an error.
    const Case cases[] = {
        {R"({"kind": "goToNextPage", "page": 3})", R"({"kind":"goToNextPage"})"},
        {R"({"page": 2, "kind": "goToPage"})", R"({"kind":"goToPage","page":2})"},
        {R"({"kind": "goToUrl", "url": ""})", R"({"kind":"goToUrl","url":""})"},
        {R"(["goToUrl", "https://example.org"])", R"({"kind":"goToUrl","url":"https://example.org"})"},
        {R"(["goToFirstPage"])", R"({"kind":"goToFirstPage"})"},
        {R"({"kind": "goToLastPage"})", R"({"kind":"goToLastPage"})"},
        {R"({"kind": "goToPreviousPage"})", R"({"kind":"goToPreviousPage"})"},
        {R"({"kind": "goToPage"})", "error: missing field `page`"},
        {R"({"kind": "goToUrl"})", "error: missing field `url`"},
        {R"({"url": "x"})", "error: missing field `kind`"},
        {R"({"kind": "goToPage", "page": -1})", "error: invalid value: integer `-1`, expected u64"},
        {R"({"kind": "goToUrl", "url": 5})", "error: invalid type: integer `5`, expected a string"},
        {R"(["goToPage"])", "error: invalid length 0, expected struct variant ButtonAction::GoToPage with 1 element"},
        {R"({"kind": "open"})",
         "error: unknown variant `open`, expected one of `goToPage`, `goToFirstPage`, `goToLastPage`, "
         "`goToNextPage`, `goToPreviousPage`, `goToUrl`"},
        {R"("goToPage")", "error: invalid type: string \"goToPage\", expected internally tagged enum ButtonAction"},
    };
    // The written text and the error share one column because the re-read helper returns a failure
    // as text that begins with "error: ".
    for (const Case& c : cases) EXPECT_EQ(reread<ButtonAction>(c.text), c.written) << c.text;
    // The value form that "button.list" returns has the same keys.
    EXPECT_EQ(tree(ButtonAction{GoToPage{4}}), R"({"kind":"goToPage","page":4})");
}

TEST(ObjectAndExportOptionsJson, EveryKeyOptionalAndAlwaysWritten) {
    // An empty object gives the default record, and the next check shows that false flags are
    // still written out.
    EXPECT_EQ(read_json<ObjectLiquid>("{}"), ObjectLiquid{});
    EXPECT_EQ(compact(ObjectLiquid{}), R"({"resizeWidth":false,"resizeHeight":false,"pinTop":false,)"
                                       R"("pinBottom":false,"pinLeft":false,"pinRight":false})");
    // Three elements set the first three flags by position, and the remaining three stay false.
    EXPECT_EQ(reread<ObjectLiquid>(R"([true, false, true])"),
              R"({"resizeWidth":true,"resizeHeight":false,"pinTop":true,"pinBottom":false,"pinLeft":false,)"
              R"("pinRight":false})");
    EXPECT_EQ(read_json<ExportOptions>("{}"), ExportOptions{});
    EXPECT_EQ(compact(ExportOptions{}), R"({"artifact":false,"rasterize":false,"align":"","pageBreakBefore":false})");
    EXPECT_EQ(reread<ExportOptions>(R"({"align": "justify", "rasterize": true})"),
              R"({"artifact":false,"rasterize":true,"align":"justify","pageBreakBefore":false})");
    // Strings are not converted to booleans, so "yes" is refused.
    EXPECT_EQ(read_error<ExportOptions>(R"({"artifact": "yes"})"), "invalid type: string \"yes\", expected a boolean");
    EXPECT_EQ(read_error<ObjectLiquid>("3"), "invalid type: integer `3`, expected struct ObjectLiquid");
}

}  // namespace
