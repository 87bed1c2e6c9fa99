// Typing in a long threaded story in the running program, timed from outside:
// the program under its own Xvfb, a generated novel opened through its
// control port, the caret at the start of the story. For each document (a
// 5-page story; the 528-page novel of 2.7 M characters on US Letter pages of two
// columns, the shape of a user's book; 2 MB of text in 453 frames):
//   - the bare `text.insert` of one character, request to reply (median,
//     worst; goal 2 ms median, none over 50 ms);
//   - `text.insert` then `document.inspect`, less an `document.inspect` of the
//     unchanged document (goal 4 ms; 8 ms when the character is a paragraph
//     break, which adds a line);
//   - the interface frame the program draws (`perf.frameMs`) while the pointer
//     moves over the canvas and nothing else happens (goal 2 ms);
//   - `text.insert` of a paragraph break at the story's start then `ui.render`
//     of page 1 at a tenth of its size, less that render of the unchanged
//     document (goal 8 ms: every later line of the story moves);
//   - a real key press sent through the X server (XTest), from the press to
//     the first capture of the window (XShm) that holds the whole change the
//     key makes: the capture equal, outside the pixels that blink, to the
//     window once the program has settled after the key. The window is
//     captured at each of the server's damage reports and once more when they
//     pause, since a report can come before the frame is whole; the first
//     report and the first changed capture are printed beside it, to show
//     where the time goes. Letter keys alternating "x" and BackSpace, so the
//     story stays as it was (goal 8 ms median, 12 ms p95, over 120 presses),
//     and Return keys, each undone by a BackSpace (goal 16 ms median, 25 ms
//     p95);
//   - 200 characters typed through the port 0.3 ms apart (`text.insert` each,
//     not waiting for the replies), the memory held after them once the first
//     and last pages are drawn and the program has settled (goal 5 MB).
// Prints each row with its median (p95 or worst where the goal names one), its
// goal, the ratio of the figure to the goal and "SLOW" where it is missed.
//
//   typing_bench [program (default: the build's bin/velmora)] [small|novel|long (default: all)]
//   TYPING_BENCH_MEMORY_ONLY=1: the 200 characters' row alone, typed as soon as the story is
//   composed (the other rows type and delete first, which leaves the heaps grown before it).
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apps/velmora/bench/launch.hpp"
#include "engine/io.hpp"
#include "format/format.hpp"
#include "pdf/bench/novel.hpp"
#include "apps/velmora/bench/xwindow.hpp"

// Xlib's macros (None, Bool, Status) after every header of ours.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

