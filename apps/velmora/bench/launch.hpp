// What the program's benchmarks share: starting the program of this build
// under a virtual X server of their own, reading its error output, its
// processor time, and stopping it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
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
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace bench_launch {

using Clock = std::chrono::steady_clock;

// Starts a program with extra environment entries; its output is dropped and
// its error output goes to `err`; it inherits the open descriptors. -1 when it
// cannot start.
inline pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& extra_env, const std::string& err) {
    // The entries given stand in for inherited ones of their names (the program
    // would read the first DISPLAY, the caller's, and not its own server's).
    const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view inherited(*e);
        const bool given = std::any_of(extra_env.begin(), extra_env.end(),
                                       [&](const std::string& x) { return name_of(x) == name_of(inherited); });
        if (!given) env.emplace_back(inherited);
    }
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

// The text of a file; empty when it cannot be read (a thread's file under /proc
// that ended between being listed and read fails the read, which the stream throws).
inline std::string read_file(const std::string& path) {
    std::ifstream in(path);
    try {
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

// Writes a command ("enable", "disable") to the control FIFO of a profiler
// that runs the program (`perf record -D -1 --control fifo:PATH`) when the
// environment variable `variable` names one, so that it records a timed step alone.
inline void profiler_control(const char* variable, const char* command) {
    const char* fifo = std::getenv(variable);
    if (fifo == nullptr || *fifo == '\0') return;
    std::ofstream out(fifo);
    out << command << '\n' << std::flush;
}

// The program of this build (bin/velmora beside bench/), or the first argument.
inline std::string program(int argc, char** argv) {
    std::error_code ignored;
    const auto own = std::filesystem::read_symlink("/proc/self/exe", ignored);
    return argc > 1 ? argv[1] : (own.parent_path().parent_path() / "bin" / "velmora").string();
}

// A fresh folder under /tmp; empty when none could be made.
inline std::string temp_folder(const std::string& stem) {
    std::string pattern = "/tmp/velmora-" + stem + "-XXXXXX";
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// A virtual X server on a free display, ready when this returns; its display
// name is empty when none started.
struct Xserver {
    pid_t pid = -1;
    std::string display;
};

inline Xserver start_xvfb(const std::string& folder) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    Xserver server;
    server.pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-nolisten",
                        "tcp", "-noreset"},
                       {}, folder + "/xvfb.txt");
    ::close(fds[1]);
    std::string number;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fds[0], &set);
    timeval timeout{20, 0};
    char c = 0;
    if (server.pid > 0 && ::select(fds[0] + 1, &set, nullptr, nullptr, &timeout) > 0)
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) server.display = ":" + number;
    return server;
}

