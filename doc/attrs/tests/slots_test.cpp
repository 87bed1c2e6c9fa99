/*
 * Builds one attribute table over a pair of structs, a sparse one whose members may be unset and a
 * resolved one whose members hold values, and checks what is derived from it. kSizeSlots pairs the
 * members by name; the codec macros take both JSON forms from it, and size_table() gives the table
 * the tests call to count, merge, apply, diff and edit records. The tests reuse records from step
 * to step, so the expected values depend on the order of the calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/json_testing.hpp"
#include "doc/attrs/slot_readers.hpp"
#include "doc/attrs/slots.hpp"

// A small family of attributes built the way a new one is: a plain attribute,
// one that can be set to none and a list.
namespace slots_test {

struct SizeAttrs {
    std::optional<double> width;
    // Three states: unset is left out of the JSON, none is written as null, and set holds a
    // number.
    base::json::Nullable<double> limit;
    std::optional<std::vector<std::string>> tags;
    friend bool operator==(const SizeAttrs&, const SizeAttrs&) = default;
};
struct SizeProps {
    double width = 10;
    std::optional<double> limit = 50;
    std::vector<std::string> tags;
    friend bool operator==(const SizeProps&, const SizeProps&) = default;
};
BASE_JSON_DECLARE_CODEC(SizeAttrs);
BASE_JSON_DECLARE_CODEC(SizeProps);

#define SIZE_SLOT(member) VELMORA_ATTR_SLOT(SizeAttrs, SizeProps, member)
// The order of the slots is the order of names() and of the written keys, so moving limit breaks
// the static_assert on index 1.
inline constexpr auto kSizeSlots =
    velmora_doc::attrs::attr_slots<SizeAttrs, SizeProps>(SIZE_SLOT(width), SIZE_SLOT(limit), SIZE_SLOT(tags));
#undef SIZE_SLOT

BASE_JSON_DEFINE_CODEC_AS(SizeAttrs, kSizeSlots.sparse_form("SizeAttrs"));
BASE_JSON_DEFINE_CODEC_AS(SizeProps, kSizeSlots.resolved_form("SizeProps"));

}  // namespace slots_test

namespace {

using namespace slots_test;
using base::json::testing::compact;
using base::json::testing::parse_json;
using base::json::testing::read_error;
using base::json::testing::read_json;

const velmora_doc::attrs::AttrTable& size_table() { return velmora_doc::attrs::edited_attr_table<kSizeSlots>(); }

TEST(AttrSlots, JsonFormsComeFromTheTable) {
    static_assert(kSizeSlots.names()[1] == "limit");
    SizeAttrs a;
    EXPECT_EQ(compact(a), "{}");
    a.limit = base::json::Nullable<double>::none();
    a.tags = std::vector<std::string>{"x"};
    EXPECT_EQ(compact(a), R"({"limit":null,"tags":["x"]})");
    EXPECT_EQ(read_json<SizeAttrs>(R"({"limit":null,"tags":["x"]})"), a);
    EXPECT_EQ(read_error<SizeAttrs>(R"({"width":"wide"})"), R"(invalid type: string "wide", expected f64)");

    EXPECT_EQ(compact(SizeProps{}), R"({"width":10.0,"limit":50.0,"tags":[]})");
    // The absent width keeps its default of 10, while the explicit null replaces the default limit
    // of 50 with nullopt.
    EXPECT_EQ(read_json<SizeProps>(R"({"limit":null})"), (SizeProps{10, std::nullopt, {}}));
}

TEST(AttrSlots, OperationsGoSlotBySlot) {
    const auto& table = size_table();
    SizeAttrs a;
    a.width = 3;
    a.limit = base::json::Nullable<double>::none();
    // None counts as present, so width and limit make 2; the unset tags add nothing.
    EXPECT_EQ(table.count(&a), 2u);

    SizeAttrs over;
    over.limit = base::json::Nullable<double>::set(7.0);
    // The second record wins where it holds something: 7 replaces none, and its unset width leaves
    // 3 in place.
    table.merge(&a, &over);
    EXPECT_EQ(a.limit, base::json::Nullable<double>::set(7.0));
    EXPECT_EQ(a.width, 3.0);

    // Set to none switches the optional property off.
    SizeProps p;
    SizeAttrs off;
    off.limit = base::json::Nullable<double>::none();
    table.apply(&p, &off);
    EXPECT_EQ(p.limit, std::nullopt);

    // The delta of two records takes one to the other; a NaN always differs.
    SizeProps to;
    to.width = std::numeric_limits<double>::quiet_NaN();
    to.limit = std::nullopt;
    SizeAttrs d;
    table.delta(&to, &to, &d);
    EXPECT_EQ(table.count(&d), 1u);  // only the NaN width
    const SizeProps defaults;
    SizeAttrs back;
    // The first record is the start and the second the goal. Here p is {10, nullopt, {}}, so only
    // limit differs and the delta carries 50.
    table.delta(&p, &defaults, &back);
    EXPECT_EQ(back.limit, base::json::Nullable<double>::set(50.0));
    table.apply(&p, &back);
    EXPECT_EQ(p, SizeProps{});

    // Common: what every record shares; nothing for no records.
    const SizeProps q{10, std::nullopt, {"t"}};
    const void* both[] = {&p, &q};
    SizeAttrs shared;
    // By now p equals the defaults. Its limit of 50 differs from nullopt and its empty tags from
    // {"t"}, which leaves width as the one shared slot.
    table.common(both, &shared);
    EXPECT_EQ(shared.width, 10.0);
    EXPECT_EQ(table.count(&shared), 1u);
    SizeAttrs none;
    table.common({}, &none);
    EXPECT_EQ(table.count(&none), 0u);
}

TEST(AttrSlots, EditingByKey) {
    const auto& table = size_table();
    SizeAttrs a;
    // Keys match without regard to case.
    ASSERT_TRUE(table.set_json(&a, "LIMIT", parse_json("4")));
    EXPECT_EQ(a.limit, base::json::Nullable<double>::set(4.0));  // a value, never none
    // Null unsets the slot here, whereas reading a whole SizeAttrs turns null into none.
    ASSERT_TRUE(table.set_json(&a, "limit", parse_json("null")));
    EXPECT_FALSE(a.limit.has_value());  // null clears
    EXPECT_EQ(table.set_json(&a, "tags", parse_json("[1]")).error(),
              "tags: invalid type: integer `1`, expected a string");
    EXPECT_EQ(table.set_json(&a, "widt", parse_json("1")).error(), "unknown attribute `widt`; did you mean `width`?");
    EXPECT_EQ(a, SizeAttrs{});  // failures leave the record alone
    // A table built without its readers edits nothing.
    const auto refused = velmora_doc::attrs::attr_table<kSizeSlots>().set_json(&a, "width", parse_json("1"));
    // ASSERT ends the test if the edit went through, so error() is read only from a failed result.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "`width` is not edited by key");
    EXPECT_EQ(a, SizeAttrs{});
}

}  // namespace
