// Large tables in the running program, built and timed through its control
// port under Xvfb: tables of 1,000, 10,000 and 50,000 rows by 5 columns, each
// cell holding a short text, threaded over as many pages as it needs. Times
// one character typed into a cell (the reply alone, and with the story
// composed again, read through document.inspect less an unchanged inspect),
// replacing a cell's text, a cell's fill, a cell style, inserting and deleting
// a row, merging two cells and undoing each; and the size of document.json
// for each cell; and, in programs freshly started with the table made and
// drawn, the first row inserted at a new place and its undo. Commands are
// timed from outside, request to reply. Prints one row per case with its
// goal, and "SLOW" where the goal is missed.
//
//   table_bench [program (default: the build's bin/velmora)] [rows (default: 1000, 10000 and 50000)]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "apps/velmora/bench/launch.hpp"

namespace {

using namespace bench_launch;

void row(const std::string& name, double value, const std::string& goal, bool met) {
    std::printf("%-56s %10.2f  %-24s %s\n", name.c_str(), value, goal.c_str(), value < 0 ? "failed" : met ? "" : "SLOW");
    std::fflush(stdout);
}

double ms_since(Clock::time_point started) {
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

class Bench {
public:
    explicit Bench(Connection& c) : c_(c) {}

    // The reply of a command; empty when it failed.
    std::string run(const std::string& command, const std::string& params = "{}") {
        return execute(c_, command, params);
    }

    // The time of one command, in ms; -1 when it failed.
    double timed(const std::string& command, const std::string& params) {
        const auto started = Clock::now();
        return run(command, params).empty() ? -1 : ms_since(started);
    }

    // The time of document.inspect, which composes what changed.
    double inspect_ms() {
        const auto started = Clock::now();
        return c_.call(R"({"method":"document.inspect"})") ? ms_since(started) : -1;
    }

    // Waits for the frame that draws what the last requests changed: ui.inspect
    // is answered at the start of a frame, after the one drawing the edit.
    void wait_drawn() { (void)c_.call(R"({"method":"ui.inspect"})"); }

private:
    Connection& c_;
};

// A table of `rows` × 5 cells of short texts ("r12c3") in the primary story
// of a new document with pages enough for it; its story and table id, or none.
std::optional<std::pair<long long, long long>> make_table(Bench& b, int rows) {
    const std::string pages = std::to_string(rows / 24 + 2);
    if (b.run("file.new", R"({"pages":)" + pages + R"(,"primaryTextFrame":true})").empty()) return std::nullopt;
    const std::string inspected = b.run("document.inspect");
    const std::size_t stories = inspected.find("\"stories\":[");
    const auto story = stories == std::string::npos ? std::nullopt : number_after(inspected.substr(stories + 11), "id");
    if (!story) return std::nullopt;
    const std::string s = std::to_string(static_cast<long long>(*story));
    std::string text;
    std::size_t length = 0;
    for (int r = 0; r < rows; ++r) {
        if (r > 0) text += "\\n", ++length;
        for (int c = 0; c < 5; ++c) {
            const std::string cell = "r" + std::to_string(r) + "c" + std::to_string(c);
            if (c > 0) text += "\\t", ++length;
            text += cell;
            length += cell.size();
        }
    }
    if (b.run("text.select", R"({"story":)" + s + R"(,"anchor":0,"focus":0})").empty()) return std::nullopt;
    if (b.run("text.insert", R"({"raw":true,"text":")" + text + "\"}").empty()) return std::nullopt;
    if (b.run("text.select", R"({"story":)" + s + R"(,"anchor":0,"focus":)" + std::to_string(length) + "}").empty())
        return std::nullopt;
    const auto table = number_after(b.run("table.convertFromText"), "table");
    if (!table) return std::nullopt;
    const std::string overset = b.run("document.inspect");
    std::printf("  %d rows on %s pages: overset %s\n", rows, pages.c_str(),
                overset.find("\"overset\":true") != std::string::npos ? "yes" : "no");
    return std::pair{static_cast<long long>(*story), static_cast<long long>(*table)};
}

// The median over `times` runs of one command on a cell (given by row) and of its undo.
struct EditTimes {
    double edit = -1;
    double composed = -1;
    double undo = -1;
};

EditTimes time_edit(Bench& b, long long table, int rows, const std::string& command,
                    const std::function<std::string(int)>& params, bool select_cell, int times = 5) {
    std::vector<double> edit, composed, undo;
    for (int i = 0; i < times; ++i) {
        const int r = rows / 2 + i * 7;
        if (select_cell &&
            b.run("table.select", R"({"table":)" + std::to_string(table) + R"(,"row":)" + std::to_string(r) +
                                      R"(,"col":2})")
                .empty()) {
            return {};
        }
        const double unchanged = b.inspect_ms();
        const double e = b.timed(command, params(r));
        if (e < 0) return {};
        const double inspected = b.inspect_ms();
        edit.push_back(e);
        composed.push_back(e + std::max(inspected - unchanged, 0.0));
        // A person undoes an edit once it is drawn: the undo's time leaves out
        // the frame that draws the edit, which a request sent at once waits for.
        b.wait_drawn();
        const double u = b.timed("edit.undo", "{}");
        if (u < 0) return {};
        undo.push_back(u);
        (void)b.inspect_ms();
    }
    return {median(edit), median(composed), median(undo)};
}

// Rows inserted one after another at places apart, none undone in between:
// each composition meets moved rows it has not set before. The median and the
// worst of `times` inserts, composed; the inserts are undone afterwards.
std::pair<double, double> time_successive_inserts(Bench& b, long long table, int rows, int times = 5) {
    std::vector<double> composed;
    for (int i = 0; i < times; ++i) {
        const int r = rows / 3 + i * 97;
        const double unchanged = b.inspect_ms();
        const double e = b.timed("table.insertRow", R"({"table":)" + std::to_string(table) + R"(,"row":)" +
                                                        std::to_string(r) + R"(,"col":2,"where":"below","count":1})");
        if (e < 0) return {-1, -1};
        composed.push_back(e + std::max(b.inspect_ms() - unchanged, 0.0));
        b.wait_drawn();
    }
    for (int i = 0; i < times; ++i) (void)b.timed("edit.undo", "{}");
    (void)b.inspect_ms();
    return {median(composed), *std::max_element(composed.begin(), composed.end())};
}

// The bytes of document.json in the document as file.serialize makes it.
long long document_json_bytes(Bench& b, const std::string& folder) {
    const std::string reply = b.run("file.serialize");
    const std::size_t at = reply.find("\"base64\":\"");
    if (at == std::string::npos) return -1;
    const std::size_t from = at + 10;
    const std::string path = folder + "/table.b64";
    {
        std::ofstream out(path);
        out << reply.substr(from, reply.find('"', from) - from);
    }
    FILE* pipe = ::popen(("base64 -d '" + path + "' > '" + path + ".zip' && unzip -p '" + path +
                          ".zip' document.json | wc -c").c_str(),
                         "r");
    if (!pipe) return -1;
    long long bytes = -1;
    if (std::fscanf(pipe, "%lld", &bytes) != 1) bytes = -1;
    ::pclose(pipe);
    return bytes;
}

void table_rows(Bench& b, int rows, const std::string& folder) {
    const auto made = make_table(b, rows);
    const std::string at = " (" + std::to_string(rows) + " rows)";
    if (!made) {
        row("making the table" + at, -1, "", false);
        return;
    }
    const auto [story, table] = *made;
    const std::string t = std::to_string(table);
    (void)b.inspect_ms();

    const EditTimes typed = time_edit(b, table, rows, "text.insert", [](int) { return R"({"text":"x"})"; }, true);
    row("text.insert in a cell, reply" + at, typed.edit, "<= 4 ms", typed.edit <= 4);
    row("text.insert in a cell, composed" + at, typed.composed, "<= 4 ms", typed.composed <= 4);
    row("  its undo" + at, typed.undo, "<= 10 ms", typed.undo <= 10);

    const auto cell = [t](const std::string& more) {
        return [t, more](int r) {
            return R"({"table":)" + t + R"(,"row":)" + std::to_string(r) + R"(,"col":2)" + more + "}";
        };
    };
    (void)b.run("style.cell.create", R"({"name":"Shaded","fill":"[Black]","fillTint":0.2})");
    struct Case {
        std::string name;
        std::string command;
        std::function<std::string(int)> params;
    };
    const std::vector<Case> cases = {
        {"cell text replaced (table.setCell text)", "table.setCell", cell(R"(,"text":"new text")")},
        {"cell fill (table.setCell fill)", "table.setCell", cell(R"(,"fill":"[Black]","tint":0.3)")},
        {"cell style (style.cell.apply)", "style.cell.apply", cell(R"(,"name":"Shaded")")},
        {"row inserted (table.insertRow)", "table.insertRow", cell(R"(,"where":"below","count":1)")},
        {"row deleted (table.deleteRow)", "table.deleteRow", cell("")},
        {"two cells merged (table.merge)", "table.merge",
         [t](int r) { return R"({"table":)" + t + R"(,"row":)" + std::to_string(r) + R"(,"cols":[1,2]})"; }},
    };
    for (const Case& c : cases) {
        const EditTimes times = time_edit(b, table, rows, c.command, c.params, false);
        row(c.name + at, times.edit, "<= 10 ms", times.edit >= 0 && times.edit <= 10);
        row("  composed" + at, times.composed, "<= 10 ms", times.composed >= 0 && times.composed <= 10);
        row("  its undo" + at, times.undo, "<= 10 ms", times.undo >= 0 && times.undo <= 10);
    }

    const auto [successive, worst] = time_successive_inserts(b, table, rows);
    row("rows inserted one after another, composed, median" + at, successive, "<= 10 ms",
        successive >= 0 && successive <= 10);
    row("  worst of five" + at, worst, "<= 10 ms", worst >= 0 && worst <= 10);

    const long long bytes = document_json_bytes(b, folder);
    const double per_cell = bytes < 0 ? -1 : static_cast<double>(bytes) / (rows * 5.0);
    row("document.json bytes a cell" + at, per_cell, "<= 200", per_cell >= 0 && per_cell <= 200);
    (void)story;
}

// The first row inserted in a freshly started program, at a place of the
// table no edit has reached, and its undo: each of `launches` programs makes
// the table, draws it, and inserts one row at its own place. The median and
// the worst of the inserts and of their undos, composed.
struct FirstInsertTimes {
    double composed = -1;
    double composed_worst = -1;
    double undo = -1;
    double undo_worst = -1;
};

FirstInsertTimes time_first_inserts(const std::string& program, int rows, int launches = 4) {
    std::vector<double> composed, undo;
    for (int i = 0; i < launches; ++i) {
        Running running = start_program(program, "table-bench-first", false, {"TARQ_NO_SPLASH=1"});
        bool done = false;
        if (running.port != 0) {
            Connection connection(running.port);
            if (connection.ok()) {
                Bench b(connection);
                if (const auto made = make_table(b, rows)) {
                    (void)b.inspect_ms();
                    b.wait_drawn();
                    b.wait_drawn();
                    const int r = rows / 2 + (i - launches / 2) * (rows / 12);
                    const double unchanged = b.inspect_ms();
                    const double e = b.timed("table.insertRow", R"({"table":)" + std::to_string(made->second) +
                                                                    R"(,"row":)" + std::to_string(r) +
                                                                    R"(,"col":2,"where":"below","count":1})");
                    if (e >= 0) {
                        composed.push_back(e + std::max(b.inspect_ms() - unchanged, 0.0));
                        b.wait_drawn();
                        const double u = b.timed("edit.undo", "{}");
                        if (u >= 0) {
                            undo.push_back(u + std::max(b.inspect_ms() - unchanged, 0.0));
                            done = true;
                        }
                    }
                }
                (void)connection.call(R"({"method":"app.quit"})");
            }
        }
        stop_program(running);
        if (!done) return {};
    }
    return {median(composed), *std::max_element(composed.begin(), composed.end()), median(undo),
            *std::max_element(undo.begin(), undo.end())};
}

void first_insert_rows(const std::string& program, int rows) {
    const std::string at = " (" + std::to_string(rows) + " rows)";
    const FirstInsertTimes t = time_first_inserts(program, rows);
    const auto met = [](double v) { return v >= 0 && v <= 10; };
    row("first row inserted after start, composed, median" + at, t.composed, "<= 10 ms", met(t.composed));
    row("  worst of four starts" + at, t.composed_worst, "<= 10 ms", met(t.composed_worst));
    row("  its undo, composed, median" + at, t.undo, "<= 10 ms", met(t.undo));
    row("  its undo, composed, worst" + at, t.undo_worst, "<= 10 ms", met(t.undo_worst));
}

}  // namespace

int main(int argc, char** argv) {
    // Without the start-up splash: it animates every frame for its first 1.75 s,
    // each of its frames takes some 14 ms in Xvfb's software GL, and a command's
    // reply waits behind the frame being drawn, so the first case (at 1,000 rows,
    // timed within that time) measured the splash and not the edit.
    const std::string path = bench_launch::program(argc, argv);
    Running program = start_program(path, "table-bench", false, {"TARQ_NO_SPLASH=1"});
    int status = 1;
    std::vector<int> sizes = {1000, 10000, 50000};
    if (argc > 2) sizes = {std::atoi(argv[2])};
    if (program.port != 0) {
        Connection connection(program.port);
        if (connection.ok()) {
            Bench b(connection);
            std::printf("%-56s %10s  %-24s\n", "case (ms unless named)", "value", "goal");
            for (const int rows : sizes) table_rows(b, rows, program.folder);
            (void)connection.call(R"({"method":"app.quit"})");
            status = 0;
        }
    }
    if (status != 0) std::printf("the program did not start its control port:\n%s\n", read_file(program.err).c_str());
    stop_program(program);
    if (status == 0)
        for (const int rows : sizes) first_insert_rows(path, rows);
    return status;
}
