#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/cow_vec.hpp"
#include "base/json/parse.hpp"
#include "base/json/record.hpp"

namespace {

using base::CowVec;
using Ids = std::vector<std::uint64_t>;

// Every change of a copy leaves the vector it was copied from as it was, and
// the values of both stay shared until one of them changes.
TEST(CowVec, ChangesOfACopyLeaveTheOriginal) {
    const CowVec<std::uint64_t> original = Ids{1, 2, 3, 4};
    struct Case {
        const char* name;
        void (*change)(CowVec<std::uint64_t>&);
        Ids want;
    };
    const Case cases[] = {
        {"push_back", [](CowVec<std::uint64_t>& v) { v.push_back(5); }, {1, 2, 3, 4, 5}},
        {"insert", [](CowVec<std::uint64_t>& v) { v.insert(v.begin() + 1, 9); }, {1, 9, 2, 3, 4}},
        {"insert own range",
         [](CowVec<std::uint64_t>& v) { v.insert(v.begin(), v.begin() + 2, v.end()); },
         {3, 4, 1, 2, 3, 4}},
        {"erase", [](CowVec<std::uint64_t>& v) { v.erase(v.begin() + 1, v.begin() + 3); }, {1, 4}},
        {"remove", [](CowVec<std::uint64_t>& v) { EXPECT_EQ(v.remove(3u), 1u); }, {1, 2, 4}},
        {"set", [](CowVec<std::uint64_t>& v) { v.set(0, 7); }, {7, 2, 3, 4}},
        {"edit", [](CowVec<std::uint64_t>& v) { v.edit().back() = 8; }, {1, 2, 3, 8}},
        {"clear", [](CowVec<std::uint64_t>& v) { v.clear(); }, {}},
        {"assign", [](CowVec<std::uint64_t>& v) { v = Ids{6}; }, {6}},
    };
    for (const Case& c : cases) {
        CowVec<std::uint64_t> copy = original;
        EXPECT_TRUE(copy.ptr_eq(original)) << c.name;
        c.change(copy);
        EXPECT_EQ(copy.vec(), c.want) << c.name;
        EXPECT_EQ(original.vec(), (Ids{1, 2, 3, 4})) << c.name;
    }
}

TEST(CowVec, NothingRemovedClonesNothing) {
    const CowVec<std::uint64_t> original = Ids{1, 2, 3};
    CowVec<std::uint64_t> copy = original;
    EXPECT_EQ(copy.remove(9u), 0u);
    EXPECT_EQ(copy.remove_if([](std::uint64_t x) { return x > 5; }), 0u);
    EXPECT_TRUE(copy.ptr_eq(original));
    // An unshared vector changes in place.
    CowVec<std::uint64_t> own = Ids{1, 2, 3};
    const std::uint64_t* data = own.data();
    own.set(1, 5);
    EXPECT_EQ(own.data(), data);
}

// A vector moved from is empty and usable, as a std::vector moved from is
// (lists holding one are moved out of records that are read afterwards).
TEST(CowVec, AVectorMovedFromIsEmpty) {
    CowVec<std::uint64_t> from = Ids{1, 2, 3};
    const CowVec<std::uint64_t> to = std::move(from);
    EXPECT_EQ(to.vec(), (Ids{1, 2, 3}));
    EXPECT_TRUE(from.empty());  // NOLINT(bugprone-use-after-move): the state it is left in
    EXPECT_EQ(from.begin(), from.end());
    CowVec<std::uint64_t> assigned = Ids{4};
    assigned = std::move(from);  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(assigned.empty());
    from.push_back(5);
    EXPECT_EQ(from.vec(), Ids{5});
}

// The JSON form is that of the plain vector, errors included.
TEST(CowVec, JsonIsThatOfAVector) {
    const CowVec<std::uint64_t> ids = Ids{3, 1, 2};
    EXPECT_EQ(base::json::write_compact(ids), base::json::write_compact(ids.vec()));
    const auto read = base::json::read<CowVec<std::uint64_t>>(*base::json::parse("[5,6]"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->vec(), (Ids{5, 6}));
    for (const char* bad : {"{}", "[1,\"x\"]", "[-1]"}) {
        const auto value = *base::json::parse(bad);
        const auto mine = base::json::read<CowVec<std::uint64_t>>(value);
        const auto plain = base::json::read<Ids>(value);
        ASSERT_FALSE(mine) << bad;
        ASSERT_FALSE(plain) << bad;
        EXPECT_EQ(mine.error(), plain.error()) << bad;
    }
}

}  // namespace
