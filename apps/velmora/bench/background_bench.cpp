// Long work beside the window: while the program under Xvfb carries out one
// long request on one control connection, a second connection asks for
// `ui.inspect` every 5 ms. Each reply waits for the interface thread, so the
// longest wait is the longest time the interface thread was busy without
// drawing (plus the frame that answers); the median and worst waits are the
// other connection's reply times. Cases: the PDF, IDML, EPUB and HTML exports
// of a catalogue of 9,999 one-page spreads, each a text frame with a story of
// its own of 40 words (built once through the program's commands and saved;
// each row opens the saved file), an IDML package of 10,000 pages of text
// opened, a costly SVG (a large feMorphology filter) placed, a 2,000-row
// Word table (written by python-docx now) placed with autoflow (twice: the
// second time a frame is drawn while it is placed, which the place then
// lands beside), `file.print`
// with a stand-in spooler that hangs, and the catalogue packaged.
// Three rows more start their work as a person does, by real clicks through
// the X server (XTest), the prober asking all the while: the save picker
// held open 3 s (zenity's stand-in), the window's own picker held open 3 s
// (the stand-in cannot show one) and then cancelled by a click, and File ›
// Place… of the 2,000-row Word table. Goals: busy at most 50 ms;
// replies at most 50 ms at the median and 100 ms at worst; "SLOW" marks a
// figure past its goal.
// A last row times a person's export: the Export PDF dialog's OK clicked
// through the X server (XTest), the save picker answered by a stand-in, and
// the status bar captured from the X server over and over until the task's
// progress bar shows in it, while the catalogue is exported. Goal: 1 s from
// the click (the bar shows once the export has run half a second).
//
// Then the Print dialog's OK clicked through the X server over the sample,
// seven times: the window's hold from the click to the next frame drawn
// (the dialog gone in an X capture). Goal: 50 ms. Its Cancel clicked the
// same way shows what closing the dialog alone costs.
//
//   background_bench [program (default: the build's bin/velmora)] [bar | idml | svg | wordtable | person | print (those rows alone)]
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>

#include "apps/velmora/bench/launch.hpp"
#include "base/json/parse.hpp"
// Xlib's macros (None, Bool, Status) after every header of the benchmark's own.
#include "apps/velmora/bench/xwindow.hpp"
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

// A row of figures: the seconds the work took, the longest and the median of the prober's waits, and how many
// replies it had; `note` says what went wrong, if anything.
void print_row(const char* name, double seconds, const std::vector<double>& waits, const std::string& note) {
    const double worst = waits.empty() ? -1 : *std::max_element(waits.begin(), waits.end());
    const double mid = median(waits);
    std::printf("%-40s %8.1f %10.1f %-4s %10.1f %-4s %10.1f %-4s %8zu  %s\n", name, seconds, worst,
                mark(worst, kBusyGoalMs), mid, mark(mid, kMedianGoalMs), worst, mark(worst, kWorstGoalMs),
                waits.size(), note.c_str());
}

