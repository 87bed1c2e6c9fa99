/*
 * Checks the record, gpu.json, that lets a start avoid a graphics backend which showed no frame
 * the time before. The tests hand Startup::begin_with a path, a version, an override text and the
 * candidates, then look at the guard it returns, the file it leaves and the lines it logs.
 * begin_with writes the new attempt as "trying", and record_success later sets that to null.
 * LogCapture has to exist before begin_with runs, because that call does the logging.
 */
#include <gtest/gtest.h>

#include "apps/velmora/gpu.hpp"
#include "apps/velmora/tests/helpers.hpp"
#include "base/json/writer.hpp"
#include "base/testing/log_capture.hpp"

namespace {

using velmora::gpu::Backend;
using velmora::gpu::Startup;

TEST(GpuGuardTest, DecidesFromTheRecordOfTheLastStart) {
    struct Case {
        const char* name;
        const char* file;  // null: no file
        const char* written;
        // The backend blamed for the last start. It is empty when gl itself failed, because no
        // candidate is left then and the list of failures starts afresh.
        std::optional<Backend> previous;
        bool warns;
    };
    // A record of another version, with a number as version, with a repeated member or with a name
    // not spelled exactly like "metal" gives the same result as no file. An unknown member is
    // ignored and an array is read by position. With "trying": "metal" the start adds metal to
    // "failed", picks gl and warns.
    const Case cases[] = {
        {"no file", nullptr, R"({"version":"0.8.0","trying":"gl","failed":[]})", std::nullopt, false},
        {"another version", R"({"version": "0.7.9", "trying": "metal", "failed": ["metal", "gl"]})",
         R"({"version":"0.8.0","trying":"gl","failed":[]})", std::nullopt, false},
        {"gl never showed a frame", R"({"version": "0.8.0", "trying": "gl", "failed": []})",
         R"({"version":"0.8.0","trying":"gl","failed":[]})", std::nullopt, false},
        {"another backend never showed a frame", R"({"version": "0.8.0", "trying": "metal", "failed": []})",
         R"({"version":"0.8.0","trying":"gl","failed":["metal"]})", Backend::Metal, true},
        {"failed backends that are no candidates", R"({"version": "0.8.0", "trying": null, "failed": ["metal"]})",
         R"({"version":"0.8.0","trying":"gl","failed":[]})", std::nullopt, false},
        {"display name", R"({"version": "0.8.0", "trying": "OpenGL", "failed": ["metal"]})",
         R"({"version":"0.8.0","trying":"gl","failed":[]})", std::nullopt, false},
        {"capital letter", R"({"version": "0.8.0", "trying": "Metal"})",
         R"({"version":"0.8.0","trying":"gl","failed":[]})", std::nullopt, false},
        {"extra member", R"({"version": "0.8.0", "trying": "metal", "note": {"a": [1]}})",
         R"({"version":"0.8.0","trying":"gl","failed":["metal"]})", Backend::Metal, true},
        {"repeated member", R"({"version": "0.8.0", "trying": "metal", "trying": null})",
         R"({"version":"0.8.0","trying":"gl","failed":[]})", std::nullopt, false},
        {"array form", R"(["0.8.0", "metal"])", R"({"version":"0.8.0","trying":"gl","failed":["metal"]})",
         Backend::Metal, true},
        {"version as a number", R"({"version": 8, "trying": "metal"})",
         R"({"version":"0.8.0","trying":"gl","failed":[]})", std::nullopt, false},
    };
    for (const Case& c : cases) {
        shell_test::TempFolder folder;
        // In the row without a file the folder "profile" does not exist either, so begin_with has
        // to create it.
        const auto path = folder.path() / "profile" / "gpu.json";
        if (c.file) shell_test::write_text(path, c.file);
        base::testing::LogCapture log;
        auto guard = Startup::begin_with(path, "0.8.0", nullptr, velmora::gpu::platform_candidates());
        ASSERT_TRUE(guard) << c.name;
        EXPECT_EQ(guard->chosen(), Backend::Gl) << c.name;
        EXPECT_EQ(guard->previous(), c.previous) << c.name;
        auto written = base::json::parse(shell_test::read_text(path));
        ASSERT_TRUE(written) << c.name;
        // Both sides are parsed and written compactly, so spacing does not count here; the next
        // test checks the exact text.
        EXPECT_EQ(*base::json::to_compact(*written), *base::json::to_compact(shell_test::parse_or_null(c.written)))
            << c.name;
        // Each start logs once at these levels: a warning when it blames a backend, otherwise an
        // info line.
        EXPECT_EQ(log.lines_at(base::log::Level::Warn).size(), c.warns ? 1u : 0u) << c.name;
        EXPECT_EQ(log.lines_at(base::log::Level::Info).size(), c.warns ? 0u : 1u) << c.name;
        EXPECT_EQ(guard->allowed_backends(), std::vector<Backend>{Backend::Gl}) << c.name;
    }
}

TEST(GpuGuardTest, MessagesAndTheFileText) {
    shell_test::TempFolder folder;
    const auto path = folder.path() / "gpu.json";
    shell_test::write_text(path, R"({"version": "0.8.0", "trying": "metal"})");
    base::testing::LogCapture log;
    auto guard = Startup::begin_with(path, "0.8.0", nullptr, velmora::gpu::platform_candidates());
    ASSERT_TRUE(guard);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"velmora::gpu: graphics: the last start with Metal never "
                                                    "showed a frame; trying OpenGL (failed so far: [Metal])"});
    EXPECT_EQ(shell_test::read_text(path),
              "{\n  \"version\": \"0.8.0\",\n  \"trying\": \"gl\",\n  \"failed\": [\n    \"metal\"\n  ]\n}");
    // Only "trying" changes. Metal stays in "failed", so a good start with gl does not clear it.
    guard->record_success();
    EXPECT_EQ(shell_test::read_text(path), "{\n  \"version\": \"0.8.0\",\n  \"trying\": null,\n  \"failed\": [\n"
                                           "    \"metal\"\n  ]\n}");
}

