/*
 * Runs config_dir() and recovery_dir() under different settings of three environment variables,
 * with a claim function that hands the root straight back so that the recovery path can be
 * compared as it is.
 */
#include <gtest/gtest.h>

#include "apps/velmora/profile.hpp"
#include "apps/velmora/tests/helpers.hpp"

namespace {

using shell_test::ScopedEnv;

TEST(ProfileTest, TheFolderComesFromTheVariableOrTheConfigurationFolder) {
    struct Case {
        const char* config_dir;
        const char* xdg;
        const char* home;
        std::optional<std::filesystem::path> folder;
        std::optional<std::filesystem::path> recovery_root;
    };
    // VELMORA_CONFIG_DIR decides even when empty, which gives no folder at all and doesn't fall
    // through to /x. An empty or relative XDG_CONFIG_HOME is passed over in favour of .config
    // under HOME.
    const Case cases[] = {
        {"/p", "/x", "/h", "/p", "/p/Recovery"},
        {"", "/x", "/h", std::nullopt, std::nullopt},
        {nullptr, "/x", "/h", "/x/Ambrel Zavedu", "/x/Ambrel Zavedu/Recovery"},
        {nullptr, "", "/h", "/h/.config/Ambrel Zavedu", "/h/.config/Ambrel Zavedu/Recovery"},
        {nullptr, "relative", "/h", "/h/.config/Ambrel Zavedu", "/h/.config/Ambrel Zavedu/Recovery"},
        {nullptr, nullptr, nullptr, std::nullopt, std::nullopt},
    };
    velmora::profile::set_run_dir_claim(
        [](const std::filesystem::path& root) -> std::expected<std::filesystem::path, std::string> { return root; });
    for (const Case& c : cases) {
        ScopedEnv config("VELMORA_CONFIG_DIR", c.config_dir);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(velmora::profile::config_dir(), c.folder);
        EXPECT_EQ(velmora::profile::recovery_dir(), c.recovery_root);
    }
    // The folder is known again below, so the missing claim alone explains the empty result.
    velmora::profile::set_run_dir_claim(nullptr);
    ScopedEnv config("VELMORA_CONFIG_DIR", "/p");
    EXPECT_EQ(velmora::profile::recovery_dir(), std::nullopt);  // no recovery service linked in
}

}  // namespace
