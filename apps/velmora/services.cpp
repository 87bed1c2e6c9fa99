#include "apps/velmora/services.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "base/ascii.hpp"
#include "base/atomic_file.hpp"
#include "base/debug_text.hpp"
#include "base/log.hpp"
#include "apps/velmora/joined_threads.hpp"
#include "ui/pickers.hpp"

extern char** environ;

namespace velmora {
namespace {

// How a run of the picker program ended.
struct PickerRun {
    bool started = false;
    int exit_status = -1;
    std::string output;
};

// The pickers shown beside the window: their threads and the programs they
// run. Its end stops the programs still showing and joins the threads.
class PickerRuns {
public:
    PickerRuns() = default;
    PickerRuns(const PickerRuns&) = delete;
    PickerRuns& operator=(const PickerRuns&) = delete;
    ~PickerRuns() {
        {
            std::lock_guard held(lock_);
            ending_ = true;
            for (const pid_t child : children_) ::kill(child, SIGTERM);
        }
        threads.join_all();
    }

    // A child started; it is stopped at once when the runs are ending.
    void started(pid_t child) {
        std::lock_guard held(lock_);
        children_.insert(child);
        if (ending_) ::kill(child, SIGTERM);
    }
    // A child whose output has ended, before it is reaped (its id is not used again before that).
    void ended(pid_t child) {
        std::lock_guard held(lock_);
        children_.erase(child);
    }
    [[nodiscard]] bool ending() {
        std::lock_guard held(lock_);
        return ending_;
    }

