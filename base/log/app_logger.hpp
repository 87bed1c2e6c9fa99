// The application's logger: records that pass its filter go to standard error
// at once and, once a log folder is attached, to "velmora.log" in it.
//
// Lines written before a folder is attached wait in a buffer of 512 lines
// (later ones are only counted) and open the file when it is attached. At
// attachment the older files move one generation down: "velmora.log" to
// "velmora.1.log", that one to "velmora.2.log". A file stops at 16 MiB with a
// notice; after that, and after a failed write, records go to standard error
// only.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.hpp"
#include "base/log/filter.hpp"

namespace base::log {

// The buffer of early lines and the open log file, behind one lock.
class Sink {
public:
    static constexpr std::size_t kBufferLines = 512;
    static constexpr std::uint64_t kFileCap = 16'777'216;

    explicit Sink(std::uint64_t cap = kFileCap) : cap_(cap) {}
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    ~Sink();

    // Takes one formatted line: into the file when one is attached, else into
    // the buffer (or the dropped count).
    void take(std::string_view line);

    // Rotates the generations in `folder`, opens a fresh "velmora.log" there
    // and writes the buffered lines into it. Fails with "{folder}: {system message}".
    std::expected<std::filesystem::path, std::string> attach_dir(const std::filesystem::path& folder);

    [[nodiscard]] bool has_file() const;

private:
    // Writes one line to the open file, within the cap. Called under the lock.
    void append(std::string_view line);
    void close_file();

    mutable std::mutex lock_;
    std::vector<std::string> buffer_;
    std::uint64_t dropped_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t cap_;
    int fd_ = -1;
    bool full_ = false;
};

class AppLogger final : public Logger {
public:
    explicit AppLogger(Filter filter, std::uint64_t file_cap = Sink::kFileCap)
        : filter_(std::move(filter)), sink_(file_cap) {}

    [[nodiscard]] bool enabled(Level level, std::string_view target) const override {
        return filter_.enabled(level, target);
    }
    void log(const Record& record) override;
    void flush() override {}

    std::expected<std::filesystem::path, std::string> attach_dir(const std::filesystem::path& folder) {
        return sink_.attach_dir(folder);
    }
    [[nodiscard]] const Filter& filter() const { return filter_; }

    // Where standard-error copies of the lines go (tests point it at a pipe).
    void set_stderr_fd(int fd) { stderr_fd_ = fd; }

private:
    Filter filter_;
    Sink sink_;
    int stderr_fd_ = 2;
};

// The names of a log folder's files: "velmora.log", then "velmora.1.log" and "velmora.2.log".
std::filesystem::path log_file_path(const std::filesystem::path& folder, int generation = 0);

}  // namespace base::log
