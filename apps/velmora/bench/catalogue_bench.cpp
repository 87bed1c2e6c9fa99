// Catalogue-sized documents in the running program, built and timed through
// its control port under Xvfb: 10,000 items on one spread (align, move,
// distribute, copy, the interface frame with all of them selected) and new
// documents of 1,000, 4,000 and 9,999 pages (the interface frame; inserting
// pages). Commands are timed from outside, request to reply; a frame's time is
// the program's own (`perf.frameMs` of ui.inspect) while the pointer moves
// over the canvas. Prints one row per case with its goal, and "SLOW" where the
// goal is missed.
//
// The generated novel: PDF export once composed, and the saved novel opened and
// exported, against pdfTeX setting and writing the same text in the same run,
// and the fixed-layout EPUB.
//
// A catalogue's shape: 1,000, 3,000 and 9,999 one-page spreads, each with a
// text frame of its own 40-word story, exported to PDF; a page that grows to
// 100,000 frames by step and repeat, where one frame is moved and one more
// made along the way, and the native file that holds them, saved and opened.
// A Word table of 1,000, 2,000 and 4,000 rows placed with autoflow.
//
//   catalogue_bench [program (default: the build's bin/velmora)] [items|pages|novel|stories|frames|wordtable (default: all)]
// CATALOGUE_BENCH_PROFILER_FIFO names a profiler's control FIFO (`profiler_control`), which then
// records the exports of the pages of stories alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "apps/velmora/bench/launch.hpp"
#include "apps/velmora/bench/pdftex.hpp"
#include "pdf/bench/novel.hpp"

namespace {

using namespace bench_launch;

// The numbers of the JSON array after `"key":` in a reply's result.
std::vector<long long> numbers_after(const std::string& reply, const std::string& key) {
    std::vector<long long> out;
    std::size_t at = reply.find("\"" + key + "\":[", result_at(reply));
    if (at == std::string::npos) return out;
    at = reply.find('[', at) + 1;
    const std::size_t end = reply.find(']', at);
    while (at < end) {
        char* stop = nullptr;
        const long long n = std::strtoll(reply.c_str() + at, &stop, 10);
        if (stop == reply.c_str() + at) break;
        out.push_back(n);
        at = static_cast<std::size_t>(stop - reply.c_str());
        while (at < end && (reply[at] == ',' || reply[at] == ' ')) ++at;
    }
    return out;
}

std::string id_list(const std::vector<long long>& ids, std::size_t count) {
    std::string out = "[";
    for (std::size_t i = 0; i < std::min(count, ids.size()); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(ids[i]);
    }
    return out + "]";
}

void row(const std::string& name, double value, const std::string& goal, bool met) {
    std::printf("%-52s %10.2f  %-28s %s\n", name.c_str(), value, goal.c_str(), value < 0 ? "failed" : met ? "" : "SLOW");
    std::fflush(stdout);
}

class Bench {
public:
    Bench(Connection& c, pid_t program) : c_(c), program_(program) {}

    // The reply of a command; empty when it failed.
    std::string run(const std::string& command, const std::string& params = "{}") {
        return execute(c_, command, params);
    }

    // Returns once the window has drawn a frame after the requests so far:
    // ui.inspect, asked while the interface thread waits for a client's next
    // request (as it does right after answering one), is held until the next
    // frame is drawn; when the thread has stopped serving meanwhile, that
    // frame is drawn before it takes the next request. One request, not two:
    // a second would wait for the frame after, which an idle window draws
    // only when its pacing comes round. False when the program did not answer.
    bool shown() { return c_.call(R"({"method":"ui.inspect"})").has_value(); }
    // Until the program has used next to no processor time for a while.
    void wait_idle(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        bench_launch::wait_until_idle(program_, limit);
    }

    // The median time of a command over `times` runs, in ms, each run on the
    // document as it was before the first: an undo after each (not timed)
    // puts it back, and a frame drawn after it and the program left to finish
    // what it does after a change (its canvas drawn again on the render
    // threads), so that no run finds the command already done or the drawing
    // of the one before still owed; -1 when it failed.
    double timed_undone(const std::string& command, const std::string& params, int times = 5) {
        std::vector<double> ms;
        for (int i = 0; i < times; ++i) {
            if (!shown()) return -1;
            bench_launch::wait_until_idle(program_);
            const auto started = Clock::now();
            if (run(command, params).empty()) return -1;
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
            if (run("edit.undo").empty()) return -1;
        }
        return median(ms);
    }

