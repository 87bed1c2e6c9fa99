// Idle cost: the program with nothing to do waits for events instead of
// drawing frames. Under Xvfb with Mesa's software OpenGL, once the first
// frame is drawn and the start has settled, the process's CPU time over 10 s
// is measured from /proc/<pid>/stat. Goal: at most 1 % of one core.
//
//   idle_bench [program (default: the build's bin/velmora)]
#include <cstdio>

#include "apps/velmora/bench/launch.hpp"

int main(int argc, char** argv) {
    using namespace bench_launch;
    const std::string program = bench_launch::program(argc, argv);
    const std::string folder = temp_folder("idle");
    if (folder.empty()) return 1;
    const Xserver x = start_xvfb(folder);
    const std::string err = folder + "/err.txt";
    const pid_t pid = x.display.empty() ? -1
                                        : spawn({program}, {"DISPLAY=" + x.display, "VELMORA_LOG=warn,velmora=debug",
                                                            "VELMORA_CONFIG_DIR=" + folder + "/profile",
                                                            "XDG_CACHE_HOME=" + folder + "/cache"},
                                                err);
    int result = 1;
    const bool drawn = pid > 0 && wait_for_text(err, "velmora: first frame drawn", std::chrono::seconds(60));
    std::printf("%-34s %10s %10s\n", "case", "cpu %", "goal %");
    if (drawn) {
        // The font scan and the first renders finish before the measurement.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const auto before = cpu_seconds(pid);
        const auto from = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const auto after = cpu_seconds(pid);
        const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
        if (before && after) {
            std::printf("%-34s %10.2f %10.2f\n", "idle window, 10 s", 100.0 * (*after - *before) / seconds, 1.0);
            result = 0;
        }
    }
    if (result != 0) std::printf("%-34s %10s\n", "idle window, 10 s", "failed");
    stop(pid);
    stop(x.pid);
    std::filesystem::remove_all(folder);
    return result;
}
