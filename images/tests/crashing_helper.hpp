// A stand-in for the helper that crashes (SIGSEGV, as Poppler does on a
// hostile page) on the requests that begin with a given text and hands every
// other request to the real helper; installed through VELMORA_SVG_HELPER while
// it lives.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "images/svg_process.hpp"

namespace velmora_images::testing {

class CrashingHelper {
public:
    explicit CrashingHelper(const std::string& crashes_on) {
        const std::optional<std::filesystem::path> real = svg_helper_path();
        if (!real) return;
        if (const char* before = std::getenv("VELMORA_SVG_HELPER")) before_ = before;
        script_ = std::filesystem::temp_directory_path() / fmt::format("velmora-crashing-helper-{}", ::getpid());
        {
            std::ofstream out(script_);
            // The shell reads the request's line a byte at a time, leaving the file's bytes behind it.
            out << "#!/bin/sh\nIFS= read -r line\ncase \"$line\" in \"" << crashes_on << "\"*) kill -SEGV $$ ;; esac\n"
                << "{ printf '%s\\n' \"$line\"; exec cat; } | exec '" << real->string() << "' \"$@\"\n";
        }
        ::chmod(script_.c_str(), 0700);
        ::setenv("VELMORA_SVG_HELPER", script_.c_str(), 1);
    }
    ~CrashingHelper() {
        if (script_.empty()) return;
        if (before_) {
            ::setenv("VELMORA_SVG_HELPER", before_->c_str(), 1);
        } else {
            ::unsetenv("VELMORA_SVG_HELPER");
        }
        std::error_code ignored;
        std::filesystem::remove(script_, ignored);
    }
    CrashingHelper(const CrashingHelper&) = delete;
    CrashingHelper& operator=(const CrashingHelper&) = delete;

    // False when the real helper was not found.
    [[nodiscard]] bool installed() const { return !script_.empty(); }

private:
    std::filesystem::path script_;
    std::optional<std::string> before_;
};

}  // namespace velmora_images::testing
