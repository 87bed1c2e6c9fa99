/*
 * Runs `lp` and `lpstat` as child processes and turns what they print into job messages and
 * printer lists. A submission starts the child, feeds its input from a second thread while the
 * calling thread drains both outputs, then waits for the child and joins the writer. Listing
 * printers uses the same start, drain and wait steps without input, and hands the text to parsers
 * that start no process. Each started child must be reaped once, by print_wait or by print_kill.
 * Only the results of the writer thread are shared between threads, and they are read after the
 * join.
 */
#include "tovel-libs/print/print.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "base/fd.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"

extern char** environ;

namespace tovel_print {

namespace {

// The most bytes of a child's standard output or error kept; the rest is
// read and dropped so the child never blocks on a full pipe.
constexpr std::size_t kPrintOutputCap = 4 * 1024 * 1024;

std::string print_errno_text(int code) { return std::strerror(code); }

// This process's side of a started child: the pipe ends kept here and the process id, which stays
// -1 until the spawn has succeeded.
struct PrintChild {
    pid_t pid = -1;
    base::Fd input;  // none when the child reads /dev/null
    base::Fd output;
    base::Fd error;
};

struct PrintPipe {
    base::Fd read;
    base::Fd write;
};

// O_CLOEXEC keeps the ends out of programs that other threads start meanwhile. A stray copy of a
// write end would hold back the end of file that the reader waits for.
std::expected<PrintPipe, int> print_pipe() {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) return std::unexpected(errno);
    return PrintPipe{base::Fd(fds[0]), base::Fd(fds[1])};
}

// The inherited environment with `extra` set (replacing inherited values).
std::vector<std::string> print_environment(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // An entry without '=' is taken whole as its key, because find then answers npos.
        const std::string_view key = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& kv) { return kv.first == key; });
        if (!replaced) out.emplace_back(entry);
    }
    // Inherited entries with these keys were left out above, so the child does not see an old
    // value beside the new one.
    for (const auto& [key, value] : extra) out.push_back(key + "=" + value);
    return out;
}

