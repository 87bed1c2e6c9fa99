// PDF export of long documents with cross-references, through the control
// port of the program under Xvfb: one threaded story of 100, 200 and 400
// Letter pages with 100 headings and 100 cross-references to them (half
// before their heading, half after), and books of such chapters of 47 pages
// each: 5 of them (235 pages) and 38 (1,786 pages), each beside pdfTeX
// setting and writing the same pages in the same run. Goals: the export grows
// linearly (400 pages at most 4.5 × 100 pages; the 38-chapter book at most
// 1.1 × 38 × a book of one such chapter, each chapter read from its file and
// composed the same way), the 235-page book exports in under 3 s and each book
// in at most pdfTeX's time. Wall time of the request, the PDF written to a
// file; a book's figure is the median of three exports, as pdfTeX's is of
// three runs. The open 400-page document's export is already composed, so the
// 1,786-page book's ratio to it is printed beside.
//
//   xref_export_bench [program (default: the build's bin/velmora)] [pages: only that one export, as for a profile;
//                     bookN or bookNxC: only a book of five (or C) N-page chapters, exported five times]
// XREF_EXPORT_BENCH_PROFILER_FIFO names a profiler's control FIFO (`profiler_control`), which then
// records the books' first exports alone.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "apps/velmora/bench/launch.hpp"
#include "apps/velmora/bench/pdftex.hpp"

namespace {

using namespace bench_launch;

constexpr int kTargets = 100;
// Paragraphs of about 600 characters: seven fill a Letter page.
constexpr int kParagraphsPerPage = 7;
// The story of the books' chapters: 56 pages of text, which with its headings sets 47 pages.
constexpr int kChapterText = 56;
constexpr int kChapterPages = 47;
constexpr int kShortBook = 5;   // chapters: 235 pages
constexpr int kLongBook = 38;   // chapters: 1,786 pages

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

class Program {
public:
    explicit Program(Connection& connection) : connection_(connection) {}

    // Runs an engine command; the reply, or empty after a failure (printed).
    std::string run(const std::string& command, const std::string& params = "{}") {
        const auto reply = connection_.call(R"({"method":"engine.execute","params":{"command":")" + command +
                                            R"(","params":)" + params + "}}");
        if (!reply || reply->find("\"ok\":true") == std::string::npos) {
            std::printf("%s failed: %s\n", command.c_str(), reply ? reply->substr(0, 400).c_str() : "no reply");
            return {};
        }
        return *reply;
    }

private:
    Connection& connection_;
};

std::optional<long long> number_after(const std::string& reply, const std::string& key) {
    std::smatch found;
    if (!std::regex_search(reply, found, std::regex("\"" + key + "\":(\\d+)"))) return std::nullopt;
    return std::stoll(found[1]);
}

// The story's text: `pages` pages of paragraphs, every so often a heading
// "Heading k." and, in the paragraph before or after it, a token "[xk]" in
// place of its cross-reference.
std::string body(int pages) {
    const int paragraphs = pages * kParagraphsPerPage;
    const int every = std::max(3, paragraphs / kTargets);
    std::map<int, std::string> tokens;
    for (int k = 0; k < kTargets; ++k) {
        const int at = k * every + every / 2;
        const int xref_at = k % 2 == 0 ? at - 1 : at + 1;  // the paragraph before or after the heading
        tokens[xref_at] += " See [x" + std::to_string(k) + "].";
    }
    std::string out;
    for (int p = 0; p < paragraphs; ++p) {
        if (p > 0) out += '\n';
        if (every > 0 && p % every == every / 2 && p / every < kTargets) {
            out += "Heading " + std::to_string(p / every) + ".";
            continue;
        }
        for (int s = 0; s < 9; ++s) out += "The quick brown fox jumps over the lazy dog near the river bank. ";
        if (auto t = tokens.find(p); t != tokens.end()) out += t->second;
    }
    return out;
}

