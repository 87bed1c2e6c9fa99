#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/record.hpp"
#include "base/testing/json_testing.hpp"

// Records whose fields lie at every kind of place: in a second base class, in
// a derived class beside them, and next to members of other types.
namespace record_table_test {

using base::json::Tag;

struct Padding {
    char flag = 'p';
    std::uint64_t wide = 7;
    friend bool operator==(const Padding&, const Padding&) = default;
};
struct Named {
    std::string name = "anonymous";
    std::vector<int> marks;
    friend bool operator==(const Named&, const Named&) = default;
};
struct Derived : Padding, Named {
    bool on = false;
    std::optional<double> ratio;
    friend bool operator==(const Derived&, const Derived&) = default;
};
constexpr auto json_form(Tag<Derived>) {
    using namespace base::json;
    return record<Derived>("Derived", field("name", &Derived::name).or_default(),
                           field("marks", &Derived::marks).or_default().skip_if_empty(),
                           field("wide", &Derived::wide).or_default().skip_if_default(),
                           field("on", &Derived::on), field("ratio", &Derived::ratio).skip_if_none());
}

}  // namespace record_table_test

namespace base::json {
namespace {

using namespace record_table_test;
using testing::compact;
using testing::read_error;
using testing::read_json;

TEST(RecordTable, FieldsOfBaseClassesReadAndWriteInPlace) {
    Derived d;
    d.name = "x";
    d.marks = {1, 2};
    d.wide = 9;
    d.on = true;
    d.ratio = 0.5;
    const std::string text = R"({"name":"x","marks":[1,2],"wide":9,"on":true,"ratio":0.5})";
    EXPECT_EQ(compact(d), text);
    const auto back = read_json<Derived>(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, d);
    EXPECT_EQ(back->flag, 'p');  // members without a field keep their default

    // Defaults come from the right members too.
    const auto sparse = read_json<Derived>(R"({"on": false})");
    ASSERT_TRUE(sparse.has_value()) << sparse.error();
    EXPECT_EQ(*sparse, Derived{});
    EXPECT_EQ(compact(*sparse), R"({"name":"anonymous","on":false})");
    EXPECT_EQ(read_error<Derived>(R"({"name": "y"})"), "missing field `on`");
    EXPECT_EQ(read_error<Derived>(R"(["y", [], 3])"), "invalid length 3, expected struct Derived with 5 elements");
}

}  // namespace
}  // namespace base::json
