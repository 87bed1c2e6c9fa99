// Shared by the text import benchmarks: scratch files, the best time of a few
// runs, a peer program's own timing, and the peak memory of one reading
// measured in a fresh process (the benchmark runs itself again).
#pragma once


#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace velmora_textimport_bench {

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The best wall time of `runs` calls, in seconds.
inline double best_of(int runs, const std::function<void()>& call) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        call();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Runs a python program with the system's python (where Debian installs
// python-docx and openpyxl) and reads the number it prints: its own timing.
inline std::optional<double> python_seconds(const std::string& program, const std::filesystem::path& file) {
    const std::filesystem::path script = std::filesystem::temp_directory_path() / "velmora-textimport-peer.py";
    {
        std::ofstream out(script, std::ios::trunc);
        out << program;
    }
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    double seconds = 0;
    const bool read = std::fscanf(pipe, "%lf", &seconds) == 1;
    const int status = ::pclose(pipe);
    std::filesystem::remove(script);
    if (!read || status != 0) return std::nullopt;
    return seconds;
}

// This process's peak resident memory in bytes (VmHWM, which starts afresh
// with every program a process runs).
inline double own_peak_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) * 1024.0;
    }
    return 0;
}

// The peak resident memory, in bytes, of this program run again as
// `self mode file`, which prints `own_peak_bytes` when it is done.
inline std::optional<double> peak_bytes(const char* self, const char* mode, const std::filesystem::path& file) {
    const std::string command = std::string("'") + self + "' " + mode + " '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    double bytes = 0;
    const bool read = std::fscanf(pipe, "%lf", &bytes) == 1;
    const int status = ::pclose(pipe);
    if (!read || status != 0) return std::nullopt;
    return bytes;
}

}  // namespace velmora_textimport_bench
