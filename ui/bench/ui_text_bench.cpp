// Interface text: translation lookups, right-to-left labels with the layout
// cache warm and cold, and the installation of the interface fonts with the
// system's fonts (fonts-noto-core and fonts-noto-cjk).
// Goals: `tr` at most 100 ns a lookup and no allocation; 200 mixed labels at
// most 0.5 ms a frame with the cache warm; an ASCII label allocates nothing.
// Times are the thread's CPU time.
#include <imgui.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "fonts/fontdb.hpp"
#include "ui-kit/fonts.hpp"
#include "ui/bench/headless.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/i18n/tables.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"

namespace {

// Raised by the replaced operator new at the end of the file. Its constant initialisation makes it
// ready before any constructor of a global object can allocate.
std::atomic<std::uint64_t> g_allocations{0};

// The thread's own CPU time: the figures stay comparable on a machine busy with other work.
struct BenchClock {
    using time_point = double;
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        // Seconds and nanoseconds are joined into milliseconds: 2 s and 500,000 ns give 2000.5.
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }
};

double ms_since(double start) { return BenchClock::now() - start; }

// Owns an ImGui context for one scope. Calls to begin and end must come in pairs, with labels
// drawn between them while the window is open.
struct BenchContext {
    ImGuiContext* context = ui_bench::headless_context();
    BenchContext() {
    }
    ~BenchContext() { ImGui::DestroyContext(context); }
    void begin() {
        ui_bench::new_frame(context);
        ImGui::Begin("bench");
    }
    void end() {
        ImGui::End();
        ImGui::EndFrame();
    }
};

void bench_tr() {
    std::vector<std::string_view> keys;
    // The first column of a row is the key that is looked up; the views point into the tables, so
    // no text is copied.
    for (const auto& row : velmora_ui::i18n::tables::every_language()) keys.push_back(row[0]);
    std::printf("%-8s %10s %12s %12s\n", "language", "lookups", "ns/lookup", "allocations");
    for (std::string_view language : {"de", "ja", "ar"}) {
        (void)velmora_ui::i18n::tr(language, "Window");  // builds the tables
        const int rounds = 2000;
        std::size_t sum = 0;
        // Read after the keys are gathered and the language's tables are built, so the difference
        // counts what the lookups themselves allocate.
        const std::uint64_t before = g_allocations.load();
        const auto start = BenchClock::now();
        for (int r = 0; r < rounds; ++r)
            for (std::string_view key : keys) sum += velmora_ui::i18n::tr(language, key).size();
        const double ms = ms_since(start);
        const std::uint64_t allocations = g_allocations.load() - before;
        const double lookups = static_cast<double>(rounds) * static_cast<double>(keys.size());
        // Milliseconds times 1e6 are nanoseconds: 50 ms for a million lookups would print 50.0.
        // The sum of the lengths is printed so that the results are used.
        std::printf("%-8s %10.0f %12.1f %12llu   (%zu)\n", std::string(language).c_str(), lookups, ms * 1e6 / lookups,
                    static_cast<unsigned long long>(allocations), sum);
    }
}

void bench_labels() {
    BenchContext gui;
    // The fonts must be in place before the first frame, or the labels would be laid out without
    // Arabic glyphs.
    velmora_ui::theme::install_fonts(gui.context, "ar");
    std::vector<std::string> labels;
    for (int i = 0; i < 200; ++i)
        labels.push_back("المستند " + std::to_string(i) + " Report " + (i % 2 == 0 ? "النهائي" : "(draft)"));
    // Two frames to let the atlas take the characters and glyphs met.
    for (int warmup = 0; warmup < 3; ++warmup) {
        gui.begin();
        for (const std::string& label : labels) velmora_ui::rtl::label(label);
        gui.end();
    }
    std::printf("\n%-24s %12s\n", "200 mixed labels", "ms/frame");
    // The cold pass comes first; its last frame leaves the cache filled, so the warm pass finds
    // all its labels there from its first frame.
    for (const bool warm : {false, true}) {
        const int frames = 20;
        double total = 0;
        for (int f = 0; f < frames; ++f) {
            gui.begin();
            // Emptied before every cold frame, and before the clock starts. As the labels all
            // differ by their number, none can profit from another within the frame.
            if (!warm) velmora_ui::rtl::cache_of(gui.context).entries.clear();
            const auto start = BenchClock::now();
            for (const std::string& label : labels) velmora_ui::rtl::label(label);
            total += ms_since(start);
            gui.end();
        }
        std::printf("%-24s %12.3f\n", warm ? "cache warm" : "cache cold", total / frames);
    }
    gui.begin();
    velmora_ui::rtl::label("An ASCII label");  // the first call sizes the window's buffers
    // The count starts after the label above was drawn, so it covers the right-to-left test alone
    // and not the drawing.
    const std::uint64_t before = g_allocations.load();
    for (int i = 0; i < 100; ++i) (void)velmora_ui::rtl::may_have_rtl("An ASCII label");
    std::printf("ASCII detection: %llu allocations in 100 calls\n",
                static_cast<unsigned long long>(g_allocations.load() - before));
    gui.end();
}

void bench_install() {
    auto& db = velmora_fonts::fontdb::FontDb::global();
    const auto scan = BenchClock::now();
    // The catalogue is filled here so that its time is reported by itself and does not fall into
    // the choice of faces below.
    db.ensure_catalog();
    std::printf("\nsystem font scan: %.0f ms\n", ms_since(scan));
    const auto choose = BenchClock::now();
    const std::size_t faces = velmora_ui::theme::system_ui_fonts().size();
    std::printf("choosing %zu system faces: %.0f ms\n", faces, ms_since(choose));
    std::printf("%-8s %14s %12s %16s\n", "language", "install ms", "atlas ms", "atlas pixels");
    for (std::string_view language : {"", "ar", "ja", "zh"}) {
        // A new context for each language starts with an empty atlas, so its size and build time
        // owe nothing to the language before.
        BenchContext gui;
        const auto start = BenchClock::now();
        const bool complete = velmora_ui::theme::install_fonts(gui.context, language);
        const double install = ms_since(start);
        const auto build = BenchClock::now();
        // Timed apart from the installation, because the atlas is prepared in this call, at a
        // scale of 1.
        velmora_ui::kit::prepare_frame(gui.context, 1.0F);
        const double atlas = ms_since(build);
        // GetIO reads the current context, so this has to be the context made in this round.
        const ImFontAtlas& fonts = *ImGui::GetIO().Fonts;
        std::printf("%-8s %14.1f %12.1f %9dx%-6d%s\n", language.empty() ? "en" : std::string(language).c_str(), install,
                    atlas, fonts.TexWidth, fonts.TexHeight, complete ? "" : " (incomplete)");
    }
}

}  // namespace

// Replaces the allocation function of the whole program, and the standard array form ends up here
// too. Memory taken directly from malloc is not counted. A request for 0 bytes asks for 1, since
// malloc(0) may return null, which would be taken for a failure.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms of delete have to give it
// back with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main() {
    bench_tr();
    bench_labels();
    bench_install();
    return 0;
}
