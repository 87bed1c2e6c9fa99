// The caller's side of the SVG helper: one process per request, fed through a
// socket (so a helper that dies never raises SIGPIPE here), watched for time
// and resident memory, and killed on overrun.
#include "images/svg_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "base/fd.hpp"

extern char** environ;

namespace velmora_images {

namespace {

constexpr std::string_view kHelperName = "velmora-svg-helper";
// Bounds both the noted failure reasons and the sizes kept by svg_size, so that a long run over
// many files does not grow them without end.
constexpr std::size_t kMostBadGraphics = 1024;

// The folder this program run's helpers share: the compiled-in faces,
// written once, and the helpers' temporary files. Its name carries the
// program's process id and start time, so that a later run can tell a folder
// whose program has gone (killed before its exit handlers ran) and remove it.
constexpr std::string_view kHelperFolderPrefix = "velmora-svg-run-";

// An empty path means that no folder could be made. `faces` may be false beside a valid path, when
// writing the faces failed; the helpers then get the folder for temporary files only.
struct HelperFolder {
    std::filesystem::path path;
    bool faces = false;  // the faces were all written there
};
HelperFolder SVG_HELPER_FOLDER;

// Runs at exit and through remove_svg_helper_folder. The path is kept afterwards, so a second call
// just finds nothing to remove.
void svg_remove_helper_folder() {
    std::error_code ignored;
    if (!SVG_HELPER_FOLDER.path.empty()) std::filesystem::remove_all(SVG_HELPER_FOLDER.path, ignored);
}

// The start time of a process in clock ticks since boot (field 22 of its
// stat), which tells it from a later process given the same id.
std::optional<std::uint64_t> process_start_time(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Field 2 is the command name in parentheses and may itself hold spaces or ')', so counting
    // starts after the last one: in "42 (a) b) S 1" the next field read is S, field 3.
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(name_end + 1));
    std::string field;
    // Fields 3 to 21 come before the start time.
    for (int n = 3; n <= 21; ++n) {
        if (!(fields >> field)) return std::nullopt;
    }
    std::uint64_t start = 0;
    if (!(fields >> start)) return std::nullopt;
    return start;
}

// "PID-START-XXXXXX" after the prefix: the program's id and start time.
bool helper_folder_owner(std::string_view name, pid_t& pid, std::uint64_t& start) {
    // For example, "velmora-svg-run-812-90551-Ab3xYz" gives pid 812 and start 90551; what follows
    // the last dash is not looked at. On false `start` may already have been written, so neither
    // output is to be used.
    if (!name.starts_with(kHelperFolderPrefix)) return false;
    name.remove_prefix(kHelperFolderPrefix.size());
    const char* const end = name.data() + name.size();
    int id = 0;
    const auto id_read = std::from_chars(name.data(), end, id);
    // Zero and negative ids are refused because kill() takes them as process groups, not as one
    // process.
    if (id_read.ec != std::errc() || id_read.ptr == end || *id_read.ptr != '-' || id <= 0) return false;
    const auto start_read = std::from_chars(id_read.ptr + 1, end, start);
    if (start_read.ec != std::errc() || start_read.ptr == id_read.ptr + 1 || start_read.ptr == end ||
        *start_read.ptr != '-') {
        return false;
    }
    pid = static_cast<pid_t>(id);
    return true;
}

// The first call makes the folder, and threads arriving meanwhile wait until the faces are
// written. The early returns count as done too, so a failure is not tried again and the path stays
// empty for the rest of the run.
const HelperFolder& helper_folder() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::error_code error;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
        if (error) return;
        (void)remove_stale_svg_folders(temp);
        const std::optional<std::uint64_t> start = process_start_time(::getpid());
        std::string pattern =
            (temp / fmt::format("{}{}-{}-XXXXXX", kHelperFolderPrefix, ::getpid(), start.value_or(0))).string();
        // mkdtemp replaces the X's in place, so the pattern must be writable and holds the real
        // name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) return;  // mode 0700
        SVG_HELPER_FOLDER.path = pattern;
        // Registered before the faces are written, so that a partly filled folder is removed as
        // well.
        std::atexit(svg_remove_helper_folder);
        SVG_HELPER_FOLDER.faces = write_svg_faces(SVG_HELPER_FOLDER.path);
    });
    return SVG_HELPER_FOLDER;
}

