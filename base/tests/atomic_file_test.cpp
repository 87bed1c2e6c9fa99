#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/atomic_file.hpp"

namespace {

std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmora-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(AtomicFileTest, ReplacesTheContentKeepsThePermissionsAndLeavesNoTemporaryFile) {
    const auto target = dir / "ui.json";
    ASSERT_TRUE(base::write_atomic(target, "first"));
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(base::write_atomic(target, "second"));
    EXPECT_EQ(read_whole(target), "second");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, WritesThroughASymbolicLink) {
    const auto real = dir / "real.json";
    const auto link = dir / "link.json";
    ASSERT_TRUE(base::write_atomic(real, "old"));
    std::filesystem::create_symlink("real.json", link);
    ASSERT_TRUE(base::write_atomic(link, "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_whole(real), "new");
}

TEST_F(AtomicFileTest, ReportsTheFailingPath) {
    const auto target = dir / "no" / "prefs.json";
    auto r = base::write_atomic(target, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind((dir / "no").string(), 0), 0u) << r.error();
    EXPECT_NE(r.error().find(": No such file or directory"), std::string::npos);
    std::filesystem::create_symlink("loop", dir / "loop");
    EXPECT_NE(base::write_atomic(dir / "loop", "x").error().find("Too many levels of symbolic links"),
              std::string::npos);
}

}  // namespace