namespace {

using namespace bench_launch;

double ms_since(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// A row of a figure and its goal: "SLOW" (or `missed`) where the figure is over it.
void row(const std::string& name, double value, double goal, bool failed, const char* missed = "SLOW") {
    std::printf("%-58s %9.2f %8.1f %7.2f  %s\n", name.c_str(), value, goal, failed ? 0.0 : value / goal,
                failed ? "failed" : value <= goal ? "" : missed);
    std::fflush(stdout);
}
// A row of a time, which a failure gives as -1.
void row(const std::string& name, double value, double goal) { row(name, value, goal, value < 0); }

struct Story {
    std::string name;
    std::size_t characters;
    std::size_t pages;
    std::string path;
    bool letter = false;  // on US Letter pages of two columns (else on 30 x 46 pica pages)
    std::uint64_t story = 0;
};

// Writes the generated novel as a native file; false when it could not.
bool write_story(Story& s) {
    const std::string text = velmora_pdf::bench::novel_text(s.characters);
    const velmora_doc::Document doc =
        s.letter ? velmora_pdf::bench::letter_novel(text, s.pages) : velmora_pdf::bench::novel(text, s.pages);
    if (doc.stories.empty()) return false;
    s.story = doc.stories.at_index(0).id;
    auto bytes = velmora_format::save(doc);
    return bytes && velmora_engine::io::write_file(s.path, *bytes);
}

class Port {
public:
    explicit Port(Connection& c) : c_(c) {}

    // The reply of a request; empty when it failed.
    std::string call(const std::string& method, const std::string& params = "{}") {
        auto reply = c_.call(R"({"method":")" + method + R"(","params":)" + params + "}");
        if (!reply || reply->find("\"ok\":true") == std::string::npos) {
            std::printf("  %s failed: %.300s\n", method.c_str(), reply ? reply->c_str() : "(no reply)");
            return {};
        }
        return *reply;
    }
    std::string run(const std::string& command, const std::string& params = "{}") {
        return call("engine.execute", R"({"command":")" + command + R"(","params":)" + params + "}");
    }
    // Milliseconds of one command, request to reply; -1 when it failed.
    double timed(const std::string& command, const std::string& params) {
        const auto started = Clock::now();
        return run(command, params).empty() ? -1 : ms_since(started);
    }
    double timed_inspect() {
        const auto started = Clock::now();
        return call("document.inspect").empty() ? -1 : ms_since(started);
    }
    // Milliseconds of `ui.render` of the first page at a tenth of its size, request to reply.
    double timed_render() {
        const auto started = Clock::now();
        return call("ui.render", R"({"page":0,"scale":0.1})").empty() ? -1 : ms_since(started);
    }
    // The caret's offset in the story (the selection's focus); -1 without one.
    long long caret() {
        const std::string reply = call("document.inspect");
        const std::size_t text = reply.find("\"text\":{");
        if (text == std::string::npos) return -1;
        const auto focus = number_after(reply.substr(text), "focus");
        return focus ? static_cast<long long>(*focus) : -1;
    }
    Connection& connection() { return c_; }

private:
    Connection& c_;
};

// ---- the X server's side ----------------------------------------------------------------------------

// A capture of the window: when its pixels were in hand and their digest.
struct Seen {
    Clock::time_point at;
    std::uint64_t digest;
};

// The program's window on the X server, captured through shared memory.
class XWindowPixels {
public:
    explicit XWindowPixels(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
    ~XWindowPixels() {
        release();
        if (damage_ != 0) XDamageDestroy(d_, damage_);
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    XWindowPixels(const XWindowPixels&) = delete;
    XWindowPixels& operator=(const XWindowPixels&) = delete;

    // Finds the program's mapped top-level window (by its process id) and gives it the keyboard.
    bool find(pid_t pid) {
        if (d_ == nullptr || XShmQueryExtension(d_) == 0) return false;
        int event = 0, error = 0, major = 0, minor = 0;
        if (XTestQueryExtension(d_, &event, &error, &major, &minor) == 0) return false;
        window_ = bench_xwindow::find(d_, pid, width_, height_);
        if (window_ == 0) return false;
        XSetInputFocus(d_, window_, RevertToPointerRoot, CurrentTime);
        if (XDamageQueryExtension(d_, &damage_event_, &error) != 0)
            damage_ = XDamageCreate(d_, window_, XDamageReportNonEmpty);
        XSync(d_, False);
        return true;
    }

    // Forgets what the window was drawn to so far: the next change reported is a new one.
    void arm() {
        if (damage_ != 0) empty_damage();
    }

    // What the window showed from `from` on, for at most `most` ms: a digest of each capture taken
    // (outside the masked pixels), with the time its pixels were in hand (the reply of the capture:
    // the pixels it holds were on the window by then). Where the server reports
    // damage, the window is captured at each report, and once more when the reports pause for 5 ms
    // (a frame put in strips reports its first strip, and the capture of that report may come before
    // the rest is put); the watch ends 100 ms after the last report once a capture has differed from
    // `before`. Elsewhere the window is captured over and over until it has stayed as it is for
    // 100 ms. The time of the first damage report is kept (`first_report`).
    std::vector<Seen> watch(std::uint64_t before, Clock::time_point from, int most) {
        const auto until = from + std::chrono::milliseconds(most);
        constexpr auto kQuiet = std::chrono::milliseconds(100);
        std::vector<Seen> seen;
        bool changed = false;
        const auto look = [&] {
            const std::uint64_t d = digest(capture());
            seen.push_back({captured_at_, d});
            changed = changed || d != before;
        };
        reports_ = 0;
        first_report_.reset();
        if (damage_ == 0) {
            Clock::time_point last_change = from;
            while (Clock::now() < until) {
                look();
                if (seen.size() == 1 || seen.back().digest != seen[seen.size() - 2].digest) last_change = seen.back().at;
                if (changed && seen.back().at - last_change >= kQuiet) break;
            }
            return seen;
        }
        Clock::time_point last_report = from;
        bool looked_since = true;  // a capture was taken after the reports paused
        while (Clock::now() < until) {
            XEvent event;
            if (XCheckTypedEvent(d_, damage_event_ + XDamageNotify, &event)) {
                ++reports_;
                last_report = Clock::now();
                if (!first_report_) first_report_ = last_report;
                empty_damage();
                look();
                looked_since = false;
                continue;
            }
            if (changed && Clock::now() - last_report >= kQuiet) break;
            pollfd fd{ConnectionNumber(d_), POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            const int waited = ::poll(&fd, 1, static_cast<int>(std::clamp<long long>(left, 0, looked_since ? 20 : 5)));
            XEventsQueued(d_, QueuedAfterReading);
            if (waited == 0 && !looked_since) {
                looked_since = true;
                look();
            }
        }
        return seen;
    }

    // A digest of the window's pixels outside the masked ones (`set_mask`).
    std::uint64_t digest(const std::vector<std::uint32_t>& pixels) const {
        if (pixels.size() != keep_.size()) return pixels.size();
        // Four lanes, so that the multiplications do not wait on each other.
        std::uint64_t lane[4] = {0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL, 0x9e3779b97f4a7c15ULL, 0x7f4a7c159e3779b9ULL};
        constexpr std::uint64_t kPrime = 0x100000001b3ULL;
        const std::size_t n = pixels.size();
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4)
            for (std::size_t k = 0; k < 4; ++k) lane[k] = (lane[k] ^ (pixels[i + k] & keep_[i + k])) * kPrime;
        for (; i < n; ++i) lane[0] = (lane[0] ^ (pixels[i] & keep_[i])) * kPrime;
        return lane[0] ^ (lane[1] * 3) ^ (lane[2] * 5) ^ (lane[3] * 7);
    }
    // The pixels the digests leave out: those that blink (see `blinking`).
    void set_mask(const std::vector<bool>& mask) {
        keep_.assign(mask.size(), 0xffffffffU);
        for (std::size_t i = 0; i < mask.size(); ++i)
            if (mask[i]) keep_[i] = 0;
    }

    // When the last watch heard the window's first damage report; none when it heard none.
    [[nodiscard]] std::optional<Clock::time_point> first_report() const { return first_report_; }

    // Captures the whole window from now on, at the size it has now (it may have grown since it was
    // found: an image larger than the window captures nothing).
    bool whole() {
        release();
        XWindowAttributes a;
        if (XGetWindowAttributes(d_, window_, &a) == 0) return false;
        width_ = a.width;
        height_ = a.height;
        image_ = XShmCreateImage(d_, DefaultVisual(d_, DefaultScreen(d_)), static_cast<unsigned>(DefaultDepth(d_, 0)),
                                 ZPixmap, nullptr, &shm_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
        if (image_ == nullptr) return false;
        shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line * image_->height),
                            IPC_CREAT | 0600);
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        attached_ = XShmAttach(d_, &shm_) != 0;
        XSync(d_, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        return attached_;
    }
    // The window as it is now, its pixels in hand at `captured_at_` (into the buffer of the last
    // capture, which stays the program's until the next: the benchmark shares the program's cores,
    // and a fresh buffer a capture costs page faults on all of its megabytes).
    const std::vector<std::uint32_t>& capture() {
        std::vector<std::uint32_t>& out = captured_;
        if (!attached_ || XShmGetImage(d_, window_, image_, 0, 0, AllPlanes) == 0) {
            out.clear();
            return out;
        }
        captured_at_ = Clock::now();
        out.resize(static_cast<std::size_t>(image_->width) * static_cast<std::size_t>(image_->height));
        for (int y = 0; y < image_->height; ++y)
            std::memcpy(out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image_->width),
                        image_->data + static_cast<std::ptrdiff_t>(y) * image_->bytes_per_line,
                        static_cast<std::size_t>(image_->width) * 4);
        return out;
    }

    [[nodiscard]] int width() const { return width_; }
    // The damage reports the last watch heard of.
    [[nodiscard]] int reports() const { return reports_; }

    // Presses (or releases) a key through XTest.
    void key(KeySym symbol, bool down) {
        XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, symbol), down ? True : False, CurrentTime);
        XFlush(d_);
    }

private:
    // Empties the window's damage and drops the reports queued so far. The server reports damage
    // only as the window's goes from empty to not: a drawing that came between the subtraction
    // and the dropping of its report would leave the damage not empty, with no report to come
    // for the next drawing (a key press then seemed to change nothing for seconds). So the
    // subtraction is made again until no report came after it (a window drawn without end gives
    // up after a hundred).
    void empty_damage() {
        XEvent event;
        bool dropped = true;
        for (int tries = 0; dropped && tries < 100; ++tries) {
            XDamageSubtract(d_, damage_, 0, 0);
            XSync(d_, False);
            dropped = false;
            while (XCheckTypedEvent(d_, damage_event_ + XDamageNotify, &event)) dropped = true;
        }
    }

    void release() {
        if (attached_) {
            XShmDetach(d_, &shm_);
            XSync(d_, False);
            shmdt(shm_.shmaddr);
            attached_ = false;
        }
        if (image_ != nullptr) {
            image_->data = nullptr;
            XDestroyImage(image_);
            image_ = nullptr;
        }
    }

    Display* d_;
    Window window_ = 0;
    Damage damage_ = 0;
    int damage_event_ = 0;
    int width_ = 0;
    int height_ = 0;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool attached_ = false;
    std::vector<std::uint32_t> captured_;
    std::vector<std::uint32_t> keep_;  // all ones where a pixel counts in a digest, else 0
    int reports_ = 0;
    std::optional<Clock::time_point> first_report_;
    Clock::time_point captured_at_;
};

// The pixels of the window that blink while nothing happens (the caret, the ruler's caret marker):
// those that, watched over two turns of the caret, leave the colour they had at first and come back
// to it, each widened by 2 pixels; false where none did. A pixel that changes only once (the page
// drawn sharper a moment after the view moved, a message going away) is no blinking: masked, it
// would hide the text that a key press changes there.
std::vector<bool> blinking(XWindowPixels& screen, std::vector<bool> mask = {}) {
    const int w = screen.width();
    const std::vector<std::uint32_t> first = screen.capture();
    std::vector<bool> left(first.size(), false);  // has differed from `first`
    mask.resize(first.size(), false);
    for (const auto until = Clock::now() + std::chrono::milliseconds(1400); Clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::vector<std::uint32_t>& now = screen.capture();
        for (std::size_t i = 0; i < now.size() && now.size() == first.size(); ++i) {
            if (now[i] != first[i]) {
                left[i] = true;
                continue;
            }
            if (!left[i]) continue;
            const int x = static_cast<int>(i % static_cast<std::size_t>(w));
            const int y = static_cast<int>(i / static_cast<std::size_t>(w));
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int px = x + dx, py = y + dy;
                    if (px < 0 || px >= w || py < 0 || static_cast<std::size_t>(py) * w >= mask.size()) continue;
                    mask[static_cast<std::size_t>(py) * static_cast<std::size_t>(w) + static_cast<std::size_t>(px)] = true;
                }
        }
    }
    return mask;
}

