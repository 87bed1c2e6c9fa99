// Shared by the shell's tests: environment variables set for one test, a
// temporary profile folder, a session over a few stand-in commands and a
// frame that the tests drive by hand.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/json/parse.hpp"
#include "engine/command.hpp"
#include "engine/session.hpp"
#include "ui-kit/frame.hpp"

namespace shell_test {

// Sets (or, with null, removes) a variable for its lifetime.
class ScopedEnv {
public:
    // The old value is copied because setenv may change the text that getenv points to. Without a
    // value in old_ the variable was not set, and the destructor removes it again; a variable set
    // to "" is put back as "".
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Owns a new folder under /tmp and removes it with all its content at the end. path() is empty if
// the folder could not be made.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes the final name over the six X, so it needs a writable array.
        char pattern[] = "/tmp/velmora-shell-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        // With an error_code remove_all reports a failure instead of throwing; an exception
        // leaving a destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Whether `condition` came true within `deadline` (checked every 10 ms).
template <class Condition>
bool wait_until(Condition condition, std::chrono::milliseconds deadline) {
    // The condition is checked before the clock, so it runs at least once even with a deadline of
    // zero, and again after the last sleep.
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A file that is missing or cannot be opened reads as an empty string, so a test that needs the
// difference must check for the file itself.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates missing parent folders and replaces an existing file. The temporary stream closes at the
// end of its statement, so the text can be read back on return.
inline void write_text(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Text that does not parse marks the test as failed, yet the caller gets a default value and goes
// on. ASSERT_TRUE would not compile here, as it returns nothing.
inline base::json::Value parse_or_null(std::string_view text) {
    auto value = base::json::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? std::move(*value) : base::json::Value();
}

// What the stand-in commands answer and saw.
struct CommandScript {
    std::string recovery_answer = "{}";
    std::optional<std::string> recovery_save_error;
    int recovery_saves = 0;
    std::vector<std::string> opened;
};

inline CommandScript& script() {
    static CommandScript state;
    return state;
}

inline velmora_engine::cmd::Result recovery_open_command(velmora_engine::Session&, const base::json::Value&) {
    return parse_or_null(script().recovery_answer);
}

inline velmora_engine::cmd::Result recovery_save_command(velmora_engine::Session&, const base::json::Value&) {
    // Counted before the error is looked at, so failed saves are included.
    ++script().recovery_saves;
    if (script().recovery_save_error)
        return std::unexpected(velmora_engine::EngineError::doc(*script().recovery_save_error));
    return base::json::Value();
}

// Opens a document for any path that does not start with "missing".
inline velmora_engine::cmd::Result open_command(velmora_engine::Session& s, const base::json::Value& params) {
    const std::string path = params.as_object().find("path")->as_string();
    if (path.starts_with("missing"))
        return std::unexpected(velmora_engine::EngineError::doc(path + ": No such file or directory"));
    // Reached only by paths that passed the check: "missing.velmora" leaves the list as it was.
    script().opened.push_back(path);
    auto doc = velmora_engine::Document::make(velmora_doc::build::NewDocument{});
    if (!doc) return std::unexpected(velmora_engine::EngineError::doc(doc.error().text()));
    s.add_document(velmora_engine::DocState(std::move(*doc), std::filesystem::path(path)));
    return base::json::Value();
}

inline velmora_engine::cmd::Result sample_command(velmora_engine::Session& s, const base::json::Value&) {
    auto doc = velmora_engine::Document::make(velmora_doc::build::NewDocument{.title = "Sample"});
    if (!doc) return std::unexpected(velmora_engine::EngineError::doc(doc.error().text()));
    s.add_document(velmora_engine::DocState(std::move(*doc)));
    return base::json::Value();
}

// An edit that leaves the active document with unsaved changes.
inline velmora_engine::cmd::Result touch_command(velmora_engine::Session& s, const base::json::Value&) {
    auto edited = s.edit([](velmora_engine::Document& d, velmora_engine::Selection&)
                             -> std::expected<void, velmora_engine::EngineError> {
        ++d.next_id;
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    return base::json::Value();
}

inline velmora_engine::cmd::Registry stand_in_registry() {
    using velmora_engine::cmd::CommandSpec;
    // Static, so the specs outlive this call even if the registry only refers to them.
    static const CommandSpec specs[] = {
        {.name = "file.recovery.open", .run = recovery_open_command},
        {.name = "file.recovery.save", .run = recovery_save_command},
        {.name = "file.open", .run = open_command},
        {.name = "file.newSample", .run = sample_command},
        {.name = "test.touch", .run = touch_command, .undo = true},
    };
    return specs;
}

// A frame driven by the test.
class HandFrame final : public velmora_ui::Frame {
public:
    // Moves only when the test sets it, so code that depends on time can be tested without
    // waiting.
    double now = 0;
    // Set by the test to play the user's wish to close; closed is the answer, set when the code
    // under test calls close().
    bool close_asked = false;
    bool closed = false;
    [[nodiscard]] double time() const override { return now; }
    // The request is dropped, so a test has to run the next frame itself.
    void request_repaint_after(std::chrono::milliseconds) override {}
    [[nodiscard]] bool close_requested() const override { return close_asked; }
    void close() override { closed = true; }
    std::shared_ptr<velmora_ui::Repainter> repainter() override { return nullptr; }
};

}  // namespace shell_test
