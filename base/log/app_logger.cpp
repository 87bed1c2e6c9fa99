/*
 * Sends each record that passes the filter to standard error first and then to a sink, which holds
 * lines in memory until a folder is attached and writes them to a file afterwards. Attaching
 * rotates the old files, opens a new one and replays the held lines ahead of newer ones. One mutex
 * guards the sink's buffer, counters and descriptor, so lines from several threads enter the file
 * whole.
 */
#include "base/log/app_logger.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "base/log/line.hpp"

namespace base::log {
namespace {

// Writes all bytes, retrying after interruptions; false when a write fails or writes nothing.
bool write_all_bytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A write may be partial: if 60 of 100 bytes go out, the next round sends the remaining
        // 40.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string folder_failure(const std::filesystem::path& folder, const std::error_code& error) {
    return fmt::format("{}: {}", folder.string(), error.message());
}

}  // namespace

std::filesystem::path log_file_path(const std::filesystem::path& folder, int generation) {
    if (generation == 0) return folder / "velmora.log";
    return folder / fmt::format("velmora.{}.log", generation);
}

Sink::~Sink() { close_file(); }

// Resetting to -1 marks that no file is open, so a repeated call does nothing.
void Sink::close_file() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool Sink::has_file() const {
    std::lock_guard guard(lock_);
    return fd_ >= 0;
}

void Sink::take(std::string_view line) {
    std::lock_guard guard(lock_);
    if (fd_ < 0) {
        if (buffer_.size() < kBufferLines) {
            buffer_.emplace_back(line);
        } else if (dropped_ != UINT64_MAX) {
            ++dropped_;
        }
        return;
    }
    append(line);
}

void Sink::append(std::string_view line) {
    if (full_ || fd_ < 0) return;
    // The sum saturates instead of wrapping, which would slip under the cap. With a cap of 100 and
    // 90 written, a 10-byte line fits, but a 20-byte one is replaced by the notice.
    const std::uint64_t sum = written_ > UINT64_MAX - line.size() ? UINT64_MAX : written_ + line.size();
    std::string notice;
    if (sum > cap_) {
        full_ = true;
        notice = fmt::format("log file reached {} bytes; later records go to standard error only\n", cap_);
        line = notice;
    } else {
        written_ = sum;
    }
    if (!write_all_bytes(fd_, line)) {
        close_file();
        full_ = true;
    }
}

std::expected<std::filesystem::path, std::string> Sink::attach_dir(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(folder_failure(folder, error));
    // Oldest first: moving 0 to 1 before 1 to 2 would overwrite generation 1. A missing file is
    // normal in a new folder.
    for (int generation = 1; generation >= 0; --generation) {
        std::filesystem::rename(log_file_path(folder, generation), log_file_path(folder, generation + 1), error);
        if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(folder_failure(folder, error));
    }
    const std::filesystem::path path = log_file_path(folder);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(folder_failure(folder, std::error_code(errno, std::generic_category())));

    std::lock_guard guard(lock_);
    close_file();
    fd_ = fd;
    written_ = 0;
    full_ = false;
    // Calls append, not take, because lock_ is already held and is not recursive.
    for (const std::string& line : buffer_) append(line);
    buffer_.clear();
    if (dropped_ != 0) {
        append(fmt::format("{} earlier log lines were dropped before the log file was opened\n", dropped_));
        dropped_ = 0;
    }
    return path;
}

void AppLogger::log(const Record& record) {
    if (!filter_.enabled(record.level, record.target)) return;
    const std::string line = format_line(std::chrono::system_clock::now(), record.level, current_thread_name(),
                                         record.target, record.message);
    (void)write_all_bytes(stderr_fd_, line);
    sink_.take(line);
}

}  // namespace base::log