// Waits until the program has taken its keys and drawn what they did.
void settle(Port& port) {
    (void)port.call("document.inspect");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

// What one key press showed, in ms from the press: the first damage report of the window, the first
// capture whose pixels differ from those before the press, and the first capture that holds the whole
// change the key made, the window as it is once the program has settled (what a person sees).
// Beside them, what the program says of the drawing of the canvas the key led to: the milliseconds of
// its last render into the canvas picture ("renderMs"), and whether that was a patch of the damaged
// pixels ("patches" grew) rather than a render of the whole picture.
struct Press {
    double reported = -1;
    double changed = -1;
    double whole = -1;
    double render_ms = -1;
    bool patched = false;
};

// The program's figures of its canvas drawing: the last render's milliseconds and the patches so far.
std::pair<double, double> canvas_drawing(Port& port) {
    const std::string reply = port.call("ui.inspect");
    return {number_after(reply, "renderMs").value_or(-1), number_after(reply, "patches").value_or(-1)};
}

// One key press (absent: the window showed no whole change within 3 s), then left to settle. The key
// is let go at once, as a typist's finger does: a key held while the change is awaited repeats once
// the server's repeat delay has passed, and a slow press then types more than one character (after
// which the presses no longer undo each other).
std::optional<Press> timed_press(Port& port, XWindowPixels& screen, KeySym key) {
    const double patches_before = canvas_drawing(port).second;
    const std::uint64_t before = screen.digest(screen.capture());
    screen.arm();
    const auto pressed = Clock::now();
    screen.key(key, true);
    screen.key(key, false);
    const std::vector<Seen> seen = screen.watch(before, pressed, 3000);
    const int reports = screen.reports();
    const std::optional<Clock::time_point> reported = screen.first_report();
    settle(port);
    const std::uint64_t settled = screen.digest(screen.capture());
    const auto [render_ms, patches] = canvas_drawing(port);
    const auto ms = [&](Clock::time_point at) { return std::chrono::duration<double, std::milli>(at - pressed).count(); };
    const auto changed = std::ranges::find_if(seen, [&](const Seen& s) { return s.digest != before; });
    const auto whole = std::ranges::find_if(seen, [&](const Seen& s) { return s.digest == settled; });
    if (settled == before || whole == seen.end()) {
        std::printf("  a press %s (%d damage reports, %zu captures in %.0f ms)\n",
                    settled == before ? "left the window as it was" : "showed its whole change only after the watch ended",
                    reports, seen.size(), seen.empty() ? 0.0 : ms(seen.back().at));
        return std::nullopt;
    }
    Press p;
    p.reported = reported ? ms(*reported) : -1;
    p.changed = changed != seen.end() ? ms(changed->at) : -1;
    p.whole = ms(whole->at);
    p.render_ms = render_ms;
    p.patched = patches > patches_before;
    return p;
}

// The rows of a series of presses: to the whole change (median and p95, with their goals), and where
// the time goes before it: the first damage report and the first changed capture.
void press_rows(const std::string& what, const std::vector<Press>& presses, double median_goal, double p95_goal) {
    std::vector<double> reported, changed, whole, rendered;
    for (const Press& p : presses) {
        if (p.reported >= 0) reported.push_back(p.reported);
        if (p.changed >= 0) changed.push_back(p.changed);
        if (p.render_ms >= 0) rendered.push_back(p.render_ms);
        whole.push_back(p.whole);
    }
    const auto patched = std::ranges::count_if(presses, [](const Press& p) { return p.patched; });
    const int partial = static_cast<int>(std::ranges::count_if(presses, [](const Press& p) { return p.changed < p.whole; }));
    std::printf("%-58s %9.2f\n", (what + ", first damage report, median (ms)").c_str(), median(reported));
    std::printf("%-58s %9.2f\n", (what + ", first changed capture, median (ms)").c_str(), median(changed));
    std::printf("%-58s %9d\n", (what + ", presses whose first change was partial").c_str(), partial);
    std::printf("%-58s %9.2f\n", (what + ", canvas render of the change, median (ms)").c_str(), median(rendered));
    std::printf("%-58s %6td/%zu\n", (what + ", presses whose change was patched in").c_str(), patched, presses.size());
    row(what + " to its whole change on screen, median (ms)", presses.empty() ? -1 : median(whole), median_goal);
    row(what + " to its whole change on screen, p95 (ms)", presses.empty() ? -1 : quantile(whole, 0.95), p95_goal);
    std::printf("%-58s %9.2f\n", (what + " to its whole change on screen, slowest (ms)").c_str(), quantile(whole, 1.0));
}

// Presses `key`, then `undo` (which puts the story back), learning the pixels the caret blinks in
// after each; false when the keys did not reach the story's start.
bool learn_blinking(Port& port, XWindowPixels& screen, KeySym key, KeySym undo, std::vector<bool>& mask) {
    mask = blinking(screen, std::move(mask));
    screen.key(key, true);
    screen.key(key, false);
    settle(port);
    const bool typed = port.caret() == 1;
    mask = blinking(screen, std::move(mask));
    screen.key(undo, true);
    screen.key(undo, false);
    settle(port);
    screen.set_mask(mask);
    if (typed && port.caret() == 0) return true;
    std::printf("  keys through the X server did not reach the story's start (caret %lld)\n", port.caret());
    return false;
}

// Key press to the whole change on screen at the story's start: presses alternating "x" and
// BackSpace (the story stays as it was), then Return presses, each undone by a BackSpace (every later
// line of the story moves twice).
void key_rows(Port& port, XWindowPixels& screen, const std::string& what, pid_t app) {
    const std::string letters = what + ": letter key";
    const std::string returns = what + ": Return key";
    std::vector<bool> mask;
    if (!screen.whole() || screen.capture().empty()) std::printf("  the window could not be captured\n");
    if (screen.capture().empty() || !learn_blinking(port, screen, XK_x, XK_BackSpace, mask)) {
        row(letters + " to its whole change on screen, median (ms)", -1, 8);
        return;
    }
    // A press far slower than the rest is named, with the damage reports its watch heard and where
    // the caret went.
    const auto named = [&](const char* key, int i, const std::optional<Press>& took) {
        if (!took || took->whole > 250)
            std::printf("  %s press %d: %s ms (%d damage reports), caret then at %lld\n", key, i,
                        took ? std::to_string(static_cast<int>(took->whole)).c_str() : "no whole change in 3000",
                        screen.reports(), port.caret());
    };
    std::vector<Press> typed;
    // Enough presses that the median holds from run to run and the p95 is no single slow press.
    const int presses = 120;
    const auto cpu_before = cpu_seconds(app, app);
    for (int i = 0; i < presses; ++i) {
        const bool letter = i % 2 == 0;
        const auto took = timed_press(port, screen, letter ? XK_x : XK_BackSpace);
        if (took) typed.push_back(*took);
        named(letter ? "x" : "BackSpace", i, took);
    }
    const auto cpu_after = cpu_seconds(app, app);
    // What the interface's thread spends on a keystroke, whatever the load: its frames, the
    // checks after them, the caret's turns and the settling requests between presses.
    if (cpu_before && cpu_after)
        std::printf("%-58s %9.2f\n", (what + ": interface thread CPU a key press (ms)").c_str(),
                    1000.0 * (*cpu_after - *cpu_before) / presses);
    press_rows(letters, typed, 8, 12);

    if (!learn_blinking(port, screen, XK_Return, XK_BackSpace, mask)) {
        row(returns + " to its whole change on screen, median (ms)", -1, 16);
        return;
    }
    std::vector<Press> breaks;
    for (int i = 0; i < 40; ++i) {
        const auto took = timed_press(port, screen, XK_Return);
        if (took) breaks.push_back(*took);
        named("Return", i, took);
        (void)timed_press(port, screen, XK_BackSpace);
    }
    press_rows(returns, breaks, 16, 25);
}

void port_rows(Port& port, const Story& s, const std::string& what) {
    // The caret at the story's start; warm-up keystrokes compose what they touch.
    const std::string start = "{\"story\":" + std::to_string(s.story) + ",\"anchor\":0,\"focus\":0}";
    for (int i = 0; i < 4; ++i) {
        (void)port.run("text.insert", R"({"text":"x","raw":true})");
        (void)port.run("text.delete", "{}");
    }
    // Each timed request after a pause, as between a person's keystrokes: the frame of the
    // request before it has been drawn.
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(60)); };
    std::vector<double> bare;
    for (int i = 0; i < 40; ++i) {
        pause();
        bare.push_back(port.timed("text.insert", R"({"text":"x","raw":true})"));
        if (bare.back() < 0) return;
        // A reply far slower than the rest is named, with its place in the run.
        if (bare.back() > 250) std::printf("  text.insert %d: %d ms\n", i, static_cast<int>(bare.back()));
        (void)port.run("text.delete", "{}");
    }
    row(what + ": text.insert, median (ms)", median(bare), 2);
    row(what + ": text.insert, worst (ms)", quantile(bare, 1.0), 50);

    // With the document's report after it, less a report of the unchanged document.
    std::vector<double> unchanged_ms;
    std::vector<double> removed_ms;  // the report after the removal of the text the last round inserted
    const auto with_inspect = [&](const std::string& text) {
        unchanged_ms.clear();
        removed_ms.clear();
        std::vector<double> ms;
        for (int i = 0; i < 20; ++i) {
            // The removal of the last round's text is composed first, outside the figures.
            removed_ms.push_back(port.timed_inspect());
            pause();
            const double unchanged = port.timed_inspect();
            pause();
            const double insert = port.timed("text.insert", R"({"text":")" + text + R"(","raw":true})");
            const double inspect = port.timed_inspect();
            (void)port.run("text.delete", "{}");
            if (unchanged < 0 || insert < 0 || inspect < 0) return -1.0;
            unchanged_ms.push_back(unchanged);
            ms.push_back(insert + inspect - unchanged);
        }
        return median(ms);
    };
    row(what + ": text.insert + document.inspect (ms)", with_inspect("x"), 4);
    // The report itself, which the rows leave out.
    std::printf("%-58s %9.2f\n", (what + ": document.inspect, unchanged document (ms)").c_str(), median(unchanged_ms));
    // A paragraph break within the first paragraph adds a line.
    (void)port.run("text.select", "{\"story\":" + std::to_string(s.story) + ",\"anchor\":200,\"focus\":200}");
    row(what + ": same, adding a line (ms)", with_inspect("\\n"), 8);
    // The report after the removal of the line, which composes it (the first after the row's
    // positioning is left out).
    if (removed_ms.size() > 1) removed_ms.erase(removed_ms.begin());
    std::printf("%-58s %9.2f\n", (what + ": document.inspect after the line's removal (ms)").c_str(),
                median(removed_ms));

    // A paragraph break at the story's start, then the first page drawn, less a drawing of the
    // unchanged page: every later line of the story moves. The page is drawn for the port without
    // waiting for the window's frame, which draws the edit after the reply; the unchanged page is
    // drawn once the window has drawn the last round's edits, so that it waits for none of them.
    const auto with_render = [&](const std::string& text, std::vector<double>& ms) {
        for (int i = 0; i < 20; ++i) {
            settle(port);
            const double unchanged = port.timed_render();
            pause();
            const double insert = port.timed("text.insert", R"({"text":")" + text + R"(","raw":true})");
            const double render = port.timed_render();
            (void)port.run("text.delete", "{}");
            if (unchanged < 0 || insert < 0 || render < 0) return false;
            ms.push_back(insert + render - unchanged);
        }
        return true;
    };
    (void)port.run("text.select", start);
    std::vector<double> letters, breaks;
    const bool rendered = with_render("x", letters) && with_render("\\n", breaks);
    if (rendered)
        std::printf("%-58s %9.2f\n", (what + ": text.insert \"x\" + ui.render of page 1 (ms)").c_str(),
                    median(letters));
    row(what + ": text.insert \"\\n\" + ui.render of page 1, median (ms)", rendered ? median(breaks) : -1, 8);
    if (rendered) std::printf("%-58s %9.2f\n", (what + ": same, worst (ms)").c_str(), quantile(breaks, 1.0));
    (void)port.run("text.select", start);
}

