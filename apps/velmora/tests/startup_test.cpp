/*
 * Checks the choices made at startup from argument texts, environment values and replies, by
 * calling the functions directly with plain values. A bad port does not stop the start: it leaves
 * the control channel off and is reported only in the log, so the tests count the captured lines
 * as well as comparing results. Text that is not valid UTF-8 does stop it, through the error of
 * read_command_line. The remaining tests compare the exact wording of the notices shown to the
 * user.
 */
#include <gtest/gtest.h>

#include "apps/velmora/startup.hpp"
#include "base/testing/log_capture.hpp"
#include "apps/velmora/tests/helpers.hpp"

namespace {

using velmora::control_port_from;

TEST(ControlPortTest, ReadsPortTextsAndWarnsAboutTheRest) {
    struct Case {
        const char* text;
        std::optional<std::uint16_t> port;
    };
    // White space around the number, a plus sign and leading zeros are accepted, so "\t0065535\n"
    // reads as 65535, the largest port. 65536 is refused, and so is the number of twenty digits,
    // rather than being wrapped into range. Zero counts as a port.
    const Case cases[] = {
        {"7000", 7000}, {" 8080 ", 8080}, {"+8080", 8080}, {"\t0065535\n", 65535}, {"0", 0},
        {"+", std::nullopt}, {"-", std::nullopt}, {"-1", std::nullopt}, {"65536", std::nullopt},
        {"80a", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the lines seen belong to that text alone.
        base::testing::LogCapture log;
        EXPECT_EQ(control_port_from("VELMORA_CONTROL_PORT", std::string_view(c.text)), c.port) << c.text;
        if (c.port) {
            EXPECT_TRUE(log.lines().empty()) << c.text;
        } else {
            // Comparing the whole list also proves that there is only one warning.
            EXPECT_EQ(log.lines_at(base::log::Level::Warn),
                      std::vector<std::string>{"velmora: VELMORA_CONTROL_PORT: " + velmora::debug_quoted(c.text) +
                                               " is not a port number; the control channel is off"})
                << c.text;
        }
    }
    base::testing::LogCapture log;
    // No text at all is not the same as an empty text: it gives no port silently, while "" above
    // is warned about.
    EXPECT_EQ(control_port_from("--control", std::nullopt), std::nullopt);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(velmora::debug_quoted(" a\"b\\\n\x01 "), "\" a\\\"b\\\\\\n\\u{1} \"");
}

TEST(CommandLineTest, WalksTheArgumentsInOrder) {
    struct Case {
        std::vector<std::string_view> arguments;
        // The port already read from the environment, used only when no "--control" is given.
        std::optional<std::uint16_t> environment;
        std::optional<std::uint16_t> port;
        bool sample;
        std::vector<std::string> documents;
        std::size_t warnings;
    };
    // Any "--control" overrides the environment, even when it yields no port: "abc" turns the
    // channel off instead of falling back to 7000, and so does a "--control" with nothing after
    // it, without a warning. The word after it is always taken as its value, so "--control",
    // "--sample" warns about "--sample" and leaves sample false. When repeated, the last one wins,
    // here 2. Other words, "--Sample" and "-" among them, are documents in the order given.
    const Case cases[] = {
        {{"--control", "7100"}, 7000, 7100, false, {}, 0},
        {{"--control", "abc"}, 7000, std::nullopt, false, {}, 1},
        {{"a.velmora", "--control"}, 7000, std::nullopt, false, {"a.velmora"}, 0},
        {{"--control", "--sample"}, std::nullopt, std::nullopt, false, {}, 1},
        {{"--sample", "b", "a", "--control", "1", "--control", "2"}, std::nullopt, 2, true, {"b", "a"}, 0},
        {{"--Sample", "-"}, 9, 9, false, {"--Sample", "-"}, 0},
    };
    for (const Case& c : cases) {
        base::testing::LogCapture log;
        auto read = velmora::read_command_line(c.arguments, c.environment);
        ASSERT_TRUE(read);
        // Asserted because std::get below throws when the variant holds the other type.
        ASSERT_TRUE(std::holds_alternative<velmora::Launch>(*read));
        const auto& launch = std::get<velmora::Launch>(*read);
        EXPECT_EQ(launch.control_port, c.port);
        EXPECT_EQ(launch.sample, c.sample);
        EXPECT_EQ(launch.documents, c.documents);
        EXPECT_EQ(log.lines().size(), c.warnings);
    }
}

TEST(CommandLineTest, VersionStopsTheWalkAndBadTextStopsTheStart) {
    base::testing::LogCapture log;
    // The walk ends at "--version", so the invalid byte 0xff after it is never judged, while the
    // "x" before it has already been warned about.
    const std::vector<std::string_view> version{"--control", "x", "--version", "\xff"};
    auto read = velmora::read_command_line(version, std::nullopt);
    ASSERT_TRUE(read);
    EXPECT_TRUE(std::holds_alternative<velmora::ShowVersion>(*read));
    EXPECT_EQ(log.lines().size(), 1u);  // the port warning of the earlier "--control"
    EXPECT_EQ(velmora::version_text(), fmt::format("Ambrel Zavedu 0.8.1\n{}\n", VELMORA_PRODUCT_URL));

    // The byte 0xe9 begins a UTF-8 sequence that the text does not complete. One such argument
    // refuses the whole command line, although "ok" is valid.
    const std::vector<std::string_view> bad{"ok", "caf\xe9"};
    auto refused = velmora::read_command_line(bad, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("velmora: ")) << refused.error();
}

TEST(StartupNoticeTest, RecoveryNoticeCountsTheReopenedDocuments) {
    struct Case {
        const char* answer;
        std::optional<std::string> notice;
    };
    // Only the length of the "opened" array counts, not what its elements are: an empty object and
    // plain numbers count alike. One takes the singular wording; an empty array, a missing key, a
    // value that is no array and a null reply give no notice.
    const Case cases[] = {
        {R"({"opened": [{}]})", "Recovered 1 unsaved document from the last session."},
        {R"({"opened": [1, 2, 3]})", "Recovered 3 unsaved documents from the last session."},
        {R"({"opened": []})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"opened": 2})", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(velmora::recovery_notice(shell_test::parse_or_null(c.answer)), c.notice);
}

TEST(StartupNoticeTest, ADocumentThatDoesNotOpenIsNamedOnce) {
    struct Case {
        const char* path;
        const char* error;
        const char* line;
    };
    // The path is put in front unless the error already begins with it followed by a colon. In the
    // last case "a.vel.bak" merely starts with the same letters as "a.vel", so the path is still
    // added.
    const Case cases[] = {
        {"/no/such.vel", "/no/such.vel: No such file or directory", "velmora: /no/such.vel: No such file or directory\n"},
        {"a.vel", "not a document (no zip archive)", "velmora: a.vel: not a document (no zip archive)\n"},
        {"a.vel", "a.vel.bak: gone", "velmora: a.vel: a.vel.bak: gone\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(velmora::open_failure_line(c.path, c.error), c.line) << c.error;
}

TEST(StartupNoticeTest, ReducedMotionOnlyForOne) {
    EXPECT_TRUE(velmora::reduce_motion(false, "1"));
    // The flag is enough by itself, and the text may then be a null pointer.
    EXPECT_TRUE(velmora::reduce_motion(true, nullptr));
    // The text has to be exactly "1": neither "11" nor " 1" is read as a number.
    for (const char* value : {"true", "yes", "11", "", " 1"}) EXPECT_FALSE(velmora::reduce_motion(false, value));
    // The backend left comes first and the new one second; Gl is shown to the user as OpenGL.
    EXPECT_EQ(velmora::backend_switch_notice(velmora::gpu::Backend::Metal, velmora::gpu::Backend::Gl),
              "Graphics: switched from Metal to OpenGL \u2014 the last start with Metal never showed a frame (set "
              "VELMORA_GPU_BACKEND to choose).");
}

}  // namespace