// The file type is tested too, since access() also grants X_OK for a folder that may be searched.
bool executable(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// The memory a helper has taken for itself: its resident pages but those it
// shares with the files it maps (the program, its libraries, the fonts). How
// many of those count as its own depends on what else the machine holds in its
// file cache (a second program reading the same fonts maps more of them in at
// each touch), not on what the helper does; a drawing that takes too much
// takes it as memory of its own.
std::uint64_t resident_bytes(pid_t pid) {
    std::ifstream statm(fmt::format("/proc/{}/statm", pid));
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    std::uint64_t shared = 0;
    // These fields count pages. An unreadable file, as when the helper has just gone, gives 0,
    // which the caller takes as within the limit.
    if (!(statm >> size >> resident >> shared)) return 0;
    // The min keeps the unsigned difference from wrapping below zero. With 5,000 resident and
    // 1,200 shared pages of 4,096 bytes the result is 3,800 pages, or 15,564,800 bytes.
    return (resident - std::min(shared, resident)) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Used when the helper left no usable answer, so its wait status is all there is to report. An
// exit status of 3 is what the helper gives when it could not write its whole answer.
std::string exit_reason(int status, std::string_view reader) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGXCPU) return fmt::format("the {} ran out of time", reader);
        return fmt::format("the {} stopped ({})", reader, ::strsignal(sig));
    }
    if (WIFEXITED(status)) return fmt::format("the {} stopped (exit status {})", reader, WEXITSTATUS(status));
    return fmt::format("the {} stopped", reader);
}

// The caller's flag, or the process is ending.
bool svg_cancelled(const SvgBudget& budget) {
    // A null flag means that this caller cannot cancel; the end of the process still counts.
    return (budget.cancel != nullptr && budget.cancel->load()) || base::cancel::ending();
}

// Reaps the helper, killing it first when it has not ended within a moment.
int reap(pid_t pid, bool kill_now) {
    // Without kill_now the helper gets about one second (200 tries of 5 ms) to end by itself,
    // since its output closes just before its exit is complete.
    if (kill_now) ::kill(pid, SIGKILL);
    int status = 0;
    for (int tries = 0; tries < 200; ++tries) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) return status;
        // With an error such as ECHILD there is no status to be had. The 0 reads as a normal exit,
        // so the caller then judges by the answer's text alone.
        if (got < 0 && errno != EINTR) return 0;
        ::usleep(5'000);
    }
    ::kill(pid, SIGKILL);
    // This wait may block, as SIGKILL cannot be caught or ignored; it is still needed so that no
    // zombie stays behind.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

using Answer = HelperAnswer;

