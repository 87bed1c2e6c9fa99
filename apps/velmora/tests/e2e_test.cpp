// The real program, started as a person would start it: under a virtual X
// server (Xvfb) with Mesa's software OpenGL. Skipped when Xvfb, xdotool or jq
// is missing; every wait has a deadline and a process that outlives its test
// is killed by its id.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "apps/velmora/tests/helpers.hpp"
#include "apps/velmora/window.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Splits PATH at the colons and tries each folder in turn. For "/usr/bin:/bin", 13 characters
// long, the second piece starts at 9 and runs to 13; start then becomes 14, which ends the loop.
bool e2e_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t colon = folders.find(':', start);
        if (colon == std::string::npos) colon = folders.size();
        if (::access((folders.substr(start, colon - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = colon + 1;
    }
    return false;
}

// A child process with its output in files.
struct E2eProcess {
    // Stays -1 until a spawn succeeds. kill_now signals positive ids only, because kill(-1, ...)
    // would reach every process the user may signal.
    pid_t pid = -1;
    // Set once the child has been reaped. From then on the system may reuse the id, so kill_now
    // must no longer signal it.
    std::optional<int> status;

    // Waits for the exit; nothing when the deadline passed (the process is then killed).
    std::optional<int> wait_for_exit(std::chrono::milliseconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            int raw = 0;
            if (::waitpid(pid, &raw, WNOHANG) == pid) {
                // A normal exit gives its own code, a death by signal gives 128 plus the signal
                // number: SIGKILL, 9, becomes 137.
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return status;
            }
            std::this_thread::sleep_for(20ms);
        }
        // The caller gets no value although status now holds 137, so a check such as
        // EXPECT_EQ(app->wait_for_exit(60s), 0) fails on a timeout too.
        kill_now();
        return std::nullopt;
    }
    void kill_now() {
        if (pid > 0 && !status) {
            ::kill(pid, SIGKILL);
            // SIGKILL cannot be caught and also ends a stopped process, so this wait may block; it
            // keeps the child from staying a zombie.
            int raw = 0;
            ::waitpid(pid, &raw, 0);
            status = 128 + SIGKILL;
        }
    }
    ~E2eProcess() { kill_now(); }
};

// Starts arguments[0], looked up on PATH when it has no slash, and does not wait for it. In env a
// value sets or replaces a variable and nullopt removes it from what the child inherits. The
// returned object owns the child and kills it when destroyed.
std::unique_ptr<E2eProcess> e2e_spawn(const std::vector<std::string>& arguments,
                                      const std::vector<std::pair<std::string, std::optional<std::string>>>& env,
                                      const std::filesystem::path& out, const std::filesystem::path& err) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [key, value] : env) replaced = replaced || key == name;
        if (!replaced) environment.push_back(entry);
    }
    for (const auto& [key, value] : env)
        if (value) environment.push_back(key + "=" + *value);
    // envp points into the strings of environment, so the pointers are taken only after the last
    // push_back: a growing vector could move the strings.
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    std::vector<std::string> args = arguments;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // O_TRUNC empties the file at each start, so what a test reads back comes from the latest
    // child given this path.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    auto process = std::make_unique<E2eProcess>();
    const int spawned = posix_spawnp(&process->pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn leaves the id unspecified, so it goes back to the value that kill_now
    // ignores.
    if (spawned != 0) process->pid = -1;
    return process;
}

