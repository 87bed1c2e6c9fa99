// Start-up time: from starting the program to its first drawn frame, under
// Xvfb with Mesa's software OpenGL, with a cold font cache (an empty cache
// folder) and a warm one. Goal: at most 2 s. Prints one table row per case.
//
//   startup_bench [program (default: the build's bin/velmora)] [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "apps/velmora/bench/launch.hpp"

namespace {

// Milliseconds from the start to the first frame, or nothing after 30 s.
std::optional<double> one_start(const std::string& program, const std::string& display, const std::string& folder,
                                bool cold) {
    using namespace bench_launch;
    const std::string cache = folder + "/cache";
    if (cold) std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
    const std::string err = folder + "/err.txt";
    const auto started = Clock::now();
    const pid_t pid = spawn({program}, {"DISPLAY=" + display, "VELMORA_LOG=warn,velmora=debug",
                                        "VELMORA_CONFIG_DIR=" + folder + "/profile", "XDG_CACHE_HOME=" + cache},
                            err);
    if (pid < 0) return std::nullopt;
    std::optional<double> ms;
    if (wait_for_text(err, "velmora: first frame drawn", std::chrono::seconds(30)))
        ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    stop(pid);  // a quit request of the system: the window closes as usual
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bench_launch;
    const std::string program = bench_launch::program(argc, argv);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string folder = temp_folder("startup");
    if (folder.empty()) return 1;
    const Xserver x = start_xvfb(folder);
    std::printf("%-28s %10s %10s %10s\n", "case", "min ms", "median ms", "max ms");
    for (const bool cold : {true, false}) {
        std::vector<double> times;
        if (!x.display.empty()) {
            if (!cold) (void)one_start(program, x.display, folder, false);  // fills the cache
            for (int i = 0; i < runs; ++i)
                if (auto ms = one_start(program, x.display, folder, cold)) times.push_back(*ms);
        }
        std::sort(times.begin(), times.end());
        const char* name = cold ? "start to first frame, cold" : "start to first frame, warm";
        if (times.empty()) {
            std::printf("%-28s %10s\n", name, "failed");
            continue;
        }
        std::printf("%-28s %10.1f %10.1f %10.1f\n", name, times.front(), times[times.size() / 2], times.back());
    }
    stop(x.pid);
    std::filesystem::remove_all(folder);
    return 0;
}
