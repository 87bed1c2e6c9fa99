// Reads an entry that declares 10 bytes and inflates past 1 GiB, and prints what
// refusing it costs in time and memory; then writes and reads 200 MB of assets (half
// stored like JPEG data, half deflated like TIFF or XML data), into memory and
// through a file, and prints throughput.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/zip/reader.hpp"
#include "base/zip/writer.hpp"

namespace {

using namespace base::zip;

constexpr std::size_t kAssetBytes = 10'000'000;
constexpr int kAssetsPerKind = 10;

// Keeps the original bytes beside the name, so that what is read back can be compared with them;
// the method also decides which pass the asset belongs to.
struct BenchAsset {
    std::string name;
    std::vector<std::uint8_t> bytes;
    Method method;
};

// Stored assets are incompressible, like JPEG data; deflated ones are text-like runs
// of a small vocabulary, which deflate to about a third.
std::vector<BenchAsset> make_assets() {
    // The fixed seed gives each run the same assets, so rates from different runs compare like
    // with like.
    std::mt19937_64 rng(11);
    std::vector<BenchAsset> assets;
    for (int i = 0; i < kAssetsPerKind; ++i) {
        std::vector<std::uint8_t> noise(kAssetBytes);
        for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
        assets.push_back({fmt::format("assets/{}.jpg", i), std::move(noise), Method::Stored});
    }
    const char* words[] = {"<Paragraph ", "Self=\"u1f\" ", "PointSize=\"12\" ", "Justification ", "LeftAlign ",
                           "</Content>\n", "Tracking=\"0\" ", "AppliedFont=\"Minion Pro\" "};
    for (int i = 0; i < kAssetsPerKind; ++i) {
        std::vector<std::uint8_t> text;
        // The loop below overshoots by less than one word and one number of up to five digits,
        // about 30 bytes at most, so the spare 64 keep the buffer from being reallocated.
        text.reserve(kAssetBytes + 64);
        while (text.size() < kAssetBytes) {
            const std::string_view w = words[rng() % std::size(words)];
            text.insert(text.end(), w.begin(), w.end());
            const std::string n = std::to_string(rng() % 100000);
            text.insert(text.end(), n.begin(), n.end());
        }
        // Cuts the overshoot, so that both kinds come to exactly the same size and share one MB
        // figure in the rates.
        text.resize(kAssetBytes);
        assets.push_back({fmt::format("assets/{}.tif", i), std::move(text), Method::Deflated});
    }
    return assets;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Linux reports ru_maxrss in KB, as a high-water mark that does not fall when memory is freed. A
// difference of two calls therefore shows only growth beyond the earlier peak.
double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Writes the assets of one method and skips the others. The first failed add returns early, so the
// archive is finished only when all of them went in.
bool write_assets(Sink& sink, const std::vector<BenchAsset>& assets, Method only) {
    Writer zip(sink);
    for (const BenchAsset& a : assets) {
        if (a.method == only && !zip.add(a.name, a.bytes, {.method = a.method})) return false;
    }
    return zip.finish().has_value();
}

// Reads back what write_assets wrote for the same method and compares it byte for byte; the
// comparison is part of the time the callers measure. The limits, 1 GiB an entry and a 4 GiB
// budget shared by the pass, lie far above its 100 MB.
bool read_assets(const Archive& archive, const std::vector<BenchAsset>& assets, Method only) {
    Budget budget(std::uint64_t{4} << 30);
    for (const BenchAsset& a : assets) {
        if (a.method != only) continue;
        auto data = archive.read(a.name, std::uint64_t{1} << 30, &budget);
        if (!data || *data != a.bytes) return false;
    }
    return true;
}

void row(const char* what, double value) { std::printf("%-34s %12.1f\n", what, value); }

}  // namespace

int main() {
    std::printf("%-34s %12s\n", "measure", "value");
    // First, before the assets raise the peak: an entry that declares 10 bytes and
    // inflates to 1 GiB + 1 MiB, read under a 1 GiB limit. Inflating stops one byte past
    // the limit, and none of it is kept.
    MemorySink bomb_out;
    Writer bomb(bomb_out);
    const std::vector<std::uint8_t> zeros(1 << 20);
    bool made = bomb.begin("bomb", {.level = 9}).has_value();
    // The write stands before `made` so that it runs whatever happened earlier, while a single
    // failure still keeps the flag false.
    for (int i = 0; i < 1025; ++i) made = bomb.write(zeros).has_value() && made;
    made = bomb.finish().has_value() && made;
    auto bytes = std::move(bomb_out).take();
    // ZIP stores its numbers with the lowest byte first, whatever the machine's own order.
    auto set32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // The uncompressed size sits at offset 22 of the local header, and the only entry's header
    // starts the archive.
    set32(22, 10);
    // The central directory's copy of the size, found from the end: 22 bytes of end record, then a
    // 46-byte header with the 4-byte name "bomb", whose size field is at offset 24. Renaming the
    // entry, or giving it an extra field or a comment, would move this position.
    set32(bytes.size() - 22 - 46 - 4 + 24, 10);
    // Taken once the archive is built, so that the growth printed below covers opening and reading
    // it but not making it.
    const double rss_before = peak_rss_mb();
    const auto bomb_start = std::chrono::steady_clock::now();
    auto archive = Archive::open(bytes);
    auto refused = archive ? archive->read("bomb", std::uint64_t{1} << 30) : std::unexpected(archive.error());
    const double bomb_s = seconds_since(bomb_start);
    // Only a refusal for size passes; a successful read or another kind of error, including one
    // carried over from opening, fails the benchmark.
    bool ok = made && !refused && refused.error().kind == ErrorKind::TooLarge;
    row("bomb archive KB", static_cast<double>(bytes.size()) / 1e3);
    row("bomb refused after ms", bomb_s * 1e3);
    row("bomb peak RSS growth MB", peak_rss_mb() - rss_before);

    const auto assets = make_assets();
    const double mb_per_kind = kAssetsPerKind * kAssetBytes / 1e6;
    row("asset MB (stored + deflated)", 2 * mb_per_kind);
    std::vector<std::uint8_t> archives[2];
    const Method methods[] = {Method::Stored, Method::Deflated};
    const char* names[] = {"stored", "deflated"};
    for (int k = 0; k < 2; ++k) {
        MemorySink out;
        auto start = std::chrono::steady_clock::now();
        // `ok` comes last here and in the steps below, so an earlier failure does not skip the
        // work and leave a meaningless rate.
        ok = write_assets(out, assets, methods[k]) && ok;
        row(fmt::format("write {} to memory MB/s", names[k]).c_str(), mb_per_kind / seconds_since(start));
        archives[k] = std::move(out).take();
        row(fmt::format("{} archive MB", names[k]).c_str(), static_cast<double>(archives[k].size()) / 1e6);

        start = std::chrono::steady_clock::now();
        auto archive = Archive::open(archives[k]);
        ok = archive && read_assets(*archive, assets, methods[k]) && ok;
        row(fmt::format("read {} from memory MB/s", names[k]).c_str(), mb_per_kind / seconds_since(start));
    }

    const auto path = std::filesystem::temp_directory_path() / "velmora-zip-bench.zip";
    for (int k = 0; k < 2; ++k) {
        auto start = std::chrono::steady_clock::now();
        auto sink = FileSink::create(path);
        // Closing belongs to the measured write, and it comes before the file is opened again for
        // reading.
        ok = sink && write_assets(*sink, assets, methods[k]) && sink->close() && ok;
        row(fmt::format("write {} to file MB/s", names[k]).c_str(), mb_per_kind / seconds_since(start));
        // The file has just been written, so the system may serve this read from its page cache
        // instead of the disk.
        start = std::chrono::steady_clock::now();
        auto archive = Archive::open_file(path);
        ok = archive && read_assets(*archive, assets, methods[k]) && ok;
        row(fmt::format("read {} from file MB/s", names[k]).c_str(), mb_per_kind / seconds_since(start));
    }
    std::filesystem::remove(path);
    // Covers the whole process, with the assets and both in-memory archives still held.
    row("peak RSS MB (assets + archives)", peak_rss_mb());

    if (!ok) std::fprintf(stderr, "a write or read failed\n");
    return ok ? 0 : 1;
}
