#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include <fmt/format.h>

namespace base {
namespace {

constexpr int kMaxLinkHops = 39;

std::string atomic_failure(const std::filesystem::path& path, int error) {
    return fmt::format("{}: {}", path.string(), std::strerror(error));
}

std::string random_suffix() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string out;
    for (int i = 0; i < 6; ++i) out += kAlphabet[pick(engine)];
    return out;
}

// Closes a descriptor and removes a temporary file unless it was handed over.
class TempFile {
public:
    TempFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    int close() {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }
    void keep() { kept_ = true; }

private:
    int fd_;
    std::filesystem::path path_;
    bool kept_ = false;
};

}  // namespace

std::expected<void, std::string> write_atomic(const std::filesystem::path& target, std::string_view bytes) {
    std::filesystem::path path = target;
    for (int hop = 0;; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hop == kMaxLinkHops) return std::unexpected(atomic_failure(target, ELOOP));
        std::error_code ec;
        auto next = std::filesystem::read_symlink(path, ec);
        if (ec) return std::unexpected(atomic_failure(path, ec.value()));
        path = next.is_absolute() ? next : path.parent_path() / next;
    }

    mode_t mode = 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    int fd = -1;
    std::filesystem::path temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder / (".velmora-save-" + random_suffix() + ".tmp");
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return std::unexpected(atomic_failure(temp, errno));
    }
    if (fd < 0) return std::unexpected(atomic_failure(temp, EEXIST));
    TempFile file(fd, temp);

    if (::fchmod(file.fd(), mode) != 0) return std::unexpected(atomic_failure(temp, errno));
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(file.fd(), data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(atomic_failure(temp, errno));
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(file.fd()) != 0) return std::unexpected(atomic_failure(temp, errno));
    if (file.close() != 0) return std::unexpected(atomic_failure(temp, errno));
    if (::rename(temp.c_str(), path.c_str()) != 0) return std::unexpected(atomic_failure(path, errno));
    file.keep();

    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return std::unexpected(atomic_failure(folder, errno));
    int rc = ::fsync(dir);
    int error = errno;
    ::close(dir);
    if (rc != 0) return std::unexpected(atomic_failure(folder, error));
    return {};
}

}  // namespace base