// Polls every 50 ms. The deadline is looked at between calls only, so a condition that runs a tool
// can overrun it.
template <class Condition>
bool e2e_eventually(Condition condition, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Gives each test an X server and a profile folder of its own. SetUp has to find a working display
// first; after a skip or a failed ASSERT there, GoogleTest does not run the test body.
class ShellEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "jq"})
            if (!e2e_on_path(tool)) GTEST_SKIP() << tool << " is not installed";
        // Servers started at the same moment on this machine (other test runs) can race for a
        // display number, and the loser may report a display it then fails to serve: a server
        // whose display does not open is replaced by a new one. The server does not reset when its
        // last client leaves (the probe below): a client arriving during a reset can be turned away.
        for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) {
            int fds[2];
            // Xvfb inherits the write end and learns its number through -displayfd. The test
            // closes its own copy right after the spawn; otherwise read would not see the end of
            // file when the server dies.
            ASSERT_EQ(::pipe(fds), 0);
            const std::string fd_text = std::to_string(fds[1]);
            // On a retry this assignment destroys the former process object, which kills the
            // server that could not be used.
            xvfb_ = e2e_spawn(
                {"Xvfb", "-displayfd", fd_text, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"}, {},
                folder_.path() / "xvfb.out", folder_.path() / "xvfb.err");
            ::close(fds[1]);
            std::string number;
            char c = 0;
            // -displayfd writes the display number and a line feed once the server is ready.
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fds[0], &set);
            // Limits the wait for the first byte to 20 s. A server that reports nothing, or exits
            // first, leaves number empty and the next attempt begins.
            timeval timeout{20, 0};
            if (::select(fds[0] + 1, &set, nullptr, nullptr, &timeout) > 0)
                while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
            ::close(fds[0]);
            if (number.empty()) continue;
            if (Display* probe = XOpenDisplay((":" + number).c_str())) {
                XCloseDisplay(probe);
                display_ = ":" + number;
            }
        }
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        profile_ = folder_.path() / "profile";
    }

    // Entries of the caller win: DISPLAY and the profile folder are filled in only when env does
    // not name them. An entry with nullopt counts as naming it, which is how a test starts the
    // program without a display.
    std::unique_ptr<E2eProcess> start_app(std::vector<std::string> arguments = {},
                                          std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) {
        arguments.insert(arguments.begin(), VELMORA_BINARY);
        const auto given = [&](std::string_view name) {
            return std::any_of(env.begin(), env.end(), [&](const auto& entry) { return entry.first == name; });
        };
        if (!given("DISPLAY")) env.emplace_back("DISPLAY", display_);
        if (!given("VELMORA_CONFIG_DIR")) env.emplace_back("VELMORA_CONFIG_DIR", profile_.string());
        // The graphics driver (Mesa, loaded and unloaded at run time) keeps
        // allocations the leak checker cannot name; our own code's leaks are
        // the unit tests' business.
        env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
        return e2e_spawn(arguments, env, folder_.path() / "app.out", folder_.path() / "app.err");
    }

    // Returns what the tool printed, or an empty string when it did not end within 20 s. The exit
    // code is not looked at, so a failed tool shows only through its output.
    std::string tool_output(const std::vector<std::string>& arguments) {
        auto process = e2e_spawn(arguments, {{"DISPLAY", display_}}, folder_.path() / "tool.out",
                                 folder_.path() / "tool.err");
        if (!process->wait_for_exit(20s)) return {};
        return shell_test::read_text(folder_.path() / "tool.out");
    }

    // xdotool prints one id per line and the first is taken: "4194311\n4194312\n" gives "4194311".
    // Without a window the result is empty, so the tests poll until it is not.
    std::string window_id() {
        std::string out = tool_output({"xdotool", "search", "--name", "Ambrel Zavedu"});
        return out.substr(0, out.find('\n'));
    }

    // The window's close button, as a window manager reports it.
    bool ask_window_to_close(const std::string& id) {
        Display* display = XOpenDisplay(display_.c_str());
        if (display == nullptr) return false;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<Window>(std::stoul(id));
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server hands the event to the client that created the
        // window. The result true tells only that the message was sent, so the tests wait for the
        // exit afterwards.
        XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
        XFlush(display);
        XCloseDisplay(display);
        return true;
    }

    // The result is one line without its line feed. Strings keep their JSON quotes, so the text gl
    // comes back as "\"gl\"" and a null as "null".
    std::string jq(const std::string& filter, const std::filesystem::path& file) {
        std::string out = tool_output({"jq", "-c", filter, file.string()});
        if (out.ends_with('\n')) out.pop_back();
        return out;
    }

    // "trying" holds a backend's name until the start has shown itself to work, then null. An
    // empty or half-written file makes jq print nothing, which is not "null", so polling goes on.
    bool gpu_shown() {
        return std::filesystem::exists(profile_ / "gpu.json") && jq(".trying", profile_ / "gpu.json") == "null";
    }

    std::string app_stderr() { return shell_test::read_text(folder_.path() / "app.err"); }

    // The program's error output, with the state of the test's X server, for a failure to explain itself.
    std::string app_failure() {
        Display* probe = XOpenDisplay(display_.c_str());
        const bool serving = probe != nullptr;
        if (probe != nullptr) XCloseDisplay(probe);
        return app_stderr() + "\n[X server " + display_ +
               (serving ? " answers" : " does not answer") + "; its output: " +
               shell_test::read_text(folder_.path() / "xvfb.err") + "]";
    }

    // Declared first and so destroyed last: the server is killed before the folder with its output
    // files is removed.
    shell_test::TempFolder folder_;
    std::unique_ptr<E2eProcess> xvfb_;
    std::string display_;
    std::filesystem::path profile_;
};

