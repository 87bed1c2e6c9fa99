// The eyedropper ("color.sample") on a large placed image: a 6000 × 4000
// (24-megapixel) JPEG and an 8000 × 8000 PNG. The first click decodes the
// whole image, so it costs about one decode; the next clicks on the same
// file find the decoded image kept from the last one. The table shows the
// first click, the mean of the repeated ones, a bare decode of the same file
// for comparison (the ratio is first click ÷ decode) and the peak memory
// of each, every measurement in a process of its own.
//
// Usage: velmora_engine_cmd_bench_sample_bench              (both files)
//        velmora_engine_cmd_bench_sample_bench --click F    (clicks on F, used by the above)
//        velmora_engine_cmd_bench_sample_bench --decode F   (one decode of F, used by the above)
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
#include <string>
#include <vector>

#include "base/json/parse.hpp"
#include "base/testing/tools.hpp"
#include "doc/document/assets.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "images/images.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Run without a mode, the program makes each test image in a temporary directory, then starts
// itself twice per image, once to click and once to decode. The child processes report only
// through stdout, so what click and decode print there is a protocol: two numbers from the first,
// one from the second, in milliseconds, which main reads back with sscanf. Error text goes to
// stderr to keep that output parseable, and the exit status says whether the numbers count. Peak
// memory is not printed by the child but taken by the parent when it waits for it.
constexpr int kRepeatedClicks = 5;

