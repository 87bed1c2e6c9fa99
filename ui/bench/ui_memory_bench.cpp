// Memory of a long document in the running application (headless, atlas
// built, no GL), in one process:
//   - a 500-page novel (4,300 justified paragraphs, about 2.6 M characters in
//     one story threaded through two-column frames) saved as a native file;
//   - the idle process's resident size with no document open;
//   - "file.open" of the novel, then frames until the canvas shows it (the
//     story composed through the session's composition cache, the first page
//     drawn, the panels drawn): growth goal at most 150 MB;
//   - "file.close" (the session's close), then a few frames: what stays over
//     the idle size, goal at most 20 MB.
// Sizes are the process's resident set (VmRSS) in MB.
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <stdlib.h>

#include "compose/flow/bench/bench_text.hpp"
#include "compose/view/cache.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/io.hpp"
#include "format/format.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 500;
constexpr int kParagraphs = 4300;
constexpr int kWords = 67;

// The resident set of the process in MB (0 when it cannot be read).
double rss_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// Writes the novel as a native file; the document itself is gone on return.
// The number of characters of its story, or 0 when it could not be written.
std::size_t write_novel(const fs::path& path) {
    const auto paras = velmora_compose::bench_text::generated_paragraphs(kParagraphs, kWords);
    velmora_compose::bench_text::Book book = velmora_compose::bench_text::justified_book(kPages, paras);
    const auto* story = book.doc.story(book.story);
    const std::size_t characters = story != nullptr ? story->text.size() : 0;
    auto bytes = velmora_format::save(book.doc);
    if (!bytes || !velmora_engine::io::write_file(path, *bytes)) return 0;
    return characters;
}

struct MemoryBench {
    ImGuiContext* context = ui_bench::headless_context();
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};
    ui_bench::BenchFrame frame;

    ~MemoryBench() { ImGui::DestroyContext(context); }

    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            ui_bench::new_frame(context);
            frame.now += 1.0 / 60;
            app.logic(frame);
            app.ui_frame(frame);
            ImGui::Render();
        }
    }

    // Frames until the canvas shows the current snapshot and no picture is
    // under way (at most `seconds`), giving the render worker time between them.
    void settle(double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int quiet = 0;
        while (std::chrono::steady_clock::now() < until && quiet < 10) {
            frames(1);
            const bool busy = app.canvas.pending.has_value();
            quiet = busy ? 0 : quiet + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};

void row(const char* what, double mb, const char* goal) { std::printf("%-52s %10.1f %12s\n", what, mb, goal); }

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "velmora-memory-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path folder(pattern);
    const fs::path path = folder / "novel.velmora";
    const std::size_t characters = write_novel(path);
    if (characters == 0) {
        std::fprintf(stderr, "could not write the novel\n");
        return 1;
    }
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    {
        MemoryBench bench;
        bench.frames(10);  // fonts, theme and the interface's first pictures
        bench.settle(2);
        const double idle = rss_mb();

        const auto opened = bench.app.run("file.open", base::json::Object{{"path", path.string()}});
        if (!opened) {
            std::fprintf(stderr, "file.open: %s\n", opened.error().c_str());
            return 1;
        }
        bench.settle(30);
        const velmora_engine::DocState* state = bench.app.session.active_doc();
        std::size_t glyphs = 0;
        std::size_t lines = 0;
        bool overset = false;
        if (state != nullptr && state->doc->settings->primary_story) {
            const auto composed = bench.app.session.cache->get(*state->doc, *state->doc->settings->primary_story);
            for (const auto& frame : composed->frames) {
                for (const auto& line : frame.lines) {
                    ++lines;
                    glyphs += line.glyphs.size();
                }
            }
            overset = composed->overset_at.has_value();
        }
        const double open = rss_mb();

        (void)bench.app.run("file.close", base::json::Object{{"index", std::uint64_t{0}}});
        bench.settle(5);
        const double closed = rss_mb();

        std::printf("(novel: %d pages, %d paragraphs, %zu characters; composed %zu lines, %zu glyphs%s)\n", kPages,
                    kParagraphs, characters, lines, glyphs, overset ? ", overset" : "");
        std::printf("%-52s %10s %12s\n", "case", "MB", "goal MB");
        row("resident, idle before open", idle, "");
        row("resident, novel open and shown", open, "");
        row("growth on open + compose", open - idle, "<= 150");
        row("resident after close", closed, "");
        row("after close over idle", closed - idle, "<= 20");
        if (glyphs > 0) std::printf("(open growth per composed glyph: %.0f bytes)\n", (open - idle) * 1048576.0 / glyphs);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