// 200 characters typed fast through the port, as in a burst at a typist's fastest or a text typed out by
// a program: each `text.insert` sent 0.3 ms after the one before, without waiting for its reply. The
// memory held after them over that held before, each once the first and the last pages have been drawn
// and the program has settled (MB; less than before when typing let go of more than it kept); none when
// a request failed.
std::optional<double> typed_fast_mb(Port& port, const Story& s, pid_t app) {
    const std::string pages = R"({"page":0,"scale":0.1})";
    const std::string last = R"({"page":)" + std::to_string(s.pages - 1) + R"(,"scale":0.1})";
    const auto drawn_and_settled = [&] {
        if (port.call("ui.render", pages).empty() || port.call("ui.render", last).empty()) return -1.0;
        return settled_rss_mb(app, std::chrono::seconds(10));  // -1 when it could not be read
    };
    (void)port.run("text.select", "{\"story\":" + std::to_string(s.story) + ",\"anchor\":0,\"focus\":0}");
    const double before = drawn_and_settled();
    constexpr int kCharacters = 200;
    const std::string insert = R"({"method":"engine.execute","params":{"command":"text.insert","params":{"text":"x"}}})";
    int sent = 0;
    for (auto next = Clock::now(); sent < kCharacters; ++sent) {
        std::this_thread::sleep_until(next);
        next += std::chrono::microseconds(300);
        if (!port.connection().send(insert)) break;
    }
    int typed = 0;
    for (int i = 0; i < sent; ++i) {
        const auto reply = port.connection().reply();
        if (!reply) break;
        if (reply->find("\"ok\":true") != std::string::npos) ++typed;
    }
    const double after = drawn_and_settled();
    std::printf("%-58s %9.2f\n", (s.name + ": resident before the 200 characters (MB)").c_str(), before);
    std::printf("%-58s %9.2f\n", (s.name + ": resident after them (MB)").c_str(), after);
    if (typed < kCharacters) std::printf("  %d of the %d characters were typed\n", typed, kCharacters);
    if (before < 0 || after < 0 || typed < kCharacters) return std::nullopt;
    return after - before;
}