// Soft colour waves with grain, so that the codecs have real work.
void wave_row(std::uint32_t width, std::uint32_t y, std::uint8_t* row, int channels) {
    // The seed depends on the row number alone, so a row comes out the same whatever order the
    // rows are asked for in, and the JPEG and PNG makers can both call this row by row.
    std::uint32_t seed = y * 2246822519u;
    for (std::uint32_t x = 0; x < width; ++x) {
        seed = seed * 1103515245u + 12345u;
        // The shift keeps the top five bits, so grain runs from 0 to 31 and each channel stays
        // between 120 - 90 = 30 and 120 + 90 + 31 = 241; the clamps below are only a guard.
        const double grain = double(seed >> 27);
        std::uint8_t* p = row + std::size_t{x} * std::size_t(channels);
        p[0] = static_cast<std::uint8_t>(std::clamp(120 + 90 * std::sin(x / 250.0 + y / 400.0) + grain, 0.0, 255.0));
        p[1] = static_cast<std::uint8_t>(std::clamp(120 + 90 * std::cos(y / 180.0) + grain, 0.0, 255.0));
        p[2] = static_cast<std::uint8_t>(std::clamp(120 + 90 * std::sin(x / 90.0 - y / 300.0) + grain, 0.0, 255.0));
        // With three channels p[3] is the next pixel's red, or past the end of the row, so alpha
        // is written for four channels only.
        if (channels == 4) p[3] = 255;
    }
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(fs::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

bool make_jpeg(const fs::path& path, std::uint32_t w, std::uint32_t h) {
    if (!base::testing::have_tool("cjpeg")) return false;
    const fs::path ppm = path.string() + ".ppm";
    {
        // The inner block closes the stream, and so flushes it, before cjpeg opens the file.
        // Writing row by row holds 18,000 bytes at a time for a 6000-pixel width instead of 72 MB.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        std::vector<std::uint8_t> row(std::size_t{w} * 3);
        for (std::uint32_t y = 0; y < h; ++y) {
            wave_row(w, y, row.data(), 3);
            out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
        }
    }
    const int status = std::system(("cjpeg -quality 90 -outfile '" + path.string() + "' '" + ppm.string() + "'").c_str());
    fs::remove(ppm);
    return status == 0;
}

bool make_png(const fs::path& path, std::uint32_t w, std::uint32_t h) {
    const auto bytes = velmora_images::encode_png(w, h, [w](std::uint32_t y, std::uint8_t* row) { wave_row(w, y, row, 4); });
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return !bytes.empty();
}

// A one-page document with the file placed in a 600 × 400 point frame, the
// frame selected; clicks in the middle of it.
int click(const char* path) {
    std::vector<std::uint8_t> bytes = read_bytes(path);
    const auto pixels = velmora_images::pixel_size(bytes);
    auto doc = velmora_engine::Document::make(velmora_doc::build::NewDocument{});
    if (!pixels || !doc) return 1;
    velmora_doc::Asset asset;
    asset.id = doc->take_id();
    // The type and the pixel size are read from the bytes before the next line moves them into the
    // asset; after that the vector must not be used.
    asset.mime = std::string(velmora_images::mime(bytes));
    asset.bytes = velmora_doc::Bytes(std::move(bytes));
    const auto asset_id = velmora_doc::assets::insert_asset(doc->assets, std::move(asset));
    auto frame = velmora_doc::item::Item::make(doc->take_id(), doc->layers->front().id,
                                               velmora_doc::item::Shape::Rectangle,
                                               velmora_geom::shapes::rectangle({0, 0, 600, 400}));
    if (!asset_id || !frame) return 1;
    velmora_doc::item::Graphic graphic;
    graphic.asset = *asset_id;
    graphic.size = {double(pixels->width), double(pixels->height)};
    // The scale makes the image fill the frame exactly: 600 / 6000 = 400 / 4000 = 0.1 for the
    // JPEG, but 0.075 across and 0.05 down for the square PNG, which is therefore squeezed.
    graphic.xf = velmora_geom::Affine::scale(600.0 / pixels->width, 400.0 / pixels->height);
    frame->content = graphic;
    // Copied now because the frame is moved into the document on the next line, and the selection
    // still needs its id.
    const auto id = frame->id;
    if (!doc->insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*frame), std::nullopt)) return 1;

    velmora_engine::Session session = velmora_engine::new_session();
    session.add_document(velmora_engine::DocState(std::move(*doc)));
    session.active_doc()->selection.items = {id};
    const auto params = base::json::parse(R"({"at": [300, 200]})");
    auto timed_click = [&]() -> double {
        const auto start = Clock::now();
        const auto result = session.execute("color.sample", *params);
        if (!result) {
            std::fprintf(stderr, "color.sample: %s\n", result.error().text().c_str());
            // The nonzero exit makes run_self report ok as false, so the parent prints FAILED for
            // this image instead of reading a partial line.
            std::exit(1);
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // This has to be the session's first sample, since the calls after it find the decoded image
    // already kept.
    const double first = timed_click();
    double repeated = 0;
    for (int i = 0; i < kRepeatedClicks; ++i) repeated += timed_click();
    std::printf("%.3f %.3f\n", first * 1e3, repeated / kRepeatedClicks * 1e3);
    return 0;
}

int decode(const char* path) {
    const std::vector<std::uint8_t> bytes = read_bytes(path);
    // The clock starts after the file is in memory, so disk time is left out here as it is in the
    // click timings.
    const auto start = Clock::now();
    const auto image = velmora_images::decode_rgba(bytes);
    std::printf("%.3f\n", std::chrono::duration<double>(Clock::now() - start).count() * 1e3);
    return image ? 0 : 1;
}

struct Run {
    std::string output;
    // Linux gives ru_maxrss in KiB, which is why the table divides it by 1024 to show MiB.
    long peak_kib = 0;
    bool ok = false;
};

// Runs this program with the arguments, reading what it prints and its peak memory.
Run run_self(const std::string& self, const char* mode, const fs::path& file) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        execl(self.c_str(), self.c_str(), mode, file.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. Plain exit would flush stdio buffers inherited from the
        // parent, such as a table header not yet written, into the pipe; 127 makes the run count
        // as failed.
        _exit(127);
    }
    // The parent must drop its own write end, or read would never see end of file and the loop
    // below would hang after the child exits.
    close(pipe_fds[1]);
    Run run;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, std::size_t(n));
    close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    // Waiting comes after the pipe is drained, so a child blocked on a full pipe cannot stall both
    // sides. wait4 gives the usage of this one child, which keeps the peaks of separate runs
    // apart.
    wait4(pid, &status, 0, &usage);
    run.peak_kib = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--click") return click(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--decode") return decode(argv[2]);
    const fs::path dir = fs::temp_directory_path() / ("velmora-sample-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Resolved from /proc rather than argv[0], so the children start the same program whatever the
    // working directory or the way it was called.
    const std::string self = fs::canonical("/proc/self/exe").string();
    struct Case {
        const char* name;
        const char* file;
        bool (*make)(const fs::path&, std::uint32_t, std::uint32_t);
        std::uint32_t w;
        std::uint32_t h;
    };
    const Case cases[] = {
        {"JPEG 6000x4000", "big.jpg", make_jpeg, 6000, 4000},
        {"PNG 8000x8000", "big.png", make_png, 8000, 8000},
    };
    std::printf("%-16s %12s %12s %12s %10s %12s %12s\n", "image", "first ms", "repeat ms", "decode ms", "ratio",
                "click MiB", "decode MiB");
    for (const Case& c : cases) {
        const fs::path path = dir / c.file;
        if (!c.make(path, c.w, c.h)) {
            std::printf("%-16s skipped: the file could not be made (cjpeg missing?)\n", c.name);
            continue;
        }
        const Run clicks = run_self(self, "--click", path);
        const Run decoded = run_self(self, "--decode", path);
        double first = 0, repeated = 0, decode_ms = 0;
        if (std::sscanf(clicks.output.c_str(), "%lf %lf", &first, &repeated) != 2 || !clicks.ok ||
            std::sscanf(decoded.output.c_str(), "%lf", &decode_ms) != 1 || !decoded.ok) {
            std::printf("%-16s FAILED\n", c.name);
            continue;
        }
        // A decode short enough to print as 0.000 would make the division meaningless, so the
        // ratio is then shown as 0.
        std::printf("%-16s %12.1f %12.3f %12.1f %10.2f %12.1f %12.1f\n", c.name, first, repeated, decode_ms,
                    decode_ms > 0 ? first / decode_ms : 0.0, clicks.peak_kib / 1024.0, decoded.peak_kib / 1024.0);
        fs::remove(path);
    }
    // Also clears the images of failed cases, which leave the loop body before their own remove.
    fs::remove_all(dir);
    return 0;
}