    // The median time of a command over `times` runs, in ms; -1 when it failed.
    double timed(const std::string& command, const std::string& params, int times = 3) {
        std::vector<double> ms;
        for (int i = 0; i < times; ++i) {
            const auto started = Clock::now();
            if (run(command, params).empty()) return -1;
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        }
        return median(ms);
    }

    bool pages_of_stories(int pages) { return bench_launch::pages_of_stories(c_, pages); }

    // The median of the program's frame times while the pointer moves over the canvas.
    double frame_ms() { return median(pointer_frames_ms(c_)); }

    // The median time of the program's frame drawn after a command, over
    // `times` runs, in ms; -1 when the command failed or no frame came.
    double frame_after(const std::string& command, const std::string& params, int times = 3) {
        std::vector<double> ms;
        for (int i = 0; i < times; ++i) {
            const std::optional<double> before = drawn_frame_ms(c_, std::nullopt, std::chrono::seconds(1));
            if (run(command, params).empty()) return -1;
            const std::optional<double> after = drawn_frame_ms(c_, before, std::chrono::seconds(10));
            if (!after || after == before) return -1;
            ms.push_back(*after);
        }
        return median(ms);
    }

private:
    Connection& c_;
    pid_t program_;
};

// 10,000 frames on one page: ten rows of a frame and 999 steps of it.
std::vector<long long> ten_thousand_items(Bench& b) {
    std::vector<long long> ids;
    if (b.run("file.new", R"({"pages":1})").empty()) return ids;
    for (int r = 0; r < 10; ++r) {
        const int y = 60 + r * 50;
        const std::string made = b.run("frame.create", "{\"rect\":[40," + std::to_string(y) + ",44," +
                                                        std::to_string(y + 4) + "],\"content\":\"unassigned\"}");
        const auto first = number_after(made, "id");
        if (!first) return {};
        ids.push_back(static_cast<long long>(*first));
        const auto copies = numbers_after(
            b.run("edit.stepAndRepeat", "{\"count\":999,\"dx\":0.5,\"dy\":0,\"ids\":[" +
                                            std::to_string(static_cast<long long>(*first)) + "]}"),
            "ids");
        ids.insert(ids.end(), copies.begin(), copies.end());
    }
    // Step and repeat selects its copies: the commands below name their items.
    (void)b.run("edit.deselectAll");
    return ids;
}

void items_rows(Bench& b) {
    const auto ids = ten_thousand_items(b);
    if (ids.size() != 10000) {
        std::printf("10,000 items: only %zu made\n", ids.size());
        return;
    }
    const std::string all = id_list(ids, ids.size());
    // Each run moves every item it names (run after run on the same items, an
    // align would find them aligned and move none).
    const double align_1k =
        b.timed_undone("object.align", "{\"edge\":\"left\",\"to\":\"page\",\"ids\":" + id_list(ids, 1000) + "}");
    row("object.align, 1,000 ids (ms)", align_1k, "reference", true);
    const double align_10k =
        b.timed_undone("object.align", "{\"edge\":\"left\",\"to\":\"page\",\"ids\":" + all + "}");
    row("object.align, 10,000 ids (ms)", align_10k, "<= 100, <= 10 x 1,000",
        align_10k <= 100 && align_10k <= 10 * align_1k);
    if (align_1k > 0 && align_10k > 0) row("  ratio to 1,000", align_10k / align_1k, "<= 10", align_10k <= 10 * align_1k);
    // The rows below find the items aligned, as they always have.
    (void)b.run("object.align", "{\"edge\":\"left\",\"to\":\"page\",\"ids\":" + all + "}");
    const double move = b.timed("transform.move", "{\"dx\":1,\"dy\":0,\"ids\":" + all + "}");
    row("transform.move, 10,000 ids (ms)", move, "<= 100", move <= 100);
    const double distribute = b.timed("object.distribute", "{\"axis\":\"horizontal\",\"ids\":" + all + "}");
    row("object.distribute, 10,000 ids (ms)", distribute, "<= 100", distribute <= 100);
    (void)b.run("selection.set", "{\"ids\":" + all + "}");
    const double copy = b.timed("edit.copy", "{}");
    row("edit.copy, 10,000 selected (ms)", copy, "<= 100", copy <= 100);
    (void)b.run("tool.select", R"({"tool":"selection"})");
    const double frame = b.frame_ms();
    row("interface frame, 10,000 selected, pointer moving (ms)", frame, "<= 16", frame <= 16);
    (void)b.run("file.close");
}

void pages_rows(Bench& b) {
    for (const int pages : {1000, 4000, 9999}) {
        const auto started = Clock::now();
        if (b.run("file.new", "{\"pages\":" + std::to_string(pages) + "}").empty()) {
            row("new document of " + std::to_string(pages) + " pages", -1, "", false);
            continue;
        }
        const double made = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        row("file.new, " + std::to_string(pages) + " pages (ms)", made, "", true);
        const double frame = b.frame_ms();
        if (pages == 9999) {
            row("interface frame, 9,999 pages (ms)", frame, "<= 2", frame <= 2);
        } else {
            row("interface frame, " + std::to_string(pages) + " pages (ms)", frame, "", true);
        }
        (void)b.run("file.close");
    }
    // Each the median of three inserts, each into a new one-page document: one insert of a few
    // milliseconds is too short to stand for its cost on a machine doing other work.
    std::vector<double> insert;
    for (const int count : {2499, 9998}) {
        std::vector<double> runs;
        for (int run = 0; run < 3; ++run) {
            if (b.run("file.new", R"({"pages":1})").empty()) return;
            const double ms = b.timed("zavedu.pages.insert", "{\"count\":" + std::to_string(count) + "}", 1);
            (void)b.run("file.close");
            if (ms < 0) return;
            runs.push_back(ms);
        }
        insert.push_back(median(runs));
        row("zavedu.pages.insert, to " + std::to_string(count + 1) + " pages (ms, median of 3)", insert.back(), "",
            true);
    }
    if (insert[0] > 0 && insert[1] > 0) {
        const double ratio = insert[1] / insert[0];
        row("inserting 9,999 pages / 2,500 (ratio)", ratio, "<= 4.5", ratio <= 4.5);
    }
}

// A JSON string of plain text (the novel's letters, spaces, punctuation and line feeds).
std::string json_text(const std::string& text) {
    std::string out = "\"";
    out.reserve(text.size() + text.size() / 64 + 2);
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// pdfTeX setting and writing the same text on the same page (plain TeX, 12 pt
// Computer Modern), in seconds; -1 without pdfTeX or when it fails.
double pdftex_seconds(const std::string& text, const std::string& folder) {
    std::vector<std::string> paragraphs;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        paragraphs.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return bench_pdftex::pdftex(folder, "novel",
                                "\\hsize=24pc \\vsize=40pc \\pdfpagewidth=30pc \\pdfpageheight=46pc \\hoffset=-1in "
                                "\\voffset=-1in\n\\pdfhorigin=3pc \\pdfvorigin=3pc \\font\\body=cmr12 \\body "
                                "\\baselineskip=14.4pt \\parindent=1em\n\\nopagenumbers",
                                paragraphs)
        .seconds;
}

// The generated novel (1.2 MB of text on 30 × 46 pica pages, one threaded
// frame a page, flowed by the program), exported to PDF once to compose it
// and again to time the writing, against pdfTeX in the same run; then the
// same book as a fixed-layout EPUB.
void novel_rows(Bench& b, const std::string& folder) {
    const std::string text = velmora_pdf::bench::novel_text(1'200'000);
    const double tex = pdftex_seconds(text, folder);
    row("pdfTeX, the novel set and written (s)", tex, "reference", true);
    if (b.run("file.new", R"({"width":360,"height":552,"pages":2,"facingPages":false,"margins":36})").empty()) return;
    const auto first = number_after(
        b.run("frame.create", R"({"rect":[36,36,324,516],"content":"text","text":)" + json_text(text) + "}"), "id");
    if (!first) return;
    const std::string frame = std::to_string(static_cast<long long>(*first));
    const std::string flowed =
        b.run("text.thread", "{\"from\":" + frame + R"(,"rect":[36,36,324,516],"spread":1,"autoflow":true})");
    const double pages = 2 + number_after(flowed, "pagesAdded").value_or(-2);
    row("novel pages", pages, "", true);
    // pdfTeX's file is novel.pdf beside it.
    const std::string pdf = "{\"path\":\"" + folder + "/velmora-novel.pdf\"}";
    const double cold = b.timed("file.exportPdf", pdf, 1) / 1000;
    row("file.exportPdf, composing the novel (s)", cold, "", true);
    const double warm = b.timed("file.exportPdf", pdf, 3) / 1000;
    row("file.exportPdf, the novel composed (s)", warm, "<= 1.0 x pdfTeX", tex > 0 && warm <= tex);
    if (tex > 0 && warm > 0) row("  ratio to pdfTeX", warm / tex, "<= 1.0", warm <= tex);
    std::error_code unread;
    const auto ours = std::filesystem::file_size(folder + "/velmora-novel.pdf", unread);
    const auto theirs = unread ? 0 : std::filesystem::file_size(folder + "/novel.pdf", unread);
    const double size_ratio = unread || theirs == 0 ? -1 : static_cast<double>(ours) / static_cast<double>(theirs);
    row("  PDF size, ratio to pdfTeX's", size_ratio, "<= 1.0", size_ratio > 0 && size_ratio <= 1.0);
    // What pdfTeX's figure holds: the book read, set and written. The novel saved and
    // closed, then opened and exported, timed from the open request to the export's
    // reply: the median of three, as pdfTeX's, the last left open.
    const std::string saved = folder + "/novel.velmora";
    double whole = -1;
    if (!b.run("file.saveAs", "{\"path\":\"" + saved + "\"}").empty() && !b.run("file.close").empty()) {
        std::vector<double> seconds;
        for (int i = 0; i < 3; ++i) {
            if (i > 0 && b.run("file.close").empty()) break;
            // As a user opens it: the program at rest, what closing let go given back.
            b.wait_idle();
            const auto started = Clock::now();
            if (b.run("file.open", "{\"path\":\"" + saved + "\"}").empty() || b.run("file.exportPdf", pdf).empty())
                break;
            seconds.push_back(std::chrono::duration<double>(Clock::now() - started).count());
        }
        if (seconds.size() == 3) whole = median(seconds);
    }
    row("file.open + file.exportPdf, the saved novel (s)", whole, "<= 1.0 x pdfTeX", tex > 0 && whole > 0 && whole <= tex);
    if (tex > 0 && whole > 0) row("  ratio to pdfTeX", whole / tex, "<= 1.0", whole <= tex);
    const std::string epub_path = folder + "/novel.epub";
    const double epub = b.timed("file.exportFixedEpub", "{\"path\":\"" + epub_path + "\"}", 1) / 1000;
    const double seconds_goal = 10.0 * pages / 324;
    row("file.exportFixedEpub, the novel (s)", epub, "<= 10 s for 324 pages", epub > 0 && epub <= seconds_goal);
    std::error_code missing;
    const auto bytes = std::filesystem::file_size(epub_path, missing);
    const double per_page = missing || pages <= 0 ? -1 : static_cast<double>(bytes) / 1024 / pages;
    row("  fixed-layout EPUB, KB a page", per_page, "<= 150", per_page > 0 && per_page <= 150);
    (void)b.run("file.close");
}

// The median of runs timed apart; -1 when one of them failed (-1).
double median_of_runs(const std::vector<double>& runs) {
    if (std::any_of(runs.begin(), runs.end(), [](double ms) { return ms < 0; })) return -1;
    return median(runs);
}

// A count as the rows print it: "10,000".
std::string with_commas(int count) {
    std::string digits = std::to_string(count);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

void stories_rows(Bench& b, const std::string& folder) {
    // A document holds at most 9,999 pages: the largest stands for 10,000. Each
    // size is built and exported five times, the sizes in turn, and its
    // median taken: the 1,000-page export is short enough (25 ms) for a
    // passing stall of the machine to move the ratio, and with three the
    // ratio moved by a tenth from run to run.
    const std::vector<int> sizes = {1000, 3000, 9999};
    std::vector<std::vector<double>> times(sizes.size());
    for (int round = 0; round < 5; ++round) {
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            const int pages = sizes[k];
            double ms = -1;
            if (b.pages_of_stories(pages)) {
                const std::string out = folder + "/stories-" + std::to_string(pages) + ".pdf";
                // Timed from a settled program, as a person exports a document
                // open a while: the pages' last frames drawn and what the building
                // of them set going done, the status bar's preflight count among it
                // (it starts once the document has stood still for a moment and
                // composes every story).
                (void)b.shown();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                b.wait_idle(std::chrono::seconds(20));
                profiler_control("CATALOGUE_BENCH_PROFILER_FIFO", "enable");
                ms = b.timed("file.exportPdf", "{\"path\":\"" + out + "\"}", 1);
                profiler_control("CATALOGUE_BENCH_PROFILER_FIFO", "disable");
            }
            (void)b.run("file.close");
            times[k].push_back(ms);
        }
    }
    const double first = median_of_runs(times[0]);
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const double ms = median_of_runs(times[k]);
        const std::string name = "file.exportPdf, " + with_commas(sizes[k]) + " pages, a story each (ms, med.)";
        if (k == 0) {
            row(name, ms, "reference", ms > 0);
        } else {
            const bool last = sizes[k] == 9999;
            row(name, ms, last ? "<= 10 x 1,000" : "", ms > 0 && (!last || (first > 0 && ms <= 10 * first)));
            if (last && ms > 0 && first > 0) row("  ratio to 1,000", ms / first, "<= 10", ms <= 10 * first);
        }
    }
}

// The bytes of the document.json entry of a native file; -1 when it cannot be read.
long long document_json_size(const std::string& path) {
    FILE* pipe = ::popen(("unzip -p '" + path + "' document.json | wc -c").c_str(), "r");
    if (!pipe) return -1;
    long long bytes = -1;
    if (std::fscanf(pipe, "%lld", &bytes) != 1 || bytes == 0) bytes = -1;
    ::pclose(pipe);
    return bytes;
}

// The time of one command in ms, or -1 when it failed.
double once_ms(Bench& b, const std::string& command, const std::string& params) { return b.timed(command, params, 1); }

// One row of the page of frames, the `r`th: a frame and 999 steps of it. The
// made frame's id and the step and repeat's time (ms); none after a failure
// (printed as a row).
struct FramesRow {
    long long seed = 0;
    double repeat_ms = 0;
};
std::optional<FramesRow> frames_row(Bench& b, int r) {
    const int count = r * 1000;
    const int y = 40 + (r % 40) * 16;
    const auto seed = number_after(b.run("frame.create", "{\"rect\":[40," + std::to_string(y) + ",44," +
                                                             std::to_string(y + 4) + "],\"content\":\"unassigned\"}"),
                                   "id");
    if (!seed) {
        row("a page of frames, frame " + with_commas(count + 1), -1, "", false);
        return std::nullopt;
    }
    const auto id = static_cast<long long>(*seed);
    const double repeat =
        once_ms(b, "edit.stepAndRepeat", "{\"count\":999,\"dx\":0.5,\"dy\":0,\"ids\":[" + std::to_string(id) + "]}");
    if (repeat < 0) {
        row("edit.stepAndRepeat into " + with_commas(count), -1, "", false);
        return std::nullopt;
    }
    return FramesRow{id, repeat};
}

// The time of building `rows` thousand frames by rows on a new page until the
// window shows the last of them, in seconds; -1 after a failure.
double frames_build_s(Bench& b, int rows) {
    if (b.run("file.new", R"({"pages":1})").empty()) return -1;
    const auto started = Clock::now();
    bool made = true;
    for (int r = 0; r < rows && made; ++r) made = frames_row(b, r).has_value();
    made = made && b.shown();
    const double s = std::chrono::duration<double>(Clock::now() - started).count();
    (void)b.run("file.close");
    return made ? s : -1;
}

// One page that grows by rows of a frame and 999 steps of it to 100,000
// frames. Along the way: the step and repeat into the empty page, into
// 10,000 and into 100,000; one frame made among 1,000, 4,000, 5,000, 10,000,
// 50,000 and 100,000; one frame moved among the last three; the time of the
// whole build at 10,000 (the median of it and four builds on pages of their
// own) and at 100,000 (the median of it and two builds of its own); and the
// native file of 100,000, saved and opened again; and the program's own time
// for the frame it draws after one frame made among 100,000, which a command
// arriving meanwhile waits for.
//
// A build's time runs until the window has drawn its last row: the interface
// thread answers requests for a while before it draws again, so a short
// build would otherwise end before any frame of it was drawn while a long
// one pays for the frames drawn along the way. The measurements along the way
// start once the window shows the rows made so far, so that they draw none
// of them.
void frames_rows(Bench& b, const std::string& folder) {
    // The reference, a fraction of a second, is the median of several builds
    // (four on pages of their own and the big page's own first 10,000).
    std::vector<double> builds_10k;
    for (int i = 0; i < 4; ++i) {
        const double s = frames_build_s(b, 10);
        if (s < 0) return;
        builds_10k.push_back(s);
    }
    std::vector<double> builds_100k;
    for (int i = 0; i < 2; ++i) {
        const double s = frames_build_s(b, 100);
        if (s < 0) return;
        builds_100k.push_back(s);
    }
    if (b.run("file.new", R"({"pages":1})").empty()) {
        row("a page of frames", -1, "", false);
        return;
    }
    const std::vector<int> create_at{1000, 4000, 5000, 10000, 50000, 100000};
    double into_empty = -1;
    double built_10k = -1;
    const auto started = Clock::now();
    double spent_timing = 0;  // what the measurements along the way took, left out of the build's time
    long long first_id = 0;
    for (int r = 0; r < 100; ++r) {
        const int count = r * 1000;
        const std::optional<FramesRow> made_row = frames_row(b, r);
        if (!made_row) {
            (void)b.run("file.close");
            return;
        }
        if (r == 0) first_id = made_row->seed;
        const double repeat = made_row->repeat_ms;
        if (r == 0) {
            into_empty = repeat;
            row("edit.stepAndRepeat, 999 copies into an empty page (ms)", repeat, "reference", true);
        } else if (count == 10000 || count == 99000) {
            row("edit.stepAndRepeat, 999 copies into " + with_commas(count) + " (ms)", repeat, "<= 2 x empty page",
                repeat <= 2 * into_empty);
        }
        const int made = count + 1000;
        const bool moves = made == 10000 || made == 50000 || made == 100000;
        const bool creates = std::ranges::find(create_at, made) != create_at.end();
        if ((moves || creates) && !b.shown()) {
            row("a page of frames, the window's frame", -1, "", false);
            (void)b.run("file.close");
            return;
        }
        if (made == 10000) {
            builds_10k.push_back(std::chrono::duration<double>(Clock::now() - started).count() - spent_timing);
            built_10k = median(builds_10k);
            row("building 10,000 frames by 10 step and repeats (s)", built_10k, "reference, median of 5", true);
        }
        if (made == 100000) {
            builds_100k.push_back(std::chrono::duration<double>(Clock::now() - started).count() - spent_timing);
        }
        const auto timing = Clock::now();
        if (moves) {
            (void)b.run("edit.deselectAll");
            const double move =
                b.timed("transform.move", "{\"dx\":1,\"dy\":0,\"ids\":[" + std::to_string(first_id) + "]}", 5);
            row("transform.move of one frame among " + with_commas(made) + " (ms)", move, "<= 5", move >= 0 && move <= 5);
        }
        if (creates) {
            const std::string one = R"({"rect":[300,300,320,320],"content":"unassigned"})";
            const double create = b.timed("frame.create", one, 5);
            row("frame.create among " + with_commas(made) + " (ms)", create, "<= 5", create >= 0 && create <= 5);
            // A command that arrives while the window draws waits for the frame.
            if (made == 100000) row("  the window's frame after it (ms)", b.frame_after("frame.create", one), "", true);
        }
        spent_timing += std::chrono::duration<double>(Clock::now() - timing).count();
    }
    const double built = median(builds_100k);
    row("building 100,000 frames by 100 step and repeats (s)", built, "<= 12 x 10,000, median of 3",
        built <= 12 * built_10k);
    if (built > 0 && built_10k > 0) row("  ratio to 10,000", built / built_10k, "<= 12", built <= 12 * built_10k);
    (void)b.run("edit.deselectAll");
    const std::string path = folder + "/frames-100000.velmora";
    const double save = once_ms(b, "file.saveAs", "{\"path\":\"" + path + "\"}");
    row("file.saveAs, 100,000 frames (ms)", save, "saves", save >= 0);
    const long long bytes = save >= 0 ? document_json_size(path) : -1;
    const double per_frame = bytes < 0 ? -1 : static_cast<double>(bytes) / 100000;
    row("document.json bytes an empty frame, 100,000", per_frame, "<= 600", per_frame >= 0 && per_frame <= 600);
    (void)b.run("file.close");
    const double open = save < 0 ? -1 : once_ms(b, "file.open", "{\"path\":\"" + path + "\"}");
    row("file.open, 100,000 frames (ms)", open, "reopens", open >= 0);
    const double moved =
        open < 0 ? -1 : b.timed("transform.move", "{\"dx\":1,\"dy\":0,\"ids\":[" + std::to_string(first_id) + "]}", 3);
    row("  transform.move of its first frame (ms)", moved, "<= 5", moved >= 0 && moved <= 5);
    (void)b.run("file.close");
}

// A Word table of 1,000, 2,000 and 4,000 rows (python-docx, made here) placed
// with autoflow into a new one-page document: the time to the reply, which
// should grow with the rows alone (the median of three placings, each into a
// document of its own: one placing of the smallest table is within the noise
// of the machine).
void wordtable_rows(Bench& b, const std::string& folder) {
    double first = -1;
    for (const int rows : {1000, 2000, 4000}) {
        const std::string name = "placing a Word table with autoflow, " + with_commas(rows) + " rows (s)";
        const std::string docx = folder + "/table-" + std::to_string(rows) + ".docx";
        if (!write_table_docx(docx, rows)) {
            std::printf("%-52s python-docx is missing\n", name.c_str());
            return;
        }
        std::vector<double> placings;
        for (int placing = 0; placing < 3; ++placing) {
            if (placing > 0) (void)b.run("file.close");
            if (b.run("file.new", R"({"pages":1})").empty()) break;
            placings.push_back(b.timed("file.place", "{\"path\":\"" + docx + "\",\"autoflow\":true}", 1));
        }
        if (placings.empty()) {
            row(name, -1, "", false);
            continue;
        }
        const double ms = median_of_runs(placings);
        const double s = ms < 0 ? -1 : ms / 1000;
        const double scale = rows / 1000.0;
        if (rows == 1000) {
            first = s;
            row(name, s, "reference", s >= 0);
        } else {
            // Linear in rows, with a quarter over for the noise of one run.
            const bool linear = first > 0 && s <= 1.25 * scale * first;
            row(name, s, rows == 4000 ? "<= 10, linear in rows" : "linear in rows",
                s >= 0 && linear && (rows != 4000 || s <= 10));
        }
        (void)b.run("file.close");
    }
}

}  // namespace

int main(int argc, char** argv) {
    Running program = start_program(bench_launch::program(argc, argv), "catalogue-bench", true);
    int status = 1;
    if (program.port != 0) {
        Connection connection(program.port);
        if (connection.ok()) {
            Bench b(connection, program.app);
            std::printf("%-52s %10s  %-28s\n", "case", "value", "goal");
            const std::string only = argc > 2 ? argv[2] : "";
            if (only.empty() || only == "items") items_rows(b);
            if (only.empty() || only == "pages") pages_rows(b);
            if (only.empty() || only == "novel") novel_rows(b, program.folder);
            if (only.empty() || only == "stories") stories_rows(b, program.folder);
            if (only.empty() || only == "frames") frames_rows(b, program.folder);
            if (only.empty() || only == "wordtable") wordtable_rows(b, program.folder);
            (void)connection.call(R"({"method":"app.quit"})");
            status = 0;
        }
    }
    if (status != 0) std::printf("the program did not start its control port:\n%s\n", read_file(program.err).c_str());
    stop_program(program);
    return status;
}