TEST_F(ShellEndToEnd, TheWindowOpensClosesAndLeavesTheSettingsFiles) {
    auto app = start_app();
    std::string id;
    ASSERT_TRUE(e2e_eventually([&] { return !(id = window_id()).empty(); }, 60s)) << app_failure();
    const std::string geometry = tool_output({"xdotool", "getwindowgeometry", id});
    EXPECT_NE(geometry.find("Geometry: 1440x900"), std::string::npos) << geometry;
    // The close has to wait for this, since the check of gpu.json below expects "trying" to be
    // null.
    ASSERT_TRUE(e2e_eventually([&] { return gpu_shown(); }, 60s)) << app_failure();
    ASSERT_TRUE(ask_window_to_close(id));
    EXPECT_EQ(app->wait_for_exit(60s), 0) << app_failure();

    // keys_unsorted keeps the order of the file, where keys would sort it, so the order of the
    // settings is tested too.
    EXPECT_EQ(jq("keys_unsorted", profile_ / "prefs.json"),
              R"(["showHiddenCharacters","typographersQuotes","polygonSides","starInset","scaleStrokes",)"
              R"("dimensionsIncludeStroke","transformationsAreTotals","absolutePageNumbers","highlightHj",)"
              R"("highlightKeeps","highlightCustomTracking","highlightSubstitutedFonts","richBlackOutput",)"
              R"("favoriteFonts","recentFonts","showFontNamesInEnglish","smartTextReflow","autocorrect",)"
              R"("autocorrectList","showAddedText","showNoteAnchors","recoveryMinutes","linkTextFiles"])");
    EXPECT_EQ(jq(".brightness", profile_ / "ui.json"), "\"MediumDark\"");
    EXPECT_EQ(jq(".", profile_ / "gpu.json"), R"({"version":"0.8.0","trying":null,"failed":[]})");

    // Every line of the run's log has the line format.
    const std::regex line(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z (ERROR|WARN |INFO |DEBUG|TRACE) \[[^\]]+\] \S+: .*)");
    const std::string log = shell_test::read_text(profile_ / "logs" / "velmora.log");
    ASSERT_FALSE(log.empty());
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find('\n', start);
        // The last line must end with a line feed as well. Stopping here also protects the loop:
        // npos + 1 is 0, so start would go back to the beginning for ever.
        ASSERT_NE(end, std::string::npos);
        const std::string text = log.substr(start, end - start);
        EXPECT_TRUE(std::regex_match(text, line)) << text;
        start = end + 1;
    }
    EXPECT_NE(log.find(" INFO  [main] velmora: Ambrel Zavedu 0.8.0, log file "), std::string::npos) << log;
}

