// The writing of the generated novel (1.2 MB of text, 800 pages of 30 × 46
// pica, one threaded frame a page) with its composition cached: the export's
// wall time, the CPU time of the thread that calls it (the one that writes
// the file in order) and of the whole process, each the median of several
// exports, with every frame's text set out in place and with the later
// frames set out on workers ahead of the one written. The CPU times are
// steadier than the wall time on a shared machine. The files must be the
// same. Arguments: [characters] [pages] [exports].
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "compose/view/cache.hpp"
#include "pdf/bench/novel.hpp"
#include "pdf/export.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1.0 : values[values.size() / 2];
}

struct Timing {
    double wall = 0;
    double writer_cpu = 0;
    double all_cpu = 0;
    std::vector<std::uint8_t> bytes;
};

std::optional<Timing> timed_exports(const velmora_doc::Document& doc, velmora_compose::cache::Cache& cache,
                                    const velmora_pdf::PdfOptions& options, int times) {
    std::vector<double> wall, writer, all;
    Timing out;
    for (int i = 0; i < times; ++i) {
        const double process = cpu_seconds(RUSAGE_SELF);
        const double thread = cpu_seconds(RUSAGE_THREAD);
        const auto started = Clock::now();
        auto report = velmora_pdf::export_::export_pdf_with_report(doc, cache, options);
        wall.push_back(std::chrono::duration<double>(Clock::now() - started).count());
        writer.push_back(cpu_seconds(RUSAGE_THREAD) - thread);
        all.push_back(cpu_seconds(RUSAGE_SELF) - process);
        if (!report) return std::nullopt;
        out.bytes = std::move(report->bytes);
    }
    out.wall = median(wall);
    out.writer_cpu = median(writer);
    out.all_cpu = median(all);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t characters = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'200'000;
    const std::size_t pages = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 800;
    const int times = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    const velmora_doc::Document doc = velmora_pdf::bench::novel(velmora_pdf::bench::novel_text(characters), pages);
    velmora_compose::cache::Cache cache;
    velmora_pdf::PdfOptions in_place;
    in_place.timestamp = 0;
    in_place.text_workers = 0;
    velmora_pdf::PdfOptions ahead = in_place;
    ahead.text_workers.reset();
    // The first export composes the story.
    if (!velmora_pdf::export_::export_pdf_with_report(doc, cache, in_place)) return 1;
    const std::optional<Timing> serial = timed_exports(doc, cache, in_place, times);
    const std::optional<Timing> parallel = timed_exports(doc, cache, ahead, times);
    if (!serial || !parallel) {
        std::fprintf(stderr, "export failed\n");
        return 1;
    }
    std::printf("%-44s %10s %12s %12s\n", "the novel written, composition cached", "wall (s)", "writer (s)", "all (s)");
    std::printf("%-44s %10.3f %12.3f %12.3f\n", "every frame set out in place", serial->wall, serial->writer_cpu,
                serial->all_cpu);
    std::printf("%-44s %10.3f %12.3f %12.3f\n", "later frames set out ahead on workers", parallel->wall,
                parallel->writer_cpu, parallel->all_cpu);
    const bool same = serial->bytes == parallel->bytes;
    std::printf("%-44s %10s\n", "the same file", same ? "yes" : "NO");
    return same ? 0 : 1;
}
