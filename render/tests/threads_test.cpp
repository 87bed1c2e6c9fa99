#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/testing/cores.hpp"
#include "base/threads.hpp"
#include "render/log.hpp"
#include "render/renderer.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render {
namespace {

// Sets VELMORA_RENDER_THREADS (or unsets it) for the scope.
struct ThreadsVariable {
    std::optional<std::string> before;
    explicit ThreadsVariable(const char* value) {
        if (const char* old = std::getenv("VELMORA_RENDER_THREADS")) before = old;
        if (value != nullptr)
            setenv("VELMORA_RENDER_THREADS", value, 1);
        else
            unsetenv("VELMORA_RENDER_THREADS");
    }
    ~ThreadsVariable() {
        if (before)
            setenv("VELMORA_RENDER_THREADS", before->c_str(), 1);
        else
            unsetenv("VELMORA_RENDER_THREADS");
    }
};

TEST(DefaultThreads, VariableOrProcessors) {
    const auto by_processors = static_cast<std::uint16_t>(std::min(base::usable_cores() - 1, 8u));
    struct Case {
        const char* value;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {"+3", 3},
        {"3", 3},
        {"0", 0},
        {"64", 64},
        {"-3", by_processors},
        {"", by_processors},
        {"70000", by_processors},
        {"x", by_processors},
        {" 3", by_processors},
        {"3 ", by_processors},
        {"++3", by_processors},
        {nullptr, by_processors},
    };
    for (const Case& c : cases) {
        ThreadsVariable variable(c.value);
        EXPECT_EQ(default_threads(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

// Without the variable, a program pinned to some of the machine's cores
// takes one worker fewer than those cores, however many the machine has.
TEST(DefaultThreads, FollowTheCoresTheProgramMayRunOn) {
    ThreadsVariable variable(nullptr);
    const std::size_t cores = base::usable_core_list().size();
    if (cores < 3) GTEST_SKIP() << "fewer than three cores to pin to";
    std::uint16_t pinned = 0;
    {
        const base::testing::PinnedCores two(2);
        ASSERT_TRUE(two.pinned());
        pinned = default_threads();
    }
    EXPECT_EQ(pinned, 1);
    EXPECT_EQ(default_threads(), std::min<std::uint16_t>(static_cast<std::uint16_t>(cores - 1), 8));
}

// Up to 65,535 workers would be accepted as written; more than 64 are cut to
// 64, and that is said once.
TEST(DefaultThreads, TooManyWorkersAreCutAndToldOnce) {
    const testing::RenderLog log;
    ThreadsVariable variable("65535");
    EXPECT_EQ(default_threads(), 64);
    EXPECT_EQ(default_threads(), 64);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "VELMORA_RENDER_THREADS=65535 is more than 64 workers; using 64");
}

}  // namespace
}  // namespace velmora_render