// Runs `request` on one connection while another asks for ui.inspect every 5 ms; prints the row. With
// `after`, the asking goes on that long past the reply: the frames that show what the request made count.
// With `meanwhile`, a third connection sends that request (an edit of the document) 30 ms after the start.
void row(int port, const char* name, const std::string& request,
         std::chrono::milliseconds after = std::chrono::milliseconds(0), const std::string& meanwhile = {}) {
    Connection worker(port);
    Connection prober(port);
    Connection editor(port);
    if (!worker.ok() || !prober.ok() || !editor.ok()) {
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
    std::optional<Clock::time_point> answered;
    bool edited = meanwhile.empty();
    while (!answered || Clock::now() < *answered + after) {
        if (!answered && done.load()) answered = Clock::now();
        if (!edited && Clock::now() - began > std::chrono::milliseconds(30)) {
            (void)editor.call(meanwhile);
            edited = true;
        }
        const auto asked = Clock::now();
        if (!prober.call(R"({"method":"ui.inspect"})")) break;
        waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    long_work.join();
    const double seconds = std::chrono::duration<double>(answered.value_or(Clock::now()) - began).count();
    const bool ok = answer.find("\"ok\":true") != std::string::npos;
    print_row(name, seconds, waits, ok ? "" : answer.substr(0, 120));
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

constexpr double kBarGoalMs = 1000;

// The `result` of a control request's reply, parsed; null when it failed.
base::json::Value result_of(Connection& connection, const std::string& request) {
    const auto reply = connection.call(request);
    if (!reply) return base::json::Value();
    auto parsed = base::json::parse(*reply);
    const base::json::Value* result = parsed ? parsed->find("result") : nullptr;
    return result != nullptr ? *result : base::json::Value();
}

// The numbers of a JSON array of four (a box: left, top, width, height); none unless it is one.
std::optional<std::array<double, 4>> box_of(const base::json::Value* value) {
    if (value == nullptr || !value->is_array() || value->as_array().size() != 4) return std::nullopt;
    std::array<double, 4> box{};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!value->as_array()[i].is_number()) return std::nullopt;
        box[i] = value->as_array()[i].as_f64();
    }
    return box;
}

// The OK button (window points) of the dialog of `kind` (Export PDF's unless given), once it shows; 20 s at
// most. With `key` "cancel", its Cancel button.
std::optional<std::array<double, 4>> ok_button(Connection& prober, std::string_view kind = "pdfExport",
                                               std::string_view key_of_button = "ok") {
    for (const auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        const base::json::Value report = result_of(prober, R"({"method":"ui.inspect"})");
        const base::json::Value* dialog = report.find("dialog");
        const base::json::Value* id = dialog != nullptr ? dialog->find("id") : nullptr;
        if (id == nullptr || !id->is_string() || id->as_string() != kind) continue;
        const base::json::Value* focus = report.find("dialogFocus");
        const base::json::Value* buttons = focus != nullptr ? focus->find("buttons") : nullptr;
        if (buttons == nullptr || !buttons->is_array()) continue;
        for (const base::json::Value& button : buttons->as_array()) {
            const base::json::Value* key = button.find("key");
            if (key != nullptr && key->is_string() && key->as_string() == key_of_button) return box_of(button.find("rect"));
        }
    }
    return std::nullopt;
}

// The tasks the window reports (empty when it reports none).
base::json::Array running_tasks(Connection& prober) {
    const base::json::Value report = result_of(prober, R"({"method":"ui.inspect"})");
    const base::json::Value* tasks = report.find("tasks");
    return tasks != nullptr && tasks->is_array() ? tasks->as_array() : base::json::Array{};
}

// The pixels of a box of the window as the X server holds them (empty when it could not be read).
std::vector<unsigned long> window_box(Display* display, Window window, int x, int y, int width, int height) {
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<unsigned long> out;
    out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) out.push_back(XGetPixel(image, column, row));
    XDestroyImage(image);
    return out;
}

// A real click on the window's point (x, y), through XTest.
void click(Display* display, Window window, double x, double y) {
    int root_x = 0, root_y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), static_cast<int>(x), static_cast<int>(y),
                          &root_x, &root_y, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), root_x, root_y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

