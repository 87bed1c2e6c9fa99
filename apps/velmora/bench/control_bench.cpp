// The control port's round trip: 1,000 sequential `ui.inspect` requests and
// 1,000 no-op `engine.execute` requests ("prefs.set" with no changes) on one
// connection to the program under Xvfb with Mesa's software OpenGL, and the
// processor time the program takes while idle. Goals: p50 at most one 60 Hz
// frame (16.7 ms); near-zero processor time while idle. Prints one table row
// per case.
//
//   control_bench [program (default: the build's bin/velmora)] [requests]
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "apps/velmora/bench/launch.hpp"

namespace {

using namespace bench_launch;

// Sorts the samples of one case and prints their median, 95th percentile and maximum. An empty
// sample, which timed_requests returns after a failed request, prints as "failed". The vector is
// taken by value, so sorting leaves the caller's order alone.
void latency_row(const char* name, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("%-36s %10s\n", name, "failed");
        return;
    }
    std::sort(ms.begin(), ms.end());
    // The index is q times the size, cut to a whole number: 1,000 samples give ms[500] for the
    // median, and 10 give ms[9] for 0.95. The min keeps q = 1 inside the vector.
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    std::printf("%-36s %10.3f %10.3f %10.3f\n", name, at(0.5), at(0.95), ms.back());
}

std::vector<double> timed_requests(Connection& connection, const std::string& line, int count) {
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const auto started = Clock::now();
        auto reply = connection.call(line);
        // One missing or refused reply discards the whole sample, so a row never mixes failures
        // with timings.
        if (!reply || reply->find("\"ok\":true") == std::string::npos) return {};
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = bench_launch::program(argc, argv);
    const int requests = argc > 2 ? std::atoi(argv[2]) : 1000;
    const std::string folder = temp_folder("control-bench");
    if (folder.empty()) return 1;
    const Xserver x = start_xvfb(folder);
    const std::string display = x.display;
    const std::string err = folder + "/err.txt";
    // Without a display nothing is spawned, and the -1 passes harmlessly on: control_port returns
    // 0 at once and stop ignores it.
    const pid_t app = display.empty() ? -1 : spawn({program, "--control", "0"},
                                    {"DISPLAY=" + display, "VELMORA_CONFIG_DIR=" + folder + "/profile"}, err);
    const int port = control_port(err, app);
    int status = 1;
    if (port != 0) {
        Connection connection(port);
        if (connection.ok()) {
            std::printf("%-36s %10s %10s %10s\n", "case", "p50 ms", "p95 ms", "max ms");
            (void)timed_requests(connection, R"({"method":"ui.inspect"})", 20);  // warm up
            latency_row("ui.inspect", timed_requests(connection, R"({"method":"ui.inspect"})", requests));
            latency_row("engine.execute prefs.set {}",
                        timed_requests(connection, R"({"method":"engine.execute","params":{"command":"prefs.set"}})",
                                       requests));

            std::printf("%-36s %10s\n", "case", "CPU %");
            // Lets the work left over from the requests die down before the idle measurement.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            double before = cpu_seconds(app).value_or(0);
            std::this_thread::sleep_for(std::chrono::seconds(5));
            // The share of one core: 0.05 s of processor time over the 5 s prints 1.00.
            std::printf("%-36s %10.2f\n", "idle 5 s", 100.0 * (cpu_seconds(app).value_or(0) - before) / 5.0);
            before = cpu_seconds(app).value_or(0);
            const auto paced = Clock::now();
            for (int i = 0; i < 50; ++i) {
                (void)connection.call(R"({"method":"ui.inspect"})");
                // Deadlines count from the common start, so reply times do not add up: the last
                // falls at 5,000 ms, which the division by 5.0 relies on.
                std::this_thread::sleep_until(paced + std::chrono::milliseconds(100 * (i + 1)));
            }
            std::printf("%-36s %10.2f\n", "ui.inspect every 100 ms for 5 s", 100.0 * (cpu_seconds(app).value_or(0) - before) / 5.0);
            (void)connection.call(R"({"method":"app.quit"})");
            status = 0;
        }
    }
    // The error output lies in the temporary folder, so it must be read before the folder is
    // removed.
    if (status != 0) std::printf("the program did not start its control port:\n%s\n", read_file(err).c_str());
    // The program goes before the X server it draws on, and the folder last, since both write
    // their error output there.
    stop(app);
    stop(x.pid);
    std::filesystem::remove_all(folder);
    return status;
}