// Starts the command with its standard output and error on pipes and its
// input on a pipe (`with_input`) or /dev/null. The child gets those three
// descriptors only, default signal dispositions and an empty signal mask.
std::expected<PrintChild, int> print_start(const Command& command, bool with_input) {
    auto in = print_pipe();
    auto out = print_pipe();
    auto err = print_pipe();
    // Pipes that did open are released by their owners when one of the others failed.
    if (!in) return std::unexpected(in.error());
    if (!out) return std::unexpected(out.error());
    if (!err) return std::unexpected(err.error());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (with_input) {
        // The copy made by dup2 does not carry close-on-exec, so it survives into the program
        // while the original end does not.
        posix_spawn_file_actions_adddup2(&actions, in->read.get(), STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err->write.get(), STDERR_FILENO);
    // File actions run in the order they were added. This one must come last: earlier, it would
    // close the pipe ends before they are copied to 0, 1 and 2.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    // Signals that this process ignores would stay ignored across exec, so they are set back to
    // their defaults.
    posix_spawnattr_setsigdefault(&attr, &all);
    // A group of its own, so that stopping it stops what it started too.
    posix_spawnattr_setpgroup(&attr, 0);
    // The mask, the default set and the group above take effect only through these flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> env_text = command.env.empty() ? std::vector<std::string>{}
                                                            : print_environment(command.env);
    std::vector<char*> envp;
    // The pointers are taken once the vector is complete, as growth could move the strings.
    // env_text must stay alive until the spawn, and argv_text below likewise.
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_text;
    argv_text.push_back(command.program);
    argv_text.insert(argv_text.end(), command.args.begin(), command.args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp returns the error number instead of setting errno. It looks the program up on
    // this process's PATH, not on one given in command.env.
    const int spawned = ::posix_spawnp(&pid, command.program.c_str(), &actions, &attr, argv.data(),
                                       command.env.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) return std::unexpected(spawned);

    PrintChild child;
    child.pid = pid;
    // Just the parent's ends move out. The child's ends close with the local pipes on return, and
    // without that the outputs would never reach their end here.
    if (with_input) child.input = std::move(in->write);
    child.output = std::move(out->read);
    child.error = std::move(err->read);
    return child;
}

// How reading a child's output ended.
enum class Drained : std::uint8_t { all, late, stopped };

// While waiting on a child, how often a request to stop is looked at.
constexpr std::int64_t kStopLookMs = 40;

// Reads both descriptors to their ends, until the deadline, or (`stoppable`)
// until this thread is asked to stop (base::cancel).
Drained print_drain(base::Fd& output, base::Fd& error, std::string& out_text, std::string& err_text,
                    std::optional<std::chrono::steady_clock::time_point> deadline, bool stoppable = true) {
    std::array<char, 65536> buffer{};
    // An output ends when its last holder closes it, so a process started by the child that keeps
    // the pipe open also keeps this loop going.
    while (output.valid() || error.valid()) {
        if (stoppable && base::cancel::ending()) return Drained::stopped;
        // poll passes over entries with a negative descriptor, so one stream can end before the
        // other.
        std::array<pollfd, 2> fds{{{output.get(), POLLIN, 0}, {error.get(), POLLIN, 0}}};
        int timeout = static_cast<int>(kStopLookMs);
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline -
                                                                                    std::chrono::steady_clock::now());
            // The cast drops fractions, so less than one whole millisecond left already counts as
            // late.
            if (left.count() <= 0) return Drained::late;
            // With 500 ms left the wait is 40 ms, with 15 ms left it is 15 ms; neither a stop
            // request nor the deadline is overslept by much.
            timeout = static_cast<int>(std::min<std::int64_t>(left.count(), kStopLookMs));
        }
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            // A poll that fails for another reason is reported as late, so that the callers kill
            // the child rather than wait for it.
            return Drained::late;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // A hang-up or an error also sets revents without POLLIN, and the read below then
            // finds the remaining data or the end.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            base::Fd& fd = i == 0 ? output : error;
            std::string& text = i == 0 ? out_text : err_text;
            const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            // A read error closes the stream just as its end does; what was read so far is kept.
            if (got <= 0) {
                fd.reset();
                continue;
            }
            // With 4,194,300 bytes kept and 100 read, the room is 4 and 96 are dropped. Once the
            // cap is reached the room is 0, but reading goes on.
            const std::size_t room = kPrintOutputCap - std::min(kPrintOutputCap, text.size());
            text.append(buffer.data(), std::min(room, static_cast<std::size_t>(got)));
        }
    }
    return Drained::all;
}

// Waits for the child; the raw status or the errno of waitpid.
std::expected<int, int> print_wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(errno);
    }
    return status;
}

// The child leads its own group, so the negative id reaches the processes it started as well.
// SIGKILL cannot be caught, which keeps the wait short, and the wait removes the zombie. If a
// writer thread has taken over the input, `input` is already empty here.
void print_kill(PrintChild& child) {
    ::kill(-child.pid, SIGKILL);
    ::kill(child.pid, SIGKILL);
    (void)print_wait(child.pid);
    child.input.reset();
    child.output.reset();
    child.error.reset();
}

// Runs a command without input and answers its standard output; none when
// it cannot be started or does not finish within `limit`.
std::optional<std::string> print_output_of(const Command& command, std::chrono::milliseconds limit) {
    auto child = print_start(command, false);
    if (!child) return std::nullopt;
    std::string out;
    std::string err;
    // Being late and being asked to stop both end the child, and its partial output is dropped.
    if (print_drain(child->output, child->error, out, err, std::chrono::steady_clock::now() + limit) != Drained::all) {
        print_kill(*child);
        return std::nullopt;
    }
    // Only a failing waitpid gives none. The exit status is not looked at, so text printed before
    // a non-zero exit is still answered.
    if (!print_wait(child->pid)) return std::nullopt;
    return base::utf8::lossy(out);
}

