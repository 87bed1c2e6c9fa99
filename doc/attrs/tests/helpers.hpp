// Helpers shared by the attribute tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/json_testing.hpp"

namespace velmora_doc::attrs::testing {

// Every name of a plain enumeration reads from its string and from {"name": null}, is written
// back as the same string, and names the value at its place in declaration order.
template <class E>
void expect_names(const std::vector<std::string_view>& names) {
    using base::json::testing::parse_json;
    using base::json::testing::reread;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string quoted = "\"" + std::string(names[i]) + "\"";
        EXPECT_EQ(reread<E>(quoted), quoted);
        EXPECT_EQ(reread<E>("{" + quoted + ":null}"), quoted);
        EXPECT_EQ(static_cast<std::size_t>(base::json::read<E>(parse_json(quoted)).value()), i) << names[i];
    }
}

}  // namespace velmora_doc::attrs::testing