// The Export PDF dialog opened, its OK clicked through the X server, and the status bar's right end captured
// until the progress bar shows in it; then Escape cancels the export. Prints the row.
void bar_row(const Running& run, const char* name) {
    Connection prober(run.port);
    Display* display = XOpenDisplay(run.x.display.c_str());
    const auto report = [name](const char* text) { std::printf("%-40s %s\n", name, text); };
    int event = 0, error = 0, major = 0, minor = 0;
    if (display == nullptr || !prober.ok() || XTestQueryExtension(display, &event, &error, &major, &minor) == 0) {
        report("no X server with XTest, or no connection");
        if (display != nullptr) XCloseDisplay(display);
        return;
    }
    int width = 0, height = 0;
    const Window window = bench_xwindow::find(display, run.app, width, height);
    settle(prober);
    (void)prober.call(R"({"method":"ui.menu.invoke","params":{"command":"app.exportPdf"}})");
    std::optional<std::array<double, 4>> ok;
    if (ok_button(prober)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the dialog settles at its full size
        ok = ok_button(prober);
    }
    if (window == 0 || !ok) {
        report("no window, or the dialog showed no OK button");
        XCloseDisplay(display);
        return;
    }
    // The status bar's right end, where the bar shows, as drawn now.
    const int strip_x = width - 260, strip_y = height - 17, strip_width = 260, strip_height = 17;
    const std::vector<unsigned long> plain = window_box(display, window, strip_x, strip_y, strip_width, strip_height);
    click(display, window, (*ok)[0] + (*ok)[2] / 2, (*ok)[1] + (*ok)[3] / 2);
    const auto clicked = Clock::now();
    // Each look of the strip that differs from the one before, with its time, until the window reports the
    // bar drawn. The strip changes before (the dialog's dimming goes), and the bar as the export goes on;
    // the Cancel button drawn beside it stays as it is from the first look that showed it.
    std::vector<std::pair<double, std::vector<unsigned long>>> looks{{0.0, plain}};
    const auto look = [&] {
        std::vector<unsigned long> now = window_box(display, window, strip_x, strip_y, strip_width, strip_height);
        if (now.size() == plain.size() && now != looks.back().second)
            looks.emplace_back(std::chrono::duration<double, std::milli>(Clock::now() - clicked).count(), std::move(now));
    };
    std::optional<std::array<double, 4>> cancel;
    for (auto asked = Clock::now(); !cancel && Clock::now() - clicked < std::chrono::seconds(10);
         std::this_thread::sleep_for(std::chrono::milliseconds(2))) {
        look();
        if (Clock::now() - asked < std::chrono::milliseconds(25)) continue;
        const base::json::Array tasks = running_tasks(prober);
        if (!tasks.empty() && box_of(tasks[0].find("bar"))) cancel = box_of(tasks[0].find("cancel"));
        asked = Clock::now();
    }
    std::optional<double> shown_ms;
    if (cancel) {
        look();  // after the frame that drew the bar
        const auto button = [&](const std::vector<unsigned long>& pixels) {
            const int left = std::clamp(static_cast<int>((*cancel)[0]) - strip_x, 0, strip_width);
            const int top = std::clamp(static_cast<int>((*cancel)[1]) - strip_y, 0, strip_height);
            const int right = std::clamp(static_cast<int>((*cancel)[0] + (*cancel)[2]) - strip_x, left, strip_width);
            const int bottom = std::clamp(static_cast<int>((*cancel)[1] + (*cancel)[3]) - strip_y, top, strip_height);
            std::vector<unsigned long> out;
            for (int row = top; row < bottom; ++row)
                out.insert(out.end(), pixels.begin() + row * strip_width + left, pixels.begin() + row * strip_width + right);
            return out;
        };
        const std::vector<unsigned long> drawn = button(looks.back().second);
        for (auto seen = looks.rbegin(); seen != looks.rend() && button(seen->second) == drawn; ++seen)
            shown_ms = seen->first;
    }
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Escape), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Escape), False, CurrentTime);
    XFlush(display);
    for (const auto until = Clock::now() + std::chrono::seconds(120); !running_tasks(prober).empty() && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XCloseDisplay(display);
    if (!shown_ms) {
        report("no bar within 10 s");
        return;
    }
    std::printf("%-40s %10.1f %-4s\n", name, *shown_ms, mark(*shown_ms, kBarGoalMs));
}

constexpr double kPrintHoldGoalMs = 50;
constexpr int kPrintRuns = 7;

