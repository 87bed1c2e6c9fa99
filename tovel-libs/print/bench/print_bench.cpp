// Feeding a 200 MB PDF to the spooler: `submit` to a stub `lp` that reads its
// input into /dev/null, against `cat f.pdf | lp` with the same stub.
// Goal: at most 1.2 ×. Arguments: [megabytes].
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tovel-libs/print/print.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Returns the shortest of the runs in seconds, since the fastest run is the one least disturbed by
// other load. The start value of 1e300 is above any real time, so the first run replaces it.
template <class F>
double best_of_runs(int runs, F&& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / fmt::format("velmora-print-bench-{}", getpid());
    fs::create_directories(dir);
    const fs::path stub = dir / "lp";
    // The unnamed stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is run. `exec` lets `cat` take the shell's place.
    std::ofstream(stub) << "#!/bin/sh\nexec cat > /dev/null\n";
    ::chmod(stub.c_str(), 0755);
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (dir.string() + ":" + (path != nullptr ? path : "")).c_str(), 1);

    std::vector<std::uint8_t> pdf(megabytes << 20);
    // Byte 0 is 0 and byte 1 is 31; at 4096 the shifted term adds 1, so the pattern moves on by
    // one every 4096 bytes.
    for (std::size_t i = 0; i < pdf.size(); ++i) pdf[i] = static_cast<std::uint8_t>(i * 31 + (i >> 12));
    const fs::path file = dir / "job.pdf";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
    }
    bool sent = true;
    // After a failed submission `&&` skips the later ones, which makes their time worthless; the
    // result line then says that a submission failed.
    const double ours = best_of_runs(5, [&] { sent = sent && tovel_print::submit(pdf, tovel_print::Job{}).has_value(); });
    const std::string pipe = fmt::format("cat '{}' | '{}'", file.string(), stub.string());
    const double shell = best_of_runs(5, [&] { (void)std::system(pipe.c_str()); });
    std::printf("%-40s %9s %9s %8s %8s\n", "measure", "ours", "peer", "ratio", "goal");
    std::printf("%-40s %8.3fs %8.3fs %8.3f %8s%s\n", fmt::format("submit {} MB to a stub lp", megabytes).c_str(), ours,
                shell, ours / shell, "<= 1.2", sent ? "" : "  (a submission failed)");
    // With an error code a failed clean-up does not throw.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
