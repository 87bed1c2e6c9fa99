/*
 * Gets font bytes from disk in three ways: read into memory up to a limit, mapped read-only, or
 * fetched as exact ranges. Mappings are also noted in a process-wide list of weak references
 * guarded by one mutex. The first successful mapping registers a trim callback that walks this
 * list, lets go of the pages of mappings still held and forgets those that have ended.
 */
#include "fonts/files.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include "base/heap.hpp"
#include "base/utf8.hpp"

namespace velmora_fonts::files {

bool is_font_file_name(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    // A name whose last dot comes first, such as ".ttf", is a hidden file without an extension.
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot + 1);
    if (!base::utf8::is_valid(ext)) return false;
    for (char& ch : ext) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otc";
}

// A file longer than the limit is cut there without an error, so a result of exactly limit bytes
// may be incomplete.
ReadResult read_up_to(const std::filesystem::path& path, std::uint64_t limit) {
    ReadResult result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = std::generic_category().message(errno);
        return result;
    }
    constexpr std::size_t kChunk = 1 << 20;
    while (result.bytes.size() < limit) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, limit - result.bytes.size()));
        const std::size_t old = result.bytes.size();
        // The buffer grows by the wanted amount, then shrinks to what arrived: with 1,000 bytes
        // held and 300 read, it goes to 1,049,576 and back to 1,300.
        result.bytes.resize(old + want);
        const ssize_t n = ::read(fd, result.bytes.data() + old, want);
        if (n < 0) {
            if (errno == EINTR) {
                result.bytes.resize(old);
                continue;
            }
            result.error = std::generic_category().message(errno);
            // A failed read drops the earlier chunks too, so an error never comes with partial
            // bytes.
            result.bytes.clear();
            break;
        }
        result.bytes.resize(old + static_cast<std::size_t>(n));
        if (n == 0) break;
    }
    ::close(fd);
    result.bytes.shrink_to_fit();
    return result;
}

namespace {

// The owner is weak so that being listed here does not keep a file mapped.
struct Mapping {
    std::weak_ptr<const void> owner;
    std::span<const std::uint8_t> bytes;
};

struct Mappings {
    std::mutex lock;
    std::vector<Mapping> live;
};

Mappings& mappings() {
    static auto* const all = new Mappings;  // read by the settled trim's thread until the end
    return *all;
}

// Each mapping still held, called with its bytes while it cannot end; those gone are forgotten.
template <typename Visit>
void each_mapping(Visit visit) {
    Mappings& all = mappings();
    const std::lock_guard guard(all.lock);
    std::erase_if(all.live, [&](const Mapping& m) {
        // The strong reference keeps the range mapped during the visit. If it ends up as the last
        // one, the unmapping runs here under the lock, which works because the deleter does not
        // take that lock. The visitor must not map a file or walk the list itself, as the mutex is
        // not recursive.
        const std::shared_ptr<const void> held = m.owner.lock();
        if (held) visit(m.bytes);
        return !held;
    });
}

}  // namespace

void let_go_of_mapped_pages() {
    each_mapping([](std::span<const std::uint8_t> bytes) {
        // Read-only private pages of a file, never written: dropping them loses nothing.
        ::madvise(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), MADV_DONTNEED);
    });
}

std::optional<MappedFile> map_installed(const std::filesystem::path& path, std::uint64_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    void* at = MAP_FAILED;
    std::size_t size = 0;
    // The checks use the open descriptor, so they apply to the very file that gets mapped. Files
    // of user 0 pass even when the program itself runs as that user.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_uid == 0 || info.st_uid != ::geteuid()) &&
        info.st_size > 0 && static_cast<std::uint64_t>(info.st_size) <= limit) {
        size = static_cast<std::size_t>(info.st_size);
        at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
    if (at == MAP_FAILED) return std::nullopt;
    MappedFile out;
    out.bytes = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(at), size);
    // The mapping outlives the closed descriptor; the deleter carries the size because munmap
    // needs it.
    out.owner = std::shared_ptr<const void>(at, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
    {
        Mappings& all = mappings();
        const std::lock_guard guard(all.lock);
        all.live.push_back({out.owner, out.bytes});
    }
    // The static initializer runs once, so later mappings do not register the callback again.
    static const bool released_when_settled = [] {
        base::on_settled_trim(let_go_of_mapped_pages);
        return true;
    }();
    (void)released_when_settled;
    return out;
}

RangeReader::RangeReader(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

RangeReader::~RangeReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::vector<std::uint8_t>> RangeReader::read(std::uint64_t offset, std::uint64_t length) {
    if (fd_ < 0) return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Reaching the end of the file early gives nothing rather than a short result, and
        // bytes_read_ then stays unchanged.
        if (n <= 0) return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    bytes_read_ += done;
    return out;
}

}  // namespace velmora_fonts::files