// The Print dialog opened over the sample and its OK (or, with `button` "cancel", its Cancel: what closing the
// dialog alone costs) clicked through the X server, `kPrintRuns` times; the window's hold is the time from the
// click to the first look of the button's box, as the X server holds the window, in which the dialog is gone:
// the next frame drawn. The stand-in spooler takes each job at once (its mode file says so); each print is let
// end before the next. Prints the median and the longest hold.
void print_dialog_row(const Running& run, Connection& setup, const std::string& spool, const char* name,
                      std::string_view button = "ok") {
    Connection prober(run.port);
    Display* display = XOpenDisplay(run.x.display.c_str());
    const auto report = [name](const char* text) { std::printf("%-40s %s\n", name, text); };
    int event = 0, error = 0, major = 0, minor = 0;
    int width = 0, height = 0;
    const Window window = display != nullptr ? bench_xwindow::find(display, run.app, width, height) : 0;
    if (window == 0 || !prober.ok() || XTestQueryExtension(display, &event, &error, &major, &minor) == 0) {
        report("no X server with XTest, no window or no connection");
        if (display != nullptr) XCloseDisplay(display);
        return;
    }
    if (execute(setup, "file.newSample", "{}").empty()) {
        report("no sample document");
        XCloseDisplay(display);
        return;
    }
    write_text(spool + "/lp.mode", "take");
    std::vector<double> holds;
    std::string note;
    for (int i = 0; i < kPrintRuns && note.empty(); ++i) {
        settle(prober);
        (void)prober.call(R"({"method":"ui.menu.invoke","params":{"command":"file.print"}})");
        std::optional<std::array<double, 4>> ok;
        if (ok_button(prober, "print", button)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the dialog settles at its full size
            ok = ok_button(prober, "print", button);
        }
        if (!ok) {
            note = "the Print dialog showed no such button";
            break;
        }
        const int x = static_cast<int>((*ok)[0]), y = static_cast<int>((*ok)[1]);
        const int w = std::max(1, static_cast<int>((*ok)[2])), h = std::max(1, static_cast<int>((*ok)[3]));
        const std::vector<unsigned long> shown = window_box(display, window, x, y, w, h);
        click(display, window, (*ok)[0] + (*ok)[2] / 2, (*ok)[1] + (*ok)[3] / 2);
        const auto clicked = Clock::now();
        std::optional<double> drawn;
        while (!drawn && Clock::now() - clicked < std::chrono::seconds(10)) {
            const std::vector<unsigned long> now = window_box(display, window, x, y, w, h);
            if (now.size() == shown.size() && now != shown)
                drawn = std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
        }
        if (!drawn) note = "the dialog did not go within 10 s";
        if (drawn) holds.push_back(*drawn);
        for (const auto until = Clock::now() + std::chrono::seconds(60); !running_tasks(prober).empty() && Clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::filesystem::remove(spool + "/lp.mode");
    XCloseDisplay(display);
    const double worst = holds.empty() ? -1 : *std::max_element(holds.begin(), holds.end());
    std::printf("%-40s %10.1f %10.1f %-4s %8zu  %s\n", name, median(holds), worst, mark(worst, kPrintHoldGoalMs),
                holds.size(), note.c_str());
}

// What the save picker's stand-in answers next: "hold" stays open 3 s and answers nothing, "none" shows no
// picker (the window shows its own), a path is answered at once; empty: the folder's picked.pdf.
void picker_mode(const std::string& spool, const std::string& mode) { write_text(spool + "/picker.mode", mode); }

// The prober's waits, each a ui.inspect asked every 5 ms, from `start` on while `going` says of the report (and
// the seconds since the start) that the work goes on, 120 s at most; prints the row. `going` may leave a note.
void person_row(Connection& prober, const char* name, const std::function<void()>& start,
                const std::function<bool(const base::json::Value& report, double seconds, std::string& note)>& going) {
    settle(prober);
    std::vector<double> waits;
    std::string note;
    const auto began = Clock::now();
    start();
    while (true) {
        const auto asked = Clock::now();
        const auto reply = prober.call(R"({"method":"ui.inspect"})");
        if (!reply) {
            note = "no reply";
            break;
        }
        waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        const auto parsed = base::json::parse(*reply);
        const base::json::Value* report = parsed ? parsed->find("result") : nullptr;
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        if (report == nullptr || !going(*report, seconds, note)) break;
        if (seconds > 120) {
            note = "still going after 120 s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    print_row(name, std::chrono::duration<double>(Clock::now() - began).count(), waits, note);
}

// The array at `key` of a report (empty when there is none).
base::json::Array array_at(const base::json::Value& report, const char* key) {
    const base::json::Value* found = report.find(key);
    return found != nullptr && found->is_array() ? found->as_array() : base::json::Array{};
}

// The box of the menu entry of `part` ("bar" or "items") whose `field` is `value`.
std::optional<std::array<double, 4>> menu_box(const base::json::Value& report, const char* part, const char* field,
                                              std::string_view value) {
    const base::json::Value* menus = report.find("menus");
    if (menus == nullptr) return std::nullopt;
    for (const base::json::Value& entry : array_at(*menus, part)) {
        const base::json::Value* named = entry.find(field);
        if (named != nullptr && named->is_string() && named->as_string() == value) return box_of(entry.find("rect"));
    }
    return std::nullopt;
}

// The rows of work a person starts by real clicks: the Export PDF dialog's save picker held open (zenity's
// stand-in, then the window's own picker), and File › Place… of the Word table `docx`.
void person_rows(const Running& run, const std::string& spool, const std::string& docx) {
    Connection prober(run.port);
    Display* display = XOpenDisplay(run.x.display.c_str());
    int event = 0, error = 0, major = 0, minor = 0;
    int width = 0, height = 0;
    const Window window = display != nullptr ? bench_xwindow::find(display, run.app, width, height) : 0;
    if (window == 0 || !prober.ok() || XTestQueryExtension(display, &event, &error, &major, &minor) == 0) {
        std::printf("%-40s %s\n", "picker and menu rows", "no X server with XTest, no window or no connection");
        if (display != nullptr) XCloseDisplay(display);
        return;
    }
    const auto at = [&](const std::array<double, 4>& box) { click(display, window, box[0] + box[2] / 2, box[1] + box[3] / 2); };
    // The Export PDF dialog opened; its OK, once the dialog has settled at its full size.
    const auto dialog_ok = [&]() -> std::optional<std::array<double, 4>> {
        (void)prober.call(R"({"method":"ui.menu.invoke","params":{"command":"app.exportPdf"}})");
        if (!ok_button(prober)) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return ok_button(prober);
    };
    if (!execute(prober, "file.new", R"({"pages":1})").empty()) {
        const std::string done = spool + "/picker.done";
        std::filesystem::remove(done);
        picker_mode(spool, "hold");
        if (const auto ok = dialog_ok()) {
            person_row(prober, "Save picker held open 3 s (zenity)", [&] { at(*ok); },
                       [&](const base::json::Value&, double, std::string&) { return !std::filesystem::exists(done); });
        } else {
            std::printf("%-40s %s\n", "Save picker held open 3 s (zenity)", "no OK button");
        }
        picker_mode(spool, "none");
        if (const auto ok = dialog_ok()) {
            bool seen = false;
            bool cancelled = false;
            person_row(prober, "Own picker held open 3 s, then Cancel", [&] { at(*ok); },
                       [&](const base::json::Value& report, double seconds, std::string& note) {
                           const base::json::Array shown = array_at(report, "pickers");
                           seen = seen || !shown.empty();
                           if (!seen && seconds > 20) note = "the window's own picker never showed";
                           if (shown.empty()) return !seen && seconds <= 20;
                           if (seconds > 3 && !cancelled) {
                               if (const auto cancel = box_of(shown[0].find("cancel"))) at(*cancel);
                               cancelled = true;
                           }
                           return true;
                       });
        } else {
            std::printf("%-40s %s\n", "Own picker held open 3 s, then Cancel", "no OK button");
        }
    }
    if (std::filesystem::exists(docx) && !execute(prober, "file.new", R"({"pages":1})").empty()) {
        picker_mode(spool, docx);
        const auto file_menu = menu_box(result_of(prober, R"({"method":"ui.inspect"})"), "bar", "name", "File");
        bool chosen = false;
        bool placing = false;
        if (file_menu) {
            person_row(prober, "File > Place... Word table, 2,000 rows", [&] { at(*file_menu); },
                       [&](const base::json::Value& report, double seconds, std::string& note) {
                           if (!chosen) {
                               if (const auto place = menu_box(report, "items", "command", "app.placeDialog")) {
                                   at(*place);
                                   chosen = true;
                               } else if (seconds > 20) {
                                   note = "the File menu showed no Place...";
                                   return false;
                               }
                               return true;
                           }
                           const bool running = !array_at(report, "tasks").empty();
                           placing = placing || running;
                           if (!placing && seconds > 30) note = "no place started";
                           return running || (!placing && seconds <= 30);
                       });
        } else {
            std::printf("%-40s %s\n", "File > Place... Word table, 2,000 rows", "no File menu");
        }
    }
    picker_mode(spool, "");
    XCloseDisplay(display);
}

// An IDML package of 10,000 pages, each with a text frame holding a story of
// its own (six paragraphs), written by Python's zipfile, opened: read and
// its document built beside the window. The row goes on a second past the
// reply, through the new document's first frames.
constexpr const char* kIdmlMaker = R"py(
import sys, zipfile
pages = int(sys.argv[2])
pk = "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging"
def rect(w, h):
    pts = "".join(f'<PathPointType Anchor="{x} {y}" LeftDirection="{x} {y}" RightDirection="{x} {y}"/>' for x, y in ((0,0),(0,h),(w,h),(w,0)))
    return f'<Properties><PathGeometry><GeometryPathType PathOpen="false"><PathPointArray>{pts}</PathPointArray></GeometryPathType></PathGeometry></Properties>'
para = "Catalogue entry text that fills the frame of this page, set in the body style of the package. " * 2
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.adobe.indesign-idml-package")
    refs = ['<idPkg:Preferences src="Resources/Preferences.xml"/>']
    refs += [f'<idPkg:Spread src="Spreads/Spread_s{n}.xml"/>' for n in range(pages)]
    refs += [f'<idPkg:Story src="Stories/Story_u{n}.xml"/>' for n in range(pages)]
    z.writestr("designmap.xml", f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Document xmlns:idPkg="{pk}" DOMVersion="8.0" Self="d" Name="Catalogue.indd">' + "".join(refs) + '</Document>\n', compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("Resources/Preferences.xml", f'<idPkg:Preferences xmlns:idPkg="{pk}" DOMVersion="8.0"><DocumentPreference PageWidth="612" PageHeight="792" FacingPages="false"/></idPkg:Preferences>', compress_type=zipfile.ZIP_DEFLATED)
    for n in range(pages):
        z.writestr(f"Spreads/Spread_s{n}.xml", f'<idPkg:Spread xmlns:idPkg="{pk}" DOMVersion="8.0"><Spread Self="s{n}"><Page Self="p{n}" GeometricBounds="0 0 792 612" ItemTransform="1 0 0 1 0 -396"/><TextFrame Self="t{n}" ParentStory="u{n}" ItemTransform="1 0 0 1 72 -324">{rect(468, 648)}</TextFrame></Spread></idPkg:Spread>', compress_type=zipfile.ZIP_DEFLATED)
        body = "".join(f'<CharacterStyleRange PointSize="10"><Content>{n} {k} {para}</Content><Br/></CharacterStyleRange>' for k in range(6))
        z.writestr(f"Stories/Story_u{n}.xml", f'<idPkg:Story xmlns:idPkg="{pk}" DOMVersion="8.0"><Story Self="u{n}"><ParagraphStyleRange AppliedParagraphStyle="ParagraphStyle/$ID/NormalParagraphStyle">{body}</ParagraphStyleRange></Story></idPkg:Story>', compress_type=zipfile.ZIP_DEFLATED)
)py";

void idml_open_row(const Running& run) {
    const std::string package = run.folder + "/catalogue.idml";
    const std::string maker = run.folder + "/make_idml.py";
    write_text(maker, kIdmlMaker);
    const std::string made = "/usr/bin/python3 '" + maker + "' '" + package + "' 10000 2>/dev/null";
    if (std::system(made.c_str()) != 0) {
        std::printf("%-40s %s\n", "IDML open, 10,000 pages of text", "python3 failed");
        return;
    }
    row(run.port, "IDML open, 10,000 pages of text",
        R"({"method":"engine.execute","params":{"command":"file.open","params":{"path":")" + package + R"("}}})",
        std::chrono::seconds(1));
}

// A costly SVG (a large feMorphology filter) placed: the helper draws it beside the window.
void svg_place_row(const Running& run, Connection& setup) {
    if (!execute(setup, "file.new", R"({"pages":1})").empty()) {
        const std::string svg = run.folder + "/costly.svg";
        write_text(svg, R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000">)svg"
                        R"svg(<filter id="m"><feMorphology operator="dilate" radius="40"/></filter>)svg"
                        R"svg(<rect x="100" y="100" width="1800" height="1800" fill="teal" filter="url(#m)"/></svg>)svg");
        row(run.port, "SVG placed (feMorphology, 2000 px)",
            R"({"method":"engine.execute","params":{"command":"file.place","params":{"path":")" + svg + R"("}}})");
    }
}

// The 2,000-row Word table (python-docx, written as `table.docx` in the run's folder) placed with autoflow.
void word_table_row(const Running& run, Connection& setup) {
    const std::string docx = run.folder + "/table.docx";
    if (write_table_docx(docx, 2000) && !execute(setup, "file.new", R"({"pages":1})").empty()) {
        row(run.port, "Word table placed, 2,000 rows, autoflow",
            R"({"method":"engine.execute","params":{"command":"file.place","params":{"path":")" + docx +
                R"(","autoflow":true}}})");
        // A frame drawn while the table is placed: the place then lands on the document as the edit left it.
        if (!execute(setup, "file.new", R"({"pages":1})").empty()) {
            row(run.port, "the same, a frame drawn meanwhile",
                R"({"method":"engine.execute","params":{"command":"file.place","params":{"path":")" + docx +
                    R"(","autoflow":true}}})",
                std::chrono::milliseconds(0),
                R"({"method":"engine.execute","params":{"command":"frame.create","params":{"rect":[400,40,560,120]}}})");
        }
    } else {
        std::printf("%-40s %s\n", "Word table placed, 2,000 rows, autoflow", "python-docx is missing");
    }
}