// A fresh document of `pages` pages with its cross-references; false on a failure.
bool build(Program& app, int pages) {
    if (app.run("file.new", R"({"preset":"Letter","pages":2})").empty()) return false;
    const std::string made = app.run("frame.create", R"({"rect":[54,54,558,738],"content":"text","text":)" +
                                                         quoted(body(pages)) + "}");
    const auto frame = number_after(made, "id");
    const auto story = number_after(made, "story");
    if (!frame || !story) {
        std::printf("frame.create answered %s\n", made.substr(0, 200).c_str());
        return false;
    }
    if (app.run("text.thread", "{\"from\":" + std::to_string(*frame) +
                                   R"(,"rect":[54,54,558,738],"spread":1,"autoflow":true})")
            .empty())
        return false;
    for (int k = 0; k < kTargets; ++k) {
        const std::string token = "[x" + std::to_string(k) + "]";
        const std::string found = app.run("find.find", "{\"find\":" + quoted(token) + "}");
        const auto start = number_after(found, "start");
        const auto end = number_after(found, "end");
        if (!start || !end) {
            std::printf("find.find %s answered %s\n", token.c_str(), found.substr(0, 200).c_str());
            return false;
        }
        if (app.run("text.select", "{\"story\":" + std::to_string(*story) + ",\"anchor\":" + std::to_string(*start) +
                                       ",\"focus\":" + std::to_string(*end) + "}")
                .empty())
            return false;
        if (app.run("xref.insert", "{\"paragraph\":" + quoted("Heading " + std::to_string(k) + ".") + "}").empty())
            return false;
    }
    return true;
}

