/*
 * Checks the JSON of frame contents, media options and live captions, mainly by reading a text and
 * comparing what is written back. A `type` tag selects the kind of content, as a key anywhere in
 * an object or as the first element of an array. Optional fields missing from the text take
 * defaults, while required ones are reported by name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/testing/json_testing.hpp"
#include "doc/item/content.hpp"
#include "doc/item/item.hpp"

namespace {

using namespace velmora_doc::item;
using base::json::testing::compact;
using base::json::testing::read_error;
using base::json::testing::read_json;
using base::json::testing::reread;
using velmora_geom::Affine;
using velmora_geom::Rect;

TEST(ContentJson, TaggedByTypeWithEveryFieldWritten) {
    struct Case {
        std::string_view text;
        std::string_view written;  // or the error
    };
    // A text that fails gives its message after `error: `, so good and bad texts share one table.
    // A graphic with just `asset`, `size` and `xf` is written with `autoFit` none, `fitAlign` 4
    // and a zero `crop`. In the array form, values follow the tag in written order, so 0 is
    // `fitAlign` and `[1,2,3,4]` the crop. The tag is not counted, hence length 0 for `["group"]`.
    const Case cases[] = {
        {R"({"type":"unassigned","x":1})", R"({"type":"unassigned"})"},
        {R"(["unassigned"])", R"({"type":"unassigned"})"},
        {R"({"items":[],"type":"group"})", R"({"type":"group","items":[]})"},
        {R"({"asset":3,"size":[200,100],"xf":[1,0,0,1,0,0],"type":"graphic"})",
         R"({"type":"graphic","asset":3,"size":[200.0,100.0],"xf":[1.0,0.0,0.0,1.0,0.0,0.0],"autoFit":"none",)"
         R"("fitAlign":4,"crop":[0.0,0.0,0.0,0.0]})"},
        {R"(["graphic",3,[2,1],[1,0,0,1,0,0],"fitProportionally",0,[1,2,3,4]])",
         R"({"type":"graphic","asset":3,"size":[2.0,1.0],"xf":[1.0,0.0,0.0,1.0,0.0,0.0],)"
         R"("autoFit":"fitProportionally","fitAlign":0,"crop":[1.0,2.0,3.0,4.0]})"},
        {R"({"x":1})", "error: missing field `type`"},
        {R"({"type":"frame"})",
         "error: unknown variant `frame`, expected one of `unassigned`, `text`, `graphic`, `group`"},
        {R"({"type":"graphic","asset":3,"size":[200,100]})", "error: missing field `xf`"},
        {R"({"type":"graphic","asset":3,"xf":[1,0,0,1,0,0]})", "error: missing field `size`"},
        {R"({"type":"text"})", "error: missing field `story`"},
        {R"({"type":"group"})", "error: missing field `items`"},
        {R"({"type":"group","items":{}})", "error: invalid type: map, expected a sequence"},
        {R"({"type":"graphic","asset":3,"size":[1,1],"xf":[1,0,0,1,0,0],"autoFit":"fit"})",
         "error: unknown variant `fit`, expected one of `none`, `fillProportionally`, `fitProportionally`, "
         "`fitContentToFrame`, `centerContent`"},
        {"5", "error: invalid type: integer `5`, expected internally tagged enum Content"},
        {R"(["group"])", "error: invalid length 0, expected struct variant Content::Group with 1 element"},
    };
    for (const Case& c : cases) EXPECT_EQ(reread<Content>(c.text), c.written) << c.text;

    // `story` is all a text frame needs; its options then equal a default-constructed
    // TextFrameOptions.
    auto text_frame = read_json<Content>(R"({"story":5,"type":"text"})");
    ASSERT_TRUE(text_frame);
    EXPECT_EQ(*text_frame, Content(TextFrame{5, TextFrameOptions{}}));
    // A Graphic read on its own has no tag but still requires `xf`, and its type errors name
    // Graphic instead of Content.
    EXPECT_EQ(read_error<Graphic>(R"({"asset":3,"size":[200,100]})"), "missing field `xf`");
    EXPECT_EQ(read_error<Graphic>("1"), "invalid type: integer `1`, expected struct Graphic");
}

TEST(MediaAndCaptionJson, DefaultsAndRequiredKeys) {
    // The three flags are written even when false, while `poster` appears only when it is set; a
    // null poster counts as unset.
    EXPECT_EQ(reread<MediaOptions>("{}"), R"({"playOnPageLoad":false,"loop":false,"controls":false})");
    EXPECT_EQ(reread<MediaOptions>(R"({"poster": null, "loop": true})"),
              R"({"playOnPageLoad":false,"loop":true,"controls":false})");
    EXPECT_EQ(reread<MediaOptions>(R"({"poster": 7})"),
              R"({"playOnPageLoad":false,"loop":false,"controls":false,"poster":7})");
    EXPECT_EQ(reread<LiveCaption>(R"({"template": "<name>", "source": 4})"), R"({"source":4,"template":"<name>"})");
    EXPECT_EQ(read_error<LiveCaption>(R"({"source": 4})"), "missing field `template`");
    // An empty template counts as present, so the error is about the missing source.
    EXPECT_EQ(read_error<LiveCaption>(R"({"template": ""})"), "missing field `source`");
    EXPECT_EQ(read_error<MediaOptions>(R"({"loop": 1})"), "invalid type: integer `1`, expected a boolean");
}

}  // namespace
