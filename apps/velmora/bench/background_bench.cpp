// Long work beside the window: while the program under Xvfb carries out one
// long request on one control connection, a second connection asks for
// `ui.inspect` every 5 ms. Each reply waits for the interface thread, so the
// longest wait is the longest time the interface thread was busy without
// drawing (plus the frame that answers); the median and worst waits are the
// other connection's reply times. Cases: the PDF, IDML, EPUB and HTML exports
// of a 10,000-page document, a costly SVG (a large feMorphology filter) placed, a 2,000-row
// Word table (written by python-docx now) placed with autoflow, and
// `file.print` with a stand-in spooler that hangs. Goals: busy at most 50 ms;
// replies at most 50 ms at the median and 100 ms at worst; "SLOW" marks a
// figure past its goal.
//
//   background_bench [program (default: the build's bin/velmora)]
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <fstream>

#include "apps/velmora/bench/launch.hpp"

namespace {

using namespace bench_launch;

constexpr double kBusyGoalMs = 50;
constexpr double kMedianGoalMs = 50;
constexpr double kWorstGoalMs = 100;

const char* mark(double figure, double goal) { return figure > goal ? "SLOW" : ""; }

// Waits until the window is idle (the frames after the case's document was
// made are drawn): three quick ui.inspect replies in a row, 30 s at most.
void settle(Connection& prober) {
    int quick = 0;
    for (const auto until = Clock::now() + std::chrono::seconds(30); quick < 3 && Clock::now() < until;) {
        const auto asked = Clock::now();
        if (!prober.call(R"({"method":"ui.inspect"})")) return;
        quick = Clock::now() - asked < std::chrono::milliseconds(20) ? quick + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Runs `request` on one connection while another asks for ui.inspect every 5 ms; prints the row.
void row(int port, const char* name, const std::string& request) {
    Connection worker(port);
    Connection prober(port);
    if (!worker.ok() || !prober.ok()) {
        std::printf("%-40s %s\n", name, "no connection");
        return;
    }
    settle(prober);
    std::atomic<bool> done{false};
    std::string answer;
    const auto began = Clock::now();
    std::thread long_work([&] {
        answer = worker.call(request).value_or("(no reply)");
        done.store(true);
    });
    std::vector<double> waits;
    while (!done.load()) {
        const auto asked = Clock::now();
        if (!prober.call(R"({"method":"ui.inspect"})")) break;
        waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    long_work.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    const bool ok = answer.find("\"ok\":true") != std::string::npos;
    const double worst = waits.empty() ? -1 : *std::max_element(waits.begin(), waits.end());
    const double mid = median(waits);
    std::printf("%-40s %8.1f %10.1f %-4s %10.1f %-4s %10.1f %-4s %8zu  %s\n", name, seconds, worst,
                mark(worst, kBusyGoalMs), mid, mark(mid, kMedianGoalMs), worst, mark(worst, kWorstGoalMs),
                waits.size(), ok ? "" : answer.substr(0, 120).c_str());
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

int main(int argc, char** argv) {
    const std::string program = bench_launch::program(argc, argv);
    const std::string spool = temp_folder("background-bench-spool");
    if (spool.empty()) return 1;
    // The stand-in spooler hangs far past the program's limit.
    write_text(spool + "/lp", "#!/bin/sh\nexec sleep 120\n");
    ::chmod((spool + "/lp").c_str(), 0755);
    // The program finds the stand-in first on its PATH (it inherits this one).
    const char* path = std::getenv("PATH");
    const std::string searched = spool + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    ::setenv("PATH", searched.c_str(), 1);
    Running run = start_program(program, "background-bench", true);
    if (run.port == 0) {
        std::printf("the program did not start its control port:\n%s\n", read_file(run.err).c_str());
        stop_program(run);
        return 1;
    }
    Connection setup(run.port);
    std::printf("%-40s %8s %10s %-4s %10s %-4s %10s %-4s %8s\n", "case (goals: busy 50, p50 50, max 100 ms)", "s",
                "busy ms", "", "p50 ms", "", "max ms", "", "replies");

    // The 10,000-page catalogue: blank pages are cheap to make.
    if (!execute(setup, "file.new", R"({"pages":10000})").empty()) {
        row(run.port, "PDF export, 10,000 pages",
            R"({"method":"engine.execute","params":{"command":"file.exportPdf","params":{"path":")" + run.folder +
                R"(/catalogue.pdf"}}})");
    }
    // The other exports of the same catalogue take the same road.
    if (!execute(setup, "file.new", R"({"pages":10000})").empty()) {
        struct Export {
            const char* name;
            const char* command;
            const char* file;
        };
        for (const Export& e : {Export{"IDML export, 10,000 pages", "file.exportIdml", "catalogue.idml"},
                                Export{"EPUB export, 10,000 pages", "file.exportEpub", "catalogue.epub"},
                                Export{"HTML export, 10,000 pages", "file.exportHtml", "catalogue.html"}}) {
            row(run.port, e.name,
                std::string(R"({"method":"engine.execute","params":{"command":")") + e.command +
                    R"(","params":{"path":")" + run.folder + "/" + e.file + R"("}}})");
        }
    }
    if (!execute(setup, "file.new", R"({"pages":1})").empty()) {
        const std::string svg = run.folder + "/costly.svg";
        write_text(svg, R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000">)svg"
                        R"svg(<filter id="m"><feMorphology operator="dilate" radius="40"/></filter>)svg"
                        R"svg(<rect x="100" y="100" width="1800" height="1800" fill="teal" filter="url(#m)"/></svg>)svg");
        row(run.port, "SVG placed (feMorphology, 2000 px)",
            R"({"method":"engine.execute","params":{"command":"file.place","params":{"path":")" + svg + R"("}}})");
    }
    const std::string docx = run.folder + "/table.docx";
    // The table's cells are filled through its cell list, taken once (python-docx
    // walks the whole grid for each row's cells otherwise).
    const std::string make_docx =
        "/usr/bin/python3 -c \"import docx,sys; d=docx.Document(); t=d.add_table(rows=2000, cols=4)\n"
        "for k,c in enumerate(t._cells): c.text='row %d cell %d' % (k // 4, k % 4)\n"
        "d.save(sys.argv[1])\" '" + docx + "' 2>/dev/null";
    if (std::system(make_docx.c_str()) == 0 && !execute(setup, "file.new", R"({"pages":1})").empty()) {
        row(run.port, "Word table placed, 2,000 rows, autoflow",
            R"({"method":"engine.execute","params":{"command":"file.place","params":{"path":")" + docx +
                R"(","autoflow":true}}})");
    } else {
        std::printf("%-40s %s\n", "Word table placed, 2,000 rows, autoflow", "python-docx is missing");
    }
    if (!execute(setup, "file.new", R"({"pages":2})").empty()) {
        row(run.port, "file.print, the spooler hangs",
            R"({"method":"engine.execute","params":{"command":"file.print","params":{}}})");
    }
    (void)setup.call(R"({"method":"app.quit"})");
    stop_program(run);
    std::filesystem::remove_all(spool);
    return 0;
}