// The most answer bytes a request may bring: its head line and `body_cap`.
std::expected<Answer, std::string> run_helper_once(std::string_view request, Bytes bytes, const SvgBudget& budget,
                                                   std::uint64_t body_cap, std::string_view reader) {
    // The order is: start the helper, send the request while watching for the answer, reap, and
    // only then judge the answer together with the exit status. An overrun outweighs whatever was
    // received before it.
    const auto helper = svg_helper_path();
    if (!helper) return std::unexpected(fmt::format("the {}'s helper ({}) was not found", reader, kHelperName));
    int input[2];
    int output[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
        return std::unexpected(fmt::format("the {}'s helper could not be started: {}", reader, std::strerror(errno)));
    }
    base::Fd in_parent(input[0]);
    base::Fd in_child(input[1]);
    // Close-on-exec matters here: a write end inherited by another helper started at the same
    // moment would hold back the end of file that finishes the loop below.
    if (::pipe2(output, O_CLOEXEC) != 0) {
        return std::unexpected(fmt::format("the {}'s helper could not be started: {}", reader, std::strerror(errno)));
    }
    base::Fd out_parent(output[0]);
    base::Fd out_child(output[1]);

    // Rounded up, since the helper takes whole seconds: 1,500 ms gives 2, and 0 still gives 1. The
    // exact deadline is kept by the loop below.
    const std::uint32_t seconds = std::max<std::uint32_t>(1, (budget.milliseconds + 999) / 1000);
    // Zero stands for "no limit given". The number serves twice: as the helper's own address space
    // limit and as the bound on its private memory checked in the loop.
    const std::uint64_t memory = budget.memory != 0 ? budget.memory : kHelperBaseMemory * 2;
    const std::string memory_text = std::to_string(memory);
    const std::string seconds_text = std::to_string(seconds);
    const std::string program = helper->string();
    // The casts only fit posix_spawn's signature. The named strings must stay alive until the call
    // returns, as the array merely points into them.
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("--memory"),
                            const_cast<char*>(memory_text.c_str()), const_cast<char*>("--seconds"),
                            const_cast<char*>(seconds_text.c_str()), nullptr};
    std::vector<std::string> env_text;
    const HelperFolder& folder = helper_folder();
    std::string faces_entry(kSvgFacesVariable);
    faces_entry.push_back('=');
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // Inherited values are dropped so that they cannot stand beside the entries added below,
        // where it would be unclear which one a lookup finds. The '=' is part of the comparison,
        // so a longer name such as TMPDIR_OLD passes through.
        if (!entry.starts_with("TMPDIR=") && !entry.starts_with(faces_entry)) env_text.emplace_back(entry);
    }
    if (!folder.path.empty()) env_text.push_back("TMPDIR=" + folder.path.string());
    // Named only when all the faces were written, since a helper given this variable reads them
    // from there instead of writing its own.
    if (folder.faces) env_text.push_back(faces_entry + folder.path.string());
    std::vector<char*> envp;
    // The pointers are taken only once env_text has stopped growing; a reallocation would move the
    // strings and leave them dangling.
    for (std::string& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the copies without close-on-exec, so the helper keeps these two while the
    // originals close when it starts.
    posix_spawn_file_actions_adddup2(&actions, in_child.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_child.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted here.
    if (spawned != 0) {
        return std::unexpected(fmt::format("the {}'s helper could not be started: {}", reader, std::strerror(spawned)));
    }
    // The helper's ends must be closed on this side: with out_child still open here, the read
    // below would never see end of file.
    in_child.reset();
    out_child.reset();
    ::fcntl(in_parent.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(out_parent.get(), F_SETFL, O_NONBLOCK);

    // The request line and the file form one buffer, so that a single offset keeps track of
    // partial sends.
    std::vector<std::uint8_t> message(request.begin(), request.end());
    message.insert(message.end(), bytes.begin(), bytes.end());
    std::size_t sent = 0;
    std::vector<std::uint8_t> got;
    // The extra 256 bytes leave room for the head line; a "size" request, with a body cap of 0,
    // lives on them alone.
    const std::uint64_t answer_cap = body_cap + 256;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget.milliseconds);
    std::optional<std::string> overrun;
    for (;;) {
        // The helper reads up to the end of its input before it starts work, so the sending side
        // is shut down as soon as everything is out. After the reset the poll slot gets -1, which
        // poll() skips.
        if (sent == message.size() && in_parent) {
            ::shutdown(in_parent.get(), SHUT_WR);
            in_parent.reset();
        }
        pollfd fds[2] = {{out_parent.get(), POLLIN, 0}, {in_parent ? in_parent.get() : -1, POLLOUT, 0}};
        // The 25 ms timeout keeps the cancel, time and memory checks below running while the
        // helper is silent.
        const int ready = ::poll(fds, 2, 25);
        // After EINTR both revents are still the zeros set above, so the pass goes straight on to
        // those checks.
        if (ready < 0 && errno != EINTR) {
            overrun = fmt::format("the {}'s helper could not be read: {}", reader, std::strerror(errno));
            break;
        }
        // Errors and hang-ups lead to send() as well, which then reports the cause through errno.
        if (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) {
            const ssize_t n = ::send(in_parent.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                in_parent.reset();  // the helper stopped reading; its exit says why
                sent = message.size();
            }
        }
        bool ended = false;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            std::uint8_t buffer[65536];
            const ssize_t n = ::read(out_parent.get(), buffer, sizeof buffer);
            if (n == 0) ended = true;
            if (n > 0) {
                // Tested before the insert, so a helper that writes without end cannot grow `got`
                // beyond the cap.
                if (got.size() + static_cast<std::size_t>(n) > answer_cap) {
                    overrun = fmt::format("the {}'s answer is too large", reader);
                    break;
                }
                got.insert(got.end(), buffer, buffer + n);
            }
        }
        // Leaving before the checks means that a finished answer is not thrown away for a deadline
        // passed in the same moment.
        if (ended) break;
        if (svg_cancelled(budget)) {
            overrun = "cancelled";
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            overrun = fmt::format("the {} ran out of time ({} ms)", reader, budget.milliseconds);
            break;
        }
        if (resident_bytes(pid) > memory) {
            // The shift turns bytes into MiB: 2,147,483,648 shows as 2048.
            overrun = fmt::format("the {} ran out of memory ({} MiB)", reader, memory >> 20);
            break;
        }
    }
    // Each path out of the loop comes through here, so the helper is reaped whether it finished or
    // overran; after an overrun it is killed without the grace period.
    const int status = reap(pid, overrun.has_value());
    if (overrun) return std::unexpected(*overrun);

    const auto newline = std::find(got.begin(), got.end(), std::uint8_t{'\n'});
    if (newline == got.end()) return std::unexpected(exit_reason(status, reader));
    std::string head(got.begin(), newline);
    // The helper's own message is preferred to its exit status, which is 0 for an error line sent
    // in full.
    if (head.starts_with("error ")) return std::unexpected(head.substr(6));
    // An "ok" counts only with exit status 0; a helper that died while sending may have left a
    // valid head line before a short body.
    if (!head.starts_with("ok ") || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::unexpected(exit_reason(status, reader));
    }
    // "ok 120 80 38400 0" leaves "120 80 38400 0" as the head, and the body starts right after the
    // newline.
    Answer answer{head.substr(3), std::vector<std::uint8_t>(newline + 1, got.end())};
    return answer;
}