// Writes every byte to `fd`, then closes it. SIGPIPE stays blocked on this
// thread, so a reader that has gone makes the write fail with EPIPE instead
// of ending the program; the pending signal is taken away again.
std::optional<std::string> print_feed(base::Fd fd, std::span<const std::uint8_t> bytes) {
    // With no bytes to write the loop below is skipped, and closing the pipe gives the child an
    // empty input.
    if (!fd.valid()) return "no pipe to the spooler";
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    // The mask belongs to this thread and is not put back, so this function is meant for a thread
    // that ends afterwards, as the writer in submit_via does.
    pthread_sigmask(SIG_BLOCK, &pipe_set, nullptr);
    std::optional<std::string> failure;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            // errno is saved first, because sigtimedwait overwrites it.
            const int code = errno;
            if (code == EPIPE) {
                const timespec zero{0, 0};
                // The zero timeout makes this a poll: it takes a pending SIGPIPE and returns -1 as
                // soon as none is left.
                while (::sigtimedwait(&pipe_set, nullptr, &zero) == SIGPIPE) {
                }
            }
            failure = print_errno_text(code);
            break;
        }
        if (wrote == 0) {
            failure = "failed to write whole buffer";
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Closing is what tells the child that the document is complete. An earlier write failure is
    // kept over one from closing.
    if (fd.close() != 0 && !failure && errno != EINTR) failure = print_errno_text(errno);
    return failure;
}

// Accepts 1 to 64 visible ASCII characters. Leaving out '=' means that a joined "key=value" can be
// split in one way only.
bool print_option_text_ok(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 33 && u <= 126 && c != '"' && c != '/' && c != ':' && c != '=';
    });
}

