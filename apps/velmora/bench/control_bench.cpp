// The control port's round trip: 1,000 sequential `ui.inspect` requests and
// 1,000 no-op `engine.execute` requests ("prefs.set" with no changes) on one
// connection to the program under Xvfb with Mesa's software OpenGL, and the
// processor time the program takes while idle. Goals: p50 at most one 60 Hz
// frame (16.7 ms); near-zero processor time while idle. Prints one table row
// per case.
//
//   control_bench [program (default: the build's bin/velmora)] [requests]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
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
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t start_process(std::vector<std::string> args, const std::vector<std::string>& extra_env, const std::string& err) {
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
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop_process(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program's processor time so far, in seconds (user and system).
double cpu_seconds(pid_t pid) {
    const std::string stat = file_text("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < stat.size()) {
        const std::size_t space = stat.find(' ', at);
        fields.push_back(stat.substr(at, space - at));
        if (space == std::string::npos) break;
        at = space + 1;
    }
    if (fields.size() < 13) return 0;
    const double ticks = std::stod(fields[11]) + std::stod(fields[12]);  // utime, stime
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class Connection {
public:
    explicit Connection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Connection() { ::close(fd_); }
    [[nodiscard]] bool ok() const { return ok_; }

    // Sends one request line and reads its reply line.
    std::optional<std::string> call(const std::string& line) {
        const std::string out = line + "\n";
        if (::send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return std::nullopt;
        while (true) {
            if (auto feed = buffer_.find('\n'); feed != std::string::npos) {
                std::string reply = buffer_.substr(0, feed);
                buffer_.erase(0, feed + 1);
                return reply;
            }
            char chunk[65536];
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

private:
    int fd_;
    bool ok_ = false;
    std::string buffer_;
};

void latency_row(const char* name, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("%-36s %10s\n", name, "failed");
        return;
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    std::printf("%-36s %10.3f %10.3f %10.3f\n", name, at(0.5), at(0.95), ms.back());
}

std::vector<double> timed_requests(Connection& connection, const std::string& line, int count) {
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const auto started = Clock::now();
        auto reply = connection.call(line);
        if (!reply || reply->find("\"ok\":true") == std::string::npos) return {};
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code ignored;
    const auto own = std::filesystem::read_symlink("/proc/self/exe", ignored);
    const std::string program = argc > 1 ? argv[1] : (own.parent_path().parent_path() / "bin" / "velmora").string();
    const int requests = argc > 2 ? std::atoi(argv[2]) : 1000;
    char pattern[] = "/tmp/velmora-control-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string folder = pattern;
    const std::string display = ":" + std::to_string(190 + ::getpid() % 50);
    const pid_t xvfb = start_process({"Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {},
                                     folder + "/xvfb.txt");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string err = folder + "/err.txt";
    const pid_t app = start_process({program, "--control", "0"},
                                    {"DISPLAY=" + display, "VELMORA_CONFIG_DIR=" + folder + "/profile"}, err);
    int port = 0;
    const std::regex listening(R"(listening on 127\.0\.0\.1:(\d+))");
    for (const auto until = Clock::now() + std::chrono::seconds(30); port == 0 && Clock::now() < until;) {
        std::smatch found;
        const std::string text = file_text(err);
        if (std::regex_search(text, found, listening)) port = std::stoi(found[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int status = 1;
    if (port != 0) {
        Connection connection(port);
        if (connection.ok()) {
            std::printf("%-36s %10s %10s %10s\n", "case", "p50 ms", "p95 ms", "max ms");
            (void)timed_requests(connection, R"({"method":"ui.inspect"})", 20);  // warm up
            latency_row("ui.inspect", timed_requests(connection, R"({"method":"ui.inspect"})", requests));
            latency_row("engine.execute prefs.set {}",
                        timed_requests(connection, R"({"method":"engine.execute","params":{"command":"prefs.set"}})",
                                       requests));

            std::printf("%-36s %10s\n", "case", "CPU %");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            double before = cpu_seconds(app);
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::printf("%-36s %10.2f\n", "idle 5 s", 100.0 * (cpu_seconds(app) - before) / 5.0);
            before = cpu_seconds(app);
            const auto paced = Clock::now();
            for (int i = 0; i < 50; ++i) {
                (void)connection.call(R"({"method":"ui.inspect"})");
                std::this_thread::sleep_until(paced + std::chrono::milliseconds(100 * (i + 1)));
            }
            std::printf("%-36s %10.2f\n", "ui.inspect every 100 ms for 5 s", 100.0 * (cpu_seconds(app) - before) / 5.0);
            (void)connection.call(R"({"method":"app.quit"})");
            status = 0;
        }
    }
    if (status != 0) std::printf("the program did not start its control port:\n%s\n", file_text(err).c_str());
    for (const auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until;) {
        if (::waitpid(app, nullptr, WNOHANG) == app) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop_process(app);
    stop_process(xvfb);
    std::filesystem::remove_all(folder);
    return status;
}