// One connection to the program's control port.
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
        if (!send(line)) return std::nullopt;
        return reply();
    }
    // Sends one request line without waiting for its reply; false when it could not be sent.
    bool send(const std::string& line) {
        const std::string out = line + "\n";
        return ::send(fd_, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
    }
    // The next reply line, in the order the requests were sent.
    std::optional<std::string> reply() {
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

// Where a reply's result starts (past the request's own "id").
inline std::size_t result_at(const std::string& reply) {
    const std::size_t at = reply.find("\"result\":");
    return at == std::string::npos ? 0 : at;
}

// The number after `"key":` in a reply's result, when there is one.
inline std::optional<double> number_after(const std::string& reply, const std::string& key) {
    const std::size_t at = reply.find("\"" + key + "\":", result_at(reply));
    if (at == std::string::npos) return std::nullopt;
    const char* from = reply.c_str() + at + key.size() + 3;
    char* stop = nullptr;
    const double n = std::strtod(from, &stop);
    if (stop == from) return std::nullopt;
    return n;
}

// The value at fraction `q` (0.5: the median) of a set of figures; -1 when there are none.
inline double quantile(std::vector<double> v, double q) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

inline double median(std::vector<double> v) { return quantile(std::move(v), 0.5); }

// Runs an engine command through the port: its reply, or empty after a failure (printed).
inline std::string execute(Connection& connection, const std::string& command, const std::string& params = "{}") {
    auto reply = connection.call(R"({"method":"engine.execute","params":{"command":")" + command + R"(","params":)" +
                                 params + "}}");
    if (!reply || reply->find("\"ok\":true") == std::string::npos) {
        std::printf("  %s failed: %.300s\n", command.c_str(), reply ? reply->c_str() : "(no reply)");
        return {};
    }
    return *reply;
}

// A new document of `pages` one-page spreads, each with a text frame holding
// a story of its own of 40 words (a catalogue's shape), made through the
// program's commands; false when one could not be made.
inline bool pages_of_stories(Connection& connection, int pages) {
    if (execute(connection, "file.new", "{\"pages\":" + std::to_string(pages) + ",\"facingPages\":false}").empty())
        return false;
    const std::string words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do";
    std::string text;
    for (int i = 0; i < 4; ++i) text += (i > 0 ? " " : "") + words;
    for (int p = 0; p < pages; ++p) {
        const std::string made = execute(connection, "frame.create",
                                         "{\"spread\":" + std::to_string(p) +
                                             ",\"rect\":[36,36,300,400],\"content\":\"text\",\"text\":\"" + text + "\"}");
        if (made.empty()) return false;
    }
    return true;
}

// Writes a Word file of a 4-column table of `rows` rows at `path` with python-docx; false when it
// could not (no python-docx). Its cells are filled through its cell list, taken once (python-docx
// walks the whole grid for each row's cells otherwise).
inline bool write_table_docx(const std::string& path, int rows) {
    const std::string command =
        "/usr/bin/python3 -c \"import docx,sys; d=docx.Document(); t=d.add_table(rows=int(sys.argv[2]), cols=4)\n"
        "for k,c in enumerate(t._cells): c.text='row %d cell %d' % (k // 4, k % 4)\n"
        "d.save(sys.argv[1])\" '" + path + "' " + std::to_string(rows) + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// The time of the last frame the program drew (`perf.frameMs` of ui.inspect)
// once it is another than `before` (frames are drawn when something asks for
// one, and a new document's first frames may wait for its pages); the same
// after `limit`.
inline std::optional<double> drawn_frame_ms(Connection& c, std::optional<double> before, std::chrono::seconds limit) {
    std::optional<double> now;
    for (const auto until = Clock::now() + limit; Clock::now() < until;) {
        const auto reply = c.call(R"({"method":"ui.inspect"})");
        if (!reply) return std::nullopt;
        now = number_after(*reply, "frameMs");
        if (now && now != before) return now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return now;
}

// The program's frame times while the pointer moves over the canvas.
inline std::vector<double> pointer_frames_ms(Connection& c, int frames = 15) {
    std::vector<double> ms;
    // A frame drawn after the one ui.inspect answers now, to begin with.
    std::optional<double> last = drawn_frame_ms(c, std::nullopt, std::chrono::seconds(1));
    last = drawn_frame_ms(c, last, std::chrono::seconds(30));
    for (int i = 0; i < frames && last; ++i) {
        const int x = 700 + (i % 2) * 40 + i;
        (void)c.call(R"({"method":"ui.move","params":{"x":)" + std::to_string(x) + R"(,"y":500}})");
        last = drawn_frame_ms(c, last, std::chrono::seconds(10));
        if (last) ms.push_back(*last);
    }
    return ms;
}

// Waits for the program's control port in its error output; 0 when it did not open within 30 s.
inline int control_port(const std::string& err, pid_t app) {
    const std::regex listening(R"(listening on 127\.0\.0\.1:(\d+))");
    for (const auto until = Clock::now() + std::chrono::seconds(30); app > 0 && Clock::now() < until;) {
        std::smatch found;
        const std::string text = read_file(err);
        if (std::regex_search(text, found, listening)) return std::stoi(found[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// The program of this build under its own X server, with its control port.
struct Running {
    std::string folder;
    Xserver x;
    pid_t app = -1;
    int port = 0;
    std::string err;
};

// Starts the program with `--control 0` (and extra environment entries) and
// waits (30 s at most) for its port; `port` stays 0 when it did not come up.
// With `folder_access` its requests may read and write files in the run's folder.
inline Running start_program(const std::string& program, const std::string& stem, bool folder_access = false,
                             const std::vector<std::string>& extra_env = {}) {
    Running run;
    run.folder = temp_folder(stem);
    if (run.folder.empty()) return run;
    run.x = start_xvfb(run.folder);
    run.err = run.folder + "/err.txt";
    if (run.x.display.empty()) return run;
    std::vector<std::string> env{"DISPLAY=" + run.x.display, "VELMORA_CONFIG_DIR=" + run.folder + "/profile"};
    if (folder_access) {
        env.push_back("VELMORA_AUTOMATION_READ=" + run.folder);
        env.push_back("VELMORA_AUTOMATION_WRITE=" + run.folder);
    }
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    run.app = spawn({program, "--control", "0"}, env, run.err);
    run.port = control_port(run.err, run.app);
    return run;
}

// Asks a process to end (a quit request of the system), killing it after 20 s.
inline void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto stopping = Clock::now();
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() - stopping > std::chrono::seconds(20)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Ends the program, its X server and its folder.
inline void stop_program(Running& run) {
    stop(run.app);
    stop(run.x.pid);
    if (!run.folder.empty()) std::filesystem::remove_all(run.folder);
}

// Waits until the program's error output holds `text`; false after `limit`.
inline bool wait_for_text(const std::string& err, const std::string& text, std::chrono::seconds limit) {
    for (const auto until = Clock::now() + limit; Clock::now() < until;) {
        if (read_file(err).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A process's processor time so far (user and system), in seconds; of one of
// its threads alone when `thread` is given (the process id: its main thread).
inline std::optional<double> cpu_seconds(pid_t pid, std::optional<pid_t> thread = std::nullopt) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) +
                                       (thread ? "/task/" + std::to_string(*thread) : std::string()) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    // After the name: state (3) ... utime (14), stime (15).
    for (int n = 3; n <= 15 && fields >> field; ++n)
        if (n == 14 || n == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The processor time of all of a process's threads so far, in nanoseconds
// (each thread's scheduler statistics); none when it has gone.
inline std::optional<std::uint64_t> cpu_ns(pid_t pid) {
    std::error_code unread;
    std::uint64_t sum = 0;
    bool any = false;
    for (const auto& thread : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", unread)) {
        std::ifstream stats(thread.path() / "schedstat");
        std::uint64_t ns = 0;
        if (stats >> ns) {
            sum += ns;
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return sum;
}

// A process's resident memory, in MB; -1 when it cannot be read.
inline double rss_mb(pid_t pid) {
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return -1;
}

// A process's resident memory once it has stopped falling for a second (background frees, and
// the freed pages the program hands back half a second after its work settles), and no sooner
// than three seconds on (two seconds after edits pause the program lets go of what it keeps only
// for the next edit), at most `limit` later; in MB.
inline double settled_rss_mb(pid_t pid, std::chrono::seconds limit) {
    double last = rss_mb(pid);
    int still = 0;
    const auto started = Clock::now();
    for (const auto until = started + limit; Clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const double now = rss_mb(pid);
        still = now >= last - 0.25 ? still + 1 : 0;
        if (still >= 4 && Clock::now() - started >= std::chrono::seconds(3)) return now;
        last = now;
    }
    return last;
}

// Waits until a process has finished the work it does after a request (its
// canvas pictures drawn on their threads, freed memory given back): less than
// a twentieth of a core over 50 ms, twice in a row; `limit` at most.
inline void wait_until_idle(pid_t pid, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    constexpr auto kWindow = std::chrono::milliseconds(50);
    constexpr std::uint64_t kIdleNs = 2'500'000;
    int quiet = 0;
    auto last = cpu_ns(pid);
    for (const auto until = Clock::now() + limit; last && quiet < 2 && Clock::now() < until;) {
        std::this_thread::sleep_for(kWindow);
        const auto now = cpu_ns(pid);
        if (!now) return;
        quiet = *now - *last < kIdleNs ? quiet + 1 : 0;
        last = now;
    }
}

}  // namespace bench_launch
