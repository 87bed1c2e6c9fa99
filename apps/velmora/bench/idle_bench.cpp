// Idle cost: the program with nothing to do waits for events instead of
// drawing frames. Under Xvfb with Mesa's software OpenGL, once the first
// frame is drawn and the start has settled, the process's CPU time over 10 s
// is measured from /proc/<pid>/stat. Goal: at most 1 % of one core.
//
//   idle_bench [program (default: the build's bin/velmora)]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t idle_spawn(std::vector<std::string> args, const std::vector<std::string>& extra_env, const std::string& err) {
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

std::string idle_file(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// User plus system CPU time of a process, in clock ticks.
std::optional<long long> cpu_ticks(pid_t pid) {
    const std::string stat = idle_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    // After the name: state (3) ... utime (14), stime (15).
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14) utime = std::stoll(field);
        if (n == 15) stime = std::stoll(field);
    }
    return utime + stime;
}

void idle_stop(pid_t pid) {
    ::kill(pid, SIGTERM);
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
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code ignored;
    const auto own = std::filesystem::read_symlink("/proc/self/exe", ignored);
    const std::string program = argc > 1 ? argv[1] : (own.parent_path().parent_path() / "bin" / "velmora").string();
    char pattern[] = "/tmp/velmora-idle-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string folder = pattern;
    const std::string display = ":" + std::to_string(190 + ::getpid() % 50);
    const pid_t xvfb = idle_spawn({"Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {},
                                  folder + "/xvfb.txt");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string err = folder + "/err.txt";
    const pid_t pid = idle_spawn({program}, {"DISPLAY=" + display, "VELMORA_LOG=warn,velmora=debug",
                                             "VELMORA_CONFIG_DIR=" + folder + "/profile",
                                             "XDG_CACHE_HOME=" + folder + "/cache"},
                                 err);
    int result = 1;
    const auto started = Clock::now();
    bool drawn = false;
    while (pid > 0 && Clock::now() - started < std::chrono::seconds(60)) {
        if (idle_file(err).find("velmora: first frame drawn") != std::string::npos) {
            drawn = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("%-34s %10s %10s\n", "case", "cpu %", "goal %");
    if (drawn) {
        // The font scan and the first renders finish before the measurement.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const auto before = cpu_ticks(pid);
        const auto from = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const auto after = cpu_ticks(pid);
        const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
        if (before && after) {
            const double percent = 100.0 * static_cast<double>(*after - *before) /
                                   (static_cast<double>(::sysconf(_SC_CLK_TCK)) * seconds);
            std::printf("%-34s %10.2f %10.2f\n", "idle window, 10 s", percent, 1.0);
            result = 0;
        }
    }
    if (result != 0) std::printf("%-34s %10s\n", "idle window, 10 s", "failed");
    if (pid > 0) idle_stop(pid);
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
    std::filesystem::remove_all(folder);
    return result;
}