void typed_fast_row(Port& port, const Story& s, pid_t app) {
    const std::optional<double> held = typed_fast_mb(port, s, app);
    row(s.name + ": 200 characters typed 0.3 ms apart, RSS held (MB)", held.value_or(0), 5, !held, "OVER");
}

void document_rows(Port& port, XWindowPixels* screen, Story& s, pid_t app) {
    const auto opened = Clock::now();
    if (port.run("file.open", "{\"path\":\"" + s.path + "\"}").empty()) return;
    (void)port.call("ui.tool.select", R"({"tool":"type"})");
    (void)port.run("view.goToPage", R"({"page":1})");
    if (port.run("text.select", "{\"story\":" + std::to_string(s.story) + ",\"anchor\":0,\"focus\":0}").empty()) return;
    // The first keystroke composes the story as far as the view needs.
    (void)port.run("text.insert", R"({"text":"x","raw":true})");
    (void)port.run("text.delete", "{}");
    std::printf("%s: opened, caret placed and first keystroke in %.0f ms\n", s.name.c_str(), ms_since(opened));
    // TYPING_BENCH_MEMORY_ONLY: the memory row alone, right after the story is composed, as
    // one measures it from outside on a freshly opened document.
    if (std::getenv("TYPING_BENCH_MEMORY_ONLY") != nullptr) {
        typed_fast_row(port, s, app);
        (void)port.run("file.close");
        return;
    }
    port_rows(port, s, s.name);
    row(s.name + ": interface frame, pointer moving (ms)", median(pointer_frames_ms(port.connection())), 2);
    if (screen != nullptr) {
        (void)port.run("view.goToPage", R"({"page":1})");
        key_rows(port, *screen, s.name, app);
    }
    typed_fast_row(port, s, app);
    (void)port.run("file.close");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 2 ? argv[2] : "";
    const std::string files = temp_folder("typing-files");
    if (files.empty()) return 1;
    std::vector<Story> stories{{"5-page story", 5 * 3200, 5, files + "/small.velmora"},
                               {"528-page Letter novel", velmora_pdf::bench::kLetterNovelCharacters,
                                velmora_pdf::bench::kLetterNovelPages, files + "/novel.velmora", true},
                               {"2 MB in 453 frames", 2'000'000, 453, files + "/long.velmora"}};
    const std::vector<std::string> keys{"small", "novel", "long"};
    Running program = start_program(bench_launch::program(argc, argv), "typing-bench", false,
                                    {"VELMORA_AUTOMATION_READ=" + files, "TARQ_NO_SPLASH=1"});
    int status = 1;
    if (program.port != 0) {
        Connection connection(program.port);
        if (connection.ok()) {
            Port port(connection);
            XWindowPixels screen(program.x.display);
            const bool keys_ok = screen.find(program.app);
            if (!keys_ok) std::printf("no window or no XTest/XShm on the X server: key rows left out\n");
            std::printf("%-58s %9s %8s %7s\n", "case", "value", "goal", "ratio");
            for (std::size_t i = 0; i < stories.size(); ++i) {
                if (!only.empty() && only != keys[i]) continue;
                if (!write_story(stories[i])) {
                    std::printf("%s: could not be written\n", stories[i].name.c_str());
                    continue;
                }
                document_rows(port, keys_ok ? &screen : nullptr, stories[i], program.app);
            }
            (void)connection.call(R"({"method":"app.quit"})");
            status = 0;
        }
    }
    if (status != 0) std::printf("the program did not start its control port:\n%s\n", read_file(program.err).c_str());
    stop_program(program);
    std::filesystem::remove_all(files);
    return status;
}