    JoinedThreads threads;

private:
    std::mutex lock_;
    std::set<pid_t> children_;
    bool ending_ = false;
};

// Runs a program found on the PATH with an argument list (never a shell),
// standard input from /dev/null, and collects its standard output; `runs`,
// when given, knows the child while it runs.
PickerRun run_picker_program(const std::vector<std::string>& arguments, PickerRuns* runs = nullptr) {
    PickerRun run;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        return run;
    }
    run.started = true;
    if (runs != nullptr) runs->started(pid);
    char chunk[4096];
    while (true) {
        const ssize_t n = ::read(pipe_fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    if (runs != nullptr) runs->ended(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The window's own picker for what was asked.
velmora_ui::InWindowPick in_window_pick(const velmora_ui::PickAsk& ask) {
    return {ask.save, !ask.save && ask.kind == "folder", ask.save ? std::vector<FileFilter>{} : picker_filters(ask.kind),
            ask.suggested};
}

// What a finished run of zenity answers, asked on the UI thread: the chosen
// path, nothing when the user cancelled, else the window's own picker
// (zenity is missing or cannot show its window).
velmora_ui::PickResolve run_answer(const PickerRun& run, std::shared_ptr<velmora_ui::ServiceLink> link,
                                   const velmora_ui::PickAsk& ask) {
    if (run.started && run.exit_status == 0) {
        std::string path = run.output;
        if (path.ends_with('\n')) path.pop_back();
        return [link, path]() -> velmora_ui::PickAnswer {
            if (path.empty()) return {};
            auto usable = velmora_ui::pickers::usable_path(path);
            if (!usable) {
                link->leave_notice(usable.error());
                return {};
            }
            return std::optional(std::move(*usable));
        };
    }
    if (run.started && run.exit_status == 1) return [] { return velmora_ui::PickAnswer(); };  // cancelled
    return [shown = in_window_pick(ask)] { return velmora_ui::PickAnswer(shown); };
}

std::vector<std::string> zenity_arguments(const velmora_ui::PickAsk& ask) {
    if (ask.save) return zenity_save_arguments(ask.suggested);
    return zenity_open_arguments(picker_filters(ask.kind), ask.kind == "folder");
}

const std::vector<std::string> kGraphicsExtensions{"png", "jpg", "jpeg", "gif", "webp", "tif", "tiff",
                                                   "bmp", "psd", "svg", "pdf", "ai",   "eps"};
const std::vector<std::string> kMediaExtensions{"mp4", "m4v", "mov", "webm", "mp3", "m4a", "wav", "ogg"};

}  // namespace

std::vector<FileFilter> picker_filters(std::string_view kind) {
    if (kind == "any" || kind == "folder") return {};
    if (kind == "icc") return {{"ICC profile", {"icc", "icm"}}};
    if (kind == "xml") return {{"XML", {"xml"}}};
    if (kind == "book") return {{"Book", {"vmbook"}}};
    if (kind == "place") {
        std::vector<std::string> all = kGraphicsExtensions;
        for (const char* ext : {"txt", "docx", "rtf", "md", "xlsx", "idml", "velmora"}) all.emplace_back(ext);
        all.insert(all.end(), kMediaExtensions.begin(), kMediaExtensions.end());
        return {{"Graphics and text", all},
                {"Graphics", kGraphicsExtensions},
                {"Text (Word, RTF, plain, Excel)", {"docx", "rtf", "txt", "md", "xlsx"}},
                {"Video and sound", kMediaExtensions}};
    }
    if (kind == "script") return {{"Script", {"vmscript", "txt", "json"}}};
    if (kind == "library") return {{"Object Library", {"vmlib"}}};
    if (kind == "swatches") return {{"Swatch Exchange (ASE)", {"ase"}}};
    if (kind == "dataMerge") return {{"Data source (CSV, TSV, text, Excel)", {"csv", "tsv", "tab", "txt", "xlsx"}}};
    return {{"Ambrel Zavedu or IDML", {"velmora", "idml"}},
            {"Ambrel Zavedu", {"velmora"}},
            {"InDesign Markup (IDML)", {"idml"}}};
}

std::vector<std::string> zenity_open_arguments(const std::vector<FileFilter>& filters, bool folder) {
    std::vector<std::string> arguments{"zenity", "--file-selection"};
    if (folder) arguments.emplace_back("--directory");
    for (const FileFilter& filter : filters) {
        std::string patterns;
        for (const std::string& ext : filter.extensions) patterns += (patterns.empty() ? "*." : " *.") + ext;
        arguments.push_back("--file-filter=" + filter.name + " | " + patterns);
    }
    return arguments;
}

std::vector<std::string> zenity_save_arguments(std::string_view suggested_name) {
    return {"zenity", "--file-selection", "--save", "--confirm-overwrite",
            "--filename=" + std::string(suggested_name)};
}

std::expected<std::string, std::string> read_whole_file(std::string_view path) {
    std::ifstream in{std::string(path), std::ios::binary};
    if (!in) {
        const int error = errno;
        return std::unexpected(fmt::format("{} (os error {})", std::strerror(error), error));
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        const int error = errno;
        return std::unexpected(fmt::format("{} (os error {})", std::strerror(error), error));
    }
    return bytes;
}

velmora_ui::Services services(std::shared_ptr<velmora_ui::ServiceLink> link) {
    velmora_ui::Services record;
    // zenity runs on a thread of its own while the window goes on; the window's own picker, when zenity
    // cannot show its window, opens once the answer is taken on the UI thread and is drawn with the frames.
    auto runs = std::make_shared<PickerRuns>();
    record.pick_later = [link, runs](const velmora_ui::PickAsk& ask,
                                     std::function<void(velmora_ui::PickResolve)> answered) -> bool {
        if (link->driven()) return false;
        PickerRuns* shown = runs.get();  // outlives its threads: its end joins them
        const bool started = runs->threads.start(
            [shown, link, ask, answered] {
                const PickerRun run = run_picker_program(zenity_arguments(ask), shown);
                if (shown->ending()) return;  // stopped with the application: nobody takes the answer
                answered(run_answer(run, link, ask));
            },
            "velmora-picker");
        // No thread to spare for zenity: the window's own picker, which needs none.
        if (!started) answered([shown = in_window_pick(ask)] { return velmora_ui::PickAnswer(shown); });
        return true;
    };
    record.read_file = [](std::string_view path) { return read_whole_file(path); };
    record.write_file = [](std::string_view path, std::string_view bytes) -> std::expected<void, std::string> {
        auto written = base::atomic::write_atomic(std::filesystem::path(std::string(path)), bytes);
        if (!written) return std::unexpected(written.error().text());
        return {};
    };
    record.clipboard_text = []() -> std::optional<std::string> {
        if (SDL_HasClipboardText() != SDL_TRUE) return std::nullopt;
        char* text = SDL_GetClipboardText();
        if (text == nullptr) return std::nullopt;
        std::string copy(text);
        SDL_free(text);
        if (copy.empty()) return std::nullopt;
        return copy;
    };
    record.set_clipboard_text = [](std::string_view text) { (void)SDL_SetClipboardText(std::string(text).c_str()); };
    return record;
}

bool web_address_allowed(std::string_view url) {
    if (!base::ascii::prefix_ignoring_case(url, "http://") && !base::ascii::prefix_ignoring_case(url, "https://")) return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

bool open_web_address(std::string_view url) {
    if (!web_address_allowed(url)) {
        base::log::warn("velmora", "not opening {}: only http and https addresses are opened", base::debug_quoted(url));
        return false;
    }
    const std::string address(url);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(address.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        base::log::warn("velmora", "xdg-open could not be started for {}: {}", address, std::strerror(spawned));
        return false;
    }
    // The child is reaped when it ends; the frame does not wait for the browser.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace velmora
