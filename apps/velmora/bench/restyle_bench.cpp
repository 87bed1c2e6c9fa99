// Cold composition, restyling, closing and memory in the running program,
// timed from outside through its control port under Xvfb, against plain TeX
// setting the same text on the same column measure in the same run:
//   - cold composition: the first 1,000 paragraphs of the novel opened in a
//     program that has set a document already, and the last page rendered,
//     less the same with the book's first paragraphs only (so what is left is
//     the composition of the rest, every word shaped and hyphenated for the
//     first time); the median of three programs;
//   - the generated novel (one threaded story, a frame of two columns on each
//     US Letter page) saved, opened and composed; then the body size edited
//     from 10 to 10.5 pt (`style.paragraph.edit`, which reflows all of it) and
//     the last page rendered, a paragraph style applied to the whole story,
//     typing, and closing; then, opened again, a longer sitting's typing.
// Goals of the ratios to TeX are those of the CPUs the benchmark may run on
// (`taskset -c`): four or fewer are a user's laptop, more the whole machine.
// Memory is the program's VmRSS (/proc/PID/status) over its idle figure before
// the novel was opened. Prints one row per measure with its goal, and "SLOW"
// (a time) or "OVER" (memory) where the goal is missed.
//
//   restyle_bench [program (default: the build's bin/velmora)] [pages (default 528)]
// With RESTYLE_BENCH_COLD_ONLY set it stops after the cold composition;
// RESTYLE_BENCH_COLD_RUNS sets how many programs the cold row times (3);
// RESTYLE_BENCH_PROFILER_FIFO names a profiler's control FIFO (`profiler_control`),
// which then records the book's opening alone.
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include "apps/velmora/bench/launch.hpp"
#include "compose/flow/compose.hpp"
#include "format/format.hpp"
#include "pdf/bench/novel.hpp"

