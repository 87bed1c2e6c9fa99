// Restyling, closing and memory in the running program, timed from outside
// through its control port under Xvfb: the generated novel (one threaded
// story, a frame of two columns on each US Letter page) is saved, opened and composed; then a paragraph-style
// edit that reflows all of it, a paragraph style applied to the whole story,
// typing, and closing. A style change is timed request to the reply of the
// `document.inspect` that follows it (which composes every story) and compared
// with plain TeX setting the same text in the same run. Memory is the
// program's VmRSS (/proc/PID/status) over its idle figure before the novel was
// opened. Prints one row per measure with its goal, and "SLOW" or "OVER" where
// the goal is missed.
//
//   restyle_bench [program (default: the build's bin/velmora)] [pages (default 528)]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "apps/velmora/bench/launch.hpp"
#include "compose/flow/compose.hpp"
#include "format/format.hpp"
#include "pdf/bench/novel.hpp"

namespace {

using namespace bench_launch;

// A process's resident memory, in MB; -1 when it cannot be read.
double rss_mb(pid_t pid) {
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return -1;
}

double seconds_since(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Plain TeX setting the text on the same measure (a Letter page's column, 22 × 60 pica, at
// 12 pt on 14.4 pt), in seconds of one run with a format dumped beforehand; -1 without `tex`.
double plain_tex_seconds(const std::string& text, const std::string& folder) {
    if (std::system("command -v tex >/dev/null 2>&1") != 0) return -1;
    {
        std::ofstream out(folder + "/novel.tex");
        out << "\\hsize=22pc \\vsize=60pc \\font\\body=cmr12 \\body \\baselineskip=14.4pt \\parindent=1em\n"
               "\\nopagenumbers\n";
        for (const char c : text) out << (c == '\n' ? std::string("\n\n") : std::string(1, c));
        out << "\n\\bye\n";
    }
    const std::string dump =
        "cd '" + folder + "' && tex -ini -interaction=batchmode '\\input plain \\dump' >/dev/null 2>&1";
    if (std::system(dump.c_str()) != 0) return -1;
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

    // A number of the first story in `document.inspect` ("id", "length"); 0 when there is none.
    long long story_number(const std::string& key) {
        const std::string reply = run("document.inspect");
        const std::size_t stories = reply.find("\"stories\":[");
        const std::size_t at = stories == std::string::npos ? stories : reply.find("\"" + key + "\":", stories);
        return at == std::string::npos ? 0 : std::strtoll(reply.c_str() + at + key.size() + 3, nullptr, 10);
    }
    [[nodiscard]] double rss() const { return rss_mb(app_); }

    // Resident memory once it has stopped falling (background frees), at most `limit` later.
    double settled_rss(std::chrono::seconds limit) {
        double last = rss();
        for (const auto until = Clock::now() + limit; Clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const double now = rss();
            if (now >= last - 0.25) return now;
            last = now;
        }
        return last;
    }

private:
    Connection& c_;
    pid_t app_;
    bool overset_ = false;
};

// A row; `failed` by default when the value is negative (a time or a figure that could not be read).
void row(const std::string& name, double value, const std::string& unit, const std::string& goal, bool met,
         std::optional<bool> failed = std::nullopt) {
    std::printf("%-66s %9.3f %-3s %-26s %s\n", name.c_str(), value, unit.c_str(), goal.c_str(),
                failed.value_or(value < 0) ? "failed" : met ? "" : "MISSED");
    std::fflush(stdout);
}

// A memory row: "OVER" where the goal is missed, "failed" where the figure could not be read.
void memory_row(const std::string& name, double value, const std::string& unit, const std::string& goal, bool met,
                bool failed) {
    std::printf("%-66s %9.3f %-3s %-26s %s\n", name.c_str(), value, unit.c_str(), goal.c_str(),
                failed ? "failed" : met ? "" : "OVER");
    std::fflush(stdout);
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

    // The novel and TeX's files lie in a folder the program may read.
    const std::string files = temp_folder("restyle-files");
    Running app = start_program(program, "restyle", false, {"VELMORA_AUTOMATION_READ=" + files});
    if (app.port == 0 || files.empty()) {
        std::printf("the program did not start\n");
        stop_program(app);
        return 1;
    }
    const std::string file = files + "/novel.velmora";
    std::size_t glyphs = 0;
    {
        const velmora_doc::Document doc = novel::letter_novel(text, pages);
        glyphs = composed_glyphs(doc);
        const auto bytes = velmora_format::save(doc);
        if (!bytes) return 1;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
    const double tex = plain_tex_seconds(text, files);
    const std::string tex_goal = tex > 0 ? "<= plain TeX " + std::to_string(tex).substr(0, 5) + " s" : "<= plain TeX (absent)";
    const auto ratio = [tex](double s) { return tex > 0 && s > 0 ? " (" + std::to_string(s / tex).substr(0, 5) + "x TeX)" : std::string(); };

    Connection connection(app.port);
    Bench b(connection, app.app);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double idle = b.settled_rss(std::chrono::seconds(5));
    std::printf("novel of %zu pages, %zu bytes of text, %zu glyphs\n", pages, text.size(), glyphs);
    memory_row("idle program with no document, RSS", idle, "MB", "<= 150 MB", idle <= 150, idle < 0);

    auto started = Clock::now();
    if (b.run("file.open", R"({"path":")" + file + "\"}").empty() || b.run("document.inspect").empty()) {
        stop_program(app);
        return 1;
    }
    row("file.open + composition of the novel", seconds_since(started), "s", "-", true);
    std::printf("  opened story: %lld lines, overset: %s\n", b.story_number("lines"),
                b.run("document.inspect").find("\"overset\":true") != std::string::npos ? "yes" : "no");
    const double composed = b.settled_rss(std::chrono::seconds(3)) - idle;
    memory_row("composed novel, RSS over idle (" + std::to_string(glyphs) + " glyphs)", composed, "MB", "<= 150 MB",
               composed <= 150, composed < 0);
    const double per_glyph = glyphs > 0 ? composed * 1024 * 1024 / static_cast<double>(glyphs) : -1;
    memory_row("composed novel, RSS over idle a glyph", per_glyph, "B", "<= 56 B", per_glyph <= 56, glyphs == 0);

    const double edit = b.composed_after("style.paragraph.edit", R"({"name":"[Basic Paragraph]","chars":{"size":11.5}})");
    row("style.paragraph.edit reflowing the story, composed" + ratio(edit), edit, "s", tex_goal, edit <= tex);
    const double again = b.composed_after("style.paragraph.edit", R"({"name":"[Basic Paragraph]","chars":{"size":11}})");
    row("the same edit again, composed" + ratio(again), again, "s", tex_goal, again <= tex);
    std::printf("  restyled story overset: %s\n", b.overset() ? "yes" : "no");

    (void)b.run("style.paragraph.create", R"({"name":"Body","chars":{"size":11.25}})");
    const std::string story = std::to_string(b.story_number("id")), length = std::to_string(b.story_number("length"));
    (void)b.run("text.select", R"({"story":)" + story + R"(,"anchor":0,"focus":)" + length + "}");
    const double apply = b.composed_after("style.paragraph.apply", R"({"name":"Body"})");
    row("style.paragraph.apply to the whole story, composed" + ratio(apply), apply, "s", tex_goal, apply <= tex);

    const double before_typing = b.settled_rss(std::chrono::seconds(3));
    (void)b.run("text.select", R"({"story":)" + story + R"(,"anchor":0,"focus":0})");
    for (int i = 0; i < 200; ++i) (void)b.run("text.insert", R"({"text":"x"})");
    (void)b.run("document.inspect");
    const double after_typing = b.settled_rss(std::chrono::seconds(3));
    // Typing may leave less resident than before it (freed memory given back): a fall is no failure.
    const double typed = after_typing - before_typing;
    memory_row("typing 200 characters (text.insert), RSS added", typed, "MB", "<= 5 MB", typed <= 5,
               before_typing < 0 || after_typing < 0);

    started = Clock::now();
    const bool closed = !b.run("file.close").empty();
    const double close = closed ? seconds_since(started) : -1;
    row("file.close of the novel", close, "s", "<= 0.3 s", close <= 0.3);
    const double after = b.settled_rss(std::chrono::seconds(10)) - idle;
    memory_row("after file.close, RSS over idle", after, "MB", "<= 20 MB", after <= 20, after + idle < 0);
    stop_program(app);
    std::filesystem::remove_all(files);
    return 0;
}
