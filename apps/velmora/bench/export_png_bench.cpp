// The page export to PNG: a Letter page with text and a shape exported at
// scale 2, against `pdftoppm -r 144 -png` of the same page exported as PDF,
// run back to back (goal: ratio 1.5 at most). Wall time, since the peer runs
// as its own process.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/atomic_file.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "pdf/command.hpp"
#include "ui/app.hpp"
#include "ui/menus/menus.hpp"

namespace {

using base::json::Object;
using base::json::Value;

// Milliseconds on the steady clock, whose zero point is arbitrary, so only differences between two
// readings mean anything.
double quick_bench_wall_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Adds the two frames to the document main has opened, writes the PDF once outside the timing,
// then times both renderers in turn. A failure on either side prints its reason and returns
// without a result row.
void bench_export_png(velmora_ui::VelmoraApp& app) {
    std::string body;
    for (int i = 0; i < 40; ++i) body += "The quick brown fox jumps over the lazy dog, again and again. ";
    (void)app.run("frame.create", Value(Object{{"rect", Value(base::json::Array{Value(54), Value(54), Value(558), Value(400)})},
                                              {"content", Value("text")},
                                              {"text", Value(body)}}));
    (void)app.run("frame.create", Value(Object{{"rect", Value(base::json::Array{Value(54), Value(420), Value(558), Value(738)})},
                                              {"shape", Value("ellipse")}}));
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velmora-quick-bench";
    std::filesystem::create_directories(dir);
    const std::string png = (dir / "page.png").string();
    const std::string pdf = (dir / "page.pdf").string();
    const auto written = velmora_ui::menus::export_pdf(app, Value(Object{{"path", Value(pdf)}}));
    // A null result counts as failure too: the export reported no error but gave no path, so the
    // peer would have no input.
    if (!written || written->is_null()) {
        std::printf("export_png: the PDF for the peer could not be written: %s\n",
                    written ? "no path" : written.error().c_str());
        return;
    }
    // PDF units are 1/72 inch, so 144 dpi matches scale 2: a Letter page becomes 1224 by 1584
    // pixels. The quotes keep a temporary path with spaces in one piece.
    const std::string peer = "pdftoppm -r 144 -png -f 1 -l 1 '" + pdf + "' '" + (dir / "peer").string() + "'";
    constexpr int kRounds = 5;
    double ours = 0;
    double theirs = 0;
    // Alternating the two within each round spreads a change in machine load over both sums.
    for (int r = 0; r < kRounds; ++r) {
        double start = quick_bench_wall_ms();
        // Pages count from 0 here and from 1 in pdftoppm, so page 0 is the peer's page 1.
        const auto exported =
            velmora_ui::menus::export_png(app, Value(Object{{"path", Value(png)}, {"page", Value(0)}, {"scale", Value(2)}}));
        if (!exported) {
            std::printf("export_png failed: %s\n", exported.error().c_str());
            return;
        }
        ours += quick_bench_wall_ms() - start;
        start = quick_bench_wall_ms();
        // The peer's time includes starting the shell and the process, and reading the PDF.
        if (std::system(peer.c_str()) != 0) {
            std::printf("export_png: pdftoppm failed (is poppler-utils installed?)\n");
            return;
        }
        theirs += quick_bench_wall_ms() - start;
    }
    ours /= kRounds;
    theirs /= kRounds;
    const double ratio = ours / theirs;
    // The verdict uses the unrounded ratio: 60 ms against 40 ms is met at exactly 1.5, while 1.504
    // prints as 1.50 and is MISSED.
    std::printf("%-40s %8.1f ms, pdftoppm %.1f ms, ratio %.2f (goal 1.5): %s\n", "export_png, Letter at scale 2", ours,
                theirs, ratio, ratio <= 1.5 ? "met" : "MISSED");
    // With an error code the removal does not throw, so a leftover folder cannot end the run after
    // its result is printed.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace

int main() {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    velmora_pdf::command::install(app.session);
    // Adapts the atomic writer to the service's signature, turning its error into plain text.
    app.services.write_file = [](std::string_view path, std::string_view bytes) -> std::expected<void, std::string> {
        auto written = base::atomic::write_atomic(std::filesystem::path(std::string(path)), bytes);
        if (!written) return std::unexpected(written.error().text());
        return {};
    };
    // The frames need a document to go into, so this comes before the benchmark.
    if (!app.run("file.new", Value(Object{{"preset", Value("Letter")}, {"pages", Value(1)}}))) {
        std::fprintf(stderr, "no document\n");
        return 1;
    }
    bench_export_png(app);
    // The verdict is in the printed row, not in the exit status.
    return 0;
}