std::expected<Answer, std::string> run_noted(std::string_view request, Bytes bytes, const SvgBudget& budget,
                                             std::uint64_t body_cap) {
    // No page is passed, so a failure is noted under run_helper's default page.
    return run_helper(request, bytes, budget, body_cap, "SVG reader");
}

// "W H LENGTH PARTIAL" of an answer; false when it does not read so or the
// body is not LENGTH bytes.
bool answer_fields(const Answer& answer, double& width, double& height, bool& partial) {
    std::istringstream in(answer.head);
    std::uint64_t length = 0;
    int partial_flag = 0;
    if (!(in >> width >> height >> length >> partial_flag)) return false;
    partial = partial_flag != 0;
    // A "size" answer passes with LENGTH 0 and an empty body. Sizes must be finite and above zero,
    // which callers rely on when they convert them. On false the outputs may be partly filled.
    return length == answer.body.size() && std::isfinite(width) && std::isfinite(height) && width > 0.0 &&
           height > 0.0;
}

// Keyed by content, not address, so the same file loaded twice finds the same entry. std::hash
// promises equal results only within one run, so the key must not be stored for a later one.
std::uint64_t graphic_key(Bytes bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return std::hash<std::string_view>()(text) ^ (std::uint64_t{bytes.size()} * 0x9E3779B97F4A7C15ull);
}

// A page of a file: the pages of one PDF file fail each on its own.
std::uint64_t page_key(Bytes bytes, std::uint32_t page) {
    // Page 0 contributes nothing, so its key equals graphic_key's; other pages of the same file
    // get keys of their own.
    return graphic_key(bytes) ^ (std::uint64_t{page} * 0xC2B2AE3D27D4EB4Full);
}