void rows_header() {
    std::printf("%-40s %8s %10s %-4s %10s %-4s %10s %-4s %8s\n", "case (goals: busy 50, p50 50, max 100 ms)", "s",
                "busy ms", "", "p50 ms", "", "max ms", "", "replies");
}

// The catalogue the export rows write: 9,999 one-page spreads (the most a
// document holds), each a text frame with a story of its own, as a catalogue
// is made. It is built once through the program's commands and saved beside
// the run; each later row opens the saved file. False when it could not be had.
bool open_catalogue(const Running& run, Connection& setup) {
    const std::string saved = run.folder + "/catalogue.velmora";
    if (std::filesystem::exists(saved))
        return !execute(setup, "file.open", "{\"path\":\"" + saved + "\"}").empty();
    return pages_of_stories(setup, 9999) && !execute(setup, "file.saveAs", "{\"path\":\"" + saved + "\"}").empty();
}

void long_work_rows(const Running& run, Connection& setup) {
    rows_header();

    // The catalogue: each page its own text frame and story.
    if (open_catalogue(run, setup)) {
        row(run.port, "PDF export, 9,999 pages, a story each",
            R"({"method":"engine.execute","params":{"command":"file.exportPdf","params":{"path":")" + run.folder +
                R"(/catalogue.pdf"}}})");
    }
    // The other exports of the same catalogue take the same road.
    if (open_catalogue(run, setup)) {
        struct Export {
            const char* name;
            const char* command;
            const char* file;
        };
        for (const Export& e : {Export{"IDML export, 9,999 pages", "file.exportIdml", "catalogue-export.idml"},
                                Export{"EPUB export, 9,999 pages", "file.exportEpub", "catalogue.epub"},
                                Export{"HTML export, 9,999 pages", "file.exportHtml", "catalogue.html"}}) {
            row(run.port, e.name,
                std::string(R"({"method":"engine.execute","params":{"command":")") + e.command +
                    R"(","params":{"path":")" + run.folder + "/" + e.file + R"("}}})");
        }
    }
    idml_open_row(run);
    svg_place_row(run, setup);
    word_table_row(run, setup);
    if (!execute(setup, "file.new", R"({"pages":2})").empty()) {
        row(run.port, "file.print, the spooler hangs",
            R"({"method":"engine.execute","params":{"command":"file.print","params":{}}})");
    }
    if (open_catalogue(run, setup)) {
        row(run.port, "Package, 9,999 pages",
            R"({"method":"engine.execute","params":{"command":"file.package","params":{"dir":")" + run.folder +
                R"(/catalogue-package"}}})");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = bench_launch::program(argc, argv);
    const std::string spool = temp_folder("background-bench-spool");
    if (spool.empty()) return 1;
    // The stand-in spooler hangs far past the program's limit, unless its mode file says it takes the job.
    write_text(spool + "/lp", "#!/bin/sh\nif [ \"$(cat '" + spool + "/lp.mode' 2>/dev/null)\" = take ]; then\n"
                              "  cat > /dev/null; echo 'request id is Stand_In-1'; exit 0\nfi\nexec sleep 120\n");
    ::chmod((spool + "/lp").c_str(), 0755);
    // The stand-in for the save picker: what its mode file says (`picker_mode`), else a path in the spool's folder.
    write_text(spool + "/zenity", "#!/bin/sh\nmode=$(cat '" + spool + "/picker.mode' 2>/dev/null)\n"
                                  "case \"$mode\" in\n"
                                  "  hold) sleep 3; : > '" + spool + "/picker.done' ;;\n"
                                  "  none) exit 2 ;;\n"
                                  "  '') echo '" + spool + "/picked.pdf' ;;\n"
                                  "  *) echo \"$mode\" ;;\n"
                                  "esac\n");
    ::chmod((spool + "/zenity").c_str(), 0755);
    // The program finds the stand-ins first on its PATH (it inherits this one).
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
    const std::string_view only = argc >= 3 ? std::string_view(argv[2]) : std::string_view();
    if (only.empty()) {
        long_work_rows(run, setup);
        person_rows(run, spool, run.folder + "/table.docx");
        std::printf("\n");
    } else if (only == "idml" || only == "svg" || only == "wordtable" || only == "person") {
        rows_header();
        if (only == "idml") idml_open_row(run);
        if (only == "svg") svg_place_row(run, setup);
        if (only == "wordtable") word_table_row(run, setup);
        if (only == "person") {
            const std::string docx = run.folder + "/table.docx";
            (void)write_table_docx(docx, 2000);
            person_rows(run, spool, docx);
        }
    }
    if (only.empty() || only == "print") {
        std::printf("%-40s %10s %10s %-4s %8s\n", "case (goal: hold 50 ms)", "p50 ms", "max ms", "", "prints");
        print_dialog_row(run, setup, spool, "Print dialog OK -> next frame, sample");
        print_dialog_row(run, setup, spool, "(Cancel -> next frame, for comparison)", "cancel");
    }
    if ((only.empty() || only == "bar") && open_catalogue(run, setup)) {
        std::printf("%-40s %10s\n", "case (goal: 1,000 ms)", "ms");
        bar_row(run, "Export PDF OK -> bar in X capture, 9,999 p");
    }
    (void)setup.call(R"({"method":"app.quit"})");
    stop_program(run);
    std::filesystem::remove_all(spool);
    return 0;
}
