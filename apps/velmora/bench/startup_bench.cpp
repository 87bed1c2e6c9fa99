// Start-up time: from starting the program to its first drawn frame, under
// Xvfb with Mesa's software OpenGL, with a cold font cache (an empty cache
// folder) and a warm one. Goal: at most 2 s. Prints one table row per case.
//
//   startup_bench [program (default: the build's bin/velmora)] [runs]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn_with(std::vector<std::string> args, const std::vector<std::string>& extra_env, const std::string& err) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string whole_file(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Milliseconds from the start to the first frame, or nothing after 30 s.
std::optional<double> one_start(const std::string& program, const std::string& display, const std::string& folder,
                                bool cold) {
    const std::string cache = folder + "/cache";
    if (cold) std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
    const std::string err = folder + "/err.txt";
    const auto started = Clock::now();
    const pid_t pid = spawn_with({program}, {"DISPLAY=" + display, "VELMORA_LOG=warn,velmora=debug",
                                             "VELMORA_CONFIG_DIR=" + folder + "/profile", "XDG_CACHE_HOME=" + cache},
                                 err);
    if (pid < 0) return std::nullopt;
    std::optional<double> ms;
    while (Clock::now() - started < std::chrono::seconds(30)) {
        if (whole_file(err).find("velmora: first frame drawn") != std::string::npos) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGTERM);  // a quit request of the system: the window closes as usual
    int status = 0;
    const auto stopping = Clock::now();
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() - stopping > std::chrono::seconds(20)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    // By default the program of the same build: bin/velmora beside bench/.
    std::error_code ignored;
    const auto own = std::filesystem::read_symlink("/proc/self/exe", ignored);
    const std::string program = argc > 1 ? argv[1] : (own.parent_path().parent_path() / "bin" / "velmora").string();
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    char pattern[] = "/tmp/velmora-startup-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string folder = pattern;
    const std::string display = ":" + std::to_string(140 + ::getpid() % 50);
    const pid_t xvfb = spawn_with({"Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {},
                                  folder + "/xvfb.txt");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::printf("%-28s %10s %10s %10s\n", "case", "min ms", "median ms", "max ms");
    for (const bool cold : {true, false}) {
        std::vector<double> times;
        if (!cold) (void)one_start(program, display, folder, false);  // fills the cache
        for (int i = 0; i < runs; ++i)
            if (auto ms = one_start(program, display, folder, cold)) times.push_back(*ms);
        std::sort(times.begin(), times.end());
        if (times.empty()) {
            std::printf("%-28s %10s\n", cold ? "start to first frame, cold" : "start to first frame, warm", "failed");
            continue;
        }
        std::printf("%-28s %10.1f %10.1f %10.1f\n", cold ? "start to first frame, cold" : "start to first frame, warm",
                    times.front(), times[times.size() / 2], times.back());
    }
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
    std::filesystem::remove_all(folder);
    return 0;
}
