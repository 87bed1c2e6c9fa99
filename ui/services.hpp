// The platform services the shell hands to the application object: file
// pickers, reading and writing files, and the system clipboard's text. Each
// is a callable owned by the record, called on the UI thread; an empty one
// is a service this platform does not offer.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora_ui {

struct ImportRequest;
struct ImportQueue;

// What a picker is asked for: a file to open of a kind ("place", "icc",
// "folder", ...), or a path to save under with a suggested name.
struct PickAsk {
    bool save = false;
    std::string kind;
    std::string suggested;
};
// A row of an open picker's file types: its name and the extensions it lists.
struct PickFilter {
    std::string name;
    std::vector<std::string> extensions;
    friend bool operator==(const PickFilter&, const PickFilter&) = default;
};
// The window's own picker, for a platform that has none to show: an open
// picker with its file types (of a folder with `folder`), or a save picker
// with the suggested name.
struct InWindowPick {
    bool save = false;
    bool folder = false;
    std::vector<PickFilter> filters;
    std::string suggested;
};
// What a picker that answered later answers: the chosen path, nothing when
// cancelled, or the window's own picker to show in its place (a path, or
// nothing, and a picker convert to it).
struct PickAnswer {
    PickAnswer(std::optional<std::string> chosen = std::nullopt) : path(std::move(chosen)) {}
    PickAnswer(InWindowPick shown) : in_window(std::move(shown)) {}
    std::optional<std::string> path;
    std::optional<InWindowPick> in_window;
};
// The platform's answer, called on the UI thread.
using PickResolve = std::function<PickAnswer()>;

struct Services {
    // The chosen file's path for a kind of file ("place", "icc", ...), or nothing when cancelled.
    std::function<std::optional<std::string>(std::string_view kind)> pick_file;
    // The chosen path to save under, the suggested name preset; nothing when cancelled.
    std::function<std::optional<std::string>(std::string_view suggested_name)> pick_save_path;
    // The file's bytes, or the system's message.
    std::function<std::expected<std::string, std::string>(std::string_view path)> read_file;
    // Replaces the file crash-safely; nothing or the error's message.
    std::function<std::expected<void, std::string>(std::string_view path, std::string_view bytes)> write_file;
    // Hands a file to the platform as a download (a file name and its bytes); the desktop has none.
    std::function<void(std::string_view name, std::string_view bytes)> download;
    // The text on the system clipboard, or nothing.
    std::function<std::optional<std::string>()> clipboard_text;
    // Puts text on the system clipboard.
    std::function<void(std::string_view text)> set_clipboard_text;
    // A picker that answers later: the chosen file arrives in `imports`.
    std::function<void(const ImportRequest& request)> pick_file_async;
    std::shared_ptr<ImportQueue> imports;
    // A picker shown beside the window: `answered` is called once, from any
    // thread, when the user has chosen or cancelled. False when none is shown
    // (nothing is answered then).
    std::function<bool(const PickAsk& ask, std::function<void(PickResolve)> answered)> pick_later;
};

// What the application and its services share: whether a control request is
// being served or control input is being delivered (a picker then answers
// nothing at once: nobody is there to answer it), and the notice a service
// leaves for the status bar.
class ServiceLink {
public:
    std::atomic<bool> serving_control{false};
    std::atomic<bool> control_input{false};

    [[nodiscard]] bool driven() const { return serving_control.load() || control_input.load(); }
    // Whether a control request was ever served: a script drives the window, and its notices stay until the
    // next action (what a script reads does not depend on how fast it reads).
    std::atomic<bool> scripted{false};

    void leave_notice(std::string text) {
        std::lock_guard guard(lock_);
        notice_ = std::move(text);
    }
    std::optional<std::string> take_notice() {
        std::lock_guard guard(lock_);
        return std::exchange(notice_, std::nullopt);
    }

    // A spooler submission that a control request hands over, when the
    // interface takes them (`takes_submissions`): it runs on a worker and the
    // request is answered when the spooler has answered.
    using Submission = std::function<std::expected<void, std::string>()>;
    std::atomic<bool> takes_submissions{false};
    void hand_over(Submission submission) {
        std::lock_guard guard(lock_);
        submission_ = std::move(submission);
    }
    std::optional<Submission> take_submission() {
        std::lock_guard guard(lock_);
        return std::exchange(submission_, std::nullopt);
    }

private:
    std::mutex lock_;
    std::optional<std::string> notice_;
    std::optional<Submission> submission_;
};

}  // namespace velmora_ui