TEST_F(ShellEndToEnd, NoPrefsWritesNoSettingsFiles) {
    auto app = start_app({}, {{"VELMORA_NO_PREFS", ""}});
    std::string id;
    ASSERT_TRUE(e2e_eventually([&] { return !(id = window_id()).empty(); }, 60s)) << app_failure();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(ask_window_to_close(id));
    EXPECT_EQ(app->wait_for_exit(60s), 0) << app_failure();
    for (const char* name : {"gpu.json", "ui.json", "prefs.json"})
        EXPECT_FALSE(std::filesystem::exists(profile_ / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(profile_ / "logs" / "velmora.log"));
}

TEST_F(ShellEndToEnd, AStartKilledBeforeItsThirdFrameIsTriedAgain) {
    // With the X server stopped the program cannot get past opening its
    // window, so it is surely killed before any frame.
    ASSERT_EQ(::kill(xvfb_->pid, SIGSTOP), 0);
    auto first = start_app();
    // The file appears before the window can open, which is what marks the attempt. The result is
    // asserted only after the server runs again, because app_failure connects to the display and
    // would hang on a stopped server.
    const bool marked = e2e_eventually([&] { return std::filesystem::exists(profile_ / "gpu.json"); }, 60s);
    first->kill_now();
    ::kill(xvfb_->pid, SIGCONT);
    ASSERT_TRUE(marked) << app_failure();
    EXPECT_EQ(jq(".trying", profile_ / "gpu.json"), "\"gl\"");

    auto second = start_app();
    std::string id;
    ASSERT_TRUE(e2e_eventually([&] { return !(id = window_id()).empty(); }, 60s)) << app_failure();
    ASSERT_TRUE(e2e_eventually([&] { return gpu_shown(); }, 60s)) << app_failure();
    ASSERT_TRUE(ask_window_to_close(id));
    EXPECT_EQ(second->wait_for_exit(60s), 0);
    // Every candidate failed, so the list starts empty again: no warning.
    EXPECT_NE(app_stderr().find("INFO  [main] velmora::gpu: graphics: OpenGL (VELMORA_GPU_BACKEND overrides)"),
              std::string::npos)
        << app_failure();
    EXPECT_EQ(app_stderr().find("never showed a frame"), std::string::npos);
}

TEST_F(ShellEndToEnd, ThreeStartsRotateTheLogFiles) {
    // The first start creates velmora.log, the second moves it to velmora.1.log, and the third
    // moves both up by one. Three starts therefore end at number 2, without a velmora.3.log.
    for (int run = 0; run < 3; ++run) {
        // A window system that does not exist: the start gets as far as its log file.
        auto app = start_app({}, {{"SDL_VIDEODRIVER", "velmora-none"}});
        EXPECT_EQ(app->wait_for_exit(60s), 1);
        EXPECT_TRUE(app_stderr().starts_with("20")) << app_failure();
        EXPECT_NE(app_stderr().find("\nError: "), std::string::npos) << app_failure();
    }
    for (const char* name : {"velmora.log", "velmora.1.log", "velmora.2.log"})
        EXPECT_TRUE(std::filesystem::exists(profile_ / "logs" / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(profile_ / "logs" / "velmora.3.log"));
}

TEST_F(ShellEndToEnd, StartUpTablesThroughTheProgram) {
    struct Case {
        std::vector<std::string> arguments;
        // nullopt removes the variable from the child's environment, so a value set on the test
        // machine cannot change the result.
        std::optional<std::string> port_variable;
        std::string warning;  // empty: none
    };
    // An explicit --control decides even when it is bad: "abc" beside a variable of 7000 warns and
    // turns the channel off instead of falling back to 7000. Spaces around the number, a plus sign
    // and 0 are accepted, while 65536 is one above the highest port. In the last row --control has
    // no value and gives no warning.
    const Case cases[] = {
        {{"--control", "7100", "--version"}, "7000", ""},
        {{"--control", "abc", "--version"}, "7000", R"(--control: "abc" is not a port number)"},
        {{"--control", " 8080 ", "--version"}, std::nullopt, ""},
        {{"--control", "+8080", "--version"}, std::nullopt, ""},
        {{"--control", "0", "--version"}, std::nullopt, ""},
        {{"--control", "+", "--version"}, std::nullopt, R"(--control: "+" is not a port number)"},
        {{"--control", "-1", "--version"}, std::nullopt, R"(--control: "-1" is not a port number)"},
        {{"--control", "65536", "--version"}, std::nullopt, R"(--control: "65536" is not a port number)"},
        {{"--control", "80a", "--version"}, std::nullopt, R"(--control: "80a" is not a port number)"},
        {{"--version"}, " x", R"(VELMORA_CONTROL_PORT: " x" is not a port number)"},
        {{"a.velmora", "--version", "--control"}, std::nullopt, ""},
    };
    const auto missing_profile = folder_.path() / "never";
    for (const Case& c : cases) {
        auto app = start_app(c.arguments, {{"VELMORA_CONTROL_PORT", c.port_variable},
                                           {"VELMORA_CONFIG_DIR", missing_profile.string()}});
        EXPECT_EQ(app->wait_for_exit(60s), 0);
        EXPECT_EQ(shell_test::read_text(folder_.path() / "app.out"),
                  fmt::format("Ambrel Zavedu 0.8.1\n{}\n", VELMORA_PRODUCT_URL));
        const std::string err = app_stderr();
        if (c.warning.empty()) {
            EXPECT_EQ(err, "") << c.arguments[0];
        } else {
            EXPECT_NE(err.find(" WARN  [main] velmora: " + c.warning + "; the control channel is off\n"),
                      std::string::npos)
                << err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(missing_profile));

    // "--control" as the last argument switches the port off without a warning.
    auto last = start_app({"--control"}, {{"SDL_VIDEODRIVER", "velmora-none"}});
    // The status comes from the unknown video driver: without --version the program goes on to
    // open its window.
    EXPECT_EQ(last->wait_for_exit(60s), 1);
    EXPECT_EQ(app_stderr().find("is not a port number"), std::string::npos);
}

// SDL falls back to a driver that shows nothing when there is no display:
// refused unless SDL_VIDEODRIVER asked for it by name.
TEST(HeadlessDriver, RefusedUnlessAskedFor) {
    struct Case {
        const char* driver;
        const char* requested;
        bool refused;
    };
    // Drivers that show a window pass whatever was requested. For the others an unset and an empty
    // request both mean not asked for, letter case does not matter, "x11, dummy" is read as a
    // list, and asking for dummy does not permit offscreen.
    const Case cases[] = {
        {"x11", nullptr, false},        {"wayland", "offscreen", false}, {"offscreen", nullptr, true},
        {"dummy", nullptr, true},       {"offscreen", "", true},         {"offscreen", "x11", true},
        {"offscreen", "offscreen", false}, {"OFFSCREEN", "offscreen", false}, {"dummy", "x11, dummy", false},
        {"offscreen", "dummy", true},
    };
    for (const Case& c : cases) {
        const auto refusal = velmora::window::headless_refusal(c.driver, c.requested);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.driver << " / " << (c.requested ? c.requested : "unset");
        if (refusal) {
            EXPECT_TRUE(refusal->starts_with("no display to open the window on")) << *refusal;
        }
    }
}

// Without a display the program says so and ends with status 1, rather than
// running on for ever without a window.
TEST_F(ShellEndToEnd, WithoutADisplayTheProgramSaysSoAndEnds) {
    // Both rows remove WAYLAND_DISPLAY, or the window could open on a desktop session, and
    // SDL_VIDEODRIVER, as an inherited "dummy" would count as asking for that driver. The second
    // row names a display where no server is expected.
    const std::vector<std::pair<std::string, std::optional<std::string>>> no_display[] = {
        {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}},
        {{"DISPLAY", ":4093"}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}},
    };
    for (const auto& env : no_display) {
        auto app = start_app({}, env);
        EXPECT_EQ(app->wait_for_exit(60s), 1) << env[0].second.value_or("unset");
        const std::string err = app_stderr();
        EXPECT_NE(err.find("Error: no display to open the window on"), std::string::npos) << err;
    }
}

}  // namespace