TEST(GpuGuardTest, TheOverrideVariableDecidesWhenItNamesABackend) {
    shell_test::TempFolder folder;
    const auto path = folder.path() / "gpu.json";
    base::testing::LogCapture log;
    // Spaces, letter case and a list are all accepted in the override. Once it names a backend
    // there is no guard and no file, whereas the unknown "teapot" below is passed over and the
    // record is used as usual.
    EXPECT_FALSE(Startup::begin_with(path, "0.8.0", " GL ", velmora::gpu::platform_candidates()));
    EXPECT_FALSE(Startup::begin_with(path, "0.8.0", "vulkan,opengl", velmora::gpu::platform_candidates()));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(Startup::begin_with(path, "0.8.0", "teapot", velmora::gpu::platform_candidates()));
    EXPECT_TRUE(std::filesystem::exists(path));
    // No profile folder: the guard works in memory only.
    auto in_memory = Startup::begin_with(std::nullopt, "0.8.0", nullptr, velmora::gpu::platform_candidates());
    ASSERT_TRUE(in_memory);
    EXPECT_EQ(in_memory->record().trying, Backend::Gl);
}

TEST(GpuGuardTest, AnUnwritableRecordIsLoggedAndTheGuardStillWorks) {
    shell_test::TempFolder folder;
    // A plain file in the place of the folder makes the write fail even for root, whom missing
    // permissions would not stop.
    shell_test::write_text(folder.path() / "file", "x");
    const auto path = folder.path() / "file" / "gpu.json";
    base::testing::LogCapture log;
    auto guard = Startup::begin_with(path, "0.8.0", nullptr, velmora::gpu::platform_candidates());
    ASSERT_TRUE(guard);
    const auto warnings = log.lines_at(base::log::Level::Warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "velmora::gpu: graphics: " + path.string() + ": Not a directory");
}

}  // namespace
