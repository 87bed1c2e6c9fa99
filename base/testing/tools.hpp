// Independent tools in tests: whether one is installed, running one and taking
// its standard output, and scratch files that are removed again. Commands run
// through the shell: tests build them from fixed texts and their own scratch
// paths only.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace base::testing {

// True when an executable `name` is on PATH.
inline bool have_tool(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto dir = rest.substr(0, colon);
        if (!dir.empty() && ::access((std::string(dir) + "/" + std::string(name)).c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

// A scratch file in the temporary folder, removed again when it goes.
class ScratchFile {
public:
    explicit ScratchFile(std::string_view suffix = "", std::string_view stem = "velmora") {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
        pattern += suffix;
        const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
        if (fd >= 0) ::close(fd);
        path_ = pattern;
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // The path in single quotes, for a shell command.
    [[nodiscard]] std::string quoted() const { return "'" + path_.string() + "'"; }
    void write(std::string_view bytes) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void write(std::span<const std::uint8_t> bytes) const {
        write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

private:
    std::filesystem::path path_;
};

// Runs a shell command (its standard error discarded); its standard output, or
// nothing when it cannot start or exits with a failure.
inline std::optional<std::string> run_tool(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    if (::pclose(pipe) != 0) return std::nullopt;
    return out;
}

// The same with `input` on the command's standard input.
inline std::optional<std::string> run_tool(const std::string& command, std::string_view input) {
    ScratchFile in(".txt");
    in.write(input);
    return run_tool(command + " < '" + in.path().string() + "'");
}

}  // namespace base::testing