// Shared by all threads that ask for graphics: `reasons`, keyed by page_key, is touched only with
// the mutex held.
struct BadGraphics {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, std::string> reasons;
};

BadGraphics& bad_graphics() {
    static BadGraphics bad;
    return bad;
}

}  // namespace

// A folder goes when its program's id is no longer in use, or is in use by a process with another
// start time. Returns how many folders were removed completely.
std::size_t remove_stale_svg_folders(const std::filesystem::path& temp) {
    std::size_t removed = 0;
    std::error_code error;
    std::filesystem::directory_iterator entries(temp, error);
    if (error) return 0;
    for (const std::filesystem::directory_entry& entry : entries) {
        pid_t pid = 0;
        std::uint64_t start = 0;
        if (!helper_folder_owner(entry.path().filename().string(), pid, start)) continue;
        // lstat looks at the entry itself, so a symbolic link with a fitting name fails the folder
        // test instead of leading elsewhere.
        struct stat info {};
        // Only real folders of this user; never one of a program that still runs.
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
        // Signal 0 only tests for the process. EPERM would mean that it exists under another user,
        // so ESRCH alone counts as gone.
        const bool gone = ::kill(pid, 0) != 0 && errno == ESRCH;
        const std::optional<std::uint64_t> now = gone ? std::nullopt : process_start_time(pid);
        // An unreadable start time keeps the folder. If it names 812 with start 90551 and process
        // 812 now reports 140002, the id was reused and the folder goes.
        if (!gone && (!now || *now == start)) continue;
        std::error_code ignored;
        // A count of 0 without an error means that something else removed it first, so it is not
        // counted.
        if (std::filesystem::remove_all(entry.path(), ignored) > 0 && !ignored) ++removed;
    }
    return removed;
}

// Makes the folder when no helper has needed it yet; the result is empty when that failed.
std::filesystem::path svg_helper_folder() { return helper_folder().path; }

// The folder is not made a second time in the same run, so this belongs after the last helper has
// finished.
void remove_svg_helper_folder() { svg_remove_helper_folder(); }

std::optional<std::filesystem::path> svg_helper_path() {
    // A set variable is final: when it names nothing executable, the search below is not tried. An
    // empty value counts as unset.
    if (const char* env = std::getenv("VELMORA_SVG_HELPER"); env != nullptr && *env != '\0') {
        if (executable(env)) return std::filesystem::path(env);
        return std::nullopt;
    }
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    // For a program at /opt/app/lib/prog this tries /opt/app/lib first and /opt/app/bin second.
    for (const std::filesystem::path& candidate :
         {self.parent_path() / kHelperName, self.parent_path().parent_path() / "bin" / kHelperName}) {
        if (executable(candidate)) return candidate;
    }
    return std::nullopt;
}

std::expected<SvgSize, std::string> svg_size(Bytes bytes, const SvgBudget& budget) {
    // Placing asks for the size several times over: the answers are kept by content.
    static std::mutex sizes_mutex;
    static std::unordered_map<std::uint64_t, SvgSize> sizes;
    const std::uint64_t key = graphic_key(bytes);
    {
        // The lock is released before the helper runs, so one slow file does not hold up the
        // others. Two threads may then measure the same file, and the later result simply replaces
        // the earlier.
        std::lock_guard lock(sizes_mutex);
        if (const auto found = sizes.find(key); found != sizes.end()) return found->second;
    }
    auto answer = run_noted("size\n", bytes, budget, 0);
    if (!answer) return std::unexpected(answer.error());
    double width = 0.0;
    double height = 0.0;
    bool partial = false;
    if (!answer_fields(*answer, width, height, partial)) return std::unexpected("the SVG reader's answer is damaged");
    const SvgSize size{static_cast<float>(width), static_cast<float>(height)};
    std::lock_guard lock(sizes_mutex);
    // Emptied as a whole, since a lost entry costs no more than another helper run.
    if (sizes.size() >= kMostBadGraphics) sizes.clear();
    sizes.insert_or_assign(key, size);
    return size;
}