bool print_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The lines of a text, split at line feeds, a carriage return before one removed.
std::vector<std::string_view> print_lines(std::string_view text) {
    // "a\r\nb\n" gives "a" and "b": a final line feed adds no empty line, while an empty line in
    // the middle is kept. The views point into `text`, which must outlive them.
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace

// Each value is an element of its own, so spaces, quotes or line breaks in a title need no
// quoting.
std::vector<std::string> lp_args(const Job& job) {
    std::vector<std::string> args;
    if (job.destination) {
        args.emplace_back("-d");
        args.push_back(*job.destination);
    }
    args.emplace_back("-n");
    args.push_back(std::to_string(std::clamp<std::uint32_t>(job.copies, 1, 999)));
    args.emplace_back("-t");
    args.push_back(job.title);
    args.emplace_back("-o");
    args.emplace_back(job.collate ? "collate=true" : "collate=false");
    if (job.sides) {
        args.emplace_back("-o");
        switch (*job.sides) {
            case Sides::OneSided: args.emplace_back("sides=one-sided"); break;
            case Sides::TwoSidedLongEdge: args.emplace_back("sides=two-sided-long-edge"); break;
            case Sides::TwoSidedShortEdge: args.emplace_back("sides=two-sided-short-edge"); break;
        }
    }
    if (job.monochrome) {
        args.emplace_back("-o");
        args.emplace_back("print-color-mode=monochrome");
    }
    args.emplace_back("-o");
    args.emplace_back(job.fit_to_page ? "print-scaling=auto-fit" : "fit-to-page=false");
    static constexpr std::array<std::string_view, 6> kReserved{"Duplex",    "Collate",       "PageSize",
                                                               "PageRegion", "ImageableArea", "PaperDimension"};
    for (const auto& [key, value] : job.extra_options) {
        // A pair that does not pass is left out on its own; the job and its other options go on.
        if (!print_option_text_ok(key) || !print_option_text_ok(value)) continue;
        // The names are compared exactly, upper and lower case included.
        if (std::find(kReserved.begin(), kReserved.end(), key) != kReserved.end()) continue;
        args.emplace_back("-o");
        args.push_back(key + "=" + value);
    }
    return args;
}

std::expected<std::string, Error> submit(std::span<const std::uint8_t> bytes, const Job& job) {
    // The empty environment list makes print_start hand on the inherited environment unchanged.
    return submit_via(Command{"lp", lp_args(job), {}}, bytes);
}

std::expected<std::string, Error> submit_via(const Command& command, std::span<const std::uint8_t> bytes,
                                             std::chrono::milliseconds limit) {
    auto child = print_start(command, true);
    if (!child) return std::unexpected(Error{fmt::format("the print spooler is not available: {}", print_errno_text(child.error()))});

    // The writer thread sets these two without a lock. They may be read only after the join, which
    // orders its writes before the reads.
    std::optional<std::string> write_failure;
    bool writer_broke = false;
    std::string out;
    std::string err;
    std::expected<int, int> status = 0;
    {
        std::thread writer;
        try {
            // The thread takes over the input end and closes it itself. `bytes` is a view of the
            // caller's buffer, so a path that has started the writer must join it before
            // returning.
            writer = std::thread([&write_failure, &writer_broke, fd = std::move(child->input), bytes]() mutable {
                try {
                    base::log::set_thread_name("print job");
                    write_failure = print_feed(std::move(fd), bytes);
                } catch (...) {
                    // An exception that left the thread function would end the whole program, so
                    // it becomes a flag.
                    writer_broke = true;
                }
            });
        } catch (const std::exception& e) {
            // No thread exists here, so there is nothing to join, but the child is already running
            // and has to be ended and reaped.
            print_kill(*child);
            return std::unexpected(Error{fmt::format("the print job could not be sent to the spooler: {}", e.what())});
        }
        // Fixed once, so that the second drain below gets the time that remains and not a fresh
        // limit.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        Drained drained = print_drain(child->output, child->error, out, err, deadline);
        // The whole text so far is searched, so the words are found even when they arrived in two
        // reads.
        if (drained == Drained::stopped && out.find("request id") != std::string::npos) {
            // The spooler has named the job: it has it, and it is left to finish.
            drained = print_drain(child->output, child->error, out, err, deadline, false);
        }
        if (drained == Drained::stopped) {
            // Asked to stop before the spooler took the job: the spooler's
            // process (and what it started) ends, and the job with it.
            print_kill(*child);
            // The kill must come before the join. A writer blocked on a full pipe is freed only
            // when the reading end is gone; joining first could wait for a child that never reads.
            writer.join();
            return std::unexpected(Error{std::string(kNothingSent)});
        }
        if (drained == Drained::late) {
            // A spooler that hangs is stopped; the writer's pipe breaks with it.
            print_kill(*child);
            writer.join();
            return std::unexpected(Error{fmt::format("the print spooler did not take the job within {} ms; it was stopped",
                                                     limit.count())});
        }
        // A child that exits without reading all its input closes the reading end, so a blocked
        // writer fails with EPIPE and the join returns.
        status = print_wait(child->pid);
        writer.join();
    }
    if (!status) return std::unexpected(Error{fmt::format("the print spooler is not available: {}", print_errno_text(status.error()))});
    // Write failures count only after a clean exit. If `lp` refuses a job and exits with 1, the
    // broken pipe is a mere consequence, and its own error text below says more.
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
        if (writer_broke) return std::unexpected(Error{"the print job could not be sent to the spooler"});
        if (write_failure) {
            return std::unexpected(Error{fmt::format("the print job could not be sent to the spooler: {}", *write_failure)});
        }
        return job_message({reinterpret_cast<const std::uint8_t*>(out.data()), out.size()});
    }
    // The string is copied within the one statement, while the temporary that the trimming works
    // on still exists. A child ended by a signal comes here too.
    std::string message(base::utf8::trim_white_space(base::utf8::lossy(err)));
    if (message.empty()) message = "the print job was refused";
    return std::unexpected(Error{std::move(message)});
}