namespace {

using namespace bench_launch;

double seconds_since(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Plain TeX setting a text on the same measure (a Letter page's column, 22 × 60 pica) at
// `size` pt on 120 % leading (cmr10 scaled), in seconds: the median of three runs with a
// format dumped beforehand; -1 without `tex`.
double plain_tex_seconds(const std::string& text, const std::string& folder, double size) {
    if (std::system("command -v tex >/dev/null 2>&1") != 0) return -1;
    const std::string format = folder + "/plain.fmt";
    if (!std::filesystem::exists(format)) {
        const std::string dump =
            "cd '" + folder + "' && tex -ini -interaction=batchmode '\\input plain \\dump' >/dev/null 2>&1";
        if (std::system(dump.c_str()) != 0) return -1;
    }
    {
        std::ofstream out(folder + "/novel.tex");
        out << "\\hsize=22pc \\vsize=60pc \\font\\body=cmr10 at " << size << "pt \\body \\baselineskip="
            << size * 1.2 << "pt \\parindent=1em\n\\nopagenumbers\n";
        for (const char c : text) out << (c == '\n' ? std::string("\n\n") : std::string(1, c));
        out << "\n\\bye\n";
    }
    const std::string run = "cd '" + folder + "' && TEXFORMATS='" + folder +
                            ":' tex -interaction=batchmode -fmt=plain novel.tex >/dev/null 2>&1";
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        const auto started = Clock::now();
        if (std::system(run.c_str()) != 0) return -1;
        times.push_back(seconds_since(started));
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

class Bench {
public:
    Bench(Connection& c, pid_t app) : c_(c), app_(app) {}

    // The reply of a command; empty when it failed.
    std::string run(const std::string& command, const std::string& params = "{}") {
        return execute(c_, command, params);
    }

    // Seconds of a command and the composition that follows it; -1 when either failed.
    double composed_after(const std::string& command, const std::string& params) {
        const auto started = Clock::now();
        if (run(command, params).empty()) return -1;
        const std::string inspected = run("document.inspect");
        if (inspected.empty()) return -1;
        const double seconds = seconds_since(started);
        overset_ = inspected.find("\"overset\":true") != std::string::npos;
        return seconds;
    }

    [[nodiscard]] bool overset() const { return overset_; }

    // Renders page `index` (0-based) small, which composes what the page shows and everything
    // before it in its stories; false when it failed.
    bool render(std::size_t index) {
        const auto reply =
            c_.call(R"({"method":"ui.render","params":{"page":)" + std::to_string(index) + R"(,"scale":0.1}})");
        if (!reply || reply->find("\"ok\":true") == std::string::npos) {
            std::printf("  ui.render failed: %.300s\n", reply ? reply->c_str() : "(no reply)");
            return false;
        }
        return true;
    }

    // Seconds of a command and the render of page `index` that follows it; -1 when either failed.
    double rendered_after(const std::string& command, const std::string& params, std::size_t index) {
        const auto started = Clock::now();
        if (run(command, params).empty() || !render(index)) return -1;
        return seconds_since(started);
    }

    // A number of the first story in `document.inspect` ("id", "length"); 0 when there is none.
    long long story_number(const std::string& key) {
        const std::string reply = run("document.inspect");
        const std::size_t stories = reply.find("\"stories\":[");
        const std::size_t at = stories == std::string::npos ? stories : reply.find("\"" + key + "\":", stories);
        return at == std::string::npos ? 0 : std::strtoll(reply.c_str() + at + key.size() + 3, nullptr, 10);
    }
    [[nodiscard]] double rss() const { return rss_mb(app_); }

    double settled_rss(std::chrono::seconds limit) const { return settled_rss_mb(app_, limit); }

private:
    Connection& c_;
    pid_t app_;
    bool overset_ = false;
};

// A row; `failed` by default when the value is negative (a time or a figure that could not be read).
// A missed goal is "OVER" for memory (MB, or bytes a glyph) and "SLOW" for the rest.
void row(const std::string& name, double value, const std::string& unit, const std::string& goal, bool met,
         std::optional<bool> failed = std::nullopt) {
    std::printf("%-66s %9.3f %-3s %-26s %s\n", name.c_str(), value, unit.c_str(), goal.c_str(),
                failed.value_or(value < 0) ? "failed"
                : met                      ? ""
                : unit == "MB" || unit == "B" ? "OVER"
                                           : "SLOW");
    std::fflush(stdout);
}

// A row of a time against plain TeX's: the ratio, its goal `most` (× TeX's time).
void tex_row(const std::string& name, double seconds, double tex, double most) {
    const bool measured = seconds > 0 && tex > 0;
    const double ratio = measured ? seconds / tex : -1;
    char goal[64];
    std::snprintf(goal, sizeof goal, "<= %.1fx TeX (%.3f s)", most, tex);
    row(name, ratio, "x", tex > 0 ? goal : "<= TeX (no tex)", ratio <= most, !measured);
}

// The CPUs this process (and the program it starts) may run on.
int usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return static_cast<int>(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}

// The text up to the end of its paragraph `count` (counted from 1), without its break.
std::string first_paragraphs(const std::string& text, std::size_t count) {
    std::size_t end = std::string::npos;
    for (std::size_t n = 0; n < count; ++n) {
        end = text.find('\n', end == std::string::npos ? 0 : end + 1);
        if (end == std::string::npos) return text;
    }
    return text.substr(0, end);
}

// Writes a document as a file; false when it could not be saved.
bool write_document(const velmora_doc::Document& doc, const std::string& path) {
    const auto bytes = velmora_format::save(doc);
    if (!bytes) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return static_cast<bool>(out);
}

// The processor seconds of a process's threads so far, summed by thread name (digits dropped,
// so that numbered workers count as one).
std::map<std::string, double> cpu_by_thread(pid_t pid) {
    std::map<std::string, double> seconds;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        const pid_t thread = static_cast<pid_t>(std::strtol(task.path().filename().c_str(), nullptr, 10));
        std::string name = read_file(task.path().string() + "/comm");
        std::erase_if(name, [](char c) { return c == '\n' || (c >= '0' && c <= '9'); });
        seconds[name] += cpu_seconds(pid, thread).value_or(0);
    }
    return seconds;
}

// A line of the processor seconds of the program's threads by name over a timed step.
void print_threads(const std::string& over, const std::map<std::string, double>& threads) {
    std::printf("  processor seconds of its threads over %s:", over.c_str());
    for (const auto& [name, seconds] : threads)
        if (seconds >= 0.005) std::printf(" %s %.2f", name.c_str(), seconds);
    std::printf("\n");
}

// The cold composition of a book: in a fresh program that has opened and rendered `small`
// (the book's first paragraphs on as many pages) once, the seconds of opening `book` and
// rendering its last page, less those of the same with `small`, and the program's processor
// seconds over that time (the cores it kept busy), for each of `runs` programs in order; none
// when a run failed.
struct Cold {
    std::vector<double> seconds;
    std::vector<double> cores;
    // Of the last program: the processor seconds of its threads over the book's opening, by name.
    std::map<std::string, double> threads;

    // The medians over the programs; -1 when a run failed.
    [[nodiscard]] double median_seconds() const { return seconds.empty() ? -1 : median(seconds); }
    [[nodiscard]] double median_cores() const { return cores.empty() ? -1 : median(cores); }
};
Cold cold_composition(const std::string& program, const std::string& files, const std::string& book,
                      const std::string& small, std::size_t pages, int runs) {
    std::vector<double> times;
    std::vector<double> cores;
    std::map<std::string, double> threads;
    for (int r = 0; r < runs; ++r) {
        Running app = start_program(program, "cold", false, {"VELMORA_AUTOMATION_READ=" + files});
        if (app.port == 0) {
            stop_program(app);
            return {};
        }
        Connection connection(app.port);
        Bench b(connection, app.app);
        double cpu = 0;  // of the last opening
        const auto opened = [&](const std::string& path, bool profiled) {
            const auto started = Clock::now();
            const double cpu_before = cpu_seconds(app.app).value_or(0);
            if (profiled) profiler_control("RESTYLE_BENCH_PROFILER_FIFO", "enable");
            const bool shown = !b.run("file.open", R"({"path":")" + path + "\"}").empty() && b.render(pages - 1);
            if (profiled) profiler_control("RESTYLE_BENCH_PROFILER_FIFO", "disable");
            if (!shown) return -1.0;
            const double seconds = seconds_since(started);
            cpu = cpu_seconds(app.app).value_or(0) - cpu_before;
            return b.run("file.close").empty() ? -1.0 : seconds;
        };
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double warm_up = opened(small, false);
        const double first = opened(small, false);
        const double first_cpu = cpu;
        const std::map<std::string, double> threads_before = cpu_by_thread(app.app);
        const double whole = opened(book, true);
        threads = cpu_by_thread(app.app);
        for (const auto& [name, seconds] : threads_before) threads[name] -= seconds;
        stop_program(app);
        if (warm_up < 0 || first < 0 || whole < 0 || whole <= first) return {};
        times.push_back(whole - first);
        cores.push_back((cpu - first_cpu) / (whole - first));
    }
    return {times, cores, threads};
}

// The glyphs of the novel's story as a fresh composition sets them (the program sets the same).
std::size_t composed_glyphs(const velmora_doc::Document& doc) {
    if (doc.stories.empty()) return 0;
    const velmora_compose::ComposedStory composed =
        velmora_compose::compose_story(doc, doc.stories.at_index(0).id, velmora_compose::ComposeOptions{});
    std::size_t glyphs = 0;
    for (const velmora_compose::FrameText& frame : composed.frames)
        for (const velmora_compose::Line& line : frame.lines) glyphs += line.glyphs.size();
    return glyphs;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = bench_launch::program(argc, argv);
    namespace novel = velmora_pdf::bench;
    const std::size_t pages = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : novel::kLetterNovelPages;
    const std::string text = novel::novel_text(novel::kLetterNovelCharacters / novel::kLetterNovelPages * pages);
    const int cpus = usable_cpus();
    // A user's laptop has four cores; more is the whole machine, which should do it in half the time.
    const double cold_goal = cpus <= 4 ? 1.0 : 0.5;
    std::printf("on %d CPUs\n", cpus);

    // The novels and TeX's files lie in a folder the program may read.
    const std::string files = temp_folder("restyle-files");
    if (files.empty()) return 1;
    const std::string file = files + "/novel.velmora";
    const std::string cold_file = files + "/cold.velmora";
    const std::string cold_small_file = files + "/cold-small.velmora";
    constexpr std::size_t kColdParagraphs = 1000;
    constexpr std::size_t kFirstParagraphs = 10;
    const std::string cold_text = first_paragraphs(text, kColdParagraphs);
    // As many pages as the book's text fills on the novel's, and a quarter more.
    const std::size_t cold_pages = std::max<std::size_t>(
        1, cold_text.size() * novel::kLetterNovelPages / novel::kLetterNovelCharacters * 5 / 4);
    if (!write_document(novel::letter_novel(text, pages), file) ||
        !write_document(novel::letter_novel(cold_text, cold_pages), cold_file) ||
        !write_document(novel::letter_novel(first_paragraphs(text, kFirstParagraphs), cold_pages), cold_small_file))
        return 1;

    const double cold_tex = plain_tex_seconds(cold_text, files, 12);
    // RESTYLE_BENCH_COLD_RUNS programs (3 unless set) for the cold row: the goal holds for each of them.
    const char* cold_runs = std::getenv("RESTYLE_BENCH_COLD_RUNS");
    const int runs = cold_runs != nullptr && std::atoi(cold_runs) > 0 ? std::atoi(cold_runs) : 3;
    const Cold cold = cold_composition(program, files, cold_file, cold_small_file, cold_pages, runs);
    std::printf("cold book: %zu paragraphs, %zu bytes of text, %zu pages\n", kColdParagraphs, cold_text.size(),
                cold_pages);
    row("cold composition (open + last page, less first paragraphs only)", cold.median_seconds(), "s", "-", true);
    tex_row("  against plain TeX on the same text", cold.median_seconds(), cold_tex, cold_goal);
    std::printf("  each program's:");
    for (std::size_t i = 0; i < cold.seconds.size(); ++i) std::printf(" %.3f s (%.2f cores)", cold.seconds[i], cold.cores[i]);
    std::printf("; TeX %.3f s\n", cold_tex);
    if (!cold.seconds.empty()) {
        std::printf("  each program's ratio to TeX:");
        for (const double s : cold.seconds) std::printf(" %.2f", cold_tex > 0 ? s / cold_tex : -1.0);
        std::printf("\n");
        tex_row("  the slowest program against plain TeX", *std::max_element(cold.seconds.begin(), cold.seconds.end()),
                cold_tex, cold_goal);
    }
    std::printf("  cores the program kept busy meanwhile: %.2f\n", cold.median_cores());
    print_threads("the last opening of the book", cold.threads);
    // For a profiler, or a quick look at the cold row: nothing after it.
    if (std::getenv("RESTYLE_BENCH_COLD_ONLY")) {
        std::filesystem::remove_all(files);
        return 0;
    }

    Running app = start_program(program, "restyle", false, {"VELMORA_AUTOMATION_READ=" + files});
    if (app.port == 0) {
        std::printf("the program did not start\n");
        stop_program(app);
        return 1;
    }
    const double tex = plain_tex_seconds(text, files, 12);
    const double tex_restyled = plain_tex_seconds(text, files, 10.5);
    const std::size_t glyphs = composed_glyphs(novel::letter_novel(text, pages));

    Connection connection(app.port);
    Bench b(connection, app.app);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double idle = b.settled_rss(std::chrono::seconds(5));
    std::printf("novel of %zu pages, %zu bytes of text, %zu glyphs\n", pages, text.size(), glyphs);
    row("idle program with no document, RSS", idle, "MB", "<= 150 MB", idle <= 150, idle < 0);

    auto started = Clock::now();
    if (b.run("file.open", R"({"path":")" + file + "\"}").empty() || b.run("document.inspect").empty()) {
        stop_program(app);
        return 1;
    }
    row("file.open + composition of the novel", seconds_since(started), "s", "-", true);
    std::printf("  opened story: %lld lines, overset: %s\n", b.story_number("lines"),
                b.run("document.inspect").find("\"overset\":true") != std::string::npos ? "yes" : "no");
    const double composed = b.settled_rss(std::chrono::seconds(10)) - idle;
    row("composed novel, RSS over idle (" + std::to_string(glyphs) + " glyphs)", composed, "MB", "<= 150 MB",
               composed <= 150, composed < 0);
    const double per_glyph = glyphs > 0 ? composed * 1024 * 1024 / static_cast<double>(glyphs) : -1;
    row("composed novel, RSS over idle a glyph", per_glyph, "B", "<= 56 B", per_glyph <= 56, glyphs == 0);

    // The body size edited from 10 to 10.5 pt and the last page rendered, three times (each
    // after an edit back to 10 pt, rendered and not timed).
    const auto body_size = [](const char* size) {
        return std::string(R"({"name":"[Basic Paragraph]","chars":{"size":)") + size + "}}";
    };
    std::vector<double> edits;
    std::map<std::string, double> edit_threads;  // of the last timed edit
    for (int i = 0; i < 3; ++i) {
        if (b.rendered_after("style.paragraph.edit", body_size("10"), pages - 1) < 0) break;
        const std::map<std::string, double> before = cpu_by_thread(app.app);
        edits.push_back(b.rendered_after("style.paragraph.edit", body_size("10.5"), pages - 1));
        edit_threads = cpu_by_thread(app.app);
        for (const auto& [name, seconds] : before) edit_threads[name] -= seconds;
    }
    const double edit = edits.size() == 3 && *std::min_element(edits.begin(), edits.end()) > 0 ? median(edits) : -1;
    row("style.paragraph.edit of the body size 10 -> 10.5 pt, last page", edit, "s", "-", true);
    tex_row("  against plain TeX at 10.5 pt", edit, tex_restyled, 1.0);
    print_threads("the last edit", edit_threads);
    (void)b.composed_after("style.paragraph.edit", body_size("12"));
    std::printf("  restyled story overset: %s\n", b.overset() ? "yes" : "no");

    (void)b.run("style.paragraph.create", R"({"name":"Body","chars":{"size":11.25}})");
    const std::string story = std::to_string(b.story_number("id")), length = std::to_string(b.story_number("length"));
    (void)b.run("text.select", R"({"story":)" + story + R"(,"anchor":0,"focus":)" + length + "}");
    const double apply = b.composed_after("style.paragraph.apply", R"({"name":"Body"})");
    row("style.paragraph.apply to the whole story, composed", apply, "s", "-", true);
    tex_row("  against plain TeX at 12 pt", apply, tex, 1.0);

    const double before_typing = b.settled_rss(std::chrono::seconds(10));
    (void)b.run("text.select", R"({"story":)" + story + R"(,"anchor":0,"focus":0})");
    for (int i = 0; i < 200; ++i) (void)b.run("text.insert", R"({"text":"x"})");
    (void)b.run("document.inspect");
    const double after_typing = b.settled_rss(std::chrono::seconds(10));
    // Typing may leave less resident than before it (freed memory given back): a fall is no failure.
    const double typed = after_typing - before_typing;
    row("typing 200 characters (text.insert), RSS added", typed, "MB", "<= 5 MB", typed <= 5,
               before_typing < 0 || after_typing < 0);

    started = Clock::now();
    const bool closed = !b.run("file.close").empty();
    const double close = closed ? seconds_since(started) : -1;
    row("file.close of the novel", close, "s", "<= 0.3 s", close <= 0.3);
    const double after = b.settled_rss(std::chrono::seconds(10)) - idle;
    row("after file.close, RSS over idle", after, "MB", "<= 20 MB", after <= 20, after + idle < 0);

    // A longer sitting, the novel opened again: 2,000 characters typed at its start, most in words (the
    // undo history holds each earlier snapshot).
    if (!b.run("file.open", R"({"path":")" + file + "\"}").empty() && !b.run("document.inspect").empty()) {
        const double opened = b.settled_rss(std::chrono::seconds(10));
        (void)b.run("text.select", R"({"story":)" + std::to_string(b.story_number("id")) + R"(,"anchor":0,"focus":0})");
        for (int i = 0; i < 200; ++i) (void)b.run("text.insert", R"({"text":"x"})");
        for (int i = 0; i < 600; ++i) (void)b.run("text.insert", R"({"text":"ab "})");
        (void)b.run("document.inspect");
        const double typed_on = b.settled_rss(std::chrono::seconds(10));
        row("typing 2,000 characters, 600 words among them, RSS added", typed_on - opened, "MB", "-", true,
            opened < 0 || typed_on < 0);
    }
    stop_program(app);
    std::filesystem::remove_all(files);
    return 0;
}