std::expected<PremultipliedImage, std::string> render_svg(Bytes bytes, std::uint32_t largest_side, SvgBudget budget) {
    if (largest_side == 0) return std::unexpected("no pixels asked for");
    // The pixels, their copy on the way out and the library's own surfaces.
    const std::uint64_t pixels = std::uint64_t{largest_side} * largest_side * 4;
    // The square of the longer side bounds the area whatever the shape. A side of 1,000 gives
    // 4,000,000 bytes of pixels, and so 16,000,000 on top of the base memory.
    if (budget.memory == 0) budget.memory = kHelperBaseMemory + pixels * 4;
    auto answer = run_noted(fmt::format("raster {}\n", largest_side), bytes, budget, pixels);
    if (!answer) return std::unexpected(answer.error());
    double width = 0.0;
    double height = 0.0;
    bool partial = false;
    // The sizes must be whole and within the side asked for before they are cast and trusted as
    // dimensions: 640 by 480 needs exactly 1,228,800 bytes.
    if (!answer_fields(*answer, width, height, partial) || width > largest_side || height > largest_side ||
        width != std::floor(width) || height != std::floor(height) ||
        answer->body.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return std::unexpected("the SVG reader's answer is damaged");
    }
    return PremultipliedImage{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                              std::move(answer->body)};
}

std::expected<SvgPdfDrawing, std::string> svg_pdf(Bytes bytes, SvgBudget budget) {
    if (budget.memory == 0) budget.memory = kHelperBaseMemory * 4;
    // The length of a PDF cannot be told beforehand, so the memory budget also serves as the cap
    // on its bytes.
    auto answer = run_noted("pdf\n", bytes, budget, budget.memory);
    if (!answer) return std::unexpected(answer.error());
    SvgPdfDrawing drawing;
    double width = 0.0;
    double height = 0.0;
    if (!answer_fields(*answer, width, height, drawing.partial) || answer->body.empty()) {
        return std::unexpected("the SVG reader's answer is damaged");
    }
    drawing.width = static_cast<float>(width);
    drawing.height = static_cast<float>(height);
    drawing.pdf = std::move(answer->body);
    return drawing;
}

std::expected<HelperAnswer, std::string> run_helper(std::string_view request, Bytes bytes, const SvgBudget& budget,
                                                   std::uint64_t body_cap, std::string_view reader, std::uint32_t page) {
    auto answer = run_helper_once(request, bytes, budget, body_cap, reader);
    // A cancelled run says nothing about the file and is not noted. A success leaves an earlier
    // note in place; only forget_bad_graphic removes it on purpose.
    if (!answer && !svg_cancelled(budget)) note_bad_graphic(bytes, answer.error(), page);
    return answer;
}

void note_bad_graphic(Bytes bytes, std::string reason, std::uint32_t page) {
    BadGraphics& bad = bad_graphics();
    std::lock_guard lock(bad.mutex);
    // Drops whichever entry the map lists first, which need not be the oldest.
    if (bad.reasons.size() >= kMostBadGraphics) bad.reasons.erase(bad.reasons.begin());
    bad.reasons.insert_or_assign(page_key(bytes, page), std::move(reason));
}

void forget_bad_graphic(Bytes bytes, std::uint32_t page) {
    BadGraphics& bad = bad_graphics();
    std::lock_guard lock(bad.mutex);
    bad.reasons.erase(page_key(bytes, page));
}

std::optional<std::string> bad_graphic(Bytes bytes, std::uint32_t page) {
    BadGraphics& bad = bad_graphics();
    std::lock_guard lock(bad.mutex);
    const auto found = bad.reasons.find(page_key(bytes, page));
    if (found == bad.reasons.end()) return std::nullopt;
    // Copied while the lock is held, since another thread may replace or erase the entry right
    // after.
    return found->second;
}

}  // namespace velmora_images