// Milliseconds of one request; negative after a failure.
double timed(Program& app, const std::string& command, const std::string& params) {
    const auto started = Clock::now();
    if (app.run(command, params).empty()) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

double export_ms(Program& app, const std::string& folder, int pages) {
    if (!build(app, pages)) return -1;
    const std::string pdf = folder + "/doc" + std::to_string(pages) + ".pdf";
    return timed(app, "file.exportPdf", "{\"path\":" + quoted(pdf) + "}");
}

// A book's export: its milliseconds (negative after a failure), its pages and
// the cores the program kept busy meanwhile (0 when unread).
struct BookExport {
    double ms = -1;
    long pages = 0;
    double cores = 0;
};

// A book of `chapters` chapter files of `pages` pages each, exported as one PDF
// three times, each once the program is idle again: the median, as pdfTeX's
// figure is the median of three runs. The profiler records the first export.
BookExport book_export(Program& app, pid_t program, const std::string& folder, int pages, int chapters = 5) {
    const std::string stem = folder + "/book" + std::to_string(chapters) + "x" + std::to_string(pages);
    if (app.run("book.new", "{\"path\":" + quoted(stem + ".vmbook") + "}").empty()) return {};
    for (int c = 0; c < chapters; ++c) {
        if (!build(app, pages)) return {};
        const std::string chapter = stem + "-" + std::to_string(c) + ".vmd";
        if (app.run("file.saveAs", "{\"path\":" + quoted(chapter) + "}").empty()) return {};
        if (app.run("book.add", "{\"path\":" + quoted(chapter) + "}").empty()) return {};
        (void)app.run("file.close");
    }
    std::vector<BookExport> runs;
    for (int i = 0; i < 3; ++i) {
        // Timed once the program has done what the chapters' making and closing (or the export
        // before) left it to do (the window drawn again, memory given back), as the catalogue's
        // export is.
        wait_until_idle(program);
        const std::optional<double> cpu_before = cpu_seconds(program);
        const auto started = Clock::now();
        if (i == 0) profiler_control("XREF_EXPORT_BENCH_PROFILER_FIFO", "enable");
        const std::string reply = app.run("book.exportPdf", "{\"path\":" + quoted(stem + ".pdf") + "}");
        if (i == 0) profiler_control("XREF_EXPORT_BENCH_PROFILER_FIFO", "disable");
        if (reply.empty()) return {};
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        const std::optional<double> cpu_after = cpu_seconds(program);
        runs.push_back({ms, static_cast<long>(number_after(reply, "pages").value_or(0)),
                        cpu_before && cpu_after && ms > 0 ? (*cpu_after - *cpu_before) * 1000 / ms : 0});
    }
    std::sort(runs.begin(), runs.end(), [](const BookExport& a, const BookExport& b) { return a.ms < b.ms; });
    std::printf("%-40s %10.1f, %.1f, %.1f ms\n", "  book.exportPdf, three runs", runs[0].ms, runs[1].ms, runs[2].ms);
    return runs[1];
}

// pdfTeX setting and writing the same book: each chapter's text on Letter
// pages of the chapter's text area in 12 pt Computer Modern on 14.4 pt (the
// program's default paragraph style's size and leading), a chapter to a new
// page, the cross-references as the words they stand for.
bench_pdftex::Timed pdftex_book(const std::string& folder, int pages, int chapters) {
    std::vector<std::string> paragraphs;
    const std::regex token("\\[x(\\d+)\\]");
    for (int c = 0; c < chapters; ++c) {
        if (c > 0) paragraphs.emplace_back("\\vfill\\eject");
        const std::string text = std::regex_replace(body(pages), token, "Heading $1");
        for (std::size_t at = 0; at <= text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            paragraphs.push_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    return bench_pdftex::pdftex(folder, "book" + std::to_string(chapters) + "x" + std::to_string(pages) + "-tex",
                                "\\hsize=504pt \\vsize=684pt \\pdfpagewidth=612pt \\pdfpageheight=792pt "
                                "\\hoffset=-1in \\voffset=-1in\n\\pdfhorigin=54pt \\pdfvorigin=54pt "
                                "\\font\\body=cmr12 \\body \\baselineskip=14.4pt \\parindent=0pt\n\\nopagenumbers",
                                paragraphs);
}

void row(const char* name, double ms, const std::string& goal, bool met) {
    if (ms < 0) {
        std::printf("%-40s %10s\n", name, "failed");
        return;
    }
    std::printf("%-40s %10.1f ms  %s: %s\n", name, ms, goal.c_str(), met ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = bench_launch::program(argc, argv);
    const std::string folder = temp_folder("xref-export-bench");
    if (folder.empty()) return 1;
    const Xserver x = start_xvfb(folder);
    const std::string err = folder + "/err.txt";
    const pid_t app = x.display.empty() ? -1 : spawn({program, "--control", "0"},
                                                    {"DISPLAY=" + x.display, "VELMORA_CONFIG_DIR=" + folder + "/profile",
                                                     "VELMORA_AUTOMATION_READ=" + folder,
                                                     "VELMORA_AUTOMATION_WRITE=" + folder},
                                                    err);
    const int port = control_port(err, app);
    int status = 1;
    if (port != 0) {
        Connection connection(port);
        if (connection.ok()) {
            Program velmora(connection);
            if (argc > 2 && std::string_view(argv[2]).starts_with("book")) {
                // "bookN" or "bookNxC": a book of five (or C) chapters of N pages, exported three times
                // (the median printed) and twice more.
                const int pages = std::atoi(argv[2] + 4);
                const char* times = std::strchr(argv[2], 'x');
                const int chapters = times != nullptr ? std::max(1, std::atoi(times + 1)) : 5;
                const BookExport book = book_export(velmora, app, folder, pages, chapters);
                row(("book.exportPdf, " + std::to_string(chapters) + " chapters").c_str(), book.ms,
                    std::to_string(pages) + " pages of text each, " + std::to_string(book.pages) + " pages", true);
                const std::string stem = folder + "/book" + std::to_string(chapters) + "x" + std::to_string(pages);
                for (int i = 0; i < 2; ++i)
                    row("  again", timed(velmora, "book.exportPdf", "{\"path\":" + quoted(stem + ".pdf") + "}"), "", true);
                (void)connection.call(R"({"method":"app.quit"})");
                stop(app);
                stop(x.pid);
                std::filesystem::remove_all(folder);
                return 0;
            }
            if (argc > 2) {
                const int pages = std::atoi(argv[2]);
                row("file.exportPdf, 100 xrefs", export_ms(velmora, folder, pages), std::to_string(pages) + " pages", true);
                (void)connection.call(R"({"method":"app.quit"})");
                stop(app);
                stop(x.pid);
                std::filesystem::remove_all(folder);
                return 0;
            }
            const double p100 = export_ms(velmora, folder, 100);
            row("file.exportPdf, 100 pages, 100 xrefs", p100, "reference", p100 >= 0);
            const double p200 = export_ms(velmora, folder, 200);
            row("file.exportPdf, 200 pages, 100 xrefs", p200, "goal <= 2.25 x 100 pages", p200 >= 0 && p200 <= 2.25 * p100);
            const double p400 = export_ms(velmora, folder, 400);
            row("file.exportPdf, 400 pages, 100 xrefs", p400, "goal <= 4.5 x 100 pages", p400 >= 0 && p400 <= 4.5 * p100);
            // Each book beside pdfTeX setting and writing the same pages in the same run.
            const auto beside_pdftex = [&](const BookExport& book, int pages, int chapters) {
                const bench_pdftex::Timed tex = pdftex_book(folder, pages, chapters);
                if (tex.seconds < 0) {
                    std::printf("%-40s %10s\n", "  pdfTeX, the same pages", "no pdftex");
                    return;
                }
                const double tex_ms = tex.seconds * 1000;
                std::printf("%-40s %10.1f ms  %ld pages (ours %ld, %.1f cores busy)\n", "  pdfTeX, the same pages", tex_ms,
                            tex.pages, book.pages, book.cores);
                if (book.ms >= 0)
                    std::printf("%-40s %10.2f x   goal <= 1.0 x pdfTeX: %s\n", "  ratio to pdfTeX", book.ms / tex_ms,
                                book.ms <= tex_ms ? "met" : "MISSED");
            };
            const auto pages_goal = [](const BookExport& book, int chapters) {
                return std::to_string(book.pages) + " pages (goal " + std::to_string(chapters * kChapterPages) + ")";
            };
            const BookExport short_book = book_export(velmora, app, folder, kChapterText, kShortBook);
            row("book.exportPdf, 5 x 47 pages", short_book.ms, "goal < 3000 ms; " + pages_goal(short_book, kShortBook),
                short_book.ms >= 0 && short_book.ms < 3000);
            beside_pdftex(short_book, kChapterText, kShortBook);
            const double one = book_export(velmora, app, folder, kChapterText, 1).ms;
            row("book.exportPdf, 1 x 47 pages", one, "reference", one >= 0);
            const BookExport long_book = book_export(velmora, app, folder, kChapterText, kLongBook);
            const double goal = 1.1 * kLongBook * one;  // 41.8 ×
            row("book.exportPdf, 38 x 47 pages", long_book.ms,
                "goal <= 41.8 x 1 x 47 pages; " + pages_goal(long_book, kLongBook),
                long_book.ms >= 0 && long_book.ms <= goal);
            beside_pdftex(long_book, kChapterText, kLongBook);
            if (long_book.ms >= 0 && p400 > 0)
                std::printf("%-40s %10.1f x\n", "  38 x 47 pages / open 400-page export", long_book.ms / p400);
            (void)connection.call(R"({"method":"app.quit"})");
            status = 0;
        }
    }
    if (status != 0) std::printf("the program did not start its control port:\n%s\n", read_file(err).c_str());
    stop(app);
    stop(x.pid);
    std::filesystem::remove_all(folder);
    return status;
}