std::string job_message(std::span<const std::uint8_t> output) {
    // `message` is a view into `text`, so the converted text needs a name that outlives it.
    const std::string text = base::utf8::lossy({reinterpret_cast<const char*>(output.data()), output.size()});
    std::string_view message = base::utf8::trim_white_space(text);
    constexpr std::string_view kNoFiles = "(0 file(s))";
    // The suffix is 11 characters long, so a text that is nothing but the suffix is cut to an
    // empty message.
    if (message.size() > 10 && message.ends_with(kNoFiles)) {
        message.remove_suffix(kNoFiles.size());
        message = base::utf8::trim_white_space(message);
    }
    return std::string(message);
}

// The limit holds for each of the two calls, so with the default of 10 s this can take about 20 s.
// If the first call fails the second is not made; if the second fails the first list still stands.
std::vector<Printer> printers(std::chrono::milliseconds limit) {
    const auto listed = print_output_of(lpstat_with({"-p", "-d"}), limit);
    if (!listed) return {};
    const auto extra = print_output_of(lpstat_with({"-e"}), limit);
    return printers_parsed(*listed, extra ? std::optional<std::string_view>(*extra) : std::nullopt);
}

std::optional<std::string> parse_lpstat(std::string_view line) {
    constexpr std::string_view kPrinter = "printer ";
    if (!line.starts_with(kPrinter)) return std::nullopt;
    // The prefix includes its blank, so "printers are fine" does not match. "printer Lobby
    // disabled" gives "Lobby", and a line with only blanks after the prefix gives none.
    line.remove_prefix(kPrinter.size());
    std::size_t start = 0;
    while (start < line.size() && print_blank(line[start])) ++start;
    std::size_t end = start;
    while (end < line.size() && !print_blank(line[end])) ++end;
    if (end == start) return std::nullopt;
    return std::string(line.substr(start, end - start));
}

std::optional<std::string> default_destination(std::string_view text) {
    constexpr std::string_view kDefault = "system default destination:";
    for (const std::string_view line : print_lines(text)) {
        // The first matching line wins. With nothing after the colon the answer is an empty
        // string, not none; it marks no printer as the default, because listed names are never
        // empty.
        if (line.starts_with(kDefault)) return std::string(base::utf8::trim_white_space(line.substr(kDefault.size())));
    }
    return std::nullopt;
}

std::vector<Printer> printers_parsed(std::string_view text, std::optional<std::string_view> extra) {
    const std::optional<std::string> fallback = default_destination(text);
    std::vector<Printer> out;
    for (const std::string_view line : print_lines(text)) {
        if (auto name = parse_lpstat(line)) {
            // Compared before the name is moved from on the next line.
            const bool is_default = fallback && *name == *fallback;
            out.push_back(Printer{std::move(*name), is_default});
        }
    }
    if (extra) {
        for (const std::string_view line : print_lines(*extra)) {
            const std::string_view name = base::utf8::trim_white_space(line);
            if (name.empty()) continue;
            // The comparison covers names added by this loop too, so a repeated line in `extra`
            // adds one entry. An instance such as "Office_Laser/duplex" differs from
            // "Office_Laser" and is kept.
            if (std::any_of(out.begin(), out.end(), [&](const Printer& p) { return p.name == name; })) continue;
            out.push_back(Printer{std::string(name), fallback && name == *fallback});
        }
    }
    return out;
}

Command lpstat_with(std::vector<std::string> args) {
    // The parsers look for fixed English words, so a translated listing would yield no printers.
    // LC_ALL has precedence over the other locale variables.
    return Command{"lpstat", std::move(args), {{"LC_ALL", "C"}, {"LANG", "C"}, {"SOFTWARE", "Tovel"}}};
}

}  // namespace tovel_print
