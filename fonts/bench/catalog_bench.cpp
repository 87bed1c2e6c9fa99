// Catalog walk over the system fonts of Debian's fonts-noto-core, fonts-noto-cjk and
// fonts-dejavu: one cold walk (each file's cached pages dropped first) and three warm ones.
// Goal: a warm walk under 1 s.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "fonts/fontdb.hpp"

namespace {

std::vector<std::filesystem::path> bench_dirs() {
    std::vector<std::filesystem::path> dirs;
    for (const char* d : {"/usr/share/fonts/truetype/noto", "/usr/share/fonts/opentype/noto",
                          "/usr/share/fonts/truetype/dejavu"}) {
        if (std::filesystem::is_directory(d)) dirs.emplace_back(d);
    }
    return dirs;
}

// Drops the page cache of every file below the folders (no privileges needed).
std::uint64_t drop_cached_pages(const std::vector<std::filesystem::path>& dirs, std::size_t& files) {
    std::uint64_t bytes = 0;
    for (const auto& d : dirs) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(d)) {
            if (!e.is_regular_file()) continue;
            const int fd = ::open(e.path().c_str(), O_RDONLY);
            if (fd < 0) continue;
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
            bytes += e.file_size();
            ++files;
        }
    }
    return bytes;
}

}  // namespace

int main() {
    using velmora_fonts::fontdb::FontDb;
    const auto dirs = bench_dirs();
    if (dirs.empty()) {
        std::puts("no Noto or DejaVu fonts installed; nothing to measure");
        return 0;
    }
    std::size_t files = 0;
    const std::uint64_t total = drop_cached_pages(dirs, files);
    std::printf("%zu files, %.1f MB on disk\n", files, total / 1e6);
    std::printf("%-6s %8s %14s %10s\n", "walk", "entries", "bytes read", "seconds");
    for (int run = 0; run < 4; ++run) {
        const auto db = FontDb::with_font_dirs(dirs);
        const auto start = std::chrono::steady_clock::now();
        const std::size_t entries = db->scan_font_dirs();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-6s %8zu %14llu %10.3f\n", run == 0 ? "cold" : "warm", entries,
                    static_cast<unsigned long long>(db->bytes_read()), seconds);
    }
    return 0;
}
