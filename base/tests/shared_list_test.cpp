#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/record.hpp"
#include "base/shared_list.hpp"
#include "base/testing/json_testing.hpp"

namespace shared_list_test {

struct Named {
    std::string name;
    int size = 0;
    friend bool operator==(const Named&, const Named&) = default;
};

constexpr auto json_form(base::json::Tag<Named>) {
    using namespace base::json;
    return record<Named>("Named", field("name", &Named::name), field("size", &Named::size).or_default());
}

}  // namespace shared_list_test

namespace {

using base::SharedList;
using shared_list_test::Named;
using namespace base::json::testing;

SharedList<Named> three() { return {{"a", 1}, {"b", 2}, {"c", 3}}; }

// A copy is a snapshot: changing one record of the copy clones that record
// only, and the original never sees the change.
TEST(SharedList, CopyClonesOnlyTheChangedRecord) {
    const SharedList<Named> original = three();
    SharedList<Named> copy = original;
    const Named* before_b = &original[1];
    EXPECT_EQ(&std::as_const(copy)[1], before_b);  // shared, not copied

    copy[0].size = 10;
    for (auto& item : copy)
        if (item.name == "c") item.size = 30;
    copy.push_back({"d", 4});

    EXPECT_EQ(original, three());
    EXPECT_EQ(copy, (SharedList<Named>{{"a", 10}, {"b", 2}, {"c", 30}, {"d", 4}}));
    EXPECT_NE(&std::as_const(copy)[0], &original[0]);
    // "b" was reached by the mutable loop, so it was cloned too; reading
    // through a const list clones nothing.
    SharedList<Named> reader = original;
    for (const Named& item : std::as_const(reader)) (void)item;
    EXPECT_EQ(&std::as_const(reader)[1], before_b);
}

// An unshared record is changed in place: references stay valid, even when
// the list grows.
TEST(SharedList, UnsharedRecordsChangeInPlace) {
    SharedList<Named> list = three();
    Named& b = list[1];
    for (int i = 0; i < 100; ++i) list.emplace_back(Named{std::to_string(i), i});
    b.size = 20;
    EXPECT_EQ(std::as_const(list)[1].size, 20);
    EXPECT_EQ(&list[1], &b);
}

TEST(SharedList, EditsAndAlgorithms) {
    SharedList<Named> list = three();
    const auto found = std::ranges::find(std::as_const(list), "b", &Named::name);
    ASSERT_NE(found, list.end());
    EXPECT_EQ(found - list.begin(), 1);

    list.insert(list.begin() + 1, {"x", 9});
    list.erase(list.begin());
    EXPECT_EQ(erase_if(list, [](const Named& n) { return n.size == 3; }), 1U);
    EXPECT_EQ(list, (SharedList<Named>{{"x", 9}, {"b", 2}}));

    std::ranges::sort(list, {}, &Named::size);
    EXPECT_EQ(list.front().name, "b");
    EXPECT_EQ(list.back().name, "x");
}

// The JSON form is the vector's, errors included.
TEST(SharedList, JsonAsVector) {
    expect_round_trip(three());
    EXPECT_EQ(compact(three()), compact(std::vector<Named>{{"a", 1}, {"b", 2}, {"c", 3}}));
    const std::string bad = R"([{"name":"ok"},{"name":1}])";
    EXPECT_EQ(read_error<SharedList<Named>>(bad), read_error<std::vector<Named>>(bad));
    EXPECT_EQ(read_error<SharedList<Named>>("{}"), read_error<std::vector<Named>>("{}"));
}

}  // namespace
