// Decoding large files: a 6000 × 4000 JPEG, an 8192 × 8192 PNG and a
// 10,000 × 10,000 run-length PSD, each in a process of its own so that its
// peak memory can be read, beside the reference decoders of the same files:
// djpeg, pngtopnm and ImageMagick's convert.
//
// Usage: images_bench_decode_bench            (all three, with the peers)
//        images_bench_decode_bench --decode F (one decode, used by the above)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/testing/tools.hpp"
#include "images/images.hpp"

namespace {

namespace fs = std::filesystem;

// A smooth picture with some grain, so that the codecs have real work.
void picture_row(std::uint32_t width, std::uint32_t y, std::uint8_t* row, int channels) {
    // The seed depends on y alone, so a row comes out the same each time it is asked for. make_psd
    // relies on this when it generates each row once per colour plane.
    std::uint32_t seed = y * 2654435761u;
    for (std::uint32_t x = 0; x < width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // The top four bits of the seed give a grain of 0 to 15, added equally to the three
        // channels.
        const double grain = double(seed >> 28);
        const double u = x / 300.0;
        const double v = y / 200.0;
        const double r = 127 + 100 * std::sin(u) * std::cos(v) + grain;
        const double g = 127 + 100 * std::sin(u * 0.7 + v) + grain;
        const double b = 127 + 100 * std::cos(u * 1.3 - v * 0.5) + grain;
        std::uint8_t* p = row + std::size_t{x} * channels;
        // The sums lie between 27 (127 - 100) and 242 (127 + 100 + 15). The clamp matters once the
        // constants change, as converting an out-of-range double to a byte is undefined.
        p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
        p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
        p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
        if (channels == 4) p[3] = 255;
    }
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Writes the picture as a PPM beside the target, one row at a time, has cjpeg compress it and then
// removes the PPM.
void make_jpeg(const fs::path& path, std::uint32_t w, std::uint32_t h) {
    const fs::path ppm = path.string() + ".ppm";
    {
        // The stream lives in its own block so that it is flushed and closed before cjpeg opens
        // the file.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        std::vector<std::uint8_t> row(std::size_t{w} * 3);
        for (std::uint32_t y = 0; y < h; ++y) {
            picture_row(w, y, row.data(), 3);
            out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
        }
    }
    std::system(("cjpeg -quality 90 -outfile '" + path.string() + "' '" + ppm.string() + "'").c_str());
    fs::remove(ppm);
}

// The encoder asks for its rows through the callback, so the picture is never held here as a
// whole.
void make_png(const fs::path& path, std::uint32_t w, std::uint32_t h) {
    write_file(path, velmora_images::encode_png(w, h, [w](std::uint32_t y, std::uint8_t* row) {
                   picture_row(w, y, row, 4);
               }));
}

// PackBits of one row.
void pack_row(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& out) {
    // Greedy: at each position it takes either a run or the longest literal up to the next run.
    // The bytes 5 5 5 7 8 become 254 5 (a run of three) and 1 7 8 (two literals).
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && in[i + run] == in[i]) ++run;
        // A run is stored as 257 - run and the byte, so 3 gives 254 and 128 gives 129. Two equal
        // bytes stay in a literal, since a run code of two bytes would save nothing.
        if (run >= 3) {
            out.push_back(static_cast<std::uint8_t>(257 - run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        std::size_t literal = 0;
        // The literal ends before three equal bytes or at 128 bytes. It holds at least one byte,
        // because three equal bytes at i would have been taken as a run above; so the length byte
        // cannot wrap and i moves on.
        while (i + literal < n && literal < 128 &&
               !(i + literal + 2 < n && in[i + literal] == in[i + literal + 1] && in[i + literal] == in[i + literal + 2])) {
            ++literal;
        }
        out.push_back(static_cast<std::uint8_t>(literal - 1));
        out.insert(out.end(), in + i, in + i + literal);
        i += literal;
    }
}

void make_psd(const fs::path& path, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> head{'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
    // Appends the low `size` bytes of v, highest first: be(10000, 4) adds 0, 0, 0x27, 0x10.
    const auto be = [&head](std::uint64_t v, int size) {
        for (int i = size - 1; i >= 0; --i) head.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    be(h, 4);
    be(w, 4);
    be(8, 2);
    be(3, 2);
    be(0, 4);
    be(0, 4);
    be(0, 4);
    be(1, 2);
    // The packed length of every row has to stand before the first packed row, so lengths and data
    // are collected apart and joined at the end.
    std::vector<std::uint16_t> counts;
    std::vector<std::uint8_t> rows;
    std::vector<std::uint8_t> rgb(std::size_t{w} * 3);
    std::vector<std::uint8_t> plane(w);
    // The planes are stored one after the other: all red rows, then green, then blue. The row
    // lengths follow the same order.
    for (int c = 0; c < 3; ++c) {
        for (std::uint32_t y = 0; y < h; ++y) {
            picture_row(w, y, rgb.data(), 3);
            for (std::uint32_t x = 0; x < w; ++x) plane[x] = rgb[std::size_t{x} * 3 + std::size_t(c)];
            const std::size_t before = rows.size();
            pack_row(plane.data(), w, rows);
            // The length must fit 16 bits. At a width of 10,000 a row without runs packs to 10,079
            // bytes, 79 of them length bytes.
            counts.push_back(static_cast<std::uint16_t>(rows.size() - before));
        }
    }
    for (std::uint16_t n : counts) be(n, 2);
    head.insert(head.end(), rows.begin(), rows.end());
    write_file(path, head);
}

// The default value stands for a command that was not run: no time, no memory, not ok.
struct Run {
    double seconds = 0.0;
    long peak_kib = 0;
    bool ok = false;
};

// Runs a command (a shell line) and reads its time and peak memory.
Run measure(const std::string& command) {
    // The clock starts before the fork, so the time covers starting the shell and the program as
    // well as the work itself.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only if the shell could not be started. _exit skips the exit handlers and the
        // stdio buffers copied from the parent, which would otherwise be printed twice.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this child and the processes it waited for. getrusage for all
    // children would keep the highest peak of earlier commands too.
    wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linux gives ru_maxrss in KiB.
    run.peak_kib = usage.ru_maxrss;
    // A command killed by a signal has no exit status and counts as failed.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Keeps the fastest run whole, so the peak memory and the ok flag belong to the same run as the
// time.
Run best_of(const std::string& command, int times) {
    Run best;
    for (int i = 0; i < times; ++i) {
        const Run run = measure(command);
        // The first run is taken unconditionally, because no time is below the initial 0.
        if (i == 0 || run.seconds < best.seconds) best = run;
    }
    return best;
}

// Runs in the child process. Its exit status tells the parent whether an image with pixels came
// out.
int decode_one(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(fs::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // The file is already in memory here, so the optional stderr figure is decoding alone, while
    // the table shows the time of the whole process.
    const auto start = std::chrono::steady_clock::now();
    const auto image = velmora_images::decode_rgba(bytes);
    if (std::getenv("VELMORA_DECODE_TIME") != nullptr) {
        std::fprintf(stderr, "decode %.1f ms\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e3);
    }
    return image && !image->pixels.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come first: the benchmark starts itself with --decode, and a child that went on would
    // run the benchmark again.
    if (argc == 3 && std::string(argv[1]) == "--decode") return decode_one(argv[2]);
    // The process id keeps benchmarks running at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("velmora-decode-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The path of the running binary, whatever argv[0] or the working directory says.
    const std::string self = fs::canonical("/proc/self/exe").string();
    struct Case {
        const char* name;
        const char* file;
        void (*make)(const fs::path&, std::uint32_t, std::uint32_t);
        std::uint32_t w;
        std::uint32_t h;
        const char* peer_tool;
        std::string peer;
    };
    std::vector<Case> cases = {
        {"JPEG 6000x4000", "big.jpg", make_jpeg, 6000, 4000, "djpeg", "djpeg -outfile /dev/null '{}'"},
        {"PNG 8192x8192", "big.png", make_png, 8192, 8192, "pngtopnm", "pngtopnm '{}' > /dev/null"},
        {"PSD 10000x10000 RLE", "big.psd", make_psd, 10000, 10000, "convert",
         "convert '{}[0]' -depth 8 rgba:/dev/null"},
    };
    std::printf("%-22s %10s %10s %10s %10s %8s %s\n", "file", "ours ms", "ours MiB", "peer ms", "peer MiB", "ratio",
                "peer");
    for (Case& c : cases) {
        const fs::path path = dir / c.file;
        // Only the JPEG case needs an outside tool to make its file.
        if (std::string(c.file) == "big.jpg" && !base::testing::have_tool("cjpeg")) {
            std::printf("%-22s skipped: cjpeg is not installed\n", c.name);
            continue;
        }
        c.make(path, c.w, c.h);
        const Run ours = best_of("'" + self + "' --decode '" + path.string() + "'", 5);
        std::string peer = c.peer;
        // Each peer command must contain "{}"; without it find returns npos and replace throws.
        // For the PSD the "[0]" stays behind the path and selects the first image.
        peer.replace(peer.find("{}"), 2, path.string());
        Run theirs;
        if (base::testing::have_tool(c.peer_tool)) theirs = best_of(peer, 5);
        // A ratio above 1 means ours took longer: 300 ms against 200 ms prints 1.50. Without the
        // peer tool, its columns and the ratio print as 0.
        std::printf("%-22s %10.1f %10.1f %10.1f %10.1f %8.2f %s%s\n", c.name, ours.seconds * 1e3,
                    ours.peak_kib / 1024.0, theirs.seconds * 1e3, theirs.peak_kib / 1024.0,
                    theirs.seconds > 0 ? ours.seconds / theirs.seconds : 0.0, c.peer_tool,
                    ours.ok ? "" : " (ours FAILED)");
        // Each file goes before the next is made, so the large files do not pile up on disk.
        fs::remove(path);
    }
    fs::remove_all(dir);
    return 0;
}
